// CMySetPrinterCtl: the printer-settings grid.
#include "CMySetPrinterCtl.h"

#include <algorithm>
#include <cstring>

#include "AnsiText.h"
#include "CDlgSkin.h"
#include "CInstallEnv.h"
#include "CSetupApp.h"
#include "SetupSystem.h"
#include "SkinBitmaps.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

BEGIN_MESSAGE_MAP(CMySetPrinterCtl, CListCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {

// Size of the buffer that EnumPortNames fills and AddPortName appends to, holding NUL-separated
// names.
constexpr size_t kGridPortNamesSize = 16384;
constexpr int kGridCentred = 0x0002;               // kGridCentred
constexpr UINT kGridComboHorizontalExtent = 0x015E;  // kGridComboHorizontalExtent

// True only when GetOSVersion succeeds and reports the 9x family; a failed query counts as not 9x.
bool GridIsWin9x() {
  int id = 0, family = 0;
  return GetOSVersion(&id, &family) && family == OS_FAMILY_9X;
}

// The range is inclusive at both ends, so each base accepts 33 ids, e.g. share checks 0x3000 to
// 0x3020; controls of later rows get no special command or colour handling.
bool GridIdIn(UINT id, UINT first) { return id >= first && id <= first + CMySetPrinterCtl::kIdRange; }

// The text trimmed of blanks and tabs.
CString GridTrimmed(CString text) {
  text.TrimLeft(" \t");
  text.TrimRight(" \t");
  return text;
}

}  // namespace

CMySetPrinterCtl::CMySetPrinterCtl() { m_hWhiteBrush = CreateSolidBrush(RGB(255, 255, 255)); }

CMySetPrinterCtl::~CMySetPrinterCtl() {
  // The child controls go first, then the font they were given, then the list view window itself.
  DeleteAllRows();
  if (m_hFont) DeleteObject(m_hFont);
  if (m_hWhiteBrush) DeleteObject(m_hWhiteBrush);
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

void CMySetPrinterCtl::DeleteAllRows() {
  // Destroys each control's window and then clears the vector, which frees the objects; the five
  // vectors are indexed by row in parallel, so they are emptied together.
  auto destroy = [](auto& list) {
    for (auto& control : list) {
      if (control && control->IsWindow()) control->DestroyWindow();
    }
    list.clear();
  };
  destroy(m_NameEdits);
  destroy(m_PortLists);
  destroy(m_DefaultRadios);
  destroy(m_ShareChecks);
  destroy(m_ShareEdits);
  if (IsWindow()) DeleteAllItems();
}

bool CMySetPrinterCtl::Init(bool rightToLeft) {
  // The buffer is zeroed before enumeration, so with no printer object the list reads as empty
  // (count 0, first byte NUL).
  m_PortNames.assign(kGridPortNamesSize, '\0');
  m_nPortCount = 0;
  if (CMyPrinter* printers = GetMyPrinter()) printers->EnumPortNames(m_PortNames.data(), &m_nPortCount);
  if (!m_ImageList.GetSafeHandle()) {
    m_ImageList.Create(18, 18, ILC_COLOR4 | ILC_MASK, 1, 1);
    CBitmap bitmap;
    if (LoadSkinBitmap(bitmap, "IDB_PRINTER", GetExtDll().m_hResource)) {
      m_bIconLoaded = m_ImageList.Add(bitmap, GetSysColor(COLOR_HIGHLIGHT)) >= 0;
    }
  }
  if (m_bIconLoaded) SetImageList(m_ImageList.GetSafeHandle(), LVSIL_SMALL);
  if (!m_hFont) {
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    font.lfWeight = 400;
    m_hFont = CreateFontIndirectW(&font);
  }
  m_bRightToLeft = rightToLeft;
  return true;
}

bool CMySetPrinterCtl::SetColumns(const char* name, const char* port, const char* def, const char* share, bool update) {
  RECT client{};
  GetClientRect(&client);
  int width = client.right - client.left;
  const char* titles[4] = {name, port, def, share};
  // Widths come from the client width; e.g. 400 pixels gives 100, 100, 50 and 100, which leaves an
  // eighth unassigned.
  int widths[4] = {width / 4, width / 4, width / 8, width / 4};
  for (int c = 0; c < 4; ++c) {
    if (!update) {
      InsertColumn(c, titles[c] ? titles[c] : "", kGridCentred, widths[c]);
      continue;
    }
    // Existing columns are changed through the wide-character message, so the ANSI titles are
    // converted to UTF-16 first; a null title becomes empty.
    std::u16string text = platform::AnsiToUtf16(titles[c] ? titles[c] : "");
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
    column.fmt = kGridCentred;
    column.cx = widths[c];
    column.pszText = text.data();
    SendMessage(LVM_SETCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&column));
  }
  return true;
}

RECT CMySetPrinterCtl::CellRect(int row, int column) const {
  RECT r{};
  r.left = LVIR_BOUNDS;
  GetItemRect(row, &r, LVIR_BOUNDS);
  int x = r.left;
  // The left edge is the row's left plus the widths of all earlier columns; e.g. widths 100, 100
  // and 50 put column 3 at left + 250. Top and bottom are the row's.
  for (int c = 0; c < column; ++c) x += int(SendMessage(LVM_GETCOLUMNWIDTH, WPARAM(c)));
  int width = int(SendMessage(LVM_GETCOLUMNWIDTH, WPARAM(column)));
  return RECT{x, r.top, x + width, r.bottom};
}

std::vector<CString> CMySetPrinterCtl::PortNameList() const {
  std::vector<CString> names;
  size_t at = 0;
  // The walk stops after m_nPortCount names, at the buffer's end, or at an empty name (a double
  // NUL). Example: "COM1\0LPT1\0\0" with count 2 yields two names, the second starting at offset
  // 5.
  for (int i = 0; i < m_nPortCount && at < m_PortNames.size() && m_PortNames[at]; ++i) {
    size_t length = strnlen(m_PortNames.data() + at, m_PortNames.size() - at);
    names.emplace_back(std::string(m_PortNames.data() + at, length));
    at += length + 1;
  }
  return names;
}

void CMySetPrinterCtl::AddPortName(const char* port) {
  if (!port || !*port) return;
  std::vector<CString> names = PortNameList();
  for (const CString& name : names) {
    if (name.CompareNoCase(port)) return;
  }
  // The new name is written right after the existing ones, and used counts each name plus its NUL;
  // e.g. "COM1" and "LPT1" give 10, so adding "FILE:" needs 10 + 5 + 2 = 17 bytes.
  size_t used = 0;
  for (const CString& name : names) used += name.size() + 1;
  size_t length = std::strlen(port);
  // The list keeps its final terminator within its 16384 characters.
  if (used + length + 2 > m_PortNames.size()) return;
  std::memcpy(m_PortNames.data() + used, port, length + 1);
  m_PortNames[used + length + 1] = '\0';
  ++m_nPortCount;
}

bool CMySetPrinterCtl::AddRow(const PRINTER_SETTING& setting) {
  // The item itself carries only the printer icon. All visible text lives in the controls created
  // below, and each is pushed onto its vector so that its index equals the row.
  int row = InsertItem(GetItemCount(), "", m_bIconLoaded ? 0 : -1);
  if (row < 0) return false;
  const DWORD exStyle = m_bRightToLeft ? WS_EX_RIGHT : 0;
  bool win9x = GridIsWin9x();
  UINT r = UINT(row);
  RECT cell = CellRect(row, COLUMN_NAME);
  int height = cell.bottom - cell.top;
  // Name edit.
  if (m_nIconWidth == 0) {
    // The width is measured only once, from row 0, which exists by now because a row was just
    // inserted.
    RECT icon{};
    icon.left = LVIR_ICON;
    GetItemRect(0, &icon, LVIR_ICON);
    m_nIconWidth = icon.right - icon.left;
  }
  RECT port = CellRect(row, COLUMN_PORT);
  RECT item{};
  item.left = LVIR_BOUNDS;
  GetItemRect(row, &item, LVIR_BOUNDS);
  // The name edit starts 1.2 icon widths right of the row and 15% of the row height down, and ends
  // at the port column; e.g. an 18-pixel icon and a 20-pixel row give left + 21 and top + 3.
  int nameLeft = item.left + int(1.2 * m_nIconWidth);
  int nameTop = cell.top + int(0.15 * height);
  auto name = std::make_unique<CEdit>();
  name->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{nameLeft, nameTop, port.left, nameTop + height}, this,
               kNameEditId + r);
  if (exStyle) name->ModifyStyleEx(0, exStyle);
  name->SetFont(m_hFont);
  name->SetWindowText(setting.szPrinterName);
  name->SendMessage(EM_LIMITTEXT, win9x ? 31 : 220);
  {
    // The name column only ever grows, to the text width plus 1.5 icon widths; e.g. 120 pixels of
    // text with an 18-pixel icon asks for 147.
    HDC dc = GetDC();
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    std::u16string text = platform::AnsiToUtf16(setting.szPrinterName);
    RECT measure{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), -1, &measure, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(dc);
    int wanted = (measure.right - measure.left) + int(1.5 * m_nIconWidth);
    if (int(SendMessage(LVM_GETCOLUMNWIDTH, COLUMN_NAME)) < wanted) {
      SendMessage(LVM_SETCOLUMNWIDTH, COLUMN_NAME, MAKELPARAM(wanted, 0));
    }
  }
  m_NameEdits.push_back(std::move(name));
  // Port list.
  AddPortName(setting.szPortName);
  // The row's port was just added to the shared buffer, so it is offered even when enumeration
  // missed it. Earlier rows' lists are not refilled.
  std::vector<CString> ports = PortNameList();
  // The cell is recomputed because widening the name column moves the port cell.
  port = CellRect(row, COLUMN_PORT);
  // The drop-down shows at most seven rows; e.g. 12 ports and a 20-pixel row give 140 pixels below
  // the cell.
  m_nPortListHeight = height * std::min<int>(int(ports.size()), 7);
  auto list = std::make_unique<CComboBox>();
  list->Create(0x50210143, RECT{port.left, port.top, port.right, port.bottom + m_nPortListHeight}, this, kPortListId);
  if (exStyle) list->ModifyStyleEx(0, exStyle);
  list->SetFont(m_hFont);
  for (const CString& p : ports) list->AddString(p.c_str());
  std::u16string wanted = platform::AnsiToUtf16(setting.szPortName);
  // Index -1 searches the whole list for an exact match, and a port that is not found selects the
  // first entry.
  int found = int(list->SendMessage(CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(wanted.c_str())));
  list->SetCurSel(found >= 0 ? found : 0);
  list->SendMessage(kGridComboHorizontalExtent, WPARAM(m_nPortListHeight));
  m_PortLists.push_back(std::move(list));
  // Default radio.
  RECT def = CellRect(row, COLUMN_DEFAULT);
  // This is the left edge of a square, one row height wide, centred in the default cell; e.g. a
  // cell from 200 to 250 with a height of 20 gives 215.
  int centre = def.left + (def.right - def.left) / 2 - height / 2;
  auto radio = std::make_unique<CButton>();
  radio->Create("", row == 0 ? 0x50030009 : 0x50010009, RECT{centre, def.top, centre + height, def.bottom}, this,
                kDefaultRadioId + r);
  if (exStyle) radio->ModifyStyleEx(0, exStyle);
  radio->SetFont(m_hFont);
  m_DefaultRadios.push_back(std::move(radio));
  // Row 0 always starts checked, and any later default row takes the check from all the others, so
  // exactly one radio is checked and the last default row wins.
  if (setting.bDefault || row == 0) {
    for (auto& other : m_DefaultRadios) other->SetCheck(BST_UNCHECKED);
    m_DefaultRadios.back()->SetCheck(BST_CHECKED);
  } else {
    m_DefaultRadios.back()->SetCheck(BST_UNCHECKED);
  }
  // Share check box and share name.
  RECT share = CellRect(row, COLUMN_SHARE);
  auto check = std::make_unique<CButton>();
  DWORD checkStyle = *setting.szShareName ? 0x50010003 : 0x58000003;
  check->Create("", checkStyle, RECT{share.left + height, share.top, share.left + 2 * height, share.bottom}, this,
                kShareCheckId + r);
  if (exStyle) check->ModifyStyleEx(0, exStyle);
  check->SetFont(m_hFont);
  check->SetCheck(BST_UNCHECKED);
  // The check box spans share.left + height to share.left + 2 × height, and the share edit starts
  // just past it, 15% of the row height down.
  int editLeft = share.left + int(2.15 * height), editTop = share.top + int(0.15 * height);
  auto edit = std::make_unique<CEdit>();
  edit->Create(0x58010088, RECT{editLeft, editTop, share.right, editTop + height}, this, kShareEditId + r);
  if (exStyle) edit->ModifyStyleEx(0, exStyle);
  edit->SetFont(m_hFont);
  edit->SetWindowText(setting.szShareName);
  // Share names are limited to 8 characters, and ReadRow also cuts them to 8.
  edit->SendMessage(EM_LIMITTEXT, 8);
  if (win9x) {
    check->EnableWindow(FALSE);
    edit->EnableWindow(FALSE);
  }
  m_ShareChecks.push_back(std::move(check));
  m_ShareEdits.push_back(std::move(edit));
  SendMessage(LVM_SETCOLUMNWIDTH, COLUMN_DEFAULT, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
  return true;
}

void CMySetPrinterCtl::PlaceCellControls() {
  const UINT flags = SWP_SHOWWINDOW | SWP_NOREDRAW | SWP_NOZORDER;
  // A control whose cell is too narrow is hidden. Otherwise it is moved without redrawing and then
  // invalidated, so it repaints once in its new place.
  auto place = [&](CWnd& control, bool shown, int x, int y, int cx, int cy) {
    if (!shown) {
      control.ShowWindow(SW_HIDE);
      return;
    }
    control.SetWindowPos(static_cast<const CWnd*>(nullptr), x, y, cx, cy, flags);
    control.Invalidate();
  };
  for (int row = 0; row < GetRowCount(); ++row) {
    size_t r = size_t(row);
    RECT name = CellRect(row, COLUMN_NAME), port = CellRect(row, COLUMN_PORT), def = CellRect(row, COLUMN_DEFAULT),
         share = CellRect(row, COLUMN_SHARE);
    int height = name.bottom - name.top;
    RECT item{};
    item.left = LVIR_BOUNDS;
    GetItemRect(row, &item, LVIR_BOUNDS);
    int nameLeft = item.left + int(1.2 * m_nIconWidth), nameTop = name.top + int(0.15 * height);
    int nameWidth = port.left - nameLeft;
    // The name edit needs more than two icon widths; the other controls need a cell wider than the
    // row height.
    place(*m_NameEdits[r], nameWidth > 2 * m_nIconWidth, nameLeft, nameTop, nameWidth, height);
    place(*m_PortLists[r], port.right - port.left > height, port.left, port.top, port.right - port.left, height);
    bool wide = def.right - def.left > height;
    // Custom draw skips the default painting of this cell, so the cell is filled here with the
    // DC's current brush before the radio is placed.
    if (wide) {
      HDC dc = GetDC();
      FillRect(dc, &def, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
      ReleaseDC(dc);
    }
    place(*m_DefaultRadios[r], wide, def.left + (def.right - def.left) / 2 - height / 2, def.top, height, height);
    bool shareWide = share.right - share.left > height;
    place(*m_ShareChecks[r], shareWide, share.left + height, share.top, height, height);
    int editLeft = share.left + 2 * height + int(0.15 * height);
    place(*m_ShareEdits[r], shareWide, editLeft, share.top + int(0.15 * height), share.right - editLeft, height);
  }
}

void CMySetPrinterCtl::OnCustomDraw(NMHDR* hdr, LRESULT* result) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
  *result = CDRF_DODEFAULT;
  DWORD stage = cd->nmcd.dwDrawStage;
  // Item and sub-item notifications are requested. When the default column's sub-item is drawn,
  // every row's controls are repositioned, so they follow scrolling and column resizing.
  if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) {
    *result = CDRF_NOTIFYSUBITEMDRAW;
  } else if (stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && cd->iSubItem == COLUMN_DEFAULT) {
    PlaceCellControls();
    *result = CDRF_SKIPDEFAULT;
  }
}

