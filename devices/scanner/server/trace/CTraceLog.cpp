// Text lines, the banner and writing lines to the log file, the debugger and the log server.
#include "CTraceLog.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "CLogSemaphore.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Threads.h"

// WriteLine increments this once for each line not written to the file because the semaphore was
// not taken in time.
extern std::atomic<LONG> g_nDroppedTraceLines;

namespace {

// The nesting depth is shared by every CTraceLog instance and thread in the process. The banner
// process and thread record who received the last banner.
std::atomic<LONG> g_nNesting{0};
std::atomic<DWORD> g_dwBannerProcess{0};
std::atomic<DWORD> g_dwBannerThread{0};
constexpr size_t kFormatBufferSize = 16384;
constexpr int kTraceLineChars = 1024;  // a formatted line is cut at 1023 characters
const char kStars[] = "**********************************";

}  // namespace

// Appends five spaces per level; for example, depth 2 gives 10 spaces.
void TraceIndent(std::string& text, LONG depth) {
  for (LONG i = 0; i < depth; ++i) text += "     ";
}

LONG TraceNesting() { return g_nNesting.load(); }
LONG TraceEnterScope() { return ++g_nNesting; }
LONG TraceLeaveScope() { return --g_nNesting; }

CTraceLog::CTraceLog() : m_pSettings(AcquireTraceSettings(GUID_NULL)), m_pFormat(new char[kFormatBufferSize]) {
  m_dwDestination = m_pSettings->GetDestination();
  // With no configured log file the path is ardel.log in the temp folder. If the temp path fails
  // or does not fit, the name is used alone, relative to the current folder.
  if (!m_pSettings->GetLogFile(m_szLogFile, sizeof m_szLogFile)) {
    char temp[260] = {};
    DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n >= sizeof temp) temp[0] = 0;
    std::string path = std::string(temp) + "ardel.log";
    std::snprintf(m_szLogFile, sizeof m_szLogFile, "%s", path.c_str());
  }
  // The log server is fetched only when tracing is enabled and the destination includes it.
  if (m_pSettings->IsEnabled() && (m_dwDestination & TRACE_DEST_LOGSERVER)) m_pLogServer = m_pSettings->GetLogServer();
}

CTraceLog::~CTraceLog() {
  // Writes lines that were begun but never written. fromDestructor makes WriteLine adopt each
  // released pointer without searching the list.
  if (m_pPending) {
    for (auto& line : *m_pPending) WriteLine(line.release(), true);
    m_pPending->clear();
  }
  ReleaseTraceSettings();
}

CTraceLog::Line* CTraceLog::BeginLine(DWORD level) {
  if (!IsLevelEnabled(level)) return nullptr;
  // The pending list is created lazily and owns each line until WriteLine takes it.
  if (!m_pPending) m_pPending = std::make_unique<std::list<std::unique_ptr<Line>>>();
  m_pPending->push_back(std::make_unique<Line>());
  Line* line = m_pPending->back().get();
  // A banner goes in front of the line whenever the process or thread differs from the one that
  // received the last banner; for example, the first line from each new thread.
  if (g_dwBannerProcess != GetCurrentProcessId() || g_dwBannerThread != GetCurrentThreadId()) WriteBanner(line);
  return line;
}

void CTraceLog::WriteBanner(Line* line) {
  DWORD pid = GetCurrentProcessId(), tid = GetCurrentThreadId();
  char path[260];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) lstrcpynA(path, "<name not available>", sizeof path);
  char text[512];
  std::string& t = line->text;
  t += "\n";
  t += kStars;
  t += "\n";
  std::snprintf(text, sizeof text, "**** PID=0x%lx(%s)", static_cast<unsigned long>(pid), path);
  t += text;
  // When the thread differs from the last banner's, PID and TID share one line. Otherwise TID goes
  // on its own line.
  DWORD lastThread = g_dwBannerThread.load();
  g_dwBannerProcess = pid;
  if (lastThread != tid)
    t += ", ";
  else
    t += " ****\n**** ";
  std::snprintf(text, sizeof text, "TID=0x%lx ****\n", static_cast<unsigned long>(tid));
  t += text;
  g_dwBannerThread = tid;
  t += kStars;
  t += "\n\n";
}

// Takes the line out of the pending list when it is found there, or else adopts the pointer, so
// the line is freed on return and callers must not touch it afterwards.
void CTraceLog::WriteLine(Line* line, bool fromDestructor) {
  if (!line) return;
  std::unique_ptr<Line> owned;
  if (!fromDestructor && m_pPending) {
    for (auto it = m_pPending->begin(); it != m_pPending->end(); ++it)
      if (it->get() == line) {
        owned = std::move(*it);
        m_pPending->erase(it);
        break;
      }
  }
  if (!owned) owned.reset(line);
  const std::string& text = owned->text;
  if (m_dwDestination & TRACE_DEST_FILE) {
    // A semaphore named from the log path is opened for each write, so every process writing that
    // file takes turns.
    CLogSemaphore semaphore(m_szLogFile);
    // A holder that never lets go must not stop every traced call: the line is dropped and counted.
    if (!semaphore.Acquire(m_pSettings->GetFileWaitTimeout())) {
      ++g_nDroppedTraceLines;
    } else {
      HANDLE file = CreateFileA(m_szLogFile, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        std::string crlf;
        crlf.reserve(text.size() + 16);
        // Every LF becomes CRLF; for example, "a\nb\n" is written as "a\r\nb\r\n".
        for (char c : text) {
          if (c == '\n') crlf.push_back('\r');
          crlf.push_back(c);
        }
        DWORD written = 0;
        WriteFile(file, crlf.data(), DWORD(crlf.size()), &written, nullptr);
        CloseHandle(file);
      }
      semaphore.Release();
    }
  }
  if (m_dwDestination & TRACE_DEST_DEBUGGER) OutputDebugStringA(text.c_str());
  // The size passed includes the terminating zero.
  if ((m_dwDestination & TRACE_DEST_LOGSERVER) && m_pLogServer)
    m_pLogServer->PutLog(GetCurrentProcessId(), text.c_str(), DWORD(text.size() + 1));
}

void CTraceLog::WriteIndented(DWORD level, const char* text) {
  // The depth is read before BeginLine, so the indent follows any banner that BeginLine put into
  // the line.
  LONG depth = TraceNesting();
  Line* line = BeginLine(level);
  if (!line) return;
  TraceIndent(line->text, depth);
  line->text += text;
  line->text += "\n";
  WriteLine(line);
}

void CTraceLog::VTrace(DWORD level, const char* format, va_list args) {
  if (!IsLevelEnabled(level)) return;  // nothing is formatted for a line that is not written
  // The shared format buffer holds 16384 characters, but at most kTraceLineChars of it are used
  // per line.
  wvnsprintfA(m_pFormat.get(), kTraceLineChars, format, args);
  WriteIndented(level, m_pFormat.get());
}

void CTraceLog::TraceText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // TraceText always traces at TRACE_LEVEL_TEXT, whereas Trace takes the level from its caller.
  VTrace(TRACE_LEVEL_TEXT, format, args);
  va_end(args);
}

void CTraceLog::Trace(DWORD level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VTrace(level, format, args);
  va_end(args);
}
