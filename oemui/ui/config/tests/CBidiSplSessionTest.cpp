// CBidiSplSession: the three answers from the simulated printer through portwatch, the answers of
// a session that did not open, and COM on the thread after a failed Open.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "CBidiSplSession.h"
#include "PrinterFixture.h"
#include "SimPrinter.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

const char16_t kPrinter[] = u"QX InkJet";

class CBidiSplSessionTest : public ::testing::Test {
 protected:
  void Install(const std::string& vstatus) {
    std::string why;
    qxtest::DeviceIdFields id;
    id.vstatus = vstatus;
    ASSERT_TRUE(qxtest::InstallPrinter(kPrinter, qxtest::PrinterModel::InkJet, &why, &device, qxtest::DeviceId(id), false))
        << why;
  }
  platform::testing::TempMachine machine;
  qxsim::SimPrinter device;
};

struct AnswerCase {
  const char* name;
  std::string vstatus;
  int pens, duplex, bins;  // the device reports -1 for its pens when it names none
};

class CBidiSplSessionAnswerTest : public CBidiSplSessionTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CBidiSplSessionAnswerTest, AnswersAreTheDevice) {
  const AnswerCase& c = GetParam();
  Install(c.vstatus);
  CBidiSplSession session;
  ASSERT_TRUE(session.Open(kPrinter));
  EXPECT_EQ(c.pens, session.GetPenStatus());
  EXPECT_EQ(c.duplex, session.GetDuplexUnit());
  EXPECT_EQ(c.bins, session.GetInputBins());
  session.Close();
  // The apartment the session entered is left again.
  EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  CoUninitialize();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, CBidiSplSessionAnswerTest,
    ::testing::Values(AnswerCase{"DuplexAndSecondTray", "0A00800100000", -1, 1, 1},
                      AnswerCase{"NeitherUnit", "0A00000000000", -1, 0, 0},
                      AnswerCase{"BlackAndColourPens", qxtest::HexStatus("008001", 0, {1, 2}), 4, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CBidiSplSessionTest, DeviceWithoutStatusLeavesTheAnswers) {
  // The device ID carries no status field: portwatch answers each schema with -1.
  std::string why;
  qxtest::DeviceIdFields id;
  ASSERT_TRUE(qxtest::InstallPrinter(kPrinter, qxtest::PrinterModel::InkJet, &why, &device, qxtest::DeviceId(id), false));
  CBidiSplSession session;
  ASSERT_TRUE(session.Open(kPrinter));
  EXPECT_EQ(-1, session.GetDuplexUnit());
  EXPECT_EQ(-1, session.GetInputBins());
  session.Close();
}

TEST_F(CBidiSplSessionTest, FailedOpenKeepsTheThreadsApartment) {
  Install("0A00800100000");
  // The property-sheet thread has its own single-threaded apartment.
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  CBidiSplSession session;
  EXPECT_FALSE(session.Open(u"No Such Printer"));
  EXPECT_EQ(DWORD(HRESULT_FROM_WIN32(ERROR_INVALID_PRINTER_NAME)), GetLastError());
  EXPECT_EQ(0, session.GetPenStatus());
  EXPECT_EQ(-1, session.GetDuplexUnit());
  EXPECT_EQ(-1, session.GetInputBins());
  session.Close();
  // Still single-threaded, entered once: a further entry counts, the other mode is refused.
  EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  CoUninitialize();
  EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  CoUninitialize();  // the sheet's own entry
  EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)) << "the sheet's entry was not the last one";
  CoUninitialize();

  // A thread without COM has none after a failed Open either, and the questions asked in between
  // enter no apartment: they answer their reset values without a COM call.
  std::thread([&] {
    CBidiSplSession other;
    EXPECT_FALSE(other.Open(u"No Such Printer"));
    EXPECT_EQ(0, other.GetPenStatus());
    EXPECT_EQ(-1, other.GetDuplexUnit());
    EXPECT_EQ(-1, other.GetInputBins());
    other.Close();
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
  }).join();

  // A thread in the multithreaded apartment cannot open a session and keeps its apartment.
  std::thread([&] {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CBidiSplSession other;
    EXPECT_FALSE(other.Open(kPrinter));
    EXPECT_EQ(DWORD(RPC_E_CHANGED_MODE), GetLastError());
    other.Close();
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
    CoUninitialize();
  }).join();
}

}  // namespace
