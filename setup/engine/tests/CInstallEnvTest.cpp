// Tests of the install environment on the media fixture: files, options, variables, most specific
// sections, OS definition, language, install information and their log lines, on several machines.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "SetupTestSupport.h"
#include "platform/Files.h"

using platform::testing::TempMachine;

namespace {

using setuptest::Machine;

// Starts a full CInstallEnv on a temporary machine that carries the media fixture. It checks the
// paths, options, language, OS definition, port and registry records the environment settles on,
// and the log lines it writes. Start copies the media and runs an optional hook that can damage
// the media or seed the registry. Only then does it create and bind the log and the environment,
// because Init already logs. Subclasses choose another machine profile through the constructor,
// and parameterised suites go through languages, ports and damaged media. TearDown unbinds the
// environment, the log and the registry owner.
class InstallEnvTest : public ::testing::Test {
 protected:
  // The default machine reports version 5.1 and is 32-bit. A fourth argument to Machine sets the
  // system language, as the language suites do.
  explicit InstallEnvTest(platform::MachineProfile profile = Machine(5, 1, false)) : m_machine(profile) {}

  // Copies the media, then opens the log and the environment as the application object does.
  bool Start(const std::function<void()>& beforeInit = {}) {
    setuptest::CopyMediaTo(*m_machine, "Media");
    // The hook runs after the copy and before any object exists, so whatever it changes is what
    // Init sees.
    if (beforeInit) beforeInit();
    m_log = std::make_unique<CLog>();
    BindLog(m_log.get());
    m_env = std::make_unique<CInstallEnv>();
    BindInstallEnv(m_env.get());
    return m_env->Init();
  }
  void TearDown() override {
    BindInstallEnv(nullptr);
    BindLog(nullptr);
    SetRegistryOwner(nullptr);
  }
  std::string LogText() { return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())); }
  bool Logged(const std::string& line) { return LogText().find("]  " + line + "\r\n") != std::string::npos; }
  // A key that cannot be read yields "<missing>" rather than an empty string, so it cannot match
  // an expected empty value by accident.
  std::string Str(const char* section, const char* key, CInstallProfile& profile) {
    CString out;
    return profile.GetString(section, key, out) ? std::string(out) : "<missing>";
  }
  std::string Reg(const char* key, const char* name) {
    char value[4097] = {};
    // The zeroed 4097-byte buffer always holds a terminated string; 0 is the success code.
    return CRegistry::GetValue(key, name, value) == 0 ? std::string(value) : "<missing>";
  }

  TempMachine m_machine;
  std::unique_ptr<CLog> m_log;
  std::unique_ptr<CInstallEnv> m_env;
};

TEST_F(InstallEnvTest, Xp32BitEnglish) {
  ASSERT_TRUE(Start());
  CInstallEnv& env = *m_env;
  EXPECT_EQ(env.m_cstrSrcDir, "C:\\Media");
  EXPECT_EQ(env.m_cstrInstallerExe, "setup.exe");
  // The version comes from the VERSION key of setup.dat; the VersionFromAutorun media case covers
  // the fallback.
  EXPECT_EQ(env.m_cstrVersion, "2.3.0.118");
  CDataFileInfo& files = env.m_DataFileInfo;
  EXPECT_EQ(files.GetDataFile(), "C:\\Media\\setup.dat");
  EXPECT_EQ(files.GetConfigFile(), "C:\\Media\\data\\plinth.plq");
  EXPECT_EQ(files.GetCommandFile(), "C:\\Media\\data\\plinth.cmd");
  EXPECT_EQ(files.GetStringFile(), "C:\\Media\\data\\String\\Lang_EN.str");
  EXPECT_EQ(files.GetSettingFile(), "C:\\Media\\Config.ini");
  EXPECT_EQ(env.m_ProgramInfo.GetMFG(), "Velmora");
  EXPECT_EQ(env.m_RegRootInfo.GetInstallingKey(), "Software\\Velmora\\Velmora ZX-410 Installer\\Installing");
  EXPECT_EQ(env.m_RegRootInfo.GetUninstallInfoKey(), "Software\\Velmora\\Velmora ZX-410 Installer\\UninstallInfo");
  EXPECT_FALSE(env.m_OptionInfo.m_bNetwork);
  EXPECT_EQ(env.m_OptionInfo.m_dwCommunitySize, 14u);  // COMMUNITY_SIZE = 0 keeps the default

  CInstallInfo& info = env.m_InstallInfo;
  EXPECT_EQ(info.GetOSName(), "XP");
  EXPECT_EQ(info.GetOSDir(), "WinXP");
  EXPECT_EQ(info.GetDestDir(), "C:\\Program Files\\Velmora\\ZX-410");
  EXPECT_EQ(info.GetDestInstDir(), "C:\\Program Files\\Velmora\\ZX-410\\Install");
  // Init creates the default destination folder on the machine, not just the path string.
  EXPECT_TRUE(std::filesystem::is_directory(m_machine->DriveRoot('C') / "Program Files" / "Velmora" / "ZX-410"));
  EXPECT_EQ(info.GetPort(), "LPT1:");  // DEFAULT_PORT USB001 is no port of the spooler

  EXPECT_EQ(env.m_LangInfo.m_wLangID, 0x0409);
  EXPECT_EQ(env.m_LangInfo.m_cstrLangAbbr, "EN");
  EXPECT_EQ(env.m_LangInfo.m_cstrLangDir, "English");
  std::string installing = env.m_RegRootInfo.GetInstallingKey();
  DWORD code = 0;
  // The language is recorded under the Installing key as a DWORD, while the string file is
  // recorded as a full path.
  EXPECT_EQ(CRegistry::GetValue(installing.c_str(), "LangCode", &code), 0u);
  EXPECT_EQ(code, 0x0409u);
  EXPECT_EQ(Reg(installing.c_str(), "STR_FILE"), "C:\\Media\\data\\String\\Lang_EN.str");

  // Entries that begin with a space and end in \n match lines the code writes with its own newline
  // before the log's CRLF.
  for (const char* line : {"USB ONLY Option is OFF", "NETWORK Option is OFF", "INSTALL DEVICE Option is ON",
                           "RIGHT ALIGN Option is OFF", "MAINTENANCE Option is ON", "Community Name size = 14",
                           "OS Define String = XP", "OS Directory = WinXP", "Set Language : Language ID\t\t= 0X0409",
                           "Set Language : String file\t\t= Lang_EN.str", " Source Directroy = C:\\Media\n",
                           " OS String = XP\n", " Language ID = 0x0409\n"}) {
    EXPECT_TRUE(Logged(line)) << line;
  }
  EXPECT_FALSE(Logged("JUST MAIN option is OFF"));  // logged only when its key is present
}

