// The status components' COM classes and interfaces: the fixed class and interface identifiers and
// the interfaces in their method order, shared by every caller of those outside servers.
#pragma once

#include "platform/Platform.h"

// Classes.
DEFINE_GUID(CLSID_StatusServer, 0x4E1F6C21, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);
DEFINE_GUID(CLSID_DeviceQuerySession, 0x4E1F6C22, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);
DEFINE_GUID(CLSID_DeviceQueryRequest, 0x4E1F6C23, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);
DEFINE_GUID(CLSID_DeviceObjectServer, 0x4E1F6C24, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);

// Interfaces.
DEFINE_GUID(IID_IStatusServer, 0x4E1F6C31, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);
DEFINE_GUID(IID_IDeviceQuerySession, 0x4E1F6C32, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);
DEFINE_GUID(IID_IDeviceQueryRequest, 0x4E1F6C33, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);
DEFINE_GUID(IID_IDeviceObjectServer, 0x4E1F6C34, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);

// The proxy/stub classes of the two servers' interfaces.
DEFINE_GUID(CLSID_StatusServerProxy, 0x4E1F6C41, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);
DEFINE_GUID(CLSID_DeviceObjectServerProxy, 0x4E1F6C44, 0x8A37, 0x4C0D, 0x9E, 0x5B, 0x17, 0x2D, 0x60, 0xA4, 0x3C, 0x01);

// Whether the status server serves a printer (slot 3): a non-zero served flag means it does.
class IStatusServer : public IUnknown {
 public:
  STDMETHOD(IsPrinterServed)(LPCWSTR printerName, LPCWSTR portName, LONG* served, LONG* reserved) PURE;
};

// The device-object server is only created.
class IDeviceObjectServer : public IUnknown {};

class IDeviceQueryRequest;

// A query session with one device (slots 3 to 9).
class IDeviceQuerySession : public IUnknown {
 public:
  STDMETHOD(OpenByName)(LPCWSTR printerName) PURE;
  STDMETHOD(OpenByAddress)(LONG reserved, LONG portType, LPCWSTR address, LONG portNumber) PURE;
  STDMETHOD(Get)(IDeviceQueryRequest* request) PURE;
  STDMETHOD(GetNext)(IDeviceQueryRequest* request) PURE;
  STDMETHOD(Set)(IDeviceQueryRequest* request) PURE;
  STDMETHOD(Close)() PURE;
  STDMETHOD(SetOptions)(LONG a, LONG b, LONG c, LONG d, LONG e, LONG f, LONG g) PURE;
};

// A batch of object identifiers with their values, results and statuses (slots 3 to 18).
class IDeviceQueryRequest : public IUnknown {
 public:
  STDMETHOD(GetCount)(LONG* count) PURE;
  STDMETHOD(GetOid)(LONG index, LPWSTR* oid) PURE;
  STDMETHOD(RemoveOid)(LONG index) PURE;
  STDMETHOD(AddOid)(LONG index, LPCWSTR oid) PURE;
  STDMETHOD(SetTimeout)(LONG milliseconds) PURE;
  STDMETHOD(Clear)() PURE;
  STDMETHOD(SetCommunity)(LPCWSTR community) PURE;
  STDMETHOD(GetCommunity)(LPWSTR* community) PURE;
  STDMETHOD(SetRetries)(LONG retries) PURE;
  STDMETHOD(GetRetries)(LONG* retries) PURE;
  STDMETHOD(SetValue)(LONG index, LONG type, const void* data, LONG length) PURE;
  STDMETHOD(GetResult)(LONG index, BYTE* type, BYTE** data, LONG* length) PURE;
  STDMETHOD(GetType)(LONG index, BYTE* type) PURE;
  STDMETHOD(GetLength)(LONG index, LONG* length) PURE;
  STDMETHOD(GetError)(LONG index, LONG* error) PURE;
  STDMETHOD(GetStatus)(LONG index, LONG* status) PURE;
};
