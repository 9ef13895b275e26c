// Calls between the threads area and the modules area of the stand-in.
#pragma once

namespace platform {

// Called by every thread the platform starts (CreateThread) right after it begins and right
// before it ends: sends DLL_THREAD_ATTACH / DLL_THREAD_DETACH to the loaded modules that want them.
void ModulesThreadAttach();
void ModulesThreadDetach();

}  // namespace platform
