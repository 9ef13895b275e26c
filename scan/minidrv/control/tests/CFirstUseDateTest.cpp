// The first-use date: date codes, the registry packing, the device packing through the peer's
// non-volatile values and the four cases of synchronising them.
#include <gtest/gtest.h>

#include "CFirstUseDate.h"
#include "ControlTestSupport.h"
#include "platform/Registry.h"

namespace controltest {
namespace {

// A fixed clock for the temporary machine, so the date Synchronize takes as today is always
// kToday.
platform::MachineProfile FixedToday() {
  platform::MachineProfile p;
  p.timeSource = platform::TimeSource::Fixed;
  p.fixedTimeUnixMs = 1700000000000;  // 14 November 2023, 22:13 UTC
  return p;
}

// Registry packing of today: month in the top byte, day in the next byte, year in the low 16 bits.
constexpr DWORD kToday = 11u << 24 | 14u << 16 | 2023u;

class FirstUseDateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // scanlib.dll is installed and registered through its DllRegisterServer before COM is started
    // and the peer is created.
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"scanlib.dll", u"C:\\Program Files\\Scanner"));
    HMODULE module = LoadLibraryW(u"C:\\Program Files\\Scanner\\scanlib.dll");
    ASSERT_NE(nullptr, module);
    auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(module, "DllRegisterServer"));
    ASSERT_EQ(S_OK, reg());
    FreeLibrary(module);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    peer = qxsim::ScannerPeer::Create();
    ASSERT_NE(nullptr, peer);
    // Every test of this fixture starts with a device that reports the first-use date capability.
    peer->nvramCaps = NVRAM_CAPABILITIES{12, NVRAM_HAS_FIRST_USE_DATE, 0};
  }
  void TearDown() override {
    if (peer) peer->Release();
    CoUninitialize();
  }
  void Store(DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\BOD", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExA(key, "QX4600", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  // Returns -1 when the key or the value is missing, a value no packed date in these tests takes.
  long Stored() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\BOD", 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD value = 0, size = sizeof value;
    LSTATUS s = RegQueryValueExA(key, "QX4600", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return s == ERROR_SUCCESS ? long(value) : -1;
  }
  // The model name here is also the registry value name that Store and Stored use.
  CFirstUseDate Date() { return CFirstUseDate("QX4600", static_cast<INVRAMWrapper*>(peer), 7); }

  platform::testing::TempMachine machine{FixedToday()};
  qxsim::ScannerPeer* peer = nullptr;
};

TEST_F(FirstUseDateTest, DateCodes) {
  // A date code is a year of at least two digits followed by a three-digit day of the year, and
  // the rows fit years counted from 1990. Year 15 is 2005, so 15 March is day 31 + 28 + 15 = 74.
  // Year 14 is the leap year 2004, so 1 March is day 61.
  EXPECT_EQ("15074", CFirstUseDate::FormatDateCode(3, 15, 15));
  EXPECT_EQ("14061", CFirstUseDate::FormatDateCode(3, 1, 14));
  EXPECT_EQ("14060", CFirstUseDate::FormatDateCode(2, 29, 14));
  // Year 110 is 2100, which has no leap day, so 31 December is day 365.
  EXPECT_EQ("110365", CFirstUseDate::FormatDateCode(12, 31, 110));
  EXPECT_EQ("05001", CFirstUseDate::FormatDateCode(1, 1, 5));
  EXPECT_EQ("11060", CFirstUseDate::FormatDateCode(3, 1, 11));  // 2001 has no leap day
}

TEST_F(FirstUseDateTest, DeviceDateIsRepackedAndWins) {
  Store(1u << 24 | 1u << 16 | 2010u);
  // Device packing holds the year in the high 16 bits, then the day, then the month in the low
  // byte. GetDeviceDate hands back year, month and day instead.
  peer->nvram[NVRAM_FIRST_USE_DATE] = 2005u << 16 | 10u << 8 | 3u;  // 10 March 2005
  CFirstUseDate date = Date();
  DWORD packed = 0;
  ASSERT_TRUE(date.GetDeviceDate(&packed));
  EXPECT_EQ(2005u << 16 | 3u << 8 | 10u, packed);
  std::string code;
  ASSERT_TRUE(date.GetDeviceDateCode(&code));
  // 2005 gives 15, and 10 March is day 31 + 28 + 10 = 69.
  EXPECT_EQ("15069", code);
  EXPECT_TRUE(date.Synchronize());
  // The device date overwrites the stored 1 January 2010, in registry packing.
  EXPECT_EQ(long(3u << 24 | 10u << 16 | 2005u), Stored());
}

