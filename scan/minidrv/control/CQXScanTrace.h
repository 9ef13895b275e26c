// The session object's trace lines: detail lines (0x40) and constructor, destructor and exit
// lines (2), written to its own log when it has one. For the session object's sources only.
#pragma once

#include "CTraceLog.h"

#define QX_TRACE(...) \
  do {                \
    if (m_pTrace) m_pTrace->Trace(0x40, __VA_ARGS__); \
  } while (0)
#define QX_TRACE2(...) \
  do {                 \
    if (m_pTrace) m_pTrace->Trace(2, __VA_ARGS__); \
  } while (0)
