// prefsdemo dialogs: the custom paper size dialog, the margins dialog and the Accounting tab as a
// person uses them. The inkjet (its helper XML limiting custom sizes to 3 to 13 inches) gets an
// account ID typed on the Accounting tab and a custom size saved from the Paper/Quality tab's
// Custom... button; the large-format printer gets its margins from the Margins... button. Printed:
// the account ID and the fields the devmode holds after OK, the user forms of the spooler and the
// margin set the driver's QXMarginType shows; every page and dialog is written as PNG into
// C:\Preferences.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CCustomPaperDlg.h"
#include "CMarginsDlg.h"
#include "DialogIds.h"
#include "PrinterFixture.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

// Installs two printers, drives their printing preferences through a modal hook and prints what
// the driver kept. DialogsInstall recreates each printer, and DialogsEditXml narrows the inkjet's
// custom length limits in its helper XML before any sheet opens. DialogsOpen runs
// DocumentPropertiesW with a hook that sends the property sheet to one callback and the custom
// paper or margins dialog to another. The inkjet pass types an account ID and saves a custom size,
// then reads the returned devmode's private block and the spooler's user forms. The large-format
// pass picks a margin set and compares the QXMarginType selection before and after; snapshot names
// collected by both passes are listed at the end.
constexpr char16_t kDialogsInkjet[] = u"QX Dialogs Demo Inkjet";
constexpr char16_t kDialogsLarge[] = u"QX Dialogs Demo Large";

std::string DialogsUtf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// Writes the failed step with the thread's last Win32 error code to stderr and yields 1, so a
// caller can return it directly as the demo's exit code.
int DialogsFail(const std::string& what) {
  std::fprintf(stderr, "prefsdemo dialogs: %s (error %lu)\n", what.c_str(), static_cast<unsigned long>(GetLastError()));
  return 1;
}

// Reads at most 511 characters into a zero-filled buffer, so a null or text-less window gives an
// empty string instead of garbage.
std::u16string DialogsText(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// "dialogs-inkjet-3-accounting.png" for page 3 titled "Accounting".
std::string DialogsPicture(const std::string& prefix, size_t page, const std::u16string& title) {
  // Because the prefix and page number come first, name is never empty and back() always has a
  // character to compare. Upper-case ASCII is lowered and letters and digits are kept. Any other
  // byte, including each byte of a multi-byte UTF-8 character, becomes one '-' unless a '-' is
  // already last. For example, page 2 titled "Paper/Quality" gives
  // "dialogs-inkjet-2-paper-quality.png".
  std::string name = prefix + "-" + std::to_string(page) + "-";
  for (char c : DialogsUtf8(title)) {
    if (c >= 'A' && c <= 'Z') name += char(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
    else if (name.back() != '-') name += '-';
  }
  return name + ".png";
}

// Types into a field of a dialog as a person does (select all, type), then leaves it.
void DialogsType(HWND dialog, int id, const std::u16string& text, int next) {
  HWND field = GetDlgItem(dialog, id);
  SetFocus(field);
  // Selecting the whole content first makes the typed text replace what the field held instead of
  // being inserted into it.
  SendMessageW(field, EM_SETSEL, 0, -1);
  platform::testing::TypeText(text, field);
  platform::testing::PumpMessages(dialog);
  // Moving focus to `next` is what lets the dialog see the field being left; passing 0 keeps focus
  // in the field. Messages are pumped after typing and again after the move, so the dialog handles
  // each step before the next.
  if (next) SetFocus(GetDlgItem(dialog, next));
  platform::testing::PumpMessages(dialog);
}

// A printer of the same name already present is deleted first, so each run starts from a fresh
// install. On an install failure the installer's reason goes to stderr; a failing final open
// returns false with no message. On success *printer holds a full-access handle that the caller
// must close.
bool DialogsInstall(const std::u16string& name, qxtest::PrinterModel model, HANDLE* printer) {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE old = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &old, &all)) {
    DeletePrinter(old);
    ClosePrinter(old);
  }
  std::string why;
  if (!qxtest::InstallPrinter(name, model, &why)) {
    std::fprintf(stderr, "prefsdemo dialogs: cannot install %s: %s\n", DialogsUtf8(name).c_str(), why.c_str());
    return false;
  }
  return OpenPrinterW(const_cast<LPWSTR>(name.c_str()), printer, &all) != 0;
}

