// prefsdemo: printing preferences and printer properties of the three test printers on the current
// machine. Installs the inkjet afresh (drvpanel.dll as its plug-in, its maintenance services
// offered on the Services page) on a port that reaches the simulated printer through the language
// monitor portwatch (the device reports a duplex unit, a second tray and black and colour pens),
// and the laser and the large-format printer on ports of their own. For each it opens printing
// preferences as an application does (DocumentPropertiesW with DM_IN_PROMPT), chooses a paper size
// and the print quality on the Paper/Quality tab (where it has a quality list) and presses OK, then
// opens printer properties (PrinterPropertiesW), sets the optional Tray 2 as installed where there
// is one and presses OK.
// Every page of every sheet is written as PNG into the machine's C:\Preferences; the page sets,
// the answers and the devmode fields that changed are printed. Then the large-format printer's
// trees as a person uses them: the Change button of the dry time and its slider on the Advanced
// page, the roll items on Device Settings, and the inkjet's font installer as a PCL 5 printer with
// soft fonts in C:\Fonts (pictures in C:\Preferences too).
// With the argument "admin" it shows only the administrator's configuration: a printer whose
// driver ships the configuration library and a ".cfg" imports it at installation, the stores are
// listed and printing preferences open with the administrator's settings and locks. With "query"
// it shows only the device query of a printer whose driver ships the status components; with
// "quickset" the Print Task Quick Sets of the Paper/Quality tab.
//   QX_MACHINE_ROOT=<sandbox> QX_MODULE_DIR=<build>/modules QX_SOURCE_DIR=<source tree> prefsdemo [admin|query|quickset]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "SimPrinter.h"
#include "SoftFontFiles.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/CommonControls.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

constexpr char16_t kPictures[] = u"C:\\Preferences";

std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// "inkjet-printing-preferences-3-advanced.png" for page 3 titled "Advanced".
std::string PictureName(const std::string& sheet, size_t page, const std::u16string& title) {
  std::string name = sheet + "-" + std::to_string(page) + "-";
  for (char c : Utf8(title)) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (c >= 'A' && c <= 'Z') name += char(c - 'A' + 'a');
    else if (letter) name += c;
    else if (name.back() != '-') name += '-';
  }
  return name + ".png";
}

// A sheet as the modal hook met it: its pages, each written to PNG after `onPage` ran on it, and
// what `onPage` chose. Then OK is pressed.
struct SheetRun {
  explicit SheetRun(std::string name) : pictureName(std::move(name)) {}
  std::string pictureName;
  std::vector<std::string> titles, chosen, pictures;
  bool written = true;

  void Drive(HWND sheet, const std::filesystem::path& folder,
             const std::function<void(const std::u16string&, HWND, SheetRun&)>& onPage) {
    auto tabs = qxtest::TabTitles(sheet);
    for (size_t i = 0; i < tabs.size(); ++i) {
      HWND page = qxtest::ShowPage(sheet, tabs[i]);
      onPage(tabs[i], page, *this);
      std::string file = PictureName(pictureName, i + 1, tabs[i]);
      written = platform::testing::SnapshotWindow(sheet, (folder / file).string()) && written;
      titles.push_back(Utf8(tabs[i]));
      pictures.push_back(file);
    }
    qxtest::Press(sheet, IDOK);
  }
  // Chooses entry `index` of the drop-down list `id` of a plug-in page as a person does (never the
  // last entry "More...", which opens the list's pop-up) and notes what the list then shows.
  void ChooseInList(HWND page, int id, const char* label, int index) {
    HWND list = GetDlgItem(page, id);
    int count = list ? static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0)) : 0;
    WCHAR last[256] = {};
    if (count > 0) SendMessageW(list, CB_GETLBTEXT, count - 1, reinterpret_cast<LPARAM>(last));
    if (count > 0 && std::u16string(last) == u"More...") --count;
    if (count <= 0) {
      chosen.push_back(std::string(label) + ": (no such list)");
      return;
    }
    index = std::min(index, count - 1);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    WCHAR text[256] = {};
    int at = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
    if (at >= 0) SendMessageW(list, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
    chosen.push_back(std::string(label) + ": " + Utf8(text));
  }
  // Chooses option `index` of the row `label` on `page` and notes what the row then shows.
  void Choose(HWND page, const std::u16string& label, int index) {
    if (qxtest::ChooseOption(page, label, index))
      chosen.push_back(Utf8(label) + ": " + Utf8(qxtest::OptionText(page, label)));
    else
      chosen.push_back(Utf8(label) + ": (no such row)");
  }
};

