// One registry call: the locked store, the caller's profile, and the key operations.
#pragma once

#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "RegistryKey.h"
#include "RegistryStore.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"

namespace platform::registry {

// What RegQueryInfoKey reports of a key (lengths in UTF-16 units without terminator).
struct KeySummary {
  std::u16string keyClass;
  DWORD subkeys = 0;
  DWORD maxSubkeyName = 0;
  DWORD maxSubkeyClass = 0;
  DWORD values = 0;
  DWORD maxValueName = 0;
  DWORD maxValueData = 0;  // bytes
  uint64_t written = 0;
};

// Every exported registry function makes one RegistryCall: it takes the store's lock for the
// whole call, so that the pointers its read operations hand out stay valid until the next write.
// The operations implement the platform's rules: path syntax, access rights checked per handle
// and against the user, the merged view of HKEY_CLASSES_ROOT, deleted keys.
class RegistryCall {
 public:
  RegistryCall();
  // ERROR_SUCCESS, or why the registry is not available (no machine, store failure).
  LONG Status() const { return m_status; }

  // The key a handle refers to; predefined keys are resolved for the current user.
  LONG Resolve(HKEY key, KeyRef* ref);
  // A new handle for `ref`.
  static HKEY NewHandle(const KeyRef& ref);

  // Opens base\subKey with the rights `sam` (checked against the user).
  LONG Open(const KeyRef& base, std::u16string_view subKey, REGSAM sam, KeyRef* out);
  // Opens or creates base\subKey with every missing level; *created tells which.
  LONG Create(const KeyRef& base, std::u16string_view subKey, std::u16string_view keyClass, REGSAM sam,
              KeyRef* out, bool* created);

  // Reads. The key must exist (else ERROR_KEY_DELETED) and have the rights the platform needs
  // (KEY_QUERY_VALUE for values and information, KEY_ENUMERATE_SUB_KEYS for subkeys).
  LONG FindValue(const KeyRef& ref, std::u16string_view name, const ValueEntry** value);
  LONG ListValues(const KeyRef& ref, std::vector<const ValueEntry*>* values);
  LONG ListSubkeys(const KeyRef& ref, std::vector<const SubkeyEntry*>* subkeys);
  // One entry by index (ERROR_NO_MORE_ITEMS past the end).
  LONG SubkeyAt(const KeyRef& ref, DWORD index, const SubkeyEntry** subkey);
  LONG ValueAt(const KeyRef& ref, DWORD index, const ValueEntry** value);
  // The key's own record (class and last write time).
  LONG Info(const KeyRef& ref, const KeyNode** node);
  // Counts and maximum lengths of the key's subkeys and values (needs KEY_QUERY_VALUE).
  LONG Summarize(const KeyRef& ref, KeySummary* summary);

  // Writes.
  LONG SetValue(const KeyRef& ref, std::u16string_view name, DWORD type, const BYTE* data, size_t size);
  LONG DeleteValue(const KeyRef& ref, std::u16string_view name);
  // Deletes base\subKey (subKey empty: the key of `base` itself); refused when it has subkeys.
  LONG DeleteKey(const KeyRef& base, std::u16string_view subKey);
  // With a subkey: deletes base\subKey and everything below. Without: everything below base.
  LONG DeleteTree(const KeyRef& base, const std::u16string_view* subKey);
  LONG Flush(const KeyRef& ref);
  // Reads and rewrites one value in one transaction (platform/internal/RegistryEdit.h). The key
  // needs KEY_QUERY_VALUE and KEY_SET_VALUE; with `asSystem` the user's rights are not checked.
  LONG EditValue(const KeyRef& ref, std::u16string_view name, const ValueEdit& edit, bool asSystem);
  // Opens base\subKey with all rights, whatever the user may do (what the system does at start).
  LONG OpenAsSystem(const KeyRef& base, std::u16string_view subKey, KeyRef* out);

  // The rights that `sam` asks for once generic rights are mapped; ERROR_ACCESS_DENIED when it
  // asks for writing and the user may not write the key.
  LONG Grant(const KeyRef& ref, REGSAM sam, REGSAM* granted);

 private:
  const MachineProfile& Profile();
  bool Restricted();
  // May the user change keys of this hive ("" = machine-wide)?
  bool MayWriteHive(const std::u16string& hive);
  // The user may write the key that writes of `ref` go to.
  bool MayWrite(const KeyRef& ref);
  bool Exists(KeyId id, LONG* error);
  // Which key value writes of `ref` go to, and its hive. ERROR_KEY_DELETED when neither exists.
  LONG WriteTarget(const KeyRef& ref, KeyId* id, const std::u16string** hive);
  // Finds base\subKey without checking rights.
  LONG Walk(const KeyRef& base, std::u16string_view subKey, KeyRef* out);

  std::shared_ptr<RegistryStore> m_store;
  std::unique_lock<std::mutex> m_guard;
  LONG m_status = ERROR_SUCCESS;
  std::optional<MachineProfile> m_profile;
  const std::u16string m_machineHive;
};

// Splits a subkey path into its names. A leading backslash or an empty name inside the path is
// ERROR_BAD_PATHNAME; one trailing backslash is ignored; a name longer than the platform allows
// is ERROR_INVALID_PARAMETER.
LONG SplitSubKey(std::u16string_view path, std::vector<std::u16string_view>* names);

// Runs body(call, ref), guarded, in one RegistryCall on the key a handle refers to; an unavailable
// registry or a bad handle gives its error without calling the body.
template <class Body>
LONG OnKey(HKEY key, Body&& body) noexcept {
  return GuardedStatus([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef ref;
    LONG err = call.Resolve(key, &ref);
    return err != ERROR_SUCCESS ? err : body(call, ref);
  });
}

}  // namespace platform::registry