TEST_F(InstallEnvTest, VariablesAndFullPaths) {
  ASSERT_TRUE(Start());
  CInstallEnv& env = *m_env;
  // The value set here is what $IP$ expands to below.
  env.m_InstallInfo.SetIP("192.168.1.20");
  EXPECT_EQ(env.ConvertVariable("$SRC_DIR$|$DEST_DIR$|$DEST_INST_DIR$|$WIN_DIR$|$SYS_DIR$|$INF_DIR$|$OS_DIR$"),
            "C:\\Media|C:\\Program Files\\Velmora\\ZX-410|C:\\Program Files\\Velmora\\ZX-410\\Install|C:\\WINDOWS|"
            "C:\\WINDOWS\\system32|C:\\WINDOWS\\Inf|WinXP");
  EXPECT_EQ(env.ConvertVariable("$PROGRAM_FILES_DIR$|$LANG_ABBR$|$ORG_LANG_ABBR$|$LANG_DIR$|$ORG_LANG_DIR$|$LCID$|"
                                "$ORG_LCID$"),
            "C:\\Program Files|EN|EN|English|English|0409|0409");
  EXPECT_EQ(env.ConvertVariable("$DATA_FILE$|$CONFIG_FILE$|$STRING_FILE$|$STRING_FILE_NAME$|$VERSION$|$INSTALLER_EXE$"),
            "C:\\Media\\setup.dat|C:\\Media\\data\\plinth.plq|C:\\Media\\data\\String\\Lang_EN.str|Lang_EN.str|"
            "2.3.0.118|setup.exe");
  // Variable names match with their case, so $src_dir$ stays literal. Nothing is installed yet, so
  // $BOOL_INSTALLED$ gives 0 and its negation gives 1.
  EXPECT_EQ(env.ConvertVariable("$IP$|$PORT$|$BOOL_INSTALLED$|$BOOL_!INSTALLED$|$src_dir$"),
            "192.168.1.20|LPT1:|0|1|$src_dir$");
  // The overload replaces the language variables for this call only. LCID is written as four hex
  // digits: 0x0407 becomes 0407.
  EXPECT_EQ(env.ConvertVariable("$LANG_ABBR$-$LANG_DIR$-$LCID$", 0x0407, "GR", "German"), "GR-German-0407");
  // $SRC_DIR$ inside the destination stays: it was replaced before $DEST_DIR$.
  env.m_InstallInfo.m_cstrDestDir = "$SRC_DIR$\\out";
  EXPECT_EQ(env.ConvertVariable("$DEST_DIR$"), "$SRC_DIR$\\out");

  EXPECT_EQ(env.GetFullPath(".\\data\\x.ini", false), "C:\\Media\\data\\x.ini");
  EXPECT_EQ(env.GetFullPath("..\\Other\\x.ini", false), "C:\\Other\\x.ini");
  EXPECT_EQ(env.GetFullPath("D:", false), "D:");
  EXPECT_EQ(env.GetFullPath("E:\\x.ini", false), "E:\\x.ini");
  EXPECT_EQ(env.GetFullPath("\\\\server\\share\\x.ini", false), "\\\\server\\share\\x.ini");
  EXPECT_EQ(env.GetFullPath("x.ini", false), "C:\\Media\\x.ini");
  // With the existence check on, a missing file gives an empty string and a log line.
  EXPECT_EQ(env.GetFullPath("nope.ini", true), "");
  EXPECT_TRUE(Logged("(C:\\Media\\nope.ini) file does not exist."));
}

