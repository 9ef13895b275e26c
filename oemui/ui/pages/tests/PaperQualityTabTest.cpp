// The Paper/Quality tab on real printing preferences of the inkjet, the PostScript laser and the
// large-format printer, driven as a person does: what it shows, what its controls change, what
// reaches the devmode, the sheet's change marks, context help and its pop-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CPaperMediaPage.h"
#include "CUIPlugin.h"
#include "CfgBrokerPeer.h"
#include "DrvpanelTestSupport.h"
#include "PageLayoutFaults.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/CommonControls.h"
#include "platform/PropertySheets.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using namespace PaperQualityIds;
using qxtest::Press;
using qxtest::ShowPage;

template <typename T>
T Private(const std::vector<BYTE>& dm, size_t offset) {
  T v{};
  std::memcpy(&v, dm.data() + kOemOffset + offset, sizeof(T));
  return v;
}

[[maybe_unused]] std::u16string Text(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

[[maybe_unused]] std::vector<std::u16string> Entries(HWND list, bool listBox = false) {
  std::vector<std::u16string> out;
  int n = static_cast<int>(SendMessageW(list, listBox ? LB_GETCOUNT : CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    SendMessageW(list, listBox ? LB_GETTEXT : CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

[[maybe_unused]] std::u16string Selected(HWND list) {
  int at = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
  WCHAR text[256] = {};
  if (at >= 0) SendMessageW(list, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(text));
  return text;
}

bool Checked(HWND w) { return SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED; }
[[maybe_unused]] bool Visible(HWND w) { return w && (GetWindowLongW(w, GWL_STYLE) & WS_VISIBLE); }

// Chooses an entry of a drop-down list as a person does (the selection, then its notification).
[[maybe_unused]] void Choose(HWND page, int id, const std::u16string& text) {
  HWND list = GetDlgItem(page, id);
  LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
  ASSERT_NE(at, CB_ERR) << "no entry " << std::string(text.begin(), text.end());
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// Clicks a button, check box or radio button of the page as a person does.
[[maybe_unused]] void Push(HWND page, int id) { SendMessageW(GetDlgItem(page, id), BM_CLICK, 0, 0); }

class PaperQualityTab : public PreferencesSheetFixture {
 protected:
  // The driver's own print processor with the spooler's EMF features: the page sections and the
  // imaging button are offered.
  void UseDriverPrintProcessor() {
    ASSERT_TRUE(qxtest::UseDriverPrintProcessor(printer_));
  }
  void SetDword(const char16_t* name, DWORD value) {
    SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4);
  }
  void SetText(const char16_t* key, const char16_t* name, const std::u16string& text) {
    SetPrinterDataExW(printer_, key, name, REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                      static_cast<DWORD>((text.size() + 1) * 2));
  }
  // A devmode of the printer with a field of the plug-in's block changed.
  template <typename T>
  std::vector<BYTE> WithPrivate(size_t offset, T value) {
    std::vector<BYTE> dm = DefaultDevmode();
    auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
    std::memcpy(dm.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + offset, &value, sizeof(T));
    return dm;
  }
  // Rewrites the installed printer's helper XML: its first `from` becomes `to`.
  void ReplaceInHelperXml(const std::u16string& printer, const std::u16string& file, const std::string& from,
                          const std::string& to) {
    ASSERT_TRUE(qxtest::ReplaceInFile(qxtest::PrinterDriverFile(printer, file), from, to)) << from;
  }
  template <typename T>
  T Field(const std::vector<BYTE>& dm, size_t offset) {
    auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
    T v{};
    std::memcpy(&v, dm.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + offset, sizeof(T));
    return v;
  }
};

// The suites of the tab (each a test of its own for the test runner).
class PaperQualityControls : public PaperQualityTab {};
class PaperQualityPopups : public PaperQualityTab {};

// The sheet's Apply button is enabled (the sheet marked changed).
bool ApplyEnabled(HWND sheet) { return IsWindowEnabled(GetDlgItem(sheet, ID_APPLY_NOW)) != 0; }

// The help calls of a kind since the last reset: owner, command and the id pairs.
struct HelpCall {
  HWND owner;
  UINT command;
  std::u16string pairs;
};
std::vector<HelpCall> HelpCalls(const std::string& kind) {
  std::vector<HelpCall> out;
  for (const auto& c : platform::testing::UiCalls()) {
    if (c.kind == kind) out.push_back({c.owner, c.flags, c.detail});
  }
  return out;
}

TEST_F(PaperQualityTab, ShowsOnTheThreeModels) {
  const struct {
    qxtest::PrinterModel model;
    const char16_t* name;
    const char* picture;
  } models[] = {{qxtest::PrinterModel::InkJet, u"Inkjet", "paper_quality_inkjet.png"},
                {qxtest::PrinterModel::Laser, u"Laser", "paper_quality_laser.png"},
                {qxtest::PrinterModel::LargeFormat, u"Large", "paper_quality_large.png"}};
  for (const auto& m : models) {
    SCOPED_TRACE(m.picture);
    Install(m.model, m.name);
    std::vector<BYTE> out;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Paper/Quality");
          ASSERT_TRUE(page);
          EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/" + m.picture));
          // The large-format printer's size and type lists have tips that stay up 13568 ms.
          HWND tip = static_cast<CPaperMediaPage*>(
                         reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER))->tab)
                         ->m_tooltip;
          if (m.model != qxtest::PrinterModel::LargeFormat) {
            EXPECT_EQ(tip, nullptr);
          } else {
            ASSERT_NE(tip, nullptr);
            EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
            EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 13568);
            EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500) << "the other delays stay";
            EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 100);
          }
          Press(sheet, IDCANCEL);
        },
        &out);
  }
}


