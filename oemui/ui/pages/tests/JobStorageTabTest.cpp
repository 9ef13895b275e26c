// The Job Storage tab on real printing preferences of the inkjet, driven as a person does: the
// retention modes and what each offers, the PIN, the user and job names through the device's PJL
// encoding, the modes a printer without its hard disk keeps, and what OK stores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CJobStoragePage.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "PrinterFixture.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/PropertySheets.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using qxtest::Press;
using qxtest::ShowPage;

constexpr char16_t kPrinter[] = u"Inkjet";

std::u16string Text(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}
bool Checked(HWND page, int id) { return SendMessageW(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != 0; }
bool Visible(HWND page, int id) {
  HWND w = GetDlgItem(page, id);
  return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE);
}
void Push(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }
// Gives an edit the focus, types into it as its text and leaves it for the Help button.
void Type(HWND page, int id, const std::u16string& text) {
  HWND edit = GetDlgItem(page, id);
  SetFocus(edit);
  SetWindowTextW(edit, text.c_str());
  SetFocus(GetDlgItem(page, 409));
}
std::u16string EditText(HWND page, int id) { return Text(GetDlgItem(page, id)); }

// The message boxes shown since the last reset.
std::vector<std::u16string> MessageBoxes() {
  std::vector<std::u16string> out;
  for (const auto& c : platform::testing::UiCalls()) {
    if (c.kind == "MessageBox") out.push_back(c.text);
  }
  return out;
}

const std::u16string kFilterMessage =
    u"One or more characters entered are not displayable on the control panel, and have been replaced with a '~'";

class JobStorageTab : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    machine_ = new platform::testing::TempMachine();
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(kPrinter, qxtest::PrinterModel::InkJet, &why)) << why;
    // The user's store, as the printer's installation makes it.
    CTabData store;
    ASSERT_EQ(store.EnsureUserStoreGuid(kPrinter), 1);
  }
  static void TearDownTestSuite() {
    delete machine_;
    machine_ = nullptr;
  }
  void SetUp() override {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer_, &defaults));
    platform::testing::ResetUiScript();
  }
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    if (printer_) ClosePrinter(printer_);
    platform::MachineProfile p = (*machine_)->Profile();
    p.userName = u"User";
    p.uiLanguage = 0x0409;
    p.dwMajorVersion = 5;
    p.dwMinorVersion = 1;
    machine_->SetProfile(p);
  }
  void SetProfile(std::function<void(platform::MachineProfile&)> change) {
    platform::MachineProfile p = (*machine_)->Profile();
    change(p);
    machine_->SetProfile(p);
  }
  std::vector<BYTE> DefaultDevmode() {
    LONG size = DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0);
    std::vector<BYTE> dm(static_cast<size_t>(size > 0 ? size : 0));
    DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER);
    return dm;
  }
  static size_t Oem(const std::vector<BYTE>& dm) {
    auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
    return pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize;
  }
  template <typename T>
  static T Field(const std::vector<BYTE>& dm, size_t offset) {
    T v{};
    std::memcpy(&v, dm.data() + Oem(dm) + offset, sizeof(T));
    return v;
  }
  template <typename T>
  static void SetField(std::vector<BYTE>& dm, size_t offset, T v) {
    std::memcpy(dm.data() + Oem(dm) + offset, &v, sizeof(T));
  }
  static std::u16string Name(const std::vector<BYTE>& dm, size_t offset) {
    const auto* text = reinterpret_cast<const char16_t*>(dm.data() + Oem(dm) + offset);
    return std::u16string(text, std::char_traits<char16_t>::length(text));
  }
  // Opens printing preferences over `in` (the printer's devmode when empty) on the Job Storage tab;
  // `drive` runs on the tab. The devmode OK gives back is in `out`.
  LONG OpenTab(std::function<void(HWND sheet, HWND page)> drive, std::vector<BYTE>* out, std::vector<BYTE> in = {}) {
    platform::testing::SetModalHook([drive](HWND sheet) {
      HWND page = ShowPage(sheet, u"Job Storage");
      if (!page) {
        ADD_FAILURE() << "no Job Storage tab";
        Press(sheet, IDCANCEL);
        return;
      }
      drive(sheet, page);
    });
    if (in.empty()) in = DefaultDevmode();
    out->assign(in.size(), 0);
    return DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out->data()),
                               reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  }
  // The printer's devmode with the PJL encoding `option` (0 UTF8, 1 8bitEncoding, 2 7bitEncoding)
  // chosen in the core driver's block, which keeps one option index per feature of the feature file.
  std::vector<BYTE> WithEncoding(int option) {
    std::vector<BYTE> dm = DefaultDevmode();
    std::ifstream gpd(std::string(std::getenv("QX_SOURCE_DIR")) + "/testing/printing/qxinkjet.gpd");
    std::string line;
    int index = 0;
    while (std::getline(gpd, line) && line.rfind("*Feature: QXPJLEncoding", 0) != 0) {
      if (line.rfind("*Feature:", 0) == 0) ++index;
    }
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    WORD value = static_cast<WORD>(option);
    std::memcpy(dm.data() + pub->dmSize + 12 + 2 * index, &value, 2);
    return dm;
  }

  static inline platform::testing::TempMachine* machine_ = nullptr;
  HANDLE printer_ = nullptr;
};

