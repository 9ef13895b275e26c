// CRegistry: typed values, deletion with empty parents, copying, and the registry text file.
#include "CRegistry.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "CProfile.h"
#include "platform/Base.h"
#include "platform/Files.h"

namespace {

// Each data buffer is allocated one byte longer than this and zero-filled, so a string read at
// full length still ends in a terminator. A value longer than this fails the query or enumeration
// and is reported or skipped, never truncated.
constexpr DWORD kMaxData = 4096;
// Serves both as the name array size and as the length handed to the enumeration calls.
constexpr DWORD kMaxName = 260;  // names of at most 259 characters
// Key trees deeper than this are not walked (the platform's key paths cannot be that deep anyway).
constexpr int kMaxDepth = 128;


struct RootName {
  HKEY root;
  const char* name;
};
// LoadFromFile compares the upper-cased prefix of a section with these names exactly, so they must
// stay in upper case.
const RootName kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},       {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},     {HKEY_PERFORMANCE_DATA, "HKEY_PERFORMANCE_DATA"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},   {HKEY_DYN_DATA, "HKEY_DYN_DATA"},
};

// A root handle not in the table gives nullptr; SaveKey then writes under an empty section name.
const char* NameOfRoot(HKEY root) {
  for (const RootName& r : kRoots) {
    if (r.root == root) return r.name;
  }
  return nullptr;
}

// Guards g_owner: SetRegistryOwner writes it, and LoadFromFile copies it under the lock before any
// file work.
std::mutex g_ownerLock;
std::string g_owner;

// "A\B\C" gives "A\B", "A\B\" gives "A\B", and a path with no backslash gives the empty string.
std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Reads "hex digits" from the last character backwards, at most eight; other characters count 0.
DWORD HexFromEnd(std::string_view text) {
  DWORD value = 0, weight = 1;
  size_t digits = 0;
  // Each character uses up one of the eight positions even when it counts 0. For example, "1A"
  // gives 10 + 1*16 = 26, "1g" gives 0 + 1*16 = 16, and "123456789" keeps only the last eight
  // digits, 0x23456789.
  for (size_t i = text.size(); i > 0 && digits < 8; --i, ++digits) {
    char c = UpperAnsi(text[i - 1]);
    DWORD d = (c >= '0' && c <= '9') ? static_cast<DWORD>(c - '0') : (c >= 'A' && c <= 'F') ? static_cast<DWORD>(c - 'A' + 10) : 0;
    value += d * weight;
    weight *= 16;
  }
  return value;
}

// Whether `path` (under HKLM) is `owned` or lies below it.
bool IsOwned(std::string_view path, std::string_view owned) {
  // Backslashes at either end are dropped first, so "\Software\Mfg\" matches "Software\Mfg".
  path = TrimChars(path, "\\");
  owned = TrimChars(owned, "\\");
  if (owned.empty() || path.size() < owned.size()) return false;
  if (!EqualNoCaseAnsi(path.substr(0, owned.size()), owned)) return false;
  // The prefix match ignores case, and the next character must be a backslash: "Software\MfgX" is
  // not below "Software\Mfg".
  return path.size() == owned.size() || path[owned.size()] == '\\';
}

}  // namespace

// nullptr clears the owner, after which LoadFromFile(fileName) writes no key.
void SetRegistryOwner(const char* mfg) {
  std::lock_guard<std::mutex> guard(g_ownerLock);
  g_owner = mfg ? mfg : "";
}

