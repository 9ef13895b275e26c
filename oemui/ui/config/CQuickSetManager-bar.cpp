// CQuickSetManager: the quick-set bar of the document tabs (list, save, delete, name editing), the
// name dialog, and applying a picked quick set to the settings.
#include <cstring>

#include "../core/CUIPlugin.h"
#include "CQuickSetManager-internal.h"

using quickset::Get;
using quickset::Put;

namespace {

// The window's text, at most 81 characters.
void QsReadText(HWND window, WCHAR* text) {
  // Clearing first leaves an empty string when the window is null. GetWindowTextW with 82 copies
  // at most 81 characters plus the terminator, so every caller's buffer must hold 82 WCHARs; the
  // forced terminator covers a failed or partial read.
  text[0] = 0;
  if (window) GetWindowTextW(window, text, 82);
  text[81] = 0;
}

// Only the space character counts as blank, so a tab or other whitespace makes the text non-blank.
// An empty string returns false.
bool QsHasNonBlank(LPCWSTR text) {
  for (; *text; ++text) {
    if (*text != u' ') return true;
  }
  return false;
}

// The combo box's list entry with exactly that text; CB_ERR when none.
LRESULT QsFindExact(HWND combo, LPCWSTR text) {
  // When the count cannot be read, nothing is searched. Entries whose length fails or exceeds 255
  // characters are skipped so the 256-WCHAR buffer cannot overrun. The match is case-sensitive and
  // the lowest matching index wins.
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  if (count == CB_ERR) return CB_ERR;
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length == CB_ERR || length > 255) continue;
    WCHAR entry[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
    if (lstrcmpW(entry, text) == 0) return i;
  }
  return CB_ERR;
}

// A null handle is ignored, so callers can pass controls that GetDlgItem did not find.
void QsEnable(HWND window, BOOL on) {
  if (window) EnableWindow(window, on);
}

}  // namespace

// Module whose resources supply the name dialog when the UI parameter block carries no module
// handle.
extern HMODULE g_module;

// Zeroing the whole buffer first pads everything past the name with zeros. lstrcpynW with 82 keeps
// at most 81 characters, the same limit given to the combo box and the name edit. A null name
// leaves the shown name empty.
void CQuickSetManager::SetShownName(LPCWSTR name) {
  std::memset(m_shownName, 0, sizeof(m_shownName));
  if (name) lstrcpynW(m_shownName, name, 82);
}

// The resource string `id` is preferred; the fallback (cut to 511 characters) is used when there
// is no string module, the load fails or the loaded text is empty. The caption falls back to
// kCaptionFallback when m_caption is empty. MessageBoxW's result (IDYES, IDOK and so on) is
// returned for callers to compare.
int CQuickSetManager::ShowMessage(HWND parent, DWORD id, LPCWSTR fallback, UINT flags) {
  WCHAR text[512] = {};
  if (!StringModule() || !LoadLongStringById(id, text) || !text[0]) lstrcpynW(text, fallback, 512);
  return MessageBoxW(parent, text, m_caption[0] ? m_caption : quickset::kCaptionFallback, flags);
}

// ---------------------------------------------------------------------------------------------
// The bar

void CQuickSetManager::SetBarTexts(HWND dialog, HWND* group, HWND* combo, HWND* save, HWND* del) {
  // With a null dialog all four handles become null. Each out-pointer may be null on its own, and
  // labels are set only on controls that exist. The 81-character limit keeps typed names within
  // the 82-WCHAR buffers used for the shown name.
  HWND g = dialog ? GetDlgItem(dialog, IDC_GB_PRE_SETS) : nullptr;
  HWND c = dialog ? GetDlgItem(dialog, IDC_CBO_PRESET) : nullptr;
  HWND s = dialog ? GetDlgItem(dialog, IDC_BTN_SAVE_PRESET) : nullptr;
  HWND d = dialog ? GetDlgItem(dialog, IDC_BTN_DELETE_PRESET) : nullptr;
  if (group) *group = g;
  if (combo) *combo = c;
  if (save) *save = s;
  if (del) *del = d;
  if (g) SetWindowTextById(3005, g, u"&Print Task Quick Sets");
  if (s) SetWindowTextById(3006, s, u"&Save");
  if (d) SetWindowTextById(854, d, u"&Delete");
  if (c) SendMessageW(c, CB_LIMITTEXT, 81, 0);
}

