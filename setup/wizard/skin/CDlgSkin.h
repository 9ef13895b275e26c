// CDlgSkin: the dialog engine of the installer's windows. It reads a dialog section of the
// configure profile (caption, background picture, size, placement, BASE_ON), builds the described
// objects into one list per control kind and the drawn shapes, creates the controls on its owner,
// places the owner and draws the shapes.
#pragma once

#include <memory>
#include <vector>

#include "CObjectList.h"
#include "CString.h"
#include "platform/Drawing.h"

class CWnd;

// Shape kinds of LINE., RECTANGLE., EDGE., GROUP_BOX. and GRADIENTRECT. objects.
enum : WORD { SHAPE_LINE = 4, SHAPE_RECTANGLE = 5, SHAPE_EDGE = 6, SHAPE_GROUP_BOX = 7, SHAPE_GRADIENT = 8 };

struct SHAPE_INFO {
  WORD wKind = 0;
  POINT ptPos{0, 0};
  SIZE size{0, 0};
  int nLineWidth = 1;
  COLORREF crColor = 0;
  char szTitle[260] = {};
  COLORREF crBackColor = 0;
  bool bBackColorGiven = false;
  COLORREF crStartColor = 0x00FF0000;  // RGB(0, 0, 255)
  COLORREF crEndColor = 0x00FFFFFF;
};

// The destination-directory object of a DEST_DIR. entry; the pages provide its class through
// SetDestDirFactory.
class CDestDirBase : public CSkinHelper {
 public:
  // Creates its window (dialog resource 147) as a child of the owner.
  virtual bool CreateDestWindow(CWnd* owner) = 0;
};
using DestDirFactory = std::unique_ptr<CDestDirBase> (*)(CWnd* owner, const char* section);
void SetDestDirFactory(DestDirFactory factory);

class CDlgSkin : public CSkinHelper {
 public:
  // OBJ_n entries looked at, at most, whatever NUM_OF_OBJ says.
  static constexpr DWORD kMaxObjects = 1024;
  CDlgSkin();
  ~CDlgSkin() override;
  CDlgSkin(const CDlgSkin&) = delete;
  CDlgSkin& operator=(const CDlgSkin&) = delete;

  // Reads the dialog section and builds its objects; false only without an owner. `windowKind`:
  // pages and the start-up window pass true (it takes part in the placement).
  bool SetConfig(CWnd* owner, const char* section, bool windowKind);
  bool CreateObjects();
  // Creates the controls of every kind on the owner (bitmaps, animations, language boxes, text
  // boxes, links, labels, buttons, result lists; then the destination object) and places the
  // owner; false when the owner has no window.
  bool CreateWindows(bool show = false, bool mirror = false);
  void PlaceWindow(bool show, bool mirror);
  bool Draw(HDC dc);
  bool Clear();
  bool GetDlgRect(RECT* rect) const;
  void SetDefaultFocus();
  bool ToggleShow(const char* name);

  const CString& GetSectionName() const { return m_cstrSection; }
  const CString& GetCaption() const { return m_cstrCaption; }
  const CString& GetBackBitmap() const { return m_cstrBackBitmap; }
  bool IsStretchBack() const { return m_bStretch; }
  const CString& GetBaseSection() const { return m_cstrBaseSection; }
  int GetPosType() const { return m_nPosType; }
  bool IsRectGiven() const { return m_bRectGiven; }
  bool IsBlockCancel() const { return m_bBlockCancel; }

  CWnd* m_pOwner = nullptr;
  CString m_cstrSection;
  CString m_cstrCaption;
  CString m_cstrBackBitmap;
  bool m_bStretch = false;
  CString m_cstrBaseSection;
  std::vector<SHAPE_INFO> m_Shapes;
  std::unique_ptr<CObjectList> m_pLinkList, m_pStaticList, m_pButtonList, m_pBitmapList, m_pLangList, m_pEditList,
      m_pAviList, m_pResultList;
  std::unique_ptr<CDestDirBase> m_pDestDir;
  RECT m_rcDlg{0, 0, 0, 0};
  int m_nDlgWidth = 0;
  int m_nPosType = 0;
  bool m_bRectGiven = false;
  bool m_bBlockCancel = false;
  bool m_bWindowKind = false;

 private:
  std::vector<CObjectList*> Lists() const;
  // A key of the section, else of the base section, else (withCommon) of DLG_COMMON.
  bool FindString(const char* key, CString& out, bool withCommon) const;
  bool FindRect(const char* key, RECT& out, int* level) const;
  void AddShape(WORD kind, const char* section);
};

// The object kind of an OBJ_n value: the first kind string it holds (with regard to case).
enum ObjectKind {
  OBJECT_NONE = 0, OBJECT_LINK, OBJECT_STATIC, OBJECT_BITMAP, OBJECT_BUTTON, OBJECT_LANG, OBJECT_EDIT,
  OBJECT_DEST_DIR, OBJECT_AVI, OBJECT_RESULTLIST, OBJECT_LINE, OBJECT_RECTANGLE, OBJECT_EDGE, OBJECT_GROUP_BOX,
  OBJECT_GRADIENT
};
ObjectKind GetObjectKind(const char* value);
