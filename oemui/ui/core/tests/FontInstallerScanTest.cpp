// The font installer's scan of PFM and PCM files and its reading of the installed font file: the
// names the PCL escapes give, cartridges, and files whose offsets, sizes and counts do not hold.
#include <cstring>

#include "CFontInstaller.h"
#include "DrvpanelTestSupport.h"
#include "SoftFontFiles.h"

namespace {

// Walks the installer's list from Fonts() along next, so names come back in list order; an empty
// list gives an empty vector.
std::vector<std::u16string> ListedFonts(const CFontInstaller& installer) {
  std::vector<std::u16string> names;
  for (SoftFontNode* n = installer.Fonts(); n; n = n->next) names.push_back(n->displayName);
  return names;
}

// One scan case: name becomes the test's suffix, pdl is set on the installer, face and escape go
// into the built PFM, and a null expected means the scan must add nothing.
struct SoftFontNameCase {
  const char* name;
  DWORD pdl;
  const char* face;
  const char* escape;
  const char16_t* expected;  // null: not listed
};

class SoftFontNameTest : public DrvpanelFixture, public ::testing::WithParamInterface<SoftFontNameCase> {};

TEST_P(SoftFontNameTest, TheEscapeDecidesWhetherAndUnderWhichNameAFontIsListed) {
  const SoftFontNameCase& c = GetParam();
  qxtest::PfmFields fields;
  fields.face = c.face;
  fields.escape = c.escape;
  std::vector<uint8_t> pfm = qxtest::BuildPfm(fields);
  CFontInstaller installer;
  installer.m_pdl = c.pdl;
  // The fourth argument is 1 for this single PFM and 2 for the PCM scan below; the result is
  // checked as the number of fonts added.
  int added = installer.ScanFontData(u"C:\\fonts", u"a.pfm", 1, pfm.data(), pfm.size());
  if (!c.expected) {
    EXPECT_EQ(added, 0);
    EXPECT_EQ(installer.Fonts(), nullptr);
    return;
  }
  ASSERT_EQ(added, 1);
  EXPECT_EQ(std::u16string(installer.Fonts()->displayName), std::u16string(c.expected));
  // A listed lone PFM carries exactly these three flags, with no cartridge or installed bits.
  EXPECT_EQ(installer.Fonts()->flags, kFontInAddList | kFontInFolder | kFontFromPfm);
}

// The name is the face plus what the escape gives: in "(s1p12v1s3b4148T", 12v gives "12pt", 1s
// gives "-It" and 3b gives "-Bd"; -3b gives "-Lt", a #HEIGHT placeholder leaves the bare face, PDL
// 2 needs the "!" form, and PDL 3 lists nothing.
INSTANTIATE_TEST_SUITE_P(
    Escapes, SoftFontNameTest,
    ::testing::Values(
        SoftFontNameCase{"HeightItalicBold", 1, "Univers", "\x1B(s1p12v1s3b4148T", u"Univers 12pt-It-Bd"},
        SoftFontNameCase{"LightUpright", 1, "Courier", "\x1B(s0p10h9.6v0s-3b3T", u"Courier 10pt-Lt"},
        SoftFontNameCase{"HeightPlaceholderKeepsTheFace", 1, "Scalable", "\x1B(s1p#HEIGHTv1s3b4148T", u"Scalable"},
        SoftFontNameCase{"NoEscapeCharacterNoMarker", 1, "Plain", "(s1p12v1s3b4148T", nullptr},
        SoftFontNameCase{"MarkerThenEscape", 1, "Marked", "PCL6~XL~\x1B(s0p12v0s0b3T", u"Marked 12pt"},
        SoftFontNameCase{"Pcl6Bang", 2, "Xl Font", "!1!Xl Font!", u"Xl Font"},
        SoftFontNameCase{"Pcl6AfterMarker", 2, "Both", "\x1B(s12V~XL~!1!Both!", u"Both"},
        SoftFontNameCase{"Pcl6RefusesAnEscape", 2, "Pcl5 Only", "\x1B(s12V", nullptr},
        SoftFontNameCase{"OtherPdlListsNothing", 3, "Courier", "\x1B(s12V", nullptr}),
    [](const ::testing::TestParamInfo<SoftFontNameCase>& info) { return std::string(info.param.name); });

class FontInstallerScanTest : public DrvpanelFixture {};

TEST_F(FontInstallerScanTest, ACartridgesFontsCarryItsTitleAndAShortPfmEndsTheWalk) {
  qxtest::PfmFields a, b, c;
  a.face = "Alpha";
  b.face = "Beta";
  c.face = "Gamma";
  std::vector<uint8_t> broken = qxtest::BuildPfm(b);
  std::memset(broken.data() + 2, 0, 4);  // dfSize 0
  std::vector<uint8_t> pcm = qxtest::BuildPcm("Office Cartridge", {qxtest::BuildPfm(a), broken, qxtest::BuildPfm(c)});
  CFontInstaller installer;
  installer.m_pdl = 1;
  // Only Alpha is added: the zero-sized middle PFM ends the walk, so Gamma after it is never
  // reached.
  EXPECT_EQ(installer.ScanFontData(u"C:\\fonts", u"c.pcm", 2, pcm.data(), pcm.size()), 1);
  ASSERT_NE(installer.Fonts(), nullptr);
  EXPECT_EQ(std::u16string(installer.Fonts()->displayName), u"Alpha 12pt");
  EXPECT_EQ(std::u16string(installer.Fonts()->cartridge), u"Office Cartridge");
  // Cartridge fonts carry the PCM flag instead of the PFM flag.
  EXPECT_EQ(installer.Fonts()->flags & (kFontFromPcm | kFontFromPfm), kFontFromPcm);

  // The same display name from another folder is listed once.
  std::vector<uint8_t> again = qxtest::BuildPfm(a);
  EXPECT_EQ(installer.ScanFontData(u"C:\\other", u"a.pfm", 1, again.data(), again.size()), 0);
  EXPECT_EQ(ListedFonts(installer).size(), 1u);
}

TEST_F(FontInstallerScanTest, ReadsStayInsideTheMappedBytes) {
  CFontInstaller installer;
  installer.m_pdl = 1;
  qxtest::PfmFields f;
  f.face = std::string(200, 'F');
  std::vector<uint8_t> pfm = qxtest::BuildPfm(f);
  // The face runs to the end of the file without its terminator: cut there, and at 79 characters.
  std::vector<uint8_t> cut(pfm.begin(), pfm.end() - 1);
  ASSERT_EQ(installer.ScanFontData(u"C:\\fonts", u"a.pfm", 1, cut.data(), cut.size()), 1);
  EXPECT_EQ(std::u16string(installer.Fonts()->displayName).substr(0, 79), std::u16string(79, u'F'));
  // A header that ends early lists nothing; so does a driver information offset past the end.
  EXPECT_EQ(installer.ScanFontData(u"C:\\fonts", u"b.pfm", 1, pfm.data(), 100), 0);
  std::vector<uint8_t> far = pfm;
  // 117 is where the PFM extension begins; 22 bytes into it lies dfDriverInfo, whose two low bytes
  // become 0xFFFF, far past this file's end.
  far[117 + 22] = 0xFF;
  far[117 + 23] = 0xFF;
  EXPECT_EQ(installer.ScanFontData(u"C:\\fonts", u"c.pfm", 1, far.data(), far.size()), 0);
}

TEST_F(FontInstallerScanTest, TheInstalledFileListsNoMoreEntriesThanItHolds) {
  // Header (count 3) and one entry, its name without a terminator at the file's end.
  std::vector<uint8_t> uff(48 + 36, 0);
  std::memcpy(uff.data(), "UFF1", 4);
  // The header claims 3 entries, but the 84-byte buffer holds room for only one.
  uff[12] = 3;
  // Offset 24 gives where the first entry begins, here right after the 48-byte header.
  uff[24] = 48;
  std::memcpy(uff.data() + 48, "FREC", 4);
  // The entry's name offset is the buffer's current size, 84, so the name starts exactly where the
  // bytes below are appended.
  uff[48 + 16] = static_cast<uint8_t>(uff.size());
  // The name is pushed as little-endian UTF-16 with no terminator, so reading must stop at the
  // buffer's end.
  for (char16_t ch : std::u16string(u"Courier")) {
    uff.push_back(static_cast<uint8_t>(ch));
    uff.push_back(0);
  }
  CFontInstaller installer;
  // One entry is listed despite the count of 3.
  EXPECT_EQ(installer.AddInstalledFonts(uff.data(), uff.size()), 1);
  EXPECT_EQ(ListedFonts(installer), std::vector<std::u16string>{u"Courier"});
  // Entries read from the installed file carry the installed flags instead of the add or folder
  // flags.
  EXPECT_EQ(installer.Fonts()->flags, kFontInInstalledList | kFontInstalled);
  // Changing the first byte of the "UFF1" signature makes the same bytes yield no entries.
  uff[0] = 'X';
  CFontInstaller other;
  EXPECT_EQ(other.AddInstalledFonts(uff.data(), uff.size()), 0) << "not a font file";
}

}  // namespace
