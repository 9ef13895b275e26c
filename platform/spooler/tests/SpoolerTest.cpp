// The spooler on its own: printers, printer data with its size protocol and access rights, drivers,
// forms, ports and RAW documents spooled to files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/SpoolerDrivers.h"
#include "platform/Text.h"
#include "platform/Platform.h"
#include "platform/testing/AllocationFailure.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/TempMachine.h"

using platform::testing::TempMachine;

namespace {

// Creates the file at `path`, replacing any that exists, and writes `text` to it. The ASSERT_NE
// sits in a void helper, so a failed open returns from this helper only and the caller goes on.
void WriteTextFile(const std::u16string& path, const std::string& text) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  CloseHandle(f);
}

// Each test starts with "Test Driver" installed from the files in C:\src and the printer "Office"
// on LPT1: with the comment "Second floor". `machine_` holds the profile that BecomeRestricted and
// the connection tests replace.
class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDirectoryW(u"C:\\src", nullptr);
    // The driver's files must exist before AddDriver, because the driver record names them and the
    // tests later find them copied into the driver directory.
    for (const char16_t* f : {u"C:\\src\\core.dll", u"C:\\src\\coreui.dll", u"C:\\src\\model.gpd", u"C:\\src\\model.ini"}) {
      WriteTextFile(f, "x");
    }
    // A multi-string of dependent files. Each name ends in an explicit \0 and the literal adds the
    // final one, so the list ends with two nulls.
    WCHAR deps[] = u"C:\\src\\model.ini\0C:\\src\\coreui.dll\0";
    ASSERT_TRUE(AddDriver(u"Test Driver", deps, nullptr)) << GetLastError();
    PRINTER_INFO_2W p{};
    p.pPrinterName = const_cast<LPWSTR>(u"Office");
    p.pDriverName = const_cast<LPWSTR>(u"Test Driver");
    p.pPortName = const_cast<LPWSTR>(u"LPT1:");
    p.pComment = const_cast<LPWSTR>(u"Second floor");
    // AddPrinterW gives back an open handle, or nullptr with the reason in GetLastError. The
    // handle is not needed here, so it is closed at once.
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(h, nullptr) << GetLastError();
    ClosePrinter(h);
  }

  // A driver of the files in C:\src (installed from there).
  static bool AddDriver(const char16_t* name, LPWSTR dependentFiles, const char16_t* monitor) {
    // Only the name, the dependent files and the monitor vary between drivers. Every driver added
    // here lists the same core.dll, model.gpd and coreui.dll, and DriverNameRecordAndDriverRemoval
    // relies on that sharing.
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = const_cast<LPWSTR>(name);
    d.pDriverPath = const_cast<LPWSTR>(u"C:\\src\\core.dll");
    d.pDataFile = const_cast<LPWSTR>(u"C:\\src\\model.gpd");
    d.pConfigFile = const_cast<LPWSTR>(u"C:\\src\\coreui.dll");
    d.pDependentFiles = dependentFiles;
    d.pMonitorName = const_cast<LPWSTR>(monitor);
    // BOOL becomes bool, so callers can use it in ASSERT_TRUE without comparing to FALSE.
    return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)) != FALSE;
  }

  // The printer is opened as "office" while SetUp added "Office", so every test that uses this
  // helper also depends on case-blind matching of printer names. On failure it returns nullptr and
  // makes no further call, so GetLastError still holds the error from OpenPrinterW.
  HANDLE Open(ACCESS_MASK access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(u"office"), &h, &defaults)) return nullptr;
    return h;
  }

  // Copies the current profile, drops administrator rights and renames the user. The default
  // "Guest" is the name that OnlyAdministratorsChangeAPrinter later makes the printer's
  // administrator.
  void BecomeRestricted(const char16_t* name = u"Guest") {
    platform::MachineProfile p = machine_->Profile();
    p.isAdministrator = false;
    p.userName = name;
    machine_.SetProfile(p);
  }

  TempMachine machine_;
};