// The list is rebuilt from the pool in link order, leaving out hidden entries. With a selection,
// the entry with the same text is reselected. Without one, the edit field shows the shown name,
// and a name equal to a pool entry's name becomes the selection. The button states follow from
// UpdateBarButtons.
void CQuickSetManager::FillComboBox(HWND combo, HWND save, HWND del) {
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const QuickSetEntry* e = m_head; e; e = e->next) {
    if (!(e->flags & QUICKSET_HIDDEN)) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->header.name));
  }
  if (m_selected) {
    // When the list cannot be counted, the name is only put into the edit field.
    if (SendMessageW(combo, CB_GETCOUNT, 0, 0) == CB_ERR) {
      SetWindowTextW(combo, m_shownName);
    } else {
      LRESULT at = QsFindExact(combo, m_shownName);
      if (at != CB_ERR) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
  } else {
    SetWindowTextW(combo, m_shownName);
    if (FindByName(m_shownName)) m_selected = 1;
  }
  UpdateBarButtons(save, del);
}

void CQuickSetManager::UpdateBarButtons(HWND save, HWND del) {
  // A selected user quick set disables Save, enables Delete and moves the focus to Delete. A
  // selected fixed one disables both buttons. A selected entry with neither flag leaves both
  // buttons as they were. With no selection or no matching entry, Save is enabled only while a
  // name is shown, and Delete is disabled.
  const QuickSetEntry* e = FindByName(m_shownName);
  if (e && m_selected) {
    if (e->flags & QUICKSET_USER) {
      QsEnable(save, FALSE);
      if (save) InvalidateRect(save, nullptr, TRUE);
      QsEnable(del, TRUE);
      if (del) SetFocus(del);
    } else if (e->flags & QUICKSET_FIXED) {
      QsEnable(save, FALSE);
      QsEnable(del, FALSE);
    }
    return;
  }
  QsEnable(save, m_shownName[0] ? TRUE : FALSE);
  QsEnable(del, FALSE);
}

// Runs when the combo's text is edited. Any edit ends the selection, so Save becomes the available
// action. For example, "   " fails QsHasNonBlank, disables both buttons and clears the shown name.
void CQuickSetManager::OnNameEdited(HWND combo, HWND save, HWND del) {
  WCHAR text[82];
  QsReadText(combo, text);
  if (QsHasNonBlank(text)) {
    QsEnable(save, TRUE);
    QsEnable(del, FALSE);
    SetShownName(text);
  } else {
    QsEnable(save, FALSE);
    QsEnable(del, FALSE);
    SetShownName(u"");
  }
  m_selected = 0;
}

// Puts the placeholder back and drops the selection, leaving Save enabled. The shown name is then
// read back from the combo, so it holds what the control actually shows. Without a combo, the
// placeholder itself is used.
void CQuickSetManager::ResetBar(HWND combo, HWND save, HWND del) {
  if (combo) SetWindowTextW(combo, m_placeholder);
  QsEnable(save, TRUE);
  QsEnable(del, FALSE);
  m_selected = 0;
  WCHAR text[82];
  QsReadText(combo, text);
  SetShownName(combo ? text : m_placeholder);
}

// Acts only while a quick set is selected and still in the pool. When ComparePageKind finds the
// page's settings in pdm differ from it, the bar falls back to the placeholder.
void CQuickSetManager::SyncSelection(const BYTE* pdm, HWND combo, HWND save, HWND del, int pageKind) {
  if (!pdm || !m_selected) return;
  const QuickSetEntry* e = FindByName(m_shownName);
  if (!e) return;
  if (ComparePageKind(pdm, e, pageKind)) ResetBar(combo, save, del);
}

// Sends PSM_CHANGED to the page's parent property sheet and records the change in
// m_settingsChanged. The result is always 1.
int CQuickSetManager::MarkSettingsChanged(HWND page) {
  if (page) SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  m_settingsChanged = 1;
  return 1;
}