// Private Job, Stored Job, Quick Copy, Stored Job again, Proof and Hold, Off: what each mode offers.
TEST_F(JobStorageTab, EachModeOffersItsGroups) {
  struct Row {
    const char* name;
    int radio;
    bool names, notification, pinEdit, pinChecked, pinCheckEnabled;
  };
  const Row rows[] = {
      {"private job requires a PIN", IDC_RB_PRIVATE_JOB, true, true, true, true, false},
      {"stored job leaves the PIN to the user", IDC_RB_STORED_JOB, true, true, true, true, true},
      {"quick copy clears the PIN", IDC_RB_QUICK_COPY, true, true, false, false, false},
      {"stored job without a PIN disables its edit", IDC_RB_STORED_JOB, true, true, false, false, true},
      {"proof and hold", IDC_RB_PROOF_AND_HOLD, true, true, false, false, false},
      {"off", IDC_RB_OFF, false, false, false, false, false},
  };
  std::vector<BYTE> out;
  OpenTab(
      [&](HWND sheet, HWND page) {
        for (const Row& r : rows) {
          SCOPED_TRACE(r.name);
          Push(page, r.radio);
          for (int radio = IDC_RB_OFF; radio <= IDC_RB_STORED_JOB; ++radio) EXPECT_EQ(Checked(page, radio), radio == r.radio);
          for (int id : {IDC_TXT_USER_NAME, IDC_RB_USER_AUTO, IDC_TXT_JOB_NAME, IDC_RB_JOB_CUSTOM}) {
            EXPECT_EQ(Enabled(page, id), r.names) << id;
          }
          EXPECT_EQ(Enabled(page, IDC_CHK_DISPLAY_JOB_ID), r.notification);
          EXPECT_EQ(Enabled(page, IDC_TXT_PIN), r.pinEdit);
          EXPECT_EQ(Checked(page, IDC_CHK_REQ_PIN), r.pinChecked);
          EXPECT_EQ(Enabled(page, IDC_CHK_REQ_PIN), r.pinCheckEnabled);
          // The existing-name choice goes with the modes that keep a job.
          EXPECT_EQ(Enabled(page, IDC_CBO_SOFT_FWARE), r.radio != IDC_RB_OFF);
        }
        // Off puts the fallback names and a zero PIN back.
        EXPECT_TRUE(Checked(page, IDC_RB_USER_AUTO));
        EXPECT_TRUE(Checked(page, IDC_RB_JOB_AUTO));
        EXPECT_EQ(EditText(page, IDC_TXT_PIN), u"0000");
        EXPECT_EQ(EditText(page, IDC_TXT_USER_NAME), u"USER");
        EXPECT_EQ(EditText(page, IDC_TXT_JOB_NAME), u"<Automatic>");
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_EQ(Field<DWORD>(out, 2956), 0u);
  EXPECT_EQ(Field<DWORD>(out, 1920), 0u);
}

TEST_F(JobStorageTab, PinIsPaddedAndNonDigitsReset) {
  std::vector<BYTE> out;
  OpenTab(
      [&](HWND sheet, HWND page) {
        Push(page, IDC_RB_PRIVATE_JOB);
        Type(page, IDC_TXT_PIN, u"12");
        EXPECT_EQ(EditText(page, IDC_TXT_PIN), u"0012");
        Type(page, IDC_TXT_PIN, u"");
        EXPECT_EQ(EditText(page, IDC_TXT_PIN), u"0000");
        // A pasted text with a non-digit is reset at once, before the edit is left.
        SetFocus(GetDlgItem(page, IDC_TXT_PIN));
        SetWindowTextW(GetDlgItem(page, IDC_TXT_PIN), u"7a");
        EXPECT_EQ(EditText(page, IDC_TXT_PIN), u"0000");
        Type(page, IDC_TXT_PIN, u"345");
        EXPECT_EQ(EditText(page, IDC_TXT_PIN), u"0345");
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_EQ(Field<DWORD>(out, 2956), 2u);
  EXPECT_EQ(Field<DWORD>(out, 1920), 1u);
  EXPECT_EQ(Field<DWORD>(out, 1924), 345u);
}

TEST_F(JobStorageTab, WindowsUserNameIsCutAndUpperCased) {
  SetProfile([](platform::MachineProfile& p) { p.userName = u"averyLongUser_Name"; });
  std::vector<BYTE> out;
  OpenTab(
      [&](HWND sheet, HWND page) {
        Push(page, IDC_RB_PROOF_AND_HOLD);
        EXPECT_EQ(EditText(page, IDC_TXT_USER_NAME), u"AVERYLONGUSER_NA");
        EXPECT_TRUE(Checked(page, IDC_RB_USER_AUTO));
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_EQ(Name(out, 1928), u"AVERYLONGUSER_NA");
  EXPECT_EQ(Field<DWORD>(out, 3036), 0u);
}

// A name typed into the user-name edit through the device's encoding: what is left when the edit is
// left, the radio chosen and the filter's message.
TEST_F(JobStorageTab, NamesPassThroughTheDeviceEncoding) {
  struct Row {
    int encoding;
    std::u16string typed, shown, stored;
    bool custom, message, hints;
  };
  // A name of other than printable ASCII is stored as the Windows user name on a device without
  // UTF-8, even where its 8-bit encoding would carry it.
  const Row rows[] = {
      {0, u"Müller€", u"Müller€", u"Müller€", true, false, false},
      {1, u"Müller€", u"Müller~", u"USER", true, true, true},
      {2, u"Müller€", u"M~ller~", u"M~ller~", true, true, true},
      {2, u"€€", u"USER", u"USER", false, true, true},
      {2, u"Smith", u"Smith", u"Smith", true, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.encoding) + " " + platform::Utf16ToUtf8(r.typed));
    platform::testing::ResetUiScript();
    std::vector<BYTE> out;
    OpenTab(
        [&](HWND sheet, HWND page) {
          Push(page, IDC_RB_PROOF_AND_HOLD);
          EXPECT_EQ(Visible(page, IDC_STAT_JOBID_USER_NAME), r.hints);
          EXPECT_EQ(Visible(page, IDC_STAT_JOBID_JOB_NAME), r.hints);
          Push(page, IDC_RB_USER_CUSTOM);
          Type(page, IDC_TXT_USER_NAME, r.typed);
          EXPECT_EQ(EditText(page, IDC_TXT_USER_NAME), r.shown);
          EXPECT_EQ(Checked(page, IDC_RB_USER_CUSTOM), r.custom);
          EXPECT_EQ(Checked(page, IDC_RB_USER_AUTO), !r.custom);
          Press(sheet, IDOK);
        },
        &out, WithEncoding(r.encoding));
    EXPECT_EQ(MessageBoxes(), r.message ? std::vector<std::u16string>{kFilterMessage} : std::vector<std::u16string>{});
    EXPECT_EQ(Name(out, 1928), r.stored);
    EXPECT_EQ(Field<DWORD>(out, 3036), r.custom ? 1u : 0u);
  }
}

TEST_F(JobStorageTab, JobNameThroughASevenBitEncoding) {
  std::vector<BYTE> out;
  OpenTab(
      [&](HWND sheet, HWND page) {
        Push(page, IDC_RB_PROOF_AND_HOLD);
        Push(page, IDC_RB_JOB_CUSTOM);
        EXPECT_EQ(EditText(page, IDC_TXT_JOB_NAME), u"");
        Type(page, IDC_TXT_JOB_NAME, u"Jöb");
        EXPECT_EQ(EditText(page, IDC_TXT_JOB_NAME), u"J~b");
        EXPECT_TRUE(Checked(page, IDC_RB_JOB_CUSTOM));
        Press(sheet, IDOK);
      },
      &out, WithEncoding(2));
  EXPECT_EQ(MessageBoxes(), std::vector<std::u16string>{kFilterMessage});
  EXPECT_EQ(Name(out, 2442), u"J~b");
  EXPECT_EQ(Field<DWORD>(out, 3040), 1u);
}

// The automatic job name: the Russian text where the device carries it, "<Automatic>" where nothing
// of it would be left or where there is no text.
TEST_F(JobStorageTab, AutomaticJobName) {
  struct Row {
    int encoding;
    LANGID language;
    std::u16string shown;
  } rows[] = {{0, 0x0419, u"Автоматически"}, {2, 0x0419, u"<Automatic>"}, {0, 0x0409, u"<Automatic>"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.encoding);
    SetProfile([&](platform::MachineProfile& p) { p.uiLanguage = r.language; });
    std::vector<BYTE> out;
    OpenTab(
        [&](HWND sheet, HWND page) {
          Push(page, IDC_RB_PROOF_AND_HOLD);
          EXPECT_EQ(EditText(page, IDC_TXT_JOB_NAME), r.shown);
          Press(sheet, IDOK);
        },
        &out, WithEncoding(r.encoding));
    EXPECT_EQ(Name(out, 2442), r.shown.substr(0, 16));
  }
}

// Shift+Tab out of an empty job name goes back to the Custom radio and keeps the edit empty; Tab
// puts the automatic name back.
TEST_F(JobStorageTab, ShiftTabLeavesAnEmptyJobName) {
  std::vector<BYTE> out;
  OpenTab(
      [&](HWND sheet, HWND page) {
        Push(page, IDC_RB_PROOF_AND_HOLD);
        HWND edit = GetDlgItem(page, IDC_TXT_JOB_NAME);
        // Clicking into the edit while Automatic is checked empties it and checks Custom.
        SetFocus(edit);
        EXPECT_EQ(EditText(page, IDC_TXT_JOB_NAME), u"");
        EXPECT_TRUE(Checked(page, IDC_RB_JOB_CUSTOM));
        platform::testing::PressKey(VK_TAB, nullptr, true);
        platform::testing::PumpMessages(sheet);
        EXPECT_NE(GetFocus(), edit);
        EXPECT_EQ(EditText(page, IDC_TXT_JOB_NAME), u"");
        EXPECT_TRUE(Checked(page, IDC_RB_JOB_CUSTOM));
        SetFocus(edit);
        platform::testing::PressKey(VK_TAB, nullptr, false);
        platform::testing::PumpMessages(sheet);
        EXPECT_NE(GetFocus(), edit);
        EXPECT_EQ(EditText(page, IDC_TXT_JOB_NAME), u"<Automatic>");
        EXPECT_TRUE(Checked(page, IDC_RB_JOB_AUTO));
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_EQ(Name(out, 2442), u"<Automatic>");
  EXPECT_EQ(Field<DWORD>(out, 3040), 0u);
}

// Each setting of the tab changed marks the sheet changed, and set back as the devmode has it
// unchanged (the tab opened on Stored Job, the PIN required or not).
TEST_F(JobStorageTab, EachChangeMarksTheSheetAndSettingItBackUnmarks) {
  auto choose = [](int index) {
    return [index](HWND page) {
      HWND list = GetDlgItem(page, IDC_CBO_SOFT_FWARE);
      SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_CBO_SOFT_FWARE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    };
  };
  auto push = [](int id) { return [id](HWND page) { Push(page, id); }; };
  auto type = [](int id, std::u16string text) { return [id, text](HWND page) { Type(page, id, text); }; };
  const struct {
    const char* name;
    DWORD requirePin;
    std::function<void(HWND)> change, back;
    bool ownNames = false;  // the devmode carries the user's own names ALICE and Report
  } rows[] = {
      {"mode", 0, push(IDC_RB_PROOF_AND_HOLD), push(IDC_RB_STORED_JOB)},
      {"PIN required", 0, push(IDC_CHK_REQ_PIN), push(IDC_CHK_REQ_PIN)},
      {"PIN no longer required", 1, push(IDC_CHK_REQ_PIN), push(IDC_CHK_REQ_PIN)},
      {"PIN", 1, type(IDC_TXT_PIN, u"4321"), type(IDC_TXT_PIN, u"1234")},
      {"job ID shown", 0, push(IDC_CHK_DISPLAY_JOB_ID), push(IDC_CHK_DISPLAY_JOB_ID)},
      {"user's own name", 0, push(IDC_RB_USER_CUSTOM), push(IDC_RB_USER_AUTO)},
      {"user name", 0, type(IDC_TXT_USER_NAME, u"ALICE"), type(IDC_TXT_USER_NAME, u"USER")},
      {"job's own name", 0, push(IDC_RB_JOB_CUSTOM), push(IDC_RB_JOB_AUTO)},
      {"job name", 0, type(IDC_TXT_JOB_NAME, u"Report"), type(IDC_TXT_JOB_NAME, u"<Automatic>")},
      {"existing name", 0, choose(0), choose(1)},
      {"another own user name", 0, type(IDC_TXT_USER_NAME, u"BOB"), type(IDC_TXT_USER_NAME, u"ALICE"), true},
      {"another own job name", 0, type(IDC_TXT_JOB_NAME, u"Memo"), type(IDC_TXT_JOB_NAME, u"Report"), true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<BYTE> in = DefaultDevmode(), out;
    SetField<DWORD>(in, 2956, 4);
    SetField<DWORD>(in, 1920, r.requirePin);
    SetField<DWORD>(in, 1924, 1234);
    if (r.ownNames) {
      std::memcpy(in.data() + Oem(in) + 1928, u"ALICE", 12);
      std::memcpy(in.data() + Oem(in) + 2442, u"Report", 14);
      SetField<DWORD>(in, 3036, 1);
      SetField<DWORD>(in, 3040, 1);
    }
    std::vector<bool> marks;
    OpenTab(
        [&](HWND sheet, HWND page) {
          marks.push_back(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != 0);
          r.change(page);
          marks.push_back(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != 0);
          r.back(page);
          marks.push_back(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != 0);
          Press(sheet, IDCANCEL);
        },
        &out, in);
    EXPECT_EQ(marks, (std::vector<bool>{false, true, false}));
  }
}

// Names longer than the 16 characters the device keeps, set by a program into the edits (which keep
// such a text whole) or stored in the working copy with the tab never shown: OK keeps 16
// characters of each, and never half of a character written as two units. Without job storage
// the user name still comes back, as short.
TEST_F(JobStorageTab, NamesAreCutTo16CharactersAtApply) {
  enum Via { kEdits, kWorkingCopy, kWorkingCopyWithoutJobStorage };
  const struct {
    size_t length;         // units of the name
    Via via;
    const char16_t* tail;  // the name's last units instead of letters (the edits take no surrogates)
    size_t kept;
  } rows[] = {
      {15, kEdits, nullptr, 15},
      {16, kEdits, nullptr, 16},
      {17, kEdits, nullptr, 16},
      {255, kEdits, nullptr, 16},
      {17, kWorkingCopy, nullptr, 16},
      {255, kWorkingCopy, nullptr, 16},
      {17, kWorkingCopy, u"\U0001F5A8", 15},
      {17, kWorkingCopy, u"\U0001F5A8x", 16},
      {255, kWorkingCopyWithoutJobStorage, nullptr, 16},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.length) + " units via " + std::to_string(r.via));
    std::u16string user, job;
    for (size_t i = 0; i < r.length; ++i) {
      user += static_cast<char16_t>(u'A' + i % 26);
      job += static_cast<char16_t>(u'a' + i % 26);
    }
    if (r.tail) {
      const std::u16string tail = r.tail;
      user.replace(user.size() - tail.size(), tail.size(), tail);
      job.replace(job.size() - tail.size(), tail.size(), tail);
    }
    std::vector<BYTE> in = WithEncoding(0), out;
    if (r.via == kEdits) {
      OpenTab(
          [&](HWND sheet, HWND page) {
            Push(page, IDC_RB_PROOF_AND_HOLD);
            Push(page, IDC_RB_USER_CUSTOM);
            SetWindowTextW(GetDlgItem(page, IDC_TXT_USER_NAME), user.c_str());
            Push(page, IDC_RB_JOB_CUSTOM);
            SetWindowTextW(GetDlgItem(page, IDC_TXT_JOB_NAME), job.c_str());
            Press(sheet, IDOK);
          },
          &out, in);
    } else {
      if (r.via == kWorkingCopyWithoutJobStorage) {
        SetField<DWORD>(in, PrivateDevmode::kOffJobStorageOn, 0);
        SetField<DWORD>(in, PrivateDevmode::kOffJobRetentionInstalled, 0);
      }
      platform::testing::SetModalHook([&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Paper/Quality");
        auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
        ASSERT_TRUE(context && context->featureModel);
        BYTE* work = context->featureModel->m_workingDevmode;
        for (const auto& [offset, name] : {std::pair{PrivateDevmode::kOffJobUserName, &user},
                                           std::pair{PrivateDevmode::kOffJobName, &job}}) {
          std::memset(work + offset, 0, 257 * 2);
          std::memcpy(work + offset, name->data(), name->size() * 2);
        }
        Press(sheet, IDOK);
      });
      out.assign(in.size(), 0);
      DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                          reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    }
    EXPECT_EQ(Name(out, 1928), user.substr(0, r.kept));
    if (r.via != kWorkingCopyWithoutJobStorage) {
      EXPECT_EQ(Name(out, 2442), job.substr(0, r.kept));
    }
  }
}

// A model without PIN printing (device code 4): no PIN group, and mode clicks leave the PIN switch.
TEST_F(JobStorageTab, ModelWithoutPinPrintingHidesThePin) {
  std::vector<BYTE> in = DefaultDevmode();
  SetField<DWORD>(in, 12, 4);
  SetField<DWORD>(in, 2956, 4);
  SetField<DWORD>(in, 1920, 1);
  std::vector<BYTE> out;
  OpenTab(
      [&](HWND sheet, HWND page) {
        for (int id : {IDC_TXT_PIN, IDC_GB_PIN, IDC_STA_PIN_NUM}) EXPECT_FALSE(Visible(page, id)) << id;
        Push(page, IDC_RB_PROOF_AND_HOLD);
        for (int id : {IDC_TXT_PIN, IDC_GB_PIN, IDC_STA_PIN_NUM}) EXPECT_FALSE(Visible(page, id)) << id;
        Press(sheet, IDOK);
      },
      &out, in);
  EXPECT_EQ(Field<DWORD>(out, 2956), 1u);
  EXPECT_EQ(Field<DWORD>(out, 1920), 1u);
}

// Every setting of the tab as OK stores it, the per-user display switch, and the tab reopened.
TEST_F(JobStorageTab, OkStoresTheSettings) {
  std::vector<BYTE> out;
  OpenTab(
      [&](HWND sheet, HWND page) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
        Push(page, IDC_RB_STORED_JOB);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
        Push(page, IDC_CHK_REQ_PIN);
        EXPECT_TRUE(Enabled(page, IDC_TXT_PIN));
        Type(page, IDC_TXT_PIN, u"4321");
        Push(page, IDC_RB_USER_CUSTOM);
        Type(page, IDC_TXT_USER_NAME, u"ALICE");
        Push(page, IDC_RB_JOB_CUSTOM);
        // A person types no more than the 16 characters the device keeps.
        platform::testing::TypeText(u"Quarterly report 2026");
        platform::testing::PumpMessages(sheet);
        EXPECT_EQ(EditText(page, IDC_TXT_JOB_NAME), u"Quarterly report");
        // The job ID is shown by default; the user turns it off.
        EXPECT_TRUE(Checked(page, IDC_CHK_DISPLAY_JOB_ID));
        Push(page, IDC_CHK_DISPLAY_JOB_ID);
        HWND exists = GetDlgItem(page, IDC_CBO_SOFT_FWARE);
        SendMessageW(exists, CB_SETCURSEL, 1, 0);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_CBO_SOFT_FWARE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(exists));
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/job_storage.png"));
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_EQ(Field<DWORD>(out, 2956), 4u);
  EXPECT_EQ(Field<DWORD>(out, 1920), 1u);
  EXPECT_EQ(Field<DWORD>(out, 1924), 4321u);
  EXPECT_EQ(Name(out, 1928), u"ALICE");
  EXPECT_EQ(Field<DWORD>(out, 3036), 1u);
  EXPECT_EQ(Name(out, 2442), u"Quarterly report");
  EXPECT_EQ(Field<DWORD>(out, 3040), 1u);
  EXPECT_EQ(Field<DWORD>(out, 3044), 0u);
  EXPECT_EQ(Field<DWORD>(out, 3056), 1u);
  EXPECT_EQ(Field<DWORD>(out, 5504), 173u) << "the sheet starts on this tab next time";
  // The display switch is the user's, for the print-time dialog.
  WCHAR guid[260] = {};
  DWORD type = 0, size = 0;
  ASSERT_EQ(GetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", &type, reinterpret_cast<LPBYTE>(guid),
                              sizeof guid - 2, &size),
            DWORD(ERROR_SUCCESS));
  BYTE show = 1;
  DWORD showSize = 1;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, (std::u16string(u"Software\\Corvane\\") + guid).c_str(),
                         u"ShowJobStorageDlg", RRF_RT_ANY, nullptr, &show, &showSize),
            ERROR_SUCCESS);
  EXPECT_EQ(show, 0);
  // Reopened, the tab shows what was stored and counts as unchanged.
  std::vector<BYTE> again;
  OpenTab(
      [&](HWND sheet, HWND page) {
        EXPECT_TRUE(Checked(page, IDC_RB_STORED_JOB));
        EXPECT_TRUE(Checked(page, IDC_CHK_REQ_PIN));
        EXPECT_EQ(EditText(page, IDC_TXT_PIN), u"4321");
        EXPECT_EQ(EditText(page, IDC_TXT_USER_NAME), u"ALICE");
        EXPECT_EQ(EditText(page, IDC_TXT_JOB_NAME), u"Quarterly report");
        EXPECT_FALSE(Checked(page, IDC_CHK_DISPLAY_JOB_ID));
        EXPECT_EQ(SendMessageW(GetDlgItem(page, IDC_CBO_SOFT_FWARE), CB_GETCURSEL, 0, 0), 1);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)));
        Press(sheet, IDCANCEL);
      },
      &again, out);
}

