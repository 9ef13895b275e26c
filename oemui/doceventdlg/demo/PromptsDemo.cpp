// promptsdemo: the print-time dialogs and the print preview of the inkjet test printer on the
// current machine. Installs the printer afresh (jobprompts.dll and pagepeek.dll among its driver
// files), then, as an outside caller does, writes the page files of a four-page job and asks for its
// preview through the spooler's asynchronous UI channel, naming jobprompts' print preview entry
// point; the preview window is paged, zoomed, one sheet is saved and Print is pressed. The three
// dialogs (job storage, manual duplex, warning) are then shown directly and through the channel.
// Every window is written as PNG into the machine's C:\Preview beside the saved sheet; the replies
// are printed.
//   QX_MACHINE_ROOT=<sandbox> QX_MODULE_DIR=<build>/modules QX_SOURCE_DIR=<source tree> promptsdemo
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DisplayDialogRequest.h"
#include "JobPromptsExports.h"
#include "JobPromptsTestSupport.h"
#include "JobStorageRequest.h"
#include "OutsideSender.h"
#include "PreviewFixture.h"
#include "PrinterFixture.h"
#include "WarningDialogRequest.h"
#include "platform/CommonControls.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/testing/AsyncUI.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"
#include "resource_ids.h"

namespace {

constexpr DWORD kJobId = 11;
std::filesystem::path g_folder;
bool g_ok = true;

using jobpromptstest::Bytes;
using jobpromptstest::Put;
using jobpromptstest::Text;

std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// Waits at most 30 s, looking every 5 ms.
template <typename Condition>
bool WaitUntil(Condition condition) {
  return jobpromptstest::WaitUntil(condition, std::chrono::seconds(30), std::chrono::milliseconds(5));
}

void Picture(HWND window, const std::string& file) {
  bool written = platform::testing::SnapshotWindow(window, (g_folder / file).string());
  g_ok = written && g_ok;
  std::printf("  picture %s%s\n", file.c_str(), written ? "" : " (not written)");
}

// The reply as the caller reads it: the text inside the reply's CustomData element.
std::string Reply(const std::u16string& reply) {
  size_t begin = reply.find(u"<CustomData>"), end = reply.find(u"</CustomData>");
  if (begin == std::u16string::npos || end == std::u16string::npos || end < begin) return Utf8(reply);
  begin += 12;
  return Utf8(reply.substr(begin, end - begin));
}

// ---- The preview window, driven as a person does ----

std::u16string WithoutAmpersands(const std::u16string& text) {
  std::u16string plain;
  for (char16_t c : text)
    if (c != u'&') plain += c;
  return plain;
}

// The command of the first menu item whose text, without its access-key marks, starts with `text`.
UINT MenuCommand(HMENU menu, const std::u16string& text) {
  for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      if (UINT found = MenuCommand(sub, text)) return found;
      continue;
    }
    WCHAR buffer[300] = {};
    GetMenuStringW(menu, UINT(i), buffer, 300, MF_BYPOSITION);
    if (WithoutAmpersands(buffer).rfind(text, 0) == 0) return GetMenuItemID(menu, i);
  }
  return 0;
}

std::string Status(HWND window) {
  HWND status = FindWindowExW(window, nullptr, STATUSCLASSNAMEW, nullptr);
  std::string text;
  for (int part = 0; status && part < 2; ++part) {
    WCHAR buffer[300] = {};
    SendMessageW(status, SB_GETTEXTW, WPARAM(part), reinterpret_cast<LPARAM>(buffer));
    text += (part ? ", " : "") + Utf8(buffer);
  }
  return text;
}

