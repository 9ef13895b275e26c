// CJobStoragePage: the page object and its dialog procedure: initialisation, the sheet's
// notifications, the control commands, the change check and context help.
#include "CJobStoragePage.h"

#include "CProcScope.h"
#include "DialogIds.h"
#include "PaperMediaUtil.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Shell.h"

namespace jsp {

using namespace pq;

// Fields of the private devmode the tab reads and writes.
constexpr size_t kDeviceModel = 12, kEmfMode = 36, kRequirePin = 1920, kPin = 1924, kUserName = 1928,
                 kJobName = 2442, kMode = 2956, kConstraint = 2960, kStartPage = 5504, kUserCustom = 3036,
                 kJobCustom = 3040, kDisplayId = 3044, kNameRowFeature = 3048, kNameRowOffered = 3052,
                 kNameChoice = 3056, kShortcutShown = 3968, kShortcutModified = 4484, kHelpPath = 4728;
// The device model value for which the PIN controls are hidden.
constexpr DWORD kNoPinModel = 4;
// Radios in mode order, from index 0 Off to 4 Stored Job; the mode stored at kMode is an index
// into this array.
constexpr int kModeRadios[5] = {IDC_RB_OFF, IDC_RB_PROOF_AND_HOLD, IDC_RB_PRIVATE_JOB, IDC_RB_QUICK_COPY,
                                IDC_RB_STORED_JOB};
constexpr int kLogo = 111, kHelp = 409, kPreviewLand = 441, kPreviewPort = 442;

// The devmode the sheet shows (pOEMDM), or null when the context has no sheet parameters.
inline BYTE* Shown(TabPageContext* c) {
  POEMUIPSPARAM s = Sheet(c);
  return s ? static_cast<BYTE*>(s->pOEMDM) : nullptr;
}
inline HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
inline bool IsChecked(HWND dialog, int id) { return Checked(GetDlgItem(dialog, id)); }
inline void SetCheck(HWND dialog, int id, bool on) { Check(GetDlgItem(dialog, id), on); }
// Missing controls are skipped, which matters once ArrangeRetentionModes has destroyed radios.
inline void Enable(HWND dialog, int id, BOOL on) {
  if (HWND w = GetDlgItem(dialog, id)) EnableWindow(w, on);
}
// Hiding also disables, so a hidden control cannot take input or focus.
inline void Hide(HWND dialog, int id) {
  if (HWND w = GetDlgItem(dialog, id)) {
    EnableWindow(w, FALSE);
    ShowWindow(w, SW_HIDE);
  }
}
inline void ShowEnabled(HWND dialog, int id) {
  if (HWND w = GetDlgItem(dialog, id)) {
    ShowWindow(w, SW_SHOW);
    EnableWindow(w, TRUE);
  }
}
// PIN controls are offered unless the shown devmode's device model is kNoPinModel.
inline bool PinAvailable(const BYTE* shown) { return Get<DWORD>(shown, kDeviceModel) != kNoPinModel; }
// A name field of the devmode (WCHAR[257]) into `out` (256 characters).
inline void ReadName(const BYTE* dm, size_t offset, WCHAR* out) {
  // Copies 255 characters of the 257-character field and ends the string at index 255, so `out`
  // needs room for 256.
  std::memcpy(out, dm + offset, 255 * sizeof(WCHAR));
  out[255] = 0;
}
// Writes a name field: at most `limit` characters, the rest of its 257 zeroed.
inline void WriteName(BYTE* dm, size_t offset, LPCWSTR text, int limit) {
  // The whole field is zeroed first, so the copy needs no terminator of its own. With limit 256, a
  // 256-character name still leaves the field's last slot 0.
  std::memset(dm + offset, 0, 257 * sizeof(WCHAR));
  int n = std::min(lstrlenW(text), limit);
  std::memcpy(dm + offset, text, static_cast<size_t>(n) * sizeof(WCHAR));
}
// Cleared first, so a missing control or a failed read gives an empty string.
inline void EditText(HWND dialog, int id, WCHAR* out) {
  out[0] = 0;
  GetDlgItemTextW(dialog, id, out, 256);
}
// The existing-name row counts as present only when the feature field is nonzero and the offered
// field is exactly 1.
inline bool RowPresent(const BYTE* dm) {
  return Get<DWORD>(dm, kNameRowFeature) != 0 && Get<DWORD>(dm, kNameRowOffered) == 1;
}
// The sheet's notion of the system: NT 5.1 or later.
bool AtLeastNt51() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof(v);
  if (!GetVersionExW(&v)) return false;
  // Platform ids above VER_PLATFORM_WIN32_NT count as new enough, and other non-NT ids do not. On
  // NT, 5.0 fails while 5.1 and 6.0 pass.
  if (v.dwPlatformId > VER_PLATFORM_WIN32_NT) return true;
  if (v.dwPlatformId != VER_PLATFORM_WIN32_NT) return false;
  return v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion >= 1);
}

// The context's tab object must be the CJobStoragePage for this dialog.
CJobStoragePage* PageOf(TabPageContext* context) { return static_cast<CJobStoragePage*>(context->tab); }

}  // namespace jsp

// ---- The data member ----

CJobStorageData::CJobStorageData() = default;

// anyCase picks a case-insensitive comparison with UTF8; callers use both forms, so the two can
// disagree for an encoding written in lower case.
bool CJobStorageData::IsUtf8(bool anyCase) const {
  return anyCase ? _wcsicmp(m_pjlEncoding, u"UTF8") == 0 : lstrcmpW(m_pjlEncoding, u"UTF8") == 0;
}

// Null or empty text is not printable. Every character must lie between space and tilde and must
// not be a double quote, so the name A"B fails.
BOOL CJobStorageData::IsPrintableAscii(LPCWSTR text) {
  if (!text || !text[0]) return FALSE;
  for (const WCHAR* p = text; *p; ++p) {
    if (*p < 0x20 || *p > 0x7E || *p == u'"') return FALSE;
  }
  return TRUE;
}

// Replaces the text with the fallback, or with empty text for a null fallback, and returns 1 when
// the text is empty or not printable; otherwise it returns 0 and leaves the text alone. The buffer
// must hold 256 characters.
int CJobStorageData::ReplaceIfNotPrintable(WCHAR* text, LPCWSTR fallback) {
  if (text[0] && IsPrintableAscii(text)) return 0;
  lstrcpynW(text, fallback ? fallback : u"", 256);
  return 1;
}

void CJobStorageData::ShowFilterMessage(HWND dialog) {
  WCHAR text[512], caption[256];
  // String 1123 gives the message; when it fails to load or is empty, the English text is used.
  if (!LoadLongStringById(1123, text) || !text[0]) {
    lstrcpynW(text,
              u"One or more characters entered are not displayable on the control panel, and have been replaced "
              u"with a '~'",
              512);
  }
  jsp::Text(this, 1124, u"Error", caption);
  MessageBoxW(dialog, text, caption, MB_ICONINFORMATION);
}

void CJobStorageData::ShowModeDescription(HWND dialog, DWORD stringId) {
  WCHAR text[256] = {};
  // A failed load clears the description.
  if (!LoadStringById(stringId, text)) text[0] = 0;
  SetDlgItemTextW(dialog, IDC_STA_TEXT, text);
}