// The size protocol: a call with no buffer or too small a buffer returns ERROR_MORE_DATA and sets
// `needed` to the full size, and only a buffer of that size gets the data.
TEST_F(SpoolerTest, PrinterDataFollowsTheSizeProtocol) {
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  DWORD value = 0x01020304;
  ASSERT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"Count"), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
            ERROR_SUCCESS);
  DWORD type = 0, needed = 0;
  // A null buffer of size 0 reports the four bytes of a DWORD.
  EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"Count"), &type, nullptr, 0, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, 4u);
  BYTE small[3];
  // A buffer one byte short is refused the same way as no buffer at all.
  EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"Count"), &type, small, 3, &needed), ERROR_MORE_DATA);
  DWORD read = 0;
  EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"Count"), &type, reinterpret_cast<LPBYTE>(&read), 4, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(read, value);
  // A value that does not exist gives ERROR_FILE_NOT_FOUND instead of a size answer.
  EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"Missing"), &type, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);

  // Ex values live under their own keys and nest; the plain ones are PrinterDriverData's.
  const char16_t text[] = u"guid-text";
  // The backslash in the key path nests Inner under Root. sizeof(text) counts the terminator:
  // "guid-text" is 9 units plus the null, so 20 bytes, and that is what `needed` must report back.
  ASSERT_EQ(SetPrinterDataExW(h, u"Root\\Inner", u"Id", REG_SZ, (LPBYTE)text, sizeof(text)), ERROR_SUCCESS);
  EXPECT_EQ(GetPrinterDataExW(h, u"Root\\Inner", u"Id", &type, nullptr, 0, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, sizeof(text));
  // Reading "Count" through the Ex call under PrinterDriverData shows where the plain
  // SetPrinterDataW above stored it.
  EXPECT_EQ(GetPrinterDataExW(h, u"PrinterDriverData", u"Count", &type, reinterpret_cast<LPBYTE>(&read), 4, &needed),
            ERROR_SUCCESS);
  // A key path that climbs with ".." is not resolved above the printer's own keys; the value is
  // reported as not found.
  EXPECT_EQ(GetPrinterDataExW(h, u"..\\..", u"Name", &type, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);

  // `keys` holds 64 WCHARs, and sizeof(keys) passes its size in bytes (128), as the call expects.
  WCHAR keys[64];
  EXPECT_EQ(EnumPrinterKeyW(h, u"", nullptr, 0, &needed), ERROR_MORE_DATA);
  ASSERT_EQ(EnumPrinterKeyW(h, u"", keys, sizeof(keys), &needed), ERROR_SUCCESS);
  // AddPrinterW wrote the driver's name under DsSpooler.
  EXPECT_EQ(std::u16string(keys), u"DsSpooler");
  // The key list is a multi-string. "DsSpooler" takes 9 units plus its null, so the next name
  // starts at 10. "PrinterDriverData" takes 17 plus 1, so "Root" starts at 28.
  EXPECT_EQ(std::u16string(keys + 10), u"PrinterDriverData");
  EXPECT_EQ(std::u16string(keys + 28), u"Root");
  // Enumerating under "Root" lists only its direct subkey.
  EXPECT_EQ(EnumPrinterKeyW(h, u"Root", keys, sizeof(keys), &needed), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(keys), u"Inner");

  DWORD count = 0;
  EXPECT_EQ(EnumPrinterDataExW(h, u"Root\\Inner", nullptr, 0, &needed, &count), ERROR_MORE_DATA);
  std::vector<BYTE> buf(needed);
  // The buffer is exactly the size reported, which is enough for the value records and the name
  // and data they point to.
  ASSERT_EQ(EnumPrinterDataExW(h, u"Root\\Inner", buf.data(), needed, &needed, &count), ERROR_SUCCESS);
  ASSERT_EQ(count, 1u);
  // The records lie at the start of the buffer, and their pValueName and pData point further into
  // the same buffer, so `buf` must outlive these reads.
  auto* values = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buf.data());
  EXPECT_EQ(std::u16string(values[0].pValueName), u"Id");
  EXPECT_EQ(std::u16string(reinterpret_cast<WCHAR*>(values[0].pData)), u"guid-text");

  WCHAR name[32];
  DWORD nameBytes = 0, dataBytes = 0;
  // With both buffers empty this call succeeds and reports the sizes instead of returning
  // ERROR_MORE_DATA. `nameBytes` is 12: "Count" is 5 units plus the null, times 2 bytes.
  EXPECT_EQ(EnumPrinterDataW(h, 0, nullptr, 0, &nameBytes, &type, nullptr, 0, &dataBytes), ERROR_SUCCESS);
  EXPECT_EQ(nameBytes, 12u);
  EXPECT_EQ(EnumPrinterDataW(h, 0, name, sizeof(name), &nameBytes, &type, reinterpret_cast<LPBYTE>(&read), 4,
                             &dataBytes),
            ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Count");
  // Index 1 is past the end. The plain enumeration walks PrinterDriverData only, so the Id under
  // Root\Inner is not counted.
  EXPECT_EQ(EnumPrinterDataW(h, 1, name, sizeof(name), &nameBytes, &type, reinterpret_cast<LPBYTE>(&read), 4,
                             &dataBytes),
            ERROR_NO_MORE_ITEMS);

  // Deleting Root also removes Inner beneath it, along with the value there.
  EXPECT_EQ(DeletePrinterKeyW(h, u"Root"), ERROR_SUCCESS);
  EXPECT_EQ(GetPrinterDataExW(h, u"Root\\Inner", u"Id", &type, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(DeletePrinterDataW(h, const_cast<LPWSTR>(u"Count")), ERROR_SUCCESS);
  // A second delete of the same value reports it as gone.
  EXPECT_EQ(DeletePrinterDataW(h, const_cast<LPWSTR>(u"Count")), ERROR_FILE_NOT_FOUND);
  ClosePrinter(h);
}

// Rights are checked against the profile in force when the handle is opened.
TEST_F(SpoolerTest, OnlyAdministratorsChangeAPrinter) {
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  DWORD one = 1;
  // Before BecomeRestricted the profile may open the printer with full access, so the value can be
  // written.
  ASSERT_EQ(SetPrinterDataW(admin, const_cast<LPWSTR>(u"Shared"), REG_DWORD, (LPBYTE)&one, 4), ERROR_SUCCESS);
  ClosePrinter(admin);

  BecomeRestricted();
  // A restricted user asking for full access gets no handle at all, instead of a handle with fewer
  // rights.
  EXPECT_EQ(Open(PRINTER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // Use access is enough to read printer data.
  HANDLE user = Open(PRINTER_ACCESS_USE);
  ASSERT_NE(user, nullptr);
  DWORD read = 0, needed = 0, type = 0;
  EXPECT_EQ(GetPrinterDataW(user, const_cast<LPWSTR>(u"Shared"), &type, (LPBYTE)&read, 4, &needed), ERROR_SUCCESS);
  // The printer-data calls return their error directly, unlike SetPrinterW below, which reports it
  // through GetLastError.
  EXPECT_EQ(SetPrinterDataW(user, const_cast<LPWSTR>(u"Shared"), REG_DWORD, (LPBYTE)&one, 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DeletePrinterDataW(user, const_cast<LPWSTR>(u"Shared")), ERROR_ACCESS_DENIED);
  PRINTER_INFO_4W level4{nullptr, nullptr, 0};
  // Level 4 changes are refused on a use-only handle just like data writes.
  EXPECT_FALSE(SetPrinterW(user, 4, reinterpret_cast<LPBYTE>(&level4), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  ClosePrinter(user);

  // A user the printer names as its administrator may write its data (kept in the machine's
  // registry, which that user could not write directly).
  platform::testing::SetPrinterAdministrators(u"Office", {u"Guest"});
  // The profile is still the restricted Guest. Once the printer names Guest as its administrator,
  // a full-access open succeeds.
  HANDLE named = Open(PRINTER_ALL_ACCESS);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(SetPrinterDataW(named, const_cast<LPWSTR>(u"Shared"), REG_DWORD, (LPBYTE)&one, 4), ERROR_SUCCESS);
  ClosePrinter(named);
}

TEST_F(SpoolerTest, PrinterRecordsAndDriver) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DWORD needed = 0;
  // The BOOL-returning record calls report a short buffer as ERROR_INSUFFICIENT_BUFFER in
  // GetLastError, and `needed` receives the size.
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(p2->pPrinterName), u"Office");
  EXPECT_EQ(std::u16string(p2->pPortName), u"LPT1:");
  EXPECT_EQ(std::u16string(p2->pComment), u"Second floor");
  // SetUp named no print processor, and the printer reports WinPrint.
  EXPECT_EQ(std::u16string(p2->pPrintProcessor), u"WinPrint");

  // A null environment means this machine's own, whose files lie under w32x86\3.
  EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed));
  buf.assign(needed, 0);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, buf.data(), needed, &needed));
  auto* d3 = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  // The driver files are reported where the spooler copied them, not at C:\src where they were
  // installed from. The "3" folder follows cVersion.
  EXPECT_EQ(std::u16string(d3->pDriverPath), u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\core.dll");
  // pDependentFiles is a multi-string. Building a u16string from it stops at the first null, so
  // only the first entry, model.ini, is compared.
  EXPECT_EQ(std::u16string(d3->pDependentFiles), u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\model.ini");
  EXPECT_NE(GetFileAttributesW(d3->pDependentFiles), 0xFFFFFFFFu) << "the file was copied into the driver directory";
  WCHAR dir[MAX_PATH];
  // The driver directory is reported without the version folder. The buffer size is passed in
  // bytes.
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, (LPBYTE)dir, sizeof(dir), &needed));
  EXPECT_EQ(std::u16string(dir), u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86");
  ClosePrinter(h);

  DWORD count = 0;
  // The first call only learns the size; its result is not checked.
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  buf.assign(needed, 0);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), needed, &needed, &count));
  // Only the printer from SetUp exists.
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_4W*>(buf.data())->pPrinterName), u"Office");

  PRINTER_INFO_2W again{};
  // A name that differs from an existing one only in case counts as the same printer.
  again.pPrinterName = const_cast<LPWSTR>(u"OFFICE");
  again.pDriverName = const_cast<LPWSTR>(u"Test Driver");
  again.pPortName = const_cast<LPWSTR>(u"LPT1:");
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&again)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINTER_ALREADY_EXISTS));
  again.pPrinterName = const_cast<LPWSTR>(u"Other");
  // "Other" is a new name, so the refusal comes from the port that no monitor provides.
  again.pPortName = const_cast<LPWSTR>(u"NOWHERE:");
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&again)), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PORT));
  // `h` is reset first so the check cannot pass on a handle left from before. nullptr defaults are
  // allowed, and an unknown name fails with ERROR_INVALID_PRINTER_NAME.
  h = nullptr;
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"Nobody"), &h, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
}

