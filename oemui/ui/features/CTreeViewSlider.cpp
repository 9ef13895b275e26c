// CTreeViewSlider: the slider dialog of the document tree's dry-time, ink-volume and overspray items.
#include "CTreeViewSlider.h"

#include "CFeatureModel.h"
#include "FeatureModelUtil.h"
#include "PrivateDevmode.h"
#include "platform/Boundary.h"
#include "platform/Shell.h"

using featuremodel::kDocumentMode;

namespace {

// These are the ids that SetTexts passes to SetWindowTextById together with the texts "OK" and
// "Cancel".
constexpr DWORD kOkText = 849, kCancelText = 850;

// A null on either side counts as no match; the comparison ignores case.
bool SameKeyword(LPCWSTR a, LPCWSTR b) { return a && b && _wcsicmp(a, b) == 0; }

}  // namespace

CTreeViewSlider::CTreeViewSlider() = default;

CTreeViewSlider::~CTreeViewSlider() { FreeStringArray(m_keywords, m_keywordCount); }

// The plain and JCL keywords of dry time share one remembered index in the model, and so do those
// of ink volume.
int* CTreeViewSlider::RememberedIndex(CFeatureModel* model, LPCWSTR keyword) {
  if (!model) return nullptr;
  if (SameKeyword(keyword, u"QXDryTime") || SameKeyword(keyword, u"JCLQXDryTime")) return &model->m_dryTimeIndex;
  if (SameKeyword(keyword, u"QXInkVolume") || SameKeyword(keyword, u"JCLQXInkVolume")) return &model->m_inkVolumeIndex;
  if (SameKeyword(keyword, u"QXOverSpray")) return &model->m_overSprayIndex;
  return nullptr;
}

// 0 serves both for a match at the first keyword and for no match, so a current option missing
// from the array puts the trackbar at its first stop.
int CTreeViewSlider::FindKeywordIndex(WCHAR** keywords, DWORD count, LPCWSTR keyword) {
  for (DWORD i = 0; keywords && keyword && i < count; ++i) {
    if (keywords[i] && lstrcmpW(keywords[i], keyword) == 0) return static_cast<int>(i);
  }
  return 0;
}

// Must run before SetTexts and InitValues, which write to these handles and hand the placeholder
// and group box to the trackbar record.
void CTreeViewSlider::GetControls(HWND dialog) {
  m_dialog = dialog;
  m_placeholder = GetDlgItem(dialog, IDC_SLIDER_TREEVIEWSLIDER);
  m_groupBox = GetDlgItem(dialog, IDC_GB_TREEVIEWSLIDER);
  m_lessLabel = GetDlgItem(dialog, IDC_STA_LESS);
  m_moreLabel = GetDlgItem(dialog, IDC_STA_MORE);
  m_okButton = GetDlgItem(dialog, IDOK);
  m_cancelButton = GetDlgItem(dialog, IDCANCEL);
}

// The title and group box caption change only when the item is found and its name is text;
// otherwise they stay as they were.
void CTreeViewSlider::SetTexts(const SliderDialogParams* start) {
  POPTITEM item = nullptr;
  if (start->model && FindOptItemByKeyword(start->model->m_param, start->keyword, &item) == HR_OK &&
      featuremodel::IsText(item->pName)) {
    SetWindowTextW(m_dialog, item->pName);
    SetWindowTextW(m_groupBox, item->pName);
  }
  SetWindowTextById(kOkText, m_okButton, u"OK");
  SetWindowTextById(kCancelText, m_cancelButton, u"Cancel");
}

void CTreeViewSlider::InitValues(const SliderDialogParams* start) {
  CFeatureModel* model = start->model;
  // The previous keyword array is released first. When reading fails or returns none,
  // m_keywordCount stays 0 and DialogProc creates no trackbar.
  FreeStringArray(m_keywords, m_keywordCount);
  m_keywords = nullptr;
  m_keywordCount = 0;
  if (GetFeatureOptionKeywords(model->m_param, start->keyword, &m_keywords, &m_keywordCount, kDocumentMode) != HR_OK ||
      m_keywordCount == 0) {
    return;
  }
  const BYTE* pdm = model->m_param ? static_cast<const BYTE*>(model->m_param->pOEMDM) : nullptr;
  bool postScript = pdm && featuremodel::Get32(pdm, PrivateDevmode::kOffPdl) == PrivateDevmode::PDL_PS;
  DWORD last = m_keywordCount - 1;
  // Under the PostScript PDL the last keyword is left out of the range: with 5 keywords, last is
  // 3, so the trackbar runs from 1 to 4. The last > 0 test keeps at least one stop.
  if (postScript && last > 0) --last;
  auto label = [&](HWND control, LPCWSTR keyword) {
    WCHAR* name = nullptr;
    if (OptionKeywordToName(model->m_param, start->keyword, keyword, &name) == HR_OK) SetWindowTextW(control, name);
    LocalFree(name);
  };
  label(m_lessLabel, m_keywords[0]);
  label(m_moreLabel, m_keywords[last]);
  WCHAR* current = nullptr;
  int index = 0;
  if (GetFeatureOption(model->m_param, start->keyword, &current) == HR_OK) {
    index = FindKeywordIndex(m_keywords, m_keywordCount, current);
  }
  LocalFree(current);
  m_trackbar.placeholder = m_placeholder;
  m_trackbar.trackbar = nullptr;
  m_trackbar.controlId = IDC_SLIDER_TREEVIEWSLIDER;
  // The trackbar is one-based: a current keyword at index 2 gives position 3.
  m_trackbar.minimum = 1;
  m_trackbar.maximum = static_cast<int>(last) + 1;
  m_trackbar.position = index + 1;
  m_trackbar.tickFrequency = 1;
  m_trackbar.after = m_groupBox;
}