TEST_F(InstallEnvTest, ProfilesResolveStringsMessagesAndSpecificSections) {
  ASSERT_TRUE(Start());
  CInstallProfile& configure = m_env->m_DataFileInfo.m_ConfigureProfile;
  CString section;
  // The most specific existing variant of the section wins: for English that is DLG_WELCOME.EN.
  // INSTALL_START_INFO has no variant and resolves to itself, and an unknown name returns false.
  ASSERT_TRUE(configure.FindSpecificSection("DLG_WELCOME", section));
  EXPECT_EQ(section, "DLG_WELCOME.EN");
  EXPECT_EQ(Str(section, "TEXT", configure),
            "Welcome to the installation of the Velmora ZX-410. - https://support.velmora.example/zx410");
  EXPECT_EQ(Str("DLG_COMMON", "TITLE", configure), "Velmora ZX-410 Installer 2.3.0.118");
  ASSERT_TRUE(configure.FindSpecificSection("INSTALL_START_INFO", section));
  EXPECT_EQ(section, "INSTALL_START_INFO");
  EXPECT_FALSE(configure.FindSpecificSection("NO_SUCH_DLG", section));
  // HasSection ignores case. IsSectionInList needs a whole space-separated word, so DLG_COMMONX is
  // no match.
  EXPECT_TRUE(configure.HasSection("dlg_common"));
  EXPECT_TRUE(CInstallProfile::IsSectionInList("A DLG_COMMON B", "dlg_common"));
  EXPECT_FALSE(CInstallProfile::IsSectionInList("A DLG_COMMONX", "dlg_common"));

  // Escapes are converted in messages; %NAME% strings of messages come from the data file.
  CInstallProfile& strings = m_env->m_DataFileInfo.m_StringProfile;
  // Escape sequences in the string file become real characters, here a CRLF inside one message.
  EXPECT_EQ(Str("MESSAGES", "MSG_NOT_SUPPORTED_OS", strings),
            "This Windows version is not supported.\r\nThe installer will now close.");
  EXPECT_EQ(Str("MESSAGES", "VISIT", strings), "Visit https://support.velmora.example/zx410");

  std::vector<CString> lines;
  // GetAllKey returns each line as "KEY = value" in file order. Repeated keys such as INST_PARAM
  // are all kept, and the values come back with their variables expanded.
  ASSERT_TRUE(m_env->m_DataFileInfo.m_DataProfile.GetAllKey("TOOLBOX", lines));
  EXPECT_EQ(lines[0], "DISPLAY_NAME = Velmora Toolbox");
  EXPECT_EQ(lines[4], "INST_PARAM = /S /LANG=EN");
  EXPECT_EQ(lines[5], "INST_PARAM = /DIR=\"C:\\Program Files\\Velmora\\ZX-410\\Toolbox\"");
}

TEST_F(InstallEnvTest, MessagesResumeAfterTheInsertedText) {
  ASSERT_TRUE(Start());
  // main.ini points into msg.str through @NAME@ pairs and into its own STRINGS section through
  // %NAME%.
  setuptest::WriteFile(m_machine->DriveRoot('C') / "m" / "main.ini",
                       "[S]\r\nshort = @A@@B@\r\nat = @MAIL@ @B@\r\nlone = a@b @B@\r\nmixed = @B@-%N%\r\n"
                       "[STRINGS]\r\n%N% = n\r\n");
  setuptest::WriteFile(m_machine->DriveRoot('C') / "m" / "msg.str",
                       "[MESSAGES]\r\nA = x\r\nB = second\r\nMAIL = mail @ home\r\n");
  CInstallProfile profile;
  // main.ini is given for both of the first two files; msg.str supplies the messages.
  ASSERT_TRUE(profile.Create("C:\\m\\main.ini", "C:\\m\\main.ini", "C:\\m\\msg.str", false));
  // Adjacent references are both replaced: "@A@@B@" gives "x" plus "second".
  EXPECT_EQ(Str("S", "short", profile), "xsecond");
  // The inserted "mail @ home" is not scanned again. Scanning resumes after it and still replaces
  // @B@.
  EXPECT_EQ(Str("S", "at", profile), "mail @ home second");
  // When the first pair of @ names no message, the value comes back unchanged, @B@ included.
  EXPECT_EQ(Str("S", "lone", profile), "a@b @B@");
  // A message reference and a %NAME% string in one value are both resolved.
  EXPECT_EQ(Str("S", "mixed", profile), "second-n");
}