TEST_F(PaperQualityTab, ShowsTheSectionsAndRightToLeft) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  UseDriverPrintProcessor();
  std::vector<BYTE> out;
  std::vector<std::u16string> sections;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Paper/Quality");
        ASSERT_TRUE(page);
        ASSERT_TRUE(Visible(GetDlgItem(page, kDifferentPaper)));
        Push(page, kDifferentPaper);
        sections = Entries(GetDlgItem(page, kSectionList), true);
        EXPECT_TRUE(Visible(GetDlgItem(page, kSectionList)));
        EXPECT_TRUE(Visible(GetDlgItem(page, kImageEnhancement))) << "the imaging button comes with EMF";
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() +
                                                                 "/paper_quality_sections.png"));
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_EQ(sections, (std::vector<std::u16string>{u"First Page", u"Other Pages", u"Last Page", u"Back Cover",
                                                   u"Front Cover"}));
  EXPECT_EQ(Field<DWORD>(out, 3068), 1u) << "Use Different Paper/Covers reaches the devmode";

  // Hebrew: the right-to-left twin.
  Install(qxtest::PrinterModel::InkJet, u"Hebrew", 0x040D);
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Paper/Quality");
        ASSERT_TRUE(page);
        EXPECT_EQ(platform::PageTemplateId(page), 156);
        EXPECT_NE(GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() +
                                                                 "/paper_quality_rtl.png"));
        Press(sheet, IDCANCEL);
      },
      &out);
}

// With Use Different Paper/Covers on, a source chosen for a section goes to that section alone:
// First Page gets its tray's bin id; Last Page and Other Pages (the core driver's source) keep
// theirs.
TEST_F(PaperQualityTab, SectionSourcesGoToTheirOwnSections) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  UseDriverPrintProcessor();
  std::vector<BYTE> out;
  auto section = [](HWND page, const char16_t* label) {
    HWND list = GetDlgItem(page, kSectionList);
    LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(label));
    ASSERT_NE(at, LB_ERR);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(kSectionList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  };
  std::vector<std::u16string> shown;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Paper/Quality");
        ASSERT_TRUE(page);
        Push(page, kDifferentPaper);
        section(page, u"First Page");
        Choose(page, kSource, u"Tray 1");
        for (const char16_t* label : {u"Last Page", u"Other Pages", u"First Page"}) {
          section(page, label);
          shown.push_back(Selected(GetDlgItem(page, kSource)));
        }
        Press(sheet, IDOK);
      },
      &out);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"Automatically Select", u"Automatically Select", u"Tray 1"}));
  EXPECT_EQ(Field<DWORD>(out, 3072), 1u) << "First Page";
  EXPECT_EQ(Field<DWORD>(out, 5624), 7u) << "Last Page";
  EXPECT_EQ(Field<DWORD>(out, 3104), 7u) << "Other Pages";
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmDefaultSource, 7) << "the core driver's source";
}

// The moves of Paper Options and Print Quality land in free space on the shared page size, for each
// printer, with the page sections and a cover section's own switch shown, and mirrored: nothing
// outside the page, no group boxes meeting, every other control inside a group box or clear of it,
// no two controls meeting.
TEST_F(PaperQualityTab, LayoutLeavesNoControlsOverlapping) {
  enum Sections { kPlain, kSectionsShown, kCoverChosen };
  const struct {
    const char* name;
    qxtest::PrinterModel model;
    LANGID language;
    Sections sections;
  } rows[] = {
      {"inkjet", qxtest::PrinterModel::InkJet, 0x0409, kPlain},
      {"inkjet with sections", qxtest::PrinterModel::InkJet, 0x0409, kSectionsShown},
      {"inkjet with a cover", qxtest::PrinterModel::InkJet, 0x0409, kCoverChosen},
      {"laser", qxtest::PrinterModel::Laser, 0x0409, kPlain},
      {"large format", qxtest::PrinterModel::LargeFormat, 0x0409, kPlain},
      {"Hebrew inkjet", qxtest::PrinterModel::InkJet, 0x040D, kPlain},
      {"Hebrew inkjet with a cover", qxtest::PrinterModel::InkJet, 0x040D, kCoverChosen},
      {"Hebrew large format", qxtest::PrinterModel::LargeFormat, 0x040D, kPlain},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Install(r.model, u"Printer " + std::u16string(1, char16_t(u'A' + (&r - rows))), r.language);
    if (r.sections != kPlain) UseDriverPrintProcessor();
    std::vector<BYTE> out;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Paper/Quality");
          ASSERT_TRUE(page);
          if (r.sections != kPlain) {
            ASSERT_TRUE(Visible(GetDlgItem(page, kDifferentPaper)));
            Push(page, kDifferentPaper);
            ASSERT_TRUE(Visible(GetDlgItem(page, kSectionList)));
          }
          if (r.sections == kCoverChosen) {
            HWND list = GetDlgItem(page, kSectionList);
            LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(u"Back Cover"));
            ASSERT_NE(at, LB_ERR);
            SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
            SendMessageW(page, WM_COMMAND, MAKEWPARAM(kSectionList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
            EXPECT_TRUE(Visible(GetDlgItem(page, kSectionCover)));
          }
          EXPECT_EQ(qxtest::LayoutFaults(page), "");
          if (r.sections == kCoverChosen && r.language == 0x0409) {
            EXPECT_TRUE(platform::testing::SnapshotWindow(
                sheet, platform::testing::PictureFolder() + "/paper_quality_cover_section.png"));
          }
          Press(sheet, IDCANCEL);
        },
        &out);
  }
}

