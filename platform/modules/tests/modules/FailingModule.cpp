// testfail.dll: refuses DLL_PROCESS_ATTACH.
#include "ModuleTestEvents.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  ReportModuleEvent("testfail", reason, reserved);
  // The module reports the attach and then refuses it, so loading it fails; every other
  // notification succeeds.
  return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}
