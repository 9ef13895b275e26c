// Tests of the INF information: printer INF with decorated models, core-driver INF, scanner INF, errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CInfInfo.h"
#include "CLog.h"
#include "SetupTestSupport.h"

using platform::testing::TempMachine;

namespace {

// Checks what CInfInfo reads from INF files: class, manufacturer, model section, driver name and
// index, and whether a model uses the spooler's UNIDRV. It uses the INFs of the copied media
// fixture and small INFs written for a single test. SetUp copies the media onto the temporary
// machine, then creates and binds a fresh CLog, so each test reads only its own log; TearDown
// unbinds it. Write puts a file at the root of drive C and returns its path in the form Init
// takes.
class CInfInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setuptest::CopyMediaTo(*m_machine, "Media");
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
  }
  void TearDown() override { BindLog(nullptr); }
  bool Logged(const std::string& text) {
    // Text counts only as the whole rest of a log line: it must follow the "]  " that ends the
    // line prefix and stop at CRLF, so part of a longer message does not match.
    return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())).find("]  " + text + "\r\n") !=
           std::string::npos;
  }
  std::string Write(const std::string& name, const std::string& text) {
    setuptest::WriteFile(m_machine->DriveRoot('C') / name, text);
    return "C:\\" + name;
  }

  TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
};

constexpr const char* kPrinterInf = "C:\\Media\\Drivers\\Printer\\WinXP\\English\\vzx410.inf";

TEST_F(CInfInfoTest, PrinterModelByIndexAndByName) {
  CInfInfo info;
  ASSERT_TRUE(info.Init(kPrinterInf, 2, nullptr));
  EXPECT_STREQ(info.m_szClass, "Printer");
  EXPECT_STREQ(info.m_szManufacturer, "Velmora");
  EXPECT_STREQ(info.m_szModelSection, "Velmora");
  EXPECT_STREQ(info.m_szDriverName, "Velmora ZX-410 Series PCL 6");
  EXPECT_EQ(info.m_nDriverIndex, 2);
  EXPECT_TRUE(info.m_bUniDrv);  // Include = ntprint.inf, Needs = UNIDRV.OEM

  CInfInfo byName;
  // With index 0 and a name, the model is found by name. It sits at index 1, and the name stored
  // is the string passed, lower case included.
  ASSERT_TRUE(byName.Init(kPrinterInf, 0, "velmora zx-410 series ps"));
  EXPECT_EQ(byName.m_nDriverIndex, 1);
  EXPECT_STREQ(byName.m_szDriverName, "velmora zx-410 series ps");

  CInfInfo upper;
  // Neither index nor name: the model chosen spells Include in upper case and has an extra Needs
  // entry, yet the UNIDRV check still holds.
  ASSERT_TRUE(upper.Init(kPrinterInf, 0, nullptr));
  EXPECT_TRUE(upper.m_bUniDrv);  // Include = NTPRINT.INF, Needs = UNIDRV.OEM, UNIDRV_DATA

  CInfInfo missing;
  // Index 7 is past the models, so Init fails. The same object is then reused for the failed name
  // lookup, each failure logging its own line.
  EXPECT_FALSE(missing.Init(kPrinterInf, 7, nullptr));
  EXPECT_TRUE(Logged("Can not find driver name using index [7]"));
  EXPECT_FALSE(missing.Init(kPrinterInf, 0, "Velmora ZX-999"));
  EXPECT_TRUE(Logged("Can not find driver name in this inf [Velmora ZX-999]"));
}

TEST_F(CInfInfoTest, CoreDriverAndScannerInfs) {
  CInfInfo core;
  ASSERT_TRUE(core.Init("C:\\Media\\Drivers\\Core\\WinXP\\vzxcore.inf", 0, nullptr));
  EXPECT_STREQ(core.m_szModelSection, "Velmora");  // a bare manufacturer names its own section
  EXPECT_STREQ(core.m_szDriverName, "Velmora Core Printer Driver");
  EXPECT_FALSE(core.m_bUniDrv);  // Include names two files, not ntprint.inf alone

  CInfInfo scanner;
  ASSERT_TRUE(scanner.Init("C:\\Media\\Drivers\\Scanner\\WinXP\\vzxscan.inf", 0, nullptr));
  EXPECT_STREQ(scanner.m_szClass, "Image");
  EXPECT_STREQ(scanner.m_szModelSection, "Models.NTx86");  // Models is missing, its decoration exists
  EXPECT_STREQ(scanner.m_szDriverName, "Velmora ZX-410 Scanner");
}

TEST_F(CInfInfoTest, OtherClassesMissingSectionsAndErrors) {
  // A minimal Version section; each INF below adds only the lines its case needs.
  const char* header = "[Version]\r\nSignature=\"$Windows NT$\"\r\n";
  CInfInfo net;
  // A non-printer class with no Manufacturer section still succeeds, and the manufacturer stays
  // empty.
  ASSERT_TRUE(net.Init(Write("net.inf", std::string(header) + "Class=Net\r\n").c_str(), 0, nullptr));
  EXPECT_STREQ(net.m_szClass, "Net");
  EXPECT_STREQ(net.m_szManufacturer, "");

  CInfInfo nomodels;
  // The manufacturer points at a decorated model section that the file does not contain, so Init
  // fails.
  EXPECT_FALSE(nomodels.Init(Write("nomodels.inf", std::string(header) +
                                                       "Class=Printer\r\n[Manufacturer]\r\nMaker = Models, NTx86\r\n")
                                 .c_str(),
                             0, nullptr));
  EXPECT_STREQ(nomodels.m_szClass, "Printer");  // what was read before the failure stays

  CInfInfo noNeeds;
  // Include names ntprint.inf, but the install section has no Needs line, so m_bUniDrv stays
  // false.
  ASSERT_TRUE(noNeeds.Init(Write("noneeds.inf", std::string(header) +
                                                    "Class=Printer\r\n[Manufacturer]\r\nMaker\r\n[Maker]\r\n"
                                                    "\"P\" = INST\r\n[INST]\r\nInclude = ntprint.inf\r\n")
                               .c_str(),
                           0, nullptr));
  EXPECT_FALSE(noNeeds.m_bUniDrv);

  char cls[260];
  CInfInfo info;
  // A 260-character class plus its terminator needs 261 bytes, one more than the 260-byte buffer,
  // so GetClass fails.
  EXPECT_FALSE(info.GetClass(Write("long.inf", std::string(header) + "Class=" + std::string(260, 'c') + "\r\n").c_str(),
                             cls, sizeof cls));
  EXPECT_FALSE(info.GetClass("C:\\none.inf", cls, sizeof cls));
  EXPECT_TRUE(Logged("SetupOpenInfFile(C:\\none.inf)"));
  // The error line holds the system message for code 2. That message ends in its own CRLF, so a
  // space and the log's CRLF follow it.
  EXPECT_TRUE(Logged("Error Code = 2 :The system cannot find the file specified.\r\n "));
}

}  // namespace
