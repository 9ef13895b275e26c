// Entry, exit, text and dump lines written to the log file byte for byte, and the level filter.
#include <gtest/gtest.h>

#include <cstring>

#include "CTraceScope.h"
#include "ScannerErrors.h"
#include "TraceTestSupport.h"
#include "platform/testing/TempMachine.h"

namespace {

// A fixed clock makes every entry line carry the same timestamp, so the expected text can spell it
// out.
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

// Fields that change from run to run appear as <pid>, <tid> and <ms> and are compared after
// Normalise.
TEST_F(CTraceScopeTest, GoldenLog) {
  const DWORD all = 0xFFFFFFFF;
  tracetest::WriteSettings(CLSID_scanner, 1, TRACE_DEST_FILE, &all, "C:\\scan.log");
  // Holds one user of the settings across the block; the release comes only after every scope has
  // closed.
  AcquireTraceSettings(CLSID_scanner);
  {
    unsigned long error = 0;
    // Level 2 combined with TRACE_LEVEL_ENTRY gives 0x10000002, which the all-bits mask passes.
    CTraceScope outer("scanlib::OpenScannerSession", 0, &error, 2);
    {
      unsigned long none = 0;
      // Session 26 prints as 0x1a. The entry line is indented five blanks because the outer scope
      // is open, and the Trace line inside it gets ten.
      CTraceScope inner("CScannerLock::Lock", 26, &none, 4);
      inner.Log().Trace(4, "Lock obtained, new LockCount = %d", 2);
      inner.SetResult(S_OK);
    }
    {
      // With a null error code the exit line has no error part; S_FALSE is non-zero, so " ERROR:"
      // appears though the line is written at the entry level.
      CTraceScope quiet("scanlib::ADFIsReady", 0x1a, nullptr, 0);
      quiet.SetResult(S_FALSE);
    }
    {
      // The non-zero code sends the exit line out at the error level, but the result is still 0,
      // so no " ERROR:" word is printed.
      unsigned long busy = TERR_DEVICE_BUSY;
      CTraceScope denied("scanlib::LockScanner", 0, &busy, 2);
    }
    BUFFER_INFO info{};
    info.dwPixelWidth = 2550;
    info.dwPixelHeight = 3508;
    info.dwBytesPerLine = 7650;
    // Dump lines carry no indentation, unlike Trace lines, and list Bytes Per Line before the
    // pixel sizes.
    outer.Log().DumpBufferInfo(&info, 16);
    // Changed after the scope began, yet it still appears in the exit line because the pointer is
    // read at destruction.
    error = TERR_ADF_EMPTY;
    // E_FAIL is negative, so the exit line reads " ERROR: Returned 0x80004005".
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

// Everything before the first " <<<" is cut off, so the banner does not take part in the
// comparison.
TEST_F(CTraceScopeTest, RecordDumps) {
  const DWORD all = 0xFFFFFFFF;
  tracetest::WriteSettings(CLSID_scanner, 1, TRACE_DEST_FILE, &all, "C:\\dump.log");
  AcquireTraceSettings(CLSID_scanner);
  {
    CTraceLog log;
    SCANNER_CAPABILITIES caps{};
    // Copied without a terminator; the zero-initialised record supplies the end of the string.
    std::memcpy(caps.byModelNumber, "SIMSCAN", 7);
    caps.wLampWarmupTime = 10;
    caps.wOpticalResolution = 600;
    caps.wMaximumXResolution = 1200;
    caps.wMaximumYResolution = 2400;
    caps.wMinimumResolution = 75;
    caps.dwMaximumWidth = 2550;
    caps.dwMinimumWidth = 10;
    caps.dwMaximumHeight = 3508;
    caps.dwMinimumHeight = 10;
    caps.wRawPixelOrder = 1;
    caps.wPixelPacking = 1;
    caps.dwScanModesSupported = 7;
    caps.dwScanOptionsSupported = 3;
    caps.wGreyChannelsSupported = 0x13;
    caps.wGammaTableSize = 2;
    caps.byColorBitsPerChannel[0] = 8;
    caps.byColorBitsPerChannel[1] = 24;
    caps.byGreyBitsPerChannel[0] = 1;
    caps.byGreyBitsPerChannel[1] = 8;
    caps.dwGammaEntriesPerChannel = 256;
    caps.dwGammaMaxEntryValue = 255;
    caps.dwGammaBytesPerEntry = 1;
    caps.wMaxGreyCCDResolution = 300;
    log.DumpScannerCapabilities(&caps, 16);
    // Fields left at zero print as 0 or as empty lists, and ADF type 5 prints as an unknown type
    // in hex.
    ADF3_CAPABILITIES adf{};
    adf.byHasADF = 1;
    adf.wADFType = 5;
    adf.byHasHWDuplexToggle = 1;
    adf.wHWDuplexToggleType = 3;
    adf.dwADFOptionsSupported = 0x11;
    adf.dwScanModesSupported = 2;
    adf.wMaxFeederCapacity = 50;
    adf.wRotation = 180;
    log.DumpADF3Capabilities(&adf, 16);
  }
  ReleaseTraceSettings();
  std::string text = tracetest::ReadLog("C:\\dump.log");
  text = text.substr(text.find(" <<<"));
  const std::string expected =
      " <<< SCANNER CAPABILITIES >>> \r\n"
      "ModelNumber = SIMSCAN\r\n"
      "Lamp Warmup Time = 10\r\n"
      "OpticalResolution = 600\r\n"
      "Maximum X Resolution = 1200\r\n"
      "Maximum Y Resolution = 2400\r\n"
      "Minimum Resolution = 75\r\n"
      "Maximum Width = 2550\r\n"
      "Minimum Width = 10\r\n"
      "Maximum Height = 3508\r\n"
      "Minimum Height = 10\r\n"
      "Pixel Order = RGB\r\n"
      "Pixel Packing = PACKED\r\n"
      "Scan Modes Supported = COLOR | GREYSCALE | BW\r\n"
      "Scan Options Supported = PREVIEW | PIXEL COORDINATES\r\n"
      "Grey Channels Supported = GREEN | RED | Grey CCD \r\n"
      "Scanner Paper Path = Flatbed\r\n"
      "Gamma Table Size (obsolete)= 2\r\n"
      "Supported Color Bits per pixel = 8, 24, \r\n"
      "Supported Grey Bits per pixel = 1, 8, \r\n"
      "Gamma Entries Per Channel = 256\r\n"
      "Gamma Maximum Entry Value = 255\r\n"
      "Gamma Bytes Per Entry = 1\r\n"
      "Maximum optical Grey CCD resolution = 300\r\n"
      " << ADF3_CAPABILITIES >>> \r\n"
      "Has ADF = TRUE\r\n"
      "Model Number = \r\n"
      "ADF Type = unknown type: 0x5\r\n"
      "ADF can detect end of page = FALSE\r\n"
      "ADF can feed and detect page length = FALSE\r\n"
      "ADF has Hardware Duplex toggle = TRUE\r\n"
      "ADF reverses page order = FALSE\r\n"
      "ADF Hardware Duplex toggle type: T_STATE_CHANGEABLE | T_SW_CONTROL\r\n"
      "ADF Options Supported = DUPLEX | FLIP_DUPLEX_PAGE_DATA\r\n"
      "OpticalResolution = 0\r\n"
      "Maximum X Resolution = 0\r\n"
      "Maximum Y Resolution = 0\r\n"
      "Minimum Resolution = 0\r\n"
      "Maximum Width = 0\r\n"
      "Minimum Width = 0\r\n"
      "Maximum Height = 0\r\n"
      "Minimum Height = 0\r\n"
      "Maximum Width Duplex = 0\r\n"
      "Minimum Width Duplex = 0\r\n"
      "Maximum Height Duplex = 0\r\n"
      "Minimum Height Duplex = 0\r\n"
      "Scan Modes Supported = | GREYSCALE \r\n"
      "Scan Options Supported = \r\n"
      "Grey Channels Supported = \r\n"
      "Supported Color Bits per pixel = \r\n"
      "Supported Grey Bits per pixel = \r\n"
      "Gamma Entries Per Channel = 0\r\n"
      "Gamma Maximum Entry Value = 0\r\n"
      "Gamma Bytes Per Entry = 0\r\n"
      "Max Feeder Capacity = 50\r\n"
      "Rotation = 180\r\n";
  EXPECT_EQ(expected, text);
}

// A null mask keeps the default 0x80000040, which lets only lines carrying the error bit through.
TEST_F(CTraceScopeTest, DefaultMaskWritesOnlyFailuresAndSkipsFormatting) {
  tracetest::WriteSettings(CLSID_scanner, 1, TRACE_DEST_FILE, nullptr, "C:\\errors.log");
  AcquireTraceSettings(CLSID_scanner);
  {
    CTraceLog log;
    // A line that does not pass is never formatted: the bad argument is never read.
    log.Trace(0x40, "%s", reinterpret_cast<const char*>(1));
    // A bare class 0x80000000 is tested as 0x80000008 and shares bit 31 with the mask, so this
    // line is written.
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

// The first scope runs before any settings are written, so nothing of it may appear in the log.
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
  // With an empty LogFile value, the line is expected in a file of this name in the temporary
  // folder.
  std::string path = std::string(temp) + "ardel.log";
  std::string log = tracetest::ReadLog(path.c_str());
  EXPECT_NE(std::string::npos, log.find("hello 1\r\n"));
  EXPECT_EQ(std::string::npos, log.find("Constructor"));
}

}  // namespace
