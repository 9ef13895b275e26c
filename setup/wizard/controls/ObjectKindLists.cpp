// The object lists of each control kind.
#include "ObjectKindLists.h"

#include "CInstallEnv.h"
#include "CInstallInfo.h"
#include "CMyBitmapStatic.h"
#include "CMyButton.h"
#include "CMyEdit.h"
#include "CMyLangCombo.h"
#include "CMyLink.h"
#include "CMyPrinterListBox.h"
#include "CMyStatic.h"

namespace {

// The one control id shared by all links, labels, text boxes and language boxes.
constexpr UINT kNoId = 0xFFFF;

// Both sides must be nonzero: 0 x 50 counts as no size.
bool HasSize(const CObjectInfo& o) { return o.m_Size.cx != 0 && o.m_Size.cy != 0; }

// The object's rectangle, or a 10 x 10 one at its place when it has no size (then sized later).
RECT PlaceOf(const CObjectInfo& o) {
  return HasSize(o) ? RECT{o.m_ptPos.x, o.m_ptPos.y, o.m_ptPos.x + o.m_Size.cx, o.m_ptPos.y + o.m_Size.cy}
                    : RECT{o.m_ptPos.x, o.m_ptPos.y, o.m_ptPos.x + 10, o.m_ptPos.y + 10};
}

// Applied last, so the object's show flag decides visibility even though some controls are created
// with WS_VISIBLE.
void ShowBy(CWnd& control, const CObjectInfo& o) { control.ShowWindow(o.m_bShow ? SW_SHOW : SW_HIDE); }

}  // namespace

bool CBitmapObjectList::Create() {
  for (auto& o : m_Records) {
    auto control = std::make_unique<CMyBitmapStatic>();
    CMyBitmapStatic* bitmap = control.get();
    // Ownership moves to the record before Create, so the control stays with the record even when
    // creation fails and the loop skips to the next object.
    o->m_pControl = std::move(control);
    // Created at a placeholder rectangle; the real position and size go to Init, and visibility is
    // applied only when Init succeeds.
    if (!bitmap->Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 100}, m_pOwner, 0)) continue;
    bitmap->SetResourceModule(GetExtDll().m_hResource);
    bool transparent = o->m_bTransColorGiven;
    // White is passed when no transparent colour was given, together with transparent = false.
    if (bitmap->Init(o->m_cstrName.c_str(), &o->m_ptPos, &o->m_Size, transparent,
                     transparent ? o->m_crTransColor : RGB(255, 255, 255)))
      ShowBy(*bitmap, *o);
  }
  // Always true: a failed object is only skipped.
  return true;
}

bool CButtonObjectList::Create() {
  // Buttons get ids 0, 1, 2 in record order; the counter advances even when Create fails, so if
  // the second button fails, id 1 goes unused and the third gets 2.
  UINT n = 0;
  for (auto& o : m_Records) {
    auto control = std::make_unique<CMyButton>();
    CMyButton* button = control.get();
    o->m_pControl = std::move(control);
    UINT id = n++;
    if (!button->Create(o->m_cstrName.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, PlaceOf(*o), m_pOwner, id)) continue;
    button->SetInfo(m_pOwner, o->m_cstrName.c_str(), o.get(), o->m_ptPos.x, o->m_ptPos.y);
    if (o->m_bFontGiven) button->SetFont(o->m_LogFont);
    button->SetTooltip(o->m_cstrTooltip.c_str());
    button->EnableWindow(o->m_bEnable);
    // AutoSize runs after SetFont so the measuring uses the merged font; until then an unsized
    // button has PlaceOf's 10 x 10.
    if (!HasSize(*o)) button->AutoSize();
    ShowBy(*button, *o);
  }
  return true;
}

bool CLinkObjectList::Create() {
  for (auto& o : m_Records) {
    auto control = std::make_unique<CMyLink>();
    CMyLink* link = control.get();
    o->m_pControl = std::move(control);
    if (!link->Create(o->m_cstrName.c_str(), 0x40000106, PlaceOf(*o), m_pOwner, kNoId)) continue;
    link->SetInfo(m_pOwner, o->m_cstrName.c_str(), o.get(), o->m_ptPos.x, o->m_ptPos.y);
    if (o->m_bFontGiven) link->SetFont(o->m_LogFont);
    if (o->m_bColorGiven) {
      link->SetColor(0, o->m_crHiColor);
      link->SetColor(1, o->m_crColor);
      link->SetColor(2, o->m_crDisColor);
    }
    link->SetTooltip(o->m_cstrTooltip.c_str());
    link->SetDescription(o->m_cstrScript.c_str());
    link->EnableWindow(o->m_bEnable);
    if (o->m_bUseBitmapIcon)
      link->SetBitmaps(o->m_cstrOffBitmap.c_str(), o->m_cstrOnBitmap.c_str(), o->m_cstrClickedBitmap.c_str(),
                       o->m_crTransColor);
    if (!HasSize(*o)) link->AutoSize();
    ShowBy(*link, *o);
    // The OS name is asked for once per link.
    CString os = GetInstallInfo().GetOSName();
    // A substring test: the OS name found anywhere in the list matches, so a shorter name inside a
    // longer entry also matches; this only sets a flag and does not disable the link.
    if (!o->m_cstrUnsupportedOS.IsEmpty() && !os.IsEmpty() && o->m_cstrUnsupportedOS.find(os) != std::string::npos)
      link->m_bDisabledLook = true;
  }
  return true;
}

