// Clocks, time zones and the SYSTEMTIME/FILETIME conversions; Sleep.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "LocaleTable.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Text.h"
#include "platform/internal/TickClock.h"

namespace platform {

namespace {

// FILETIME counts 100-nanosecond intervals, so 10,000 make a millisecond.
constexpr LONGLONG kTicksPerMs = 10000;
constexpr LONGLONG kTicksPerMinute = 60LL * 1000 * kTicksPerMs;
constexpr LONGLONG kUnixEpochTicks = 116444736000000000LL;  // 1970-01-01 as a FILETIME
// Largest positive FILETIME count; ShiftTicks keeps results between 0 and this.
constexpr LONGLONG kMaxFileTime = 0x7FFFFFFFFFFFFFFFLL;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table directly.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days from 1601-01-01 to y-m-d (proleptic Gregorian calendar).
LONGLONG DaysFrom1601(int y, int m, int d) {
  // Civil-from-days arithmetic on an era of 400 years starting 1 March.
  y -= m <= 2;
  // Years start on 1 March so the leap day falls last. Example 1601-01-01: y becomes 1600, era 4,
  // yoe 0, doy (153*10+2)/5 = 306, and 4*146097+306 = 584694, giving 0.
  const LONGLONG era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const LONGLONG daysFrom0000 = era * 146097 + LONGLONG(doe);
  return daysFrom0000 - 584694;  // 1601-01-01 counted from 0000-03-01
}

// Inverse of DaysFrom1601: day 0 gives doe 306, yoe 0, mp 10, d 1, m 1 and y 1601.
void CivilFromDays(LONGLONG days1601, int& y, int& m, int& d) {
  LONGLONG z = days1601 + 584694;
  const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(LONGLONG(yoe) + era * 400 + (m <= 2));
}

bool ValidSystemTime(const SYSTEMTIME& st) {
  // wDayOfWeek is not checked, and ToTicks ignores it.
  return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
         st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
         st.wMilliseconds < 1000;
}

LONGLONG ToTicks(const SYSTEMTIME& st) {
  LONGLONG days = DaysFrom1601(st.wYear, st.wMonth, st.wDay);
  // Days become milliseconds through hours and minutes before scaling to ticks, so 1601-01-01
  // 00:00:00.000 is 0.
  LONGLONG ms = ((days * 24 + st.wHour) * 60 + st.wMinute) * 60000LL + st.wSecond * 1000LL + st.wMilliseconds;
  return ms * kTicksPerMs;
}

SYSTEMTIME FromTicks(LONGLONG ticks) {
  SYSTEMTIME st{};
  // ticks must not be negative: division truncates toward zero, so a negative count would give
  // negative fields.
  LONGLONG ms = ticks / kTicksPerMs;
  LONGLONG days = ms / 86400000LL;
  LONGLONG rest = ms % 86400000LL;
  int y, m, d;
  CivilFromDays(days, y, m, d);
  st.wYear = WORD(y);
  st.wMonth = WORD(m);
  st.wDay = WORD(d);
  // wDayOfWeek counts Sunday as 0, so day 0, a Monday, gives 1.
  st.wDayOfWeek = WORD((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wHour = WORD(rest / 3600000);
  st.wMinute = WORD(rest / 60000 % 60);
  st.wSecond = WORD(rest / 1000 % 60);
  st.wMilliseconds = WORD(rest % 1000);
  return st;
}

LONGLONG FileTimeTicks(const FILETIME& ft) {
  // A set top bit makes the combined count negative as LONGLONG.
  return LONGLONG((ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME ToFileTime(LONGLONG ticks) {
  FILETIME ft;
  ft.dwLowDateTime = DWORD(ULONGLONG(ticks) & 0xFFFFFFFF);
  ft.dwHighDateTime = DWORD(ULONGLONG(ticks) >> 32);
  return ft;
}

// The machine's clock as a FILETIME count.
LONGLONG NowTicks() {
  MachineProfile p = CurrentProfileOrDefault();
  // A fixed time source returns the same instant on every call, built from its milliseconds since
  // 1970.
  if (p.timeSource == TimeSource::Fixed) return kUnixEpochTicks + p.fixedTimeUnixMs * kTicksPerMs;
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // Seconds times 10^7 give ticks, and nanoseconds divided by 100 add the sub-second part.
  return kUnixEpochTicks + LONGLONG(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
}

// Adds a (small) offset to a FILETIME count; false when the count or the result is out of range.
bool ShiftTicks(LONGLONG ticks, LONGLONG offset, LONGLONG& out) {
  // Each test avoids signed overflow: the upper bound is checked as kMaxFileTime - offset, and
  // with ticks non-negative a negative offset cannot overflow the sum.
  if (ticks < 0 || (offset > 0 && ticks > kMaxFileTime - offset) || ticks + offset < 0) return false;
  out = ticks + offset;
  return true;
}

// Bias in minutes, converted to ticks; callers subtract it from UTC to get local time.
LONGLONG MachineBiasTicks() { return LONGLONG(CurrentProfileOrDefault().timeZoneBiasMinutes) * kTicksPerMinute; }

ULONGLONG MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ULONGLONG(ts.tv_sec) * 1000000000ULL + ULONGLONG(ts.tv_nsec);
}

// The test tick clock: a millisecond counter that only AdvanceTestTicks (and Sleep) moves.
struct TestTicks {
  // When true, TickMs reports now instead of the monotonic clock.
  std::atomic<bool> on{false};
  // Current test time in milliseconds.
  std::atomic<ULONGLONG> now{0};
  // Called with the step after each advance.
  std::atomic<void (*)(DWORD)> onAdvance{nullptr};
};
TestTicks& TheTestTicks() {
  // Built on first use; initialising a function-local static is thread-safe.
  static TestTicks ticks;
  return ticks;
}

ULONGLONG TickMs() {
  TestTicks& t = TheTestTicks();
  if (t.on.load()) return t.now.load();
  return MonotonicNs() / 1000000ULL;
}

// The moment (in local time of the zone's other period) a daylight rule switches in `year`.
// Day-in-month rules (wYear 0) name the n-th (5 = last) weekday of the month.
bool TransitionTicks(const SYSTEMTIME& rule, int year, LONGLONG& ticks) {
  // A month outside 1 to 12, including 0, means no usable rule.
  if (rule.wMonth < 1 || rule.wMonth > 12) return false;
  SYSTEMTIME st{};
  st.wYear = WORD(year);
  st.wMonth = rule.wMonth;
  st.wHour = rule.wHour;
  st.wMinute = rule.wMinute;
  st.wSecond = rule.wSecond;
  st.wMilliseconds = rule.wMilliseconds;
  // A non-zero wYear makes the rule an absolute date valid only in that year.
  if (rule.wYear != 0) {
    if (rule.wYear != year) return false;
    st.wDay = rule.wDay;
  } else {
    if (rule.wDayOfWeek > 6 || rule.wDay < 1 || rule.wDay > 5) return false;
    LONGLONG first = DaysFrom1601(year, rule.wMonth, 1);
    int firstDow = int((first + 1) % 7);
    // Example: the 1st is a Wednesday (3) and the rule asks for the second Sunday: 1 + 4 + 7 = 12.
    // With wDay 5 in a 30-day month, 33 drops to 26, the last Sunday.
    int day = 1 + (rule.wDayOfWeek - firstDow + 7) % 7 + (rule.wDay - 1) * 7;
    while (day > DaysInMonth(year, rule.wMonth)) day -= 7;
    st.wDay = WORD(day);
  }
  if (!ValidSystemTime(st)) return false;
  ticks = ToTicks(st);
  return true;
}

// Bias in minutes of a zone at a UTC moment, applying its daylight rules when it has them.
LONG ZoneBiasAt(const TIME_ZONE_INFORMATION& tz, LONGLONG utcTicks) {
  // Without both transition months the zone has no daylight period.
  if (tz.StandardDate.wMonth == 0 || tz.DaylightDate.wMonth == 0) return tz.Bias + tz.StandardBias;
  // The year comes from standard local time, UTC minus the bias.
  int year = FromTicks(utcTicks - LONGLONG(tz.Bias) * kTicksPerMinute).wYear;
  LONGLONG dstStart, dstEnd;
  if (!TransitionTicks(tz.DaylightDate, year, dstStart) || !TransitionTicks(tz.StandardDate, year, dstEnd))
    return tz.Bias + tz.StandardBias;
  // The rules are given in local time: daylight starts in standard time and ends in daylight time.
  dstStart += LONGLONG(tz.Bias + tz.StandardBias) * kTicksPerMinute;
  dstEnd += LONGLONG(tz.Bias + tz.DaylightBias) * kTicksPerMinute;
  // Daylight is the span between when it starts before it ends; otherwise it wraps the year end.
  bool daylight = dstStart < dstEnd ? (utcTicks >= dstStart && utcTicks < dstEnd)
                                    : (utcTicks >= dstStart || utcTicks < dstEnd);
  return tz.Bias + (daylight ? tz.DaylightBias : tz.StandardBias);
}

void MachineZone(TIME_ZONE_INFORMATION& tz) {
  // Zeroing leaves both transition months 0, so this zone has no daylight rules, and keeps the
  // names terminated.
  tz = TIME_ZONE_INFORMATION{};
  tz.Bias = CurrentProfileOrDefault().timeZoneBiasMinutes;
  char name[32];
  if (tz.Bias == 0) {
    std::snprintf(name, sizeof name, "UTC");
  } else {
    LONG east = -tz.Bias;  // the zone's offset from UTC
    // Example: bias -90 gives east 90 and "UTC+01:30"; bias 300 gives "UTC-05:00".
    std::snprintf(name, sizeof name, "UTC%c%02d:%02d", east < 0 ? '-' : '+', int(std::abs(east) / 60),
                  int(std::abs(east) % 60));
  }
  std::u16string wide = Utf8ToUtf16(name);
  // At most 31 units are copied, so the zeroed last unit stays a terminator.
  for (size_t i = 0; i < wide.size() && i < 31; ++i) tz.StandardName[i] = tz.DaylightName[i] = wide[i];
}

}  // namespace

void SetTestTickClock(bool on, void (*onAdvance)(DWORD)) {
  TestTicks& t = TheTestTicks();
  // Switching on from off seeds the counter from the monotonic clock so tick counts continue
  // instead of restarting at zero; switching on while already on keeps the count.
  if (on && !t.on.load()) t.now = MonotonicNs() / 1000000ULL;
  // Switching off clears the callback.
  t.onAdvance = on ? onAdvance : nullptr;
  t.on = on;
}

void AdvanceTestTicks(DWORD ms) {
  TestTicks& t = TheTestTicks();
  // No effect while the test clock is off.
  if (!t.on.load()) return;
  t.now += ms;
  if (auto follow = t.onAdvance.load()) follow(ms);
}

}  // namespace platform

using namespace platform;

// Truncated to 32 bits, so it wraps after 2^32 ms, about 49.7 days.
PLATFORM_API DWORD GetTickCount() { return DWORD(TickMs()); }

PLATFORM_API ULONGLONG GetTickCount64() { return TickMs(); }

PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) try {
  if (!lpPerformanceCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Counts 100-nanosecond units, matching the frequency of 10,000,000 below.
  lpPerformanceCount->QuadPart = LONGLONG(MonotonicNs() / 100);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) try {
  if (!lpFrequency) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  lpFrequency->QuadPart = 10000000;
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API void GetSystemTime(LPSYSTEMTIME lpSystemTime) try {
  if (lpSystemTime) *lpSystemTime = FromTicks(NowTicks());
} catch (...) {
  platform::SetLastErrorFromException();
}

PLATFORM_API void GetLocalTime(LPSYSTEMTIME lpSystemTime) try {
  // Local time is UTC minus the machine bias.
  if (lpSystemTime) *lpSystemTime = FromTicks(NowTicks() - MachineBiasTicks());
} catch (...) {
  platform::SetLastErrorFromException();
}

PLATFORM_API void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) try {
  if (lpSystemTimeAsFileTime) *lpSystemTimeAsFileTime = ToFileTime(NowTicks());
} catch (...) {
  platform::SetLastErrorFromException();
}

PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) try {
  if (!lpSystemTime || !lpFileTime || !ValidSystemTime(*lpSystemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpFileTime = ToFileTime(ToTicks(*lpSystemTime));
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) try {
  // A set top bit would be a negative count, which FromTicks cannot handle.
  if (!lpFileTime || !lpSystemTime || (lpFileTime->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpSystemTime = FromTicks(FileTimeTicks(*lpFileTime));
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) try {
  LONGLONG local = 0;
  // Subtracts the bias; fails when the input or result leaves 0 to kMaxFileTime.
  if (!lpFileTime || !lpLocalFileTime || !ShiftTicks(FileTimeTicks(*lpFileTime), -MachineBiasTicks(), local)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpLocalFileTime = ToFileTime(local);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) try {
  LONGLONG utc = 0;
  if (!lpLocalFileTime || !lpFileTime || !ShiftTicks(FileTimeTicks(*lpLocalFileTime), MachineBiasTicks(), utc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpFileTime = ToFileTime(utc);
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) try {
  if (!lpFileTime1 || !lpFileTime2) return 0;
  // Compared as unsigned; a null argument gives 0, as if equal.
  ULONGLONG a = ULONGLONG(FileTimeTicks(*lpFileTime1)), b = ULONGLONG(FileTimeTicks(*lpFileTime2));
  return a < b ? -1 : (a > b ? 1 : 0);
} catch (...) {
  return platform::FailedWith<LONG>(0);
}

PLATFORM_API DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation) try {
  if (!lpTimeZoneInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  MachineZone(*lpTimeZoneInformation);
  // The machine zone has no daylight rules, so the zone id is UNKNOWN.
  return TIME_ZONE_ID_UNKNOWN;
} catch (...) {
  return platform::FailedWith<DWORD>(TIME_ZONE_ID_INVALID);
}

PLATFORM_API BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                                  const SYSTEMTIME* lpUniversalTime, LPSYSTEMTIME lpLocalTime) try {
  if (!lpUniversalTime || !lpLocalTime || !ValidSystemTime(*lpUniversalTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TIME_ZONE_INFORMATION zone;
  // A null zone means the machine's zone.
  if (lpTimeZoneInformation) zone = *lpTimeZoneInformation;
  else MachineZone(zone);
  LONGLONG utc = ToTicks(*lpUniversalTime);
  LONGLONG local = utc - LONGLONG(ZoneBiasAt(zone, utc)) * kTicksPerMinute;
  // FromTicks must not get a negative count, so it gets 0 then and that result is rejected below.
  SYSTEMTIME st = FromTicks(local < 0 ? 0 : local);
  if (local < 0 || !ValidSystemTime(st)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpLocalTime = st;
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}

PLATFORM_API void Sleep(DWORD dwMilliseconds) try {
  if (dwMilliseconds == INFINITE) {
    // INFINITE never returns; the thread sleeps in day-long steps forever.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  if (dwMilliseconds == 0) {
    // Zero only yields the rest of the time slice.
    std::this_thread::yield();
    return;
  }
  if (TheTestTicks().on.load()) {
    // Under the test clock, time is advanced instead of waited for.
    AdvanceTestTicks(dwMilliseconds);
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
} catch (...) {
  platform::SetLastErrorFromException();
}

PLATFORM_API DWORD SleepEx(DWORD dwMilliseconds, BOOL /*bAlertable*/) try {
  // bAlertable is ignored and 0 is returned after the sleep.
  Sleep(dwMilliseconds);
  return 0;
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}