// The printer's driver name kept as printer data DsSpooler\driverName, and a driver removed only
// when no printer uses it.
TEST_F(SpoolerTest, DriverNameRecordAndDriverRemoval) {
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  ASSERT_NE(h, nullptr);
  auto recorded = [&]() {
    WCHAR name[64] = {};
    DWORD type = 0, needed = 0;
    if (GetPrinterDataExW(h, u"DsSpooler", u"driverName", &type, reinterpret_cast<LPBYTE>(name), sizeof(name),
                          &needed) != ERROR_SUCCESS) {
      return std::u16string(u"<none>");
    }
    return std::u16string(name);
  };
  EXPECT_EQ(recorded(), u"Test Driver");
  // The driver cannot be removed while Office still uses it.
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(u"Test Driver")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINTER_DRIVER_IN_USE));
  // Other Driver lists only model.ini as a dependent file. Through AddDriver it also shares the
  // three main files with Test Driver.
  WCHAR deps[] = u"C:\\src\\model.ini\0";
  ASSERT_TRUE(AddDriver(u"Other Driver", deps, nullptr));
  DWORD needed = 0;
  // A read-modify-write: the full level 2 record is fetched and only the driver name changes, so
  // the port, comment and other fields are written back as they were.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDriverName = const_cast<LPWSTR>(u"Other Driver");
  ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0));
  // Changing the printer's driver rewrites the DsSpooler record too.
  EXPECT_EQ(recorded(), u"Other Driver");
  // The files of the driver directory: the plain call keeps them, the delete-files form removes
  // those no other driver lists, and refuses to remove all while another driver lists one.
  auto files = [&]() {
    // Lists which of the four files exist in the version 3 driver directory, in a fixed order,
    // each followed by a space. An empty string means none exist.
    std::string names;
    for (const char16_t* f : {u"core.dll", u"coreui.dll", u"model.gpd", u"model.ini"}) {
      std::u16string path = std::u16string(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\") + f;
      if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) names += platform::Utf16ToUtf8(f) + " ";
    }
    return names;
  };
  EXPECT_EQ(files(), "core.dll coreui.dll model.gpd model.ini ");
  // No printer uses Test Driver now, but deleting it with all its files is refused while another
  // driver lists those files.
  EXPECT_FALSE(DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(u"Test Driver"), DPD_DELETE_ALL_FILES, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINTER_DRIVER_IN_USE)) << "Other Driver lists the same files";
  // A flag value outside those the spooler accepts is refused before anything is deleted.
  EXPECT_FALSE(DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(u"Test Driver"), 0x100, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // The plain delete succeeds now that no printer uses the driver. Deleting it a second time finds
  // no such driver.
  EXPECT_TRUE(DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(u"Test Driver"))) << GetLastError();
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, const_cast<LPWSTR>(u"Test Driver")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));
  // The plain delete removed no files.
  EXPECT_EQ(files(), "core.dll coreui.dll model.gpd model.ini ");
  // Naming an environment other than the machine's own fails, even though a driver of that name is
  // installed.
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, const_cast<LPWSTR>(u"Windows NT Alpha"), const_cast<LPWSTR>(u"Other Driver")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ENVIRONMENT));
  // Spare Driver has no dependent files, so after it is added model.ini is listed by Other Driver
  // alone.
  ASSERT_TRUE(AddDriver(u"Spare Driver", nullptr, nullptr));  // lists core.dll, coreui.dll and model.gpd
  // Deleting Office leaves Other Driver unused. The handle is still closed at the end of the test.
  ASSERT_TRUE(DeletePrinter(h));
  // Unused-files mode removes model.ini, which only Other Driver listed, and keeps the three files
  // Spare Driver still lists.
  EXPECT_TRUE(DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(u"Other Driver"), DPD_DELETE_UNUSED_FILES, 0))
      << GetLastError();
  EXPECT_EQ(files(), "core.dll coreui.dll model.gpd ");
  // Spare Driver is the last one, so deleting it with all its files empties the directory.
  EXPECT_TRUE(DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(u"Spare Driver"), DPD_DELETE_ALL_FILES, 0))
      << GetLastError();
  EXPECT_EQ(files(), "");
  ClosePrinter(h);
}