TEST_F(PaperQualityTab, LeavingStoresTheStartPageAndTheHighestPageCommits) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  // The tab alone: a click on the preview turns the paper; OK commits from this page.
  EXPECT_EQ(Open(
                [&](HWND sheet) {
                  HWND page = ShowPage(sheet, u"Finishing");
                  page = ShowPage(sheet, u"Paper/Quality");
                  Push(page, kPreviewPort);
                  Press(sheet, IDOK);
                },
                &out),
            IDOK);
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffStartPage), 832u) << "leaving the tab stores its title id";
  EXPECT_EQ(Field<short>(out, PrivateDevmode::kOffOrientation), 2) << "the commit ran";
  // Shown first and left for Finishing: Finishing is the highest and commits; the tab's change is in.
  EXPECT_EQ(Open(
                [&](HWND sheet) {
                  HWND page = ShowPage(sheet, u"Paper/Quality");
                  Push(page, kPreviewPort);
                  ShowPage(sheet, u"Finishing");
                  Press(sheet, IDOK);
                },
                &out),
            IDOK);
  EXPECT_EQ(Field<DWORD>(out, PrivateDevmode::kOffStartPage), 813u);
  EXPECT_EQ(Field<short>(out, PrivateDevmode::kOffOrientation), 2) << "the tab's change, committed by Finishing";
}

// Apply and OK commit the sheet once, from the page at the highest position shown so far, whatever
// the order the tabs were shown in and whichever is current; the configuration library's record
// counts the commits (each one exports the "Printing/" settings).
TEST_F(PaperQualityTab, EachApplyCommitsOnceFromTheHighestPageShown) {
  std::string why;
  std::u16string config = qxtest::WriteDriverSourceFile(u"admin.cfg", "Printing/InputBin=Tray1\n"
                                                                      "Printing/StaplerChoice=TRUE\n");
  ASSERT_TRUE(qxtest::InstallPrinter(u"Inkjet", qxtest::PrinterModel::InkJet, &why, {u"cfgbroker.dll", config})) << why;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Inkjet"), &printer_, &defaults));
  static const char16_t kTrue[] = u"True";
  SetPrinterDataW(printer_, const_cast<LPWSTR>(u"DMCExist"), REG_SZ,
                  reinterpret_cast<LPBYTE>(const_cast<char16_t*>(kTrue)), sizeof(kTrue));
  SetDword(u"AlwaysExport", 1);
  auto commits = [] {
    const std::u16string calls = cfgpeer::Calls();
    int n = 0;
    for (size_t at = calls.find(u"DMCStartExport("); at != std::u16string::npos;
         at = calls.find(u"DMCStartExport(", at + 1)) {
      ++n;
    }
    return n;
  };
  struct Step {
    const char* name;
    std::vector<const char16_t*> show;  // shown in this order; the last stays current
  };
  const Step steps[] = {
      {"the tab alone", {u"Paper/Quality"}},
      {"two higher tabs shown", {u"Finishing", u"Color"}},
      {"a lower tab current", {u"Paper/Quality"}},
      {"the highest current again", {u"Color"}},
      {"every tab, a middle one current", {u"Job Storage", u"Accounting", u"Advanced", u"Finishing"}},
      {"the driver's own tree current", {u"Advanced"}},
  };
  std::vector<int> perApply, atOk;
  std::u16string firstCommit;
  std::vector<BYTE> out;
  ASSERT_EQ(Open(
                [&](HWND sheet) {
                  for (const Step& step : steps) {
                    SCOPED_TRACE(step.name);
                    for (const char16_t* title : step.show) {
                      if (!ShowPage(sheet, title)) {
                        ADD_FAILURE() << "no tab " << platform::Utf16ToUtf8(title);
                        return Press(sheet, IDCANCEL);
                      }
                    }
                    cfgpeer::Reset();
                    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
                    perApply.push_back(commits());
                    if (firstCommit.empty()) firstCommit = cfgpeer::Calls();
                  }
                  cfgpeer::Reset();
                  Press(sheet, IDOK);
                },
                &out),
            IDOK);
  atOk.push_back(commits());
  EXPECT_EQ(perApply, (std::vector<int>{1, 1, 1, 1, 1, 1})) << "one commit per Apply";
  EXPECT_EQ(atOk, (std::vector<int>{1})) << "and one at OK";
  // What one commit sends: the configured items' current settings.
  EXPECT_EQ(firstCommit,
            u"DllUnregisterServer()\n"
            u"DllRegisterServer()\n"
            u"DMCStartExport(Inkjet,DMC_DRIVER,1)\n"
            u"DMCSetContextPRV(factory/Printing/)\n"
            u"DMCEnumFeatures()\n"
            u"DMCSetContextPRV(current/Printing/)\n"
            u"DMCEnumListToken()\n"
            u"DMCEnumFeatures(InputBin)\n"  // the default devmode names no form-source bin: not sent
            u"DMCEnumListToken()\n"
            u"DMCSetExport(StaplerChoice,FALSE)\n"
            u"DMCEnumFeatures(StaplerChoice)\n"
            u"DMCEnumListToken()\n"
            u"DMCEndExport()\n");
}

