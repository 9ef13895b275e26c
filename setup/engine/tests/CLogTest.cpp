// Tests of the installer log: file names and numbering, banner, line format, errors, threads, secrets.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CLog.h"
#include "SetupTestSupport.h"
#include "platform/Modules.h"
#include "platform/Text.h"

using platform::testing::TempMachine;

namespace {

// A fixed clock makes the banner date and every line's time stamp the same on each run.
platform::MachineProfile FixedClock() {
  platform::MachineProfile p;
  p.timeSource = platform::TimeSource::Fixed;
  p.fixedTimeUnixMs = 1246543509000;  // Thursday 2 July 2009, 14:05:09 UTC
  return p;
}

class CLogTest : public ::testing::Test {
 protected:
  // The log is named after this application path, so the files are called setup.exe*.log.
  CLogTest() : m_machine(FixedClock()) { platform::SetApplicationPath(u"D:\\setup.exe"); }
  std::string Text(const CLog& log) { return setuptest::ReadFile(setuptest::HostPath(*m_machine, log.FileName())); }
  std::string TempFolder() { return platform::Utf16ToUtf8(m_machine->TempDirectory()) + "\\"; }

  TempMachine m_machine;
};

// The first log takes the plain name; each later one, while the earlier files exist, adds a number
// counting up from 0.
TEST_F(CLogTest, EachRunTakesTheNextFreeName) {
  CLog first, second, third;
  EXPECT_EQ(first.FileName(), TempFolder() + "setup.exe.log");
  EXPECT_EQ(second.FileName(), TempFolder() + "setup.exe0.log");
  EXPECT_EQ(third.FileName(), TempFolder() + "setup.exe1.log");
}

TEST_F(CLogTest, BannerAndLines) {
  CLog log;
  log.WriteLog("Start installation");
  log.WriteLog("%s = %d", "Count", 3);
  std::string stars(60, '/');
  std::string blank = "//" + std::string(56, ' ') + "//";
  // 55 - 33 spaces pad the title so that the line is 60 characters, as long as the rows of
  // slashes; the next line checks this.
  std::string name = "// Velmora Printer Installer Program" + std::string(55 - 33, ' ') + "//";
  EXPECT_EQ(name.size(), 60u);
  // The five banner lines are followed by a "Data :" line with the date and two blank lines. Each
  // message is then written as [HH.MM.SS], two spaces and the text.
  EXPECT_EQ(Text(log), stars + "\r\n" + blank + "\r\n" + name + "\r\n" + blank + "\r\n" + stars +
                           "\r\n\r\nData : Thursday, July 02, 2009\r\n\r\n\r\n"
                           "[14.05.09]  Start installation\r\n[14.05.09]  Count = 3\r\n");
}

TEST_F(CLogTest, LongTextsAreCutAndErrorsCarryTheSystemText) {
  CLog log;
  std::string banner = Text(log);
  log.WriteLog("%s", std::string(5000, 'x').c_str());
  log.WriteError(0, "no error");
  log.WriteError(5, "SetupOpenInfFile(%s)", "C:\\a.inf");
  std::string text = Text(log).substr(banner.size());
  size_t end = text.find("\r\n");
  // The 5000-character message is cut to 4095 characters before its line end.
  EXPECT_EQ(end, 4095u);
  // Code 0 writes only the message. A nonzero code adds an "Error Code" line with the system's
  // text for that code, then a line holding a single space.
  EXPECT_EQ(text.substr(end + 2), "[14.05.09]  no error\r\n[14.05.09]  SetupOpenInfFile(C:\\a.inf)\r\n"
                                  "[14.05.09]  Error Code = 5 :Access is denied.\r\n \r\n");
}

TEST_F(CLogTest, LinesFromManyThreadsAreAllWritten) {
  CLog log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // 8 threads write 100 lines each at the same time, and every line must appear whole.
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 100; ++i) log.WriteLog("thread %d line %d", t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  std::string text = Text(log);
  for (int t = 0; t < 8; ++t) {
    for (int i = 0; i < 100; ++i) {
      ASSERT_NE(text.find("]  thread " + std::to_string(t) + " line " + std::to_string(i) + "\r\n"), std::string::npos)
          << t << " " << i;
    }
  }
}

TEST_F(CLogTest, SecretsNeverReachTheFile) {
  CLog log;
  log.AddSecret("Pa55word!");
  log.WriteLog("Remote install: user admin, password %s", "Pa55word!");
  log.WriteError(5, "logon with Pa55word! failed");
  std::string text = Text(log);
  EXPECT_EQ(text.find("Pa55word!"), std::string::npos);
  // Both WriteLog and WriteError mask the secret; here the mask is nine asterisks, as long as the
  // secret.
  EXPECT_NE(text.find("password *********"), std::string::npos);
}

TEST_F(CLogTest, WithoutAWritableTemporaryFolderTheRunHasNoLog) {
  std::filesystem::path temp = setuptest::HostPath(*m_machine, platform::Utf16ToUtf8(m_machine->TempDirectory()));
  std::filesystem::remove_all(temp);
  // A file where the temporary folder should be leaves nowhere to create the log.
  setuptest::WriteFile(temp, "not a folder");
  CLog log;
  // The log has no file name, and the writes after it return without writing anything.
  EXPECT_EQ(log.FileName(), "");
  log.WriteLog("nothing happens");
  log.WriteError(5, "nothing happens");
}

}  // namespace
