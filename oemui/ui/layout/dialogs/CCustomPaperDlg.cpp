// CCustomPaperDlg: the custom paper size dialog: its procedure, the size fields and their limits,
// the unit change, the Save/Delete rule, the spooler forms and the borderless marks.
#include "CCustomPaperDlg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "CFeatureModel.h"
#include "CPaperMediaPage.h"
#include "CProcScope.h"
#include "CUIPlugin.h"
#include "PrivateDevmode.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/PrintOemUI.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/Spooler.h"

namespace {

// A value named after a form under this key marks that form as borderless. SaveForm writes the
// same path by opening its parent key first.
constexpr LPCWSTR kPaperBorderlessKey = u"Software\\Corvane\\QX Unidrv\\Borderless Forms";
// These three string ids give the button's Save and Delete labels and the twin-form suffix.
// OnSaveDelete and OnOk decide the button's action by comparing its label with the loaded Save and
// Delete strings.
constexpr DWORD kPaperStrSave = 3006, kPaperStrDelete = 854, kPaperStrSuffix = 5064;

// Returns null when there is no context or no feature model; the macro calls receive it as it is.
POEMCUIPPARAM PaperParam(TabPageContext* c) { return c && c->featureModel ? c->featureModel->m_param : nullptr; }

// The tab must be a CPaperMediaPage: the cast is static and unchecked, and the dialog object is a
// member of that tab.
CCustomPaperDlg* PaperDialogOf(TabPageContext* c) { return &static_cast<CPaperMediaPage*>(c->tab)->m_customPaperDlg; }

// Every macro run is gated on m_loaded being exactly 1.
bool PaperRulesLoaded(TabPageContext* c) { return c && c->rules && c->rules->m_loaded == 1; }

// The dialog's context with the checks every message after WM_INITDIALOG needs.
TabPageContext* PaperContextOf(HWND dialog, bool needRules) {
  // WM_INITDIALOG stores the context in DWLP_USER at its very end. Any message before that, or
  // with a context missing its tab, sheet parameters or rules, gets null and ERROR_INVALID_DATA.
  auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!context || !context->tab || !context->tab->m_sheetParams || (needRules && !context->rules)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return context;
}

// The PDL is copied as a DWORD from offset kOffPdl of the private devmode, with no alignment
// assumed. It reads 0 when there is no sheet or no private devmode.
DWORD PaperPdlOf(TabPageContext* c) {
  auto* sheet = static_cast<POEMUIPSPARAM>(c->tab->m_sheetParams);
  DWORD pdl = 0;
  if (sheet && sheet->pOEMDM) {
    std::memcpy(&pdl, static_cast<const BYTE*>(sheet->pOEMDM) + PrivateDevmode::kOffPdl, sizeof(pdl));
  }
  return pdl;
}

// Both conditions must hold. This test decides whether twin forms are saved and whether the name
// is limited to 17 or 31 characters.
bool PaperGlidorLargeFormat(TabPageContext* c) {
  return c->featureModel && c->featureModel->IsLargeFormatPrinter() && PaperPdlOf(c) == PrivateDevmode::PDL_QXGL2;
}

// The text is cleared first, so a null window yields an empty string. Every caller passes a buffer
// of at least 256 WCHARs.
void PaperWindowText(HWND window, WCHAR* text) {
  text[0] = 0;
  if (window) GetWindowTextW(window, text, 256);
}

// A null button counts as unchecked.
bool PaperChecked(HWND button) { return button && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void PaperFailurePopup(TabPageContext* c) {
  if (PaperRulesLoaded(c)) c->rules->RunMacro(u"macro_pop_up_CustomPaper", PaperParam(c));
}

}  // namespace

CCustomPaperDlg::CCustomPaperDlg() = default;

// ---- Size texts ----

void CCustomPaperDlg::FormatSize(double value, WCHAR* text) {
  char narrow[512];
  std::snprintf(narrow, sizeof(narrow), "%1.2lf", value);
  int i = 0;
  for (; narrow[i] && i < 255; ++i) text[i] = static_cast<WCHAR>(static_cast<unsigned char>(narrow[i]));
  text[i] = 0;
}

// The text is converted to the ANSI code page and read with atof, which stops at the first
// character that is not part of a number: "12abc" reads 12, and a text with no number reads 0.
double CCustomPaperDlg::ParseSize(LPCWSTR text) {
  CHAR* narrow = nullptr;
  double value = 0.0;
  if (text && CDriverHelper::WideToNarrow(text, &narrow, CP_ACP) && narrow) value = std::atof(narrow);
  LocalFree(narrow);
  return value;
}

// Accepts only digits with at most one dot, and that dot may not come last. "12.5" and ".5" pass;
// "12.", "1.2.3" and "-1" fail. An empty text passes, because the loop never runs.
BOOL CCustomPaperDlg::IsPlainNumber(LPCWSTR text) {
  if (!text) return FALSE;
  int dots = 0;
  for (const WCHAR* p = text; *p; ++p) {
    if (*p == u'.') {
      if (++dots > 1 || !p[1]) return FALSE;
    } else if (*p < u'0' || *p > u'9') {
      return FALSE;
    }
  }
  return TRUE;
}

// Sizes are checked in thousandths of a millimetre: a factor of 1000 for millimetres and 25400 for
// inches. For example, inch text "50" with a maximum of 1066800 gives 1270000, which is clamped to
// 1066800 and rewritten as "42.00"; the function then returns 1.
int CCustomPaperDlg::CheckSizeText(WCHAR* text, int metric, LONG minimum, LONG maximum) {
  const double factor = metric ? 1000.0 : 25400.0;
  double v = ParseSize(text) * factor;
  // A text that reads as no number (nan) counts as 0; an infinite one meets a limit below.
  if (std::isnan(v)) v = 0.0;
  int corrected = 0;
  // The comparison uses the truncated value, so a fraction of a unit does not count. With a
  // minimum of 100000, 99999.6 truncates to 99999 and is raised to 100000.
  if (std::trunc(v) < static_cast<double>(minimum)) {
    v = minimum;
    corrected = 1;
  }
  if (std::trunc(v) > static_cast<double>(maximum)) {
    v = maximum;
    corrected = 1;
  }
  v /= factor;
  if (corrected) FormatSize(v, text);
  // A text that stays within the limits but is not a plain number is rewritten to its leading
  // number, so "8.5in" becomes "8.50". This rewrite does not count as a correction in the return
  // value.
  if (!IsPlainNumber(text)) {
    CHAR* narrow = nullptr;
    double leading = 0.0;
    if (CDriverHelper::WideToNarrow(text, &narrow, CP_ACP) && narrow) leading = std::strtod(narrow, nullptr);
    LocalFree(narrow);
    // strtod gives infinity for a text such as "1e999"; that case is written back as "0.00".
    if (!std::isfinite(leading)) leading = 0.0;
    FormatSize(leading, text);
  }
  return corrected;
}

// The size is truncated to whole thousandths of a millimetre and clamped to the LONG range, and
// NaN gives 0. For example, "8.50" inches gives 215900.
LONG CCustomPaperDlg::FormDimension(LPCWSTR text, int metric) {
  double v = std::trunc(ParseSize(text) * (metric ? 1000.0 : 25400.0));
  if (std::isnan(v)) return 0;
  if (v < -2147483648.0) return LONG(-2147483647 - 1);
  if (v > 2147483647.0) return LONG(2147483647);
  return static_cast<LONG>(v);
}

// The name is copied into base, and the suffix is cut only when the name ends with it exactly;
// lstrcmpW is case-sensitive. For example, "Roll - oversize" with " - oversize" becomes "Roll" and
// the function returns 1. An empty suffix leaves base equal to the name and returns 0.
int CCustomPaperDlg::CutTwinSuffix(LPCWSTR name, LPCWSTR suffix, WCHAR* base) {
  lstrcpynW(base, name ? name : u"", 256);
  int n = lstrlenW(base), s = suffix ? lstrlenW(suffix) : 0;
  if (s == 0 || n < s || lstrcmpW(base + n - s, suffix) != 0) return 0;
  base[n - s] = 0;
  return 1;
}

// 16 pairs of control id and help id plus a 0,0 terminator make 34 DWORDs, which is exactly the
// size of the map the help handler passes in.
void CCustomPaperDlg::BuildHelpIdMap(DWORD* map) {
  static const DWORD kPairs[] = {IDC_TXT_PAPER_NAME, 15462, IDC_TXT_WIDTH, 15463, IDC_STA_WIDTH, 15463,
                                 IDC_TXT_LENGTH, 15460, IDC_STA_LENGTH, 15460, IDC_CHK_BORDERLESS, 15458,
                                 IDC_RB_INCHES, 15459, IDC_RB_MILLIMETERS, 15461, IDC_BTN_SAVE, 15552,
                                 IDC_GB_CUSTOMPAPER_EDIT1, DWORD(-1), IDC_GB_CUSTOMPAPER_SIZE, DWORD(-1),
                                 IDC_GB_CUSTOMPAPER_UNIT, DWORD(-1), IDC_STA_WIDTH2, DWORD(-1), IDC_STA_LENGTH2,
                                 DWORD(-1), IDC_STA_CUST_WARN_TEXT, DWORD(-1), IDC_STA_CUST_DETAILS, DWORD(-1),
                                 0, 0};
  std::memcpy(map, kPairs, sizeof(kPairs));
}

// ---- Spooler forms and marks ----

int CCustomPaperDlg::FindForm(LPCWSTR name, int* userForm) {
  if (userForm) *userForm = 0;
  auto* params = static_cast<OEMUIPSPARAM*>(m_sheetParams);
  if (!name || !params || !params->hPrinter) return 0;
  DWORD needed = 0, count = 0;
  EnumFormsW(params->hPrinter, 1, nullptr, 0, &needed, &count);
  if (needed == 0) return 0;
  auto* forms = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!forms) return 0;
  int found = 0;
  if (EnumFormsW(params->hPrinter, 1, forms, needed, &needed, &count)) {
    auto* list = reinterpret_cast<const FORM_INFO_1W*>(forms);
    for (DWORD i = 0; i < count; ++i) {
      if (list[i].pName && _wcsicmp(list[i].pName, name) == 0) {
        found = 1;
        if (userForm && list[i].Flags == FORM_USER) *userForm = 1;
        break;
      }
    }
  }
  LocalFree(forms);
  return found;
}

