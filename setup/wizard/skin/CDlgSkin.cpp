// CDlgSkin: dialog sections, object kinds, placement and shapes.
#include "CDlgSkin.h"

#include <algorithm>
#include <cstring>

#include "AnsiText.h"
#include "CAPIFunction.h"
#include "CInstallEnv.h"
#include "CWnd.h"
#include "ObjectKindLists.h"
#include "SkinBitmaps.h"

namespace {
// Stays null until SetDestDirFactory is called; while it is, DEST_DIR. objects are dropped.
DestDirFactory g_destDirFactory = nullptr;
}

void SetDestDirFactory(DestDirFactory factory) { g_destDirFactory = factory; }

// Finds the first table entry whose text occurs anywhere in the value, by a case-sensitive search.
// For example "OBJ.BUTTON.Next" gives OBJECT_BUTTON, and a value holding both "STATIC." and
// "BUTTON." gives OBJECT_STATIC, since STATIC comes first in the table.
ObjectKind GetObjectKind(const char* value) {
  static const struct {
    const char* text;
    ObjectKind kind;
  } kKinds[] = {{"LINK.", OBJECT_LINK},         {"STATIC.", OBJECT_STATIC},      {"BITMAP.", OBJECT_BITMAP},
                {"BUTTON.", OBJECT_BUTTON},     {"LANG.", OBJECT_LANG},          {"EDIT.", OBJECT_EDIT},
                {"DEST_DIR.", OBJECT_DEST_DIR}, {"AVI.", OBJECT_AVI},            {"RESULTLIST.", OBJECT_RESULTLIST},
                {"LINE.", OBJECT_LINE},         {"RECTANGLE.", OBJECT_RECTANGLE}, {"EDGE.", OBJECT_EDGE},
                {"GROUP_BOX.", OBJECT_GROUP_BOX}, {"GRADIENTRECT.", OBJECT_GRADIENT}};
  // A null value is treated like an unknown kind.
  if (!value) return OBJECT_NONE;
  for (auto& k : kKinds)
    if (std::strstr(value, k.text)) return k.kind;
  return OBJECT_NONE;
}

CDlgSkin::CDlgSkin()
    : m_pLinkList(std::make_unique<CLinkObjectList>()),
      m_pStaticList(std::make_unique<CStaticObjectList>()),
      m_pButtonList(std::make_unique<CButtonObjectList>()),
      m_pBitmapList(std::make_unique<CBitmapObjectList>()),
      m_pLangList(std::make_unique<CLangObjectList>()),
      m_pEditList(std::make_unique<CEditObjectList>()),
      m_pAviList(std::make_unique<CAviObjectList>()),
      m_pResultList(std::make_unique<CResultObjectList>()) {}

CDlgSkin::~CDlgSkin() { Clear(); }

// Every list except the destination object and the shapes, in a fixed order used by SetConfig,
// Clear and ToggleShow.
std::vector<CObjectList*> CDlgSkin::Lists() const {
  return {m_pLinkList.get(), m_pStaticList.get(), m_pButtonList.get(), m_pBitmapList.get(),
          m_pLangList.get(), m_pEditList.get(),   m_pAviList.get(),    m_pResultList.get()};
}

// The lookup takes the dialog's own section first, then its single BASE_ON section, then
// DLG_COMMON when asked. Only one base level is followed here.
bool CDlgSkin::FindString(const char* key, CString& out, bool withCommon) const {
  CInstallProfile& profile = GetConfigureProfile();
  if (profile.GetString(m_cstrSection.c_str(), key, out)) return true;
  if (!m_cstrBaseSection.IsEmpty() && profile.GetString(m_cstrBaseSection.c_str(), key, out)) return true;
  return withCommon && profile.GetString("DLG_COMMON", key, out);
}

// Reports in `level` where the rectangle came from: 0 for the own section, 1 for the base and 2
// for DLG_COMMON; `level` must not be null.
bool CDlgSkin::FindRect(const char* key, RECT& out, int* level) const {
  CInstallProfile& profile = GetConfigureProfile();
  const char* order[] = {m_cstrSection.c_str(), m_cstrBaseSection.IsEmpty() ? nullptr : m_cstrBaseSection.c_str(),
                         "DLG_COMMON"};
  for (int i = 0; i < 3; ++i) {
    if (!order[i]) continue;
    RECT r;
    if (profile.GetRect(order[i], key, &r)) {
      out = r;
      *level = i;
      return true;
    }
  }
  return false;
}

