// The conversion exports as a ticket manager calls them (drvpanel.dll from the driver directory, by
// ordinal, with the configuration library's peer as the ticket manager's module): a ticket turned
// into the printer's DEVMODE, the printer's settings written as a ticket, the ticket manager's
// annotations, the marks gone afterwards, and a call without its texts ended before it marks.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CfgBrokerPeer.h"
#include "PrinterFixture.h"
#include "ProcessMarks.h"
#include "SheetDriving.h"
#include "TicketManager.h"
#include "platform/Modules.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/testing/DebugOutput.h"
#include "platform/testing/KillPoints.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

constexpr char16_t kTicketPrinter[] = u"Ticket";
constexpr char16_t kTicketIn[] = u"C:\\tickets\\in.cfg";
constexpr char16_t kTicketOut[] = u"C:\\tickets\\out.cfg";
// Where the first of two conversions puts its ticket.
constexpr char16_t kFirstOut[] = u"C:\\tickets\\first.cfg";

// What the administrator configured: the export lists these features.
constexpr char kTicketAdminConfig[] =
    "Printing/PaperSize=Letter\n"
    "Printing/Orientation=Portrait\n";

// Who applies the preferences: a restricted user (a handle for use only) or an administrator (a
// handle with full access).
enum class User { Restricted, Administrator };

class TicketConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MachineProfile p = machine_->Profile();
    p.dwMajorVersion = 6;
    machine_.SetProfile(p);
    cfgpeer::Reset();
    platform::testing::ResetUiScript();
    std::string why;
    std::u16string config = qxtest::WriteDriverSourceFile(u"admin.cfg", kTicketAdminConfig);
    ASSERT_TRUE(qxtest::InstallPrinter(kTicketPrinter, qxtest::PrinterModel::InkJet, &why,
                                       std::vector<std::u16string>{u"cfgbroker.dll", config}))
        << why;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kTicketPrinter), &printer_, &defaults));
    library_ = qxtest::PrinterDriverFile(kTicketPrinter, u"cfgbroker.dll");
    ASSERT_FALSE(library_.empty());
    CreateDirectoryW(u"C:\\tickets", nullptr);
  }
  void TearDown() override {
    platform::SetApplicationPath(hostBefore_);
    if (printer_) ClosePrinter(printer_);
  }

  static void WriteTicket(const std::string& text) {
    HANDLE f = CreateFileW(kTicketIn, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
  }
  static std::string ReadTicket(const char16_t* path) {
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "<none>";
    std::string text(GetFileSize(f, nullptr), '\0');
    DWORD read = 0;
    ReadFile(f, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(f);
    return text.substr(0, read);
  }

  // ConvertTicket from the ticket in C:\tickets\in.cfg into a DEVMODE buffer of the driver's size.
  BOOL ConvertTicket(std::vector<BYTE>* devmode, DWORD type = 1) {
    devmode->assign(qxtest::CurrentDevmode(kTicketPrinter).size(), 0xEE);
    BOOL result = FALSE;
    std::string why;
    EXPECT_TRUE(qxtest::CallTicketExport(qxtest::kConvertTicketOrdinal, kTicketPrinter, kTicketIn,
                                         reinterpret_cast<DEVMODEW*>(devmode->data()), library_, type, &result, &why))
        << why;
    return result;
  }

  static DEVMODEW Public(const std::vector<BYTE>& devmode) {
    DEVMODEW dm{};
    std::memcpy(&dm, devmode.data(), sizeof(dm));
    return dm;
  }

  // No per-process key and no conversion value in the printer's data (besides an AlwaysExport
  // that was the administrator's).
  void ExpectNoMarks(bool administratorsAlwaysExport = false) {
    WCHAR path[64];
    wsprintfW(path, u"Software\\Corvane\\QXProcID%lu", static_cast<unsigned long>(GetCurrentProcessId()));
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_SUCCESS) << "the per-process key";
    if (key) RegCloseKey(key);
    for (const char16_t* name : {u"AlwaysExport", u"ExportTicketLocation", u"ExportTicketOwner", kAlwaysExportFound}) {
      if (administratorsAlwaysExport && name == std::u16string_view(u"AlwaysExport")) continue;
      BYTE data[300];
      DWORD type = 0, needed = 0;
      EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, data, sizeof(data), &needed),
                DWORD(ERROR_FILE_NOT_FOUND))
          << platform::Utf16ToUtf8(name);
    }
  }

  // The printer holds an imported configuration and this process is another program than the
  // shell: only AlwaysExport opens the export (the program is restored by TearDown).
  void ExportOutsideTheShell() {
    const WCHAR exist[] = u"True";
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"DMCExist"), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(exist)), sizeof(exist)),
              DWORD(ERROR_SUCCESS));
    platform::SetApplicationPath(u"C:\\Program Files\\App\\writer.exe");
  }
  void SetDword(const char16_t* name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                              sizeof value),
              DWORD(ERROR_SUCCESS));
  }
  // A printer-data value as it is stored: its type and bytes; "<none>" when it is missing.
  std::string Stored(const char16_t* name) {
    BYTE data[300];
    DWORD type = 0, needed = 0;
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, data, sizeof data, &needed) != ERROR_SUCCESS) {
      return "<none>";
    }
    std::string text = "type " + std::to_string(type) + ":";
    for (DWORD i = 0; i < needed; ++i) text += " " + std::to_string(data[i]);
    return text;
  }
  bool Present(const char16_t* name) {
    BYTE data[300];
    DWORD type = 0, needed = 0;
    return GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, data, sizeof data, &needed) == ERROR_SUCCESS;
  }
  // The document settings of `user`, applied as the sheet's OK applies them.
  void ApplyPreferences(User user) {
    const bool restricted = user == User::Restricted;
    const platform::MachineProfile admin = machine_->Profile();
    platform::MachineProfile profile = admin;
    profile.isAdministrator = !restricted;
    profile.isRestricted = restricted;
    machine_.SetProfile(profile);
    const ACCESS_MASK access = restricted ? PRINTER_ACCESS_USE : PRINTER_ALL_ACCESS;
    PRINTER_DEFAULTSW use{nullptr, nullptr, access};
    HANDLE handle = nullptr;
    if (OpenPrinterW(const_cast<LPWSTR>(kTicketPrinter), &handle, &use)) {
      {
        platform::testing::CoreDriverTree tree(handle, OEMCUIP_DOCPROP);
        EXPECT_TRUE(tree.Ok());
        if (tree.Ok() && tree.CallCommonUIProp() == S_OK) tree.SendCallback(CPSUICB_REASON_APPLYNOW, nullptr);
      }
      ClosePrinter(handle);
    }
    machine_.SetProfile(admin);
  }
  // The printer's current DEVMODE with `paper` chosen.
  static std::vector<BYTE> DevmodeWithPaper(short paper) {
    std::vector<BYTE> devmode = qxtest::CurrentDevmode(kTicketPrinter);
    if (devmode.size() >= sizeof(DEVMODEW)) {
      reinterpret_cast<DEVMODEW*>(devmode.data())->dmPaperSize = paper;
      reinterpret_cast<DEVMODEW*>(devmode.data())->dmFields |= DM_PAPERSIZE;
    }
    return devmode;
  }
  // ConvertDevmode of `devmode` into a ticket at `location`: what it answered.
  bool ConvertDevmode(const char16_t* location, std::vector<BYTE> devmode) {
    BOOL result = FALSE;
    std::string why;
    return qxtest::CallTicketExport(qxtest::kConvertDevmodeOrdinal, kTicketPrinter, location,
                                    reinterpret_cast<DEVMODEW*>(devmode.data()), library_, 0, &result, &why) &&
           result;
  }
  // ConvertDevmode of the printer's current settings into C:\tickets\out.cfg in a child killed
  // after the `change`-th change of the printer's data (of values named `valueName`): the child's
  // status, 0 when it ran to its end.
  int KilledConversion(unsigned change, const char16_t* valueName = u"") {
    std::vector<BYTE> devmode = qxtest::CurrentDevmode(kTicketPrinter);
    return platform::testing::RunInChild([&] {
      platform::testing::KillAfterPrinterDataChange(kTicketPrinter, change, valueName);
      ConvertDevmode(kTicketOut, devmode);
      return 0;
    });
  }
  // Where the configuration library exports without a ticket location.
  std::u16string LibraryExport() const {
    return library_.substr(0, library_.rfind(u'\\') + 1) + u"cfgbroker-export.txt";
  }

  static size_t Count(const std::u16string& text, const std::u16string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
  std::u16string library_;
  std::u16string hostBefore_ = platform::ApplicationPath();
};

