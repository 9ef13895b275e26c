// The Color Settings sub-sheet's procedure and item callback, and the colour-matching write of the
// Color tab, on the inkjet's core driver tree: the items and header the sheet hands the common
// property sheet, where a changed choice is stored, what Apply and Cancel leave, and which
// colour-matching features reach the core driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CColorPage.h"
#include "CColorSettingsSheet.h"
#include "CUIPlugin.h"
#include "FeatureModelTestSupport.h"
#include "PrivateDevmode.h"
#include "platform/testing/MemoryFaults.h"

namespace {

// Records what the fake common property sheet was last asked to insert: the insert request, a copy
// of the COMPROPSHEETUI it pointed to, and how many insert calls arrived.
struct Inserted {
  COMPROPSHEETUI ui{};
  INSERTPSUIPAGE_INFO info{};
  int calls = 0;
};
// Global because FakeComPropSheet is a plain callback with no context argument; SetUp and the
// allocation test reset it so counts never carry over.
Inserted g_inserted;

// Answers only CPSFUNC_INSERT_PSUIPAGEW with a non-null lParam2 and returns 0x1234 as the new
// page's handle; any other function gets 0, as if nothing was inserted.
LONG_PTR CALLBACK FakeComPropSheet(HANDLE, UINT function, LPARAM, LPARAM lParam2) {
  if (function != CPSFUNC_INSERT_PSUIPAGEW || !lParam2) return 0;
  ++g_inserted.calls;
  g_inserted.info = *reinterpret_cast<const INSERTPSUIPAGE_INFO*>(lParam2);
  // A shallow copy: pOptItem, pCallerName and the option types still point into the sheet's own
  // blocks, so the test reads and changes the live items until DESTROY frees them.
  g_inserted.ui = *reinterpret_cast<const COMPROPSHEETUI*>(g_inserted.info.dwData1);
  return 0x1234;
}

class ColorSettingsSheetTest : public FeatureModelFixture {
 protected:
  void SetUp() override {
    Install(qxtest::PrinterModel::InkJet);
    Open(OEMCUIP_DOCPROP);
    // The sheet copies this loaded list at INIT; the counts the tests expect (two groups, two
    // settings, five choices) come from the inkjet's feature file.
    ASSERT_TRUE(model_->LoadTintwiseOptions());
    sheet_.cbSize = sizeof(sheet_);
    // The help path the sheet hands out is read from this OEM devmode, which is why the header
    // test compares against Oem() plus kOffHelpPath.
    sheet_.pOEMDM = Oem();
    sheet_.pPublicDM = tree_->Param()->pPublicDM;
    page_.m_sheetParams = &sheet_;
    page_.SetStringModule(strings_);
    // This context is what INIT expects as its lParam; without it INIT fails.
    context_.tab = &page_;
    context_.featureModel = model_.get();
    g_inserted = Inserted{};
  }
  // The model's setting nodes' values, in list order.
  std::vector<LONG> Values() {
    std::vector<LONG> v;
    for (const TintwiseNode* n = model_->m_tintwiseHead; n; n = n->next) {
      // Nodes of any other kind are group headers and are skipped, so on the inkjet the result is
      // {Brightness's Adjust, Contrast's Adjust}, i.e. {0, 1} at start.
      if (n->kind == 2) v.push_back(n->value);
    }
    return v;
  }
  // ColorSettingsSheetProc reads the reason from info, so it must be set before each call.
  LONG_PTR Call(PROPSHEETUI_INFO* info, WORD reason, LPARAM lParam) {
    info->Reason = reason;
    return ColorSettingsSheetProc(info, lParam);
  }
  OEMUIPSPARAM sheet_{};
  CColorPage page_;
  TabPageContext context_;
};

TEST_F(ColorSettingsSheetTest, ItemsHeaderSelectionsAndResult) {
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof(info);
  info.hComPropSheet = reinterpret_cast<HANDLE>(1);
  info.pfnComPropSheet = &FakeComPropSheet;
  // A null info is answered with 0 before any reason is looked at.
  EXPECT_EQ(ColorSettingsSheetProc(nullptr, 0), 0);
  SetLastError(0);
  // INIT without a context fails with -1 and leaves ERROR_INVALID_DATA for the caller.
  EXPECT_EQ(Call(&info, PROPSHEETUI_REASON_INIT, 0), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  // DESTROY after the failed INIT clears whatever that run held, so the next INIT starts from
  // nothing.
  Call(&info, PROPSHEETUI_REASON_DESTROY, 0);

  ASSERT_EQ(Call(&info, PROPSHEETUI_REASON_INIT, reinterpret_cast<LPARAM>(&context_)), 1);
  ASSERT_EQ(g_inserted.calls, 1);
  EXPECT_EQ(g_inserted.info.Type, PSUIPAGEINSERT_PCOMPROPSHEETUI);
  EXPECT_EQ(g_inserted.info.Mode, INSPSUIPAGE_MODE_INDEX);
  const COMPROPSHEETUI& ui = g_inserted.ui;
  EXPECT_EQ(ui.Flags, CPSUIF_UPDATE_PERMISSION | CPSUIF_ICONID_AS_HICON);
  EXPECT_EQ(ui.pDlgPage, CPSUI_PDLGPAGE_TREEVIEWONLY);
  EXPECT_EQ(std::u16string(ui.pCallerName), u"Color Settings");
  EXPECT_EQ(ui.pHelpFile, reinterpret_cast<LPWSTR>(Oem() + PrivateDevmode::kOffHelpPath));
  // Two level-1 group headers, each followed by its one level-2 setting.
  ASSERT_EQ(ui.cOptItem, 4);
  struct Row {
    BYTE level;
    BYTE pubId;
    const char16_t* name;
    LONG sel;
    WORD choices;
  } rows[] = {{1, 101, u"Brightness", 0, 0}, {2, 102, u"Adjust", 0, 2}, {1, 101, u"Contrast", 0, 0},
              {2, 102, u"Adjust", 1, 3}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const OPTITEM& item = ui.pOptItem[i];
    EXPECT_EQ(item.Level, rows[i].level);
    EXPECT_EQ(item.DMPubID, rows[i].pubId);
    EXPECT_EQ(std::u16string(item.pName), rows[i].name);
    // A group header carries no option type and so offers no choices.
    if (rows[i].level == 1) {
      EXPECT_EQ(item.pOptType, nullptr);
      continue;
    }
    EXPECT_EQ(item.Sel, rows[i].sel) << "the node's value";
    EXPECT_EQ(item.Flags, DWORD(OPTIF_CALLBACK));
    ASSERT_NE(item.pOptType, nullptr);
    EXPECT_EQ(item.pOptType->Type, TVOT_COMBOBOX);
    EXPECT_EQ(item.pOptType->Count, rows[i].choices);
  }
  // The third choice of the second setting is "High", so Sel 2 below means High.
  EXPECT_EQ(std::u16string(ui.pOptItem[3].pOptType->pOptParam[2].pData), u"High");

  PROPSHEETUI_INFO_HEADER header{};
  EXPECT_EQ(Call(&info, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)), 1);
  EXPECT_EQ(header.Flags, 0x2A);
  EXPECT_EQ(std::u16string(header.pTitle), u"Color Settings");

  // The second "Adjust" changes: stored under its own group, in the model only after Apply.
  ui.pOptItem[3].Sel = 2;
  CPSUICBPARAM cb{};
  cb.cbSize = sizeof(cb);
  cb.Reason = CPSUICB_REASON_SEL_CHANGED;
  cb.pOptItem = ui.pOptItem;
  cb.cOptItem = ui.cOptItem;
  cb.pCurItem = &ui.pOptItem[3];
  // A changed selection only marks the item changed and asks the sheet to redraw changed items;
  // the model's values stay as they were.
  EXPECT_EQ(ColorSettingsItemCallback(&cb), CPSUICB_ACTION_OPTIF_CHANGED);
  EXPECT_TRUE(ui.pOptItem[3].Flags & OPTIF_CHANGED);
  EXPECT_EQ(Values(), (std::vector<LONG>{0, 1})) << "nothing reaches the model before Apply";
  cb.Reason = CPSUICB_REASON_APPLYNOW;
  // Apply copies the items' selections into the model: only the Contrast node moves to 2, although
  // the Brightness setting has the same name.
  EXPECT_EQ(ColorSettingsItemCallback(&cb), CPSUICB_ACTION_NONE);
  EXPECT_EQ(Values(), (std::vector<LONG>{0, 2}));
  // A group header is no setting.
  cb.Reason = CPSUICB_REASON_SEL_CHANGED;
  cb.pCurItem = &ui.pOptItem[2];
  EXPECT_EQ(ColorSettingsItemCallback(&cb), CPSUICB_ACTION_NONE);

  SETRESULT_INFO result{};
  result.cbSize = sizeof(result);
  result.Result = CPSUI_OK;
  result.hSetResult = reinterpret_cast<HANDLE>(0x9999);
  // Only the handle the insert returned (0x1234 from the fake) is accepted; any other handle gets
  // -1.
  EXPECT_EQ(Call(&info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result)), -1);
  result.hSetResult = reinterpret_cast<HANDLE>(0x1234);
  EXPECT_EQ(Call(&info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result)), 1);
  EXPECT_EQ(info.Result, ULONG_PTR(CPSUI_OK));
  EXPECT_EQ(Call(&info, PROPSHEETUI_REASON_DESTROY, 0), 1);
  // DESTROY leaves no user data behind, so a later INIT cannot see freed blocks.
  EXPECT_EQ(info.UserData, 0u);
  // An unknown reason is answered with -1.
  EXPECT_EQ(Call(&info, 99, 0), -1);
}

