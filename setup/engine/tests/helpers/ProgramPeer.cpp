// Test peer of the programs the installer starts (the uninstall-everything program, the manual
// opener, item installers): started inside a machine, it appends "<its file name>|<its command
// line>" as a line to the value Calls of HKLM\Software\QxTest\Programs and sets the event
// QxTestProgramPeerRecorded where a test made it, then, when asked, waits for a named event
// ("/wait=<name>") and ends with a given code ("/exit=<n>").
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Threads.h"

namespace {

constexpr const char* kKey = "Software\\QxTest\\Programs";

void Record(const std::string& line) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  char calls[16384] = {};
  DWORD size = sizeof calls - 1, type = 0;
  if (RegQueryValueExA(key, "Calls", nullptr, &type, reinterpret_cast<BYTE*>(calls), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    calls[0] = '\0';
  }
  std::string text = std::string(calls) + line + "\n";
  RegSetValueExA(key, "Calls", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
  RegCloseKey(key);
}

}  // namespace

int main(int argc, char** argv) {
  if (!platform::CurrentMachine()) return 90;
  if (const char* path = std::getenv("QX_APPLICATION_PATH")) platform::SetApplicationPath(platform::Utf8ToUtf16(path));
  std::u16string self = platform::ApplicationPath();
  std::string name = platform::Utf16ToUtf8(self.substr(self.rfind(u'\\') + 1));
  // Several programs may start at once: the record's read and write take turns.
  HANDLE lock = CreateMutexW(nullptr, FALSE, u"QxTestProgramPeerRecord");
  if (lock) WaitForSingleObject(lock, INFINITE);
  Record(name + "|" + platform::Utf16ToUtf8(GetCommandLineW()));
  if (lock) {
    ReleaseMutex(lock);
    CloseHandle(lock);
  }
  // A test waiting for the record is woken.
  if (HANDLE recorded = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"QxTestProgramPeerRecorded")) {
    SetEvent(recorded);
    CloseHandle(recorded);
  }
  std::u16string wait;
  int code = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "/exit=", 6) == 0) code = std::atoi(argv[i] + 6);
    if (std::strncmp(argv[i], "/wait=", 6) == 0) wait = platform::Utf8ToUtf16(argv[i] + 6);
  }
  if (!wait.empty()) {
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, wait.c_str());
    if (!event) return 93;
    WaitForSingleObject(event, INFINITE);
    CloseHandle(event);
  }
  return code;
}