// Each Enable helper switches one group's controls and skips any that are absent from the dialog.
void CJobStorageData::EnablePinControls(HWND dialog, BOOL enable) {
  for (int id : {IDC_GB_PIN, IDC_TXT_PIN, IDC_STA_PIN_NUM, IDC_CHK_REQ_PIN}) jsp::Enable(dialog, id, enable);
}
void CJobStorageData::EnableUserNameControls(HWND dialog, BOOL enable) {
  for (int id : {IDC_GB_USERNAME, IDC_TXT_USER_NAME, IDC_RB_USER_AUTO, IDC_RB_USER_CUSTOM}) jsp::Enable(dialog, id, enable);
}
void CJobStorageData::EnableJobNameControls(HWND dialog, BOOL enable) {
  for (int id : {IDC_GB_JOBNAME, IDC_TXT_JOB_NAME, IDC_RB_JOB_AUTO, IDC_RB_JOB_CUSTOM}) jsp::Enable(dialog, id, enable);
}
void CJobStorageData::EnableNotificationControls(HWND dialog, BOOL enable) {
  for (int id : {IDC_GB_JOB_NOTIFICATION, IDC_CHK_DISPLAY_JOB_ID}) jsp::Enable(dialog, id, enable);
}
void CJobStorageData::EnableJobNameExistsControls(HWND dialog, BOOL enable) {
  for (int id : {IDC_STAT_JOBNAME_EXISTS, IDC_CBO_SOFT_FWARE}) jsp::Enable(dialog, id, enable);
}

// Copies 34 pairs, the last being {0, 0}, into 68 DWORDs, so the table must hold at least 68;
// OnHelp's holds exactly that.
void CJobStorageData::BuildHelpIds(DWORD* table) {
  static const DWORD kPairs[] = {
      319, 15125, 320, 15124, 321, 15126, 322, 15127, 323, 15128, 330, 15253, 332, 15215, 334, 15218,
      336, 15410, 478, 15213, 479, 15214, 480, 15216, 481, 15217, 487, 15219, 486, DWORD(-1), 482, DWORD(-1),
      484, DWORD(-1), 486, DWORD(-1), 488, DWORD(-1), 315, DWORD(-1), 513, DWORD(-1), 338, DWORD(-1),
      344, DWORD(-1), 346, DWORD(-1), 342, DWORD(-1), 409, 15054, 485, 15208, 489, 15209, 490, 15210,
      483, DWORD(-1), 705, 15467, 704, 15467, 111, DWORD(-1), 0, 0};
  std::memcpy(table, kPairs, sizeof(kPairs));
}

void CJobStorageData::SetRetentionTexts(HWND dialog) {
  static const struct {
    int control;
    DWORD id;
    const char16_t* english;
  } kTexts[] = {{IDC_GB_JOB_RET_MODE, 836, u"Job Retention Mode"},
                {IDC_RB_OFF, 837, u"O&ff"},
                {IDC_RB_PROOF_AND_HOLD, 838, u"Proof and &Hold"},
                {IDC_RB_PRIVATE_JOB, 839, u"Private &Job"},
                {IDC_RB_QUICK_COPY, 840, u"Q&uick Copy"},
                {IDC_RB_STORED_JOB, 841, u"S&tored Job"},
                {IDC_CHK_REQ_PIN, 3059, u"PI&N to Print"},
                {IDC_GB_USERNAME, 3078, u"User Name"},
                {IDC_GB_JOBNAME, 3079, u"Job Name"},
                {IDC_GB_PIN, 4412, u"Require PIN"},
                {IDC_RB_USER_AUTO, 3056, u"&Windows User Name"},
                {IDC_RB_USER_CUSTOM, 3109, u"Cu&stom"},
                {IDC_RB_JOB_AUTO, 793, u"Automat&ic"},
                {IDC_RB_JOB_CUSTOM, 3110, u"Custo&m"},
                {IDC_GB_JOB_NOTIFICATION, 3060, u"Job Notification Options"},
                {IDC_CHK_DISPLAY_JOB_ID, 3061, u"Displ&ay Job ID when printing"},
                {IDC_STA_PIN_NUM, 848, u"(0-9)"}};
  // Each control present gets its string id, passed along with the English text; radios already
  // removed are skipped.
  for (const auto& t : kTexts) {
    if (HWND w = GetDlgItem(dialog, t.control)) SetWindowTextById(t.id, w, t.english);
  }
}

// Returns the index of the first checked mode radio and sets *anyChecked. With none checked it
// returns the first radio still present, and -1 when all five are gone.
int CJobStorageData::ShownMode(HWND dialog, bool* anyChecked) {
  *anyChecked = false;
  for (int mode = 0; mode < 5; ++mode) {
    if (jsp::IsChecked(dialog, jsp::kModeRadios[mode])) {
      *anyChecked = true;
      return mode;
    }
  }
  // No radio is checked when the mode's radio was removed: the first mode still offered.
  for (int mode = 0; mode < 5; ++mode) {
    if (GetDlgItem(dialog, jsp::kModeRadios[mode])) return mode;
  }
  return -1;
}

// Checks the mode's radio, shows description string 175 + mode and enables the groups that mode
// uses. The path decides how much PIN state is touched and whether the working copy is written. A
// mode above 4 checks Off and shows its description but takes the default case, which leaves the
// notification controls as they were.
void CJobStorageData::ApplyModeState(TabPageContext* context, HWND dialog, DWORD mode, ModePath path) {
  BYTE* work = jsp::Work(context);
  const bool pinShown = jsp::PinAvailable(jsp::Shown(context));
  const bool click = path == ModePath::Click;
  // In the modes that need a PIN the initialisation and the refresh offer it whatever the model.
  const bool pinForMode = click ? pinShown : true;
  // Exactly one radio ends up checked; a mode above 4 checks Off.
  for (int m = 0; m < 5; ++m) jsp::SetCheck(dialog, jsp::kModeRadios[m], static_cast<DWORD>(m) == (mode <= 4 ? mode : 0));
  ShowModeDescription(dialog, 175 + (mode <= 4 ? mode : 0));
  switch (mode) {
    case 0:
      EnableUserNameControls(dialog, FALSE);
      EnableJobNameControls(dialog, FALSE);
      EnableNotificationControls(dialog, FALSE);
      if (pinShown) EnablePinControls(dialog, FALSE);
      // Initialisation keeps the PIN check as loaded, and a refresh clears it on screen only. A
      // click also clears the stored requirement when PIN controls are offered.
      if (path != ModePath::Init) {
        jsp::SetCheck(dialog, IDC_CHK_REQ_PIN, false);
        if (click && pinShown) jsp::Put<DWORD>(work, jsp::kRequirePin, 0);
      }
      break;
    case 1:
    case 3:
      EnableUserNameControls(dialog, TRUE);
      EnableJobNameControls(dialog, TRUE);
      EnableNotificationControls(dialog, TRUE);
      if (pinShown) EnablePinControls(dialog, FALSE);
      // Only a click resets the PIN requirement for Proof and Hold and Quick Copy.
      if (click && pinShown) {
        jsp::SetCheck(dialog, IDC_CHK_REQ_PIN, false);
        jsp::Put<DWORD>(work, jsp::kRequirePin, 0);
      }
      break;
    case 2:
      EnableUserNameControls(dialog, TRUE);
      EnableJobNameControls(dialog, TRUE);
      EnableNotificationControls(dialog, TRUE);
      // Private Job always requires a PIN: the box is checked and then disabled so that it cannot
      // be cleared.
      if (pinForMode) {
        EnablePinControls(dialog, TRUE);
        jsp::SetCheck(dialog, IDC_CHK_REQ_PIN, true);
        jsp::Enable(dialog, IDC_CHK_REQ_PIN, FALSE);
      }
      break;
    case 4:
      EnableUserNameControls(dialog, TRUE);
      EnableJobNameControls(dialog, TRUE);
      EnableNotificationControls(dialog, TRUE);
      if (pinForMode) EnablePinControls(dialog, TRUE);
      // Initialisation and refresh show the stored requirement and disable the PIN edit when it is
      // off. A click keeps the box as the user left it and disables the edit only when the box is
      // unchecked.
      if (!click) {
        bool required = jsp::Get<DWORD>(work, jsp::kRequirePin) == 1;
        jsp::SetCheck(dialog, IDC_CHK_REQ_PIN, required);
        if (!required) jsp::Enable(dialog, IDC_TXT_PIN, FALSE);
      } else if (pinShown && !jsp::IsChecked(dialog, IDC_CHK_REQ_PIN)) {
        jsp::Enable(dialog, IDC_TXT_PIN, FALSE);
      }
      break;
    default:
      EnableUserNameControls(dialog, FALSE);
      EnableJobNameControls(dialog, FALSE);
      if (pinShown) EnablePinControls(dialog, FALSE);
      break;
  }
}

