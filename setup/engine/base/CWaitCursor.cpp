// CWaitCursor: the wait cursor for as long as an operation runs.
#include "CWaitCursor.h"

#include "platform/Windowing.h"

CWaitCursor::CWaitCursor() : m_hPrevious(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}

CWaitCursor::~CWaitCursor() { Restore(); }

void CWaitCursor::Restore() {
  if (m_bRestored) return;
  m_bRestored = true;
  SetCursor(m_hPrevious);
}
