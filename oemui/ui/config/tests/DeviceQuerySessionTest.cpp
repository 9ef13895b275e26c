// The device query session against the status components' peers: which stored values are asked and
// how (batches, console localization, the memory retry, the device's address), how answers are
// decoded into the QXBIDIInfo store, the session's states, DevSetUpdate and the printer-data cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "CDeviceQuery.h"
#include "CHelperXmlRules.h"
#include "DeviceQueryPeerScript.h"
#include "DeviceValueOids.h"
#include "PrinterFixture.h"
#include "StatusComponentIds.h"
#include "platform/Platform.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

namespace {

using qxpeerscript::PeerCalls;
using qxpeerscript::PeerRow;

// The OID text of a value of the maker's device subtree, from its arcs after the prefix.
std::u16string MakerSubtreeOid(const std::u16string& suffix) { return kMakerOidPrefixText + suffix; }

// MakerSubtreeOid only concatenates, so each suffix carries its own leading dot.
const std::u16string kSessionModelOid = MakerSubtreeOid(u".1.3.2.0");
const std::u16string kSessionSerialOid = MakerSubtreeOid(u".1.3.3.0");
const std::u16string kSessionConsoleOid = u"1.3.6.1.2.1.43.5.1.1.10.1";
// The scalar hrMemorySize OID. The memory retry asks the same arcs without the trailing ".0".
const std::u16string kSessionMemoryOid = u"1.3.6.1.2.1.25.2.2.0";

// Decimal digits are ASCII, so widening each char to char16_t gives the same text.
std::u16string SessionNumberText(int n) {
  std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

// prtInput... of input n: its column of the input table.
std::u16string InputTableOid(int column, int n) { return u"1.3.6.1.2.1.43.8.2.1." + SessionNumberText(column) + u".1." + SessionNumberText(n); }

// Joins with commas and no trailing comma, as the peer writes a Get's OIDs. An empty list gives an
// empty text.
std::u16string JoinedOids(const std::vector<std::u16string>& oids) {
  std::u16string text;
  for (const auto& oid : oids) text += (text.empty() ? u"" : u",") + oid;
  return text;
}

// What a value of the store holds: its type (REG_NONE when missing) and bytes.
struct SessionStoredBytes {
  // REG_NONE by default, so a missing value compares unequal to any type actually stored.
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

// UTF-16LE with the terminating zero unit, which is the byte layout of a REG_SZ value when it is
// read back. For example, "AB" gives 41 00 42 00 00 00, and an empty text gives two zero bytes.
std::vector<BYTE> SessionTextBytes(const std::u16string& text) {
  std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = BYTE(text[i] & 0xFF);
    bytes[2 * i + 1] = BYTE(text[i] >> 8);
  }
  return bytes;
}

// Little-endian, as a REG_DWORD reads back: 65536 gives {0,0,1,0} and 500 gives {0xF4,1,0,0}.
std::vector<BYTE> SessionNumberBytes(DWORD value) {
  return {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
}

class DeviceQuerySessionTest : public ::testing::Test {
 protected:
  // Installs the printer, names it in the query and opens it. open_ records the outcome of Open,
  // so TearDown closes only an open that succeeded.
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Printer", qxtest::PrinterModel::InkJet, &why)) << why;
    lstrcpynW(query_.m_printerName, u"Printer", 256);
    ASSERT_TRUE(open_ = query_.Open());
  }
  void TearDown() override {
    if (open_) query_.Close();
  }
  // The status server and the device-query classes, registered as an earlier installation left them.
  void RegisterPeers() {
    // devquery.dll and statsrv.dll are both installed into and registered from the same folder.
    // Any failure stops the test before a session runs.
    for (const char16_t* module : {u"devquery.dll", u"statsrv.dll"}) {
      ASSERT_TRUE(platform::testing::InstallBuiltModule(module, u"C:\\peers"));
      ASSERT_TRUE(query_.RegisterDll((u"C:\\peers\\" + std::u16string(module)).c_str()));
    }
  }
  // Copies the current profile and changes only the major version. The tests pass 6 to take the
  // table path; without this call a session takes the helper-list path.
  void SetMajorVersion(DWORD major) {
    platform::MachineProfile p = machine_->Profile();
    p.dwMajorVersion = major;
    machine_.SetProfile(p);
  }
  // Gives the printer its user-store GUID. Every store read and write below depends on it, and
  // NoUserStoreNoWrite shows that without it nothing is written.
  void UserStore() { query_.EnsureUserStoreGuid(u"Printer"); }
  // Builds the store path from the GUID kept in the printer data. The size passed is two bytes
  // short of the buffer, so the last WCHAR stays zero and the text stays terminated even when the
  // value fills the buffer.
  std::u16string StorePath() {
    WCHAR guid[260] = {};
    DWORD type = 0, needed = 0;
    GetPrinterDataExW(query_.m_hPrinter, u"QXPresetRoot", u"QXRestrictedUserGuid", &type,
                      reinterpret_cast<LPBYTE>(guid), sizeof guid - 2, &needed);
    return std::u16string(u"Software\\Corvane\\") + guid + u"\\QXBIDIInfo";
  }
  // Reads in two steps: the size first with a null buffer, then the bytes. A missing key or a
  // missing value gives REG_NONE and no bytes.
  SessionStoredBytes Stored(const char16_t* name) {
    SessionStoredBytes s;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, StorePath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &s.type, nullptr, &size) == ERROR_SUCCESS) {
      s.bytes.resize(size);
      RegQueryValueExW(key, name, nullptr, &s.type, s.bytes.data(), &size);
    } else {
      s.type = REG_NONE;
    }
    RegCloseKey(key);
    return s;
  }
  // A name without a key is read with GetPrinterDataW, which reads under PrinterDriverData. Either
  // read fills at most four bytes.
  DWORD PrinterNumber(const char16_t* name, const char16_t* key = nullptr) {
    // 0xDEAD marks a read that did not fill the value, so it cannot be mistaken for a stored 0.
    DWORD value = 0xDEAD, type = 0, needed = 0;
    if (key) {
      GetPrinterDataExW(query_.m_hPrinter, key, name, &type, reinterpret_cast<LPBYTE>(&value), 4, &needed);
    } else {
      GetPrinterDataW(query_.m_hPrinter, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&value), 4,
                      &needed);
    }
    return value;
  }
  void SetPrinterNumber(const char16_t* name, DWORD value) {
    ASSERT_EQ(DWORD(ERROR_SUCCESS), SetPrinterDataW(query_.m_hPrinter, const_cast<LPWSTR>(name), REG_DWORD,
                                                    reinterpret_cast<LPBYTE>(&value), 4));
  }
  // Stored as REG_SZ, with the terminating zero unit counted in the size.
  void SetPrinterText(const char16_t* name, const std::u16string& text) {
    std::vector<BYTE> bytes = SessionTextBytes(text);
    ASSERT_EQ(DWORD(ERROR_SUCCESS), SetPrinterDataW(query_.m_hPrinter, const_cast<LPWSTR>(name), REG_SZ,
                                                    bytes.data(), DWORD(bytes.size())));
  }
  // Asks for the size first. A zero size or a failed second read gives an empty result with type
  // REG_NONE, which the tests read as "not there".
  SessionStoredBytes PrinterValue(const char16_t* key, const char16_t* name) {
    SessionStoredBytes s;
    DWORD needed = 0;
    GetPrinterDataExW(query_.m_hPrinter, key, name, &s.type, nullptr, 0, &needed);
    s.bytes.resize(needed);
    if (!needed || GetPrinterDataExW(query_.m_hPrinter, key, name, &s.type, s.bytes.data(), needed, &needed) !=
                       ERROR_SUCCESS) {
      return {};
    }
    return s;
  }
  // A helper XML whose device-value list names these values and OIDs.
  void LoadHelperList(const std::vector<std::pair<std::string, std::u16string>>& rows) {
    // The OIDs are ASCII, so narrowing them char by char keeps them whole. Each row becomes a
    // pmldata entry with a pmlname and an oidvalue under PmlOIDs.
    std::string xml = "<device><software><component><name>Tarvo</name><helper><features/><macros/><PmlOIDs>";
    for (const auto& [name, oid] : rows) {
      xml += "<pmldata><pmlname>" + name + "</pmlname><oidvalue>" + std::string(oid.begin(), oid.end()) +
             "</oidvalue></pmldata>";
    }
    xml += "</PmlOIDs></helper></component></software></device>";
    HANDLE f = CreateFileW(u"C:\\pmloids.xml", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    DWORD written = 0;
    WriteFile(f, xml.data(), DWORD(xml.size()), &written, nullptr);
    CloseHandle(f);
    // rules_ is declared before query_, so it is destroyed after query_ and the pointer stays
    // valid for the query's whole life.
    ASSERT_EQ(1, rules_.Load(u"C:\\pmloids.xml"));
    query_.m_rules = &rules_;
  }

  platform::testing::TempMachine machine_;
  CHelperXmlRules rules_;
  CDeviceQuery query_;
  bool open_ = false;
};

