// A bus port that hands its owner, read, write and change calls to three plain functions.
#pragma once

#include "CAttributePort.h"

// Every override checks both the user pointer and its function, so a null in either turns that
// call into a no-op, and a read then answers 0.
class CAttributeCallbackPort : public CAttributePort {
 public:
  using ChangedFn = void (*)(void* user, int32_t id);
  using GetFn = int64_t (*)(void* user, int32_t id);
  using SetFn = void (*)(void* user, int32_t id, int64_t value);

  // The user pointer is passed back as the first argument of each call, and the port never frees
  // it.
  CAttributeCallbackPort(AttributeBus* bus, void* user, ChangedFn changed, GetFn get, SetFn set)
      : CAttributePort(bus), m_pUser(user), m_pfnChanged(changed), m_pfnGet(get), m_pfnSet(set) {}

  int64_t GetAttribute(int32_t id) override { return m_pUser && m_pfnGet ? m_pfnGet(m_pUser, id) : 0; }
  void SetAttribute(int32_t id, int64_t value) override {
    if (m_pUser && m_pfnSet) m_pfnSet(m_pUser, id, value);
  }
  void OnAttributeChanged(int32_t id) override {
    if (m_pUser && m_pfnChanged) m_pfnChanged(m_pUser, id);
  }

 private:
  void* m_pUser;
  ChangedFn m_pfnChanged;
  GetFn m_pfnGet;
  SetFn m_pfnSet;
};
