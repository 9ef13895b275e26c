// testmod.dll: exports by name and ordinal, and its instance handle.
#include "ModuleTestEvents.h"

namespace {
HINSTANCE g_instance = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  ReportModuleEvent("testmod", reason, reserved);
  return TRUE;
}

extern "C" int TestAdd(int a, int b) { return a + b; }
extern "C" int TestMultiply(int a, int b) { return a * b; }
extern "C" HINSTANCE TestInstance() { return g_instance; }
// Not listed among the exports: GetProcAddress must not find it.
extern "C" int TestHidden() { return 42; }
