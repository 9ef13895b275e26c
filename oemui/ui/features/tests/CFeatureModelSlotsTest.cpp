// The device's input slots on the core driver's source options, the slot map values, the tray-form
// table rebuilt in both formats with its copies, the tray items of the Device Settings tree, and the
// device lists read within their size.
#include <cstring>
#include <string>
#include <vector>

#include "FeatureModelTestSupport.h"
#include "MultiSzWalk.h"
#include "platform/Text.h"

namespace {

using qxtest::PrinterModel;

// UTF-16 bytes of a text that may hold zero units.
std::vector<BYTE> Bytes(const std::u16string& text) {
  std::vector<BYTE> bytes(text.size() * 2);
  std::memcpy(bytes.data(), text.data(), bytes.size());
  return bytes;
}
std::u16string Units(const std::vector<BYTE>& bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  return text;
}
using namespace std::string_literals;

class SlotsTest : public FeatureModelFixture {
 protected:
  void TearDown() override {
    FeatureModelFixture::TearDown();
    if (heap_) HeapDestroy(heap_);
  }
  void SetValue(const char16_t* name, DWORD type, const std::u16string& value) {
    auto bytes = Bytes(value);
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), type, bytes.data(), static_cast<DWORD>(bytes.size())),
              DWORD(ERROR_SUCCESS));
  }
  void UseHeap() {
    heap_ = HeapCreate(0, 0, 0);
    tree_->Param()->hOEMHeap = heap_;
  }
  std::vector<std::u16string> OptionTexts(POPTITEM item) {
    std::vector<std::u16string> texts;
    for (WORD o = 0; o < item->pOptType->Count; ++o) texts.push_back(Text(item->pOptType->pOptParam[o].pData));
    return texts;
  }
  HANDLE heap_ = nullptr;
};

struct SlotRow {
  const char* name;
  PrinterModel model;
  const char* feature;
  std::u16string slots;      // InputSlot as the device query wrote it
  std::u16string table;      // TrayFormTable as the core driver stored it
  std::u16string indexes;    // InputSlotIndicies, one unit per keyword
  std::u16string names;      // InputSlotDisplayNames
  std::u16string rebuilt;    // the rebuilt TrayFormTable
  std::u16string firstLast;  // TrayFormFirstAndLastTrays
  DWORD updateNow = 1;       // TalvUpdateNow: without it nothing is written and the table stays
};

class InputSlotsTest : public SlotsTest, public ::testing::WithParamInterface<SlotRow> {};

// Tray 1 and Tray 2 installed, the device calling the first "Upper": the option renamed, the names
// before renaming kept, the table rebuilt for the two trays with the device's name.
TEST_P(InputSlotsTest, ProbedRenamedAndTheTableRebuilt) {
  const SlotRow& row = GetParam();
  Install(row.model);
  SetValue(u"InputSlot", REG_MULTI_SZ, row.slots);
  SetValue(u"QXMInputSlotHCIMap", REG_MULTI_SZ, u"Upper\0\0\0"s);
  SetValue(u"TrayFormTable", row.model == PrinterModel::Laser ? REG_BINARY : REG_MULTI_SZ, row.table);
  SetPrinterDword(u"TalvUpdateNow", row.updateNow);
  Open(OEMCUIP_DOCPROP);
  UseHeap();
  model_->ReadPdlType();
  POPTITEM item = tree_->Item(row.feature);
  ASSERT_NE(item, nullptr);
  model_->UpdateInstalledInputSlots(item);
  auto texts = OptionTexts(item);
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[1], u"Upper");
  EXPECT_EQ(texts[2], u"Tray 2");
  for (WORD o = 0; o < item->pOptType->Count; ++o) {
    bool hidden = item->pOptType->pOptParam[o].Flags & OPTPF_HIDE;
    EXPECT_EQ(hidden, o > 2) << "option " << o;
  }
  if (!row.updateNow) {
    for (const char16_t* name : {u"InputSlotIndicies", u"InputSlotDisplayNames", u"TrayFormTableQX", u"TrayFormSizeQX",
                                 u"TrayFormFirstAndLastTrays"}) {
      EXPECT_TRUE(PrinterData(name).empty()) << platform::Utf16ToUtf8(name);
    }
    EXPECT_EQ(Units(PrinterData(u"TrayFormTable")), row.table);
    return;
  }
  EXPECT_EQ(Units(PrinterData(u"InputSlotIndicies")), row.indexes);
  EXPECT_EQ(Units(PrinterData(u"InputSlotDisplayNames")), row.names);
  EXPECT_EQ(Units(PrinterData(u"TrayFormTable")), row.rebuilt);
  EXPECT_EQ(Units(PrinterData(u"TrayFormTableQX")), row.rebuilt);
  auto size = PrinterData(u"TrayFormSizeQX");
  ASSERT_EQ(size.size(), 4u);
  EXPECT_EQ(size[0] | (size[1] << 8), static_cast<int>(row.rebuilt.size() * 2));
  EXPECT_EQ(Units(PrinterData(u"TrayFormFirstAndLastTrays")), row.firstLast);
}

