// The registry store: the schema and the standard keys of a fresh machine.
#include <cstdio>
#include <cstring>

#include "RegistryStore.h"
#include "platform/Errors.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace platform::registry {

namespace {

// Every statement uses IF NOT EXISTS, so running the schema on a store that already has its tables
// changes nothing. UNIQUE(parent, fold) makes two names that differ only in case collide under the
// same parent, for keys and for values alike.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
    // name and class: UTF-16LE as created; fold: the upper-cased name in UTF-16BE, so that the
    // byte order of the index is the platform's enumeration order. AUTOINCREMENT keeps the ids
    // of deleted keys from coming back, which is how open handles notice a deleted key.
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name BLOB NOT NULL, fold BLOB NOT NULL, class BLOB NOT NULL, written INTEGER NOT NULL,"
    " UNIQUE(parent, fold));"
    // Values keep their row id while they are overwritten, which gives the creation order.
    "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
    " name BLOB NOT NULL, fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " UNIQUE(key, fold));";

// The two roots: the machine's keys and the users' hives.
const char* const kRoots =
    "INSERT OR IGNORE INTO keys(id, parent, name, fold, class, written) VALUES"
    " (1, 0, x'4D0041004300480049004E004500', x'004D0041004300480049004E0045', x'', 0),"
    " (2, 0, x'5500530045005200', x'0055005300450052', x'', 0);";

// Keys a fresh machine has and the system reads.
const char16_t* const kMachineKeys[] = {
    u"SOFTWARE\\Classes",
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
    u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
    u"SYSTEM\\CurrentControlSet\\Control\\Print",
    u"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
};
// Made under the users' root once, at the first seed. kUserKeys instead go under each user's hive,
// through SeedUserHive, whenever a hive is made or checked.
const char16_t* const kDefaultUserKeys[] = {u".DEFAULT\\Software"};
const char16_t* const kUserKeys[] = {u"Software\\Classes"};

// Splits on every backslash and keeps empty parts, and the `<=` always emits a last part. Trace of
// "A\\B" (size 3): end 1 gives "A" and start 2; no match gives end 3, so "B" and start 4, which
// ends the loop. An empty path yields one empty name, and "A\\" yields "A" and "".
std::vector<std::u16string> SplitPath(std::u16string_view path) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// What the platform calls itself, by version and product type.
std::u16string ProductName(const MachineProfile& p) {
  // Any product type other than 1 takes the server name where the version has one.
  bool server = p.wProductType != 1;
  // Packs the version as major*100+minor, so 6.1 becomes 601 and 10.0 becomes 1000. Any other pair
  // falls to the default name.
  unsigned v = p.dwMajorVersion * 100 + p.dwMinorVersion;
  switch (v) {
    case 500: return u"Microsoft Windows 2000";
    case 501: return u"Microsoft Windows XP";
    case 502: return server ? u"Microsoft Windows Server 2003" : u"Microsoft Windows XP";
    case 600: return server ? u"Windows Server (R) 2008" : u"Windows Vista (TM)";
    case 601: return server ? u"Windows Server 2008 R2" : u"Windows 7";
    case 602: return server ? u"Windows Server 2012" : u"Windows 8";
    case 603: return server ? u"Windows Server 2012 R2" : u"Windows 8.1";
    case 1000: return server ? u"Windows Server 2016" : u"Windows 10";
    default: return u"Windows";
  }
}

// What the version values depend on; they are written again when it changes.
std::string VersionFingerprint(const MachineProfile& p) {
  // For example, platform 2, version 6.1 build 7601, service pack "Service Pack 1", type 1 on 64
  // bits gives "2:6.1.7601|Service Pack 1|1|64". A change in any of these fields makes IsSeeded
  // fail and the version values get written again.
  return std::to_string(p.dwPlatformId) + ":" + std::to_string(p.dwMajorVersion) + "." +
         std::to_string(p.dwMinorVersion) + "." + std::to_string(p.dwBuildNumber) + "|" +
         Utf16ToUtf8(p.szCSDVersion) + "|" + std::to_string(p.wProductType) + "|" + (p.is64Bit ? "64" : "32");
}

// The version number of the platform's older line (platform id 1): "4.90.3000".
std::u16string Win9xVersionNumber(const MachineProfile& p) {
  // Keeps only the low 16 bits of the build number, pads the minor version to two digits and the
  // build to four. For example, 4.0 with build 950 gives "4.00.0950".
  char text[40];
  std::snprintf(text, sizeof text, "%lu.%02lu.%04lu", (unsigned long)p.dwMajorVersion,
                (unsigned long)p.dwMinorVersion, (unsigned long)(p.dwBuildNumber & 0xFFFF));
  return Utf8ToUtf16(text);
}

