// CLog: file naming, banner, time-stamped lines, error texts, secrets kept out of the file.
#include "CLog.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "AnsiText.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Modules.h"

namespace {

constexpr size_t kMaxText = 4095;

const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// Indexed with (wMonth + 11) % 12, so month 1 gives January and month 12 gives December.
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

std::atomic<CLog*> g_log{nullptr};

}  // namespace

// With no writable location the constructor still succeeds, leaving m_hFile null so that every
// write returns at once.
CLog::CLog() : m_hFile(nullptr) {
  CreateLogFile(-1);
  WriteBanner();
}

CLog::CLog(NoFile) : m_hFile(nullptr) {}

CLog::~CLog() {
  CLog* self = this;
  g_log.compare_exchange_strong(self, nullptr);
  if (m_hFile) CloseHandle(m_hFile);
}

bool CLog::CreateLogFile(int n) {
  char program[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  char temp[MAX_PATH] = {};
  DWORD tempLength = GetTempPathA(MAX_PATH, temp);
  if (tempLength == 0 || tempLength >= MAX_PATH) return true;
  const char* slash = std::strrchr(program, '\\');
  std::string name = slash ? slash + 1 : program;
  // Numbered names are bounded so that a folder full of logs cannot keep the installer looping.
  for (int i = n; i < 100000; ++i) {
    std::string path = i < 0 ? FormatAnsi("%s%s.log", temp, name.c_str()) : FormatAnsi("%s%s%d.log", temp, name.c_str(), i);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      m_hFile = file;
      m_fileName = path;
      return true;
    }
    DWORD error = GetLastError();
    // CREATE_NEW fails on an existing name, which moves the loop to the next number. Any other
    // error ends the search with no log.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  m_hFile = nullptr;
  return true;
}

void CLog::WriteBanner() {
  if (!m_hFile) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::string stars(60, '/');
  // Each banner row is 60 characters wide: the rule of slashes, "//" plus 56 spaces plus "//", and
  // "// " plus the name padded to 55 plus "//".
  std::string blank = "//" + std::string(56, ' ') + "//";
  std::string text = stars + "\r\n" + blank + "\r\n" + FormatAnsi("// %-55s//", kDefaultProgramName) + "\r\n" +
                     blank + "\r\n" + stars + "\r\n\r\n" +
                     FormatAnsi("Data : %s, %s %02d, %d", kDays[now.wDayOfWeek % 7], kMonths[(now.wMonth + 11) % 12],
                                now.wDay, now.wYear) +
                     "\r\n\r\n\r\n";
  std::lock_guard<std::mutex> guard(m_lock);
  DWORD written = 0;
  WriteFile(m_hFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void CLog::AddSecret(const std::string& secret) {
  if (secret.empty()) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_secrets.push_back(secret);
}

// The caller must hold m_lock, which also guards m_secrets. Each secret is replaced by as many
// asterisks, so the line length is unchanged. The 12-character prefix "[hh.mm.ss]  " counts toward
// the 4095 limit, and with the CRLF a line is at most 4097 bytes.
void CLog::WriteLocked(const std::string& text) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::string body = text;
  for (const std::string& secret : m_secrets) ReplaceAll(body, secret, std::string(secret.size(), '*'));
  std::string line = FormatAnsi("[%02d.%02d.%02d]  ", now.wHour, now.wMinute, now.wSecond) + body;
  if (line.size() > kMaxText) line.resize(kMaxText);
  line += "\r\n";
  DWORD written = 0;
  WriteFile(m_hFile, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void CLog::WriteLine(const char* text) {
  if (!m_hFile) return;
  std::lock_guard<std::mutex> guard(m_lock);
  // A null text still writes a line holding only the time.
  WriteLocked(text ? text : "");
}

void CLog::WriteLog(const char* format, ...) {
  if (!m_hFile || !format) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatAnsiV(format, args);
  va_end(args);
  // Text is cut here and again in WriteLocked after the time prefix is added. Formatting happens
  // before the lock, so other threads wait only for the write.
  if (text.size() > kMaxText) text.resize(kMaxText);
  std::lock_guard<std::mutex> guard(m_lock);
  WriteLocked(text);
}

void CLog::WriteError(DWORD code, const char* format, ...) {
  if (!m_hFile || !format) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatAnsiV(format, args);
  va_end(args);
  if (text.size() > kMaxText) text.resize(kMaxText);
  std::string second;
  if (code != 0) {
    char message[1024] = {};
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, LANG_USER_DEFAULT,
                       message, sizeof message, nullptr) > 0) {
      // The code is printed as a signed int, so codes of 0x80000000 and above appear negative.
      second = FormatAnsi("Error Code = %d :%s ", static_cast<int>(code), message);
    }
  }
  std::lock_guard<std::mutex> guard(m_lock);
  // Both lines are written under one lock, so no other thread's line comes between them.
  WriteLocked(text);
  if (!second.empty()) WriteLocked(second);
}

CLog& GetLog() {
  // This log has no file, so every write returns at its m_hFile check.
  static CLog silent{CLog::NoFile{}};
  CLog* log = g_log.load();
  return log ? *log : silent;
}

void BindLog(CLog* log) { g_log.store(log); }