// The device model the plug-in read into its block of the devmode (printer code, colour mode and
// PDL at offsets 12, 16 and 20).
constexpr DWORD kPrivateDevmodeSize = 6224;
void PrintDeviceModel(const BYTE* block) {
  static const char* const codes[] = {"MODEL_NOT_NEEDED", "QXTAMRO", "QXBELKA", "QXDORNE", "QXFIRLO", "QXGANTE",
                                      "QXHOLMY"};
  static const char* const colors[] = {"INVALID_COLOR_MODE", "MONOCHROME_MODE", "COLOR_MODE"};
  static const char* const pdls[] = {"INVALID_PDL", "PDL_PCL5", "PDL_PCL6", "PDL_PS", "PDL_PCL3", "PDL_QXGL2"};
  DWORD v[3];
  std::memcpy(v, block + 12, sizeof(v));
  auto name = [](const char* const* table, size_t rows, DWORD value) {
    return value < rows ? std::string(table[value]) : std::to_string(value);
  };
  std::printf("  device model read by the plug-in: PDL %s, colour mode %s, printer code %s\n",
              name(pdls, 6, v[2]).c_str(), name(colors, 3, v[1]).c_str(), name(codes, 7, v[0]).c_str());
}

// The public devmode fields a preferences sheet changes, as "name before -> after".
std::vector<std::string> ChangedFields(const DEVMODEW& a, const DEVMODEW& b) {
  std::vector<std::string> changed;
  auto number = [&](const char* name, long x, long y) {
    if (x != y) changed.push_back(std::string(name) + " " + std::to_string(x) + " -> " + std::to_string(y));
  };
  number("dmOrientation", a.dmOrientation, b.dmOrientation);
  number("dmPaperSize", a.dmPaperSize, b.dmPaperSize);
  number("dmDefaultSource", a.dmDefaultSource, b.dmDefaultSource);
  number("dmPrintQuality", a.dmPrintQuality, b.dmPrintQuality);
  number("dmYResolution", a.dmYResolution, b.dmYResolution);
  number("dmColor", a.dmColor, b.dmColor);
  number("dmDuplex", a.dmDuplex, b.dmDuplex);
  number("dmMediaType", long(a.dmMediaType), long(b.dmMediaType));
  std::u16string formA(a.dmFormName, std::char_traits<char16_t>::length(a.dmFormName));
  std::u16string formB(b.dmFormName, std::char_traits<char16_t>::length(b.dmFormName));
  if (formA != formB) changed.push_back("dmFormName \"" + Utf8(formA) + "\" -> \"" + Utf8(formB) + "\"");
  return changed;
}

// The printer's own devmode as GetPrinterW level 8 gives it (empty when it cannot).
std::vector<BYTE> StoredDevmode(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 8, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (!needed || !GetPrinterW(printer, 8, info.data(), needed, &needed)) return {};
  const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_8W*>(info.data())->pDevMode;
  if (!dm) return {};
  const BYTE* bytes = reinterpret_cast<const BYTE*>(dm);
  return std::vector<BYTE>(bytes, bytes + dm->dmSize + dm->dmDriverExtra);
}

