// Reads of the registry for other areas of the stand-in (platform/internal/RegistryRead.h).
#include "platform/internal/RegistryRead.h"

#include "RegistryCall.h"
#include "platform/Registry.h"

namespace platform::registry {

namespace {

// The text up to its first NUL, as an export taking a C string sees it.
std::u16string_view AsCString(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

}  // namespace

LONG ReadValueAsSystem(HKEY root, std::u16string_view subKey, std::u16string_view name, DWORD* type,
                       std::string* data) {
  return GuardedStatus([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef base, ref;
    LONG err = call.Resolve(root, &base);
    if (err == ERROR_SUCCESS) err = call.OpenAsSystem(base, AsCString(subKey), &ref);
    if (err != ERROR_SUCCESS) return err;
    const ValueEntry* value = nullptr;
    if ((err = call.FindValue(ref, AsCString(name), &value)) != ERROR_SUCCESS) return err;
    *type = value->type;
    *data = value->data;
    return ERROR_SUCCESS;
  });
}

bool CurrentWriteStamp(WriteStamp* stamp) {
  // The serial first: a store of a machine made current after it cannot pass for the earlier one.
  uint64_t machine = CurrentMachineSerial();
  LONG error = ERROR_SUCCESS;
  std::shared_ptr<RegistryStore> store = RegistryStore::Current(&error);
  if (!store) return false;
  uint64_t word = store->ChangeWord();
  if (word & ChangeCounter::kPending) return false;
  stamp->machine = machine;
  stamp->word = word;
  return true;
}

}  // namespace platform::registry
