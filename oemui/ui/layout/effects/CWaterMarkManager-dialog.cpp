// CWaterMarkManager: the Watermark Details dialog: its list of watermarks edited in place, the
// message, angle and font controls, New and Delete, its own picture of the sheet and OK, which
// writes the chosen watermark into the settings.
#include "CUIPlugin.h"
#include "EffectsUtil.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Shell.h"

using namespace fx;

namespace {

// Controls of the dialog.
enum : int {
  // Ids of the dialog's controls. The two picture buttons are used directly as 441 and 442 below,
  // with 442 for Portrait and 441 for Landscape.
  kCurrentGroup = 201,
  kNames = 203,
  kNew = 205,
  kDelete = 207,
  kMessageGroup = 211,
  kMessage = 214,
  kAngleGroup = 216,
  kDiagonal = 219,
  kHorizontal = 221,
  kFontGroup = 224,
  kFontName = 226,
  kShade = 228,
  kFontSize = 230,
  kSizeSpin = 232,
  kStyle = 234,
  kCustomAngle = 236,
  kAngle = 238,
  kAngleSpin = 240,
  kColor = 243,
  kFontNameLabel = 268,
  kShadeLabel = 271,
  kSizeLabel = 274,
  kStyleLabel = 278,
  kColorLabel = 280,
};

// A limit on how many watermarks there may be. Once the list passes it, the none item's message
// edit is disabled so that typing cannot add more, and New is refused when CountEntries() exceeds
// it.
constexpr int kListLimit = 30;

// Loads string `id` into `out`, which must hold 256 WCHARs. When the load fails or yields an empty
// string, it copies `fallback` instead, truncated to 255 characters plus the terminator.
void DlgText(CDriverHelper* h, DWORD id, LPCWSTR fallback, WCHAR* out) {
  if (!h->LoadStringById(id, out) || !out[0]) lstrcpynW(out, fallback, 256);
}

int EditNumber(HWND edit) { return Number(edit); }

// Font enumeration callback; lParam is the font combo's handle. It adds each TrueType face once,
// skipping names CB_FINDSTRINGEXACT already finds, and returns 1 so the enumeration continues.
int CALLBACK WatermarkFontEnumProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM lParam) {
  if (font && (type & TRUETYPE_FONTTYPE) &&
      SendMessageW(reinterpret_cast<HWND>(lParam), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(font->lfFaceName)) == CB_ERR) {
    SendMessageW(reinterpret_cast<HWND>(lParam), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font->lfFaceName));
  }
  return 1;
}

// Reads the context that WM_INITDIALOG stores in DWLP_USER. It returns nullptr with
// ERROR_INVALID_DATA when the slot is empty or has no tab or feature model, so messages that
// arrive before the store are ignored.
TabPageContext* DialogContext(HWND dialog) {
  auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (!context || !context->tab || !context->featureModel) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return context;
}

// Casts the context's tab to CEffectsPage. This assumes the dialog is only opened from the Effects
// tab, and the dialog uses that tab's single watermark manager.
CWaterMarkManager& ManagerOf(TabPageContext* c) { return static_cast<CEffectsPage*>(c->tab)->m_watermarks; }


}  // namespace

// Every message runs inside platform::Guarded with FALSE as the result it is given. WM_INITDIALOG
// takes its context from lParam; every other message reads it back from DWLP_USER.
INT_PTR CALLBACK WaterMarkDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    if (msg == WM_INITDIALOG) {
      auto* context = reinterpret_cast<TabPageContext*>(lParam);
      if (!context || !context->tab || !context->featureModel) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      CWaterMarkManager& m = ManagerOf(context);
      // The page's devmode pointer is copied into the manager, where OnDelete passes it to
      // IsPrinterWriteDenied.
      m.m_devmode = static_cast<CEffectsPage*>(context->tab)->m_devmode;
      // Without the working record the dialog cannot edit anything, so it ends at once with
      // IDCANCEL.
      if (!m.AllocEdit()) {
        SetLastError(ERROR_INVALID_DATA);
        EndDialog(dialog, IDCANCEL);
        return FALSE;
      }
      m.BindControls(dialog);
      m.SetDialogTexts();
      // The picture starts in the working copy's orientation. A stored 2 stays 2, and any other
      // value becomes 1.
      m.m_nPictureOrientation = Get<short>(Work(context), kOffOrientation) == 2 ? 2 : 1;
      // Both flags start set, so typing into the message while the none item is selected creates a
      // new entry instead of renaming none.
      m.m_bTypingCreates = 1;
      m.m_bNoneSelected = 1;
      m.InitDialogControls(context);
      // Runs after InitDialogControls has filled the list box, so the slots whose names are
      // already shown are marked as taken before New asks for a free one.
      m.MarkShownNameSlots();
      m.RefreshList();
      Model(context)->ApplyRollWidth(context->preview, context->rules);
      // The context is a pointer: it lives in the pointer-sized user slot.
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
      // FALSE keeps the focus that InitDialogControls gave the message edit. Because the context
      // is stored only after the setup steps, the EN_CHANGE raised by their SetWindowTextW finds
      // no context and is dropped.
      return FALSE;
    }
    TabPageContext* context = DialogContext(dialog);
    if (!context) return FALSE;
    CWaterMarkManager& m = ManagerOf(context);
    switch (msg) {
      case WM_COMMAND: {
        WORD id = LOWORD(wParam), code = HIWORD(wParam);
        // After OK or Cancel has freed the working record, commands are swallowed until the dialog
        // is gone.
        if (!m.m_pEdit) return TRUE;
        switch (id) {
          case kMessage:
            // m_bInternalEdit is set around the code's own SetWindowTextW calls. Without this
            // check, those calls would run the typing logic and create or rename entries.
            if (m.m_bInternalEdit) break;
            if (code == EN_CHANGE) m.OnMessageChanged(context);
            if (code == EN_KILLFOCUS) m.OnMessageLeft();
            break;
          case kFontSize:
            if (code == EN_CHANGE) m.OnSizeChanged();
            if (code == EN_KILLFOCUS) m.OnSizeLeft();
            break;
          case kAngle:
            if (code == EN_CHANGE) m.OnAngleChanged();
            if (code == EN_KILLFOCUS) m.OnAngleLeft();
            break;
          case kDiagonal:
          case kHorizontal:
          case kCustomAngle:
            if (code == BN_CLICKED) m.OnAngleKind(id);
            break;
          case kFontName:
          case kShade:
          case kStyle:
          case kColor:
            if (code == CBN_SELCHANGE) m.OnComboChanged(id);
            break;
          case kNames:
            if (code == LBN_SELCHANGE) m.OnListSelection(context);
            break;
          // Either picture button switches the picture between the two orientations.
          case 441:
          case 442:
            if (code == BN_CLICKED) m.OnPictureClick(context);
            break;
          case kNew:
            if (code == BN_CLICKED) m.OnNew(context);
            break;
          case kDelete:
            if (code == BN_CLICKED) m.OnDelete(context);
            break;
          // OK and Cancel act on any notification code, unlike the other controls, which check
          // theirs.
          case IDOK: m.OnOk(context); break;
          case IDCANCEL: m.OnCancel(false); break;
          default: break;
        }
        return TRUE;
      }
      case WM_CLOSE:
        // A close passes true, which leaves m_bResetToNone as it was; only the Cancel button
        // recomputes it.
        m.OnCancel(true);
        return TRUE;
      case WM_PAINT: {
        // The dialog's own background first (what the default processing does), then the picture.
        PAINTSTRUCT ps{};
        // BeginPaint and EndPaint validate the update region so WM_PAINT stops repeating; the
        // preview object then paints the picture itself.
        BeginPaint(dialog, &ps);
        EndPaint(dialog, &ps);
        m.UpdatePicture(context);
        return FALSE;
      }
      case WM_DRAWITEM:
        // An owner-drawn item repaints the picture with erasing; WM_CTLCOLORDLG repaints it
        // without erasing and returns FALSE so the default brush stays.
        m.RepaintPicture(true);
        return TRUE;
      case WM_CTLCOLORDLG:
        m.RepaintPicture(false);
        return FALSE;
      case WM_LBUTTONDOWN:
        if (m.m_pEdit) {
          // A click on the dialog clamps the angle to 360 and the size to 999, then writes each
          // edit's number back. Those writes reach the EN_CHANGE handlers like typed text.
          if (EditNumber(m.Control(kAngle)) > 360) SetNumber(m.Control(kAngle), 360);
          if (EditNumber(m.Control(kFontSize)) > 999) SetNumber(m.Control(kFontSize), 999);
          SetNumber(m.Control(kAngle), EditNumber(m.Control(kAngle)));
          SetNumber(m.Control(kFontSize), EditNumber(m.Control(kFontSize)));
        }
        return TRUE;
      case WM_SETCURSOR: return CTabData::SetPreviewCursor(dialog, ids::kPreviewLand, ids::kPreviewPort);
      case WM_CONTEXTMENU:
      case WM_HELP: {
        // GetHelpIds writes 26 pairs plus two zeros, which is 54 of the table's 64 values.
        DWORD table[64] = {};
        m.GetHelpIds(table, context);
        // The help file path is a string stored in the private devmode at kOffHelpPath.
        auto* helpFile = reinterpret_cast<LPCWSTR>(Pdm(context) + kOffHelpPath);
        CTabData::ShowPageHelp(dialog, msg, wParam, lParam, helpFile, table);
        return TRUE;
      }
      default: return FALSE;
    }
  });
}

