// testuser.dll: needs testdep.dll to load; calls into it.
#include "ModuleTestEvents.h"

extern "C" int DepValue();

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  ReportModuleEvent("testuser", reason, reserved);
  return TRUE;
}

extern "C" int UserValue() { return DepValue() + 2; }