// Opens the key for reading and queries into a zeroed 4097-byte buffer. A failed open or query
// returns the platform's code (a value over 4096 bytes gives ERROR_MORE_DATA); any type other than
// REG_SZ gives ERROR_INVALID_PARAMETER.
DWORD CRegistry::GetValue(const char* keyPath, const char* name, char* buffer, HKEY root, DWORD size) {
  if (IsEmptyText(keyPath) || IsEmptyText(name) || !buffer) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExA(root, keyPath, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  std::vector<char> data(kMaxData + 1, 0);
  DWORD type = 0, length = kMaxData;
  rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()), &length);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  if (type != REG_SZ) return ERROR_INVALID_PARAMETER;
  // length counts the stored bytes, including a terminator only if one was stored; SetValue here
  // stores none, so "abc" written by it has length 3.
  if (size != 0xFFFFFFFF && size < length) return ERROR_INSUFFICIENT_BUFFER;
  // strnlen stops at the first zero byte, so anything after an embedded terminator is dropped.
  size_t text = strnlen(data.data(), length);
  // Without a size the caller's buffer holds 4096 bytes and the terminator.
  size_t room = size == 0xFFFFFFFF ? kMaxData + 1 : size;
  CopyBounded(buffer, room, std::string_view(data.data(), text));
  return ERROR_SUCCESS;
}

// RegCreateKeyExA makes any missing keys along keyPath. The text is stored with strlen bytes,
// without its terminator.
DWORD CRegistry::SetValue(const char* keyPath, const char* name, const char* text, HKEY root) {
  if (IsEmptyText(keyPath) || IsEmptyText(name) || !text) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExA(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text)));
  RegCloseKey(key);
  return static_cast<DWORD>(rc);
}

// *value is written only on full success, so the caller's initial value survives every failure
// (the tests' Installing helper relies on this).
DWORD CRegistry::GetValue(const char* keyPath, const char* name, DWORD* value, HKEY root) {
  if (IsEmptyText(keyPath) || IsEmptyText(name) || !value) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExA(root, keyPath, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  DWORD type = 0, data = 0, length = sizeof data;
  rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &length);
  RegCloseKey(key);
  // A value longer than four bytes is reported like a wrong type, not as ERROR_MORE_DATA.
  if (rc == ERROR_MORE_DATA) return ERROR_INVALID_PARAMETER;
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  // A shorter value, such as two bytes of any type, is refused as well.
  if (type != REG_DWORD || length != sizeof data) return ERROR_INVALID_PARAMETER;
  *value = data;
  return ERROR_SUCCESS;
}