constexpr char kTicketWithValues[] =
    "Printing/PaperSize=A4\n"
    "Printing/Orientation=Landscape\n"
    "Printing/Orientation@Lock=True\n"
    "Printing/NoSuchSetting=Anything\n";

struct TicketTypeRow {
  const char* name;
  DWORD type;
  const char* ticket;
  short paperSize;  // what the DEVMODE carries
  short orientation;
  bool annotated;
};

void PrintTo(const TicketTypeRow& row, std::ostream* os) { *os << row.name; }

class TicketToDevmode : public TicketConversion, public ::testing::WithParamInterface<TicketTypeRow> {};

// The ticket's values reach the DEVMODE whatever its type (an empty ticket gives the printer's
// current settings); only type 2 has the ticket manager hear of every item, applied (0) or not
// (-1), between StartAnnotation and EndAnnotation.
TEST_P(TicketToDevmode, TheDevmodeCarriesTheTicketsValues) {
  std::vector<BYTE> before = qxtest::CurrentDevmode(kTicketPrinter);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(Public(before).dmPaperSize, DMPAPER_LETTER);
  ASSERT_EQ(Public(before).dmOrientation, DMORIENT_PORTRAIT);
  WriteTicket(GetParam().ticket);
  std::vector<BYTE> devmode;
  EXPECT_TRUE(ConvertTicket(&devmode, GetParam().type));
  EXPECT_EQ(Public(devmode).dmPaperSize, GetParam().paperSize);
  EXPECT_EQ(Public(devmode).dmOrientation, GetParam().orientation);
  EXPECT_EQ(Public(devmode).dmSize, Public(before).dmSize);
  EXPECT_EQ(Public(devmode).dmDriverExtra, Public(before).dmDriverExtra);
  // The ticket came through the ticket manager's library in a ticket session, locks unread.
  const std::u16string calls = cfgpeer::Calls();
  const std::string shown = platform::Utf16ToUtf8(calls);
  EXPECT_NE(calls.find(u"DMCStartConfig(C:\\tickets\\in.cfg,4,259,0)\n"), std::u16string::npos) << shown;
  EXPECT_EQ(Count(calls, u"DMCEndConfig()"), 1u);
  EXPECT_EQ(Count(calls, u"DMCGetNamedFeatureAttribute("), 0u);
  ExpectNoMarks();
  // The printer's own settings stay as they were.
  EXPECT_EQ(Public(qxtest::CurrentDevmode(kTicketPrinter)).dmPaperSize, DMPAPER_LETTER);

  if (!GetParam().annotated) {
    EXPECT_EQ(calls.find(u"Annotat"), std::u16string::npos) << shown;
    return;
  }
  const size_t start = calls.find(u"StartAnnotation(C:\\tickets\\in.cfg,Ticket)\n");
  const size_t applied = calls.find(u"Annotate(PaperSize,A4,0)\n");
  const size_t unknown = calls.find(u"Annotate(NoSuchSetting,Anything,-1)\n");
  const size_t end = calls.find(u"EndAnnotation(C:\\tickets\\in.cfg)\n");
  ASSERT_NE(start, std::u16string::npos) << shown;
  ASSERT_NE(applied, std::u16string::npos) << shown;
  ASSERT_NE(unknown, std::u16string::npos) << shown;
  ASSERT_NE(end, std::u16string::npos) << shown;
  EXPECT_LT(start, applied);
  EXPECT_LT(start, unknown);
  EXPECT_LT(applied, end);
  EXPECT_LT(unknown, end);
  EXPECT_EQ(Count(calls, u"StartAnnotation("), 1u);
  EXPECT_EQ(Count(calls, u"EndAnnotation("), 1u);
}