// ---- Working record and controls ----

BOOL CWaterMarkManager::AllocEdit() {
  // LPTR gives zeroed memory. The record is allocated only once and reused while m_pEdit is set.
  if (!m_pEdit) m_pEdit = static_cast<WatermarkEdit*>(LocalAlloc(LPTR, sizeof(WatermarkEdit)));
  return m_pEdit != nullptr;
}

// Called by OnOk and OnCancel before EndDialog. Clearing m_pEdit is what makes later WM_COMMAND
// and WM_LBUTTONDOWN handling do nothing.
void CWaterMarkManager::FreeDialogResources() {
  LocalFree(m_pEdit);
  m_pEdit = nullptr;
  if (m_hImageList) ImageList_Destroy(m_hImageList);
  m_hImageList = nullptr;
}

void CWaterMarkManager::BindControls(HWND hwnd) { m_hDialog = hwnd; }

void CWaterMarkManager::SetDialogTexts() {
  const struct {
    int id;
    DWORD string;
    LPCWSTR text;
  } texts[] = {{0, 851, u"Watermark Details"}, {kCurrentGroup, 852, u"Current Watermarks"}, {kNew, 853, u"&New"},
               {kDelete, 854, u"&Delete"},       {kMessageGroup, 855, u"Watermark Message"},
               {kAngleGroup, 856, u"Message Angle"}, {kDiagonal, 857, u"Dia&gonal"}, {kHorizontal, 858, u"&Horizontal"},
               {kCustomAngle, 859, u"&Angle"},   {kFontGroup, 860, u"Font Attributes"}, {kFontNameLabel, 861, u"Name:"},
               {kColorLabel, 862, u"Color:"},    {kShadeLabel, 863, u"Shading:"},   {kSizeLabel, 864, u"Size:"},
               {kStyleLabel, 865, u"Style:"},    {IDOK, 849, u"OK"},                {IDCANCEL, 850, u"Cancel"},
               {442, 3072, u"Portrait"},         {441, 3073, u"Landscape"}};
  for (const auto& t : texts) {
    // An id of 0 stands for the dialog itself, so the first row sets the window's caption.
    HWND w = t.id ? Control(t.id) : m_hDialog;
    if (w) SetWindowTextById(t.string, w, t.text);
  }
}

