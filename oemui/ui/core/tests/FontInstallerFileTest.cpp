// The font installer's conversion of PFM metrics into UFM and its external font file: the UFM's
// parts field by field, the selection command per PDL, the IFIMETRICS rules, reads that stay inside
// a cut PFM, the installed file byte for byte, a rewrite that keeps other installers' long names
// whole, and a file without fonts.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "FontInstallerTestSupport.h"
#include "platform/testing/Snapshot.h"

namespace {

using fonttest::At16;
using fonttest::At32;

// The UFM of a PFM for the display name, converted for the PDL.
std::vector<uint8_t> Ufm(const qxtest::PfmFields& fields, const char16_t* name, DWORD pdl = 1) {
  // Builds the PFM, sizes the buffer by EstimateUfmSize and trims it to the size ConvertPfmToUfm
  // reports; a failed conversion returns 0 and so an empty vector, which the tests check. pdl 1 is
  // the PCL5 case and 2 the PCL6 case, as the selection rows name them.
  std::vector<uint8_t> pfm = qxtest::BuildPfm(fields);
  CFontInstaller installer;
  installer.m_pdl = pdl;
  SoftFontNode node{};
  // The node only borrows the name, so it must outlive the conversion; const_cast is needed
  // because the field is not const.
  node.displayName = const_cast<WCHAR*>(name);
  std::vector<uint8_t> out(CFontInstaller::EstimateUfmSize(pfm.data(), pfm.size()));
  DWORD size = installer.ConvertPfmToUfm(&node, out.data(), out.size(), pfm.data(), pfm.size());
  out.resize(size);
  return out;
}

// The conversion needs no printer, only a machine.
class FontConversionTest : public ::testing::Test {
 protected:
  // Gives the conversion a machine for the fixture's lifetime without any printer.
  platform::testing::TempMachine machine_;
};

// Alpha has extended metrics, a width table and two kerning pairs, so every part offset in the
// header is nonzero.
TEST_F(FontConversionTest, EveryPartOfTheUfmOfAFontWithWidthsMetricsAndKerning) {
  std::vector<uint8_t> u = Ufm(fonttest::AlphaFont(), u"Alpha 12pt-It-Bd");
  ASSERT_EQ(u.size(), 520u);
  // Header: size, version, code page, glyph set; then the parts, each on an 8-byte boundary.
  EXPECT_EQ(At32(u, 0), 520u);
  EXPECT_EQ(At32(u, 4), 0x00010000u);
  EXPECT_EQ(At32(u, 8), 1252u);
  EXPECT_EQ(At32(u, 12), 0u);
  const uint32_t info = At32(u, 16), ifi = At32(u, 20), etm = At32(u, 24), widths = At32(u, 28), kern = At32(u, 32);
  // The header is 44 bytes padded to 48; each part starts at the next multiple of 8 after the one
  // before, as the checks below work out.
  EXPECT_EQ(std::vector<uint32_t>({info, ifi, etm, widths, kern}), std::vector<uint32_t>({48, 120, 400, 456, 488}));

  // Driver information: 48 bytes, the escape and its NUL; a cartridge font, scalable (no pixel width).
  const std::string escape = "\x1B(s1p12v1s3b4148T";
  // 48 bytes of fields plus the 17-byte escape and its NUL is 66; starting at 48 it ends at 114,
  // which pads to the IFIMETRICS at 120.
  EXPECT_EQ(At32(u, info), 48u + escape.size() + 1);
  EXPECT_EQ(At32(u, info + 4), 6u);
  EXPECT_EQ(At16(u, info + 8), 1u);
  EXPECT_EQ(At16(u, info + 12), 300u);
  EXPECT_EQ(At16(u, info + 14), 300u);
  EXPECT_EQ(At32(u, info + 24), escape.size());
  EXPECT_EQ(At32(u, info + 28), 48u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&u[info + 48])), escape);

  // IFIMETRICS, by hand from the fixture's fields.
  EXPECT_EQ(At32(u, ifi + 0), 184u + 24 + 2 * 34) << "cjThis: up to the end of the second name";
  EXPECT_EQ(At32(u, ifi + 4), 24u);
  EXPECT_EQ(At32(u, ifi + 184 + 8), 5u) << "IFIEXTRA glyph count: dfLastChar - dfFirstChar";
  // The face name sits right after IFIEXTRA at 184 + 24 = 208, and the family name follows it at
  // 208 + 34 = 242.
  EXPECT_EQ(At32(u, ifi + 16), 208u) << "face name first";
  EXPECT_EQ(At32(u, ifi + 8), 242u);
  EXPECT_EQ(fonttest::NameAt(u, ifi + 208), u"Alpha 12pt-It-Bd");
  EXPECT_EQ(fonttest::NameAt(u, ifi + 242), u"Alpha 12pt-It-Bd");
  EXPECT_EQ(static_cast<int32_t>(At32(u, ifi + 32)), -120) << "lItalicAngle: etmSlant";
  EXPECT_EQ(u[ifi + 45], 1) << "jWinPitchAndFamily";
  EXPECT_EQ(At16(u, ifi + 46), 700u);
  EXPECT_EQ(At32(u, ifi + 48), 0x01483822u) << "flInfo: fixed pitch and scales that differ";
  EXPECT_EQ(At16(u, ifi + 54), 2u);
  EXPECT_EQ(At16(u, ifi + 56), 1000u) << "fwdUnitsPerEm: etmMasterUnits";
  EXPECT_EQ(At16(u, ifi + 58), 8u);
  EXPECT_EQ(At16(u, ifi + 60), 40u);
  EXPECT_EQ(At16(u, ifi + 62), 955u) << "|40 + 5 - 1000|";
  EXPECT_EQ(At16(u, ifi + 68), 2u);
  EXPECT_EQ(At16(u, ifi + 76), 20u);
  EXPECT_EQ(At16(u, ifi + 78), 30u);
  EXPECT_EQ(At16(u, ifi + 80), 700u);
  EXPECT_EQ(At16(u, ifi + 82), 500u);
  EXPECT_EQ(At16(u, ifi + 84), 5u);
  EXPECT_EQ(At16(u, ifi + 88), 15u);
  EXPECT_EQ(At16(u, ifi + 86), 600u);
  EXPECT_EQ(static_cast<int16_t>(At16(u, ifi + 90)), -80);
  EXPECT_EQ(At16(u, ifi + 98), 300u);
  EXPECT_EQ(At16(u, ifi + 100), 50u);
  EXPECT_EQ(static_cast<int16_t>(At16(u, ifi + 102)), -100);
  EXPECT_EQ(At16(u, ifi + 104), 50u);
  EXPECT_EQ(At16(u, ifi + 106), 250u);
  EXPECT_EQ(std::vector<uint8_t>(u.begin() + ifi + 108, u.begin() + ifi + 112), std::vector<uint8_t>({65, 70, 65, 65}));
  EXPECT_EQ(At16(u, ifi + 112), u'A');
  EXPECT_EQ(At16(u, ifi + 114), u'F');
  EXPECT_EQ(At32(u, ifi + 120), 1u);
  EXPECT_EQ(At32(u, ifi + 128), 300u);
  EXPECT_EQ(At32(u, ifi + 136), 3153u);
  EXPECT_EQ(At32(u, ifi + 140), 10000u);
  EXPECT_EQ(static_cast<int32_t>(At32(u, ifi + 148)), 40);
  EXPECT_EQ(static_cast<int32_t>(At32(u, ifi + 152)), 30);
  EXPECT_EQ(static_cast<int32_t>(At32(u, ifi + 156)), -955);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&u[ifi + 160]), 4), "Unkn");
  EXPECT_EQ(At32(u, ifi + 164), 2u) << "cKerningPairs: etmKernPairs";
  EXPECT_EQ(u[ifi + 174], 8) << "panose weight: 700 / 100 + 1";
  EXPECT_EQ(u[ifi + 175], 9) << "panose proportion of a fixed pitch";

  // The extended text metrics with the underline offset negated.
  EXPECT_EQ(At16(u, etm), 52u);
  EXPECT_EQ(static_cast<int16_t>(At16(u, etm + 32)), -100);
  EXPECT_EQ(At16(u, etm + 48), 2u);

  // Width table: one run from glyph 1 over dfLastChar - dfFirstChar + 2 widths, then a zero.
  EXPECT_EQ(At32(u, widths), 16u);
  EXPECT_EQ(At32(u, widths + 4), 1u);
  EXPECT_EQ(At16(u, widths + 8), 1u);
  // Seven widths = dfLastChar - dfFirstChar + 2 = 5 + 2; the eighth value read is the trailing
  // zero.
  EXPECT_EQ(At16(u, widths + 10), 7u);
  EXPECT_EQ(At32(u, widths + 12), 16u);
  std::vector<uint16_t> seen;
  for (int i = 0; i < 8; ++i) seen.push_back(At16(u, widths + 16 + 2 * size_t(i)));
  EXPECT_EQ(seen, std::vector<uint16_t>({30, 31, 32, 33, 34, 35, 20, 0}));

  // Kerning: sorted by the second character, then the first: (T,A) before (A,V).
  EXPECT_EQ(At32(u, kern), 2u * 6 + 16);
  EXPECT_EQ(At32(u, kern + 4), 2u);
  EXPECT_EQ(std::u16string({char16_t(At16(u, kern + 8)), char16_t(At16(u, kern + 10)), char16_t(At16(u, kern + 14)),
                            char16_t(At16(u, kern + 16))}),
            u"TAAV");
  EXPECT_EQ(static_cast<int16_t>(At16(u, kern + 12)), -30);
  EXPECT_EQ(static_cast<int16_t>(At16(u, kern + 18)), -50);
}

