// A bus participant that offers the bus operations as its own, acting as the client itself.
#pragma once

#include "CAttributeClient.h"

// Exposes each bus operation as a virtual member that forwards to the free function of the same
// name, passing this object as the client. A holder of a port can notify, subscribe, register,
// unregister and read or write attributes through it, and a derived class can override any single
// operation. The constructor hands the bus to CAttributeClient unchanged.
class CAttributePort : public CAttributeClient {
 public:
  explicit CAttributePort(AttributeBus* bus) : CAttributeClient(bus) {}

  virtual void NotifyAttribute(int32_t id) { ::NotifyAttribute(this, id); }
  virtual void Subscribe(int32_t id) { ::Subscribe(this, id); }
  virtual void SubscribeAndFire(int32_t id) { ::SubscribeAndFire(this, id); }
  virtual void Unsubscribe(int32_t id) { ::Unsubscribe(this, id); }
  virtual void RegisterAttribute(int32_t id) { ::RegisterAttribute(this, id); }
  virtual AttributeNode* UnregisterAttribute(int32_t id) { return ::UnregisterAttribute(this, id); }
  virtual ScanRect* GetAttributeRect(int32_t id, ScanRect* out) { return ::GetAttributeRect(this, id, out); }
  virtual int64_t GetAttributeLong(int32_t id, int64_t* out = nullptr) { return ::GetAttributeLong(this, id, out); }
  virtual double GetAttributeReal(int32_t id) { return ::GetAttributeReal(this, id); }
  virtual bool SetAttributeLong(int32_t id, int64_t value) { return ::SetAttributeLong(this, id, value); }
};
