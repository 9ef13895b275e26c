// The device ID's fields and the two status forms, decoded into the status record and into the
// port status and bidirectional answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DeviceStatus.h"
#include "platform/Spooler.h"

namespace {

// Filling with 0xCD makes any field that DecodeStatus leaves unset show up as 0xCDCDCDCD, not as a
// zero that could pass by chance.
DeviceStatusRecord Decode(const std::string& status) {
  DeviceStatusRecord r;
  std::memset(&r, 0xCD, sizeof r);  // decoding must fill every field
  DecodeStatus(status.c_str(), &r);
  return r;
}

// The first byte 0x00 is not a letter or digit, so two bytes are skipped: 8 - 2 = 6. A single byte
// is returned whole even though 0x01 is not a letter or digit.
TEST(DeviceIdTextTest, LengthPrefixIsDroppedOnlyWhenTheFirstByteIsNotALetterOrDigit) {
  const BYTE prefixed[] = {0x00, 0x0A, 'M', 'F', 'G', ':', 'X', ';'};
  DWORD n = 0;
  EXPECT_EQ(prefixed + 2, DeviceIdText(prefixed, sizeof prefixed, &n));
  EXPECT_EQ(6u, n);
  const BYTE plain[] = {'M', 'F', 'G', ':', 'X', ';'};
  EXPECT_EQ(plain, DeviceIdText(plain, sizeof plain, &n));
  EXPECT_EQ(6u, n);
  const BYTE single[] = {0x01};
  EXPECT_EQ(single, DeviceIdText(single, 1, &n));
  EXPECT_EQ(1u, n);
}

// With both S and VSTATUS present, the later VSTATUS value "0180" is returned. The model is read
// from MDL here and from MODEL in the next case.
TEST(ParseDeviceIdTest, FindsTheModelAndTheLastStatusField) {
  char text[] = "MFG:Corvane;MDL:QX InkJet 5200;S:$AU0$AU0,ff,DN,IDLE,CUT,K0,C0,SM;VSTATUS:0180;X:1;";
  char* model = nullptr;
  char* status = ParseDeviceId(text, &model);
  ASSERT_NE(nullptr, status);
  EXPECT_STREQ("0180", status);
  ASSERT_NE(nullptr, model);
  EXPECT_STREQ("QX InkJet 5200", model);

  char other[] = "MODEL:LaserPro;STATUS:x;SS:y;S:last";  // keys must match whole; no final ";"
  status = ParseDeviceId(other, &model);
  ASSERT_NE(nullptr, status);
  EXPECT_STREQ("last", status);
  EXPECT_STREQ("LaserPro", model);

  char none[] = "MFG:Corvane;MDL:QX;";
  EXPECT_EQ(nullptr, ParseDeviceId(none, &model));
  char empty[] = "";
  // Uses the single-argument form, without a model out-parameter.
  EXPECT_EQ(nullptr, ParseDeviceId(empty));
}

// The reference value: "DN" gives nibble 0 the value 8, two "$AU0" blocks give two pens of class 3
// at level 100, and the third pen's level stays 0.
TEST(DecodeDollarStatusTest, TemplateValueDescribesTwoFullPensAndAClosedDoor) {
  DeviceStatusRecord r = Decode("$AU0$AU0,ff,DN,IDLE,CUT,K0,C0,SM");
  EXPECT_EQ(0u, r.dwVersion);
  EXPECT_EQ(2u, r.dwPenCount);
  EXPECT_EQ(0u, r.dwDeviceState);
  EXPECT_EQ(8u, r.dwNibble[0]);
  EXPECT_EQ(0u, r.dwNibble[2]);
  EXPECT_EQ(8u, r.dwNibble[4]);
  EXPECT_EQ(8u, r.dwNibble[6]);
  EXPECT_EQ(0u, r.dwNibble[7]);
  for (int pen = 0; pen < 2; ++pen) {
    EXPECT_EQ(3u, r.Pens[pen].dwPenClass);
    EXPECT_EQ(0u, r.Pens[pen].dwPenState);
    EXPECT_EQ(100u, r.Pens[pen].dwPenLevel);
  }
  EXPECT_EQ(0u, r.Pens[2].dwPenLevel);
  EXPECT_EQ(0u, PortStatusOf(r).dwCode);
}

TEST(DecodeDollarStatusTest, OnlyTheFirstPenBlockGivesOnePen) {
  DeviceStatusRecord r = Decode("$AU0,ff,DN,IDLE,CUT,K0,C0,SM");
  EXPECT_EQ(1u, r.dwPenCount);
  EXPECT_EQ(3u, r.Pens[1].dwPenClass);
  EXPECT_EQ(0u, r.Pens[1].dwPenLevel);
}

// Changing "DN" to "UP" raises nibble 0 from 8 to 9, and "K2" gives the first pen state 6 at level
// 16. The door rule then yields PORT_STATUS_DOOR_OPEN with error severity.
TEST(DecodeDollarStatusTest, OpenDoorAndLowBlackInk) {
  DeviceStatusRecord r = Decode("$AU0$AU0,ff,UP,IDLE,CUT,K2,C0,SM");
  EXPECT_EQ(9u, r.dwNibble[0]);
  EXPECT_EQ(6u, r.Pens[0].dwPenState);
  EXPECT_EQ(16u, r.Pens[0].dwPenLevel);
  PortStatusCode code = PortStatusOf(r);
  EXPECT_EQ(DWORD(PORT_STATUS_DOOR_OPEN), code.dwCode);
  EXPECT_EQ(DWORD(PORT_STATUS_TYPE_ERROR), code.dwSeverity);
}

// A value with one field fewer still finds "PAJM", giving state 14 and a paper jam.
TEST(DecodeDollarStatusTest, ValueWithoutTheDoorFieldStillDecodesTheState) {
  DeviceStatusRecord r = Decode("$AU0$AU0,ff,PAJM,CUT,K0,C0,SM");
  EXPECT_EQ(8u, r.dwNibble[0]);
  EXPECT_EQ(14u, r.dwDeviceState);
  EXPECT_EQ(DWORD(PORT_STATUS_PAPER_JAM), PortStatusOf(r).dwCode);
}

// "H"/"N" and "B"/"C" in the pen blocks set type and kind, and the trailing digit sets the flag. A
// colour pen out of ink gives both no-toner and pen status 4.
TEST(DecodeDollarStatusTest, PenTypesAndKinds) {
  DeviceStatusRecord r = Decode("$HB1$NC0,ff,DN,IDLE,CUT,K0,C3,SM");
  EXPECT_EQ(1u, r.Pens[0].dwPenType);
  EXPECT_EQ(2u, r.Pens[0].dwPenKind);
  EXPECT_EQ(1u, r.Pens[0].dwPenFlag);
  EXPECT_EQ(2u, r.Pens[1].dwPenType);
  EXPECT_EQ(1u, r.Pens[1].dwPenKind);
  EXPECT_EQ(7u, r.Pens[1].dwPenState);  // "3" + 4: colour ink out
  EXPECT_EQ(DWORD(PORT_STATUS_NO_TONER), PortStatusOf(r).dwCode);
  EXPECT_EQ(4, PenStatusOf(r));
}

TEST(DecodeHexStatusTest, FieldPositionsOfEachVersion) {
  // Version 1: state at 14, pen count at 16, six 32-bit pens from 17.
  DeviceStatusRecord r = Decode("01" "908001000000" "0E" "2" "C1050064" "C2000032");
  EXPECT_EQ(1u, r.dwVersion);
  EXPECT_EQ(9u, r.dwNibble[0]);
  EXPECT_EQ(8u, r.dwNibble[2]);
  EXPECT_EQ(1u, r.dwNibble[5]);
  EXPECT_EQ(14u, r.dwDeviceState);
  EXPECT_EQ(2u, r.dwPenCount);
  EXPECT_EQ(3u, r.Pens[0].dwPenClass);
  EXPECT_EQ(1u, r.Pens[0].dwPenType);
  EXPECT_EQ(5u, r.Pens[0].dwPenState);
  EXPECT_EQ(100u, r.Pens[0].dwPenLevel);
  EXPECT_EQ(2u, r.Pens[1].dwPenType);
  EXPECT_EQ(50u, r.Pens[1].dwPenLevel);
  EXPECT_EQ(1, DuplexUnitOf(r));
  EXPECT_EQ(1, InputBinOf(r));

  // Version 2: eight 16-bit pens from 17.
  r = Decode("02" "800000000000" "00" "6" "3064" "3064" "3064" "3064" "3600" "3064" "0000" "0000");
  EXPECT_EQ(6u, r.dwPenCount);
  EXPECT_EQ(3u, r.Pens[0].dwPenClass);
  EXPECT_EQ(100u, r.Pens[0].dwPenLevel);
  EXPECT_EQ(3u, r.Pens[4].dwPenState);
  EXPECT_EQ(0u, r.Pens[4].dwPenLevel);
  EXPECT_EQ(DWORD(PORT_STATUS_NO_TONER), PortStatusOf(r).dwCode);

  // Versions 3 and 4 move the state and the pens on; any other version reads as version 1's two pens.
  r = Decode("03" "800000000000" "xx" "09" "2" "C1000064" "C2000064");
  EXPECT_EQ(9u, r.dwDeviceState);
  EXPECT_EQ(2u, r.dwPenCount);
  EXPECT_EQ(2u, r.Pens[1].dwPenType);
  r = Decode("04" "800000000000" "xxxxxx" "03" "2" "C1000064" "C2000064");
  EXPECT_EQ(3u, r.dwDeviceState);
  EXPECT_EQ(1u, r.Pens[0].dwPenType);
  // Version 7 is not a known layout, so it is read like version 1: state "15" is hex 21, and only
  // two pens are taken although three are given.
  r = Decode("07" "800000000000" "15" "2" "C1000064" "C2000064" "C3000064");
  EXPECT_EQ(21u, r.dwDeviceState);
  EXPECT_EQ(0u, r.Pens[2].dwPenType);  // a third pen is not read
}

// "0" is too short to fill any field, and "ZZ" is not hex, so nibble 0 reads as 0 while the
// version "01" still counts.
TEST(DecodeHexStatusTest, ShortAndNonHexTextReadsAsZeros) {
  DeviceStatusRecord r = Decode("0");
  EXPECT_EQ(0u, r.dwVersion);
  EXPECT_EQ(0u, r.dwPenCount);
  r = Decode("01ZZ");
  EXPECT_EQ(1u, r.dwVersion);
  EXPECT_EQ(0u, r.dwNibble[0]);
}

// `name` becomes the case's suffix in the test name through the instantiation's name generator.
struct PortStatusCase {
  const char* name;
  const char* status;
  DWORD code;
  DWORD severity;
};

class PortStatusRuleTest : public ::testing::TestWithParam<PortStatusCase> {};

// The rules are tried in order and the first match wins, as DoorBeforeState shows: an open door is
// reported ahead of the jam in the same value.
TEST_P(PortStatusRuleTest, FirstMatchingRuleGivesCodeAndSeverity) {
  DeviceStatusRecord r = Decode(GetParam().status);
  PortStatusCode code = PortStatusOf(r);
  EXPECT_EQ(GetParam().code, code.dwCode);
  EXPECT_EQ(GetParam().severity, code.dwSeverity);
}

// Severity 1 is PORT_STATUS_TYPE_ERROR, as OpenDoorAndLowBlackInk asserts; ink and media cases use
// 2. An unknown state word falls through every rule to (0, 0).
INSTANTIATE_TEST_SUITE_P(
    States, PortStatusRuleTest,
    ::testing::Values(
        PortStatusCase{"Idle", "$AU0$AU0,ff,DN,IDLE,CUT,K0,C0,SM", 0, 0},
        PortStatusCase{"DoorBeforeState", "$AU0$AU0,ff,UP,PAJM,CUT,K0,C0,SM", PORT_STATUS_DOOR_OPEN, 1},
        PortStatusCase{"CleaningDoor", "$AU0$AU0,ff,DN,CLNO,CUT,K0,C0,SM", PORT_STATUS_DOOR_OPEN, 1},
        PortStatusCase{"OutOfPaper", "$AU0$AU0,ff,DN,OOPA,CUT,K0,C0,SM", PORT_STATUS_PAPER_OUT, 1},
        PortStatusCase{"Jam", "$AU0$AU0,ff,DN,PAJM,CUT,K0,C0,SM", PORT_STATUS_PAPER_JAM, 1},
        PortStatusCase{"CarriageStall", "$AU0$AU0,ff,DN,CARS,CUT,K0,C0,SM", PORT_STATUS_PAPER_JAM, 1},
        PortStatusCase{"Offline", "$AU0$AU0,ff,DN,OFFF,CUT,K0,C0,SM", PORT_STATUS_OFFLINE, 1},
        PortStatusCase{"PenFailure", "$AU0$AU0,ff,DN,PENF,CUT,K0,C0,SM", PORT_STATUS_OFFLINE, 1},
        PortStatusCase{"MediaMismatch", "$AU0$AU0,ff,DN,PHMZ,CUT,K0,C0,SM", PORT_STATUS_PAPER_PROBLEM, 2},
        PortStatusCase{"IoStall", "$AU0$AU0,ff,DN,IOST,CUT,K0,C0,SM", PORT_STATUS_USER_INTERVENTION, 2},
        PortStatusCase{"Drying", "$AU0$AU0,ff,DN,DRYW,CUT,K0,C0,SM", PORT_STATUS_OFFLINE, 2},
        PortStatusCase{"BlackOut", "$AU0$AU0,ff,DN,IDLE,CUT,K3,C0,SM", PORT_STATUS_NO_TONER, 2},
        PortStatusCase{"BlackLow", "$AU0$AU0,ff,DN,IDLE,CUT,K1,C0,SM", PORT_STATUS_TONER_LOW, 2},
        PortStatusCase{"ColourLow", "$AU0$AU0,ff,DN,IDLE,CUT,K0,C2,SM", PORT_STATUS_TONER_LOW, 2},
        PortStatusCase{"SixPensLevelLow", "02800000000000006" "3064306430643064" "3012" "3064", PORT_STATUS_TONER_LOW, 2},
        PortStatusCase{"EightPensState4", "028000000000000080000000000000000" "0800", PORT_STATUS_NO_TONER, 2},
        PortStatusCase{"UnknownWordIsIdle", "$AU0$AU0,ff,DN,ZZZZ,CUT,K0,C0,SM", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// `penStatus` is the value PenStatusOf must give for the decoded status; -1 marks a combination it
// does not classify.
struct PenCase {
  const char* name;
  const char* status;
  LONG penStatus;
};

class PenStatusAnswerTest : public ::testing::TestWithParam<PenCase> {};

// Covers one, two and three pens across both status forms. A pen failure gives 7 with two pens but
// -1 with one.
TEST_P(PenStatusAnswerTest, CombinesThePenTypes) { EXPECT_EQ(GetParam().penStatus, PenStatusOf(Decode(GetParam().status))); }

INSTANTIATE_TEST_SUITE_P(
    Pens, PenStatusAnswerTest,
    ::testing::Values(PenCase{"BlackAndColour", "$HB0$NC0,ff,DN,IDLE,CUT,K0,C0,SM", 4},
                      PenCase{"ColourAndPhoto", "$HC0$ND0,ff,DN,IDLE,CUT,K0,C0,SM", 5},
                      PenCase{"PenFailureWithTwoPens", "$HB0$NC0,ff,DN,PENF,CUT,K0,C0,SM", 7},
                      PenCase{"OneBlackPen", "$HB0,ff,DN,IDLE,CUT,K0,C0,SM", 1},
                      PenCase{"OneUnknownPen", "$HU0,ff,DN,IDLE,CUT,K0,C0,SM", -1},
                      PenCase{"PenFailureWithOnePen", "$HB0,ff,DN,PENF,CUT,K0,C0,SM", -1},
                      PenCase{"ThreePensAllTypes", "01800000000000003C1000064C2000064C3000064", 9},
                      PenCase{"ThreePensWithoutBlack", "01800000000000003C2000064C3000064CA000064", 11},
                      PenCase{"TwoPensColourAndType10", "01800000000000002C2000064CA000064", 10}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