// Beta has no extended metrics, no kerning and a fixed pixel width; the second half shows a PFM
// without driver information cannot be converted at all.
TEST_F(FontConversionTest, WithoutMetricsOrKerningThoseOffsetsAreZero) {
  std::vector<uint8_t> u = Ufm(fonttest::BetaFont(), u"Beta 10pt");
  ASSERT_FALSE(u.empty());
  EXPECT_EQ(At32(u, 24), 0u) << "no extended text metrics";
  EXPECT_EQ(At32(u, 32), 0u) << "no kerning";
  const uint32_t ifi = At32(u, 20), widths = At32(u, 28);
  EXPECT_EQ(At32(u, At32(u, 16) + 4), 2u) << "a fixed pixel width is not scalable";
  EXPECT_EQ(At16(u, ifi + 56), 45u) << "fwdUnitsPerEm: dfPixHeight - dfInternalLeading";
  EXPECT_EQ(At16(u, widths + 10), 0u) << "no width table: no glyphs";
  // Without kerning the UFM ends after the width table's 18 bytes, rounded up to 8: a table at 400
  // would give (418 + 7) / 8 * 8 = 424.
  EXPECT_EQ(At32(u, 0), ((widths + 18 + 7) / 8) * 8);
  std::vector<uint8_t> none = qxtest::BuildPfm(fonttest::BetaFont());
  // Zeroing these four bytes removes the driver information, as the note says; both the estimate
  // and the conversion then give 0.
  none[117 + 22] = none[117 + 23] = none[117 + 24] = none[117 + 25] = 0;  // no driver information
  EXPECT_EQ(CFontInstaller::EstimateUfmSize(none.data(), none.size()), 0u);
  CFontInstaller installer;
  installer.m_pdl = 1;
  SoftFontNode node{};
  node.displayName = const_cast<WCHAR*>(u"Beta");
  // A generous 4096-byte buffer shows the 0 does not come from lack of room.
  std::vector<uint8_t> out(4096);
  EXPECT_EQ(installer.ConvertPfmToUfm(&node, out.data(), out.size(), none.data(), none.size()), 0u);
}

