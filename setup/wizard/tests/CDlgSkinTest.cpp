// Tests of the dialog engine: dialog sections with BASE_ON and DLG_COMMON, object kinds found by
// substring and case, object sections with their BASE_ON chains (a circular one included), the
// 64-bit command parameters, objects whose program is missing, placement and the drawn shapes.
#include <gtest/gtest.h>

#include "AfxGdi.h"
#include "CDlgSkin.h"
#include "CInstallEnv.h"
#include "WizardTestIds.h"
#include "WizardTestSupport.h"

using namespace wizardtest;

namespace {

// One row of the kind table: the test's display name, the object value parsed, and the kind
// GetObjectKind must give.
struct KindCase {
  const char* name;
  const char* value;
  ObjectKind kind;
};

class ObjectKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ObjectKinds, TheFirstKindStringInTheValueDecides) {
  EXPECT_EQ(GetObjectKind(GetParam().value), GetParam().kind);
}

// Matching is case-sensitive and needs a kind string with its dot somewhere in the value:
// lower-case link. gives no kind, and BUTTON_NEXT has no dot, so it gives none either.
INSTANTIATE_TEST_SUITE_P(
    Values, ObjectKinds,
    ::testing::Values(KindCase{"LinkBeforeButton", "MY.BUTTON.LINK.X", OBJECT_LINK},
                      KindCase{"LowerCaseIsNoKind", "link.lower", OBJECT_NONE},
                      KindCase{"AnywhereInTheValue", "PAGE1_STATIC.TITLE", OBJECT_STATIC},
                      KindCase{"DestinationBeforeEdit", "DEST_DIR.EDIT.X", OBJECT_EDIT},
                      KindCase{"DestinationAlone", "DEST_DIR.MAIN", OBJECT_DEST_DIR},
                      KindCase{"GroupBox", "GROUP_BOX.A", OBJECT_GROUP_BOX},
                      KindCase{"Gradient", "GRADIENTRECT.BAND", OBJECT_GRADIENT},
                      KindCase{"ResultList", "RESULTLIST.X", OBJECT_RESULTLIST},
                      KindCase{"DotNeeded", "BUTTON_NEXT", OBJECT_NONE}),
    [](const auto& info) { return std::string(info.param.name); });

class DlgSkinTest : public ::testing::Test {
 protected:
  WizardFixture m_fixture;
};

