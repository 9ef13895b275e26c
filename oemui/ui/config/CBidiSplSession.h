// CBidiSplSession: a short session over the spooler's bidirectional objects for one printer that
// asks the device for its pen status, its duplex unit and its input bins.
#pragma once

#include "platform/Bidi.h"

class CBidiSplSession {
 public:
  // An empty session: no interface, not bound, no answers (0, -1, -1).
  CBidiSplSession();
  ~CBidiSplSession() = default;
  CBidiSplSession(const CBidiSplSession&) = delete;
  CBidiSplSession& operator=(const CBidiSplSession&) = delete;

  // Enters a single-threaded apartment on the calling thread, creates the spooler's bidi object and
  // binds it to the printer for the user. TRUE when bound; FALSE with the HRESULT as the thread's
  // last error otherwise, leaving COM on the thread as it was before the call.
  BOOL Open(LPCWSTR printerName);
  // Unbinds and releases the object; leaves the apartment that a successful Open entered. Always
  // called, also after a failed Open.
  void Close();

  // The integer answer of a "Get" of /Printer/PenStatus; 0 without a session or an answer.
  int GetPenStatus();
  // The integer answer for /Printer/Installableoption/Duplexunit (1 installed); -1 without one.
  int GetDuplexUnit();
  // The integer answer for /Printer/InputBin (1 a second tray); -1 without one.
  int GetInputBins();

 private:
  // Asks one schema path with "Get" and stores every integer answer into its field.
  void Ask(LPCWSTR schema);

  IBidiSpl* m_spl = nullptr;
  int m_penStatus = 0;
  int m_duplexUnit = -1;
  DWORD m_bound = 0;
  int m_inputBins = -1;
};
