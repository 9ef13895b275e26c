// The aggregating scanner peer: forwarding to scanlib, scripted records and failures, lock counts.
#include "ScannerPeer.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>

namespace qxsim {

namespace {

// Pairs an interface identifier with the printable name that QueryInterface records for it.
struct Named {
  const GUID* iid;
  const char* name;
};
// NameOf scans this table in order. An identifier missing from it is recorded as "?", so an
// interface added to Answers and QueryInterface also needs an entry here for Queried to name it.
const Named kInterfaces[] = {
    {&IID_IUnknown, "IUnknown"},       {&IID_IScanner, "IScanner"},       {&IID_IADF, "IADF"},
    {&IID_IADF2, "IADF2"},             {&IID_IADF3, "IADF3"},             {&IID_ICompression, "ICompression"},
    {&IID_IHWProperty, "IHWProperty"}, {&IID_IControlPanel, "IControlPanel"}, {&IID_IReserve, "IReserve"},
    {&IID_ISPF, "ISPF"},               {&IID_IXPA, "IXPA"},               {&IID_IXPA2, "IXPA2"},
    {&IID_IXPA3, "IXPA3"},             {&IID_INVRAMWrapper, "INVRAMWrapper"}, {&IID_ILampTimer, "ILampTimer"},
    {&IID_IRGBMatrix, "IRGBMatrix"},   {&IID_IResCCD, "IResCCD"},     {&IID_IButton, "IButton"},
    {&IID_ILampInstantWarmup, "ILampInstantWarmup"}, {&IID_IStringTable, "IStringTable"},
};

// Linear search; the first entry whose identifier matches gives the name.
const char* NameOf(REFIID iid) {
  for (const Named& n : kInterfaces)
    if (IsEqualIID(iid, *n.iid)) return n.name;
  // Any identifier outside the table, including ones nobody answers, is logged under this one
  // placeholder.
  return "?";
}

// Asks the inner object for one interface and keeps the raw pointer. A failed query returns
// nullptr and leaves every count unchanged. A successful one gives back the reference it added, so
// the cached pointer holds no reference of its own and is only usable while m_pInner lives.
template <class I>
I* InnerAs(IUnknown* inner, IUnknown* outer, REFIID iid) {
  I* p = nullptr;
  if (FAILED(inner->QueryInterface(iid, reinterpret_cast<void**>(&p)))) return nullptr;
  // Without this Release the peer would hold references on itself through its own cached pointers,
  // and its count would never reach zero.
  outer->Release();  // an aggregated object's interfaces count on the outer object
  return p;
}

}  // namespace

// Runs Failing under the stringified method name, which counts the call and may return a scripted
// failure. It then answers E_NOINTERFACE when the inner object lacks the interface, and otherwise
// returns the inner's result unchanged. It needs a parameter named pdwErrorCode in scope. Every
// path returns, and the do/while form makes it a single statement that can be the whole body of an
// if.
#define PEER_FORWARD(method, target, ...)                         \
  do {                                                            \
    HRESULT failed = S_OK;                                        \
    if (Failing(#method, pdwErrorCode, failed)) return failed;    \
    if (!(target)) return E_NOINTERFACE;                          \
    return (target)->method(__VA_ARGS__);                         \
  } while (0)

// Performs the same failure check as PEER_FORWARD but never reaches the inner object. On success
// it zeroes *pdwErrorCode and falls through to the scripted answer the calling method builds.
#define PEER_SCRIPTED(method)                                   \
  do {                                                          \
    HRESULT failed = S_OK;                                      \
    if (Failing(#method, pdwErrorCode, failed)) return failed;  \
    if (pdwErrorCode) *pdwErrorCode = 0;                        \
  } while (0)

// Builds the peer as the controlling outer object and creates the inner object aggregated inside
// it, asking only for IUnknown. It then caches each inner interface it may forward to. On failure
// it returns nullptr.
ScannerPeer* ScannerPeer::Create(InnerFactory factory) {
  auto* peer = new ScannerPeer();
  // This IScanner subobject is also what QueryInterface returns for IUnknown, so the inner object
  // sees the same identity that clients get.
  IUnknown* outer = static_cast<IScanner*>(peer);
  void** inner = reinterpret_cast<void**>(&peer->m_pInner);
  // A supplied factory replaces CoCreateInstance. Both paths receive the outer pointer, so the
  // inner delegates its reference counting to the peer.
  HRESULT hr = factory ? factory(outer, IID_IUnknown, inner)
                       : CoCreateInstance(CLSID_scanner, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, inner);
  // A failed creation releases the peer before reporting nullptr, so the caller gets nothing to
  // free.
  if (FAILED(hr)) {
    peer->Release();
    return nullptr;
  }
  // Any of these may stay null when the inner lacks the interface. Answers then refuses that
  // interface, and PEER_FORWARD methods return E_NOINTERFACE.
  peer->m_pScanner = InnerAs<IScanner>(peer->m_pInner, outer, IID_IScanner);
  peer->m_pADF3 = InnerAs<IADF3>(peer->m_pInner, outer, IID_IADF3);
  peer->m_pCompression = InnerAs<ICompression>(peer->m_pInner, outer, IID_ICompression);
  peer->m_pHWProperty = InnerAs<IHWProperty>(peer->m_pInner, outer, IID_IHWProperty);
  peer->m_pControlPanel = InnerAs<IControlPanel>(peer->m_pInner, outer, IID_IControlPanel);
  peer->m_pReserve = InnerAs<IReserve>(peer->m_pInner, outer, IID_IReserve);
  peer->m_pSPF = InnerAs<ISPF>(peer->m_pInner, outer, IID_ISPF);
  return peer;
}

// Releases each peer that was made once, then forgets both the peers and the models.
void ScannerPeerClass::Clear() {
  for (ScannerPeer* peer : made) peer->Release();
  made.clear();
  models.clear();
}

// m_pInner is the only reference the peer owns; the cached interface pointers were given back in
// InnerAs.
ScannerPeer::~ScannerPeer() {
  if (m_pInner) m_pInner->Release();
}

// A hidden identifier is refused by Answers even when the inner object supports it. IUnknown and
// IScanner cannot be hidden, because Answers grants those two before it looks at this list, and a
// duplicate entry changes nothing.
void ScannerPeer::Hide(REFIID iid) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_hidden.push_back(iid);
}

// From here on Answers grants only IUnknown and IScanner, whatever else the peer or inner object
// supports.
void ScannerPeer::OnlyScanner() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_onlyScanner = true;
}

// Returns a copy of every requested interface name in request order, refused requests included.
std::vector<std::string> ScannerPeer::Queried() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_queried;
}

// Replaces any earlier script for the method. `after` calls pass through first; then `times` calls
// fail, a negative count fails forever and zero never fails. Example: after=1, times=2 lets call 1
// through, fails calls 2 and 3 with hr and code, and lets call 4 through.
void ScannerPeer::Fail(const std::string& method, unsigned long code, HRESULT hr, int after, int times) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_failures[method] = Failure{code, hr, after, times};
}

// Arms one replacement for ReadScanEx that fires after `after` calls have gone through. A newer
// script overwrites a pending one.
void ScannerPeer::ScriptRead(unsigned long bytes, unsigned long code, HRESULT hr, int after) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_read = Read{bytes, code, hr, after};
}

