// Test modules report their DllMain notifications to the test program through its export.
#pragma once

#include "platform/Modules.h"

// The test program exports ModuleTestEvent(module, reason, reserved); a module reports each
// notification there (nothing happens when the program does not export it).
inline void ReportModuleEvent(const char* module, DWORD reason, LPVOID reserved) {
  using Recorder = void (*)(const char*, DWORD, LPVOID);
  auto record = reinterpret_cast<Recorder>(GetProcAddress(GetModuleHandleW(nullptr), "ModuleTestEvent"));
  if (record) record(module, reason, reserved);
}