// The key is opened with query access, or created if it does not exist yet. A form counts as
// marked when the query of a value named after it succeeds; SaveForm stores "Borderless" there.
BOOL IsBorderlessForm(LPCWSTR formName) {
  if (!formName) return FALSE;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPaperBorderlessKey, 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return FALSE;
  }
  BYTE data[512];
  DWORD size = 260, type = 0;
  BOOL marked = RegQueryValueExW(key, formName, nullptr, &type, data, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return marked;
}

// Sizes are in thousandths of a millimetre, and the imageable area is inset by the same amount on
// every side. For example, a width of 215900 with an inset of 10 gives left 10 and right 215890.
// When a side is not larger than the inset, its far edge stays at the full size.
BOOL CCustomPaperDlg::WriteForm(LPCWSTR name, LONG cx, LONG cy, LONG inset, bool exists) {
  auto* params = static_cast<OEMUIPSPARAM*>(m_sheetParams);
  FORM_INFO_1W form{};
  form.Flags = FORM_USER;
  form.pName = const_cast<LPWSTR>(name);
  form.Size.cx = cx;
  form.Size.cy = cy;
  // The inset of a GL/2 form needs a size above it; a smaller one is refused by the spooler.
  form.ImageableArea = {inset, inset, cx > inset ? cx - inset : cx, cy > inset ? cy - inset : cy};
  // An existing form is replaced in place, so that a refused size keeps it.
  if (exists) return SetFormW(params->hPrinter, const_cast<LPWSTR>(name), 1, reinterpret_cast<LPBYTE>(&form));
  return AddFormW(params->hPrinter, 1, reinterpret_cast<LPBYTE>(&form));
}