// Counts every entry through Failing, scripted failures included; a method never called reads 0.
int ScannerPeer::Calls(const std::string& method) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_calls.find(method);
  return it == m_calls.end() ? 0 : it->second;
}

// Counts only LockScanner calls that succeeded, keyed by session handle.
int ScannerPeer::Locks(unsigned long session) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_locks.find(session);
  return it == m_locks.end() ? 0 : it->second;
}

int ScannerPeer::Unlocks(unsigned long session) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_unlocks.find(session);
  return it == m_unlocks.end() ? 0 : it->second;
}

// Every session seen in either map must have equal lock and unlock counts, with a session absent
// from one map counting 0 there. Example: locks {5:2} and unlocks {5:1} give false. With no
// sessions at all the result is true. Order is not checked.
bool ScannerPeer::LocksBalanced() const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::set<unsigned long> sessions;
  for (auto& [s, n] : m_locks) sessions.insert(s);
  for (auto& [s, n] : m_unlocks) sessions.insert(s);
  for (unsigned long s : sessions) {
    auto l = m_locks.find(s);
    auto u = m_unlocks.find(s);
    if ((l == m_locks.end() ? 0 : l->second) != (u == m_unlocks.end() ? 0 : u->second)) return false;
  }
  return true;
}

// Runs first in every counted method. onCall is invoked before the lock is taken, so the callback
// may itself call peer methods that lock m_lock, which is not recursive. The call is counted
// before any script is consulted.
bool ScannerPeer::Failing(const char* method, unsigned long* code, HRESULT& hr) {
  if (onCall) onCall(method);
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_calls[method];
  auto it = m_failures.find(method);
  if (it == m_failures.end()) return false;
  Failure& f = it->second;
  // The pass-through budget is spent before any failure is returned.
  if (f.after > 0) {
    --f.after;
    return false;
  }
  // A spent count lets calls through again.
  if (f.times == 0) return false;
  // A negative count is never decremented, so the method fails on every later call.
  if (f.times > 0) --f.times;
  hr = f.hr;
  // The scripted error code is written only when the caller gave a place for it.
  if (code) *code = f.code;
  return true;
}