// Without the printer's hard disk the inkjet keeps Off and Private Job: the others are removed and
// Private Job takes Proof and Hold's place. A stored mode whose radio went is stored as the first
// mode that remains, as the tab shows it.
TEST_F(JobStorageTab, ModesTheDiskDoesNotAllowAreRemoved) {
  platform::testing::SetModalHook([](HWND sheet) {
    HWND settings = ShowPage(sheet, u"Device Settings");
    ASSERT_TRUE(settings);
    EXPECT_TRUE(qxtest::ChooseOption(settings, u"Printer Hard Disk", 0));
    Press(sheet, IDOK);
  });
  ASSERT_TRUE(PrinterPropertiesW(nullptr, printer_));
  struct Row {
    const char* name;
    DWORD stored, kept;
  } rows[] = {{"proof and hold was removed", 1, 0}, {"stored job was removed", 4, 0}, {"private job remains", 2, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<BYTE> in = DefaultDevmode();
    SetField<DWORD>(in, 2956, r.stored);
    std::vector<BYTE> out;
    OpenTab(
        [&](HWND sheet, HWND page) {
          for (int id : {IDC_RB_PROOF_AND_HOLD, IDC_RB_QUICK_COPY, IDC_RB_STORED_JOB}) EXPECT_FALSE(GetDlgItem(page, id));
          EXPECT_EQ(Checked(page, IDC_RB_OFF), r.kept == 0);
          EXPECT_EQ(Checked(page, IDC_RB_PRIVATE_JOB), r.kept == 2);
          RECT off{}, priv{};
          GetWindowRect(GetDlgItem(page, IDC_RB_OFF), &off);
          GetWindowRect(GetDlgItem(page, IDC_RB_PRIVATE_JOB), &priv);
          EXPECT_EQ(priv.left, off.left);
          RECT step{0, 0, 0, 14};
          MapDialogRect(page, &step);
          EXPECT_EQ(priv.top - off.top, step.bottom) << "the second place";
          if (r.stored == 2) {
            EXPECT_TRUE(platform::testing::SnapshotWindow(
                sheet, platform::testing::PictureFolder() + "/job_storage_removed_modes.png"));
          }
          Press(sheet, IDOK);
        },
        &out, in);
    EXPECT_EQ(Field<DWORD>(out, 2956), r.kept);
  }
  // Stored Job needs Quick Copy: offered without the disk while Quick Copy is not, it goes too.
  const std::string last = "*Option: JRHDProof\n    {\n        *Name: \"JRHDProof\"\n    }\n}\n\n*Feature: OutputBin";
  const std::string more = "*Option: JRHDProof\n    {\n        *Name: \"JRHDProof\"\n    }\n"
                           "    *Option: JRHDNone\n    {\n    }\n    *Option: JRHDStore\n    {\n    }\n}\n\n"
                           "*Feature: OutputBin";
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, last, more));
  std::vector<BYTE> out;
  OpenTab(
      [&](HWND sheet, HWND page) {
        EXPECT_FALSE(GetDlgItem(page, IDC_RB_STORED_JOB));
        EXPECT_TRUE(GetDlgItem(page, IDC_RB_PRIVATE_JOB));
        Press(sheet, IDCANCEL);
      },
      &out);
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, more, last));
  platform::testing::SetModalHook([](HWND sheet) {
    EXPECT_TRUE(qxtest::ChooseOption(ShowPage(sheet, u"Device Settings"), u"Printer Hard Disk", 1));
    Press(sheet, IDOK);
  });
  ASSERT_TRUE(PrinterPropertiesW(nullptr, printer_));
}

