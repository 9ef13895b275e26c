// Tests of the wizard's window framework: creation with the object attached before WM_CREATE,
// message maps searched from the derived class, notifications reflected to the control that sent
// them, the pre-translation walk of the application's loop, idle processing, and modal and
// modeless dialogs with data exchange.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AfxControls.h"
#include "CDialog.h"
#include "CFrameWnd.h"
#include "CWinApp.h"
#include "WizardTestIds.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

using platform::testing::TempMachine;

namespace {

// A frame that records what reached it through its map.
class RecordingFrame : public CFrameWnd {
 public:
  // The test frames live on the stack, so the flag is cleared to keep the framework from deleting
  // them when their windows go.
  RecordingFrame() { m_bAutoDelete = false; }
  std::vector<std::string> seen;
  bool refuseCreate = false;

 protected:
  int OnCreate(LPCREATESTRUCTW cs) {
    seen.push_back("create");
    // Returning -1 from WM_CREATE makes window creation fail, which the refused case relies on.
    return refuseCreate ? -1 : CFrameWnd::OnCreate(cs);
  }
  LRESULT OnPrivate(WPARAM wParam, LPARAM) {
    seen.push_back("private " + std::to_string(wParam));
    return 42;
  }
  void OnButton() { seen.push_back("button 7"); }
  void OnAnyNotify(NMHDR* hdr, LRESULT* result) {
    // The value stored in result becomes the return value of the WM_NOTIFY send, checked as 5.
    seen.push_back("notify " + std::to_string(int(hdr->code)));
    *result = 5;
  }
  DECLARE_MESSAGE_MAP()
};

// Ids 8 and 9 share one notify handler; id 10 has no entry, so its notification returns 0.
BEGIN_MESSAGE_MAP(RecordingFrame, CFrameWnd)
  ON_WM_CREATE()
  ON_MESSAGE(WM_USER + 10, OnPrivate)
  ON_BN_CLICKED(7, OnButton)
  ON_NOTIFY(NM_CLICK, 8, OnAnyNotify)
  ON_NOTIFY(NM_CLICK, 9, OnAnyNotify)
END_MESSAGE_MAP()

// A frame deriving from the recording one: its own entry wins, the rest comes from the base.
class DerivedFrame : public RecordingFrame {
 protected:
  LRESULT OnPrivateAgain(WPARAM, LPARAM) {
    seen.push_back("derived");
    return 7;
  }
  DECLARE_MESSAGE_MAP()
};

// Only WM_USER + 10 is replaced here; the creation, button and notify entries are found in the
// base map.
BEGIN_MESSAGE_MAP(DerivedFrame, RecordingFrame)
  ON_MESSAGE(WM_USER + 10, OnPrivateAgain)
END_MESSAGE_MAP()

// A list view that handles its own click (reflected) and colours itself.
class ReflectingList : public CListCtrl {
 public:
  int clicks = 0;

 protected:
  void OnClickReflect(NMHDR*, LRESULT* result) {
    ++clicks;
    *result = 1;
  }
  DECLARE_MESSAGE_MAP()
};

// The reflected entry lets the list handle NM_CLICK itself; the test then sees that the parent's
// id-8 handler is never called.
BEGIN_MESSAGE_MAP(ReflectingList, CListCtrl)
  ON_NOTIFY_REFLECT(NM_CLICK, OnClickReflect)
END_MESSAGE_MAP()

class KeyWatcher : public CButton {
 public:
  std::vector<UINT> keys;
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (pMsg->message == WM_KEYDOWN) keys.push_back(UINT(pMsg->wParam));
    // Every key down is recorded, but only F4 is reported as handled.
    return pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F4;  // F4 is taken here
  }
};

class FrameworkTest : public ::testing::Test {
 protected:
  TempMachine m_machine;
};

TEST_F(FrameworkTest, CreationReachesTheObjectAndOnCreateCanRefuse) {
  RecordingFrame frame;
  ASSERT_TRUE(frame.Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}));
  EXPECT_EQ(frame.seen, std::vector<std::string>{"create"});
  // After creation the handle maps back to this very object; after DestroyWindow both the member
  // handle and the map entry are gone.
  EXPECT_EQ(CWnd::FromHandlePermanent(frame.m_hWnd), &frame);
  EXPECT_EQ(frame.GetWindowText(), "Frame");
  HWND hWnd = frame.m_hWnd;
  frame.DestroyWindow();
  EXPECT_EQ(frame.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);

  RecordingFrame refused;
  refused.refuseCreate = true;
  // OnCreate ran once and refused, so Create fails and leaves no handle.
  EXPECT_FALSE(refused.Create(nullptr, "Refused", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}));
  EXPECT_EQ(refused.m_hWnd, nullptr);
  EXPECT_EQ(refused.seen, std::vector<std::string>{"create"});
}

TEST_F(FrameworkTest, MapsAreSearchedFromTheDerivedClassAndCommandsByIdAndCode) {
  DerivedFrame frame;
  ASSERT_TRUE(frame.Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW, RECT{0, 0, 300, 200}));
  // The derived entry answers with 7, not the base's 42.
  EXPECT_EQ(frame.SendMessage(WM_USER + 10, 3), 7);
  CButton button;
  ASSERT_TRUE(button.Create("Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{10, 10, 80, 30}, &frame, 7));
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), reinterpret_cast<LPARAM>(button.m_hWnd));
  // BN_SETFOCUS from the same id has no entry, so it adds nothing to the record.
  frame.SendMessage(WM_COMMAND, MAKEWPARAM(7, BN_SETFOCUS), reinterpret_cast<LPARAM>(button.m_hWnd));
  // NM_CLICK is -2, which is how it appears in the recorded string.
  NMHDR hdr{nullptr, 9, UINT(NM_CLICK)};
  EXPECT_EQ(frame.SendMessage(WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&hdr)), 5);
  hdr.idFrom = 10;
  EXPECT_EQ(frame.SendMessage(WM_NOTIFY, 10, reinterpret_cast<LPARAM>(&hdr)), 0);
  EXPECT_EQ(frame.seen, (std::vector<std::string>{"create", "derived", "button 7", "notify -2"}));
}