// The large-format printer's trees as a person uses them: on the Advanced page the dry time set to
// Manual shows its Change button, which opens the slider (moved one step, OK); on Device Settings
// roll 1 takes the custom width and a width is typed. Pictures of the pages and the slider; what was
// shown is printed. False when a step could not be done.
bool LargeFormatTrees(const std::filesystem::path& folder) {
  const std::u16string printerName = u"QX Large Format Demo";
  std::string why;
  if (!qxtest::InstallPrinter(printerName, qxtest::PrinterModel::LargeFormat, &why)) {
    std::printf("large-format printer: cannot install (%s)\n", why.c_str());
    return false;
  }
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName.c_str()), &printer, &all)) return false;
  DWORD zero = 0;
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&zero), 4);
  std::vector<std::string> shown;
  bool ok = true;
  auto picture = [&](HWND window, const char* file) {
    ok = platform::testing::SnapshotWindow(window, (folder / file).string()) && ok;
    shown.push_back(file);
  };
  platform::testing::SetModalHook([&](HWND window) {
    if (!PropSheet_GetTabControl(window)) {
      // The slider of the Change button: one step towards more, then OK.
      HWND bar = GetDlgItem(window, 731);
      LRESULT at = SendMessageW(bar, TBM_GETPOS, 0, 0);
      SendMessageW(bar, TBM_SETPOS, TRUE, at + 1);
      SendMessageW(window, WM_HSCROLL, 0, reinterpret_cast<LPARAM>(bar));
      picture(window, "large-format-dry-time-slider.png");
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, 0), reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
      return;
    }
    HWND page = qxtest::ShowPage(window, u"Advanced");
    if (page) {
      ok = qxtest::ChooseOption(page, u"Dry Time", 1) && ok;
      picture(window, "large-format-advanced-change-button.png");
      ok = qxtest::PushItemButton(page, u"Dry Time") && ok;
      std::printf("  Advanced: Dry Time %s after the slider\n", Utf8(qxtest::OptionText(page, u"Dry Time")).c_str());
    }
    page = qxtest::ShowPage(window, u"Device Settings");
    if (page) {
      ok = qxtest::ChooseOption(page, u"Width", 3) && qxtest::TypeItemText(page, u"Custom Width", u"20,5") && ok;
      std::printf("  Device Settings: roll 1 Width %s, Custom Width %s\n",
                  Utf8(qxtest::OptionText(page, u"Width")).c_str(),
                  Utf8(qxtest::OptionText(page, u"Custom Width")).c_str());
      SendMessageW(page, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-1200)), 0);
      picture(window, "large-format-device-settings-rolls.png");
    }
    qxtest::Press(window, IDOK);
  });
  std::printf("large-format printer (%s)\n", Utf8(printerName).c_str());
  LONG size = DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0);
  std::vector<BYTE> dm(static_cast<size_t>(size > 0 ? size : 0));
  LONG answer = size > 0 ? DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()),
                                               nullptr, DM_IN_PROMPT | DM_OUT_BUFFER)
                         : -1;
  BOOL properties = PrinterPropertiesW(nullptr, printer);
  platform::testing::SetModalHook(nullptr);
  ClosePrinter(printer);
  std::printf("  answers %s and %s; pictures %s\n", answer == IDOK ? "IDOK" : std::to_string(answer).c_str(),
              properties ? "TRUE" : "FALSE", Joined(shown).c_str());
  return ok && answer == IDOK && properties;
}

