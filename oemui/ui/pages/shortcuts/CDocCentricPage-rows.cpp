// CDocCentricPage: the rows of the chosen task: run-time lists, check boxes and buttons over the
// template's place holders, the fixed Scaling and Copies groups moved onto their rows, the tab order.

#include "../PaperMediaUtil.h"
#include "CDocCentricPage.h"
#include "platform/CommonControls.h"

using namespace pq;
using namespace ShortcutFields;
namespace sid = ShortcutIds;

namespace {

// The holder's rectangle in the dialog's client coordinates.
RECT DcHolderRect(HWND dialog, int holderId) {
  // A missing holder yields an all-zero rectangle, so a row built over it gets no size at the
  // dialog's top-left corner.
  RECT r{};
  HWND holder = GetDlgItem(dialog, holderId);
  if (!holder) return r;
  GetWindowRect(holder, &r);
  // RECT is laid out as two POINTs, so a count of 2 maps both corners from screen to dialog client
  // coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A row counts as all hidden when there is no flag table or no options. It stops counting as
// hidden at the first option whose flag pointer is null or whose flag is 0.
bool DcAllHidden(const DocFeatureRecord* r) {
  if (!r->ppnOptionHidden || r->nOptionCount <= 0) return true;
  for (int i = 0; i < r->nOptionCount; ++i) {
    if (!r->ppnOptionHidden[i] || *r->ppnOptionHidden[i] == 0) return false;
  }
  return true;
}

// Stricter than DcAllHidden: an option is listed only when its flag pointer exists and points at
// 0. An option with a null flag therefore keeps its row but is not added to the list.
bool DcOffered(const DocFeatureRecord* r, int i) {
  return r->ppnOptionHidden && r->ppnOptionHidden[i] && *r->ppnOptionHidden[i] == 0;
}

LPCWSTR DcNameOf(const DocFeatureRecord* r, int i) {
  return r->ppszOptionNames && i >= 0 && i < r->nOptionCount ? r->ppszOptionNames[i] : nullptr;
}

LPCWSTR DcKeywordOf(const DocFeatureRecord* r, int i) {
  return r->ppszOptionKeywords && i >= 0 && i < r->nOptionCount ? r->ppszOptionKeywords[i] : nullptr;
}

}  // namespace

void CDocCentricPage::SetTabOrderAnchor(int controlId) {
  // While the seventh row (n == 6) is built, the anchor is held at kPreviewLand whatever control
  // was just made, so the next control goes after the preview control in the tab order.
  m_nTabOrderAnchor = m_bSeventhRow ? sid::kPreviewLand : controlId;
}

namespace {

// One run-time control of a row: the next identifier, the dialog's font, and its place in the tab
// order right after `after`.
HWND DcCreateRowControl(HWND dialog, HINSTANCE module, HFONT font, LPCWSTR windowClass, LPCWSTR text, DWORD style,
                        RECT at, int id, HWND after) {
  // WS_CHILD | WS_VISIBLE is added to every style, and the identifier travels in the HMENU slot as
  // child windows require.
  HWND control = CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top,
                                 at.right - at.left, at.bottom - at.top, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // SWP_NOSIZE | SWP_NOMOVE keep the creation rectangle, so only the z-order changes, and the
  // z-order of dialog children is their tab order. A null `after` (anchor not found) is HWND_TOP
  // and puts the control first.
  SetWindowPos(control, after, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  return control;
}

}  // namespace

// Identifiers come from m_nNextControlId, the label's first and then the list's. For example, a
// holder at (10,50)-(200,80) gives a label at (10,50)-(200,64) and a list from top 65 to 265; the
// extra height is the dropped-down list.
BOOL CDocCentricPage::CreateComboRow(HINSTANCE module, HFONT font, DWORD labelStringId, int holderId, DWORD* listId,
                                     DWORD* labelId) {
  RECT r = DcHolderRect(m_dialog, holderId);
  WCHAR label[256] = {};
  // A missing string leaves the label empty rather than failing the row.
  if (!LoadStringById(labelStringId, label)) label[0] = 0;
  RECT labelRect{r.left, r.top, r.right, r.top + 14};
  *labelId = static_cast<DWORD>(m_nNextControlId);
  HWND text = DcCreateRowControl(m_dialog, module, font, u"Static", label, 0, labelRect, m_nNextControlId++,
                                 GetDlgItem(m_dialog, m_nTabOrderAnchor));
  RECT listRect{r.left, labelRect.bottom + 1, r.right, labelRect.bottom + 1 + 200};
  *listId = static_cast<DWORD>(m_nNextControlId);
  DcCreateRowControl(m_dialog, module, font, u"Combobox", u"Combo Box", WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST,
                     listRect, m_nNextControlId++, text);
  ShowWindow(GetDlgItem(m_dialog, holderId), SW_HIDE);
  // The next row's first control will follow this list in the tab order.
  SetTabOrderAnchor(static_cast<int>(*listId));
  return TRUE;
}

BOOL CDocCentricPage::CreateCheckBoxRow(HINSTANCE module, HFONT font, DWORD labelStringId, int holderId,
                                        DWORD* controlId) {
  RECT r = DcHolderRect(m_dialog, holderId);
  WCHAR label[256] = {};
  if (!LoadStringById(labelStringId, label)) label[0] = 0;
  *controlId = static_cast<DWORD>(m_nNextControlId);
  DcCreateRowControl(m_dialog, module, font, u"Button", label, WS_TABSTOP | BS_AUTOCHECKBOX, r, m_nNextControlId++,
                     GetDlgItem(m_dialog, m_nTabOrderAnchor));
  ShowWindow(GetDlgItem(m_dialog, holderId), SW_HIDE);
  SetTabOrderAnchor(static_cast<int>(*controlId));
  return TRUE;
}

BOOL CDocCentricPage::CreateButtonRow(HINSTANCE module, HFONT font, DWORD labelStringId, int holderId,
                                      DWORD* controlId) {
  RECT r = DcHolderRect(m_dialog, holderId);
  WCHAR label[256] = {};
  if (!LoadStringById(labelStringId, label)) label[0] = 0;
  // The button sits 5 pixels below the holder's top and is 25 pixels tall, independent of the
  // holder's height.
  RECT at{r.left, r.top + 5, r.right, r.top + 5 + 25};
  *controlId = static_cast<DWORD>(m_nNextControlId);
  DcCreateRowControl(m_dialog, module, font, u"Button", label, WS_TABSTOP | BS_PUSHBUTTON, at, m_nNextControlId++,
                     GetDlgItem(m_dialog, m_nTabOrderAnchor));
  ShowWindow(GetDlgItem(m_dialog, holderId), SW_HIDE);
  SetTabOrderAnchor(static_cast<int>(*controlId));
  return TRUE;
}

void CDocCentricPage::BuildTaskControls(HINSTANCE module, TabPageContext* context, BOOL applyTask) {
  // The Scaling and Copies flags are raised again only by InitEditRow for the rows the new task
  // has.
  m_bScalingRow = 0;
  m_bCopiesRow = 0;
  if (m_taskNode) {
    m_taskNode->Release();
    m_taskNode = nullptr;
  }
  // On failure the previous rows are destroyed and the task cleared, so no controls are left
  // pointing at freed records.
  if (!FindSelectedTaskNode(context, &m_taskNode) || !LoadTasks(m_taskNode, context, FALSE)) {
    if (m_taskNode) m_taskNode->Release();
    m_taskNode = nullptr;
    // The rows of the task shown before go with its records (freed when the list was read).
    DestroyRuntimeControls();
    ClearTask();
    return;
  }
  // All ten picture holders are shown and all ten control holders hidden. Rows that get no control
  // hide their picture again below.
  for (int n = 0; n < 10; ++n) {
    ShowWindow(GetDlgItem(m_dialog, sid::kFirstPictureHolder + n), SW_SHOW);
    ShowWindow(GetDlgItem(m_dialog, sid::kFirstControlHolder + n), SW_HIDE);
  }
  for (int id : {sid::kScalingPicture, sid::kCopiesPicture}) {
    ShowWindow(GetDlgItem(m_dialog, id), SW_HIDE);
    ShowWindow(GetDlgItem(m_dialog, id), SW_SHOW);
  }
  // Every run-time control takes the dialog's own font.
  auto font = reinterpret_cast<HFONT>(SendMessageW(m_dialog, WM_GETFONT, 0, 0));
  if (!applyTask) RestoreTaskSelections(context);
  DestroyRuntimeControls();
  // The first row's controls are placed after the task list in the tab order.
  m_nTabOrderAnchor = sid::kTaskList;
  BYTE* work = Work(context);
  if (!applyTask) {
    // The loop stops as soon as the custom flag is set, and runs not at all if it is already set.
    // Only PaperSize and Orientation are compared against the current settings.
    for (int i = 0; i < m_nFeatureCount && !Get<DWORD>(work, kOffShortcutCustom); ++i) {
      DocFeatureRecord* r = Record(i);
      LPCWSTR chosen = ChosenKeyword(r);
      if (!chosen) continue;
      bool differs = false;
      if (_wcsicmp(r->szFeature, u"PaperSize") == 0) {
        POPTITEM form = PubItem(context, DMPUB_FORMNAME);
        WCHAR* name = nullptr;
        // The name from OptionKeywordToName is released on the next LocalFree whether or not the
        // comparison ran.
        if (form && Model(context)->OptionKeywordToName(Param(context), r->szFeature, chosen, &name) == HR_OK && name) {
          LPCWSTR current = OptionText(form, form->Sel);
          // The task differs when the form item has no text for its selection or when the names
          // differ, ignoring case.
          differs = !current || _wcsicmp(name, current) != 0;
        }
        LocalFree(name);
      } else if (_wcsicmp(r->szFeature, u"Orientation") == 0) {
        const short orientation = Get<short>(work, kOffOrientation);
        // Chosen PORTRAIT differs when the stored orientation is 2. Any other chosen keyword
        // differs when it is 1, and other stored values never differ.
        differs = _wcsicmp(chosen, u"PORTRAIT") == 0 ? orientation == 2 : orientation == 1;
      }
      if (differs) Put<DWORD>(work, kOffShortcutCustom, 1);
    }
    // With the custom flag set, no rows are built; the old ones were already destroyed above.
    if (Get<DWORD>(work, kOffShortcutCustom)) {
      m_taskNode->Release();
      m_taskNode = nullptr;
      return;
    }
  }
  for (int n = 0; n < m_nFeatureCount; ++n) {
    // The flag is set only while n is 6 and is reset after the loop, so later anchors use their
    // own control.
    m_bSeventhRow = n == 6 ? 1 : 0;
    DocFeatureRecord* r = Record(n);
    const int holder = sid::kFirstControlHolder + n;
    const int picture = sid::kFirstPictureHolder + n;
    // A missing record or one with every option hidden gets no control, and its picture is hidden.
    if (!r || DcAllHidden(r)) {
      ShowWindow(GetDlgItem(m_dialog, picture), SW_HIDE);
      continue;
    }
    switch (r->nKind) {
      case 0:
        CreateComboRow(module, font, r->nLabelStringId, holder, &r->nControlId, &r->nLabelId);
        FillComboRow(context, r, static_cast<int>(r->nControlId));
        r->nPictureId = static_cast<DWORD>(picture);
        break;
      case 1:
        CreateCheckBoxRow(module, font, r->nLabelStringId, holder, &r->nControlId);
        SetCheckBoxRow(context, r, static_cast<int>(r->nControlId));
        // Check boxes and buttons carry their own text, so they have no separate label.
        r->nLabelId = 0;
        r->nPictureId = static_cast<DWORD>(picture);
        break;
      case 2: {
        CreateButtonRow(module, font, r->nLabelStringId, holder, &r->nControlId);
        r->nLabelId = 0;
        r->nPictureId = static_cast<DWORD>(picture);
        WCHAR group[256];
        // The DigitalPhotography button is disabled when PrintQualityGroup reads PQGroup_3 or
        // PQGroup_4. If the option cannot be read, the button is left enabled.
        if (_wcsicmp(r->szFeature, u"DigitalPhotography") == 0 && ReadOption(context, u"PrintQualityGroup", group)) {
          EnableWindow(GetDlgItem(m_dialog, static_cast<int>(r->nControlId)),
                       _wcsicmp(group, u"PQGroup_3") != 0 && _wcsicmp(group, u"PQGroup_4") != 0);
        }
        break;
      }
      // Edit rows reuse the dialog's fixed Scaling and Copies controls. The row's own picture
      // holder is hidden because the fixed picture is moved onto the row, and any other edit
      // feature gets zero identifiers.
      case 5:
        InitEditRow(context, r, n, applyTask);
        if (_wcsicmp(r->szFeature, u"Scaling") == 0) {
          r->nControlId = sid::kScalingEdit, r->nLabelId = sid::kScalingLabel, r->nPictureId = sid::kScalingPicture;
        } else if (_wcsicmp(r->szFeature, u"Copies") == 0) {
          r->nControlId = sid::kCopiesEdit, r->nLabelId = sid::kCopiesLabel, r->nPictureId = sid::kCopiesPicture;
        } else {
          r->nControlId = r->nLabelId = r->nPictureId = 0;
        }
        ShowWindow(GetDlgItem(m_dialog, picture), SW_HIDE);
        break;
      default: break;
    }
    // The row's control exists by now, so applying the task can set it.
    if (applyTask) ApplyFeatureRow(context, n);
  }
  m_bSeventhRow = 0;
  // Rows beyond the feature count keep no picture.
  for (int n = m_nFeatureCount; n < 10; ++n) ShowWindow(GetDlgItem(m_dialog, sid::kFirstPictureHolder + n), SW_HIDE);
  m_taskNode->Release();
  m_taskNode = nullptr;
}

void CDocCentricPage::FillComboRow(TabPageContext* context, DocFeatureRecord* record, int listId) {
  // InputBin and Duplex filter their options by what the device offers rather than by the hidden
  // flags.
  if (_wcsicmp(record->szFeature, u"InputBin") == 0) return FillInputBinRow(context, record, listId);
  if (_wcsicmp(record->szFeature, u"Duplex") == 0) return FillDuplexRow(context, record, listId);
  HWND list = GetDlgItem(m_dialog, listId);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  LRESULT selected = 0;
  for (int i = 0; i < record->nOptionCount; ++i) {
    if (!DcOffered(record, i) || !DcNameOf(record, i)) continue;
    LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(DcNameOf(record, i)));
    // The list is unsorted, so each CB_ADDSTRING position is final. For example, with option 0
    // hidden, options 1 and 2 added, and nCurrent 2, the selection is 1. If the current option is
    // not listed, the first entry is selected.
    if (i == record->nCurrent && at >= 0) selected = at;
  }
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Returns FALSE only when a non-hidden option of the default-source item has the same text,
// ignoring case, and is disabled. A missing item, a null name or no match counts as offered.
BOOL CDocCentricPage::IsInputBinOffered(TabPageContext* context, LPCWSTR name) {
  POPTITEM source = PubItem(context, DMPUB_DEFSOURCE);
  if (!source || !name) return TRUE;
  for (LONG i = 0; i < source->pOptType->Count; ++i) {
    const OPTPARAM& option = source->pOptType->pOptParam[i];
    LPCWSTR text = OptionText(source, i);
    if (!text || (option.Flags & OPTPF_HIDE) || _wcsicmp(text, name) != 0) continue;
    if (option.Flags & OPTPF_DISABLED) return FALSE;
  }
  return TRUE;
}

void CDocCentricPage::FillInputBinRow(TabPageContext* context, DocFeatureRecord* record, int listId) {
  HWND list = GetDlgItem(m_dialog, listId);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  bool currentAppended = false;
  for (int i = 0; i < record->nOptionCount; ++i) {
    LPCWSTR name = DcNameOf(record, i);
    if (!name || !IsInputBinOffered(context, name)) continue;
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (i == record->nCurrent) currentAppended = true;
  }
  // CB_FINDSTRINGEXACT from -1 searches the whole list, ignoring case, and returns the first
  // match. When the current bin was not listed, the first entry is selected.
  LRESULT at = currentAppended ? SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(DcNameOf(record, record->nCurrent)))
                               : 0;
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at == CB_ERR ? 0 : at), 0);
}

