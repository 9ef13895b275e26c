// CServicesMaintEx: the four-set alignment (or the device's automatic alignment), the three-level
// clean whose jobs the driver feature QXCleaningFilesData names, and colour calibration with two
// values read off a printed page.
#include <cstdio>

#include "CBidiSplSession.h"
#include "CRawJob.h"
#include "CServicesMaint.h"
#include "PmlSetRequest.h"
#include "platform/CommonControls.h"

namespace {

// Marks for sets not chosen yet; C and D share one mark, and no chosen value, which stays within
// -60 to 60, can equal any of them.
constexpr int kLeafNotChosenA = 0xFFFFFE;
constexpr int kLeafNotChosenB = 0xFFFFFF;
constexpr int kLeafNotChosenCD = 0xFFFFFA;
// Both colour values start at this patch number and are set back to it after each calibration;
// kCalMax is the highest number the tables and the scroll handler allow.
constexpr int kCalStart = 11;
constexpr int kCalMax = 20;

bool Ends(int result) { return result == kMaintCancel || result == kMaintFailed; }

// The colour calibration tables: a base value per row (value A) and, in rows 5 to 15, another value
// in the odd columns (value B) 2A - 9 and 2A - 11.
const BYTE kCalBase1[21] = {71, 71, 71, 71, 77, 83, 86, 89, 93, 96, 100, 104, 109, 114, 119, 125, 132, 139, 147, 156, 167};
const BYTE kCalBase2[21] = {167, 167, 167, 167, 143, 125, 119, 114, 109, 104, 100, 96, 93, 89, 86, 83, 81, 80, 78, 74, 71};
const BYTE kCalOdd1[10] = {85, 88, 91, 94, 98, 102, 106, 111, 116, 122};
const BYTE kCalOdd2[10] = {122, 116, 111, 106, 102, 98, 94, 91, 88, 85};

}  // namespace

CServicesMaintEx::~CServicesMaintEx() = default;

// Both values are clamped to 0..20, and the pair comes from row A of the base tables unless B is
// odd and next to 2A - 10. E.g. A = 7, B = 5 (2*7 - 9) gives column (5 - 1) / 2 = 2, bytes 91 and
// 111; A = 7, B = 4 gives row 7, bytes 89 and 114.
void CServicesMaintEx::CalibrationBytes(int a, int b, BYTE* first, BYTE* second) {
  a = a < 0 ? 0 : a > kCalMax ? kCalMax : a;
  b = b < 0 ? 0 : b > kCalMax ? kCalMax : b;
  *first = kCalBase1[a];
  *second = kCalBase2[a];
  // For A in 5..15 the accepted B runs from 1 (A = 5) to 19 (A = 15), so the column stays within
  // 0..9.
  if (a >= 5 && a <= 15 && (b % 2) == 1 && (b == 2 * a - 9 || b == 2 * a - 11)) {
    *first = kCalOdd1[(b - 1) / 2];
    *second = kCalOdd2[(b - 1) / 2];
  }
}

int CServicesMaintEx::RunAlignWizard(HWND owner) {
  try {
    int answer = 0;
    if (!PassWarning(owner, &answer)) return answer;
    // The automatic path repeats dialog 227, job 14 and result dialog 456 for as long as 456
    // answers Align (226); any other answer ends the procedure.
    if (lstrcmpiW(m_szAlignKey, u"AutomaticAlign") == 0) {
      for (;;) {
        int result = RunStep(owner, 227, 11);
        if (Ends(result)) return result;
        if (SendJobResource(14, 149) != TRUE) return kMaintFailed;
        // Set by hand because RunDialogTemplate, unlike RunStep, records no dialog id; it also
        // runs the template as given, without a mirrored twin.
        m_nDialogId = 456;
        result = RunDialogTemplate(owner, 456, MaintDialogProcedure(14));
        if (result != 226) return result;
      }
    }
    int result = RunStep(owner, 227, 11);
    if (Ends(result)) return result;
    // PrintAlignmentPage refuses codes outside 1..5, so when the driver has no known cartridge
    // setting this path ends as kMaintFailed.
    m_nCartridgeType = GetCartridgeType();
    if (PrintAlignmentPage() != TRUE) return kMaintFailed;
    // Each pass lets the user pick patterns, sends them with the check page, and repeats while the
    // check dialog answers Align (226).
    for (;;) {
      result = RunStep(owner, 228, 13);
      if (Ends(result)) return result;
      if (SendAlignSelections() != TRUE || PrintAlignCheckPage() != TRUE) return kMaintFailed;
      // The check dialog keeps the pattern dialog's id: only its common button texts are set.
      result = RunDialogTemplate(owner, 229, MaintDialogProcedure(14));
      if (result != 226) return result;
    }
  } catch (...) {
    return kMaintFailed;
  }
}