// One PDL case: the escape placed in the PFM and the command expected in the driver information;
// pdl 4 stands for a PDL with no command.
struct SelectionRow {
  const char* name;
  DWORD pdl;
  const char* escape;
  const char* expected;  // empty: no selection command
};

class SelectionCommandTest : public FontConversionTest, public ::testing::WithParamInterface<SelectionRow> {};

// An empty expected command means a zero count and offset and a driver info of exactly 48 bytes;
// otherwise the command and a NUL follow those 48 bytes.
TEST_P(SelectionCommandTest, TheDriverInformationCarriesTheCommandOfThePdl) {
  const SelectionRow& row = GetParam();
  qxtest::PfmFields f = fonttest::GammaFont();
  f.escape = row.escape;
  std::vector<uint8_t> u = Ufm(f, u"Gamma", row.pdl);
  ASSERT_FALSE(u.empty());
  const uint32_t info = At32(u, 16);
  const std::string expected = row.expected;
  EXPECT_EQ(At32(u, info + 24), expected.size());
  EXPECT_EQ(At32(u, info + 28), expected.empty() ? 0u : 48u);
  EXPECT_EQ(At32(u, info), expected.empty() ? 48u : 48u + expected.size() + 1);
  if (!expected.empty()) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&u[info + 48])), expected);
  }
}

// For PCL5 the part beginning with ESC is kept and the other side of ~XL~ dropped, so
// \x1B(s8V~XL~!1!Gamma! keeps \x1B(s8V, and text without ESC gives nothing. For PCL6 the second
// !-separated field is taken, up to the next ! or the end, after ~XL~ when present: !1!Gamma Bold!
// gives Gamma Bold. Any other PDL gets no command.
INSTANTIATE_TEST_SUITE_P(
    Pdls, SelectionCommandTest,
    ::testing::Values(SelectionRow{"Pcl5Escape", 1, "\x1B(s0p8v0s-3b3T", "\x1B(s0p8v0s-3b3T"},
                      SelectionRow{"Pcl5EscapeBeforeMarker", 1, "\x1B(s8V~XL~!1!Gamma!", "\x1B(s8V"},
                      SelectionRow{"Pcl5EscapeAfterMarker", 1, "PCL6~XL~\x1B(s8V", "\x1B(s8V"},
                      SelectionRow{"Pcl5NoEscape", 1, "(s8V", ""},
                      SelectionRow{"Pcl6SecondField", 2, "!1!Gamma Bold!", "Gamma Bold"},
                      SelectionRow{"Pcl6SecondFieldToTheEnd", 2, "!1!Gamma", "Gamma"},
                      SelectionRow{"Pcl6AfterMarker", 2, "\x1B(s8V~XL~!7!Gamma!", "Gamma"},
                      SelectionRow{"Pcl6WithoutMarker", 2, "\x1B(s8V", ""},
                      SelectionRow{"OtherPdl", 4, "\x1B(s8V", ""}),
    [](const ::testing::TestParamInfo<SelectionRow>& info) { return std::string(info.param.name); });

// IFIMETRICS values derived from the PFM by a rule of their own.
struct IfiRow {
  const char* name;
  void (*change)(qxtest::PfmFields&);
  size_t offset;  // in the IFIMETRICS
  int size;       // 1, 2 or 4 bytes
  // change edits Gamma's fields; size bytes at offset in the IFIMETRICS are then read
  // little-endian and compared with expected.
  uint32_t expected;
};

class IfiRuleTest : public FontConversionTest, public ::testing::WithParamInterface<IfiRow> {};

TEST_P(IfiRuleTest, FieldFollowsItsRule) {
  const IfiRow& row = GetParam();
  qxtest::PfmFields f = fonttest::GammaFont();
  row.change(f);
  std::vector<uint8_t> u = Ufm(f, u"Gamma");
  ASSERT_FALSE(u.empty());
  // The IFIMETRICS offset comes from the header at 20, so rows give only their offset within it.
  const size_t at = At32(u, 20) + row.offset;
  // Any size other than 1 or 2 reads 4 bytes.
  uint32_t value = row.size == 1 ? u[at] : row.size == 2 ? At16(u, at) : At32(u, at);
  EXPECT_EQ(value, row.expected);
}

