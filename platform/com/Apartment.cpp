// CoInitialize(Ex)/CoUninitialize counted per thread, the process's multithreaded apartment and
// CoInitializeSecurity.
#include "Apartment.h"

#include <mutex>

#include "GlobalInterfaceTable.h"
#include "ServerModules.h"
#include "platform/Boundary.h"
#include "platform/Com.h"

namespace platform::com {

namespace {

struct ProcessState {
  std::mutex lock;
  int initializedThreads = 0;  // threads with a counted CoInitialize(Ex)
  int multithreadedThreads = 0;  // of them, those in the multithreaded apartment
  bool securityInitialized = false;
};

ProcessState& Process() {
  static ProcessState* state = new ProcessState;  // never destroyed: threads may leave at exit
  return *state;
}

// The calling thread's apartment. A thread that ends without undoing its initialisation leaves
// the process's counts; its servers and table entries stay until the others uninitialise.
struct ThreadApartment {
  ULONG count = 0;
  bool multithreaded = false;

  ~ThreadApartment() {
    if (count > 0) Leave(false);
  }

  void Leave(bool mayTearDown) {
    bool last = false;
    {
      ProcessState& p = Process();
      std::lock_guard<std::mutex> guard(p.lock);
      --p.initializedThreads;
      if (multithreaded) --p.multithreadedThreads;
      last = p.initializedThreads == 0;
    }
    count = 0;
    // The last thread leaving ends COM's process state: table entries are released first, so that
    // the servers whose objects they held can answer that they may unload.
    if (last && mayTearDown) {
      GlobalInterfaceTable::Instance().RevokeAll();
      ServerModules::FreeUnused();
    }
  }
};

thread_local ThreadApartment t_apartment;

}  // namespace

bool ThreadHasCom() {
  if (t_apartment.count > 0) return true;
  ProcessState& p = Process();
  std::lock_guard<std::mutex> guard(p.lock);
  return p.multithreadedThreads > 0;
}

}  // namespace platform::com

using platform::com::t_apartment;

PLATFORM_API HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) try {
  constexpr DWORD kKnownFlags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;
  if (pvReserved || (dwCoInit & ~kKnownFlags)) return E_INVALIDARG;
  bool multithreaded = (dwCoInit & COINIT_APARTMENTTHREADED) == 0;
  if (t_apartment.count > 0) {
    if (t_apartment.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
    ++t_apartment.count;
    return S_FALSE;
  }
  platform::com::ProcessState& p = platform::com::Process();
  std::lock_guard<std::mutex> guard(p.lock);
  ++p.initializedThreads;
  if (multithreaded) ++p.multithreadedThreads;
  t_apartment.count = 1;
  t_apartment.multithreaded = multithreaded;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

PLATFORM_API HRESULT CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

PLATFORM_API void CoUninitialize() try {
  if (t_apartment.count == 0) return;
  if (t_apartment.count > 1) {
    --t_apartment.count;
    return;
  }
  t_apartment.Leave(true);
} catch (...) {
  platform::SetLastErrorFromException();
}

PLATFORM_API HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR pSecDesc, LONG cAuthSvc,
                                          SOLE_AUTHENTICATION_SERVICE* asAuthSvc, void* pReserved1,
                                          DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthList,
                                          DWORD dwCapabilities, void* pReserved3) try {
  (void)pSecDesc;
  (void)pAuthList;
  (void)dwCapabilities;
  if (pReserved1 || pReserved3) return E_INVALIDARG;
  if (cAuthSvc < -1 || (cAuthSvc > 0 && !asAuthSvc)) return E_INVALIDARG;
  if (dwAuthnLevel > RPC_C_AUTHN_LEVEL_PKT_PRIVACY || dwImpLevel > RPC_C_IMP_LEVEL_DELEGATE) return E_INVALIDARG;
  if (!platform::com::ThreadHasCom()) return CO_E_NOTINITIALIZED;
  // Only in-process calls exist here, so the settings have nothing to govern; what the platform
  // does observably is accept them once per process.
  platform::com::ProcessState& p = platform::com::Process();
  std::lock_guard<std::mutex> guard(p.lock);
  if (p.securityInitialized) return RPC_E_TOO_LATE;
  p.securityInitialized = true;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}