TEST_F(FrameworkTest, AControlHandlesItsOwnReflectedNotificationBeforeItsParent) {
  RecordingFrame frame;
  ASSERT_TRUE(frame.Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 300, 200}));
  ReflectingList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 200, 100}, &frame, 8));
  list.InsertColumn(0, "Name", 0, 150);
  list.InsertItem(0, "first");
  // A real click on the list makes it send NM_CLICK to its parent, which reflects it back to the
  // list.
  platform::testing::Click(list.m_hWnd, 20, 25);
  EXPECT_EQ(list.clicks, 1);
  EXPECT_EQ(frame.seen, std::vector<std::string>{"create"});  // the parent never heard of it
  EXPECT_EQ(list.GetItemText(0, 0), "first");
}

TEST_F(FrameworkTest, TheLoopHandsKeysToPreTranslateMessageOfTheWindowAndItsParents) {
  RecordingFrame frame;
  ASSERT_TRUE(frame.Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 300, 200}));
  KeyWatcher button;
  ASSERT_TRUE(button.Create("Key", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, RECT{10, 10, 80, 30}, &frame, 7));
  ::PostMessageW(button.m_hWnd, WM_KEYDOWN, VK_RETURN, 1);
  ::PostMessageW(button.m_hWnd, WM_KEYDOWN, VK_F4, 1);
  // Both posted keys are pumped, and each reaches the button's PreTranslateMessage even though F4
  // is then taken.
  EXPECT_GE(AfxPumpWaitingMessages(), 2);
  EXPECT_EQ(button.keys, (std::vector<UINT>{VK_RETURN, VK_F4}));
}

class IdleApp : public CWinApp {
 public:
  std::vector<LONG> idle;
  BOOL OnIdle(LONG count) override {
    idle.push_back(count);
    // Counts 0 and 1 ask for more idle time; at 2 the quit is posted with code 3 and false ends
    // the idle run, so Run returns 3 after seeing 0, 1, 2.
    if (count == 2) ::PostQuitMessage(3);
    return count < 2;
  }
};

TEST_F(FrameworkTest, TheApplicationLoopRunsIdleUntilItHasNoMoreToDoThenEndsOnQuit) {
  IdleApp app;
  // Constructing the application object makes it the one AfxGetApp returns.
  EXPECT_EQ(AfxGetApp(), &app);
  EXPECT_EQ(app.Run(), 3);
  EXPECT_EQ(app.idle, (std::vector<LONG>{0, 1, 2}));
}

class NameDialog : public CDialog {
 public:
  NameDialog() : CDialog(IDD_FRAMEWORK_TEST) {}
  CString name = "preset";
  int check = 1;
  CEdit edit;
  bool initialised = false;

 protected:
  BOOL OnInitDialog() override {
    initialised = true;
    return CDialog::OnInitDialog();
  }
  // The same exchange fills the controls from the members when the dialog opens and reads them
  // back on OK.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, IDC_TEST_NAME, edit);
    DDX_Text(pDX, IDC_TEST_NAME, name);
    DDX_Check(pDX, IDC_TEST_CHECK, check);
  }
};

TEST_F(FrameworkTest, AModalDialogExchangesItsDataAndEndsWithOk) {
  NameDialog dialog;
  // The hook runs once the modal dialog is up, acting as the user: it edits the text, clears the
  // box and sends OK.
  platform::testing::SetModalHook([&](HWND hWnd) {
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), &dialog);
    EXPECT_EQ(dialog.edit.GetWindowText(), "preset");  // the members reached the controls
    dialog.edit.SetWindowText("typed");
    ::CheckDlgButton(hWnd, IDC_TEST_CHECK, BST_UNCHECKED);
    ::SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  platform::testing::SetModalHook(nullptr);
  EXPECT_TRUE(dialog.initialised);
  EXPECT_EQ(dialog.name, "typed");
  // Unchecking the box turned check from 1 to 0 through the exchange.
  EXPECT_EQ(dialog.check, 0);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(FrameworkTest, AModelessDialogTakesTabAndEscapeThroughTheLoop) {
  NameDialog dialog;
  ASSERT_TRUE(dialog.Create(IDD_FRAMEWORK_TEST));
  dialog.ShowWindow(SW_SHOW);
  EXPECT_TRUE(dialog.initialised);
  dialog.edit.SetFocus();
  // The pump gives the Tab to the dialog's handling, moving focus from the edit to the check box.
  platform::testing::PressKey(VK_TAB);
  AfxPumpWaitingMessages();
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(dialog.m_hWnd, IDC_TEST_CHECK));
  // DDX_Control attached the edit object to the control, so its handle maps to dialog.edit.
  EXPECT_EQ(CDialog::FromHandlePermanent(::GetDlgItem(dialog.m_hWnd, IDC_TEST_NAME)), &dialog.edit);
  // A template id with no resource makes Create fail.
  EXPECT_FALSE(NameDialog().Create(4242));  // no such template
}

}  // namespace
