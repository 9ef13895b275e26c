// The SCL session against the simulated scanner: encoding, replies, the cache, upscaling and the
// device services.
#include <gtest/gtest.h>

#include "ScannerTestSupport.h"

namespace {

using scantest::SimSession;

struct EncodeCase {
  const char* name;
  bool inquiry;
  int32_t id;
  int32_t value;  // the value, or the kind for inquiries
  const char* expected;
};
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, Encodes) {
  const EncodeCase& c = GetParam();
  QXVNWIA_SCL scl;
  char out[24];
  // The builder returns the encoded length, which is 0 when the id has no such form; the string is
  // built from that length alone.
  int32_t n = c.inquiry ? scl.BuildInquire(out, c.id, char(c.value)) : scl.BuildCommand(out, c.id, c.value);
  EXPECT_EQ(std::string(c.expected), n ? std::string(out, size_t(n)) : std::string());
  EXPECT_EQ(std::strlen(c.expected), size_t(n));
}

// Negative values keep their sign, and INT32_MIN is written with all its digits. Reset is ESC E
// with no number. Ids with no set form, or outside the table as 169 is, encode to nothing. The
// error-count inquiry ends in 'E' whatever kind is asked, and the device lock has no inquiry form.
INSTANTIATE_TEST_SUITE_P(
    Sclcommands, EncodeTest,
    ::testing::Values(EncodeCase{"ToneMapMinusOne", false, SL_TONEMAP, -1, "\x1b*u-1K"},
                      EncodeCase{"XResolution", false, SL_X_RESOLUTION, 600, "\x1b*a600R"},
                      EncodeCase{"LargestNegative", false, SL_XPOS_PIXEL, INT32_MIN, "\x1b*f-2147483648X"},
                      EncodeCase{"Reset", false, SL_RESET, 0, "\x1b" "E"},
                      EncodeCase{"NoSetForm", false, SL_ADF_STATUS, 1, ""},
                      EncodeCase{"OutsideTable", false, 169, 1, ""},
                      EncodeCase{"FlatMaximum", true, SL_X_RESOLUTION_FLAT, 'H', "\x1b*s11323H"},
                      EncodeCase{"StatusInquiryIgnoresKind", true, SL_ERROR_COUNT, 'H', "\x1b*s257E"},
                      EncodeCase{"NoInquiryForm", true, SL_DEVLOCK, 'R', ""}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

TEST_F(SimSession, UpscalingSendsTheMaximumAndReportsTheRequest) {
  Start();
  EXPECT_EQ(SL_SUCCESS, scl->SendCommand(SL_X_RESOLUTION, 1200));
  EXPECT_EQ(SL_SUCCESS, scl->SendCommand(SL_Y_RESOLUTION, 4800));
  // Both requests go out halved, 1200 as 600 and 4800 as 2400. The session keeps the requests: the
  // device Y resolution is 2400, the requested one 4800, and an X inquiry answers 1200.
  EXPECT_EQ((std::vector<std::string>{"*a600R", "*a2400S"}), Sent(2));
  EXPECT_TRUE(scl->Upscaling());
  EXPECT_EQ(2400, scl->DeviceYResolution());
  EXPECT_EQ(4800, scl->RequestedYResolution());
  int32_t x = 0;
  EXPECT_EQ(SL_SUCCESS, scl->InquireNumber(SL_X_RESOLUTION, 'R', &x));
  EXPECT_EQ(1200, x);
}

TEST_F(SimSession, UnknownMaximumIsNeitherClampedNorDividedBy) {
  Start();
  // A null reply to the flat X maximum inquiry leaves the maximum unknown, reported as 0.
  sim->AddFault({qxsim::FaultKind::NullReply, 11323});
  int32_t max = -1;
  EXPECT_EQ(SL_NULLRESPONSE, scl->InquireNumber(SL_X_RESOLUTION_FLAT, 'H', &max));
  EXPECT_EQ(0, max);
  EXPECT_EQ(0, scl->MaxXResolution());
  // With no maximum, the 1200 request goes out unchanged and upscaling stays off.
  EXPECT_EQ(SL_SUCCESS, scl->SendCommand(SL_X_RESOLUTION, 1200));
  EXPECT_FALSE(scl->Upscaling());
  EXPECT_EQ(std::vector<std::string>({"*s11323H", "*a1200R"}), Sent(2));
  // With upscaling on from the Y resolution, the pixel count is not divided by the unknown maximum.
  EXPECT_EQ(SL_SUCCESS, scl->SendCommand(SL_Y_RESOLUTION, 4800));
  int32_t pixels = 0;
  EXPECT_EQ(SL_SUCCESS, scl->InquireNumber(SL_PIXELS_PER_LINE, 'R', &pixels));
  // 600 * 2550 / 300 gives 5100 pixels.
  EXPECT_EQ(600 * 2550 / 300, pixels);  // the device itself keeps 600 dpi
}

struct ReplyCase {
  const char* name;
  qxsim::FaultKind fault;
  int32_t status;
};
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyGrammarTest : public SimSession, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyGrammarTest, MalformedRepliesGiveTheirStatusAndValueZero) {
  Start();
  const ReplyCase& c = GetParam();
  scl->SetScannerTimeouts(50, 2000, 50);  // six read time-outs end before the late reply
  // Each row spoils the reply to inquiry 10323. The value starts at 77 so the test sees it reset
  // to 0 on every failure.
  sim->AddFault({c.fault, 10323, 1, 1000});
  int32_t value = 77;
  EXPECT_EQ(c.status, scl->InquireNumber(SL_X_RESOLUTION, 'R', &value));
  EXPECT_EQ(0, value);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyGrammarTest,
    ::testing::Values(ReplyCase{"Null", qxsim::FaultKind::NullReply, SL_NULLRESPONSE},
                      ReplyCase{"WrongEcho", qxsim::FaultKind::WrongEcho, SL_BADRESPONSE},
                      ReplyCase{"StringForNumber", qxsim::FaultKind::StringReply, SL_BADRESPONSE},
                      ReplyCase{"Overflow", qxsim::FaultKind::OverflowNumber, SL_BADRESPONSE},
                      ReplyCase{"CutOff", qxsim::FaultKind::DisconnectInReply, SL_BADRESPONSE},
                      ReplyCase{"LaterThanSixTimeouts", qxsim::FaultKind::LateReply, SL_BADACCESS}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(SimSession, ReplyAfterAFewTimeoutsIsReadWhole) {
  Start();
  scl->SetScannerTimeouts(100, 2000, 50);
  sim->AddFault({qxsim::FaultKind::LateReply, 10323, 1, 150});  // a time-out or two on the first byte
  int32_t value = 0;
  EXPECT_EQ(SL_SUCCESS, scl->InquireNumber(SL_X_RESOLUTION, 'R', &value));
  // The reply is read whole after the time-outs; 150 is the simulated X resolution.
  EXPECT_EQ(150, value);
}

TEST_F(SimSession, StringInquiriesAndTheirBounds) {
  Start();
  int32_t n = 0;
  // Id 80 has no number inquiry and id 99 no string inquiry. Both are refused with SL_NOTVALID
  // before anything is sent, and the string length is set to -1.
  EXPECT_EQ(SL_NOTVALID, scl->InquireNumber(80, 'R', &n));
  char buffer[256];
  int32_t length = 0;
  EXPECT_EQ(SL_NOTVALID, scl->InquireString(99, buffer, 255, &length));
  EXPECT_EQ(-1, length);
  EXPECT_TRUE(Sent().empty());
  sim->AddFault({qxsim::FaultKind::OversizedLength, 18});
  // The device announces 300 bytes. The length reports 300, but only the 255 bytes the caller
  // allowed are stored, followed by a terminator.
  EXPECT_EQ(SL_SUCCESS, scl->InquireString(SL_MODEL_BASE, buffer, 255, &length));
  EXPECT_EQ(300, length);
  EXPECT_EQ(std::string(255, 'A'), std::string(buffer));
}

// A negative length reads as -1 bytes: -1 is an empty text, any other length a read that fell
// short of it (bad access), which stops the model inquiry before the base-model question.
TEST_F(SimSession, NegativeStringLengths) {
  Start();
  char buffer[256];
  int32_t length = 0;
  qxsim::Fault fault{qxsim::FaultKind::NegativeLength, 505};
  fault.length = -1;
  sim->AddFault(fault);
  std::memset(buffer, 'x', sizeof buffer);
  // Writing at buffer + 1 leaves buffer[0] as a guard.
  EXPECT_EQ(SL_SUCCESS, scl->InquireString(SL_DEVLOCK_ID, buffer + 1, 255, &length));
  EXPECT_EQ(-1, length);
  EXPECT_EQ(0, buffer[1]);
  EXPECT_EQ('x', buffer[0]);  // nothing is written before the buffer
  fault.length = -5;
  sim->AddFault(fault);
  EXPECT_EQ(SL_BADACCESS, scl->InquireString(SL_DEVLOCK_ID, buffer, 255, &length));
  EXPECT_EQ(-1, length);
  EXPECT_EQ(0, buffer[0]);

  // Only the first model inquiry is sent, and the model comes back as 0.
  fault.inquiry = 19;
  sim->AddFault(fault);
  Sent();
  int32_t model = 77;
  EXPECT_EQ(SL_BADACCESS, scl->InquireModel(&model));
  EXPECT_EQ(0, model);
  EXPECT_EQ(std::vector<std::string>{"*s19E"}, Sent());
}

TEST_F(SimSession, CacheSkipsUnchangedCommandsAndRereadsTheErrorCountAfterACommand) {
  Start();
  int32_t model = 0;
  ASSERT_EQ(SL_SUCCESS, scl->InquireModel(&model));
  // The model is identified as 64 and the cache is on; the transcript below depends on that.
  EXPECT_EQ(64, model);
  EXPECT_TRUE(scl->CacheEnabled());
  Sent();
  int32_t count = -1;
  scl->SendCommand(11, 5);
  scl->SendCommand(11, 5);
  scl->InquireNumber(SL_ERROR_COUNT, 'R', &count);
  scl->InquireNumber(SL_ERROR_COUNT, 'R', &count);
  scl->SendCommand(SL_CLEAR_ERRORS, 0);
  scl->SendCommand(11, 5);
  // The repeated command and the repeated error-count inquiry are not sent again. After the
  // clear-errors command, the same command value goes out once more.
  EXPECT_EQ((std::vector<std::string>{"*j5A", "*s257E", "*oE", "*j5A"}), Sent(4));
}

TEST_F(SimSession, ModelIdentification) {
  const char* models[6] = {"SIM 7000", "SIM 6900", "SIM 6800", "SIM 6700", "SIM 6600", "SIM 6500"};
  SetSclModelStrings(models);
  qxsim::Identity id;
  id.model21 = "SIM 6800";
  Start(id);
  int32_t model = 0;
  EXPECT_EQ(SL_SUCCESS, scl->InquireModel(&model));
  // The third table entry matches, which gives model 68, and the cache is off for it.
  EXPECT_EQ(68, model);
  EXPECT_FALSE(scl->CacheEnabled());
  // A model string that matches none: status 0, model unknown, the cache as it was.
  scl->EnableCache(1);
  SetSclModelStrings(nullptr);
  EXPECT_EQ(SL_SUCCESS, scl->InquireModel(&model));
  EXPECT_EQ(0, model);
  EXPECT_TRUE(scl->CacheEnabled());
}

TEST_F(SimSession, ErrorStackIsMappedAndCleared) {
  Start();
  sim->PushError(1024);
  sim->PushError(5);
  // With two errors pushed, the session reads the count, reads one entry with *s261E, clears the
  // stack, and returns 15 as the mapped oldest error.
  EXPECT_EQ(15, scl->InquireOldestError());
  EXPECT_EQ((std::vector<std::string>{"*s257E", "*s261E", "*oE"}), Sent(3));
  // The stack was cleared, so the next call finds nothing.
  EXPECT_EQ(SL_SUCCESS, scl->InquireOldestError());
}

TEST_F(SimSession, ErrorStackThatCannotBeReadIsDrainedAndCleared) {
  Start();
  sim->AddFault({qxsim::FaultKind::WrongEcho, 257});
  // A bad echo on the count inquiry gives SL_ERROR_STACK_UNREADABLE, and the clear command is
  // still the last thing sent.
  EXPECT_EQ(SL_ERROR_STACK_UNREADABLE, scl->InquireOldestError());
  sim->WaitTranscript(2);
  auto sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ("*oE", sent.back());
}

TEST_F(SimSession, DeviceLockGranted) {
  Start();
  EXPECT_EQ(SL_SUCCESS, scl->LockScanner(600));
  EXPECT_TRUE(scl->DeviceLockHeld());
  EXPECT_TRUE(sim->LockHeld());
  // Locking sends the error count inquiry, sets the lock flag with *f1H, inquires the lock id with
  // *s505E, then sends the 600 time-out as *f600I. Unlocking sets the time-out and the flag back
  // to 0.
  EXPECT_EQ((std::vector<std::string>{"*s257E", "*f1H", "*s505E", "*f600I"}), Sent(4));
  EXPECT_EQ(SL_SUCCESS, scl->UnLockScanner());
  EXPECT_EQ((std::vector<std::string>{"*f0I", "*f0H"}), Sent(2));
  EXPECT_FALSE(sim->LockHeld());
}

TEST_F(SimSession, DeviceLockRefusedGivesItBackAndDisconnects) {
  qxsim::Identity id;
  id.grantLock = false;
  Start(id);
  EXPECT_EQ(SL_ACCESSDENIED, scl->LockScanner(600));
  EXPECT_FALSE(scl->DeviceLockHeld());
  // A refused lock is given back at once with the same *f0I and *f0H that unlocking sends.
  EXPECT_EQ((std::vector<std::string>{"*s257E", "*f1H", "*s505E", "*f0I", "*f0H"}), Sent(5));
  // Without the flag nothing is sent, and the link is disconnected all the same.
  EXPECT_EQ(SL_SUCCESS, scl->UnLockScanner());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SimSession, ColourMaps) {
  Start();
  BYTE map[18411] = {};
  // Map type 13 is refused before anything is sent. Type 15 goes out as the type, then the
  // 18411-byte length, then the raw table.
  EXPECT_EQ(SL_NOTVALID, scl->DownloadClrMap(13, map));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(SL_SUCCESS, scl->DownloadClrMap(15, map));
  // Waits until the simulator has logged five entries, so the map bytes are in the transcript
  // before it is read.
  sim->WaitTranscript(5);
  auto sent = Sent();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ("*a15D", sent[sent.size() - 3]);
  EXPECT_EQ("*a18411W", sent[sent.size() - 2]);
  EXPECT_EQ("<18411 bytes>", sent.back());
}

TEST_F(SimSession, UsbTransportThroughTheDeviceFile) {
  sim = std::make_unique<qxsim::SimScanner>();
  const char path[] = "\\\\?\\usb#vid_5a51&pid_5511#sim#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
  std::u16string wide(path, path + sizeof path - 1);
  ASSERT_TRUE(sim->ListenUsb(wide));
  scl = std::make_unique<QXVNWIA_SCL>();
  ASSERT_EQ(SL_SUCCESS, scl->InitIO(path, 1));
  // A second InitIO on a session that already has a transport gives SL_NOTVALID.
  EXPECT_EQ(SL_NOTVALID, scl->InitIO(path, 1));  // one transport per session
  ASSERT_EQ(SL_SUCCESS, scl->ConnectIO());
  scl->SetScannerTimeouts(300, 2000, 100);
  int32_t max = 0;
  EXPECT_EQ(SL_SUCCESS, scl->InquireNumber(SL_Y_RESOLUTION_FLAT, 'H', &max));
  EXPECT_EQ(1200, max);
  EXPECT_EQ(SL_SUCCESS, scl->SendCommand(SL_BITS_PER_PIXEL, 8));
  // Over the device file, the flat Y maximum is 1200 and the transcript matches the one from the
  // DOT4 session.
  EXPECT_EQ((std::vector<std::string>{"*s11324H", "*a8G"}), Sent(2));
  QXVNWIA_SCL missing;
  // A device path that does not exist gives SL_NOACCESS from InitIO.
  EXPECT_EQ(SL_NOACCESS, missing.InitIO("\\\\?\\usb#nothing-here", 1));
}

}  // namespace
