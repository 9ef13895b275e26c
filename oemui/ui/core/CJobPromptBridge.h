// CJobPromptBridge: at the start of a job, the render side's request for the job-storage and the
// manual-duplex dialogs (fetched with the job escape) completed with the printer's names and paths
// and handed to jobprompts.
#pragma once

#include <cstddef>

#include "CDriverHelper.h"
#include "doceventdlg/DisplayDialogRequest.h"
#include "doceventdlg/JobPromptsExports.h"
#include "doceventdlg/JobStorageRequest.h"

// The render side's answer to the job escape: 1668 bytes, zero when it does not answer.
struct JobEscapeRecord {
  WCHAR wszUserName[17];
  WCHAR wszJobName[17];
  DWORD dwEncoding;          // index into the PJL encoding names
  DWORD dwShowJobStorage;    // 1: the job-storage dialog
  DWORD dwUseRecordJobName;  // 1: the job name of this record, else built from the spooler job
  DWORD dwNumberedA;         // both 1: the job name is numbered
  DWORD dwNumberedB;
  DWORD dwKeepRecordUser;    // nonzero: the user name of this record even when the job names one
  BYTE display[1576];        // the render side's part of the manual-duplex request (word 390 on: see below)
};
static_assert(sizeof(JobEscapeRecord) == 1668);
static_assert(offsetof(JobEscapeRecord, display) == 92);

constexpr int kJobEscape = 3900;
// The first 92 bytes of the record: what the job-storage dialog takes from it.
struct JobStorageEscapePart {
  BYTE bytes[92];
};
// The display part of the record, laid out as the manual-duplex request up to its printer handle.
struct DisplayEscapePart {
  BYTE bytes[1576];
};
// Offset in the display part of the word that asks for the manual-duplex dialog.
constexpr size_t kDisplayWantedOffset = 1560;

class CJobPromptBridge : public CDriverHelper {
 public:
  CJobPromptBridge() = default;
  ~CJobPromptBridge();

  // STARTDOCPOST: fetches the record, and before major version 6 starts the dialogs it asks for.
  // Always 1.
  int Run(HANDLE hPrinter, HDC hdc, int escape, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut, PINT piResult);
  int ShowJobStorageDialog(HANDLE hPrinter, HDC hdc, int escape, ULONG cbIn, PVOID pvIn, HMODULE jobPrompts,
                           JobStorageEscapePart part);
  int ShowJobDialog(HANDLE hPrinter, HDC hdc, int escape, ULONG cbIn, PVOID pvIn, HMODULE jobPrompts,
                    DisplayEscapePart part);
  void ShowDisplayDialog(HANDLE hPrinter, DisplayDialogRequest request, HMODULE jobPrompts, DWORD asyncRoute);
  // The job name (at most 16 characters, in a 17-unit buffer) from the document name, else from the
  // job's submission date and time in local time, else "UNTITLED".
  void BuildJobName(HANDLE hPrinter, DWORD jobId, LPCWSTR document, WCHAR* out, LPCWSTR encoding);

 private:
  JobEscapeRecord* m_record = nullptr;
};

// The encoding name of a PJL encoding index ("INVALID_QXENCODING" for an unknown one).
LPCWSTR PjlEncodingName(DWORD index);