// The four-set pattern dialog sets its own texts at WM_INITDIALOG, keeps one radio range per set,
// and accepts Continue only once every set is chosen.
INT_PTR CServicesMaintEx::AlignDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM) {
  try {
    switch (msg) {
      case WM_INITDIALOG: {
        static const struct {
          int control, id;
          const WCHAR* fallback;
        } kTexts[] = {{0, 38, u"*Align Print Cartridges"},
                      {307, 96, u"*A page is printing with four sets of alignment patterns."},
                      {308, 97, u"*Examine the page and select the best aligned pattern in each set, then click Continue."},
                      {303, 98, u"* Select the best aligned pattern in set A"},
                      {304, 110, u"* Select the best aligned pattern in set B"},
                      {305, 122, u"* Select the best aligned pattern in set C"},
                      {306, 134, u"* Select the best aligned pattern in set D"},
                      {200, 46, u"*C&ontinue"},
                      {2, 42, u"*&Cancel"}};
        for (const auto& t : kTexts) {
          HWND target = t.control ? GetDlgItem(window, t.control) : window;
          if (target) SetItemText(t.id, target, t.fallback);
        }
        m_alignGroups[1][1] = kLeafNotChosenA;
        m_alignGroups[2][1] = kLeafNotChosenB;
        // Sets C and D share m_alignGroups[0], so they go out as one pair.
        m_alignGroups[0][0] = kLeafNotChosenCD;
        m_alignGroups[0][1] = kLeafNotChosenCD;
        return FALSE;
      }
      case WM_NOTIFY:
        return TRUE;
      case WM_COMMAND: {
        if (HIWORD(wParam) != 0) return FALSE;
        int id = LOWORD(wParam);
        // Sets A to D: the button range, the centre button (value 0), the step and the value's place.
        const struct {
          int first, last, centre, step;
          int* value;
        } sets[] = {{244, 254, 249, 12, &m_alignGroups[1][1]},
                    {255, 265, 260, 12, &m_alignGroups[2][1]},
                    {266, 276, 271, 12, &m_alignGroups[0][0]},
                    {277, 287, 282, 6, &m_alignGroups[0][1]}};
        // The first range holding the id takes it. Set D moves in steps of 6, so its values run
        // from -30 to 30; e.g. 284 gives (284 - 282) * 6 = 12.
        for (const auto& s : sets) {
          if (id < s.first || id > s.last) continue;
          CheckRadioButton(window, s.first, s.last, id);
          *s.value = (id - s.centre) * s.step;
          return TRUE;
        }
        if (id == 200) {
          if (m_alignGroups[1][1] != kLeafNotChosenA && m_alignGroups[2][1] != kLeafNotChosenB &&
              m_alignGroups[0][0] != kLeafNotChosenCD && m_alignGroups[0][1] != kLeafNotChosenCD) {
            EndDialog(window, 200);
          } else {
            ShowMessage(155, 86, MB_ICONWARNING, window);
          }
          return TRUE;
        }
        if (id == IDCANCEL) {
          EndDialog(window, IDCANCEL);
          return TRUE;
        }
        return id == 9 ? TRUE : FALSE;  // Help: nothing
      }
      default:
        return FALSE;
    }
  } catch (...) {
    EndDialog(window, IDCANCEL);
    return FALSE;
  }
}

// Fills one 256-byte buffer with three pairs: A's pair, B's pair, then the C and D pair under
// PML_CODE_ALIGN_SET_1; the first failing step stops the rest.
BOOL CServicesMaintEx::SendAlignSelections() {
  if (!IsReady()) return FALSE;
  WCHAR name[64];
  JobName(89, u"Selections", name);
  constexpr DWORD kBufferSize = 256;
  CMemBlock buffer(kBufferSize, 1);
  auto* start = static_cast<BYTE*>(buffer.Lock());
  if (!start) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  BYTE* position = start;
  BYTE* end = start + kBufferSize;
  BOOL ok = EncodeServiceCode(PML_CODE_ALIGN_SET_2, m_alignGroups[1], 2, &position, end) &&
            EncodeServiceCode(PML_CODE_ALIGN_SET_3, m_alignGroups[2], 2, &position, end) &&
            EncodeServiceCode(PML_CODE_ALIGN_SET_1, m_alignGroups[0], 2, &position, end) &&
            SendServiceBuffer(m_pszPrinterName, start, position, name);
  buffer.Unlock();
  if (!ok) SetLastError(ERROR_INVALID_PARAMETER);
  return ok;
}

BOOL CServicesMaintEx::PrintAlignmentPage() {
  if (m_nCartridgeType < 1 || m_nCartridgeType > 5) return FALSE;
  return SendJobResource(12, 149);
}

