// The job-prompt bridge: the render side's dialog requests at STARTDOCPOST, the job name and the
// PJL character filter.
#include "CJobPromptBridge.h"

#include <algorithm>
#include <cstring>

#include "CDriverIniFile.h"
#include "platform/Drawing.h"

namespace {

// Index 0 doubles as the answer for any index out of range in PjlEncodingName.
const WCHAR* const kPjlEncodingNames[] = {u"INVALID_QXENCODING", u"UTF8", u"7bitEncoding", u"8bitEncoding",
                                          u"UTF8Subset"};

// Ranges of UTF-16 units that PJL's UTF-8 encoding does not carry.
struct PjlRange {
  WCHAR first;
  WCHAR last;
};
const PjlRange kPjlUtf8Ranges[] = {
    {0x007F, 0x009F}, {0x0218, 0x02FF}, {0x0346, 0x035F}, {0x0362, 0x0400}, {0x04FA, 0x0EDB}, {0x0EDE, 0x10FF},
    {0x11FA, 0x1DFF}, {0x1EFA, 0x1FFF}, {0x2047, 0x209F}, {0x20AD, 0x20CF}, {0x20E2, 0x245F}, {0x24EB, 0x2FFF},
    {0x31A0, 0x31FF}, {0x3244, 0x325F}, {0x32B1, 0x32BF}, {0x33FF, 0x4DFF}, {0xA000, 0xABFF}, {0xD7A4, 0xF8FF},
    {0xFA2E, 0xFF00}, {0xFFEF, 0xFFFF}};
// The single code points besides (sorted; searched by bisection).
const PjlRange kPjlUtf8Singles[] = {
    {0x0022, 0x0022}, {0x002F, 0x002F}, {0x01F6, 0x01F9}, {0x040D, 0x040D}, {0x0450, 0x0450}, {0x045D, 0x045D},
    {0x0487, 0x048F}, {0x04C5, 0x04C6}, {0x04C9, 0x04CA}, {0x04CD, 0x04CF}, {0x04EC, 0x04ED}, {0x04F6, 0x04F7},
    {0x115A, 0x1160}, {0x11A3, 0x11A7}, {0x1E9C, 0x1E9F}, {0x200B, 0x200F}, {0x2028, 0x202F}, {0x3038, 0x303E},
    {0x3040, 0x3040}, {0x3095, 0x3098}, {0x309F, 0x30A0}, {0x30FF, 0x3104}, {0x312D, 0x3130}, {0x3165, 0x3165},
    {0x318F, 0x318F}, {0x321D, 0x321F}, {0x327C, 0x327E}, {0x32CC, 0x32CF}, {0x32FF, 0x32FF}, {0x3377, 0x337A},
    {0x33DE, 0x33DF}, {0xFF5F, 0xFF60}, {0xFFBF, 0xFFC1}, {0xFFC8, 0xFFC9}, {0xFFD0, 0xFFD1}, {0xFFD8, 0xFFD9},
    {0xFFDD, 0xFFDF}, {0xFFE7, 0xFFE7}};

// Control characters below 0x20 and '"' are always rejected. Next each range is checked in turn,
// then the sorted singles by bisection.
bool PjlUtf8Rejects(WCHAR ch) {
  if (ch < 0x20 || ch == u'"') return true;
  for (const PjlRange& r : kPjlUtf8Ranges) {
    if (ch >= r.first && ch <= r.last) return true;
  }
  // lower_bound finds the first entry whose last is not below ch, and ch is rejected only when it
  // also reaches that entry's first. For example, 0x01F7 falls in {0x01F6, 0x01F9}, while 0x0023
  // lands before {0x002F, 0x002F} and is kept.
  auto it = std::lower_bound(std::begin(kPjlUtf8Singles), std::end(kPjlUtf8Singles), ch,
                             [](const PjlRange& r, WCHAR c) { return r.last < c; });
  return it != std::end(kPjlUtf8Singles) && ch >= it->first;
}

// Copies at most `max` characters of `text` (never half of a surrogate pair) into `out` and
// terminates it.
void CopyPromptText(WCHAR* out, LPCWSTR text, int max) {
  // `out` must hold max + 1 units, because the terminator goes after the n kept characters.
  const size_t n = CDriverHelper::KeptTextLength(text, static_cast<size_t>(max));
  if (n) std::memcpy(out, text, n * sizeof(WCHAR));
  out[n] = 0;
}

// The full path of a driver component module (ComponentFiles key, default name) in the driver
// directory, or its bare name when the path cannot be built.
void ComponentModulePath(CDriverHelper& helper, HANDLE hPrinter, LPCWSTR key, LPCWSTR defaultName, WCHAR* out) {
  WCHAR name[30];
  ReadComponentFileName(hPrinter, key, defaultName, name);
  WCHAR* path = nullptr;
  // If the driver path cannot be built, the bare component name is used instead.
  if (helper.GetDriverFilePath(hPrinter, &path, name) && path) {
    CopyPromptText(out, path, 255);
  } else {
    CopyPromptText(out, name, 255);
  }
  LocalFree(path);
}

void HelpPathInto(CDriverHelper& helper, HANDLE hPrinter, WCHAR* out) {
  WCHAR* help = nullptr;
  // The help path is copied only when GetHtmlHelpPath returns exactly 1. Otherwise `out` keeps its
  // zeroed content.
  if (helper.GetHtmlHelpPath(hPrinter, &help) == 1 && help) CopyPromptText(out, help, 255);
  LocalFree(help);
}

DWORD WordAt(const BYTE* bytes, size_t offset) {
  DWORD v;
  // memcpy reads the 32-bit word at any offset, with no alignment needed.
  std::memcpy(&v, bytes + offset, 4);
  return v;
}

bool BeforeMajorVersionSix() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  // If GetVersionExW fails, the result is false, so Run starts no dialog.
  return GetVersionExW(&v) && v.dwMajorVersion < 6;
}

