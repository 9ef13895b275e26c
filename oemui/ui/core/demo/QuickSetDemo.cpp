// prefsdemo quickset: the Print Task Quick Sets of the inkjet as a person uses them on the
// Paper/Quality tab. The printer is installed as the installer leaves it (InstallationComplete 1:
// the first opening builds the pool of built-in quick sets), then printing preferences open, a
// paper size and a print quality are chosen, a built-in quick set is picked, the settings are saved
// under the new name "Demo" and OK is pressed; preferences open again over the DEVMODE they gave and
// show which quick set is in effect. Printed: the built-in quick sets listed, what each step
// showed, the name the DEVMODE carries; PNG of each step in C:\Preferences.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PrinterFixture.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

constexpr char16_t kQuickSetDemoPrinter[] = u"QX Quick Set Demo";
constexpr int kPaperSizeList = 439, kQualityList = 382, kQuickSetList = 485, kQuickSetSave = 489;

std::string QuickSetDemoUtf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

int QuickSetDemoFail(const std::string& what) {
  std::fprintf(stderr, "prefsdemo quickset: %s (error %lu)\n", what.c_str(), static_cast<unsigned long>(GetLastError()));
  return 1;
}

std::u16string QuickSetDemoSelected(HWND list) {
  WCHAR text[256] = {};
  LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (at != CB_ERR) SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  else GetWindowTextW(list, text, 256);
  return text;
}

std::vector<std::u16string> QuickSetDemoEntries(HWND list) {
  std::vector<std::u16string> out;
  LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

// Chooses entry `index` of a list as a person does (selection, then its notification); the text
// chosen, empty without one.
std::u16string QuickSetDemoChoose(HWND page, int id, int index) {
  HWND list = GetDlgItem(page, id);
  LRESULT n = list ? SendMessageW(list, CB_GETCOUNT, 0, 0) : 0;
  if (n <= 0) return u"";
  if (index >= n) index = static_cast<int>(n) - 1;
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  return QuickSetDemoSelected(list);
}

bool QuickSetDemoSnapshot(HWND sheet, const std::filesystem::path& folder, const char* file) {
  bool written = platform::testing::SnapshotWindow(sheet, (folder / file).string());
  std::printf("    picture C:\\Preferences\\%s%s\n", file, written ? "" : " (not written)");
  return written;
}

}  // namespace

