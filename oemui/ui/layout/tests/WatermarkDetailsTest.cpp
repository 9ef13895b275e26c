// Watermark Details opened from the Effects tab of the inkjet's printing preferences, driven as a
// person does: typing, renaming, New and Delete, the edits' limits, the picture, OK and Cancel, and
// what reaches the settings and the stored pool.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CEffectsPage.h"
#include "EffectsTestSupport.h"
#include "PrivateDevmode.h"
#include "platform/testing/MemoryFaults.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using namespace EffectsIds;
using namespace fxtest;
using qxtest::Press;
using qxtest::ShowPage;

enum : int { kNames = 203, kNew = 205, kDelete = 207, kMessage = 214, kCustomAngle = 236, kAngle = 238,
             kFontName = 226, kShade = 228, kSize = 230, kStyle = 234, kColor = 243 };

class WatermarkDetails : public EffectsFixture {
 protected:
  // Opens the preferences on the Effects tab, clicks Edit and runs `inDialog` in Watermark Details
  // (which ends it); `afterDialog` runs on the page afterwards; the sheet ends with `button`.
  void Run(std::function<void(HWND dialog, CWaterMarkManager& list)> inDialog, std::vector<BYTE>* out,
           std::function<void(HWND page)> afterDialog = {}, int button = IDOK, std::vector<BYTE> in = {}) {
    CWaterMarkManager* list = nullptr;
    HWND dialogSeen = nullptr;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Effects");
          ASSERT_TRUE(page);
          list = &EffectsOf(page)->m_watermarks;
          Push(page, kEditWatermark);
          if (afterDialog) afterDialog(page);
          Press(sheet, button);
        },
        out, in,
        [&](HWND window) {
          if (!GetDlgItem(window, kNames)) return;  // a message box
          dialogSeen = window;
          inDialog(window, *list);
        });
    EXPECT_TRUE(dialogSeen) << "Watermark Details opened";
  }
  static void Type(HWND dialog, int id, const std::u16string& text) {
    SetWindowTextW(GetDlgItem(dialog, id), text.c_str());
  }
  // Types `text` over the whole field as a person does, key by key.
  static void TypeKeys(HWND dialog, int id, const std::u16string& text) {
    HWND field = GetDlgItem(dialog, id);
    SendMessageW(field, EM_SETSEL, 0, -1);
    platform::testing::TypeText(text, field);
    platform::testing::PumpMessages(dialog);
  }
  static void Leave(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }
  static void End(HWND dialog, int button) { SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }
};

TEST_F(WatermarkDetails, TypingOnNoneMakesAWatermarkThatApplyStores) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  std::vector<std::u16string> names;
  std::u16string chosen, pageChoice;
  bool deleteEnabled = false, deleteAtStart = true;
  Run(
      [&](HWND dialog, CWaterMarkManager& list) {
        EXPECT_EQ(Text(dialog), u"Watermark Details");
        // The page context is a pointer in the pointer-sized user slot.
        auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
        ASSERT_TRUE(context);
        EXPECT_EQ(&static_cast<CEffectsPage*>(context->tab)->m_watermarks, &list);
        EXPECT_EQ(Selected(GetDlgItem(dialog, kNames), true), u" [none]");
        deleteAtStart = IsWindowEnabled(GetDlgItem(dialog, kDelete));
        EXPECT_EQ(Text(GetDlgItem(dialog, kCustomAngle)), u"&Angle") << "a text the module lacks";
        Type(dialog, kMessage, u"Internal");
        names = Entries(GetDlgItem(dialog, kNames), true);
        chosen = Selected(GetDlgItem(dialog, kNames), true);
        deleteEnabled = IsWindowEnabled(GetDlgItem(dialog, kDelete));
        EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, platform::testing::PictureFolder() +
                                                                  "/watermark_details.png"));
        End(dialog, IDOK);
      },
      &out, [&](HWND page) { pageChoice = Selected(GetDlgItem(page, kWatermarks)); });
  EXPECT_FALSE(deleteAtStart);
  EXPECT_EQ(names, (std::vector<std::u16string>{u" [none]", u"Confidential", u"Draft", u"Internal", u"SAMPLE"}));
  EXPECT_EQ(chosen, u"Internal");
  EXPECT_TRUE(deleteEnabled);
  EXPECT_EQ(pageChoice, u"Internal") << "the tab lists and chooses it after OK";
  EXPECT_EQ(FieldText(out, PrivateDevmode::kOffWatermarkName), u"Internal");
  EXPECT_EQ(FieldText(out, PrivateDevmode::kOffWatermarkText), u"Internal");
  // The none entry's values.
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffWatermarkSize), 80u);
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffWatermarkShade), 1u);
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffWatermarkStyle), 0u);
  EXPECT_EQ(Field<DWORD>(out, 1780), 0u);
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffWatermarkOn), 1u);
  // The printer-wide pool holds the new watermark after Apply.
  bool stored = false;
  DWORD needed = 0, count = 0;
  EnumPrinterDataExW(printer_, u"QXPresetRoot\\WatermarkPoolData", nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  ASSERT_EQ(EnumPrinterDataExW(printer_, u"QXPresetRoot\\WatermarkPoolData", buffer.data(), needed, &needed, &count),
            DWORD(ERROR_SUCCESS));
  const auto* values = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (std::u16string(reinterpret_cast<const char16_t*>(values[i].pData)) == u"Internal") stored = true;
  }
  EXPECT_TRUE(stored);
}