TEST_F(FirstUseDateTest, StoredDateGoesToTheDevice) {
  Store(2u << 24 | 30u << 16 | 2010u);  // 30 February counts: the day is not checked against the month
  peer->nvram[NVRAM_FIRST_USE_DATE] = 2;  // month 2, day 0, year 0: no date
  CFirstUseDate date = Date();
  DWORD packed = 99;
  EXPECT_FALSE(date.GetDeviceDate(&packed));
  // A device without a valid date still has its output cleared to zero.
  EXPECT_EQ(0u, packed);
  EXPECT_TRUE(date.Synchronize());
  // The device write keeps the device order: year high, day 30 in bits 8 to 15, month 2 in the low
  // byte.
  EXPECT_EQ(2010u << 16 | 30u << 8 | 2u, peer->nvram[NVRAM_FIRST_USE_DATE]);
  std::string code;
  ASSERT_TRUE(date.GetStoredDateCode(&code));
  // 30 February 2010 gives 20 and day 31 + 30 = 61.
  EXPECT_EQ("20061", code);
}

TEST_F(FirstUseDateTest, NeitherValidTakesToday) {
  Store(1u << 24 | 1u << 16 | 1999u);  // 1999 counts as absent
  CFirstUseDate date = Date();
  std::string code;
  EXPECT_FALSE(date.GetStoredDateCode(&code));
  EXPECT_TRUE(date.Synchronize());
  EXPECT_EQ(long(kToday), Stored());
  // Both sides receive today, each in its own packing.
  EXPECT_EQ(2023u << 16 | 14u << 8 | 11u, peer->nvram[NVRAM_FIRST_USE_DATE]);
  // A failing device write makes the result false, the registry keeps today.
  Store(0);
  // With the registry value zeroed and the device value erased, neither date is valid, so the next
  // Synchronize again takes today.
  peer->nvram.erase(NVRAM_FIRST_USE_DATE);
  peer->Fail("SetNVRAMValue", 12);
  EXPECT_FALSE(date.Synchronize());
  EXPECT_EQ(long(kToday), Stored());
}

TEST_F(FirstUseDateTest, EnsureStoredDateWritesTodayOnlyWhenAbsent) {
  Store(1u << 24 | 1u << 16 | 1999u);
  CFirstUseDate date = Date();
  // Both calls report success; only the 1999 date, which counts as absent, is overwritten.
  EXPECT_TRUE(date.EnsureStoredDate());
  EXPECT_EQ(long(kToday), Stored());
  Store(5u << 24 | 6u << 16 | 2007u);
  EXPECT_TRUE(date.EnsureStoredDate());
  EXPECT_EQ(long(5u << 24 | 6u << 16 | 2007u), Stored());
}

TEST_F(FirstUseDateTest, WithoutTheInterfaceNothingIsDelivered) {
  CFirstUseDate date("QX4600", nullptr, 7);
  DWORD packed = 1;
  EXPECT_FALSE(date.GetDeviceDate(&packed));
  EXPECT_EQ(0u, packed);
  EXPECT_FALSE(date.Synchronize());  // today is stored, the device write cannot happen
  EXPECT_EQ(long(kToday), Stored());
}

// Through the session: a device that holds a date reports it.
class FirstUseDateSessionTest : public ControlTest {};

TEST_F(FirstUseDateSessionTest, SessionReportsTheDevicesDate) {
  StartUsb();
  // The capabilities and values are set after StartUsb and before Init, so they are in place when
  // the session reads them.
  peer->nvramCaps = NVRAM_CAPABILITIES{12, NVRAM_HAS_FIRST_USE_DATE | NVRAM_HAS_SCAN_COUNT, 0};
  peer->nvram[NVRAM_FIRST_USE_DATE] = 2012u << 16 | 5u << 8 | 4u;
  peer->nvram[NVRAM_SCAN_COUNT] = 41;
  ASSERT_EQ(S_OK, Init());
  DWORD v = 0;
  ASSERT_EQ(S_OK, session->getFirstUseDate(&v));
  // 5 April 2012 held on the device comes back repacked as year, month, day.
  EXPECT_EQ(2012u << 16 | 4u << 8 | 5u, v);
  ASSERT_EQ(S_OK, session->getNVRAMValue(&v));
  EXPECT_EQ(41u, v);
}

}  // namespace
}  // namespace controltest
