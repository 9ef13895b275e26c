// GetDeviceStatus: the status field of the stored device status string decoded in every version and
// answered for each query type; read from the printer data, and end to end from the simulated
// printer's device ID that portwatch stores.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CDriverHelper.h"
#include "DeviceStatusRecord.h"
#include "DrvpanelTestSupport.h"
#include "PrinterFixture.h"
#include "SimPrinter.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

// A pen word of the long layout with the given kind (class 3, level 100).
std::string PenWord(unsigned kind) {
  char word[16];
  std::snprintf(word, sizeof word, "%08X", (3u << 30) | ((kind & 0x3Fu) << 24) | 100u);
  return word;
}

// The header of a field: version, then twelve digits (positions 2 to 13, the header character at 7).
std::string Header(const char* version, const char* twelve = "000000000000") { return std::string(version) + twelve; }

// A version-1 field: state, pen count and one word per pen kind.
std::string V1(unsigned state, const std::vector<unsigned>& kinds, const char* twelve = "000000000000") {
  char tail[8];
  std::snprintf(tail, sizeof tail, "%02X%X", state, unsigned(kinds.size()));
  std::string field = Header("01", twelve) + tail;
  for (unsigned k : kinds) field += PenWord(k);
  return field;
}

// The bytes the monitor stores: the device ID followed by one zero byte.
std::string Stored(const std::string& deviceId) { return deviceId + std::string(1, '\0'); }

// A stored device ID with `field` as its status field, the last pair.
std::string WithStatus(const std::string& field, const char* key = "VSTATUS") {
  return Stored("MFG:Corvane;MDL:QX InkJet 5200 MFP;" + std::string(key) + ":" + field);
}

// A value of `total` bytes (no zero byte of its own) whose status field ends at byte `fieldEnd`.
std::string Padded(const std::string& field, size_t fieldEnd, size_t total) {
  std::string head = "S:" + field;
  std::string value = "PAD:" + std::string(fieldEnd - head.size() - 5, 'x') + ";" + head;
  return value + ";" + std::string(total - value.size() - 1, 'y');
}

struct StatusCase {
  const char* name;
  std::string value;  // the stored bytes
  int type;
  int answer;
};

class DeviceStatusAnswerTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(DeviceStatusAnswerTest, Answers) {
  const StatusCase& c = GetParam();
  std::vector<BYTE> value(c.value.begin(), c.value.end());  // exactly as large as stored
  EXPECT_EQ(c.answer, AnswerDeviceStatus(value.data(), DWORD(value.size()), c.type));
}

const std::string kKinds2And1Version3 = Header("03") + "00" "00" "0" + "8ABCDEF0" "B0000000" + PenWord(2) + "C0000000" + PenWord(1);

