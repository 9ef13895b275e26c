// CDeviceQuery: the status components registered for a session from the driver's files (libraries
// and registration programs, the peers of testing/devices/statuscomponents) and unregistered at its
// end on every path; the registration programs' command lines and their bounded wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CDeviceQuery.h"
#include "PrinterFixture.h"
#include "StatusComponentIds.h"
#include "platform/Platform.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

namespace {

using Paths = WCHAR (*)[256];

// StringFromGUID2 writes the braced form with its terminator, which is exactly CHARS_IN_GUID
// characters.
std::u16string GuidKey(const char16_t* root, REFGUID guid) {
  OLECHAR text[CHARS_IN_GUID];
  StringFromGUID2(guid, text, CHARS_IN_GUID);
  return std::u16string(root) + text;
}

bool ClassesRootHas(const std::u16string& subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// What the session left registered: one letter a registration, "-" where none is.
std::string RegistrationsLeft() {
  // The six positions are, in order: the status proxy/stub interface, the status server class, the
  // device query session and request classes, the device-object proxy/stub interface, and the
  // device-object server class. So "pSQRpD" means all six are registered.
  std::string r;
  r += ClassesRootHas(GuidKey(u"Interface\\", IID_IStatusServer)) ? 'p' : '-';
  r += ClassesRootHas(GuidKey(u"CLSID\\", CLSID_StatusServer)) ? 'S' : '-';
  r += ClassesRootHas(GuidKey(u"CLSID\\", CLSID_DeviceQuerySession)) ? 'Q' : '-';
  r += ClassesRootHas(GuidKey(u"CLSID\\", CLSID_DeviceQueryRequest)) ? 'R' : '-';
  r += ClassesRootHas(GuidKey(u"Interface\\", IID_IDeviceObjectServer)) ? 'p' : '-';
  r += ClassesRootHas(GuidKey(u"CLSID\\", CLSID_DeviceObjectServer)) ? 'D' : '-';
  return r;
}

// Reads at most 8192 bytes. A file that cannot be opened gives "<missing>", which the tests use
// for "the program never ran".
std::string ReadMachineFile(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string text(8192, '\0');
  DWORD read = 0;
  ReadFile(file, text.data(), DWORD(text.size()), &read, nullptr);
  CloseHandle(file);
  text.resize(read);
  return text;
}

std::string NarrowPath(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The status component peers read this key; an empty text removes the value, as at the end of the
// hold test.
void SetPeerValue(const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(LSTATUS(ERROR_SUCCESS), RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\QxTest\\StatusComponents", 0,
                                                     nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  if (text.empty()) {
    RegDeleteValueW(key, name);
  } else {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(char16_t)));
  }
  RegCloseKey(key);
}

class ComponentRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Printer", qxtest::PrinterModel::InkJet, &why)) << why;
    // The session finds the driver through this name, copied with a 256-character limit.
    lstrcpynW(query_.m_printerName, u"Printer", 256);
  }
  void TearDown() override {
    // paths_ is null after Unregister, since the session frees the buffers then, so it is released
    // here only when a test ended before unregistering.
    LocalFree(paths_);
    if (open_) query_.Close();
  }
  // Ships `files` with the driver (built peers by name, others as given) and finds the components.
  void Ship(const std::vector<std::u16string>& files) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Printer"), &printer, &defaults));
    ASSERT_TRUE(qxtest::AddDependentFiles(printer, files));
    ClosePrinter(printer);
    ASSERT_TRUE(open_ = query_.Open());
    // Seven zero-filled buffers of 256 WCHARs each, one per component, which FindStatusComponents
    // fills with the driver's paths.
    paths_ = static_cast<Paths>(LocalAlloc(LPTR, 7 * sizeof(*paths_)));
    ASSERT_TRUE(query_.FindStatusComponents(paths_));
  }
  std::u16string PathOf(const char16_t* name) {
    WCHAR path[256] = {};
    // A component the driver does not ship leaves the path empty.
    query_.FindComponentPath(paths_, name, path);
    return path;
  }
  std::u16string DriverFolder() {
    // Needs statsrvps.dll among the shipped files; the folder keeps its trailing backslash.
    std::u16string p = PathOf(u"statsrvps.dll");
    return p.substr(0, p.rfind(u'\\') + 1);
  }
  // Ends the session: the buffers go with it.
  void Unregister(DWORD mask) {
    query_.UnregisterComponents(paths_, mask);
    // The session frees the buffers here, so the pointer is dropped and TearDown does not free
    // them again.
    paths_ = nullptr;
  }
  platform::testing::TempMachine machine_;
  CDeviceQuery query_;
  Paths paths_ = nullptr;
  bool open_ = false;
};

