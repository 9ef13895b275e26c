// testself.dll: takes a second reference to itself while it attaches, by its own file name.
#include "ModuleTestEvents.h"

namespace {
HMODULE g_second = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  ReportModuleEvent("testself", reason, reserved);
  if (reason == DLL_PROCESS_ATTACH) {
    char path[MAX_PATH];
    if (GetModuleFileNameA(instance, path, MAX_PATH) != 0) g_second = LoadLibraryA(path);
    return g_second == instance;
  }
  return TRUE;
}

// Releases the second reference (never the last one, so the caller's code stays mapped).
extern "C" BOOL DropSelf() { return g_second && FreeLibrary(g_second); }