void CJobStorageData::InitControls(TabPageContext* context, POEMUIPSPARAM sheet, HWND dialog) {
  BYTE* work = jsp::Work(context);
  auto* shown = static_cast<BYTE*>(sheet->pOEMDM);
  m_dialog = dialog;
  // 1. The automatic job name, unless the device's encoding leaves nothing of it.
  WCHAR text[256] = {};
  // When string 3058 is unavailable, the automatic job name is <Automatic>.
  if (!LoadStringById(3058, text)) {
    lstrcpynW(m_autoJobName, u"<Automatic>", 256);
  } else {
    Filter(text);
    int n = lstrlenW(text);
    bool allTildes = true;
    // Only the characters between the first and the last are tested. A name of two characters or
    // fewer, or one whose inner characters are all '~' after Filter, falls back to <Automatic>:
    // <~~~> with n = 5 tests positions 1 to 3 and falls back.
    for (int i = 1; i < n - 1; ++i) allTildes = allTildes && text[i] == u'~';
    lstrcpynW(m_autoJobName, n <= 2 || allTildes ? u"<Automatic>" : text, 256);
  }
  // 2. The Windows user name as the device lists it.
  WCHAR user[256] = {};
  DWORD size = 256;
  // The buffer holds 256 characters, and a failed call leaves it empty.
  if (!GetUserNameW(user, &size)) user[0] = 0;
  user[255] = 0;
  CharUpperW(user);
  // The name is uppercased and cut to the length CDriverHelper::KeptTextLength gives for 16 before
  // it is filtered. An empty result takes string 174, or stays empty when that string fails to
  // load.
  user[CDriverHelper::KeptTextLength(user, 16)] = 0;
  Filter(user);
  if (!user[0] && !LoadStringById(174, user)) user[0] = 0;
  lstrcpynW(m_windowsUserName, user, 256);
  // 3. and 4. Texts and the modes the printer's disk allows.
  SetRetentionTexts(dialog);
  // Mode radios are removed and packed only when the shown devmode's constraint field is 1.
  if (jsp::Get<int>(shown, jsp::kConstraint) == 1) ArrangeRetentionModes(dialog, shown);
  // 5. The PIN controls.
  const bool pin = jsp::PinAvailable(shown);
  // Without PIN support the edit, its group box and the digit hint are hidden and disabled; the
  // PIN check box is left as the template has it.
  for (int id : {IDC_TXT_PIN, IDC_GB_PIN, IDC_STA_PIN_NUM}) pin ? jsp::ShowEnabled(dialog, id) : jsp::Hide(dialog, id);
  if (pin) jsp::ShowEnabled(dialog, IDC_CHK_REQ_PIN);
  // 6. to 10. Names, notification and the PIN switch from the working copy.
  SetDlgItemTextW(dialog, IDC_TXT_JOB_NAME, m_autoJobName);
  // Automatic names are written into the working copy here, so later reads of the name fields see
  // them.
  if (jsp::Get<DWORD>(work, jsp::kUserCustom)) {
    jsp::SetCheck(dialog, IDC_RB_USER_CUSTOM, true);
  } else {
    jsp::SetCheck(dialog, IDC_RB_USER_AUTO, true);
    jsp::WriteName(work, jsp::kUserName, m_windowsUserName, 256);
  }
  if (jsp::Get<DWORD>(work, jsp::kJobCustom)) {
    jsp::SetCheck(dialog, IDC_RB_JOB_CUSTOM, true);
  } else {
    jsp::SetCheck(dialog, IDC_RB_JOB_AUTO, true);
    jsp::WriteName(work, jsp::kJobName, m_autoJobName, 255);
  }
  if (jsp::Get<DWORD>(work, jsp::kDisplayId)) jsp::SetCheck(dialog, IDC_CHK_DISPLAY_JOB_ID, true);
  // When no PIN is required, the PIN edit starts disabled.
  if (jsp::Get<DWORD>(work, jsp::kRequirePin) == 1) {
    jsp::SetCheck(dialog, IDC_CHK_REQ_PIN, true);
  } else {
    jsp::SetCheck(dialog, IDC_CHK_REQ_PIN, false);
    jsp::Enable(dialog, IDC_TXT_PIN, FALSE);
  }
  // 11. and 12. The mode and the existing-name row.
  DWORD mode = jsp::Get<DWORD>(work, jsp::kMode);
  // The mode is applied after the PIN check is set, because the Stored Job case reads the stored
  // requirement and the Off case keeps the check on this path.
  ApplyModeState(context, dialog, mode, ModePath::Init);
  if (jsp::RowPresent(shown)) {
    // The existing-name row is enabled for modes 1 to 4 only.
    EnableJobNameExistsControls(dialog, mode >= 1 && mode <= 4);
  } else {
    jsp::Hide(dialog, IDC_STAT_JOBNAME_EXISTS);
    jsp::Hide(dialog, IDC_CBO_SOFT_FWARE);
  }
  // 13. The names the edits show; a 7-bit or 8-bit device gets printable ones.
  WCHAR name[256];
  jsp::ReadName(work, jsp::kUserName, name);
  // When the encoding is not UTF8 in any case, a stored name that is empty or not printable is
  // replaced by the automatic name, both in the edit and in the working copy.
  if (!IsUtf8(true) && ReplaceIfNotPrintable(name, m_windowsUserName)) jsp::WriteName(work, jsp::kUserName, name, 256);
  SetDlgItemTextW(dialog, IDC_TXT_USER_NAME, name);
  jsp::ReadName(work, jsp::kJobName, name);
  if (!IsUtf8(true) && ReplaceIfNotPrintable(name, m_autoJobName)) jsp::WriteName(work, jsp::kJobName, name, 255);
  SetDlgItemTextW(dialog, IDC_TXT_JOB_NAME, name);
  // 14. and 15. The PIN and the text limits.
  if (pin) {
    WCHAR digits[16];
    // The PIN is shown zero-padded to four digits, so 42 shows as 0042.
    wnsprintfW(digits, std::size(digits), u"%04d", jsp::Get<DWORD>(work, jsp::kPin));
    SetDlgItemTextW(dialog, IDC_TXT_PIN, digits);
  }
  // Both name edits take 16 characters and the PIN edit takes 4.
  SendDlgItemMessageW(dialog, IDC_TXT_USER_NAME, EM_LIMITTEXT, 16, 0);
  SendDlgItemMessageW(dialog, IDC_TXT_JOB_NAME, EM_LIMITTEXT, 16, 0);
  if (pin) SendDlgItemMessageW(dialog, IDC_TXT_PIN, EM_LIMITTEXT, 4, 0);
  // 16. PostScript before NT 5.1 cannot tell the job ID.
  if (jsp::Model(context)->m_pdl == jsp::PDL_PS && !jsp::AtLeastNt51()) {
    jsp::Hide(dialog, IDC_GB_JOB_NOTIFICATION);
    jsp::Hide(dialog, IDC_CHK_DISPLAY_JOB_ID);
  }
}