// Out-of-range weights such as 0 or 1200 become 400, and panose weight then follows 400 / 100 + 1
// = 5; a negative leading gives a line gap of 0; a maximum width of 10 below the average 20 is
// raised to 20; a default char of 3 becomes u'3'.
INSTANTIATE_TEST_SUITE_P(
    Rules, IfiRuleTest,
    ::testing::Values(
        IfiRow{"WeightZeroIsNormal", [](qxtest::PfmFields& f) { f.weight = 0; }, 46, 2, 400},
        IfiRow{"WeightAboveThousandIsNormal", [](qxtest::PfmFields& f) { f.weight = 1200; }, 46, 2, 400},
        IfiRow{"PanoseWeightOfWeightZero", [](qxtest::PfmFields& f) { f.weight = 0; }, 174, 1, 5},
        IfiRow{"PanoseWeightOf1200", [](qxtest::PfmFields& f) { f.weight = 1200; }, 174, 1, 5},
        IfiRow{"CharSetWithAMaskBitIsZero", [](qxtest::PfmFields& f) { f.charSet = 2; }, 44, 1, 0},
        IfiRow{"CharSetOtherwiseKept", [](qxtest::PfmFields& f) { f.charSet = 0x01; }, 44, 1, 1},
        IfiRow{"ProportionalPitchFamily", [](qxtest::PfmFields&) {}, 45, 1, 2},
        IfiRow{"ProportionalInfo", [](qxtest::PfmFields&) {}, 48, 4, 0x01082822},
        IfiRow{"FixedPixelWidthEqualScales", [](qxtest::PfmFields& f) { f.pitchAndFamily = 0x30; f.pixWidth = 10; },
               48, 4, 0x00483822},
        IfiRow{"UnderlineAndStrikeOut", [](qxtest::PfmFields& f) { f.underline = 1; f.strikeOut = 1; }, 52, 2, 0x12},
        IfiRow{"UnitsPerEmNeverZero",
               [](qxtest::PfmFields& f) {
                 // Without extended metrics the units per em come from the pixel height, and a
                 // height of 5 pulls the result low enough that the clamp to 1 is what shows.
                 f.withEtm = false;
                 f.pixHeight = 5;
               },
               56, 2, 1},
        IfiRow{"NegativeLineGapIsZero", [](qxtest::PfmFields& f) { f.externalLeading = -3; }, 74, 2, 0},
        IfiRow{"MaxIncrementRaisedToAverage", [](qxtest::PfmFields& f) { f.maxWidth = 10; }, 78, 2, 20},
        IfiRow{"UprightCaret", [](qxtest::PfmFields&) {}, 140, 4, 1},
        IfiRow{"DefaultCharacterFromItsPosition", [](qxtest::PfmFields& f) { f.defaultChar = 3; }, 116, 2, u'3'},
        IfiRow{"NoKerningPairsWithoutTable", [](qxtest::PfmFields& f) { f.etm[24] = 7; }, 164, 4, 0}),
    [](const ::testing::TestParamInfo<IfiRow>& info) { return std::string(info.param.name); });

TEST_F(FontConversionTest, ACutPfmIsReadOnlyInsideItsBytes) {
  // Every prefix of a PFM, each in a buffer of exactly its size: nothing is read past it, and what
  // is written never exceeds the room the estimate reserves.
  std::vector<uint8_t> full = qxtest::BuildPfm(fonttest::AlphaFont());
  CFontInstaller installer;
  installer.m_pdl = 1;
  SoftFontNode node{};
  node.displayName = const_cast<WCHAR*>(u"Alpha");
  // n runs from 0 through the full size inclusive, so the empty PFM and the complete one are both
  // tried.
  for (size_t n = 0; n <= full.size(); ++n) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
    size_t room = CFontInstaller::EstimateUfmSize(cut.data(), cut.size());
    // The extra byte keeps data() pointing at storage even when the estimate is 0.
    std::vector<uint8_t> out(room + 1);
    DWORD size = installer.ConvertPfmToUfm(&node, out.data(), room, cut.data(), cut.size());
    EXPECT_LE(size, room) << n;
    // Only the complete PFM must convert; a cut one may give 0.
    if (n == full.size()) {
      EXPECT_GT(size, 0u);
    }
  }
}

// ---- The installed font file ----

class FontFileTest : public DrvpanelFixture {
 protected:
  // The same folder as the dialog tests: two PFM files and a cartridge holding Beta.
  void SetUp() override {
    DrvpanelFixture::SetUp();
    ASSERT_TRUE(CreateDirectoryW(u"C:\\fonts", nullptr));
    ASSERT_TRUE(fonttest::WriteMachineFile(u"C:\\fonts\\alpha.pfm", qxtest::BuildPfm(fonttest::AlphaFont())));
    ASSERT_TRUE(fonttest::WriteMachineFile(u"C:\\fonts\\gamma.pfm", qxtest::BuildPfm(fonttest::GammaFont())));
    ASSERT_TRUE(fonttest::WriteMachineFile(
        u"C:\\fonts\\office.pcm", qxtest::BuildPcm("Office", {qxtest::BuildPfm(fonttest::BetaFont())})));
  }
  // An installer for the PCL 5 printer over the fixture folder.
  void Prepare(CFontInstaller& installer) {
    installer.m_pdl = 1;
    // Strings are loaded from the test executable's own module.
    installer.SetStringModule(GetModuleHandleW(nullptr));
    installer.SetCurrentFolder(u"C:\\fonts");
  }
  std::vector<uint8_t> InstalledFile() { return fonttest::ReadMachineFile(fonttest::ExternalFontFile(printer_)); }
};