std::u16string Decimal(unsigned long v) { return Utf8ToUtf16(std::to_string(v)); }

}  // namespace

// True only when the stored fingerprint matches the profile and the profile user's hive exists.
// Anything else sends OpenLocked into a seeding write.
bool RegistryStore::IsSeeded(const MachineProfile& profile) {
  sqlite3_stmt* st = nullptr;
  // On a fresh file the meta table is missing, so prepare fails and the store counts as not
  // seeded.
  if (sqlite3_prepare_v2(m_db, "SELECT value FROM meta WHERE name = 'version'", -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return false;  // no schema yet
  }
  bool seeded = false;
  if (sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(st, 0);
    seeded = text && VersionFingerprint(profile) == reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(st);
  if (!seeded) return false;
  KeyId hive = kNoKey;
  // Goes through the cached subkey listing of the users' root. A missing hive comes back as kNoKey
  // with success.
  return Child(kUsersRoot, FoldName(profile.userSid), &hive) == ERROR_SUCCESS && hive != kNoKey;
}

// Runs inside the transaction WriteLocked opened. Setting m_changedAll makes WriteLocked drop the
// whole cache afterwards instead of only the keys noted as changed. The schema and roots are
// idempotent, so a second run on a seeded store only adds what is missing.
LONG RegistryStore::SeedInTransaction(const MachineProfile& profile) {
  m_changedAll = true;
  LONG err = Exec(kSchema);
  if (err != ERROR_SUCCESS) return err;
  if ((err = Exec(kRoots)) != ERROR_SUCCESS) return err;
  uint64_t now = Now();

  // A missing row yields an empty string and success, which the callers read as "not done yet".
  // Any other step failure becomes ERROR_CANTREAD.
  auto metaValue = [&](const char* name, std::string* value) -> LONG {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "SELECT value FROM meta WHERE name = ?1", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
      rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st, 0);
        *value = text ? reinterpret_cast<const char*>(text) : "";
        rc = SQLITE_OK;
      } else if (rc == SQLITE_DONE) {
        value->clear();
        rc = SQLITE_OK;
      }
    }
    sqlite3_finalize(st);
    return rc == SQLITE_OK ? ERROR_SUCCESS : ERROR_CANTREAD;
  };
  // INSERT OR REPLACE overwrites an earlier value of the same name. Only SQLITE_DONE counts as
  // written.
  auto setMeta = [&](const char* name, const std::string& value) -> LONG {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO meta(name, value) VALUES(?1, ?2)", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 2, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
      rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? ERROR_SUCCESS : ERROR_CANTWRITE;
  };
  // Walks the path from `root`, reusing each existing level and making any missing one with an
  // empty class, so repeating a path is harmless.
  auto putPath = [&](KeyId root, std::u16string_view path, KeyId* id) -> LONG {
    KeyId current = root;
    bool created = false;
    for (const std::u16string& part : SplitPath(path)) {
      LONG e = PutKey(current, part, u"", now, &current, &created);
      if (e != ERROR_SUCCESS) return e;
    }
    *id = current;
    return ERROR_SUCCESS;
  };

  std::string seeded;
  if ((err = metaValue("seeded", &seeded)) != ERROR_SUCCESS) return err;
  // The standard keys are made only on the first seed. A later seed, such as one after a profile
  // change, does not make a deleted standard key again.
  if (seeded.empty()) {
    KeyId id = kNoKey;
    for (const char16_t* path : kMachineKeys)
      if ((err = putPath(kMachineRoot, path, &id)) != ERROR_SUCCESS) return err;
    for (const char16_t* path : kDefaultUserKeys)
      if ((err = putPath(kUsersRoot, path, &id)) != ERROR_SUCCESS) return err;
    if ((err = setMeta("seeded", "1")) != ERROR_SUCCESS) return err;
  }

  // The version values follow the profile: a machine tool that changed the profile is seen by
  // the next process that opens the registry.
  std::string version;
  if ((err = metaValue("version", &version)) != ERROR_SUCCESS) return err;
  // The fingerprint always contains ":", so the empty result of a first seed never matches it and
  // the version values are written then too.
  if (version != VersionFingerprint(profile)) {
    KeyId cv = kNoKey;
    if ((err = putPath(kMachineRoot, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", &cv)) != ERROR_SUCCESS)
      return err;
    auto putString = [&](std::u16string_view name, const std::u16string& text) {
      // The size counts the terminating NUL that c_str supplies. For example, "6.1" is 4 code
      // units, which is 8 bytes.
      return PutValue(cv, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    };
    if ((err = putString(u"ProductName", ProductName(profile))) != ERROR_SUCCESS) return err;
    if ((err = putString(u"CurrentVersion", Decimal(profile.dwMajorVersion) + u"." +
                                                 Decimal(profile.dwMinorVersion))) != ERROR_SUCCESS)
      return err;
    if ((err = putString(u"CurrentBuildNumber", Decimal(profile.dwBuildNumber))) != ERROR_SUCCESS) return err;
    // With no service pack the value is removed. RemoveValue succeeds whether or not the value
    // existed.
    if (!profile.szCSDVersion.empty()) {
      if ((err = putString(u"CSDVersion", profile.szCSDVersion)) != ERROR_SUCCESS) return err;
    } else {
      bool removed = false;
      if ((err = RemoveValue(cv, u"CSDVersion", &removed)) != ERROR_SUCCESS) return err;
    }
    if ((err = putString(u"SystemRoot", m_machine->WindowsDirectory())) != ERROR_SUCCESS) return err;
    if ((err = Touch(cv, now)) != ERROR_SUCCESS) return err;

    // The folders of programs. A 64-bit machine also names the folders of 32-bit programs, which
    // on this machine (one view for all programs) are the same folders.
    KeyId wcv = kNoKey;
    if ((err = putPath(kMachineRoot, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", &wcv)) != ERROR_SUCCESS)
      return err;
    // A value is written as REG_SZ when `present` is true and removed otherwise. So a profile that
    // turns from 64-bit to 32-bit loses the "(x86)" values an earlier seed wrote.
    auto putOrRemove = [&](std::u16string_view name, bool present, const std::u16string& text) -> LONG {
      if (present) return PutValue(wcv, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(char16_t));
      bool removed = false;
      return RemoveValue(wcv, name, &removed);
    };
    const std::u16string programFiles = m_machine->ProgramFilesDirectory();
    const std::u16string commonFiles = m_machine->CommonFilesDirectory();
    if ((err = putOrRemove(u"ProgramFilesDir", true, programFiles)) != ERROR_SUCCESS) return err;
    if ((err = putOrRemove(u"CommonFilesDir", true, commonFiles)) != ERROR_SUCCESS) return err;
    if ((err = putOrRemove(u"ProgramFilesDir (x86)", profile.is64Bit, programFiles)) != ERROR_SUCCESS) return err;
    if ((err = putOrRemove(u"CommonFilesDir (x86)", profile.is64Bit, commonFiles)) != ERROR_SUCCESS) return err;
    bool win9x = profile.dwPlatformId == 1;  // VER_PLATFORM_WIN32_WINDOWS
    if ((err = putOrRemove(u"VersionNumber", win9x, Win9xVersionNumber(profile))) != ERROR_SUCCESS) return err;
    if ((err = Touch(wcv, now)) != ERROR_SUCCESS) return err;
    // Stored last: an error in any earlier step returns before this line, WriteLocked rolls back,
    // and the old fingerprint makes the next open try again.
    if ((err = setMeta("version", VersionFingerprint(profile))) != ERROR_SUCCESS) return err;
  }

  // Checked on every seed. PutKey reuses a hive that is already there.
  KeyId hive = kNoKey;
  return SeedUserHive(profile.userSid, &hive);
}

// The sid is one key name and is not split at backslashes. `*hive` gets the hive's id whether it
// was made now or found. Callers run this inside a write transaction: SeedInTransaction, and
// UserHive through Write.
LONG RegistryStore::SeedUserHive(std::u16string_view sid, KeyId* hive) {
  uint64_t now = Now();
  bool created = false;
  LONG err = PutKey(kUsersRoot, sid, u"", now, hive, &created);
  if (err != ERROR_SUCCESS) return err;
  for (const char16_t* path : kUserKeys) {
    // Each user path starts again from the hive, not from where the previous path ended.
    KeyId current = *hive;
    for (const std::u16string& part : SplitPath(path)) {
      if ((err = PutKey(current, part, u"", now, &current, &created)) != ERROR_SUCCESS) return err;
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace platform::registry
