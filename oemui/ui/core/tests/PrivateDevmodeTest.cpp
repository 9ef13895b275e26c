// The private devmode's convert and merge rules, the shared steps, the resolution limit, and the
// faults mended in them (missing CombinedMediaStatus, reads past a foreign block, AppName).
#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include "CDriverHelper.h"
#include "DrvpanelTestSupport.h"
#include "PrivateDevmode.h"

namespace {

DWORD At32(const std::vector<BYTE>& b, size_t off) {
  DWORD v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}
void Set32(std::vector<BYTE>& b, size_t off, DWORD v) { std::memcpy(b.data() + off, &v, 4); }
std::u16string Text(const std::vector<BYTE>& b, size_t off) { return std::u16string(reinterpret_cast<const WCHAR*>(b.data() + off)); }
void SetText(std::vector<BYTE>& b, size_t off, const char16_t* t) {
  std::memcpy(b.data() + off, t, (std::char_traits<char16_t>::length(t) + 1) * 2);
}

class PrivateDevmodeTest : public DrvpanelFixture {
 protected:
  void SetUp() override {
    DrvpanelFixture::SetUp();
    platform::SetApplicationPath(u"C:\\Program Files\\Office\\WINWORD.EXE");
    std::vector<BYTE> full = DefaultDevmode();
    std::memcpy(&pubIn_, full.data(), sizeof(DEVMODEW));
    pubIn_.dmDriverExtra = 0;  // the public part alone
    pubOut_ = pubIn_;
  }
  void TearDown() override {
    platform::SetApplicationPath(u"C:\\WINDOWS\\system32\\test.exe");
    DrvpanelFixture::TearDown();
  }
  // A default block from a fresh helper.
  std::vector<BYTE> Default() {
    std::vector<BYTE> out(PrivateDevmode::kSize, 0);
    EXPECT_TRUE(Run(OEMDM_DEFAULT, nullptr, &out));
    return out;
  }
  BOOL Run(DWORD mode, std::vector<BYTE>* in, std::vector<BYTE>* out) {
    CDriverHelper helper;
    OEMDMPARAM p{};
    p.cbSize = sizeof(p);
    p.hPrinter = printer_;
    p.hModule = reinterpret_cast<HANDLE>(1);
    p.pPublicDMIn = &pubIn_;
    p.pPublicDMOut = &pubOut_;
    p.pOEMDMIn = in ? in->data() : nullptr;
    p.pOEMDMOut = out->data();
    p.cbBufSize = PrivateDevmode::kSize;
    return helper.DevMode(mode, &p);
  }
  DEVMODEW pubIn_{}, pubOut_{};
};

TEST_F(PrivateDevmodeTest, ConvertKeepsACurrentBlockAndCutsTheNames) {
  std::vector<BYTE> in = Default();
  Set32(in, PrivateDevmode::kOffPagesPerSheet, 4);
  Set32(in, PrivateDevmode::kOffUserNameKept, 1);
  SetText(in, PrivateDevmode::kOffJobUserName, u"ABCDEFGHIJKLMNOPQRST");  // 20 characters
  SetText(in, PrivateDevmode::kOffJobName, u"Quarterly");
  SetText(in, PrivateDevmode::kOffQuickSetName, u"Photo Prints");
  std::vector<BYTE> out(PrivateDevmode::kSize, 0);
  ASSERT_TRUE(Run(OEMDM_CONVERT, &in, &out));
  EXPECT_EQ(At32(out, PrivateDevmode::kOffPagesPerSheet), 4u);
  EXPECT_EQ(Text(out, PrivateDevmode::kOffJobUserName), u"ABCDEFGHIJKLMNOP");
  EXPECT_EQ(Text(out, PrivateDevmode::kOffJobName), u"Quarterly");
  EXPECT_EQ(Text(out, PrivateDevmode::kOffQuickSetName), u"Photo Prints");
  // The host's name travels with the devmode.
  EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + PrivateDevmode::kOffAppName), "WINWORD.EXE");
  EXPECT_EQ(At32(out, PrivateDevmode::kOffQuirkBits), 0x9C000200u);
  // Without the kept flag the logon name replaces it, in both blocks.
  Set32(in, PrivateDevmode::kOffUserNameKept, 0);
  ASSERT_TRUE(Run(OEMDM_CONVERT, &in, &out));
  EXPECT_EQ(Text(out, PrivateDevmode::kOffJobUserName), u"USER");
  EXPECT_EQ(Text(in, PrivateDevmode::kOffJobUserName), u"USER");
}

