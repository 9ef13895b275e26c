// The outside log server's interface, as the trace library calls it.
#pragma once

#include "platform/Com.h"

DEFINE_GUID(CLSID_LogServer, 0x7c3e5a60, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);
DEFINE_GUID(IID_IPutLog, 0x7c3e5a61, 0x4b2d, 0x4e8f, 0x9a, 0x61, 0x2d, 0x53, 0xc8, 0x7f, 0x10, 0x01);

struct IPutLog : IUnknown {
  STDMETHOD(Open)(DWORD dwProcessId) PURE;
  // Takes one line: the writing process, the text and its length in bytes with the terminating zero.
  STDMETHOD(PutLog)(DWORD dwProcessId, const char* pszText, DWORD cbText) PURE;
  STDMETHOD(Close)(DWORD dwProcessId) PURE;
};