// Typing a listed name gives a numbered one; clearing the text takes the item out and gives the
// watermark back its name.
TEST_F(WatermarkDetails, TypingRenamesAndClearingGivesTheNameBack) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  std::vector<std::u16string> afterRename, afterClear;
  std::u16string renamedText, clearedName;
  bool deleteAfterClear = true;
  Run(
      [&](HWND dialog, CWaterMarkManager& list) {
        Choose(dialog, kNames, u"Confidential", true);
        Type(dialog, kMessage, u"Draft");
        afterRename = Entries(GetDlgItem(dialog, kNames), true);
        if (WatermarkEntry* e = list.FindWatermark(u"Draft #2")) renamedText = e->szText;
        Choose(dialog, kNames, u"SAMPLE", true);
        Type(dialog, kMessage, u"");
        afterClear = Entries(GetDlgItem(dialog, kNames), true);
        deleteAfterClear = IsWindowEnabled(GetDlgItem(dialog, kDelete));
        if (list.m_pSelected) clearedName = list.m_pSelected->szName;
        End(dialog, IDCANCEL);
      },
      &out, {}, IDCANCEL);
  EXPECT_EQ(afterRename, (std::vector<std::u16string>{u" [none]", u"Draft", u"Draft #2", u"SAMPLE"}));
  EXPECT_EQ(renamedText, u"Draft");
  EXPECT_EQ(afterClear, (std::vector<std::u16string>{u" [none]", u"Draft", u"Draft #2"}));
  EXPECT_FALSE(deleteAfterClear);
  EXPECT_EQ(clearedName, u"SAMPLE");
}

// New takes the first default name not shown; past 30 entries it says so and adds nothing; Cancel
// takes back only the last new watermark.
TEST_F(WatermarkDetails, NewKeepsTheLimitAndCancelTakesTheLastBack) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  platform::testing::ResetUiScript();
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  std::vector<BYTE> out;
  std::u16string first, second, message;
  int countAt30 = 0, countAfterLimit = 0;
  std::vector<std::u16string> afterCancel;
  Run(
      [&](HWND dialog, CWaterMarkManager&) {
        Push(dialog, kNew);
        first = Selected(GetDlgItem(dialog, kNames), true);
        message = Text(GetDlgItem(dialog, kMessage));
        Push(dialog, kNew);
        second = Selected(GetDlgItem(dialog, kNames), true);
        End(dialog, IDCANCEL);
      },
      &out, [&](HWND page) { afterCancel = Entries(GetDlgItem(page, kWatermarks)); }, IDCANCEL);
  EXPECT_EQ(first, u"Untitled");
  EXPECT_EQ(message, u"Untitled");
  EXPECT_EQ(second, u"Untitled #2");
  EXPECT_EQ(afterCancel, (std::vector<std::u16string>{u" [none]", u"Confidential", u"Draft", u"SAMPLE", u"Untitled"}));

  // 30 entries: New adds the 31st; then the limit message.
  Run(
      [&](HWND dialog, CWaterMarkManager& list) {
        while (list.CountEntries() < 30) {
          WatermarkEntry* e = list.AppendEntry(&list.m_pHead, &list.m_pTail);
          wsprintfW(e->szName, u"Extra %d", list.CountEntries());
          e->dwFlags = WMENTRY_EDITABLE;
        }
        Push(dialog, kNew);
        countAt30 = list.CountEntries();
        Push(dialog, kNew);
        countAfterLimit = list.CountEntries();
        End(dialog, IDCANCEL);
      },
      &out, {}, IDCANCEL);
  EXPECT_EQ(countAt30, 31);
  EXPECT_EQ(countAfterLimit, 31);
  bool limitShown = false;
  for (const auto& c : platform::testing::UiCalls()) {
    if (c.kind == "MessageBox" && c.text.find(u"The maximum number of watermarks") == 0) limitShown = true;
  }
  EXPECT_TRUE(limitShown);
}