void CWaterMarkManager::InitDialogControls(TabPageContext* context) {
  BYTE* work = Work(context);
  // The none entry must exist before the list is filled and before the fallback lookups below.
  EnsureNoneEntry();
  HWND list = Control(kNames);
  // `next` is taken before RemoveEntry can unlink the current entry. Entries with empty names are
  // removed, hidden ones stay unlisted, and a duplicate name is listed once.
  for (WatermarkEntry* e = m_pHead; e;) {
    WatermarkEntry* next = e->pNext;
    if (!e->szName[0]) {
      RemoveEntry(e);
    } else if (!(e->dwFlags & WMENTRY_HIDDEN) &&
               SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(e->szName)) ==
                   LB_ERR) {
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->szName));
    }
    e = next;
  }
  WCHAR name[256], text[256], font[256];
  std::memcpy(name, work + kOffWatermarkName, sizeof(name));
  std::memcpy(text, work + kOffWatermarkText, sizeof(text));
  std::memcpy(font, work + kOffWatermarkFont, sizeof(font));
  // The devmode fields are copied in full as 256 WCHARs, so each copy is ended at 255 in case the
  // stored field is not terminated.
  name[255] = text[255] = font[255] = 0;
  // A none text maps to the none item. A name that is not listed gives -1, and LB_SETCURSEL with
  // -1 leaves no item selected.
  int at = FindListIndex(name);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  lstrcpynW(m_pEdit->szName, name, 256);
  lstrcpynW(m_szCurrentName, name, 256);
  m_pSelected = FindWatermark(name);
  if (!m_pSelected) m_pSelected = FindWatermark(m_szNone);
  UpdateDeleteButton();
  HWND message = Control(kMessage);
  // With more than kListLimit items listed and none as the current watermark, the message is
  // disabled so typing cannot add one more entry.
  if (SendMessageW(list, LB_GETCOUNT, 0, 0) > kListLimit && lstrcmpW(name, m_szNone) == 0) EnableWindow(message, FALSE);
  m_bInternalEdit = 1;
  SetWindowTextW(message, text);
  m_bInternalEdit = 0;
  SendMessageW(message, EM_SETSEL, 0, -1);
  SetFocus(message);
  lstrcpynW(m_pEdit->szText, text, 256);
  m_pEdit->nTextLength = static_cast<DWORD>(lstrlenW(text));
  // The message edit is limited to 251 characters and the size edit to 3 digits, which matches the
  // 999 ceiling.
  SendMessageW(message, EM_LIMITTEXT, 251, 0);
  SendMessageW(Control(kFontSize), EM_LIMITTEXT, 3, 0);
  DWORD kind = Get<DWORD>(work, kOffAngleKind);
  DWORD angle = Get<DWORD>(work, kOffWatermarkAngle);
  // A kind of 1 checks Horizontal and 2 checks Angle; every other value checks Diagonal and is
  // stored as 0 on the next line.
  CheckRadioButton(m_hDialog, kDiagonal, kCustomAngle, kind == 1 ? kHorizontal : kind == 2 ? kCustomAngle : kDiagonal);
  EnableWindow(Control(kAngle), kind == 2);
  EnableWindow(Control(kAngleSpin), kind == 2);
  m_pEdit->nAngleKind = kind <= 2 ? kind : 0;
  // Diagonal uses m_nDefaultAngle and Horizontal uses 0. Only the custom kind takes the angle
  // stored in the working copy.
  m_pEdit->nAngle = kind == 0 ? m_nDefaultAngle : kind == 1 ? 0 : angle;
  if (m_pSelected && (m_pSelected->dwFlags & WMENTRY_READONLY)) EnableEditing(context, FALSE);
  SetNumber(Control(kAngle), static_cast<int>(kind != 0 ? angle : m_nDefaultAngle));
  SendMessageW(Control(kAngleSpin), UDM_SETRANGE32, 0, 360);
  FillFontList();
  HWND fonts = Control(kFontName);
  // CB_FINDSTRING matches a prefix. Failing that, the lookup tries the default face and then entry
  // 0.
  LRESULT fontAt = SendMessageW(fonts, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(font));
  if (fontAt == CB_ERR) {
    WCHAR fallback[256] = {};
    GetDefaultFontName(fallback);
    fontAt = SendMessageW(fonts, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(fallback));
  }
  if (fontAt == CB_ERR) {
    fontAt = 0;
    WCHAR first[256] = {};
    if (ListText(fonts, 0, first)) {
      // Entry 0 becomes the font, and it is also written back as 256 zero-padded WCHARs into the
      // working copy, so the settings name a listed face. With an empty list nothing is written
      // and the selection is 0.
      std::memset(work + kOffWatermarkFont, 0, 512);
      std::memcpy(work + kOffWatermarkFont, first, static_cast<size_t>(lstrlenW(first)) * 2);
      lstrcpynW(font, first, 256);
    }
  }
  SendMessageW(fonts, CB_SETCURSEL, static_cast<WPARAM>(fontAt), 0);
  m_pEdit->nFontIndex = static_cast<DWORD>(fontAt);
  lstrcpynW(m_pEdit->szFontName, font, 256);
  FillColorList(context);
  m_pEdit->nColor = Get<DWORD>(work, kOffWatermarkColor);
  FillShadeList(context);
  m_pEdit->nShade = Get<DWORD>(work, kOffWatermarkShade);
  SetNumber(Control(kFontSize), static_cast<int>(Get<DWORD>(work, kOffWatermarkSize)));
  SendMessageW(Control(kSizeSpin), UDM_SETRANGE32, 1, 999);
  m_pEdit->nSize = Get<DWORD>(work, kOffWatermarkSize);
  FillStyleList(context);
  m_pEdit->nStyle = Get<DWORD>(work, kOffWatermarkStyle);
}

void CWaterMarkManager::FillFontList() {
  HWND fonts = Control(kFontName);
  SendMessageW(fonts, CB_RESETCONTENT, 0, 0);
  // Faces are enumerated on the screen DC. Without a DC the font list stays empty.
  HDC screen = GetDC(nullptr);
  if (screen) {
    EnumFontsW(screen, nullptr, &WatermarkFontEnumProc, reinterpret_cast<LPARAM>(fonts));
    ReleaseDC(nullptr, screen);
  }
}

