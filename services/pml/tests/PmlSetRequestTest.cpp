// PML set-request frames: the wire bytes of single frames, the frames of each service code, the room
// rules, and the frames sent as one raw job to a spool file and to the simulated printer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PclJobReader.h"
#include "PmlSetRequest.h"
#include "PrinterFixture.h"
#include "SimPrinter.h"
#include "platform/Platform.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/TempMachine.h"

namespace {

// Formats bytes as uppercase two-digit hexadecimal separated by single spaces, so an empty range
// gives an empty string; `two` holds an optional space, two digits and the terminating zero.
std::string Hex(const BYTE* first, const BYTE* last) {
  std::string text;
  char two[4];
  for (const BYTE* p = first; p < last; ++p) {
    std::snprintf(two, sizeof two, "%s%02X", text.empty() ? "" : " ", *p);
    text += two;
  }
  return text;
}

// One frame of `value` (4 bytes) for the object record, as hexadecimal bytes; "FALSE" when refused.
std::string OneFrame(const PmlObjectRecord* record, int type, LONG value, size_t room = 64) {
  // The end passed to the encoder is exactly `room` bytes past the start, so the room rule
  // (position + payload + 10 before the end) is tested against this size.
  std::vector<BYTE> buffer(room);
  BYTE* position = buffer.data();
  // The value always goes in as a 4-byte LONG, so the encoder's stripping of bytes that carry no
  // information decides the value length on the wire.
  if (!BuildPmlSetRequest(record, type, &value, sizeof value, &position, buffer.data() + room)) {
    // A refused frame must leave the position where it was; the caller reads only up to it.
    EXPECT_EQ(position, buffer.data()) << "a refused frame moves nothing";
    return "FALSE";
  }
  return Hex(buffer.data(), position);
}

// `name` becomes the test's parameter name through the lambda below, so each one must be a
// distinct identifier.
struct FrameCase {
  const char* name;
  const PmlObjectRecord* record;
  int type;
  LONG value;
  std::string bytes;
};

class PmlFrameBytesTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PmlFrameBytesTest, WireBytes) {
  const FrameCase& c = GetParam();
  EXPECT_EQ(OneFrame(c.record, c.type, c.value), c.bytes);
}

// "PML ", set request 04, identifier type 00, length 07 and the first five identifier bytes
// 1.4.1.5.3; each case adds the last two bytes, the type byte 08 (signed integer 2 shifted left by
// 2), the value length and the value.
const std::string kHead7 = "50 4D 4C 20 04 00 07 01 04 01 05 03 ";