INSTANTIATE_TEST_SUITE_P(Types, TicketToDevmode,
                         ::testing::Values(TicketTypeRow{"type2", 2, kTicketWithValues, DMPAPER_A4, DMORIENT_LANDSCAPE, true},
                                           TicketTypeRow{"type1", 1, kTicketWithValues, DMPAPER_A4, DMORIENT_LANDSCAPE, false},
                                           TicketTypeRow{"emptyTicket", 1, "# nothing set\n", DMPAPER_LETTER,
                                                         DMORIENT_PORTRAIT, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TicketConversion, ConvertDevmodeLeavesTheTicketAtTheLocation) {
  // The printer holds an imported configuration; this process is not the shell, so only the
  // conversion's AlwaysExport opens the export.
  const WCHAR exist[] = u"True";
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"DMCExist"), REG_SZ,
                            reinterpret_cast<LPBYTE>(const_cast<WCHAR*>(exist)), sizeof(exist)),
            DWORD(ERROR_SUCCESS));
  std::vector<BYTE> devmode = qxtest::CurrentDevmode(kTicketPrinter);
  ASSERT_FALSE(devmode.empty());
  auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
  dm->dmPaperSize = DMPAPER_A4;
  dm->dmFields |= DM_PAPERSIZE;
  BOOL result = FALSE;
  std::string why;
  ASSERT_TRUE(qxtest::CallTicketExport(qxtest::kConvertDevmodeOrdinal, kTicketPrinter, kTicketOut, dm, library_, 0,
                                       &result, &why))
      << why;
  EXPECT_TRUE(result);
  EXPECT_EQ(ReadTicket(kTicketOut), "Printing/PaperSize=A4\nPrinting/Orientation=Portrait\n");
  EXPECT_EQ(cfgpeer::Calls().find(u"DMCStartConfig("), std::u16string::npos);
  ExpectNoMarks();
}