TEST_F(PrivateDevmodeTest, ForeignVersionGivesDefaultsButThePublicAndPaperFields) {
  std::vector<BYTE> in(PrivateDevmode::kSize, 0x5A);
  Set32(in, 0, PrivateDevmode::kSize);
  Set32(in, 8, 0x00100000);
  Set32(in, PrivateDevmode::kOffResolutionLimit, 2);
  pubIn_.dmCopies = 3;
  std::vector<BYTE> out(PrivateDevmode::kSize, 0);
  ASSERT_TRUE(Run(OEMDM_CONVERT, &in, &out));
  std::vector<BYTE> def = Default();
  EXPECT_EQ(At32(out, PrivateDevmode::kOffVersion), PrivateDevmode::kVersion);
  EXPECT_EQ(At32(out, PrivateDevmode::kOffPagesPerSheet), 1u);
  EXPECT_EQ(Text(out, PrivateDevmode::kOffWatermarkName), u" [none]");
  short copies = 0, paper = 0;
  std::memcpy(&copies, out.data() + PrivateDevmode::kOffCopies, 2);
  std::memcpy(&paper, out.data() + PrivateDevmode::kOffPaperSize, 2);
  EXPECT_EQ(copies, 3) << "copies come from the public devmode";
  EXPECT_EQ(paper, 0x5A5A) << "the paper size comes from the input block whatever its version";
  EXPECT_EQ(At32(out, 1828), At32(def, 1828));

  // A foreign block is read only within its own size: 108-112 lie beyond a 100-byte block.
  Set32(in, 0, 100);
  std::vector<BYTE> out2(PrivateDevmode::kSize, 0);
  ASSERT_TRUE(Run(OEMDM_CONVERT, &in, &out2));
  std::memcpy(&paper, out2.data() + PrivateDevmode::kOffPaperSize, 2);
  EXPECT_EQ(paper, pubIn_.dmPaperSize);
  EXPECT_EQ(pubOut_.dmPrintQuality, pubIn_.dmPrintQuality) << "the limit switch lies beyond the block too";
}

// With no input block there is nothing to convert from: the output keeps its sections, the public
// fields of the layout section included; only the header is written.
TEST_F(PrivateDevmodeTest, ConvertWithoutInputKeepsTheOutputsSections) {
  std::vector<BYTE> out = Default();
  Set32(out, PrivateDevmode::kOffPagesPerSheet, 4);
  SetText(out, PrivateDevmode::kOffWatermarkName, u"Draft");
  SetText(out, PrivateDevmode::kOffJobName, u"Quarterly");
  Set32(out, 1900, 0);                                   // a finishing word whose default is 1
  std::memset(out.data() + PrivateDevmode::kOffCopies, 7, 2);  // copies as the output holds them
  Set32(out, PrivateDevmode::kOffVersion, 0);
  pubIn_.dmCopies = 3;
  std::vector<BYTE> before = out;
  ASSERT_TRUE(Run(OEMDM_CONVERT, nullptr, &out));
  EXPECT_EQ(At32(out, PrivateDevmode::kOffVersion), PrivateDevmode::kVersion);
  EXPECT_EQ(At32(out, PrivateDevmode::kOffPagesPerSheet), 4u);
  EXPECT_EQ(At32(out, 1900), 0u);
  EXPECT_EQ(Text(out, PrivateDevmode::kOffWatermarkName), u"Draft");
  EXPECT_EQ(Text(out, PrivateDevmode::kOffJobName), u"Quarterly");
  EXPECT_EQ(std::memcmp(out.data() + PrivateDevmode::kOffCopies, before.data() + PrivateDevmode::kOffCopies, 2), 0);
  EXPECT_EQ(std::memcmp(out.data() + 128, before.data() + 128, 1852 - 128), 0) << "colour, watermark and scaling";
}

TEST_F(PrivateDevmodeTest, MergeNeedsAnInputAndMissingCombinedMediaStatusIsOff) {
  std::vector<BYTE> out(PrivateDevmode::kSize, 0);
  EXPECT_FALSE(Run(OEMDM_MERGE, nullptr, &out));
  std::vector<BYTE> in = Default();
  // The printer has no CombinedMediaStatus: convert and merge still succeed.
  EXPECT_TRUE(Run(OEMDM_MERGE, &in, &out));
  EXPECT_TRUE(Run(OEMDM_CONVERT, &in, &out));
  SetPrinterDword(u"CombinedMediaStatus", 1);
  pubIn_.dmDefaultSource = 1007;
  ASSERT_TRUE(Run(OEMDM_CONVERT, &in, &out));
  EXPECT_EQ(pubIn_.dmMediaType, 7u);
  EXPECT_EQ(pubOut_.dmMediaType, 7u);
}

// A name longer than its field is cut to the field's limit (16 units for the job-storage names, 81
// for the quick-set name, 49 for a paper name) by a merge and by a conversion, and so is the logon
// name that stands in for a job user name not kept: never after the first half of a surrogate
// pair. Each row places the name's end relative to the limit.
struct NameCutCase {
  const char* name;
  int letters;           // letters before the tail, relative to the limit
  const char16_t* tail;  // the name's last units
  int kept;              // units the field keeps, relative to the limit
};

