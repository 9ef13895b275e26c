// The test server's object: a counter that answers IUnknown and ITestCounter.
#pragma once

#include <atomic>

#include "ComServerIds.h"

namespace comserver {

class CTestCounter final : public ITestCounter {
 public:
  CTestCounter();
  ~CTestCounter();

  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD_(LONG, Increment)() override;
  STDMETHOD_(LONG, LiveObjects)() override;

 private:
  std::atomic<ULONG> m_refs{1};
  std::atomic<LONG> m_count{0};
};

}  // namespace comserver