// The count after ESC&b is payload + 4 for "PML ". For Minus60 the payload is 3 + 7 + 1 + 1 + 1 =
// 13 bytes, so it reads 17. For Plus200, 0x000000C8 drops two zero bytes but keeps 00 before C8.
// For Minus200, 0xFFFFFF38 keeps FF because 38 lacks the high bit. For an enumeration, 200 keeps
// no sign byte.
INSTANTIATE_TEST_SUITE_P(
    Frames, PmlFrameBytesTest,
    ::testing::Values(
        FrameCase{"CleanCommand", PmlCommandObject(), PML_TYPE_ENUMERATION, 100,
                  "1B 26 62 31 36 57 50 4D 4C 20 04 00 06 01 04 01 05 01 01 04 01 64"},
        FrameCase{"PrimeCommandHasNoSignByte", PmlCommandObject(), PML_TYPE_ENUMERATION, 200,
                  "1B 26 62 31 36 57 50 4D 4C 20 04 00 06 01 04 01 05 01 01 04 01 C8"},
        FrameCase{"Minus60", PmlObject(1), PML_TYPE_SIGNED_INTEGER, -60, "1B 26 62 31 37 57 " + kHead7 + "02 05 08 01 C4"},
        FrameCase{"ZeroHasNoValueByte", PmlObject(1), PML_TYPE_SIGNED_INTEGER, 0, "1B 26 62 31 36 57 " + kHead7 + "02 05 08 00"},
        FrameCase{"Plus200KeepsItsSignByte", PmlObject(0), PML_TYPE_SIGNED_INTEGER, 200,
                  "1B 26 62 31 38 57 " + kHead7 + "01 07 08 02 00 C8"},
        FrameCase{"Minus200", PmlObject(0), PML_TYPE_SIGNED_INTEGER, -200, "1B 26 62 31 38 57 " + kHead7 + "01 07 08 02 FF 38"},
        FrameCase{"MinusOneIsOneByte", PmlObject(9), PML_TYPE_SIGNED_INTEGER, -1, "1B 26 62 31 37 57 " + kHead7 + "04 07 08 01 FF"},
        FrameCase{"Plus60", PmlObject(2), PML_TYPE_SIGNED_INTEGER, 60, "1B 26 62 31 37 57 " + kHead7 + "02 06 08 01 3C"},
        FrameCase{"Minus129TakesTwoBytes", PmlObject(3), PML_TYPE_SIGNED_INTEGER, -129,
                  "1B 26 62 31 38 57 " + kHead7 + "02 07 08 02 FF 7F"},
        FrameCase{"WidestSigned", PmlObject(4), PML_TYPE_SIGNED_INTEGER, LONG(0x80000000),
                  "1B 26 62 32 30 57 " + kHead7 + "03 05 08 04 80 00 00 00"},
        FrameCase{"WidestEnumeration", PmlCommandObject(), PML_TYPE_ENUMERATION, -1,
                  "1B 26 62 31 39 57 50 4D 4C 20 04 00 06 01 04 01 05 01 01 04 04 FF FF FF FF"},
        FrameCase{"OtherValueTypeRefused", PmlCommandObject(), 3, 1, "FALSE"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a code writes, read back as the printer reads it: "object=value" per frame, or "FALSE".
std::string CodeFrames(int code, const std::vector<LONG>& values, int count, size_t room = 128) {
  // The default of 128 bytes holds the four frames of any alignment code. An empty `values` is
  // passed as null to test the null-values check.
  std::vector<BYTE> buffer(room);
  BYTE* position = buffer.data();
  if (!EncodeServiceCode(code, values.empty() ? nullptr : values.data(), count, &position, buffer.data() + room)) {
    return "FALSE";
  }
  std::string text;
  auto items = qxsim::ReadPclJob(std::string(reinterpret_cast<char*>(buffer.data()), size_t(position - buffer.data())));
  for (const auto& item : items) {
    if (!text.empty()) text += " ";
    // A code that succeeds without writing a frame yields an empty string, which differs from
    // "FALSE".
    text += item.kind == qxsim::PclItemKind::PmlSet ? item.object + "=" + std::to_string(item.value) : "?";
  }
  return text;
}

// For codes 103 and 104 the frame count is clamp(count, 1, 4) - 1 and values start at index 1.
// Count 2 gives one frame with v[1] = 12, and count 1 gives none. For 105 the count caps at 4, and
// zero or negative counts write nothing but still answer TRUE.
TEST(PmlServiceCodeTest, FramesOfEachCode) {
  const std::vector<LONG> v = {-60, 12, -24, 36};
  struct Row {
    int code;
    int count;
    std::string frames;
  } rows[] = {
      {101, 0, "1.4.1.5.1.1=100"},
      {102, 0, "1.4.1.5.1.1=200"},
      {103, 2, "1.4.1.5.3.2.5=12"},
      {103, 4, "1.4.1.5.3.2.5=12 1.4.1.5.3.3.5=-24 1.4.1.5.3.4.5=36"},
      {103, 9, "1.4.1.5.3.2.5=12 1.4.1.5.3.3.5=-24 1.4.1.5.3.4.5=36"},  // never more frames than objects
      {103, 1, ""},
      {104, 2, "1.4.1.5.3.2.6=12"},
      {104, 3, "1.4.1.5.3.2.6=12 1.4.1.5.3.3.6=-24"},
      {105, 2, "1.4.1.5.3.1.7=-60 1.4.1.5.3.2.7=12"},
      {105, 4, "1.4.1.5.3.1.7=-60 1.4.1.5.3.2.7=12 1.4.1.5.3.3.7=-24 1.4.1.5.3.4.7=36"},
      {105, 7, "1.4.1.5.3.1.7=-60 1.4.1.5.3.2.7=12 1.4.1.5.3.3.7=-24 1.4.1.5.3.4.7=36"},
      {105, 0, ""},
      {105, -5, ""},
      {112, 2, "1.4.1.5.3.1.7=-60 1.4.1.5.3.2.7=12"},
      {106, 2, "FALSE"},
      {111, 2, "FALSE"},
      {100, 0, "FALSE"},
      {113, 0, "FALSE"},
  };
  // Each row is encoded into a fresh buffer, so rows cannot affect one another.
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.code) + " count " + std::to_string(r.count));
    EXPECT_EQ(CodeFrames(r.code, v, r.count), r.frames);
  }
  // Code 112 writes exactly what 105 writes.
  std::vector<BYTE> a(128), b(128);
  BYTE *pa = a.data(), *pb = b.data();
  // The same values and count for 105 and 112 must give byte-identical buffers.
  ASSERT_TRUE(EncodeServiceCode(105, v.data(), 4, &pa, a.data() + 128));
  ASSERT_TRUE(EncodeServiceCode(112, v.data(), 4, &pb, b.data() + 128));
  EXPECT_EQ(Hex(a.data(), pa), Hex(b.data(), pb));
  // No values: only a count whose low 16 bits are 0 passes the check, and the alignment codes
  // still need values.
  EXPECT_EQ(CodeFrames(103, {}, 2), "FALSE");
  // A count of 0x10000 has zero low 16 bits, so null values pass the check, and the clean command
  // reads no values.
  EXPECT_EQ(CodeFrames(101, {}, 0x10000), "1.4.1.5.1.1=100");
  // Here the null-values check passes, but EncodeAlignObjects refuses null values itself.
  EXPECT_EQ(CodeFrames(105, {}, 0x10000), "FALSE");
}

