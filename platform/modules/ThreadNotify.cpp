// Thread attach and detach notifications of loaded modules.
#include "ModuleLoader.h"
#include "platform/internal/ModuleHooks.h"

namespace platform {

void ModulesThreadAttach() { ModuleLoader::Instance().ThreadAttach(); }
void ModulesThreadDetach() { ModuleLoader::Instance().ThreadDetach(); }

}  // namespace platform
