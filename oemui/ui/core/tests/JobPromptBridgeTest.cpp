// An application printing through a printer device context: the render side's request reaches the
// jobprompts peer as the job-storage and the manual-duplex records, byte for byte; the job name and
// the PJL character filter.
#include <algorithm>
#include <cstring>

#include "CJobPromptBridge.h"
#include "DrvpanelTestSupport.h"
#include "JobPromptsPeer.h"
#include "platform/Drawing.h"
#include "platform/testing/PrintDriver.h"

namespace {

const char16_t kPromptDriverDir[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";
// SetUp stores this as the printer's QXRestrictedUserGuid, and the job-storage record is expected
// to carry it at byte 1604.
const char16_t kPromptGuid[] = u"a1b2c3d-4e5f-4061-8273-8495a6b7c8d9";

// Copies the text without its terminator; the zero-filled record supplies the ending NUL. Offsets
// are in bytes at 2 per unit, so "renderuser" (10 units) fills bytes 0 to 19.
void PutText(std::vector<BYTE>& bytes, size_t offset, const char16_t* text) {
  std::memcpy(bytes.data() + offset, text, std::char_traits<char16_t>::length(text) * 2);
}
// Writes the DWORD's 4 bytes in host order at a byte offset.
void PutWord(std::vector<BYTE>& bytes, size_t offset, DWORD value) { std::memcpy(bytes.data() + offset, &value, 4); }

// The first offset at which two records differ (their common length when one ends first), or -1.
long FirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  // For {1,2,3} against {1,2} nothing differs in the first 2 bytes but the sizes do, so the result
  // is 2. Equal contents of equal size give -1.
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// One prompt as the peer recorded it. The tests expect kind 1 for the job-storage record and kind
// 2 for the manual-duplex record, and they also check the flag and module the peer received.
struct PrintedPrompt {
  int kind = 0;
  std::vector<BYTE> bytes;
  DWORD flag = 0;
  HMODULE module = nullptr;
};

class JobPromptBridgeTest : public DrvpanelFixture {
 protected:
  void SetUp() override {
    DrvpanelFixture::SetUp();
    SetPrinterDword(u"InstallationComplete", 0);
    std::u16string dir = kPromptDriverDir;
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"jobprompts.dll", dir));
    // The peer is loaded from the same path it was installed to. The duplex test compares the
    // module the bridge handed over with this handle.
    peer_ = LoadLibraryW((dir + u"\\jobprompts.dll").c_str());
    ASSERT_NE(peer_, nullptr);
    // Clears whatever an earlier test left recorded in the peer, so Prompts() counts only this
    // test's prompts.
    reinterpret_cast<PFN_PeerReset>(GetProcAddress(peer_, "PeerReset"))();
    ASSERT_EQ(SetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", REG_SZ,
                                reinterpret_cast<LPBYTE>(const_cast<char16_t*>(kPromptGuid)), sizeof(kPromptGuid)),
              DWORD(ERROR_SUCCESS));
  }
  void TearDown() override {
    // Clears the render-side record for "Inkjet" so the next test does not inherit it, then frees
    // the peer before the fixture's own teardown.
    platform::testing::SetRenderJobRecord(u"Inkjet", {});
    if (peer_) FreeLibrary(peer_);
    DrvpanelFixture::TearDown();
  }
  void SetMajorVersion(DWORD major) {
    platform::MachineProfile p = machine_->Profile();
    p.dwMajorVersion = major;
    // Major 5 gives minor 1, anything else gives minor 0, so SetMajorVersion(6) yields 6.0.
    p.dwMinorVersion = major == 5 ? 1 : 0;
    machine_.SetProfile(p);
  }
  // A record asking for both dialogs: the user name kept from the record, numbered names, the 7-bit
  // encoding, the six picture and text words, modal, a help path of the render side's own.
  static std::vector<BYTE> BothDialogsRecord() {
    // A 1668-byte record. It holds the user name at 0, the job name at 34, words from 68 to 88,
    // and from 92 on a block that the display record mirrors 92 bytes lower: the help path at
    // +512, six words at +1536, and three words at +1560 to +1568.
    std::vector<BYTE> r(1668, 0);
    PutText(r, 0, u"renderuser");
    PutText(r, 34, u"renderjob");
    PutWord(r, 68, 2);
    PutWord(r, 72, 1);
    PutWord(r, 80, 1);
    PutWord(r, 84, 1);
    PutWord(r, 88, 1);
    PutText(r, 92 + 512, u"render.chm");
    // The six words sit at 92+1536, 92+1540, up to 92+1536+5*4 = 92+1556, holding 101 to 106. The
    // display record expects the same values at 1536.
    for (DWORD i = 0; i < 6; ++i) PutWord(r, 92 + 1536 + i * 4, 101 + i);
    PutWord(r, 92 + 1560, 1);
    PutWord(r, 92 + 1564, 1);
    PutWord(r, 92 + 1568, 0);
    return r;
  }
  // Prints one page of `document` through a printer device context (the printer's datatype, RAW,
  // unless one is given); the job id.
  int PrintDocument(const char16_t* document, const char16_t* datatype = nullptr) {
    // Failures are non-fatal expectations, so a missing device context returns job id 0 and the
    // caller keeps going.
    HDC dc = CreateDCW(u"WINSPOOL", u"Inkjet", nullptr, nullptr);
    EXPECT_NE(dc, nullptr) << GetLastError();
    if (!dc) return 0;
    // The fields are size, document name, no output file (the job is spooled), the datatype, and
    // no flags.
    DOCINFOW info{sizeof(DOCINFOW), document, nullptr, datatype, 0};
    int job = StartDocW(dc, &info);
    EXPECT_GT(job, 0) << GetLastError();
    EXPECT_EQ(StartPage(dc), 1);
    // Draws a single rectangle so that the page has something on it.
    Rectangle(dc, 10, 10, 100, 100);
    EXPECT_EQ(EndPage(dc), 1);
    EXPECT_EQ(EndDoc(dc), 1);
    EXPECT_TRUE(DeleteDC(dc));
    return job;
  }
  // Asks the peer for its count, then copies each prompt into a 4096-byte buffer and shrinks it to
  // the size the peer reports.
  std::vector<PrintedPrompt> Prompts() {
    std::vector<PrintedPrompt> out;
    int n = reinterpret_cast<PFN_PeerPromptCount>(GetProcAddress(peer_, "PeerPromptCount"))();
    auto get = reinterpret_cast<PFN_PeerGetPrompt>(GetProcAddress(peer_, "PeerGetPrompt"));
    for (int i = 0; i < n; ++i) {
      PrintedPrompt p;
      p.bytes.resize(4096);
      int size = get(i, &p.kind, p.bytes.data(), 4096, &p.flag, &p.module);
      p.bytes.resize(static_cast<size_t>(size));
      out.push_back(std::move(p));
    }
    return out;
  }
  std::u16string HelpPath() {
    CDriverHelper helper;
    WCHAR* path = nullptr;
    std::u16string text;
    // LocalFree takes the null pointer left by a failed call, so `path` is freed on every route.
    // The result is empty when no path was returned.
    if (helper.GetHtmlHelpPath(printer_, &path) && path) text = path;
    LocalFree(path);
    return text;
  }

  HMODULE peer_ = nullptr;
};