void CWaterMarkManager::FillColorList(TabPageContext* context) {
  HWND combo = Control(kColor);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  // A colour mode of 1 offers a single colour; any other mode offers 7.
  int count = Get<DWORD>(Pdm(context), kOffColorMode) == 1 ? 1 : 7;
  bool complete = true;
  for (int i = 0; i < count; ++i) {
    // Each item's text lives in a block of the sheet's heap as long as the heap does.
    auto* text = sheet && sheet->hOEMHeap ? static_cast<WCHAR*>(HeapAlloc(sheet->hOEMHeap, HEAP_ZERO_MEMORY, 512))
                                          : nullptr;
    if (!text) {
      complete = false;
      break;
    }
    if (!LoadStringById(754 + static_cast<DWORD>(i), text)) text[0] = 0;
    text[255] = 0;
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT;
    item.iItem = i;
    item.pszText = text;
    item.iImage = item.iSelectedImage = i;
    SendMessageW(combo, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  HMODULE ui = context->plugin ? context->plugin->UiModule() : nullptr;
  if (complete && ui) {
    if (m_hImageList) ImageList_Destroy(m_hImageList);
    // The swatches are 41 by 11 bitmaps from the UI module, one per listed colour, and are added
    // in list order.
    m_hImageList = ImageList_Create(41, 11, ILC_COLOR16, count, 1);
    static const WORD kSwatches[7] = {112, 108, 107, 110, 114, 116, 109};
    for (int i = 0; m_hImageList && i < count; ++i) {
      HBITMAP bitmap = LoadBitmapW(static_cast<HINSTANCE>(ui), MAKEINTRESOURCEW(kSwatches[i]));
      if (bitmap) {
        ImageList_Add(m_hImageList, bitmap, nullptr);
        DeleteObject(bitmap);
      }
    }
    if (m_hImageList) SendMessageW(combo, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_hImageList));
  }
  DWORD color = Get<DWORD>(Work(context), kOffWatermarkColor);
  // A stored colour outside the list selects item 0. For example, colour mode 1 with stored colour
  // 3 gives count 1, so item 0 is selected.
  SendMessageW(combo, CB_SETCURSEL, color < static_cast<DWORD>(count) ? color : 0, 0);
}

void CWaterMarkManager::FillShadeList(TabPageContext* context) {
  HWND combo = Control(kShade);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  // Nine shade strings, with ids 730 to 738. A stored shade above 8 leaves the combo with no
  // selection.
  for (DWORD i = 0; i < 9; ++i) {
    WCHAR text[256] = {};
    if (!LoadStringById(730 + i, text)) text[0] = 0;
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  DWORD shade = Get<DWORD>(Work(context), kOffWatermarkShade);
  if (shade <= 8) SendMessageW(combo, CB_SETCURSEL, shade, 0);
}

void CWaterMarkManager::FillStyleList(TabPageContext* context) {
  HWND combo = Control(kStyle);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  // Four style strings, with ids 739 to 742. A stored style above 3 leaves the combo with no
  // selection.
  for (DWORD i = 0; i < 4; ++i) {
    WCHAR text[256] = {};
    if (!LoadStringById(739 + i, text)) text[0] = 0;
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  DWORD style = Get<DWORD>(Work(context), kOffWatermarkStyle);
  if (style <= 3) SendMessageW(combo, CB_SETCURSEL, style, 0);
}

namespace {

// The font of an entry that the font list does not hold: the default face when listed, else the
// list's first face.
void EnsureListedFont(CWaterMarkManager* m, WCHAR* font) {
  HWND fonts = m->Control(kFontName);
  // `font` is changed in place. An exact match keeps it, otherwise the default face is used when
  // listed, otherwise the list's first face; with an empty list it stays as it is.
  if (SendMessageW(fonts, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(font)) != CB_ERR) return;
  WCHAR fallback[256] = {};
  m->GetDefaultFontName(fallback);
  if (SendMessageW(fonts, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(fallback)) != CB_ERR) {
    lstrcpynW(font, fallback, 256);
    return;
  }
  WCHAR first[256] = {};
  if (ListText(fonts, 0, first)) lstrcpynW(font, first, 256);
}

}  // namespace

void CWaterMarkManager::LoadEntryToControls() {
  // Copies the selected entry into the working record and then the controls. The entry's own font
  // name may first be replaced by EnsureListedFont.
  if (!m_pEdit || !m_pSelected) return;
  WatermarkEntry* e = m_pSelected;
  lstrcpynW(m_pEdit->szName, e->szName, 256);
  lstrcpynW(m_pEdit->szText, e->szText, 256);
  m_pEdit->nTextLength = static_cast<DWORD>(lstrlenW(e->szText));
  EnsureListedFont(this, e->szFontName);
  lstrcpynW(m_pEdit->szFontName, e->szFontName, 256);
  m_pEdit->nAngle = e->nAngle;
  m_pEdit->nAngleKind = e->nAngleKind;
  m_pEdit->nSize = e->nSize;
  m_pEdit->nShade = static_cast<DWORD>(e->nShade);
  m_pEdit->nStyle = static_cast<DWORD>(e->nStyle);
  m_pEdit->nColor = e->nColor;
  HWND message = Control(kMessage);
  // The caller's m_bInternalEdit is restored rather than cleared, because OnListSelection has
  // already set it around this call.
  int keep = m_bInternalEdit;
  m_bInternalEdit = 1;
  SetWindowTextW(message, m_pEdit->szText);
  m_bInternalEdit = keep;
  WCHAR selected[256] = {};
  // The message is selected and focused only when the list's current text equals m_szLastSelected
  // and is not the none item.
  int at = Selection(Control(kNames), true);
  if (ListText(Control(kNames), at, selected, true) && lstrcmpW(m_szLastSelected, selected) == 0 &&
      at != FindListIndex(m_szNone)) {
    SendMessageW(message, EM_SETSEL, 0, -1);
    SetFocus(message);
  }
  DWORD kind = m_pEdit->nAngleKind;
  CheckRadioButton(m_hDialog, kDiagonal, kCustomAngle, kind == 1 ? kHorizontal : kind == 2 ? kCustomAngle : kDiagonal);
  EnableWindow(Control(kAngle), kind == 2);
  EnableWindow(Control(kAngleSpin), kind == 2);
  SetNumber(Control(kAngle), static_cast<int>(m_pEdit->nAngle));
  SendMessageW(Control(kFontName), CB_SETCURSEL,
               static_cast<WPARAM>(SendMessageW(Control(kFontName), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(m_pEdit->szFontName))),
               0);
  SendMessageW(Control(kColor), CB_SETCURSEL, m_pEdit->nColor, 0);
  SendMessageW(Control(kShade), CB_SETCURSEL, m_pEdit->nShade, 0);
  SendMessageW(Control(kStyle), CB_SETCURSEL, m_pEdit->nStyle, 0);
  SetNumber(Control(kFontSize), static_cast<int>(m_pEdit->nSize));
}

void CWaterMarkManager::SaveControlsToEntry() {
  // Only the attributes go back to the entry. The name and text are written directly into the
  // entry by OnMessageChanged as the user types.
  if (!m_pEdit || !m_pSelected) return;
  WatermarkEntry* e = m_pSelected;
  e->nAngleKind = m_pEdit->nAngleKind;
  m_pEdit->szFontName[255] = 0;
  EnsureListedFont(this, m_pEdit->szFontName);
  lstrcpynW(e->szFontName, m_pEdit->szFontName, 256);
  e->nColor = m_pEdit->nColor;
  e->nShade = static_cast<INT>(m_pEdit->nShade);
  e->nStyle = static_cast<INT>(m_pEdit->nStyle);
  e->nAngle = m_pEdit->nAngle;
  e->nSize = m_pEdit->nSize;
}

// Attributes come from the currently selected entry; with no selection only the name and text are
// set on `pNew`.
void CWaterMarkManager::CopySelectedAttributes(WatermarkEntry* pNew, LPCWSTR szName, LPCWSTR szText) {
  if (!pNew) return;
  if (m_pSelected) {
    lstrcpynW(pNew->szFontName, m_pSelected->szFontName, 256);
    pNew->nAngle = m_pSelected->nAngle;
    pNew->nSize = m_pSelected->nSize;
    pNew->nAngleKind = m_pSelected->nAngleKind;
    pNew->nShade = m_pSelected->nShade;
    pNew->nStyle = m_pSelected->nStyle;
    pNew->nColor = m_pSelected->nColor;
  }
  lstrcpynW(pNew->szName, szName, 256);
  lstrcpynW(pNew->szText, szText, 256);
}

// ---- Names and the list box ----

void CWaterMarkManager::MarkShownNameSlots() {
  // Only sets marks, never clears them. TakeFreeNameSlot clears all marks before calling it.
  HWND list = Control(kNames);
  for (WatermarkNameSlot& slot : m_aNameSlots) {
    if (slot.szName[0] &&
        SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(slot.szName)) != LB_ERR) {
      slot.bInUse = 1;
    }
  }
}

// Takes the first slot with a name that is not shown in the list. The name is copied into at most
// 19 characters plus the terminator, and `szOut` stays empty when no slot is free.
void CWaterMarkManager::TakeFreeNameSlot(WCHAR* szOut) {
  szOut[0] = 0;
  for (WatermarkNameSlot& slot : m_aNameSlots) slot.bInUse = 0;
  MarkShownNameSlots();
  for (WatermarkNameSlot& slot : m_aNameSlots) {
    if (slot.bInUse || !slot.szName[0]) continue;
    slot.bInUse = 1;
    lstrcpynW(szOut, slot.szName, 20);
    return;
  }
}

// Returns the first item equal to `szName`. When `szName` is a none text, it also returns the item
// equal to m_szNone. Otherwise it returns -1.
int CWaterMarkManager::FindListIndex(LPCWSTR szName) {
  HWND list = Control(kNames);
  int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  bool none = IsNoneText(szName, StringModule()) != 0;
  WCHAR text[256];
  for (int i = 0; i < count; ++i) {
    if (!ListText(list, i, text, true)) continue;
    if (lstrcmpW(text, szName) == 0) return i;
    if (none && lstrcmpW(text, m_szNone) == 0) return i;
  }
  return -1;
}

void CWaterMarkManager::FillListBox() {
  HWND list = Control(kNames);
  // Hidden entries are skipped, and names already in the list are not added twice.
  for (WatermarkEntry* e = m_pHead; e; e = e->pNext) {
    if ((e->dwFlags & WMENTRY_HIDDEN) ||
        SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(e->szName)) != LB_ERR) {
      continue;
    }
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->szName));
  }
}