// The font installer of the inkjet set up as a PCL 5 printer with soft fonts: printer properties,
// the Device Settings page's font-installer button, the folder C:\Fonts entered, one font added,
// the dialog pictured, OK.
bool FontInstallerPicture(const std::u16string& printerName, const std::filesystem::path& folder) {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName.c_str()), &printer, &all)) return false;
  bool ok = qxtest::AppendToFeatureFile(printer, "*Feature: QXFontInstaller\n{\n    *ConcealFromUI?: TRUE\n"
                                                 "    *DefaultOption: TRUE\n    *Option: TRUE\n    {\n    }\n}\n") &&
            qxtest::EditFeatureFile(printer, "*DefaultOption: PDL_PCL3", "*DefaultOption: PDL_PCL5") &&
            qxtest::EditFeatureFile(printer, "*Option: PDL_PCL3", "*Option: PDL_PCL5\n    {\n    }\n    *Option: PDL_PCL3");
  CreateDirectoryW(u"C:\\Fonts", nullptr);
  auto write = [&](const char16_t* path, const std::vector<uint8_t>& bytes) {
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ok = f != INVALID_HANDLE_VALUE && WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr) && ok;
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  };
  qxtest::PfmFields univers, courier, letter;
  univers.face = "Univers";
  univers.escape = "\x1B(s1p12v1s3b4148T";
  courier.face = "Courier";
  letter.face = "Letter Gothic";
  letter.escape = "\x1B(s0p12h10v0s0b4102T";
  write(u"C:\\Fonts\\univers.pfm", qxtest::BuildPfm(univers));
  write(u"C:\\Fonts\\office.pcm", qxtest::BuildPcm("Office Cartridge", {qxtest::BuildPfm(courier), qxtest::BuildPfm(letter)}));
  std::vector<std::string> added, installed;
  platform::testing::SetModalHook([&](HWND window) {
    if (!PropSheet_GetTabControl(window)) {
      // The font installer (449 Add, 457 folder box, 465 and 466 the lists).
      HWND box = GetDlgItem(window, 457);
      SetFocus(box);
      SetWindowTextW(box, u"C:\\Fonts");
      platform::testing::PressKey(VK_RETURN, box);
      platform::testing::PumpMessages(window);
      SendMessageW(GetDlgItem(window, 465), LB_SETSEL, TRUE, 0);
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(465, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(window, 465)));
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(449, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 449)));
      for (int list : {465, 466}) {
        HWND l = GetDlgItem(window, list);
        for (LRESULT i = 0; i < SendMessageW(l, LB_GETCOUNT, 0, 0); ++i) {
          WCHAR text[100] = {};
          SendMessageW(l, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
          (list == 465 ? added : installed).push_back(Utf8(text));
        }
      }
      ok = platform::testing::SnapshotWindow(window, (folder / "inkjet-font-installer.png").string()) && ok;
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
      return;
    }
    HWND page = qxtest::ShowPage(window, u"Device Settings");
    if (page) SendMessageW(page, WM_COMMAND, MAKEWPARAM(1513, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 1513)));
    qxtest::Press(window, IDCANCEL);
  });
  BOOL shown = PrinterPropertiesW(nullptr, printer);
  platform::testing::SetModalHook(nullptr);
  WCHAR path[300] = {};
  DWORD type = 0, needed = 0;
  GetPrinterDataW(printer, const_cast<LPWSTR>(u"ExternalFontFile"), &type, reinterpret_cast<LPBYTE>(path), 598, &needed);
  ClosePrinter(printer);
  std::printf("font installer (Device Settings, Font Installer...): found in C:\\Fonts %s; marked to install %s\n"
              "  after OK ExternalFontFile = %s; picture inkjet-font-installer.png\n",
              Joined(added).c_str(), Joined(installed).c_str(), Utf8(path).c_str());
  return ok && shown && path[0];
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "prefsdemo: %s (error %lu)\n", what.c_str(), static_cast<unsigned long>(GetLastError()));
  return 1;
}