// The prefixes that applications put before the document's own name.
const WCHAR* const kApplicationPrefixes[] = {
    u"Microsoft Word - ",  u"Microsoft PowerPoint - ", u"Microsoft Outlook - ", u"Harvard Graphics - ",
    u"Word Pro - ",        u"1-2-3 - ",                u"Lotus Organizer - ",   u"Freelance Graphics - ",
    u"iGrafx Designer 1 - ", u"iGrafx Image "};

}  // namespace

LPCWSTR PjlEncodingName(DWORD index) {
  // For example, 3 gives "8bitEncoding" and 7 gives "INVALID_QXENCODING".
  return index < std::size(kPjlEncodingNames) ? kPjlEncodingNames[index] : kPjlEncodingNames[0];
}

BOOL CDriverHelper::FilterPjlString(WCHAR* text, LPCWSTR encoding) {
  if (!text) return FALSE;
  // Any other encoding name, null included, uses the 7-bit rule, which keeps 0x20 to 0x7E except
  // '"'.
  int mode = 0;  // 0 the 7-bit encodings, 1 UTF8, 2 8bitEncoding
  if (encoding && lstrcmpW(encoding, u"UTF8") == 0) mode = 1;
  if (encoding && lstrcmpW(encoding, u"8bitEncoding") == 0) mode = 2;
  BOOL replaced = FALSE;
  bool onlyTildes = true;
  for (WCHAR* p = text; *p; ++p) {
    WCHAR ch = *p;
    bool reject = mode == 1   ? PjlUtf8Rejects(ch)
                  : mode == 2 ? (ch < 0x20 || ch > 0xFF || ch == u'"')
                              : (ch < 0x20 || ch > 0x7E || ch == u'"');
    if (reject) {
      *p = u'~';
      replaced = TRUE;
    }
    if (*p != u'~') onlyTildes = false;
  }
  // If anything was replaced and only tildes remain, the text is emptied so callers fall back. For
  // example, "\x01\x02" becomes "~~" and then "". A string of original tildes with nothing
  // replaced is kept.
  if (replaced && onlyTildes) text[0] = 0;
  return replaced;
}

CJobPromptBridge::~CJobPromptBridge() { LocalFree(m_record); }