// Pins kDeviceOidTable in three passes: a few rows checked on their own, then the whole expected
// table rebuilt family by family and compared in order, then uniqueness and arc-count bounds.
TEST_F(DeviceQuerySessionTest, TheTableNamesEveryValueOnce) {
  // A few rows of each kind, whole: the maker's subtree after its prefix, the standard MIBs as given.
  EXPECT_EQ(kSessionModelOid, CDeviceQuery::OidText(kDeviceOidTable[0]));
  EXPECT_EQ(std::u16string(u"MODEL_NAME"), kDeviceOidTable[0].name);
  EXPECT_EQ(17u, kDeviceOidTable[0].arcCount);
  EXPECT_EQ(u"1.3.6.1.2.1.43.13.4.1.9.1.2", CDeviceQuery::OidText(kDeviceOidTable[2]));
  EXPECT_EQ(MakerSubtreeOid(u".1.4.5.3.6.6.0"), CDeviceQuery::OidText(kDeviceOidTable[36]));
  EXPECT_EQ(std::u16string(u"PHD3-OPTIONS-MODEL-6"), kDeviceOidTable[36].name);
  EXPECT_EQ(MakerSubtreeOid(u".4.1.1.4.0"), CDeviceQuery::OidText(kDeviceOidTable[167]));
  EXPECT_EQ(std::u16string(u"DEFAULT-DUPLEX-MODE"), kDeviceOidTable[167].name);
  // Every row in table order, family by family: the value's name and its OID.
  std::vector<std::pair<std::u16string, std::u16string>> rows;
  auto maker = [&](const std::u16string& name, const std::u16string& suffix) {
    rows.emplace_back(name, MakerSubtreeOid(u"." + suffix));
  };
  auto mib = [&](const std::u16string& name, const std::u16string& oid) { rows.emplace_back(name, oid); };
  // A short alias, to keep the loops below on one line each.
  auto n = SessionNumberText;
  maker(u"MODEL_NAME", u"1.3.2.0");
  maker(u"SERIAL_NUMBER", u"1.3.3.0");
  mib(u"prtMediaPathType2", u"1.3.6.1.2.1.43.13.4.1.9.1.2");
  maker(u"HOST-APPLICATION-AVAILABLE-MEMORY", u"1.2.59.0");
  maker(u"MOPY_MODE", u"2.4.1.1.0");
  maker(u"PRINT_ENGINE_REVISION", u"4.1.2.26.0");
  maker(u"HELD-JOB-ENABLE", u"1.6.7.2.4.0");
  // Only disks 2 to 4 are in the table; there is no hrDiskStorageMedia1.
  for (int i = 2; i <= 4; ++i) mib(u"hrDiskStorageMedia" + n(i), u"1.3.6.1.2.1.25.3.6.1.2." + n(i));
  mib(u"hrMemorySize", u"1.3.6.1.2.1.25.2.2.0");
  for (int i = 1; i <= 6; ++i) maker(u"PHD" + n(i) + u"-MODEL", u"1.4.5." + n(i) + u".1.0");
  for (int i = 1; i <= 6; ++i) maker(u"PHD" + n(i) + u"-TYPE", u"1.4.5." + n(i) + u".3.0");
  // Only devices 2 and 3 have option counts and option models. That is why QueryOptionCounts asks
  // for exactly two OIDs.
  for (int i = 2; i <= 3; ++i) maker(u"PHD" + n(i) + u"-NUMBER-OF-OPTIONS", u"1.4.5." + n(i) + u".5.0");
  for (int i = 2; i <= 3; ++i) {
    for (int k = 1; k <= 6; ++k) {
      maker(u"PHD" + n(i) + u"-OPTIONS-MODEL-" + n(k), u"1.4.5." + n(i) + u".6." + n(k) + u".0");
    }
  }
  for (int i = 1; i <= 6; ++i) maker(u"PHD" + n(i) + u"-DEVICE-MEMORY", u"4.1.7.3." + n(i) + u".4.0");
  // Each tray family sits in its own column under 4.1.3.3.<tray>.<column>.0. For example,
  // TRAY2-MEDIA-NAME is column 4, giving the suffix 4.1.3.3.2.4.0.
  const std::pair<const char16_t*, int> trays[] = {{u"INSTALLED", 16},  {u"MEDIA-SIZE-LOADED", 1},
                                                   {u"MEDIA-VENDOR", 14}, {u"MEDIA-NAME", 4},
                                                   {u"MEDIA-TYPE", 6},  {u"CUSTOM-MEDIA-WIDTH", 10}};
  for (const auto& [family, column] : trays) {
    for (int i = 1; i <= 3; ++i) {
      maker(u"TRAY" + n(i) + u"-" + family, u"4.1.3.3." + n(i) + u"." + n(column) + u".0");
    }
  }
  for (int i = 13; i <= 26; ++i) maker(u"MEDIA" + n(i) + u"-NAME", u"4.1.8.3." + n(i) + u".1.0");
  // Five input columns times inputs 1 to 15 give 75 rows. For example, prtInputName3 becomes
  // 1.3.6.1.2.1.43.8.2.1.13.1.3. The order here, MaxCapacity then Model then Name, is the order
  // the session asks them in.
  const std::pair<const char16_t*, int> inputs[] = {
      {u"prtInputMaxCapacity", 9}, {u"prtInputModel", 15}, {u"prtInputName", 13}, {u"prtInputDescription", 18},
      {u"prtInputType", 2}};
  for (const auto& [family, column] : inputs) {
    for (int i = 1; i <= 15; ++i) mib(family + n(i), InputTableOid(column, i));
  }
  for (int i = 1; i <= 14; ++i) mib(u"prtOutputName" + n(i), u"1.3.6.1.2.1.43.9.2.1.7.1." + n(i));
  mib(u"prtConsoleLocalization", u"1.3.6.1.2.1.43.5.1.1.10.1");
  maker(u"MEDIA-NAMES-AVAILABLE", u"4.1.8.1.1.0");
  maker(u"COLLATE-ORIGINALS-SUPPORT", u"1.2.42.0");
  maker(u"DEFAULT-DUPLEX-MODE", u"4.1.1.4.0");
  // 168 rows in all, the last being DEFAULT-DUPLEX-MODE at index 167. This is an ASSERT, so a size
  // mismatch stops the test before the loop indexes past either end.
  ASSERT_EQ(rows.size(), std::size(kDeviceOidTable));
  for (size_t i = 0; i < rows.size(); ++i) {
    const OidTableEntry& row = kDeviceOidTable[i];
    EXPECT_EQ(rows[i].first, std::u16string(row.name)) << i;
    EXPECT_EQ(rows[i].second, CDeviceQuery::OidText(row)) << i;
    // The dot count plus one must equal arcCount. For example, 1.3.6.1.2.1.25.2.2.0 has nine dots,
    // so ten arcs.
    EXPECT_EQ(std::count(rows[i].second.begin(), rows[i].second.end(), u'.') + 1, ptrdiff_t(row.arcCount)) << i;
  }
  // Each row is compared against all earlier ones, so a repeated name or OID fails at its second
  // occurrence.
  std::vector<std::u16string> names, oids;
  for (const OidTableEntry& row : kDeviceOidTable) {
    for (const auto& seen : names) EXPECT_NE(seen, std::u16string(row.name));
    for (const auto& seen : oids) EXPECT_NE(seen, CDeviceQuery::OidText(row));
    names.emplace_back(row.name);
    oids.push_back(CDeviceQuery::OidText(row));
    EXPECT_GE(row.arcCount, 10u);
    EXPECT_LE(row.arcCount, 20u);
  }
}

