// Scanner sessions: the per-device state shared by every scanner object of the process, the
// process-wide session table and its handles.
#pragma once

#include <memory>

#include "CScannerLock.h"
#include "DRIVERLib.h"
#include "QXVNWIA_SCL.h"

// Everything the interface methods keep between calls for one device.
struct SessionState {
  QXVNWIA_SCL* m_pSCL;
  DWORD m_ModelID;
  SCANNER_PARAMETERS ScanParam;
  SCANNER_CAPABILITIES ScanCaps;
  ADF_CAPABILITIES ADFCaps;
  ADF2_CAPABILITIES ADF2Caps;
  ADF3_CAPABILITIES ADF3Caps;
  COMPRESSION_CAPABILITIES CompressionCaps;
  CONTROL_PANEL_CAPABILITIES ControlPanelCaps;
  SPF_CAPABILITIES SPFCaps;
  BYTE GammaTable[256];
  DWORD bGammaTableSet;
  BUFFER_INFO BufferInfo;
  DWORD lScanPhase;
  DWORD DelayedFeedPaperSet;
  DWORD DelayedEjectPaperSet;
  DWORD m_bEnableJPEG;
  DWORD m_JPEGCompressionLevel;
  DWORD m_URS_Count;
  DWORD m_URS_SW_semaphore;
  DWORD m_dwDevIOType;
  DWORD m_URS_Variable;
  DWORD setDuplexer;
};

#define SCANNER_SESSION_TAG 0xF1E2D3C4u

class CScannerSession {
 public:
  explicit CScannerSession(const char* devName);
  // Deletes the protocol object (which closes the transport) when one is left.
  virtual ~CScannerSession();
  CScannerSession(const CScannerSession&) = delete;
  CScannerSession& operator=(const CScannerSession&) = delete;

  // Drops one open reference; at 0 gives back every lock level the calling thread may and leaves
  // the table. 1 when the session was valid.
  BOOL Release(LONG* count);
  // 1 when no open reference is left (the object itself goes with the last call reference).
  BOOL DeleteIfUnused();
  DWORD GetHandle() const { return m_hSession; }
  BOOL Lock(LONG type, DWORD timeout) { return m_Lock.Lock(type, timeout); }
  BOOL Unlock() { return m_Lock.Unlock(); }
  BOOL IsLockedByCaller() { return m_Lock.IsLockedByCaller(); }
  LONG GetLockCount() { return m_Lock.GetLockCount(); }

  LONG m_nSessionReferenceCount = 1;
  DWORD m_hSession = 0;
  DWORD m_dwTag = SCANNER_SESSION_TAG;
  SessionState m_SessionState;
  CScannerLock m_Lock;
  char m_szDevName[260];
};

// A call's reference to a session: the session (and its protocol object) stays alive until every
// call that found it has returned, even when another thread closes its last open reference.
using ScannerSessionRef = std::shared_ptr<CScannerSession>;

// The session of a device name, created on first use; *count takes its open reference count.
ScannerSessionRef AcquireScannerSession(const char* devName, LONG* count);
ScannerSessionRef FindScannerSession(DWORD handle);
bool IsValidScannerSession(const ScannerSessionRef& session);