// A selection is dropped in favour of the placeholder when the UI parameters report a warning
// item.
void CQuickSetManager::ResetPendingName() {
  if (m_selected && m_param && HasWarningItem(m_param)) {
    m_selected = 0;
    SetShownName(m_placeholder);
  }
}

// The selection is kept only if its entry still exists and CompareWithSettings finds no
// difference.
void CQuickSetManager::ConfirmSelection() {
  if (!m_selected) return;
  const QuickSetEntry* e = FindByName(m_shownName);
  if (!e || CompareWithSettings(e)) {
    m_selected = 0;
    SetShownName(m_placeholder);
  }
}

// name must hold 82 WCHARs. It gets the selected name if there is one. Otherwise it gets the
// default quick set's name when the current settings (the working copy, else the parameter block's
// devmode) match that set on every page. In all other cases it gets the placeholder.
void CQuickSetManager::CopyCurrentName(WCHAR* name) {
  if (!name) return;
  std::memset(name, 0, 82 * sizeof(WCHAR));
  lstrcpynW(name, m_placeholder, 82);
  if (m_selected) {
    lstrcpynW(name, m_shownName, 82);
    return;
  }
  const BYTE* current = m_work ? m_work : (m_param ? static_cast<const BYTE*>(m_param->pOEMDM) : nullptr);
  const QuickSetEntry* def = FindByName(m_defaultName);
  if (current && def && MatchesAllPages(current, def)) lstrcpynW(name, m_defaultName, 82);
}

// ---------------------------------------------------------------------------------------------
// Save and delete