TEST_F(InstallEnvTest, RemoteInstallModeKeepsVariablesInStringsAndListings) {
  ASSERT_TRUE(Start());
  // The flag is set after Init, so only later reads keep $SRC_DIR$ unexpanded, in both GetString
  // and GetAllKey.
  m_env->m_OptionInfo.m_bRemoteInstall = true;
  CInstallProfile& data = m_env->m_DataFileInfo.m_DataProfile;
  EXPECT_EQ(Str("PRINTER_TYPE", "INSTALLER", data), "$SRC_DIR$\\Tools\\vmdrvinst.exe");
  std::vector<CString> lines;
  ASSERT_TRUE(data.GetAllKey("PRINTER_TYPE", lines));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "INSTALLER = $SRC_DIR$\\Tools\\vmdrvinst.exe");
}

TEST_F(InstallEnvTest, TheStoredLanguageWinsAndSwitchingReloadsTheFiles) {
  ASSERT_TRUE(Start([] {
    // The LangCode stored under the Installed key before Init outranks the system language,
    // English here.
    CRegistry::SetValue("Software\\Velmora\\Velmora ZX-410 Installer\\Installed", "LangCode", static_cast<DWORD>(7));
  }));
  CInstallEnv& env = *m_env;
  EXPECT_EQ(env.m_LangInfo.m_wLangID, 7);
  EXPECT_EQ(env.m_LangInfo.m_cstrLangAbbr, "GR");
  // The German language selects its own configure file, and its TEXT differs from the English one.
  EXPECT_EQ(env.m_DataFileInfo.GetConfigFile(), "C:\\Media\\data\\plinth_gr.plq");
  CInstallProfile& configure = env.m_DataFileInfo.m_ConfigureProfile;
  EXPECT_EQ(Str("DLG_WELCOME", "TEXT", configure), "Willkommen zur Installation des Velmora ZX-410. (DE)");

  // Switching languages reloads the profiles from the English files and records LangAbbr under the
  // Installing key.
  ASSERT_TRUE(env.SetLanguage(0x0409, true));
  EXPECT_EQ(env.m_LangInfo.m_cstrLangAbbr, "EN");
  EXPECT_EQ(env.m_DataFileInfo.GetConfigFile(), "C:\\Media\\data\\plinth.plq");
  EXPECT_EQ(Str("DLG_WELCOME", "TEXT", configure), "Welcome to the installation of the Velmora ZX-410.");
  std::string installing = env.m_RegRootInfo.GetInstallingKey();
  EXPECT_EQ(Reg(installing.c_str(), "LangAbbr"), "EN");
  // The language in use again: nothing changes, nothing is written.
  CRegistry::SetValue(installing.c_str(), "LangAbbr", "marker");
  ASSERT_TRUE(env.SetLanguage(0x0409, true));
  EXPECT_EQ(Reg(installing.c_str(), "LangAbbr"), "marker");
}

// One language case: the system LANGID the machine reports, the expected current and original IDs,
// the abbreviation, and the string file chosen.
struct LanguageCase {
  const char* name;
  LANGID system;
  WORD current, original;
  const char* abbr;
  const char* stringFile;
};

class LanguageTest : public InstallEnvTest, public ::testing::WithParamInterface<LanguageCase> {
 protected:
  // GetParam is already available in the constructor, so each case builds its own machine
  // language.
  LanguageTest() : InstallEnvTest(Machine(5, 1, false, GetParam().system)) {}
};

TEST_P(LanguageTest, SystemLanguageWithEnglishFallback) {
  const LanguageCase& c = GetParam();
  ASSERT_TRUE(Start());
  CLangInfo& lang = m_env->m_LangInfo;
  EXPECT_EQ(lang.m_wLangID, c.current);
  EXPECT_EQ(lang.m_wOrgLangID, c.original);
  EXPECT_EQ(lang.m_cstrLangAbbr, c.abbr);
  EXPECT_EQ(m_env->m_DataFileInfo.GetStringFileName(), c.stringFile);
  EXPECT_EQ(Reg(m_env->m_RegRootInfo.GetInstallingKey().c_str(), "STR_FILE"),
            std::string("C:\\Media\\data\\String\\") + c.stringFile);
}