// Printing preferences and printer properties of one installed printer; false when a step failed.
bool ShowSheets(const std::u16string& name, HANDLE printer, const std::string& prefix,
                const std::filesystem::path& folder, bool expectStored) {
  std::printf("%s\n", Utf8(name).c_str());
  // Printing preferences over the devmode the application got first, as an application opens them.
  LONG size = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(name.c_str()), nullptr, nullptr, 0);
  if (size <= 0) return Fail("DocumentPropertiesW (size)") == 0;
  std::vector<BYTE> before(static_cast<size_t>(size)), after(static_cast<size_t>(size));
  auto* in = reinterpret_cast<DEVMODEW*>(before.data());
  auto* out = reinterpret_cast<DEVMODEW*>(after.data());
  if (DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(name.c_str()), in, nullptr, DM_OUT_BUFFER) != IDOK)
    return Fail("DocumentPropertiesW (defaults)") == 0;
  SheetRun preferences(prefix + "-printing-preferences");
  platform::testing::SetModalHook([&](HWND sheet) {
    preferences.Drive(sheet, folder, [](const std::u16string& title, HWND page, SheetRun& run) {
      // The paper size and the print quality are the Paper/Quality tab's (the Advanced page no longer
      // lists them).
      if (title != u"Paper/Quality") return;
      run.ChooseInList(page, 439, "Paper/Quality size", 2);
      run.ChooseInList(page, 382, "quality", 0);
    });
  });
  LONG answer = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(name.c_str()), out, in,
                                    DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER);
  std::printf("  printing preferences (DocumentPropertiesW, DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER)\n");
  std::printf("    pages %s; chose %s; pressed OK\n", Joined(preferences.titles).c_str(),
              Joined(preferences.chosen).c_str());
  std::vector<std::string> changed = ChangedFields(*in, *out);
  std::printf("    answer %s; changed %s\n", answer == IDOK ? "IDOK" : std::to_string(answer).c_str(),
              changed.empty() ? "nothing" : Joined(changed).c_str());
  PrintDeviceModel(reinterpret_cast<const BYTE*>(out) + out->dmSize + out->dmDriverExtra -
                   static_cast<size_t>(kPrivateDevmodeSize));

  // Printer properties: the installable options on Device Settings, stored with the printer.
  std::vector<BYTE> storedBefore = StoredDevmode(printer);
  SheetRun properties(prefix + "-printer-properties");
  platform::testing::SetModalHook([&](HWND sheet) {
    properties.Drive(sheet, folder, [](const std::u16string& title, HWND page, SheetRun& run) {
      if (title == u"Device Settings") run.Choose(page, u"Optional Tray 2", 1);
    });
  });
  BOOL shown = PrinterPropertiesW(nullptr, printer);
  platform::testing::SetModalHook(nullptr);
  std::vector<BYTE> storedAfter = StoredDevmode(printer);
  std::printf("  printer properties (PrinterPropertiesW)\n");
  std::printf("    pages %s; on Device Settings chose %s; pressed OK\n", Joined(properties.titles).c_str(),
              Joined(properties.chosen).c_str());
  bool stored = !storedAfter.empty() && storedAfter != storedBefore;
  std::printf("    answer %s; %s\n", shown ? "TRUE" : "FALSE",
              stored ? "the printer's devmode was stored (GetPrinterW level 8 gives the new one)"
                     : "the printer's devmode did not change");
  std::printf("  pictures: %s\n           %s\n", Joined(preferences.pictures).c_str(),
              Joined(properties.pictures).c_str());
  return answer == IDOK && shown && (stored || !expectStored) && preferences.written && properties.written;
}

}  // namespace

// What the plug-in's initialisation left and what an application sees of the bins and media.
void ShowInstalledPrinter(const std::u16string& name, HANDLE printer) {
  for (const char16_t* value : {u"InstallDate", u"SerialNumber"}) {
    WCHAR text[260] = {};
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(value), &type, reinterpret_cast<LPBYTE>(text), sizeof(text) - 2,
                        &needed) != ERROR_SUCCESS) {
      std::u16string none = u"(none)";
      std::copy(none.begin(), none.end() + 1, text);
    }
    std::printf("printer data %s: %s\n", Utf8(value).c_str(), Utf8(text).c_str());
  }
  auto names = [&](WORD capability, size_t chars) {
    int count = DeviceCapabilitiesW(name.c_str(), nullptr, capability, nullptr, nullptr);
    std::vector<WCHAR> slots(static_cast<size_t>(count > 0 ? count : 0) * chars + 1);
    count = DeviceCapabilitiesW(name.c_str(), nullptr, capability, slots.data(), nullptr);
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) {
      std::u16string one(slots.data() + size_t(i) * chars, chars);
      std::string quoted(1, '\'');
      quoted += Utf8(one.substr(0, one.find(u'\0')));
      quoted += '\'';
      list.push_back(quoted);
    }
    return Joined(list);
  };
  std::printf("bins an application sees (DC_BINNAMES): %s\n", names(DC_BINNAMES, 24).c_str());
  std::printf("media an application sees (DC_MEDIATYPENAMES): %s\n", names(DC_MEDIATYPENAMES, 64).c_str());
}

