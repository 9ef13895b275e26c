// prefsdemo shortcuts: the inkjet with its Printing Shortcuts tab switched on. Printing preferences
// open on Printing Shortcuts (custom settings, as the quick sets do not match a new printer's
// settings); every page is written as PNG to C:\Preferences, then the task "Photo Printing" is
// picked, its grayscale row set to On, and OK pressed. Printed: what the sheet showed and the
// Printing Shortcuts fields read back from the DEVMODE it returned.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CDocCentricPage.h"
#include "PrinterFixture.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "platform/testing/WindowTesting.h"

namespace {

constexpr char16_t kShortcutsDemoPrinter[] = u"QX Shortcuts Demo";

std::string ShortcutsDemoUtf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

int ShortcutsDemoFail(const std::string& what) {
  std::fprintf(stderr, "prefsdemo shortcuts: %s (error %lu)\n", what.c_str(), static_cast<unsigned long>(GetLastError()));
  return 1;
}

std::u16string ShortcutsDemoText(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// A file name from a page title: letters and digits kept, anything else a hyphen.
std::string ShortcutsDemoFileName(size_t index, const std::u16string& title) {
  std::string name = "shortcuts-" + std::to_string(index) + "-";
  for (char16_t c : title) {
    name += (c < 128 && std::isalnum(static_cast<unsigned char>(c))) ? static_cast<char>(std::tolower(c)) : '-';
  }
  return name + ".png";
}

// Chooses the entry `text` of a list of the page as a person does; false without one.
bool ShortcutsDemoChoose(HWND page, int id, const std::u16string& text) {
  HWND list = GetDlgItem(page, id);
  LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  if (!list || at == CB_ERR) return false;
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  return true;
}

}  // namespace

int ShortcutsDemo() {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(kShortcutsDemoPrinter), &printer, &all)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  std::string why;
  if (!qxtest::InstallPrinter(kShortcutsDemoPrinter, qxtest::PrinterModel::InkJet, &why)) {
    return ShortcutsDemoFail("cannot install: " + why);
  }
  if (!OpenPrinterW(const_cast<LPWSTR>(kShortcutsDemoPrinter), &printer, &all)) return ShortcutsDemoFail("OpenPrinterW");
  // The inkjet's description shows the tab when QXDisplayDocUITab reads TRUE.
  if (!qxtest::AppendToFeatureFile(printer, "\n*Feature: QXDisplayDocUITab\n{\n    *DefaultOption: TRUE\n"
                                            "    *Option: TRUE\n    {\n        *Name: \"On\"\n    }\n"
                                            "    *Option: FALSE\n    {\n        *Name: \"Off\"\n    }\n}\n")) {
    return ShortcutsDemoFail("cannot switch the tab on");
  }
  DWORD zero = 0;
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&zero), 4);
  std::printf("installed %s; its feature file gained QXDisplayDocUITab TRUE\n",
              ShortcutsDemoUtf8(kShortcutsDemoPrinter).c_str());

  std::filesystem::path folder = platform::CurrentMachine()->DriveRoot('C') / "Preferences";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::vector<std::string> pictures;
  std::u16string openedOn, openedList, pickedRows, chosen;
  bool picked = false, written = true;
  platform::testing::SetModalHook([&](HWND sheet) {
    openedOn = qxtest::CurrentTitle(sheet);
    HWND page = qxtest::ShowPage(sheet, u"Printing Shortcuts");
    if (!page) return;
    openedList = ShortcutsDemoText(GetDlgItem(page, ShortcutIds::kTaskList));
    std::vector<std::u16string> titles = qxtest::TabTitles(sheet);
    for (size_t i = 0; i < titles.size(); ++i) {
      if (!qxtest::ShowPage(sheet, titles[i])) continue;
      std::string file = ShortcutsDemoFileName(i + 1, titles[i]);
      written = platform::testing::SnapshotWindow(sheet, (folder / file).string()) && written;
      pictures.push_back(file);
    }
    page = qxtest::ShowPage(sheet, u"Printing Shortcuts");
    picked = ShortcutsDemoChoose(page, ShortcutIds::kTaskList, u"Photo Printing");
    // The labels and boxes of the rows (a label without its string is empty); the grayscale row is the
    // task's second, its list control 503.
    for (int id = 500; id < 520; id += 2) {
      HWND label = GetDlgItem(page, id);
      if (!label) break;
      pickedRows += (id == 500 ? u"\"" : u", \"") + ShortcutsDemoText(label) + u"\"";
    }
    if (ShortcutsDemoChoose(page, 503, u"On")) chosen = u"grayscale On";
    written = platform::testing::SnapshotWindow(sheet, (folder / "shortcuts-photo-printing.png").string()) && written;
    pictures.push_back("shortcuts-photo-printing.png");
    qxtest::Press(sheet, IDOK);
  });
  LONG size = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kShortcutsDemoPrinter), nullptr, nullptr, 0);
  std::vector<BYTE> devmode(static_cast<size_t>(size > 0 ? size : 0));
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
  const LONG answer = size > 0 ? DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kShortcutsDemoPrinter), dm,
                                                     nullptr, DM_IN_PROMPT | DM_OUT_BUFFER)
                               : -1;
  platform::testing::SetModalHook(nullptr);
  ClosePrinter(printer);
  std::printf("printing preferences opened on \"%s\", the task list showing \"%s\"\n", ShortcutsDemoUtf8(openedOn).c_str(),
              ShortcutsDemoUtf8(openedList).c_str());
  std::printf("picked \"Photo Printing\": %s; its rows: %s; chose %s; pressed OK\n", picked ? "yes" : "no",
              ShortcutsDemoUtf8(pickedRows).c_str(), chosen.empty() ? "nothing" : ShortcutsDemoUtf8(chosen).c_str());
  if (answer != IDOK) return ShortcutsDemoFail("printing preferences did not answer IDOK");
  using namespace PrivateDevmode;
  const BYTE* pdm = devmode.data() + dm->dmSize + dm->dmDriverExtra - kSize;
  auto field = [&](size_t offset) {
    DWORD v = 0;
    std::memcpy(&v, pdm + offset, 4);
    return v;
  };
  std::printf("stored (the DEVMODE returned):\n");
  std::printf("  shortcut name \"%s\", custom settings %lu\n",
              ShortcutsDemoUtf8(reinterpret_cast<const WCHAR*>(pdm + kOffShortcutName)).c_str(),
              static_cast<unsigned long>(field(kOffShortcutCustom)));
  std::string indexes;
  for (int i = 0; i < 10; ++i) {
    indexes += (i ? " " : "") + std::to_string(field(ShortcutFields::kOffShortcutIndexes + 4 * i));
  }
  std::printf("  option indexes %s; scaling %lu; copies %lu\n", indexes.c_str(),
              static_cast<unsigned long>(field(ShortcutFields::kOffShortcutScaling)),
              static_cast<unsigned long>(field(ShortcutFields::kOffShortcutCopies)));
  std::printf("  print in grayscale %lu; dmColor %d\n", static_cast<unsigned long>(field(kOffPrintColorAsGray)),
              dm->dmColor);
  for (const std::string& p : pictures) std::printf("picture: C:\\Preferences\\%s\n", p.c_str());
  return written && picked ? 0 : ShortcutsDemoFail("a step did not happen");
}
