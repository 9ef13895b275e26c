// The Effects tab's tests: a printer of a model on a fresh machine, printing preferences opened
// over a devmode with a hook for the sheet and one for the dialogs it opens, and the devmode's
// fields by offset.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CUIPlugin.h"
#include "DrvpanelTestSupport.h"
#include "PrinterFixture.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace fxtest {

// Reads controls of a running sheet through plain window messages, reaches a page's feature model
// and tab object through the TabPageContext pointer each page keeps in its DWLP_USER slot, and
// builds devmodes for the sheet. EffectsFixture installs a printer on a TempMachine and opens a
// full-access handle to it. Its Open runs DocumentPropertiesW with a prompt while a modal hook
// hands the first modal window to the test's sheet driver and every later one to its dialog
// handler. Devmode fields are addressed by PrivateDevmode offsets counted from the private block,
// which is found at the end of the driver-extra area. Install must run before any call that uses
// printer_.
inline std::u16string Text(HWND window) {
  WCHAR text[512] = {};
  // At most 511 characters plus the terminator are read; GetWindowTextW cuts longer text.
  GetWindowTextW(window, text, 512);
  return text;
}
// Reads every row of a combo box, or of a list box when listBox is set, in row order; each row
// goes through a 256-character buffer, so rows must stay shorter than that.
inline std::vector<std::u16string> Entries(HWND list, bool listBox = false) {
  std::vector<std::u16string> out;
  int n = static_cast<int>(SendMessageW(list, listBox ? LB_GETCOUNT : CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    SendMessageW(list, listBox ? LB_GETTEXT : CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}
inline std::u16string Selected(HWND list, bool listBox = false) {
  // With no selection the index is negative (CB_ERR or LB_ERR) and the still-empty buffer is
  // returned.
  int at = static_cast<int>(SendMessageW(list, listBox ? LB_GETCURSEL : CB_GETCURSEL, 0, 0));
  WCHAR text[256] = {};
  if (at >= 0) SendMessageW(list, listBox ? LB_GETTEXT : CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
  return text;
}
inline bool Checked(HWND w) { return SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED; }
inline bool Visible(HWND w) { return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE); }
// Parses the leading decimal digits only and stops at the first other character: "42 mm" gives 42,
// while "-3", " 7" or empty text gives 0.
inline int Number(HWND edit) {
  WCHAR text[16] = {};
  GetWindowTextW(edit, text, 16);
  int v = 0;
  for (const WCHAR* p = text; *p >= u'0' && *p <= u'9'; ++p) v = v * 10 + (*p - u'0');
  return v;
}
// Chooses an entry of a drop-down list (or list box) as a person does.
inline void Choose(HWND dialog, int id, const std::u16string& text, bool listBox = false) {
  HWND list = GetDlgItem(dialog, id);
  // Searches the whole list from the start (-1) for a whole-string match; the match ignores case,
  // as these messages do.
  LRESULT at = SendMessageW(list, listBox ? LB_FINDSTRINGEXACT : CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(text.c_str()));
  // LB_ERR and CB_ERR are both -1, so one check serves either control; a failed ASSERT returns
  // from this function before anything is selected.
  ASSERT_NE(at, CB_ERR) << "no entry " << std::string(text.begin(), text.end());
  SendMessageW(list, listBox ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  // Setting the selection by message does not notify the parent, so the selection-change command
  // is sent by hand to make the dialog react as it would to a click.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, listBox ? LBN_SELCHANGE : CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
}
// BM_CLICK makes the button send BN_CLICKED to its dialog as a real click would, and auto check
// boxes change state on the way.
inline void Push(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
// A field of the feature model's working copy behind the page.
template <typename T>
T WorkField(HWND page, size_t offset) {
  // With no context, or a context without a feature model, a zero-initialised T comes back; the
  // offset counts from the start of m_workingDevmode, not from a whole devmode as
  // EffectsFixture::Field's does.
  auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
  T v{};
  if (context && context->featureModel) std::memcpy(&v, context->featureModel->m_workingDevmode + offset, sizeof(T));
  return v;
}
// The selection of the core driver's item of a feature (-1 without one), and a selection made as
// another tab makes it.
inline int ItemSel(HWND page, const char16_t* feature) {
  auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
  POPTITEM item = nullptr;
  // A nonzero return from the lookup and a null item both mean the feature has no item.
  if (!context || context->featureModel->FindOptItemByKeyword(context->featureModel->m_param, feature, &item) != 0 ||
      !item) {
    return -1;
  }
  return static_cast<int>(item->Sel);
}
inline bool SelectFeature(HWND page, const char16_t* feature, int index) {
  auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
  // Only a 0 return from SelectOptionByIndex counts as success; OEMCUIP_DOCPROP marks the
  // selection as a document-property change.
  return context &&
         context->featureModel->SelectOptionByIndex(context->featureModel->m_param, feature, index, OEMCUIP_DOCPROP) == 0;
}
// The current option keyword of a feature ("" when it cannot be read).
inline std::u16string Option(HWND page, const char16_t* feature) {
  auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
  WCHAR* option = nullptr;
  if (!context || context->featureModel->GetFeatureOption(context->featureModel->m_param, feature, &option) != 0 ||
      !option) {
    return u"";
  }
  // The caller of GetFeatureOption owns the returned string, so it is copied before LocalFree
  // releases it.
  std::u16string out = option;
  LocalFree(option);
  return out;
}
inline CEffectsPage* EffectsOf(HWND page) {
  auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
  // The cast holds only when the page behind this window is the Effects tab.
  return context ? static_cast<CEffectsPage*>(context->tab) : nullptr;
}

// One recorded help call: the owner window, the command taken from the call's flags, and its
// detail text.
struct HelpCall {
  HWND owner;
  UINT command;
  std::u16string pairs;
};
// Keeps, in recorded order, the UI calls whose kind matches the given one exactly.
inline std::vector<HelpCall> HelpCalls(const std::string& kind) {
  std::vector<HelpCall> out;
  for (const auto& c : platform::testing::UiCalls()) {
    if (c.kind == kind) out.push_back({c.owner, c.flags, c.detail});
  }
  return out;
}

class EffectsFixture : public ::testing::Test {
 protected:
  void Install(qxtest::PrinterModel model, const std::u16string& name = u"Printer", LANGID language = 0x0409,
               bool administrator = true) {
    // The machine runs as administrator while the printer is installed, opened with full access
    // and given its print processor; a non-administrator, restricted profile is applied only at
    // the very end.
    platform::MachineProfile p = machine_->Profile();
    p.uiLanguage = language;
    p.isAdministrator = true;
    machine_.SetProfile(p);
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(name, model, &why)) << why;
    // Install may run several times in one test; the earlier printer's handle is closed before the
    // new one replaces it.
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer_, &defaults));
    UseDriverPrintProcessor();
    if (!administrator) {
      p.isAdministrator = false;
      p.isRestricted = true;
      machine_.SetProfile(p);
    }
  }
  // The driver's own print processor with the spooler's EMF features: the full interface (UI kind
  // 3) with the Effects tab.
  void UseDriverPrintProcessor() {
    ASSERT_TRUE(qxtest::UseDriverPrintProcessor(printer_));
  }
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    if (printer_) ClosePrinter(printer_);
  }
  std::vector<BYTE> DefaultDevmode() {
    // The first call, with no output buffer and mode 0, returns the size needed; a failure returns
    // zero or less and so gives an empty buffer.
    LONG size = DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0);
    std::vector<BYTE> dm(static_cast<size_t>(size > 0 ? size : 0));
    DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER);
    return dm;
  }
  // Opens printing preferences over `in` (the printer's devmode when empty); `drive` runs on the
  // sheet, `dialog` on every dialog or message box opened from it.
  LONG Open(std::function<void(HWND)> drive, std::vector<BYTE>* out, std::vector<BYTE> in = {},
            std::function<void(HWND)> dialog = {}) {
    bool sheetSeen = false;
    // The hook sees modal windows in order: the first is the sheet and goes to drive, every later
    // one goes to dialog, or is left alone when there is none. sheetSeen is captured by reference,
    // so the hook is cleared before this function returns.
    platform::testing::SetModalHook([&](HWND window) {
      // A failed assertion inside leaves the window open: it is cancelled so that the test ends.
      if (!sheetSeen) {
        sheetSeen = true;
        drive(window);
        if (::testing::Test::HasFatalFailure()) qxtest::Press(window, IDCANCEL);
      } else if (dialog) {
        dialog(window);
        if (::testing::Test::HasFatalFailure()) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
      }
    });
    std::vector<BYTE> base = DefaultDevmode();
    // The output buffer is sized like the printer's default devmode and zero-filled before the
    // sheet writes into it.
    out->assign(base.size(), 0);
    // Without an input devmode the sheet starts from the printer's own; with one it is passed as
    // the input buffer. On success the result is the sheet's answer, IDOK or IDCANCEL.
    LONG result =
        in.empty() ? DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out->data()), nullptr,
                                         DM_IN_PROMPT | DM_OUT_BUFFER)
                   : DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out->data()),
                                         reinterpret_cast<DEVMODEW*>(in.data()),
                                         DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    platform::testing::SetModalHook(nullptr);
    return result;
  }
  static size_t PrivateAt(const std::vector<BYTE>& dm) {
    auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
    // The private block is the last kSize bytes of the driver-extra area, which follows the dmSize
    // public bytes: dmSize 220, dmDriverExtra 1000 and a kSize of 800 would put it at 420.
    return pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize;
  }
  template <typename T>
  void SetPrivate(std::vector<BYTE>& dm, size_t offset, T value) {
    std::memcpy(dm.data() + PrivateAt(dm) + offset, &value, sizeof(T));
  }
  template <typename T>
  std::vector<BYTE> WithPrivate(size_t offset, T value) {
    std::vector<BYTE> dm = DefaultDevmode();
    SetPrivate(dm, offset, value);
    return dm;
  }
  void SetText(std::vector<BYTE>& dm, size_t offset, const std::u16string& text) {
    // Clears the whole 256-character field, then copies at most 255 characters so that a zero
    // terminator always stays: a 300-character text stores its first 255.
    std::memset(dm.data() + PrivateAt(dm) + offset, 0, 512);
    std::memcpy(dm.data() + PrivateAt(dm) + offset, text.data(), std::min<size_t>(text.size(), 255) * 2);
  }
  template <typename T>
  T Field(const std::vector<BYTE>& dm, size_t offset) {
    T v{};
    // A buffer too small for a devmode and the private block, such as one left by a failed
    // DocumentPropertiesW, reads as a zero-initialised T.
    if (dm.size() < sizeof(DEVMODEW) + PrivateDevmode::kSize) return v;
    std::memcpy(&v, dm.data() + PrivateAt(dm) + offset, sizeof(T));
    return v;
  }
  std::u16string FieldText(const std::vector<BYTE>& dm, size_t offset) {
    WCHAR text[256] = {};
    if (dm.size() < sizeof(DEVMODEW) + PrivateDevmode::kSize) return text;
    // The 510 bytes cover the first 255 characters only, so the last of the 256 zeroed characters
    // ends the string.
    std::memcpy(text, dm.data() + PrivateAt(dm) + offset, 510);
    return text;
  }
  void SetPrinterText(const char16_t* key, const char16_t* name, const std::u16string& text) {
    // The byte count includes the terminator: "abc" is written as 8 bytes.
    SetPrinterDataExW(printer_, key, name, REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                      static_cast<DWORD>((text.size() + 1) * 2));
  }
  void SetDword(const char16_t* name, DWORD value) {
    // Writes a 4-byte REG_DWORD printer data value under that name.
    SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4);
  }
  // The temporary machine whose profile sets the UI language and rights the sheet sees.
  platform::testing::TempMachine machine_;
  // Full-access handle to the installed printer, closed on reinstall and in TearDown.
  HANDLE printer_ = nullptr;
};

}  // namespace fxtest
