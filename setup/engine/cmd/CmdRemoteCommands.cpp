// Commands that reach beyond the local installation: the installation repeated on other computers
// through the remote-install library, the test pages and the diagnosis of an installed printer.
#include <cstring>
#include <memory>
#include <string>

#include "AnsiText.h"
#include "CCmdOperator.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CMyPrinter.h"
#include "CRegistry.h"
#include "CSetupApp.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/Windowing.h"

namespace {

// Repeats the installation on other computers through the library's DoRemoteInstall and prints or
// diagnoses installed printers. OnRunRemoteInstall saves the Installing key to RtReg.reg in the
// temp folder, takes the password out of the registry into a RemoteRecord and deletes the key. It
// then starts RemoteInstallThread, which reads the Remote_Info settings, fills one
// REMOTE_INSTALL_INFO and calls the library once for each PC_n entry, sending
// WM_USER_INSTALL_STATE progress to the wizard. The test-page handlers fall back to
// PrintTestPageByShell when the library answers -1. OnDiagnosis picks a printer name and chooses
// between the two diagnosis calls.
constexpr size_t kField = 256;

// The record DoRemoteInstall reads: eight 8-bit texts of 256 characters each.
struct REMOTE_INSTALL_INFO {
  char szRemoteComputer[kField];
  char szLocalAddress[kField];
  char szUserName[kField];
  char szPassword[kField];
  char szDomain[kField];
  char szSourceDir[kField];
  char szRegistryFile[kField];
  char szCommandLine[kField];
};
// The library reads this exact layout, so the record must stay eight fields of 256 bytes.
static_assert(sizeof(REMOTE_INSTALL_INFO) == 2048);

// Overwrites memory that held the password in a way the compiler keeps.
void Wipe(void* data, size_t size) {
  // Writes through a volatile pointer count as observable behaviour, so the compiler cannot drop
  // them as dead stores.
  volatile char* bytes = static_cast<volatile char*>(data);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

// The remote-install thread's own record. The password is taken out of the registry before the
// thread starts and lives only here, wiped when the thread ends.
struct RemoteRecord {
  // The window that receives progress states; null means none are sent.
  HWND owner = nullptr;
  // The Remote_Info key below the Installing key, from which the thread reads its settings.
  std::string settingsKey;
  std::string registryFile;
  std::string sourceDir;
  // True only when the Password value was read; the thread refuses to run without it.
  bool hasPassword = false;
  std::string password;
  // The characters are overwritten before the string's memory is freed. This runs when the thread
  // ends, or in OnRunRemoteInstall when it returns before the thread starts.
  ~RemoteRecord() { Wipe(password.data(), password.size()); }
};

void Progress(HWND owner, WPARAM state) {
  if (owner) SendMessageW(owner, WM_USER_INSTALL_STATE, state, 0);
}

std::string ReadText(const std::string& key, const char* name, bool& found) {
  // The zeroed buffer yields an empty text when the value is missing. It is wiped because it may
  // hold the password.
  char text[4097] = {};
  // A value counts as found only when GetValue answers 0.
  found = CRegistry::GetValue(key.c_str(), name, text) == 0;
  std::string value(text);
  Wipe(text, sizeof text);
  // At most 259 characters are kept; a 300-character value comes back cut to 259.
  return value.substr(0, 259);
}

std::string ApplicationName() {
  char program[MAX_PATH + 1] = {};
  // A failed or truncated module path gives an empty name. Otherwise, for example,
  // C:\Setup\Setup.exe gives "Setup", and a name without a dot is kept whole.
  DWORD n = GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string name(program, n < MAX_PATH ? n : 0);
  name = name.substr(name.rfind('\\') + 1);
  return name.substr(0, name.rfind('.'));
}

DWORD WINAPI RemoteInstallThread(LPVOID parameter) {
  std::unique_ptr<RemoteRecord> record(static_cast<RemoteRecord*>(parameter));
  bool user = false, domain = false;
  std::string userName = ReadText(record->settingsKey, "User_Name", user);
  std::string domainName = ReadText(record->settingsKey, "Domain", domain);
  DWORD computers = 0;
  bool count = CRegistry::GetValue(record->settingsKey.c_str(), "NumOfPCs", &computers) == 0;
  PFN_DOREMOTEINSTALL install = GetExtDll().GetDoRemoteInstall();
  // The user name, password, domain, computer count and the library entry are all required. If any
  // is missing, the thread sends only the final state 6 and answers 0.
  if (!user || !record->hasPassword || !domain || !count || !install) {
    Progress(record->owner, 6);
    return 0;
  }
  auto info = std::make_unique<REMOTE_INSTALL_INFO>();
  // Zeroing leaves every field that is not copied below empty, szRemoteComputer until the loop
  // fills it and szLocalAddress always.
  std::memset(info.get(), 0, sizeof *info);
  CopyBounded(info->szUserName, kField, userName);
  CopyBounded(info->szPassword, kField, record->password);
  CopyBounded(info->szDomain, kField, domainName);
  CopyBounded(info->szRegistryFile, kField, record->registryFile);
  CopyBounded(info->szSourceDir, kField, record->sourceDir);
  // For example, an application named Setup gives "Setup.exe /Remote".
  CopyBounded(info->szCommandLine, kField, FormatAnsi("%s.exe /Remote", ApplicationName().c_str()));
  // Entries PC_0 to PC_(n-1) are read, and missing ones are skipped without progress. For example,
  // NumOfPCs 3 with PC_1 missing gives two calls.
  for (DWORD n = 0; n < computers; ++n) {
    bool found = false;
    std::string computer = ReadText(record->settingsKey, FormatAnsi("PC_%u", static_cast<unsigned>(n)).c_str(), found);
    if (!found) continue;
    CopyBounded(info->szRemoteComputer, kField, computer);
    Progress(record->owner, 2);
    int answer = 0;
    try {
      // A thrown exception is logged and counts as answer 0.
      answer = install(info.get());
    } catch (...) {
      GetLog().WriteLog("Call DoRemoteInstall() ==> GPF!!!!");
    }
    // After each computer the state is 1 for a nonzero answer, else 0; state 2 is sent before each
    // call.
    Progress(record->owner, answer != 0 ? 1 : 0);
  }
  // The record holds the password, so it is wiped before it is freed.
  Wipe(info.get(), sizeof *info);
  Progress(record->owner, 6);
  return 1;
}

}  // namespace

bool CCmdOperator::OnRunRemoteInstall(const COMMAND_INFO&) {
  // Trailing backslashes are stripped so the name has one separator; for example, "C:\Temp\" gives
  // "C:\Temp\RtReg.reg".
  std::string temp(GetSystemDirInfo().GetTempDir());
  while (!temp.empty() && temp.back() == '\\') temp.pop_back();
  std::string file = temp + "\\RtReg.reg";
  // Any file left by an earlier run is removed first.
  DeleteFileA(file.c_str());
  CString installing = GetInstallingKeyPath();
  auto record = std::make_unique<RemoteRecord>();
  record->owner = GetWizardWnd();
  record->settingsKey = installing + "\\Remote_Info";
  record->registryFile = file;
  record->sourceDir = GetInstallEnv().m_cstrSrcDir;
  // The password never stays in the registry: it is taken into the thread's record and deleted
  // before the Installing key is written to the registry file or copied anywhere.
  record->password = ReadText(record->settingsKey, "Password", record->hasPassword);
  if (record->hasPassword) {
    GetLog().AddSecret(record->password);
    CRegistry::DeleteValue(record->settingsKey.c_str(), "Password");
  }
  // If the save fails, the command answers false and the record, password included, is wiped and
  // freed on return.
  if (GetExtDll().SaveFile(file.c_str(), installing, 0) == 0) return false;
  CRegistry::DeleteKey(installing, true);
  // The thread owns the record once it starts, hence the release after a successful start.
  HANDLE thread = CreateThread(nullptr, 0, RemoteInstallThread, record.get(), 0, nullptr);
  if (!thread) {
    GetLog().WriteError(GetLastError(), "Create remote install thread fail");
    return false;
  }
  record.release();
  // Only the newest thread's handle is kept; the earlier handle is closed without waiting for that
  // thread.
  if (m_hRemoteThread) CloseHandle(m_hRemoteThread);
  m_hRemoteThread = thread;
  return true;
}

bool CCmdOperator::OnPrintTestPage(const COMMAND_INFO& c) {
  CExtDll& helpers = GetExtDll();
  // Only the answer -1 triggers the shell's test page. Any other answer is ignored, and the
  // command always answers true.
  if (helpers.PrintTestPage(c.szParam1, c.szParam2, c.szParam3, helpers.GetResourceDllPath(), c.szParam4) == -1) {
    PrintTestPageByShell(c.szParam1);
  }
  return true;
}

bool CCmdOperator::OnPrintMetaTestPage(const COMMAND_INFO& c) {
  if (GetExtDll().MetaTestPage(c.szParam1, c.szParam2) == -1) PrintTestPageByShell(c.szParam1);
  return true;
}

bool CCmdOperator::OnPrintPrnTestPage(const COMMAND_INFO& c) {
  if (GetExtDll().PrintPrnFile(c.szParam1, c.szParam2) == -1) PrintTestPageByShell(c.szParam1);
  return true;
}

int CCmdOperator::PrintTestPageByShell(const char* printer) {
  // The zeroed buffer gives an empty name when neither a parameter nor Default_Printer is
  // available.
  char name[4097] = {};
  if (printer && *printer) {
    CopyBounded(name, sizeof name, printer);
  } else {
    CRegistry::GetValue(GetInstallingKeyPath(), "Default_Printer", name);
  }
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // NT 5 or later uses printui.dll; older systems, or a failed version query, use shell32.dll.
  bool modern = GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5;
  HMODULE library = LoadLibraryA(modern ? "printui.dll" : "shell32.dll");
  if (!library) return 0;
  int answer = 0;
  if (modern) {
    using PrintUIEntry = DWORD (*)(HWND, HINSTANCE, LPCWSTR, int);
    if (auto entry = reinterpret_cast<PrintUIEntry>(GetProcAddress(library, "PrintUIEntryW"))) {
      // The wide entry takes a UTF-16 line; printer P1 gives /k /n"P1".
      std::u16string line = platform::AnsiToUtf16(FormatAnsi("/k /n\"%s\"", name));
      entry(GetWizardWnd(), GetModuleHandleA(nullptr), line.c_str(), 1);
      // The answer is 1 once the entry was called, whatever the entry returned.
      answer = 1;
    }
  } else {
    using InvokePrinterCommand = BOOL (*)(HWND, UINT, LPCSTR, LPCSTR, BOOL);
    if (auto invoke = reinterpret_cast<InvokePrinterCommand>(GetProcAddress(library, "SHInvokePrinterCommandA"))) {
      answer = invoke(GetWizardWnd(), PRINTACTION_TESTPAGE, name, nullptr, TRUE);
    }
  }
  // The library stays loaded only for the duration of the call.
  FreeLibrary(library);
  return answer;
}

bool CCmdOperator::OnDiagnosis(const COMMAND_INFO& c) {
  // Without a name: the printer marked as default, else the first printer this run installed.
  std::string printer(c.szParam1);
  std::string marked;
  bool fromMarked = false;
  if (CMyPrinter* printers = GetMyPrinter()) {
    marked = printers->GetMarkedSettingText();
    if (printer.empty() && !marked.empty()) {
      printer = marked;
      fromMarked = true;
    }
    if (printer.empty()) {
      auto names = std::make_unique<char[]>(kPrinterText);
      if (printers->MyGetInstalledPrinter(names.get()) > 0) printer = names.get();
    }
  }
  if (printer.empty()) {
    GetLog().WriteLog("Diagnosis fail!! (Printer Name not found)");
    return false;
  }
  GetLog().WriteLog("Diagnose [%s]", printer.c_str());
  CProgramInfo& program = GetProgramInfo();
  CExtDll& helpers = GetExtDll();
  // A name given as a parameter that differs from the marked printer goes to DiagnosisEx first,
  // and Diagnosis follows only if DiagnosisEx answers 1. A name from the marked printer, or one
  // equal to it ignoring case, goes straight to Diagnosis. For example, parameter "A" with marked
  // "B" runs DiagnosisEx, and stops there unless it answers 1.
  if (!fromMarked && !EqualNoCaseAnsi(printer, marked) &&
      helpers.DiagnosisEx(program.m_cstrMFG, printer.c_str(), program.m_cstrMDL, program.m_cstrVIDPID, 0) != 1) {
    return true;
  }
  helpers.Diagnosis(program.m_cstrMFG, printer.c_str(), program.m_cstrMDL, program.m_cstrVIDPID);
  return true;
}