void CDocCentricPage::FillDuplexRow(TabPageContext* context, DocFeatureRecord* record, int listId) {
  HWND list = GetDlgItem(m_dialog, listId);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  const bool unit = Model(context)->IsDuplexUnitAvailable(0) != 0;
  const bool manual = Model(context)->IsManualDuplexAvailable() != 0;
  // True when the option must be left out: Automatically without a duplex unit, Manually without
  // manual duplex, and either binding option when neither is available. Other keywords stay.
  auto left = [&](LPCWSTR keyword) {
    if (!keyword) return false;
    if (_wcsicmp(keyword, u"Automatically") == 0) return !unit;
    if (_wcsicmp(keyword, u"Manually") == 0) return !manual;
    if (_wcsicmp(keyword, u"LeftEdgeBinding") == 0 || _wcsicmp(keyword, u"RightEdgeBinding") == 0) {
      return !unit && !manual;
    }
    return false;
  };
  bool currentAppended = false;
  for (int i = 0; i < record->nOptionCount; ++i) {
    LPCWSTR name = DcNameOf(record, i);
    if (!name || left(DcKeywordOf(record, i))) continue;
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    if (i == record->nCurrent) currentAppended = true;
  }
  int option = record->nCurrent;
  // When the current option was left out, a listed neighbour is chosen. For example, current
  // Automatically with no unit but manual duplex available becomes Manually; otherwise None is
  // used. If the substitute keyword is missing, option 0 is used.
  if (!currentAppended) {
    LPCWSTR current = DcKeywordOf(record, record->nCurrent);
    LPCWSTR substitute = u"None";
    if (current && _wcsicmp(current, u"Automatically") == 0 && manual) substitute = u"Manually";
    if (current && _wcsicmp(current, u"Manually") == 0 && unit) substitute = u"Automatically";
    option = 0;
    for (int i = 0; i < record->nOptionCount; ++i) {
      if (DcKeywordOf(record, i) && _wcsicmp(DcKeywordOf(record, i), substitute) == 0) {
        option = i;
        break;
      }
    }
  }
  LPCWSTR name = DcNameOf(record, option);
  // The selection is found by display name, and a name not in the list falls back to the first
  // entry.
  LRESULT at = name ? SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name))
                    : CB_ERR;
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at == CB_ERR ? 0 : at), 0);
}

