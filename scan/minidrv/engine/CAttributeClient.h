// Base of every participant of the attribute bus.
#pragma once

#include <cstdint>

#include "AttributeBus.h"

class CAttributeClient {
 public:
  explicit CAttributeClient(AttributeBus* bus = nullptr) : m_pBus(bus) {}
  // Detaches the client completely: clears the ids it owns and removes its listener entries.
  virtual ~CAttributeClient();
  CAttributeClient(const CAttributeClient&) = delete;
  CAttributeClient& operator=(const CAttributeClient&) = delete;

  // Answers a read of an owned id; the base answers 0.
  virtual int64_t GetAttribute(int32_t id);
  // Stores a write of an owned id; the base ignores it.
  virtual void SetAttribute(int32_t id, int64_t value);
  // Called on listeners (and on the owner by NotifyAttribute); the base does nothing.
  virtual void OnAttributeChanged(int32_t id);

  AttributeBus* Bus() const { return m_pBus; }
  void AttachBus(AttributeBus* bus) { m_pBus = bus; }

 protected:
  AttributeBus* m_pBus;
};