// Austrian 0x0C07 shares primary language 0x07 with German and resolves to 7. British 0x0809
// becomes 0x0409 while keeping original 9. Italian has no mapping and falls back to English 9.
INSTANTIATE_TEST_SUITE_P(Table, LanguageTest,
                         ::testing::Values(LanguageCase{"German", 0x0407, 7, 7, "GR", "Lang_GR.str"},
                                           LanguageCase{"AustrianMapsToGerman", 0x0C07, 7, 7, "GR", "Lang_GR.str"},
                                           LanguageCase{"BritishMapsToEnglish", 0x0809, 0x0409, 9, "EN", "Lang_EN.str"},
                                           LanguageCase{"ItalianIsUnsupported", 0x0410, 9, 9, "EN", "Lang_EN.str"}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

class GermanWithoutStringsTest : public InstallEnvTest {
 protected:
  GermanWithoutStringsTest() : InstallEnvTest(Machine(5, 1, false, 0x0407)) {}
};

TEST_F(GermanWithoutStringsTest, MissingStringFileFallsBackToEnglishAndIsRecorded) {
  ASSERT_TRUE(Start([this] {
    // The German string file is removed before Init, so the language stays GR but the English
    // strings are loaded.
    std::filesystem::remove(m_machine->DriveRoot('C') / "Media" / "data" / "String" / "Lang_GR.str");
  }));
  EXPECT_EQ(m_env->m_LangInfo.m_cstrLangAbbr, "GR");
  EXPECT_EQ(m_env->m_DataFileInfo.GetStringFileName(), "Lang_EN.str");
  // The registry records the file actually used, not the file the language asked for.
  EXPECT_EQ(Reg(m_env->m_RegRootInfo.GetInstallingKey().c_str(), "STR_FILE"), "C:\\Media\\data\\String\\Lang_EN.str");
  EXPECT_EQ(Str("DLG_COMMON", "TITLE", m_env->m_DataFileInfo.m_ConfigureProfile), "Velmora ZX-410 Installer 2.3.0.118");
}

TEST(LangInfoTest, DefaultAbbreviations) {
  EXPECT_EQ(CLangInfo::GetDefaultAbbr(0x0416), "BP");
  EXPECT_EQ(CLangInfo::GetDefaultAbbr(0x0816), "PT");
  // The GetDefaultAbbr calls compare the full LANGID first: 0x0416 and 0x0816 give different
  // abbreviations.
  EXPECT_EQ(CLangInfo::GetDefaultAbbr(0x0016), "BP");  // primary only: the language's default, not ""
  EXPECT_EQ(CLangInfo::GetDefaultAbbr(0x0404), "CT");
  EXPECT_EQ(CLangInfo::GetDefaultAbbr(0x0804), "CP");
  EXPECT_EQ(CLangInfo::GetDefaultAbbr(0x0407), "GR");
  // 0x0436 gives EN.
  EXPECT_EQ(CLangInfo::GetDefaultAbbr(0x0436), "EN");
}

class Vista64Test : public InstallEnvTest {
 protected:
  Vista64Test() : InstallEnvTest(Machine(6, 0, true)) {}
};

TEST_F(Vista64Test, SixtyFourBitDefinitionOptionsAndSections) {
  ASSERT_TRUE(Start());
  // The 64-bit machine selects the VISTA64 definition and its Vista64 folder.
  EXPECT_TRUE(m_env->m_SystemDirInfo.Is64Bit());
  EXPECT_EQ(m_env->m_InstallInfo.GetOSName(), "VISTA64");
  EXPECT_EQ(m_env->m_InstallInfo.GetOSDir(), "Vista64");
  // The OS variant of OPTION applies from the start, although the OS is found after the options.
  EXPECT_TRUE(m_env->m_OptionInfo.m_bNetwork);        // from OPTION.VISTA64
  EXPECT_TRUE(m_env->m_OptionInfo.m_bShowInstError);  // from OPTION.VISTA64
  EXPECT_TRUE(m_env->m_OptionInfo.m_bPrecreateDlg);   // from OPTION
  CInstallProfile& configure = m_env->m_DataFileInfo.m_ConfigureProfile;
  CString section;
  ASSERT_TRUE(configure.FindSpecificSection("DLG_WELCOME", section));
  EXPECT_EQ(section, "DLG_WELCOME.VISTA64.EN");
  ASSERT_TRUE(configure.FindSpecificSection("INSTALL_START_INFO", section));
  // The NETWORK option, turned on by OPTION.VISTA64, selects the .NETWORK variant of the section.
  EXPECT_EQ(section, "INSTALL_START_INFO.NETWORK");
  EXPECT_TRUE(Logged("NETWORK Option is ON"));
  EXPECT_TRUE(Logged("OS Define String = VISTA64"));
}

class NewerSystemTest : public InstallEnvTest {
 protected:
  NewerSystemTest() : InstallEnvTest(Machine(10, 0, false)) {}
};

TEST_F(NewerSystemTest, UnknownVersionTakesTheNewestOlderDefinition) {
  ASSERT_TRUE(Start());
  // Version 10.0 has no definition of its own, so the newest older one, WIN7, is taken, along with
  // its folder WinXP.
  EXPECT_EQ(m_env->m_InstallInfo.GetOSName(), "WIN7");
  EXPECT_EQ(m_env->m_InstallInfo.GetOSDir(), "WinXP");
  // Each candidate tried is logged in order until one is found.
  for (const char* line : {"OS Define not found, so installer finds Lastest Version OS Define",
                           "OS Major Version [0x000a] , minor version [0x0000], 64bit [0]",
                           "Find Define ==> (0X00020A00.PRO)", "Find Define ==> (0X00020A00)",
                           "Find Define ==> (0X00020605.PRO)", "Find Define ==> (0X00020601)",
                           "OS String was found ==> [WIN7]"}) {
    EXPECT_TRUE(Logged(line)) << line;
  }
  // The search stops at the first definition found, so lower candidates are never tried.
  EXPECT_FALSE(Logged("Find Define ==> (0X00020600)"));
}

class RestrictedUserTest : public InstallEnvTest {
 protected:
  static platform::MachineProfile Restricted() {
    platform::MachineProfile p = Machine(5, 1, false);
    // Without administrator rights the registry records cannot be written.
    p.isAdministrator = false;
    return p;
  }
  RestrictedUserTest() : InstallEnvTest(Restricted()) {}
};

TEST_F(RestrictedUserTest, RecordsThatCannotBeWrittenDoNotStopTheStart) {
  ASSERT_TRUE(Start());
  // Init still succeeds, and language and OS are settled as usual even though LangAbbr is not
  // stored.
  EXPECT_EQ(Reg(m_env->m_RegRootInfo.GetInstallingKey().c_str(), "LangAbbr"), "<missing>");
  EXPECT_EQ(m_env->m_LangInfo.m_cstrLangAbbr, "EN");
  EXPECT_EQ(m_env->m_InstallInfo.GetOSName(), "XP");
  // The created folders cannot be recorded either; the log says so.
  EXPECT_TRUE(Logged("CUtl-Open or Create Key"));
  EXPECT_EQ(m_env->m_InstallInfo.GetPort(), "LPT1:");
}

TEST_F(InstallEnvTest, DestinationChangesAndDefaults) {
  ASSERT_TRUE(Start());
  CInstallInfo& info = m_env->m_InstallInfo;
  auto dir = [this](const char* relative) { return std::filesystem::is_directory(m_machine->DriveRoot('C') / relative); };
  // A path that differs only in case keeps the existing folder's spelling.
  info.SetDestDir("c:\\program files\\velmora\\zx-410");  // the same folder in another case
  EXPECT_EQ(info.GetDestDir(), "C:\\Program Files\\Velmora\\ZX-410");
  // A trailing backslash is dropped, and Install is appended under the new destination.
  info.SetDestDir("C:\\Apps\\ZX\\");
  EXPECT_EQ(info.GetDestDir(), "C:\\Apps\\ZX");
  EXPECT_EQ(info.GetDestInstDir(), "C:\\Apps\\ZX\\Install");
  EXPECT_TRUE(dir("Apps/ZX"));
  // Folders created for the old destination are removed. Program Files existed before Start, so it
  // stays.
  EXPECT_FALSE(dir("Program Files/Velmora"));
  EXPECT_TRUE(dir("Program Files"));
  EXPECT_EQ(Reg(m_env->m_RegRootInfo.GetInstallingKey().c_str(), "Dest_Dir"), "C:\\Apps\\ZX");
  EXPECT_TRUE(Logged("Set Destination ==> C:\\Apps\\ZX"));
  // An empty destination resets to the default and removes the folders made for C:\Apps\ZX.
  info.SetDestDir("");
  EXPECT_EQ(info.GetDestDir(), "C:\\Program Files\\Velmora\\ZX-410");
  EXPECT_TRUE(Logged("Reset Destination Directory [C:\\Program Files\\Velmora\\ZX-410]"));
  EXPECT_FALSE(dir("Apps"));
}

TEST_F(InstallEnvTest, CreatedFoldersAreRecordedInTheHistory) {
  ASSERT_TRUE(Start());
  const std::string history = m_env->m_RegRootInfo.GetInstallingHistoryKey();
  DWORD count = 0;
  ASSERT_EQ(CRegistry::GetValue(history.c_str(), "NumOfDirs", &count), 0u);
  // Only the two folders Start created are listed, each with a trailing backslash.
  EXPECT_EQ(count, 2u);  // C:\Program Files existed
  EXPECT_EQ(Reg(history.c_str(), "Dir0"), "C:\\Program Files\\Velmora\\");
  EXPECT_EQ(Reg(history.c_str(), "Dir1"), "C:\\Program Files\\Velmora\\ZX-410\\");
  m_env->m_InstallInfo.SetDestDir("C:\\Apps\\ZX");
  ASSERT_EQ(CRegistry::GetValue(history.c_str(), "NumOfDirs", &count), 0u);
  // Moving adds C:\Apps and C:\Apps\ZX as Dir2 and Dir3. The count does not drop although the old
  // folders were removed.
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(Reg(history.c_str(), "Dir3"), "C:\\Apps\\ZX\\");
}

// The printer port chosen at start: DEFAULT_PORT only when the spooler has it, USB_ONLY, LPT1:.
struct PortCase {
  const char* name;
  bool defaultPortListed;
  bool usbOnly;
  const char* port;
};

class PortTest : public InstallEnvTest, public ::testing::WithParamInterface<PortCase> {};

// Declared here so the port hook can use it; it is defined with the media helpers below.
std::string Replace(std::string text, const std::string& from, const std::string& to);

TEST_P(PortTest, DefaultPortIsConfirmedThroughTheSpooler) {
  const PortCase& c = GetParam();
  ASSERT_TRUE(Start([this, &c] {
    std::filesystem::path data = m_machine->DriveRoot('C') / "Media" / "setup.dat";
    // The search text must match the spacing in setup.dat exactly; otherwise Replace leaves the
    // file as it was.
    if (c.usbOnly) setuptest::WriteFile(data, Replace(setuptest::ReadFile(data), "USB_ONLY        = 0", "USB_ONLY = 1"));
    if (c.defaultPortListed) {
      HKEY key = nullptr;
      // A lower-case usb001 key under the USB monitor's ports makes the spooler list DEFAULT_PORT
      // USB001.
      ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\USB Monitor\\Ports\\usb001",
                                0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), 0);
      RegCloseKey(key);
    }
  }));
  EXPECT_EQ(m_env->m_InstallInfo.GetPort(), std::string(c.port));
  m_env->m_InstallInfo.SetPort("COM2:");
  // An empty port returns to the one chosen at start, which is logged again.
  m_env->m_InstallInfo.SetPort("");
  EXPECT_EQ(m_env->m_InstallInfo.GetPort(), std::string(c.port));
  EXPECT_TRUE(Logged(std::string("Set Port : ") + c.port));
}

