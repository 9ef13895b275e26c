// qxshellpeer.exe: a program for the shell tests. Started inside a machine, it appends what it was
// given to "started.txt" beside itself (UTF-8 lines: "line=" the command line, "arg=" each host
// argument, "app=" its platform path, then "end"), then, when asked, waits for a named event
// ("/wait=<name>") and ends with a given code ("/exit=<n>").
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/Text.h"

int main(int argc, char** argv) {
  if (!platform::CurrentMachine()) return 90;
  if (const char* path = std::getenv("QX_APPLICATION_PATH")) platform::SetApplicationPath(platform::Utf8ToUtf16(path));
  std::string record = "line=" + platform::Utf16ToUtf8(GetCommandLineW()) + "\n";
  std::u16string wait;
  int code = 0;
  for (int i = 0; i < argc; ++i) {
    record += std::string("arg=") + argv[i] + "\n";
    if (std::strncmp(argv[i], "/exit=", 6) == 0) code = std::atoi(argv[i] + 6);
    if (std::strncmp(argv[i], "/wait=", 6) == 0) wait = platform::Utf8ToUtf16(argv[i] + 6);
  }
  std::u16string self = platform::ApplicationPath();
  record += "app=" + platform::Utf16ToUtf8(self) + "\nend\n";
  std::u16string log = self.substr(0, self.rfind(u'\\')) + u"\\started.txt";
  // Several peers started at once, or a test reading the file meanwhile, take turns.
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 400; ++attempt) {
    file = CreateFileW(log.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
    Sleep(5);
  }
  if (file == INVALID_HANDLE_VALUE) return 91;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  BOOL ok = WriteFile(file, record.data(), DWORD(record.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok) return 92;
  if (!wait.empty()) {
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, wait.c_str());
    if (!event) return 93;
    WaitForSingleObject(event, INFINITE);
    CloseHandle(event);
  }
  return code;
}