// The rules the tab runs when it opens, on the settings it opens on: the helper XML's macros of
// the paper size, media type and quality group (a devmode that comes with transparencies but not
// their quality gets it), and borderless printing turned off on a paper that is not borderless.
// The sheet starts on Finishing, so the settings are in place before the tab opens.
TEST_F(PaperQualityTab, OpeningTheTabRunsItsRulesOnTheSettingsItOpensOn) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  auto option = [](CFeatureModel* model, const char16_t* feature) {
    WCHAR* value = nullptr;
    std::u16string text;
    if (model->GetFeatureOption(model->m_param, feature, &value) == 0 && value) text = value;
    LocalFree(value);
    return text;
  };
  const struct {
    const char* name;
    DWORD mediaType;  // the devmode's dmMediaType (0: as the printer has it)
    const char16_t* set;  // a feature set before the tab opens ...
    const char16_t* to;   // ... to this option
    const char16_t* feature;  // what the tab opened on
    const char16_t* before;
    const char16_t* after;
  } rows[] = {
      {"the media type's macro", 2, nullptr, nullptr, u"PrintQuality", u"NORMAL", u"BEST"},
      {"borderless printing off on a plain paper", 0, u"QXBorderLessPhoto", u"TRUE", u"QXBorderLessPhoto", u"TRUE",
       u"FALSE"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<BYTE> in = WithPrivate<DWORD>(PrivateDevmode::kOffStartPage, 813);
    if (row.mediaType) {
      auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
      pub->dmFields |= DM_MEDIATYPE;
      pub->dmMediaType = row.mediaType;
    }
    std::vector<BYTE> out;
    std::u16string start, before, after;
    Open(
        [&](HWND sheet) {
          start = qxtest::CurrentTitle(sheet);
          HWND finishing = ShowPage(sheet, u"Finishing");
          ASSERT_TRUE(finishing);
          CFeatureModel* model =
              reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(finishing, DWLP_USER))->featureModel;
          if (row.set) {
            EXPECT_EQ(model->SelectOptionByKeyword(model->m_param, row.set, row.to, OEMCUIP_DOCPROP), 0);
          }
          before = option(model, row.feature);
          ASSERT_TRUE(ShowPage(sheet, u"Paper/Quality"));
          after = option(model, row.feature);
          Press(sheet, IDCANCEL);
        },
        &out, in);
    EXPECT_EQ(start, u"Finishing");
    EXPECT_EQ(before, row.before);
    EXPECT_EQ(after, row.after);
  }
}

// The quick-set bar as a person uses it on the tab: a name typed and saved, the refusals and the
// replace question, the name the sheet stores on OK, the next opening on it, and Delete.
TEST_F(PaperQualityTab, TheQuickSetBarSavesAndTheSheetReopensOnIt) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  // While the printer is being installed an opening builds the pool of built-in quick sets; the
  // next ones show it.
  SetDword(u"InstallationComplete", 1);
  std::vector<BYTE> out;
  Open([](HWND sheet) { Press(sheet, IDCANCEL); }, &out);
  SetDword(u"InstallationComplete", 0);
  platform::testing::ResetUiScript();
  auto lastMessage = [] {
    auto calls = platform::testing::UiCalls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->kind == "MessageBox") return *it;
    }
    return platform::testing::UiCall{};
  };
  auto type = [](HWND page, const std::u16string& name) {
    HWND combo = GetDlgItem(page, kQuickSetCombo);
    HWND edit = GetWindow(combo, GW_CHILD);
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, u"");
    platform::testing::TypeText(name, edit);
    platform::testing::PumpMessages(page);
  };
  std::u16string afterSave, afterNo, placeholder = u"Type new Quick Set name here";
  bool saveEnabledAfterNo = false;
  ASSERT_EQ(Open(
                [&](HWND sheet) {
                  HWND page = ShowPage(sheet, u"Paper/Quality");
                  type(page, u"Demo");
                  Push(page, kQuickSetSave);
                  afterSave = Selected(GetDlgItem(page, kQuickSetCombo));
                  // The default quick set keeps its name; its name in another language is reserved.
                  type(page, u" Default Print Settings");
                  Push(page, kQuickSetSave);
                  EXPECT_EQ(lastMessage().text, u"A Print Task Quick Set with that name already exists and cannot be "
                                                u"renamed. Please use another name.");
                  type(page, u" Standard-Druckeinstellungen");
                  Push(page, kQuickSetSave);
                  EXPECT_EQ(lastMessage().text, u"This name can not be saved because the name is either reserved, in "
                                                u"use or zero-length.");
                  // Saving over "Demo" asks first; No leaves the placeholder and Save enabled.
                  type(page, u"Demo");
                  platform::testing::ScriptAnswer("MessageBox", IDNO);
                  Push(page, kQuickSetSave);
                  EXPECT_EQ(lastMessage().text, u"A Print Task Quick Set with that name already exists. Do you want to "
                                                u"replace it with the current settings?");
                  afterNo = Text(GetDlgItem(page, kQuickSetCombo));
                  saveEnabledAfterNo = IsWindowEnabled(GetDlgItem(page, kQuickSetSave)) != FALSE;
                  // Picked again from the list, it is the quick set in effect when the sheet closes.
                  Choose(page, kQuickSetCombo, u"Demo");
                  Press(sheet, IDOK);
                },
                &out),
            IDOK);
  EXPECT_EQ(afterSave, u"Demo");
  EXPECT_EQ(afterNo, placeholder);
  EXPECT_TRUE(saveEnabledAfterNo);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.data() + reinterpret_cast<DEVMODEW*>(out.data())->dmSize +
                                                             reinterpret_cast<DEVMODEW*>(out.data())->dmDriverExtra -
                                                             PrivateDevmode::kSize + PrivateDevmode::kOffQuickSetName)),
            u"Demo");
  // The next opening over that devmode starts on it; Delete asks and removes it.
  std::u16string shown;
  std::vector<std::u16string> afterDelete;
  std::vector<BYTE> again;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Paper/Quality");
        shown = Selected(GetDlgItem(page, kQuickSetCombo));
        platform::testing::ScriptAnswer("MessageBox", IDOK);
        Push(page, kQuickSetDelete);
        EXPECT_EQ(lastMessage().text, u"Are you sure you want to delete the selected item?");
        afterDelete = Entries(GetDlgItem(page, kQuickSetCombo));
        Press(sheet, IDCANCEL);
      },
      &again, out);
  EXPECT_EQ(shown, u"Demo");
  EXPECT_EQ(std::count(afterDelete.begin(), afterDelete.end(), u"Demo"), 0);
  EXPECT_FALSE(afterDelete.empty());
}