// Brings the controls back in line with the working copy, relying on the automatic names that
// InitControls computed.
void CJobStorageData::RefreshFromModel(TabPageContext* context, POEMUIPSPARAM sheet, HWND dialog) {
  BYTE* work = jsp::Work(context);
  WCHAR name[256];
  if (jsp::Get<DWORD>(work, jsp::kUserCustom)) {
    jsp::SetCheck(dialog, IDC_RB_USER_AUTO, false);
    jsp::SetCheck(dialog, IDC_RB_USER_CUSTOM, true);
  } else {
    jsp::SetCheck(dialog, IDC_RB_USER_CUSTOM, false);
    jsp::SetCheck(dialog, IDC_RB_USER_AUTO, true);
    jsp::WriteName(work, jsp::kUserName, m_windowsUserName, 256);
  }
  jsp::ReadName(work, jsp::kUserName, name);
  SetDlgItemTextW(dialog, IDC_TXT_USER_NAME, name);
  if (jsp::Get<DWORD>(work, jsp::kJobCustom)) {
    jsp::SetCheck(dialog, IDC_RB_JOB_AUTO, false);
    jsp::SetCheck(dialog, IDC_RB_JOB_CUSTOM, true);
  } else {
    jsp::SetCheck(dialog, IDC_RB_JOB_CUSTOM, false);
    jsp::SetCheck(dialog, IDC_RB_JOB_AUTO, true);
    jsp::WriteName(work, jsp::kJobName, m_autoJobName, 255);
  }
  jsp::ReadName(work, jsp::kJobName, name);
  SetDlgItemTextW(dialog, IDC_TXT_JOB_NAME, name);
  jsp::SetCheck(dialog, IDC_CHK_DISPLAY_JOB_ID, jsp::Get<DWORD>(work, jsp::kDisplayId) != 0);
  const bool row = jsp::RowPresent(work);
  // The existing-name list is rebuilt each time, with Replace Existing File at index 0 and Use
  // JobName + (1-99) at index 1, so the stored choice is an index into that order.
  if (row) {
    HWND list = GetDlgItem(dialog, IDC_CBO_SOFT_FWARE);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    WCHAR text[256];
    jsp::Text(this, 4415, u"Replace Existing File", text);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    jsp::Text(this, 4414, u"Use JobName + (1-99)", text);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(list, CB_SETCURSEL, jsp::Get<DWORD>(work, jsp::kNameChoice), 0);
  }
  DWORD mode = jsp::Get<DWORD>(work, jsp::kMode);
  ApplyModeState(context, dialog, mode, ModePath::Refresh);
  // A mode whose radio was removed is shown, and kept, as the first mode that remains.
  bool checked = false;
  int remaining = ShownMode(dialog, &checked);
  // The first remaining mode is applied to the screen and written back, so the screen and the
  // working copy agree.
  if (!checked && remaining >= 0) {
    mode = static_cast<DWORD>(remaining);
    ApplyModeState(context, dialog, mode, ModePath::Refresh);
    jsp::Put<DWORD>(work, jsp::kMode, mode);
  }
  // Off resets both names to automatic, but only the user name's custom flag is cleared in the
  // working copy.
  if (mode == 0) {
    SetDlgItemTextW(dialog, IDC_TXT_USER_NAME, m_windowsUserName);
    SetDlgItemTextW(dialog, IDC_TXT_JOB_NAME, m_autoJobName);
    jsp::WriteName(work, jsp::kUserName, m_windowsUserName, 256);
    jsp::WriteName(work, jsp::kJobName, m_autoJobName, 255);
    jsp::SetCheck(dialog, IDC_RB_JOB_CUSTOM, false);
    jsp::SetCheck(dialog, IDC_RB_JOB_AUTO, true);
    jsp::Put<DWORD>(work, jsp::kUserCustom, 0);
  }
  if (row) EnableJobNameExistsControls(dialog, mode >= 1 && mode <= 4);
  // The PIN text is refreshed when PIN controls are offered, or when the mode is Private Job or
  // Stored Job.
  if (jsp::PinAvailable(static_cast<BYTE*>(sheet->pOEMDM)) || mode == 2 || mode == 4) {
    WCHAR digits[16];
    wnsprintfW(digits, std::size(digits), u"%04d", jsp::Get<DWORD>(work, jsp::kPin));
    SetDlgItemTextW(dialog, IDC_TXT_PIN, digits);
  }
}

void CJobStorageData::WriteBackSettings(TabPageContext* context, POEMUIPSPARAM sheet, HWND dialog) {
  // Without the shown devmode nothing is written, and the last error is ERROR_INVALID_DATA.
  if (!sheet || !sheet->pOEMDM) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  BYTE* work = jsp::Work(context);
  WCHAR text[256];
  // 1. and 2. Names the device cannot show are filtered and the user is told.
  struct NameRow {
    int automatic, custom, edit;
    LPCWSTR fallback;
    bool focusAutomaticOnFallback;
  } rows[] = {{IDC_RB_USER_AUTO, IDC_RB_USER_CUSTOM, IDC_TXT_USER_NAME, m_windowsUserName, false},
              {IDC_RB_JOB_AUTO, IDC_RB_JOB_CUSTOM, IDC_TXT_JOB_NAME, m_autoJobName, true}};
  // Rows that are automatic, empty or left unchanged by Filter are skipped. If filtering leaves
  // nothing, the row falls back to the automatic name and radio. Otherwise the automatic radio is
  // checked only when the filtered name equals the fallback. Focus ends in the edit and the user
  // is told.
  for (const NameRow& r : rows) {
    jsp::EditText(dialog, r.edit, text);
    if (jsp::IsChecked(dialog, r.automatic) || !text[0]) continue;
    if (!Filter(text)) continue;
    if (!text[0]) {
      SetDlgItemTextW(dialog, r.edit, r.fallback);
      jsp::SetCheck(dialog, r.custom, false);
      jsp::SetCheck(dialog, r.automatic, true);
      SetFocus(GetDlgItem(dialog, r.automatic));
    } else {
      SetDlgItemTextW(dialog, r.edit, text);
      bool same = lstrcmpW(text, r.fallback) == 0;
      jsp::SetCheck(dialog, r.automatic, same);
      jsp::SetCheck(dialog, r.custom, !same);
      if (same && r.focusAutomaticOnFallback) SetFocus(GetDlgItem(dialog, r.automatic));
    }
    SetFocus(GetDlgItem(dialog, r.edit));
    ShowFilterMessage(dialog);
  }
  // 3. The mode shown is the mode stored: with the mode's radio removed, the first one that remains.
  bool checked = false;
  // With no radio checked, the screen is first switched to the first remaining mode, and that mode
  // is stored.
  int mode = ShownMode(dialog, &checked);
  if (mode >= 0) {
    if (!checked) ApplyModeState(context, dialog, static_cast<DWORD>(mode), ModePath::Refresh);
    jsp::Put<DWORD>(work, jsp::kMode, static_cast<DWORD>(mode));
  }
  // 4. The switches.
  jsp::Put<DWORD>(work, jsp::kDisplayId, jsp::IsChecked(dialog, IDC_CHK_DISPLAY_JOB_ID) ? 1 : 0);
  jsp::Put<DWORD>(work, jsp::kUserCustom, jsp::IsChecked(dialog, IDC_RB_USER_CUSTOM) ? 1 : 0);
  jsp::Put<DWORD>(work, jsp::kJobCustom, jsp::IsChecked(dialog, IDC_RB_JOB_CUSTOM) ? 1 : 0);
  jsp::Put<DWORD>(work, jsp::kRequirePin, jsp::IsChecked(dialog, IDC_CHK_REQ_PIN) ? 1 : 0);
  // 5. The user name.
  jsp::EditText(dialog, IDC_TXT_USER_NAME, text);
  // An empty user name takes the Windows user name and clears the custom flag. On a device not
  // using UTF8, a non-printable name takes it too but keeps the flag.
  if (!text[0]) {
    lstrcpynW(text, m_windowsUserName, 256);
    jsp::Put<DWORD>(work, jsp::kUserCustom, 0);
  } else if (!IsUtf8(true) && !IsPrintableAscii(text)) {
    lstrcpynW(text, m_windowsUserName, 256);
  }
  // 6. The existing-name choice.
  WCHAR replace[256], selected[256];
  jsp::Text(this, 4415, u"Replace Existing File", replace);
  bool hasSelection = jsp::SelectedText(GetDlgItem(dialog, IDC_CBO_SOFT_FWARE), selected);
  // Choice 0 is stored only when the list's selected text equals Replace Existing File, ignoring
  // case; no selection or any other text stores 1.
  jsp::Put<DWORD>(work, jsp::kNameChoice, hasSelection && _wcsicmp(selected, replace) == 0 ? 0 : 1);
  // 7. and 8. The names.
  jsp::WriteName(work, jsp::kUserName, text, 256);
  jsp::EditText(dialog, IDC_TXT_JOB_NAME, text);
  if (!text[0]) {
    lstrcpynW(text, m_autoJobName, 256);
    jsp::Put<DWORD>(work, jsp::kJobCustom, 0);
  } else if (!IsUtf8(true) && !IsPrintableAscii(text)) {
    lstrcpynW(text, m_autoJobName, 256);
  }
  // The job name is written with a limit of 255 characters, the user name with 256.
  jsp::WriteName(work, jsp::kJobName, text, 255);
}