// Each object of the table goes on the wire under its own identifier.
TEST(PmlServiceCodeTest, EveryObjectOfTheTableOnTheWire) {
  // Listed in table order, index 0 to 10, so index k must come out as identifiers[k].
  const char* identifiers[kPmlObjectCount] = {"1.4.1.5.3.1.7", "1.4.1.5.3.2.5", "1.4.1.5.3.2.6", "1.4.1.5.3.2.7",
                                              "1.4.1.5.3.3.5", "1.4.1.5.3.3.6", "1.4.1.5.3.3.7", "1.4.1.5.3.4.5",
                                              "1.4.1.5.3.4.6", "1.4.1.5.3.4.7", "1.4.1.5.1.1"};
  const LONG value = 7;
  for (int k = 0; k < kPmlObjectCount; ++k) {
    SCOPED_TRACE(k);
    std::vector<BYTE> buffer(64);
    BYTE* position = buffer.data();
    // `&k` is a one-entry object list and `&value` a one-entry value list with first 0. This also
    // encodes the command object at index 10, as a signed integer.
    ASSERT_TRUE(EncodeAlignObjects(0, 1, &k, &value, &position, buffer.data() + buffer.size()));
    auto items = qxsim::ReadPclJob(std::string(reinterpret_cast<char*>(buffer.data()), size_t(position - buffer.data())));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].object, identifiers[k]);
  }
}

TEST(PmlServiceCodeTest, RoomRules) {
  // The code-101 frame is 22 bytes: it fits a 64-byte buffer, and a frame needs one byte more than
  // itself (position + payload + 10 before the end).
  EXPECT_EQ(CodeFrames(101, {}, 0, 64), "1.4.1.5.1.1=100");
  EXPECT_EQ(CodeFrames(101, {}, 0, 23), "1.4.1.5.1.1=100");
  EXPECT_EQ(CodeFrames(101, {}, 0, 22), "FALSE");
  EXPECT_EQ(OneFrame(PmlCommandObject(), PML_TYPE_ENUMERATION, 100, 22), "FALSE");

  // A frame that does not fit ends the encoding; the frames before it stay in the buffer.
  const LONG v[4] = {-60, 60, 0, 0};
  // Each code-105 frame here is 23 bytes, since -60 and 60 take one value byte each. After the
  // first frame 17 bytes remain, which is not more than 13 + 10.
  std::vector<BYTE> buffer(40);
  BYTE* position = buffer.data();
  EXPECT_FALSE(EncodeServiceCode(105, v, 2, &position, buffer.data() + buffer.size()));
  EXPECT_EQ(position - buffer.data(), 23) << "the first frame (23 bytes) stays, the second (23) did not fit";
  // The kept bytes are a complete frame that the printer's reader decodes on its own.
  EXPECT_EQ(qxsim::ReadPclJob(std::string(reinterpret_cast<char*>(buffer.data()), 23)).at(0).value, -60);

  // Missing arguments and a position at the end.
  BYTE one[64];
  BYTE* p = one;
  LONG value = 1;
  EXPECT_FALSE(BuildPmlSetRequest(nullptr, 2, &value, 4, &p, one + 64));
  EXPECT_FALSE(BuildPmlSetRequest(PmlObject(0), 2, nullptr, 4, &p, one + 64));
  EXPECT_FALSE(BuildPmlSetRequest(PmlObject(0), 2, &value, 4, nullptr, one + 64));
  EXPECT_FALSE(BuildPmlSetRequest(PmlObject(0), 2, &value, 4, &p, nullptr));
  // A position already at the end is refused before anything is encoded.
  p = one + 64;
  EXPECT_FALSE(EncodeServiceCode(101, nullptr, 0, &p, one + 64));
  EXPECT_EQ(PmlObject(11), nullptr);
  EXPECT_EQ(PmlObject(-1), nullptr);
  // Index 0 is encoded first, 23 bytes with v[0] = -60, and index 11 then stops the loop.
  const int badList[] = {0, 11};
  p = one;
  EXPECT_FALSE(EncodeAlignObjects(0, 2, badList, v, &p, one + 64)) << "an object outside the table stops the encoding";
  EXPECT_EQ(p - one, 23);
}