TEST_F(PaperQualityControls, MarksTheSheetChangedAndUnchanged) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> out;
  std::vector<bool> states;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Paper/Quality");
        states.push_back(ApplyEnabled(sheet));
        Push(page, kGloss);
        states.push_back(ApplyEnabled(sheet));
        Push(page, kGloss);
        states.push_back(ApplyEnabled(sheet));
        Push(page, kEconomode);
        states.push_back(ApplyEnabled(sheet));
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_EQ(states, (std::vector<bool>{false, true, false, true}));
}

TEST_F(PaperQualityControls, ContextHelpGivesTheTablesPairsAndLocks) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  SetText(u"DMCLockData\\Printing", u"InputBin", u"Lock");
  SetText(u"DMCLockData\\Printing", u"MediaType", u"lock");
  SetText(u"DMCLockData\\Printing", u"PaperSize", u"Unlocked");
  SetDword(u"DMCExist", 1);
  platform::testing::ResetUiScript();
  std::vector<BYTE> out;
  HWND size = nullptr, source = nullptr, type = nullptr, hidden = nullptr;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Paper/Quality");
        size = GetDlgItem(page, kSize);
        source = GetDlgItem(page, kSource);
        type = GetDlgItem(page, kType);
        hidden = GetDlgItem(page, kCustom);
        HELPINFO info{};
        info.cbSize = sizeof(info);
        info.iContextType = HELPINFO_WINDOW;
        info.iCtrlId = kSize;
        info.hItemHandle = size;
        SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(source), 0);
        SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hidden), 0);
        EXPECT_TRUE(Visible(source) && !IsWindowEnabled(source)) << "a locked source is shown, disabled";
        EXPECT_FALSE(IsWindowEnabled(type)) << "a locked type is disabled";
        Press(sheet, IDCANCEL);
      },
      &out);
  std::vector<HelpCall> calls = HelpCalls("HtmlHelp");
  ASSERT_EQ(calls.size(), 2u) << "a hidden control gets no help";
  EXPECT_EQ(calls[0].owner, size);
  EXPECT_EQ(calls[0].command, UINT(HH_TP_HELP_WM_HELP));
  EXPECT_EQ(calls[1].owner, source);
  EXPECT_EQ(calls[1].command, UINT(HH_TP_HELP_CONTEXTMENU));
  // -1 no help; item help is the core driver's help index of the item (0 in the feature file),
  // -1 for an item the printer lacks; 15147 for the locked source and type.
  const std::u16string n = u"4294967295";
  const std::u16string expected =
      u"117=" + n + u";429=" + n + u";430=15314;427=" + n + u";431=15315;432=" + n + u";433=15147;434=" + n +
      u";435=15147;442=14060;409=15054;384=0;392=0;382=0;423=" + n + u";443=" + n +
      u";485=15208;489=15209;490=15210;483=" + n + u";437=" + n + u";440=" + n + u";439=15284;460=15306;462=15305;"
      u"547=15307;574=15307;542=15307;564=15307;549=15308;567=15308;563=" + n + u";413=15499;714=15470;711=15470;"
      u"712=15470;680=15468;492=15473;717=" + n + u";719=" + n + u";111=" + n + u";889=" + n + u";675=15562;677=" + n +
      u";902=" + n + u";903=" + n + u";904=" + n + u";720=0";
  EXPECT_EQ(calls[0].pairs, expected);
  EXPECT_EQ(calls[1].pairs, calls[0].pairs);
}