void CQuickSetManager::OnSave(HWND parent, HWND combo, HWND save, HWND del, BYTE* pdm, DWORD rightToLeft) {
  using namespace QuickSetFormat;
  // Nothing is saved and the bar is untouched without both the parameter block's devmode and pdm.
  if (!m_param || !m_param->pOEMDM || !pdm) return;
  // Common exit for a refused save: the selection is dropped and the focus goes back to the combo
  // so another name can be typed.
  auto refuse = [&] {
    m_selected = 0;
    if (combo) SetFocus(combo);
  };
  // 1. A name first.
  if (!m_shownName[0] || lstrcmpW(m_shownName, m_placeholder) == 0) {
    // The dialog template comes from the parameter block's module when it has one, else from
    // g_module, and the RTL template is used when rightToLeft is nonzero. On OK, NameDialogProc
    // writes the typed name into m_shownName, so the code below sees the new name.
    HINSTANCE module = m_param->hModule ? static_cast<HINSTANCE>(m_param->hModule) : g_module;
    INT_PTR answer = DialogBoxParamW(module, MAKEINTRESOURCEW(rightToLeft ? IDD_DLG_PRESET_NAME_RTL : IDD_DLG_PRESET_NAME),
                                     parent, NameDialogProc, reinterpret_cast<LPARAM>(this));
    // Cancel, and a failed dialog, put the current shown name back into the combo.
    if (answer != IDOK) {
      refuse();
      if (combo) SetWindowTextW(combo, m_shownName);
      return;
    }
  }
  // 2. to 5. What the name names.
  if (combo) SetWindowTextW(combo, m_shownName);
  // A fixed entry is refused. Any other existing entry may be replaced after the user confirms. A
  // new name must pass the pool limit and the reserved-name check.
  QuickSetEntry* existing = FindByName(m_shownName);
  if (existing && (existing->flags & QUICKSET_FIXED)) {
    ShowMessage(parent, 3014,
                u"A Print Task Quick Set with that name already exists and cannot be renamed. Please use another "
                u"name.",
                MB_ICONERROR);
    return refuse();
  }
  if (existing) {
    // Answering No returns the bar to the placeholder instead of keeping the typed name.
    if (ShowMessage(parent, 3015,
                    u"A Print Task Quick Set with that name already exists. Do you want to replace it with the current "
                    u"settings?",
                    MB_ICONQUESTION | MB_YESNO) != IDYES) {
      ResetBar(combo, save, del);
      if (combo) SetFocus(combo);
      return;
    }
  } else {
    // The pool limit applies only to new names, because replacing an entry does not add to the
    // count.
    if (m_entryCount >= kPoolLimit) {
      ShowMessage(parent, 3884,
                  u"The maximum number of Print Task Quick Sets has been saved on your computer.  You must delete some "
                  u"before more can be saved.",
                  MB_ICONWARNING);
      return refuse();
    }
    if (IsDefaultName(m_shownName) || IsPlaceholderName(m_shownName)) {
      ShowMessage(parent, 875,
                  u"This name can not be saved because the name is either reserved, in use or zero-length.",
                  MB_ICONWARNING);
      if (combo) SetWindowTextW(combo, m_shownName);
      return refuse();
    }
  }
  // 6. The quick set as it will be stored, built beside the pool: the pool changes only once the
  // store has taken it.
  QuickSetEntry made{};
  // When replacing, the old header, pool index and value name carry over into the new record. For
  // a new name, these stay zero-initialized going into WriteToStore.
  if (existing) {
    made.header = existing->header;
    made.poolIndex = existing->poolIndex;
    lstrcpynW(made.valueName, existing->valueName, kValueNameChars);
  }
  ApplyStoredSettings(pdm, &made.header.settings, 0);
  // The name field is zeroed before the copy, so it is terminated and padded to kNameLength.
  std::memset(made.header.name, 0, sizeof(made.header.name));
  lstrcpynW(made.header.name, m_shownName, kNameLength);
  // Builds a fresh feature list owned by made, with pairCount set from it.
  FillCurrentFeatures(&made.features, &made.header.pairCount);
  // Whatever flags the replaced entry had, the new record is a user quick set.
  made.flags = QUICKSET_USER;
  // The version and length fields are set after the header copy, so they hold the current values
  // even when an older header was copied in.
  made.header.version = kVersion;
  made.header.nameLength = kNameLength;
  made.header.settingsLength = kSettingsLength;
  // The pool is changed only after a successful write. On failure, made's new list is freed and
  // the existing entry with its own features stays intact.
  if (!WriteToStore(&made, existing ? TRUE : FALSE)) {
    FreeFeatureList(&made.features);
    ShowMessage(parent, 3009, u"The Print Task Quick Set could not be stored.", MB_ICONERROR);
    ResetBar(combo, save, del);
    if (combo) SetFocus(combo);
    return;
  }
  // 7. Into the pool and the list.
  if (existing) {
    // Ownership moves here: the old list is freed and made's list pointer is taken over, so made's
    // list must not be freed afterwards.
    const bool wasHidden = (existing->flags & QUICKSET_HIDDEN) != 0;
    FreeFeatureList(&existing->features);
    existing->header = made.header;
    existing->features = made.features;
    existing->pinOmitted = made.pinOmitted;
    existing->poolIndex = made.poolIndex;
    lstrcpynW(existing->valueName, made.valueName, kValueNameChars);
    // A hidden entry being replaced is checked again from cleared flags. If DropForbiddenSettings
    // now leaves it visible, it is added to the combo, because FillComboBox never listed it.
    if (wasHidden) {
      existing->flags = 0;
      DropForbiddenSettings(existing);
      if (!(existing->flags & QUICKSET_HIDDEN) && combo) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(existing->header.name));
      }
    }
    // Only the hidden bit survives, plus QUICKSET_USER.
    existing->flags = (existing->flags & QUICKSET_HIDDEN) | QUICKSET_USER;
  } else {
    // The heap entry receives a copy of made, which takes over the feature list pointer, and its
    // links are cleared before it is appended at the tail. If allocation fails, the list is freed
    // and the bar is left unchanged even though the write succeeded.
    QuickSetEntry* entry = quickset::NewEntry();
    if (!entry) {
      FreeFeatureList(&made.features);
      return;
    }
    *entry = made;
    entry->next = entry->prev = nullptr;
    quickset::AppendEntry(&m_head, &m_tail, entry);
    if (combo) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry->header.name));
    ++m_entryCount;  // the store's counter moved on with the write
  }
  // The position is looked up by exact text rather than taken from CB_ADDSTRING's return value.
  if (combo) {
    LRESULT at = QsFindExact(combo, m_shownName);
    if (at != CB_ERR) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  // 8., 9.
  m_selected = 1;
  if (combo) SetFocus(combo);
  UpdateBarButtons(save, del);
}