// Called from QueryInterface with m_lock already held. IUnknown and IScanner are always granted.
// Interfaces backed by the inner object are granted when their cached pointer is non-null. The
// toolkit interfaces are granted when their scripted records are set, and the later XPA versions
// need the earlier records too.
bool ScannerPeer::Answers(REFIID iid) const {
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IScanner)) return true;
  if (m_onlyScanner) return false;
  for (const GUID& h : m_hidden)
    if (IsEqualIID(h, iid)) return false;
  // All three ADF versions depend on the single IADF3 pointer, so an inner object without IADF3
  // makes the peer refuse IADF as well.
  if (IsEqualIID(iid, IID_IADF) || IsEqualIID(iid, IID_IADF2) || IsEqualIID(iid, IID_IADF3)) return m_pADF3;
  if (IsEqualIID(iid, IID_ICompression)) return m_pCompression;
  if (IsEqualIID(iid, IID_IHWProperty)) return m_pHWProperty;
  if (IsEqualIID(iid, IID_IControlPanel)) return m_pControlPanel;
  if (IsEqualIID(iid, IID_IReserve)) return m_pReserve;
  if (IsEqualIID(iid, IID_ISPF)) return m_pSPF;
  if (IsEqualIID(iid, IID_IXPA)) return xpaCaps.has_value();
  // IXPA2 needs both the capabilities and a lamp state; IXPA3 additionally needs templates.
  if (IsEqualIID(iid, IID_IXPA2)) return xpaCaps && xpaLamp;
  if (IsEqualIID(iid, IID_IXPA3)) return xpaCaps && xpaLamp && templates;
  if (IsEqualIID(iid, IID_INVRAMWrapper)) return nvramCaps.has_value();
  if (IsEqualIID(iid, IID_ILampTimer)) return lampTimer;
  if (IsEqualIID(iid, IID_IRGBMatrix)) return matrixCaps.has_value();
  if (IsEqualIID(iid, IID_IResCCD)) return resCCD.has_value();
  if (IsEqualIID(iid, IID_IButton)) return buttons.has_value();
  if (IsEqualIID(iid, IID_ILampInstantWarmup)) return instantWarmup.has_value();
  if (IsEqualIID(iid, IID_IStringTable)) return stringTableState.has_value();
  return false;
}

// Records the name of every request before deciding on it. A refused request leaves *ppv null and
// returns E_NOINTERFACE. A granted one returns the matching base subobject of this peer, never an
// inner pointer, so every call passes through the peer's counting and scripts.
STDMETHODIMP ScannerPeer::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  std::lock_guard<std::mutex> guard(m_lock);
  m_queried.push_back(NameOf(riid));
  if (!Answers(riid)) return E_NOINTERFACE;
  // IUnknown shares the IScanner subobject with Create's outer pointer, which keeps identity
  // comparisons consistent.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IScanner)) *ppv = static_cast<IScanner*>(this);
  else if (IsEqualIID(riid, IID_IADF) || IsEqualIID(riid, IID_IADF2) || IsEqualIID(riid, IID_IADF3))
    *ppv = static_cast<IADF3*>(this);
  else if (IsEqualIID(riid, IID_ICompression)) *ppv = static_cast<ICompression*>(this);
  else if (IsEqualIID(riid, IID_IHWProperty)) *ppv = static_cast<IHWProperty*>(this);
  else if (IsEqualIID(riid, IID_IControlPanel)) *ppv = static_cast<IControlPanel*>(this);
  else if (IsEqualIID(riid, IID_IReserve)) *ppv = static_cast<IReserve*>(this);
  else if (IsEqualIID(riid, IID_ISPF)) *ppv = static_cast<ISPF*>(this);
  else if (IsEqualIID(riid, IID_IXPA) || IsEqualIID(riid, IID_IXPA2) || IsEqualIID(riid, IID_IXPA3))
    *ppv = static_cast<IXPA3*>(this);
  else if (IsEqualIID(riid, IID_INVRAMWrapper)) *ppv = static_cast<INVRAMWrapper*>(this);
  else if (IsEqualIID(riid, IID_ILampTimer)) *ppv = static_cast<ILampTimer*>(this);
  else if (IsEqualIID(riid, IID_IRGBMatrix)) *ppv = static_cast<IRGBMatrix*>(this);
  else if (IsEqualIID(riid, IID_IResCCD)) *ppv = static_cast<IResCCD*>(this);
  else if (IsEqualIID(riid, IID_IButton)) *ppv = static_cast<IButton*>(this);
  else if (IsEqualIID(riid, IID_ILampInstantWarmup)) *ppv = static_cast<ILampInstantWarmup*>(this);
  else if (IsEqualIID(riid, IID_IStringTable)) *ppv = static_cast<IStringTable*>(this);
  // The peer's own count is raised, matching what COM expects of the controlling object.
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) ScannerPeer::AddRef() { return ++m_cRef; }

// Returns the count after the decrement. The count is read into n before any delete, so no member
// is touched after the object is freed.
STDMETHODIMP_(ULONG) ScannerPeer::Release() {
  ULONG n = --m_cRef;
  if (n == 0) {
    // Resetting to 1 means a nested AddRef/Release pair during destruction goes 1→2→1 and never
    // reaches zero a second time, so the object is not deleted twice.
    m_cRef = 1;  // the inner object's release may come back through this object
    delete this;
  }
  return n;
}

// IScanner