// New whose entry cannot be allocated beeps and leaves the dialog as it was: no item, the name free
// again, the none entry selected and typing there still making a watermark of its own.
TEST_F(WatermarkDetails, NewWithoutMemoryForItsEntryChangesNothing) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  struct State {
    std::vector<std::u16string> names;
    std::u16string selected, message;
    int count = 0;
    WatermarkEntry* chosen = nullptr;
    INT newPending = 0, typingCreates = 0;
    bool deleteEnabled = false;
    std::vector<INT> slotsInUse;
    bool operator==(const State&) const = default;
  };
  auto stateOf = [](HWND dialog, CWaterMarkManager& list) {
    State s{Entries(GetDlgItem(dialog, kNames), true), Selected(GetDlgItem(dialog, kNames), true),
            Text(GetDlgItem(dialog, kMessage)), list.CountEntries(), list.m_pSelected, list.m_bNewPending,
            list.m_bTypingCreates, IsWindowEnabled(GetDlgItem(dialog, kDelete)) != FALSE, {}};
    for (const WatermarkNameSlot& slot : list.m_aNameSlots) s.slotsInUse.push_back(slot.bInUse);
    return s;
  };
  State before, after;
  bool refused = false;
  std::vector<std::u16string> typed;
  std::u16string afterRetry;
  platform::testing::ResetUiScript();
  Run(
      [&](HWND dialog, CWaterMarkManager& list) {
        before = stateOf(dialog, list);
        {
          platform::testing::FailMemoryAllocation fail(1, sizeof(WatermarkEntry));
          Push(dialog, kNew);
          refused = fail.Refused();
        }
        after = stateOf(dialog, list);
        WatermarkEntry* none = list.FindWatermark(u" [none]");
        Type(dialog, kMessage, u"Internal");
        typed = Entries(GetDlgItem(dialog, kNames), true);
        EXPECT_EQ(list.FindWatermark(u" [none]"), none) << "the none entry keeps its name";
        EXPECT_NE(list.m_pSelected, none);
        EXPECT_EQ(list.CountEntries(), before.count + 1);
        Choose(dialog, kNames, u" [none]", true);
        Push(dialog, kNew);
        afterRetry = Selected(GetDlgItem(dialog, kNames), true);
        End(dialog, IDCANCEL);
      },
      &out, {}, IDCANCEL);
  EXPECT_TRUE(refused);
  EXPECT_EQ(before.selected, u" [none]");
  EXPECT_TRUE(after == before) << "the dialog as it was";
  EXPECT_EQ(after.names, before.names);
  EXPECT_EQ(after.typingCreates, before.typingCreates);
  EXPECT_EQ(typed, (std::vector<std::u16string>{u" [none]", u"Confidential", u"Draft", u"Internal", u"SAMPLE"}))
      << "typing on none still makes a watermark";
  EXPECT_EQ(afterRetry, u"Untitled") << "the name came back";
  int beeps = 0;
  for (const auto& c : platform::testing::UiCalls()) beeps += c.kind == "Beep" && c.flags == MB_ICONHAND;
  EXPECT_EQ(beeps, 1);
}

// The size edit takes three digits and at most 999, the angle at most 360; a click on the picture
// and OK turn the document.
TEST_F(WatermarkDetails, EditsKeepTheirLimitsAndThePictureTurnsTheDocument) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  int size = 0, size999 = 0, angle = 0, emptySize = 0;
  int colours = 0;
  Run(
      [&](HWND dialog, CWaterMarkManager&) {
        Choose(dialog, kNames, u"Draft", true);
        // The edit takes three characters: the fourth of "1234" never arrives; what arrives stays
        // within 999.
        TypeKeys(dialog, kSize, u"1234");
        size = Number(GetDlgItem(dialog, kSize));
        Type(dialog, kSize, u"999");
        size999 = Number(GetDlgItem(dialog, kSize));
        Type(dialog, kSize, u"");
        Leave(dialog, kSize);
        emptySize = Number(GetDlgItem(dialog, kSize));
        Push(dialog, kCustomAngle);
        Type(dialog, kAngle, u"400");
        angle = Number(GetDlgItem(dialog, kAngle));
        colours = static_cast<int>(SendMessageW(GetDlgItem(dialog, kColor), CB_GETCOUNT, 0, 0));
        Push(dialog, kPreviewPort);
        End(dialog, IDOK);
      },
      &out);
  EXPECT_EQ(size, 123);
  EXPECT_EQ(size999, 999);
  EXPECT_EQ(emptySize, 220) << "an empty size shows the watermark's own";
  EXPECT_EQ(angle, 360);
  EXPECT_EQ(colours, 7) << "a colour printer lists every colour";
  EXPECT_EQ(Field<short>(out, PrivateDevmode::kOffOrientation), 2);
  EXPECT_EQ(FieldText(out, PrivateDevmode::kOffWatermarkName), u"Draft");
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffWatermarkAngle), 360u);
  EXPECT_EQ(Field<DWORD>(out, 1780), 2u);
}