void PrintTo(const NameCutCase& c, std::ostream* os) { *os << c.name; }

class NameCutTest : public PrivateDevmodeTest, public ::testing::WithParamInterface<NameCutCase> {};

TEST_P(NameCutTest, NamesKeepWholeCharacters) {
  const NameCutCase& c = GetParam();
  auto at = [](size_t limit, int delta) { return static_cast<size_t>(static_cast<int>(limit) + delta); };
  auto name = [&](size_t limit, char16_t first) {
    std::u16string text;
    for (size_t i = 0; i < at(limit, c.letters); ++i) text += static_cast<char16_t>(first + i % 26);
    return text + c.tail;
  };
  const struct {
    const char* field;
    size_t offset, units, limit;  // the field's place and size, and the units it keeps
    char16_t first;
  } fields[] = {{"job user name", PrivateDevmode::kOffJobUserName, 257, 16, u'A'},
                {"job name", PrivateDevmode::kOffJobName, 257, 16, u'a'},
                {"quick-set name", PrivateDevmode::kOffQuickSetName, 82, 81, u'a'},
                {"paper name", PrivateDevmode::kOffPaperNames, 50, 49, u'a'}};
  for (DWORD mode : {DWORD(OEMDM_MERGE), DWORD(OEMDM_CONVERT)}) {
    std::vector<BYTE> in = Default();
    Set32(in, PrivateDevmode::kOffUserNameKept, 1);
    for (const auto& f : fields) {
      const std::u16string text = name(f.limit, f.first);
      std::memset(in.data() + f.offset, 0, f.units * 2);
      std::memcpy(in.data() + f.offset, text.data(), std::min(text.size(), f.units) * 2);
    }
    std::vector<BYTE> out(PrivateDevmode::kSize, 0);
    ASSERT_TRUE(Run(mode, &in, &out));
    for (const auto& f : fields) {
      EXPECT_EQ(Text(out, f.offset), name(f.limit, f.first).substr(0, at(f.limit, c.kept)))
          << f.field << (mode == OEMDM_MERGE ? " merged" : " converted");
    }
  }
  platform::MachineProfile profile = machine_->Profile();
  profile.userName = name(16, u'A');
  machine_.SetProfile(profile);
  std::vector<BYTE> in = Default(), out(PrivateDevmode::kSize, 0);
  ASSERT_TRUE(Run(OEMDM_MERGE, &in, &out));
  const std::u16string logon = profile.userName.substr(0, at(16, c.kept));
  EXPECT_EQ(Text(out, PrivateDevmode::kOffJobUserName), logon) << "logon name";
  EXPECT_EQ(Text(in, PrivateDevmode::kOffJobUserName), logon) << "logon name, in the input block";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NameCutTest,
    ::testing::Values(NameCutCase{"OneUnitShort", -1, u"", -1}, NameCutCase{"Exact", 0, u"", 0},
                      NameCutCase{"OneUnitOver", 1, u"", 0},
                      NameCutCase{"PairAcrossTheCut", -1, u"\U0001F5A8", -1},
                      NameCutCase{"PairAcrossTheCutThenMore", -1, u"\U0001F5A8xyz", -1},
                      NameCutCase{"PairEndingAtTheCut", -2, u"\U0001F5A8", 0},
                      NameCutCase{"PairEndingAtTheCutThenMore", -2, u"\U0001F5A8x", 0}),
    [](const ::testing::TestParamInfo<NameCutCase>& i) { return std::string(i.param.name); });

struct LimitCase {
  const char* name;
  LONG lengthInches;
  DWORD limitSwitch;
  DWORD quirks;
  short expected;
};

class ResolutionLimitTest : public PrivateDevmodeTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ResolutionLimitTest, HalvesUntilThePageFits) {
  HANDLE server = nullptr;
  ASSERT_TRUE(OpenPrinterW(nullptr, &server, nullptr));
  FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(u"Banner"), {215900, GetParam().lengthInches * 25400},
                    {0, 0, 215900, GetParam().lengthInches * 25400}};
  ASSERT_TRUE(AddFormW(server, 1, reinterpret_cast<LPBYTE>(&form)));
  ClosePrinter(server);
  pubIn_.dmPaperSize = 42;  // the first user form follows the 41 built-in ones
  pubIn_.dmPrintQuality = 1200;
  pubIn_.dmYResolution = 1200;
  pubOut_ = pubIn_;
  std::vector<BYTE> in = Default();
  Set32(in, PrivateDevmode::kOffResolutionLimit, GetParam().limitSwitch);
  Set32(in, PrivateDevmode::kOffQuirkBits, GetParam().quirks);
  std::vector<BYTE> out(PrivateDevmode::kSize, 0);
  ASSERT_TRUE(Run(OEMDM_MERGE, &in, &out));
  EXPECT_EQ(pubIn_.dmPrintQuality, GetParam().expected);
  EXPECT_EQ(pubOut_.dmYResolution, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolutionLimitTest,
                         ::testing::Values(LimitCase{"FortyInches", 40, 1, 0, 600},
                                           LimitCase{"FourHundredInches", 400, 1, 0, 150},
                                           LimitCase{"HostQuirk", 40, 0, 0x10000, 600},
                                           LimitCase{"Off", 400, 2, 0x10000, 1200}),
                         [](const ::testing::TestParamInfo<LimitCase>& i) { return std::string(i.param.name); });

