// CBaseDlg: the base of every wizard page: a dialog from one of setup's templates dressed by the
// skin of its dialog section, with the description label, the Next command, the fixed controls
// placed by FIXED_* keys, the background painting and the page operations the wizard calls.
#pragma once

#include <memory>

#include "CDialog.h"
#include "CDlgSkin.h"
#include "CMyButton.h"
#include "CMyStatic.h"
#include "CommandInfo.h"

// Kinds of fixed controls (SetFixedControlInfo): labels take BACK_COLOR, list views mirror their
// header, IP-address fields always stay left to right.
enum { FIXED_KIND_OTHER = 0, FIXED_KIND_LABEL = 1, FIXED_KIND_LIST = 7, FIXED_KIND_IPADDRESS = 16 };

class CBaseDlg : public CDialog {
 public:
  CBaseDlg(UINT templateId, CWnd* parent);
  ~CBaseDlg() override;

  // Page operations the wizard calls.
  virtual void OnLeaveDlg() {}
  virtual BOOL OnShowDlg(const char* parameter);
  virtual BOOL PrepareDlg() { return TRUE; }
  virtual BOOL RefreshDlg();
  virtual BOOL CreatePage();
  virtual BOOL SetDlgInfo(const char* section);
  virtual BOOL IsBlockCancel() { return m_Skin.IsBlockCancel() ? TRUE : FALSE; }
  virtual BOOL SetFixedControl();

  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Enter and Escape never close a page.
  void OnOK() override {}
  void OnCancel() override {}

  const char* GetSectionName() { return m_Skin.GetSectionName().c_str(); }
  const char* GetCaption() { return m_Skin.GetCaption().c_str(); }
  CDlgSkin& GetSkin() { return m_Skin; }

  // Posts the Next command once per showing: CMD_PARAM2 (as the first parameter) unless `force`
  // or it is empty, else the whole command.
  void GoNext(BOOL force);
  // Posts the command of the object named by the page key `key`; false when it names none.
  BOOL RunFixedCommand(const char* key);
  // Reads the command of the object named by the page key (FIXED_NEXT by default) into `command`;
  // false when the object has no CMD_TYPE.
  BOOL GetFixedCommand(const char* key, COMMAND_INFO& command);
  // Places, captions, shows and enables the control by the object the page key names; hides it and
  // answers false without one.
  BOOL SetFixedControlInfo(const char* key, CWnd* control, int kind);
  // The object's BACK_COLOR becomes the label's background.
  void SetLabelBackColor(const char* key, CMyStatic* label);
  // BACK_COLOR of the object the page key names (COLOR_BTNFACE when it cannot be read).
  BOOL GetObjectBackColor(const char* key, COLORREF& colour);
  // The object section the page key names (page section, then its BASE_ON section).
  BOOL GetFixedObjectName(const char* key, CString& object);
  // A page key's value (page section, then its BASE_ON section).
  BOOL GetPageString(const char* key, CString& value);
  // The column names the section of the page's FIXED_CTL_LIST object gives (COLUMN_NAME_0 …) go
  // into `names` and, when the list exists, become its columns' texts.
  void SetListColumnNames(CWnd& list, CString* names, int count);
  // Sends (or posts) the message to every descendant window of the page.
  void Broadcast(UINT message, WPARAM wParam, LPARAM lParam, BOOL post);

  CMyButton m_NextButton;
  CDlgSkin m_Skin;
  CString m_cstrDefaultDesc;
  std::unique_ptr<CMyStatic> m_pDescLabel;
  COMMAND_INFO m_NextCommand;
  bool m_bNextArmed = false;

 protected:
  LRESULT OnSetDesc(WPARAM wParam, LPARAM lParam);
  void OnPaint();
  void OnSetFocus(CWnd* old);
  // The page's own background bitmap and shapes.
  void PaintSkin(HDC dc);

  // The buttons of a modal page.
  struct ModalButton {
    UINT id = 0;
    const char* key = nullptr;
    CMyButton button;
    CObjectInfo info;
  };
  std::unique_ptr<ModalButton[]> m_ModalButtons;

  DECLARE_MESSAGE_MAP()
};