// Only values the store holds are asked, in the table's order, at most twenty to a request; the
// answers replace their placeholders, unanswered and malformed ones leave them.
TEST_F(DeviceQuerySessionTest, AsksStoredValuesInBatchesOfTwentyInTableOrder) {
  // The 45 input values plus MODEL_NAME are asked: 46 OIDs, split 20, 20 and 6. EACStatus is in
  // the store but not in the table, so it is never asked.
  RegisterPeers();
  UserStore();
  // Written out of order, and a value the table does not know.
  for (int n = 15; n >= 1; --n) {
    std::u16string i = SessionNumberText(n);
    ASSERT_TRUE(query_.WriteStoreText((u"prtInputName" + i).c_str(), u" "));
    ASSERT_TRUE(query_.WriteStoreText((u"prtInputModel" + i).c_str(), u" "));
    ASSERT_TRUE(query_.WriteStoreNumber((u"prtInputMaxCapacity" + i).c_str(), 6400));
  }
  ASSERT_TRUE(query_.WriteStoreText(u"MODEL_NAME", u" "));
  ASSERT_TRUE(query_.WriteStoreNumber(u"EACStatus", 1));
  PeerRow(kSessionModelOid, 4, {0x01, 0x15, 'Q', 'X', ' ', '5'});
  PeerRow(InputTableOid(9, 2), 2, SessionNumberBytes(500));
  PeerRow(InputTableOid(9, 1), 2, {1, 2, 3});      // an integer of the wrong length
  PeerRow(InputTableOid(15, 3), 4, {'X'}, 5);      // not answered

  // One session: open by name, set the options, run the batches and close.
  EXPECT_TRUE(query_.QueryAll());

  // Table order, not writing order: MODEL_NAME first, then MaxCapacity, Model and Name inputs,
  // each family from 1 to 15.
  std::vector<std::u16string> asked = {kSessionModelOid};
  for (int column : {9, 15, 13}) {
    for (int n = 1; n <= 15; ++n) asked.push_back(InputTableOid(column, n));
  }
  std::vector<std::u16string> first(asked.begin(), asked.begin() + 20), second(asked.begin() + 20, asked.begin() + 40),
      third(asked.begin() + 40, asked.end());
  EXPECT_EQ((std::vector<std::u16string>{u"OpenByName Printer", u"SetOptions 0 0 1 -1 -1 -1 -1", u"Get " + JoinedOids(first),
                                         u"Get " + JoinedOids(second), u"Get " + JoinedOids(third), u"Close"}),
            PeerCalls());
  // The two leading code bytes are dropped and the rest is stored as text over the text
  // placeholder.
  EXPECT_EQ(SessionTextBytes(u"QX 5"), Stored(u"MODEL_NAME").bytes);
  // An integer answer of four bytes replaces the number placeholder as REG_DWORD.
  EXPECT_EQ(SessionNumberBytes(500), Stored(u"prtInputMaxCapacity2").bytes);
  EXPECT_EQ(DWORD(REG_DWORD), Stored(u"prtInputMaxCapacity2").type);
  // The three-byte integer is refused, so the written 6400 stays.
  EXPECT_EQ(SessionNumberBytes(6400), Stored(u"prtInputMaxCapacity1").bytes);
  // The row with status 5 is not answered, so the placeholder " " stays.
  EXPECT_EQ(SessionTextBytes(u" "), Stored(u"prtInputModel3").bytes);
}