// Replaces text of the printer's helper XML; false when it is not there.
bool DialogsEditXml(const std::u16string& printer, const std::u16string& file, const std::string& from,
                    const std::string& to) {
  // Only the first occurrence of `from` is replaced. The file is treated as raw bytes with no
  // encoding conversion and is rewritten whole with CREATE_ALWAYS.
  const std::u16string path = qxtest::PrinterDriverFile(printer, file);
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::string text(GetFileSize(f, nullptr), '\0');
  DWORD moved = 0;
  ReadFile(f, text.data(), static_cast<DWORD>(text.size()), &moved, nullptr);
  CloseHandle(f);
  size_t at = text.find(from);
  // Nothing has been written yet at this point, so a missing `from` leaves the file exactly as it
  // was.
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &moved, nullptr);
  CloseHandle(f);
  return true;
}

// Opens printing preferences; `onSheet` drives the open sheet, then every page is written as PNG
// and OK pressed. The devmode after OK goes to `out`; the answer of DocumentPropertiesW is returned.
LONG DialogsOpen(HANDLE printer, const std::string& prefix, const std::filesystem::path& folder,
                 const std::function<void(HWND)>& onSheet, const std::function<void(HWND)>& onDialog,
                 std::vector<BYTE>* out, std::vector<std::string>* pictures) {
  // The hook sorts each modal window by the controls it contains. A window with a width field is
  // the custom paper dialog and one with the margins radio button is the margins dialog; both go
  // to onDialog. Because onSheet clicks the buttons that open these dialogs, the hook is entered
  // again for the dialog while onSheet is still running.
  platform::testing::SetModalHook([&](HWND window) {
    if (GetDlgItem(window, IDC_TXT_WIDTH) || GetDlgItem(window, IDC_RB_MARGINS)) {
      onDialog(window);
      return;
    }
    // Windows that are neither of the two dialogs nor a sheet with an Apply button are left alone.
    if (!GetDlgItem(window, ID_APPLY_NOW)) return;
    onSheet(window);
    // Once onSheet is done, each tab is shown in order and snapshotted, and only files actually
    // written are recorded. OK then closes the sheet, which ends the prompting DocumentPropertiesW
    // call below.
    auto tabs = qxtest::TabTitles(window);
    for (size_t i = 0; i < tabs.size(); ++i) {
      qxtest::ShowPage(window, tabs[i]);
      std::string file = DialogsPicture(prefix, i + 1, tabs[i]);
      if (platform::testing::SnapshotWindow(window, (folder / file).string())) pictures->push_back(file);
    }
    qxtest::Press(window, IDOK);
  });
  // With fMode 0 and no buffers, DocumentPropertiesW returns only the devmode size. If that size
  // is not positive, the buffer stays empty and -1 is returned without showing the sheet.
  LONG size = DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0);
  out->assign(static_cast<size_t>(size > 0 ? size : 0), 0);
  LONG answer = size > 0 ? DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(out->data()),
                                               nullptr, DM_IN_PROMPT | DM_OUT_BUFFER)
                         : -1;
  // The hook is cleared so that modal windows opened by later steps are not driven by these
  // callbacks.
  platform::testing::SetModalHook(nullptr);
  return answer;
}

}  // namespace