// Each block INIT allocates, refused in turn: INIT answers -1 and offers no page, DESTROY frees
// what it had, and the next INIT offers the page again. The list has 2 groups, 2 settings and 5
// choices.
TEST_F(ColorSettingsSheetTest, InitAnswersMinusOneWhenABlockCannotBeAllocated) {
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof(info);
  info.hComPropSheet = reinterpret_cast<HANDLE>(1);
  info.pfnComPropSheet = &FakeComPropSheet;
  const LPARAM context = reinterpret_cast<LPARAM>(&context_);
  unsigned nodes = 0;
  // Counting the model's nodes gives the ordinal of the last copied node, since INIT allocates one
  // TintwiseNode per node in list order.
  for (const TintwiseNode* n = model_->m_tintwiseHead; n; n = n->next) ++nodes;
  const struct {
    const char* block;
    unsigned nth;
    size_t size;
  } blocks[] = {{"the first node of the copied list", 1, sizeof(TintwiseNode)},
                {"the last node of the copied list", nodes, sizeof(TintwiseNode)},
                {"the run's user data", 1, sizeof(ColorSettingsUserData)},
                {"the item array", 1, 4 * sizeof(OPTITEM) + 1},
                {"the type array", 1, 2 * sizeof(OPTTYPE) + 1},
                {"the choice array", 1, 5 * sizeof(OPTPARAM) + 1}};
  // Each size is the exact byte count INIT asks for, so the fault hook matches only that request;
  // the arrays come from the counts above with one byte more.
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.block);
    g_inserted = Inserted{};
    {
      platform::testing::FailMemoryAllocation fail(b.nth, b.size);
      EXPECT_EQ(Call(&info, PROPSHEETUI_REASON_INIT, context), -1);
      // Refused proves the hook matched a request; if INIT's sizes changed, this fails instead of
      // the test passing without a refusal.
      EXPECT_TRUE(fail.Refused());
    }
    EXPECT_EQ(g_inserted.calls, 0) << "no page offered";
    EXPECT_EQ(Call(&info, PROPSHEETUI_REASON_DESTROY, 0), 1);
    EXPECT_EQ(info.UserData, 0u);
    // The sheet's state lives in one shared instance, so DESTROY must null its item array and list
    // head or the next INIT would meet stale pointers.
    EXPECT_EQ(CColorSettingsSheet::Instance().m_optItems, nullptr);
    EXPECT_EQ(CColorSettingsSheet::Instance().m_head, nullptr);
  }
  ASSERT_EQ(Call(&info, PROPSHEETUI_REASON_INIT, context), 1);
  EXPECT_EQ(g_inserted.calls, 1);
  EXPECT_EQ(g_inserted.ui.cOptItem, 4);
  // INIT works on a copy: even after six failed runs the model's own list keeps {0, 1}.
  EXPECT_EQ(Values(), (std::vector<LONG>{0, 1})) << "the model's list untouched";
  EXPECT_EQ(Call(&info, PROPSHEETUI_REASON_DESTROY, 0), 1);
}