// A statsrv.dll that does not load (the driver's copy is broken).
std::u16string BrokenStatusLibrary() {
  CreateDirectoryW(u"C:\\broken", nullptr);
  HANDLE h = CreateFileW(u"C:\\broken\\statsrv.dll", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  DWORD written = 0;
  // Twelve bytes of plain text, so loading this statsrv.dll fails.
  WriteFile(h, "not a module", 12, &written, nullptr);
  CloseHandle(h);
  return u"C:\\broken\\statsrv.dll";
}

struct RegistrationCase {
  const char* name;
  std::vector<std::u16string> files;  // "broken" stands for a statsrv.dll that does not load
  bool registered;
  DWORD mask;
  std::string afterRegistration;
};

constexpr DWORD RegisteredFile(int index) { return CDeviceQuery::ComponentFileBit(index); }
constexpr DWORD kAllClasses = CDeviceQuery::kStatusServerRegistered | CDeviceQuery::kDeviceQueryRegistered |
                              CDeviceQuery::kDeviceObjectServerRegistered;

class ComponentRegistrationCaseTest : public ComponentRegistrationTest,
                                      public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(ComponentRegistrationCaseTest, RegisteredForTheSessionOnly) {
  const RegistrationCase& c = GetParam();
  std::vector<std::u16string> files = c.files;
  for (auto& f : files) {
    if (f == u"broken") f = BrokenStatusLibrary();
  }
  Ship(files);
  // Nothing is registered before the session registers, so the classes are not yet available.
  EXPECT_FALSE(query_.AreComClassesAvailable());
  DWORD mask = 0;
  EXPECT_EQ(c.registered, bool(query_.RegisterComponents(paths_, &mask)));
  EXPECT_EQ(c.mask, mask);
  EXPECT_EQ(c.afterRegistration, RegistrationsLeft());
  EXPECT_EQ(c.registered, bool(query_.AreComClassesAvailable()));
  // Unregistering with the returned mask undoes everything, whether registration succeeded or not.
  Unregister(mask);
  EXPECT_EQ("------", RegistrationsLeft()) << "a registration outlived the session";
  EXPECT_FALSE(query_.AreComClassesAvailable());
}

const std::vector<std::u16string> kLibraries = {u"statsrvps.dll", u"statsrv.dll", u"devquery.dll", u"mibagentps.dll",
                                                u"mibagent.dll"};
const std::vector<std::u16string> kAllSeven = {u"statsrvps.dll", u"statsrv.exe",    u"mibagent.exe", u"statsrv.dll",
                                               u"devquery.dll",  u"mibagentps.dll", u"mibagent.dll"};

// A failed registration stops at the failing step without undoing the earlier steps; the mask
// records them so the session's end removes them. Without statsrvps.dll nothing is attempted and
// the mask stays 0.
INSTANTIATE_TEST_SUITE_P(
    Drivers, ComponentRegistrationCaseTest,
    ::testing::Values(
        RegistrationCase{"Libraries", kLibraries, true,
                         kAllClasses | RegisteredFile(0) | RegisteredFile(3) | RegisteredFile(4) | RegisteredFile(5) |
                             RegisteredFile(6),
                         "pSQRpD"},
        RegistrationCase{"NoDeviceQueryLibrary",
                         {u"statsrvps.dll", u"statsrv.dll", u"mibagentps.dll", u"mibagent.dll"},
                         false,
                         CDeviceQuery::kStatusServerRegistered | RegisteredFile(0) | RegisteredFile(3),
                         "pS----"},
        // The proxy/stub registered before the server's library failed is unregistered too.
        RegistrationCase{"ServerLibraryBroken",
                         {u"statsrvps.dll", u"broken", u"devquery.dll", u"mibagentps.dll", u"mibagent.dll"},
                         false,
                         RegisteredFile(0),
                         "p-----"},
        RegistrationCase{"NoStatusProxy", {u"statsrv.dll", u"devquery.dll", u"mibagent.dll"}, false, 0, "------"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComponentRegistrationTest, ClassesThatExistAreNotTouched) {
  Ship(kLibraries);
  for (const char16_t* name : {u"statsrv.dll", u"devquery.dll", u"mibagent.dll"}) {
    // Registering the three servers beforehand makes their classes exist, so RegisterComponents
    // registers nothing and reports a mask of 0.
    ASSERT_TRUE(query_.RegisterDll(PathOf(name).c_str()));
  }
  DWORD mask = 0;
  EXPECT_TRUE(query_.RegisterComponents(paths_, &mask));
  EXPECT_EQ(0u, mask);
  EXPECT_EQ("-SQR-D", RegistrationsLeft()) << "the proxy/stubs are not needed";
  Unregister(mask);
  // With a mask of 0, the session's end leaves the existing classes in place.
  EXPECT_EQ("-SQR-D", RegistrationsLeft());
  EXPECT_TRUE(query_.AreComClassesAvailable());
}

TEST_F(ComponentRegistrationTest, UnregistrationGoesOnPastAFailure) {
  Ship(kLibraries);
  DWORD mask = 0;
  ASSERT_TRUE(query_.RegisterComponents(paths_, &mask));
  // The status server's proxy/stub library is gone by the session's end.
  ASSERT_TRUE(DeleteFileW(PathOf(u"statsrvps.dll").c_str()));
  Unregister(mask);
  EXPECT_EQ("p-----", RegistrationsLeft());
}

// A driver shipping the programs registers the servers through them, each run with its quoted path.
TEST_F(ComponentRegistrationTest, ProgramsGetTheQuotedPath) {
  Ship(kAllSeven);
  DWORD mask = 0;
  ASSERT_TRUE(query_.RegisterComponents(paths_, &mask));
  // The programs, bits 1 and 2, replace the server libraries statsrv.dll and mibagent.dll, bits 3
  // and 6.
  EXPECT_EQ(kAllClasses | RegisteredFile(0) | RegisteredFile(1) | RegisteredFile(4) | RegisteredFile(5) | RegisteredFile(2), mask);
  EXPECT_EQ("pSQRpD", RegistrationsLeft());
  EXPECT_TRUE(query_.AreComClassesAvailable());
  std::u16string server = PathOf(u"statsrv.exe"), agent = PathOf(u"mibagent.exe"), folder = DriverFolder();
  Unregister(mask);
  EXPECT_EQ("------", RegistrationsLeft());
  // Each peer program appends the command line it received to "<name>-started.txt" in its own
  // folder, so both runs show as two lines.
  EXPECT_EQ("\"" + NarrowPath(server) + "\" -RegServer\n\"" + NarrowPath(server) + "\" -UnregServer\n",
            ReadMachineFile(folder + u"statsrv-started.txt"));
  EXPECT_EQ("\"" + NarrowPath(agent) + "\" -RegServer\n\"" + NarrowPath(agent) + "\" -UnregServer\n",
            ReadMachineFile(folder + u"mibagent-started.txt"));
}

TEST_F(ComponentRegistrationTest, AProgramPathWithBlanks) {
  // A program at C:\Program.exe would run in place of an unquoted path's program.
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"qxshellpeer.exe", u"C:\\"));
  // The path's first blank falls after "C:\Program", so an unquoted command line would start this
  // program in place of statsrv.exe.
  ASSERT_TRUE(MoveFileW(u"C:\\qxshellpeer.exe", u"C:\\Program.exe"));
  const std::u16string folder = u"C:\\Program Files\\QX Status\\";
  for (const char16_t* file : {u"statsrv.exe", u"statsrv.dll"}) {
    ASSERT_TRUE(platform::testing::InstallBuiltModule(file, folder));
  }
  std::u16string program = folder + u"statsrv.exe";
  ASSERT_TRUE(open_ = query_.Open());
  EXPECT_TRUE(query_.RegisterExe(program.c_str()));
  EXPECT_EQ("\"" + NarrowPath(program) + "\" -RegServer\n", ReadMachineFile(folder + u"statsrv-started.txt"));
  EXPECT_EQ("<missing>", ReadMachineFile(u"C:\\started.txt")) << "the program before the blank ran";
  // RegisterExe on the status server registers only its class.
  EXPECT_EQ("-S----", RegistrationsLeft());
  EXPECT_TRUE(query_.UnregisterExe(program.c_str()));
  EXPECT_EQ("------", RegistrationsLeft());
}

struct CommandLineCase {
  const char* name;
  size_t pathLength;
  bool unregister;
  bool runs;
};

class ComponentCommandLineTest : public ComponentRegistrationTest,
                                 public ::testing::WithParamInterface<CommandLineCase> {};

// The command line is the quoted path, a blank and the option, in 255 characters at most.
TEST_P(ComponentCommandLineTest, LongPaths) {
  const CommandLineCase& c = GetParam();
  const std::u16string tail = u"\\statsrv.exe";
  // "C:\" plus the d's plus the 12-character tail gives exactly pathLength characters.
  std::u16string folder = u"C:\\" + std::u16string(c.pathLength - 3 - tail.size(), u'd');
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"statsrv.exe", folder));
  std::u16string program = folder + tail;
  ASSERT_EQ(c.pathLength, program.size());
  ASSERT_TRUE(open_ = query_.Open());
  // Cleared first so the error read afterwards comes from this call alone.
  SetLastError(0);
  BOOL ran = c.unregister ? query_.UnregisterExe(program.c_str()) : query_.RegisterExe(program.c_str());
  DWORD error = GetLastError();
  EXPECT_EQ(c.runs, bool(ran));
  std::string started = ReadMachineFile(folder + u"\\statsrv-started.txt");
  if (c.runs) {
    EXPECT_EQ("\"" + NarrowPath(program) + (c.unregister ? "\" -UnregServer\n" : "\" -RegServer\n"), started);
  } else {
    EXPECT_EQ(DWORD(ERROR_FILENAME_EXCED_RANGE), error);
    EXPECT_EQ("<missing>", started) << "a cut command line ran";
  }
}

