// Tests of the machine object: folders, stored profile and the current machine across processes.
#include "platform/Machine.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Threads.h"
#include "platform/testing/TempMachine.h"

namespace fs = std::filesystem;
using platform::Machine;
using platform::MachineProfile;

// A fresh TempMachine already has its platform folders on the host side and the default profile.
// DriveRoot accepts the drive letter in either case, as the lowercase 'c' shows. The temp folder
// comes back in platform form, with backslashes.
TEST(MachineTest, NewMachineHasStandardFoldersAndDefaultProfile) {
  platform::testing::TempMachine m;
  EXPECT_TRUE(fs::is_directory(m->DriveRoot('C') / "WINDOWS/system32/spool/drivers"));
  EXPECT_TRUE(fs::is_directory(m->DriveRoot('c') / "Documents and Settings/User/Local Settings/Temp"));
  EXPECT_EQ(m->Profile(), MachineProfile{});
  EXPECT_EQ(m->TempDirectory(), u"C:\\Documents and Settings\\User\\Local Settings\\Temp");
}

// Sets one field of each kind: versions, a user name with letters outside ASCII, flags, language,
// a fixed clock with a negative bias, and screen depth. With this profile the user folder is under
// C:\Users, not the default profile's Documents and Settings, and the folder is created at once.
TEST(MachineTest, ProfileIsStoredAndSeenByAChildProcess) {
  platform::testing::TempMachine m;
  MachineProfile p;
  p.dwMajorVersion = 6;
  p.dwMinorVersion = 1;
  p.userName = u"Jörg Ünal";
  p.isAdministrator = false;
  p.isRestricted = true;
  p.uiLanguage = 0x0C07;
  p.timeSource = platform::TimeSource::Fixed;
  p.fixedTimeUnixMs = 1700000000123;
  p.timeZoneBiasMinutes = -60;
  p.screenBitsPerPixel = 16;
  m.SetProfile(p);
  EXPECT_EQ(m->UserProfileDirectory(), u"C:\\Users\\Jörg Ünal");
  EXPECT_TRUE(fs::is_directory(m->DriveRoot('C') / "Users/Jörg Ünal/AppData/Local/Temp"));

  // Reopening reads the same profile back; a child process finds the machine by its environment.
  EXPECT_EQ(Machine::Open(m->Root())->Profile(), p);
  // The child drops the machine it inherited, so an equal profile can only come from what
  // SetProfile stored under the root.
  int rc = platform::testing::RunInChild([&] {
    platform::SetCurrentMachine(nullptr);
    ::setenv("QX_MACHINE_ROOT", m->Root().c_str(), 1);
    // A fresh process would find the machine by the variable; emulate the first use.
    auto opened = Machine::Open(std::getenv("QX_MACHINE_ROOT"));
    // The child's exit status carries the comparison: 0 when the profile read back is equal, 1
    // when it is not.
    return opened->Profile() == p ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
}

// Each text must pass or fail ProfileFromText as listed; the error text is printed beside a wrong
// result. The cases cover comments, blank lines, CRLF endings, unknown keys, a word or a negative
// number as a version, a backslash in the user name, an unknown time source, depths outside the
// accepted set, and a line without '='.
TEST(MachineTest, ProfileTextRejectsUnknownKeysAndBadValues) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"MajorVersion=6\nUILanguage=0x0407\n", true},
      {"# comment\n\nComputerName=PC1\r\n", true},
      {"Colour=blue\n", false},
      {"MajorVersion=six\n", false},
      {"MajorVersion=-1\n", false},
      {"UserName=a\\b\n", false},
      {"TimeSource=sometimes\n", false},
      {"ScreenBitsPerPixel=8\n", true},
      {"ScreenBitsPerPixel=12\n", false},
      {"ScreenBitsPerPixel=0\n", false},
      {"novalue\n", false},
  };
  for (const Case& c : cases) {
    MachineProfile p;
    std::string error;
    EXPECT_EQ(Machine::ProfileFromText(c.text, p, error), c.ok) << c.text << " " << error;
  }
  MachineProfile p;
  std::string error;
  // A default profile written by ProfileToText must parse back equal, so the writer produces only
  // keys and values the reader accepts.
  ASSERT_TRUE(Machine::ProfileFromText(Machine::ProfileToText(MachineProfile{}), p, error));
  EXPECT_EQ(p, MachineProfile{});
}

// Three threads keep reading the current machine while the main thread forks 60 children, and each
// child reads it too. A fork taken while a reader holds a machine lock leaves that lock held in a
// child that has no thread to release it. The alarm ends such a child, and it counts as stuck.
TEST(MachineTest, ChildForkedWhileThreadsReadTheMachineCanReadIt) {
  // Texts short enough to be copied without allocating: the sanitizers' allocator has locks of
  // its own that a fork does not take, and this test is about the machine's.
  MachineProfile p;
  p.szCSDVersion = u"";
  p.userName = u"U";
  p.userSid = u"S-1-5";
  p.computerName = u"HOST";
  platform::testing::TempMachine m(p);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&stop] {
      while (!stop.load(std::memory_order_relaxed)) {
        std::shared_ptr<Machine> machine = platform::CurrentMachine();
        if (machine) machine->Profile();
      }
    });
  // Counts every child that did not return 0, whether it was ended by the alarm or read a wrong
  // user name.
  int stuck = 0;
  for (int round = 0; round < 60; ++round) {
    int status = platform::testing::RunInChild([] {
      ::alarm(10);  // a child that waits for a lock no thread of it will release dies here
      std::shared_ptr<Machine> machine = platform::CurrentMachine();
      return machine && machine->Profile().userName == u"U" ? 0 : 1;
    });
    if (status != 0) ++stuck;
  }
  // The readers are stopped and joined before the check, so none outlives the test's machine.
  stop = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(stuck, 0);
}

// Each state file is replaced by a symbolic link to a file outside the machine. The test then
// drives the registry, named objects, file attributes and debug output. Creating the key and the
// event must fail, and every outside file must still hold exactly "keep".
TEST(MachineTest, StateFilesPlantedAsLinksAreNeverWrittenThrough) {
  platform::testing::TempMachine m;
  // The outside folder sits next to the machine root; mkdtemp makes its name unique.
  std::string pattern = (m->Root().parent_path() / "outside-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  fs::path outside = pattern;
  const char* files[] = {"registry.seq", "registry.db", "kernel-objects", "attributes", "attributes.lock",
                         "debug.log"};
  for (const char* name : files) {
    std::ofstream(outside / name) << "keep";
    fs::create_symlink(outside / name, m->StateDir() / name);
  }
  HKEY key = nullptr;
  EXPECT_NE(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"Planted"), nullptr);
  // These two results are not checked; only the outside files' contents decide the test.
  SetFileAttributesW(u"C:\\WINDOWS", FILE_ATTRIBUTE_HIDDEN);
  OutputDebugStringW(u"written nowhere outside\n");
  for (const char* name : files) {
    std::ifstream in(outside / name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "keep") << name;
  }
  fs::remove_all(outside);
}
