// testdep.dll: a module another test module depends on at load time.
#include "ModuleTestEvents.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  ReportModuleEvent("testdep", reason, reserved);
  return TRUE;
}

extern "C" int DepValue() { return 40; }