void CWaterMarkManager::RefreshList() {
  HWND list = Control(kNames);
  // The current item's text is remembered so that the same name can be reselected after the list
  // is rebuilt.
  int at = Selection(list, true);
  WCHAR text[256] = {};
  bool hasText = ListText(list, at, text, true);
  int nones = 0;
  for (WatermarkEntry* e = m_pHead; e;) {
    WatermarkEntry* next = e->pNext;
    // Only the second entry named m_szNone is removed. If that entry was selected, the selection
    // moves to the first none entry, and `at` is lowered for the fallback reselection.
    if (lstrcmpW(e->szName, m_szNone) == 0 && ++nones == 2) {
      if (m_pSelected == e) m_pSelected = FindWatermark(m_szNone);
      RemoveEntry(e);
      --at;
    }
    e = next;
  }
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  FillListBox();
  // With remembered text, LB_FINDSTRINGEXACT gives that text's new index, or -1, which leaves no
  // item selected. Without it, the adjusted `at` is used.
  int select = hasText ? static_cast<int>(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                       reinterpret_cast<LPARAM>(text)))
                       : at;
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

void CWaterMarkManager::UpdateDeleteButton() {
  int at = Selection(Control(kNames), true);
  // Delete is disabled on the none item, when no entry is selected, on the none entry itself and
  // on read-only entries.
  bool off = at == FindListIndex(m_szNone) || !m_pSelected || lstrcmpW(m_pSelected->szName, m_szNone) == 0 ||
             (m_pSelected->dwFlags & WMENTRY_READONLY);
  EnableWindow(Control(kDelete), off ? FALSE : TRUE);
}

void CWaterMarkManager::EnableEditing(TabPageContext*, BOOL bEnable) {
  for (int id : {kDelete, kMessage, kDiagonal, kHorizontal, kCustomAngle, kFontName, kColor, kShade, kStyle, kFontSize,
                 kSizeSpin, kMessageGroup, kAngleGroup, kFontGroup, kFontNameLabel, kColorLabel, kShadeLabel,
                 kSizeLabel, kStyleLabel}) {
    EnableWindow(Control(id), bEnable);
  }
  // The angle edit and spin are enabled only for the custom kind. A kind above 2 leaves them as
  // they are, and without the working record the kind counts as 0.
  DWORD kind = m_pEdit ? m_pEdit->nAngleKind : 0;
  if (kind <= 2) {
    EnableWindow(Control(kAngle), bEnable && kind == 2);
    EnableWindow(Control(kAngleSpin), bEnable && kind == 2);
  }
}

void CWaterMarkManager::GetHelpIds(DWORD* table, TabPageContext* context) {
  // LockedOr chooses between the given help id and another one, depending on the named feature's
  // lock. Groups and labels get -1.
  auto lockedOr = [&](DWORD help, LPCWSTR lock) { return LockedOr(context, help, lock); };
  const DWORD none = static_cast<DWORD>(-1);
  const DWORD pairs[][2] = {
      {kCurrentGroup, none}, {kMessageGroup, none}, {kAngleGroup, none}, {kFontGroup, none},
      {kFontNameLabel, none}, {kShadeLabel, none}, {kSizeLabel, none}, {kStyleLabel, none}, {kColorLabel, none},
      {kNames, 14017}, {kNew, 14094}, {kDelete, 15296}, {kMessage, lockedOr(15055, u"WMText")},
      {kDiagonal, 14018}, {kHorizontal, 14037}, {kCustomAngle, 14004}, {kAngle, 14073}, {kAngleSpin, 14073},
      {kFontName, lockedOr(14093, u"WMFont")}, {kColor, lockedOr(14092, u"WMColor")},
      {kShade, lockedOr(14095, u"WMShadeLevel")}, {kFontSize, lockedOr(14097, u"WMFontSize")},
      {kSizeSpin, lockedOr(14097, u"WMFontSize")}, {kStyle, lockedOr(14098, u"WMFontStyle")}, {442, 14060},
      {441, 14060},
  };
  size_t n = 0;
  for (const auto& p : pairs) {
    table[n++] = p[0];
    table[n++] = p[1];
  }
  table[n++] = 0;
  table[n] = 0;
}

// ---- Picture ----

void CWaterMarkManager::RepaintPicture(bool erase) {
  if (!m_hDialog) return;
  RECT r{};
  // Invalidates the rectangle that CPagePreview::GetUpdateRect gives for the two picture buttons,
  // so WM_PAINT redraws only the picture.
  CPagePreview::GetUpdateRect(m_hDialog, 442, 441, &r);
  InvalidateRect(m_hDialog, &r, erase ? TRUE : FALSE);
}

void CWaterMarkManager::UpdatePicture(TabPageContext* context) {
  if (!m_pEdit || !context->preview) return;
  auto* page = static_cast<CEffectsPage*>(context->tab);
  // The tab's own state gives every field its source; the dialog's values replace the watermark,
  // the orientation and the picture's buttons.
  page->UpdatePreviewState(context);
  m_PreviewState = page->previewState;
  PreviewState& s = m_PreviewState;
  s.nOrientation = m_nPictureOrientation;
  s.hwndPreviewPort = Control(442);
  s.hwndPreviewLand = Control(441);
  lstrcpynW(s.szWatermarkText, m_pEdit->szText, 256);
  s.nWatermarkTextLength = static_cast<int>(lstrlenW(s.szWatermarkText));
  lstrcpynW(s.szWatermarkFont, m_pEdit->szFontName, 256);
  s.nWatermarkShade = static_cast<int>(m_pEdit->nShade);
  s.nWatermarkColor = static_cast<int>(m_pEdit->nColor);
  s.nWatermarkStyle = static_cast<int>(m_pEdit->nStyle);
  s.nWatermarkSize = static_cast<int>(m_pEdit->nSize);
  s.nWatermarkAngle = static_cast<int>(m_pEdit->nAngle);
  WCHAR none[256];
  DlgText(this, 874, u" [none]", none);
  // The picture shows no watermark when the message equals the none text loaded from string 874.
  s.bNoWatermark = lstrcmpW(m_pEdit->szText, none) == 0;
  // The scale comes from the tab's percent edit only while that edit is enabled; otherwise 100 is
  // used.
  s.nScalePercent = Enabled(page->hwndPercentEdit) ? Number(page->hwndPercentEdit) : 100;
  s.bWatermarkFirstPageOnly = Checked(page->hwndFirstPageOnly) ? 1 : 0;
  s.bScaleToFit = Checked(page->hwndScaleToFit) ? 1 : 0;
  context->preview->SetPreviewState(&s);
  context->preview->Paint();
}

// ---- Typing and the edits ----