void CJobStorageData::ArrangeRetentionModes(HWND dialog, BYTE* pdm) {
  // The devmode holds two sets of five mode flags, and the DWORD at 3020 picks one: nonzero picks
  // the set at 2964, zero the set at 2988.
  const size_t set = jsp::Get<DWORD>(pdm, 3020) ? 2964 : 2988;
  DWORD allowed[5];
  for (int m = 0; m < 5; ++m) allowed[m] = jsp::Get<DWORD>(pdm, set + 4 * static_cast<size_t>(m));
  struct Place {
    RECT rect;
    int width, height;
  } places[5] = {};
  // The five places are read from the radios in dialog coordinates before any radio is destroyed.
  for (int m = 0; m < 5; ++m) {
    HWND radio = GetDlgItem(dialog, jsp::kModeRadios[m]);
    if (!radio) continue;
    GetWindowRect(radio, &places[m].rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&places[m].rect), 2);
    places[m].width = places[m].rect.right - places[m].rect.left;
    places[m].height = places[m].rect.bottom - places[m].rect.top;
  }
  bool removed = false;
  // Flag 0 removes a radio, and Stored Job also goes when Quick Copy is not allowed.
  for (int m = 0; m < 5; ++m) {
    if (allowed[m] == 0) {
      if (HWND radio = GetDlgItem(dialog, jsp::kModeRadios[m])) DestroyWindow(radio);
      removed = true;
    }
  }
  // Stored Job needs Quick Copy.
  if (allowed[3] == 0) {
    if (HWND radio = GetDlgItem(dialog, jsp::kModeRadios[4])) DestroyWindow(radio);
  }
  int slot = 0;
  // Radios still present whose flag is exactly 1 are packed into the first places in mode order.
  // Flags 1, 1, 0, 1, 1 leave Off and Proof and Hold in place and move Quick Copy to the third
  // place and Stored Job to the fourth.
  for (int m = 0; m < 5; ++m) {
    HWND radio = GetDlgItem(dialog, jsp::kModeRadios[m]);
    if (allowed[m] != 1 || !radio) continue;
    const Place& p = places[slot++];
    SetWindowPos(radio, nullptr, p.rect.left, p.rect.top, p.width, p.height, SWP_NOZORDER);
  }
  DWORD mode = jsp::Get<DWORD>(pdm, jsp::kMode);
  // If any radio was removed, a stored Quick Copy or Stored Job mode goes back to Off, even when
  // its own radio remains.
  if (removed && (mode == 3 || mode == 4)) jsp::Put<DWORD>(pdm, jsp::kMode, 0);
}

// ---- The page ----

CJobStoragePage::CJobStoragePage() = default;

CJobStoragePage::~CJobStoragePage() = default;

// On a UTF8 device the character hints are hidden; otherwise they get string 847.
void CJobStoragePage::SetControlTexts(HWND dialog, BOOL utf8, const BYTE* section) {
  SetWindowTextById(835, dialog, u"Job Storage Settings");
  for (int id : {IDC_STAT_JOBID_USER_NAME, IDC_STAT_JOBID_JOB_NAME}) {
    if (utf8) {
      jsp::Hide(dialog, id);
    } else if (HWND w = GetDlgItem(dialog, id)) {
      SetWindowTextById(847, w, u"A - Z, 0 - 9");
    }
  }
  if (HWND w = GetDlgItem(dialog, jsp::kHelp)) SetWindowTextById(797, w, u"&Help");
  if (jsp::RowPresent(section)) {
    if (HWND w = GetDlgItem(dialog, IDC_STAT_JOBNAME_EXISTS)) SetWindowTextById(4413, w, u"If Job Name Exists:");
  }
}

// Compares each control with the shown devmode. It sends the sheet PSM_CHANGED when anything
// differs or the quick-set manager's m_settingsChanged is 1, and PSM_UNCHANGED otherwise. It then
// resyncs the quick-set bar from a copy of the working devmode. It returns 0 only when the shown
// devmode is missing.
int CJobStoragePage::CheckChanged(HWND page, TabPageContext* context) {
  POEMUIPSPARAM sheet = jsp::Sheet(context);
  if (!sheet || !sheet->pOEMDM) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  const BYTE* shown = static_cast<const BYTE*>(sheet->pOEMDM);
  const BYTE* work = jsp::Work(context);
  CJobStorageData& d = m_data;
  bool changed = false;
  bool checked = false;
  // The mode compared is the one ShownMode reports, so a removed radio counts as the first
  // remaining mode.
  int mode = CJobStorageData::ShownMode(page, &checked);
  if (mode >= 0 && static_cast<DWORD>(mode) != jsp::Get<DWORD>(shown, jsp::kMode)) changed = true;
  bool pin = jsp::IsChecked(page, IDC_CHK_REQ_PIN);
  // Only stored values 0 and 1 can register a difference from the check box state.
  if ((pin && jsp::Get<DWORD>(shown, jsp::kRequirePin) == 0) || (!pin && jsp::Get<DWORD>(shown, jsp::kRequirePin) == 1)) changed = true;
  bool id = jsp::IsChecked(page, IDC_CHK_DISPLAY_JOB_ID);
  if ((id && jsp::Get<DWORD>(shown, jsp::kDisplayId) == 0) || (!id && jsp::Get<DWORD>(shown, jsp::kDisplayId) == 1)) changed = true;
  if (jsp::Get<DWORD>(work, jsp::kUserCustom) != jsp::Get<DWORD>(shown, jsp::kUserCustom) ||
      jsp::Get<DWORD>(work, jsp::kJobCustom) != jsp::Get<DWORD>(shown, jsp::kJobCustom) ||
      jsp::Get<DWORD>(work, jsp::kDisplayId) != jsp::Get<DWORD>(shown, jsp::kDisplayId)) {
    changed = true;
  }
  WCHAR text[256], stored[256];
  jsp::EditText(page, IDC_TXT_USER_NAME, text);
  // Names are compared as they would be stored: empty text, or non-printable text when the
  // encoding is not exactly UTF8, stands for the automatic name.
  if (!text[0] || (!d.IsUtf8(false) && !CJobStorageData::IsPrintableAscii(text))) {
    lstrcpynW(text, d.m_windowsUserName, 256);
  }
  jsp::ReadName(shown, jsp::kUserName, stored);
  if (lstrcmpW(text, stored) != 0) changed = true;
  // The list's selection counts only when the name-row feature field is exactly 1.
  if (jsp::Get<DWORD>(shown, jsp::kNameRowFeature) == 1 &&
      static_cast<DWORD>(jsp::Selection(GetDlgItem(page, IDC_CBO_SOFT_FWARE))) != jsp::Get<DWORD>(shown, jsp::kNameChoice)) {
    changed = true;
  }
  jsp::EditText(page, IDC_TXT_JOB_NAME, text);
  if (!text[0] || (!d.IsUtf8(false) && !CJobStorageData::IsPrintableAscii(text))) {
    lstrcpynW(text, d.m_autoJobName, 256);
  }
  jsp::ReadName(shown, jsp::kJobName, stored);
  if (lstrcmpW(text, stored) != 0) changed = true;
  BOOL translated = FALSE;
  // An empty or non-numeric PIN edit reads as 0.
  UINT value = GetDlgItemInt(page, IDC_TXT_PIN, &translated, FALSE);
  if (value != jsp::Get<DWORD>(shown, jsp::kPin)) changed = true;
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  bool marked = quickSets && quickSets->m_settingsChanged == 1;
  SendMessageW(GetParent(page), changed || marked ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(page), 0);
  if (quickSets) {
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, work, sizeof(copy));
    quickSets->SyncSelection(copy, m_barCombo, m_barSave, m_barDelete, 2);
  }
  return 1;
}