TEST_F(PrivateDevmodeTest, ResolutionTextIsNotAppliedInQpw) {
  std::vector<BYTE> in = Default();
  Set32(in, 3140, 1);
  SetText(in, PrivateDevmode::kOffQualityText, u"300DPI");
  std::vector<BYTE> out(PrivateDevmode::kSize, 0);
  platform::SetApplicationPath(u"C:\\apps\\QPW.EXE");
  ASSERT_TRUE(Run(OEMDM_MERGE, &in, &out));
  EXPECT_EQ(pubIn_.dmPrintQuality, 600);
  platform::SetApplicationPath(u"C:\\apps\\write.exe");
  ASSERT_TRUE(Run(OEMDM_MERGE, &in, &out));
  EXPECT_EQ(pubIn_.dmPrintQuality, 300);
  EXPECT_EQ(pubOut_.dmYResolution, 300);
}

TEST_F(PrivateDevmodeTest, AppNameIsNotHandedToOtherApplicationsJobs) {
  std::vector<BYTE> in = Default();
  std::vector<BYTE> out(PrivateDevmode::kSize, 0);
  platform::SetApplicationPath(u"C:\\apps\\OUTLOOK.EXE");
  ASSERT_TRUE(Run(OEMDM_CONVERT, &in, &out));
  char stored[32] = {};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"AppName"), &type, reinterpret_cast<LPBYTE>(stored),
                            sizeof(stored), &needed),
            DWORD(ERROR_SUCCESS));
  EXPECT_STREQ(stored, "OUTLOOK.EXE");
  EXPECT_EQ(needed, 12u);
  // Another application keeps its name in its own devmode and clears the printer's value, so that
  // the print processor does not take the earlier host's name for its jobs.
  platform::SetApplicationPath(u"C:\\apps\\EXCEL.EXE");
  ASSERT_TRUE(Run(OEMDM_CONVERT, &in, &out));
  EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + PrivateDevmode::kOffAppName), "EXCEL.EXE");
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"AppName"), &type, reinterpret_cast<LPBYTE>(stored),
                            sizeof(stored), &needed),
            DWORD(ERROR_FILE_NOT_FOUND));
  // In the spooler a job's devmode without a name does not get the printer-wide one.
  platform::SetApplicationPath(u"C:\\WINDOWS\\system32\\spoolsv.exe");
  std::vector<BYTE> job = Default();
  std::vector<BYTE> spooled(PrivateDevmode::kSize, 0);
  ASSERT_TRUE(Run(OEMDM_MERGE, &job, &spooled));
  EXPECT_STREQ(reinterpret_cast<const char*>(spooled.data() + PrivateDevmode::kOffAppName), "");
  std::memcpy(job.data() + PrivateDevmode::kOffAppName, "EXCEL.EXE", 10);
  ASSERT_TRUE(Run(OEMDM_MERGE, &job, &spooled));
  EXPECT_STREQ(reinterpret_cast<const char*>(spooled.data() + PrivateDevmode::kOffAppName), "EXCEL.EXE");
}

TEST_F(PrivateDevmodeTest, PostScriptSignatureTest) {
  CDriverHelper helper;
  EXPECT_EQ(helper.IsPostScriptDevmode(printer_), 0) << "the inkjet's devmode has the raster core block";
  std::string why;
  ASSERT_TRUE(qxtest::InstallPrinter(u"Laser", qxtest::PrinterModel::Laser, &why)) << why;
  HANDLE laser = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Laser"), &laser, nullptr));
  EXPECT_EQ(helper.IsPostScriptDevmode(laser), 1);
  ClosePrinter(laser);
  PRINTER_INFO_2W bare{};
  DEVMODEW dm{};
  dm.dmSize = sizeof(dm);
  bare.pDevMode = &dm;
  EXPECT_FALSE(CDriverHelper::IsPostScriptPrivateDevmode(&bare)) << "a devmode without a private part";
}

}  // namespace
