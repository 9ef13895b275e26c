// The vocabulary of the driver-data stores without a printer: stored texts written into the private
// devmode and read back, the duplex-flip rule and the table lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "CDriverHelper.h"
#include "DevmodeFields.h"
#include "PrivateDevmode.h"
#include "platform/Text.h"

namespace {

// One field of the private devmode: a 16-bit (w), 32-bit (d) or float (f) value.
struct DevmodeField {
  // Byte offset of the field, counted from the start of the private devmode buffer.
  size_t offset;
  char kind;
  // A double holds each kind's test values exactly: SHORT and DWORD integers, and floats such as
  // 1.5. In an `after` list it is the expected value.
  double value;
};

// Casts the double to the field's type and stores it at the offset. A kind other than 'w', 'd' or
// 'f' writes nothing. For example, {50, 'w', 3} stores the SHORT 3 in bytes 50 and 51.
void PutField(std::vector<BYTE>& pdm, const DevmodeField& f) {
  if (f.kind == 'w') SetField<SHORT>(pdm.data(), f.offset, static_cast<SHORT>(f.value));
  if (f.kind == 'd') SetField<DWORD>(pdm.data(), f.offset, static_cast<DWORD>(f.value));
  if (f.kind == 'f') SetField<float>(pdm.data(), f.offset, static_cast<float>(f.value));
}

// Widens the stored field to double, so one EXPECT_DOUBLE_EQ compares all three kinds. Any kind
// other than 'w' or 'f' is read as a DWORD.
double GetField(const std::vector<BYTE>& pdm, const DevmodeField& f) {
  if (f.kind == 'w') return Field<SHORT>(pdm.data(), f.offset);
  if (f.kind == 'f') return Field<float>(pdm.data(), f.offset);
  return Field<DWORD>(pdm.data(), f.offset);
}

// Reads UTF-16 up to the first zero char16_t. Because the buffer starts zero-filled, a text the
// item never wrote reads as empty.
std::u16string TextAt(const std::vector<BYTE>& pdm, size_t offset) {
  return std::u16string(reinterpret_cast<const char16_t*>(pdm.data() + offset));
}

// One ApplyDevModeItem case. The fields in `before` are preset, `item` is applied with `text`, the
// return must equal `result`, and each field in `after` must hold its value.
struct ItemRow {
  const char* name;
  std::vector<DevmodeField> before;
  const char16_t* item;
  const char16_t* text;
  // 0 when the item is handled, including texts it ignores. -1 when the item is not a devmode
  // item, as InkVolume shows.
  int result;
  std::vector<DevmodeField> after;
  const char16_t* watermarkName;  // expected at 236 and 748 (null: not checked)
};

// GoogleTest uses this overload to name each parameter by its row name instead of dumping the
// struct's bytes.
void PrintTo(const ItemRow& row, std::ostream* os) { *os << row.name; }

class DevModeItem : public ::testing::TestWithParam<ItemRow> {};

TEST_P(DevModeItem, WritesThePrivateDevmode) {
  const ItemRow& row = GetParam();
  // Each row gets a fresh zeroed buffer, so only its `before` fields are non-zero. For example,
  // offset 1812 starts at 0, the state the first row calls watermark off.
  std::vector<BYTE> pdm(PrivateDevmode::kSize, 0);
  for (const DevmodeField& f : row.before) PutField(pdm, f);
  // ApplyDevModeItem is static and works on the raw buffer alone, with no printer or tree.
  EXPECT_EQ(CDriverHelper::ApplyDevModeItem(pdm.data(), row.item, row.text), row.result);
  for (const DevmodeField& f : row.after) EXPECT_DOUBLE_EQ(GetField(pdm, f), f.value) << "offset " << f.offset;
  // A null name skips both text checks. u"" instead demands that both texts stayed empty.
  if (row.watermarkName) {
    EXPECT_EQ(TextAt(pdm, 236), row.watermarkName);
    EXPECT_EQ(TextAt(pdm, 748), row.watermarkName);
  }
}

// The state both spellings of booklet-on must leave behind. 1872 is 1, 1876 is 2 and the SHORT at
// 50 is 3; the stores test reads these as two pages per sheet on short-edge duplex. 1828 is 100
// and 3080 is 0.
const std::vector<DevmodeField> kBookletOn = {{1872, 'd', 1}, {1828, 'd', 100}, {1824, 'd', 1}, {1816, 'd', 1},
                                              {3080, 'd', 0}, {1876, 'd', 2},   {50, 'w', 3}};

// Watermarks only rewrites the name while 1812 is 1: "Draft" goes to both 236 and 748. "none"
// clears 1812 and writes " [none]". At 1876 = 1, ScaleChoice "150" gives 1828 = 150 and the float
// at 1844 = 1.5. At 1876 = 2 the scale is forced to 100.
INSTANTIATE_TEST_SUITE_P(
    Items, DevModeItem,
    ::testing::Values(
        ItemRow{"draft_while_watermark_off_changes_nothing", {}, u"Watermarks", u"Draft", 0, {{1812, 'd', 0}}, u""},
        ItemRow{"draft_while_watermark_on", {{1812, 'd', 1}}, u"Watermarks", u"Draft", 0, {{1812, 'd', 1}}, u"Draft"},
        ItemRow{"none_turns_the_watermark_off", {{1812, 'd', 1}}, u"Watermarks", u"none", 0, {{1812, 'd', 0}},
                u" [none]"},
        ItemRow{"other_watermark_name_changes_nothing", {{1812, 'd', 1}}, u"Watermarks", u"Secret", 0, {{1812, 'd', 1}},
                u""},
        ItemRow{"red_in_mono_stores_gray", {{60, 'w', 1}, {1796, 'd', 5}}, u"WMColor", u"Red", 0, {{1796, 'd', 0}},
                nullptr},
        ItemRow{"red_in_colour", {{60, 'w', 2}}, u"WMColor", u"red", 0, {{1796, 'd', 1}}, nullptr},
        ItemRow{"all_pages_turns_the_watermark_on", {}, u"WMFirstPageOnly", u"AllPages", 0,
                {{1840, 'd', 0}, {1812, 'd', 1}}, nullptr},
        ItemRow{"no_pages_turns_it_off", {{1812, 'd', 1}}, u"WMFirstPageOnly", u"NoPages", 0,
                {{1840, 'd', 0}, {1812, 'd', 0}}, nullptr},
        ItemRow{"vertical_escapement_sets_the_angle", {{1772, 'd', 45}}, u"WMFontEscapement", u"Vertical", 0,
                {{1780, 'd', 2}, {1772, 'd', 90}}, nullptr},
        ItemRow{"custom_escapement_keeps_the_angle", {{1772, 'd', 45}}, u"WMFontEscapement", u"Custom", 0,
                {{1780, 'd', 2}, {1772, 'd', 45}}, nullptr},
        ItemRow{"booklet_left_edge_with_its_fixup", {}, u"BookletPrintingChoice", u"LeftEdge", 0, kBookletOn, nullptr},
        ItemRow{"booklet_from_the_second_list", {}, u"BookletPrintingChoice", u"ON", 0, kBookletOn, nullptr},
        ItemRow{"booklet_off_keeps_the_layout", {{1876, 'd', 3}, {50, 'w', 2}}, u"BookletPrintingChoice", u"Off", 0,
                {{1872, 'd', 0}, {1876, 'd', 3}, {50, 'w', 2}}, nullptr},
        ItemRow{"scale_at_one_up", {{1876, 'd', 1}}, u"ScaleChoice", u"150", 0, {{1828, 'd', 150}, {1844, 'f', 1.5}},
                nullptr},
        ItemRow{"scale_at_two_up_is_full_size", {{1876, 'd', 2}, {1816, 'd', 1}}, u"ScaleChoice", u"150", 0,
                {{1828, 'd', 100}, {1816, 'd', 0}}, nullptr},
        ItemRow{"scale_on_other_paper_keeps_factor_one", {{1876, 'd', 1}, {1816, 'd', 1}, {1844, 'f', 2.0}},
                u"ScaleChoice", u"100", 0, {{1828, 'd', 100}, {1844, 'f', 1.0}}, nullptr},
        ItemRow{"two_up_ends_scale_to_fit", {{1824, 'd', 1}}, u"NUpChoice", u"TwoUp", 0,
                {{1876, 'd', 2}, {1824, 'd', 0}}, nullptr},
        ItemRow{"rotated_landscape", {}, u"Orientation", u"RotatedLandscape", 0, {{48, 'w', 2}, {1860, 'd', 1}},
                nullptr},
        ItemRow{"print_colour_as_gray", {{60, 'w', 2}}, u"PrintColorAsGray", u"True", 0,
                {{184, 'd', 1}, {60, 'w', 1}}, nullptr},
        ItemRow{"page_order_back_to_front", {}, u"PageOrder", u"BackToFront", 0, {{104, 'd', 1}}, nullptr},
        ItemRow{"unknown_text_changes_nothing", {{50, 'w', 2}}, u"DuplexEdge", u"Sideways", 0, {{50, 'w', 2}},
                nullptr},
        ItemRow{"duplex_is_recognised_and_ignored", {{50, 'w', 2}}, u"Duplex", u"ShortEdge", 0, {{50, 'w', 2}},
                nullptr},
        ItemRow{"option_item_is_not_a_devmode_item", {}, u"InkVolume", u"Heavy", -1, {}, nullptr}));

// A private devmode and the core driver's public one, as the export reads them.
class DevModeReadBack : public ::testing::Test {
 protected:
  // Points the parameter block at the fixture's own buffers: pOEMDM at the private devmode and
  // pPublicDM at the public one. Both are members, so the pointers stay valid for the whole test.
  DevModeReadBack() : pdm_(PrivateDevmode::kSize, 0) {
    param_.pOEMDM = pdm_.data();
    param_.pPublicDM = &dm_;
  }
  std::u16string Read(const char16_t* item) {
    // Preset to "stale", so a read that writes nothing would show up. Rows expecting u"" prove the
    // method writes an empty string itself.
    WCHAR out[256] = u"stale";
    // ReadDevModeItemValue returns 1 for every item asked here, including Resolution and numbers
    // without a text.
    EXPECT_EQ(helper_.ReadDevModeItemValue(&param_, item, out), 1);
    return out;
  }
  std::vector<BYTE> pdm_;
  DEVMODEW dm_{};
  OEMCUIPPARAM param_{};
  CLocalHelper helper_;
};

TEST_F(DevModeReadBack, EveryWrittenTextReadsBack) {
  struct Pair {
    const char16_t* item;
    const char16_t* text;
  };
  // Each text written by ApplyDevModeItem must come back unchanged. The pairs share one buffer,
  // but each is read straight after its own write, so later items cannot mask an earlier one.
  const Pair pairs[] = {{u"WMColor", u"Blue"},           {u"WMShadeLevel", u"Dark"},
                        {u"WMFontStyle", u"BoldItalic"},  {u"WMFontEscapement", u"Horizontal"},
                        {u"DuplexEdge", u"ShortEdge"},    {u"NUpBordersChoice", u"PrintBorders"},
                        {u"NUpPageOrderChoice", u"DownThenLeft"}, {u"JobRetentionModeChoice", u"QuickCopy"},
                        {u"EconoMode", u"TRUE"},          {u"ColorMode", u"24bpp"},
                        {u"FitToOtherSizeChoice", u"FitToOtherSize"}, {u"ScalePageChoice", u"ScaleToFit"},
                        {u"WMFont", u"Arial"},            {u"WMFontSize", u"48"},
                        {u"WMCustomAngle", u"30"},        {u"PrintColorAsGray", u"True"},
                        {u"UseDiffFirstPageChoice", u"DifferentFirstPage"}, {u"BackCoverChoice", u"NoBackPage"},
                        {u"QXTintwise", u"Manual"},       {u"BookletPrintingChoice", u"RightEdge"},
                        {u"NUpChoice", u"TwoUp"}};
  for (const Pair& p : pairs) {
    // ASSERT ends the loop at the first item that fails to apply.
    ASSERT_EQ(CDriverHelper::ApplyDevModeItem(pdm_.data(), p.item, p.text), 0);
    EXPECT_EQ(Read(p.item), p.text) << platform::Utf16ToUtf8(p.item);
  }
}

TEST_F(DevModeReadBack, PublicFieldsAndNumbersWithoutAText) {
  // 2 and 1 are the public DMORIENT_LANDSCAPE and DMCOLLATE_TRUE values.
  dm_.dmOrientation = 2;
  dm_.dmCollate = 1;
  EXPECT_EQ(Read(u"Orientation"), u"Landscape");
  // With 1860 at 1, landscape is exported as RotatedLandscape. This matches the rotated_landscape
  // row, which writes 48 = 2 and 1860 = 1.
  SetField<DWORD>(pdm_.data(), 1860, 1);
  EXPECT_EQ(Read(u"Orientation"), u"RotatedLandscape");
  EXPECT_EQ(Read(u"Collate"), u"True");
  SetField<DWORD>(pdm_.data(), 1796, 77);
  EXPECT_EQ(Read(u"WMColor"), u"") << "a number without a row leaves the value empty";
  SetField<DWORD>(pdm_.data(), 1876, 3);
  EXPECT_EQ(Read(u"ScaleChoice"), u"") << "the scale is exported only at one page per sheet";
  EXPECT_EQ(Read(u"Resolution"), u"");
}

// Watermark on every page: NoPages and AllPages share the number 0, so the read-back has to look
// at the watermark-on field, or the export turns the watermark off for the next import.
TEST_F(DevModeReadBack, WatermarkOnEveryPageSurvivesExportAndImport) {
  // 1812 at 1 with 1840 at 0 is the combination that is ambiguous by number alone.
  SetField<DWORD>(pdm_.data(), 1812, 1);
  SetField<DWORD>(pdm_.data(), 1840, 0);
  const std::u16string exported = Read(u"WMFirstPageOnly");
  EXPECT_EQ(exported, u"AllPages");
  std::vector<BYTE> imported(PrivateDevmode::kSize, 0);
  // The exported text is re-imported into a fresh zeroed buffer, which must come out with 1812 set
  // to 1.
  ASSERT_EQ(CDriverHelper::ApplyDevModeItem(imported.data(), u"WMFirstPageOnly", exported.c_str()), 0);
  EXPECT_EQ(Field<DWORD>(imported.data(), 1812), 1u);

  // The other two combinations: 1812 = 0 reads NoPages, and 1812 = 1 with 1840 = 1 reads
  // FirstPageOnly.
  SetField<DWORD>(pdm_.data(), 1812, 0);
  EXPECT_EQ(Read(u"WMFirstPageOnly"), u"NoPages");
  SetField<DWORD>(pdm_.data(), 1840, 1);
  SetField<DWORD>(pdm_.data(), 1812, 1);
  EXPECT_EQ(Read(u"WMFirstPageOnly"), u"FirstPageOnly");
}

struct FlipRow {
  const char* name;
  // Passed first to ComputeDuplexFlip. By the row names, 1 is one-up, 2 two-up, 3 four-up and 4
  // six-up.
  int code;
  // Public orientation: 1 is portrait, 2 is landscape.
  int orientation;
  // Public duplex: 1 is simplex, 2 is long edge (DMDUP_VERTICAL), 3 is short edge
  // (DMDUP_HORIZONTAL).
  int duplex;
  int flip;
};

void PrintTo(const FlipRow& row, std::ostream* os) { *os << row.name; }

class DuplexFlip : public ::testing::TestWithParam<FlipRow> {};

TEST_P(DuplexFlip, FollowsOrientationAndTurnedSheets) {
  const FlipRow& row = GetParam();
  EXPECT_EQ(CDriverHelper::ComputeDuplexFlip(row.code, row.orientation, row.duplex), row.flip);
}

// One-up long edge flips only in landscape (1 vs 0). Two-up reverses this: portrait flips,
// landscape does not. On portrait short edge, one-up and four-up give 1 while six-up gives 0.
// Simplex gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, DuplexFlip,
                         ::testing::Values(FlipRow{"two_up_landscape_long_edge", 2, 2, 2, 0},
                                           FlipRow{"two_up_portrait_long_edge", 2, 1, 2, 1},
                                           FlipRow{"one_up_landscape_long_edge", 1, 2, 2, 1},
                                           FlipRow{"one_up_portrait_long_edge", 1, 1, 2, 0},
                                           FlipRow{"one_up_portrait_short_edge", 1, 1, 3, 1},
                                           FlipRow{"six_up_portrait_short_edge", 4, 1, 3, 0},
                                           FlipRow{"four_up_portrait_short_edge", 3, 1, 3, 1},
                                           FlipRow{"one_sided", 2, 1, 1, 0}));

