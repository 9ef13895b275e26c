// CThreadTimer: reading the thread's times and reporting the elapsed sum.
#include "CThreadTimer.h"

#include "platform/ThreadTimes.h"

namespace {

// Joins the two 32-bit halves of a FILETIME into one count of 100-nanosecond units, so the
// subtractions in Stop are correct even when a carry crosses the low word.
ULONGLONG TimerUnits(const FILETIME& t) {
  return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

// Only the kernel and user times are kept, and the creation and exit times are dropped. Start must
// run before Stop, or Stop subtracts from the zero starts.
void CThreadTimer::Start() {
  FILETIME creation, exit;
  GetThreadTimes(GetCurrentThread(), &creation, &exit, &m_kernelStart, &m_userStart);
}

void CThreadTimer::Stop() {
  FILETIME creation, exit;
  GetThreadTimes(GetCurrentThread(), &creation, &exit, &m_kernelStop, &m_userStop);
  m_kernel = TimerUnits(m_kernelStop) - TimerUnits(m_kernelStart);
  m_user = TimerUnits(m_userStop) - TimerUnits(m_userStart);
  m_total = m_kernel + m_user;
}

// %lu prints 32 bits, so the 64-bit sum is split into two lines. For example, 0x100000005 units
// prints upper 1 and lower 5.
void CThreadTimer::Report() const {
  WCHAR line[80];
  wnsprintfW(line, std::size(line), u"\nUpper DWORD of elapsed time = %lu\n",
             static_cast<unsigned long>(m_total >> 32));
  OutputDebugStringW(line);
  wnsprintfW(line, std::size(line), u"\nLower DWORD of elapsed time = %lu\n",
             static_cast<unsigned long>(m_total & 0xFFFFFFFFu));
  OutputDebugStringW(line);
}
