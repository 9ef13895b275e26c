// testquiet.dll: turns off its thread notifications in DLL_PROCESS_ATTACH.
#include "ModuleTestEvents.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  ReportModuleEvent("testquiet", reason, reserved);
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