// Every installed driver is listed, with or without a printer that uses it.
TEST_F(SpoolerTest, EnumeratedDriversFollowTheSizeProtocol) {
  // A second driver that no printer uses, with a monitor and no dependent files. It must still be
  // listed.
  ASSERT_TRUE(AddDriver(u"Spare Driver", nullptr, u"Spare Monitor"));

  DWORD needed = 0, count = 99;
  // The size query fails with ERROR_INSUFFICIENT_BUFFER and sets `count` to 0, overwriting the 99
  // put there first.
  EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(count, 0u);
  // Two level 3 records plus the strings they point to, stored after them in the same buffer, come
  // to more than two bare records.
  ASSERT_GT(needed, 2 * sizeof(DRIVER_INFO_3W));
  std::vector<BYTE> buf(needed);
  // One byte short still fails, and the size reported stays the same.
  EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, 3, buf.data(), needed - 1, &needed, &count));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(needed, buf.size());
  ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, 3, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 2u);
  auto* d3 = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
  // The order of drivers is not fixed, so the names are sorted before they are compared.
  std::vector<std::u16string> names{d3[0].pName, d3[1].pName};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Spare Driver", u"Test Driver"}));
  for (DWORD i = 0; i < count; ++i) {
    EXPECT_EQ(std::u16string(d3[i].pEnvironment), u"Windows NT x86");
    EXPECT_EQ(std::u16string(d3[i].pDataFile), u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\model.gpd");
    bool spare = std::u16string(d3[i].pName) == u"Spare Driver";
    // Test Driver's monitor reads as an empty string, not as null, so it can be turned into a
    // u16string.
    EXPECT_EQ(std::u16string(d3[i].pMonitorName), spare ? u"Spare Monitor" : u"");
    // Spare Driver's list is empty. For Test Driver only the first entry of the multi-string is
    // compared.
    EXPECT_EQ(std::u16string(d3[i].pDependentFiles),
              spare ? u"" : u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\model.ini");
  }

  // Levels 1 and 2 hold the same drivers in their smaller records.
  for (DWORD level : {1u, 2u}) {
    // The result of the size query is not checked. Only the second record's name is read, because
    // the order is not fixed.
    EnumPrinterDriversW(nullptr, nullptr, level, nullptr, 0, &needed, &count);
    buf.assign(needed, 0);
    ASSERT_TRUE(EnumPrinterDriversW(nullptr, nullptr, level, buf.data(), needed, &needed, &count)) << level;
    ASSERT_EQ(count, 2u);
    LPWSTR second = level == 1 ? reinterpret_cast<DRIVER_INFO_1W*>(buf.data())[1].pName
                               : reinterpret_cast<DRIVER_INFO_2W*>(buf.data())[1].pName;
    EXPECT_TRUE(std::u16string(second) == u"Spare Driver" || std::u16string(second) == u"Test Driver");
    if (level == 2) {
      // The level 2 record carries the version the driver was added with.
      EXPECT_EQ(reinterpret_cast<DRIVER_INFO_2W*>(buf.data())[1].cVersion, 3u);
    }
  }

  // The environment: the machine's own and "all" list the drivers, another environment has none.
  for (const char16_t* env : {u"windows nt x86", u"all", u""}) {
    // Environment names match without regard to case, and "all" and the empty string list the same
    // drivers as this machine's environment.
    EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(env), 1, nullptr, 0, &needed, &count);
    buf.assign(needed, 0);
    ASSERT_TRUE(EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(env), 1, buf.data(), needed, &needed, &count));
    EXPECT_EQ(count, 2u);
  }
  count = 99;
  // A known environment with no drivers succeeds with nothing needed and nothing counted. In
  // SpoolerStoreTest an unknown environment is refused instead.
  EXPECT_TRUE(EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(u"Windows x64"), 3, nullptr, 0, &needed, &count));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(count, 0u);

  // Level 4 is not offered, and a null count pointer is refused as an invalid parameter.
  EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, 4, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
  EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(SpoolerTest, PortsAndDatatypes) {
  HKEY key = nullptr;
  // A key under the Standard TCP/IP Port monitor's Ports key makes a port of that name appear in
  // the enumeration. The test creates no other ports.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports\\IP_10.0.0.5",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPortsW(nullptr, 2, buf.data(), needed, &needed, &count));
  auto* ports = reinterpret_cast<PORT_INFO_2W*>(buf.data());
  // Nine ports, with LPT1: first and the port from the registry last. The ports in between are not
  // checked.
  ASSERT_EQ(count, 9u);
  EXPECT_EQ(std::u16string(ports[0].pPortName), u"LPT1:");
  EXPECT_EQ(std::u16string(ports[8].pPortName), u"IP_10.0.0.5");
  EXPECT_EQ(std::u16string(ports[8].pMonitorName), u"Standard TCP/IP Port");

  // The print processor is named in lowercase, and RAW comes first among its datatypes.
  EnumPrintProcessorDatatypesW(nullptr, const_cast<LPWSTR>(u"winprint"), 1, nullptr, 0, &needed, &count);
  buf.assign(needed, 0);
  ASSERT_TRUE(EnumPrintProcessorDatatypesW(nullptr, const_cast<LPWSTR>(u"winprint"), 1, buf.data(), needed, &needed,
                                           &count));
  EXPECT_EQ(std::u16string(reinterpret_cast<DATATYPES_INFO_1W*>(buf.data())[0].pName), u"RAW");
  // An unknown print processor fails with its own error.
  EXPECT_FALSE(EnumPrintProcessorDatatypesW(nullptr, const_cast<LPWSTR>(u"nosuch"), 1, buf.data(), needed, &needed,
                                            &count));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTPROCESSOR));
}