// Deletion works from the list's current selection, not from the edit text. The shown name is set
// to that entry's text before the lookup. Having no selection, an unreadable length or a length
// above 255 does nothing.
void CQuickSetManager::OnDelete(HWND parent, HWND combo, HWND save, HWND del) {
  if (!combo) return;
  LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR) return;
  LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
  if (length == CB_ERR || length > 255) return;
  WCHAR text[256] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  SetShownName(text);
  QuickSetEntry* e = FindByName(m_shownName);
  if (!e) return;
  // Cancel keeps the entry selected.
  if (ShowMessage(parent, 3011, u"Are you sure you want to delete the selected item?", MB_ICONWARNING | MB_OKCANCEL) !=
      IDOK) {
    m_selected = 1;
    return;
  }
  // The store is changed before the pool, so a failure leaves the pool and the list matching what
  // is stored.
  if (!DeleteFromStore(e)) {
    // The quick set stays stored, so it stays in the pool and the list.
    ShowMessage(parent, 3010, u"The Print Task Quick Set could not be deleted.", MB_ICONERROR);
    m_selected = 1;
    SetFocus(combo);
    return;
  }
  // The default pointer is cleared before the entry is freed, so it never points at freed memory.
  if (m_defaultEntry == e) m_defaultEntry = nullptr;
  quickset::UnlinkEntry(&m_head, &m_tail, e);
  quickset::FreeEntry(e);
  // The index from CB_GETCURSEL is still valid because the list has not changed since it was read.
  SendMessageW(combo, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
  ResetBar(combo, save, del);
  // The count never drops below zero.
  if (m_entryCount > 0) --m_entryCount;
  SetFocus(combo);
}

// ---------------------------------------------------------------------------------------------
// The name dialog

