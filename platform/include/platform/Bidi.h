// The spooler's bidirectional objects: IBidiSpl binds a printer and sends requests to the language
// monitor of its port; IBidiRequest carries one schema request and its answers.
#pragma once

#include "platform/Com.h"
#include "platform/Spooler.h"

DEFINE_GUID(CLSID_BidiRequest, 0xB9162A23, 0x45F9, 0x47CC, 0x80, 0xF5, 0xFE, 0x0F, 0xE9, 0xB9, 0xE1, 0xA2);
DEFINE_GUID(CLSID_BidiSpl, 0x2A614240, 0xA4C5, 0x4C33, 0xBD, 0x87, 0x1B, 0xC7, 0x09, 0x33, 0x16, 0x39);
DEFINE_GUID(IID_IBidiRequest, 0x8F348BD7, 0x4B47, 0x4755, 0x8A, 0x9D, 0x0F, 0x42, 0x2D, 0xF3, 0xDC, 0x89);
DEFINE_GUID(IID_IBidiSpl, 0xD580DC0E, 0xDE39, 0x4649, 0xBA, 0xA8, 0xBF, 0x0B, 0x85, 0xA0, 0x3A, 0x97);

// Access asked for when binding a printer.
#define BIDI_ACCESS_ADMINISTRATOR 0x1
#define BIDI_ACCESS_USER 0x2

struct IBidiRequest : IUnknown {
  STDMETHOD(SetSchema)(LPCWSTR pszSchema) PURE;
  STDMETHOD(SetInputData)(DWORD dwType, const BYTE* pData, UINT uSize) PURE;
  STDMETHOD(GetResult)(HRESULT* phr) PURE;
  // One answer: its schema and data in task memory (CoTaskMemFree), its BIDI_* type and byte size.
  STDMETHOD(GetOutputData)(DWORD dwIndex, LPWSTR* ppszSchema, DWORD* pdwType, BYTE** ppData, ULONG* uSize) PURE;
  STDMETHOD(GetEnumCount)(DWORD* pdwTotal) PURE;
};

// The container of several requests is not provided; MultiSendRecv answers E_NOTIMPL.
struct IBidiRequestContainer;

struct IBidiSpl : IUnknown {
  STDMETHOD(BindDevice)(LPCWSTR pszDeviceName, DWORD dwAccess) PURE;
  STDMETHOD(UnbindDevice)() PURE;
  STDMETHOD(SendRecv)(LPCWSTR pszAction, IBidiRequest* pRequest) PURE;
  STDMETHOD(MultiSendRecv)(LPCWSTR pszAction, IBidiRequestContainer* pRequestContainer) PURE;
};
