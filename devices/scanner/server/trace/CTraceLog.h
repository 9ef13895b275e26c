// A log of one traced object or call: text lines, record dumps and the shared banner.
#pragma once

#include <cstdarg>
#include <list>
#include <memory>
#include <string>

#include "../DRIVERLib.h"
#include "CTraceSettings.h"

// Levels the library writes at.
#define TRACE_LEVEL_ENTRY 0x10000002u
#define TRACE_LEVEL_EXIT_ERROR 0x80000002u
#define TRACE_LEVEL_DUMP 0x10u
#define TRACE_LEVEL_TEXT 0x10000040u

class CTraceLog {
 public:
  struct Line {
    std::string text;
  };

  CTraceLog();
  virtual ~CTraceLog();
  CTraceLog(const CTraceLog&) = delete;
  CTraceLog& operator=(const CTraceLog&) = delete;

  // A new line when `level` passes the filter (the banner first when due), else null.
  Line* BeginLine(DWORD level);
  // Writes the line to every destination and frees it.
  void WriteLine(Line* line, bool fromDestructor = false);
  void WriteBanner(Line* line);

  void WriteIndented(DWORD level, const char* text);
  void TraceText(const char* format, ...);
  void Trace(DWORD level, const char* format, ...);
  void VTrace(DWORD level, const char* format, va_list args);
  bool IsLevelEnabled(DWORD level) const { return m_pSettings && m_pSettings->IsLevelEnabled(level); }

  void DumpScannerCapabilities(const SCANNER_CAPABILITIES* caps, DWORD level);
  void DumpBufferInfo(const BUFFER_INFO* info, DWORD level);
  void DumpScannerParameters(const SCANNER_PARAMETERS* params, DWORD level);
  void DumpADFCapabilities(const ADF_CAPABILITIES* caps, DWORD level);
  void DumpADF2Capabilities(const ADF2_CAPABILITIES* caps, DWORD level);
  void DumpADF3Capabilities(const ADF3_CAPABILITIES* caps, DWORD level);

 private:
  CTraceSettings* m_pSettings;
  DWORD m_dwDestination;
  std::unique_ptr<std::list<std::unique_ptr<Line>>> m_pPending;
  IPutLog* m_pLogServer = nullptr;
  char m_szLogFile[260];
  std::unique_ptr<char[]> m_pFormat;
};

// Appends the indentation of a line at nesting `depth`.
void TraceIndent(std::string& text, LONG depth);

// The process's scope nesting depth (shared by all threads).
LONG TraceNesting();
LONG TraceEnterScope();
LONG TraceLeaveScope();