// A conversion killed half-way leaves its marks: they name the process beyond its id, so a later
// process given the same id (here this one, with another start) does not take them for its own,
// and marks of a process that has ended are removed by whoever finds them.
TEST_F(TicketConversion, MarksOfAKilledConversionActOnNoOneAndGo) {
  WCHAR path[kProcessKeyChars], mine[kProcessOwnerChars];
  wsprintfW(path, u"Software\\Corvane\\QXProcID%lu", static_cast<unsigned long>(GetCurrentProcessId()));
  ProcessOwnerText(mine);
  WCHAR earlier[kProcessOwnerChars];
  wsprintfW(earlier, u"%lu:0000000000000001", static_cast<unsigned long>(GetCurrentProcessId()));
  auto text = [](const WCHAR* value) {
    return std::vector<BYTE>(reinterpret_cast<const BYTE*>(value),
                             reinterpret_cast<const BYTE*>(value) + (lstrlenW(value) + 1) * sizeof(WCHAR));
  };
  auto writeKey = [&](const WCHAR* owner) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (auto [name, value] : {std::pair{u"ProcessingCalvet", u"TRUE"}, {u"ProcessingConvertDevmode", u"TRUE"},
                               {u"TicketManager", u"C:\\stale\\tickets.dll"}, {u"ProcessOwner", owner}}) {
      auto bytes = text(value);
      RegSetValueExW(key, name, 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    RegCloseKey(key);
  };
  auto keyExists = [&]() {
    HKEY key = nullptr;
    bool open = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    return open;
  };
  // This process's own marks count.
  writeKey(mine);
  EXPECT_TRUE(IsProcessingCalvet());
  EXPECT_TRUE(IsProcessingConvertDevmode());
  // An earlier process's: they count for nothing and the key goes, with the ticket manager's name.
  writeKey(earlier);
  EXPECT_FALSE(IsProcessingCalvet());
  EXPECT_FALSE(keyExists());
  writeKey(earlier);
  EXPECT_FALSE(IsProcessingConvertDevmode());
  EXPECT_FALSE(keyExists());

  // The printer's export gate and ticket location of a conversion: kept while its process runs,
  // removed once it has ended (the same id with another start, or an id no process has).
  struct Gate {
    std::u16string owner;
    bool stale;
  };
  WCHAR missing[kProcessOwnerChars];
  wsprintfW(missing, u"%lu:0000000000000001", 0x7FFFFFF0ul);
  for (const Gate& gate : {Gate{mine, false}, Gate{earlier, true}, Gate{missing, true}, Gate{u"garbage", true}}) {
    DWORD always = 1;
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"AlwaysExport"), REG_DWORD, reinterpret_cast<LPBYTE>(&always),
                              4),
              DWORD(ERROR_SUCCESS));
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"ExportTicketLocation"), REG_BINARY,
                              reinterpret_cast<LPBYTE>(const_cast<char*>("C:\\out.cfg")), 10),
              DWORD(ERROR_SUCCESS));
    auto owner = text(reinterpret_cast<const WCHAR*>(gate.owner.c_str()));
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"ExportTicketOwner"), REG_SZ, owner.data(),
                              static_cast<DWORD>(owner.size())),
              DWORD(ERROR_SUCCESS));
    EXPECT_EQ(RemoveStaleExportMarks(printer_, kTicketPrinter), gate.stale ? TRUE : FALSE)
        << platform::Utf16ToUtf8(gate.owner);
    DWORD type = 0, needed = 0;
    BYTE data[64];
    for (const char16_t* name : {u"AlwaysExport", u"ExportTicketLocation", u"ExportTicketOwner"}) {
      EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, data, sizeof data, &needed) == ERROR_SUCCESS,
                !gate.stale)
          << platform::Utf16ToUtf8(gate.owner) << " " << platform::Utf16ToUtf8(name);
    }
  }
  // A gate an administrator set, with no conversion's owner, stays; a location without an owner
  // is what a conversion left and goes.
  DWORD always = 1;
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"AlwaysExport"), REG_DWORD, reinterpret_cast<LPBYTE>(&always),
                            sizeof always),
            DWORD(ERROR_SUCCESS));
  EXPECT_FALSE(RemoveStaleExportMarks(printer_, kTicketPrinter));
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"ExportTicketLocation"), REG_BINARY,
                            reinterpret_cast<LPBYTE>(const_cast<char*>("C:\\out.cfg")), 10),
            DWORD(ERROR_SUCCESS));
  EXPECT_TRUE(RemoveStaleExportMarks(printer_, kTicketPrinter));
  EXPECT_TRUE(Present(u"AlwaysExport"));
  EXPECT_FALSE(Present(u"ExportTicketLocation"));
}

// A devmode conversion killed at any moment of its printer marks (after each of them is written,
// and after each is deleted again) leaves neither the export gate nor the ticket location without
// the process that owns them, so a restricted user's preferences applied afterwards in another
// program write nothing to the location. An administrator's own AlwaysExport, which names no
// owner, still opens the export.
TEST_F(TicketConversion, AConversionKilledAtAnyMomentOpensNoExport) {
  ExportOutsideTheShell();
  const std::u16string libraryExport = LibraryExport();

  for (const char16_t* mark : {u"AlwaysExport", u"ExportTicketLocation", u"ExportTicketOwner"}) {
    for (unsigned change : {1u, 2u}) {  // written, deleted
      const std::string moment =
          platform::Utf16ToUtf8(mark) + (change == 1 ? " written" : " deleted") + " when the conversion was killed";
      DeleteFileW(kTicketOut);
      ASSERT_EQ(KilledConversion(change, mark), 128 + SIGKILL) << moment;
      const bool owned = Present(u"ExportTicketOwner");
      EXPECT_TRUE(owned || !Present(u"AlwaysExport")) << "AlwaysExport without its owner: " << moment;
      EXPECT_TRUE(owned || !Present(u"ExportTicketLocation")) << "ExportTicketLocation without its owner: " << moment;
      DeleteFileW(kTicketOut);
      DeleteFileW(libraryExport.c_str());
      ApplyPreferences(User::Restricted);
      EXPECT_EQ(ReadTicket(kTicketOut), "<none>") << "exported to the ticket location: " << moment;
      EXPECT_EQ(ReadTicket(libraryExport.c_str()), "<none>") << "exported: " << moment;
      for (const char16_t* name : {u"AlwaysExport", u"ExportTicketLocation", u"ExportTicketOwner"}) {
        DeletePrinterDataW(printer_, const_cast<LPWSTR>(name));
      }
    }
  }

  DWORD always = 1;
  ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"AlwaysExport"), REG_DWORD, reinterpret_cast<LPBYTE>(&always),
                            sizeof always),
            DWORD(ERROR_SUCCESS));
  DeleteFileW(libraryExport.c_str());
  ApplyPreferences(User::Restricted);
  EXPECT_NE(ReadTicket(libraryExport.c_str()), "<none>") << "the administrator's AlwaysExport";
}