INSTANTIATE_TEST_SUITE_P(
    Printers, InputSlotsTest,
    ::testing::Values(
        SlotRow{"PostScript", PrinterModel::Laser, "InputSlot", u"Tray1\0Tray2\0\0"s,
                u"\x0033Tray 1\0Letter\0\0\0Tray 2\0A4\0\0\0Tray 3\0Legal\0\0\0\0\0"s,
                // Tray1 and Tray2 are options 1 and 2; the map ends after two entries.
                u"\x0001\x0002\xFFFF\0"s, u"Tray 1\0Tray 2\0\0\0"s,
                u"\x001EUpper\0Letter\0\0\0Tray 2\0A4\0\0\0\0\0"s, u"Tray 1\0Tray 3\0\0\0"s},
        SlotRow{"Unidrv", PrinterModel::InkJet, "InputBin", u"TRAY1\0TRAY2\0\0"s,
                u"Tray 1\0Letter\0" u"0\0Tray 2\0A4\0" u"0\0Manual Feed\0Legal\0" u"0\0\0"s,
                u"\x0001\x0002\xFFFF\0\0"s, u"Tray 1\0Tray 2\0\0\0"s,
                u"Upper\0Letter\0" u"0\0Tray 2\0A4\0" u"0\0\0\0\0"s, u"Tray 1\0Manual Feed\0\0\0"s},
        // The options are renamed all the same; the map values and the table wait for TalvUpdateNow.
        SlotRow{"UnidrvWithoutUpdateNow", PrinterModel::InkJet, "InputBin", u"TRAY1\0TRAY2\0\0"s,
                u"Tray 1\0Letter\0" u"0\0Tray 2\0A4\0" u"0\0Manual Feed\0Legal\0" u"0\0\0"s, u""s, u""s, u""s, u""s,
                0}),
    [](const ::testing::TestParamInfo<SlotRow>& info) { return std::string(info.param.name); });

// Texts of 255 characters at every position (device names of an earlier rename) fill the display
// names to N x 256 units and the two closing units.
TEST_F(SlotsTest, LongestTextsAtEveryPosition) {
  Install(PrinterModel::Laser);
  SetValue(u"QXMInputSlotHCIMap", REG_MULTI_SZ, u"\0\0\0\0\0"s);
  SetPrinterDword(u"TalvUpdateNow", 1);
  Open(OEMCUIP_DOCPROP);
  model_->ReadPdlType();
  POPTITEM item = tree_->Item("InputSlot");
  ASSERT_NE(item, nullptr);
  const WORD n = item->pOptType->Count;
  std::vector<std::u16string> texts;
  for (WORD o = 0; o < n; ++o) texts.push_back(std::u16string(255, static_cast<char16_t>(u'a' + o)));
  for (WORD o = 0; o < n; ++o) item->pOptType->pOptParam[o].pData = texts[o].data();
  std::u16string slots = u"Auto\0Tray1\0Tray2\0Tray3\0\0"s;
  model_->UpdateInputSlots(reinterpret_cast<const WCHAR*>(slots.data()), static_cast<DWORD>(slots.size() * 2));
  std::u16string expected;
  for (const auto& text : texts) expected += text + u'\0';
  expected += u"\0\0"s;
  auto names = Units(PrinterData(u"InputSlotDisplayNames"));
  EXPECT_EQ(names.size(), n * 256u + 2);
  EXPECT_EQ(names, expected);
}

// Values cut short by their writer: an entry without its terminator ends at the value's end.
TEST_F(SlotsTest, UnterminatedValuesEndWithinTheirSize) {
  Install(PrinterModel::InkJet);
  // "TRAY1", then "TRAY2" without a terminator; the map's only entry likewise.
  SetValue(u"InputSlot", REG_MULTI_SZ, u"TRAY1\0TRAY2"s);
  SetValue(u"QXMInputSlotHCIMap", REG_MULTI_SZ, u"\0Lower"s);
  // The last entry's form name cut short by the value's end.
  SetValue(u"TrayFormTable", REG_MULTI_SZ, u"Tray 1\0Letter\0" u"0\0Tray 2\0A"s);
  SetPrinterDword(u"TalvUpdateNow", 1);
  Open(OEMCUIP_DOCPROP);
  UseHeap();
  model_->ReadPdlType();
  POPTITEM item = tree_->Item("InputBin");
  model_->UpdateInstalledInputSlots(item);
  auto texts = OptionTexts(item);
  EXPECT_EQ(texts[1], u"Tray 1");
  EXPECT_EQ(texts[2], u"Lower");
  EXPECT_FALSE(item->pOptType->pOptParam[2].Flags & OPTPF_HIDE);
  EXPECT_EQ(Units(PrinterData(u"TrayFormTable")), u"Tray 1\0Letter\0" u"0\0Lower\0A\0" u"0\0\0\0\0"s);
}

