// The feature model's fix-up rules: scaling and poster queries, marker texts, tab positions and the
// RAW-spooling decision on the laser printer.
#include <cstring>
#include <string>

#include "FeatureModelTestSupport.h"
#include "PrivateDevmode.h"

namespace {

using namespace PrivateDevmode;
using qxtest::PrinterModel;

// The scaling mode depends on both arguments. With the first argument at 0, a scale of 100 gives 0
// and 90 gives 2. At 90, first arguments 1 and 2 give 1 and 0. For poster tiles, 7 gives the same
// 2 as 0 does.
TEST(FixupQueriesTest, ScalingModePosterTilesAndMarker) {
  EXPECT_EQ(CFeatureModel::GetScalingMode(0, 100), 0);
  EXPECT_EQ(CFeatureModel::GetScalingMode(0, 90), 2);
  EXPECT_EQ(CFeatureModel::GetScalingMode(1, 90), 1);
  EXPECT_EQ(CFeatureModel::GetScalingMode(2, 90), 0);
  EXPECT_EQ(CFeatureModel::GetPosterTiles(0), 2);
  EXPECT_EQ(CFeatureModel::GetPosterTiles(2), 4);
  EXPECT_EQ(CFeatureModel::GetPosterTiles(7), 2);
  // The marker anywhere in the text drops its first three characters.
  WCHAR text[256] = u"Name << Special";
  EXPECT_TRUE(CFeatureModel::RemoveMarkerPrefix(text));
  EXPECT_EQ(std::u16string(text), u"e << Special");
  WCHAR plain[256] = u"Plain";
  EXPECT_FALSE(CFeatureModel::RemoveMarkerPrefix(plain));
  EXPECT_EQ(std::u16string(plain), u"Plain");
}

class FixupTest : public FeatureModelFixture {
 protected:
  // memcpy writes the DWORD at any byte offset, so the private devmode's fields need no alignment.
  void Put(BYTE* pdm, size_t offset, DWORD v) { std::memcpy(pdm + offset, &v, 4); }
};

TEST_F(FixupTest, TabPositions) {
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  // The buffer starts zeroed so that every field not written here reads as 0.
  BYTE pdm[kSize] = {};
  // A colour printer with every tab and the shortcuts tab.
  Put(pdm, kOffColorMode, 2);
  Put(pdm, kOffShortcutShown, 1);
  Put(pdm, kOffJobStorageOn, 1);
  Put(pdm, kOffJrDiskConstraint, 2);
  model_->m_accountingTab = 1;
  model_->m_outputTab = 1;
  ASSERT_TRUE(model_->IsJobStorageActive(pdm)) << "the job storage field the positions depend on";
  // Each pair is {tab kind, expected position}. With every tab present, the ten kinds fill
  // positions 0 to 9 in this order.
  const int all[][2] = {{9, 0}, {7, 1}, {6, 2}, {5, 3}, {4, 4}, {2, 5}, {1, 6}, {11, 7}, {10, 8}, {12, 9}};
  for (const auto& [kind, position] : all) EXPECT_EQ(model_->GetTabIndex(pdm, kind), position) << "kind " << kind;
  // Monochrome, without Accounting, Job Storage, Output and the shortcuts tab.
  BYTE mono[kSize] = {};
  Put(mono, kOffColorMode, 1);
  model_->m_accountingTab = 0;
  model_->m_outputTab = 0;
  // On the reduced sheet, the kinds that remain close up to positions 0 to 4. Kind 8, which
  // appears in neither list, gives 0.
  const int few[][2] = {{7, 0}, {6, 1}, {5, 2}, {10, 3}, {12, 4}};
  for (const auto& [kind, position] : few) EXPECT_EQ(model_->GetTabIndex(mono, kind), position) << "kind " << kind;
  EXPECT_EQ(model_->GetTabIndex(mono, 8), 0);
}

// A single devmode field, and a value for it, that should on its own block RAW spooling.
struct RawRow {
  const char* name;
  size_t offset;
  DWORD value;
};

class RawSpoolingTest : public FixupTest, public ::testing::WithParamInterface<RawRow> {
 protected:
  // Builds a laser baseline where RAW spooling is allowed: simplex, one page per sheet, 100
  // percent scale and one copy. ReadPdlType runs first so that DecideRawSpooling works from the
  // printer's PDL.
  void SetUp() override {
    Install(PrinterModel::Laser);
    Open(OEMCUIP_DOCPROP);
    model_->ReadPdlType();
    BYTE* pdm = model_->m_workingDevmode;
    WORD simplex = 1;
    // The duplex field is two bytes wide, so it is written as a WORD rather than through Put.
    std::memcpy(pdm + kOffDuplex, &simplex, 2);
    Put(pdm, kOffPagesPerSheet, 1);
    Put(pdm, kOffScalePercent, 100);
    tree_->Param()->pPublicDM->dmCopies = 1;
  }
  // Reads the RAW-spooling DWORD from whichever devmode copy is passed in.
  DWORD Raw(const BYTE* pdm) {
    DWORD v;
    std::memcpy(&v, pdm + kOffRawSpooling, 4);
    return v;
  }
};

// Each blocking setting alone turns RAW spooling off, in the working copy and in pOEMDM.
TEST_P(RawSpoolingTest, BlockingSetting) {
  // The baseline decides 1 and mirrors it into pOEMDM before one blocking field is changed.
  EXPECT_EQ(model_->DecideRawSpooling(), 1);
  EXPECT_EQ(Raw(Oem()), 1u);
  const RawRow& row = GetParam();
  // The duplex value is narrowed to a WORD because Put's four bytes would also overwrite the field
  // after it.
  if (row.offset == kOffDuplex) {
    WORD edge = static_cast<WORD>(row.value);
    std::memcpy(model_->m_workingDevmode + kOffDuplex, &edge, 2);
  } else {
    Put(model_->m_workingDevmode, row.offset, row.value);
  }
  EXPECT_EQ(model_->DecideRawSpooling(), 0);
  EXPECT_EQ(Raw(model_->m_workingDevmode), 0u);
  EXPECT_EQ(Raw(Oem()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Settings, RawSpoolingTest,
                         ::testing::Values(RawRow{"TwoPagesPerSheet", kOffPagesPerSheet, 2},
                                           RawRow{"Scaled", kOffScalePercent, 90},
                                           RawRow{"FitToPaper", kOffFitToOther, 1},
                                           RawRow{"Watermark", kOffWatermarkOn, 1},
                                           RawRow{"DifferentFirstPage", kOffDiffFirstPage, 1},
                                           RawRow{"Duplex", kOffDuplex, 2},
                                           RawRow{"ManualDuplex", kOffManualDuplex, 1},
                                           RawRow{"StraightPath", kOffStraightPath, 1},
                                           RawRow{"PostScriptMediaPairDiffers", kOffTrackedMedia, 7}),
                         [](const ::testing::TestParamInfo<RawRow>& info) { return std::string(info.param.name); });

// The inkjet has no RAW-spooling feature, so even a field already set to 1 is cleared and the
// decision is 0.
TEST_F(FixupTest, NoRawSpoolingWithoutItsFeature) {
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  Put(model_->m_workingDevmode, kOffRawSpooling, 1);
  EXPECT_EQ(model_->DecideRawSpooling(), 0);
  DWORD v = 1;
  std::memcpy(&v, model_->m_workingDevmode + kOffRawSpooling, 4);
  EXPECT_EQ(v, 0u);
}

}  // namespace
