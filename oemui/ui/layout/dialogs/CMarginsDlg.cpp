// CMarginsDlg: the margins dialog: its procedure, the two radio groups, the usage texts and the
// choice written to QXMarginType.
#include "CMarginsDlg.h"

#include "CFeatureModel.h"
#include "CPaperMediaPage.h"
#include "CProcScope.h"
#include "CUIPlugin.h"
#include "PrivateDevmode.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/PrintOemUI.h"
#include "platform/Shell.h"

namespace {

// Assumes `c` and its tab are non-null and that the tab is a CPaperMediaPage: the dialog object is
// a member of that page, so its state lasts as long as the page, not the window.
CMarginsDlg* MarginsDialogOf(TabPageContext* c) { return &static_cast<CPaperMediaPage*>(c->tab)->m_marginsDlg; }

// A null context or feature model yields a null parameter block, which is then passed on to the
// model's keyword lookups.
POEMCUIPPARAM MarginsParam(TabPageContext* c) { return c && c->featureModel ? c->featureModel->m_param : nullptr; }

// A null handle reads as unchecked, so a control missing from the template never counts as chosen.
bool MarginsChecked(HWND button) { return button && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void MarginsSetCheck(HWND button, bool on) { SendMessageW(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

}  // namespace

CMarginsDlg::CMarginsDlg() = default;

// Must run before SetControlTexts, ShowUsage or ChosenMarginType, which all work through these
// cached handles; it is called once per WM_INITDIALOG.
void CMarginsDlg::GetControlHandles(HWND dialog) {
  m_hwndDialog = dialog;
  m_hwndLayoutGroup = GetDlgItem(dialog, IDC_GB_MARGINS);
  m_hwndMarginsRadio = GetDlgItem(dialog, IDC_RB_MARGINS);
  m_hwndOversize = GetDlgItem(dialog, IDC_RB_OVERSIZE_MARGINS);
  m_hwndExtended = GetDlgItem(dialog, IDC_RB_EXTENDED_MARGINS);
  m_hwndSmall = GetDlgItem(dialog, IDC_RB_SMALL_MARGINS);
  m_hwndNormal = GetDlgItem(dialog, IDC_RB_NORMAL_MARGIN);
  m_hwndUsageGroup = GetDlgItem(dialog, IDC_GB_USAGE);
  m_hwndUsageText = GetDlgItem(dialog, IDC_STA_USAGE_TEXT);
  m_hwndCancel = GetDlgItem(dialog, IDCANCEL);
  m_hwndOk = GetDlgItem(dialog, IDOK);
}

// Each text is string `id` from the string module, with the English text as fallback; the caption
// and the Margins radio share string 4717.
void CMarginsDlg::SetControlTexts() {
  SetWindowTextById(4717, m_hwndDialog, u"Margins");
  SetWindowTextById(4717, m_hwndMarginsRadio, u"Margins");
  SetWindowTextById(4963, m_hwndUsageGroup, u"Usage:");
  SetWindowTextById(3004, m_hwndLayoutGroup, u"Layout Options");
  SetWindowTextById(5064, m_hwndOversize, u"&Oversize");
  SetWindowTextById(4962, m_hwndExtended, u"&Extended Margins");
  SetWindowTextById(4961, m_hwndSmall, u"&Small Margins");
  SetWindowTextById(4960, m_hwndNormal, u"&Normal Margins");
  SetWindowTextById(849, m_hwndOk, u"&OK");
  SetWindowTextById(850, m_hwndCancel, u"&Cancel");
}

// Eight controls, each paired with DWORD(-1), plus the {0, 0} end make 18 values, so the caller's
// buffer must hold at least that many (see the map in the WM_HELP branch).
void CMarginsDlg::BuildHelpIdMap(DWORD* map) {
  static const DWORD kPairs[] = {IDC_GB_MARGINS,       DWORD(-1), IDC_GB_USAGE,         DWORD(-1),
                                 IDC_STA_USAGE_TEXT,   DWORD(-1), IDC_RB_OVERSIZE_MARGINS, DWORD(-1),
                                 IDC_RB_EXTENDED_MARGINS, DWORD(-1), IDC_RB_NORMAL_MARGIN, DWORD(-1),
                                 IDC_RB_SMALL_MARGINS, DWORD(-1), IDC_RB_MARGINS,       DWORD(-1),
                                 0,                    0};
  std::memcpy(map, kPairs, sizeof(kPairs));
}

// Both Small texts use string 5115, so once that string loads, `clicked` changes nothing.
void CMarginsDlg::ShowUsage(int index, bool clicked) {
  switch (index) {
    case 0: SetWindowTextById(4964, m_hwndUsageText, u"Use this margin set for common plots"); break;
    case 1:
      SetWindowTextById(4966, m_hwndUsageText,
                        u"Use this margin set to ensure the best possible quality at the borders of the printed area");
      break;
    case 2:
      SetWindowTextById(5115, m_hwndUsageText,
                        clicked ? u"Warning: this setting might cause some IQ defects in some cases. Refer to user "
                                  u"manual to see the specific cases"
                                : u"Warning: This setting might result in some image quality defects. Refer to your "
                                  u"printer's User Guide for specific details");
      break;
    default: SetWindowTextW(m_hwndUsageText, u""); break;
  }
}

// Oversize wins over everything; a set button still checked while the Margins radio is off also
// gives 3. Example: Small and Margins checked gives 2, Small checked with Margins off gives 3, and
// no button checked gives 0 (Normal).
int CMarginsDlg::ChosenMarginType() {
  if (MarginsChecked(m_hwndOversize)) return 3;
  const bool margins = MarginsChecked(m_hwndMarginsRadio);
  if (MarginsChecked(m_hwndSmall)) return margins ? 2 : 3;
  if (MarginsChecked(m_hwndExtended)) return margins ? 1 : 3;
  if (MarginsChecked(m_hwndNormal)) return margins ? 0 : 3;
  return 0;
}

INT_PTR CALLBACK MarginsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    if (msg == WM_INITDIALOG) {
      auto* context = reinterpret_cast<TabPageContext*>(lParam);
      // Rejecting the context here leaves DWLP_USER at 0, so every later message fails its own
      // context check.
      if (!context || !context->tab || !context->tab->m_sheetParams || !context->featureModel) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      CMarginsDlg* dlg = MarginsDialogOf(context);
      CFeatureModel* model = context->featureModel;
      dlg->m_sheetParams = context->tab->m_sheetParams;
      dlg->SetStringModule(context->tab->StringModule());
      // The devmode pointer taken here is fetched again on every WM_COMMAND.
      dlg->m_devmode = static_cast<POEMUIPSPARAM>(dlg->m_sheetParams)->pPublicDM;
      // There is no right-to-left template: the dialog mirrors itself for such a language.
      if (model->m_rightToLeft) {
        SetWindowLongW(dialog, GWL_EXSTYLE, GetWindowLongW(dialog, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
      }
      dlg->GetControlHandles(dialog);
      dlg->SetControlTexts();
      POPTITEM item = nullptr;
      // The cached margin type is refreshed from the current QXMarginType selection only when the
      // option item is found; otherwise the model's earlier value is shown.
      if (model->FindOptItemByKeyword(MarginsParam(context), u"QXMarginType", &item) == HR_OK && item) {
        model->m_marginType = static_cast<int>(item->Sel);
      }
      const int value = model->m_marginType;
      // For Oversize the three sets are disabled, but Normal is left checked underneath, so
      // switching back to Margins finds a set already selected.
      if (value == 3) {
        MarginsSetCheck(dlg->m_hwndMarginsRadio, false);
        for (HWND set : {dlg->m_hwndNormal, dlg->m_hwndExtended, dlg->m_hwndSmall}) EnableWindow(set, FALSE);
        MarginsSetCheck(dlg->m_hwndOversize, true);
        MarginsSetCheck(dlg->m_hwndExtended, false);
        MarginsSetCheck(dlg->m_hwndNormal, true);
        MarginsSetCheck(dlg->m_hwndSmall, false);
      } else {
        MarginsSetCheck(dlg->m_hwndMarginsRadio, true);
        // A value above 3 or below 0 leaves the Margins radio checked with no set changed and no
        // usage text.
        if (value >= 0 && value <= 2) {
          dlg->ShowUsage(value, false);
          MarginsSetCheck(dlg->m_hwndNormal, value == 0);
          MarginsSetCheck(dlg->m_hwndExtended, value == 1);
          MarginsSetCheck(dlg->m_hwndSmall, value == 2);
          MarginsSetCheck(dlg->m_hwndOversize, false);
        }
      }
      // The context is stored only after setup succeeds; returning FALSE stops the system from
      // choosing the initial focus.
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
      return FALSE;
    }
    switch (msg) {
      case WM_COMMAND: {
        auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (!context || !context->rules || !context->tab || !context->featureModel) {
          SetLastError(ERROR_INVALID_DATA);
          return FALSE;
        }
        CMarginsDlg* dlg = MarginsDialogOf(context);
        dlg->m_devmode = static_cast<POEMUIPSPARAM>(context->tab->m_sheetParams)->pPublicDM;
        // Notifications other than clicks are reported as handled without doing anything.
        if (HIWORD(wParam) != BN_CLICKED) return TRUE;
        switch (LOWORD(wParam)) {
          case IDC_RB_OVERSIZE_MARGINS:
            // The set buttons are enabled only while the Margins radio is chosen; Oversize also
            // clears the usage text.
            for (HWND set : {dlg->m_hwndNormal, dlg->m_hwndExtended, dlg->m_hwndSmall}) EnableWindow(set, FALSE);
            dlg->ShowUsage(-1, false);
            break;
          case IDC_RB_MARGINS:
            for (HWND set : {dlg->m_hwndNormal, dlg->m_hwndExtended, dlg->m_hwndSmall}) EnableWindow(set, TRUE);
            // Shows the usage of whichever set is still checked, with the non-clicked wording.
            if (MarginsChecked(dlg->m_hwndNormal)) {
              dlg->ShowUsage(0, false);
            } else if (MarginsChecked(dlg->m_hwndExtended)) {
              dlg->ShowUsage(1, false);
            } else if (MarginsChecked(dlg->m_hwndSmall)) {
              dlg->ShowUsage(2, false);
            }
            break;
          case IDC_RB_NORMAL_MARGIN: dlg->ShowUsage(0, true); break;
          case IDC_RB_EXTENDED_MARGINS: dlg->ShowUsage(1, true); break;
          case IDC_RB_SMALL_MARGINS: dlg->ShowUsage(2, true); break;
          case IDOK: {
            // Only OK writes the choice, to both the model's cache and the QXMarginType option;
            // Cancel and WM_CLOSE leave both unchanged.
            const int value = dlg->ChosenMarginType();
            context->featureModel->m_marginType = value;
            context->featureModel->SelectOptionByIndex(MarginsParam(context), u"QXMarginType", value, 1);
            EndDialog(dialog, IDOK);
            break;
          }
          case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
          default: break;
        }
        return TRUE;
      }
      case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
      case WM_SETCURSOR: return TRUE;
      case WM_HELP:
      case WM_CONTEXTMENU: {
        auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (!context || !context->tab || !context->tab->m_sheetParams) {
          SetLastError(ERROR_INVALID_DATA);
          return FALSE;
        }
        auto* sheet = static_cast<POEMUIPSPARAM>(context->tab->m_sheetParams);
        if (!sheet->pOEMDM) return FALSE;
        // The help file path is stored at a fixed offset inside the private devmode, so it is read
        // only when that devmode exists.
        auto* helpFile = reinterpret_cast<LPCWSTR>(static_cast<BYTE*>(sheet->pOEMDM) + PrivateDevmode::kOffHelpPath);
        // Sized to the 18 values that BuildHelpIdMap copies.
        DWORD map[18] = {};
        CMarginsDlg::BuildHelpIdMap(map);
        CTabData::ShowPageHelp(dialog, msg, wParam, lParam, helpFile, map);
        return TRUE;
      }
      case WM_PAINT: {
        // Painting is left to the default handling; this only flags a dialog that has no context.
        if (!GetWindowLongPtrW(dialog, DWLP_USER)) SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      default: return FALSE;
    }
  });
}
