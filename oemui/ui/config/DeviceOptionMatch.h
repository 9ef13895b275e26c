// What the device's answers select among a printer's installable options, for the Device Settings
// tree and for the automatic configuration alike: the accessory rows, the mailbox modes, the
// options that stand for nothing installed, the model token of a helper option, model matching and
// the memory option.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace deviceoption {

// A paper-handling device's name part (in an upper-cased model text) and the word an accessory
// option keyword carries for it.
struct AccessoryRow {
  LPCWSTR deviceName;
  LPCWSTR optionWord;
};
inline constexpr AccessoryRow kAccessoryRows[5] = {
    {u"JOB SEPARATOR", u"JobSeparator"}, {u"MAILBOX", u"Mailbox"},           {u"SORTER/COLLATOR", u"Sorter"},
    {u"STACKER", u"Stacker"},            {u"FUNCTION SEPARATOR", u"FunctionSeparator"},
};

// The options of MailboxModes for the device's mailbox modes 1 to 4.
inline constexpr LPCWSTR kMailboxModes[4] = {u"MailboxModeStacker", u"MailboxModeSeparator", u"MailboxModeCollator",
                                             u"MailboxModeMailbox"};

inline std::u16string UpperCopy(LPCWSTR text) {
  std::u16string upper = text ? text : u"";
  if (!upper.empty()) CharUpperW(upper.data());
  return upper;
}

// "NONE", "NOTINSTALLED" or "FALSE", without case.
inline bool IsNoneOption(LPCWSTR option) {
  return option && (lstrcmpiW(option, u"NONE") == 0 || lstrcmpiW(option, u"NOTINSTALLED") == 0 ||
                    lstrcmpiW(option, u"FALSE") == 0);
}

// The model token of a helper option ("accessory-token-..."): the text after the first "-" up to a
// second one. False when there is no "-" or nothing follows it.
inline bool ModelToken(LPCWSTR option, std::u16string* token) {
  std::u16string_view text = option ? option : u"";
  size_t dash = text.find(u'-');
  if (dash == std::u16string_view::npos) return false;
  std::u16string_view rest = text.substr(dash + 1);
  *token = std::u16string(rest.substr(0, rest.find(u'-')));
  return !token->empty();
}

// `text` contains `part`, both upper-cased.
inline bool ContainsNoCase(LPCWSTR text, LPCWSTR part) {
  return UpperCopy(text).find(UpperCopy(part)) != std::u16string::npos;
}

// A paper-handling device's model matches an accessory option through a helper option's token:
// the model contains the token (without case); an accessory whose keyword begins with "MBM" needs
// besides a row whose device name the upper-cased model contains and whose option word the keyword
// contains (case counts).
inline bool AccessoryMatchesModel(LPCWSTR model, LPCWSTR accessory, LPCWSTR token) {
  if (!model || !model[0] || !ContainsNoCase(model, token)) return false;
  std::u16string_view keyword = accessory ? accessory : u"";
  if (keyword.substr(0, 3) != u"MBM") return true;
  std::u16string upper = UpperCopy(model);
  for (const AccessoryRow& row : kAccessoryRows) {
    if (upper.find(row.deviceName) != std::u16string::npos &&
        keyword.find(row.optionWord) != std::u16string_view::npos) {
      return true;
    }
  }
  return false;
}

// The memory option for the device's memory (MB) among options whose lower bounds (MB) are given
// in order: the first i with lower[i] <= memory < lower[i + 1] when the first bound is below the
// memory, the last option when none holds; option 0 when the memory is not above the first bound.
inline size_t PickMemoryOption(const std::vector<int>& lowerMb, int memoryMb) {
  if (lowerMb.empty() || lowerMb[0] >= memoryMb) return 0;
  for (size_t i = 0; i + 1 < lowerMb.size(); ++i) {
    if (lowerMb[i] <= memoryMb && memoryMb < lowerMb[i + 1]) return i;
  }
  return lowerMb.size() - 1;
}

}  // namespace deviceoption