// Two devmode conversions of one printer in two processes: the second runs (or tries to) after
// each change the first makes to the printer's data, and the first is killed two changes later
// (after every other change; after the rest it runs to its end). Neither takes the other's marks
// away nor leaves one without its owner: each converts into its own location, and a restricted
// user's preferences applied afterwards in another program are exported nowhere.
TEST_F(TicketConversion, OverlappingConversionsLeaveNoMarkWithoutItsOwner) {
  ExportOutsideTheShell();
  const std::vector<BYTE> first = DevmodeWithPaper(DMPAPER_A4), second = DevmodeWithPaper(DMPAPER_LEGAL);
  ASSERT_FALSE(first.empty());
  // Auto-reset events the three processes share by name.
  auto event = [](const char16_t* name) { return CreateEventW(nullptr, FALSE, FALSE, name); };
  HANDLE paused = event(u"QXTestFirstPaused"), resume = event(u"QXTestFirstResumes"),
         secondWaits = event(u"QXTestSecondWaits"), secondDone = event(u"QXTestSecondDone");
  ASSERT_TRUE(paused && resume && secondWaits && secondDone);

  bool firstRanToItsEnd = false;
  for (unsigned change = 1; !firstRanToItsEnd && change < 100; ++change) {
    const bool killed = change % 2 == 1;
    const std::string moment = "after change " + std::to_string(change) + " of the first conversion";
    for (const char16_t* out : {kFirstOut, kTicketOut}) DeleteFileW(out);
    DeleteFileW(LibraryExport().c_str());
    const int firstPid = platform::testing::StartChild([&] {
      bool reached = false;
      platform::testing::AfterPrinterDataChange(kTicketPrinter, change, [&] {
        reached = true;
        SetEvent(paused);
        WaitForSingleObject(resume, 60000);
      });
      if (killed) platform::testing::KillAfterPrinterDataChange(kTicketPrinter, change + 2);
      const bool converted = ConvertDevmode(kFirstOut, first);
      if (!reached) SetEvent(paused);
      return !reached ? 2 : converted ? 0 : 1;
    });
    ASSERT_EQ(WaitForSingleObject(paused, 60000), WAIT_OBJECT_0) << moment;
    // The second conversion: done, or waiting for the first (it says so in its debug output).
    const int secondPid = platform::testing::StartChild([&] {
      std::atomic<bool> stop{false};
      std::thread watch([&] {
        while (!stop && platform::testing::DebugOutput().find("Waiting for the printer's export marks") ==
                            std::string::npos) {
          Sleep(5);
        }
        SetEvent(secondWaits);
      });
      const bool converted = ConvertDevmode(kTicketOut, second);
      stop = true;
      watch.join();
      SetEvent(secondDone);
      return converted ? 0 : 1;
    });
    HANDLE either[] = {secondWaits, secondDone};
    EXPECT_LT(WaitForMultipleObjects(2, either, FALSE, 60000), WAIT_OBJECT_0 + 2) << moment;
    SetEvent(resume);
    const int firstStatus = platform::testing::WaitChild(firstPid);
    // Converted, or killed two changes later (unless there were no more); or no such change.
    firstRanToItsEnd = firstStatus == 2;
    EXPECT_TRUE(firstStatus == 0 || (killed && firstStatus == 128 + SIGKILL) || firstRanToItsEnd)
        << moment << ": " << firstStatus;
    EXPECT_EQ(platform::testing::WaitChild(secondPid), 0) << "the second conversion failed " << moment;
    ResetEvent(secondWaits);
    ResetEvent(secondDone);
    EXPECT_EQ(ReadTicket(kTicketOut), "Printing/PaperSize=LEGAL\nPrinting/Orientation=Portrait\n") << moment;
    if (firstStatus == 0) {
      EXPECT_EQ(ReadTicket(kFirstOut), "Printing/PaperSize=A4\nPrinting/Orientation=Portrait\n") << moment;
    } else {
      EXPECT_EQ(ReadTicket(kFirstOut).find("LEGAL"), std::string::npos) << moment;
    }
    for (const char16_t* name : {u"AlwaysExport", u"ExportTicketLocation", u"ExportTicketOwner"}) {
      EXPECT_FALSE(Present(name)) << platform::Utf16ToUtf8(name) << " left " << moment;
    }
    for (const char16_t* out : {kFirstOut, kTicketOut}) DeleteFileW(out);
    DeleteFileW(LibraryExport().c_str());
    ApplyPreferences(User::Restricted);
    EXPECT_EQ(ReadTicket(kFirstOut), "<none>") << "exported to the first location " << moment;
    EXPECT_EQ(ReadTicket(kTicketOut), "<none>") << "exported to the second location " << moment;
    EXPECT_EQ(ReadTicket(LibraryExport().c_str()), "<none>") << "exported " << moment;
    for (const char16_t* name : {u"AlwaysExport", u"ExportTicketLocation", u"ExportTicketOwner"}) {
      DeletePrinterDataW(printer_, const_cast<LPWSTR>(name));
    }
  }
  EXPECT_TRUE(firstRanToItsEnd);
  for (HANDLE h : {paused, resume, secondWaits, secondDone}) CloseHandle(h);
}

