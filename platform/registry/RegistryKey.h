// An open registry key: what a key handle refers to and the rights it was granted.
#pragma once

#include <string>

#include "RegistryStore.h"
#include "platform/internal/Handles.h"

namespace platform::registry {

// A key as a handle (or a predefined key) refers to it.
struct KeyRef {
  bool classes = false;      // a key of the merged HKEY_CLASSES_ROOT view
  bool classesRoot = false;  // HKEY_CLASSES_ROOT itself
  // Plain key: the key. Classes view: the key under the user's Software\Classes (kNoKey when
  // the user has no such key).
  KeyId id = kNoKey;
  // Classes view: the key under HKEY_LOCAL_MACHINE\SOFTWARE\Classes (kNoKey when there is none).
  KeyId machineId = kNoKey;
  // SID of the user hive that holds `id`; empty for keys of the machine (and HKEY_USERS itself).
  std::u16string hive;
  REGSAM access = 0;         // rights granted when the key was opened
  uint64_t machineSerial = 0;  // the machine the key was opened on
};

// The object behind a key handle in the process's handle table.
class RegistryKey : public KernelObject {
 public:
  explicit RegistryKey(KeyRef ref) : m_ref(std::move(ref)) {}
  const char* TypeName() const override { return "Key"; }
  const KeyRef& Ref() const { return m_ref; }

 private:
  KeyRef m_ref;
};

}  // namespace platform::registry