HBRUSH CMySetPrinterCtl::OnCtlColor(HDC dc, CWnd* control, UINT) {
  UINT id = control ? UINT(control->GetDlgCtrlID()) : 0;
  // Radios and share check boxes draw transparently on white, and share edits also get a white
  // text background. Other ids, such as the port lists' 0xFFFF, get default handling.
  if (GridIdIn(id, kDefaultRadioId) || GridIdIn(id, kShareCheckId)) {
    SetBkMode(dc, TRANSPARENT);
    return m_hWhiteBrush;
  }
  if (GridIdIn(id, kShareEditId)) {
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, RGB(255, 255, 255));
    return m_hWhiteBrush;
  }
  return reinterpret_cast<HBRUSH>(Default());
}

void CMySetPrinterCtl::FilterEdit(CEdit& edit, const char* forbidden, const char* warningKey) {
  CString text = edit.GetWindowText();
  if (text.find_first_of(forbidden) == std::string::npos) return;
  CString cleaned;
  for (char c : text) {
    if (!std::strchr(forbidden, c)) cleaned += c;
  }
  // Putting the text back raises another change; the warning shows once.
  m_bFiltering = true;
  edit.SetWindowText(cleaned.c_str());
  m_bFiltering = false;
  // The caret goes to the end; e.g. "a,b\c" filtered by ",/\\" becomes "abc" with the caret at 3.
  edit.SendMessage(EM_SETSEL, WPARAM(cleaned.size()), LPARAM(cleaned.size()));
  CString warning;
  // The warning text is read from the configure profile under the skin's section. With no skin the
  // text stays empty, but the box still shows.
  if (m_pSkin) GetConfigureProfile().GetString(m_pSkin->GetSectionName().c_str(), warningKey, warning);
  SetupMessageBox(m_hWnd, warning.c_str(), GetProgramInfo().GetProgramName().c_str(), MB_ICONWARNING);
  edit.SetFocus();
}

