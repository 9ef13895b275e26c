// Entry and exit lines of a traced call.
#include "CTraceScope.h"

#include <cstdio>
#include <cstring>

#include "../ScannerErrors.h"

namespace {

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Adds nothing for session 0; otherwise the hex id and a separator, so session 26 becomes
// "SessionID=0x1a : ".
void SessionPart(std::string& text, DWORD session) {
  if (!session) return;
  char buf[32];
  std::snprintf(buf, sizeof buf, "SessionID=0x%lx : ", static_cast<unsigned long>(session));
  text += buf;
}

}  // namespace

CTraceScope::CTraceScope(const char* name, DWORD session, const unsigned long* errorCode, DWORD level)
    : m_dwStart(GetTickCount()), m_dwSession(session), m_pdwErrorCode(errorCode), m_dwLevel(level) {
  std::snprintf(m_szName, sizeof m_szName, "%s", name ? name : "");
  // The depth is read before TraceEnterScope runs, so the entry line sits at the caller's depth
  // and anything traced inside this scope sits one step deeper.
  LONG depth = TraceNesting();
  if (CTraceLog::Line* line = m_log.BeginLine(m_dwLevel | TRACE_LEVEL_ENTRY)) {
    TraceIndent(line->text, depth);
    line->text += "+++";
    line->text += m_szName;
    line->text += " : ";
    SessionPart(line->text, m_dwSession);
    SYSTEMTIME t;
    GetLocalTime(&t);
    char when[64];
    // wDayOfWeek counts from Sunday as 0, and wMonth runs 1 to 12, so (wMonth + 11) % 12 maps
    // month 11 to index 10 ("Nov") and month 1 to index 0 ("Jan").
    std::snprintf(when, sizeof when, "%s %s %02u %02u:%02u:%02u %u", kDays[t.wDayOfWeek % 7],
                  kMonths[(t.wMonth + 11) % 12], t.wDay, t.wHour, t.wMinute, t.wSecond, t.wYear);
    line->text += when;
    line->text += "\n";
    m_log.WriteLine(line);
  }
  // Runs even when the entry line was filtered out, so it stays paired with the TraceLeaveScope in
  // the destructor.
  TraceEnterScope();
}

CTraceScope::~CTraceScope() {
  // Leaving first gives the exit line the same depth as its entry line.
  LONG depth = TraceLeaveScope();
  // Only a negative result or a non-zero error code counts as failure; S_FALSE (1) still takes the
  // entry level, even though it prints " ERROR:" below.
  bool failed = m_hr < 0 || (m_pdwErrorCode && *m_pdwErrorCode != 0);
  DWORD level = m_dwLevel | (failed ? TRACE_LEVEL_EXIT_ERROR : TRACE_LEVEL_ENTRY);
  // Unsigned subtraction still gives the right span when the tick count wraps between start and
  // end.
  DWORD elapsed = GetTickCount() - m_dwStart;
  CTraceLog::Line* line = m_log.BeginLine(level);
  if (!line) return;
  char buf[160];
  TraceIndent(line->text, depth);
  line->text += "---";
  line->text += m_szName;
  line->text += " : ";
  SessionPart(line->text, m_dwSession);
  if (m_hr != 0) line->text += " ERROR:";
  std::snprintf(buf, sizeof buf, " Returned 0x%lx", static_cast<unsigned long>(static_cast<DWORD>(m_hr)));
  line->text += buf;
  if (m_pdwErrorCode) {
    // The code is read here rather than at construction, so a value stored into the caller's
    // variable during the call shows up in the exit line.
    DWORD code = DWORD(*m_pdwErrorCode);
    std::snprintf(buf, sizeof buf, ", ArdelError=%s (%lx)", TerrName(code), static_cast<unsigned long>(code));
    line->text += buf;
  }
  std::snprintf(buf, sizeof buf, ": Elapsed Time = %lu MS\n\n", static_cast<unsigned long>(elapsed));
  line->text += buf;
  m_log.WriteLine(line);
}