// With nothing in the store nothing is asked, and the model name then counts as not answered.
TEST_F(DeviceQuerySessionTest, NoPlaceholderAsksNothing) {
  RegisterPeers();
  UserStore();
  PeerRow(kSessionModelOid, 4, {'Q', 'X'});
  EXPECT_TRUE(query_.QueryAll());
  EXPECT_EQ((std::vector<std::u16string>{u"OpenByName Printer", u"SetOptions 0 0 1 -1 -1 -1 -1", u"Close"}),
            PeerCalls());
  // Nothing was asked, so the model row in the peer's table never reached the store.
  EXPECT_FALSE(query_.ApplyModelName(1, nullptr));
}

// The first memory row unanswered: the device's memory table is asked on its own.
TEST_F(DeviceQuerySessionTest, MemoryRetry) {
  RegisterPeers();
  UserStore();
  ASSERT_TRUE(query_.WriteStoreNumber(u"hrMemorySize", 6400));
  // Status 2 on the ".0" row triggers a second Get, on its own, for the table OID without ".0".
  // Its answer of 65536 replaces the 6400 placeholder.
  PeerRow(kSessionMemoryOid, 2, {}, 2);
  PeerRow(u"1.3.6.1.2.1.25.2.2", 2, SessionNumberBytes(65536));
  EXPECT_TRUE(query_.QueryAll());
  EXPECT_EQ((std::vector<std::u16string>{u"OpenByName Printer", u"SetOptions 0 0 1 -1 -1 -1 -1", u"Get " + kSessionMemoryOid,
                                         u"Get 1.3.6.1.2.1.25.2.2", u"Close"}),
            PeerCalls());
  EXPECT_EQ(SessionNumberBytes(65536), Stored(u"hrMemorySize").bytes);

  // Answered at once: no retry.
  qxpeerscript::ClearPeerCalls();
  PeerRow(kSessionMemoryOid, 2, SessionNumberBytes(131072));
  EXPECT_TRUE(query_.QueryAll());
  // OpenByName, SetOptions, a single Get and Close: no second Get.
  EXPECT_EQ(4u, PeerCalls().size());
  EXPECT_EQ(SessionNumberBytes(131072), Stored(u"hrMemorySize").bytes);
}

// changed is true only when the device's value differs from 1, so the session must set it to 1 and
// later restore it.
struct ConsoleCase {
  const char* name;
  std::vector<BYTE> deviceLocalization;  // empty: the device does not answer it
  bool changed;
};

class ConsoleLocalizationTest : public DeviceQuerySessionTest, public ::testing::WithParamInterface<ConsoleCase> {};

// The query runs with the console localization set to 1 and it is put back afterwards; BidiState is 2
// from the moment it is asked.
TEST_P(ConsoleLocalizationTest, SetToOneAndRestored) {
  const ConsoleCase& c = GetParam();
  RegisterPeers();
  UserStore();
  // BidiState starts at 1. WatchPrinterValue makes the peer append the printer's BidiState to each
  // Get it records, which shows the value at the moment of asking.
  SetPrinterNumber(u"BidiState", 1);
  qxpeerscript::PeerSettingText(u"WatchPrinterValue", u"BidiState");
  ASSERT_TRUE(query_.WriteStoreNumber(u"prtConsoleLocalization", 6400));
  ASSERT_TRUE(query_.WriteStoreText(u"MODEL_NAME", u" "));
  if (!c.deviceLocalization.empty()) PeerRow(kSessionConsoleOid, 2, c.deviceLocalization);
  EXPECT_TRUE(query_.QueryAll());

  // The console value is first asked alone. If it is not 1, it is set to 1 before the full batch
  // (the model row, then the console row in table order) and set back to the value read
  // afterwards.
  std::vector<std::u16string> expected = {u"OpenByName Printer", u"SetOptions 0 0 1 -1 -1 -1 -1",
                                          u"Get " + kSessionConsoleOid + u" [BidiState=2]"};
  // For the unanswered case this is 1, but it is used only where changed is true or the row
  // exists.
  DWORD before = c.deviceLocalization.empty() ? 1 : c.deviceLocalization[0];
  if (c.changed) expected.push_back(u"Set " + kSessionConsoleOid + u"=1");
  expected.push_back(u"Get " + kSessionModelOid + u"," + kSessionConsoleOid + u" [BidiState=2]");
  if (c.changed) expected.push_back(u"Set " + kSessionConsoleOid + u"=" + SessionNumberText(int(before)));
  expected.push_back(u"Close");
  EXPECT_EQ(expected, PeerCalls());
  if (!c.deviceLocalization.empty()) {
    // For "Other" the peer's row holds 3 again, and the store keeps 1 because the batch read it
    // while the device was at 1.
    EXPECT_EQ(SessionNumberBytes(before), qxpeerscript::PeerRowData(kSessionConsoleOid)) << "the device's own setting is back";
    EXPECT_EQ(SessionNumberBytes(1), Stored(u"prtConsoleLocalization").bytes) << "asked while it was 1";
  }
}