// A font file as the golden text holds it: "offset: hex bytes ; what they are" per line.
std::string FontFileDump(const std::vector<uint8_t>& b);

// Three fonts are marked but Gamma's file is deleted first, so two entries are written; the file
// is then compared byte for byte with the golden text under QX_SOURCE_DIR.
TEST_F(FontFileTest, InstalledFileByteForByteAndOnlyWrittenEntriesCounted) {
  CFontInstaller installer;
  Prepare(installer);
  // Each scan reports one font, the cartridge included.
  ASSERT_EQ(installer.ScanFontFile(u"alpha.pfm", 1), 1);
  ASSERT_EQ(installer.ScanFontFile(u"gamma.pfm", 1), 1);
  ASSERT_EQ(installer.ScanFontFile(u"office.pcm", 2), 1);
  for (const char16_t* name : {u"Alpha 12pt-It-Bd", u"Gamma 8pt-Lt", u"Beta 10pt"}) installer.MarkFontForAdding(name);
  // Gamma's file goes before OK: its font is skipped, and the header counts the two written.
  ASSERT_TRUE(DeleteFileW(u"C:\\fonts\\gamma.pfm"));
  ASSERT_TRUE(installer.InstallFonts(printer_));

  std::u16string path = fonttest::ExternalFontFile(printer_);
  // rfind from position 0 tests for the prefix: the file lives in the spooler's unifont folder and
  // ends in .UFF.
  EXPECT_EQ(path.rfind(u"c:\\windows\\system32\\spool\\drivers\\unifont\\", 0), 0u) << std::string(path.begin(), path.end());
  EXPECT_EQ(path.substr(path.size() - 4), u".UFF");
  std::vector<uint8_t> uff = InstalledFile();
  // 48 bytes of header plus room for three 36-byte entries, one per marked font, even though only
  // two are written.
  ASSERT_GE(uff.size(), 48u + 3 * 36);
  EXPECT_EQ(At32(uff, 12), 2u) << "the font count is the number of entries written";
  EXPECT_EQ(std::vector<uint8_t>(uff.begin() + 48 + 2 * 36, uff.begin() + 48 + 3 * 36), std::vector<uint8_t>(36, 0))
      << "the third entry's room stays empty";
  EXPECT_EQ(fonttest::InstalledNames(uff), (std::vector<std::u16string>{u"Alpha 12pt-It-Bd", u"Beta 10pt"}));

  const std::string dump = FontFileDump(uff);
  // The dump is written to the picture folder on every run, whether or not the comparison passes.
  std::ofstream(platform::testing::PictureFolder() + "/installed_fonts_uff.txt") << dump;
  // QX_SOURCE_DIR must be set in the environment for the golden to be found.
  std::ifstream stored(std::string(std::getenv("QX_SOURCE_DIR")) + "/oemui/ui/core/tests/data/installed_fonts_uff.txt");
  std::stringstream expected;
  expected << stored.rdbuf();
  // The golden's bytes, whatever its notes say.
  auto bytesOf = [](const std::string& text) {
    // Takes the hex between each line's first colon and first semicolon; e.g. "000010: 2c 00 ;
    // fonts" gives 2c and 00, and empty lines, lines starting with # or lines with no colon add
    // nothing.
    std::vector<uint8_t> bytes;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      size_t colon = line.find(':'), note = line.find(';');
      if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
      std::istringstream hex(line.substr(colon + 1, note == std::string::npos ? std::string::npos : note - colon - 1));
      // std::stoul with base 16 throws on a token that is not hex, which fails the test.
      for (std::string byte; hex >> byte;) bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    return bytes;
  };
  std::vector<uint8_t> golden = bytesOf(expected.str());
  // An unreadable golden yields an empty stream and so no bytes, reported here.
  ASSERT_FALSE(golden.empty()) << "golden file missing";
  EXPECT_EQ(uff, golden) << "this build writes:\n" << dump;
}