bool CDlgSkin::SetConfig(CWnd* owner, const char* section, bool windowKind) {
  // A null owner or an empty section keeps the one from an earlier call, so the skin can be
  // re-read with the same owner and section.
  if (owner) m_pOwner = owner;
  if (section && *section) m_cstrSection = section;
  m_bWindowKind = windowKind;
  if (!m_pOwner) return false;
  CInstallProfile& profile = GetConfigureProfile();
  // Cleared before the read, so a base from an earlier section does not linger when the new
  // section has no BASE_ON.
  m_cstrBaseSection.clear();
  profile.GetString(m_cstrSection.c_str(), "BASE_ON", m_cstrBaseSection);
  for (CObjectList* list : Lists()) list->SetOwner(m_pOwner);

  if (!FindString("CAPTION", m_cstrCaption, true)) m_cstrCaption = GetProgramInfo().m_cstrProgramName;
  if (!FindString("BACK_BMP", m_cstrBackBitmap, true)) m_cstrBackBitmap.clear();
  CString text;
  // Stretching needs a value that converts to nonzero; a missing key means no stretching.
  m_bStretch = FindString("STRETCH_BACK_BMP", text, true) && CProfile::StringToDword(text.c_str()) != 0;
  int level = -1;
  RECT r;
  if (FindRect("DLG_RECT", r, &level)) {
    m_rcDlg = r;
    // For example, a DLG_RECT found only in DLG_COMMON gives level 2, so the rectangle serves as a
    // size and not as a given position.
    m_bRectGiven = level < 2;  // from DLG_COMMON it is only a size
  } else {
    m_rcDlg = RECT{0, 0, 0, 0};
    m_bRectGiven = false;
  }
  // Taken before PlaceWindow can size the dialog from the background picture, so it stays 0 when
  // no DLG_RECT exists.
  m_nDlgWidth = m_rcDlg.right - m_rcDlg.left;
  m_nPosType = 0;
  if (FindString("DLG_POS_TYPE", text, true)) {
    std::string upper = ToUpperAnsi(text);
    // The value is compared in upper case: FREE gives 1, FULL_SCREEN gives 2, and anything else
    // gives 0, the centred placement.
    m_nPosType = upper == "FREE" ? 1 : upper == "FULL_SCREEN" ? 2 : 0;
  }
  DWORD block = 0;
  // BLOCK_CANCEL is read only from the own section, not from the base or DLG_COMMON.
  m_bBlockCancel = profile.GetDword(m_cstrSection.c_str(), "BLOCK_CANCEL", &block) && block != 0;
  CreateObjects();
  return true;
}

bool CDlgSkin::CreateObjects() {
  CString text;
  // OBJ_n entries come from the own or base section only; DLG_COMMON never adds objects. Without
  // NUM_OF_OBJ no objects are built and the method returns false.
  if (!FindString("NUM_OF_OBJ", text, false)) return false;
  // The count comes from the media: at most kMaxObjects entries are looked at.
  int count = int(std::min<DWORD>(CProfile::StringToDword(text.c_str()), kMaxObjects));
  for (int n = 0; n < count; ++n) {
    std::string key = "OBJ_" + std::to_string(n);
    CString name;
    // A missing OBJ_n is skipped, so the numbering may have gaps.
    if (!FindString(key.c_str(), name, false)) continue;
    switch (GetObjectKind(name.c_str())) {
      case OBJECT_LINK: m_pLinkList->Add(name.c_str()); break;
      case OBJECT_STATIC: m_pStaticList->Add(name.c_str()); break;
      case OBJECT_BITMAP: m_pBitmapList->Add(name.c_str()); break;
      case OBJECT_BUTTON: m_pButtonList->Add(name.c_str()); break;
      case OBJECT_LANG: m_pLangList->Add(name.c_str()); break;
      case OBJECT_EDIT: m_pEditList->Add(name.c_str()); break;
      case OBJECT_AVI: m_pAviList->Add(name.c_str()); break;
      case OBJECT_RESULTLIST: m_pResultList->Add(name.c_str()); break;
      case OBJECT_DEST_DIR:
        if (g_destDirFactory) {
          auto made = g_destDirFactory(m_pOwner, name.c_str());
          // When the factory returns null, any earlier destination object stays.
          if (made) m_pDestDir = std::move(made);  // a later one replaces the earlier
        }
        break;
      case OBJECT_LINE: AddShape(SHAPE_LINE, name.c_str()); break;
      case OBJECT_RECTANGLE: AddShape(SHAPE_RECTANGLE, name.c_str()); break;
      case OBJECT_EDGE: AddShape(SHAPE_EDGE, name.c_str()); break;
      case OBJECT_GROUP_BOX: AddShape(SHAPE_GROUP_BOX, name.c_str()); break;
      case OBJECT_GRADIENT: AddShape(SHAPE_GRADIENT, name.c_str()); break;
      case OBJECT_NONE: break;
    }
  }
  return true;
}