// Gives 0 without writing anything when the name, or its twin on a GL/2 large-format printer,
// belongs to a form that is not a user form.
BOOL CCustomPaperDlg::SaveForm(TabPageContext* context) {
  if (!context || !context->rules || !m_sheetParams || !static_cast<OEMUIPSPARAM*>(m_sheetParams)->hPrinter) {
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  WCHAR suffix[256], width[256], length[256], typed[256], name[256];
  Text(kPaperStrSuffix, u" - oversize", suffix);
  PaperWindowText(m_hwndWidth, width);
  PaperWindowText(m_hwndLength, length);
  PaperWindowText(m_hwndName, typed);
  // A twin's name saves its form.
  CutTwinSuffix(typed, suffix, name);
  int user = 0;
  bool exists = false;
  if (FindForm(name, &user)) {
    if (!user) return 0;  // a built-in or printer form keeps its name
    exists = true;
  }
  // The baseline name, sizes and unit flag are reset before the writes, so later UpdateButtons
  // calls compare against this save.
  lstrcpynW(m_szInitialName, name, 256);
  m_dInitialWidth = ParseSize(width);
  m_dInitialLength = ParseSize(length);
  m_bUnitsToggled = 0;
  const LONG cx = FormDimension(width, m_bMetric), cy = FormDimension(length, m_bMetric);
  BOOL result = 0;
  // Two forms are written here: the twin, named with the suffix and no inset, and the named form
  // with an inset of 10; only the named form's result is returned. For example, "Roll" also writes
  // "Roll - oversize".
  if (PaperGlidorLargeFormat(context)) {
    WCHAR twin[256], base[256];
    lstrcpynW(twin, name, 256);
    if (!CutTwinSuffix(name, suffix, base)) {
      // room keeps the twin within 255 characters plus its terminator, so a long name gets only as
      // much of the suffix as fits.
      int room = 255 - lstrlenW(twin);
      if (room > 0) lstrcpynW(twin + lstrlenW(twin), suffix, room + 1);
    }
    bool twinExists = false;
    if (FindForm(twin, &user)) {
      if (!user) return 0;
      twinExists = true;
    }
    WriteForm(twin, cx, cy, 0, twinExists);
    result = WriteForm(name, cx, cy, 10, exists);
  } else {
    result = WriteForm(name, cx, cy, 0, exists);
  }
  // The borderless mark follows the check box whatever the form writes gave.
  HKEY parent = nullptr, key = nullptr;
  // The mark is keyed by m_szInitialName, which is the saved name without any twin suffix.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Corvane\\QX Unidrv", 0, nullptr, 0, KEY_READ | KEY_WRITE,
                      nullptr, &parent, nullptr) == ERROR_SUCCESS) {
    if (RegCreateKeyExW(parent, u"Borderless Forms", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      if (PaperChecked(m_hwndBorderless)) {
        static const WCHAR kMark[] = u"Borderless";
        RegSetValueExW(key, m_szInitialName, 0, REG_SZ, reinterpret_cast<const BYTE*>(kMark), sizeof(kMark));
        m_bInitialBorderless = 1;
      } else {
        RegDeleteValueW(key, m_szInitialName);
        m_bInitialBorderless = 0;
      }
      RegCloseKey(key);
    }
    RegCloseKey(parent);
  }
  return result;
}