// Levels 0 and 1 clean (string 61) and level 2 primes (string 91). The level's non-zero jobs go
// first with their results unchecked; the test job goes last, and only its result is returned.
BOOL CServicesMaintEx::RunCleanLevel(int level) {
  if (!IsReady() || level < 0 || level > 2) return FALSE;
  int nameId = level < 2 ? 61 : 91;
  for (int job : m_nCleanJobs[level]) {
    if (job != 0) SendJobResource(job, nameId);
  }
  return SendJobResource(m_nCleanTestJob, nameId);
}

int CServicesMaintEx::RunCleanWizard(HWND owner) {
  try {
    // The result is not checked; a failed read leaves every job id 0.
    ReadCleaningJobs();
    int answer = 0;
    if (!PassWarning(owner, &answer)) return answer;
    // Steps run 222, level 0, 220, level 1, 221, level 2, 219. Done (225) or cancel at any result
    // dialog ends it, Clean Again (200) on 219 starts over at 222, and any other answer passes the
    // warning once more before returning.
    for (;;) {
      int result = RunStep(owner, 222, 15);
      if (Ends(result)) return result;
      if (!RunCleanLevel(0)) return kMaintFailed;
      result = RunStep(owner, 220, 16);
      if (Ends(result) || result == 225) return result;
      if (!RunCleanLevel(1)) return kMaintFailed;
      result = RunStep(owner, 221, 16);
      if (Ends(result) || result == 225) return result;
      if (!RunCleanLevel(2)) return kMaintFailed;
      result = RunStep(owner, 219, 16);
      if (Ends(result) || result == 225) return result;
      if (result == 200) continue;  // Clean Again
      if (!PassWarning(owner, &answer)) return answer;
      return result;
    }
  } catch (...) {
    return kMaintFailed;
  }
}

int CServicesMaintEx::CalibrateColor(HWND owner) {
  try {
    int answer = 0;
    if (!PassWarning(owner, &answer)) return answer;
    m_nDialogId = 459;

    // The patches can be read only with the photo print-cartridge combination installed.
    bool photo = true;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    // Version 5.0 reads status 30 through the device helper and needs 'P'; later versions ask the
    // spooler's bidi interface and need pen status 5. Without a driver parameter the later path
    // leaves photo true.
    if (version.dwMajorVersion == 5 && version.dwMinorVersion == 0) {
      photo = m_helper.GetDeviceStatus(m_pDriverParam ? m_pDriverParam->hPrinter : nullptr, 30) == 'P';
    } else {
      CBidiSplSession session;
      if (m_pDriverParam && session.Open(m_pDriverParam->pPrinterName)) photo = session.GetPenStatus() == 5;
      session.Close();
    }
    if (!photo) {
      WCHAR text[256] = {}, caption[256] = {};
      if (m_pModule) {
        m_pModule->GetString(245, text, 256);
        m_pModule->GetString(244, caption, 256);
      }
      // answer is still 0 here, since PassWarning let the procedure go on, so the caller gets 0
      // after this warning.
      MessageBoxW(nullptr, text, caption, MB_ICONWARNING);
      return answer;
    }

    // Intro dialog 459 and patch dialog 476 both run on slot 18, which reaches CalColorDlgProc.
    int result = RunStep(owner, 459, 18);
    if (Ends(result)) return result;
    if (SendJobResource(15, 149) != TRUE) return kMaintFailed;
    result = RunStep(owner, 476, 18);
    if (Ends(result)) return result;

    // Job 16 ends in a set request whose two value bytes the tail supplies; without the job the
    // tail alone would be bare bytes, so nothing is sent.
    DWORD size = 0;
    const BYTE* job16 = LoadJobResource(16, &size);
    if (job16 && size > 0) {
      BYTE tail[13];
      // The two chosen patch numbers, each 0..20 from the scroll handler, become the two value
      // bytes.
      CalibrationBytes(m_nCalColor[1], m_nCalColor[2], &tail[0], &tail[1]);
      const char kEnd[] = "\x1B" "E" "\x1B%-12345X";
      static_assert(sizeof kEnd - 1 == 11);
      // The 11 bytes after the value bytes close the job and complete the 13-byte tail.
      for (size_t i = 0; i < 11; ++i) tail[2 + i] = static_cast<BYTE>(kEnd[i]);
      CRawJob job;
      // Both parts go into one document so the tail directly follows the job's own bytes; the
      // write results are not checked, and result is still returned.
      if (job.Start(m_pszPrinterName, u"Maintenance")) {
        job.Write(job16, size);
        job.Write(tail, sizeof tail);
      }
    }
    // Reset so the next calibration starts at patch 11 again; the catch below does the same.
    m_nCalColor[1] = kCalStart;
    m_nCalColor[2] = kCalStart;
    return result;
  } catch (...) {
    m_nCalColor[1] = kCalStart;
    m_nCalColor[2] = kCalStart;
    return kMaintFailed;
  }
}

