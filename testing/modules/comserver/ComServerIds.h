// Identifiers and the interface of the test COM server module (comserver.dll), for its tests.
#pragma once

#include "platform/Com.h"

namespace comserver {

// The one class the server provides, registered under its ProgID by DllRegisterServer.
DEFINE_GUID(CLSID_TestCounter, 0x5b8e2f04, 0x31a7, 0x4d96, 0x8c, 0x5e, 0x0f, 0x72, 0xa9, 0x13, 0xb4, 0x61);
DEFINE_GUID(IID_ITestCounter, 0x9a41c7d3, 0x62e0, 0x4b1f, 0xb7, 0x24, 0x83, 0x5d, 0x1e, 0xc0, 0x9f, 0x3a);
inline constexpr const char16_t* kProgId = u"QxTest.Counter.1";
inline constexpr const char16_t* kFileName = u"comserver.dll";
// A module without DllGetClassObject, for the server-module error paths.
inline constexpr const char16_t* kEmptyFileName = u"comempty.dll";

struct ITestCounter : IUnknown {
  // Adds one and returns the new count.
  STDMETHOD_(LONG, Increment)() PURE;
  // Objects of the class alive in the module right now.
  STDMETHOD_(LONG, LiveObjects)() PURE;
};

}  // namespace comserver