// PostScript on a system before NT 5.1 cannot tell the job ID: the notification group is hidden.
TEST_F(JobStorageTab, PostScriptBeforeNt51HidesNotification) {
  struct Row {
    DWORD pdl, major, minor;
    bool shown;
  } rows[] = {{3, 5, 0, false}, {3, 5, 1, true}, {3, 6, 0, true}, {0, 5, 0, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.pdl) + " " + std::to_string(r.major) + "." + std::to_string(r.minor));
    SetProfile([&](platform::MachineProfile& p) {
      p.dwMajorVersion = r.major;
      p.dwMinorVersion = r.minor;
    });
    std::vector<BYTE> in = DefaultDevmode();
    SetField<DWORD>(in, 20, r.pdl);
    // The inkjet has no PostScript memory feature: the memory job storage needs comes with the devmode.
    SetField<DWORD>(in, 3028, 512);
    std::vector<BYTE> out;
    OpenTab(
        [&](HWND sheet, HWND page) {
          EXPECT_EQ(Visible(page, IDC_GB_JOB_NOTIFICATION), r.shown);
          EXPECT_EQ(Visible(page, IDC_CHK_DISPLAY_JOB_ID), r.shown);
          Press(sheet, IDCANCEL);
        },
        &out, in);
  }
}