// A monochrome printer lists the grey only.
TEST_F(WatermarkDetails, AMonochromePrinterListsGreyOnly) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> in = WithPrivate<DWORD>(PrivateDevmode::kOffColorMode, 1);
  std::vector<BYTE> out;
  std::vector<std::u16string> colours;
  Run(
      [&](HWND dialog, CWaterMarkManager&) {
        HWND combo = GetDlgItem(dialog, kColor);
        int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
          WCHAR text[64] = {};
          COMBOBOXEXITEMW item{};
          item.mask = CBEIF_TEXT;
          item.iItem = i;
          item.pszText = text;
          item.cchTextMax = 64;
          SendMessageW(combo, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
          colours.push_back(text);
        }
        End(dialog, IDCANCEL);
      },
      &out, {}, IDCANCEL, in);
  EXPECT_EQ(colours, (std::vector<std::u16string>{u"Gray"}));
}

// A restricted user: the printer-wide watermarks are read-only; the user's own is deleted onto
// the list of deletions and none is selected.
TEST_F(WatermarkDetails, PerUserModeKeepsPrinterWatermarksAndNotesDeletions) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  Run([&](HWND dialog, CWaterMarkManager&) { End(dialog, IDOK); }, &out);  // stores the printer-wide pool
  CTabData().EnsureUserStoreGuid(u"Inkjet");
  platform::MachineProfile p = machine_->Profile();
  p.isAdministrator = false;
  p.isRestricted = true;
  machine_.SetProfile(p);
  HANDLE admin = printer_;
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Inkjet"), &printer_, &use));
  platform::testing::ResetUiScript();
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  bool draftDelete = true, draftMessage = true;
  std::u16string deleted, selectedAfter;
  Run(
      [&](HWND dialog, CWaterMarkManager& list) {
        Choose(dialog, kNames, u"Draft", true);
        draftDelete = IsWindowEnabled(GetDlgItem(dialog, kDelete));
        draftMessage = IsWindowEnabled(GetDlgItem(dialog, kMessage));
        Choose(dialog, kNames, u" [none]", true);
        Type(dialog, kMessage, u"Mine");
        Push(dialog, kDelete);
        if (list.m_pDeletionsHead) deleted = list.m_pDeletionsHead->szName;
        selectedAfter = Selected(GetDlgItem(dialog, kNames), true);
        End(dialog, IDCANCEL);
      },
      &out, {}, IDCANCEL);
  ClosePrinter(printer_);
  printer_ = admin;
  EXPECT_FALSE(draftDelete);
  EXPECT_FALSE(draftMessage);
  EXPECT_EQ(deleted, u"Mine");
  EXPECT_EQ(selectedAfter, u" [none]");
}

// The shading chosen for a watermark stays with it when another one is looked at, reaches the
// settings with OK and counts as a change of the tab.
TEST_F(WatermarkDetails, AShadingStaysWithItsWatermark) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  int shown = -1;
  bool applyEnabled = false;
  Run(
      [&](HWND dialog, CWaterMarkManager&) {
        Choose(dialog, kNames, u"Draft", true);
        // The shading levels' texts come from the module (empty without it): the seventh level.
        HWND shade = GetDlgItem(dialog, kShade);
        SendMessageW(shade, CB_SETCURSEL, 6, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kShade, CBN_SELCHANGE), reinterpret_cast<LPARAM>(shade));
        Choose(dialog, kNames, u"SAMPLE", true);
        Choose(dialog, kNames, u"Draft", true);
        shown = static_cast<int>(SendMessageW(GetDlgItem(dialog, kShade), CB_GETCURSEL, 0, 0));
        End(dialog, IDOK);
      },
      &out, [&](HWND page) { applyEnabled = IsWindowEnabled(GetDlgItem(GetParent(page), ID_APPLY_NOW)) != 0; });
  EXPECT_EQ(shown, 6);
  EXPECT_TRUE(applyEnabled);
  EXPECT_EQ(FieldText(out, PrivateDevmode::kOffWatermarkName), u"Draft");
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffWatermarkShade), 6u);
}

}  // namespace