void CTreeViewSlider::GetHelpIds(const SliderDialogParams* start, DWORD* pairs) {
  // topic stays -1 unless the binding probe writes one; the dialog's own pair always gets -1.
  int topic = -1;
  if (start->model) {
    start->model->BindFeatureToComboBox(0, start->keyword, nullptr, nullptr, kDocumentMode, BIND_PROBE, 0, 0, &topic);
  }
  const DWORD controls[] = {IDD_DLG_TREEVIEWSLIDER, IDC_GB_TREEVIEWSLIDER, IDC_STA_LESS, IDC_STA_MORE,
                            IDC_SLIDER_TREEVIEWSLIDER};
  for (size_t i = 0; i < 5; ++i) {
    pairs[2 * i] = controls[i];
    pairs[2 * i + 1] = i == 0 ? static_cast<DWORD>(-1) : static_cast<DWORD>(topic);
  }
  // The (0, 0) end pair means pairs must hold 12 DWORDs.
  pairs[10] = pairs[11] = 0;
}

int CTreeViewSlider::IsChanged(const SliderDialogParams* start, PCPSUICBPARAM callback) {
  int* remembered = RememberedIndex(start->model, start->keyword);
  // Position and remembered index differ by one, so remembered 2 with position 3 means unchanged.
  // A feature with no remembered index never counts as changed.
  int changed = remembered && m_trackbar.position != *remembered + 1 ? 1 : 0;
  if (callback && callback->hDlg) {
    // The parent of the callback's dialog is told PSM_CHANGED or PSM_UNCHANGED.
    SendMessageW(GetParent(callback->hDlg), changed ? PSM_CHANGED : PSM_UNCHANGED,
                 reinterpret_cast<WPARAM>(callback->hDlg), 0);
  }
  return changed;
}

void CTreeViewSlider::Apply(const SliderDialogParams* start) {
  // Positions outside 1..m_keywordCount do nothing; the remembered index is updated before the
  // option is selected.
  if (!m_keywords || m_trackbar.position < 1 || static_cast<DWORD>(m_trackbar.position) > m_keywordCount) return;
  if (int* remembered = RememberedIndex(start->model, start->keyword)) *remembered = m_trackbar.position - 1;
  start->model->SelectOptionByKeyword(start->model->m_param, start->keyword, m_keywords[m_trackbar.position - 1],
                                      kDocumentMode);
}

INT_PTR CALLBACK CTreeViewSlider::DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    // start carries the slider object and is checked first. It is stored in DWLP_USER only after
    // set-up, so messages arriving before then find null. Returning FALSE from WM_INITDIALOG
    // leaves the default focus unset.
    if (msg == WM_INITDIALOG) {
      auto* start = reinterpret_cast<SliderDialogParams*>(lParam);
      if (!start || !start->slider || !start->model || !start->callback) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      CTreeViewSlider* slider = start->slider;
      slider->GetControls(dialog);
      slider->SetTexts(start);
      slider->InitValues(start);
      if (slider->m_keywordCount) {
        CreateTrackbar(dialog, static_cast<HINSTANCE>(start->model->m_param ? start->model->m_param->hModule : nullptr), &slider->m_trackbar);
      }
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(start));
      return FALSE;
    }
    // While no start is stored, messages that need it fail with ERROR_INVALID_DATA. WM_CLOSE ends
    // the dialog as a cancel, and other messages are not handled.
    auto* start = reinterpret_cast<SliderDialogParams*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
      case WM_COMMAND:
      case WM_HSCROLL:
      case WM_HELP:
      case WM_CONTEXTMENU:
        if (!start) {
          SetLastError(ERROR_INVALID_DATA);
          return FALSE;
        }
        break;
      case WM_CLOSE:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      default:
        return FALSE;
    }
    CTreeViewSlider* slider = start->slider;
    switch (msg) {
      case WM_HSCROLL:
        // lParam is the trackbar's handle; the position is only stored here and reaches the
        // feature on OK.
        slider->m_trackbar.position =
            static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0));
        return FALSE;
      case WM_COMMAND:
        // Only notification code 0 (a button click or a menu) is handled.
        if (HIWORD(wParam) != 0) return FALSE;
        if (LOWORD(wParam) == IDOK) {
          // IsChanged must run before Apply, because Apply overwrites the remembered index and
          // would make every change look unchanged.
          slider->IsChanged(start, start->callback);
          slider->Apply(start);
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        }
        return FALSE;
      case WM_HELP: {
        auto* info = reinterpret_cast<HELPINFO*>(lParam);
        DWORD pairs[12];
        slider->GetHelpIds(start, pairs);
        if (info && start->settings) {
          HtmlHelpW(static_cast<HWND>(info->hItemHandle), start->settings->helpPath, HH_TP_HELP_WM_HELP,
                    reinterpret_cast<DWORD_PTR>(pairs));
        }
        return FALSE;
      }
      case WM_CONTEXTMENU: {
        DWORD pairs[12];
        slider->GetHelpIds(start, pairs);
        HWND window = reinterpret_cast<HWND>(wParam);
        // When the right click names the dialog itself, the screen point is used to find the child
        // control under it; help is shown only for a visible child.
        if (window == dialog) {
          POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
          ScreenToClient(dialog, &at);
          window = ChildWindowFromPoint(dialog, at);
        }
        if (window && window != dialog && IsWindowVisible(window) && start->settings) {
          HtmlHelpW(window, start->settings->helpPath, HH_TP_HELP_CONTEXTMENU, reinterpret_cast<DWORD_PTR>(pairs));
        }
        return FALSE;
      }
    }
    return FALSE;
  });
}