TEST_F(FontFileTest, ARewriteKeepsOtherInstallersEntriesWithTheirNamesWhole) {
  // A font file of another installer: a font with a 100-character name, a 90-character cartridge
  // name and a 5-byte data block, and a font that is removed.
  const std::u16string longName(100, u'L'), cartridge(90, u'C');
  // 48 bytes of header and two 36-byte entries; names and data are appended after them, so each
  // offset is the vector's size at that moment.
  std::vector<uint8_t> uff(48 + 2 * 36, 0);
  // Little-endian writers; put32 writes the low half and then the high half through put16.
  auto put16 = [&uff](size_t at, uint32_t v) {
    uff[at] = uint8_t(v);
    uff[at + 1] = uint8_t(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  // Appends a UTF-16LE name and its NUL and returns where it starts; "Old Font" adds 9 × 2 = 18
  // bytes.
  auto name = [&uff](const std::u16string& text) {
    uint32_t at = uint32_t(uff.size());
    for (char16_t c : text) uff.insert(uff.end(), {uint8_t(c), uint8_t(c >> 8)});
    uff.insert(uff.end(), {0, 0});
    return at;
  };
  // Header fields at the offsets the dump names: version, header size 48, two fonts, directory at
  // 48 and flags 1.
  std::memcpy(uff.data(), "UFF1", 4);
  put32(4, 0x00010001);
  put32(8, 48);
  put32(12, 2);
  put32(24, 48);
  put32(28, 1);
  // Each entry gets its signature, entry size 36, font id equal to its index and the installer
  // signature ABCD at +12.
  for (int i = 0; i < 2; ++i) {
    std::memcpy(&uff[48 + 36 * size_t(i)], "FREC", 4);
    put16(48 + 36 * size_t(i) + 4, 36);
    put16(48 + 36 * size_t(i) + 6, uint32_t(i));
    std::memcpy(&uff[48 + 36 * size_t(i) + 12], "ABCD", 4);
  }
  // The long name starts at 120 and takes 202 bytes, the cartridge name then starts at 322 and
  // takes 182, so the data block begins at 504.
  put32(48 + 16, name(longName));
  put32(48 + 20, name(cartridge));
  put32(48 + 24, uint32_t(uff.size()));
  // A 16-byte data header (signature, header size 16, id 0, size 5, reserved zeros) followed by
  // the 5 data bytes.
  uff.insert(uff.end(), {'D', 'U', 'F', 'M', 16, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5});
  // Entry 1 gets only a name and no data; it is the font marked for removal below.
  put32(48 + 36 + 16, name(u"Old Font"));
  const std::u16string path = u"C:\\fonts\\other.uff";
  ASSERT_TRUE(fonttest::WriteMachineFile(path, uff));
  // The printer's ExternalFontFile value points at this file; the byte count includes the NUL: (18
  // + 1) × 2 = 38.
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"ExternalFontFile"), REG_SZ,
                            reinterpret_cast<LPBYTE>(const_cast<char16_t*>(path.c_str())), DWORD(path.size() + 1) * 2),
            DWORD(ERROR_SUCCESS));

  CFontInstaller installer;
  Prepare(installer);
  // The installer loads the foreign file, scans Alpha, removes Old Font and adds Alpha; the
  // rewrite goes to the same path.
  ASSERT_TRUE(installer.LoadInstalledFonts(printer_));
  ASSERT_EQ(installer.ScanFontFile(u"alpha.pfm", 1), 1);
  installer.MarkFontForRemoval(u"Old Font");
  installer.MarkFontForAdding(u"Alpha 12pt-It-Bd");
  ASSERT_TRUE(installer.InstallFonts(printer_));

  std::vector<uint8_t> out = fonttest::ReadMachineFile(path);
  ASSERT_GE(out.size(), 48u + 2 * 36);
  EXPECT_EQ(At32(out, 12), 2u);
  // The 100-character name comes back whole, and Alpha takes Old Font's place as entry 1.
  EXPECT_EQ(fonttest::InstalledNames(out), (std::vector<std::u16string>{longName, u"Alpha 12pt-It-Bd"}));
  EXPECT_EQ(fonttest::NameAt(out, At32(out, 48 + 20)), cartridge) << "the cartridge name is whole too";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[48 + 12]), 4), "ABCD") << "its installer's signature";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out[48 + 36 + 12]), 4), "QXFI");
  EXPECT_EQ(At16(out, 48 + 36 + 6), 1u) << "font id = index";
  const uint32_t data = At32(out, 48 + 24);
  ASSERT_LE(data + 21u, out.size());
  // Bytes 8 to 20 of the data block: size 5, four reserved zeros, then the 5 data bytes, so the
  // foreign block is kept byte for byte.
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + data + 8, out.begin() + data + 21),
            std::vector<uint8_t>({5, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5}));
  // The data header's size field holds the UFM's 520 bytes.
  EXPECT_EQ(At32(out, At32(out, 48 + 36 + 24) + 8), 520u) << "Alpha's UFM behind its data header";

  // Removing every installed font and adding none leaves only a header without fonts.
  CFontInstaller again;
  Prepare(again);
  ASSERT_TRUE(again.LoadInstalledFonts(printer_));
  again.MarkFontForRemoval(longName.c_str());
  again.MarkFontForRemoval(u"Alpha 12pt-It-Bd");
  ASSERT_TRUE(again.InstallFonts(printer_));
  std::vector<uint8_t> empty = fonttest::ReadMachineFile(path);
  ASSERT_EQ(empty.size(), 48u);
  EXPECT_EQ(std::string(empty.begin(), empty.begin() + 4), "UFF1");
  EXPECT_EQ(At32(empty, 12), 0u);
  EXPECT_EQ(At32(empty, 24), 0u);
  EXPECT_EQ(At32(empty, 28), 0u);
}

