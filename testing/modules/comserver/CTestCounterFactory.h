// Class object of the test server's counter class.
#pragma once

#include "ComServerIds.h"

namespace comserver {

// One static instance; its own references do not keep the module loaded, LockServer does.
class CTestCounterFactory final : public IClassFactory {
 public:
  static CTestCounterFactory& Instance();

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
  STDMETHOD(LockServer)(BOOL fLock) override;
};

}  // namespace comserver
