// Entry, exit, text and dump lines written to the log file byte for byte, and the level filter.
#include <gtest/gtest.h>

#include "CTraceScope.h"
#include "ScannerErrors.h"
#include "TraceTestSupport.h"
#include "platform/testing/TempMachine.h"

namespace {

platform::MachineProfile FixedTime() {
  platform::MachineProfile p;
  p.timeSource = platform::TimeSource::Fixed;
  p.fixedTimeUnixMs = 1700000000000;  // Tue Nov 14 22:13:20 2023 UTC
  return p;
}

class CTraceScopeTest : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine{FixedTime()};
};

TEST_F(CTraceScopeTest, GoldenLog) {
  const DWORD all = 0xFFFFFFFF;
  tracetest::WriteSettings(CLSID_scanner, 1, TRACE_DEST_FILE, &all, "C:\\scan.log");
  AcquireTraceSettings(CLSID_scanner);
  {
    unsigned long error = 0;
    CTraceScope outer("scanlib::OpenScannerSession", 0, &error, 2);
    {
      unsigned long none = 0;
      CTraceScope inner("CScannerLock::Lock", 26, &none, 4);
      inner.Log().Trace(4, "Lock obtained, new LockCount = %d", 2);
      inner.SetResult(S_OK);
    }
    {
      CTraceScope quiet("scanlib::ADFIsReady", 0x1a, nullptr, 0);
      quiet.SetResult(S_FALSE);
    }
    {
      unsigned long busy = TERR_DEVICE_BUSY;
      CTraceScope denied("scanlib::LockScanner", 0, &busy, 2);
    }
    BUFFER_INFO info{};
    info.dwPixelWidth = 2550;
    info.dwPixelHeight = 3508;
    info.dwBytesPerLine = 7650;
    outer.Log().DumpBufferInfo(&info, 16);
    error = TERR_ADF_EMPTY;
    outer.SetResult(E_FAIL);
  }
  ReleaseTraceSettings();
  const std::string expected =
      "\r\n**********************************\r\n"
      "**** PID=<pid>, TID=<tid> ****\r\n"
      "**********************************\r\n\r\n"
      "+++scanlib::OpenScannerSession : Tue Nov 14 22:13:20 2023\r\n"
      "     +++CScannerLock::Lock : SessionID=0x1a : Tue Nov 14 22:13:20 2023\r\n"
      "          Lock obtained, new LockCount = 2\r\n"
      "     ---CScannerLock::Lock : SessionID=0x1a :  Returned 0x0, ArdelError=none (0): Elapsed Time = <ms> MS\r\n"
      "\r\n"
      "     +++scanlib::ADFIsReady : SessionID=0x1a : Tue Nov 14 22:13:20 2023\r\n"
      "     ---scanlib::ADFIsReady : SessionID=0x1a :  ERROR: Returned 0x1: Elapsed Time = <ms> MS\r\n"
      "\r\n"
      "     +++scanlib::LockScanner : Tue Nov 14 22:13:20 2023\r\n"
      "     ---scanlib::LockScanner :  Returned 0x0, ArdelError=error string not defined (12): Elapsed Time = <ms> MS\r\n"
      "\r\n"
      " << BUFFER_INFO >>> \r\n"
      "Bytes Per Line = 7650\r\n"
      "Pixel Width = 2550\r\n"
      "Pixel Height = 3508\r\n"
      "---scanlib::OpenScannerSession :  ERROR: Returned 0x80004005, ArdelError=TERR_ADF_EMPTY (65): Elapsed Time = "
      "<ms> MS\r\n"
      "\r\n";
  EXPECT_EQ(expected, tracetest::Normalise(tracetest::ReadLog("C:\\scan.log")));
}

TEST_F(CTraceScopeTest, DefaultMaskWritesOnlyFailuresAndSkipsFormatting) {
  tracetest::WriteSettings(CLSID_scanner, 1, TRACE_DEST_FILE, nullptr, "C:\\errors.log");
  AcquireTraceSettings(CLSID_scanner);
  {
    CTraceLog log;
    // A line that does not pass is never formatted: the bad argument is never read.
    log.Trace(0x40, "%s", reinterpret_cast<const char*>(1));
    log.Trace(0x80000000, "device error %d", 7);
    unsigned long ok = 0, failed = TERR_SCANNER_NOT_LOCKED;
    { CTraceScope a("scanlib::UnlockScanner", 0, &ok, 2); }
    { CTraceScope b("scanlib::StartScan", 0, &failed, 2); }
  }
  ReleaseTraceSettings();
  std::string log = tracetest::Normalise(tracetest::ReadLog("C:\\errors.log"));
  EXPECT_NE(std::string::npos, log.find("device error 7\r\n"));
  EXPECT_NE(std::string::npos, log.find("---scanlib::StartScan :  Returned 0x0, ArdelError=TERR_SCANNER_NOT_LOCKED (4)"));
  EXPECT_EQ(std::string::npos, log.find("UnlockScanner"));
  EXPECT_EQ(std::string::npos, log.find("+++"));
}

TEST_F(CTraceScopeTest, NoSettingsWritesNothingAndEmptyLogFileUsesTheTemporaryFolder) {
  {
    CTraceScope scope("scanlib::Constructor", 0, nullptr, 2);
  }
  const DWORD all = 0xFFFFFFFF;
  tracetest::WriteSettings(GUID_NULL, 1, TRACE_DEST_FILE, &all, "");
  {
    CTraceLog log;
    log.TraceText("hello %d", 1);
  }
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string path = std::string(temp) + "ardel.log";
  std::string log = tracetest::ReadLog(path.c_str());
  EXPECT_NE(std::string::npos, log.find("hello 1\r\n"));
  EXPECT_EQ(std::string::npos, log.find("Constructor"));
}

}  // namespace
