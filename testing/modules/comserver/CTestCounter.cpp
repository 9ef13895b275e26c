// The test server's counter object.
#include "CTestCounter.h"

#include "ServerState.h"

namespace comserver {

// The constructor and destructor keep g_liveObjects in step with existing counters.
CTestCounter::CTestCounter() { ++g_liveObjects; }

CTestCounter::~CTestCounter() { --g_liveObjects; }

STDMETHODIMP CTestCounter::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITestCounter) {
    *ppv = static_cast<ITestCounter*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Returns the new count.
STDMETHODIMP_(ULONG) CTestCounter::AddRef() { return ++m_refs; }

// The object deletes itself when the count reaches 0.
STDMETHODIMP_(ULONG) CTestCounter::Release() {
  ULONG refs = --m_refs;
  if (refs == 0) delete this;
  return refs;
}

// Returns the new value: 1 on the first call.
STDMETHODIMP_(LONG) CTestCounter::Increment() { return ++m_count; }

// Objects alive now, this one included.
STDMETHODIMP_(LONG) CTestCounter::LiveObjects() { return g_liveObjects; }

}  // namespace comserver
