// Dialogs: templates (DIALOG and DIALOGEX), dialog units from the real font, modal and modeless
// dialogs, the dialog procedure's results, keyboard navigation and the dialog item helpers.
#include <algorithm>
#include <cstring>
#include <cwctype>

#include "WindowState.h"
#include "platform/Boundary.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/internal/WindowHooks.h"

namespace platform::win {

namespace {

// State of one dialog created from a template, kept in g_dialogs by window: EndDialog sets `ended`
// and `result` and RunModal reads them, `defId` is the default push button's id (0 for none) and
// `savedFocus` is the control to refocus on reactivation.
struct DialogInfo {
  HFONT font = nullptr;
  bool ownsFont = false;
  int baseX = 6, baseY = 13;  // average character width and height of the font
  bool ended = false;
  INT_PTR result = 0;
  UINT defId = 0;
  HWND savedFocus = nullptr;
};

std::mutex g_dialogLock;
// Entries are shared pointers so a copy from InfoOf stays valid after ForgetDialog erases the
// entry, as when RunModal reads the result of a dialog that is being destroyed.
std::map<HWND, std::shared_ptr<DialogInfo>>* g_dialogs = new std::map<HWND, std::shared_ptr<DialogInfo>>;

// Returns nullptr for a window that was not created from a template or has been forgotten.
std::shared_ptr<DialogInfo> InfoOf(HWND hwnd) {
  std::lock_guard<std::mutex> guard(g_dialogLock);
  auto it = g_dialogs->find(hwnd);
  return it == g_dialogs->end() ? nullptr : it->second;
}

// Reads a template within its bounds; a read past the end marks it bad.
class TemplateReader {
 public:
  TemplateReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
  bool Ok() const { return m_ok; }
  // Little-endian: the bytes 0x34 0x12 give 0x1234.
  WORD Word() {
    if (m_at + 2 > m_size) return Fail<WORD>();
    WORD v = WORD(m_data[m_at] | (m_data[m_at + 1] << 8));
    m_at += 2;
    return v;
  }
  // Low word first; if the first read fails the second one does too, so the result is 0.
  DWORD Dword() {
    DWORD lo = Word();
    return lo | (DWORD(Word()) << 16);
  }
  short Short() { return short(Word()); }
  BYTE Byte() {
    if (m_at + 1 > m_size) return Fail<BYTE>();
    return m_data[m_at++];
  }
  // Reads up to the terminating zero; a string that runs past the end fails the reader.
  std::u16string String() {
    std::u16string s;
    for (;;) {
      WORD c = Word();
      if (!m_ok || c == 0) break;
      s += char16_t(c);
    }
    return s;
  }
  // A string or an ordinal (0xFFFF then the number); `ordinal` 0 for a string.
  std::u16string StringOrOrdinal(WORD& ordinal) {
    ordinal = 0;
    // The marker is peeked before being consumed, so a string that happens to start with another
    // word is read whole by String.
    if (m_at + 2 > m_size) return Fail<std::u16string>();
    WORD first = WORD(m_data[m_at] | (m_data[m_at + 1] << 8));
    if (first == 0xFFFF) {
      m_at += 2;
      ordinal = Word();
      return {};
    }
    return String();
  }
  // Rounds the position up to a multiple of `n`, e.g. 26 to 28 for 4; a position past the end is
  // caught by the next read.
  void Align(size_t n) { m_at = (m_at + n - 1) / n * n; }
  void Skip(size_t n) {
    if (m_at + n > m_size) Fail<int>();
    else m_at += n;
  }