// Raw sending: the spool file of a printer on LPT1, and the simulated printer behind portwatch.
class PmlSendTest : public ::testing::Test {
 protected:
  // The machine comes first, then a printer on LPT1: whose spool file the tests read, then a
  // printer delivering to the simulated device, whose received jobs and object values are
  // inspected.
  static void SetUpTestSuite() {
    machine_ = new platform::testing::TempMachine;
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(kLpt, qxtest::PrinterModel::InkJet, &why, u"LPT1:", false)) << why;
    device_ = new qxsim::SimPrinter;
    ASSERT_TRUE(qxtest::InstallPrinter(kSim, qxtest::PrinterModel::InkJet, &why, device_,
                                       qxtest::DeviceId(qxtest::DeviceIdFields{}), false))
        << why;
  }
  // Deletes in reverse order of creation.
  static void TearDownTestSuite() {
    delete device_;
    delete machine_;
  }

  // The newest job of the printer: its id, document name and data type.
  static DWORD LastJob(const char16_t* printer, std::u16string* document = nullptr, std::u16string* datatype = nullptr) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return 0;
    DWORD needed = 0, count = 0;
    // The first call with no buffer only reports the size needed.
    EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
    // One extra byte keeps the vector non-empty even when no job is queued.
    std::vector<BYTE> buffer(needed + 1);
    DWORD id = 0;
    if (EnumJobsW(h, 0, 100, 1, buffer.data(), needed, &needed, &count) && count) {
      auto* jobs = reinterpret_cast<JOB_INFO_1W*>(buffer.data());
      id = jobs[count - 1].JobId;
      if (document) *document = jobs[count - 1].pDocument ? jobs[count - 1].pDocument : u"";
      if (datatype) *datatype = jobs[count - 1].pDatatype ? jobs[count - 1].pDatatype : u"";
    }
    ClosePrinter(h);
    return id;
  }

  static constexpr char16_t kLpt[] = u"QX PML Spool";
  static constexpr char16_t kSim[] = u"QX PML Device";
  static platform::testing::TempMachine* machine_;
  static qxsim::SimPrinter* device_;
};
platform::testing::TempMachine* PmlSendTest::machine_ = nullptr;
qxsim::SimPrinter* PmlSendTest::device_ = nullptr;

TEST_F(PmlSendTest, CommandsAreOneRawDocumentWithTheFrame) {
  ASSERT_TRUE(SendPmlCommand(kLpt, PML_CODE_CLEAN, u"Clean"));
  std::u16string document, datatype;
  DWORD job = LastJob(kLpt, &document, &datatype);
  EXPECT_EQ(document, u"Clean");
  EXPECT_EQ(datatype, u"RAW");
  // The explicit length 22 keeps the 0x00 bytes inside the expected string.
  EXPECT_EQ(platform::testing::ReadSpoolFile(job),
            std::string("\x1B&b16WPML \x04\x00\x06\x01\x04\x01\x05\x01\x01\x04\x01\x64", 22));

  ASSERT_TRUE(SendPmlCommand(kLpt, PML_CODE_PRIME, nullptr));
  job = LastJob(kLpt, &document);
  // A null name is sent under the default document name.
  EXPECT_EQ(document, u"Printer Service");
  EXPECT_EQ(qxsim::ReadPclJob(platform::testing::ReadSpoolFile(job)).at(0).value, 200);

  // None of the refused calls below may create a job, which the comparison after them checks.
  DWORD before = LastJob(kLpt);
  EXPECT_FALSE(SendPmlCommand(kLpt, PML_CODE_ALIGN_SET_1, u"x")) << "only the clean and prime commands";
  EXPECT_FALSE(SendPmlCommand(nullptr, PML_CODE_CLEAN, u"x"));
  EXPECT_FALSE(SendPmlCommand(u"No Such Printer", PML_CODE_CLEAN, u"x"));
  const BYTE bytes[] = {1, 2};
  EXPECT_FALSE(SendServiceBuffer(kLpt, bytes, bytes, u"empty")) << "an empty range is not sent";
  EXPECT_EQ(LastJob(kLpt), before);
  // No printer handle of kLpt may remain open once the calls return.
  EXPECT_EQ(platform::testing::OpenPrinterHandles(kLpt), 0u);
}

