// DeviceCapabilities as an application asks it of the printer: bins and bin names from the
// tray-to-form table and the published bin table, media offered as bins, quality levels for
// resolutions, print rates; and the published tables themselves, whose readers stay within what
// others wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SpoolerDrivers.h"
#include "BinMediaTables.h"
#include "CTabData.h"
#include "DrvpanelTestSupport.h"

namespace {

using bintables::TableRecord;

std::vector<std::u16string> SlotTableNames(const std::vector<WCHAR>& slots, size_t chars) {
  std::vector<std::u16string> names;
  for (size_t at = 0; at + chars <= slots.size(); at += chars) {
    std::u16string n(slots.data() + at, slots.data() + at + chars);
    names.push_back(n.substr(0, n.find(u'\0')));
  }
  return names;
}

// A multi-string value: the entries, each with its zero, and the closing zero.
std::vector<BYTE> MultiString(const std::vector<std::u16string>& entries) {
  std::u16string text;
  for (const auto& e : entries) text += e + u'\0';
  text += u'\0';
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
  return std::vector<BYTE>(bytes, bytes + text.size() * 2);
}

class DeviceCapabilitiesAnswers : public DrvpanelFixture {
 protected:
  void SetUp() override {
    DrvpanelFixture::SetUp();
    SetPrinterDword(u"InstallationComplete", 0);
    CTabData publisher;
    publisher.PublishTrayTable(u"Inkjet");
    publisher.PublishMediaTable(u"Inkjet");
  }
  void SetValue(LPCWSTR name, DWORD type, const std::vector<BYTE>& data) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), type, const_cast<BYTE*>(data.data()),
                              static_cast<DWORD>(data.size())),
              DWORD(ERROR_SUCCESS));
  }
  // The tray-to-form table with these trays (each on Letter).
  void Trays(const std::vector<std::u16string>& trays) {
    std::vector<std::u16string> entries;
    for (const auto& t : trays) entries.insert(entries.end(), {t, u"Letter", u"0"});
    SetValue(u"TrayFormTable", REG_MULTI_SZ, MultiString(entries));
  }
  int Count(WORD capability) { return DeviceCapabilitiesW(u"Inkjet", nullptr, capability, nullptr, nullptr); }
  std::vector<WORD> Bins() {
    std::vector<WORD> bins(static_cast<size_t>(std::max(Count(DC_BINS), 0)));
    int n = DeviceCapabilitiesW(u"Inkjet", nullptr, DC_BINS, reinterpret_cast<LPWSTR>(bins.data()), nullptr);
    bins.resize(static_cast<size_t>(std::max(n, 0)));
    return bins;
  }
  std::vector<std::u16string> BinNames() {
    std::vector<WCHAR> slots(static_cast<size_t>(std::max(Count(DC_BINNAMES), 0)) * 24);
    int n = DeviceCapabilitiesW(u"Inkjet", nullptr, DC_BINNAMES, slots.data(), nullptr);
    slots.resize(static_cast<size_t>(std::max(n, 0)) * 24);
    return SlotTableNames(slots, 24);
  }
};

TEST_F(DeviceCapabilitiesAnswers, TablesPublishedFromTheCoreDriver) {
  DWORD count = 0, type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"QXTrayCount"), &type, reinterpret_cast<LPBYTE>(&count), 4,
                            &needed),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(count, 5u);
  std::vector<BYTE> value(64 * 52);
  ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"QXTRAYINFOREGDATA"), &type, value.data(),
                            static_cast<DWORD>(value.size()), &needed),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(needed, 6u * 52);
  std::vector<TableRecord> records = bintables::DecodeTable(value.data(), needed, count, 24, 24);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[1].name, u"Tray 1");  // the core driver's leading blank removed
  EXPECT_EQ(records[1].id, 1u);
  EXPECT_EQ(records[4].name, u"Roll 1");
  EXPECT_EQ(records[4].id, 259u);
}

TEST_F(DeviceCapabilitiesAnswers, BinsFollowTheTrayFormTableAndTheSlotMap) {
  // A tray keyword that the input-slot map shows as "Tray 2".
  Trays({u"Tray 1", u"TRAYX", u"Manual Feed", u"Roll 1"});
  SetValue(u"QXMInputSlotHCIMap", REG_MULTI_SZ, MultiString({u"TRAYX"}));
  SetValue(u"InputSlotDisplayNames", REG_MULTI_SZ, MultiString({u"Tray 2"}));
  EXPECT_EQ(Count(DC_BINS), 5);
  EXPECT_EQ(Bins(), (std::vector<WORD>{7, 1, 2, 4, 259}));
  std::vector<std::u16string> names = BinNames();
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0][0], u' ');  // the core driver's first bin, behind a blank
  EXPECT_EQ(std::vector<std::u16string>(names.begin() + 1, names.end()),
            (std::vector<std::u16string>{u" Tray 1", u" TRAYX", u" Manual Feed", u" Roll 1"}));
}

TEST_F(DeviceCapabilitiesAnswers, CoreAnswersWhileInstallingOrWithoutTheTables) {
  std::vector<WORD> core = Bins();
  Trays({u"Tray 1", u"Tray 2"});
  SetPrinterDword(u"InstallationComplete", 1);
  EXPECT_EQ(Bins(), core);
  SetPrinterDword(u"InstallationComplete", 0);
  // A shorter table: the count is raised to the core driver's own.
  EXPECT_EQ(Count(DC_BINS), static_cast<int>(core.size()));
}