// Switching folders drops fonts neither marked nor installed; on removal a marked font of the left
// folder is dropped, while one of the current folder goes back to the add list.
TEST_F(FontFileTest, AnotherFolderKeepsOnlyTheFontsMarkedToInstall) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\more", nullptr));
  ASSERT_TRUE(fonttest::WriteMachineFile(u"C:\\more\\beta.pfm", qxtest::BuildPfm(fonttest::BetaFont())));
  CFontInstaller installer;
  Prepare(installer);
  ASSERT_EQ(installer.ScanFontFile(u"alpha.pfm", 1), 1);
  ASSERT_EQ(installer.ScanFontFile(u"gamma.pfm", 1), 1);
  installer.MarkFontForAdding(u"Alpha 12pt-It-Bd");
  // Display names of the nodes whose flags carry any bit of the mask, in the installer's list
  // order.
  auto shown = [&installer](DWORD list) {
    std::vector<std::u16string> names;
    for (SoftFontNode* n = installer.Fonts(); n; n = n->next) {
      if (n->flags & list) names.push_back(n->displayName);
    }
    return names;
  };
  // Gamma, neither marked nor installed, leaves with its folder; Alpha stays marked.
  EXPECT_TRUE(installer.SetCurrentFolder(u"C:\\more"));
  ASSERT_EQ(installer.ScanFontFile(u"beta.pfm", 1), 1);
  EXPECT_EQ(shown(kFontInAddList), std::vector<std::u16string>{u"Beta 10pt"});
  EXPECT_EQ(shown(kFontInInstalledList), std::vector<std::u16string>{u"Alpha 12pt-It-Bd"});
  // Taking back a font of another folder drops it; one of this folder returns to its list.
  installer.MarkFontForAdding(u"Beta 10pt");
  installer.MarkFontForRemoval(u"Alpha 12pt-It-Bd");
  installer.MarkFontForRemoval(u"Beta 10pt");
  EXPECT_EQ(shown(kFontInAddList), std::vector<std::u16string>{u"Beta 10pt"});
  EXPECT_TRUE(shown(kFontInInstalledList).empty());
  EXPECT_EQ(shown(kFontToInstall), std::vector<std::u16string>{});
  // Beta is now the only node, the list's head.
  EXPECT_EQ(installer.Fonts()->next, nullptr) << "Alpha left the list";
}

// ---- The golden text ----

struct DumpField {
  // Offset from the part's base, number of bytes to print, and the name for the note.
  size_t offset;
  int size;
  const char* name;
};

// Prints a six-digit hex offset and up to n bytes, stopping at the buffer's end; at 48 with bytes
// 01 00 the line is "000030: 01 00 ; note", and a field past the end prints no bytes.
void DumpLine(std::ostringstream& out, const std::vector<uint8_t>& b, size_t at, size_t n, const std::string& note) {
  char head[16];
  std::snprintf(head, sizeof(head), "%06zx:", at);
  out << head;
  for (size_t i = 0; i < n && at + i < b.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof(byte), " %02x", b[at + i]);
    out << byte;
  }
  out << " ; " << note << "\n";
}

void DumpFields(std::ostringstream& out, const std::vector<uint8_t>& b, size_t base, std::initializer_list<DumpField> fields,
                const std::string& part) {
  // Each line's note is the part, a space and the field's name, e.g. "entry 0 name offset".
  for (const DumpField& f : fields) DumpLine(out, b, base + f.offset, size_t(f.size), part + " " + f.name);
}

// Bytes from `at` to `end` in lines of 16.
void DumpRun(std::ostringstream& out, const std::vector<uint8_t>& b, size_t at, size_t end, const std::string& note) {
  // An end at or before at prints nothing; the last line holds the rest, so 20 bytes give lines of
  // 16 and 4.
  for (; at < end; at += 16) DumpLine(out, b, at, std::min<size_t>(16, end - at), note);
}