TEST_F(JobPromptBridgeTest, OlderSystemHandsTheJobStorageThenTheManualDuplexRequestOverByteForByte) {
  platform::testing::SetRenderJobRecord(u"Inkjet", BothDialogsRecord());
  // Uses the EMF datatype, which the datatype cases show is needed for the manual-duplex prompt
  // when the job id is not zero.
  PrintDocument(u"Microsoft Word - Quarterly report 2026.docx", u"NT EMF 1.008");
  std::vector<PrintedPrompt> prompts = Prompts();
  ASSERT_EQ(prompts.size(), 2u);
  std::u16string dir = kPromptDriverDir;
  std::u16string help = HelpPath();
  ASSERT_FALSE(help.empty());

  // Expected record of 2720 bytes. It holds the record's own user name, the job name built from
  // the document (as in the PrefixStripped job-name case), the printer name at 68, the port at
  // 580, the GUID at 1604, two words at 1680 and 1684, the status module at 1688, help at 2200 and
  // the printer handle at 2712. With 8-byte handles that last field ends exactly at 2712 + 8 =
  // 2720.
  std::vector<BYTE> storage(2720, 0);
  PutText(storage, 0, u"renderuser");
  PutText(storage, 34, u"Quarterly report");
  PutText(storage, 68, u"Inkjet");
  PutText(storage, 580, u"LPT1:");
  PutText(storage, 1604, kPromptGuid);
  PutWord(storage, 1680, 1);
  PutWord(storage, 1684, 1);
  PutText(storage, 1688, (dir + u"\\statres.dll").c_str());
  PutText(storage, 2200, help.c_str());
  // The printer handle is the device context's own (the one DocumentEvent was given).
  HANDLE contextPrinter = nullptr;
  // The handle value cannot be known beforehand, so it is taken from the actual record, checked
  // only for non-null, and copied into the expected one before the byte comparison.
  std::memcpy(&contextPrinter, prompts[0].bytes.data() + 2712, sizeof(HANDLE));
  EXPECT_NE(contextPrinter, nullptr);
  std::memcpy(storage.data() + 2712, &contextPrinter, sizeof(HANDLE));
  EXPECT_EQ(prompts[0].kind, 1);
  EXPECT_EQ(FirstDifference(prompts[0].bytes, storage), -1);

  // A 1584-byte display record. It has three path fields at 0, 512 and 1024, the six words at
  // 1536, two words at 1560 and 1564, and the handle at 1576, which is 1576 + 8 = 1584.
  std::vector<BYTE> display(1584, 0);
  PutText(display, 0, (dir + u"\\statres.dll").c_str());
  // The help field holds the driver's help path, not the "render.chm" placed in the render record.
  PutText(display, 512, help.c_str());
  PutText(display, 1024, (dir + u"\\uitexts.dll").c_str());
  for (DWORD i = 0; i < 6; ++i) PutWord(display, 1536 + i * 4, 101 + i);
  PutWord(display, 1560, 1);
  PutWord(display, 1564, 1);
  std::memcpy(display.data() + 1576, &contextPrinter, sizeof(HANDLE));
  EXPECT_EQ(prompts[1].kind, 2);
  EXPECT_EQ(FirstDifference(prompts[1].bytes, display), -1);
  EXPECT_EQ(prompts[1].flag, 0u) << "the bridge never takes the asynchronous route";
  EXPECT_EQ(prompts[1].module, peer_);
}

