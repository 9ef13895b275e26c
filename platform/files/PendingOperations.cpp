// File operations recorded for the machine's next start (MOVEFILE_DELAY_UNTIL_REBOOT).
#include "PendingOperations.h"

#include <cstring>

#include "FileOperations.h"
#include "FileSupport.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/internal/RegistryEdit.h"

namespace platform::files {

namespace {

// The key that holds the list; Add opens it under HKEY_LOCAL_MACHINE, while ApplyAll passes it to
// registry::EditMachineValue.
constexpr char16_t kSessionManager[] = u"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char16_t kValueName[] = u"PendingFileRenameOperations";
// Add puts this prefix before every stored path, and StripPrefix takes it off again before the
// operations run.
constexpr char16_t kPrefix[] = u"\\??\\";

std::u16string StripPrefix(std::u16string_view path) {
  std::u16string_view prefix(kPrefix);
  if (path.substr(0, prefix.size()) == prefix) path.remove_prefix(prefix.size());
  return std::u16string(path);
}

// Carries out one operation as the platform's start does: moves may cross folders and drives,
// read-only targets are replaced when the operation says so.
DWORD ApplyOne(Machine& machine, const PendingOperations::Operation& op) {
  PlatformPath from, to;
  DWORD err = PlatformPath::Parse(op.source, from);
  if (err != ERROR_SUCCESS) return err;
  if (op.isDelete) {
    ResolvedPath resolved;
    if ((err = from.Resolve(machine, resolved)) != ERROR_SUCCESS) return err;
    // A deletion removes a folder when the source resolves to an existing directory and deletes a
    // file otherwise; parse and resolve errors are returned as they are.
    return resolved.exists && resolved.isDirectory ? RemoveFolder(machine, from) : DeleteOne(machine, from, true);
  }
  if ((err = PlatformPath::Parse(op.target, to)) != ERROR_SUCCESS) return err;
  // The replace flag maps to MOVEFILE_REPLACE_EXISTING; MOVEFILE_COPY_ALLOWED is always set.
  return MoveOne(machine, from, to, MOVEFILE_COPY_ALLOWED | (op.replace ? MOVEFILE_REPLACE_EXISTING : 0), true);
}

}  // namespace

std::vector<std::u16string> PendingOperations::SplitList(const std::string& data) {
  // The bytes are read as UTF-16 units and an odd last byte is dropped, so 9 bytes give 4 units.
  std::u16string units(data.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data.data(), units.size() * 2);
  std::vector<std::u16string> entries;
  size_t start = 0;
  while (start < units.size()) {
    size_t end = units.find(u'\0', start);
    // If the data lacks a final NUL, its last entry is still taken.
    if (end == std::u16string::npos) end = units.size();
    entries.emplace_back(units.substr(start, end - start));
    start = end + 1;
  }
  // The list ends at an empty source (the closing NUL reads as one) or at a source without target.
  size_t pairs = 0;
  while (2 * pairs + 1 < entries.size() && !entries[2 * pairs].empty()) ++pairs;
  // Tracing "S\0\0\0" gives the entries S, "", "" and so one pair; a lone source at the end is
  // cut.
  entries.resize(2 * pairs);
  return entries;
}

std::string PendingOperations::JoinList(const std::vector<std::u16string>& entries) {
  std::u16string units;
  for (const std::u16string& entry : entries) {
    units += entry;
    units.push_back(u'\0');
  }
  // Each entry gets its NUL, empty deletion targets included, so pairs stay aligned: the list [S,
  // ""] becomes S, NUL, NUL, NUL.
  units.push_back(u'\0');
  return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
}

DWORD PendingOperations::Add(const Operation& op) {
  std::u16string source(kPrefix);
  source += op.source;
  std::u16string target;
  if (!op.isDelete) {
    if (op.replace) target.push_back(u'!');
    target.append(kPrefix).append(op.target);
  }
  HKEY key = nullptr;
  // Creates the key when it is missing, asking only for query and set rights.
  LONG err = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
  if (err != ERROR_SUCCESS) return DWORD(err);
  err = registry::EditValue(key, kValueName, [&](bool* exists, DWORD* type, std::string* data) -> LONG {
    std::vector<std::u16string> entries;
    // A missing value, or one of another type, starts a new list in its place.
    if (*exists && *type == REG_MULTI_SZ) entries = SplitList(*data);
    entries.push_back(source);
    entries.push_back(target);
    *exists = true;
    *type = REG_MULTI_SZ;
    *data = JoinList(entries);
    return ERROR_SUCCESS;
  });
  // The key is closed whether or not the edit succeeded, and the edit's error is returned.
  RegCloseKey(key);
  return DWORD(err);
}

int PendingOperations::ApplyAll(Machine& machine, std::vector<PendingFileOperation>* report) {
  std::vector<std::u16string> entries;
  // The list is read and the value removed inside the same edit call.
  LONG err = registry::EditMachineValue(kSessionManager, kValueName, [&](bool* exists, DWORD* type, std::string* data) {
    if (*exists && *type == REG_MULTI_SZ) entries = SplitList(*data);
    *exists = false;  // the start empties the list, whatever becomes of its operations
    return LONG(ERROR_SUCCESS);
  });
  if (err != ERROR_SUCCESS) return 0;  // no list: nothing to do
  int failures = 0;
  // The test i + 1 < size guards against a lone source, although SplitList already yields whole
  // pairs.
  for (size_t i = 0; i + 1 < entries.size(); i += 2) {
    Operation op;
    op.source = StripPrefix(entries[i]);
    std::u16string_view target = entries[i + 1];
    op.isDelete = target.empty();
    // A "!" marks replacement only on a non-empty target, and it is removed before the prefix.
    op.replace = !target.empty() && target.front() == u'!';
    if (op.replace) target.remove_prefix(1);
    op.target = StripPrefix(target);
    // Operations run in list order, and a failure does not stop the ones after it.
    DWORD result = ApplyOne(machine, op);
    if (result != ERROR_SUCCESS) ++failures;
    if (report) report->push_back({op.source, op.target, op.replace, result});
  }
  return failures;
}

}  // namespace platform::files

namespace platform {

int SimulateRestart(std::vector<PendingFileOperation>* report) {
  std::shared_ptr<Machine> machine = CurrentMachine();
  // Without a current machine, nothing runs and 0 is returned.
  if (!machine) return 0;
  return files::PendingOperations::ApplyAll(*machine, report);
}

}  // namespace platform
