// CRawJob: one RAW document on a printer, written with WritePrinter and ended (page, document,
// printer handle) whatever happened, so no spooler handle outlives a failed or thrown job.
#pragma once

#include "platform/Platform.h"

class CRawJob {
 public:
  CRawJob() = default;
  ~CRawJob();
  CRawJob(const CRawJob&) = delete;
  CRawJob& operator=(const CRawJob&) = delete;

  // Opens the printer and starts a RAW document named `name` (output file an empty text) and its
  // page. TRUE when the page was started; on FALSE whatever was opened is ended again.
  BOOL Start(LPCWSTR printerName, LPCWSTR name);
  // One WritePrinter of `size` bytes; TRUE when every byte was written. A job whose page was not
  // started writes nothing and answers FALSE.
  BOOL Write(const void* bytes, DWORD size);
  // Ends the page and the document and closes the printer (also done by the destructor).
  void End();

 private:
  HANDLE m_printer = nullptr;
  bool m_docStarted = false;
  bool m_pageStarted = false;
};
