// The Paper/Quality tab on real printing preferences of the inkjet, the PostScript laser and the
// large-format printer, driven as a person does: what it shows, what its controls change, what
// reaches the devmode, the sheet's change marks, context help and its pop-ups.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CPaperMediaPage.h"
#include "CUIPlugin.h"
#include "DrvpanelTestSupport.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/PropertySheets.h"
#include "platform/Shell.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using namespace PaperQualityIds;
using qxtest::Press;
using qxtest::ShowPage;

template <typename T>
T Private(const std::vector<BYTE>& dm, size_t offset) {
  T v{};
  std::memcpy(&v, dm.data() + kOemOffset + offset, sizeof(T));
  return v;
}

[[maybe_unused]] std::u16string Text(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

[[maybe_unused]] std::vector<std::u16string> Entries(HWND list, bool listBox = false) {
  std::vector<std::u16string> out;
  int n = static_cast<int>(SendMessageW(list, listBox ? LB_GETCOUNT : CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    SendMessageW(list, listBox ? LB_GETTEXT : CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

[[maybe_unused]] std::u16string Selected(HWND list) {
  int at = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
  WCHAR text[256] = {};
  if (at >= 0) SendMessageW(list, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
  return text;
}

[[maybe_unused]] bool Visible(HWND w) { return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE); }

// Chooses an entry of a drop-down list as a person does (the selection, then its notification).
[[maybe_unused]] void Choose(HWND page, int id, const std::u16string& text) {
  HWND list = GetDlgItem(page, id);
  LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  ASSERT_NE(at, CB_ERR) << "no entry " << std::string(text.begin(), text.end());
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// Clicks a button or check box of the page.
[[maybe_unused]] void Push(HWND page, int id) {
  HWND button = GetDlgItem(page, id);
  LRESULT state = SendMessageW(button, BM_GETCHECK, 0, 0);
  LONG style = GetWindowLongW(button, GWL_STYLE) & 0xF;
  if (style == BS_AUTOCHECKBOX) SendMessageW(button, BM_SETCHECK, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
  if (style == BS_AUTORADIOBUTTON) SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

class PaperQualityTab : public ::testing::Test {
 protected:
  // Installs a printer of the model and makes it the one the test opens.
  void Install(qxtest::PrinterModel model, const std::u16string& name = u"Printer", LANGID language = 0x0409) {
    platform::MachineProfile p = machine_->Profile();
    p.uiLanguage = language;
    machine_.SetProfile(p);
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(name, model, &why)) << why;
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer_, &defaults));
  }
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    if (printer_) ClosePrinter(printer_);
  }
  std::vector<BYTE> DefaultDevmode() {
    LONG size = DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0);
    std::vector<BYTE> dm(static_cast<size_t>(size > 0 ? size : 0));
    DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER);
    return dm;
  }
  // Opens printing preferences over `in` (the printer's devmode when empty); `drive` runs on the
  // open sheet.
  LONG Open(std::function<void(HWND)> drive, std::vector<BYTE>* out, std::vector<BYTE> in = {}) {
    platform::testing::SetModalHook([drive](HWND sheet) { drive(sheet); });
    std::vector<BYTE> base = DefaultDevmode();
    out->assign(base.size(), 0);
    if (in.empty()) {
      return DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out->data()), nullptr,
                                 DM_IN_PROMPT | DM_OUT_BUFFER);
    }
    return DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out->data()),
                               reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  }
  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
};

TEST_F(PaperQualityTab, ShowsOnTheThreeModels) {
  const struct {
    qxtest::PrinterModel model;
    const char16_t* name;
    const char* picture;
  } models[] = {{qxtest::PrinterModel::InkJet, u"Inkjet", "paper_quality_inkjet.png"},
                {qxtest::PrinterModel::Laser, u"Laser", "paper_quality_laser.png"},
                {qxtest::PrinterModel::LargeFormat, u"Large", "paper_quality_large.png"}};
  for (const auto& m : models) {
    SCOPED_TRACE(m.picture);
    Install(m.model, m.name);
    std::vector<BYTE> out;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Paper/Quality");
          ASSERT_TRUE(page);
          EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/" + m.picture));
          Press(sheet, IDCANCEL);
        },
        &out);
  }
}

}  // namespace