// Without InputSlot only the first option with a text stays (and the one named by a resource id).
// The automatic source, named by a resource id, stays chosen; a chosen tray that is now hidden
// gives way to the first visible one.
TEST_F(SlotsTest, WithoutInstalledSlots) {
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  POPTITEM item = tree_->Item("InputBin");
  ASSERT_EQ(item->Sel, 0);
  model_->UpdateInstalledInputSlots(item);
  for (WORD o = 0; o < item->pOptType->Count; ++o) {
    EXPECT_EQ((item->pOptType->pOptParam[o].Flags & OPTPF_HIDE) != 0, o > 1) << "option " << o;
  }
  EXPECT_EQ(item->Sel, 0);
  EXPECT_EQ(tree_->Setting("InputBin"), "AUTO");
  item->Sel = 2;
  model_->UpdateInstalledInputSlots(item);
  EXPECT_EQ(item->Sel, 1);
  EXPECT_EQ(tree_->Setting("InputBin"), "TRAY1");
  EXPECT_TRUE(PrinterData(u"InputSlotIndicies").empty()) << "nothing written without the map";
}

struct TrayMapRow {
  const char* name;
  std::u16string firstLast;
  std::u16string names;
  std::u16string map;
  std::vector<std::u16string> trays;  // the tray items afterwards; "-" hidden
  std::u16string second = u"";        // the second tray item's name as the core driver gave it, when set
};

class TrayMapTest : public SlotsTest, public ::testing::WithParamInterface<TrayMapRow> {};

TEST_P(TrayMapTest, TrayItemsOfTheDeviceSettings) {
  const TrayMapRow& row = GetParam();
  Install(PrinterModel::Laser);
  SetValue(u"TrayFormFirstAndLastTrays", REG_MULTI_SZ, row.firstLast);
  SetValue(u"InputSlotDisplayNames", REG_MULTI_SZ, row.names);
  SetValue(u"QXMInputSlotHCIMap", REG_MULTI_SZ, row.map);
  Open(OEMCUIP_PRNPROP);
  UseHeap();
  std::u16string second = row.second;
  if (!second.empty()) ItemAt(2).pName = second.data();
  model_->ApplyInputSlotMap();
  std::vector<std::u16string> trays;
  for (size_t i = 1; i <= 3; ++i) trays.push_back(ItemAt(i).Flags & OPTIF_HIDE ? u"-" : Text(ItemAt(i).pName));
  EXPECT_EQ(trays, row.trays);
  EXPECT_EQ(ItemAt(0).Flags & OPTIF_HIDE, 0u) << "before the first tray";
  EXPECT_EQ(ItemAt(4).Flags & OPTIF_HIDE, 0u) << "after the last tray";
}

INSTANTIATE_TEST_SUITE_P(
    Maps, TrayMapTest,
    ::testing::Values(
        // The walk ends at the last tray as the table named it, renamed or not.
        TrayMapRow{"LastTrayRenamed", u"Tray 1\0Tray 2\0\0\0"s, u"Tray 1\0Tray 2\0\0\0"s, u"Upper\0Lower\0\0"s,
                   {u"Upper", u"Lower", u"Tray 3"}},
        TrayMapRow{"TraysTheDeviceLacks", u"Tray 1\0Tray 3\0\0\0"s, u"Tray 1\0\0\0"s, u"\0\0"s,
                   {u"Tray 1", u"-", u"-"}},
        // A tray named "Auto" stays, whatever the device lists.
        TrayMapRow{"AutoIsNeverHidden", u"Tray 1\0Tray 3\0\0\0"s, u"Tray 1\0\0\0"s, u"\0\0"s,
                   {u"Tray 1", u"Auto", u"-"}, u"Auto"}),
    [](const ::testing::TestParamInfo<TrayMapRow>& info) { return std::string(info.param.name); });