// The print-processor folder of this machine, with WinPrint's file in it, for a restricted user too;
// another server or environment, another level and a short buffer are refused.
TEST_F(SpoolerTest, PrintProcessorDirectoryHoldsWinPrint) {
  // The directory is readable without administrator rights.
  BecomeRestricted();
  WCHAR dir[MAX_PATH] = {};
  DWORD needed = 0;
  EXPECT_FALSE(GetPrintProcessorDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  const std::u16string expected = u"C:\\WINDOWS\\system32\\spool\\prtprocs\\w32x86";
  // The size is in bytes and includes the terminator: the path is 41 units, plus 1, times 2, which
  // gives 84.
  EXPECT_EQ(needed, (expected.size() + 1) * 2);
  // A null server, an empty server and "\\qxhost" all name this machine. The connection tests also
  // reach this machine through that name.
  for (LPCWSTR server : {static_cast<LPCWSTR>(nullptr), u"", u"\\\\qxhost"}) {
    ASSERT_TRUE(GetPrintProcessorDirectoryW(const_cast<LPWSTR>(server), nullptr, 1, reinterpret_cast<LPBYTE>(dir),
                                            sizeof dir, &needed));
    EXPECT_EQ(std::u16string(dir), expected);
  }
  // The file is only opened for reading, to show it exists in the folder reported.
  HANDLE f = CreateFileW((expected + u"\\WINPRINT.DLL").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(f, INVALID_HANDLE_VALUE) << "WinPrint's file";
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  // Each case differs from the accepted call in one respect. A known environment other than the
  // machine's gives ERROR_INVALID_PARAMETER, and an unknown one gives ERROR_INVALID_ENVIRONMENT.
  struct Refused {
    LPCWSTR server, environment;
    DWORD level, error;
  } refused[] = {{u"\\\\elsewhere", nullptr, 1, ERROR_INVALID_NAME},
                 {nullptr, u"Windows x64", 1, ERROR_INVALID_PARAMETER},
                 {nullptr, u"Amiga", 1, ERROR_INVALID_ENVIRONMENT},
                 {nullptr, nullptr, 2, ERROR_INVALID_LEVEL}};
  for (const Refused& r : refused) {
    EXPECT_FALSE(GetPrintProcessorDirectoryW(const_cast<LPWSTR>(r.server), const_cast<LPWSTR>(r.environment), r.level,
                                             reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed));
    EXPECT_EQ(GetLastError(), r.error);
  }
}

TEST_F(SpoolerTest, FormsBuiltInAndUser) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  DWORD needed = 0, count = 0;
  EnumFormsW(h, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumFormsW(h, 1, buf.data(), needed, &needed, &count));
  auto* forms = reinterpret_cast<FORM_INFO_1W*>(buf.data());
  // The built-in forms fill positions 0 to 40.
  ASSERT_EQ(count, 41u);
  // Position n - 1 holds the form of DMPAPER n.
  EXPECT_EQ(std::u16string(forms[DMPAPER_LETTER - 1].pName), u"Letter");
  // Form sizes are in thousandths of a millimetre, so A4's 210 mm width is 210000.
  EXPECT_EQ(forms[DMPAPER_A4 - 1].Size.cx, 210000);
  EXPECT_EQ(forms[DMPAPER_A4 - 1].Flags, DWORD(FORM_BUILTIN));

  // 203200 by 762000 is 8 by 30 inches at 25.4 mm per inch. The printable area covers the whole
  // form.
  FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(u"Banner 8x30"), {203200, 762000}, {0, 0, 203200, 762000}};
  ASSERT_TRUE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form)));
  // Adding a form a second time fails with ERROR_FILE_EXISTS.
  EXPECT_FALSE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&form)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  // The width shrinks to 100000 while the printable area's right edge stays at 203200, past the
  // form.
  form.Size.cx = 100000;
  EXPECT_FALSE(SetFormW(h, const_cast<LPWSTR>(u"Banner 8x30"), 1, reinterpret_cast<LPBYTE>(&form)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FORM_SIZE)) << "the printable area lies outside the form";
  form.ImageableArea.right = 100000;
  // With the printable area back inside, the change succeeds, even though the name is given in
  // lowercase.
  EXPECT_TRUE(SetFormW(h, const_cast<LPWSTR>(u"banner 8x30"), 1, reinterpret_cast<LPBYTE>(&form)));
  // The size query may succeed or fail with a short buffer; either way `needed` is set.
  ASSERT_TRUE(EnumFormsW(h, 1, nullptr, 0, &needed, &count) || GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  buf.assign(needed, 0);
  ASSERT_TRUE(EnumFormsW(h, 1, buf.data(), needed, &needed, &count));
  forms = reinterpret_cast<FORM_INFO_1W*>(buf.data());
  // The user form comes after the 41 built-in ones, with its changed width.
  ASSERT_EQ(count, 42u);
  EXPECT_EQ(forms[41].Flags, DWORD(FORM_USER));
  EXPECT_EQ(forms[41].Size.cx, 100000);

  // Built-in forms cannot be deleted.
  EXPECT_FALSE(DeleteFormW(h, const_cast<LPWSTR>(u"A4")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // The profile changes after the handle was opened, and the delete is still refused. Rights are
  // checked against the user at the time of the call.
  BecomeRestricted();
  EXPECT_FALSE(DeleteFormW(h, const_cast<LPWSTR>(u"Banner 8x30")));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  ClosePrinter(h);
}

TEST_F(SpoolerTest, RawDocumentWrittenInManyCallsIsSpooledWhole) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  // An empty list needs no buffer: the enumeration succeeds with nothing needed.
  DWORD none = 99, noneCount = 99;
  // An empty job list needs no buffer: the call succeeds with 0 needed and 0 listed.
  EXPECT_TRUE(EnumJobsW(h, 0, 10, 1, nullptr, 0, &none, &noneCount)) << GetLastError();
  EXPECT_EQ(none, 0u);
  EXPECT_EQ(noneCount, 0u);
  DWORD written = 0;
  // Writing before a document is started fails with ERROR_SPL_NO_STARTDOC.
  EXPECT_FALSE(WritePrinter(h, const_cast<char*>("x"), 1, &written));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SPL_NO_STARTDOC));
  DOC_INFO_1W bad{const_cast<LPWSTR>(u"Doc"), nullptr, const_cast<LPWSTR>(u"XPS_PASS")};
  // A datatype other than RAW is refused. StartDocPrinterW reports the failure as job id 0.
  EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&bad)), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATATYPE));

  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Report"), nullptr, const_cast<LPWSTR>(u"RAW")};
  DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u) << GetLastError();
  std::string expected;
  // Chunk lengths follow i * 37 % 1500, from 0 bytes at i = 0 to 1517 % 1500 = 17 at i = 41. Each
  // chunk also ends in a fixed sequence that starts with the escape byte, so control bytes must
  // pass through unchanged.
  for (int i = 0; i < 200; ++i) {
    std::string chunk(static_cast<size_t>(i * 37 % 1500), static_cast<char>('A' + i % 26));
    chunk += "\x1b%-12345X";
    ASSERT_TRUE(WritePrinter(h, chunk.data(), static_cast<DWORD>(chunk.size()), &written));
    // Each write reports the whole chunk as written.
    EXPECT_EQ(written, chunk.size());
    expected += chunk;
  }
  ASSERT_TRUE(EndDocPrinter(h));
  // The spool file must hold the 200 chunks joined in order.
  EXPECT_EQ(platform::testing::ReadSpoolFile(job), expected);

  DWORD needed = 0;
  GetJobW(h, job, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetJobW(h, job, 2, buf.data(), needed, &needed));
  auto* info = reinterpret_cast<JOB_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(info->pDocument), u"Report");
  EXPECT_EQ(std::u16string(info->pDatatype), u"RAW");
  // The job's size is the total of all bytes written.
  EXPECT_EQ(info->Size, expected.size());
  EXPECT_EQ(info->Status, DWORD(JOB_STATUS_COMPLETE));

  // A second job ended with no data still gets a larger id.
  DWORD second = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_TRUE(EndDocPrinter(h));
  EXPECT_GT(second, job);
  DWORD count = 0;
  EnumJobsW(h, 0, 10, 1, nullptr, 0, &needed, &count);
  buf.assign(needed, 0);
  ASSERT_TRUE(EnumJobsW(h, 0, 10, 1, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 2u);
  // Positions count from 1, so the second job is at 2.
  EXPECT_EQ(reinterpret_cast<JOB_INFO_1W*>(buf.data())[1].Position, 2u);
  EXPECT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_DELETE));
  // The buffer from the two-job listing is large enough for the shorter list.
  ASSERT_TRUE(EnumJobsW(h, 0, 10, 1, buf.data(), needed, &needed, &count));
  EXPECT_EQ(count, 1u);
  ClosePrinter(h);
}