int CJobPromptBridge::Run(HANDLE hPrinter, HDC hdc, int escape, ULONG cbIn, PVOID pvIn, ULONG, PVOID, PINT) {
  // Each call replaces the previous record. The new one lives until the next call or destruction.
  LocalFree(m_record);
  m_record = static_cast<JobEscapeRecord*>(LocalAlloc(LPTR, sizeof(JobEscapeRecord)));
  if (!m_record) return 1;
  // The record is zero-allocated and the escape's result is not checked, so a render side that
  // does not answer leaves every flag 0 and Run returns early.
  ExtEscape(hdc, kJobEscape, 0, nullptr, static_cast<int>(sizeof(JobEscapeRecord)), reinterpret_cast<LPSTR>(m_record));
  if (!BeforeMajorVersionSix()) return 1;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(m_record);
  bool storage = m_record->dwShowJobStorage == 1;
  // The word sits at 92 + 1560 = 1652 bytes into the record.
  bool duplex = WordAt(bytes, 92 + kDisplayWantedOffset) == 1;
  if (!storage && !duplex) return 1;
  WCHAR name[30] = u"jobprompts.DLL";
  ReadComponentFileName(hPrinter, u"Component_F_E", u"jobprompts.DLL", name);
  WCHAR* path = nullptr;
  if (!GetDriverFilePath(hPrinter, &path, name) || !path) {
    LocalFree(path);
    return 1;
  }
  if (!hPrinter) {
    LocalFree(path);
    return 1;
  }
  HMODULE module = LoadLibraryW(path);
  LocalFree(path);
  if (!module) return 1;
  // jobprompts stays loaded: its dialog threads outlive this call.
  if (storage) {
    JobStorageEscapePart part;
    std::memcpy(part.bytes, bytes, sizeof(part.bytes));
    ShowJobStorageDialog(hPrinter, hdc, escape, cbIn, pvIn, module, part);
  }
  if (duplex) {
    DisplayEscapePart part;
    // The display part is the record's last 1576 bytes, starting at offset 92.
    std::memcpy(part.bytes, bytes + 92, sizeof(part.bytes));
    ShowJobDialog(hPrinter, hdc, escape, cbIn, pvIn, module, part);
  }
  return 1;
}

int CJobPromptBridge::ShowJobDialog(HANDLE hPrinter, HDC, int, ULONG cbIn, PVOID pvIn, HMODULE jobPrompts,
                                    DisplayEscapePart part) {
  DWORD jobId = 0;
  if (pvIn && cbIn >= sizeof(DWORD)) std::memcpy(&jobId, pvIn, sizeof(DWORD));
  // A job id of 0 (no input) skips this check. Raw or text jobs get no dialog.
  if (jobId != 0 && IsRawOrTextJob(hPrinter, jobId)) return 1;
  DisplayDialogRequest request{};
  // Only the bytes before the hPrinter field come from the record. The handle and paths are filled
  // in by ShowDisplayDialog.
  std::memcpy(&request, part.bytes, std::min(sizeof(part.bytes), offsetof(DisplayDialogRequest, hPrinter)));
  ShowDisplayDialog(hPrinter, request, jobPrompts, 0);
  return 1;
}

void CJobPromptBridge::ShowDisplayDialog(HANDLE hPrinter, DisplayDialogRequest request, HMODULE jobPrompts,
                                         DWORD asyncRoute) {
  const DWORD words[] = {request.dwStepBitmap1, request.dwStepText1, request.dwStepBitmap2,
                         request.dwStepText2,   request.dwStepBitmap3, request.dwStepText3};
  // Any zero step word cancels the dialog.
  if (std::any_of(std::begin(words), std::end(words), [](DWORD w) { return w == 0; })) return;
  request.hPrinter = hPrinter;
  ComponentModulePath(*this, hPrinter, u"Component_R_B", u"statres.DLL", request.wszStatusModulePath);
  ComponentModulePath(*this, hPrinter, u"Component_R_A", u"uitexts.DLL", request.wszUiModulePath);
  HelpPathInto(*this, hPrinter, request.wszHelpPath);
  auto show = reinterpret_cast<PFN_VDisplayDialog>(GetProcAddress(jobPrompts, "VDisplayDialog"));
  // A module without the export shows nothing, and the caller is not told.
  if (show) show(request, asyncRoute, jobPrompts);
}

