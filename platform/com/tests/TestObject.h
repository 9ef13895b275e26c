// A reference-counted test object for the COM tests: answers IUnknown and one private interface.
#pragma once

#include <atomic>

#include "platform/Com.h"

namespace comtest {

DEFINE_GUID(IID_ITestValue, 0x3f0e9a61, 0x7d21, 0x4c8b, 0xa5, 0x10, 0x2b, 0x94, 0xe3, 0x66, 0x0d, 0x17);

struct ITestValue : IUnknown {
  STDMETHOD_(LONG, Value)() PURE;
};

// Lives on the stack of a test; the test reads the reference count to check AddRef/Release pairs.
class TestObject final : public ITestValue {
 public:
  explicit TestObject(LONG value = 0) : m_value(value) {}
  ULONG Refs() const { return m_refs; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITestValue) {
      *ppv = static_cast<ITestValue*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
  STDMETHODIMP_(LONG) Value() override { return m_value; }

 private:
  std::atomic<ULONG> m_refs{1};
  LONG m_value;
};

}  // namespace comtest