// The test hook that cuts a printer's job data short: the bytes up to the cut reach the spool
// file, the write that passes it reports what it wrote and fails, later writes fail, another
// printer is untouched, and the guard's end lifts the cut.
TEST_F(SpoolerTest, CutPrinterWritesStopsJobDataAtTheCut) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  ASSERT_NE(h, nullptr);
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"Cut"), nullptr, const_cast<LPWSTR>(u"RAW")};
  DWORD written = 99, job = 0;
  {
    // The guard names the printer in another case than the handle was opened with, cuts its data
    // after 5 bytes and fails writes with ERROR_NOT_READY. The cut lasts until the block ends.
    platform::testing::CutPrinterWrites cut(u"OFFICE", 5, ERROR_NOT_READY);
    job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u);
    // 3 bytes stay under the cut of 5.
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>("abc"), 3, &written));
    EXPECT_EQ(written, 3u);
    // 3 + 2 reaches the cut, so 2 of the 4 bytes are written, and the call fails with the guard's
    // error.
    EXPECT_FALSE(WritePrinter(h, const_cast<char*>("defg"), 4, &written));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
    EXPECT_EQ(written, 2u);
    // Past the cut nothing is written.
    EXPECT_FALSE(WritePrinter(h, const_cast<char*>("h"), 1, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>(""), 0, &written)) << "nothing to write passes no cut";
    // The result is not checked while the cut is in force.
    EndDocPrinter(h);
  }
  // The spool file keeps exactly the bytes before the cut.
  EXPECT_EQ(platform::testing::ReadSpoolFile(job), "abcde");
  // With the guard gone, the same handle writes whole again.
  job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  EXPECT_TRUE(WritePrinter(h, const_cast<char*>("whole"), 5, &written));
  EXPECT_EQ(written, 5u);
  EndDocPrinter(h);
  EXPECT_EQ(platform::testing::ReadSpoolFile(job), "whole");
  {
    // A cut at 0 bytes on another printer's name leaves Office's writes alone.
    platform::testing::CutPrinterWrites other(u"Elsewhere", 0, ERROR_NOT_READY);
    job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>("kept"), 4, &written));
    EndDocPrinter(h);
  }
  ClosePrinter(h);
}

}  // namespace

namespace {

// A job record written while memory runs out is either written whole or not at all, and the call
// that could not write it fails as out of memory.
TEST_F(SpoolerTest, JobRecordIsNeverCutWhenMemoryRunsOut) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  // Short texts: once the record's text has failed to grow, nothing else of the call needs memory,
  // so a record cut at that point would be written and the call reported as done.
  std::u16string name = u"Report";
  // `doc` points into `name`, which must stay alive while jobs are started.
  DOC_INFO_1W doc{name.data(), nullptr, const_cast<LPWSTR>(u"RAW")};
  // Reads a job's record file, named after its id padded to five digits: job 7 is FP00007.SHD. The
  // file is read in 1 KiB pieces. An unreadable file gives an empty text, which the field checks
  // then report.
  auto record = [](DWORD job) {
    char file[64];
    std::snprintf(file, sizeof file, "C:\\WINDOWS\\system32\\spool\\PRINTERS\\FP%05u.SHD", unsigned(job));
    std::u16string path(file, file + std::strlen(file));
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string text;
    char buffer[1024];
    DWORD got = 0;
    while (f != INVALID_HANDLE_VALUE && ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    return text;
  };
  bool succeeded = false;
  // The allowance grows by one each round until AbortPrinter gets through, giving up after 5000
  // rounds. Each round starts a fresh job outside the failure window, so only AbortPrinter's
  // allocations are limited.
  for (size_t allowed = 0; allowed < 5000 && !succeeded; ++allowed) {
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u) << GetLastError();
    BOOL ok;
    DWORD error;
    {
      // The guard lets `allowed` allocations pass and fails the ones after. The error is read
      // inside its scope, before any other call can change it, and the record is read after the
      // guard has ended.
      platform::testing::FailAllocationsAfter fail(allowed);
      ok = AbortPrinter(h);
      error = GetLastError();
    }
    std::string text = record(job);
    // Every field must be present whether the call failed or not, so a record is never cut part
    // way through its text.
    for (const char* field : {"JobId=", "Printer=Office\n", "Document=Report\n", "Port=LPT1:\n", "Submitted="})
      ASSERT_NE(text.find(field), std::string::npos) << field << " missing after " << allowed << " allocations:\n" << text;
    if (ok) {
      succeeded = true;
      // Once the call succeeds, the record carries the deleted status.
      EXPECT_NE(text.find("Status=" + std::to_string(JOB_STATUS_DELETED) + "\n"), std::string::npos) << text;
    } else {
      // The record kept is the one written when the job started.
      ASSERT_EQ(error, DWORD(ERROR_NOT_ENOUGH_MEMORY)) << "after " << allowed << " allocations";
      // A failed call leaves the record with the status it had when the job started.
      ASSERT_NE(text.find("Status=" + std::to_string(JOB_STATUS_SPOOLING) + "\n"), std::string::npos) << text;
    }
  }
  // Some allowance under 5000 must let the call through.
  EXPECT_TRUE(succeeded);
  ClosePrinter(h);
}

}  // namespace