// A conversion that finds the marks of another that runs (here a process that holds them) waits
// for them to go; when they stay, it gives up: nothing is converted and the other's marks stand.
TEST_F(TicketConversion, AConversionLeavesTheMarksOfAnotherThatRuns) {
  ExportOutsideTheShell();
  HANDLE marked = CreateEventW(nullptr, FALSE, FALSE, u"QXTestOtherMarked"),
         release = CreateEventW(nullptr, FALSE, FALSE, u"QXTestOtherReleased");
  ASSERT_TRUE(marked && release);
  WCHAR other[kProcessOwnerChars] = {};
  const int otherPid = platform::testing::StartChild([&] {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kTicketPrinter), &printer, &defaults)) return 1;
    WCHAR owner[kProcessOwnerChars];
    ProcessOwnerText(owner);
    DWORD always = 1;
    SetPrinterDataW(printer, const_cast<LPWSTR>(u"ExportTicketOwner"), REG_SZ, reinterpret_cast<LPBYTE>(owner),
                    static_cast<DWORD>((lstrlenW(owner) + 1) * sizeof(WCHAR)));
    SetPrinterDataW(printer, const_cast<LPWSTR>(u"AlwaysExport"), REG_DWORD, reinterpret_cast<LPBYTE>(&always), 4);
    SetPrinterDataW(printer, const_cast<LPWSTR>(u"ExportTicketLocation"), REG_BINARY,
                    reinterpret_cast<LPBYTE>(const_cast<char*>("C:\\other.cfg")), 12);
    ClosePrinter(printer);
    SetEvent(marked);
    WaitForSingleObject(release, 60000);
    return 0;
  });
  ASSERT_EQ(WaitForSingleObject(marked, 60000), WAIT_OBJECT_0);
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"ExportTicketOwner"), &type, reinterpret_cast<LPBYTE>(other),
                            sizeof(other) - sizeof(WCHAR), &needed),
            DWORD(ERROR_SUCCESS));
  std::vector<BYTE> devmode = qxtest::CurrentDevmode(kTicketPrinter);
  BOOL result = TRUE;
  std::string why;
  platform::testing::UseTestClock();  // the wait passes at once
  EXPECT_TRUE(qxtest::CallTicketExport(qxtest::kConvertDevmodeOrdinal, kTicketPrinter, kTicketOut,
                                       reinterpret_cast<DEVMODEW*>(devmode.data()), library_, 0, &result, &why))
      << why;
  platform::testing::UseRealClock();
  EXPECT_FALSE(result);
  EXPECT_EQ(platform::testing::UiCalls().size(), 0u) << "no sheet opens";
  EXPECT_EQ(cfgpeer::Calls(), u"");
  EXPECT_EQ(ReadTicket(kTicketOut), "<none>");
  EXPECT_EQ(ReadTicket(u"C:\\other.cfg"), "<none>");
  WCHAR owner[kProcessOwnerChars] = {};
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"ExportTicketOwner"), &type, reinterpret_cast<LPBYTE>(owner),
                            sizeof(owner) - sizeof(WCHAR), &needed),
            DWORD(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(owner), std::u16string(other));
  EXPECT_TRUE(Present(u"AlwaysExport"));
  EXPECT_TRUE(Present(u"ExportTicketLocation"));
  SetEvent(release);
  EXPECT_EQ(platform::testing::WaitChild(otherPid), 0);
  for (HANDLE h : {marked, release}) CloseHandle(h);
}

// A conversion killed after it wrote its ticket location leaves marks whose owner has ended; an
// administrator's AlwaysExport beside a location without an owner is what an older conversion
// left. Whoever applies preferences afterwards, in the shell or in another program, writes nothing
// to that location: the marks go first where the handle may remove them, and where it may not
// (a restricted user) nothing is exported at all. What is left of the marks, and whether the
// settings went to the library's own file, tell the rest.
struct StaleMarksRow {
  const char* name;
  bool shell;
  User user;
  bool killed;    // else AlwaysExport 1 and a location without an owner
  bool removed;   // the location and its owner are gone afterwards
  bool exported;  // the settings went to the library's own file
};