// Picks which helper a row exercises, so one test body covers five lookup directions.
enum class Lookup { Forwards, Backwards, Device, DeviceBack, Accessory };

struct LookupRow {
  const char* name;
  Lookup kind;
  const char16_t* item;
  const char16_t* text;
  BOOL found;
  // The expected buffer content afterwards. "unchanged" means the helper must not write to it.
  const char16_t* out;
};

void PrintTo(const LookupRow& row, std::ostream* os) { *os << row.name; }

class TableLookup : public ::testing::TestWithParam<LookupRow> {};

TEST_P(TableLookup, TranslatesOrLeavesTheOutput) {
  const LookupRow& row = GetParam();
  // Preset so that any write by the helper is visible in the final comparison.
  WCHAR out[256] = u"unchanged";
  BOOL found = FALSE;
  switch (row.kind) {
    case Lookup::Forwards: found = CDriverHelper::MapDriverDataValue(row.item, row.text, out); break;
    case Lookup::Backwards: found = CDriverHelper::UnmapDriverDataValue(row.item, row.text, out); break;
    // SetDeviceDefaults' result is not used here. Success is instead inferred from whether `out`
    // moved away from "DeviceVal", so a row cannot expect a mapping back to that same text.
    case Lookup::Device:
      lstrcpyW(out, u"DeviceVal");
      CDriverHelper::SetDeviceDefaults(row.item, row.text, out);
      found = lstrcmpW(out, u"DeviceVal") != 0;
      break;
    case Lookup::DeviceBack: found = CDriverHelper::ExportDeviceValue(row.item, row.text, out); break;
    // `out` starts as the accessory name and FindNotInstalledSource rewrites it in place to a part
    // number. The row expects MailboxUnitA to become QX-MB500A.
    case Lookup::Accessory: {
      lstrcpyW(out, row.text);
      int at = -1;
      found = CDriverHelper::FindNotInstalledSource(out, 0, &at);
      int next = -1;
      WCHAR again[256];
      lstrcpyW(again, row.text);
      // After a hit at `at`, searching a fresh copy from `at + 1` must find a second part number.
      // Its position is not checked.
      if (found) {
        EXPECT_TRUE(CDriverHelper::FindSourceFrom(again, at + 1, &next)) << "a second part number";
      }
      break;
    }
  }
  EXPECT_EQ(found, row.found);
  EXPECT_EQ(std::u16string(out), row.out);
}