namespace {

// Listing the jobs while memory runs out fails as out of memory; it never ends the process.
TEST_F(SpoolerTest, JobListFailsCleanlyWhenMemoryRunsOut) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  std::u16string name = u"Listed";
  DOC_INFO_1W doc{name.data(), nullptr, const_cast<LPWSTR>(u"RAW")};
  // The job is left spooling so that the list has exactly one entry.
  DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u) << GetLastError();
  bool listed = false;
  for (size_t allowed = 0; allowed < 5000 && !listed; ++allowed) {
    // A fresh 4096-byte buffer holds one level 1 record, so a lack of memory is the only way the
    // call can fail.
    std::vector<BYTE> buffer(4096);
    DWORD needed = 0, returned = 0;
    BOOL ok;
    DWORD error;
    {
      platform::testing::FailAllocationsAfter fail(allowed);
      // Only the enumeration runs inside the failure window.
      ok = EnumJobsW(h, 0, 10, 1, buffer.data(), DWORD(buffer.size()), &needed, &returned);
      error = GetLastError();
    }
    if (ok) {
      listed = true;
      ASSERT_EQ(returned, 1u);
      EXPECT_EQ(reinterpret_cast<JOB_INFO_1W*>(buffer.data())->JobId, job);
    } else {
      // Every failure must be reported as lack of memory.
      ASSERT_EQ(error, DWORD(ERROR_NOT_ENOUGH_MEMORY)) << "after " << allowed << " allocations";
    }
  }
  EXPECT_TRUE(listed);
  // Ends the job that was left spooling.
  AbortPrinter(h);
  ClosePrinter(h);
}

// Printer connections of a user to a shared printer of this machine.
class PrinterConnectionTest : public SpoolerTest {
 protected:
  // Shares Office as "OfficeShare" by a read-modify-write of its level 2 record. `server_` is this
  // machine's name behind two backslashes, as connection names use it.
  void SetUp() override {
    SpoolerTest::SetUp();
    server_ = u"\\\\" + machine_->Profile().computerName;
    HANDLE h = Open(PRINTER_ALL_ACCESS);
    ASSERT_NE(h, nullptr);
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, info.data(), needed, &needed));
    auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    p2->pShareName = const_cast<LPWSTR>(u"OfficeShare");
    p2->Attributes |= PRINTER_ATTRIBUTE_SHARED;
    ASSERT_TRUE(SetPrinterW(h, 2, info.data(), 0));
    ClosePrinter(h);
  }
  // Level 4 of the printers listed with these flags: name, server and attributes of each.
  struct Listed {
    std::u16string name, server;
    DWORD attributes;
  };
  // Gives the level 4 records of the printers these flags list. A failed call and an empty list
  // both give an empty vector.
  static std::vector<Listed> List(DWORD flags) {
    DWORD needed = 0, count = 0;
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed);
    if (!EnumPrintersW(flags, nullptr, 4, buf.data(), needed, &needed, &count)) return {};
    std::vector<Listed> out;
    for (DWORD i = 0; i < count; ++i) {
      const auto& p4 = reinterpret_cast<PRINTER_INFO_4W*>(buf.data())[i];
      out.push_back({p4.pPrinterName, p4.pServerName ? p4.pServerName : u"<none>", p4.Attributes});
    }
    return out;
  }
  std::u16string server_;
};

struct ConnectionNameCase {
  const char* name;
  const char16_t* target;  // behind the server's name, or the whole name when it starts with a backslash
  // Whether AddPrinterConnectionW should succeed for this target.
  bool made;
};

class ConnectionNameTest : public PrinterConnectionTest, public ::testing::WithParamInterface<ConnectionNameCase> {};

TEST_P(ConnectionNameTest, ReachesOnlyASharedPrinterOfThisMachine) {
  const ConnectionNameCase& c = GetParam();
  // A shared printer on another computer, and a local printer that is not shared, are set up so
  // that neither can be reached through this machine's name.
  ASSERT_TRUE(platform::testing::AddRemoteSharedPrinter(u"\\\\office\\zx410", u"Test Driver"));
  HANDLE h = nullptr;
  PRINTER_INFO_2W hidden{};
  hidden.pPrinterName = const_cast<LPWSTR>(u"Hidden");
  hidden.pDriverName = const_cast<LPWSTR>(u"Test Driver");
  hidden.pPortName = const_cast<LPWSTR>(u"LPT2:");
  ASSERT_NE(h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&hidden)), nullptr);
  ClosePrinter(h);
  // A target that starts with a backslash, or is empty, is used as it stands. Otherwise it is put
  // behind this machine's name: for the computer HOST, "OfficeShare" becomes "\\HOST\OfficeShare".
  std::u16string name = c.target[0] == u'\\' || !c.target[0] ? c.target : server_ + u"\\" + c.target;
  EXPECT_EQ(AddPrinterConnectionW(name.data()) != FALSE, c.made);
  std::vector<Listed> listed = List(PRINTER_ENUM_CONNECTIONS);
  if (c.made) {
    ASSERT_EQ(listed.size(), 1u);
    // A connection made by share name or by printer name is listed under the printer's name on
    // this server.
    EXPECT_EQ(listed[0].name, server_ + u"\\Office");
  } else {
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
    EXPECT_TRUE(listed.empty());
  }
}