TEST_F(JobPromptBridgeTest, TheSpoolerJobsUserUnlessTheRecordKeepsItsOwnAndNothingFromVersionSix) {
  std::vector<BYTE> record = BothDialogsRecord();
  // With words 88 and 92+1560 cleared, the test below expects one job-storage prompt carrying the
  // user name "User" rather than "renderuser".
  PutWord(record, 88, 0);
  PutWord(record, 92 + 1560, 0);
  platform::testing::SetRenderJobRecord(u"Inkjet", record);
  PrintDocument(u"short.txt");
  std::vector<PrintedPrompt> prompts = Prompts();
  ASSERT_EQ(prompts.size(), 1u) << "only the job-storage dialog was asked for";
  // The zero-filled buffer ends the string within its 34-byte field.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(prompts[0].bytes.data())), u"User");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(prompts[0].bytes.data() + 34)), u"short.txt");

  // The peer is reset between the two halves, so the version-6 run starts counting from zero.
  reinterpret_cast<PFN_PeerReset>(GetProcAddress(peer_, "PeerReset"))();
  platform::testing::SetRenderJobRecord(u"Inkjet", BothDialogsRecord());
  SetMajorVersion(6);
  PrintDocument(u"short.txt");
  // On major version 6 the bridge hands nothing over, even for a record that asks for both
  // dialogs.
  EXPECT_TRUE(Prompts().empty());
}

struct DatatypeCase {
  const char* name;
  const char16_t* datatype;
  bool jobIdZero;  // the event carries job id 0 (sent straight to the driver)
  bool duplexShown;
};

// Inherits the fixture's SetUp, so each datatype case gets a freshly installed, reset peer.
class JobPromptDatatypeTest : public JobPromptBridgeTest, public ::testing::WithParamInterface<DatatypeCase> {};