BOOL CMySetPrinterCtl::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  // A checked share box enables its row's share edit, gives it a border and selects all its text;
  // an unchecked box disables the edit and removes the border. Indices are checked because the id
  // range covers 33 rows.
  if (GridIdIn(id, kShareCheckId)) {
    size_t r = id - kShareCheckId;
    if (r < m_ShareChecks.size()) {
      bool checked = m_ShareChecks[r]->GetCheck() == BST_CHECKED;
      CEdit& edit = *m_ShareEdits[r];
      edit.EnableWindow(checked);
      edit.SetFocus();
      if (checked) {
        edit.ModifyStyle(0, WS_BORDER, SWP_FRAMECHANGED);
        edit.SendMessage(EM_SETSEL, 0, -1);
        edit.SendMessage(EM_SCROLLCARET);
      } else {
        edit.ModifyStyle(WS_BORDER, 0, SWP_FRAMECHANGED);
      }
    }
  } else if (!m_bFiltering && GridIdIn(id, kShareEditId)) {
    // Any command from a name or share edit runs the filter, and m_bFiltering keeps the filter's
    // own SetWindowText from running it again.
    size_t r = id - kShareEditId;
    if (r < m_ShareEdits.size()) FilterEdit(*m_ShareEdits[r], ",/\\", "STR_WARNING_SHARE_NAME");
  } else if (!m_bFiltering && GridIdIn(id, kNameEditId)) {
    size_t r = id - kNameEditId;
    if (r < m_NameEdits.size()) FilterEdit(*m_NameEdits[r], "!,\\", "STR_WARNING_PRINTER_NAME");
  }
  return CListCtrl::OnCommand(wParam, lParam);
}