TEST_F(PaperQualityPopups, MediaTypePopupPicksRecentTypesAndAnswersHelp) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  platform::testing::ResetUiScript();
  std::vector<BYTE> out;
  std::vector<std::u16string> shortList, afterCancel;
  std::u16string picked, kept;
  int popups = 0;
  std::vector<HWND> trees;
  bool cancel = false;
  platform::testing::SetModalHook([&](HWND window) {
    if (HWND t = GetDlgItem(window, kMediaTypeTree)) {
      ++popups;
      trees.push_back(t);
      EXPECT_EQ(Text(window), u"Type is:");
      EXPECT_EQ(Text(GetDlgItem(window, IDCANCEL)), u"Cancel");
      // Help on the tree: both kinds of request answer with the media-type item's help.
      HELPINFO info{};
      info.cbSize = sizeof(info);
      info.hItemHandle = t;
      SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(t), 0);
      if (popups == 1) {
        EXPECT_TRUE(platform::testing::SnapshotWindow(window, platform::testing::PictureFolder() +
                                                                  "/paper_quality_type_popup.png"));
      }
      // The first item under the first heading with text "Transparency" or the like: pick by text.
      HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessageW(t, TVM_GETNEXTITEM, TVGN_ROOT, 0));
      HTREEITEM wanted = nullptr;
      std::function<void(HTREEITEM)> walk = [&](HTREEITEM at) {
        for (; at && !wanted; at = reinterpret_cast<HTREEITEM>(SendMessageW(t, TVM_GETNEXTITEM, TVGN_NEXT,
                                                                               reinterpret_cast<LPARAM>(at)))) {
          WCHAR text[64] = {};
          TVITEMW tv{};
          tv.mask = TVIF_TEXT | TVIF_HANDLE;
          tv.hItem = at;
          tv.pszText = text;
          tv.cchTextMax = 64;
          SendMessageW(t, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
          if (std::u16string(text) == u"Transparency") wanted = at;
          walk(reinterpret_cast<HTREEITEM>(SendMessageW(t, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(at))));
        }
      };
      walk(item);
      EXPECT_TRUE(wanted);
      SendMessageW(t, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(wanted));
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(cancel ? IDCANCEL : IDOK, 0), 0);
      return;
    }
    HWND page = ShowPage(window, u"Paper/Quality");
    HWND type = GetDlgItem(page, kType);
    shortList = Entries(type);
    Choose(page, kType, u"More...");
    picked = Selected(type);
    cancel = true;
    Choose(page, kType, u"More...");
    kept = Selected(type);
    afterCancel = Entries(type);
    Press(window, IDOK);
  });
  std::vector<BYTE> base = DefaultDevmode();
  out.assign(base.size(), 0);
  DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                      DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_EQ(popups, 2);
  EXPECT_EQ(shortList, (std::vector<std::u16string>{u"Plain paper", u"More..."}));
  EXPECT_EQ(picked, u"Transparency") << "the pick becomes the type and a recent type";
  EXPECT_EQ(kept, u"Transparency") << "Cancel shows the current type again";
  EXPECT_EQ(afterCancel, (std::vector<std::u16string>{u"Plain paper", u"Transparency", u"More..."}));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.data() + kOemOffset + 3664)), u"Transparency");
  auto* pub = reinterpret_cast<DEVMODEW*>(out.data());
  EXPECT_EQ(pub->dmMediaType, 2u);
  std::vector<HelpCall> help = HelpCalls("WinHelp");
  ASSERT_EQ(help.size(), 4u);
  EXPECT_EQ(help[0].command, UINT(HELP_WM_HELP));
  EXPECT_EQ(help[1].command, UINT(HELP_CONTEXTMENU));
  ASSERT_EQ(trees.size(), 2u);
  for (size_t i = 0; i < help.size(); ++i) EXPECT_EQ(help[i].owner, trees[i / 2]);
}

TEST_F(PaperQualityPopups, PaperSizePopupSwitchesUnitsAtOnce) {
  Install(qxtest::PrinterModel::LargeFormat, u"Large");
  platform::testing::ResetUiScript();
  std::vector<BYTE> out;
  std::u16string unitDuringPopup;
  std::vector<std::u16string> list;
  int popups = 0;
  HWND sheetPage = nullptr;
  platform::testing::SetModalHook([&](HWND window) {
    if (GetDlgItem(window, kPaperSizeTree)) {
      ++popups;
      EXPECT_EQ(Text(GetDlgItem(window, kMetric)), u"Metric");
      EXPECT_TRUE(Checked(GetDlgItem(window, kEnglish)));
      Push(window, kMetric);
      // The unit is a driver feature: it changed before OK or Cancel.
      unitDuringPopup = qxtest::OptionText(FindWindowExW(GetParent(sheetPage), nullptr, nullptr, nullptr), u"x");
      HELPINFO info{};
      info.cbSize = sizeof(info);
      info.hItemHandle = GetDlgItem(window, kPaperSizeTree);
      SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      EXPECT_TRUE(platform::testing::SnapshotWindow(window, platform::testing::PictureFolder() +
                                                                "/paper_quality_size_popup.png"));
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      return;
    }
    sheetPage = ShowPage(window, u"Paper/Quality");
    list = Entries(GetDlgItem(sheetPage, kSize));
    Choose(sheetPage, kSize, u"More...");
    EXPECT_EQ(Selected(GetDlgItem(sheetPage, kSize)), u"Letter") << "Cancel shows the size it had";
    Press(window, IDOK);
  });
  std::vector<BYTE> base = DefaultDevmode();
  out.assign(base.size(), 0);
  DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                      DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(list, (std::vector<std::u16string>{u"Letter", u"More..."}));
  std::vector<HelpCall> help = HelpCalls("WinHelp");
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].command, UINT(HELP_WM_HELP));
  // The unit reached the document's settings: the next opening starts the pop-up in Metric.
  bool metric = false;
  platform::testing::SetModalHook([&](HWND window) {
    if (GetDlgItem(window, kPaperSizeTree)) {
      metric = Checked(GetDlgItem(window, kMetric));
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      return;
    }
    Choose(ShowPage(window, u"Paper/Quality"), kSize, u"More...");
    Press(window, IDCANCEL);
  });
  std::vector<BYTE> again(out.size());
  DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(again.data()),
                      reinterpret_cast<DEVMODEW*>(out.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  EXPECT_TRUE(metric);
  (void)unitDuringPopup;
}

