// The edit control's text limit: it bounds what a person types, not the text a program sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

std::vector<WORD>* g_editNotes = nullptr;

LRESULT CALLBACK EditHostProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && g_editNotes) g_editNotes->push_back(HIWORD(wp));
  return DefWindowProcW(h, msg, wp, lp);
}

class EditLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    g_editNotes = &notes;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &EditHostProc;
    wc.lpszClassName = u"QxEditHost";
    RegisterClassExW(&wc);
    host = CreateWindowExW(0, u"QxEditHost", u"Edit", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr, nullptr,
                           nullptr);
    edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 200, 22, host,
                           reinterpret_cast<HMENU>(UINT_PTR(7)), nullptr, nullptr);
    ASSERT_TRUE(edit);
  }
  void TearDown() override {
    DestroyWindow(host);
    UnregisterClassW(u"QxEditHost", nullptr);
    g_editNotes = nullptr;
  }
  std::u16string Text() {
    WCHAR text[64] = {};
    GetWindowTextW(edit, text, 64);
    return text;
  }
  void Type(const std::u16string& text) {
    for (char16_t c : text) SendMessageW(edit, WM_CHAR, c, 0);
  }
  bool Noted(WORD code) const { return std::find(notes.begin(), notes.end(), code) != notes.end(); }

  platform::testing::TempMachine machine;
  std::vector<WORD> notes;
  HWND host = nullptr;
  HWND edit = nullptr;
};

TEST_F(EditLimit, BoundsWhatIsTypedButNotWhatAProgramSets) {
  SendMessageW(edit, EM_LIMITTEXT, 8, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 8);

  // Set by the program: kept whole, with no notice that the limit was reached.
  SetWindowTextW(edit, u"Printer 12345");
  EXPECT_EQ(Text(), u"Printer 12345");
  EXPECT_EQ(GetWindowTextLengthW(edit), 13);
  EXPECT_FALSE(Noted(EN_MAXTEXT));
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Office printer"));
  EXPECT_EQ(Text(), u"Office printer");
  EXPECT_FALSE(Noted(EN_MAXTEXT));

  // Typed by a person into a text already past the limit: nothing more goes in.
  SendMessageW(edit, EM_SETSEL, 14, 14);
  Type(u"x");
  EXPECT_EQ(Text(), u"Office printer");
  EXPECT_TRUE(Noted(EN_MAXTEXT));

  // Typed into a short text: up to the limit, and the rest refused.
  notes.clear();
  SetWindowTextW(edit, u"Hall");
  SendMessageW(edit, EM_SETSEL, 4, 4);
  Type(u" 2nd floor");
  EXPECT_EQ(Text(), u"Hall 2nd");
  EXPECT_TRUE(Noted(EN_MAXTEXT));

  // A lower limit leaves the text there is.
  SendMessageW(edit, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(Text(), u"Hall 2nd");
}

}  // namespace