void PrintTo(const StaleMarksRow& row, std::ostream* os) { *os << row.name; }

class StaleExportMarks : public TicketConversion, public ::testing::WithParamInterface<StaleMarksRow> {};

TEST_P(StaleExportMarks, NoSettingsGoToALocationWithoutARunningOwner) {
  const StaleMarksRow& row = GetParam();
  ExportOutsideTheShell();
  if (row.killed) {
    ASSERT_EQ(KilledConversion(1, u"ExportTicketLocation"), 128 + SIGKILL);
    ASSERT_TRUE(Present(u"ExportTicketOwner"));
  } else {
    SetDword(u"AlwaysExport", 1);
    const std::string location = "C:\\tickets\\out.cfg";
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"ExportTicketLocation"), REG_BINARY,
                              reinterpret_cast<LPBYTE>(const_cast<char*>(location.data())),
                              static_cast<DWORD>(location.size())),
              DWORD(ERROR_SUCCESS));
  }
  ASSERT_TRUE(Present(u"ExportTicketLocation"));
  ASSERT_TRUE(Present(u"AlwaysExport"));
  if (row.shell) platform::SetApplicationPath(u"C:\\WINDOWS\\explorer.exe");
  DeleteFileW(kTicketOut);
  DeleteFileW(LibraryExport().c_str());
  ApplyPreferences(row.user);
  EXPECT_EQ(ReadTicket(kTicketOut), "<none>") << "exported to the location";
  EXPECT_EQ(ReadTicket(LibraryExport().c_str()) != "<none>", row.exported);
  EXPECT_EQ(Present(u"ExportTicketLocation"), !row.removed);
  EXPECT_EQ(Present(u"ExportTicketOwner"), row.killed && !row.removed);
  // The killed conversion's AlwaysExport goes with its owner; one without an owner stays.
  EXPECT_EQ(Present(u"AlwaysExport"), !row.killed || !row.removed);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StaleExportMarks,
    ::testing::Values(
        StaleMarksRow{"ShellAfterAKilledConversion", true, User::Administrator, true, true, true},
        StaleMarksRow{"ShellRestrictedAfterAKilledConversion", true, User::Restricted, true, false, false},
        StaleMarksRow{"ProgramAfterAKilledConversion", false, User::Administrator, true, true, false},
        StaleMarksRow{"ProgramRestrictedAfterAKilledConversion", false, User::Restricted, true, false, false},
        StaleMarksRow{"ShellOwnerlessLocation", true, User::Administrator, false, true, true},
        StaleMarksRow{"ShellRestrictedOwnerlessLocation", true, User::Restricted, false, false, false},
        StaleMarksRow{"ProgramOwnerlessLocation", false, User::Administrator, false, true, true},
        StaleMarksRow{"ProgramRestrictedOwnerlessLocation", false, User::Restricted, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FoundGateRow {
  const char* name;
  DWORD value;
};

void PrintTo(const FoundGateRow& row, std::ostream* os) { *os << row.name; }

class AdministratorsAlwaysExport : public TicketConversion, public ::testing::WithParamInterface<FoundGateRow> {};

// An administrator's AlwaysExport (without an owner) that a devmode conversion finds stays as it
// was, during the conversion and after it, whether the conversion runs to its end (its ticket is
// written all the same, also beside a 0) or is killed after any change of the printer's data and
// its leftovers are removed by the next preferences applied.
TEST_P(AdministratorsAlwaysExport, OutlivesAConversionAsItWasFound) {
  ExportOutsideTheShell();
  SetDword(u"AlwaysExport", GetParam().value);
  const std::string found = Stored(u"AlwaysExport");
  EXPECT_TRUE(ConvertDevmode(kTicketOut, DevmodeWithPaper(DMPAPER_A4)));
  EXPECT_EQ(ReadTicket(kTicketOut), "Printing/PaperSize=A4\nPrinting/Orientation=Portrait\n");
  EXPECT_EQ(Stored(u"AlwaysExport"), found);
  ExpectNoMarks(/*administratorsAlwaysExport=*/true);

  bool ranToItsEnd = false;
  for (unsigned change = 1; !ranToItsEnd && change < 100; ++change) {
    const std::string moment = "killed after change " + std::to_string(change);
    const int status = KilledConversion(change);
    ranToItsEnd = status == 0;
    ASSERT_TRUE(ranToItsEnd || status == 128 + SIGKILL) << moment << ": " << status;
    DeleteFileW(kTicketOut);
    DeleteFileW(LibraryExport().c_str());
    ApplyPreferences(User::Administrator);
    EXPECT_EQ(Stored(u"AlwaysExport"), found) << moment;
    for (const char16_t* name : {u"ExportTicketLocation", u"ExportTicketOwner", kAlwaysExportFound}) {
      EXPECT_FALSE(Present(name)) << platform::Utf16ToUtf8(name) << " left " << moment;
    }
    EXPECT_EQ(ReadTicket(kTicketOut), "<none>") << "exported to the location " << moment;
    // The administrator's own gate still decides.
    EXPECT_EQ(ReadTicket(LibraryExport().c_str()) != "<none>", GetParam().value != 0) << moment;
  }
  EXPECT_TRUE(ranToItsEnd);
}

INSTANTIATE_TEST_SUITE_P(Rows, AdministratorsAlwaysExport,
                         ::testing::Values(FoundGateRow{"one", 1}, FoundGateRow{"zero", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two devmode conversions in one process: the second starts while the first's sheet is open,
// finds the first's marks (its own process's), waits for them (the wait passes at once on the
// test clock) and gives up. It removes nothing: the first's marks, in the printer's data and in
// the per-process key, stand until the first ends, and the first's ticket is whole.
TEST_F(TicketConversion, AConversionThatGivesUpLeavesTheMarksOfAnotherOfItsProcess) {
  ExportOutsideTheShell();
  bool secondRan = false, marksStayed = false, secondConverted = true;
  platform::testing::SetModalHook([&](HWND window) {
    if (secondRan) {
      // A sheet of the first conversion whose marks went would wait for a person.
      if (!IsProcessingCalvet() && PropSheet_GetTabControl(window)) qxtest::Press(window, IDCANCEL);
      return;
    }
    secondRan = true;
    std::thread second([&] {
      platform::testing::UseTestClock();
      secondConverted = ConvertDevmode(kTicketOut, DevmodeWithPaper(DMPAPER_LEGAL));
      platform::testing::UseRealClock();
    });
    second.join();
    marksStayed = Present(u"AlwaysExport") && Present(u"ExportTicketLocation") && Present(u"ExportTicketOwner") &&
                  IsProcessingCalvet() && IsProcessingConvertDevmode();
  });
  const bool firstConverted = ConvertDevmode(kFirstOut, DevmodeWithPaper(DMPAPER_A4));
  platform::testing::SetModalHook(nullptr);
  ASSERT_TRUE(secondRan);
  EXPECT_FALSE(secondConverted);
  EXPECT_TRUE(marksStayed) << "the second conversion removed the first's marks";
  EXPECT_TRUE(firstConverted);
  EXPECT_EQ(ReadTicket(kFirstOut), "Printing/PaperSize=A4\nPrinting/Orientation=Portrait\n");
  EXPECT_EQ(ReadTicket(kTicketOut), "<none>");
  ExpectNoMarks();
}

struct FailedCopyRow {
  const char* name;
  int ordinal;
  int missing;  // 0 printer name, 1 ticket location, 2 library path
  const char16_t* message;
};

void PrintTo(const FailedCopyRow& row, std::ostream* os) { *os << row.name; }

class TicketFailedCopy : public TicketConversion, public ::testing::WithParamInterface<FailedCopyRow> {};

// A text that cannot be copied ends the call after its message: nothing is marked, no sheet opens
// and the caller's DEVMODE stays as it was.
TEST_P(TicketFailedCopy, EndsTheCallAfterTheMessage) {
  using Convert = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DEVMODEW*, LPCWSTR, DWORD);
  WriteTicket("Printing/ColorMode=Mono\n");
  HMODULE module = LoadLibraryW(qxtest::PrinterDriverFile(kTicketPrinter, u"drvpanel.dll").c_str());
  ASSERT_NE(module, nullptr);
  auto convert = reinterpret_cast<Convert>(GetProcAddress(module, MAKEINTRESOURCEA(GetParam().ordinal)));
  ASSERT_NE(convert, nullptr);
  std::vector<BYTE> devmode = qxtest::CurrentDevmode(kTicketPrinter);
  const std::vector<BYTE> given = devmode;
  const int missing = GetParam().missing;
  EXPECT_FALSE(convert(missing == 0 ? nullptr : kTicketPrinter, missing == 1 ? nullptr : kTicketIn,
                       reinterpret_cast<DEVMODEW*>(devmode.data()), missing == 2 ? nullptr : library_.c_str(), 2));
  FreeLibrary(module);
  const auto shown = platform::testing::UiCalls();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, "MessageBox");
  EXPECT_EQ(shown[0].title, u"ConvertDevmode");
  EXPECT_EQ(shown[0].text, GetParam().message);
  EXPECT_EQ(shown[0].flags & 0xF0u, UINT(MB_ICONERROR));  // the icon bits
  EXPECT_EQ(devmode, given);
  EXPECT_EQ(cfgpeer::Calls(), u"");
  ExpectNoMarks();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TicketFailedCopy,
    ::testing::Values(FailedCopyRow{"ticketPrinterName", 1, 0, u"Failed to copy printer name"},
                      FailedCopyRow{"ticketLocation", 1, 1, u"Failed to copy pTicketLocation name"},
                      FailedCopyRow{"ticketLibraryPath", 1, 2, u"Failed to copy DMC DLL Path name"},
                      FailedCopyRow{"devmodePrinterName", 2, 0, u"Failed to copy printer name"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