// Chooses a menu item and gives the window time to draw what it chose.
void Choose(HWND window, const std::u16string& item, bool wait = true) {
  UINT command = MenuCommand(GetMenu(window), item);
  if (!command) {
    std::printf("  no menu item %s\n", Utf8(item).c_str());
    g_ok = false;
    return;
  }
  if (wait) {
    SendMessageW(window, WM_COMMAND, command, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  } else {
    PostMessageW(window, WM_COMMAND, command, 0);
  }
}

void PreviewThroughTheChannel(const std::u16string& printer) {
  std::printf("\n== The print preview of a four-page job, asked for through the channel\n");
  if (!qxtest::WriteLetterPages(kJobId, 4, 60)) {
    std::printf("  cannot write the page files\n");
    g_ok = false;
    return;
  }
  std::printf("  page files [j%04lu]-[p01].bmp ... [p04].bmp written to the local application data\n",
              static_cast<unsigned long>(kJobId));
  qxtest::PreviewJob job = qxtest::MakePreviewJob(4, qxtest::PreviewLayout::Normal, kJobId);
  Put(job.request.wszPrinterName, printer);
  job.request.dwForwardNumbering = 1;  // page file 1 is the first page
  // The page infos follow the request with their links as the caller's own addresses.
  std::vector<BYTE> record = qxtest::PreviewRecordBytes(job.request, job.pages);
  std::u16string reply;
  bool sent = false;
  std::thread caller([&] {
    reply = qxtest::SendFromOutside(printer, u"jobprompts.dll", u"EvtDlgAsyncUIEntryPointPrintPreview", record, &sent);
  });
  HWND window = nullptr;
  std::u16string title = printer + u" - Quarterly report";
  bool shown = WaitUntil([&] {
    HWND w = GetForegroundWindow();
    WCHAR name[64] = {};
    if (w && GetClassNameW(w, name, 64) && std::u16string(name).rfind(u"Preview_", 0) == 0) window = w;
    return window && Text(window) == title && MenuCommand(GetMenu(window), u"Print to ");
  });
  if (shown) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the document thread's last layout
    std::printf("  window \"%s\": %s\n", Utf8(Text(window)).c_str(), Status(window).c_str());
    Picture(window, "preview-1-two-pages.png");
    PostMessageW(window, WM_KEYUP, VK_NEXT, 0);  // Page Down
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::printf("  Page Down: %s\n", Status(window).c_str());
    Picture(window, "preview-2-next-page.png");
    Choose(window, u"Whole Page");
    std::printf("  View > Zoom > Whole Page: %s\n", Status(window).c_str());
    Picture(window, "preview-3-whole-page.png");
    Choose(window, u"100%");
    std::printf("  View > Zoom > 100%%: %s\n", Status(window).c_str());
    Picture(window, "preview-4-zoom-100.png");
    // Save As asks for a file for each sheet: the first goes to C:\Preview, the second is cancelled.
    platform::testing::ResetUiScript();
    platform::testing::ScriptAnswer("SaveFile", IDOK, u"C:\\Preview\\sheet-1.bmp");
    platform::testing::ScriptAnswer("SaveFile", IDCANCEL);
    Choose(window, u"Save As");
    for (const auto& call : platform::testing::UiCalls()) {
      if (call.kind == "SaveFile") std::printf("  Save As dialog \"%s\"\n", Utf8(call.title).c_str());
    }
    bool saved = std::filesystem::exists(g_folder / "sheet-1.bmp");
    g_ok = saved && g_ok;
    std::printf("  sheet saved as C:\\Preview\\sheet-1.bmp: %s\n", saved ? "yes" : "no");
    Choose(window, u"Print to ", false);
    std::printf("  File > Print to %s pressed\n", Utf8(printer).c_str());
  } else {
    g_ok = false;
    std::printf("  the preview window did not show the job\n");
  }
  caller.join();
  g_ok = sent && Reply(reply) == "OK" && g_ok;
  std::printf("  reply to the outside caller: \"%s\"\n", Reply(reply).c_str());
  bool gone = GetFileAttributesW(qxtest::PageFilePath(kJobId, 1).c_str()) == INVALID_FILE_ATTRIBUTES;
  std::printf("  page files removed by the preview: %s\n", gone ? "yes" : "no");
}

// ---- The dialogs ----

JobStorageRequest StorageRequest(const std::u16string& printer) {
  JobStorageRequest r{};
  Put(r.wszUserName, u"maria");
  Put(r.wszJobName, u"Quarterly report");
  Put(r.wszStorageInfo1, u"Printer: " + printer.substr(0, 40));
  Put(r.wszStorageInfo2, u"Folder: maria");
  Put(r.wszStorageInfo3, u"Menu: Retrieve Job");
  r.dwNameRangeA = r.dwNameRangeB = 1;
  Put(r.wszStatusModulePath, u"C:\\qxdriver\\statres.dll");
  Put(r.wszHelpPath, u"C:\\qxdriver\\help.chm");
  return r;
}

DisplayDialogRequest DuplexRequest(HANDLE printer) {
  return jobpromptstest::DuplexRequest(1, printer, IDS_JP_TURN_STACK, IDS_JP_INSERT_STACK);
}

WarningDialogRequest WarningRequest() {
  return jobpromptstest::WarningRequest(1, u"The paper in Tray 1 does not match the paper size of the document.",
                                        IDS_JP_WARNING_YES, IDS_JP_WARNING_NO, IDS_JP_WARNING_LATER, 1);
}

// Each dialog is written to PNG and closed with `press`; `Wait` returns once the hook ran and the
// dialog's thread (when it has one of its own) is over.
class DialogDriver {
 public:
  void Expect(const std::string& picture, int press) {
    picture_ = picture;
    done_ = false;
    platform::testing::SetModalHook([this, press](HWND dialog) {
      std::printf("  dialog \"%s\"\n", Utf8(Text(dialog)).c_str());
      Picture(dialog, picture_);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(press, 0), 0);
      done_ = true;
    });
  }
  void Wait() {
    if (!WaitUntil([&] { return done_.load(); })) {
      std::printf("  no dialog came\n");
      g_ok = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the dialog's thread ends
    platform::testing::SetModalHook(nullptr);
  }

 private:
  std::string picture_;
  std::atomic<bool> done_{false};
};

void SetMajorVersion(DWORD major) {
  auto machine = platform::CurrentMachine();
  platform::MachineProfile p = machine->Profile();
  p.dwMajorVersion = major;
  machine->SetProfile(p);
}

