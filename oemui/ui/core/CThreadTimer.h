// CThreadTimer: the processor time (kernel and user) the calling thread spends between a start and
// a stop, reported to the debugger.
#pragma once

#include "platform/Platform.h"

class CThreadTimer {
 public:
  CThreadTimer() = default;
  void Start();
  void Stop();
  // Two debugger lines: the upper and the lower 32 bits of the elapsed sum.
  void Report() const;
  ULONGLONG Elapsed() const { return m_total; }

 private:
  FILETIME m_kernelStart{}, m_userStart{}, m_kernelStop{}, m_userStop{};
  ULONGLONG m_kernel = 0, m_user = 0, m_total = 0;  // 100-nanosecond units
};