bool CStaticObjectList::Create() {
  for (auto& o : m_Records) {
    auto control = std::make_unique<CMyStatic>();
    CMyStatic* label = control.get();
    o->m_pControl = std::move(control);
    if (!label->Create(o->m_cstrName.c_str(), 0x40000106, PlaceOf(*o), m_pOwner, kNoId)) continue;
    label->SetInfo(m_pOwner, o->m_cstrName.c_str(), o.get(), o->m_ptPos.x, o->m_ptPos.y);
    if (o->m_bFontGiven) label->SetFont(o->m_LogFont);
    // Only the text slot (1) and the background slot (3) are set for labels; giving a background
    // colour also turns on background painting.
    if (o->m_bColorGiven) label->SetColor(1, o->m_crColor);
    if (o->m_bBackColorGiven) label->SetColor(3, o->m_crBackColor);
    label->EnableWindow(o->m_bEnable);
    // AutoSize measures the unwrapped text and runs before the centring flag is set, which affects
    // only painting.
    if (!HasSize(*o)) label->AutoSize();
    if (o->m_bTextAlignCenter) label->SetCenterVertically();
    ShowBy(*label, *o);
  }
  return true;
}

bool CEditObjectList::Create() {
  for (auto& o : m_Records) {
    auto control = std::make_unique<CMyEdit>();
    CMyEdit* edit = control.get();
    o->m_pControl = std::move(control);
    edit->m_cstrTextFile = o->m_cstrTextFile;
    // Without a size the box takes 200 x 100.
    RECT place = HasSize(*o) ? PlaceOf(*o) : RECT{o->m_ptPos.x, o->m_ptPos.y, o->m_ptPos.x + 200, o->m_ptPos.y + 100};
    if (!edit->Create(0x54200844, place, m_pOwner, kNoId)) continue;
    edit->EnableWindow(o->m_bEnable);
    ShowBy(*edit, *o);
  }
  return true;
}

bool CLangObjectList::Create() {
  for (auto& o : m_Records) {
    auto control = std::make_unique<CMyLangCombo>();
    CMyLangCombo* box = control.get();
    o->m_pControl = std::move(control);
    box->m_cstrDataSection = o->m_cstrDataSection;
    if (!box->Create(0x50210003, PlaceOf(*o), m_pOwner, kNoId)) continue;
    box->SetTooltip(o->m_cstrTooltip.c_str());
    box->EnableWindow(o->m_bEnable);
    ShowBy(*box, *o);
  }
  return true;
}

bool CResultObjectList::Create() {
  for (auto& o : m_Records) {
    auto control = std::make_unique<CMyPrinterListBox>();
    CMyPrinterListBox* list = control.get();
    o->m_pControl = std::move(control);
    if (!list->Create(0x50304000, PlaceOf(*o), m_pOwner, 0)) continue;
    // SWP_FRAMECHANGED makes the frame be recomputed so the added client edge shows.
    list->ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    ShowBy(*list, *o);
  }
  return true;
}

bool CAviObjectList::Create() {
  for (auto& o : m_Records) {
    // Objects without an animation file get no control, and their m_pControl is left untouched.
    if (o->m_cstrAviFile.IsEmpty()) continue;
    auto control = std::make_unique<CAnimateCtrl>();
    CAnimateCtrl* avi = control.get();
    o->m_pControl = std::move(control);
    // The same test as HasSize: unless both sides are nonzero, 100 x 100 is used.
    SIZE size = o->m_Size.cx && o->m_Size.cy ? o->m_Size : SIZE{100, 100};
    RECT place{o->m_ptPos.x, o->m_ptPos.y, o->m_ptPos.x + size.cx, o->m_ptPos.y + size.cy};
    if (!avi->Create(WS_CHILD | WS_VISIBLE | ACS_TRANSPARENT, place, m_pOwner, 0)) continue;
    avi->Open(o->m_cstrAviFile.c_str());
    // From frame 0 to the clip's end (0xFFFF), repeated indefinitely (-1).
    avi->Play(0, 0xFFFF, UINT(-1));
    avi->EnableWindow(o->m_bEnable);
    ShowBy(*avi, *o);
  }
  return true;
}
