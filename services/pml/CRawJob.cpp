// CRawJob: a RAW document sent through the spooler.
#include "CRawJob.h"

CRawJob::~CRawJob() { End(); }

BOOL CRawJob::Start(LPCWSTR printerName, LPCWSTR name) {
  End();
  if (!printerName) return FALSE;
  if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &m_printer, nullptr)) {
    m_printer = nullptr;
    return FALSE;
  }
  // An empty output file, not a null one: the document goes to the printer's port.
  WCHAR outputFile[1] = {0};
  DOC_INFO_1W doc{const_cast<LPWSTR>(name), outputFile, const_cast<LPWSTR>(u"RAW")};
  m_docStarted = StartDocPrinterW(m_printer, 1, reinterpret_cast<LPBYTE>(&doc)) != 0;
  m_pageStarted = m_docStarted && StartPagePrinter(m_printer);
  if (!m_pageStarted) End();
  return m_pageStarted ? TRUE : FALSE;
}

BOOL CRawJob::Write(const void* bytes, DWORD size) {
  if (!m_pageStarted) return FALSE;
  DWORD written = 0;
  BOOL ok = WritePrinter(m_printer, const_cast<void*>(bytes), size, &written);
  return ok && written == size ? TRUE : FALSE;
}

void CRawJob::End() {
  if (!m_printer) return;
  // The error of a failed write is what the caller may read: keep it across the ending calls.
  DWORD error = GetLastError();
  if (m_pageStarted) EndPagePrinter(m_printer);
  if (m_docStarted) EndDocPrinter(m_printer);
  ClosePrinter(m_printer);
  m_printer = nullptr;
  m_docStarted = m_pageStarted = false;
  SetLastError(error);
}
