// Changes of one registry value that read and rewrite it in one transaction (for other areas).
#include "platform/internal/RegistryEdit.h"

#include "RegistryCall.h"
#include "platform/Registry.h"

namespace platform::registry {

// Rewrites one value of the key a handle refers to with the user's rights checked (asSystem
// false); a too-long name or an empty edit is refused before the registry lock is taken.
LONG EditValue(HKEY key, std::u16string_view name, const ValueEdit& edit) {
  if (name.size() > kMaxValueNameLength || !edit) return ERROR_INVALID_PARAMETER;
  return GuardedStatus([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef ref;
    LONG err = call.Resolve(key, &ref);
    return err != ERROR_SUCCESS ? err : call.EditValue(ref, name, edit, false);
  });
}

// Edits a value under HKEY_LOCAL_MACHINE\subKey: the key is opened with OpenAsSystem and edited
// with asSystem true, so the user's rights are checked neither on opening nor on editing.
LONG EditMachineValue(std::u16string_view subKey, std::u16string_view name, const ValueEdit& edit) {
  if (name.size() > kMaxValueNameLength || !edit) return ERROR_INVALID_PARAMETER;
  return GuardedStatus([&]() -> LONG {
    RegistryCall call;
    if (call.Status() != ERROR_SUCCESS) return call.Status();
    KeyRef root, ref;
    LONG err = call.Resolve(HKEY_LOCAL_MACHINE, &root);
    // Runs only when the machine root resolved; either error goes back unchanged.
    if (err == ERROR_SUCCESS) err = call.OpenAsSystem(root, subKey, &ref);
    return err != ERROR_SUCCESS ? err : call.EditValue(ref, name, edit, true);
  });
}

}  // namespace platform::registry