void CDocCentricPage::SetCheckBoxRow(TabPageContext*, DocFeatureRecord* record, int controlId) {
  LPCWSTR keyword = ChosenKeyword(record);
  // Without a chosen keyword the box keeps its state as created.
  if (!keyword) return;
  // Only the keyword Enabled, in any case, checks the box.
  SendMessageW(GetDlgItem(m_dialog, controlId), BM_SETCHECK,
               _wcsicmp(keyword, u"Enabled") == 0 ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CDocCentricPage::InitEditRow(TabPageContext* context, DocFeatureRecord* record, int row, BOOL applyTask) {
  const bool scaling = _wcsicmp(record->szFeature, u"Scaling") == 0;
  const bool copies = _wcsicmp(record->szFeature, u"Copies") == 0;
  if (!scaling && !copies) return;
  (scaling ? m_bScalingRow : m_bCopiesRow) = 1;
  HWND label = scaling ? m_hwndScalingLabel : m_hwndCopiesLabel;
  HWND edit = scaling ? m_hwndScalingEdit : m_hwndCopiesEdit;
  HWND spin = scaling ? m_hwndScalingSpin : m_hwndCopiesSpin;
  SetWindowTextById(scaling ? 4264 : 4271, label, scaling ? u"P&ercent Of Normal Size" : u"&Copies");
  // Scaling accepts 3 characters with a spin range of 25 to 400. Copies accepts 4 characters with
  // a range of 1 to 9999.
  SendMessageW(edit, EM_LIMITTEXT, scaling ? 3 : 4, 0);
  SendMessageW(spin, UDM_SETRANGE32, scaling ? 25 : 1, scaling ? 400 : 9999);
  int value = 0;
  if (applyTask) {
    LPCWSTR first = record->ppszOptionNames && record->nOptionCount > 0 ? record->ppszOptionNames[0] : nullptr;
    double number = first ? wcstod16(first, nullptr) : 0.0;
    // The task's first option name is parsed as a number and truncated, so "150.7" gives 150.
    // Values outside 0 to 100000, exclusive, give 0.
    value = number > 0 && number < 100000.0 ? static_cast<int>(number) : 0;
  } else {
    // Without a task to apply, the value stored in the shortcut block is shown.
    value = static_cast<int>(Get<DWORD>(Work(context), scaling ? kOffShortcutScaling : kOffShortcutCopies));
  }
  SetDlgItemInt(m_dialog, scaling ? sid::kScalingEdit : sid::kCopiesEdit, static_cast<UINT>(value), FALSE);
  PlaceEditRow(context, scaling ? sid::kScalingLabel : sid::kCopiesLabel, scaling ? sid::kScalingEdit : sid::kCopiesEdit,
               scaling ? sid::kScalingSpin : sid::kCopiesSpin, scaling ? sid::kScalingPicture : sid::kCopiesPicture, row);
}

void CDocCentricPage::PlaceEditRow(TabPageContext*, int labelId, int editId, int spinId, int pictureId, int row) {
  RECT pictureHolder = DcHolderRect(m_dialog, sid::kFirstPictureHolder + row);
  RECT controlHolder = DcHolderRect(m_dialog, sid::kFirstControlHolder + row);
  HWND picture = GetDlgItem(m_dialog, pictureId);
  HWND label = GetDlgItem(m_dialog, labelId);
  HWND edit = GetDlgItem(m_dialog, editId);
  HWND spin = GetDlgItem(m_dialog, spinId);
  // The fixed picture keeps its size and moves to the row's picture holder.
  SetWindowPos(picture, nullptr, pictureHolder.left, pictureHolder.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  // The label takes the control holder's top-left and width, is 14 pixels tall, and follows the
  // anchor in the tab order.
  SetWindowPos(label, GetDlgItem(m_dialog, m_nTabOrderAnchor), controlHolder.left, controlHolder.top,
               controlHolder.right - controlHolder.left, 14, SWP_SHOWWINDOW);
  // DcHolderRect works for any control, so this reads the label's new place after the move.
  RECT labelRect = DcHolderRect(m_dialog, labelId);
  RECT editRect = DcHolderRect(m_dialog, editId);
  SetWindowPos(edit, label, labelRect.left, labelRect.bottom + 1, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  // The edit's rectangle is read again because it has just moved. The spin then overlaps its right
  // edge by 2 pixels, and the anchor passes to the spin so the next row follows it.
  editRect = DcHolderRect(m_dialog, editId);
  SetWindowPos(spin, edit, editRect.right - 2, editRect.top, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  SetTabOrderAnchor(spinId);
}