void Dialogs(const std::u16string& printerName, HANDLE printer, HMODULE prompts) {
  auto storage = reinterpret_cast<PFN_VJobStorageDialog>(GetProcAddress(prompts, "VJobStorageDialog"));
  auto display = reinterpret_cast<PFN_VDisplayDialog>(GetProcAddress(prompts, "VDisplayDialog"));
  auto warning = reinterpret_cast<PFN_IShowWarningDialog>(GetProcAddress(prompts, "IShowWarningDialog"));
  if (!storage || !display || !warning) {
    std::printf("  jobprompts.dll lacks its exports\n");
    g_ok = false;
    return;
  }
  DWORD major = platform::CurrentMachine()->Profile().dwMajorVersion;
  DialogDriver driver;

  std::printf("\n== The dialogs shown directly (as on major version 5)\n");
  SetMajorVersion(5);
  driver.Expect("job-storage-direct.png", IDOK);
  storage(StorageRequest(printerName));
  driver.Wait();
  driver.Expect("manual-duplex-direct.png", IDOK);
  display(DuplexRequest(printer), 1, nullptr);
  driver.Wait();
  driver.Expect("warning-direct.png", IDOK);
  int answer = warning(printer, WarningRequest(), nullptr);
  driver.Wait();
  std::printf("  warning answered %d (1 OK, 2 Cancel, 285 the third button)\n", answer);

  std::printf("\n== The dialogs through the asynchronous UI channel (major version 6)\n");
  SetMajorVersion(6);
  platform::testing::ClearAsyncUiRequests();
  driver.Expect("job-storage-channel.png", IDOK);
  std::u16string reply = qxtest::SendFromOutside(printerName, u"jobprompts.dll", u"EvtDlgAsyncUIEntryPointJobStorage",
                                                 Bytes(StorageRequest(printerName)));
  driver.Wait();
  std::printf("  job storage: reply \"%s\" (the dialog runs on after the answer)\n", Reply(reply).c_str());
  driver.Expect("manual-duplex-channel.png", IDOK);
  display(DuplexRequest(printer), 1, nullptr);
  driver.Wait();
  driver.Expect("warning-channel.png", IDOK);
  answer = warning(printer, WarningRequest(), nullptr);
  driver.Wait();
  std::printf("  warning answered %d (1 for a positive reply)\n", answer);
  platform::testing::WaitAsyncUiIdle();
  for (const auto& request : platform::testing::AsyncUiRequests()) {
    std::printf("  host called %s!%s, reply \"%s\"\n", Utf8(request.dll).c_str(), Utf8(request.entryPoint).c_str(),
                Reply(request.reply).c_str());
  }
  SetMajorVersion(major);
}

// The installed copy of one of the printer's driver files, as the channel's host loads it.
std::u16string DriverFile(HANDLE printer, const std::u16string& file) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (!needed || !GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return u"";
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
  for (const WCHAR* f = info->pDependentFiles; f && *f; f += std::char_traits<char16_t>::length(f) + 1) {
    std::u16string path = f;
    if (path.size() >= file.size() && path.compare(path.size() - file.size(), file.size(), file) == 0) return path;
  }
  return u"";
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "promptsdemo: %s (error %lu)\n", what.c_str(), static_cast<unsigned long>(GetLastError()));
  return 1;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::u16string name = qxtest::DriverName(qxtest::PrinterModel::InkJet);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (OpenPrinterW(name.data(), &printer, &all)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  std::string why;
  if (!qxtest::InstallPrinter(name, qxtest::PrinterModel::InkJet, &why)) return Fail("cannot install: " + why);
  if (!OpenPrinterW(name.data(), &printer, &all)) return Fail("OpenPrinterW");
  std::printf("installed %s with jobprompts.dll and pagepeek.dll among its driver files\n", Utf8(name).c_str());
  // No pauses: jobprompts waits after a reply and before it lets the caller's module go.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\jobprompts", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    DWORD zero = 0;
    for (const char16_t* value : {u"ReleaseDelayMs", u"ReplyPauseMs"})
      RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof(zero));
    RegCloseKey(key);
  }
  g_folder = platform::CurrentMachine()->DriveRoot('C') / "Preview";
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
  if (!CreateDirectoryW(u"C:\\Preview", nullptr)) return Fail("cannot create C:\\Preview");

  PreviewThroughTheChannel(name);
  // The copy of the printer's driver files, the one the channel's host loads.
  HMODULE prompts = LoadLibraryW(DriverFile(printer, u"\\jobprompts.dll").c_str());
  if (!prompts) return Fail("cannot load jobprompts.dll");
  Dialogs(name, printer, prompts);
  platform::testing::WaitAsyncUiIdle();
  FreeLibrary(prompts);
  ClosePrinter(printer);
  std::printf("\npictures and the saved sheet in C:\\Preview (%s)\n", g_folder.string().c_str());
  return g_ok ? 0 : Fail("a step did not do its work");
}