void CWaterMarkManager::OnMessageChanged(TabPageContext* context) {
  HWND list = Control(kNames), message = Control(kMessage);
  WCHAR text[256] = {};
  GetWindowTextW(message, text, 256);
  int noneIdx = FindListIndex(m_szNone);
  int sel = Selection(list, true);
  // A typed none text is not applied at all. OnMessageLeft warns about it when focus leaves.
  if (text[0] && IsNoneText(text, StringModule())) return;
  if (m_bTypingCreates) {
    m_bNoneSelected = sel == noneIdx ? 1 : 0;
    // Typing on the none item appends a new entry. Its attributes are copied from the none entry,
    // falling back to the current selection, and it takes the typed text as its name and text.
    // Later keystrokes then rename this entry.
    if (m_bNoneSelected && text[0]) {
      WatermarkEntry* none = FindWatermark(m_szNone);
      WatermarkEntry* added = AppendEntry(&m_pHead, &m_pTail);
      // A failed append leaves m_bTypingCreates set, so the next keystroke tries again.
      if (!added) return;  // nothing was listed yet: the list stays as it was
      WatermarkEntry* kept = m_pSelected;
      m_pSelected = none ? none : kept;
      CopySelectedAttributes(added, text, text);
      m_pSelected = added;
      added->dwFlags |= WMENTRY_EDITABLE;
      m_bTypingCreates = 0;
    }
  }
  auto dropSelected = [&]() {
    // The selected item is removed, and re-added under the new text below. The none item is never
    // removed.
    if (sel >= 0 && sel != noneIdx) SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
  };
  WCHAR name[256];
  lstrcpynW(name, text, 256);
  // A new or empty text renames the entry in place. Empty text restores the name from
  // m_szCurrentName and disables Delete.
  if (FindListIndex(text) < 0 || !text[0]) {
    dropSelected();
    if (text[0]) {
      LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      if (m_pSelected) {
        lstrcpynW(m_pSelected->szName, text, 256);
        lstrcpynW(m_pSelected->szText, text, 256);
      }
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
      EnableWindow(Control(kDelete), TRUE);
    } else {
      if (m_pSelected) {
        lstrcpynW(m_pSelected->szName, m_szCurrentName, 256);
        lstrcpynW(m_pSelected->szText, m_szCurrentName, 256);
      }
      EnableWindow(Control(kDelete), FALSE);
    }
  } else {
    // A text that is already listed gets a unique name from MakeUniqueName; `unique` has room for
    // the longer result. The entry's text is that name with StripNumberSuffix applied.
    WCHAR unique[260];
    lstrcpynW(unique, text, 256);
    MakeUniqueName(unique);
    unique[255] = 0;
    lstrcpynW(name, unique, 256);
    dropSelected();
    LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unique));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    if (m_pSelected) {
      lstrcpynW(m_pSelected->szName, unique, 256);
      WCHAR stripped[256];
      lstrcpynW(stripped, unique, 256);
      StripNumberSuffix(stripped);
      lstrcpynW(m_pSelected->szText, stripped, 256);
    }
    EnableWindow(Control(kDelete), TRUE);
  }
  // The record keeps the typed text, while its name is the name actually listed, which may be the
  // unique form.
  if (m_pEdit) {
    lstrcpynW(m_pEdit->szText, text, 256);
    m_pEdit->nTextLength = static_cast<DWORD>(lstrlenW(text));
    lstrcpynW(m_pEdit->szName, name, 256);
  }
  // Any active poster is ended, since a watermark is being edited.
  EndPosterForWatermark(context);
  RepaintPicture(false);
}

void CWaterMarkManager::OnMessageLeft() {
  WCHAR text[256] = {};
  GetWindowTextW(Control(kMessage), text, 256);
  int noneIdx = FindListIndex(m_szNone);
  // Warns only when a none text is left on an item other than none, and only while the none item
  // is not at index 0.
  if (IsNoneText(text, StringModule()) && Selection(Control(kNames), true) != noneIdx && noneIdx != 0) {
    WCHAR message[256], caption[256];
    DlgText(this, 875, u"This name can not be saved because the name is either reserved, in use or zero-length.", message);
    DlgText(this, 876, u"Warning", caption);
    MessageBoxW(nullptr, message, caption, MB_TASKMODAL | MB_ICONWARNING);
  }
}

void CWaterMarkManager::OnSizeChanged() {
  HWND edit = Control(kFontSize);
  WCHAR text[16] = {};
  GetWindowTextW(edit, text, 16);
  // Non-digit text restores the last accepted size and puts the caret at position 3. Values above
  // 999 are rewritten as 999.
  if (text[0] && !IsAllDigits(text)) {
    SetNumber(edit, static_cast<int>(m_pEdit->nSize));
    SendMessageW(edit, EM_SETSEL, 3, 3);
    return;
  }
  int value = Number(edit);
  if (value > 999) {
    SetNumber(edit, 999);
    return;
  }
  if (Selection(Control(kNames), true) >= 0 && text[0]) {
    // A value of 0 falls back to the selected entry's size, or to 80 with no selection. Nothing is
    // stored while no list item is selected or the text is empty.
    m_pEdit->nSize = value ? static_cast<DWORD>(value) : (m_pSelected ? m_pSelected->nSize : 80);
  }
  RepaintPicture(false);
}

void CWaterMarkManager::OnAngleChanged() {
  HWND edit = Control(kAngle);
  WCHAR text[16] = {};
  GetWindowTextW(edit, text, 16);
  // Same checks as the size, but 0 is a valid angle. An empty edit stores nothing and does not
  // repaint.
  if (text[0] && !IsAllDigits(text)) {
    SetNumber(edit, static_cast<int>(m_pEdit->nAngle));
    SendMessageW(edit, EM_SETSEL, 3, 3);
    return;
  }
  int value = Number(edit);
  if (value > 360) {
    SetNumber(edit, 360);
    return;
  }
  if (Selection(Control(kNames), true) >= 0 && text[0]) m_pEdit->nAngle = static_cast<DWORD>(value);
  if (text[0]) RepaintPicture(false);
}

void CWaterMarkManager::OnSizeLeft() {
  HWND edit = Control(kFontSize);
  int value = Number(edit);
  // On leaving the size edit, an empty or 0 value becomes the selected entry's size or 80, and
  // anything above 999 becomes 999. For example, 1200 becomes 999.
  if (GetWindowTextLengthW(edit) == 0 || value == 0) {
    value = m_pSelected ? static_cast<int>(m_pSelected->nSize) : 80;
  } else if (value > 999) {
    value = 999;
  }
  SetNumber(edit, value);
}

void CWaterMarkManager::OnAngleLeft() {
  HWND edit = Control(kAngle);
  int value = Number(edit);
  // Only an empty angle edit falls back, to the selected entry's angle or 0. The number is then
  // written back, clamped to 360.
  if (GetWindowTextLengthW(edit) == 0) {
    value = m_pSelected ? static_cast<int>(m_pSelected->nAngle) : 0;
  } else if (value > 360) {
    value = 360;
  }
  SetNumber(edit, value);
}

void CWaterMarkManager::OnAngleKind(int id) {
  CheckRadioButton(m_hDialog, kDiagonal, kCustomAngle, id);
  bool selected = Selection(Control(kNames), true) >= 0;
  // Custom keeps whatever angle the edit shows and does not repaint. Diagonal sets m_nDefaultAngle
  // and Horizontal sets 0, and both lock the edit.
  if (id == kCustomAngle) {
    EnableWindow(Control(kAngle), TRUE);
    EnableWindow(Control(kAngleSpin), TRUE);
    if (selected) m_pEdit->nAngleKind = 2;
    return;
  }
  DWORD angle = id == kDiagonal ? m_nDefaultAngle : 0;
  SetNumber(Control(kAngle), static_cast<int>(angle));
  EnableWindow(Control(kAngle), FALSE);
  EnableWindow(Control(kAngleSpin), FALSE);
  if (selected) {
    m_pEdit->nAngle = angle;
    m_pEdit->nAngleKind = id == kDiagonal ? 0 : 1;
  }
  RepaintPicture(false);
}