 private:
  // Moves to the end so every later read fails too, letting callers read a whole header and check
  // Ok once.
  template <class T>
  T Fail() {
    m_ok = false;
    m_at = m_size;
    return T{};
  }
  const BYTE* m_data;
  size_t m_size;
  size_t m_at = 0;
  bool m_ok = true;
};

struct ItemTemplate {
  DWORD style = 0, exStyle = 0, helpId = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  std::u16string cls;
  WORD clsOrdinal = 0;
  std::u16string text;
  WORD textOrdinal = 0;
  std::vector<BYTE> extra;
};

struct DialogTemplate {
  bool extended = false;
  DWORD style = 0, exStyle = 0, helpId = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::u16string menu, cls, title, face;
  WORD menuOrdinal = 0, clsOrdinal = 0;
  WORD pointSize = 0, weight = FW_NORMAL;
  BYTE italic = 0, charset = DEFAULT_CHARSET;
  std::vector<ItemTemplate> items;
};

// The size of a template is not passed to the indirect functions: templates are read up to this
// bound, which no dialog of the system comes near.
const size_t kTemplateBound = 256 * 1024;

// Fills `t` from a DIALOG or DIALOGEX template and returns false when any read ran past `size` or
// the item count is over 4096.
bool ParseTemplate(const BYTE* data, size_t size, DialogTemplate& t) {
  TemplateReader r(data, size);
  WORD count;
  // The extended form starts with version word 1 followed by the 0xFFFF signature; its header puts
  // help id and extended style before the style.
  if (size >= 4 && data[2] == 0xFF && data[3] == 0xFF && data[0] == 1 && data[1] == 0) {
    t.extended = true;
    r.Word();
    r.Word();
    t.helpId = r.Dword();
    t.exStyle = r.Dword();
    t.style = r.Dword();
  } else {
    t.style = r.Dword();
    t.exStyle = r.Dword();
  }
  count = r.Word();
  t.x = r.Short(), t.y = r.Short(), t.cx = r.Short(), t.cy = r.Short();
  t.menu = r.StringOrOrdinal(t.menuOrdinal);
  t.cls = r.StringOrOrdinal(t.clsOrdinal);
  t.title = r.String();
  // The font block exists only with DS_SETFONT or DS_SHELLFONT; weight, italic and charset exist
  // only in the extended form.
  if (t.style & (DS_SETFONT | DS_SHELLFONT)) {
    t.pointSize = r.Word();
    if (t.extended) {
      t.weight = r.Word();
      t.italic = r.Byte();
      t.charset = r.Byte();
    }
    t.face = r.String();
  }
  if (count > 4096) return false;
  // Each item starts on a 4-byte boundary, and the loop stops at the first failed read.
  for (WORD i = 0; i < count && r.Ok(); ++i) {
    r.Align(4);
    ItemTemplate it;
    if (t.extended) {
      it.helpId = r.Dword();
      it.exStyle = r.Dword();
      it.style = r.Dword();
    } else {
      it.style = r.Dword();
      it.exStyle = r.Dword();
    }
    it.x = r.Short(), it.y = r.Short(), it.cx = r.Short(), it.cy = r.Short();
    // Item ids are a DWORD in the extended form and a WORD in the older one.
    it.id = t.extended ? r.Dword() : r.Word();
    it.cls = r.StringOrOrdinal(it.clsOrdinal);
    it.text = r.StringOrOrdinal(it.textOrdinal);
    WORD extra = r.Word();
    if (extra) {
      // The count includes itself in the older format's convention; keep what follows.
      r.Skip(extra);
    }
    t.items.push_back(std::move(it));
  }
  return r.Ok();
}

// Maps the predefined class atoms to class names; any other ordinal gives nullptr, and such items
// are skipped when the dialog is built.
const char16_t* ClassOfOrdinal(WORD o) {
  switch (o) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
  }
  return nullptr;
}

// Measures `font`, or the system font when null: `y` is the text height and `x` the rounded
// average width of the 52 letters; an extent of 312 gives 312 / 26 = 12, then (12 + 1) / 2 = 6.
void BaseUnitsOf(HFONT font, int& x, int& y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SIZE s;
  GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &s);
  x = (s.cx / 26 + 1) / 2;
  y = tm.tmHeight;
  SelectObject(dc, old);
  DeleteDC(dc);
}

