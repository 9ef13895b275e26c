// CServicesMaint: the alignment that asks for the print-cartridge combination and sends the pattern
// choice (sets A and B) as PML set requests, and cleaning and priming as PML commands.
#include "CServicesMaint.h"

#include "PmlSetRequest.h"

namespace {

// Marks of a pattern set not chosen yet.
constexpr int kNotChosenA = 0xFFFFFE;
// Both marks lie outside the chosen values, which run from -60 to 60 in steps of 12, so a chosen
// pattern is never taken for an unchosen one.
constexpr int kNotChosenB = 0xFFFFFF;

}  // namespace

CServicesMaint::~CServicesMaint() = default;

// Shows the warning, then dialog 227, then cartridge dialog 289 only when the driver reports a
// known cartridge, then the alignment page and pattern dialog 228 on slot 13, and finally sends
// the selections and the check page; success answers 225.
int CServicesMaint::RunAlignWizard(HWND owner) {
  try {
    int answer = 0;
    if (!PassWarning(owner, &answer)) return answer;
    int result = RunStep(owner, 227, 11);
    if (result == kMaintCancel || result == kMaintFailed) return result;
    if (GetCartridgeType() != 0) {
      result = RunStep(owner, 289, 11);
      if (result == kMaintCancel || result == kMaintFailed) return result;
    }
    if (PrintAlignmentPage() != TRUE) return kMaintFailed;
    result = RunStep(owner, 228, 13);
    if (result == kMaintCancel || result == kMaintFailed) return result;
    if (SendAlignSelections() != TRUE || PrintAlignCheckPage() != TRUE) return kMaintFailed;
    return 225;
  } catch (...) {
    return kMaintFailed;
  }
}

INT_PTR CServicesMaint::AlignDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM) {
  // Set A's value sits at m_alignGroups[1][1] and set B's at m_alignGroups[2][1], the second value
  // of each pair SendAlignSelections sends.
  int& a = m_alignGroups[1][1];
  int& b = m_alignGroups[2][1];
  switch (msg) {
    case WM_INITDIALOG:
      a = kNotChosenA;
      b = kNotChosenB;
      m_alignGroups[0][0] = 0;
      return FALSE;
    case WM_NOTIFY:
      return TRUE;
    case WM_COMMAND: {
      if (HIWORD(wParam) != 0) return FALSE;
      int id = LOWORD(wParam);
      if (id >= 244 && id <= 254) {
        CheckRadioButton(window, 244, 254, id);
        // Centre button 249 gives 0; e.g. 251 gives (251 - 249) * 12 = 24, and the end buttons 244
        // and 254 give -60 and 60.
        a = (id - 249) * 12;
        return TRUE;
      }
      if (id >= 255 && id <= 265) {
        CheckRadioButton(window, 255, 265, id);
        b = (id - 260) * 12;
        return TRUE;
      }
      // Continue ends the dialog only when both sets are chosen; otherwise warning text 86 is
      // shown and the dialog stays open.
      if (id == 200) {
        if (a != kNotChosenA && b != kNotChosenB) {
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
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// This class sends no alignment job, so the alignment-page step in RunAlignWizard passes without
// printing.
BOOL CServicesMaint::PrintAlignmentPage() { return TRUE; }

// Encodes sets A and B, each as a pair of values, into one 128-byte buffer and sends them as one
// job; the chain stops at the first failing encode, so nothing partial is sent.
BOOL CServicesMaint::SendAlignSelections() {
  if (!IsReady()) return FALSE;
  WCHAR name[64];
  JobName(89, u"Selections", name);
  constexpr DWORD kBufferSize = 128;
  CMemBlock buffer(kBufferSize, 1);
  auto* start = static_cast<BYTE*>(buffer.Lock());
  if (!start) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  BYTE* position = start;
  BOOL ok = EncodeServiceCode(PML_CODE_ALIGN_SET_2, reinterpret_cast<const LONG*>(m_alignGroups[1]), 2, &position,
                              start + kBufferSize) &&
            EncodeServiceCode(PML_CODE_ALIGN_SET_3, reinterpret_cast<const LONG*>(m_alignGroups[2]), 2, &position,
                              start + kBufferSize) &&
            SendServiceBuffer(m_pszPrinterName, start, position, name);
  buffer.Unlock();
  if (!ok) SetLastError(ERROR_INVALID_PARAMETER);
  return ok;
}

// Cleaning and priming are single PML commands here, not job resources.
BOOL CServicesMaint::StartClean() {
  if (!IsReady()) return FALSE;
  WCHAR name[64];
  JobName(61, u"Selections", name);
  return SendPmlCommand(m_pszPrinterName, PML_CODE_CLEAN, name);
}

BOOL CServicesMaint::StartPrime() {
  if (!IsReady()) return FALSE;
  WCHAR name[64];
  JobName(91, u"Prime", name);
  return SendPmlCommand(m_pszPrinterName, PML_CODE_PRIME, name);
}