void CWaterMarkManager::OnComboChanged(int id) {
  // Combo changes are recorded only while a list item is selected. The colour combo is the branch
  // taken for any id other than font, shade or style.
  if (Selection(Control(kNames), true) < 0) return;
  HWND combo = Control(id);
  int at = Selection(combo);
  if (at < 0) return;
  if (id == kFontName) {
    WCHAR face[256] = {};
    if (ListText(combo, at, face)) lstrcpynW(m_pEdit->szFontName, face, 256);
  } else if (id == kShade) {
    m_pEdit->nShade = static_cast<DWORD>(at);
  } else if (id == kStyle) {
    m_pEdit->nStyle = static_cast<DWORD>(at);
  } else {
    m_pEdit->nColor = static_cast<DWORD>(at);
  }
  RepaintPicture(false);
}

// ---- List, New, Delete, picture ----

void CWaterMarkManager::EndPosterForWatermark(TabPageContext* context) {
  // Only acts when the poster row is selected. It then turns poster printing off in the model and
  // clears the tile controls.
  if (!PosterRowSelected(context)) return;
  Model(context)->SetPosterPrinting(FALSE, nullptr, context->plugin);
  DisableSelectTiles(context);
  ClearPosterRow(context);
}

void CWaterMarkManager::OnListSelection(TabPageContext* context) {
  HWND list = Control(kNames);
  // The count includes hidden entries, so the kListLimit check below counts every stored
  // watermark, not only the listed ones.
  int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)) + CountHiddenEntries();
  m_bNoneSelected = 0;
  RefreshList();
  m_bNewPending = 0;
  m_bInternalEdit = 1;
  // Runs before m_pSelected changes, so the edits go into the entry being left. m_bInternalEdit
  // keeps the message reload from acting as typing.
  SaveControlsToEntry();
  lstrcpynW(m_szLastSelected, m_szCurrentName, 256);
  WCHAR text[256] = {};
  ListText(list, Selection(list, true), text, true);
  lstrcpynW(m_szCurrentName, text, 256);
  m_pSelected = FindWatermark(text);
  if (!m_pSelected) m_pSelected = FindWatermark(m_szNone);
  LoadEntryToControls();
  m_bInternalEdit = 0;
  // Read-only disables the controls and editable enables them. An entry with both flags ends up
  // enabled.
  if (m_pSelected && (m_pSelected->dwFlags & WMENTRY_READONLY)) EnableEditing(context, FALSE);
  if (m_pSelected && (m_pSelected->dwFlags & WMENTRY_EDITABLE)) EnableEditing(context, TRUE);
  UpdateDeleteButton();
  int noneIdx = FindListIndex(m_szNone);
  int sel = Selection(list, true);
  if (sel == noneIdx) {
    m_bNoneSelected = 1;
    if (count > kListLimit) EnableWindow(Control(kMessage), FALSE);
    m_bTypingCreates = 1;
  } else {
    // With no selection, the item after none is selected; if none is not listed, that is item 0.
    if (sel < 0) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(noneIdx + 1), 0);
    if (m_pSelected && (m_pSelected->dwFlags & WMENTRY_EDITABLE)) EnableWindow(Control(kMessage), TRUE);
    m_bTypingCreates = 0;
    // Leaving the none item also ends an active poster when the advanced mode is 3.
    if (OptionIs(context, u"QXPosterPrinting", u"TRUE") && Get<DWORD>(Pdm(context), kOffAdvancedMode) == 3) {
      Model(context)->SetPosterPrinting(FALSE, nullptr, context->plugin);
      DisableSelectTiles(context);
      ClearPosterRow(context);
    }
  }
  RepaintPicture(false);
}

void CWaterMarkManager::OnPictureClick(TabPageContext* context) {
  // Switches between 1 and 2. Pages-per-sheet codes 2 and 4 swap which button gets the focus:
  // orientation 2 focuses 441 normally, but 442 with code 2.
  m_nPictureOrientation = m_nPictureOrientation == 2 ? 1 : 2;
  RepaintPicture(true);
  int code = Get<int>(Work(context), kOffPagesPerSheet);
  bool turned = code == 2 || code == 4;
  int focus = m_nPictureOrientation == 2 ? (turned ? 442 : 441) : (turned ? 441 : 442);
  SetFocus(Control(focus));
}

void CWaterMarkManager::OnNew(TabPageContext* context) {
  // New is refused once more than kListLimit entries exist, counting hidden ones, so the total can
  // reach one above the limit.
  if (CountEntries() > kListLimit) {
    WCHAR message[256], caption[256];
    DlgText(this, 3827,
            u"The maximum number of watermarks has been saved on your computer.  You must delete some before more "
            u"can be saved.",
            message);
    DlgText(this, 851, u"Watermark Details", caption);
    MessageBoxW(m_hDialog, message, caption, MB_TASKMODAL | MB_ICONWARNING);
    return;
  }
  HWND list = Control(kNames), messageEdit = Control(kMessage);
  // The current edits are saved into the old entry before the selection moves to the new one.
  SaveControlsToEntry();
  WCHAR name[256] = {}, text[256] = {};
  TakeFreeNameSlot(name);
  lstrcpynW(text, name, 256);
  // The message shows the slot's name without its number suffix, while the list shows the full
  // name.
  StripNumberSuffix(text);
  int previous = Selection(list, true);
  const INT typingCreated = m_bTypingCreates;
  m_bTypingCreates = 0;
  m_bInternalEdit = 1;
  SetWindowTextW(messageEdit, text);
  LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  WatermarkEntry* added = AppendEntry(&m_pHead, &m_pTail);
  if (!added) {
    // No entry behind the new item: the item, its name, the message and what typing does go back
    // (typing on the none item must still make an entry, not rename the none entry), and the
    // failure is sounded.
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(previous), 0);
    for (WatermarkNameSlot& slot : m_aNameSlots) {
      if (lstrcmpW(slot.szName, name) == 0) slot.bInUse = 0;
    }
    SetWindowTextW(messageEdit, m_pEdit ? m_pEdit->szText : u"");
    m_bTypingCreates = typingCreated;
    m_bInternalEdit = 0;
    MessageBeep(MB_ICONHAND);
    return;
  }
  // The new entry copies its attributes from the entry that was selected before it. m_bNewPending
  // lets Cancel remove it again.
  CopySelectedAttributes(added, name, text);
  m_pSelected = added;
  UpdateDeleteButton();
  LoadEntryToControls();
  m_bNewPending = 1;
  m_bInternalEdit = 0;
  EnableEditing(context, TRUE);
  added->dwFlags |= WMENTRY_EDITABLE;
  SendMessageW(messageEdit, EM_SETSEL, 0, -1);
  SetFocus(messageEdit);
  EndPosterForWatermark(context);
  RepaintPicture(false);
}