// Builds a dialog: parses the template, makes its font and base units, creates the hidden window
// and its items, sends WM_INITDIALOG, then shows it if the template asks or `modal` is set.
HWND CreateFromTemplate(HINSTANCE inst, const BYTE* data, size_t size, HWND parent, DLGPROC proc, LPARAM param,
                        bool modal, bool child = false) {
  DialogTemplate t;
  if (!data || !ParseTemplate(data, size, t)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (child) {
    // A page inside a sheet: a child control parent whatever its template says.
    t.style = (t.style & ~DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE | WS_BORDER)) |
              WS_CHILD | DS_CONTROL;
    // A page sits at its sheet's origin; removing WS_VISIBLE leaves it hidden for the caller to
    // show.
    t.x = t.y = 0;
  }
  auto info = std::make_shared<DialogInfo>();
  if (t.style & (DS_SETFONT | DS_SHELLFONT)) {
    LOGFONTW lf{};
    // A negative height asks for character height in pixels: 9 points at 96 dpi gives -MulDiv(9,
    // 96, 72) = -12.
    lf.lfHeight = t.pointSize == 0x7FFF ? -11 : -MulDiv(t.pointSize, Screen().dpi, 72);
    lf.lfWeight = t.weight;
    lf.lfItalic = t.italic;
    lf.lfCharSet = t.charset;
    for (size_t i = 0; i < t.face.size() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = t.face[i];
    info->font = CreateFontIndirectW(&lf);
    info->ownsFont = true;
  }
  BaseUnitsOf(info->font, info->baseX, info->baseY);
  // Dialog units: x in quarters of the base width, y in eighths of the base height; with the
  // defaults 6 and 13 a width of 100 is 150 pixels and a height of 50 is MulDiv(50, 13, 8) = 81.
  auto px = [&](int v) { return MulDiv(v, info->baseX, 4); };
  auto py = [&](int v) { return MulDiv(v, info->baseY, 8); };
  DWORD style = t.style;
  RECT client{0, 0, px(t.cx), py(t.cy)};
  RECT frame = client;
  // The template gives the client size, so the frame is grown around it for the final window size.
  AdjustWindowRectEx(&frame, style & ~DWORD(WS_VISIBLE), FALSE, t.exStyle);
  int w = frame.right - frame.left, h = frame.bottom - frame.top;
  int x = px(t.x), y = py(t.y);
  if (!(style & WS_CHILD)) {
    POINT origin{0, 0};
    if (parent) ClientToScreen(parent, &origin);
    // Top-level dialogs are placed relative to the parent's client origin in screen coordinates,
    // with the frame offset added so the client area lands at the template position.
    x += origin.x + frame.left, y += origin.y + frame.top;
    if (style & (DS_CENTER | DS_CENTERMOUSE)) {
      RECT area{0, 0, Screen().width, Screen().height};
      HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
      if (owner) GetWindowRect(owner, &area);
      // Centred on the owner's root window, or the screen without one: in a 1920-wide area a
      // 400-wide dialog gets x = 760.
      x = area.left + (area.right - area.left - w) / 2;
      y = area.top + (area.bottom - area.top - h) / 2;
    }
  }
  LPCWSTR cls = WC_DIALOG;
  if (t.clsOrdinal) cls = MAKEINTATOM(t.clsOrdinal);
  else if (!t.cls.empty()) cls = t.cls.c_str();
  if (cls == WC_DIALOG) EnsureSystemClasses();
  DWORD exStyle = t.exStyle | ((style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  // The window is created hidden so nothing shows before the items exist and WM_INITDIALOG has
  // run.
  HWND dlg = CreateWindowExW(exStyle, cls == WC_DIALOG ? u"#32770" : cls, t.title.c_str(), style & ~DWORD(WS_VISIBLE),
                             x, y, w, h, parent, nullptr, inst, reinterpret_cast<LPVOID>(param));
  if (!dlg) return nullptr;
  {
    // Registered only after CreateWindowExW returns, and the dialog procedure is stored after
    // that, so messages sent during creation reach DefDlgProcW with neither.
    std::lock_guard<std::mutex> guard(g_dialogLock);
    (*g_dialogs)[dlg] = info;
  }
  SetWindowLongPtrW(dlg, int(DWLP_DLGPROC), reinterpret_cast<LONG_PTR>(proc));
  if (info->font) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(info->font), FALSE);
  for (auto& it : t.items) {
    LPCWSTR icls = it.clsOrdinal ? ClassOfOrdinal(it.clsOrdinal) : it.cls.c_str();
    if (!icls) continue;
    LPCWSTR text = it.textOrdinal ? MAKEINTRESOURCEW(it.textOrdinal) : it.text.c_str();
    // Items are forced to WS_CHILD, their ids travel as the menu argument, and item positions use
    // the same dialog units.
    HWND c = CreateWindowExW(it.exStyle | WS_EX_NOPARENTNOTIFY, icls, text, it.style | WS_CHILD, px(it.x), py(it.y),
                             px(it.cx), py(it.cy), dlg, reinterpret_cast<HMENU>(UINT_PTR(it.id)), inst, nullptr);
    if (!c) {
      // With DS_NOFAILCREATE an item whose window cannot be made is skipped; otherwise the whole
      // dialog is destroyed and creation fails.
      if (style & DS_NOFAILCREATE) continue;
      DestroyWindow(dlg);
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (info->font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(info->font), FALSE);
    // The first button whose type bits are BS_DEFPUSHBUTTON becomes the default id.
    if ((it.style & 0x0F) == BS_DEFPUSHBUTTON && (icls == std::u16string(u"Button") || it.clsOrdinal == 0x80) && !info->defId)
      info->defId = it.id;
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // WM_INITDIALOG gets the first tab stop; a nonzero answer moves the focus there and selects all
  // text in it if it supports selection.
  if (SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && first && IsWindow(first)) {
    SetFocus(first);
    if (SendMessageW(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(first, EM_SETSEL, 0, -1);
  }
  // The dialog procedure may have destroyed the dialog during WM_INITDIALOG.
  if (!IsWindow(dlg)) return nullptr;
  if ((style & WS_VISIBLE) || modal) ShowWindow(dlg, SW_SHOWNORMAL);
  return dlg;
}

// Runs a dialog modally and returns the value given to EndDialog, or -1 when it could not be
// created.
INT_PTR RunModal(HINSTANCE inst, const BYTE* data, size_t size, HWND parent, DLGPROC proc, LPARAM param) {
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  // The owner is re-enabled afterwards only if it was enabled before, so an owner already disabled
  // by an outer modal dialog stays disabled.
  bool reenable = owner && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  HWND dlg = CreateFromTemplate(inst, data, size, parent, proc, param, true);
  if (!dlg) {
    if (reenable) EnableWindow(owner, TRUE);
    return -1;
  }
  auto info = InfoOf(dlg);
  bool headless = !RunModalLoopHook(dlg), cancelled = false;
  MSG m;
  // The loop ends when EndDialog marks the dialog, the window is gone, WM_QUIT arrives or
  // GetMessageW fails.
  while (IsWindow(dlg) && !info->ended) {
    // Without a modal loop hook, HeadlessIdle is polled each turn; when it returns true the dialog
    // ends with IDCANCEL unless it has already ended.
    if (headless && HeadlessIdle(dlg, cancelled)) {
      if (IsWindow(dlg) && !info->ended) EndDialog(dlg, IDCANCEL);  // the procedure ignored Cancel
      break;
    }
    if (!IsWindow(dlg) || info->ended) break;
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (!got) {
      PostQuitMessage(int(m.wParam));  // the quit goes on to the outer loop
      break;
    }
    if (got == -1) break;
    if (!IsDialogMessageW(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // The owner is enabled again before the dialog is destroyed; the result is read from `info`,
  // which outlives the entry removed at WM_NCDESTROY.
  if (reenable) EnableWindow(owner, TRUE);
  INT_PTR result = info->result;
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return result;
}

// Templates from resources are bounded by their real size, unlike the indirect functions that use
// kTemplateBound.
const BYTE* FindTemplate(HINSTANCE inst, LPCWSTR name, size_t& size) {
  HRSRC r = FindResourceW(inst, name, RT_DIALOG);
  if (!r) return nullptr;
  size = SizeofResource(inst, r);
  return static_cast<const BYTE*>(LockResource(LoadResource(inst, r)));
}

// The controls of a dialog in tab order, entering children that are control parents.
void FlatControls(HWND parent, std::vector<HWND>& out) {
  // Children are copied under the window lock and walked outside it; control parents that are
  // hidden or disabled are listed as one entry instead of being entered.
  auto w = FindWindowObject(parent);
  if (!w) return;
  std::vector<HWND> kids;
  {
    std::lock_guard<std::recursive_mutex> guard(WindowLock());
    kids = w->children;
  }
  for (HWND k : kids) {
    auto kw = FindWindowObject(k);
    if (!kw) continue;
    if ((kw->exStyle & WS_EX_CONTROLPARENT) && (kw->style & WS_VISIBLE) && !(kw->style & WS_DISABLED)) FlatControls(k, out);
    else out.push_back(k);
  }
}

// A control that can take the focus: visible itself (its dialog may not be shown yet) and enabled.
bool Usable(HWND h) {
  auto w = FindWindowObject(h);
  return w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

// Decided by the control's dialog code, not its class.
bool IsPushButton(HWND h) {
  if (!(SendMessageW(h, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) return false;
  return true;
}

// Moves the focus inside a dialog: edit text is selected, and a push button with the focus is the
// default one meanwhile.
void DlgSetFocus(HWND dlg, HWND to) {
  // Leaving a push button resets it to a normal one, and moving to a control that is not a push
  // button gives the default look back to the dialog's default id.
  if (!to) return;
  auto info = InfoOf(dlg);
  HWND from = GetFocus();
  if (from && IsPushButton(from) && from != to) SendMessageW(from, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  SetFocus(to);
  if (IsPushButton(to)) {
    if (info && info->defId) {
      HWND def = GetDlgItem(dlg, int(info->defId));
      if (def && def != to) SendMessageW(def, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
    SendMessageW(to, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  } else if (info && info->defId) {
    HWND def = GetDlgItem(dlg, int(info->defId));
    if (def) SendMessageW(def, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  }
  if (SendMessageW(to, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(to, EM_SETSEL, 0, -1);
}

// Tabbing into a group of radio buttons lands on the checked one.
HWND CheckedInGroup(HWND dlg, HWND to) {
  // The group is walked at most 256 steps and stops on returning to the start; with no checked
  // button the control tabbed to is kept.
  if (!to || !(SendMessageW(to, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) return to;
  HWND cur = to;
  for (int guard = 0; guard < 256; ++guard) {
    if ((SendMessageW(cur, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) && SendMessageW(cur, BM_GETCHECK, 0, 0)) return cur;
    cur = GetNextDlgGroupItem(dlg, cur, FALSE);
    if (!cur || cur == to) break;
  }
  return to;
}

// The character after '&' in a control's text (lower case), 0 when none.
char16_t Mnemonic(HWND h) {
  // Only the first 255 characters are searched; "&&" is a literal ampersand, so "R&&D" gives 0 and
  // "Save &As" gives 'a'; only A to Z are lowered.
  WCHAR text[256];
  int n = GetWindowTextW(h, text, 256);
  for (int i = 0; i + 1 < n; ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] == u'&') {
      ++i;
      continue;
    }
    char16_t c = text[i + 1];
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  }
  return 0;
}

// The first usable control in tab order whose mnemonic matches takes it; returns false when none
// matches.
bool HandleMnemonic(HWND dlg, char16_t ch) {
  if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch + 32);
  std::vector<HWND> all;
  FlatControls(dlg, all);
  for (size_t i = 0; i < all.size(); ++i) {
    HWND h = all[i];
    if (!Usable(h) || Mnemonic(h) != ch) continue;
    UINT code = UINT(SendMessageW(h, WM_GETDLGCODE, 0, 0));
    if (code & DLGC_STATIC) {
      // A label gives the focus to the next control that takes it.
      for (size_t j = i + 1; j < all.size(); ++j)
        if (Usable(all[j]) && !(SendMessageW(all[j], WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) {
          DlgSetFocus(dlg, all[j]);
          return true;
        }
      return true;
    }
    // Push buttons are clicked without taking the focus; other buttons such as check boxes take
    // the focus and are then clicked.
    if (code & DLGC_BUTTON) {
      if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) DlgSetFocus(dlg, h);
      SendMessageW(h, BM_CLICK, 0, 0);
      return true;
    }
    DlgSetFocus(dlg, h);
    return true;
  }
  return false;
}

// The window procedure of the built-in dialog class: everything goes through DefDlgProcW.
LRESULT CALLBACK DialogWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProcW(hwnd, msg, wp, lp); }

}  // namespace

// The client size in pixels the template would get, by the same font and base unit rules as
// CreateFromTemplate, without creating a window; the font is deleted after measuring.
bool TemplatePixelSize(const BYTE* data, size_t size, SIZE& out) {
  DialogTemplate t;
  if (!data || !ParseTemplate(data, size, t)) return false;
  HFONT font = nullptr;
  if (t.style & (DS_SETFONT | DS_SHELLFONT)) {
    LOGFONTW lf{};
    lf.lfHeight = t.pointSize == 0x7FFF ? -11 : -MulDiv(t.pointSize, Screen().dpi, 72);
    lf.lfWeight = t.weight;
    for (size_t i = 0; i < t.face.size() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = t.face[i];
    font = CreateFontIndirectW(&lf);
  }
  int bx, by;
  BaseUnitsOf(font, bx, by);
  if (font) DeleteObject(font);
  out = SIZE{MulDiv(t.cx, bx, 4), MulDiv(t.cy, by, 8)};
  return true;
}

// Creates a modeless child page that stays hidden.
HWND CreatePageDialog(HINSTANCE inst, const BYTE* data, size_t size, HWND parent, DLGPROC proc, LPARAM param) {
  return CreateFromTemplate(inst, data, size, parent, proc, param, false, true);
}

const BYTE* DialogTemplateOf(HINSTANCE inst, LPCWSTR name, size_t& size) { return FindTemplate(inst, name, size); }

void RegisterDialogClass() {
  RegisterSystemClass(u"#32770", &DialogWindowProc, DLGWINDOWEXTRA + 18, CS_SAVEBITS | CS_DBLCLKS,
                      GetSysColorBrush(COLOR_3DFACE));
}

// Drops the dialog's entry under the lock and deletes the font outside it, only when the dialog
// made that font.
void ForgetDialog(HWND hwnd) {
  std::shared_ptr<DialogInfo> info;
  {
    std::lock_guard<std::mutex> guard(g_dialogLock);
    auto it = g_dialogs->find(hwnd);
    if (it == g_dialogs->end()) return;
    info = it->second;
    g_dialogs->erase(it);
  }
  if (info->ownsFont) DeleteObject(info->font);
}

HFONT DialogFont(HWND hwnd) {
  auto info = InfoOf(hwnd);
  return info ? info->font : nullptr;
}

}  // namespace platform::win

using namespace platform;
using namespace platform::win;

// Returns -1 when the resource is missing or the dialog cannot be created.
PLATFORM_API INT_PTR DialogBoxParamW(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  return Guarded<INT_PTR>(-1, [&]() -> INT_PTR {
    size_t size = 0;
    const BYTE* data = FindTemplate(inst, name, size);
    if (!data) return -1;
    return RunModal(inst, data, size, parent, proc, param);
  });
}

PLATFORM_API INT_PTR DialogBoxIndirectParamW(HINSTANCE inst, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                             LPARAM param) {
  return Guarded<INT_PTR>(-1, [&]() -> INT_PTR {
    // No size comes with an indirect template, so reading is bounded by kTemplateBound.
    return RunModal(inst, reinterpret_cast<const BYTE*>(tmpl), kTemplateBound, parent, proc, param);
  });
}

PLATFORM_API HWND CreateDialogParamW(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  return Guarded<HWND>(nullptr, [&]() -> HWND {
    size_t size = 0;
    const BYTE* data = FindTemplate(inst, name, size);
    if (!data) return nullptr;
    return CreateFromTemplate(inst, data, size, parent, proc, param, false);
  });
}

PLATFORM_API HWND CreateDialogIndirectParamW(HINSTANCE inst, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                             LPARAM param) {
  return Guarded<HWND>(nullptr, [&]() -> HWND {
    return CreateFromTemplate(inst, reinterpret_cast<const BYTE*>(tmpl), kTemplateBound, parent, proc, param, false);
  });
}

PLATFORM_API BOOL EndDialog(HWND hDlg, INT_PTR result) {
  // Fails for windows that were not created from a template.
  auto info = InfoOf(hDlg);
  if (!info) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  info->ended = true;
  info->result = result;
  // A modeless dialog is hidden; a modal loop ends at its next message.
  ShowWindow(hDlg, SW_HIDE);
  // The dialog is not destroyed here: the wakeup lets RunModal's GetMessageW return and see
  // `ended`; a modeless dialog must be destroyed by its caller.
  PostMessageW(hDlg, WM_NULL, 0, 0);
  return TRUE;
}

PLATFORM_API LRESULT DefDlgProcW(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hDlg, int(DWLP_DLGPROC)));
  // The dialog procedure sees WM_NCDESTROY first; the dialog's state is then dropped whatever it
  // answers.
  if (msg == WM_NCDESTROY) {
    if (proc) proc(hDlg, msg, wp, lp);
    ForgetDialog(hDlg);
    return 0;
  }
  if (proc) {
    // Cleared before each call so a result left by an earlier message is not returned for this
    // one.
    SetWindowLongPtrW(hDlg, DWLP_MSGRESULT, 0);
    INT_PTR handled = proc(hDlg, msg, wp, lp);
    if (handled) {
      switch (msg) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_INITDIALOG:
          // For these messages the procedure's own return value is the answer (a brush or the
          // focus choice), not DWLP_MSGRESULT.
          return handled;
      }
      // The procedure may have destroyed the dialog while handling the message.
      return IsWindow(hDlg) ? GetWindowLongPtrW(hDlg, DWLP_MSGRESULT) : 0;
    }
  }
  auto info = InfoOf(hDlg);
  switch (msg) {
    case WM_INITDIALOG: return 0;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hDlg, &r);
      // The brush comes from WM_CTLCOLORDLG sent to the dialog itself, so its procedure can choose
      // the background.
      HBRUSH b = reinterpret_cast<HBRUSH>(SendMessageW(hDlg, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(hDlg)));
      FillRect(reinterpret_cast<HDC>(wp), &r, b ? b : GetSysColorBrush(COLOR_3DFACE));
      return 1;
    }
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(hDlg, IDCANCEL);
      // Closing acts as a click on IDCANCEL, unless that button exists and is disabled.
      if (!cancel || IsWindowEnabled(cancel))
        SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_SETFONT:
      if (info) info->font = reinterpret_cast<HFONT>(wp);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(info ? info->font : nullptr);
    case DM_GETDEFID: return info && info->defId ? MAKELRESULT(info->defId, DC_HASDEFID) : 0;
    // Gives the old default button the normal style and the new one the default style; ids without
    // a control are still stored.
    case DM_SETDEFID: {
      if (!info) return FALSE;
      HWND old = info->defId ? GetDlgItem(hDlg, int(info->defId)) : nullptr;
      if (old) SendMessageW(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      info->defId = UINT(wp);
      HWND now = GetDlgItem(hDlg, int(wp));
      if (now) SendMessageW(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      // A nonzero LOWORD(lp) means `wp` is the control to focus; otherwise a nonzero `wp` moves to
      // the previous tab stop and zero to the next.
      HWND to = LOWORD(lp) ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(hDlg, GetFocus(), wp != 0);
      DlgSetFocus(hDlg, to);
      return 0;
    }
    case WM_ACTIVATE:
      // The focus is remembered on deactivation so WM_SETFOCUS can restore it.
      if (info && LOWORD(wp) == WA_INACTIVE) info->savedFocus = GetFocus();
      return 0;
    case WM_SETFOCUS: {
      // Restores the remembered control if it still exists, otherwise the first tab stop.
      HWND to = info && info->savedFocus && IsWindow(info->savedFocus) ? info->savedFocus : GetNextDlgTabItem(hDlg, nullptr, FALSE);
      if (to) SetFocus(to);
      return 0;
    }
    case WM_GETDLGCODE: return 0;
  }
  return DefWindowProcW(hDlg, msg, wp, lp);
}

// Finds the next or previous usable WS_TABSTOP control in tab order, wrapping round; returns
// `hCtl` when none qualifies.
PLATFORM_API HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL prev) {
  std::vector<HWND> all;
  FlatControls(hDlg, all);
  if (all.empty()) return nullptr;
  size_t n = all.size();
  // With no known start, forward search begins at index 0 and backward at the last index, since
  // both step once from here.
  size_t start = n - 1;
  if (hCtl) {
    auto it = std::find(all.begin(), all.end(), hCtl);
    if (it != all.end()) start = size_t(it - all.begin());
  } else if (prev) {
    start = 0;
  }
  for (size_t step = 1; step <= n; ++step) {
    // With n = 4 and start 2, backward visits 1, 0, 3, 2 and forward visits 3, 0, 1, 2.
    size_t i = prev ? (start + n - step % n) % n : (start + step) % n;
    HWND h = all[i];
    auto w = FindWindowObject(h);
    if (w && (w->style & WS_TABSTOP) && Usable(h)) return h;
  }
  return hCtl;
}

// Cycles within the WS_GROUP group holding `hCtl`, skipping unusable controls; an unknown control
// gives the first tab stop instead.
PLATFORM_API HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL prev) {
  std::vector<HWND> all;
  FlatControls(hDlg, all);
  auto it = std::find(all.begin(), all.end(), hCtl);
  if (it == all.end()) return GetNextDlgTabItem(hDlg, nullptr, FALSE);
  size_t at = size_t(it - all.begin());
  // The group: from the nearest WS_GROUP control at or before this one to the next WS_GROUP.
  size_t first = at;
  while (first > 0) {
    auto w = FindWindowObject(all[first]);
    if (w && (w->style & WS_GROUP)) break;
    --first;
  }
  size_t last = at + 1;
  while (last < all.size()) {
    auto w = FindWindowObject(all[last]);
    if (w && (w->style & WS_GROUP)) break;
    ++last;
  }
  size_t n = last - first;
  for (size_t step = 1; step <= n; ++step) {
    // For [A(group), B, C, D(group)] and C, first is 0 and last is 3, so forward from C wraps to
    // A.
    size_t i = first + (prev ? (at - first + n - step % n) % n : (at - first + step) % n);
    if (Usable(all[i])) return all[i];
  }
  return hCtl;
}

// Handles keyboard navigation for messages to the dialog or its descendants and dispatches every
// other such message itself, so a TRUE answer means the caller must not dispatch it again.
PLATFORM_API BOOL IsDialogMessageW(HWND hDlg, LPMSG m) {
  if (!m || !IsWindow(hDlg)) return FALSE;
  if (m->hwnd != hDlg && !IsChild(hDlg, m->hwnd)) return FALSE;
  auto dispatch = [&] {
    TranslateMessage(m);
    DispatchMessageW(m);
    return TRUE;
  };
  switch (m->message) {
    case WM_KEYDOWN: {
      // The message pointer lets the control claim individual keys through its dialog code.
      UINT code = UINT(SendMessageW(m->hwnd, WM_GETDLGCODE, m->wParam, reinterpret_cast<LPARAM>(m)));
      if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return dispatch();
      switch (m->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) return dispatch();
          // Shift+Tab moves backward; landing in a radio group picks its checked button.
          DlgSetFocus(hDlg, CheckedInGroup(hDlg, GetNextDlgTabItem(hDlg, GetFocus(), GetKeyState(VK_SHIFT) < 0)));
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) return dispatch();
          HWND next = GetNextDlgGroupItem(hDlg, GetFocus(), m->wParam == VK_LEFT || m->wParam == VK_UP);
          if (next && next != GetFocus()) {
            DlgSetFocus(hDlg, next);
            UINT nc = UINT(SendMessageW(next, WM_GETDLGCODE, 0, 0));
            auto w = FindWindowObject(next);
            // An automatic radio button is checked as the arrow keys move onto it.
            if ((nc & DLGC_RADIOBUTTON) && w && (w->style & 0x0F) == BS_AUTORADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          HWND focus = GetFocus();
          UINT id = IDOK;
          HWND button = nullptr;
          // Enter clicks the focused push button, else the default id, else IDOK, unless that
          // button is disabled.
          if (focus && IsPushButton(focus)) {
            button = focus;
            id = UINT(GetDlgCtrlID(focus));
          } else {
            LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
            if (HIWORD(def) == DC_HASDEFID) id = LOWORD(def);
            button = GetDlgItem(hDlg, int(id));
          }
          if (!button || IsWindowEnabled(button))
            SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
          return TRUE;
        }
        case VK_ESCAPE: {
          HWND cancel = GetDlgItem(hDlg, IDCANCEL);
          if (!cancel || IsWindowEnabled(cancel))
            SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
          return TRUE;
        }
      }
      return dispatch();
    }
    case WM_CHAR: {
      UINT code = UINT(SendMessageW(m->hwnd, WM_GETDLGCODE, m->wParam, reinterpret_cast<LPARAM>(m)));
      if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return dispatch();
      // Tab, Enter and Escape were handled as key presses, so their characters are dropped.
      if (m->wParam == u'\t' || m->wParam == u'\r' || m->wParam == 0x1B) return TRUE;
      if (HandleMnemonic(hDlg, char16_t(m->wParam))) return TRUE;
      return dispatch();
    }
    // Alt+letter triggers mnemonics even without WM_GETDLGCODE interest.
    case WM_SYSCHAR:
      if (HandleMnemonic(hDlg, char16_t(m->wParam))) return TRUE;
      return dispatch();
  }
  return dispatch();
}

// Converts dialog units to pixels in place with the dialog's base units: with base 6 and 13, a
// rect 0,0,100,50 becomes 0,0,150,81.
PLATFORM_API BOOL MapDialogRect(HWND hDlg, LPRECT r) {
  auto info = InfoOf(hDlg);
  if (!info || !r) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  r->left = MulDiv(r->left, info->baseX, 4);
  r->right = MulDiv(r->right, info->baseX, 4);
  r->top = MulDiv(r->top, info->baseY, 8);
  r->bottom = MulDiv(r->bottom, info->baseY, 8);
  return TRUE;
}

// Base units of the system font, not of any dialog's font.
PLATFORM_API LONG GetDialogBaseUnits(void) {
  int x, y;
  BaseUnitsOf(nullptr, x, y);
  return MAKELONG(x, y);
}

// Only direct children are searched, unlike the tab and group functions, which enter control
// parents.
PLATFORM_API HWND GetDlgItem(HWND hDlg, int id) {
  auto w = FindWindowObject(hDlg);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> guard(WindowLock());
  for (HWND h : w->children) {
    auto c = FindWindowObject(h);
    if (c && int(c->id) == id) return h;
  }
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

PLATFORM_API int GetDlgCtrlID(HWND hWnd) {
  auto w = FindWindowObject(hWnd);
  // Non-child windows have no control id and give 0.
  return w && (w->style & WS_CHILD) ? int(w->id) : 0;
}

PLATFORM_API LRESULT SendDlgItemMessageW(HWND hDlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND h = GetDlgItem(hDlg, id);
  return h ? SendMessageW(h, msg, wp, lp) : 0;
}

PLATFORM_API BOOL SetDlgItemTextW(HWND hDlg, int id, LPCWSTR s) {
  HWND h = GetDlgItem(hDlg, id);
  return h ? SetWindowTextW(h, s) : FALSE;
}

PLATFORM_API UINT GetDlgItemTextW(HWND hDlg, int id, LPWSTR s, int n) {
  HWND h = GetDlgItem(hDlg, id);
  if (!h) {
    if (s && n > 0) s[0] = 0;
    return 0;
  }
  return UINT(GetWindowTextW(h, s, n));
}

PLATFORM_API BOOL SetDlgItemInt(HWND hDlg, int id, UINT v, BOOL isSigned) {
  std::u16string s;
  bool negative = isSigned && int(v) < 0;
  // Widening to 64 bits lets the most negative int be negated; signed 0xFFFFFFF6 becomes "-10".
  uint64_t n = negative ? uint64_t(-int64_t(int(v))) : v;
  do s.insert(s.begin(), char16_t(u'0' + n % 10));
  while (n /= 10);
  if (negative) s.insert(s.begin(), u'-');
  return SetDlgItemTextW(hDlg, id, s.c_str());
}

// Accepts an optional sign (only when signed) between surrounding spaces; anything else, an empty
// text or a value out of range gives 0 with `ok` left FALSE.
PLATFORM_API UINT GetDlgItemInt(HWND hDlg, int id, BOOL* ok, BOOL isSigned) {
  if (ok) *ok = FALSE;
  WCHAR text[64];
  if (!GetDlgItemTextW(hDlg, id, text, 64) && !GetDlgItem(hDlg, id)) return 0;
  size_t i = 0;
  while (text[i] == u' ') ++i;
  bool negative = false;
  if (isSigned && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (text[i] < u'0' || text[i] > u'9') return 0;
  uint64_t v = 0;
  for (; text[i] >= u'0' && text[i] <= u'9'; ++i) {
    v = v * 10 + uint64_t(text[i] - u'0');
    // A negative value may reach 0x80000000, so "-2147483648" is accepted while "2147483648" is
    // refused when signed.
    if (v > (isSigned ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull)) return 0;
  }
  while (text[i] == u' ') ++i;
  if (text[i]) return 0;
  if (ok) *ok = TRUE;
  // Negation is done in 64 bits and wrapped to UINT, so -5 comes back as 0xFFFFFFFB.
  return negative ? UINT(-int64_t(v)) : UINT(v);
}

PLATFORM_API BOOL CheckDlgButton(HWND hDlg, int id, UINT check) {
  HWND h = GetDlgItem(hDlg, id);
  if (!h) return FALSE;
  SendMessageW(h, BM_SETCHECK, check, 0);
  return TRUE;
}

PLATFORM_API UINT IsDlgButtonChecked(HWND hDlg, int id) {
  HWND h = GetDlgItem(hDlg, id);
  return h ? UINT(SendMessageW(h, BM_GETCHECK, 0, 0)) : 0;
}

// Checks `check` and unchecks the other ids from `first` to `last` inclusive, skipping missing
// ones; e.g. 101 to 103 with 102 checks only 102; FALSE only when no id in the range exists.
PLATFORM_API BOOL CheckRadioButton(HWND hDlg, int first, int last, int check) {
  bool any = false;
  for (int id = first; id <= last; ++id) {
    HWND h = GetDlgItem(hDlg, id);
    if (!h) continue;
    any = true;
    SendMessageW(h, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return any;
}
