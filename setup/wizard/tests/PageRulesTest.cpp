// Tests of the wizard's window-free rules: page kinds of section names, page texts with a
// parameter, frame placement, the components page's item-type words and row states, the finish
// page's test-page type and the install page's progress pacing.
#include <gtest/gtest.h>

#include <string>

#include "CItemInfo.h"
#include "PageRules.h"

namespace {

struct KindCase {
  const char* label;
  const char* name;
  PageKind kind;
};

class PageKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(PageKindTest, FirstKindStringInTheUpperCasedNameDecides) {
  EXPECT_EQ(PageKindOf(GetParam().name), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PageKindTest,
    ::testing::Values(KindCase{"Normal", "NORMAL.WELCOME", PAGE_NORMAL},
                      KindCase{"LowerCase", "finish.end", PAGE_FINISH},
                      KindCase{"KindInTheMiddle", "MY_CUSTOM.PAGE", PAGE_CUSTOM},
                      KindCase{"Install1IsNotInstall", "INSTALL1.ITEMS", PAGE_INSTALL1},
                      KindCase{"Install", "INSTALL.REMOVE", PAGE_INSTALL},
                      KindCase{"SetPrinter1IsNotSetPrinter", "SET_PRINTER1.NAME", PAGE_SET_PRINTER1},
                      KindCase{"NormalWinsOverInstall", "INSTALL.NORMAL.X", PAGE_NORMAL},
                      KindCase{"NoDotNoKind", "NORMAL_WELCOME", PAGE_NONE},
                      KindCase{"NoKind", "DLG_WELCOME", PAGE_NONE},
                      KindCase{"Null", nullptr, PAGE_NONE}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PageRulesTest, PageTextSplitsAtTheFirstMinus) {
  std::string name, parameter;
  SplitPageText("  \"SET_IP.PAGE\" - 1 ", name, parameter);
  EXPECT_EQ(name, "SET_IP.PAGE");
  EXPECT_EQ(parameter, "1");
  SplitPageText("\tFINISH.END\t", name, parameter);
  EXPECT_EQ(name, "FINISH.END");
  EXPECT_EQ(parameter, "");
  SplitPageText("A-B-C", name, parameter);
  EXPECT_EQ(name, "A");
  EXPECT_EQ(parameter, "B-C");
  SplitPageText(nullptr, name, parameter);
  EXPECT_EQ(name, "");
}

TEST(PageRulesTest, FramePlacementByPositionType) {
  POINT here{40, 30};
  RECT centred = PlaceFrame(0, 527, 413, here, 1024, 768);
  EXPECT_EQ(centred.left, 248);  // (1024 - 527) / 2, integer half
  EXPECT_EQ(centred.top, 177);
  EXPECT_EQ(centred.right - centred.left, 527);
  RECT free = PlaceFrame(1, 527, 413, here, 1024, 768);
  EXPECT_EQ(free.left, 40);
  EXPECT_EQ(free.bottom, 443);
  RECT full = PlaceFrame(2, 527, 413, here, 1024, 768);
  EXPECT_EQ(full.right, 1024);
  EXPECT_EQ(full.bottom, 768);
  EXPECT_EQ(PlaceFrame(7, 24, 8, here, 1024, 768).left, 500);
}

struct TypeCase {
  const char* label;
  const char* words;
  int flags;
};

class ItemTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ItemTypeTest, WordsGiveFilterCheckAndAction) { EXPECT_EQ(ItemTypeFlags(GetParam().words), GetParam().flags); }

INSTANTIATE_TEST_SUITE_P(
    Words, ItemTypeTest,
    ::testing::Values(TypeCase{"Empty", "", 0}, TypeCase{"NotInstalled", "NOT_INST", 2},
                      TypeCase{"TypeInstCountsAsInstalledFilter", "TYPE_INST", 1},
                      TypeCase{"NormalWinsOverTypeInst", "normal type_inst", 0},
                      TypeCase{"CheckedRepair", "CHK TYPE_REIN", 0x220}, TypeCase{"All", "ALL", 3},
                      TypeCase{"InstalledUncheckedRemoval", "INST UNCHK TYPE_UNIN", 0x111}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PageRulesTest, RowStatesOfTheComponentsList) {
  CItemInfo item;
  item.m_cstrDisplayName = "Driver";
  item.m_bInstValid = true;
  item.m_bReinstValid = true;
  // Without a filter the state decides: NO and ALL get no row.
  EXPECT_EQ(RowStateFor(0, item, INST_NO), -1);
  EXPECT_EQ(RowStateFor(0, item, INST_ALL), -1);
  EXPECT_EQ(RowStateFor(0, item, INST_CHK), 1);
  EXPECT_EQ(RowStateFor(0, item, INST_UNCHK), 0);
  EXPECT_EQ(RowStateFor(0, item, INST_GRAYCHK), 2);
  // A filter with a check override lists even an ALL item.
  EXPECT_EQ(RowStateFor(ItemTypeFlags("NOT_INST CHK"), item, INST_ALL), 1);
  item.m_bInstalled = true;
  EXPECT_EQ(RowStateFor(ItemTypeFlags("NOT_INST"), item, INST_CHK), -1);
  // A check override needs a list filter: without one the item's state still decides.
  EXPECT_EQ(RowStateFor(ItemTypeFlags("CHK TYPE_REIN"), item, INST_CHK), 1);
  EXPECT_EQ(RowStateFor(ItemTypeFlags("CHK TYPE_REIN"), item, INST_UNCHK), 0);
  EXPECT_EQ(RowStateFor(ItemTypeFlags("ALL CHK TYPE_REIN"), item, INST_UNCHK), 1);
  // An item that cannot be removed is never listed for removal.
  EXPECT_EQ(RowStateFor(ItemTypeFlags("ALL TYPE_UNIN"), item, INST_CHK), -1);
  // -1 takes the item's own state.
  item.m_nInstallState = INST_GRAYCHK;
  EXPECT_EQ(RowStateFor(0, item, -1), 2);
}

TEST(PageRulesTest, TestPageTypeIgnoresCaseAndQuotes) {
  EXPECT_EQ(TestPageTypeOf(" \"wmf\"\t"), 2);
  EXPECT_EQ(TestPageTypeOf("PRN"), 1);
  EXPECT_EQ(TestPageTypeOf("PCL"), 0);
  EXPECT_EQ(TestPageTypeOf(nullptr), 0);
}

TEST(PageRulesTest, InstallProgressPacesBySharesAndAdaptsToItemTimes) {
  InstallProgress progress;
  progress.Init(4);  // three items and the closing share
  EXPECT_EQ(progress.m_nProgressAlhpa, 666);
  EXPECT_EQ(progress.m_nCurrentPeriodSize, 25000);
  EXPECT_EQ(progress.TimerStep(0), 666);
  EXPECT_EQ(progress.TimerStep(13000), 333);     // past half the share
  EXPECT_EQ(progress.TimerStep(20000), 199);     // past 0.7
  EXPECT_EQ(progress.TimerStep(30000), 133);     // past the share
  EXPECT_EQ(progress.TimerStep(40000), 0);       // past 1.5 shares
  EXPECT_EQ(progress.TimerStep(98000), 0);
  // An item that ends within a tenth of its share multiplies the step by 4 x 3.
  progress.ItemDone(2000);
  EXPECT_EQ(progress.m_nProgressAlhpa, 666 * 12);
  EXPECT_EQ(progress.m_nCurrentPeriodSize, (100000 - 2000) / 3);
  EXPECT_EQ(progress.m_nEndPoint, 2000 + (100000 - 2000) / 3);
  // A slow item halves it; the step never drops under 20.
  progress.m_nProgressAlhpa = 30;
  progress.ItemDone(2000 + 36000);
  EXPECT_EQ(progress.m_nProgressAlhpa, 20);
  InstallProgress none;
  none.Init(1);
  EXPECT_EQ(none.m_nProgressAlhpa, 1998);
  EXPECT_EQ(none.m_nCurrentPeriodSize, 100000);
}

}  // namespace
