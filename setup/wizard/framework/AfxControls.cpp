// The wizard's control wrappers.
#include "AfxControls.h"

#include <vector>

namespace {
// Converts a filled wide buffer. The conversion reads up to the first null, so the unused zeros at
// the end of a fixed-size buffer are left out.
CString TextOf(const std::u16string& buffer) { return AfxNarrow(buffer.c_str()); }
}  // namespace

BOOL CStatic::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  // Each Create builds the control from its system window class name, with no extended style; the
  // style and id come from the caller.
  return CreateEx(0, u"Static", text, style, rect, parent, id);
}

BOOL CButton::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, u"Button", text, style, rect, parent, id);
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, u"Edit", nullptr, style, rect, parent, id);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, u"ComboBox", nullptr, style, rect, parent, id);
}

int CComboBox::AddString(const char* text) {
  // The wide copy lives until the end of the full expression, which covers the synchronous send.
  // The result is the new index, or a negative error code.
  return int(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(AfxWide(text).c_str())));
}

CString CComboBox::GetLBText(int index) const {
  LRESULT n = SendMessage(CB_GETLBTEXTLEN, WPARAM(index));
  // A bad index makes the length message answer CB_ERR. That gives an empty string instead of a
  // buffer sized from the error.
  if (n < 0) return CString();
  // One extra character holds the terminating null that the control writes.
  std::u16string buffer(size_t(n) + 1, u'\0');
  SendMessage(CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer.data()));
  return TextOf(buffer);
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, u"ListBox", nullptr, style, rect, parent, id);
}

int CListBox::AddString(const char* text) {
  return int(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(AfxWide(text).c_str())));
}

CString CListBox::GetText(int index) const {
  LRESULT n = SendMessage(LB_GETTEXTLEN, WPARAM(index));
  if (n < 0) return CString();
  std::u16string buffer(size_t(n) + 1, u'\0');
  SendMessage(LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer.data()));
  return TextOf(buffer);
}

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, WC_LISTVIEWW, nullptr, style, rect, parent, id);
}

int CListCtrl::InsertColumn(int column, const char* heading, int format, int width) {
  std::u16string text = AfxWide(heading);
  LVCOLUMNW c{};
  // A negative width leaves LVCF_WIDTH unset, so the column gets the control's default width and
  // not -1.
  c.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0);
  c.fmt = format;
  c.cx = width;
  // The text pointer points into the local `text`, which lives until after the send.
  c.pszText = text.data();
  return int(SendMessage(LVM_INSERTCOLUMNW, WPARAM(column), reinterpret_cast<LPARAM>(&c)));
}

