// CWaitCursor: the wait cursor for as long as an operation runs.
#pragma once

#include "platform/Types.h"

// Shows the wait cursor from construction; the cursor that was shown comes back at Restore or at
// the end of the scope, whichever is first.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

  // Brings the earlier cursor back now (once; later calls do nothing).
  void Restore();

 private:
  HCURSOR m_hPrevious = nullptr;
  bool m_bRestored = false;
};