// Keys missing from the shape's section keep SHAPE_INFO's defaults, such as a line width of 1 and
// a blue-to-white gradient.
void CDlgSkin::AddShape(WORD kind, const char* section) {
  CInstallProfile& profile = GetConfigureProfile();
  SHAPE_INFO shape;
  shape.wKind = kind;
  profile.GetPoint(section, "POSITION", &shape.ptPos);
  profile.GetSize(section, "SIZE", &shape.size);
  DWORD width = 0;
  if (profile.GetDword(section, "LINE_WIDTH", &width)) shape.nLineWidth = int(width);
  profile.GetDwordList(section, "COLOR", &shape.crColor);
  profile.GetDwordList(section, "START_COLOR", &shape.crStartColor);
  profile.GetDwordList(section, "END_COLOR", &shape.crEndColor);
  if (kind == SHAPE_GROUP_BOX) {
    CString title;
    if (profile.GetString(section, "NAME", title)) {
      // The title is cut to fit the 260-byte field, and BACK_COLOR is read only for a group box
      // that has a NAME.
      CopyBounded(shape.szTitle, sizeof shape.szTitle, title);
      shape.bBackColorGiven = profile.GetDwordList(section, "BACK_COLOR", &shape.crBackColor);
    }
  }
  m_Shapes.push_back(shape);
}

bool CDlgSkin::CreateWindows(bool show, bool mirror) {
  if (!m_pOwner || !m_pOwner->IsWindow()) return false;
  // This creation order differs from the order of Lists(); bitmaps and animations are made before
  // the text and button controls.
  for (CObjectList* list : {m_pBitmapList.get(), m_pAviList.get(), m_pLangList.get(), m_pEditList.get(),
                            m_pLinkList.get(), m_pStaticList.get(), m_pButtonList.get(), m_pResultList.get()})
    list->Create();
  if (m_pDestDir) m_pDestDir->CreateDestWindow(m_pOwner);
  PlaceWindow(show, mirror);
  return true;
}

void CDlgSkin::PlaceWindow(bool show, bool mirror) {
  RECT window, client;
  m_pOwner->GetWindowRect(&window);
  m_pOwner->GetClientRect(&client);
  // The frame is what the window adds around its client area, in each dimension.
  int frameWidth = (window.right - window.left) - (client.right - client.left);
  int frameHeight = (window.bottom - window.top) - (client.bottom - client.top);
  // Only when neither width nor height is positive is the size taken from the background picture
  // plus the frame. A failed picture load leaves the rectangle empty.
  if (m_rcDlg.right - m_rcDlg.left <= 0 && m_rcDlg.bottom - m_rcDlg.top <= 0) {
    CBitmap back;
    if (LoadSkinBitmap(back, m_cstrBackBitmap.c_str(), GetExtDll().m_hResource)) {
      BITMAP info{};
      back.GetBitmap(&info);
      m_rcDlg = RECT{0, 0, info.bmWidth + frameWidth, info.bmHeight + frameHeight};
    }
  }
  int width = m_rcDlg.right - m_rcDlg.left, height = m_rcDlg.bottom - m_rcDlg.top;
  HWND top = HWND_TOP;
  // The window is centred when it is being shown, or when the skin is not a window kind and uses
  // placement 0. For example, a window 640 wide on a 1920-wide screen gets x = (1920 - 640) / 2 =
  // 640.
  if (show || (!m_bWindowKind && m_nPosType == 0)) {
    int w = width + frameWidth, h = height + frameHeight;
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    if (mirror && GetOptionInfo().m_bRightAlign) x = -x;
    int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    m_pOwner->SetWindowPos(top, x, y, w, h, show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  } else if (m_nPosType == 2) {
    // FULL_SCREEN covers the whole primary screen and leaves the window hidden.
    m_pOwner->SetWindowPos(top, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), SWP_HIDEWINDOW);
  } else {
    // FREE, or a window kind with placement 0 that is not being shown, keeps its position and only
    // takes the rectangle's size, still hidden.
    m_pOwner->SetWindowPos(top, 0, 0, width, height, SWP_NOMOVE | SWP_HIDEWINDOW);
  }
}