// Each region runs from where the previous one ended to an offset read from the file itself, so
// gaps between parts show up as padding lines.
std::string FontFileDump(const std::vector<uint8_t>& b) {
  std::ostringstream out;
  DumpFields(out, b, 0,
             {{0, 4, "signature"}, {4, 4, "version"}, {8, 4, "header size"}, {12, 4, "fonts"}, {16, 4, "glyph sets"},
              {20, 4, "variable data"}, {24, 4, "directory offset"}, {28, 4, "flags"}, {32, 16, "reserved"}},
             "file");
  const uint32_t count = At32(b, 12), directory = At32(b, 24);
  // at starts just past the entries written; the directory's remaining room runs up to the lowest
  // name offset.
  size_t at = directory + size_t(count) * 36;
  // The directory's room: the entries written, then any room left.
  size_t dataStart = b.size();
  // With a count of 0, dataStart stays at the file size.
  for (uint32_t i = 0; i < count; ++i) dataStart = std::min<size_t>(dataStart, At32(b, directory + 36 * i + 16));
  for (uint32_t i = 0; i < count; ++i) {
    DumpFields(out, b, directory + 36 * i,
               {{0, 4, "signature"}, {4, 2, "entry size"}, {6, 2, "font id"}, {8, 2, "glyph set"}, {10, 2, "flags"},
                {12, 4, "installer"}, {16, 4, "name offset"}, {20, 4, "cartridge offset"}, {24, 4, "font data"},
                {28, 4, "glyph data"}, {32, 4, "variable data"}},
               "entry " + std::to_string(i));
  }
  DumpRun(out, b, at, dataStart, "unused entry room");
  // max keeps at from moving backwards when a name lies inside the directory's room.
  at = std::max(at, dataStart);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string font = "font " + std::to_string(i);
    const size_t name = At32(b, directory + 36 * i + 16), data = At32(b, directory + 36 * i + 24);
    DumpRun(out, b, at, name, "padding");
    DumpRun(out, b, name, data, font + " name (UTF-16, NUL, padding)");
    DumpFields(out, b, data, {{0, 4, "signature"}, {4, 2, "header size"}, {6, 2, "data id"}, {8, 4, "size"},
                              {12, 4, "reserved"}},
               font + " data header");
    const size_t ufm = data + 16;
    DumpFields(out, b, ufm,
               {{0, 4, "size"}, {4, 4, "version"}, {8, 4, "code page"}, {12, 4, "glyph set"}, {16, 4, "driver info"},
                {20, 4, "ifimetrics"}, {24, 4, "extended metrics"}, {28, 4, "width table"}, {32, 4, "kerning"},
                {36, 8, "reserved"}},
               font + " ufm");
    // Bytes from 44 up to the driver info offset are header padding; for Alpha, 44 to 48.
    DumpRun(out, b, ufm + 44, ufm + At32(b, ufm + 16), "padding");
    const size_t info = ufm + At32(b, ufm + 16);
    DumpFields(out, b, info,
               {{0, 4, "size"}, {4, 4, "flags"}, {8, 2, "type"}, {10, 2, "capabilities"}, {12, 2, "x resolution"},
                {14, 2, "y resolution"}, {16, 8, "y adjust, y moved, private data, shift"},
                {24, 4, "select count"}, {28, 4, "select offset"}, {32, 8, "unselect"}, {40, 8, "reserved"}},
               font + " driver info");
    const size_t ifi = ufm + At32(b, ufm + 20);
    // The selection string follows the driver info's 48 bytes and runs up to the IFIMETRICS.
    DumpRun(out, b, info + 48, ifi, font + " selection string, NUL, padding");
    DumpFields(out, b, ifi,
               {{0, 4, "cjThis"}, {4, 4, "cjIfiExtra"}, {8, 4, "family name"}, {12, 4, "style name"},
                {16, 4, "face name"}, {20, 4, "unique name"}, {24, 4, "font sim"}, {28, 4, "embed id"},
                {32, 4, "italic angle"}, {36, 4, "char bias"}, {40, 4, "char sets"}, {44, 1, "win char set"},
                {45, 1, "win pitch and family"}, {46, 2, "win weight"}, {48, 4, "flInfo"}, {52, 2, "fsSelection"},
                {54, 2, "fsType"}, {56, 2, "units per em"}, {58, 2, "lowest ppem"}, {60, 2, "win ascender"},
                {62, 2, "win descender"}, {64, 2, "mac ascender"}, {66, 2, "mac descender"}, {68, 2, "mac line gap"},
                {70, 2, "typo ascender"}, {72, 2, "typo descender"}, {74, 2, "typo line gap"},
                {76, 2, "average width"}, {78, 2, "max increment"}, {80, 2, "cap height"}, {82, 2, "x height"},
                {84, 2, "subscript x size"}, {86, 2, "subscript y size"}, {88, 2, "subscript x offset"},
                {90, 2, "subscript y offset"}, {92, 2, "superscript x size"}, {94, 2, "superscript y size"},
                {96, 2, "superscript x offset"}, {98, 2, "superscript y offset"}, {100, 2, "underscore size"},
                {102, 2, "underscore position"}, {104, 2, "strikeout size"}, {106, 2, "strikeout position"},
                {108, 4, "first, last, default, break char"}, {112, 8, "wc first, last, default, break"},
                {120, 8, "baseline"}, {128, 8, "aspect"}, {136, 8, "caret"}, {144, 16, "font box"},
                {160, 4, "vendor"}, {164, 4, "kerning pairs"}, {168, 4, "panose culture"}, {172, 10, "panose"},
                {182, 2, "padding"}, {184, 24, "ifiextra"}},
               font + " ifi");
    const uint32_t etmAt = At32(b, ufm + 24), widthsAt = At32(b, ufm + 28), kernAt = At32(b, ufm + 32);
    // The IFIMETRICS names run to the extended metrics or, when there are none, to the width
    // table.
    const size_t afterIfi = ufm + (etmAt ? etmAt : widthsAt);
    DumpRun(out, b, ifi + 208, afterIfi, font + " ifi names, padding");
    if (etmAt) DumpRun(out, b, ufm + etmAt, ufm + widthsAt, font + " extended text metrics, padding");
    const size_t ufmEnd = ufm + At32(b, ufm);
    // The width table runs to the kerning or, when there is none, to the UFM's end.
    DumpRun(out, b, ufm + widthsAt, kernAt ? ufm + kernAt : ufmEnd, font + " width table, padding");
    if (kernAt) DumpRun(out, b, ufm + kernAt, ufmEnd, font + " kerning, padding");
    // One byte at the UFM's end is printed as its end marker, and the next font starts after it.
    DumpLine(out, b, ufmEnd, 1, font + " end");
    at = ufmEnd + 1;
  }
  // Whatever follows the last font is printed as padding to 8.
  DumpRun(out, b, at, b.size(), "padding to 8");
  return out.str();
}

}  // namespace