TEST_P(JobPromptDatatypeTest, ManualDuplexOnlyForJobsThatAreNotRawOrText) {
  const DatatypeCase& c = GetParam();
  std::vector<BYTE> record = BothDialogsRecord();
  // With word 72 cleared the expected count is 0 or 1, and any prompt that appears must be kind 2.
  PutWord(record, 72, 0);
  platform::testing::SetRenderJobRecord(u"Inkjet", record);
  if (c.jobIdZero) {
    HDC dc = CreateDCW(u"WINSPOOL", u"Inkjet", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW info{sizeof(DOCINFOW), u"raw job", nullptr, c.datatype, 0};
    ASSERT_GT(StartDocW(dc, &info), 0);
    // The reset comes after StartDocW, so only what the direct DrvDocumentEvent call below
    // produces is counted.
    reinterpret_cast<PFN_PeerReset>(GetProcAddress(peer_, "PeerReset"))();
    DWORD zero = 0;
    // The input is one zero DWORD (4 bytes) as the job id. The RawWithJobIdZero case expects the
    // duplex prompt even for RAW.
    EXPECT_EQ(DrvDocumentEvent(printer_, dc, DOCUMENTEVENT_STARTDOCPOST, 4, &zero, 0, nullptr), DOCUMENTEVENT_SUCCESS);
    EXPECT_TRUE(DeleteDC(dc));
  } else {
    PrintDocument(u"a document", c.datatype);
  }
  std::vector<PrintedPrompt> prompts = Prompts();
  ASSERT_EQ(prompts.size(), c.duplexShown ? 1u : 0u);
  if (c.duplexShown) {
    EXPECT_EQ(prompts[0].kind, 2);
  }
}

// RAW, RAW with a form feed, and text jobs get no duplex prompt. EMF, and a RAW event whose job id
// is zero, get one.
INSTANTIATE_TEST_SUITE_P(Datatypes, JobPromptDatatypeTest,
                         ::testing::Values(DatatypeCase{"Raw", u"RAW", false, false},
                                           DatatypeCase{"RawWithFormFeed", u"RAW [FF appended]", false, false},
                                           DatatypeCase{"Text", u"text", false, false},
                                           DatatypeCase{"Emf", u"NT EMF 1.008", false, true},
                                           DatatypeCase{"RawWithJobIdZero", u"RAW", true, true}),
                         [](const ::testing::TestParamInfo<DatatypeCase>& info) { return std::string(info.param.name); });

TEST_F(JobPromptBridgeTest, ManualDuplexNeedsAllSixPictureAndTextWords) {
  std::vector<BYTE> record = BothDialogsRecord();
  PutWord(record, 72, 0);
  // Offset 92+1556 is the sixth word (1536 + 5*4). Zeroing only that word is enough to suppress
  // the prompt.
  PutWord(record, 92 + 1556, 0);
  platform::testing::SetRenderJobRecord(u"Inkjet", record);
  PrintDocument(u"a document");
  EXPECT_TRUE(Prompts().empty());
}

// ---- Job names ----

struct JobNameCase {
  const char* name;
  const char16_t* document;
  const char16_t* encoding;
  const char16_t* expected;
};

class JobNameTest : public DrvpanelFixture, public ::testing::WithParamInterface<JobNameCase> {};

TEST_P(JobNameTest, BuiltFromTheDocumentElseTheLocalSubmissionTime) {
  const JobNameCase& c = GetParam();
  // 01:51 UTC on the 14th is 15:51 on the 13th ten hours west: date and time are both local.
  platform::MachineProfile p = machine_->Profile();
  p.timeSource = platform::TimeSource::Fixed;
  // With a bias of 600 minutes, local time runs ten hours behind UTC, which gives the "15:51" in
  // the fallback cases.
  p.fixedTimeUnixMs = 1797213060000LL;  // 2026-12-14 01:51:00 UTC
  p.timeZoneBiasMinutes = 600;
  machine_.SetProfile(p);
  // A null document is sent to the spooler as an empty name, while BuildJobName below still
  // receives the null.
  DOC_INFO_1W doc{const_cast<LPWSTR>(c.document ? c.document : u""), nullptr, nullptr};
  DWORD job = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u);
  CJobPromptBridge bridge;
  // Room for 16 units plus the terminator. It is pre-filled with 'x' so that an unwritten buffer
  // fails the comparison. For example, "very long file n" is exactly 16 units.
  WCHAR out[17] = {u'x'};
  bridge.BuildJobName(printer_, job, c.document, out, c.encoding);
  EXPECT_EQ(std::u16string(out), std::u16string(c.expected));
  // Ends the job that StartDocPrinterW opened, so nothing is left queued.
  AbortPrinter(printer_);
}

