// The standard and common controls end every failure at their window procedure: a message whose
// handling runs out of memory answers the message's failure value with ERROR_NOT_ENOUGH_MEMORY as
// the last error, no exception reaches SendMessageW's caller, and the control works afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/CommonControls.h"
#include "platform/Platform.h"
#include "platform/PropertySheets.h"
#include "platform/Windowing.h"
#include "platform/testing/AllocationFailure.h"
#include "platform/testing/TempMachine.h"

namespace {

// A long text: no small-string storage, so storing it allocates.
const char16_t kText[] = u"A text long enough that storing it needs memory of its own";

// One row per control class: the class and style to create it with, one storing message, and the
// answer that message gives when its storage cannot be had.
struct BoundaryCase {
  const char* name;
  const char16_t* windowClass;
  DWORD style;
  std::function<LRESULT(HWND)> send;  // one message that stores something
  LRESULT failure;                    // its answer when that fails
};

// Lets googletest print a row by its name instead of its raw bytes in failure output.
void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

// Shared by the rows whose storing message is WM_SETTEXT; each of them expects FALSE when storing
// fails.
LRESULT SetText(HWND h) { return SendMessageW(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kText)); }

const BoundaryCase kCases[] = {
    {"Button", u"Button", BS_PUSHBUTTON, SetText, FALSE},
    {"Static", u"Static", SS_LEFT, SetText, FALSE},
    {"Edit", u"Edit", ES_AUTOHSCROLL, SetText, FALSE},
    {"RichEdit", RICHEDIT_CLASSW, ES_MULTILINE, SetText, FALSE},
    {"ListBox", u"ListBox", LBS_NOTIFY,
     [](HWND h) { return SendMessageW(h, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kText)); }, LB_ERRSPACE},
    {"ComboBox", u"ComboBox", CBS_DROPDOWNLIST,
     [](HWND h) { return SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kText)); }, CB_ERRSPACE},
    {"ListView", WC_LISTVIEWW, LVS_REPORT,
     [](HWND h) {
       // Zeroed, so the item goes in at index 0; the insert answers the new index, or -1 when it
       // fails.
       LVITEMW item{};
       item.mask = LVIF_TEXT;
       item.pszText = const_cast<LPWSTR>(kText);
       return SendMessageW(h, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
     },
     -1},
    {"TreeView", WC_TREEVIEWW, TVS_HASLINES,
     [](HWND h) {
       // Root and last place the item at the end of the top level; a failed insert answers a null
       // item, 0.
       TVINSERTSTRUCTW insert{TVI_ROOT, TVI_LAST, {}};
       insert.item.mask = TVIF_TEXT;
       insert.item.pszText = const_cast<LPWSTR>(kText);
       return SendMessageW(h, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
     },
     0},
    {"Tab", WC_TABCONTROLW, 0,
     [](HWND h) {
       TCITEMW item{};
       item.mask = TCIF_TEXT;
       item.pszText = const_cast<LPWSTR>(kText);
       return SendMessageW(h, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
     },
     -1},
    {"StatusBar", STATUSCLASSNAMEW, 0,
     [](HWND h) { return SendMessageW(h, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(kText)); }, FALSE},
};

class ControlBoundary : public ::testing::TestWithParam<BoundaryCase> {
 protected:
  void SetUp() override {
    // ICC_WIN95_CLASSES registers the list view, tree view, tab and status bar classes the rows
    // create.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    // A hidden popup parent; every control is made as its child.
    host = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
  }
  void TearDown() override { DestroyWindow(host); }
  platform::testing::TempMachine machine;
  HWND host = nullptr;
};

TEST_P(ControlBoundary, MemoryShortageIsAnsweredNotThrown) {
  const BoundaryCase& c = GetParam();
  HWND control = CreateWindowExW(0, c.windowClass, u"", WS_CHILD | WS_VISIBLE | c.style, 0, 0, 200, 100, host,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(control, nullptr);
  LRESULT answer = 0;
  size_t refused = 0;
  // Cleared first, so a last error left by an earlier call cannot pass the check after the send.
  SetLastError(ERROR_SUCCESS);
  {
    // Allocations are refused after the count given, 0, while this guard lives; Refused() is read
    // before the closing brace destroys it.
    platform::testing::FailAllocationsAfter failing(0);
    try {
      answer = c.send(control);
    } catch (...) {
      ADD_FAILURE() << "an exception crossed the window procedure";
    }
    refused = failing.Refused();
  }
  // At least one allocation was tried and refused, so the answer below comes from a real shortage
  // and not from a send that stored nothing.
  EXPECT_GT(refused, 0u);
  EXPECT_EQ(answer, c.failure);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
  // The control is whole: the same message succeeds once memory is there.
  EXPECT_NE(c.send(control), c.failure);
  DestroyWindow(control);
}

// Each instance is named after its row, so a failure reads as
// Controls/ControlBoundary.MemoryShortageIsAnsweredNotThrown/ListView.
INSTANTIATE_TEST_SUITE_P(Controls, ControlBoundary, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BoundaryCase>& info) { return std::string(info.param.name); });

}  // namespace