// The child page section holds only BASE_ON, so caption, back bitmap, rectangle and position type
// come from the base page, while block-cancel does not carry over.
TEST_F(DlgSkinTest, APageWithOnlyBaseOnInheritsEverythingButBlockCancel) {
  CSkinHost base, child;
  ASSERT_TRUE(base.Open("SKIN_BASE_PAGE"));
  ASSERT_TRUE(child.Open("SKIN_CHILD_PAGE"));
  EXPECT_TRUE(base.m_Skin.IsBlockCancel());
  const CDlgSkin& s = child.m_Skin;
  EXPECT_EQ(s.GetBaseSection(), "SKIN_BASE_PAGE");
  EXPECT_EQ(s.GetCaption(), "Base caption");
  EXPECT_EQ(s.GetBackBitmap(), "SKIN_BACK");
  EXPECT_TRUE(s.IsRectGiven());
  EXPECT_EQ(s.GetPosType(), 1);  // "free" in any case
  EXPECT_FALSE(s.IsBlockCancel());
  // OBJ_1 names both LINK. and BUTTON. (a link); OBJ_2 has link. in lower case; OBJ_3 no kind.
  EXPECT_EQ(s.m_pStaticList->m_Records.size(), 1u);
  EXPECT_EQ(s.m_pLinkList->m_Records.size(), 1u);
  EXPECT_TRUE(s.m_pButtonList->m_Records.empty());
  RECT window;
  child.GetWindowRect(&window);
  RECT client;
  child.GetClientRect(&client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
}

TEST_F(DlgSkinTest, DlgCommonGivesCaptionAndSizeButNoRectangleOfItsOwn) {
  CSkinHost host;
  ASSERT_TRUE(host.Open("SKIN_COMMON_ONLY"));
  EXPECT_EQ(host.m_Skin.GetCaption(), "Common caption");
  // DLG_COMMON supplies the caption and a width of 500, yet IsRectGiven stays false because the
  // section names no rectangle of its own.
  EXPECT_FALSE(host.m_Skin.IsRectGiven());
  RECT r;
  host.m_Skin.GetDlgRect(&r);
  EXPECT_EQ(r.right - r.left, 500);
  CDlgSkin none;
  // Without an owner window SetConfig fails, even for a section that opens under a host.
  EXPECT_FALSE(none.SetConfig(nullptr, "SKIN_BASE_PAGE", true));
}

TEST_F(DlgSkinTest, AFullScreenWindowCoversTheScreenHidden) {
  CSkinHost host;
  ASSERT_TRUE(host.Create(IDD_SKIN_HOST));
  ASSERT_TRUE(host.m_Skin.SetConfig(&host, "SKIN_FULL", true));
  ASSERT_TRUE(host.m_Skin.CreateWindows(false, false));
  RECT window;
  host.GetWindowRect(&window);
  EXPECT_EQ(window.left, 0);
  // The window spans the whole primary screen from the origin, and creating the controls does not
  // show it.
  EXPECT_EQ(window.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(window.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_FALSE(host.IsWindowVisible());
}

TEST_F(DlgSkinTest, ACircularBaseOnChainIsReadOnceAndTheNearestSectionWins) {
  CObjectInfo info;
  // The chain loops back to its first section; each section is still read once, so the call ends
  // and succeeds.
  ASSERT_TRUE(info.GetObjectInfo("STATIC.CHAIN_A"));
  EXPECT_EQ(info.m_cstrSection, "STATIC.CHAIN_A");
  EXPECT_EQ(info.m_cstrName, "A");
  EXPECT_TRUE(info.m_bShow);  // the base hides it, the section itself shows it
  // Position and colour come from whichever section in the chain sets them, with the section
  // itself applied last.
  EXPECT_EQ(info.m_ptPos.x, 5);
  EXPECT_EQ(info.m_ptPos.y, 6);
  EXPECT_TRUE(info.m_bColorGiven);
  EXPECT_EQ(info.m_crColor, RGB(10, 20, 30));
}

TEST_F(DlgSkinTest, ObjectsWhoseProgramIsMissingOrWithoutLinesAreDropped) {
  CObjectList list;
  // Each failure has its own cause: the command's program cannot be found, the section has no
  // lines, or no section of that name exists; only the present program's object is kept.
  EXPECT_FALSE(list.Add("BUTTON.MISSING_PROGRAM"));
  EXPECT_TRUE(list.Add("BUTTON.PRESENT_PROGRAM"));
  EXPECT_FALSE(list.Add("BUTTON.NO_LINES"));
  EXPECT_FALSE(list.Add("BUTTON.NO_SUCH_SECTION"));
  EXPECT_EQ(list.m_Records.size(), 1u);
}

TEST_F(DlgSkinTest, DestinationObjectsComeFromTheFactoryAndALaterOneReplacesTheFirst) {
  // A local struct cannot capture, so a static counter numbers each object the factory makes.
  static int made = 0;
  struct FakeDest : CDestDirBase {
    int number = ++made;
    bool CreateDestWindow(CWnd*) override { return true; }
  };
  SetDestDirFactory([](CWnd*, const char*) -> std::unique_ptr<CDestDirBase> { return std::make_unique<FakeDest>(); });
  CSkinHost host;
  ASSERT_TRUE(host.Open("SKIN_TWO_DEST"));
  // The factory is reset before the checks so a failing assertion below does not leave it
  // installed for later tests.
  SetDestDirFactory(nullptr);
  ASSERT_TRUE(host.m_Skin.m_pDestDir);
  // Two objects were made and the skin holds the one numbered last, so the second destination
  // object replaced the first.
  EXPECT_EQ(static_cast<FakeDest*>(host.m_Skin.m_pDestDir.get())->number, made);
  EXPECT_EQ(made, 2);
}

TEST_F(DlgSkinTest, ShapesAreDrawnAsBarsFramesEdgesAndGradients) {
  CSkinHost host;
  ASSERT_TRUE(host.Open("SKIN_TEST_PAGE"));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Drawing goes into a 640 by 480 memory bitmap filled white, so any pixel the skin leaves alone
  // reads back as white.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 640, 480);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 640, 480};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  host.m_Skin.Draw(dc);
  // LINE.RULE: a one-pixel bar 300 long at (180, 120).
  EXPECT_EQ(GetPixel(dc, 180, 120), RGB(200, 0, 0));
  // Pixels 180 through 479 make 300, so x 480 and the row below at y 121 must stay white.
  EXPECT_EQ(GetPixel(dc, 479, 120), RGB(200, 0, 0));
  EXPECT_EQ(GetPixel(dc, 480, 120), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 180, 121), RGB(255, 255, 255));
  // RECTANGLE.FRAME: its left side, not its inside.
  EXPECT_EQ(GetPixel(dc, 175, 260), RGB(60, 90, 150));
  EXPECT_EQ(GetPixel(dc, 300, 260), RGB(255, 255, 255));
  // GRADIENTRECT.BAND runs from the start colour at the left to the end colour at the right.
  COLORREF left = GetPixel(dc, 0, 30), right = GetPixel(dc, 639, 30);
  // A tolerance of 2 allows for rounding in the interpolated colours at the ends.
  EXPECT_LE(std::abs(int(GetRValue(left)) - 20), 2);
  EXPECT_LE(std::abs(int(GetBValue(right)) - 200), 2);
  // Without the gradient function the band takes the end colour.
  BindAPIFunction(nullptr);
  host.m_Skin.Draw(dc);
  EXPECT_EQ(GetPixel(dc, 0, 30), RGB(120, 150, 200));
  BindAPIFunction(m_fixture.m_api.get());
  // GROUP_BOX.PLAIN has no title: its top edge is unbroken; the titled box's edge is covered.
  EXPECT_NE(GetPixel(dc, 420, 330), RGB(255, 255, 255));
  // The old bitmap is selected back before the bitmap and DC are deleted, since a bitmap still
  // selected into a DC cannot be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(DlgSkinTest, ToggleShowAndDefaultFocusFindTheirObjects) {
  CSkinHost host;
  ASSERT_TRUE(host.Open("SKIN_TEST_PAGE"));
  CWnd* heading = host.m_Skin.m_pStaticList->m_Records[0]->m_pControl.get();
  ASSERT_TRUE(heading);
  EXPECT_TRUE(heading->IsWindowVisible());
  // The name is given in lower case, so the lookup ignores case.
  host.m_Skin.ToggleShow("static.heading");
  EXPECT_FALSE(heading->IsWindowVisible());
  host.m_Skin.SetDefaultFocus();
  EXPECT_EQ(::GetFocus(), host.m_Skin.m_pLinkList->m_Records[0]->m_pControl->m_hWnd);
  // The handle is saved first because Clear frees the control object; the raw handle then shows
  // the window was destroyed.
  HWND window = heading->m_hWnd;
  host.m_Skin.Clear();
  EXPECT_TRUE(host.m_Skin.m_pStaticList->m_Records.empty());
  EXPECT_FALSE(::IsWindow(window));
}

struct WideCase {
  const char* name;
  bool is64;
  const char* param1;
  const char* param2;
};

class WideParameters : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideParameters, SixtyFourBitKeysCountOnlyOnSixtyFourBitWindowsWhereTheLaterLineWins) {
  // A local fixture with the case's 64-bit flag sets up the machine the object is read under.
  WizardFixture fixture(Machine(6, 1, GetParam().is64));
  CObjectInfo info;
  ASSERT_TRUE(info.GetObjectInfo("BUTTON.WIDE"));
  EXPECT_STREQ(info.m_pCommand->szCmdType, "CT_SET_INST_TYPE");
  EXPECT_STREQ(info.m_pCommand->szParam1, GetParam().param1);
  EXPECT_STREQ(info.m_pCommand->szParam2, GetParam().param2);
}

// On 64-bit the 64-bit key gives param1 while param2 keeps its plain value; on 32-bit both plain
// values are used.
INSTANTIATE_TEST_SUITE_P(Systems, WideParameters,
                         ::testing::Values(WideCase{"ThirtyTwoBit", false, "plain", "plain2"},
                                           WideCase{"SixtyFourBit", true, "wide", "plain2"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