// "1-2-3 - budget.wk" is 17 units and comes out as its first 16. "Price list 2027" is 15 units,
// and the surrogate pair that would straddle units 16 and 17 is dropped whole. Under UTF8 the
// date's '/' becomes '~', as in the PJL filter cases.
INSTANTIATE_TEST_SUITE_P(
    Names, JobNameTest,
    ::testing::Values(
        JobNameCase{"PrefixStripped", u"Microsoft Word - Quarterly report 2026.docx", u"UTF8", u"Quarterly report"},
        JobNameCase{"BehindTheLastBackslash", u"C:\\Users\\a\\Documents\\very long file name.txt", u"UTF8",
                    u"very long file n"},
        JobNameCase{"BehindTheLastSlashThenBackslash", u"http://host/dir\\report-2026-final.pdf", u"8bitEncoding",
                    u"report-2026-fina"},
        JobNameCase{"SeventeenCharactersKeepThePrefix", u"1-2-3 - budget.wk", u"UTF8", u"1-2-3 - budget.w"},
        JobNameCase{"PairAcrossTheCutGoesWhole", u"Price list 2027\U0001F5A8.pdf", u"UTF8", u"Price list 2027"},
        JobNameCase{"JapaneseUnder7BitFallsBackToLocalDateAndTime", u"\u65E5\u672C\u8A9E\u6587\u66F8",
                    u"7bitEncoding", u"12/13/2026 15:51"},
        JobNameCase{"NoDocumentNameTakesTheDate", nullptr, u"8bitEncoding", u"12/13/2026 15:51"},
        JobNameCase{"TheDateFilteredLikeAnyName", nullptr, u"UTF8", u"12~13~2026 15:51"},
        JobNameCase{"PartlyReplacedKept", u"Caf\u00E9 \"menu\"", u"UTF8Subset", u"Caf~ ~menu~"}),
    [](const ::testing::TestParamInfo<JobNameCase>& info) { return std::string(info.param.name); });

class JobNameFallbackTest : public DrvpanelFixture {};

TEST_F(JobNameFallbackTest, UntitledWithoutAReadableJob) {
  CJobPromptBridge bridge;
  WCHAR out[17];
  // With no printer and job 0 there is no job to read. The 7-bit filter would empty this name, and
  // the result is "UNTITLED".
  bridge.BuildJobName(nullptr, 0, u"\u65E5\u672C", out, u"7bitEncoding");
  EXPECT_EQ(std::u16string(out), u"UNTITLED");
}

struct PjlFilterCase {
  const char* name;
  const char16_t* encoding;
  const char16_t* text;
  const char16_t* expected;
  BOOL replaced;
};

class PjlFilterTest : public ::testing::TestWithParam<PjlFilterCase> {};

TEST_P(PjlFilterTest, ReplacesWhatTheEncodingCannotCarry) {
  const PjlFilterCase& c = GetParam();
  std::u16string text = c.text;
  // Filters in place and returns TRUE only when a character was replaced. "~~" comes back FALSE,
  // while a text whose every character is replaced becomes empty.
  EXPECT_EQ(CDriverHelper::FilterPjlString(text.data(), c.encoding), c.replaced);
  EXPECT_EQ(std::u16string(text.c_str()), std::u16string(c.expected));
}

// Under UTF8, '/' and '"', the listed table entries and the listed ranges are replaced. 8-bit
// encoding keeps Latin-1, and 7-bit encoding, UTF8Subset and a null encoding behave alike.
INSTANTIATE_TEST_SUITE_P(
    Encodings, PjlFilterTest,
    ::testing::Values(PjlFilterCase{"Utf8SlashAndQuote", u"UTF8", u"a/b\"c", u"a~b~c", TRUE},
                      PjlFilterCase{"Utf8KeepsLatinAndKana", u"UTF8", u"\u00E9\u3042", u"\u00E9\u3042", FALSE},
                      PjlFilterCase{"Utf8TableEntries", u"UTF8", u"x\u3040\u0450\uFFE7\u3041", u"x~~~\u3041", TRUE},
                      PjlFilterCase{"Utf8Ranges", u"UTF8", u"x\u0080\u4DFF\uE000\u4E00", u"x~~~\u4E00", TRUE},
                      PjlFilterCase{"EightBitKeepsLatin1", u"8bitEncoding", u"\u00E9\u0100", u"\u00E9~", TRUE},
                      PjlFilterCase{"SevenBit", u"7bitEncoding", u"a\u00E9~", u"a~~", TRUE},
                      PjlFilterCase{"Utf8SubsetLikeSevenBit", u"UTF8Subset", u"a\u00E9\u007F", u"a~~", TRUE},
                      PjlFilterCase{"NoEncodingLikeSevenBit", nullptr, u"\t", u"", TRUE},
                      PjlFilterCase{"AllReplacedBecomesEmpty", u"7bitEncoding", u"\u65E5~\u672C", u"", TRUE},
                      PjlFilterCase{"OnlyTildesUntouched", u"7bitEncoding", u"~~", u"~~", FALSE}),
    [](const ::testing::TestParamInfo<PjlFilterCase>& info) { return std::string(info.param.name); });

}  // namespace
