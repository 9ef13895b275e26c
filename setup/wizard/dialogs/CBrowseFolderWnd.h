// CBrowseFolderWnd: the destination-folder browser: the shell's folder browser with a path field,
// accepting only existing or creatable folders on fixed drives with enough free space.
#pragma once

#include "CWnd.h"
#include "platform/CommonDialogs.h"

class CBrowseFolderWnd {
 public:
  CBrowseFolderWnd();
  virtual ~CBrowseFolderWnd();
  CBrowseFolderWnd(const CBrowseFolderWnd&) = delete;
  CBrowseFolderWnd& operator=(const CBrowseFolderWnd&) = delete;

  // Fills the texts from the section and starts at the current destination folder. True.
  bool Setup(CWnd* owner, const char* section);
  // 1 when a folder was accepted (GetPath), -1 otherwise.
  int Browse();
  const char* GetPath() const { return m_szPath; }

  // The subclassed browse dialog (its path field and OK button).
  class CDialogWnd : public CWnd {
   public:
    CBrowseFolderWnd* m_pBrowser = nullptr;

   protected:
    void OnPathChange();
    void OnOK();
    DECLARE_MESSAGE_MAP()
  };

  char m_szPath[260] = {};
  bool m_bResult = false;
  CString m_cstrNotValidMsg;
  char m_szCaption[260] = {};
  char m_szTitle[260] = {};
  CString m_cstrNotFoundMsg = "%s", m_cstrCannotCreateMsg = "%s";
  CDialogWnd m_Dialog;
  BROWSEINFOW m_BrowseInfo{};

 private:
  static int CALLBACK Callback(HWND hwnd, UINT message, LPARAM lParam, LPARAM data);
  // The OK step of the path field: true when the path was accepted.
  bool AcceptPath();
  std::u16string m_Title;
  char16_t m_DisplayName[260] = {};
};

// The path field the browser adds above the folder tree.
constexpr int IDC_BROWSE_PATH = 14148;