INT_PTR CALLBACK CQuickSetManager::NameDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // lParam is the manager passed to DialogBoxParamW in OnSave, kept in GWLP_USERDATA for later
  // messages. The cached control handles are valid only while the dialog is open. OK starts
  // disabled until the text holds a non-blank character, and the edit is limited to 81 characters
  // like the other name buffers. Returning TRUE lets the system set the default focus.
  if (msg == WM_INITDIALOG) {
    auto* self = reinterpret_cast<CQuickSetManager*>(lParam);
    if (!self) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    self->m_nameEdit = GetDlgItem(dialog, IDC_TXT_PRESET_NAME);
    self->m_namePrompt = GetDlgItem(dialog, IDC_STA_PRESET_NAME);
    self->m_nameGroup = GetDlgItem(dialog, IDC_GB_PRESET_NAME);
    self->m_nameOk = GetDlgItem(dialog, IDOK);
    self->m_nameCancel = GetDlgItem(dialog, IDCANCEL);
    SetWindowTextW(dialog, self->m_caption[0] ? self->m_caption : quickset::kCaptionFallback);
    self->SetWindowTextById(3012, self->m_namePrompt, u"Please type a name for the new Print Task Quick Set:");
    self->SetWindowTextById(3013, self->m_nameGroup, u"Name");
    self->SetWindowTextById(849, self->m_nameOk, u"OK");
    self->SetWindowTextById(850, self->m_nameCancel, u"Cancel");
    QsEnable(self->m_nameOk, FALSE);
    if (self->m_nameEdit) SendMessageW(self->m_nameEdit, EM_LIMITTEXT, 81, 0);
    return TRUE;
  }
  // Messages that arrive before WM_INITDIALOG find zero user data, so self can be null. WM_CLOSE
  // is handled without it.
  auto* self = reinterpret_cast<CQuickSetManager*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  if (msg == WM_CLOSE) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  if (!self) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const WORD id = LOWORD(wParam);
  if (id == IDC_TXT_PRESET_NAME && HIWORD(wParam) == EN_CHANGE) {
    WCHAR text[82];
    QsReadText(self->m_nameEdit, text);
    QsEnable(self->m_nameOk, QsHasNonBlank(text) ? TRUE : FALSE);
    return TRUE;
  }
  // The name is stored before EndDialog, because OnSave reads m_shownName as soon as IDOK comes
  // back.
  if (id == IDOK) {
    WCHAR text[82];
    QsReadText(self->m_nameEdit, text);
    // A name of blanks only is never confirmed, whatever enabled the button.
    if (!QsHasNonBlank(text)) return TRUE;
    self->SetShownName(text);
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (id == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Applying a picked quick set

void CQuickSetManager::ApplyWatermark(CWaterMarkManager* watermarks, BYTE* pdm) {
  // The watermark named in pdm's text at 236 is looked up first, then the "none" watermark. If
  // neither is found, the name field gets the none text and the word at 1812 is cleared. m_szNone
  // is loaded on first use.
  if (!watermarks || !pdm) return;
  if (!watermarks->m_szNone[0]) watermarks->LoadNoneText();
  WCHAR name[256];
  // Copying at most 255 characters gives the lookup a terminated name even if the field is not
  // terminated.
  lstrcpynW(name, quickset::TextAt(pdm, 236), 256);
  WatermarkEntry* entry = watermarks->FindWatermark(name);
  if (!entry) entry = watermarks->FindWatermark(watermarks->m_szNone);
  if (!entry) {
    std::memset(pdm + 236, 0, 512);
    lstrcpynW(reinterpret_cast<WCHAR*>(pdm + 236), watermarks->m_szNone, 256);
    Put<DWORD>(pdm, 1812, 0);
    return;
  }
  // Each of the three fields is 512 bytes (256 WCHARs). It is zeroed, then filled from the entry's
  // name, text and font name.
  for (auto [offset, text] : {std::pair<size_t, LPCWSTR>{236, entry->szName}, {748, entry->szText},
                              {1260, entry->szFontName}}) {
    std::memset(pdm + offset, 0, 512);
    lstrcpynW(reinterpret_cast<WCHAR*>(pdm + offset), text, 256);
  }
  Put<DWORD>(pdm, 1772, entry->nAngle);
  Put<DWORD>(pdm, 1776, entry->nSize);
  Put<DWORD>(pdm, 1780, entry->nAngleKind);
  Put<DWORD>(pdm, 1784, static_cast<DWORD>(entry->nShade));
  Put<DWORD>(pdm, 1788, static_cast<DWORD>(entry->nStyle));
  Put<DWORD>(pdm, 1796, entry->nColor);
  // The none watermark clears the words at 1812 and 1840; any other watermark sets 1812 to 1. The
  // word at 1840 is among those CompareEffects checks.
  if (lstrcmpW(entry->szName, watermarks->m_szNone) == 0) {
    Put<DWORD>(pdm, 1812, 0);
    Put<DWORD>(pdm, 1840, 0);
  } else {
    Put<DWORD>(pdm, 1812, 1);
  }
}

// Feature names match case-insensitively; options mostly match case-sensitively. Orientation and
// PageOrder set the plugin's own items at DMPUB_USER + 3 and + 4. Copies and Collate act on the
// copies/collate item. Duplex is skipped, and any other feature is selected by keyword. For
// example, Orientation with "portrait" selects 1, since only exact "PORTRAIT" selects 0.
void CQuickSetManager::ApplyFeatureList(const FeatureOptionPair* list) {
  if (!m_param) return;
  for (const FeatureOptionPair* p = list; p; p = p->next) {
    LPCWSTR feature = p->feature;
    LPCWSTR option = p->option;
    if (_wcsicmp(feature, u"Orientation") == 0) {
      POPTITEM own = nullptr;
      if (FindOemOptItemByDMPubID(m_param, DMPUB_USER + 3, &own) == HR_OK && own) {
        own->Sel = lstrcmpW(option, u"PORTRAIT") == 0 ? 0 : 1;
        own->Flags |= OPTIF_CHANGED;
      }
    } else if (_wcsicmp(feature, u"PageOrder") == 0) {
      // The own item takes the order only when it lies within its option count. For example, "1"
      // with Count 2 gives Sel 1. DMPUB_PAGEORDER is still asked for the same value.
      const int order = static_cast<int>(wcstol16(option, nullptr, 10));
      POPTITEM own = nullptr;
      if (FindOemOptItemByDMPubID(m_param, DMPUB_USER + 4, &own) == HR_OK && own && own->pOptType &&
          order >= 0 && order < own->pOptType->Count) {
        own->Sel = order;
        own->Flags |= OPTIF_CHANGED;
      }
      SelectOptionByDMPubID(m_param, DMPUB_PAGEORDER, -1, order);
    } else if (_wcsicmp(feature, u"Copies") == 0) {
      // Values outside 1 to 9999 are ignored.
      const long copies = wcstol16(option, nullptr, 10);
      if (copies > 0 && copies <= 9999) SelectOptionByDMPubID(m_param, DMPUB_COPIES_COLLATE, -1, static_cast<int>(copies));
    } else if (_wcsicmp(feature, u"Collate") == 0) {
      POPTITEM item = nullptr;
      if (FindOptItemByDMPubID(m_param, DMPUB_COPIES_COLLATE, -1, &item) == HR_OK && item) {
        // An option other than exactly ON or OFF leaves the check state alone, but the item is
        // still reported.
        if (lstrcmpW(option, u"ON") == 0) {
          item->Flags |= OPTIF_ECB_CHECKED | OPTIF_CHANGED;
        } else if (lstrcmpW(option, u"OFF") == 0) {
          item->Flags = (item->Flags & ~DWORD(OPTIF_ECB_CHECKED)) | OPTIF_CHANGED;
        }
        ReportChange(m_param, item, item->Sel, OEMCUIP_DOCPROP, -1);
      }
    } else if (_wcsicmp(feature, u"Duplex") == 0) {
      // The settings record carries duplex.
    } else {
      SelectOptionByKeyword(m_param, feature, option, OEMCUIP_DOCPROP);
    }
  }
}

// Does nothing when the media id at 3108 is absent from mediaIds, when its index lies beyond the
// item's options, or when that option's name is a resource id (below 0x10000) or empty. It also
// does nothing when the id equals the word at 3064. Index i in the published table is taken as
// option i of the item.
void CQuickSetManager::UpdateMediaTypeHistory(BYTE* pdm, const DWORD* mediaIds, DWORD mediaCount) {
  if (!pdm || !m_param) return;
  POPTITEM media = nullptr;
  if (FindOptItemByDMPubID(m_param, DMPUB_MEDIATYPE, -1, &media) != HR_OK || !media || !media->pOptType) return;
  const DWORD id = Get<DWORD>(pdm, 3108);
  // The media type's position in the published table names an option only within the item's list.
  LPCWSTR name = nullptr;
  for (DWORD i = 0; mediaIds && i < mediaCount; ++i) {
    if (mediaIds[i] != id) continue;
    if (i < media->pOptType->Count) {
      LPWSTR data = media->pOptType->pOptParam[i].pData;
      if (reinterpret_cast<ULONG_PTR>(data) >= 0x10000 && data[0]) name = data;
    }
    break;
  }
  if (!name || id == Get<DWORD>(pdm, 3064)) return;
  // Three 100-byte slots of 50 WCHARs each. A name already present is only selected. Otherwise it
  // goes into the first empty slot. When all are full, the slots shift down and the oldest, at
  // 3664, is dropped: A, B, C plus D gives B, C, D.
  WCHAR* history[3] = {reinterpret_cast<WCHAR*>(pdm + 3664), reinterpret_cast<WCHAR*>(pdm + 3764),
                       reinterpret_cast<WCHAR*>(pdm + 3864)};
  WCHAR shown[50];
  // The truncated copy is compared, so names longer than 49 characters match what a slot holds.
  lstrcpynW(shown, name, 50);
  for (WCHAR* h : history) {
    if (h[0] && lstrcmpW(h, shown) == 0) {
      SelectOptionByName(m_param, media, name, OEMCUIP_DOCPROP);
      return;
    }
  }
  WCHAR* slot = nullptr;
  for (WCHAR* h : history) {
    if (!h[0]) {
      slot = h;
      break;
    }
  }
  if (!slot) {
    std::memmove(history[0], history[1], 100);
    std::memmove(history[1], history[2], 100);
    slot = history[2];
  }
  std::memset(slot, 0, 100);
  lstrcpynW(slot, shown, 50);
  SelectOptionByName(m_param, media, name, OEMCUIP_DOCPROP);
}

// The name comes from the list selection, else from the edit text, else (without a combo) from the
// default name. The selection flag is set before the lookup, so an unknown name stays "selected"
// while nothing is applied.
void CQuickSetManager::OnSelect(HWND dialog, HWND combo, HWND save, HWND del, CUIPlugin* plugin) {
  (void)dialog;
  if (!m_param || !m_param->pOEMDM) return;
  // 1., 2. The quick set picked.
  LRESULT at = CB_ERR;
  if (combo) {
    at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    WCHAR text[256] = {};
    LRESULT length = at == CB_ERR ? CB_ERR : SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
    if (length != CB_ERR && length <= 255) {
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    } else {
      QsReadText(combo, text);
    }
    SetShownName(text);
  } else {
    SetShownName(m_defaultName);
  }
  m_selected = 1;
  QuickSetEntry* e = FindByName(m_shownName);
  if (!e) return;
  // Changes go to m_work when present, else to the parameter block's devmode.
  BYTE* work = m_work ? m_work : static_cast<BYTE*>(m_param->pOEMDM);
  // The media tables are cached, so a later call without a plugin reuses the last ones seen.
  if (plugin) {
    m_mediaIds = plugin->Sheet().mediaTypes;
    m_mediaCount = plugin->Sheet().mediaTypeCount;
  }
  // 3. The settings record.
  ApplyStoredSettings(work, &e->header.settings, 1, e->pinOmitted);
  // 4. Watermark.
  if (plugin) ApplyWatermark(&plugin->Effects().m_watermarks, work);
  // 5. Feature list.
  ApplyFeatureList(e->features);
  // 6. Media-type history.
  if (IsMediaTypeTreeViewPopup()) UpdateMediaTypeHistory(work, m_mediaIds, m_mediaCount);
  // 7. PostScript mirror fix.
  if (Get<DWORD>(work, 20) == 3 && !HasMirrorPrint()) {
    // Selects 1 on the advanced item when the word at 1868 is zero, else 0.
    SelectOptionByDMPubID(m_param, 0, GetAdvancedItemIndex(plugin ? &plugin->Sheet() : nullptr),
                          Get<DWORD>(work, 1868) == 0 ? 1 : 0);
  }
  // 8. Colour-adjustment values.
  if (plugin) {
    // A kind-1 node sets the prefix for the kind-2 nodes after it, and before any kind-1 node the
    // prefix is "QXTintwise". Each kind-2 node reads the item "<prefix>_<name>" and stores Sel -
    // 3: Sel 5 gives 2 and Sel 0 gives -3. wnsprintfW truncates the keyword to 255 characters.
    WCHAR prefix[128] = u"QXTintwise";
    for (TintwiseNode* n = plugin->FeatureModel().m_tintwiseHead; n; n = n->next) {
      if (n->kind == 1) {
        wnsprintfW(prefix, std::size(prefix), u"QXTintwise_%s", n->name);
      } else if (n->kind == 2) {
        WCHAR keyword[256];
        wnsprintfW(keyword, std::size(keyword), u"%s_%s", prefix, n->name);
        POPTITEM item = nullptr;
        if (FindOptItemByKeyword(m_param, keyword, &item) == HR_OK && item) n->value = item->Sel - 3;
      }
    }
  }
  // 9. The bar.
  if (combo && at != CB_ERR) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  if (combo) UpdateBarButtons(save, del);
}

// When a callback is given, it runs between two applications of the pick, so the second pass works
// on what the callback changed. Margin choices are reset in either case.
void CQuickSetManager::ApplyPick(HWND dialog, HWND combo, HWND save, HWND del, CUIPlugin* plugin,
                                 const std::function<void()>& between) {
  OnSelect(dialog, combo, save, del, plugin);
  if (between) {
    between();
    OnSelect(dialog, combo, save, del, plugin);
  }
  if (plugin) plugin->FeatureModel().ResetMarginChoices();
}
