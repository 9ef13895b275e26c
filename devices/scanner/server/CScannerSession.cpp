// Scanner sessions and the process-wide session table.
#include "CScannerSession.h"

#include <cstring>
#include <map>
#include <string>

#include "CCritSec.h"

namespace {

// The lock of the session table, made when the module loads and destroyed when it unloads. Its
// constructor only sets up a mutex, so it depends on no other object of the load; nothing takes it
// while objects are being made or destroyed at load or unload.
CCritSec g_SessionLock;

// The maps are made at first use: a session still open at exit closes its transport as the maps
// go, which needs platform objects made during the run before the first session. Made later than
// those, the maps are destroyed before them; made at load they would outlive them.
std::map<std::string, ScannerSessionRef>& SessionsByName() {
  static std::map<std::string, ScannerSessionRef> sessions;
  return sessions;
}
std::map<DWORD, ScannerSessionRef>& SessionsByHandle() {
  static std::map<DWORD, ScannerSessionRef> sessions;
  return sessions;
}

}  // namespace

CScannerSession::CScannerSession(const char* devName) : m_Lock(devName) {
  std::memset(&m_SessionState, 0, sizeof m_SessionState);
  std::memset(m_szDevName, 0, sizeof m_szDevName);
  if (devName) std::strncpy(m_szDevName, devName, sizeof m_szDevName - 1);
}

CScannerSession::~CScannerSession() {
  if (m_SessionState.m_pSCL) {
    m_SessionState.m_pSCL->DisconnectIO();
    delete m_SessionState.m_pSCL;
    m_SessionState.m_pSCL = nullptr;
  }
  m_dwTag = 0;
}

BOOL CScannerSession::Release(LONG* count) {
  CCritSecLock guard(&g_SessionLock);
  if (m_dwTag != SCANNER_SESSION_TAG) return FALSE;
  LONG left = --m_nSessionReferenceCount;
  if (count) *count = left;
  if (left == 0) {
    while (m_Lock.Unlock()) {
    }
    // The caller holds its call reference: the maps let go of the session now.
    SessionsByName().erase(m_szDevName);
    SessionsByHandle().erase(m_hSession);
  }
  return TRUE;
}

BOOL CScannerSession::DeleteIfUnused() {
  CCritSecLock guard(&g_SessionLock);
  return m_nSessionReferenceCount <= 0;
}

ScannerSessionRef AcquireScannerSession(const char* devName, LONG* count) {
  CCritSecLock guard(&g_SessionLock);
  std::string name(devName ? devName : "");
  if (name.size() > 259) name.resize(259);
  auto found = SessionsByName().find(name);
  ScannerSessionRef session;
  if (found != SessionsByName().end()) {
    session = found->second;
    ++session->m_nSessionReferenceCount;
  } else {
    session = std::make_shared<CScannerSession>(name.c_str());
    DWORD handle = DWORD(reinterpret_cast<uintptr_t>(session.get()));
    while (handle == 0 || SessionsByHandle().count(handle)) ++handle;
    session->m_hSession = handle;
    SessionsByHandle()[handle] = session;
    SessionsByName()[name] = session;
  }
  if (count) *count = session->m_nSessionReferenceCount;
  return session;
}

ScannerSessionRef FindScannerSession(DWORD handle) {
  CCritSecLock guard(&g_SessionLock);
  auto found = SessionsByHandle().find(handle);
  return found == SessionsByHandle().end() ? nullptr : found->second;
}

bool IsValidScannerSession(const ScannerSessionRef& session) {
  return session && session->m_dwTag == SCANNER_SESSION_TAG;
}
