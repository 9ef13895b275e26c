// Tests of the clocks, time zones and SYSTEMTIME/FILETIME conversions.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/Base.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

// The remaining fields, including wDayOfWeek, stay zero.
SYSTEMTIME Time(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  st.wMilliseconds = ms;
  return st;
}

// The day of week is printed as well, so every comparison also checks the computed weekday, with
// dow0 as Sunday.
std::string Text(const SYSTEMTIME& st) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u dow%u", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
  return buf;
}

// Joins the two halves into a single 64-bit count of 100-ns ticks since 1601.
ULONGLONG Ticks(const FILETIME& ft) { return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

}  // namespace

TEST(TimeTest, FixedTimeSourceDrivesTheClock) {
  platform::MachineProfile p;
  p.timeSource = platform::TimeSource::Fixed;
  p.fixedTimeUnixMs = 1700000000123;  // 2023-11-14 22:13:20.123 UTC, a Tuesday
  // Local time is UTC minus the bias, so 22:13:20 + 1:30 gives the 23:43:20 expected below.
  p.timeZoneBiasMinutes = -90;        // local time is UTC + 1:30
  platform::testing::TempMachine machine(p);
  SYSTEMTIME st;
  GetSystemTime(&st);
  EXPECT_EQ(Text(st), "2023-11-14 22:13:20.123 dow2");
  GetLocalTime(&st);
  EXPECT_EQ(Text(st), "2023-11-14 23:43:20.123 dow2");
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  // 116444736000000000 is 1970-01-01 in FILETIME ticks, as the round-trip test below also checks.
  // Each millisecond is 10000 ticks.
  EXPECT_EQ(Ticks(ft), 116444736000000000ULL + 1700000000123ULL * 10000);
  // The fixed clock does not move.
  Sleep(5);
  FILETIME later;
  GetSystemTimeAsFileTime(&later);
  // With the fixed source, Sleep(5) leaves the reported time unchanged.
  EXPECT_EQ(CompareFileTime(&ft, &later), 0);

  FILETIME local, back;
  ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
  // 90 minutes × 60 seconds × 10^7 ticks per second.
  EXPECT_EQ(Ticks(local) - Ticks(ft), 90ULL * 60 * 10000000);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(Ticks(back), Ticks(ft));

  TIME_ZONE_INFORMATION tz;
  // This profile has no daylight rules, so the result is TIME_ZONE_ID_UNKNOWN. The standard name
  // is formed from the offset.
  EXPECT_EQ(GetTimeZoneInformation(&tz), DWORD(TIME_ZONE_ID_UNKNOWN));
  EXPECT_EQ(tz.Bias, -90);
  EXPECT_EQ(std::u16string(tz.StandardName), u"UTC+01:30");
  // 23:00 on 31 January plus 1:30 crosses into 1 February 00:30, a Thursday (dow4). A null zone
  // uses the machine's own zone.
  SYSTEMTIME utc = Time(2024, 1, 31, 23, 0), out;
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &out));
  EXPECT_EQ(Text(out), "2024-02-01 00:30:00.000 dow4");
}

TEST(TimeTest, SystemTimeSourceFollowsTheHostClock) {
  // A profile built with defaults follows the host's clock.
  platform::testing::TempMachine machine;
  FILETIME a, b;
  GetSystemTimeAsFileTime(&a);
  Sleep(20);
  GetSystemTimeAsFileTime(&b);
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  SYSTEMTIME st;
  GetSystemTime(&st);
  // Only a lower bound can be checked against a real clock.
  EXPECT_GE(st.wYear, 2024);

  DWORD t0 = GetTickCount();
  ULONGLONG t64 = GetTickCount64();
  LARGE_INTEGER c0, c1, f;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  // At 10^7 counts per second, a 30 ms sleep is 300000 counts. The bounds of 290000 and 29 ms
  // allow 1 ms of slack.
  EXPECT_EQ(f.QuadPart, 10000000);
  ASSERT_TRUE(QueryPerformanceCounter(&c0));
  Sleep(30);
  ASSERT_TRUE(QueryPerformanceCounter(&c1));
  // Subtracting unsigned DWORD values stays correct even if the tick count wraps between the two
  // reads.
  EXPECT_GE(GetTickCount() - t0, 29u);
  EXPECT_GE(GetTickCount64() - t64, 29u);
  EXPECT_GE(c1.QuadPart - c0.QuadPart, 290000);
  // SleepEx returns 0 when it ran for its full time.
  EXPECT_EQ(SleepEx(1, TRUE), 0u);
}