INSTANTIATE_TEST_SUITE_P(
    Fields, DeviceStatusAnswerTest,
    ::testing::Values(
        // Pen combinations (version 1).
        StatusCase{"OnePenOfKind2", WithStatus(V1(0, {2})), 30, 50},
        StatusCase{"OnePenOfKind1", WithStatus(V1(0, {1})), 30, 40},
        StatusCase{"OnePenFoundInSlot2", WithStatus(V1(0, {0, 3}).replace(16, 1, "1")), 30, 60},
        StatusCase{"Kinds1And2", WithStatus(V1(0, {1, 2})), 30, 70},
        StatusCase{"Kinds2And3", WithStatus(V1(0, {3, 2})), 30, 80},
        StatusCase{"Kinds2And11", WithStatus(V1(0, {11, 2})), 30, 190},
        StatusCase{"ThreeKinds", WithStatus(V1(0, {1, 2, 3})), 30, 90},
        StatusCase{"Kinds2And11And1", WithStatus(V1(0, {2, 11, 1})), 30, 180},
        StatusCase{"SixKinds", WithStatus(V1(0, {6, 1, 4, 7, 5, 8})), 30, 80},
        StatusCase{"SixPensOneKindMissing", WithStatus(V1(0, {6, 1, 4, 7, 5, 5})), 30, -1},
        StatusCase{"FourPensNoRule", WithStatus(V1(0, {1, 2, 3, 4})), 30, -1},
        StatusCase{"NoInformationState", WithStatus(V1(11, {2})), 30, -1},
        StatusCase{"NoInformationStatePenState", WithStatus(V1(11, {2})), 1, 1},
        // Per-pen states.
        StatusCase{"Pen1Kind1", WithStatus(V1(0, {1, 2, 3, 10, 11, 4})), 1, 120},
        StatusCase{"Pen2Kind2", WithStatus(V1(0, {1, 2, 3, 10, 11, 4})), 2, 130},
        StatusCase{"Pen3Kind3", WithStatus(V1(0, {1, 2, 3, 10, 11, 4})), 3, 150},
        StatusCase{"Pen4Kind10", WithStatus(V1(0, {1, 2, 3, 10, 11, 4})), 4, 140},
        StatusCase{"Pen5Kind11", WithStatus(V1(0, {1, 2, 3, 10, 11, 4})), 5, 170},
        StatusCase{"Pen6Kind4", WithStatus(V1(0, {1, 2, 3, 10, 11, 4})), 6, 310},
        StatusCase{"Pen1Kind7", WithStatus(V1(0, {7, 5, 8, 6, 12, 9})), 1, 320},
        StatusCase{"Pen2Kind5", WithStatus(V1(0, {7, 5, 8, 6, 12, 9})), 2, 330},
        StatusCase{"Pen3Kind8", WithStatus(V1(0, {7, 5, 8, 6, 12, 9})), 3, 340},
        StatusCase{"Pen4Kind6", WithStatus(V1(0, {7, 5, 8, 6, 12, 9})), 4, 300},
        StatusCase{"Kind12BesidePen1", WithStatus(V1(0, {7, 5, 8, 6, 12, 9})), 5, 1},
        StatusCase{"Kind9MarksNothing", WithStatus(V1(0, {7, 5, 8, 6, 12, 9})), 6, 1},
        StatusCase{"Kind12OnPen1", WithStatus(V1(0, {12})), 1, 80},
        // Header digits and other query types.
        StatusCase{"HeaderDigit3", WithStatus(V1(0, {2}, "0123456789AB")), 20, 2},
        StatusCase{"HeaderDigit4", WithStatus(V1(0, {2}, "01234F6789AB")), 10, 3},
        StatusCase{"OtherType", WithStatus(V1(0, {2})), 99, 1},
        // Versions.
        StatusCase{"Version0", WithStatus(Header("00") + "00" "1" + PenWord(2)), 30, 50},
        StatusCase{"Version0TwoPens", WithStatus(Header("00") + "00" "2" + PenWord(1) + PenWord(2)), 30, 70},
        StatusCase{"Version2ShortWordsHaveNoKind", WithStatus(Header("02") + "00" "1" "C050" "C050"), 30, -1},
        StatusCase{"Version2Decodes", WithStatus(Header("02", "000200000000") + "00" "1" "C050"), 10, 2},
        StatusCase{"Version3SkipsLeadingWords", WithStatus(Header("03") + "00" "00" "0" + "9FFFFFFF" + PenWord(2)), 30, 50},
        StatusCase{"Version3CountsNoUninstalledWord", WithStatus(kKinds2And1Version3), 30, 70},
        StatusCase{"Version3StateAt16", WithStatus(Header("03") + "00" "0B" "0" + PenWord(2)), 30, -1},
        StatusCase{"Version4", WithStatus(Header("04") + "000000" "00" "0" + PenWord(2) + "C0000000"), 30, 50},
        StatusCase{"Version4ZeroWordCounts", WithStatus(Header("04") + "000000" "00" "0" + "00000000" + PenWord(2)), 30, -1},
        // Pens beyond the third: decoded from their words only while the pen count exceeds the pens before.
        StatusCase{"Version3Pen4OfTwoPensIsNotDecoded",
                   WithStatus(Header("03") + "00" "00" "0" + PenWord(2) + "C0000000" "00000000" + PenWord(4)), 4, 1},
        StatusCase{"Version3Pen4OfFourPens",
                   WithStatus(Header("03") + "00" "00" "0" + PenWord(1) + PenWord(2) + PenWord(3) + PenWord(4)), 4, 310},
        StatusCase{"Version3Pen6OfSixPens",
                   WithStatus(Header("03") + "00" "00" "0" + PenWord(1) + PenWord(4) + PenWord(7) + PenWord(5) +
                              PenWord(8) + PenWord(6)),
                   30, 80},
        StatusCase{"Version5", WithStatus(Header("05") + "00" "1" + PenWord(2)), 30, -1},
        StatusCase{"Version0A", WithStatus(Header("0A") + "00" "1" + PenWord(2)), 30, -1},
        StatusCase{"NonHexVersionIsVersion0", WithStatus(Header("zz") + "00" "1" + PenWord(2)), 30, 50},
        // Keys.
        StatusCase{"ShortKey", WithStatus(V1(0, {2}), "S"), 30, 50},
        StatusCase{"LongerKeyIsNoStatus", WithStatus(V1(0, {2}), "VSTATUSX"), 30, -1},
        StatusCase{"KeyVIsNoStatus", WithStatus(V1(0, {2}), "V"), 30, -1},
        StatusCase{"LaterPairWins", Stored("S:" + V1(0, {1}) + ";VSTATUS:" + V1(0, {1, 2}) + ";MDL:x;"), 30, 70},
        StatusCase{"FirstPairAlone", Stored("S:" + V1(0, {1}) + ";SN:1;"), 30, 40},
        StatusCase{"NoStatusPair", Stored("MFG:Corvane;MDL:x;"), 30, -1},
        StatusCase{"EmptyField", Stored("S:;"), 30, -1},
        StatusCase{"EmptyValue", "", 30, -1},
        // The end of the value: its last byte is replaced by the end of the text.
        StatusCase{"LastPairWithSemicolon", Stored("S:" + V1(0, {2}) + ";"), 30, 50},
        StatusCase{"LastPairWithoutZeroByteLosesItsLastDigit", "S:" + V1(0, {2}), 30, -1},
        StatusCase{"CutAt512KeepsByte511", Padded(V1(0, {2}), 511, 700), 30, 50},
        StatusCase{"CutAt512LosesByte512", Padded(V1(0, {2}), 512, 700), 30, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceStatusRecordTest, DecodesFieldsOfTheLongAndShortLayouts) {
  DeviceStatusRecord r;
  // Version 1: header digits, the header character and all six words whatever the pen count.
  std::string field = "01" "12345" "~" "6789AB" "0B" "1" "C2ABCDEF" "7FFFFFFF";
  ASSERT_EQ(1, DecodeStatusString(field.c_str(), DWORD(field.size()), &r));
  EXPECT_EQ(1, r.version);
  EXPECT_EQ(5, r.headerDigits1[4]);
  EXPECT_EQ(int('~'), r.headerChar);
  EXPECT_EQ(11, r.headerDigits6[5]);
  EXPECT_EQ(11, r.deviceState);
  EXPECT_EQ(1, r.penCount);
  // C2ABCDEF: 11 000010 10101 011 11 0 01101 11101111
  EXPECT_EQ((std::vector<int>{3, 2, 21, 3, 3, 0, 13, 0xEF}), std::vector<int>(r.pens[0], r.pens[0] + 8));
  EXPECT_EQ((std::vector<int>{1, 0x3F, 31, 7, 3, 1, 31, 0xFF}), std::vector<int>(r.pens[1], r.pens[1] + 8));
  // Version 2: the low 16 bits of each word read from steps of 4, short layout.
  field = "02" "000000000000" "00" "2" "F5FF" "0000";
  ASSERT_EQ(1, DecodeStatusString(field.c_str(), DWORD(field.size()), &r));
  // F5FF0000 -> low 16 bits 0000; from position 21 "0000": both pens empty.
  EXPECT_EQ((std::vector<int>(8, 0)), std::vector<int>(r.pens[0], r.pens[0] + 8));
  field = "02" "000000000000" "00" "1" "F5FF";
  ASSERT_EQ(1, DecodeStatusString(field.c_str(), DWORD(field.size()), &r));
  // F5FF = 1111 010 11 1111111
  EXPECT_EQ((std::vector<int>{15, 0, 0, 2, 3, 0, 0, 0x7F}), std::vector<int>(r.pens[0], r.pens[0] + 8));
  // Pen 2 from the word at 21 (its low half at 25), pen 8 from the four digits left at 45.
  field = "02" "000000000000" "00" "2" "0000" "0000" "F5FF" + std::string(16, '0') + "0E81";
  ASSERT_EQ(1, DecodeStatusString(field.c_str(), DWORD(field.size()), &r));
  EXPECT_EQ((std::vector<int>{15, 0, 0, 2, 3, 0, 0, 0x7F}), std::vector<int>(r.pens[1], r.pens[1] + 8));
  EXPECT_EQ((std::vector<int>{0, 0, 0, 7, 1, 0, 0, 1}), std::vector<int>(r.pens[7], r.pens[7] + 8));
  // A word with fewer digits left than eight is the number of those digits.
  field = "01" "000000000000" "00" "1" "C2A";
  ASSERT_EQ(1, DecodeStatusString(field.c_str(), DWORD(field.size()), &r));
  EXPECT_EQ(0xC2A >> 8, r.pens[0][6]);
  EXPECT_EQ(0, DecodeStatusString(field.c_str(), 0, &r));
}

class GetDeviceStatusTest : public DrvpanelFixture {
 protected:
  void Store(const std::string& value) {
    ASSERT_EQ(DWORD(ERROR_SUCCESS), SetPrinterDataW(printer_, const_cast<LPWSTR>(u"QXSTSSTR"), REG_BINARY,
                                                    reinterpret_cast<LPBYTE>(const_cast<char*>(value.data())),
                                                    DWORD(value.size())));
  }
  CLocalHelper helper_;
};

TEST_F(GetDeviceStatusTest, ReadsThePrintersValueEachTime) {
  EXPECT_EQ(-1, helper_.GetDeviceStatus(nullptr, 30));
  EXPECT_EQ(-1, helper_.GetDeviceStatus(printer_, 30)) << "no value";
  Store("");
  EXPECT_EQ(-1, helper_.GetDeviceStatus(printer_, 30)) << "an empty value";
  // Each query answers from the string stored at the time only.
  Store(WithStatus(V1(0, {2})));
  EXPECT_EQ(50, helper_.GetDeviceStatus(printer_, 30));
  Store(WithStatus(V1(0, {1, 2})));
  EXPECT_EQ(70, helper_.GetDeviceStatus(printer_, 30));
  Store(WithStatus(V1(0, {3})));
  EXPECT_EQ(60, helper_.GetDeviceStatus(printer_, 30));
  EXPECT_EQ(150, helper_.GetDeviceStatus(printer_, 1));
}

TEST(GetDeviceStatusEndToEndTest, TheDevicesIdThroughTheMonitor) {
  platform::testing::TempMachine machine;
  qxsim::SimPrinter device;
  qxtest::DeviceIdFields id;
  id.vstatus = qxtest::HexStatus("0123", 0, {1, 2});
  std::string why;
  ASSERT_TRUE(qxtest::InstallPrinter(u"Printer", qxtest::PrinterModel::InkJet, &why, &device, qxtest::DeviceId(id), false))
      << why;
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Printer"), &h, &defaults));
  // A job opens the port; the monitor stores the device's ID as the status string.
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Status"), nullptr, const_cast<LPWSTR>(u"RAW")};
  ASSERT_NE(0u, StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)));
  ASSERT_TRUE(EndDocPrinter(h));
  ASSERT_TRUE(device.WaitJobs(1));
  std::vector<BYTE> stored(1024);
  DWORD type = 0, size = 0;
  ASSERT_EQ(DWORD(ERROR_SUCCESS), GetPrinterDataW(h, const_cast<LPWSTR>(u"QXSTSSTR"), &type, stored.data(),
                                                  DWORD(stored.size()), &size));
  ASSERT_EQ(Stored(qxtest::DeviceId(id)), std::string(stored.begin(), stored.begin() + size));

  CLocalHelper helper;
  EXPECT_EQ(70, helper.GetDeviceStatus(h, 30));
  EXPECT_EQ(2, helper.GetDeviceStatus(h, 20));
  EXPECT_EQ(3, helper.GetDeviceStatus(h, 10));
  EXPECT_EQ(120, helper.GetDeviceStatus(h, 1));
  EXPECT_EQ(130, helper.GetDeviceStatus(h, 2));
  ClosePrinter(h);
}

}  // namespace
