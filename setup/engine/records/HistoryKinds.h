// The names of the installation history's entry kinds: each kind's counter value and the prefix of
// its entries, indexed by the kind's number (HISTORY_FILE ... HISTORY_DEST_DIR).
#pragma once

struct HistoryKindNames {
  const char* counter;
  const char* prefix;
};

inline constexpr HistoryKindNames kHistoryKinds[] = {
    {"NumOfFiles", "File"},         {"NumOfDirs", "Dir"},           {"NumOfKeys", "Key"},
    {"NumOfValues", "Value"},       {"NumOfShortcuts", "Shortcut"}, {"NumOfDestDirs", "DestDir"}};