// With the test clock on, tick counts stand still until the clock is advanced, and Sleep advances it
// at once instead of waiting; the real clock comes back afterwards.
TEST(TimeTest, TickCountFollowsTestClock) {
  // Under the test clock, Sleep(3000) returns in well under 2 real seconds, yet the tick count
  // moves by exactly 3000.
  platform::testing::UseTestClock();
  DWORD t0 = GetTickCount();
  ULONGLONG t64 = GetTickCount64();
  auto start = std::chrono::steady_clock::now();
  Sleep(3000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(GetTickCount() - t0, 3000u);
  // Advancing by 250 more brings the 64-bit count to 3000 + 250 = 3250.
  platform::testing::AdvanceTestClock(250);
  EXPECT_EQ(GetTickCount64() - t64, 3250u);
  platform::testing::UseRealClock();
  DWORD t1 = GetTickCount();
  Sleep(20);
  // After UseRealClock, Sleep waits again, so elapsed ticks reach roughly the time slept.
  EXPECT_GE(GetTickCount() - t1, 19u);
}

TEST(TimeTest, SystemTimeAndFileTimeRoundTrip) {
  struct Case {
    SYSTEMTIME st;
    ULONGLONG ticks;
    const char* text;
  } cases[] = {
      {Time(1601, 1, 1), 0, "1601-01-01 00:00:00.000 dow1"},
      {Time(1970, 1, 1), 116444736000000000ULL, "1970-01-01 00:00:00.000 dow4"},
      {Time(2000, 2, 29, 12, 30, 15, 250), 125963010152500000ULL, "2000-02-29 12:30:15.250 dow2"},
      {Time(2100, 3, 1), 157520160000000000ULL, "2100-03-01 00:00:00.000 dow1"},
      {Time(30827, 12, 31, 23, 59, 59, 999), 9223149887999990000ULL, "30827-12-31 23:59:59.999 dow5"},
  };
  for (const Case& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.text;
    EXPECT_EQ(Ticks(ft), c.ticks) << c.text;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(Text(back), c.text);
  }
  // These are, in order: a date before 1601, 29 February in a non-leap year, month 13, 31 April,
  // hour 24, minute 60, day 0, and 1000 milliseconds.
  SYSTEMTIME invalid[] = {Time(1600, 12, 31), Time(2023, 2, 29), Time(2024, 13, 1), Time(2024, 4, 31),
                          Time(2024, 1, 1, 24),  Time(2024, 1, 1, 0, 60), Time(2024, 1, 0), Time(2024, 1, 1, 0, 0, 0, 1000)};
  for (const SYSTEMTIME& st : invalid) {
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << Text(st);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  // Setting the high bit of dwHighDateTime gives a count of at least 2^63, which is refused.
  FILETIME tooLarge{0, 0x80000000u};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(TimeTest, DaylightRulesOfAZone) {
  // Central European rules: daylight time from the last Sunday of March 02:00 until the last
  // Sunday of October 03:00.
  TIME_ZONE_INFORMATION cet{};
  cet.Bias = -60;
  // With year 0 the date is a yearly rule: wDay 5 means the last such weekday of the month,
  // wDayOfWeek 0 is Sunday, and wHour is the local hour of the change.
  cet.StandardDate = Time(0, 10, 5, 3);
  cet.StandardDate.wDayOfWeek = 0;
  cet.DaylightDate = Time(0, 3, 5, 2);
  cet.DaylightDate.wDayOfWeek = 0;
  // The daylight bias is added to the base bias: -60 + -60 = -120, so summer time is UTC+2.
  cet.DaylightBias = -60;
  struct Case {
    SYSTEMTIME utc;
    const char* local;
  } cases[] = {
      {Time(2024, 1, 15, 12), "2024-01-15 13:00:00.000 dow1"},
      {Time(2024, 7, 1, 12), "2024-07-01 14:00:00.000 dow1"},
      {Time(2024, 3, 31, 0, 59), "2024-03-31 01:59:00.000 dow0"},
      {Time(2024, 3, 31, 1, 0), "2024-03-31 03:00:00.000 dow0"},
      {Time(2024, 10, 27, 0, 59), "2024-10-27 02:59:00.000 dow0"},
      {Time(2024, 10, 27, 1, 0), "2024-10-27 02:00:00.000 dow0"},
  };
  for (const Case& c : cases) {
    SYSTEMTIME local;
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&cet, &c.utc, &local));
    EXPECT_EQ(Text(local), c.local);
  }
  // Southern rules: daylight time spans the turn of the year.
  TIME_ZONE_INFORMATION south{};
  // A bias of -600 is UTC+10. wDay 1 with wDayOfWeek 0 means the first Sunday of the month.
  south.Bias = -600;
  south.StandardDate = Time(0, 4, 1, 3);
  south.DaylightDate = Time(0, 10, 1, 2);
  south.DaylightBias = -60;
  SYSTEMTIME jan = Time(2024, 1, 10), jun = Time(2024, 6, 10), local;
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&south, &jan, &local));
  // January falls in daylight time: midnight UTC + 11 hours gives hour 11. June is standard time,
  // giving hour 10.
  EXPECT_EQ(local.wHour, 11);
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&south, &jun, &local));
  EXPECT_EQ(local.wHour, 10);
}