// ---- The dialog ----

void CCustomPaperDlg::Text(DWORD id, LPCWSTR fallback, WCHAR* out) {
  if (!LoadStringById(id, out) || !out[0]) lstrcpynW(out, fallback, 256);
}

// m_bMetric starts at inches, to match the Inches radio button that WM_INITDIALOG checks next;
// LoadInitialValues may switch it to millimetres.
void CCustomPaperDlg::GetControlHandles(HWND dialog) {
  m_hwndDialog = dialog;
  m_hwndName = GetDlgItem(dialog, IDC_TXT_PAPER_NAME);
  m_hwndWidth = GetDlgItem(dialog, IDC_TXT_WIDTH);
  m_hwndLength = GetDlgItem(dialog, IDC_TXT_LENGTH);
  m_hwndNameGroup = GetDlgItem(dialog, IDC_GB_CUSTOMPAPER_EDIT1);
  m_hwndSizeGroup = GetDlgItem(dialog, IDC_GB_CUSTOMPAPER_SIZE);
  m_hwndUnitsGroup = GetDlgItem(dialog, IDC_GB_CUSTOMPAPER_UNIT);
  m_hwndBorderless = GetDlgItem(dialog, IDC_CHK_BORDERLESS);
  m_hwndInches = GetDlgItem(dialog, IDC_RB_INCHES);
  m_hwndMillimeters = GetDlgItem(dialog, IDC_RB_MILLIMETERS);
  m_hwndWidthLabel = GetDlgItem(dialog, IDC_STA_WIDTH);
  m_hwndLengthLabel = GetDlgItem(dialog, IDC_STA_LENGTH);
  m_hwndWidthRange = GetDlgItem(dialog, IDC_STA_WIDTH2);
  m_hwndLengthRange = GetDlgItem(dialog, IDC_STA_LENGTH2);
  m_hwndSaveDelete = GetDlgItem(dialog, IDC_BTN_SAVE);
  m_hwndOk = GetDlgItem(dialog, IDOK);
  m_hwndCancel = GetDlgItem(dialog, IDCANCEL);
  m_hwndNotice = GetDlgItem(dialog, IDC_STA_CUST_WARN_TEXT);
  m_bMetric = 0;
}

// The range labels read "()" until ShowSizeRanges fills them. The name field starts with the
// default name, string 1018, which UpdateButtons later treats as unnamed.
void CCustomPaperDlg::SetControlTexts() {
  SetWindowTextById(4244, m_hwndDialog, u"Custom Paper Size");
  SetWindowTextById(1018, m_hwndName, u"Custom");
  SetWindowTextW(m_hwndWidth, u"");
  SetWindowTextW(m_hwndLength, u"");
  SetWindowTextById(4245, m_hwndNameGroup, u"&Name");
  SetWindowTextById(3022, m_hwndSizeGroup, u"Paper Size");
  SetWindowTextById(4249, m_hwndUnitsGroup, u"Units");
  SetWindowTextById(4246, m_hwndBorderless, u"Borderless");
  SetWindowTextById(4250, m_hwndInches, u"&Inches");
  SetWindowTextById(4251, m_hwndMillimeters, u"&Millimeters");
  SetWindowTextById(4247, m_hwndWidthLabel, u"&Width:");
  SetWindowTextById(4248, m_hwndLengthLabel, u"&Length:");
  SetWindowTextW(m_hwndWidthRange, u"()");
  SetWindowTextW(m_hwndLengthRange, u"()");
  SetWindowTextById(kPaperStrSave, m_hwndSaveDelete, u"Sa&ve");
  SetWindowTextById(849, m_hwndOk, u"&OK");
  SetWindowTextById(850, m_hwndCancel, u"&Cancel");
  SetWindowTextById(4625, m_hwndNotice, u"");
}