int CJobPromptBridge::ShowJobStorageDialog(HANDLE hPrinter, HDC, int, ULONG cbIn, PVOID pvIn, HMODULE jobPrompts,
                                           JobStorageEscapePart part) {
  JobEscapeRecord head{};
  std::memcpy(&head, part.bytes, sizeof(part.bytes));
  // Both 17-unit fields are terminated at index 16 before being copied.
  head.wszUserName[16] = 0;
  head.wszJobName[16] = 0;
  JobStorageRequest request{};
  CopyPromptText(request.wszUserName, head.wszUserName, 16);
  DWORD jobId = 0;
  if (pvIn && cbIn >= sizeof(DWORD)) std::memcpy(&jobId, pvIn, sizeof(DWORD));
  JOB_INFO_2W* job = nullptr;
  // The spooler's user name replaces the record's one unless dwKeepRecordUser is nonzero. The job
  // is kept for BuildJobName below.
  if (hPrinter && jobId && GetJobInfo2(hPrinter, jobId, &job) && head.dwKeepRecordUser == 0) {
    CopyPromptText(request.wszUserName, job->pUserName, 16);
  }
  if (head.dwNumberedA == 1 && head.dwNumberedB == 1) {
    request.dwNameRangeA = 1;
    request.dwNameRangeB = 1;
  }
  if (hPrinter) {
    PRINTER_INFO_2W* info = nullptr;
    if (GetPrinterInfo2(hPrinter, nullptr, nullptr, &info) && info) {
      CopyPromptText(request.wszStorageInfo1, info->pPrinterName, 255);
      CopyPromptText(request.wszStorageInfo2, info->pPortName, 255);
      // The third storage field is filled only when the printer has a non-empty location.
      if (info->pLocation && info->pLocation[0]) CopyPromptText(request.wszStorageInfo3, info->pLocation, 255);
    }
    LocalFree(info);
  }
  if (head.dwUseRecordJobName == 1) {
    CopyPromptText(request.wszJobName, head.wszJobName, 16);
  } else if (job) {
    // Without a spooler job and without dwUseRecordJobName, the job name stays empty, as
    // zero-initialized.
    BuildJobName(hPrinter, jobId, job->pDocument, request.wszJobName, PjlEncodingName(head.dwEncoding));
  }
  LocalFree(job);
  if (hPrinter) {
    ComponentModulePath(*this, hPrinter, u"Component_R_B", u"statres.DLL", request.wszStatusModulePath);
    // A store name longer than the record's field is not handed over at all.
    WCHAR guid[260] = {};
    if (ReadStoreGuid(hPrinter, guid) && lstrlenW(guid) < 38) CopyPromptText(request.wszUserStoreGuid, guid, 37);
    HelpPathInto(*this, hPrinter, request.wszHelpPath);
    // The printer handle is passed on as an integer value.
    request.CallerValue = reinterpret_cast<ULONG_PTR>(hPrinter);
  }
  if (jobPrompts) {
    auto show = reinterpret_cast<PFN_VJobStorageDialog>(GetProcAddress(jobPrompts, "VJobStorageDialog"));
    if (show) show(request);
  }
  return 1;
}

void CJobPromptBridge::BuildJobName(HANDLE hPrinter, DWORD jobId, LPCWSTR document, WCHAR* out, LPCWSTR encoding) {
  out[0] = 0;
  if (document) {
    const WCHAR* name = document;
    // Prefixes are stripped only from names longer than 17 characters. Shorter ones are just cut
    // to 16.
    if (lstrlenW(name) > 17) {
      for (const WCHAR* prefix : kApplicationPrefixes) {
        int n = lstrlenW(prefix);
        // When the name is shorter than the prefix, the two ranges differ in length and never
        // match.
        if (std::equal(prefix, prefix + n, name, name + std::min(n, lstrlenW(name)))) {
          name += n;
          break;
        }
      }
      if (lstrlenW(name) > 17) {
        // The text after the last '/' is taken, then the text after the last '\\'. For example,
        // "C:\\docs\\quarterly-report.txt" keeps "quarterly-report.txt" and then
        // "quarterly-report" after the 16-character copy.
        if (const WCHAR* slash = wcsrchr16(name, u'/')) name = slash + 1;
        if (const WCHAR* backslash = wcsrchr16(name, u'\\')) name = backslash + 1;
      }
    }
    CopyPromptText(out, name, 16);
    // Filtering runs after truncation. A name made only of rejected characters ends up empty and
    // falls through to the date.
    FilterPjlString(out, encoding);
  }
  JOB_INFO_2W* job = nullptr;
  // The submission time is used only when the document gave no name.
  if (!out[0] && hPrinter && jobId && GetJobInfo2(hPrinter, jobId, &job) && job) {
    // Date and time both of the submission in local time (the spooler keeps it in UTC).
    SYSTEMTIME local{};
    if (SystemTimeToTzSpecificLocalTime(nullptr, &job->Submitted, &local)) {
      WCHAR* date = nullptr;
      if (FormatDate(&local, &date) && date) {
        WCHAR text[64];
        // The formatted date and " HH:MM" are cut to 16 characters, so a long date can push out
        // the time.
        wnsprintfW(text, std::size(text), u"%s %02d:%02d", date, local.wHour, local.wMinute);
        CopyPromptText(out, text, 16);
        FilterPjlString(out, encoding);
      }
      LocalFree(date);
    }
  }
  LocalFree(job);
  // "UNTITLED" is the last fallback, used when neither the document nor the job's time gave a
  // name.
  if (!out[0]) CopyPromptText(out, u"UNTITLED", 16);
}