// The administrator's configuration: a printer whose driver ships the configuration library with
// the administrator's ".cfg" imports it as the spooler adds the printer; the stores it left are
// listed, and printing preferences open with the administrator's settings and locks (the Advanced
// page as PNG).
constexpr char kAdminDemoConfig[] =
    "Printing/PaperSize=A4\n"
    "Printing/PaperSize@Lock=True\n"
    "Printing/Orientation=Landscape\n"
    "Printing/TextAsBlack=TRUE\n"
    "Printing/TextAsBlack@Lock=True\n"
    "Printing/Watermarks=Draft\n"
    "Physical/DuplexUnit=Installed\n";

void ListAdminStores(HANDLE printer) {
  for (const char16_t* value : {u"DMCStatus", u"DMCExist", u"Stale"}) {
    BYTE data[200] = {};
    DWORD type = 0, needed = 0;
    std::string shown = "(none)";
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(value), &type, data, sizeof(data) - 2, &needed) == ERROR_SUCCESS) {
      DWORD number = 0;
      std::memcpy(&number, data, sizeof(number));
      shown = type == REG_DWORD ? std::to_string(number) : Utf8(reinterpret_cast<const char16_t*>(data));
    }
    std::printf("  %s: %s\n", Utf8(value).c_str(), shown.c_str());
  }
  for (const char16_t* key : {u"DMCDriverData\\Physical", u"DMCDriverData\\Printing\\DevModeItems",
                              u"DMCDriverData\\Printing\\OptItems", u"DMCLockData\\Printing",
                              u"DMCLockData\\Physical"}) {
    DWORD needed = 0, count = 0;
    std::vector<std::string> pairs;
    if (EnumPrinterDataExW(printer, key, nullptr, 0, &needed, &count) == ERROR_MORE_DATA && needed) {
      std::vector<BYTE> buffer(needed);
      if (EnumPrinterDataExW(printer, key, buffer.data(), needed, &needed, &count) == ERROR_SUCCESS) {
        const auto* values = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
          pairs.push_back(Utf8(values[i].pValueName) + "=" + Utf8(reinterpret_cast<const char16_t*>(values[i].pData)));
        }
      }
    }
    std::printf("  %s: %s\n", Utf8(key).c_str(), pairs.empty() ? "(empty)" : Joined(pairs).c_str());
  }
}