bool CDlgSkin::Draw(HDC dc) {
  for (const SHAPE_INFO& s : m_Shapes) {
    // Each shape's rectangle runs from POSITION over SIZE.
    RECT r{s.ptPos.x, s.ptPos.y, s.ptPos.x + s.size.cx, s.ptPos.y + s.size.cy};
    switch (s.wKind) {
      case SHAPE_LINE: {
        // A line is a filled rectangle in COLOR, so its SIZE sets its thickness.
        HBRUSH brush = CreateSolidBrush(s.crColor);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        break;
      }
      case SHAPE_RECTANGLE: {
        HPEN pen = CreatePen(PS_SOLID, s.nLineWidth, s.crColor);
        // The pen is deselected before it is deleted, since a pen still selected into the device
        // context must not be deleted.
        HGDIOBJ old = SelectObject(dc, pen);
        const POINT corners[][2] = {{{r.left, r.top}, {r.left, r.bottom}},
                                    {{r.left, r.bottom}, {r.right, r.bottom}},
                                    {{r.right, r.bottom}, {r.right, r.top}},
                                    {{r.right, r.top}, {r.left, r.top}}};
        for (auto& side : corners) {
          MoveToEx(dc, side[0].x, side[0].y, nullptr);
          LineTo(dc, side[1].x, side[1].y);
        }
        SelectObject(dc, old);
        DeleteObject(pen);
        break;
      }
      // An edge is only the etched top border of its rectangle.
      case SHAPE_EDGE: DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP); break;
      case SHAPE_GROUP_BOX: {
        DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
        // A box without a title draws only its border.
        if (!s.szTitle[0]) break;
        std::u16string title = AfxWide(s.szTitle);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        RECT measure{0, 0, 0, 0};
        // DT_CALCRECT measures the title without drawing it.
        DrawTextW(dc, title.c_str(), -1, &measure, DT_CALCRECT);
        int tw = measure.right - measure.left, th = measure.bottom - measure.top;
        RECT t{r.left + 8, r.top + 2 - th / 2, 0, 0};
        t.right = r.left + tw + 8;
        t.bottom = t.top + th;
        // The opaque background covers the etched edge behind the title, in BACK_COLOR or else the
        // button-face colour.
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, s.bBackColorGiven ? s.crBackColor : GetSysColor(COLOR_BTNFACE));
        DrawTextW(dc, title.c_str(), -1, &t, 0);
        SelectObject(dc, old);
        break;
      }
      case SHAPE_GRADIENT: {
        // Each 8-bit channel is shifted into the high byte of the 16-bit vertex colour, so 0xFF
        // becomes 0xFF00. The gradient runs from the start colour at the left to the end colour at
        // the right.
        TRIVERTEX v[2] = {{r.left, r.top, COLOR16(GetRValue(s.crStartColor) << 8), COLOR16(GetGValue(s.crStartColor) << 8),
                           COLOR16(GetBValue(s.crStartColor) << 8), 0},
                          {r.right, r.bottom, COLOR16(GetRValue(s.crEndColor) << 8), COLOR16(GetGValue(s.crEndColor) << 8),
                           COLOR16(GetBValue(s.crEndColor) << 8), 0}};
        GRADIENT_RECT mesh{0, 1};
        // When the gradient call reports failure, the rectangle is filled with the end colour
        // alone.
        if (!GetAPIFunction().GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H)) {
          HBRUSH brush = CreateSolidBrush(s.crEndColor);
          FillRect(dc, &r, brush);
          DeleteObject(brush);
        }
        break;
      }
    }
  }
  return true;
}

bool CDlgSkin::Clear() {
  // Used by the destructor as well; afterwards CreateObjects can fill the lists again.
  for (CObjectList* list : Lists()) list->Clear();
  m_pDestDir.reset();
  m_Shapes.clear();
  return true;
}

bool CDlgSkin::GetDlgRect(RECT* rect) const {
  // A null pointer is allowed; the result is true either way.
  if (rect) *rect = m_rcDlg;
  return true;
}

void CDlgSkin::SetDefaultFocus() {
  // The first default object wins, searching links, then buttons, then language boxes; no focus
  // changes when none has a window.
  CWnd* target = m_pLinkList->GetDefaultObject();
  if (!target) target = m_pButtonList->GetDefaultObject();
  if (!target) target = m_pLangList->GetDefaultObject();
  if (target && target->IsWindow()) target->SetFocus();
}

bool CDlgSkin::ToggleShow(const char* name) {
  // The name goes to every list, and the result is always true.
  for (CObjectList* list : Lists()) list->ToggleShow(name);
  return true;
}