INT_PTR CALLBACK JobStoragePageDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Same guard and scope as the Color page's procedure, but here WM_PAINT draws only the logo, and
  // WM_ERASEBKGND repaints the previews without erasing.
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    switch (msg) {
      case WM_INITDIALOG: {
        TabPageContext* context = CTabData::InitPageContextOf(lParam);
        if (!context) return FALSE;
        return jsp::PageOf(context)->OnInitDialog(dialog, context);
      }
      case WM_NOTIFY: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context || !lParam) return FALSE;
        return jsp::PageOf(context)->OnNotify(dialog, context, reinterpret_cast<const NMHDR*>(lParam));
      }
      case WM_COMMAND: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        return jsp::PageOf(context)->OnCommand(dialog, context, HIWORD(wParam), LOWORD(wParam));
      }
      case WM_PAINT: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(dialog, &ps);
        HMODULE ui = jsp::PageOf(context)->m_uiModule;
        if (dc && ui) CDriverHelper::DrawBitmapWithMask(dialog, dc, 103, 104, jsp::kLogo, static_cast<HINSTANCE>(ui));
        EndPaint(dialog, &ps);
        return FALSE;
      }
      case WM_ERASEBKGND: {
        if (!CTabData::PageContextOf(dialog)) return FALSE;
        jsp::Repaint(dialog, jsp::kPreviewPort, jsp::kPreviewLand, false);
        return FALSE;
      }
      case WM_HELP:
      case WM_CONTEXTMENU: {
        TabPageContext* context = CTabData::PageContextOf(dialog);
        if (!context) return FALSE;
        jsp::PageOf(context)->OnHelp(dialog, context, msg, wParam, lParam);
        return FALSE;
      }
      default: return FALSE;
    }
  });
}

BOOL CJobStoragePage::OnInitDialog(HWND dialog, TabPageContext* context) {
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  CFeatureModel* model = jsp::Model(context);
  // 1. Modules, the heap cell, the public devmode.
  m_uiModule = context->plugin ? context->plugin->UiModule() : nullptr;
  // The cell is allocated only when the sheet has an OEM heap; a missing cell stops initialisation
  // with ERROR_INVALID_DATA.
  if (sheet->hOEMHeap) m_heapCell = HeapAlloc(sheet->hOEMHeap, HEAP_ZERO_MEMORY, 4);
  if (!m_heapCell) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  m_dialog = dialog;
  m_pageWindow = dialog;
  m_devmode = sheet->pPublicDM;
  // m_data gets this page's string module and sheet parameters for its own text lookups.
  m_data.SetStringModule(StringModule());
  m_data.m_sheetParams = m_sheetParams;
  // 2. The device's PJL encoding.
  m_data.m_pjlEncoding[0] = 0;
  WCHAR* option = nullptr;
  // The encoding is kept only when the option reads successfully and is shorter than 256
  // characters. Otherwise it stays empty, which fails both UTF8 tests. The option string is freed
  // either way.
  if (model->GetFeatureOption(jsp::Param(context), u"QXPJLEncoding", &option) == HR_OK && option && lstrlenW(option) < 256) {
    lstrcpynW(m_data.m_pjlEncoding, option, 256);
  }
  LocalFree(option);
  // 3. to 6. Texts, the Output tab's answer, the bar and the sheet's title.
  m_helpButton = GetDlgItem(dialog, jsp::kHelp);
  // The texts are chosen with the case-sensitive UTF8 test.
  SetControlTexts(dialog, m_data.IsUtf8(false), static_cast<const BYTE*>(sheet->pOEMDM));
  m_outputTabNeeded = model->IsOutputTabNeeded(jsp::Param(context)) ? 1 : 0;
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  if (quickSets) quickSets->SetBarTexts(dialog, &m_barGroup, &m_barCombo, &m_barSave, &m_barDelete);
  if (!model->m_titleMarked) {
    model->AppendVersionToTitle(dialog);
    model->m_titleMarked = 1;
  }
  // 7. to 9.
  m_data.InitControls(context, sheet, dialog);
  m_data.RefreshFromModel(context, sheet, dialog);
  if (quickSets) quickSets->FillComboBox(m_barCombo, m_barSave, m_barDelete);
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
  return TRUE;
}

INT_PTR CJobStoragePage::OnNotify(HWND dialog, TabPageContext* context, const NMHDR* header) {
  CFeatureModel* model = jsp::Model(context);
  POEMUIPSPARAM sheet = jsp::Sheet(context);
  BYTE* shown = jsp::Shown(context);
  // Without PIN support, the PIN controls are hidden again on every notification, before any
  // code-specific handling.
  if (!jsp::PinAvailable(shown)) {
    for (int id : {IDC_TXT_PIN, IDC_GB_PIN, IDC_STA_PIN_NUM}) jsp::Hide(dialog, id);
  }
  switch (header->code) {
    case PSN_SETACTIVE: {
      m_data.RefreshFromModel(context, sheet, dialog);
      if (context->plugin) context->plugin->QuickSets().FillComboBox(m_barCombo, m_barSave, m_barDelete);
      // m_pagePosition only grows, taking this page's position when that position is larger.
      if (context->position > model->m_pagePosition) model->m_pagePosition = context->position;
      jsp::Repaint(dialog, jsp::kPreviewPort, jsp::kPreviewLand, false);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      return 0;
    }
    case PSN_KILLACTIVE:
      m_data.WriteBackSettings(context, sheet, dialog);
      // After the write-back, the value 173 goes into the shown devmode's kStartPage field.
      jsp::Put<DWORD>(shown, jsp::kStartPage, 173);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, FALSE);
      return 0;
    case PSN_APPLY: {
      int index = context->position;
      model->ApplyDuplexPathRules();
      model->ApplyColorSpaceRule();
      return CTabData::FinishPageApply(dialog, context, index);
    }
    case PSN_RESET:
      SendMessageW(GetParent(dialog), PSM_UNCHANGED, reinterpret_cast<WPARAM>(dialog), 0);
      return 0;
    default: return 0;
  }
}

void CJobStoragePage::OnQuickSetPicked(HWND dialog, TabPageContext* context) {
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  const BYTE* shown = jsp::Shown(context);
  if (quickSets) quickSets->ApplyPick(dialog, m_barCombo, m_barSave, m_barDelete, context->plugin);
  m_data.RefreshFromModel(context, jsp::Sheet(context), dialog);
  // When the shown devmode's shortcut field is set, a working copy that the quick-set manager
  // reports as modified sets the shortcut-modified flag.
  if (quickSets && jsp::Get<DWORD>(shown, jsp::kShortcutShown)) {
    BYTE copy[PrivateDevmode::kSize];
    std::memcpy(copy, jsp::Work(context), sizeof(copy));
    if (quickSets->IsModified(copy)) jsp::Put<DWORD>(jsp::Work(context), jsp::kShortcutModified, 1);
  }
  // Print preview is switched off unless the printer is local and the shown devmode's EMF mode is
  // 3.
  if (!jsp::Model(context)->IsLocalPrinter(jsp::Printer(context)) || jsp::Get<DWORD>(shown, jsp::kEmfMode) != 3) {
    jsp::Model(context)->SelectOptionByKeyword(jsp::Param(context), u"QXPrintPreview", u"False", jsp::kDocMode);
  }
  if (quickSets) quickSets->MarkSettingsChanged(dialog);
  jsp::Repaint(dialog, jsp::kPreviewPort, jsp::kPreviewLand, false);
}

