// The process-wide trace settings and the log server.
#include "CTraceSettings.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Threads.h"

namespace {

// Guards g_pSettings and g_nUsers together, so creation, counting and hand-off for deletion happen
// as one step.
std::mutex g_settingsLock;
CTraceSettings* g_pSettings = nullptr;
LONG g_nUsers = 0;

}  // namespace

// Atomic, so TraceDroppedLines can read the count without taking the settings lock.
std::atomic<LONG> g_nDroppedTraceLines{0};

LONG TraceDroppedLines() { return g_nDroppedTraceLines; }

// Load runs first because the destination bits decide whether a log server is created at all.
CTraceSettings::CTraceSettings(REFCLSID clsid) : m_clsid(clsid) {
  Load();
  if (!(m_dwLogDestination & TRACE_DEST_LOGSERVER)) return;
  // Records the creating thread; GetLogServer returns the direct pointer only on this thread and
  // goes through the global interface table on any other.
  m_dwServerThread = GetCurrentThreadId();
  IPutLog* server = nullptr;
  IGlobalInterfaceTable* git = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_LogServer, nullptr, CLSCTX_ALL, IID_IPutLog, reinterpret_cast<void**>(&server));
  HRESULT hr2 = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                                 reinterpret_cast<void**>(&git));
  // Needs both objects and a successful registration; otherwise both are released and the cookie
  // stays 0, so other threads get m_pLogServer, which is null.
  if (SUCCEEDED(hr) && SUCCEEDED(hr2) &&
      SUCCEEDED(git->RegisterInterfaceInGlobal(server, IID_IPutLog, &m_dwCookie))) {
    m_pLogServer = server;
    m_pGIT = git;
    return;
  }
  if (server) server->Release();
  if (git) git->Release();
  m_dwCookie = 0;
}

CTraceSettings::~CTraceSettings() {
  // The registration is revoked before the table and the server are released.
  if (m_pGIT && m_dwCookie) m_pGIT->RevokeInterfaceFromGlobal(m_dwCookie);
  if (m_pLogServer) m_pLogServer->Release();
  if (m_pGIT) m_pGIT->Release();
}

void CTraceSettings::Load() {
  OLECHAR text[CHARS_IN_GUID];
  StringFromGUID2(m_clsid, text, CHARS_IN_GUID);
  std::string clsid = platform::Utf16ToAnsi(text);
  char path[128];
  std::snprintf(path, sizeof path, "Software\\Corvane\\Lumivex\\Ardel\\%s", clsid.c_str());
  HKEY key = nullptr;
  // Without the key every field keeps its default: disabled, mask 0x80000040, no destination, 2000
  // ms wait.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  // Only values exactly four bytes long are taken; any other size leaves the field at its default.
  auto readDword = [&](const char* name, DWORD& value) {
    DWORD data = 0, size = sizeof data, type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS &&
        size == sizeof data)
      value = data;
  };
  readDword("LogEnabled", m_dwLogEnabled);
  readDword("LogLevel", m_dwLogLevel);
  readDword("LogDestination", m_dwLogDestination);
  readDword("LogWaitTimeout", m_dwWaitTimeout);
  char file[260] = {};
  // The size leaves one byte spare, and the last byte is forced to zero, so the copied name always
  // ends in a terminator.
  DWORD size = sizeof file - 1, type = 0;
  if (RegQueryValueExA(key, "LogFile", nullptr, &type, reinterpret_cast<BYTE*>(file), &size) == ERROR_SUCCESS) {
    file[sizeof file - 1] = 0;
    std::memcpy(m_szLogFile, file, sizeof m_szLogFile);
  }
  RegCloseKey(key);
}

bool CTraceSettings::GetLogFile(char* buffer, DWORD size) const {
  if (!m_szLogFile[0] || !buffer || size == 0) return false;
  // Copies at most size - 1 characters; with size 1 the buffer gets an empty string and the call
  // still returns true.
  std::strncpy(buffer, m_szLogFile, size - 1);
  buffer[size - 1] = 0;
  return true;
}

// The top nibble is the class and the low 28 bits the area. For mask 0x80000040 and level
// 0x80000002 the shared top bit passes. Level 0x10000002 fails because (0x40 & 0x10000002) is 0,
// not the level. Under mask 0x7FFFFFFF, level 0x80000002 fails because bit 31 never survives the
// masked subset test.
bool CTraceSettings::IsLevelEnabled(DWORD level) const {
  if (!m_dwLogEnabled || !m_dwLogDestination) return false;
  // A bare area gets class 0x10000000, and a bare class gets area 8, so 0x40 is tested as
  // 0x10000040 and 0x80000000 as 0x80000008.
  if (!(level & 0xF0000000u)) level |= 0x10000000u;
  if (!(level & 0x0FFFFFFFu)) level |= 0x8u;
  if (!m_dwLogLevel) return false;
  if ((m_dwLogLevel & level) & 0x80000000u) return true;
  return ((m_dwLogLevel & 0x7FFFFFFFu) & level) == level;
}

IPutLog* CTraceSettings::GetLogServer() {
  if (GetCurrentThreadId() != m_dwServerThread && m_dwCookie && m_pGIT) {
    IPutLog* server = nullptr;
    if (SUCCEEDED(m_pGIT->GetInterfaceFromGlobal(m_dwCookie, IID_IPutLog, reinterpret_cast<void**>(&server)))) {
      // The table hands out a counted reference; the settings keep theirs for the process.
      server->Release();
      return server;
    }
    return nullptr;
  }
  return m_pLogServer;
}

CTraceSettings* AcquireTraceSettings(REFCLSID clsid) {
  std::lock_guard<std::mutex> guard(g_settingsLock);
  // The first caller's class id decides the settings; any later id is ignored while at least one
  // user remains.
  if (!g_pSettings) g_pSettings = new CTraceSettings(clsid);
  ++g_nUsers;
  return g_pSettings;
}

void ReleaseTraceSettings() {
  CTraceSettings* dead = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    // A release with no users left changes nothing, so an extra release cannot drive the count
    // below zero.
    if (g_nUsers > 0 && --g_nUsers == 0) {
      dead = g_pSettings;
      g_pSettings = nullptr;
    }
  }
  // The delete runs outside the lock, so the destructor's COM calls never run while the lock is
  // held.
  delete dead;
}