// A listed default port wins even with USB_ONLY set. USB_ONLY without a listed port gives FILE:,
// and neither gives LPT1:.
INSTANTIATE_TEST_SUITE_P(Table, PortTest,
                         ::testing::Values(PortCase{"DefaultPortListed", true, false, "USB001"},
                                           PortCase{"DefaultPortListedWinsOverUsbOnly", true, true, "USB001"},
                                           PortCase{"DefaultPortMissingTakesLpt1", false, false, "LPT1:"},
                                           PortCase{"UsbOnlyWithoutDefaultPortPrintsToFile", false, true, "FILE:"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallEnvTest, DevicePortComesFromTheUtilityLibrary) {
  // Without the library nothing is found, and the log says why.
  ASSERT_TRUE(Start());
  CInstallInfo& info = m_env->m_InstallInfo;
  EXPECT_FALSE(info.FindDevicePort(false));
  EXPECT_FALSE(info.m_bDeviceConnected);
  EXPECT_TRUE(Logged("Load Utility DLL fail (C:\\Media\\data\\Brenquil.dll)"));
  EXPECT_TRUE(Logged("Call GetDevicePort ==> NULL"));
}

TEST_F(InstallEnvTest, DevicePortAnswersOfTheUtilityLibrary) {
  ASSERT_TRUE(Start([] {
    // The hook installs the helper library next to the media and sets its answers before Init.
    setuptest::InstallHelperPeers("C:\\Media");
    setuptest::SetHelperAnswer("Port", "USB001");
    setuptest::SetHelperAnswer("Count", static_cast<DWORD>(1));
  }));
  CInstallInfo& info = m_env->m_InstallInfo;
  // The true argument requires a parallel port, so USB001 fails, yet the device still counts as
  // connected.
  EXPECT_FALSE(info.FindDevicePort(true));  // found, but not on a parallel port
  EXPECT_TRUE(info.m_bDeviceConnected);
  EXPECT_TRUE(info.FindDevicePort(false));
  EXPECT_EQ(info.GetPort(), "LPT1:");  // the port found is not stored
  EXPECT_TRUE(Logged("Call GetDevicePort(Velmora,ZX-410,VID_1F3A&PID_0410,lpPort,lpdwPortNum)"));
  setuptest::SetHelperAnswer("Port", "lpt2:");
  // lpt2: in lower case passes the parallel check.
  EXPECT_TRUE(info.FindDevicePort(true));
  setuptest::SetHelperAnswer("Count", static_cast<DWORD>(-1));  // USB is not available
  EXPECT_FALSE(info.FindDevicePort(false));
  // A faulting helper is caught and logged. The flag is cleared first to show that the fault does
  // not set it.
  setuptest::SetHelperAnswer("Fault", static_cast<DWORD>(1));
  info.m_bDeviceConnected = false;
  EXPECT_FALSE(info.FindDevicePort(false));
  EXPECT_FALSE(info.m_bDeviceConnected);
  EXPECT_TRUE(Logged("Call GetDevicePort() ==> GPF!!!!"));
}

// Start-up on damaged or reduced media: the result of Init and the log line that tells why.
struct MediaCase {
  const char* name;
  std::function<void(const std::filesystem::path& media)> damage;
  bool starts;
  const char* logged;
  const char* version = nullptr;  // the version found, when it matters
};

// Only the first occurrence is replaced; text that is not found leaves the input unchanged.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // First occurrence only.
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Edits setup.dat in place. The search text must match the file's spacing exactly.
void EditData(const std::filesystem::path& media, const std::string& from, const std::string& to) {
  std::filesystem::path data = media / "setup.dat";
  setuptest::WriteFile(data, Replace(setuptest::ReadFile(data), from, to));
}

class MediaStartTest : public InstallEnvTest, public ::testing::WithParamInterface<MediaCase> {};

TEST_P(MediaStartTest, StartsOrStopsWithItsLogLine) {
  const MediaCase& c = GetParam();
  // The hook gets the media folder on drive C after the copy and before Init.
  bool started = Start([this, &c] { c.damage(m_machine->DriveRoot('C') / "Media"); });
  EXPECT_EQ(started, c.starts);
  EXPECT_TRUE(Logged(c.logged)) << c.logged;
  if (c.version) {
    EXPECT_EQ(m_env->m_cstrVersion, c.version);
  }
}

// A missing data or command file stops Start, while a missing settings file or option section does
// not. Without MFG, Start stops unless MAIN_ONLY is set. Removing VERSION from setup.dat makes the
// version come from Autorun.inf.
INSTANTIATE_TEST_SUITE_P(
    Table, MediaStartTest,
    ::testing::Values(
        MediaCase{"NoDataFile", [](const auto& m) { std::filesystem::remove(m / "setup.dat"); }, false,
                  "Initialize Profiles fail!!"},
        MediaCase{"NoCommandFile", [](const auto& m) { std::filesystem::remove(m / "data" / "plinth.cmd"); }, false,
                  "(C:\\Media\\data\\plinth.cmd) file does not exist."},
        MediaCase{"NoFileSectionUsesTheDefaultNames",
                  [](const auto& m) { EditData(m, "[INSTALLER_FILE_INFO]", "[UNUSED_FILE_INFO]"); }, true,
                  " Configure file Name is [C:\\Media\\data\\plinth.plq] \n"},
        MediaCase{"NoSettingFile", [](const auto& m) { std::filesystem::remove(m / "Config.ini"); }, true,
                  "(C:\\Media\\Config.ini) file does not exist."},
        MediaCase{"NoMaker", [](const auto& m) { EditData(m, "MFG               = Velmora", ""); }, false,
                  "Initialize Model Variable fail!!"},
        MediaCase{"NoMakerButMainOnly",
                  [](const auto& m) {
                    EditData(m, "MFG               = Velmora", "");
                    EditData(m, "MAINTENANCE_ON  = 1", "MAINTENANCE_ON  = 1\r\nMAIN_ONLY = 1");
                  },
                  true, "JUST MAIN option is ON"},
        MediaCase{"NoOptionSection", [](const auto& m) { EditData(m, "[OPTION]", "[NO_OPTION]"); }, true,
                  "Get Option fail"},
        MediaCase{"VersionFromAutorun",
                  [](const auto& m) {
                    EditData(m, "VERSION = 2.3.0.118", "");
                    setuptest::WriteFile(m / "Autorun.inf", "[INFOMATION]\r\nVERSION=2.3.0.119\r\n");
                  },
                  true, " Source Directroy = C:\\Media\n", "2.3.0.119"}),
    [](const ::testing::TestParamInfo<MediaCase>& info) { return std::string(info.param.name); });

}  // namespace
