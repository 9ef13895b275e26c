// Entry point of wiascan.dll.
#include "platform/Modules.h"

namespace {
HMODULE g_module = nullptr;
}

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  if (fdwReason == DLL_PROCESS_ATTACH) g_module = hinstDLL;
  return TRUE;
}