TEST_F(DeviceCapabilitiesAnswers, MediaOfferedAsBins) {
  Trays({u"Tray 1", u"Tray 2", u"Manual Feed", u"Roll 1"});
  std::vector<TableRecord> media = {{u"Plain", 11}, {u" ", 12}, {u"Glossy", 13}, {u" ", 14}, {u"Matte", 15}, {u"Card", 16}};
  SetValue(u"QXMEDIAINFOREGDATA", REG_BINARY, bintables::EncodeTable(media, 132, 64));
  SetPrinterDword(u"QXMediaCount", 6);
  SetPrinterDword(u"CombinedMediaStatus", 1);
  // The device's list of user-defined media, as the printer's value (the user has no store of it).
  CTabData().EnsureUserStoreGuid(u"Inkjet");
  SetValue(u"UserDefinedMedia", REG_MULTI_SZ, MultiString({u"Mine"}));
  EXPECT_EQ(Count(DC_BINS), 10);
  std::vector<WORD> bins = Bins();
  ASSERT_EQ(bins.size(), 10u);
  EXPECT_EQ(std::vector<WORD>(bins.begin() + 5, bins.end()), (std::vector<WORD>{1011, 1012, 1013, 1015, 1016}));
  // The media names follow the trays, without the leading blank.
  std::vector<std::u16string> names = BinNames();
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(std::vector<std::u16string>(names.begin() + 5, names.end()),
            (std::vector<std::u16string>{u"Plain", u"Mine", u"Glossy", u"Matte", u"Card"}));
}

TEST_F(DeviceCapabilitiesAnswers, QualityLevelsAndPrintRates) {
  SetPrinterDword(u"ReportPQToApplication", 1);
  ASSERT_EQ(Count(DC_ENUMRESOLUTIONS), 3);
  LONG pairs[6] = {};
  EXPECT_EQ(DeviceCapabilitiesW(u"Inkjet", nullptr, DC_ENUMRESOLUTIONS, reinterpret_cast<LPWSTR>(pairs), nullptr), 3);
  EXPECT_EQ(std::vector<LONG>(pairs, pairs + 6), (std::vector<LONG>{-4, -4, -3, -3, -2, -2}));
  platform::SetApplicationPath(u"C:\\WINDOWS\\system32\\spoolsv.exe");
  EXPECT_EQ(DeviceCapabilitiesW(u"Inkjet", nullptr, DC_ENUMRESOLUTIONS, reinterpret_cast<LPWSTR>(pairs), nullptr), -1);
  platform::SetApplicationPath(u"");

  // The core driver knows no rate; the device query's value counts only with updatePPM 1.
  SetPrinterDword(u"printPagesPerMinute", 17);
  EXPECT_EQ(Count(DC_PRINTRATEPPM), 0);
  SetPrinterDword(u"updatePPM", 1);
  EXPECT_EQ(Count(DC_PRINTRATEPPM), 17);
}

// Bin and media tables of many long names, and values others wrote.
struct TableCase {
  const char* name;
  size_t records;
  size_t nameChars;
  size_t recordBytes;
};

class PublishedTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(PublishedTableTest, LongNamesAreCutSoEveryRecordStaysInsideTheValue) {
  const TableCase& c = GetParam();
  std::vector<TableRecord> records;
  for (size_t i = 0; i < c.records; ++i) records.push_back({std::u16string(c.nameChars, u'A' + i % 26), DWORD(100 + i)});
  std::vector<BYTE> value = bintables::EncodeTable(records, c.recordBytes, c.nameChars);
  // Size and count stay; every record decodes with its id.
  ASSERT_EQ(value.size(), (c.records + 1) * c.recordBytes);
  std::vector<TableRecord> back = bintables::DecodeTable(value.data(), value.size(), DWORD(c.records), c.nameChars,
                                                         c.nameChars);
  ASSERT_EQ(back.size(), c.records);
  for (size_t i = 0; i < c.records; ++i) {
    EXPECT_EQ(back[i].id, 100 + i) << i;
    EXPECT_EQ(back[i].name, records[i].name.substr(0, back[i].name.size())) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, PublishedTableTest,
                         ::testing::Values(TableCase{"FiveBins", 5, 24, 52}, TableCase{"EighteenLongBins", 18, 24, 52},
                                           TableCase{"FortyLongBins", 40, 24, 52},
                                           TableCase{"FortyFiveLongMedia", 45, 64, 132}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PublishedTableReader, StaysWithinTheValue) {
  // A count larger than the data, a name without its terminator, and a record cut by the end.
  std::vector<BYTE> value = bintables::EncodeTable({{u"Tray 1", 1}, {u"Tray 2", 2}}, 52, 24);
  std::vector<TableRecord> many = bintables::DecodeTable(value.data(), value.size(), 1000, 24, 24);
  ASSERT_GE(many.size(), 2u);
  EXPECT_LE(many.size(), value.size() / 7);  // the zero padding reads as empty records, no further
  EXPECT_EQ(many[1].name, u"Tray 2");
  std::vector<BYTE> unterminated(52, 'A');
  EXPECT_TRUE(bintables::DecodeTable(unterminated.data(), unterminated.size(), 1, 24, 24).empty());
  EXPECT_EQ(bintables::DecodeTable(value.data(), 25, 2, 24, 24).size(), 1u);
  // A tray-to-form table cut inside an entry keeps only the whole entries, and its closing entry.
  std::vector<BYTE> table = MultiString({u"Tray 1", u"Letter", u"0", u"Tray 2", u"A4"});
  table.resize(19 * 2);  // "Tray 1", "Letter", "0", then "Tra" without its terminator
  EXPECT_EQ(bintables::TrayFormTrays(table.data(), table.size(), false), (std::vector<std::u16string>{u"Tray 1", u""}));
}

}  // namespace
