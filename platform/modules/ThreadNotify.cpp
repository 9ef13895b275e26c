// Thread attach and detach notifications of loaded modules.
#include "platform/internal/ModuleHooks.h"

namespace platform {

// No module receives thread notifications until the module loader exists.
void ModulesThreadAttach() {}
void ModulesThreadDetach() {}

}  // namespace platform