// Help on a control: its topic through the help table of the tab's 33 pairs.
TEST_F(JobStorageTab, HelpTable) {
  std::vector<BYTE> out;
  HWND pin = nullptr;
  OpenTab(
      [&](HWND sheet, HWND page) {
        pin = GetDlgItem(page, IDC_CHK_REQ_PIN);
        HELPINFO info{};
        info.cbSize = sizeof(info);
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = IDC_CHK_REQ_PIN;
        info.hItemHandle = pin;
        SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        Press(sheet, IDCANCEL);
      },
      &out);
  std::vector<platform::testing::UiCall> calls;
  for (const auto& c : platform::testing::UiCalls()) {
    if (c.kind == "HtmlHelp") calls.push_back(c);
  }
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].owner, pin);
  EXPECT_EQ(calls[0].flags, UINT(HH_TP_HELP_WM_HELP));
  const std::u16string n = u"4294967295";
  EXPECT_EQ(calls[0].detail,
            u"319=15125;320=15124;321=15126;322=15127;323=15128;330=15253;332=15215;334=15218;336=15410;478=15213;"
            u"479=15214;480=15216;481=15217;487=15219;486=" + n + u";482=" + n + u";484=" + n + u";486=" + n +
            u";488=" + n + u";315=" + n + u";513=" + n + u";338=" + n + u";344=" + n + u";346=" + n + u";342=" + n +
            u";409=15054;485=15208;489=15209;490=15210;483=" + n + u";705=15467;704=15467;111=" + n);
}

}  // namespace