int QuickSetDemo() {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(kQuickSetDemoPrinter), &printer, &all)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  std::string why;
  if (!qxtest::InstallPrinter(kQuickSetDemoPrinter, qxtest::PrinterModel::InkJet, &why)) {
    return QuickSetDemoFail("cannot install: " + why);
  }
  if (!OpenPrinterW(const_cast<LPWSTR>(kQuickSetDemoPrinter), &printer, &all)) return QuickSetDemoFail("OpenPrinterW");
  auto machine = platform::CurrentMachine();
  std::filesystem::path folder = machine->DriveRoot('C') / "Preferences";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::u16string name = kQuickSetDemoPrinter;
  LONG size = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(name.c_str()), nullptr, nullptr, 0);
  if (size <= 0) return QuickSetDemoFail("DocumentPropertiesW (size)");
  std::vector<BYTE> first(static_cast<size_t>(size)), second(static_cast<size_t>(size));
  auto open = [&](std::vector<BYTE>& out, const std::vector<BYTE>* in) {
    auto* o = reinterpret_cast<DEVMODEW*>(out.data());
    auto* i = in ? reinterpret_cast<DEVMODEW*>(const_cast<BYTE*>(in->data())) : nullptr;
    return DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(name.c_str()), o, i,
                               DM_IN_PROMPT | DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0));
  };

  // 1. The installer's opening (InstallationComplete 1) builds the pool; it ends with Cancel.
  DWORD phase = 1;
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&phase), 4);
  platform::testing::SetModalHook([](HWND sheet) { qxtest::Press(sheet, IDCANCEL); });
  open(first, nullptr);
  phase = 0;
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&phase), 4);
  std::printf("installed %s; the installer's opening of printing preferences built the quick sets\n",
              QuickSetDemoUtf8(name).c_str());

  // 2. Paper size and quality, a built-in quick set, then the settings saved as "Demo"; OK.
  bool written = true;
  std::u16string picked, saved;
  platform::testing::SetModalHook([&](HWND sheet) {
    HWND page = qxtest::ShowPage(sheet, u"Paper/Quality");
    if (!page) return qxtest::Press(sheet, IDCANCEL);
    HWND list = GetDlgItem(page, kQuickSetList);
    std::printf("  printing preferences, Paper/Quality: quick sets");
    for (const std::u16string& entry : QuickSetDemoEntries(list)) std::printf(" \"%s\"", QuickSetDemoUtf8(entry).c_str());
    std::printf("; shown \"%s\"\n", QuickSetDemoUtf8(QuickSetDemoSelected(list)).c_str());
    std::u16string paper = QuickSetDemoChoose(page, kPaperSizeList, 2);
    std::u16string quality = QuickSetDemoChoose(page, kQualityList, 0);
    std::printf("    chose paper size \"%s\", print quality \"%s\"; the bar shows \"%s\"\n", QuickSetDemoUtf8(paper).c_str(),
                QuickSetDemoUtf8(quality).c_str(), QuickSetDemoUtf8(QuickSetDemoSelected(list)).c_str());
    written = QuickSetDemoSnapshot(sheet, folder, "quickset-1-paper-and-quality.png") && written;
    picked = QuickSetDemoChoose(page, kQuickSetList, 1);
    std::printf("    picked the built-in quick set \"%s\"\n", QuickSetDemoUtf8(picked).c_str());
    written = QuickSetDemoSnapshot(sheet, folder, "quickset-2-built-in-picked.png") && written;
    HWND edit = GetWindow(list, GW_CHILD);
    if (edit) {
      SetWindowTextW(edit, u"");
      platform::testing::TypeText(u"Demo", edit);
      platform::testing::PumpMessages(page);
    }
    SendMessageW(GetDlgItem(page, kQuickSetSave), BM_CLICK, 0, 0);
    saved = QuickSetDemoSelected(list);
    std::printf("    typed \"Demo\" and pressed Save: the bar shows \"%s\"\n", QuickSetDemoUtf8(saved).c_str());
    written = QuickSetDemoSnapshot(sheet, folder, "quickset-3-saved-as-demo.png") && written;
    qxtest::Press(sheet, IDOK);
  });
  LONG answer = open(first, nullptr);
  auto stored = [](const std::vector<BYTE>& dm) {
    auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
    const BYTE* oem = dm.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize;
    WCHAR text[83] = {};
    std::memcpy(text, oem + PrivateDevmode::kOffQuickSetName, 82 * sizeof(WCHAR));
    return std::u16string(text);
  };
  std::printf("    pressed OK: answer %s; the DEVMODE names the quick set \"%s\"\n",
              answer == IDOK ? "IDOK" : std::to_string(answer).c_str(), QuickSetDemoUtf8(stored(first)).c_str());

  // 3. Opened again over that DEVMODE: the quick set in effect.
  std::u16string shown;
  platform::testing::SetModalHook([&](HWND sheet) {
    HWND page = qxtest::ShowPage(sheet, u"Paper/Quality");
    if (page) shown = QuickSetDemoSelected(GetDlgItem(page, kQuickSetList));
    written = QuickSetDemoSnapshot(sheet, folder, "quickset-4-reopened.png") && written;
    qxtest::Press(sheet, IDCANCEL);
  });
  open(second, &first);
  platform::testing::SetModalHook(nullptr);
  ClosePrinter(printer);
  std::printf("  printing preferences opened again over it: quick set in effect: %s\n", QuickSetDemoUtf8(shown).c_str());
  if (answer != IDOK || saved != u"Demo" || stored(first) != u"Demo" || shown != u"Demo") {
    return QuickSetDemoFail("the quick set \"Demo\" was not saved, kept and shown again");
  }
  return written ? 0 : QuickSetDemoFail("a picture was not written");
}