// Backwards InputBin takes the first matching row: Tray4 gives Tray4_500. MediaType and
// QXDisplayDocUITab only translate forwards, so they leave "unchanged".
INSTANTIATE_TEST_SUITE_P(
    Rows, TableLookup,
    ::testing::Values(
        LookupRow{"output_bin_mailbox", Lookup::Forwards, u"OutputBin", u"mailbox3", TRUE, u"OutputBin3"},
        LookupRow{"paper_jis_b5", Lookup::Forwards, u"TargetSizeChoice", u"B5_JIS", TRUE, u"B5"},
        LookupRow{"unknown_item_keeps_the_text", Lookup::Forwards, u"Resolution", u"600", FALSE, u"unchanged"},
        LookupRow{"media_type_only_forwards", Lookup::Backwards, u"MediaType", u"QX_PREM_INKJET_PAPER", FALSE,
                  u"unchanged"},
        LookupRow{"tray_backwards_takes_the_first_row", Lookup::Backwards, u"InputBin", u"Tray4", TRUE, u"Tray4_500"},
        LookupRow{"separator_backwards", Lookup::Backwards, u"OutputBin", u"Seperator", TRUE, u"Separator"},
        LookupRow{"binder_installed", Lookup::Device, u"BinderUnit", u"Installed", TRUE, u"TRUE"},
        LookupRow{"job_retention_disabled", Lookup::Device, u"JobRetention", u"Disabled", TRUE, u"NotInstalled"},
        LookupRow{"accessory_by_part_number", Lookup::Device, u"QXPunchUnitType", u"QX-PH3", TRUE, u"QX3HolePunch"},
        LookupRow{"device_without_table", Lookup::Device, u"Memory", u"96", FALSE, u"DeviceVal"},
        LookupRow{"manual_duplex_back", Lookup::DeviceBack, u"ManualDuplex", u"False", TRUE, u"Disabled"},
        LookupRow{"doc_ui_tab_only_forwards", Lookup::DeviceBack, u"QXDisplayDocUITab", u"True", FALSE, u"unchanged"},
        LookupRow{"accessory_back_to_part_number", Lookup::Accessory, nullptr, u"MailboxUnitA", TRUE, u"QX-MB500A"}));

}  // namespace
