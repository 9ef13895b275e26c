// The network rediscovery service, an outside COM component: its class, its interfaces and the
// device objects it hands out (as IDispatch, used through INetDevice).
#pragma once

#include "platform/Com.h"

DEFINE_GUID(CLSID_NetRed, 0x5a51d3a0, 0x7c21, 0x4e0b, 0x9b, 0x8e, 0x3f, 0x1c, 0x2a, 0x6d, 0x4e, 0x01);
DEFINE_GUID(IID_INetRed, 0x5a51d3a1, 0x7c21, 0x4e0b, 0x9b, 0x8e, 0x3f, 0x1c, 0x2a, 0x6d, 0x4e, 0x01);
DEFINE_GUID(IID_INetDevice, 0x5a51d3a2, 0x7c21, 0x4e0b, 0x9b, 0x8e, 0x3f, 0x1c, 0x2a, 0x6d, 0x4e, 0x01);

// The service's device list.
struct INetRed : IDispatch {
  // The device known under `deviceId`.
  STDMETHOD(Find)(BSTR deviceId, IDispatch** device) PURE;
  // The device known by `key` (a GUID, MAC or address); `scope` is null.
  STDMETHOD(Lookup)(BSTR scope, BSTR key, IDispatch** device) PURE;
  // Enters a device the service does not know; `kind` names how it was found ("Legacy").
  STDMETHOD(AddDevice)(BSTR kind, BSTR guid, BSTR mac, BSTR address, LONG flags, IDispatch** device) PURE;
  // The device's current address, waiting at most `timeoutMs`.
  STDMETHOD(Resolve)(BSTR deviceId, LONG timeoutMs, BSTR* address) PURE;
  // Tells the service that the device's address could not be resolved.
  STDMETHOD(NotifyUnresolved)(BSTR deviceId) PURE;
};

// One device of the service's list.
struct INetDevice : IDispatch {
  STDMETHOD(get_DeviceID)(BSTR* id) PURE;
  STDMETHOD(get_MAC)(BSTR* mac) PURE;
  STDMETHOD(put_MAC)(BSTR mac) PURE;
  STDMETHOD(get_GUID)(BSTR* guid) PURE;
  STDMETHOD(put_GUID)(BSTR guid) PURE;
};

// The service's failure code for a device whose address cannot be resolved at all; no
// NotifyUnresolved follows it.
#define NETRED_E_UNRESOLVABLE ((HRESULT)0x8004FFF9L)