TEST_F(PmlSendTest, JobCutShortAnswersFalseWithTheHandlesClosed) {
  const LONG v[4] = {-60, 60, 12, -12};
  BYTE buffer[128];
  BYTE* position = buffer;
  // Four frames of 23 bytes, 92 in all, fit the 128-byte buffer.
  ASSERT_TRUE(EncodeServiceCode(105, v, 4, &position, buffer + sizeof buffer));
  {
    // While `cut` lives, writes to kLpt stop after 30 bytes with ERROR_NOT_READY, as the spool
    // file check below shows.
    platform::testing::CutPrinterWrites cut(kLpt, 30, ERROR_NOT_READY);
    EXPECT_FALSE(SendServiceBuffer(kLpt, buffer, position, u"Selections"));
  }
  // CRawJob ends the page and document and closes the printer even after the failed write.
  EXPECT_EQ(platform::testing::OpenPrinterHandles(kLpt), 0u);
  EXPECT_EQ(platform::testing::ReadSpoolFile(LastJob(kLpt)), std::string(reinterpret_cast<char*>(buffer), 30));
  // Once `cut` is gone, the same buffer goes through whole.
  EXPECT_TRUE(SendServiceBuffer(kLpt, buffer, position, u"Selections"));
  EXPECT_EQ(platform::testing::ReadSpoolFile(LastJob(kLpt)).size(), size_t(position - buffer));
}

TEST_F(PmlSendTest, TheDeviceSetsItsObjects) {
  const LONG v[4] = {-60, 60, 0, -30};
  BYTE buffer[256];
  BYTE* position = buffer;
  // The position carries over, so the three codes' frames follow one another in a single buffer.
  ASSERT_TRUE(EncodeServiceCode(103, v, 2, &position, buffer + sizeof buffer));
  // With v + 1 and count 2, the single frame takes (v + 1)[1] = v[2] = 0 for object 2,
  // 1.4.1.5.3.2.6.
  ASSERT_TRUE(EncodeServiceCode(104, v + 1, 2, &position, buffer + sizeof buffer));
  // With v + 2 and count 2, object 0 gets v[2] = 0 and object 3 gets v[3] = -30.
  ASSERT_TRUE(EncodeServiceCode(105, v + 2, 2, &position, buffer + sizeof buffer));
  size_t jobs = device_->Jobs().size();
  ASSERT_TRUE(SendServiceBuffer(kSim, buffer, position, u"Selections"));
  ASSERT_TRUE(SendPmlCommand(kSim, PML_CODE_CLEAN, u"Clean"));
  // Waits for two more jobs: the combined buffer and the clean command.
  ASSERT_TRUE(device_->WaitJobs(jobs + 2));
  EXPECT_EQ(device_->PmlObject("1.4.1.5.3.2.5").value, 60);
  EXPECT_EQ(device_->PmlObject("1.4.1.5.3.2.6").value, 0);
  // Object 0 received 0 from the third code.
  EXPECT_EQ(device_->PmlObject("1.4.1.5.3.1.7").value, 0);
  EXPECT_EQ(device_->PmlObject("1.4.1.5.3.2.7").value, -30);
  EXPECT_EQ(device_->PmlObject("1.4.1.5.1.1").value, 100);
  EXPECT_EQ(device_->PmlObject("1.4.1.5.1.1").type, 1);
  EXPECT_EQ(device_->MalformedPmlFrames(), 0);
  // The clean command was sent last, so it is the device's newest job.
  EXPECT_EQ(device_->Jobs().back(), std::string("\x1B&b16WPML \x04\x00\x06\x01\x04\x01\x05\x01\x01\x04\x01\x64", 22));
}

}  // namespace
