// A bus port that hands its owner, read, write and change calls to member functions of an object.
#pragma once

#include "CAttributePort.h"

template <class T>
class CAttributeMemberPort : public CAttributePort {
 public:
  using ChangedFn = void (T::*)(int32_t id);
  using GetFn = int64_t (T::*)(int32_t id);
  using SetFn = void (T::*)(int32_t id, int64_t value);

  CAttributeMemberPort(AttributeBus* bus, T* owner, ChangedFn changed, GetFn get, SetFn set)
      : CAttributePort(bus), m_pOwner(owner), m_pfnChanged(changed), m_pfnGet(get), m_pfnSet(set) {}

  int64_t GetAttribute(int32_t id) override { return m_pOwner && m_pfnGet ? (m_pOwner->*m_pfnGet)(id) : 0; }
  void SetAttribute(int32_t id, int64_t value) override {
    if (m_pOwner && m_pfnSet) (m_pOwner->*m_pfnSet)(id, value);
  }
  void OnAttributeChanged(int32_t id) override {
    if (m_pOwner && m_pfnChanged) (m_pOwner->*m_pfnChanged)(id);
  }

 private:
  T* m_pOwner;
  ChangedFn m_pfnChanged;
  GetFn m_pfnGet;
  SetFn m_pfnSet;
};