int CListCtrl::InsertItem(int item, const char* text, int image) {
  std::u16string wide = AfxWide(text);
  LVITEMW it{};
  // A negative image leaves LVIF_IMAGE unset, so the row has no image.
  it.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
  it.iItem = item;
  it.pszText = wide.data();
  it.iImage = image;
  return int(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, const char* text) {
  std::u16string wide = AfxWide(text);
  LVITEMW it{};
  // LVM_SETITEMTEXT reads only iSubItem and pszText from the struct; the row goes in wParam.
  it.iSubItem = subItem;
  it.pszText = wide.data();
  return BOOL(SendMessage(LVM_SETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  // Texts longer than 1023 characters are cut to fit the 1024-character buffer.
  std::u16string buffer(1024, u'\0');
  LVITEMW it{};
  it.iSubItem = subItem;
  it.pszText = buffer.data();
  it.cchTextMax = int(buffer.size());
  SendMessage(LVM_GETITEMTEXTW, WPARAM(item), reinterpret_cast<LPARAM>(&it));
  return TextOf(buffer);
}

BOOL CListCtrl::SetItemImage(int item, int image) {
  LVITEMW it{};
  it.mask = LVIF_IMAGE;
  it.iItem = item;
  it.iImage = image;
  return BOOL(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
}

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const {
  // LVM_GETITEMRECT takes the part to measure (an LVIR_ value) in the rectangle's left field. It
  // then overwrites the whole rectangle with the result.
  rect->left = LONG(code);
  return BOOL(SendMessage(LVM_GETITEMRECT, WPARAM(item), reinterpret_cast<LPARAM>(rect)));
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEMW it{};
  // Only the bits named in `mask` change. An item of -1 applies the state to every item.
  it.stateMask = mask;
  it.state = state;
  return BOOL(SendMessage(LVM_SETITEMSTATE, WPARAM(item), reinterpret_cast<LPARAM>(&it)));
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, PROGRESS_CLASSW, nullptr, style, rect, parent, id);
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  PBRANGE range{0, 0};
  // With wParam TRUE the message fills both limits into `range`.
  SendMessage(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  lower = range.iLow;
  upper = range.iHigh;
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  // A tooltip is a popup that sizes and places itself, so an empty rectangle and id 0 are passed.
  // WS_POPUP is always added to the caller's style.
  return CreateEx(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, RECT{0, 0, 0, 0}, parent, 0);
}

namespace {
// TTF_IDISHWND makes uId the tool's window handle and hwnd its parent, so the tool is known by its
// handle. TTF_SUBCLASS lets the tooltip watch the tool's mouse messages itself. The caller keeps
// ownership of `text`, which must outlive the send.
TTTOOLINFOW ToolOf(CWnd* tool, std::u16string* text) {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = ::GetParent(tool->m_hWnd);
  ti.uId = reinterpret_cast<UINT_PTR>(tool->m_hWnd);
  ti.lpszText = text ? text->data() : nullptr;
  return ti;
}
}  // namespace

BOOL CToolTipCtrl::AddTool(CWnd* tool, const char* text) {
  // A null tool adds nothing and gives FALSE.
  if (!tool) return FALSE;
  std::u16string wide = AfxWide(text);
  TTTOOLINFOW ti = ToolOf(tool, &wide);
  return BOOL(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* tool) {
  if (!tool) return;
  std::u16string wide = AfxWide(text);
  TTTOOLINFOW ti = ToolOf(tool, &wide);
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

CString CToolTipCtrl::GetToolText(CWnd* tool) const {
  std::u16string buffer(1024, u'\0');
  TTTOOLINFOW ti = ToolOf(tool, &buffer);
  // wParam gives the buffer's size in characters.
  SendMessage(TTM_GETTEXTW, WPARAM(buffer.size()), reinterpret_cast<LPARAM>(&ti));
  return TextOf(buffer);
}

BOOL CAnimateCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, ANIMATE_CLASSW, nullptr, style, rect, parent, id);
}

BOOL CAnimateCtrl::Open(const char* file) {
  std::u16string wide = AfxWide(file);
  return BOOL(SendMessage(ACM_OPENW, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

BOOL CAnimateCtrl::Play(UINT from, UINT to, UINT repeat) {
  // The first and last frames are packed into the low and high words of lParam, and the repeat
  // count goes in wParam.
  return BOOL(SendMessage(ACM_PLAY, WPARAM(repeat), LPARAM(MAKELONG(WORD(from), WORD(to)))));
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  // Any existing list is destroyed first, so calling Create again replaces it.
  DeleteImageList();
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList != nullptr;
}

int CImageList::Add(HBITMAP bitmap, COLORREF mask) {
  // With no list or no bitmap nothing is added and -1 is returned.
  return m_hImageList && bitmap ? ImageList_AddMasked(m_hImageList, bitmap, mask) : -1;
}

BOOL CImageList::Draw(HDC dc, int image, POINT at, UINT style) const {
  return m_hImageList ? ImageList_Draw(m_hImageList, image, dc, at.x, at.y, style) : FALSE;
}

int CImageList::GetImageCount() const { return m_hImageList ? ImageList_GetImageCount(m_hImageList) : 0; }

BOOL CImageList::DeleteImageList() {
  // Gives FALSE when there is nothing to destroy. The handle is cleared so the destructor does not
  // destroy it a second time.
  if (!m_hImageList) return FALSE;
  ImageList_Destroy(m_hImageList);
  m_hImageList = nullptr;
  return TRUE;
}