bool CMySetPrinterCtl::ReadRow(int row, const char* oldName, PRINTER_SETTING* out) {
  if (!out) return false;
  // The output is cleared first, so a false answer leaves it empty.
  ClearPrinterSetting(out);
  if (row < 0 || row >= GetRowCount()) return false;
  size_t r = size_t(row);
  // Every row's name is compared with every later one, so one repeated name makes every row fail.
  std::vector<CString> names;
  for (auto& edit : m_NameEdits) names.push_back(edit->GetWindowText());
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t j = i + 1; j < names.size(); ++j) {
      if (names[i].CompareNoCase(names[j])) return false;
    }
  }
  // A name that another printer of this computer carries is accepted only as the row's old name.
  const CString& name = names[r];
  CMyPrinter* printers = GetMyPrinter();
  bool taken = false;
  {
    std::u16string wide = platform::AnsiToUtf16(name.c_str());
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // A name counts as taken when a printer of that name opens with full access; an empty name is
    // never taken.
    if (!name.IsEmpty() && OpenPrinterW(const_cast<LPWSTR>(wide.c_str()), &handle, &access)) {
      ClosePrinter(handle);
      taken = true;
    }
  }
  if (taken && !(oldName && name.CompareNoCase(oldName))) return false;
  (void)printers;
  // The checks above use the untrimmed name; only the stored copy is trimmed of blanks and tabs.
  CopyBounded(out->szPrinterName, kPrinterText, GridTrimmed(name).c_str());
  int selected = m_PortLists[r]->GetCurSel();
  // The port is stored only when an entry is selected and its text is not empty.
  if (selected >= 0) {
    CString port = m_PortLists[r]->GetLBText(selected);
    if (!port.IsEmpty()) CopyBounded(out->szPortName, kPrinterText, port.c_str());
  }
  out->bDefault = m_DefaultRadios[r]->GetCheck() == BST_CHECKED;
  out->bShare = m_ShareChecks[r]->GetCheck() == BST_CHECKED;
  if (out->bShare) {
    CString share = GridTrimmed(m_ShareEdits[r]->GetWindowText().Left(8));
    if (!share.IsEmpty()) {
      // An 8-character name keeps 7 for its base; e.g. "PRINTERS" gives "PRINTER1".
      CString base = share.GetLength() == 8 ? share.Left(7) : share;
      int counter = 1;
      // Each clash that CompareNoCase reports with an earlier row's share name renames this one to
      // the base plus the next counter and shows it in the edit. The scan then restarts at row 0,
      // so the new name is checked against every earlier row too.
      for (size_t earlier = 0; earlier < r;) {
        CString other = GridTrimmed(m_ShareEdits[earlier]->GetWindowText().Left(8));
        if (!other.IsEmpty() && other.CompareNoCase(share)) {
          share = FormatAnsi("%s%d", base.c_str(), counter++);
          m_ShareEdits[r]->SetWindowText(share.c_str());
          earlier = 0;
          continue;
        }
        ++earlier;
      }
      CopyBounded(out->szShareName, kPrinterText, share.c_str());
    }
  }
  return true;
}

bool CMySetPrinterCtl::ShareAll() {
  for (auto& check : m_ShareChecks) {
    check->SetCheck(BST_CHECKED);
    check->EnableWindow(FALSE);
  }
  // The loop runs backwards, so the last SetFocus lands on row 0's edit, with its whole text
  // selected and scrolled into view.
  for (size_t i = m_ShareEdits.size(); i-- > 0;) {
    CEdit& edit = *m_ShareEdits[i];
    edit.EnableWindow(TRUE);
    edit.SetFocus();
    edit.SendMessage(EM_SETSEL, 0, -1);
    edit.SendMessage(EM_SCROLLCARET);
  }
  return true;
}

bool CMySetPrinterCtl::UnshareAll() {
  // The check boxes become cleared and usable again; the share edits keep their text but are
  // disabled.
  for (auto& check : m_ShareChecks) {
    check->SetCheck(BST_UNCHECKED);
    check->EnableWindow(TRUE);
  }
  for (auto& edit : m_ShareEdits) edit->EnableWindow(FALSE);
  return true;
}