int AdministratorConfiguration() {
  const std::u16string name = u"QX Admin Demo";
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, &all)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  auto machine = platform::CurrentMachine();
  platform::MachineProfile before = machine->Profile(), six = before;
  six.dwMajorVersion = 6;
  machine->SetProfile(six);
  std::string why;
  const std::u16string config = qxtest::WriteDriverSourceFile(u"admin.cfg", kAdminDemoConfig);
  qxtest::SetInitializeOnInstall(true);
  const bool installed =
      qxtest::InstallPrinter(name, qxtest::PrinterModel::InkJet, &why, std::vector<std::u16string>{u"cfgbroker.dll", config});
  qxtest::SetInitializeOnInstall(false);
  machine->SetProfile(before);
  if (!installed) return Fail("cannot install: " + why);
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer, &all)) return Fail("OpenPrinterW");
  std::printf("installed %s; its driver ships cfgbroker.DLL and admin.cfg:\n%s", Utf8(name).c_str(), kAdminDemoConfig);
  std::printf("what the import left in the printer's data:\n");
  ListAdminStores(printer);
  // The installation is over: the stores apply from now on (while InstallationComplete reads 0
  // they do not).
  DeletePrinterDataW(printer, const_cast<LPWSTR>(u"InstallationComplete"));

  std::filesystem::path folder = machine->DriveRoot('C') / "Preferences";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  SheetRun preferences("admin-printing-preferences");
  std::string locked;
  platform::testing::SetModalHook([&](HWND sheet) {
    HWND page = qxtest::ShowPage(sheet, u"Advanced");
    if (!page) return;
    for (const char* keyword : {"PaperSize", "Orientation", "TextAsBlack"}) {
      POPTITEM item = platform::testing::CoreDriverTree::PageItem(page, keyword);
      if (!item) continue;
      locked += std::string(locked.empty() ? "" : ", ") + keyword + (item->Flags & OPTIF_DISABLED ? " disabled" : " enabled");
    }
    // The locked item chosen, greyed.
    qxtest::SelectItem(page, u"Print All Text as Black");
    preferences.written = platform::testing::SnapshotWindow(sheet, (folder / "admin-printing-preferences-advanced.png").string());
    qxtest::Press(sheet, IDOK);
  });
  LONG size = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(name.c_str()), nullptr, nullptr, 0);
  std::vector<BYTE> devmode(static_cast<size_t>(size > 0 ? size : 0));
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
  const LONG answer = size > 0 ? DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(name.c_str()), dm, nullptr,
                                                     DM_IN_PROMPT | DM_OUT_BUFFER)
                               : -1;
  platform::testing::SetModalHook(nullptr);
  ClosePrinter(printer);
  if (answer != IDOK) return Fail("printing preferences did not answer IDOK");
  std::printf("printing preferences with the administrator's settings: dmPaperSize %d, dmOrientation %d; items %s\n",
              dm->dmPaperSize, dm->dmOrientation, locked.c_str());
  std::printf("picture: C:\\Preferences\\admin-printing-preferences-advanced.png\n");
  return preferences.written ? 0 : Fail("the picture was not written");
}

// The device query at installation (DeviceQueryDemo.cpp).
int DeviceQueryDemo();
// The Advanced Color Settings and image enhancement dialogs (AdvColorDemo.cpp).
int AdvColorDemo();
// The Output tab after a stapler accessory is chosen (OutputDemo.cpp).
int OutputDemo();
// The inkjet's Color tab and its Color Settings sub-sheet (ColorDemo.cpp).
int ColorDemo();
// The Job Storage tab and the About tab (JobAboutDemo.cpp).
int JobAboutDemo();
// The Finishing tab: four pages per sheet, then a poster with tiles picked (FinishingDemo.cpp).
int FinishingDemo();
// The Print Task Quick Sets on the Paper/Quality tab (QuickSetDemo.cpp).
int QuickSetDemo();
// The Printing Shortcuts tab (ShortcutsDemo.cpp).
int ShortcutsDemo();

// The custom paper size and margins dialogs and the Accounting tab (DialogsDemo.cpp).
int DialogsDemo();
// The Effects tab and Watermark Details (EffectsDemo.cpp).
int EffectsDemo();