void CWaterMarkManager::OnDelete(TabPageContext* context) {
  m_bInternalEdit = 1;
  HANDLE opened = nullptr;
  int wasOpened = 0;
  // When writing to the printer is denied, deleted names are kept in the deletions list. The
  // printer handle is closed at the end only when this call opened it.
  BOOL perUser = IsPrinterWriteDenied(Printer(context), static_cast<POEMUIPSPARAM>(m_sheetParams)->pPrinterName,
                                      m_devmode, &opened, &wasOpened);
  WCHAR message[256], caption[256];
  DlgText(this, 877, u"Are you sure want to delete the selected item?", message);
  DlgText(this, 876, u"Warning", caption);
  if (MessageBoxW(m_hDialog, message, caption, MB_TASKMODAL | MB_ICONWARNING | MB_OKCANCEL) == IDOK) {
    HWND list = Control(kNames);
    int sel = Selection(list, true);
    WCHAR name[256] = {};
    // Deleting frees the name's slot, removes the item and the entry, and returns to the none item
    // with typing set to create.
    if (ListText(list, sel, name, true)) {
      for (WatermarkNameSlot& slot : m_aNameSlots) {
        if (lstrcmpW(slot.szName, name) == 0) slot.bInUse = 0;
      }
      SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(sel), 0);
      if (perUser) {
        if (WatermarkNameNode* node = AppendDeletion(&m_pDeletionsHead, &m_pDeletionsTail)) {
          lstrcpynW(node->szName, name, 256);
        }
      }
      RemoveEntry(FindWatermark(name));
      m_pSelected = FindWatermark(m_szNone);
      UpdateDeleteButton();
      LoadEntryToControls();
      m_bNewPending = 0;
      m_bTypingCreates = 1;
      m_bNoneSelected = 1;
      lstrcpynW(m_szCurrentName, m_szNone, 256);
      HWND messageEdit = Control(kMessage);
      SendMessageW(messageEdit, EM_SETSEL, 0, -1);
      SetFocus(messageEdit);
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(FindListIndex(m_szNone)), 0);
      UpdateDeleteButton();
      RepaintPicture(false);
    }
  }
  m_bInternalEdit = 0;
  if (wasOpened && opened) ClosePrinter(opened);
}

// ---- OK and Cancel ----

void CWaterMarkManager::CheckChanged() {
  // Compares the sheet's private devmode, not the working copy, with the working record. It only
  // ever sets m_bChanged. The angle kind is read from the radio buttons.
  const BYTE* pdm = static_cast<const BYTE*>(static_cast<POEMUIPSPARAM>(m_sheetParams)->pOEMDM);
  if (!pdm || !m_pEdit) return;
  WCHAR name[256], font[256];
  std::memcpy(name, pdm + kOffWatermarkName, sizeof(name));
  std::memcpy(font, pdm + kOffWatermarkFont, sizeof(font));
  name[255] = font[255] = 0;
  DWORD kind = IsDlgButtonChecked(m_hDialog, kDiagonal) ? 0 : IsDlgButtonChecked(m_hDialog, kHorizontal) ? 1 : 2;
  if (lstrcmpW(name, m_pEdit->szName) != 0 || lstrcmpW(font, m_pEdit->szFontName) != 0 ||
      Get<DWORD>(pdm, kOffWatermarkColor) != m_pEdit->nColor || Get<DWORD>(pdm, kOffWatermarkShade) != m_pEdit->nShade ||
      Get<DWORD>(pdm, kOffWatermarkSize) != m_pEdit->nSize || Get<DWORD>(pdm, kOffWatermarkStyle) != m_pEdit->nStyle ||
      Get<DWORD>(pdm, kOffWatermarkAngle) != m_pEdit->nAngle || Get<DWORD>(pdm, kOffAngleKind) != kind) {
    m_bChanged = 1;
  }
}

void CWaterMarkManager::CommitToModel(TabPageContext* context) {
  BYTE* work = Work(context);
  // Each text field is written as a full 256-WCHAR block, truncated and zero-padded.
  auto put = [work](size_t offset, LPCWSTR text) {
    WCHAR field[256] = {};
    lstrcpynW(field, text, 256);
    std::memcpy(work + offset, field, sizeof(field));
  };
  // With an empty message, the selected entry's name is used for both name and text. With neither,
  // the name and text stay as they were.
  if (m_pEdit->szText[0]) {
    put(kOffWatermarkName, m_pEdit->szName);
    put(kOffWatermarkText, m_pEdit->szText);
  } else if (m_pSelected) {
    put(kOffWatermarkName, m_pSelected->szName);
    put(kOffWatermarkText, m_pSelected->szName);
  }
  put(kOffWatermarkFont, m_pEdit->szFontName);
  Put<DWORD>(work, kOffWatermarkAngle, m_pEdit->nAngle);
  Put<DWORD>(work, kOffWatermarkSize, m_pEdit->nSize);
  Put<DWORD>(work, kOffAngleKind, m_pEdit->nAngleKind);
  Put<DWORD>(work, kOffWatermarkShade, m_pEdit->nShade);
  Put<DWORD>(work, kOffWatermarkStyle, m_pEdit->nStyle);
  Put<DWORD>(work, kOffWatermarkColor, m_pEdit->nColor);
}

void CWaterMarkManager::OnOk(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  // The picture's orientation becomes the document's. Index 0 or 1 selects the option on item 103
  // when present, and always on DMPUB_ORIENTATION.
  Put<short>(Work(context), kOffOrientation, m_nPictureOrientation);
  int index = m_nPictureOrientation - 1;
  POPTITEM own = nullptr;
  if (model->FindOemOptItemByDMPubID(Param(context), 103, &own) == HR_OK && own) {
    model->SelectOptionByDMPubID(Param(context), 103, -1, index);
    own->Sel = index;
    own->Flags |= OPTIF_CHANGED;
  }
  model->SelectOptionByDMPubID(Param(context), DMPUB_ORIENTATION, -1, index);
  CFeatureModel::AlignBookletFlipUp(Work(context));
  // The angle edit is normalised and the pending flag is cleared, so the new entry survives. It is
  // then saved, compared and committed before the record is freed.
  OnAngleLeft();
  m_bNewPending = 0;
  SaveControlsToEntry();
  CheckChanged();
  CommitToModel(context);
  FreeDialogResources();
  EndDialog(m_hDialog, IDOK);
}

void CWaterMarkManager::OnCancel(bool close) {
  // An entry added by New and never confirmed is the list's tail. It is removed, its name slot is
  // freed, and m_pSelected is cleared if it pointed at it.
  if (m_bNewPending == 1 && m_pTail) {
    for (WatermarkNameSlot& slot : m_aNameSlots) {
      if (lstrcmpW(slot.szName, m_pTail->szName) == 0) slot.bInUse = 0;
    }
    if (m_pSelected == m_pTail) m_pSelected = nullptr;
    RemoveEntry(m_pTail);
  }
  m_bNewPending = 0;
  if (!close) {
    auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
    WCHAR name[256] = {};
    if (sheet && sheet->pOEMDM) {
      // The working copy's watermark (the tab's choice) decides whether the tab falls back to none.
      auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(m_hDialog, DWLP_USER));
      // The working copy is used when the context can be read; otherwise the private devmode is
      // used.
      const BYTE* work = context ? Work(context) : static_cast<const BYTE*>(sheet->pOEMDM);
      std::memcpy(name, work + kOffWatermarkName, sizeof(name));
      name[255] = 0;
    }
    // The tab falls back to none when its watermark is none or its name is no longer listed.
    m_bResetToNone = lstrcmpW(name, m_szNone) == 0 || FindListIndex(name) == -1 ? 1 : 0;
  }
  FreeDialogResources();
  EndDialog(m_hDialog, IDCANCEL);
}