// Case by case: "Other" answers 3, so there are two Sets; "AlreadyOne" answers 1 and "NotAnswered"
// has no row, so neither has a Set.
INSTANTIATE_TEST_SUITE_P(Devices, ConsoleLocalizationTest,
                         ::testing::Values(ConsoleCase{"Other", {3, 0, 0, 0}, true},
                                           ConsoleCase{"AlreadyOne", {1, 0, 0, 0}, false},
                                           ConsoleCase{"NotAnswered", {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// value is the store name, and storedAsText says whether its placeholder is text. typeCode and
// answer are what the device gave; result, type and stored are what DecodeAnswer must return.
struct OctetCase {
  const char* name;
  std::u16string value;
  bool storedAsText;
  BYTE typeCode;
  std::vector<BYTE> answer;
  BOOL result;
  DWORD type;  // REG_NONE: nothing is stored, the placeholder stays
  std::vector<BYTE> stored;
};

class DecodeAnswerTest : public ::testing::TestWithParam<OctetCase> {};

TEST_P(DecodeAnswerTest, Decodes) {
  const OctetCase& c = GetParam();
  // The answer in a block of exactly its length, so that a read beyond it is caught.
  std::vector<BYTE> answer(c.answer);
  // An empty answer is passed as a null pointer with length 0, which exercises the no-data path.
  DecodedDeviceAnswer decoded = CDeviceQuery::DecodeAnswer(c.value.c_str(), answer.empty() ? nullptr : answer.data(),
                                                           DWORD(answer.size()), c.typeCode, c.storedAsText);
  EXPECT_EQ(c.result, decoded.result);
  // decoded.store must be true exactly when a stored type is expected, so an answer that is
  // accepted but not kept (OtherTypeCode) checks store false with result TRUE.
  EXPECT_EQ(c.type != REG_NONE, decoded.store);
  if (c.type != REG_NONE) {
    EXPECT_EQ(c.type, decoded.type);
    EXPECT_EQ(c.stored, decoded.bytes);
  }
}

// Texts with a code prefix drop its two bytes: the Utf16 rows read little-endian pairs, so a lone
// trailing 'B' is lost, and the Utf8 row decodes the remaining bytes into three characters. Bytes
// that are not printable stay binary unless the placeholder is text, in which case each byte
// becomes one UTF-16 unit. Text stops at its first zero. The lowercase media-names name still
// stays binary even though its bytes are printable. Integers (type 2) must be four bytes; type 8
// without data is refused, and type 6 is accepted but not stored.
INSTANTIATE_TEST_SUITE_P(
    Answers, DecodeAnswerTest,
    ::testing::Values(
        OctetCase{"SymbolSet277", u"prtInputName1", true, 4, {0x01, 0x15, 'A', 'B', 'C'}, TRUE, REG_SZ,
                  SessionTextBytes(u"ABC")},
        OctetCase{"SymbolSet267EndingInNul", u"prtInputName1", true, 4, {0x01, 0x0B, 'A', 'B', 0}, TRUE, REG_SZ,
                  SessionTextBytes(u"AB")},
        OctetCase{"Utf16", u"prtInputName1", true, 4, {0x02, 0x4E, 'A', 0, 'B', 0}, TRUE, REG_SZ, SessionTextBytes(u"AB")},
        OctetCase{"Utf16HalfAUnitAtTheEnd", u"prtInputName1", true, 4, {0x02, 0x4E, 'A', 0, 'B'}, TRUE, REG_SZ,
                  SessionTextBytes(u"A")},
        OctetCase{"Utf16CodeOnly", u"prtInputName1", true, 4, {0x02, 0x4E}, TRUE, REG_SZ, SessionTextBytes(u"")},
        OctetCase{"Utf8", u"prtInputName1", true, 0, {0xFD, 0xE8, 0xC3, 0xA9, 't', 0xC3, 0xA9}, TRUE, REG_SZ,
                  SessionTextBytes(u"\u00E9t\u00E9")},
        OctetCase{"NotPrintable", u"PHD1-DEVICE-MEMORY", false, 4, {0x01, 0x15, 0x01}, TRUE, REG_BINARY,
                  {0x01, 0x15, 0x01}},
        OctetCase{"NotPrintableOverAText", u"prtInputName1", true, 4, {0x01, 0x15, 0x01}, TRUE, REG_SZ,
                  SessionTextBytes(u"\x01\x15\x01")},
        OctetCase{"PrintableText", u"MODEL_NAME", false, 5, {'Q', 'X', ' ', '1'}, TRUE, REG_SZ, SessionTextBytes(u"QX 1")},
        OctetCase{"TextEndsAtItsFirstNul", u"prtInputName1", true, 4, {'Q', 0, 0x01, 'X'}, TRUE, REG_SZ,
                  SessionTextBytes(u"Q")},
        OctetCase{"MediaNamesStayBytes", u"media-names-available", false, 4, {'A', 'B'}, TRUE, REG_BINARY, {'A', 'B'}},
        OctetCase{"Empty", u"TRAY1-MEDIA-NAME", true, 4, {}, TRUE, REG_SZ, SessionTextBytes(u"")},
        OctetCase{"Integer", u"hrMemorySize", false, 2, SessionNumberBytes(65536), TRUE, REG_DWORD, SessionNumberBytes(65536)},
        OctetCase{"IntegerOfThreeBytes", u"hrMemorySize", false, 2, {0, 0, 1}, FALSE, REG_NONE, {}},
        OctetCase{"IntegerWithoutData", u"hrMemorySize", false, 8, {}, FALSE, REG_NONE, {}},
        OctetCase{"OtherTypeCode", u"hrMemorySize", false, 6, SessionNumberBytes(7), TRUE, REG_NONE, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The type of the placeholder in the store decides for bytes that are not all printable; an answer
// that is not kept leaves the placeholder.
TEST_F(DeviceQuerySessionTest, StoreValueOverItsPlaceholder) {
  // Three placeholders of three types decide the outcome: text, bytes and a number.
  UserStore();
  const BYTE odd[] = {0x01, 0x15, 0x01};
  BYTE zero = 0;
  ASSERT_TRUE(query_.WriteStoreText(u"prtInputName1", u" "));
  ASSERT_TRUE(query_.WriteStoreBytes(u"PHD1-DEVICE-MEMORY", &zero, 1));
  ASSERT_TRUE(query_.WriteStoreNumber(u"hrMemorySize", 6400));
  // Type code 4 with non-printable bytes over a text placeholder: each byte is widened into a
  // REG_SZ of three units.
  EXPECT_TRUE(query_.StoreValue(u"prtInputName1", query_.m_hPrinter, odd, 3, 4));
  EXPECT_TRUE(query_.StoreValue(u"PHD1-DEVICE-MEMORY", query_.m_hPrinter, odd, 3, 4));
  // Type code 2 with three bytes over a number placeholder is refused, and 6400 stays.
  EXPECT_FALSE(query_.StoreValue(u"hrMemorySize", query_.m_hPrinter, odd, 3, 2));
  EXPECT_EQ(DWORD(REG_SZ), Stored(u"prtInputName1").type);
  EXPECT_EQ(SessionTextBytes(u"\x01\x15\x01"), Stored(u"prtInputName1").bytes);
  EXPECT_EQ(DWORD(REG_BINARY), Stored(u"PHD1-DEVICE-MEMORY").type);
  EXPECT_EQ(std::vector<BYTE>(odd, odd + 3), Stored(u"PHD1-DEVICE-MEMORY").bytes);
  EXPECT_EQ(SessionNumberBytes(6400), Stored(u"hrMemorySize").bytes);
}

// Without the printer's user store nothing is written.
TEST_F(DeviceQuerySessionTest, NoUserStoreNoWrite) {
  // UserStore is never called here, so there is no GUID: both writes fail and the store's root key
  // under HKEY_CURRENT_USER is not even created.
  EXPECT_FALSE(query_.StoreValue(u"MODEL_NAME", query_.m_hPrinter, reinterpret_cast<const BYTE*>("QX"), 2, 4));
  EXPECT_FALSE(query_.WriteStoreText(u"MODEL_NAME", u" "));
  HKEY key = nullptr;
  EXPECT_NE(LSTATUS(ERROR_SUCCESS), RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane", 0, KEY_READ, &key));
  if (key) RegCloseKey(key);
}

// kOverrideUnset in portType or portNumber leaves that printer value unwritten; null port or
// address does the same for those texts.
struct OverrideCase {
  const char* name;
  DWORD override;
  const char16_t* port;     // BIDICurrentPort, null: not set
  const char16_t* address;  // BIDIDeviceAddress, null: not set
  DWORD portType, portNumber;  // kOverrideUnset: not set
  bool overridden;
  std::u16string open;
};

constexpr DWORD kOverrideUnset = 0xFFFFFFFF;

// The device is opened by its address only while the override was made for the printer's own port
// (LPT1:); otherwise, and without an address, by the printer's name. One printer for all rows.
TEST_F(DeviceQuerySessionTest, AddressOverrideOnlyForItsPort) {
  // The port must be "LPT1:" with exact case. Port type 1 with no number opens on 9100. An unset
  // type with number 631 opens with type 0 on 631. "NoAddress" counts as overridden yet still
  // opens by name.
  const OverrideCase cases[] = {
      {"ItsPort", 1, u"LPT1:", u"192.0.2.7", 1, kOverrideUnset, true, u"OpenByAddress 0 1 192.0.2.7 9100"},
      {"ItsPortOwnNumber", 1, u"LPT1:", u"192.0.2.7", kOverrideUnset, 631, true, u"OpenByAddress 0 0 192.0.2.7 631"},
      {"OtherPort", 1, u"LPT2:", u"192.0.2.7", 1, kOverrideUnset, false, u"OpenByName Printer"},
      {"PortInOtherCase", 1, u"lpt1:", u"192.0.2.7", 1, kOverrideUnset, false, u"OpenByName Printer"},
      {"NoPort", 1, nullptr, u"192.0.2.7", 1, kOverrideUnset, false, u"OpenByName Printer"},
      {"Off", 0, u"LPT1:", u"192.0.2.7", 1, kOverrideUnset, false, u"OpenByName Printer"},
      {"NoAddress", 1, u"LPT1:", nullptr, 1, kOverrideUnset, true, u"OpenByName Printer"},
  };
  RegisterPeers();
  for (const OverrideCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the four values each round so that one row's settings cannot carry into the next. The
    // override flag is rewritten every round anyway.
    for (const char16_t* name : {u"BIDICurrentPort", u"BIDIDeviceAddress", u"BIDIPortType", u"BIDIPortNumber"}) {
      DeletePrinterDataW(query_.m_hPrinter, const_cast<LPWSTR>(name));
    }
    qxpeerscript::ClearPeerCalls();
    SetPrinterNumber(u"BIDIDeviceAddressOverride", c.override);
    if (c.port) SetPrinterText(u"BIDICurrentPort", c.port);
    if (c.address) SetPrinterText(u"BIDIDeviceAddress", c.address);
    if (c.portType != kOverrideUnset) SetPrinterNumber(u"BIDIPortType", c.portType);
    if (c.portNumber != kOverrideUnset) SetPrinterNumber(u"BIDIPortNumber", c.portNumber);
    EXPECT_EQ(c.overridden, bool(query_.IsAddressOverridden()));
    IDeviceQuerySession* session = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DeviceQuerySession, nullptr, CLSCTX_ALL, IID_IDeviceQuerySession,
                                     reinterpret_cast<void**>(&session)));
    EXPECT_TRUE(query_.OpenDeviceSession(session));
    session->Release();
    // Each row uses a fresh session, and OpenDeviceSession records only the open itself.
    EXPECT_EQ(std::vector<std::u16string>{c.open}, PeerCalls());
  }
}

// The option counts of the paper-handling devices are asked at once, by the printer's name, for
// those the table has (the second and third).
TEST_F(DeviceQuerySessionTest, OptionCountsAskedAtOnce) {
  RegisterPeers();
  UserStore();
  // The address override is set for the printer's own port, yet the transcript shows an open by
  // name: this query does not use the address.
  SetPrinterNumber(u"BIDIDeviceAddressOverride", 1);
  SetPrinterText(u"BIDICurrentPort", u"LPT1:");
  SetPrinterText(u"BIDIDeviceAddress", u"192.0.2.7");
  ASSERT_TRUE(query_.WriteStoreNumber(u"PHD1-NUMBER-OF-OPTIONS", 5));
  PeerRow(MakerSubtreeOid(u".1.4.5.2.5.0"), 2, SessionNumberBytes(3));
  EXPECT_TRUE(query_.QueryOptionCounts());
  EXPECT_EQ((std::vector<std::u16string>{u"OpenByName Printer", u"SetOptions 0 0 1 -1 -1 -1 -1",
                                         u"Get " + MakerSubtreeOid(u".1.4.5.2.5.0") + u"," + MakerSubtreeOid(u".1.4.5.3.5.0"),
                                         u"Close"}),
            PeerCalls());
  // PHD1 held 5 and was not asked, but it reads 0 afterwards. PHD2 takes the answered 3, and the
  // unanswered PHD3 also becomes 0.
  EXPECT_EQ(SessionNumberBytes(0), Stored(u"PHD1-NUMBER-OF-OPTIONS").bytes);
  EXPECT_EQ(SessionNumberBytes(3), Stored(u"PHD2-NUMBER-OF-OPTIONS").bytes);
  EXPECT_EQ(SessionNumberBytes(0), Stored(u"PHD3-NUMBER-OF-OPTIONS").bytes);
  EXPECT_EQ(SessionNumberBytes(0), Stored(u"PHD6-NUMBER-OF-OPTIONS").bytes);
}

// A printer the status server does not serve: no request, BidiState stays 1; with an update
// pending the placeholders are written, so that every value reads as not answered.
TEST_F(DeviceQuerySessionTest, NotServedStaysInStateOne) {
  RegisterPeers();
  UserStore();
  // Served=0 makes the peer report the printer as not served, so IsPrinterServed, with the
  // printer's name and port, is the only call recorded.
  qxpeerscript::PeerSettingNumber(u"Served", 0);
  EXPECT_FALSE(query_.RunQuerySession(TRUE));
  EXPECT_EQ(1, query_.m_queryState);
  EXPECT_EQ(1u, PrinterNumber(u"BidiState"));
  EXPECT_EQ(std::vector<std::u16string>{u"IsPrinterServed Printer LPT1:"}, PeerCalls());
  // Without an update pending, the store is left untouched.
  EXPECT_EQ(DWORD(REG_NONE), Stored(u"PHD1-NUMBER-OF-OPTIONS").type);

  // With TalvUpdateNow=1 the session still fails, but it writes the placeholders first, so
  // PHD1-NUMBER-OF-OPTIONS reads 0.
  SetPrinterNumber(u"TalvUpdateNow", 1);
  EXPECT_FALSE(query_.RunQuerySession(TRUE));
  EXPECT_EQ(1u, PrinterNumber(u"BidiState"));
  EXPECT_EQ(SessionNumberBytes(0), Stored(u"PHD1-NUMBER-OF-OPTIONS").bytes);
}

// From version 6 the table path: a device that answers nothing leaves the session in state 2; one
// that gives its model name in state 3 with DevSetUpdate.
TEST_F(DeviceQuerySessionTest, TablePath) {
  RegisterPeers();
  UserStore();
  // Version 6 takes the table path. BidiState reads 3 whether or not anything is answered.
  SetMajorVersion(6);
  EXPECT_FALSE(query_.RunQuerySession(TRUE));
  EXPECT_EQ(2, query_.m_queryState);
  EXPECT_EQ(3u, PrinterNumber(u"BidiState"));
  EXPECT_EQ(DWORD(REG_NONE), Stored(u"DevSetUpdate").type);
  std::vector<std::u16string> calls = PeerCalls();
  // Only the first and last calls are pinned; the Gets in between follow the table path and the
  // store.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(u"IsPrinterServed Printer LPT1:", calls.front());
  EXPECT_EQ(u"Close", calls.back());

  // Once the model name is answered, the session returns TRUE, reaches state 3 and writes
  // DevSetUpdate=1 to the store.
  PeerRow(kSessionModelOid, 4, {0x01, 0x15, 'Q', 'X'});
  EXPECT_TRUE(query_.RunQuerySession(TRUE));
  EXPECT_EQ(3, query_.m_queryState);
  EXPECT_EQ(3u, PrinterNumber(u"BidiState"));
  EXPECT_EQ(SessionNumberBytes(1), Stored(u"DevSetUpdate").bytes);
  EXPECT_EQ(SessionTextBytes(u"QX"), Stored(u"MODEL_NAME").bytes);
}

struct HelperListCase {
  const char* name;
  bool userStore;
  bool modelAnswered;
  BOOL result;
  int state;
  bool asked;
};

class HelperListSessionTest : public DeviceQuerySessionTest, public ::testing::WithParamInterface<HelperListCase> {};

// Below version 6 the helper XML's list is asked whole, without the console step; an answered model
// name gives state 3 and DevSetUpdate, a missing one state 2, no user store state 1.
TEST_P(HelperListSessionTest, States) {
  // In every case BidiState ends at 3, including the case without a user store.
  const HelperListCase& c = GetParam();
  RegisterPeers();
  if (c.userStore) UserStore();
  // The three list entries are asked in list order in a single Get, without the
  // console-localization step.
  LoadHelperList({{"MODEL_NAME", kSessionModelOid}, {"prtMediaPathType2", u"1.3.6.1.2.1.43.13.4.1.9.1.2"},
                  {"SERIAL_NUMBER", kSessionSerialOid}});
  if (c.modelAnswered) PeerRow(kSessionModelOid, 4, {0x01, 0x15, 'Q', 'X', ' ', '5', '2', '0', '0'});
  EXPECT_EQ(c.result, query_.RunQuerySession(TRUE));
  EXPECT_EQ(c.state, query_.m_queryState);
  EXPECT_EQ(3u, PrinterNumber(u"BidiState"));
  std::vector<std::u16string> expected = {u"IsPrinterServed Printer LPT1:"};
  if (c.asked) {
    expected.insert(expected.end(), {u"OpenByName Printer", u"SetOptions 0 0 1 -1 -1 -1 -1",
                                     u"Get " + kSessionModelOid + u",1.3.6.1.2.1.43.13.4.1.9.1.2," + kSessionSerialOid, u"Close"});
  }
  EXPECT_EQ(expected, PeerCalls());
  if (c.result) {
    EXPECT_EQ(SessionNumberBytes(1), Stored(u"DevSetUpdate").bytes);
    EXPECT_EQ(SessionTextBytes(u"QX 5200"), Stored(u"MODEL_NAME").bytes);
  } else {
    EXPECT_EQ(DWORD(REG_NONE), Stored(u"DevSetUpdate").type);
  }
  if (c.userStore) {
    EXPECT_EQ(SessionTextBytes(u" "), Stored(u"SERIAL_NUMBER").bytes) << "not answered";
    // The test never wrote this value: the session itself wrote the placeholders, text " " and
    // number 6400, before asking, and unanswered values keep them.
    EXPECT_EQ(SessionNumberBytes(6400), Stored(u"prtMediaPathType2").bytes) << "not answered: its number placeholder";
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, HelperListSessionTest,
                         ::testing::Values(HelperListCase{"Answered", true, true, TRUE, 3, true},
                                           HelperListCase{"NoModelName", true, false, FALSE, 2, true},
                                           HelperListCase{"NoUserStore", false, true, FALSE, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A session that looks for the status components itself registers them from the driver's files and
// unregisters them at its end.
TEST_F(DeviceQuerySessionTest, ComponentsLastOnlyForTheSession) {
  UserStore();
  ASSERT_TRUE(qxtest::AddDependentFiles(query_.m_hPrinter, {u"statsrvps.dll", u"statsrv.dll", u"devquery.dll",
                                                            u"mibagentps.dll", u"mibagent.dll"}));
  LoadHelperList({{"MODEL_NAME", kSessionModelOid}});
  PeerRow(kSessionModelOid, 4, {'Q', 'X'});
  // Before the session the classes are not registered, so RunQuerySession(FALSE) has to register
  // them from the dependent files.
  ASSERT_FALSE(query_.AreComClassesAvailable());
  EXPECT_TRUE(query_.RunQuerySession(FALSE));
  EXPECT_EQ(3, query_.m_queryState);
  EXPECT_EQ((std::vector<std::u16string>{u"IsPrinterServed Printer LPT1:", u"OpenByName Printer",
                                         u"SetOptions 0 0 1 -1 -1 -1 -1", u"Get " + kSessionModelOid, u"Close"}),
            PeerCalls());
  // After the session the registration is gone again, although the device was asked through it.
  EXPECT_FALSE(query_.AreComClassesAvailable()) << "a registration outlived the session";
}

// A restore from the cache instead of the device: the values come back into the printer data and
// count as new.
TEST_F(DeviceQuerySessionTest, CacheRestoreAsksNoDevice) {
  RegisterPeers();
  // BidiCache and BidiReadCache together make the session restore from PrinterDriverData\BidiCache
  // instead of opening the device.
  SetPrinterNumber(u"BidiCache", 1);
  SetPrinterNumber(u"BidiReadCache", 1);
  std::vector<BYTE> model = SessionTextBytes(u"Cached");
  DWORD memory = 65536;
  ASSERT_EQ(DWORD(ERROR_SUCCESS), SetPrinterDataExW(query_.m_hPrinter, u"PrinterDriverData\\BidiCache", u"MODEL_NAME",
                                                    REG_SZ, model.data(), DWORD(model.size())));
  ASSERT_EQ(DWORD(ERROR_SUCCESS), SetPrinterDataExW(query_.m_hPrinter, u"PrinterDriverData\\BidiCache",
                                                    u"hrMemorySize", REG_DWORD, reinterpret_cast<LPBYTE>(&memory), 4));
  EXPECT_TRUE(query_.RunQuerySession(FALSE));
  EXPECT_EQ(3, query_.m_queryState);
  EXPECT_EQ(3u, PrinterNumber(u"BidiState"));
  // The restore clears BidiReadCache and sets DevSetUpdate in the printer data, and each value
  // keeps its type in PrinterDriverData.
  EXPECT_EQ(0u, PrinterNumber(u"BidiReadCache"));
  EXPECT_EQ(1u, PrinterNumber(u"DevSetUpdate"));
  EXPECT_EQ(model, PrinterValue(u"PrinterDriverData", u"MODEL_NAME").bytes);
  EXPECT_EQ(DWORD(REG_DWORD), PrinterValue(u"PrinterDriverData", u"hrMemorySize").type);
  EXPECT_TRUE(PeerCalls().empty()) << "the device was asked";

  // Once only: the next session goes to the device (here: no components, state 0).
  EXPECT_FALSE(query_.RunQuerySession(FALSE));
  EXPECT_EQ(0, query_.m_queryState);
}

// After a session the table's values in the printer data are copied, with their types, under
// BidiCache; other values are not.
TEST_F(DeviceQuerySessionTest, CacheCopyAfterASession) {
  std::vector<BYTE> media(600, 0x5A);  // more than a first read takes
  DWORD duplex = 6400;
  ASSERT_EQ(DWORD(ERROR_SUCCESS), SetPrinterDataW(query_.m_hPrinter, const_cast<LPWSTR>(u"MEDIA-NAMES-AVAILABLE"),
                                                  REG_BINARY, media.data(), DWORD(media.size())));
  SetPrinterNumber(u"DEFAULT-DUPLEX-MODE", duplex);
  SetPrinterNumber(u"NotATableValue", 1);
  // BidiCache is not set yet, so nothing is copied.
  EXPECT_FALSE(query_.CopyBidiCache(TRUE)) << "the cache is off";
  EXPECT_EQ(DWORD(REG_NONE), PrinterValue(u"PrinterDriverData\\BidiCache", u"DEFAULT-DUPLEX-MODE").type);

  SetPrinterNumber(u"BidiCache", 1);
  SetPrinterNumber(u"TalvUpdateNow", 1);
  // With BidiCache=1 the table's values are copied with their types: the 600-byte binary whole,
  // and the DWORD 6400.
  EXPECT_TRUE(query_.CopyBidiCache(TRUE));
  SessionStoredBytes copied = PrinterValue(u"PrinterDriverData\\BidiCache", u"MEDIA-NAMES-AVAILABLE");
  EXPECT_EQ(DWORD(REG_BINARY), copied.type);
  EXPECT_EQ(media, copied.bytes);
  EXPECT_EQ(6400u, PrinterNumber(u"DEFAULT-DUPLEX-MODE", u"PrinterDriverData\\BidiCache"));
  // NotATableValue is not in kDeviceOidTable, so it is not copied, while DevSetUpdate is set to 1
  // in the printer data.
  EXPECT_EQ(DWORD(REG_NONE), PrinterValue(u"PrinterDriverData\\BidiCache", u"NotATableValue").type);
  EXPECT_EQ(1u, PrinterNumber(u"DevSetUpdate"));
}

}  // namespace