STDMETHODIMP ScannerPeer::OpenScannerSession(LPWSTR name, unsigned long io, unsigned long* phSession,
                                             unsigned long* pdwErrorCode) {
  // The session handle is filled in by the inner object.
  PEER_FORWARD(OpenScannerSession, m_pScanner, name, io, phSession, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::CloseScannerSession(unsigned long h, unsigned long* pdwErrorCode) {
  PEER_FORWARD(CloseScannerSession, m_pScanner, h, pdwErrorCode);
}
// Written out instead of using PEER_FORWARD so successful locks can be counted per session. A
// scripted failure returns before the inner is called and adds no lock.
STDMETHODIMP ScannerPeer::LockScanner(unsigned long h, unsigned short type, unsigned long timeout,
                                      unsigned long* pdwErrorCode) {
  HRESULT failed = S_OK;
  if (Failing("LockScanner", pdwErrorCode, failed)) return failed;
  HRESULT hr = m_pScanner->LockScanner(h, type, timeout, pdwErrorCode);
  if (SUCCEEDED(hr)) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Only success is counted, so LocksBalanced compares locks that actually took effect.
    ++m_locks[h];
  }
  return hr;
}
// Mirrors LockScanner: a successful unlock adds one to the session's unlock count.
STDMETHODIMP ScannerPeer::UnlockScanner(unsigned long h, unsigned long* pdwErrorCode) {
  HRESULT failed = S_OK;
  if (Failing("UnlockScanner", pdwErrorCode, failed)) return failed;
  HRESULT hr = m_pScanner->UnlockScanner(h, pdwErrorCode);
  if (SUCCEEDED(hr)) {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_unlocks[h];
  }
  return hr;
}
// With no scripted lampStatus the whole call is forwarded. Otherwise the scripted value is
// reported and the inner lamp is never asked.
STDMETHODIMP ScannerPeer::GetLampStatus(unsigned long h, unsigned char* on, unsigned long* pdwErrorCode) {
  // The macro returns on every path, so the scripted lines below run only when lampStatus holds a
  // value.
  if (!lampStatus) PEER_FORWARD(GetLampStatus, m_pScanner, h, on, pdwErrorCode);
  PEER_SCRIPTED(GetLampStatus);
  if (!on) return E_POINTER;
  *on = *lampStatus;
  return S_OK;
}
STDMETHODIMP ScannerPeer::LampOn(unsigned long h, unsigned long* pdwErrorCode) {
  PEER_FORWARD(LampOn, m_pScanner, h, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::LampOff(unsigned long h, unsigned long* pdwErrorCode) {
  PEER_FORWARD(LampOff, m_pScanner, h, pdwErrorCode);
}
// The inner object is always called first, so its result and error code stand. On success a
// scripted record replaces the whole structure, and the edit hook then adjusts whatever is there.
// When both are set, the hook sees the scripted record.
STDMETHODIMP ScannerPeer::GetScannerCapabilities(unsigned long h, SCANNER_CAPABILITIES* pCaps,
                                                 unsigned long* pdwErrorCode) {
  HRESULT failed = S_OK;
  if (Failing("GetScannerCapabilities", pdwErrorCode, failed)) return failed;
  HRESULT hr = m_pScanner->GetScannerCapabilities(h, pCaps, pdwErrorCode);
  if (SUCCEEDED(hr) && pCaps && scannerCaps) *pCaps = *scannerCaps;
  if (SUCCEEDED(hr) && pCaps && editScannerCaps) editScannerCaps(*pCaps);
  return hr;
}
// Same order as the capability methods, without an edit hook; params pass to the inner untouched.
STDMETHODIMP ScannerPeer::GetBufferInfo(unsigned long h, SCANNER_PARAMETERS* params, BUFFER_INFO* info,
                                        unsigned long* pdwErrorCode) {
  HRESULT failed = S_OK;
  if (Failing("GetBufferInfo", pdwErrorCode, failed)) return failed;
  HRESULT hr = m_pScanner->GetBufferInfo(h, params, info, pdwErrorCode);
  if (SUCCEEDED(hr) && info && bufferInfo) *info = *bufferInfo;
  return hr;
}
STDMETHODIMP ScannerPeer::InitializeScanner(unsigned long h, unsigned long* pdwErrorCode) {
  PEER_FORWARD(InitializeScanner, m_pScanner, h, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::ResetScanner(unsigned long h, unsigned long* pdwErrorCode) {
  PEER_FORWARD(ResetScanner, m_pScanner, h, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::SetScannerParameters(unsigned long h, SCANNER_PARAMETERS* params,
                                               unsigned long* pdwErrorCode) {
  PEER_FORWARD(SetScannerParameters, m_pScanner, h, params, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::SetGammaTable(unsigned long h, unsigned long size, unsigned char* r, unsigned char* g,
                                        unsigned char* b, unsigned long* pdwErrorCode) {
  PEER_FORWARD(SetGammaTable, m_pScanner, h, size, r, g, b, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::StartScan(unsigned long h, unsigned long* pdwErrorCode) {
  PEER_FORWARD(StartScan, m_pScanner, h, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::StopScan(unsigned long h, unsigned long* pdwErrorCode) {
  PEER_FORWARD(StopScan, m_pScanner, h, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::ReadScan(unsigned long h, unsigned char* buffer, unsigned long bytes,
                                   unsigned long* pdwErrorCode) {
  PEER_FORWARD(ReadScan, m_pScanner, h, buffer, bytes, pdwErrorCode);
}
// The configured delay comes first, so even scripted failures and scripted reads wait before
// answering.
STDMETHODIMP ScannerPeer::ReadScanEx(unsigned long h, unsigned char* buffer, unsigned long bytes,
                                     unsigned long* read, unsigned long* pdwErrorCode) {
  // A delay of 0 skips sleeping; the value is loaded once per call.
  if (int delay = readDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  HRESULT failed = S_OK;
  if (Failing("ReadScanEx", pdwErrorCode, failed)) return failed;
  // The script is moved out under the lock so only one call consumes it, and the rest of the
  // method runs without holding m_lock.
  std::optional<Read> scripted;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_read) {
      // Each passing call lowers the countdown. With after=2, calls 1 and 2 go to the inner and
      // call 3 gets the script, which is then gone.
      if (m_read->after > 0) --m_read->after;
      else scripted.swap(m_read);
    }
  }
  if (scripted) {
    // The fill stops at the caller's buffer size, but *read reports the scripted count. Example:
    // bytes=100 and a scripted 150 fill 100 bytes with 0x5A and report 150.
    if (buffer) std::memset(buffer, 0x5A, std::min(scripted->bytes, bytes));
    if (read) *read = scripted->bytes;
    if (pdwErrorCode) *pdwErrorCode = scripted->code;
    return scripted->hr;
  }
  // Unscripted calls, and calls still counting down, read from the inner scanner.
  return m_pScanner->ReadScanEx(h, buffer, bytes, read, pdwErrorCode);
}

// IADF, IADF2, IADF3

STDMETHODIMP ScannerPeer::GetADFCapabilities(unsigned long h, ADF_CAPABILITIES* pCaps, unsigned long* pdwErrorCode) {
  // The ADF methods forward to the one cached IADF3 pointer, whichever ADF version the caller
  // asked for.
  PEER_FORWARD(GetADFCapabilities, m_pADF3, h, pCaps, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::ADFPaperFeed(unsigned long h, unsigned long* pdwErrorCode) {
  PEER_FORWARD(ADFPaperFeed, m_pADF3, h, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::ADFIsReady(unsigned long h, unsigned char* ready, unsigned long* pdwErrorCode) {
  PEER_FORWARD(ADFIsReady, m_pADF3, h, ready, pdwErrorCode);
}
// Follows the capability pattern: the inner result stands, then scripted replacement, then the
// edit hook, all only on success.
STDMETHODIMP ScannerPeer::GetADF2Capabilities(unsigned long h, ADF2_CAPABILITIES* pCaps,
                                              unsigned long* pdwErrorCode) {
  HRESULT failed = S_OK;
  if (Failing("GetADF2Capabilities", pdwErrorCode, failed)) return failed;
  HRESULT hr = m_pADF3->GetADF2Capabilities(h, pCaps, pdwErrorCode);
  if (SUCCEEDED(hr) && pCaps && adf2Caps) *pCaps = *adf2Caps;
  if (SUCCEEDED(hr) && pCaps && editAdf2Caps) editAdf2Caps(*pCaps);
  return hr;
}
STDMETHODIMP ScannerPeer::SetADFOptions(unsigned long h, unsigned long options, unsigned long* pdwErrorCode) {
  PEER_FORWARD(SetADFOptions, m_pADF3, h, options, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::ADFEjectMedia(unsigned long h, unsigned long* pdwErrorCode) {
  PEER_FORWARD(ADFEjectMedia, m_pADF3, h, pdwErrorCode);
}
// A scripted paperLength overrides the length the inner object reported, only when the feed
// succeeded.
STDMETHODIMP ScannerPeer::ADF2PaperFeed(unsigned long h, unsigned long* length, unsigned long* pdwErrorCode) {
  HRESULT failed = S_OK;
  if (Failing("ADF2PaperFeed", pdwErrorCode, failed)) return failed;
  HRESULT hr = m_pADF3->ADF2PaperFeed(h, length, pdwErrorCode);
  if (SUCCEEDED(hr) && length && paperLength) *length = *paperLength;
  return hr;
}
// Same replace-then-edit order as the ADF2 capabilities.
STDMETHODIMP ScannerPeer::GetADF3Capabilities(unsigned long h, ADF3_CAPABILITIES* pCaps,
                                              unsigned long* pdwErrorCode) {
  HRESULT failed = S_OK;
  if (Failing("GetADF3Capabilities", pdwErrorCode, failed)) return failed;
  HRESULT hr = m_pADF3->GetADF3Capabilities(h, pCaps, pdwErrorCode);
  if (SUCCEEDED(hr) && pCaps && adf3Caps) *pCaps = *adf3Caps;
  if (SUCCEEDED(hr) && pCaps && editAdf3Caps) editAdf3Caps(*pCaps);
  return hr;
}
STDMETHODIMP ScannerPeer::GetHWDuplexToggleState(unsigned long h, unsigned char* state, unsigned long* pdwErrorCode) {
  PEER_FORWARD(GetHWDuplexToggleState, m_pADF3, h, state, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::SetHWDuplexToggleState(unsigned long h, unsigned char state, unsigned long* pdwErrorCode) {
  PEER_FORWARD(SetHWDuplexToggleState, m_pADF3, h, state, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::ADFStartJob(unsigned long h, unsigned long* pdwErrorCode) {
  PEER_FORWARD(ADFStartJob, m_pADF3, h, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::ADFEndJob(unsigned long h, unsigned long* pdwErrorCode) {
  PEER_FORWARD(ADFEndJob, m_pADF3, h, pdwErrorCode);
}

// ICompression

STDMETHODIMP ScannerPeer::GetCompressionCapabilities(unsigned long h, COMPRESSION_CAPABILITIES* pCaps,
                                                     unsigned long* pdwErrorCode) {
  HRESULT failed = S_OK;
  if (Failing("GetCompressionCapabilities", pdwErrorCode, failed)) return failed;
  HRESULT hr = m_pCompression->GetCompressionCapabilities(h, pCaps, pdwErrorCode);
  if (SUCCEEDED(hr) && pCaps && compressionCaps) *pCaps = *compressionCaps;
  if (SUCCEEDED(hr) && pCaps && editCompressionCaps) editCompressionCaps(*pCaps);
  return hr;
}
STDMETHODIMP ScannerPeer::SetCompressionType(unsigned long h, unsigned long type, unsigned long* pdwErrorCode) {
  PEER_FORWARD(SetCompressionType, m_pCompression, h, type, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::SetCompressionLongevity(unsigned long h, unsigned long value, unsigned long* pdwErrorCode) {
  PEER_FORWARD(SetCompressionLongevity, m_pCompression, h, value, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::SetCompressionOption(unsigned long h, unsigned long option, unsigned long value,
                                               unsigned long* pdwErrorCode) {
  PEER_FORWARD(SetCompressionOption, m_pCompression, h, option, value, pdwErrorCode);
}

// IHWProperty

STDMETHODIMP ScannerPeer::GetHWPropString(unsigned long h, LPWSTR tag, LPWSTR* text, unsigned long* pdwErrorCode) {
  PEER_FORWARD(GetHWPropString, m_pHWProperty, h, tag, text, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::GetHWPropValue(unsigned long h, LPWSTR tag, unsigned long* value,
                                         unsigned long* pdwErrorCode) {
  PEER_FORWARD(GetHWPropValue, m_pHWProperty, h, tag, value, pdwErrorCode);
}

// IControlPanel

STDMETHODIMP ScannerPeer::GetControlPanelCapabilities(unsigned long h, CONTROL_PANEL_CAPABILITIES* pCaps,
                                                      unsigned long* pdwErrorCode) {
  // Replacement only; there is no edit hook for panel capabilities.
  HRESULT failed = S_OK;
  if (Failing("GetControlPanelCapabilities", pdwErrorCode, failed)) return failed;
  HRESULT hr = m_pControlPanel->GetControlPanelCapabilities(h, pCaps, pdwErrorCode);
  if (SUCCEEDED(hr) && pCaps && panelCaps) *pCaps = *panelCaps;
  return hr;
}
STDMETHODIMP ScannerPeer::GetControlPanelValue(unsigned long h, unsigned long var, unsigned long* value,
                                               unsigned long* pdwErrorCode) {
  PEER_FORWARD(GetControlPanelValue, m_pControlPanel, h, var, value, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::SetControlPanelValue(unsigned long h, unsigned long var, unsigned long value,
                                               unsigned long* pdwErrorCode) {
  PEER_FORWARD(SetControlPanelValue, m_pControlPanel, h, var, value, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::SetCodePage(unsigned long h, unsigned long value, unsigned long* pdwErrorCode) {
  PEER_FORWARD(SetCodePage, m_pControlPanel, h, value, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::GetControlPanelString(unsigned long h, unsigned long var, LPWSTR* text,
                                                unsigned long* bytes, unsigned long* pdwErrorCode) {
  PEER_FORWARD(GetControlPanelString, m_pControlPanel, h, var, text, bytes, pdwErrorCode);
}
// Text and byte count are recorded before forwarding, so they are kept even when the call then
// fails by script or by a missing interface. A null text is recorded as empty.
STDMETHODIMP ScannerPeer::SetControlPanelString(unsigned long h, unsigned long var, LPWSTR text, unsigned long bytes,
                                                unsigned long* pdwErrorCode) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    panelText = text ? std::u16string(text) : std::u16string();
    panelBytes = bytes;
  }
  PEER_FORWARD(SetControlPanelString, m_pControlPanel, h, var, text, bytes, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::SetControlPanelDestinationString(unsigned long h, unsigned long index, LPWSTR text,
                                                           unsigned long* pdwErrorCode) {
  PEER_FORWARD(SetControlPanelDestinationString, m_pControlPanel, h, index, text, pdwErrorCode);
}

// IReserve

STDMETHODIMP ScannerPeer::JobReserveHW(unsigned long h, unsigned long timeout, unsigned long* pdwErrorCode) {
  PEER_FORWARD(JobReserveHW, m_pReserve, h, timeout, pdwErrorCode);
}
STDMETHODIMP ScannerPeer::JobReleaseHW(unsigned long h, unsigned long* pdwErrorCode) {
  PEER_FORWARD(JobReleaseHW, m_pReserve, h, pdwErrorCode);
}
// A scripted userReadyState short-circuits the inner object entirely; otherwise the call is
// forwarded.
STDMETHODIMP ScannerPeer::GetUserReadyToScanState(unsigned long h, URS_STATE* state, unsigned long* pdwErrorCode) {
  if (!userReadyState) PEER_FORWARD(GetUserReadyToScanState, m_pReserve, h, state, pdwErrorCode);
  PEER_SCRIPTED(GetUserReadyToScanState);
  if (!state) return E_POINTER;
  *state = *userReadyState;
  return S_OK;
}
STDMETHODIMP ScannerPeer::SetUserReadyToScanState(unsigned long h, URS_STATE state, unsigned long* pdwErrorCode) {
  PEER_FORWARD(SetUserReadyToScanState, m_pReserve, h, state, pdwErrorCode);
}

// ISPF

STDMETHODIMP ScannerPeer::GetSPFCapabilities(unsigned long h, SPF_CAPABILITIES* pCaps, unsigned long* pdwErrorCode) {
  // With spfText set, the reported size is spfSize when given and the text length otherwise.
  // Example: 10 bytes of text with spfSize 20 report 20, while GetSPFData copies at most 10.
  if (!spfText) PEER_FORWARD(GetSPFCapabilities, m_pSPF, h, pCaps, pdwErrorCode);
  PEER_SCRIPTED(GetSPFCapabilities);
  if (!pCaps) return E_POINTER;
  *pCaps = SPF_CAPABILITIES{};
  pCaps->dwSPFsize = spfSize ? *spfSize : DWORD(spfText->size());
  return S_OK;
}
STDMETHODIMP ScannerPeer::GetSPFData(unsigned long h, unsigned long size, unsigned char* data,
                                     unsigned long* pdwErrorCode) {
  if (!spfText) PEER_FORWARD(GetSPFData, m_pSPF, h, size, data, pdwErrorCode);
  PEER_SCRIPTED(GetSPFData);
  if (!data) return E_POINTER;
  // Copies the smaller of the requested size and the text length, leaving the rest of the caller's
  // buffer as it was.
  std::memcpy(data, spfText->data(), std::min<size_t>(size, spfText->size()));
  return S_OK;
}

// The toolkit interfaces, from the scripted records.

STDMETHODIMP ScannerPeer::GetXPACapabilities(unsigned long, XPA_CAPABILITIES* pCaps, unsigned long* pdwErrorCode) {
  // The toolkit methods never reach the inner object; their answers come only from the scripted
  // records.
  PEER_SCRIPTED(GetXPACapabilities);
  // A missing record is reported as E_POINTER, the same as a null output pointer.
  if (!pCaps || !xpaCaps) return E_POINTER;
  *pCaps = *xpaCaps;
  return S_OK;
}
STDMETHODIMP ScannerPeer::XPALampOff(unsigned long, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(XPALampOff);
  return S_OK;
}
// XPALampOn only counts calls; xpaLamp is left alone, so GetXPALampStatus keeps reporting the
// scripted state.
STDMETHODIMP ScannerPeer::XPALampOn(unsigned long, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(XPALampOn);
  std::lock_guard<std::mutex> guard(m_lock);
  ++xpaLampOnCalls;
  return S_OK;
}
STDMETHODIMP ScannerPeer::XPAIsReady(unsigned long, unsigned char* ready, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(XPAIsReady);
  // Always reports ready, and a null pointer is accepted without an error.
  if (ready) *ready = 1;
  return S_OK;
}
STDMETHODIMP ScannerPeer::GetXPALampStatus(unsigned long, unsigned char* on, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(GetXPALampStatus);
  if (!on) return E_POINTER;
  *on = xpaLamp.value_or(0);
  return S_OK;
}
STDMETHODIMP ScannerPeer::GetXPA3Capabilities(unsigned long, XPA3_CAPABILITIES* pCaps, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(GetXPA3Capabilities);
  if (!pCaps) return E_POINTER;
  *pCaps = XPA3_CAPABILITIES{};
  // The template count is the list size cast to unsigned short; without templates it is 0.
  pCaps->wTemplateCount = templates ? static_cast<unsigned short>(templates->size()) : 0;
  return S_OK;
}
// Every requested index is recorded, including invalid ones. Failure overwrites the zero that
// PEER_SCRIPTED wrote with error code 1.
STDMETHODIMP ScannerPeer::GetXPATemplate(unsigned long, unsigned short index, XPA_TEMPLATE* pTemplate,
                                         unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(GetXPATemplate);
  std::lock_guard<std::mutex> guard(m_lock);
  templateReads.push_back(index);
  if (!pTemplate || !templates || index >= templates->size()) {
    if (pdwErrorCode) *pdwErrorCode = 1;
    return E_INVALIDARG;
  }
  *pTemplate = (*templates)[index];
  return S_OK;
}
STDMETHODIMP ScannerPeer::GetNVRAMCapabilities(unsigned long, NVRAM_CAPABILITIES* pCaps, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(GetNVRAMCapabilities);
  if (!pCaps || !nvramCaps) return E_POINTER;
  *pCaps = *nvramCaps;
  return S_OK;
}
// An id never set reads 0; SetNVRAMValue stores into the same map, so a set followed by a get
// round-trips.
STDMETHODIMP ScannerPeer::GetNVRAMValue(unsigned long, unsigned long id, unsigned long* value,
                                        unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(GetNVRAMValue);
  if (!value) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = nvram.find(id);
  *value = it == nvram.end() ? 0 : it->second;
  return S_OK;
}
STDMETHODIMP ScannerPeer::SetNVRAMValue(unsigned long, unsigned long id, unsigned long value,
                                        unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(SetNVRAMValue);
  std::lock_guard<std::mutex> guard(m_lock);
  nvram[id] = value;
  return S_OK;
}
// Values are kept in call order, duplicates included.
STDMETHODIMP ScannerPeer::SetLampTimer(unsigned long, unsigned char value, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(SetLampTimer);
  std::lock_guard<std::mutex> guard(m_lock);
  lampTimerValues.push_back(value);
  return S_OK;
}
STDMETHODIMP ScannerPeer::GetRGBMatrixCapabilities(unsigned long, RGB_MATRIX_CAPABILITIES* pCaps,
                                                   unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(GetRGBMatrixCapabilities);
  if (!pCaps || !matrixCaps) return E_POINTER;
  *pCaps = *matrixCaps;
  return S_OK;
}
// Returns what SetRGBMatrix stored, padding any missing entries from the identity matrix. Indices
// 0, 4 and 8 are the diagonal of a row-major 3×3, so an empty matrixSent yields the identity.
STDMETHODIMP ScannerPeer::GetRGBMatrix(unsigned long, double* matrix, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(GetRGBMatrix);
  if (!matrix) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  for (size_t i = 0; i < 9; ++i) matrix[i] = i < matrixSent.size() ? matrixSent[i] : (i % 4 == 0 ? 1.0 : 0.0);
  return S_OK;
}
STDMETHODIMP ScannerPeer::SetRGBMatrix(unsigned long, double* matrix, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(SetRGBMatrix);
  if (!matrix) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  // Exactly nine doubles are read from the caller's array.
  matrixSent.assign(matrix, matrix + 9);
  return S_OK;
}
STDMETHODIMP ScannerPeer::GetResCCDTable(unsigned long, unsigned short source, RESCCD_TABLE* pTable,
                                         unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(GetResCCDTable);
  // Only sources 0, 1 and 2 are accepted; any other source, a missing table or a null output gives
  // E_INVALIDARG.
  if (!pTable || !resCCD || source > 2) return E_INVALIDARG;
  *pTable = (*resCCD)[source];
  return S_OK;
}


// IButton

STDMETHODIMP ScannerPeer::GetButtonCount(unsigned long, unsigned char* pbyCount, unsigned long* pdwErrorCode) {
  // The number of buttons is the state list's size cast to unsigned char; it is 0 with no list.
  PEER_SCRIPTED(GetButtonCount);
  if (!pbyCount) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  *pbyCount = buttons ? static_cast<unsigned char>(buttons->size()) : 0;
  return S_OK;
}
// Ignores its arguments and writes nothing beyond the zeroed error code.
STDMETHODIMP ScannerPeer::GetButtonCapabilities(unsigned long, unsigned char, unsigned char*,
                                                unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(GetButtonCapabilities);
  return S_OK;
}
// Copies the smaller of byCount and the list size. Example: 3 buttons and byCount 5 write entries
// 0 to 2 and leave the rest untouched. A null array is accepted only with byCount 0.
STDMETHODIMP ScannerPeer::GetButtonState(unsigned long, unsigned char byCount, unsigned char* pbyState,
                                         unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(GetButtonState);
  if (!pbyState && byCount) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  for (unsigned i = 0; buttons && i < byCount && i < buttons->size(); ++i) pbyState[i] = (*buttons)[i];
  return S_OK;
}
STDMETHODIMP ScannerPeer::SetButtonState(unsigned long, unsigned char, unsigned char*, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(SetButtonState);
  return S_OK;
}
// Zeroes every state but keeps the list, so the button count and the IButton answer stay
// unchanged.
STDMETHODIMP ScannerPeer::ClearButtonState(unsigned long, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(ClearButtonState);
  std::lock_guard<std::mutex> guard(m_lock);
  if (buttons) std::fill(buttons->begin(), buttons->end(), 0);
  return S_OK;
}

// ILampInstantWarmup

STDMETHODIMP ScannerPeer::GetInstantWarmup(unsigned long, unsigned char* pbyState, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(GetInstantWarmup);
  if (!pbyState) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  *pbyState = instantWarmup.value_or(0);
  return S_OK;
}
// Storing a value gives instantWarmup a value, so Answers grants ILampInstantWarmup from then on
// even if it was refused before.
STDMETHODIMP ScannerPeer::SetInstantWarmup(unsigned long, unsigned char byState, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(SetInstantWarmup);
  std::lock_guard<std::mutex> guard(m_lock);
  instantWarmup = byState;
  return S_OK;
}

// IStringTable

STDMETHODIMP ScannerPeer::GetStringTableState(unsigned long, unsigned long* pdwState, unsigned long* pdwErrorCode) {
  // An unset stringTableState reads 0, the same as a loaded table.
  PEER_SCRIPTED(GetStringTableState);
  if (!pdwState) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_lock);
  *pdwState = stringTableState.value_or(0);
  return S_OK;
}
// Setting the state to 0 also gives the optional a value, so after a load IStringTable is granted
// even if it was refused before.
STDMETHODIMP ScannerPeer::LoadStringTable(unsigned long, unsigned long* pdwErrorCode) {
  PEER_SCRIPTED(LoadStringTable);
  std::lock_guard<std::mutex> guard(m_lock);
  stringTableState = 0;
  return S_OK;
}

}  // namespace qxsim