TEST_F(PaperQualityControls, TextsComeFromTheStatusModuleWithEnglishFallbacks) {
  const struct {
    LANGID language;
    const char16_t* name;
    std::u16string group, source, more;
  } rows[] = {{0x0409, u"English", u"Paper Options", u"Source is:", u"P&rint Quality"},
              {0x0407, u"German", u"Papieroptionen", u"Quelle:", u"&Druckqualität"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(platform::Utf16ToUtf8(row.name));
    Install(qxtest::PrinterModel::InkJet, row.name, row.language);
    std::vector<BYTE> out;
    std::u16string group, source, quality, custom, cover, autofit;
    Open(
        [&](HWND sheet) {
          std::vector<std::u16string> titles = qxtest::TabTitles(sheet);
          HWND page = ShowPage(sheet, titles[0]);
          group = Text(GetDlgItem(page, kPaperOptions));
          source = Text(GetDlgItem(page, kSourceLabel));
          quality = Text(GetDlgItem(page, kQualityGroup));
          custom = Text(GetDlgItem(page, kCustom));
          autofit = Text(GetDlgItem(page, kBorderlessAutoFit));
          Press(sheet, IDCANCEL);
        },
        &out);
    EXPECT_EQ(group, row.group);
    EXPECT_EQ(source, row.source);
    EXPECT_EQ(quality, row.more);
    // Strings the module lacks: the tab's English texts.
    EXPECT_EQ(custom, u"Custom...");
    EXPECT_EQ(autofit, u"Borderless Auto &Fit");
  }
}

TEST_F(PaperQualityControls, PostScriptEconomodeIsTheJclFeature) {
  Install(qxtest::PrinterModel::Laser, u"Laser");
  std::vector<BYTE> out, again;
  bool shown = false, checkedAgain = false;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Paper/Quality");
        shown = Visible(GetDlgItem(page, kEconomode));
        Push(page, kEconomode);
        Press(sheet, IDOK);
      },
      &out);
  ASSERT_TRUE(shown) << "JCLEconomode is the EconoMode of a PostScript printer";
  Open(
      [&](HWND sheet) {
        checkedAgain = Checked(GetDlgItem(ShowPage(sheet, u"Paper/Quality"), kEconomode));
        Press(sheet, IDCANCEL);
      },
      &again, out);
  EXPECT_TRUE(checkedAgain) << "the check reached JCLEconomode of the document's settings";
}


// A roll source (its keyword without "Sheet"): the roll's length limit and a roll's minimum sizes,
// and the maximum width in tenths of a millimetre however often the limits are set (the pages
// built, Apply, OK). The width is converted from the roll's inches once, and only when the roll's
// width is known and fits the field; otherwise the width the devmode brings stays as it is.
TEST_F(PaperQualityPopups, RollSourcePageLimitsOfTheLargePrinter) {
  const struct {
    const char* name;
    qxtest::PrinterModel model;
    LONG width;     // the maximum width the devmode brings
    LONG expected;  // and the one OK stores
    const char* realWidth = nullptr;  // the roll's width the helper XML gives instead of 36.5
  } rows[] = {
      {"the large printer's roll of 36 inches", qxtest::PrinterModel::LargeFormat, 0, 9144},
      {"no roll width known", qxtest::PrinterModel::InkJet, 9144, 9144},
      {"a negative roll width", qxtest::PrinterModel::LargeFormat, 9144, 9144, "-1"},
      {"a roll width past the field", qxtest::PrinterModel::LargeFormat, 9144, 9144, "1e30"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::u16string name = u"Printer " + std::u16string(1, char16_t(u'A' + (&r - rows)));
    Install(r.model, name);
    if (r.realWidth) {
      ASSERT_NO_FATAL_FAILURE(ReplaceInHelperXml(name, u"qxlarge.xml", "<RollRealWidth>36.5</RollRealWidth>",
                                                 std::string("<RollRealWidth>") + r.realWidth + "</RollRealWidth>"));
    }
    std::vector<BYTE> out;
    Open(
        [&](HWND sheet) {
          ShowPage(sheet, u"Paper/Quality");
          SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
          Press(sheet, IDOK);
        },
        &out, WithPrivate<LONG>(3120, r.width));
    EXPECT_EQ(Field<LONG>(out, 3120), r.expected);
    EXPECT_EQ(Field<LONG>(out, 3124), 899922);
    EXPECT_EQ(Field<LONG>(out, 3128), 2100);
    EXPECT_EQ(Field<LONG>(out, 3132), 2100);
  }
}

// AutoRotate on the large-format printer: the switch reaches its option, both devmodes at once (a
// sheet cancelled after an Apply returns the sheet's own devmode as it stands), the preview and
// the sheet's change mark.
TEST_F(PaperQualityControls, AutoRotateReachesTheOptionTheDevmodesAndThePreview) {
  Install(qxtest::PrinterModel::LargeFormat, u"Large");
  std::vector<BYTE> on, cancelled;
  bool changed = false;
  INT previewed = -1;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Paper/Quality");
        ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, kAutorotate)));
        ASSERT_FALSE(Checked(GetDlgItem(page, kAutorotate)));
        UpdateWindow(page);
        Push(page, kAutorotate);
        changed = ApplyEnabled(sheet);
        UpdateWindow(page);
        auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
        previewed = static_cast<CPaperMediaPage*>(context->tab)->m_previewState.bAutoRotate;
        Press(sheet, IDOK);
      },
      &on);
  EXPECT_TRUE(changed);
  EXPECT_EQ(previewed, 1);
  EXPECT_EQ(Field<DWORD>(on, 3136), 1u);
  bool reopened = false;
  Open(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Paper/Quality");
        reopened = Checked(GetDlgItem(page, kAutorotate));
        Push(page, kAutorotate);
        SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
        Push(page, kAutorotate);
        Press(sheet, IDCANCEL);
      },
      &cancelled, on);
  EXPECT_TRUE(reopened) << "the option holds the switch";
  EXPECT_EQ(Field<DWORD>(cancelled, 3136), 1u);
}