int DialogsDemo() {
  auto machine = platform::CurrentMachine();
  std::filesystem::path folder = machine->DriveRoot('C') / "Preferences";
  std::error_code ec;
  // The error_code overload does not throw; if the folder cannot be made, the snapshots simply
  // fail and are left out of pictures.
  std::filesystem::create_directories(folder, ec);
  std::vector<std::string> pictures;

  // ---- The inkjet: an account ID and a saved custom size ----
  HANDLE inkjet = nullptr;
  if (!DialogsInstall(kDialogsInkjet, qxtest::PrinterModel::InkJet, &inkjet)) return DialogsFail("inkjet");
  // The driver offers consumer custom paper: the Custom... button of the Paper/Quality tab.
  if (!qxtest::AppendToFeatureFile(inkjet, "\n*Feature: QXConsumerCustomPaper\n{\n    *ConcealFromUI?: TRUE\n"
                                           "    *DefaultOption: ON\n    *Option: ON\n    {\n    }\n}\n")) {
    return DialogsFail("the inkjet's feature file");
  }
  // The widths are 3 to 13 inches already; the lengths get the same range.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"min_length.127000<", "min_length.76200<"},
                                 {"max_length.904240<", "max_length.330200<"}}) {
    if (!DialogsEditXml(kDialogsInkjet, u"qxinkjet.xml", from, to)) return DialogsFail("the helper XML's limits");
  }
  std::printf("%s: custom sizes limited to 3 to 13 inches by its helper XML\n", DialogsUtf8(kDialogsInkjet).c_str());
  // These are filled by the callbacks during the sheet and printed only after DocumentPropertiesW
  // returns.
  std::u16string ranges, saveLabel, typedId;
  int dialogs = 0;
  std::vector<BYTE> out;
  LONG answer = DialogsOpen(
      inkjet, "dialogs-inkjet", folder,
      [&](HWND sheet) {
        HWND accounting = qxtest::ShowPage(sheet, u"Accounting");
        if (accounting) {
          HWND edit = GetDlgItem(accounting, 907);
          SetFocus(edit);
          platform::testing::TypeText(u"Dept-42", edit);  // the hyphen is refused
          platform::testing::PumpMessages(sheet);
          // The edit's text is read back after typing so the printout shows what the field
          // actually accepted.
          typedId = DialogsText(edit);
        }
        HWND paper = qxtest::ShowPage(sheet, u"Paper/Quality");
        // This click opens the custom paper dialog inside this callback, so the dialog callback
        // below runs to completion before the pages are snapshotted.
        if (paper) SendMessageW(GetDlgItem(paper, 492), BM_CLICK, 0, 0);
      },
      [&](HWND dialog) {
        ++dialogs;
        ranges = DialogsText(GetDlgItem(dialog, IDC_STA_WIDTH2));
        DialogsType(dialog, IDC_TXT_PAPER_NAME, u"Demo Poster", IDC_TXT_WIDTH);
        DialogsType(dialog, IDC_TXT_WIDTH, u"12", IDC_TXT_LENGTH);
        DialogsType(dialog, IDC_TXT_LENGTH, u"20", IDC_TXT_PAPER_NAME);  // above 13 inches: corrected
        platform::testing::SnapshotWindow(dialog, (folder / "dialogs-custom-paper-inches.png").string());
        // The same entries are snapshotted once in inches and once after switching to millimetres.
        SendMessageW(GetDlgItem(dialog, IDC_RB_MILLIMETERS), BM_CLICK, 0, 0);
        platform::testing::SnapshotWindow(dialog, (folder / "dialogs-custom-paper-millimetres.png").string());
        pictures.push_back("dialogs-custom-paper-inches.png");
        pictures.push_back("dialogs-custom-paper-millimetres.png");
        // The button's label is read before the click, so the printout shows its text as it was
        // before the save.
        saveLabel = DialogsText(GetDlgItem(dialog, IDC_BTN_SAVE));
        SendMessageW(GetDlgItem(dialog, IDC_BTN_SAVE), BM_CLICK, 0, 0);
        SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
      },
      &out, &pictures);
  // Exactly one dialog is expected: zero means the Custom... click opened nothing, and more means
  // the dialog was entered again.
  if (answer != IDOK || dialogs != 1) {
    ClosePrinter(inkjet);
    return DialogsFail("the inkjet's preferences did not run as planned");
  }
  auto* pub = reinterpret_cast<const DEVMODEW*>(out.data());
  // The private block fills the last PrivateDevmode::kSize bytes of the driver-extra area. For
  // example, with dmSize 220, dmDriverExtra 8000 and a block size of 6224, the block starts at
  // byte 1996.
  const BYTE* block = out.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize;
  std::printf("custom paper size dialog: width range %s, the button read \"%s\" before the save\n",
              DialogsUtf8(ranges).c_str(), DialogsUtf8(saveLabel).c_str());
  std::printf("typed \"Dept-42\" into the account ID: the edit shows \"%s\"\n", DialogsUtf8(typedId).c_str());
  // The account ID is read in place as a zero-terminated UTF-16 string inside the private block.
  std::printf("account ID: %s\n", DialogsUtf8(reinterpret_cast<const char16_t*>(block + PrivateDevmode::kOffAccountId)).c_str());
  std::printf("devmode after OK: dmPaperSize %d, dmOrientation %d, dimension unit %u (0 inches)\n", pub->dmPaperSize,
              pub->dmOrientation, *reinterpret_cast<const DWORD*>(block + PrivateDevmode::kOffA4Region));
  DWORD needed = 0, count = 0;
  // The first call only reports the needed byte count in `needed`; the second call fills the
  // buffer sized from it.
  EnumFormsW(inkjet, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> forms(needed);
  if (EnumFormsW(inkjet, 1, forms.data(), needed, &needed, &count)) {
    auto* list = reinterpret_cast<const FORM_INFO_1W*>(forms.data());
    for (DWORD i = 0; i < count; ++i) {
      // Built-in and printer forms are skipped; only forms added by users are listed.
      if (list[i].Flags != FORM_USER) continue;
      std::printf("user form \"%s\": %ld x %ld thousandths of a millimetre, printable {%ld, %ld, %ld, %ld}\n",
                  DialogsUtf8(list[i].pName).c_str(), static_cast<long>(list[i].Size.cx),
                  static_cast<long>(list[i].Size.cy), static_cast<long>(list[i].ImageableArea.left),
                  static_cast<long>(list[i].ImageableArea.top), static_cast<long>(list[i].ImageableArea.right),
                  static_cast<long>(list[i].ImageableArea.bottom));
    }
  }
  ClosePrinter(inkjet);

  // ---- The roll printer: its margins ----
  HANDLE large = nullptr;
  if (!DialogsInstall(kDialogsLarge, qxtest::PrinterModel::LargeFormat, &large)) return DialogsFail("large format");
  std::u16string usage;
  LONG before = -1, after = -1;
  // The counter is reset so that the check after this sheet counts only the margins dialog.
  dialogs = 0;
  answer = DialogsOpen(
      large, "dialogs-large", folder,
      [&](HWND sheet) {
        HWND advanced = qxtest::ShowPage(sheet, u"Advanced");
        // The same option item is read before and after the Margins... click. Since the dialog
        // runs and closes inside that click, `after` shows the selection its OK left. When either
        // page or item is missing, both values stay -1.
        POPTITEM item = advanced ? platform::testing::CoreDriverTree::PageItem(advanced, "QXMarginType") : nullptr;
        before = item ? item->Sel : -1;
        HWND paper = qxtest::ShowPage(sheet, u"Paper/Quality");
        if (paper) SendMessageW(GetDlgItem(paper, 675), BM_CLICK, 0, 0);
        after = item ? item->Sel : -1;
      },
      [&](HWND dialog) {
        ++dialogs;
        SendMessageW(GetDlgItem(dialog, IDC_RB_SMALL_MARGINS), BM_CLICK, 0, 0);
        usage = DialogsText(GetDlgItem(dialog, IDC_STA_USAGE_TEXT));
        platform::testing::SnapshotWindow(dialog, (folder / "dialogs-margins.png").string());
        pictures.push_back("dialogs-margins.png");
        SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
      },
      &out, &pictures);
  ClosePrinter(large);
  if (answer != IDOK || dialogs != 1) return DialogsFail("the large-format printer's preferences did not run as planned");
  static const char* kSets[] = {"Normal", "Extended", "Small", "Oversize"};
  // Selections 0 to 3 index kSets; -1 (no item) or any other value prints "(none)".
  auto setName = [](LONG sel) { return sel >= 0 && sel < 4 ? kSets[sel] : "(none)"; };
  std::printf("margins dialog: Small Margins clicked, usage \"%s\"\n", DialogsUtf8(usage).c_str());
  std::printf("QXMarginType of the driver: %s before the dialog, %s after its OK\n", setName(before), setName(after));
  // Only snapshots that were actually written appear here, in the order they were taken.
  for (const std::string& p : pictures) std::printf("picture: C:\\Preferences\\%s\n", p.c_str());
  return 0;
}