DWORD CRegistry::SetValue(const char* keyPath, const char* name, DWORD value, HKEY root) {
  if (IsEmptyText(keyPath) || IsEmptyText(name)) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExA(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  rc = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return static_cast<DWORD>(rc);
}

// name may be empty, which names the key's default value; only nullptr is refused.
DWORD CRegistry::DeleteValue(const char* keyPath, const char* name, HKEY root) {
  if (IsEmptyText(keyPath) || !name) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExA(root, keyPath, 0, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  rc = RegDeleteValueA(key, name);
  RegCloseKey(key);
  return static_cast<DWORD>(rc);
}

// Deletes depth first, and every child is deleted before the key itself. Recursion beyond
// kMaxDepth levels is refused with ERROR_INVALID_PARAMETER.
DWORD CRegistry::DeleteSubKey(const char* keyPath, HKEY root, int depth) {
  if (IsEmptyText(keyPath)) return ERROR_INVALID_PARAMETER;
  if (depth > kMaxDepth) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExA(root, keyPath, 0, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  DWORD subKeys = 0;
  // The return value is not checked; if the query fails, subKeys stays 0 and the key is deleted
  // directly.
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  std::string path(keyPath);
  for (DWORD i = 0; i < subKeys; ++i) {
    char name[kMaxName] = {};
    DWORD length = kMaxName;
    // Index 0 every time: each successful child deletion shifts the remaining subkeys down, and
    // the loop runs as many times as the count taken up front.
    if (RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    // Avoids a doubled backslash when keyPath already ends in one.
    std::string child = path + (path.back() == '\\' ? "" : "\\") + name;
    // The first failing child stops the walk; siblings already deleted stay deleted.
    DWORD child_rc = DeleteSubKey(child.c_str(), root, depth + 1);
    if (child_rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return child_rc;
    }
  }
  RegCloseKey(key);
  // A refused deletion is reported as it is: the key's access list is never rewritten to force it.
  return static_cast<DWORD>(RegDeleteKeyA(root, keyPath));
}

// Walks upward, deleting each parent that has neither subkeys nor values, and stops with success
// at the first one that has either. For "Software\Mfg\App", "Software\Mfg" is checked and removed
// if empty; then "Software" holds no backslash, so the loop ends without touching it.
DWORD CRegistry::DeleteEmptyParent(const char* keyPath, HKEY root) {
  if (IsEmptyText(keyPath)) return ERROR_INVALID_PARAMETER;
  std::string parent = ParentOf(keyPath);
  while (parent.find('\\') != std::string::npos) {
    HKEY key = nullptr;
    LSTATUS rc = RegOpenKeyExA(root, parent.c_str(), 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &key);
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    DWORD subKeys = 0, values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    if (subKeys || values) return ERROR_SUCCESS;
    rc = RegDeleteKeyA(root, parent.c_str());
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    parent = ParentOf(parent);
  }
  return ERROR_SUCCESS;
}

// With singleKey only keyPath itself is deleted, which the platform refuses while it still has
// subkeys, and its parents are left alone.
DWORD CRegistry::DeleteKey(const char* keyPath, bool singleKey, HKEY root) {
  if (IsEmptyText(keyPath)) return ERROR_INVALID_PARAMETER;
  if (singleKey) return static_cast<DWORD>(RegDeleteKeyA(root, keyPath));
  DWORD rc = DeleteSubKey(keyPath, root);
  if (rc != ERROR_SUCCESS) return rc;
  return DeleteEmptyParent(keyPath, root);
}

// Walks value indexes 0..count-1 of the open source key. Only REG_SZ values and four-byte
// REG_DWORD values are written; other types, and values that fail to enumerate (for example, over
// 4096 bytes), are skipped without error.
DWORD CRegistry::CopyValue(HKEY source, DWORD count, const char* destination, HKEY destinationRoot) {
  for (DWORD i = 0; i < count; ++i) {
    char name[kMaxName] = {};
    std::vector<char> data(kMaxData + 1, 0);
    DWORD nameLength = kMaxName, dataLength = kMaxData, type = 0;
    if (RegEnumValueA(source, i, name, &nameLength, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()),
                      &dataLength) != ERROR_SUCCESS)
      continue;
    DWORD rc = ERROR_SUCCESS;
    if (type == REG_SZ) {
      // Through SetValue the destination key is created only when its first value is written.
      rc = SetValue(destination, name, std::string(data.data(), strnlen(data.data(), dataLength)).c_str(),
                    destinationRoot);
    } else if (type == REG_DWORD && dataLength == sizeof(DWORD)) {
      DWORD value = 0;
      std::memcpy(&value, data.data(), sizeof value);
      rc = SetValue(destination, name, value, destinationRoot);
    }
    if (rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

DWORD CRegistry::CopyKey(const char* source, const char* destination, bool recursive, HKEY sourceRoot,
                         HKEY destinationRoot) {
  if (IsEmptyText(source) || IsEmptyText(destination)) return ERROR_INVALID_PARAMETER;
  // Each level adds a backslash and at least one character, so a deep recursion reaches this
  // limit, and the error returns up through every level.
  if (std::strlen(destination) > 2048) return ERROR_INVALID_PARAMETER;  // no tree reaches this deep
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExA(sourceRoot, source, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  DWORD subKeys = 0, values = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                   nullptr);
  if (recursive) {
    for (DWORD i = 0; i < subKeys; ++i) {
      char name[kMaxName] = {};
      DWORD length = kMaxName;
      // The source is not changed here, so stepping the index by i visits each subkey once.
      if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
      DWORD child = CopyKey(FormatAnsi("%s\\%s", source, name).c_str(), FormatAnsi("%s\\%s", destination, name).c_str(),
                            true, sourceRoot, destinationRoot);
      if (child != ERROR_SUCCESS) {
        RegCloseKey(key);
        return child;
      }
    }
  }
  // A key's values are copied after its subkeys, and also when recursive is false.
  DWORD result = CopyValue(key, values, destination, destinationRoot);
  RegCloseKey(key);
  return result;
}

// The section name is "<ROOT NAME>\keyPath". The section is written with an empty entry before any
// subkey or value, then the subkeys (their results are ignored), then the values.
DWORD CRegistry::SaveKey(CProfile& profile, const char* keyPath, HKEY root, int depth) {
  if (depth > kMaxDepth) return ERROR_INVALID_PARAMETER;
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExA(root, keyPath, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &key);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  const char* rootName = NameOfRoot(root);
  std::string section = rootName ? FormatAnsi("%s\\%s", rootName, keyPath) : std::string();
  profile.SetValue(section.c_str(), "", "");
  for (DWORD i = 0;; ++i) {
    char name[kMaxName] = {};
    DWORD length = kMaxName;
    // The first failed enumeration ends the subkey loop, including a name too long for the buffer.
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    SaveKey(profile, FormatAnsi("%s\\%s", keyPath, name).c_str(), root, depth + 1);
  }
  for (DWORD i = 0;; ++i) {
    char name[kMaxName] = {};
    std::vector<char> data(kMaxData + 1, 0);
    DWORD nameLength = kMaxName, dataLength = kMaxData, type = 0;
    LSTATUS e = RegEnumValueA(key, i, name, &nameLength, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()),
                              &dataLength);
    // Only the end of the list stops this loop; any other error skips that index.
    if (e == ERROR_NO_MORE_ITEMS) break;
    if (e != ERROR_SUCCESS) continue;  // a value larger than the buffer is not written
    std::string quotedName = FormatAnsi("\"%s\"", name);
    if (type == REG_SZ) {
      std::string text(data.data(), strnlen(data.data(), dataLength));
      profile.SetValue(section.c_str(), quotedName.c_str(), FormatAnsi("\"%s\"", text.c_str()).c_str());
    } else if (type == REG_DWORD && dataLength == sizeof(DWORD)) {
      DWORD value = 0;
      std::memcpy(&value, data.data(), sizeof value);
      // Written as "dword:" followed by eight lowercase hex digits, e.g. 26 becomes
      // dword:0000001a, which LoadFromFile reads back through HexFromEnd.
      profile.SetValue(section.c_str(), quotedName.c_str(), FormatAnsi("%s:%08x", "dword", value).c_str());
    } else if (type == REG_BINARY) {
      // Only the "hex:" marker is written, without the bytes; LoadFromFile ignores such lines.
      profile.SetValue(section.c_str(), quotedName.c_str(), FormatAnsi("%s:", "hex").c_str());
    }
  }
  RegCloseKey(key);
  return ERROR_SUCCESS;
}

DWORD CRegistry::SaveToFile(const char* keyPath, const char* fileName, HKEY root) {
  if (IsEmptyText(keyPath) || IsEmptyText(fileName)) return ERROR_INVALID_PARAMETER;
  // CREATE_NEW fails when the file already exists, so an existing file is never overwritten; the
  // handle is closed at once, and the profile then writes into the empty file.
  HANDLE file = CreateFileA(fileName, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(file);
  CProfile profile;
  profile.Create(fileName, nullptr);
  return SaveKey(profile, keyPath, root, 0);
}

DWORD CRegistry::LoadFromFile(const char* fileName) {
  std::string owner;
  {
    std::lock_guard<std::mutex> guard(g_ownerLock);
    // Copied under the lock, so the rest of loading runs without holding it.
    owner = g_owner;
  }
  // Without the maker's name no key is the installer's own: nothing is written.
  std::string owned = owner.empty() ? std::string() : "Software\\" + owner;
  // With owner "Mfg", only HKEY_LOCAL_MACHINE\Software\Mfg and the keys below it may be written.
  return LoadFromFile(fileName, owned.c_str());
}

DWORD CRegistry::LoadFromFile(const char* fileName, const char* ownedKey) {
  if (IsEmptyText(fileName)) return ERROR_INVALID_PARAMETER;
  CProfile profile;
  profile.Create(fileName, nullptr);
  std::vector<char> names(kMaxData, 0);
  // The names arrive as zero-terminated strings followed by an empty one; the walk below also
  // stops at the end of the 4096-byte buffer.
  DWORD rc = profile.GetSectionName(names.data(), static_cast<DWORD>(names.size()), true);
  if (rc != ERROR_SUCCESS) return rc;
  DWORD result = ERROR_SUCCESS;
  for (const char* section = names.data(); *section && section < names.data() + names.size();
       section += std::strlen(section) + 1) {
    std::string_view s(section);
    size_t slash = s.find('\\');
    // A section without a known root prefix is taken whole as a path under HKEY_LOCAL_MACHINE. A
    // known prefix such as "HKEY_CURRENT_USER\..." switches the root, and the check below then
    // refuses the section.
    HKEY root = HKEY_LOCAL_MACHINE;
    std::string path(s);
    if (slash != std::string_view::npos) {
      std::string prefix = ToUpperAnsi(s.substr(0, slash));
      for (const RootName& r : kRoots) {
        if (prefix == r.name) {
          root = r.root;
          path = std::string(s.substr(slash + 1));
        }
      }
    }
    // Only the installation's own records may be written from a file.
    if (root != HKEY_LOCAL_MACHINE || IsEmptyText(ownedKey) || !IsOwned(path, ownedKey)) {
      // Loading goes on; a later step overwrites result, so the returned code is that of the last
      // step processed.
      result = ERROR_ACCESS_DENIED;
      continue;
    }
    HKEY key = nullptr;
    // The key is created even when its section has no entries, so an empty section still yields an
    // empty key.
    result = static_cast<DWORD>(
        RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr));
    if (result != ERROR_SUCCESS) continue;
    RegCloseKey(key);
    std::vector<char> lines(kMaxData, 0);
    if (profile.GetAllKey(section, lines.data(), static_cast<DWORD>(lines.size()), false) != ERROR_SUCCESS) continue;
    for (const char* entry = lines.data(); *entry && entry < lines.data() + lines.size();
         entry += std::strlen(entry) + 1) {
      std::string_view e(entry);
      size_t eq = e.find('=');
      // Spaces, tabs and quotes are trimmed from the name, so "Path" in quotes becomes Path. A
      // line without '=' becomes a name with empty text, which ends in ERROR_INVALID_DATA below.
      std::string name(TrimChars(e.substr(0, eq), " \t\""));
      std::string_view text = eq == std::string_view::npos ? std::string_view() : TrimChars(e.substr(eq + 1), " \t");
      // Only the outer quotes are removed; no escape sequences inside the text are interpreted.
      if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        result = SetValue(path.c_str(), name.c_str(), std::string(text.substr(1, text.size() - 2)).c_str(), root);
        continue;
      }
      size_t colon = text.find(':');
      std::string type = ToUpperAnsi(text.substr(0, colon));
      if (colon != std::string_view::npos && type == "DWORD") {
        // "dword:0000001a" stores 26; of more than eight digits only the last eight count.
        result = SetValue(path.c_str(), name.c_str(), HexFromEnd(TrimChars(text.substr(colon + 1), " \t\"")), root);
      } else if (colon != std::string_view::npos && type == "HEX") {
        // Binary data is not carried by the text file.
      } else {
        // The line is not written, but the remaining lines and sections are still processed.
        result = ERROR_INVALID_DATA;
      }
    }
  }
  return result;
}
