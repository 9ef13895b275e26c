// The trace of one call: an entry line at construction and an exit line with the result, the
// scanner toolkit error code and the elapsed time at destruction.
#pragma once

#include "CTraceLog.h"

class CTraceScope {
 public:
  // `name` as "scanlib::OpenScannerSession"; `session` 0 for none; `errorCode` may be null and is
  // read when the exit line is written.
  CTraceScope(const char* name, DWORD session, const unsigned long* errorCode, DWORD level);
  virtual ~CTraceScope();
  CTraceScope(const CTraceScope&) = delete;
  CTraceScope& operator=(const CTraceScope&) = delete;

  HRESULT SetResult(HRESULT hr) { return m_hr = hr; }
  HRESULT GetResult() const { return m_hr; }
  CTraceLog& Log() { return m_log; }

 private:
  HRESULT m_hr = 0;
  char m_szName[128];
  DWORD m_dwStart;
  DWORD m_dwSession;
  const unsigned long* m_pdwErrorCode;
  DWORD m_dwLevel;
  CTraceLog m_log;
};