// A quoted path plus a blank adds 3 characters, "-RegServer" 10 and "-UnregServer" 12. So 242 + 13
// = 255 fits and 243 gives 256; 240 + 15 = 255 fits and 241 gives 256.
INSTANTIATE_TEST_SUITE_P(Paths, ComponentCommandLineTest,
                         ::testing::Values(CommandLineCase{"RegisterFits", 242, false, true},
                                           CommandLineCase{"RegisterTooLong", 243, false, false},
                                           CommandLineCase{"UnregisterFits", 240, true, true},
                                           CommandLineCase{"UnregisterTooLong", 241, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComponentRegistrationTest, AProgramThatDoesNotEndInTimeFailsItsStep) {
  Ship(kAllSeven);
  // Manual-reset events. The peer program waits on the one named by the Hold value, then signals
  // the "Done" one when it finishes.
  HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, u"QxStatusHold");
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, u"QxStatusHoldDone");
  ASSERT_TRUE(hold && done);
  SetPeerValue(u"Hold", u"QxStatusHold");
  // A wait of 0 makes the bounded wait for the held program time out at once.
  query_.m_registrationWaitMs = 0;
  DWORD mask = 0;
  SetLastError(0);
  EXPECT_FALSE(query_.RegisterComponents(paths_, &mask));
  EXPECT_EQ(DWORD(ERROR_TIMEOUT), GetLastError());
  // The program started, so the session's end unregisters it as well.
  EXPECT_EQ(RegisteredFile(0) | RegisteredFile(1), mask);
  SetEvent(hold);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(done, 20000)) << "the held program did not end";
  // Once released, the held program finishes its registration, so the status server class is
  // present.
  EXPECT_EQ("pS----", RegistrationsLeft());
  SetPeerValue(u"Hold", u"");
  // With the hold removed and a 20-second wait, the unregistering programs run to completion.
  query_.m_registrationWaitMs = 20000;
  Unregister(mask);
  EXPECT_EQ("------", RegistrationsLeft());
  CloseHandle(hold);
  CloseHandle(done);
}

}  // namespace