// Drives dialogs 459 and 476: texts at WM_INITDIALOG, the up-down arrows through WM_NOTIFY and
// then WM_HSCROLL, and the ending buttons through WM_COMMAND.
INT_PTR CServicesMaintEx::CalColorDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    if (!IsReady()) {
      EndDialog(window, IDCANCEL);
      return FALSE;
    }
    int dialog = static_cast<int>(m_nDialogId);
    switch (msg) {
      case WM_INITDIALOG: {
        struct Text {
          int dialog, control, id;
          const WCHAR* fallback;
        };
        // Labels 414 and 415 start at strings 194 and 215, which are 183 + 11 and 204 + 11,
        // matching the starting value kCalStart.
        static const Text kTexts[] = {
            {459, 0, 25, u"*Calibrate Color"},
            {459, 409, 181, u"*This procedure calibrates the color of printerd pages. You should not perform this "
                            u"procedure unless you see noticeable problems with color tints"},
            {459, 410, 180, u"*Click Calibrate to calibrate the color now. This takes about one minute and uses one "
                            u"sheet of plain paper."},
            {459, 399, 174, u"*Cali&brate"},
            {476, 0, 25, u"*Calibrate Color"},
            {476, 402, 182, u"*A page of color patches is printing."},
            {476, 403, 183, u"*Select the corresponding numbered patch that best matches the background of the "
                            u"printed page."},
            {476, 408, 25, u"*Calibrate Color"},
            {476, 200, 21, u"*Con&tinue"},
            {476, 414, 194, u"*A11"},
            {476, 415, 215, u"*B11"},
        };
        for (const Text& t : kTexts) {
          if (t.dialog != dialog) continue;
          HWND target = t.control ? GetDlgItem(window, t.control) : window;
          if (target) SetItemText(t.id, target, t.fallback);
        }
        if (HWND cancel = GetDlgItem(window, IDCANCEL)) SetItemText(42, cancel, u"*&Cancel");
        return FALSE;
      }
      case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // The delta is kept in m_nCalColor[0] until the scroll message that follows uses it.
        if (header && header->code == UDN_DELTAPOS) m_nCalColor[0] = reinterpret_cast<NMUPDOWN*>(lParam)->iDelta;
        return TRUE;
      }
      case WM_HSCROLL: {
        HWND from = reinterpret_cast<HWND>(lParam);
        int which = 0;
        // Up-down 404 moves value A and 405 moves value B; scrolls from any other control are
        // ignored.
        if (from && from == GetDlgItem(window, 404)) which = 1;
        if (from && from == GetDlgItem(window, 405)) which = 2;
        if (!which) return FALSE;
        int& value = m_nCalColor[which];
        int step = m_nCalColor[0];
        bool changed = false;
        // A delta of -1 raises the value and +1 lowers it, within 0..20; e.g. A at 11 with delta
        // -1 becomes 12, and its box shows string 195 with fallback *A12. The delta is cleared
        // after each use.
        if (step == -1 && value < kCalMax) {
          ++value;
          changed = true;
        } else if (step == 1 && value > 0) {
          --value;
          changed = true;
        }
        if (step != 0) m_nCalColor[0] = 0;
        if (changed) {
          // The box names the patch of the new value: strings 183 + A ("A0".."A20"), 204 + B.
          WCHAR fallback[16];
          char narrow[16];
          std::snprintf(narrow, sizeof narrow, "*%c%d", which == 1 ? 'A' : 'B', value);
          for (int i = 0; i < 16; ++i) fallback[i] = static_cast<WCHAR>(narrow[i]);
          SetItemText((which == 1 ? 183 : 204) + value, GetDlgItem(window, which == 1 ? 414 : 415), fallback);
        }
        return FALSE;
      }
      case WM_COMMAND: {
        if (HIWORD(wParam) != 0) return FALSE;
        int id = LOWORD(wParam);
        // These ids end the dialog with the id as its result; other commands are ignored.
        if (id == 200 || id == 225 || id == 2 || id == 399) EndDialog(window, id);
        return FALSE;
      }
      case WM_DESTROY:
        // Closing the intro dialog resets both values so the patch dialog opens at 11.
        if (dialog == 459) {
          m_nCalColor[1] = kCalStart;
          m_nCalColor[2] = kCalStart;
        }
        return FALSE;
      default:
        return FALSE;
    }
  } catch (...) {
    EndDialog(window, IDCANCEL);
    return FALSE;
  }
}