void CJobStoragePage::OnNameChanged(HWND dialog, TabPageContext* context, bool user) {
  BYTE* work = jsp::Work(context);
  CJobStorageData& d = m_data;
  LPCWSTR fallback = user ? d.m_windowsUserName : d.m_autoJobName;
  WCHAR text[256];
  jsp::EditText(dialog, user ? IDC_TXT_USER_NAME : IDC_TXT_JOB_NAME, text);
  const size_t customField = user ? jsp::kUserCustom : jsp::kJobCustom;
  // Any text other than the automatic name makes the name custom; equal text clears the flag
  // without touching the radios.
  if (lstrcmpW(text, fallback) != 0) {
    jsp::SetCheck(dialog, user ? IDC_RB_USER_AUTO : IDC_RB_JOB_AUTO, false);
    jsp::SetCheck(dialog, user ? IDC_RB_USER_CUSTOM : IDC_RB_JOB_CUSTOM, true);
    jsp::Put<DWORD>(work, customField, 1);
  } else {
    jsp::Put<DWORD>(work, customField, 0);
  }
  // When the encoding is not exactly UTF8, an empty or non-printable name is stored as the
  // automatic one, while the edit keeps what was typed.
  if (!d.IsUtf8(false)) CJobStorageData::ReplaceIfNotPrintable(text, fallback);
  jsp::WriteName(work, user ? jsp::kUserName : jsp::kJobName, text, user ? 256 : 255);
  CheckChanged(dialog, context);
}

void CJobStoragePage::OnUserNameLeft(HWND dialog, TabPageContext* context) {
  // Nothing happens while Automatic is selected.
  if (jsp::IsChecked(dialog, IDC_RB_USER_AUTO)) return;
  CJobStorageData& d = m_data;
  auto chooseAuto = [&](bool automatic) {
    jsp::SetCheck(dialog, IDC_RB_USER_AUTO, automatic);
    jsp::SetCheck(dialog, IDC_RB_USER_CUSTOM, !automatic);
  };
  WCHAR text[256];
  jsp::EditText(dialog, IDC_TXT_USER_NAME, text);
  if (!text[0]) {
    SetDlgItemTextW(dialog, IDC_TXT_USER_NAME, d.m_windowsUserName);
    chooseAuto(true);
    return;
  }
  // Filter reports whether it changed the text. An emptied name falls back to the Windows user
  // name; a changed one is shown and picks Automatic only if it now equals that name. After any
  // change the message shows and focus returns to the edit.
  BOOL replaced = d.Filter(text);
  if (replaced && !text[0]) {
    SetDlgItemTextW(dialog, IDC_TXT_USER_NAME, d.m_windowsUserName);
    chooseAuto(true);
    SetFocus(GetDlgItem(dialog, IDC_RB_USER_AUTO));
  } else if (replaced) {
    SetDlgItemTextW(dialog, IDC_TXT_USER_NAME, text);
    chooseAuto(lstrcmpW(text, d.m_windowsUserName) == 0);
  }
  if (replaced) {
    d.ShowFilterMessage(dialog);
    SetFocus(GetDlgItem(dialog, IDC_TXT_USER_NAME));
  }
  // The edit is read again after any rewrite. If it equals the Windows user name it becomes
  // automatic and the custom flag in the working copy is cleared.
  jsp::EditText(dialog, IDC_TXT_USER_NAME, text);
  if (lstrcmpW(text, d.m_windowsUserName) == 0) {
    chooseAuto(true);
    jsp::Put<DWORD>(jsp::Work(context), jsp::kUserCustom, 0);
  } else {
    chooseAuto(false);
  }
}

// Follows OnUserNameLeft but runs even while Automatic is checked, and it never writes the working
// copy.
void CJobStoragePage::OnJobNameLeft(HWND dialog, TabPageContext*) {
  CJobStorageData& d = m_data;
  auto chooseAuto = [&](bool automatic) {
    jsp::SetCheck(dialog, IDC_RB_JOB_AUTO, automatic);
    jsp::SetCheck(dialog, IDC_RB_JOB_CUSTOM, !automatic);
  };
  WCHAR text[256];
  jsp::EditText(dialog, IDC_TXT_JOB_NAME, text);
  if (!text[0]) {
    // Shift+Tab leaves the empty edit for the Custom radio: the name is still being chosen.
    if (GetKeyState(VK_SHIFT) < 0) return;
    SetDlgItemTextW(dialog, IDC_TXT_JOB_NAME, d.m_autoJobName);
    chooseAuto(true);
    return;
  }
  BOOL replaced = d.Filter(text);
  if (replaced && !text[0]) {
    SetDlgItemTextW(dialog, IDC_TXT_JOB_NAME, d.m_autoJobName);
    chooseAuto(true);
    SetFocus(GetDlgItem(dialog, IDC_RB_JOB_AUTO));
  } else if (replaced) {
    SetDlgItemTextW(dialog, IDC_TXT_JOB_NAME, text);
    bool same = lstrcmpW(text, d.m_autoJobName) == 0;
    chooseAuto(same);
    if (same) SetFocus(GetDlgItem(dialog, IDC_RB_JOB_AUTO));
  }
  if (replaced) {
    d.ShowFilterMessage(dialog);
    SetFocus(GetDlgItem(dialog, IDC_TXT_JOB_NAME));
  }
}