// The limits are held in thousandths of a millimetre. For example, 215900 shows as 8.50 in inches
// and 215.90 in millimetres; going through float can shift the last shown digit.
void CCustomPaperDlg::ShowSizeRanges() {
  const double divisor = m_bMetric ? 1000.0 : 25400.0;
  auto show = [&](HWND window, LONG minimum, LONG maximum) {
    // Single precision, as the limits are shown.
    float low = static_cast<float>(minimum / divisor), high = static_cast<float>(maximum / divisor);
    char narrow[160];
    std::snprintf(narrow, sizeof(narrow), "(%1.2lf - %1.2lf)", static_cast<double>(low), static_cast<double>(high));
    WCHAR text[160];
    int i = 0;
    for (; narrow[i]; ++i) text[i] = static_cast<WCHAR>(static_cast<unsigned char>(narrow[i]));
    text[i] = 0;
    SetWindowTextW(window, text);
  };
  show(m_hwndWidthRange, m_limits.minWidth, m_limits.maxWidth);
  show(m_hwndLengthRange, m_limits.minLength, m_limits.maxLength);
}

// A current form that is a user form puts its name in the field and turns the button into an
// enabled Delete. A built-in form keeps the default name with Save disabled. A form that is not
// found leaves the button as SetControlTexts left it.
void CCustomPaperDlg::LoadInitialValues(TabPageContext* context) {
  CFeatureModel* model = context->featureModel;
  WCHAR* current = nullptr;
  if (model && model->GetCurrentOptionTextByDMPubID(PaperParam(context), DMPUB_FORMNAME, &current) == HR_OK && current) {
    int user = 0;
    if (FindForm(current, &user)) {
      if (user) {
        SetWindowTextW(m_hwndName, current);
        SetWindowTextById(kPaperStrDelete, m_hwndSaveDelete, u"De&lete");
        EnableWindow(m_hwndSaveDelete, TRUE);
      } else {
        SetWindowTextById(kPaperStrSave, m_hwndSaveDelete, u"Sa&ve");
        EnableWindow(m_hwndSaveDelete, FALSE);
      }
    }
  }
  LocalFree(current);

  LONG width = 0, length = 0;
  double w = 0.0, l = 0.0;
  // The paper table gives tenths of a millimetre, so dividing by 254 gives inches: 2159 becomes
  // 8.5. An unknown paper leaves both sizes at 0.
  if (m_devmode && LookupPaperDimensions(static_cast<WORD>(m_devmode->dmPaperSize), &width, &length,
                                         context->settings)) {
    w = width / 254.0;
    l = length / 254.0;
  }
  DWORD millimetres = 0;
  // The region flag in the working devmode chooses millimetres, and the inch values are then
  // scaled, so 8.5 becomes 215.9.
  if (model) std::memcpy(&millimetres, model->m_workingDevmode + PrivateDevmode::kOffA4Region, sizeof(millimetres));
  if (millimetres) {
    SendMessageW(m_hwndMillimeters, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(m_hwndInches, BM_SETCHECK, BST_UNCHECKED, 0);
    w *= 25.4;
    l *= 25.4;
    m_bMetric = 1;
  } else {
    SendMessageW(m_hwndInches, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(m_hwndMillimeters, BM_SETCHECK, BST_UNCHECKED, 0);
    m_bMetric = 0;
  }
  WCHAR text[256];
  FormatSize(w, text);
  SetWindowTextW(m_hwndWidth, text);
  FormatSize(l, text);
  SetWindowTextW(m_hwndLength, text);

  WCHAR* option = nullptr;
  // The borderless box is shown only when the QXCustomBorderless feature reports a current option.
  const bool borderless = model && model->GetFeatureOption(PaperParam(context), u"QXCustomBorderless", &option) == HR_OK;
  LocalFree(option);
  ShowWindow(m_hwndBorderless, borderless ? SW_SHOW : SW_HIDE);
  ShowSizeRanges();
  // Names are limited to 17 characters on a GL/2 large-format printer and to 31 otherwise.
  SendMessageW(m_hwndName, EM_LIMITTEXT, PaperGlidorLargeFormat(context) ? 17 : 31, 0);
  m_dInitialWidth = w;
  m_dInitialLength = l;
  PaperWindowText(m_hwndName, m_szInitialName);
  m_bUnitsToggled = 0;
  // While the box is hidden, m_bInitialBorderless keeps its earlier value.
  if (borderless) {
    m_bInitialBorderless = IsBorderlessForm(m_szInitialName) ? 1 : 0;
    SendMessageW(m_hwndBorderless, BM_SETCHECK, m_bInitialBorderless ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

// Does nothing when the unit is unchanged. Each real switch flips m_bUnitsToggled, so two switches
// cancel out. The fields are converted through their two-decimal texts: "8.50" becomes "215.90"
// and converts back to "8.50".
void CCustomPaperDlg::SetUnits(int metric) {
  metric = metric ? 1 : 0;
  if (m_bMetric == metric) return;
  m_bMetric = metric;
  m_bUnitsToggled ^= 1;
  for (HWND field : {m_hwndWidth, m_hwndLength}) {
    WCHAR text[256];
    PaperWindowText(field, text);
    double v = ParseSize(text);
    v = metric ? v * 25.4 : v / 25.4;
    FormatSize(v, text);
    SetWindowTextW(field, text);
  }
}

// The text is written back only when it changed, so an unchanged field sends no EN_CHANGE.
void CCustomPaperDlg::CheckSizeField(HWND field, LONG minimum, LONG maximum, TabPageContext* context) {
  WCHAR text[256];
  PaperWindowText(field, text);
  WCHAR before[256];
  lstrcpynW(before, text, 256);
  int corrected = CheckSizeText(text, m_bMetric, minimum, maximum);
  if (lstrcmpW(before, text) != 0) SetWindowTextW(field, text);
  if (corrected) {
    // State 1 marks a clamped value, and UpdateButtons counts it as a modification. A later unit
    // click turns it into 2, which no longer counts.
    m_nEditState = 1;
    UpdateButtons(context);
  }
}

void CCustomPaperDlg::CheckWidthField(TabPageContext* context) {
  CheckSizeField(m_hwndWidth, m_limits.minWidth, m_limits.maxWidth, context);
}

void CCustomPaperDlg::CheckLengthField(TabPageContext* context) {
  CheckSizeField(m_hwndLength, m_limits.minLength, m_limits.maxLength, context);
}

// Any character other than a space counts as text, so an empty or all-space name does not.
BOOL CCustomPaperDlg::NameHasText() {
  WCHAR name[256];
  PaperWindowText(m_hwndName, name);
  for (const WCHAR* p = name; *p; ++p) {
    if (*p != u' ') return TRUE;
  }
  return FALSE;
}

BOOL CCustomPaperDlg::ReadBorderlessCheck() {
  m_bBorderlessChecked = PaperChecked(m_hwndBorderless) ? 1 : 0;
  return m_bBorderlessChecked;
}

// Save/Delete and OK are always enabled or disabled together. For a matching user form, the button
// becomes Delete when both fields equal that form's size and Save when the fields were edited. A
// name that matches no form and differs from the default name gives Save.
void CCustomPaperDlg::UpdateButtons(TabPageContext* /*context*/) {
  WCHAR name[256];
  PaperWindowText(m_hwndName, name);
  int found = 0, user = 0, changed = 0;
  if (name[0]) found = FindForm(name, &user);
  const bool modified = SendMessageW(m_hwndWidth, EM_GETMODIFY, 0, 0) || SendMessageW(m_hwndLength, EM_GETMODIFY, 0, 0) ||
                        m_nEditState == 1;
  if (found && user) {
    if (_wcsicmp(name, m_szInitialName) != 0) changed = 1;
    auto* params = static_cast<OEMUIPSPARAM*>(m_sheetParams);
    DWORD needed = 0;
    GetFormW(params->hPrinter, name, 1, nullptr, 0, &needed);
    double formWidth = -1.0, formLength = -1.0;
    if (needed >= sizeof(FORM_INFO_1W)) {
      auto* buffer = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
      if (buffer && GetFormW(params->hPrinter, name, 1, buffer, needed, &needed)) {
        auto* form = reinterpret_cast<const FORM_INFO_1W*>(buffer);
        // The divisor follows the Inches radio button rather than m_bMetric. Inch sizes are
        // floored and millimetre sizes ceiled to two decimals, so a form of 215900 reads 8.50 in
        // inches.
        const double divisor = PaperChecked(m_hwndInches) ? 25400.0 : 1000.0;
        double x = form->Size.cx / divisor, y = form->Size.cy / divisor;
        if (PaperChecked(m_hwndInches)) {
          formWidth = std::floor(x * 100) / 100;
          formLength = std::floor(y * 100) / 100;
        } else {
          formWidth = std::ceil(x * 100) / 100;
          formLength = std::ceil(y * 100) / 100;
        }
      }
      LocalFree(buffer);
    }
    WCHAR width[256], length[256];
    PaperWindowText(m_hwndWidth, width);
    PaperWindowText(m_hwndLength, length);
    // The comparison is exact on doubles. When the form could not be read, its sizes stay at -1,
    // so this test never matches.
    if (ParseSize(width) == formWidth && ParseSize(length) == formLength) {
      SetWindowTextById(kPaperStrDelete, m_hwndSaveDelete, u"De&lete");
      changed = 1;
    } else if (modified) {
      SetWindowTextById(kPaperStrSave, m_hwndSaveDelete, u"Sa&ve");
      changed = 1;
    }
    // For a user form, changing the borderless check alone is enough to enable the buttons.
    if (ReadBorderlessCheck() != m_bInitialBorderless) changed = 1;
  }
  if (!found && NameHasText()) {
    WCHAR custom[256];
    Text(1018, u"Custom", custom);
    if (lstrcmpW(name, custom) != 0) {
      SetWindowTextById(kPaperStrSave, m_hwndSaveDelete, u"Sa&ve");
      changed = 1;
    }
  }
  if (!(found && user) && modified) {
    SetWindowTextById(kPaperStrSave, m_hwndSaveDelete, u"Sa&ve");
    changed = 1;
  }
  EnableWindow(m_hwndSaveDelete, changed ? TRUE : FALSE);
  EnableWindow(m_hwndOk, changed ? TRUE : FALSE);
}

// Which action runs depends on the button's label. When neither string loads, the click does
// nothing.
void CCustomPaperDlg::OnSaveDelete(TabPageContext* context) {
  WCHAR label[256], save[256], del[256];
  PaperWindowText(m_hwndSaveDelete, label);
  // Without the loaded strings the label cannot be told: nothing is saved or deleted.
  if (LoadStringById(kPaperStrSave, save) && _wcsicmp(label, save) == 0) {
    // The fields are checked as if they had lost the focus: no size outside the limits is saved.
    CheckWidthField(context);
    CheckLengthField(context);
    if (SaveForm(context) == 1) {
      EnableWindow(m_hwndSaveDelete, FALSE);
      SetFocus(m_hwndOk);
    }
    return;
  }
  // A deletion asks for confirmation first. The partner form (the twin or its base name) is then
  // deleted if it exists, and the named form after it.
  if (!LoadStringById(kPaperStrDelete, del) || _wcsicmp(label, del) != 0) return;
  WCHAR question[256], caption[256];
  Text(3011, u"Are you sure you want to delete the selected item?", question);
  Text(876, u"Warning", caption);
  if (MessageBoxW(m_hwndDialog, question, caption, MB_OKCANCEL | MB_ICONWARNING) != IDOK) return;
  WCHAR name[256], suffix[256], partner[256];
  PaperWindowText(m_hwndName, name);
  Text(kPaperStrSuffix, u" - oversize", suffix);
  // For "Roll - oversize" the partner is "Roll"; for "Roll" the partner is "Roll - oversize", with
  // the suffix cut short if the name is long.
  if (!CutTwinSuffix(name, suffix, partner)) {
    lstrcpynW(partner, name, 256);
    int room = 255 - lstrlenW(partner);
    if (room > 0) lstrcpynW(partner + lstrlenW(partner), suffix, room + 1);
  }
  auto* params = static_cast<OEMUIPSPARAM*>(m_sheetParams);
  int user = 0;
  // A failed partner deletion shows the failure popup, and the named form is still deleted
  // afterwards.
  if (FindForm(partner, &user) && !DeleteFormW(params->hPrinter, partner)) PaperFailurePopup(context);
  if (DeleteFormW(params->hPrinter, name)) {
    EnableWindow(m_hwndSaveDelete, FALSE);
    SetFocus(m_hwndOk);
  } else {
    PaperFailurePopup(context);
  }
}

// The dialog ends with IDOK whether or not the save succeeded.
void CCustomPaperDlg::OnOk(TabPageContext* context) {
  WCHAR label[256], save[256];
  PaperWindowText(m_hwndSaveDelete, label);
  if (LoadStringById(kPaperStrSave, save) && _wcsicmp(label, save) == 0) {
    // Enter reaches OK without the fields losing the focus: check them here.
    CheckWidthField(context);
    CheckLengthField(context);
    if (SaveForm(context) == 1) EnableWindow(m_hwndSaveDelete, FALSE);
  }
  EndDialog(m_hwndDialog, IDOK);
}

INT_PTR CALLBACK CustomPaperDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    [[maybe_unused]] CProcScope scope;
    switch (msg) {
      case WM_INITDIALOG: {
        auto* context = reinterpret_cast<TabPageContext*>(lParam);
        if (!context || !context->tab || !context->tab->m_sheetParams) {
          SetLastError(ERROR_INVALID_DATA);
          return FALSE;
        }
        CCustomPaperDlg* dlg = PaperDialogOf(context);
        auto* sheet = static_cast<POEMUIPSPARAM>(context->tab->m_sheetParams);
        // The dialog object lives in the tab and outlives each showing of the dialog, so every
        // WM_INITDIALOG refreshes its parameters, its string module and its devmode.
        dlg->m_sheetParams = sheet;
        dlg->SetStringModule(context->tab->StringModule());
        dlg->m_devmode = sheet->pPublicDM;
        dlg->GetControlHandles(dialog);
        dlg->SetControlTexts();
        // Inches are checked first; LoadInitialValues may switch the radio buttons to millimetres.
        CheckRadioButton(dialog, IDC_RB_INCHES, IDC_RB_MILLIMETERS, IDC_RB_INCHES);
        if (!context->rules) {
          SetLastError(ERROR_INVALID_DATA);
          return FALSE;
        }
        // m_limits is handed to the rules before the CustomSize macros run and before
        // LoadInitialValues shows the ranges from it.
        context->rules->m_customSizeOwner = &dlg->m_limits;
        if (PaperRulesLoaded(context)) context->rules->RunFeatureMacros(u"CustomSize", nullptr, PaperParam(context));
        dlg->LoadInitialValues(context);
        // The context is stored last, so commands that arrive during initialization find no
        // context and are ignored.
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
        // Returning FALSE from WM_INITDIALOG keeps the system from setting the default focus.
        return FALSE;
      }
      case WM_COMMAND: {
        TabPageContext* context = PaperContextOf(dialog, true);
        if (!context) return FALSE;
        CCustomPaperDlg* dlg = PaperDialogOf(context);
        // The public devmode pointer is read again on every command, so a later change to the
        // sheet's devmode is seen.
        dlg->m_devmode = static_cast<POEMUIPSPARAM>(context->tab->m_sheetParams)->pPublicDM;
        const WORD control = LOWORD(wParam), code = HIWORD(wParam);
        switch (control) {
          case IDC_RB_INCHES:
          case IDC_RB_MILLIMETERS:
            if (code != BN_CLICKED) break;
            dlg->SetUnits(control == IDC_RB_MILLIMETERS ? 1 : 0);
            dlg->ShowSizeRanges();
            // After a clamp, a unit click moves the edit state to 2 instead of updating the
            // buttons; later unit clicks then skip UpdateButtons too, since the state is no longer
            // 0.
            if (dlg->m_nEditState != 0) {
              dlg->m_nEditState = 2;
            } else {
              dlg->UpdateButtons(context);
            }
            break;
          case IDC_TXT_WIDTH:
          case IDC_TXT_LENGTH: {
            HWND field = control == IDC_TXT_WIDTH ? dlg->m_hwndWidth : dlg->m_hwndLength;
            if (code == EN_KILLFOCUS) {
              if (control == IDC_TXT_WIDTH) {
                dlg->CheckWidthField(context);
              } else {
                dlg->CheckLengthField(context);
              }
            } else if (code == EN_CHANGE && GetFocus() == field) {
              dlg->UpdateButtons(context);
            }
            break;
          }
          case IDC_TXT_PAPER_NAME:
            // Moves the caret to the end of the name instead of leaving the whole name selected.
            if (code == EN_SETFOCUS) {
              LRESULT n = GetWindowTextLengthW(dlg->m_hwndName);
              SendMessageW(dlg->m_hwndName, EM_SETSEL, static_cast<WPARAM>(n), n);
            } else if (code == EN_CHANGE) {
              dlg->UpdateButtons(context);
            }
            break;
          case IDC_CHK_BORDERLESS:
            if (code != BN_CLICKED) break;
            // The borderless macros run only when the box is checked on, not when it is cleared.
            if (dlg->ReadBorderlessCheck() == 1 && PaperRulesLoaded(context)) {
              context->rules->RunFeatureMacros(u"QXCustomBorderless", nullptr, PaperParam(context));
            }
            dlg->UpdateButtons(context);
            break;
          case IDC_BTN_SAVE:
            if (code == BN_CLICKED) dlg->OnSaveDelete(context);
            break;
          case IDOK: dlg->OnOk(context); break;
          case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
          default: break;
        }
        // Once a context exists, every command returns TRUE, whatever control sent it.
        return TRUE;
      }
      case WM_CLOSE:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      case WM_HELP:
      case WM_CONTEXTMENU: {
        TabPageContext* context = PaperContextOf(dialog, false);
        if (!context) return FALSE;
        auto* sheet = static_cast<POEMUIPSPARAM>(context->tab->m_sheetParams);
        // The help file path is stored inside the private devmode at kOffHelpPath; without a
        // private devmode, no help is shown.
        if (!sheet->pOEMDM) return FALSE;
        auto* helpFile = reinterpret_cast<LPCWSTR>(static_cast<BYTE*>(sheet->pOEMDM) + PrivateDevmode::kOffHelpPath);
        DWORD map[34] = {};
        CCustomPaperDlg::BuildHelpIdMap(map);
        CTabData::ShowPageHelp(dialog, msg, wParam, lParam, helpFile, map);
        return TRUE;
      }
      default: return FALSE;
    }
  });
}