// Only a shared printer of this machine, named by its share or printer name behind the server,
// makes a connection. A single backslash or an empty name does not count as a server path.
INSTANTIATE_TEST_SUITE_P(
    Names, ConnectionNameTest,
    ::testing::Values(ConnectionNameCase{"ByShareName", u"OfficeShare", true},
                      ConnectionNameCase{"ByPrinterName", u"office", true},
                      ConnectionNameCase{"ServerInOtherCase", u"\\\\qxhost\\Office", true},
                      ConnectionNameCase{"NotShared", u"Hidden", false},
                      ConnectionNameCase{"Unknown", u"Nobody", false},
                      ConnectionNameCase{"OtherComputer", u"\\\\office\\zx410", false},
                      ConnectionNameCase{"WithoutServer", u"\\Office", false},
                      ConnectionNameCase{"LocalName", u"", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrinterConnectionTest, KeptPerUserAndListedAsTheServersPrinter) {
  std::u16string byShare = server_ + u"\\OfficeShare", byName = server_ + u"\\Office";
  ASSERT_TRUE(AddPrinterConnectionW(byShare.data())) << GetLastError();
  // A second connection to the same printer under its other name succeeds without adding a second
  // entry.
  EXPECT_TRUE(AddPrinterConnectionW(byName.data())) << "made before";
  std::vector<Listed> connections = List(PRINTER_ENUM_CONNECTIONS);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].name, byName);
  EXPECT_EQ(connections[0].server, server_);
  const DWORD kinds = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_SHARED;
  // A connection is marked as network and shared, not local.
  EXPECT_EQ(connections[0].attributes & kinds, DWORD(PRINTER_ATTRIBUTE_NETWORK | PRINTER_ATTRIBUTE_SHARED));
  // The local printer comes first, without a server, and the connection after it.
  std::vector<Listed> both = List(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].name, u"Office");
  EXPECT_EQ(both[0].server, u"<none>");
  EXPECT_TRUE(both[0].attributes & PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_EQ(both[1].name, byName);
  // A connection to another computer's printer is listed with the server that computer is.
  ASSERT_TRUE(platform::testing::AddRemoteSharedPrinter(u"\\\\office\\zx410", u"Test Driver"));
  NETRESOURCEW resource{};
  resource.dwType = RESOURCETYPE_PRINT;
  resource.lpRemoteName = const_cast<LPWSTR>(u"\\\\office\\zx410");
  // A print connection made through WNetAddConnection3W shows up among the printer connections,
  // listed with the remote server.
  ASSERT_EQ(WNetAddConnection3W(nullptr, &resource, nullptr, nullptr, 0), DWORD(NO_ERROR));
  connections = List(PRINTER_ENUM_CONNECTIONS);
  ASSERT_EQ(connections.size(), 2u);
  auto remote = std::find_if(connections.begin(), connections.end(),
                             [](const Listed& l) { return l.server == u"\\\\office"; });
  ASSERT_NE(remote, connections.end());
  EXPECT_EQ(remote->name, u"\\\\office\\zx410");
  // It is removed again so that the per-user checks below see only the connection to Office.
  EXPECT_TRUE(DeletePrinterConnectionW(resource.lpRemoteName));

  // Another user of the machine has connections of their own.
  platform::MachineProfile first = machine_->Profile(), other = first;
  other.userName = u"Other";
  other.userSid = u"S-1-5-21-1-2-3-1010";
  machine_.SetProfile(other);
  EXPECT_TRUE(List(PRINTER_ENUM_CONNECTIONS).empty());
  // One user cannot delete another user's connection; the name is unknown to them.
  EXPECT_FALSE(DeletePrinterConnectionW(byName.data()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  machine_.SetProfile(first);

  // A connection made by share name can be deleted by that name, though it is listed by printer
  // name. After that, deleting by printer name finds nothing.
  EXPECT_TRUE(DeletePrinterConnectionW(byShare.data())) << GetLastError();
  EXPECT_TRUE(List(PRINTER_ENUM_CONNECTIONS).empty());
  EXPECT_FALSE(DeletePrinterConnectionW(byName.data()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(PrinterConnectionTest, HandleReportsTheServerAndMayOnlyUseThePrinter) {
  std::u16string name = server_ + u"\\OfficeShare";
  // Not even a machine administrator administers a printer through a connection.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  // Full access through a connection is refused even for a profile that may administer the printer
  // locally.
  EXPECT_FALSE(OpenPrinterW(name.data(), &h, &all));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // With no defaults the connection opens for use only.
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr)) << GetLastError();
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  const auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  // Through a connection the record carries the server's name, and the printer's name includes it.
  ASSERT_NE(p2->pServerName, nullptr);
  EXPECT_EQ(std::u16string(p2->pServerName), server_);
  EXPECT_EQ(std::u16string(p2->pPrinterName), server_ + u"\\Office");
  EXPECT_EQ(std::u16string(p2->pShareName), u"OfficeShare");
  EXPECT_EQ(std::u16string(p2->pDriverName), u"Test Driver");
  // Through a connection the printer reads as a network printer and not as a local one.
  EXPECT_EQ(p2->Attributes & (PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_NETWORK), DWORD(PRINTER_ATTRIBUTE_NETWORK));
  GetPrinterW(h, 4, nullptr, 0, &needed);
  buf.assign(needed, 0);
  ASSERT_TRUE(GetPrinterW(h, 4, buf.data(), needed, &needed));
  const auto* p4 = reinterpret_cast<PRINTER_INFO_4W*>(buf.data());
  ASSERT_NE(p4->pServerName, nullptr);
  EXPECT_EQ(std::u16string(p4->pServerName), server_);
  EXPECT_EQ(p4->Attributes & PRINTER_ATTRIBUTE_LOCAL, 0u);

  // The server's printer data and driver, read through the connection; no change through it.
  HANDLE local = Open(PRINTER_ALL_ACCESS);
  // The value is written through a local full-access handle, then read back through the
  // connection.
  DWORD value = 7, read = 0, type = 0;
  ASSERT_EQ(SetPrinterDataW(local, const_cast<LPWSTR>(u"Published"), REG_DWORD, (LPBYTE)&value, 4), ERROR_SUCCESS);
  ClosePrinter(local);
  EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"Published"), &type, (LPBYTE)&read, 4, &needed), ERROR_SUCCESS);
  EXPECT_EQ(read, 7u);
  // Writing through the connection is refused, even though reading works.
  EXPECT_EQ(SetPrinterDataW(h, const_cast<LPWSTR>(u"Published"), REG_DWORD, (LPBYTE)&value, 4), ERROR_ACCESS_DENIED);
  GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed);
  buf.assign(needed, 0);
  // The connection reports the server's driver.
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 2, buf.data(), needed, &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<DRIVER_INFO_2W*>(buf.data())->pName), u"Test Driver");
  ClosePrinter(h);
}

}  // namespace