INT_PTR CJobStoragePage::OnCommand(HWND dialog, TabPageContext* context, WORD code, WORD id) {
  BYTE* work = jsp::Work(context);
  const BYTE* shown = jsp::Shown(context);
  const bool pin = jsp::PinAvailable(shown);
  CQuickSetManager* quickSets = context->plugin ? &context->plugin->QuickSets() : nullptr;
  CJobStorageData& d = m_data;
  if (code == BN_CLICKED) {
    switch (id) {
      case IDC_RB_OFF:
      case IDC_RB_PROOF_AND_HOLD:
      case IDC_RB_PRIVATE_JOB:
      case IDC_RB_QUICK_COPY:
      case IDC_RB_STORED_JOB: {
        // The mode is the radio's offset from IDC_RB_OFF, so the five ids must be consecutive in
        // kModeRadios' order.
        DWORD mode = static_cast<DWORD>(id - IDC_RB_OFF);
        d.ApplyModeState(context, dialog, mode, CJobStorageData::ModePath::Click);
        // Off restores automatic names on screen and in the working copy and shows PIN 0000; the
        // stored custom flags are not changed here.
        if (mode == 0) {
          SetDlgItemTextW(dialog, IDC_TXT_USER_NAME, d.m_windowsUserName);
          SetDlgItemTextW(dialog, IDC_TXT_JOB_NAME, d.m_autoJobName);
          jsp::WriteName(work, jsp::kUserName, d.m_windowsUserName, 256);
          jsp::WriteName(work, jsp::kJobName, d.m_autoJobName, 255);
          jsp::SetCheck(dialog, IDC_RB_JOB_CUSTOM, false);
          jsp::SetCheck(dialog, IDC_RB_JOB_AUTO, true);
          jsp::SetCheck(dialog, IDC_RB_USER_CUSTOM, false);
          jsp::SetCheck(dialog, IDC_RB_USER_AUTO, true);
          SetDlgItemTextW(dialog, IDC_TXT_PIN, u"0000");
        }
        jsp::Put<DWORD>(work, jsp::kMode, mode);
        // Here any mode from 1 up enables the existing-name row.
        if (jsp::RowPresent(shown)) CJobStorageData::EnableJobNameExistsControls(dialog, mode >= 1);
        CheckChanged(dialog, context);
        return FALSE;
      }
      case IDC_CHK_REQ_PIN: {
        bool on = jsp::IsChecked(dialog, IDC_CHK_REQ_PIN);
        // The PIN edit follows the check box only when PIN controls are offered; the requirement
        // is stored either way.
        if (pin) jsp::Enable(dialog, IDC_TXT_PIN, on);
        jsp::Put<DWORD>(work, jsp::kRequirePin, on ? 1 : 0);
        CheckChanged(dialog, context);
        return FALSE;
      }
      case IDC_RB_USER_AUTO:
        SetDlgItemTextW(dialog, IDC_TXT_USER_NAME, d.m_windowsUserName);
        jsp::SetCheck(dialog, IDC_RB_USER_CUSTOM, false);
        jsp::SetCheck(dialog, IDC_RB_USER_AUTO, true);
        CheckChanged(dialog, context);
        return FALSE;
      case IDC_RB_USER_CUSTOM:
        // Custom selects the whole user name for typing, and the flag mirrors the radio's state.
        SendDlgItemMessageW(dialog, IDC_TXT_USER_NAME, EM_SETSEL, 0, -1);
        SetFocus(GetDlgItem(dialog, IDC_TXT_USER_NAME));
        jsp::Put<DWORD>(work, jsp::kUserCustom, jsp::IsChecked(dialog, IDC_RB_USER_CUSTOM) ? 1 : 0);
        CheckChanged(dialog, context);
        return FALSE;
      case IDC_RB_JOB_AUTO:
        SetDlgItemTextW(dialog, IDC_TXT_JOB_NAME, d.m_autoJobName);
        jsp::SetCheck(dialog, IDC_RB_JOB_CUSTOM, false);
        jsp::SetCheck(dialog, IDC_RB_JOB_AUTO, true);
        CheckChanged(dialog, context);
        return FALSE;
      case IDC_RB_JOB_CUSTOM:
        SetFocus(GetDlgItem(dialog, IDC_TXT_JOB_NAME));
        // A custom job name starts with an empty edit.
        SetDlgItemTextW(dialog, IDC_TXT_JOB_NAME, u"");
        jsp::Put<DWORD>(work, jsp::kJobCustom, jsp::IsChecked(dialog, IDC_RB_JOB_CUSTOM) ? 1 : 0);
        CheckChanged(dialog, context);
        return FALSE;
      case IDC_CHK_DISPLAY_JOB_ID:
        jsp::Put<DWORD>(work, jsp::kDisplayId, jsp::IsChecked(dialog, IDC_CHK_DISPLAY_JOB_ID) ? 1 : 0);
        CheckChanged(dialog, context);
        return FALSE;
      case jsp::kHelp:
        ShowContextHelp(GetDlgItem(dialog, jsp::kHelp), jsp::kHelp, 15243, reinterpret_cast<LPCWSTR>(shown + jsp::kHelpPath));
        return FALSE;
      case IDC_BTN_SAVE_PRESET:
        d.WriteBackSettings(context, jsp::Sheet(context), dialog);
        if (quickSets) {
          quickSets->OnSave(dialog, m_barCombo, m_barSave, m_barDelete, work, jsp::Model(context)->m_rightToLeft);
        }
        // Save writes the controls back first, then hands the working copy to the quick-set
        // manager, and returns TRUE.
        return TRUE;
      case IDC_BTN_DELETE_PRESET:
        if (quickSets) quickSets->OnDelete(dialog, m_barCombo, m_barSave, m_barDelete);
        return FALSE;
      default: return FALSE;
    }
  }
  switch (code) {
    case CBN_SELCHANGE:
      if (id == IDC_CBO_PRESET) OnQuickSetPicked(dialog, context);
      if (id == IDC_CBO_SOFT_FWARE) {
        int at = jsp::Selection(GetDlgItem(dialog, IDC_CBO_SOFT_FWARE));
        jsp::Put<DWORD>(work, jsp::kNameChoice, static_cast<DWORD>(at));
        CheckChanged(dialog, context);
      }
      return FALSE;
    case CBN_EDITCHANGE:
      if (id == IDC_CBO_PRESET && quickSets) quickSets->OnNameEdited(m_barCombo, m_barSave, m_barDelete);
      return FALSE;
    case CBN_DROPDOWN:
      if (id == IDC_CBO_PRESET || id == IDC_CBO_SOFT_FWARE) FitComboDropWidth(GetDlgItem(dialog, id));
      return FALSE;
    case EN_KILLFOCUS:
      if (id == IDC_TXT_USER_NAME) OnUserNameLeft(dialog, context);
      if (id == IDC_TXT_JOB_NAME) OnJobNameLeft(dialog, context);
      if (id == IDC_TXT_PIN) {
        WCHAR text[256];
        jsp::EditText(dialog, IDC_TXT_PIN, text);
        WCHAR digits[16];
        // Read as a decimal number of at most the four digits the edit takes.
        DWORD value = 0;
        for (const WCHAR* p = text; *p >= u'0' && *p <= u'9' && value < 100000; ++p) {
          value = value * 10 + static_cast<DWORD>(*p - u'0');
        }
        // Digits are read from the start up to the first non-digit, so 12 shows as 0012 and 7a as
        // 0007. An empty edit shows 0000, and the caret moves to the end.
        wnsprintfW(digits, std::size(digits), u"%04d", text[0] ? value : 0);
        SetDlgItemTextW(dialog, IDC_TXT_PIN, digits);
        SendDlgItemMessageW(dialog, IDC_TXT_PIN, EM_SETSEL, 4, 4);
      }
      return FALSE;
    case EN_CHANGE:
      if (id == IDC_TXT_USER_NAME) OnNameChanged(dialog, context, true);
      if (id == IDC_TXT_JOB_NAME) OnNameChanged(dialog, context, false);
      if (id == IDC_TXT_PIN) {
        WCHAR text[256];
        jsp::EditText(dialog, IDC_TXT_PIN, text);
        // Any non-digit resets the edit to 0000; the stored PIN is then the edit's value, which is
        // 0 when the edit is empty.
        if (text[0] && !IsAllDigits(text)) {
          SetDlgItemTextW(dialog, IDC_TXT_PIN, u"0000");
          SendDlgItemMessageW(dialog, IDC_TXT_PIN, EM_SETSEL, 4, 4);
        }
        BOOL translated = FALSE;
        jsp::Put<DWORD>(work, jsp::kPin, GetDlgItemInt(dialog, IDC_TXT_PIN, &translated, FALSE));
        CheckChanged(dialog, context);
      }
      return FALSE;
    case EN_SETFOCUS:
      // Entering the job name while Automatic is checked empties the edit and switches to Custom.
      if (id == IDC_TXT_JOB_NAME && jsp::IsChecked(dialog, IDC_RB_JOB_AUTO)) {
        SetDlgItemTextW(dialog, IDC_TXT_JOB_NAME, u"");
        jsp::SetCheck(dialog, IDC_RB_JOB_AUTO, false);
        jsp::SetCheck(dialog, IDC_RB_JOB_CUSTOM, true);
      }
      return FALSE;
    default: return FALSE;
  }
}

void CJobStoragePage::OnHelp(HWND dialog, TabPageContext* context, UINT msg, WPARAM wParam, LPARAM lParam) {
  // 68 DWORDs hold BuildHelpIds' 34 pairs; the help file path sits in the shown devmode at
  // kHelpPath.
  DWORD table[68] = {};
  CJobStorageData::BuildHelpIds(table);
  ShowPageHelp(dialog, msg, wParam, lParam, reinterpret_cast<LPCWSTR>(jsp::Shown(context) + jsp::kHelpPath), table);
}