int main(int argc, char** argv) {
  // "admin": only the administrator's configuration, "query": only the device query (tools/demo
  // runs each as a step of its own).
  if (argc > 1 && std::string(argv[1]) == "admin") return AdministratorConfiguration();
  if (argc > 1 && std::string(argv[1]) == "query") return DeviceQueryDemo();
  if (argc > 1 && std::string(argv[1]) == "advcolor") return AdvColorDemo();
  if (argc > 1 && std::string(argv[1]) == "output") return OutputDemo();
  if (argc > 1 && std::string(argv[1]) == "color") return ColorDemo();
  if (argc > 1 && std::string(argv[1]) == "jobabout") return JobAboutDemo();
  if (argc > 1 && std::string(argv[1]) == "finishing") return FinishingDemo();
  if (argc > 1 && std::string(argv[1]) == "quickset") return QuickSetDemo();
  if (argc > 1 && std::string(argv[1]) == "dialogs") return DialogsDemo();
  if (argc > 1 && std::string(argv[1]) == "shortcuts") return ShortcutsDemo();
  if (argc > 1 && std::string(argv[1]) == "effects") return EffectsDemo();
  std::u16string name = qxtest::DriverName(qxtest::PrinterModel::InkJet);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // A second run starts from fresh printers, not from what the first one stored.
  for (const std::u16string& printerName : {name, std::u16string(u"QX LaserPro 4300 PS"), std::u16string(u"QX WideFormat 7100"),
                                            std::u16string(u"QX Large Format Demo")}) {
    HANDLE old = nullptr;
    if (OpenPrinterW(const_cast<LPWSTR>(printerName.c_str()), &old, &all)) {
      DeletePrinter(old);
      ClosePrinter(old);
    }
  }
  std::string why;
  qxsim::SimPrinter device;
  qxtest::DeviceIdFields id;
  id.serial = "SIM5200";
  id.vstatus = qxtest::HexStatus("008001", 0, {1, 2});
  // The plug-in initialises the printer as the spooler adds it (as on a system of version 6, where
  // no default devmode is rebuilt through the sheets).
  auto installing = platform::CurrentMachine();
  platform::MachineProfile before = installing->Profile(), six = before;
  six.dwMajorVersion = 6;
  six.dwMinorVersion = 0;
  installing->SetProfile(six);
  qxtest::SetInitializeOnInstall(true);
  bool installed = qxtest::InstallPrinter(name, qxtest::PrinterModel::InkJet, &why, &device, qxtest::DeviceId(id));
  qxtest::SetInitializeOnInstall(false);
  installing->SetProfile(before);
  if (!installed) return Fail("cannot install: " + why);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, &all)) return Fail("OpenPrinterW");
  std::printf("installed %s on the simulated printer through portwatch, drvpanel.dll as the driver's plug-in\n"
              "device ID: %s\n",
              Utf8(name).c_str(), qxtest::DeviceId(id).c_str());
  ShowInstalledPrinter(name, printer);
  // The installer is done with it, and its driver offers maintenance services on the Services page.
  DWORD zero = 0;
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&zero), 4);
  qxtest::AppendToFeatureFile(printer, "*Feature: PSServicesOption\n{\n    *ConcealFromUI?: TRUE\n"
                                       "    *DefaultOption: LaunchClean\n    *Option: LaunchClean\n    {\n    }\n}\n");

  auto machine = platform::CurrentMachine();
  std::filesystem::path folder = machine->DriveRoot('C') / "Preferences";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (!CreateDirectoryW(kPictures, nullptr)) return Fail("cannot create C:\\Preferences");

  bool ok = ShowSheets(name, printer, "inkjet", folder, true);
  ClosePrinter(printer);
  struct Other {
    qxtest::PrinterModel model;
    const char16_t* port;
    const char* prefix;
  };
  for (const Other& other : {Other{qxtest::PrinterModel::Laser, u"LPT2:", "laser"},
                             Other{qxtest::PrinterModel::LargeFormat, u"LPT3:", "large-format"}}) {
    std::u16string otherName = qxtest::DriverName(other.model);
    if (!qxtest::InstallPrinter(otherName, other.model, &why, other.port)) return Fail("cannot install: " + why);
    HANDLE h = nullptr;
    if (!OpenPrinterW(otherName.data(), &h, &all)) return Fail("OpenPrinterW");
    SetPrinterDataW(h, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&zero), 4);
    ok = ShowSheets(otherName, h, other.prefix, folder, false) && ok;
    ClosePrinter(h);
  }
  std::printf("pictures of every page in C:\\Preferences (%s)\n", folder.string().c_str());
  ok = LargeFormatTrees(folder) && ok;
  ok = FontInstallerPicture(name, folder) && ok;
  return ok ? 0 : Fail("a step did not do its work");
}