TEST_F(SlotsTest, TrayFormCopies) {
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  model_->ReadPdlType();
  const std::u16string driver = u"Tray 1\0Letter\0" u"0\0\0"s, rebuilt = u"Upper\0A4\0" u"0\0\0"s;
  SetValue(u"TrayFormTable", REG_MULTI_SZ, driver);
  // The first restore keeps the driver's table as the default copy.
  EXPECT_EQ(model_->RestoreTrayFormTable(printer_), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(Units(PrinterData(u"TrayFormTableDefault")), driver);
  EXPECT_EQ(PrinterData(u"TrayFormSizeDefault")[0], driver.size() * 2);
  // Without an update pending, saving puts the rebuilt copy back over the driver's table.
  SetValue(u"TrayFormTableQX", REG_MULTI_SZ, rebuilt);
  SetPrinterDword(u"TrayFormSizeQX", static_cast<DWORD>(rebuilt.size() * 2));
  EXPECT_EQ(model_->SaveTrayFormTable(printer_), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(Units(PrinterData(u"TrayFormTable")), rebuilt);
  // While an update is pending, saving restores the default copy.
  SetPrinterDword(u"TalvUpdateNow", 1);
  EXPECT_EQ(model_->SaveTrayFormTable(printer_), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(Units(PrinterData(u"TrayFormTable")), driver);
  // A size beyond the stored table copies nothing.
  SetPrinterDword(u"TrayFormSizeQX", 4000);
  DWORD copied = 1;
  EXPECT_NE(model_->CopyTrayFormValues(printer_, u"TrayFormTable", u"TrayFormSize", &copied, u"TrayFormTableQX",
                                       u"TrayFormSizeQX"),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(copied, 0u);
  EXPECT_EQ(Units(PrinterData(u"TrayFormTable")), driver);
}

struct ListRow {
  const char* name;
  std::u16string value;
  DWORD count;
};

class DeviceListTest : public SlotsTest, public ::testing::WithParamInterface<ListRow> {};

TEST_P(DeviceListTest, UserDefinedMediaAndOutputBins) {
  const ListRow& row = GetParam();
  Install(PrinterModel::InkJet);
  CTabData store;
  store.EnsureUserStoreGuid(u"Printer");
  for (const char16_t* name : {u"UserDefinedMedia", u"OutputBinNames"}) {
    ASSERT_TRUE(store.WriteUserSetting(printer_, TRUE, u"QXBIDIInfo", name, reinterpret_cast<const BYTE*>(row.value.data()),
                                       static_cast<DWORD>(row.value.size() * 2), REG_MULTI_SZ));
  }
  Open(OEMCUIP_DOCPROP);
  WCHAR* list = nullptr;
  DWORD count = 9;
  ASSERT_TRUE(model_->ReadUserDefinedMedia(printer_, &list, &count));
  EXPECT_EQ(count, row.count);
  EXPECT_EQ(std::memcmp(list, row.value.data(), row.value.size() * 2), 0);
  EXPECT_EQ(list[row.value.size()], 0) << "closed after what was read";
  LocalFree(list);
  ASSERT_TRUE(model_->ReadOutputBinNames(printer_, &list, &count));
  EXPECT_EQ(count, row.count);
  LocalFree(list);
}

INSTANTIATE_TEST_SUITE_P(Lists, DeviceListTest,
                         ::testing::Values(ListRow{"TwoNames", u"Photo Glossy\0Card Stock\0\0"s, 2},
                                           ListRow{"LastNameUnterminated", u"Photo Glossy\0Card"s, 2},
                                           ListRow{"Empty", u"\0"s, 0}),
                         [](const ::testing::TestParamInfo<ListRow>& info) { return std::string(info.param.name); });

TEST_F(SlotsTest, MissingDeviceListsAndSmallStates) {
  Install(PrinterModel::InkJet);
  Open(OEMCUIP_DOCPROP);
  WCHAR* list = nullptr;
  DWORD count = 9;
  EXPECT_FALSE(model_->ReadUserDefinedMedia(printer_, &list, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(list, nullptr);
  EXPECT_TRUE(model_->IsMailboxAccessory(u"MailboxUnitC (4 bins)"));
  EXPECT_FALSE(model_->IsMailboxAccessory(u"StaplerUnitA"));
  EXPECT_FALSE(model_->IsMailboxAccessory(u"mailboxunitA"));
  const std::pair<char16_t, int> digits[] = {{u'0', 0}, {u'9', 9}, {u'A', 10}, {u'f', 15}, {u'g', 0}, {u' ', 0}};
  for (const auto& [c, v] : digits) EXPECT_EQ(HexDigitValue(c), v);
  // Photo-fix options by index (features the printer lacks are passed over).
  const DWORD indexes[6] = {1, 0, 1, 0, 0, 0};
  model_->SelectPhotoFixOptions(indexes);
  EXPECT_EQ(tree_->Item("QXContrast")->Sel, 1);
  EXPECT_EQ(tree_->Item("QXSharpness")->Sel, 1);
}

}  // namespace