// A paper chosen in the size list on the large-format printer (its size pop-up turned off): a
// borderless paper turns off pages per sheet and resizing, but a Hagaki keeps pages per sheet; a
// paper wider than the custom range prints on another paper, scaled to fit, one page per sheet.
TEST_F(PaperQualityControls, SizeRulesOfBorderlessHagakiAndOversizePapers) {
  const struct {
    const char* name;
    const char* keyword;  // the keyword of "A3 Borderless"
    const char16_t* size;
    DWORD expected[4];  // pages per sheet, another paper, scale to fit, percent
  } rows[] = {
      {"borderless", "QX_BORDERLESS_A3", u"A3 Borderless", {1, 0, 0, 100}},
      {"oversize", "QX_BORDERLESS_A3", u"Oversize Width", {1, 1, 1, 50}},
      {"borderless_hagaki", "QX_BORDERLESS_HAGAKI", u"A3 Borderless", {3, 0, 0, 100}},
  };
  const size_t fields[4] = {1876, 1816, 1824, 1828};
  const DWORD start[4] = {3, 0, 0, 50};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    if (&r == rows || std::string(r.keyword) != (&r)[-1].keyword) {
      Install(qxtest::PrinterModel::LargeFormat, u"Printer " + std::u16string(1, char16_t(u'A' + (&r - rows))));
      ASSERT_TRUE(
          qxtest::EditFeatureFile(printer_, "*Feature: QXPaperSizeTreeviewPopup", "*Feature: QXPaperSizeShown"));
      ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Option: QX_BORDERLESS_A3", std::string("*Option: ") + r.keyword));
    }
    std::vector<BYTE> in = DefaultDevmode();
    auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
    for (int i = 0; i < 4; ++i) {
      std::memcpy(in.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + fields[i], &start[i], 4);
    }
    std::vector<DWORD> before, after;
    std::vector<BYTE> out;
    Open(
        [&](HWND sheet) {
          HWND page = ShowPage(sheet, u"Paper/Quality");
          ASSERT_TRUE(page);
          BYTE* work = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER))->featureModel->m_workingDevmode;
          auto read = [&] {
            std::vector<DWORD> v(4);
            for (int i = 0; i < 4; ++i) std::memcpy(&v[i], work + fields[i], 4);
            return v;
          };
          before = read();
          Choose(page, kSize, r.size);
          after = read();
          Press(sheet, IDCANCEL);
        },
        &out, in);
    EXPECT_EQ(before, std::vector<DWORD>(start, start + 4)) << "the settings the tab opens on";
    EXPECT_EQ(after, std::vector<DWORD>(r.expected, r.expected + 4));
  }
}

TEST_F(PaperQualityTab, OkAfterVisitingTheTabKeepsTheAutomaticSource) {
  Install(qxtest::PrinterModel::InkJet, u"Inkjet");
  std::vector<BYTE> in = DefaultDevmode();
  auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
  pub->dmFields |= DM_COLOR | DM_DEFAULTSOURCE;
  pub->dmColor = DMCOLOR_COLOR;
  pub->dmDefaultSource = DMBIN_AUTO;
  std::vector<BYTE> out;
  std::vector<std::u16string> sources;
  EXPECT_EQ(Open(
                [&](HWND sheet) {
                  HWND page = ShowPage(sheet, u"Paper/Quality");
                  sources = Entries(GetDlgItem(page, kSource));
                  ShowPage(sheet, u"Finishing");
                  Press(sheet, IDOK);
                },
                &out, in),
            IDOK);
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  EXPECT_EQ(dm->dmDefaultSource, DMBIN_AUTO) << "bin 7 stays through the section write-back";
  EXPECT_EQ(dm->dmColor, DMCOLOR_COLOR);
  EXPECT_EQ(std::memcmp(dm, pub, sizeof(DEVMODEW)), 0);
  EXPECT_EQ(std::count(sources.begin(), sources.end(), u"Automatically Select"), 1)
      << "the automatic source, named by a resource id, shows once";
}
}  // namespace