TEST_F(ColorSettingsSheetTest, ColourMatchingReachesTheCoreDriver) {
  EXPECT_EQ(CColorPage::IsTintwiseAtDefaults(model_->m_tintwiseHead), 1);
  // Both settings are named "Adjust", so the value 1 picks out Contrast's node; Brightness's node
  // holds 0 and is left alone.
  for (TintwiseNode* n = model_->m_tintwiseHead; n; n = n->next) {
    if (n->kind == 2 && std::u16string(n->name) == u"Adjust" && n->value == 1) n->value = 2;  // Contrast: High
  }
  EXPECT_EQ(CColorPage::IsTintwiseAtDefaults(model_->m_tintwiseHead), 0);
  EXPECT_EQ(page_.IsTintwiseChanged(&context_), 1);
  // With the devmode's four colour-matching bytes at 0 and a value off its default, the write
  // chooses Manual.
  std::memset(model_->m_workingDevmode + PrivateDevmode::kOffTintwise, 0, 4);
  page_.WriteTintwiseItems(&context_);
  EXPECT_EQ(tree_->Setting("QXTintwise"), "Manual");
  EXPECT_EQ(tree_->Setting("QXTintwise_Contrast_Adjust"), "High") << "node value 2 + 3";
  // Unchanged settings are written too: Brightness's value 0 still gives "Soft".
  EXPECT_EQ(tree_->Setting("QXTintwise_Brightness_Adjust"), "Soft");

  page_.ResetTintwiseDefaults(&context_);
  EXPECT_EQ(CColorPage::IsTintwiseAtDefaults(model_->m_tintwiseHead), 1);
  DWORD automatic = 1;
  // The same field set to 1 after a reset gives Automatic, and Contrast's Adjust goes back to
  // Normal.
  std::memcpy(model_->m_workingDevmode + PrivateDevmode::kOffTintwise, &automatic, 4);
  page_.WriteTintwiseItems(&context_);
  EXPECT_EQ(tree_->Setting("QXTintwise"), "Automatic");
  EXPECT_EQ(tree_->Setting("QXTintwise_Contrast_Adjust"), "Normal");

}

TEST_F(ColorSettingsSheetTest, AColourMatchingKeywordOver256CharactersIsNotWritten) {
  TintwiseNode node{};
  node.kind = 2;
  node.value = 2;  // High
  tree_->ClearUpdates();
  // A group of normal length is written and adds exactly one update.
  EXPECT_EQ(page_.SelectTintwiseSubItem(&context_, u"Contrast", u"Adjust", &node), 1);
  EXPECT_EQ(tree_->Setting("QXTintwise_Contrast_Adjust"), "High");
  EXPECT_EQ(tree_->Updates().size(), 1u);
  // 10 + 237 + 7 + 3 = 257: not even looked up (the keyword would not fit its buffer either).
  for (size_t length : {size_t(237), size_t(300), size_t(1000)}) {
    const std::u16string group(length, u'G');
    EXPECT_EQ(page_.SelectTintwiseSubItem(&context_, group.c_str(), u"Adjust", &node), 0) << length;
  }
  // None of the long groups added an update.
  EXPECT_EQ(tree_->Updates().size(), 1u);
}

}  // namespace
