// Class object of a class that the platform itself provides (not loaded from a server module).
#pragma once

#include "platform/Com.h"

namespace platform::com {

// A static class factory: CreateInstance calls the class's create function. Lives as long as the
// process; AddRef and Release do not end it.
class PlatformClassFactory final : public IClassFactory {
 public:
  using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);
  explicit PlatformClassFactory(CreateFunction create) : m_create(create) {}

  // The class object of one of the platform's own classes, or null for any other class.
  static PlatformClassFactory* Find(REFCLSID clsid);

  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
  STDMETHOD(LockServer)(BOOL fLock) override;

 private:
  CreateFunction m_create;
};

}  // namespace platform::com
