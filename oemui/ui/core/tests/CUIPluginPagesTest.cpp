// The page sets of printing preferences on the three test printers, the start page, the page
// activation context, the Services page with devtools' lifecycle, the commit at Apply and the
// default-devmode rebuild, driven through DocumentPropertiesW and PrinterPropertiesW.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "CUIPlugin.h"
#include "DevToolsPeer.h"
#include "DrvpanelTestSupport.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/Modules.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

namespace {

// The driver directory the test machine gives the 32-bit version-3 drivers; the loader's resolved
// paths are expected to begin with it.
const char16_t kDriverFolder[] = u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3";

using qxtest::CurrentTitle;
using qxtest::Press;
using qxtest::ShowPage;
using qxtest::TabTitles;

// A concealed feature of the GPD style with its options, the first being the default.
std::string GpdFeature(const std::string& name, const std::vector<std::string>& options) {
  // Needs at least one option, since options[0] becomes the default. For example GpdFeature("X",
  // {"A", "B"}) gives a concealed feature X defaulting to A with empty option blocks A and B.
  std::string text = "*Feature: " + name + "\n{\n    *ConcealFromUI?: TRUE\n    *DefaultOption: " + options[0] + "\n";
  for (const std::string& o : options) text += "    *Option: " + o + "\n    {\n    }\n";
  return text + "}\n";
}

// The same for the PostScript printer's PPD.
std::string PpdFeature(const std::string& name, const std::vector<std::string>& options) {
  // A PickOne OpenUI block whose default is the first option and whose option invocations are
  // empty strings.
  std::string text = "*OpenUI *" + name + "/" + name + ": PickOne\n*Default" + name + ": " + options[0] + "\n";
  for (const std::string& o : options) text += "*" + name + " " + o + "/" + o + ": \"\"\n";
  return text + "*CloseUI: *" + name + "\n";
}

// What the driver offers beside the model's own features, and how the printer is set up.
struct SheetSetup {
  bool shortcuts = false;  // QXDisplayDocUITab TRUE added (the inkjet; the other models carry it)
  bool services = false;   // PSServicesOption with a maintenance service
  bool emf = false;        // the driver's print processor with the spooler's EMF features
  // LANGID for the machine's UI language: 0x0409 is US English and 0x040D Hebrew, the
  // right-to-left case.
  LANGID language = 0x0409;
  bool postScript = false;  // the large-format printer's PDL is PostScript (its own Color templates)
};

// Installs a printer of the given model on the temporary machine and opens it with full access;
// Ok() is false if either step failed, and the tests stop on it before using the handle.
class SheetFixture {
 public:
  SheetFixture(platform::testing::TempMachine& machine, qxtest::PrinterModel model) : machine_(machine), model_(model) {
    std::string why;
    ok_ = qxtest::InstallPrinter(u"Printer", model, &why);
    EXPECT_TRUE(ok_) << why;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // OpenPrinterW is skipped once the install has failed, leaving printer_ null.
    ok_ = ok_ && OpenPrinterW(const_cast<LPWSTR>(u"Printer"), &printer_, &defaults);
  }
  ~SheetFixture() {
    // Clears the modal hook before closing the printer so a captured callback cannot outlive the
    // test's locals.
    platform::testing::SetModalHook(nullptr);
    if (printer_) ClosePrinter(printer_);
  }
  bool Ok() const { return ok_; }
  HANDLE Printer() const { return printer_; }

  void Apply(const SheetSetup& s) {
    // Only the Laser model takes PPD text; the other models take GPD text.
    const bool ppd = model_ == qxtest::PrinterModel::Laser;
    auto feature = [&](const std::string& name, const std::vector<std::string>& options) {
      ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_, ppd ? PpdFeature(name, options) : GpdFeature(name, options)));
    };
    if (s.postScript) {
      for (int i = 0; i < 2; ++i) ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "PDL_QXGL2", "PDL_PS"));
    }
    // The setup flags add features in a fixed order: shortcuts, then services, then the EMF print
    // processor, then the UI language.
    if (s.shortcuts) feature("QXDisplayDocUITab", {"TRUE", "FALSE"});
    if (s.services) feature("PSServicesOption", {"LaunchClean", "EmbeddedServer"});
    // Reads the level-2 info, swaps in the driver's print processor and writes it back; the
    // capability value is then stored as REG_BINARY printer data.
    if (s.emf) {
      DWORD size = 0;
      GetPrinterW(printer_, 2, nullptr, 0, &size);
      std::vector<BYTE> info(size);
      ASSERT_TRUE(GetPrinterW(printer_, 2, info.data(), size, &size));
      auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
      p2->pPrintProcessor = const_cast<LPWSTR>(u"jobproc");
      ASSERT_TRUE(SetPrinterW(printer_, 2, info.data(), 0));
      BYTE caps[16] = {};
      caps[8] = 1;  // reverse page order: the spooler's EMF features are there
      SetPrinterDataW(printer_, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), REG_BINARY, caps, sizeof(caps));
    }
    // The language goes into the machine profile last, so the sheets opened afterwards come up in
    // it.
    platform::MachineProfile p = machine_->Profile();
    p.uiLanguage = s.language;
    machine_.SetProfile(p);
  }
  void SetDword(LPCWSTR name, DWORD value) {
    SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4);
  }
  std::vector<BYTE> DefaultDevmode() {
    // With no output buffer the call returns the devmode's full size; a non-positive answer leaves
    // the vector empty.
    LONG size = DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0);
    std::vector<BYTE> dm(static_cast<size_t>(size > 0 ? size : 0));
    DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER);
    return dm;
  }
  // Printing preferences over `in` (the printer's default when empty); `drive` runs on the sheet.
  LONG Preferences(std::function<void(HWND)> drive, std::vector<BYTE>* out, const std::vector<BYTE>& in = {}) {
    platform::testing::SetModalHook([drive](HWND sheet) { drive(sheet); });
    // An empty `in` means the printer's current default devmode is the starting point.
    std::vector<BYTE> start = in.empty() ? DefaultDevmode() : in;
    out->assign(start.size(), 0);
    return DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out->data()),
                               reinterpret_cast<DEVMODEW*>(start.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  }

 private:
  platform::testing::TempMachine& machine_;
  qxtest::PrinterModel model_;
  HANDLE printer_ = nullptr;
  bool ok_ = false;
};

// A field of the plug-in's block, the last 6224 bytes of the driver's part.
template <typename T>
T PagesPrivate(const std::vector<BYTE>& dm, size_t offset) {
  auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
  T v;
  // The block sits at the end of the driver part. For example, with dmSize 220 and dmDriverExtra
  // 7000, a 6224-byte block starts at byte 996 and `offset` counts from there.
  std::memcpy(&v, dm.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize + offset, sizeof(T));
  return v;
}

// Every page of the sheet as a picture, named after the sheet and the page.
void SnapshotEveryPage(HWND sheet, const std::string& name) {
  std::vector<std::u16string> titles = TabTitles(sheet);
  for (const std::u16string& title : titles) {
    ShowPage(sheet, title);
    std::string page = platform::Utf16ToUtf8(title);
    for (char& c : page) {
      // Slashes and spaces become underscores, so "Paper/Quality" gives the file name suffix
      // "Paper_Quality".
      if (c == '/' || c == ' ') c = '_';
    }
    EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/" + name + "_" +
                                                             page + ".png"));
  }
}

struct PageSetRow {
  const char* name;
  qxtest::PrinterModel model;
  SheetSetup setup;
  std::vector<std::u16string> titles;
  bool rtl;
  WORD colorTemplate;  // the Color page's dialog template (0: no Color page)
};

// gtest prints a row by this overload, so failure messages show the row's name instead of its
// bytes.
void PrintTo(const PageSetRow& row, std::ostream* os) { *os << row.name; }

class PageSets : public ::testing::TestWithParam<PageSetRow> {
 protected:
  platform::testing::TempMachine machine_;
};

TEST_P(PageSets, ShowTheTabsThatApplyInTableOrder) {
  const PageSetRow& row = GetParam();
  SheetFixture f(machine_, row.model);
  ASSERT_TRUE(f.Ok());
  f.SetDword(u"InstallationComplete", 0);
  f.Apply(row.setup);
  std::vector<std::u16string> titles;
  std::vector<bool> mirrored;
  WORD colorTemplate = 0;
  std::vector<BYTE> out;
  f.Preferences(
      [&](HWND sheet) {
        // The titles are read before any page is shown; showing each page then creates it, so its
        // style and activation context can be read.
        titles = TabTitles(sheet);
        for (const std::u16string& t : titles) {
          HWND page = ShowPage(sheet, t);
          if (t == u"Color") colorTemplate = platform::PageTemplateId(page);
          // Advanced and Services are left out of the mirroring and context checks, so only the
          // plug-in's own pages are checked here.
          if (t == u"Advanced" || t == u"Services") continue;
          mirrored.push_back((GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0);
          // The plug-in's pages run under the activation context of drvpanel's manifest.
          HANDLE context = platform::PageActivationContext(page);
          EXPECT_NE(context, nullptr) << platform::Utf16ToUtf8(t);
          EXPECT_NE(platform::ActivationContextSource(context).find(u"drvpanel.dll"), std::u16string::npos);
        }
        // Pictures of the full set and of the mirrored one (the demo writes every sheet's pages).
        if (row.titles.size() == 9 || row.rtl) SnapshotEveryPage(sheet, std::string("pages_") + row.name);
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_EQ(titles, row.titles);
  // Every checked page must match the row's layout direction; with no checked page the loop
  // asserts nothing.
  for (bool m : mirrored) EXPECT_EQ(m, row.rtl);
  EXPECT_EQ(colorTemplate, row.colorTemplate);
}

const std::u16string kAdv = u"Advanced";

// Each SheetSetup brace gives shortcuts, services, emf, language and postScript in field order;
// fields left out keep their defaults.
INSTANTIATE_TEST_SUITE_P(
    Rows, PageSets,
    ::testing::Values(
        PageSetRow{"inkjet_everything",
                   qxtest::PrinterModel::InkJet,
                   {true, true, true, 0x0409},
                   {u"Printing Shortcuts", u"Paper/Quality", u"Effects", u"Finishing", u"Job Storage", u"Color",
                    u"Accounting", u"Services", kAdv},
                   false,
                   101},
        PageSetRow{"inkjet_without_shortcuts",
                   qxtest::PrinterModel::InkJet,
                   {false, true, true, 0x0409},
                   {u"Paper/Quality", u"Effects", u"Finishing", u"Job Storage", u"Color", u"Accounting", u"Services",
                    kAdv},
                   false,
                   101},
        PageSetRow{"inkjet_hebrew",
                   qxtest::PrinterModel::InkJet,
                   {false, false, false, 0x040D},
                   {u"Paper/Quality", u"Finishing", u"Job Storage", u"Color", u"Accounting", kAdv},
                   true,
                   175},
        PageSetRow{"laser_monochrome_mode_1",
                   qxtest::PrinterModel::Laser,
                   {false, false, false, 0x0409},
                   {u"Printing Shortcuts", u"Paper/Quality", u"Finishing", kAdv},
                   false,
                   0},
        PageSetRow{"large_format_effects_without_emf",
                   qxtest::PrinterModel::LargeFormat,
                   {false, true, false, 0x0409},
                   {u"Printing Shortcuts", u"Paper/Quality", u"Effects", u"Finishing", u"Color", u"Services", kAdv},
                   false,
                   101},
        PageSetRow{"large_format_postscript_hebrew",
                   qxtest::PrinterModel::LargeFormat,
                   {false, false, false, 0x040D, true},
                   {u"Printing Shortcuts", u"Paper/Quality", u"Effects", u"Finishing", u"Color", kAdv},
                   true,
                   396}),
    [](const ::testing::TestParamInfo<PageSetRow>& info) { return std::string(info.param.name); });

class Preferences : public ::testing::Test {
 protected:
  platform::testing::TempMachine machine_;
};

// The first opening after installation starts on Printing Shortcuts; OK on Finishing records that
// page in the private devmode, and the reopened sheet starts there.
TEST_F(Preferences, StartPageAfterInstallationThenThePageLastUsed) {
  SheetFixture f(machine_, qxtest::PrinterModel::InkJet);
  ASSERT_TRUE(f.Ok());
  f.SetDword(u"InstallationComplete", 0);
  f.Apply(SheetSetup{true, false, false, 0x0409});
  std::u16string start;
  std::vector<BYTE> out;
  EXPECT_EQ(f.Preferences(
                [&](HWND sheet) {
                  start = CurrentTitle(sheet);
                  ShowPage(sheet, u"Finishing");
                  Press(sheet, IDOK);
                },
                &out),
            IDOK);
  EXPECT_EQ(start, u"Printing Shortcuts");
  // The chosen flag is set once a page was left current at OK, and the start page field then holds
  // the value the pages store for Finishing.
  EXPECT_EQ(PagesPrivate<DWORD>(out, PrivateDevmode::kOffStartPageChosen), 1u);
  EXPECT_EQ(PagesPrivate<DWORD>(out, PrivateDevmode::kOffStartPage), 813u);
  std::vector<BYTE> again;
  f.Preferences(
      [&](HWND sheet) {
        start = CurrentTitle(sheet);
        Press(sheet, IDCANCEL);
      },
      &again, out);
  EXPECT_EQ(start, u"Finishing");
}

TEST_F(Preferences, TalvUpdateNowOpensOnTheStandardPage) {
  SheetFixture f(machine_, qxtest::PrinterModel::InkJet);
  ASSERT_TRUE(f.Ok());
  f.SetDword(u"InstallationComplete", 0);
  // With TalvUpdateNow at 1, the sheet opens a single time and starts on Advanced, the standard
  // page.
  f.SetDword(u"TalvUpdateNow", 1);
  std::u16string start;
  int shown = 0;
  std::vector<BYTE> out;
  f.Preferences(
      [&](HWND sheet) {
        ++shown;
        start = CurrentTitle(sheet);
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(start, u"Advanced");
}

// A paper the printer's paper table does not list (a custom size) keeps its dimensions at the
// commit, in the public devmode and in the private one.
TEST_F(Preferences, CommitKeepsThePaperSizeOfAPaperNotInTheTable) {
  // The commit is driven directly: the feature model's param points at a local public devmode and
  // a zeroed private block, and is reset to null afterwards so the plugin is not left pointing at
  // these stack objects.
  CUIPlugin plugin;
  DEVMODEW pub{};
  pub.dmSize = sizeof(pub);
  // DMPAPER_USER with 3000 by 9000 tenths of a millimetre, a size that no table entry carries.
  pub.dmPaperSize = DMPAPER_USER;
  pub.dmPaperWidth = 3000;
  pub.dmPaperLength = 9000;
  std::vector<BYTE> oem(PrivateDevmode::kSize, 0);
  OEMCUIPPARAM param{};
  param.cbSize = sizeof(param);
  param.pPublicDM = &pub;
  param.pOEMDM = oem.data();
  plugin.FeatureModel().m_param = &param;
  plugin.CommitPagesToDevmode();
  plugin.FeatureModel().m_param = nullptr;
  EXPECT_EQ(pub.dmPaperWidth, 3000);
  EXPECT_EQ(pub.dmPaperLength, 9000);
  short size = 0, width = 0, length = 0;
  // Each paper field is two bytes; the size, width and length are read from their own offsets in
  // the private block.
  std::memcpy(&size, oem.data() + PrivateDevmode::kOffPaperSize, 2);
  std::memcpy(&length, oem.data() + PrivateDevmode::kOffPaperLength, 2);
  std::memcpy(&width, oem.data() + PrivateDevmode::kOffPaperWidth, 2);
  EXPECT_EQ(size, DMPAPER_USER);
  EXPECT_EQ(width, 3000);
  EXPECT_EQ(length, 9000);
}

// The Effects page of a large-format printer (shown without the spooler's EMF features) is
// committed at OK like every other shown page.
TEST_F(Preferences, EffectsOfALargeFormatPrinterAreCommitted) {
  // A large-format printer with no EMF setup applied, so its Effects page is shown without the
  // spooler's EMF features.
  SheetFixture f(machine_, qxtest::PrinterModel::LargeFormat);
  ASSERT_TRUE(f.Ok());
  f.SetDword(u"InstallationComplete", 0);
  std::vector<BYTE> out;
  std::vector<BYTE> before = f.DefaultDevmode();
  CUIPlugin* seen = nullptr;
  (void)seen;
  EXPECT_EQ(f.Preferences(
                [&](HWND sheet) {
                  HWND effects = ShowPage(sheet, u"Effects");
                  ASSERT_NE(effects, nullptr);
                  // The Effects tab edits the working copy; here its scaling percentage, typed.
                  SendMessageW(GetDlgItem(effects, 501), BM_CLICK, 0, 0);
                  SetWindowTextW(GetDlgItem(effects, 181), u"77");
                  Press(sheet, IDOK);
                },
                &out),
            IDOK);
  EXPECT_EQ(PagesPrivate<DWORD>(out, PrivateDevmode::kOffScalePercent), 77u);
}

// ---- Apply ----

// Watches PSN_APPLY on a plug-in page: before the page hears it, a probe value unique to the page
// goes into the working copy's finishing section; when the page has handled it, the probe in the
// private devmode tells whether this page committed.
struct ApplyWatch {
  std::u16string title;
  DWORD probe;
  std::vector<std::u16string>* commits;
};

// Only a PSN_APPLY on a page that has its TabPageContext set gets the probe; every other message
// goes straight to the next handler.
LRESULT CALLBACK WatchApplySubclass(HWND page, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) {
  auto* watch = reinterpret_cast<ApplyWatch*>(ref);
  bool apply = msg == WM_NOTIFY && lp && reinterpret_cast<NMHDR*>(lp)->code == PSN_APPLY;
  auto* context = reinterpret_cast<TabPageContext*>(GetWindowLongPtrW(page, DWLP_USER));
  if (!apply || !context) return DefSubclassProc(page, msg, wp, lp);
  CFeatureModel& model = *context->featureModel;
  // The probe goes into the working copy's pages-per-sheet field before the page handles Apply, so
  // that a commit by this page carries the probe into pOEMDM.
  std::memcpy(model.m_workingDevmode + PrivateDevmode::kOffPagesPerSheet, &watch->probe, 4);
  LRESULT r = DefSubclassProc(page, msg, wp, lp);
  DWORD committed = 0;
  std::memcpy(&committed, static_cast<BYTE*>(model.m_param->pOEMDM) + PrivateDevmode::kOffPagesPerSheet, 4);
  // If the private devmode holds this page's probe afterwards, this page did the commit.
  if (committed == watch->probe) watch->commits->push_back(watch->title);
  return r;
}

// Apply commits once, on the page of the highest position activated so far, whichever page is
// current and however often the pages were visited.
TEST_F(Preferences, ApplyCommitsOnceByTheHighestPageActivated) {
  SheetFixture f(machine_, qxtest::PrinterModel::InkJet);
  ASSERT_TRUE(f.Ok());
  f.SetDword(u"InstallationComplete", 0);
  std::vector<std::u16string> commits, atApply, atOk;
  std::vector<ApplyWatch> watches;
  std::vector<BYTE> out;
  EXPECT_EQ(f.Preferences(
                [&](HWND sheet) {
                  std::vector<std::u16string> titles = TabTitles(sheet);
                  // Reserving room for every title keeps the vector from reallocating, so each
                  // &watches.back() given to a subclass stays valid.
                  watches.reserve(titles.size());
                  // Every page activated once: Accounting holds the highest position.
                  for (size_t i = 0; i < titles.size(); ++i) {
                    HWND page = ShowPage(sheet, titles[i]);
                    if (titles[i] == u"Advanced") continue;
                    // The probe is 7000 plus the tab index. On this setup the tabs run
                    // Paper/Quality, Finishing, Job Storage, Color, Accounting and Advanced, so
                    // Accounting's probe is 7004.
                    watches.push_back(ApplyWatch{titles[i], 7000 + DWORD(i), &commits});
                    SetWindowSubclass(page, &WatchApplySubclass, 1, reinterpret_cast<DWORD_PTR>(&watches.back()));
                  }
                  // A change on Finishing enables Apply; Finishing is current when it is pressed.
                  PropSheet_Changed(sheet, ShowPage(sheet, u"Finishing"));
                  Press(sheet, ID_APPLY_NOW);
                  atApply = commits;
                  commits.clear();
                  ShowPage(sheet, u"Job Storage");
                  // OK is pressed with Job Storage current, and the commit must still come from
                  // Accounting.
                  Press(sheet, IDOK);
                  atOk = commits;
                },
                &out),
            IDOK);
  EXPECT_EQ(atApply, std::vector<std::u16string>{u"Accounting"});
  EXPECT_EQ(atOk, std::vector<std::u16string>{u"Accounting"});
  // The committed pages-per-sheet value carries Accounting's probe, 7000 + 4.
  EXPECT_EQ(Private<DWORD>(out, PrivateDevmode::kOffPagesPerSheet), 7000u + 4u) << "Accounting's probe";
}

// The private devmode after OK, every non-zero byte against the stored dump; a difference prints
// the dump this build writes (also left in the test output folder).
std::string PrivateBlockDump(const std::vector<BYTE>& dm) {
  auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
  // The dump reads the same block that PagesPrivate reads, from its start.
  const BYTE* block = dm.data() + pub->dmSize + pub->dmDriverExtra - PrivateDevmode::kSize;
  const size_t size = PrivateDevmode::kSize;
  auto printable = [](unsigned c) { return c >= 0x20 && c < 0x7f; };
  // A text at `at`: UTF-16 of three characters or more, else 8-bit of four or more; its length.
  auto textAt = [&](size_t at, bool* wide) {
    size_t w = 0, n = 0;
    while (at + w * 2 + 1 < size && printable(block[at + w * 2]) && !block[at + w * 2 + 1]) ++w;
    while (at + n < size && printable(block[at + n])) ++n;
    *wide = w >= 3;
    return w >= 3 ? w : n >= 4 ? n : 0;
  };
  std::string dump;
  char line[32];
  for (size_t at = 0; at + 1 < size;) {
    bool wide = false;
    if (size_t length = textAt(at, &wide)) {
      std::snprintf(line, sizeof(line), "%04zu %s \"", at, wide ? "text" : "ansi");
      dump += line;
      for (size_t i = 0; i < length; ++i) dump += char(block[at + (wide ? i * 2 : i)]);
      dump += "\"\n";
      // After a text the scan skips to the next 4-byte boundary. For example, five wide characters
      // at 8 end at 18, and (18 + 3) & ~3 gives 20.
      at = (at + length * (wide ? 2 : 1) + 3) & ~size_t(3);
      continue;
    }
    WORD low = 0, high = 0;
    std::memcpy(&low, block + at, 2);
    // A 32-bit value is read only when aligned and in bounds, and not when its low half is zero
    // with a text starting at its high half, so such text is dumped on its own line.
    if (at % 4 == 0 && at + 4 <= size && !(low == 0 && textAt(at + 2, &wide))) {
      std::memcpy(&high, block + at + 2, 2);
      // Zero words are left out, so the dump lists only the non-zero content.
      if (low || high) {
        std::snprintf(line, sizeof(line), "%04zu u32 %08x\n", at, unsigned(low) | unsigned(high) << 16);
        dump += line;
      }
      at += 4;
      continue;
    }
    // An unaligned or leftover half-word is printed alone, when it is non-zero.
    if (low) {
      std::snprintf(line, sizeof(line), "%04zu u16 %04x\n", at, unsigned(low));
      dump += line;
    }
    at += 2;
  }
  return dump;
}

TEST_F(Preferences, PrivateDevmodeAfterOkIsTheStoredOne) {
  SheetFixture f(machine_, qxtest::PrinterModel::InkJet);
  ASSERT_TRUE(f.Ok());
  f.SetDword(u"InstallationComplete", 0);
  std::vector<BYTE> in = f.DefaultDevmode();
  auto* pub = reinterpret_cast<DEVMODEW*>(in.data());
  // Setting A4 with its field bit makes the input differ from the default, so the commit has a
  // paper size to carry.
  pub->dmPaperSize = DMPAPER_A4;
  pub->dmFields |= DM_PAPERSIZE;
  std::vector<BYTE> out;
  ASSERT_EQ(f.Preferences(
                [](HWND sheet) {
                  ShowPage(sheet, u"Color");
                  ShowPage(sheet, u"Finishing");
                  Press(sheet, IDOK);
                },
                &out, in),
            IDOK);
  std::string dump = PrivateBlockDump(out);
  std::ofstream(platform::testing::PictureFolder() + "/private_devmode_after_ok.txt") << dump;
  // QX_SOURCE_DIR must be set, since the stored dump is read from the source tree; the dump this
  // run wrote is saved first so it can replace the stored one.
  std::ifstream stored(std::string(std::getenv("QX_SOURCE_DIR")) + "/oemui/ui/core/tests/data/private_devmode_after_ok.txt");
  std::stringstream expected;
  expected << stored.rdbuf();
  EXPECT_EQ(dump, expected.str()) << "this build writes:\n" << dump;
}

TEST_F(Preferences, DeviceSheetShowsAboutOnly) {
  SheetFixture f(machine_, qxtest::PrinterModel::InkJet);
  ASSERT_TRUE(f.Ok());
  std::vector<std::u16string> titles;
  HANDLE context = nullptr;
  platform::testing::SetModalHook([&](HWND sheet) {
    titles = TabTitles(sheet);
    context = platform::PageActivationContext(ShowPage(sheet, u"About"));
    SnapshotEveryPage(sheet, "device_sheet");
    Press(sheet, IDCANCEL);
  });
  EXPECT_TRUE(PrinterPropertiesW(nullptr, f.Printer()));
  // The device sheet shows only the About tab and Device Settings, and About has an activation
  // context too.
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"About", u"Device Settings"}));
  EXPECT_NE(context, nullptr);
}

// ---- The Services page ----

DWORD PeerCount(LPCWSTR name) {
  // Answers 0 when the key or the value is missing; the devtools peer counts its calls under this
  // key.
  HKEY key = nullptr;
  DWORD value = 0, size = sizeof(value), type = 0;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kDevToolsPeerKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
  }
  return value;
}

struct ServicesRow {
  const char* name;
  std::vector<std::string> options;  // PSServicesOption (none: no such feature)
  // -1 leaves InstallationComplete unset, which the rows treat as an unfinished installation.
  int installationComplete;          // -1: the value is missing
  // -1 leaves TalvServicesTab unset; in the rows 1 shows the page and 65536 hides it.
  int servicesTab;                   // TalvServicesTab, -1: missing
  bool ewsAddress;
  bool wanted;
};

void PrintTo(const ServicesRow& row, std::ostream* os) { *os << row.name; }

class ServicesPage : public ::testing::TestWithParam<ServicesRow> {
 protected:
  platform::testing::TempMachine machine_;
};

TEST_P(ServicesPage, IsShownOnlyWhenSomethingIsLeftToOffer) {
  const ServicesRow& row = GetParam();
  SheetFixture f(machine_, qxtest::PrinterModel::InkJet);
  ASSERT_TRUE(f.Ok());
  if (row.installationComplete >= 0) f.SetDword(u"InstallationComplete", static_cast<DWORD>(row.installationComplete));
  if (row.servicesTab >= 0) f.SetDword(u"TalvServicesTab", static_cast<DWORD>(row.servicesTab));
  // The address value is stored as REG_SZ, with its size including the terminating zero.
  if (row.ewsAddress) {
    const char16_t address[] = u"192.168.0.20,0";
    SetPrinterDataW(f.Printer(), const_cast<LPWSTR>(u"QXEWSIPAddress"), REG_SZ,
                    reinterpret_cast<LPBYTE>(const_cast<char16_t*>(address)), sizeof(address));
  }
  if (!row.options.empty()) {
    ASSERT_TRUE(qxtest::AppendToFeatureFile(f.Printer(), GpdFeature("PSServicesOption", row.options)));
  }
  std::vector<std::u16string> titles;
  std::vector<BYTE> out;
  f.Preferences(
      [&](HWND sheet) {
        titles = TabTitles(sheet);
        Press(sheet, IDCANCEL);
      },
      &out);
  bool shown = std::find(titles.begin(), titles.end(), u"Services") != titles.end();
  EXPECT_EQ(shown, row.wanted);
  // devtools is called once for a shown page and let go once when the sheet closes.
  EXPECT_EQ(PeerCount(u"ServicesInit"), row.wanted ? 1u : 0u);
  EXPECT_EQ(PeerCount(u"ServicesDeInit"), row.wanted ? 1u : 0u);
  EXPECT_EQ(GetModuleHandleW(u"qxtools.dll"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ServicesPage,
    ::testing::Values(ServicesRow{"maintenance_offered", {"LaunchClean"}, 0, -1, false, true},
                      ServicesRow{"installation_not_complete", {"LaunchClean"}, 1, -1, false, false},
                      ServicesRow{"installation_value_missing", {"LaunchClean"}, -1, -1, false, false},
                      ServicesRow{"switched_off_by_printer_data", {"LaunchClean"}, 0, 65536, false, false},
                      ServicesRow{"switched_on_by_printer_data", {"LaunchClean"}, 0, 1, false, true},
                      ServicesRow{"only_web_server_and_colour_log",
                                  {"EmbeddedServer", "QXServiceFileNameEnd", "QXColorUsageLogFileA"}, 0, -1, false,
                                  false},
                      ServicesRow{"web_server_with_an_address", {"EmbeddedServer", "QXServiceFileNameEnd"}, 0, -1,
                                  true, true},
                      ServicesRow{"toolbox_not_installed", {"LaunchToolBox", "LaunchClean"}, 0, -1, false, false},
                      ServicesRow{"no_services_option", {}, 0, -1, false, false}),
    [](const ::testing::TestParamInfo<ServicesRow>& info) { return std::string(info.param.name); });

TEST_F(Preferences, ServicesPageShowsWhatDevtoolsWasGiven) {
  SheetFixture f(machine_, qxtest::PrinterModel::InkJet);
  ASSERT_TRUE(f.Ok());
  f.SetDword(u"InstallationComplete", 0);
  f.Apply(SheetSetup{false, true, false, 0x0409});
  std::u16string printer, module, record;
  std::vector<BYTE> out;
  f.Preferences(
      [&](HWND sheet) {
        HWND page = ShowPage(sheet, u"Services");
        ASSERT_NE(page, nullptr);
        WCHAR text[400];
        GetDlgItemTextW(page, kPeerPrinterText, text, 400);
        printer = text;
        GetDlgItemTextW(page, kPeerModuleText, text, 400);
        module = text;
        GetDlgItemTextW(page, kPeerRecordText, text, 400);
        record = text;
        EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/services_page.png"));
        // The device sheet closing meanwhile leaves the document sheet's devtools alone.
        platform::testing::SetModalHook([](HWND device) { Press(device, IDCANCEL); });
        PrinterPropertiesW(nullptr, f.Printer());
        // Closing the device sheet does not call ServicesDeInit, and qxtools.dll stays loaded for
        // the open document sheet.
        EXPECT_EQ(PeerCount(u"ServicesDeInit"), 0u);
        EXPECT_NE(GetModuleHandleW(u"qxtools.dll"), nullptr);
        Press(sheet, IDCANCEL);
      },
      &out);
  EXPECT_EQ(printer, u"Printer: Printer");
  EXPECT_NE(module.find(u"\\qxtools.dll"), std::u16string::npos);
  // The page shows the loader record's size, the same sizeof the loader stores in m_recordSize.
  EXPECT_EQ(record, u"Loader record: " + platform::Utf8ToUtf16(std::to_string(sizeof(CServicesModule))) + u" bytes");
  EXPECT_EQ(PeerCount(u"ServicesDeInit"), 1u);
}

struct LoaderRow {
  const char* name;
  const char* baseName;
  bool valid;
};

void PrintTo(const LoaderRow& row, std::ostream* os) { *os << row.name; }

class ServicesLoader : public DrvpanelFixture, public ::testing::WithParamInterface<LoaderRow> {};

// The base name comes from the device description: only a file in the driver directory.
TEST_P(ServicesLoader, TakesOnlyABareFileName) {
  const LoaderRow& row = GetParam();
  // The base name is taken without an extension, and the loader resolves both the services and
  // text modules inside the driver folder.
  CServicesModule loader(u"Inkjet", row.baseName);
  EXPECT_EQ(loader.IsValid(), row.valid ? TRUE : FALSE);
  EXPECT_EQ(loader.m_recordSize, sizeof(CServicesModule));
  if (row.valid) {
    EXPECT_EQ(std::u16string(loader.m_servicesPath), std::u16string(kDriverFolder) + u"\\qxtools.dll");
    EXPECT_EQ(std::u16string(loader.m_textPath), std::u16string(kDriverFolder) + u"\\svctexts.dll");
    EXPECT_NE(loader.GetProc("ServicesInit"), nullptr);
    EXPECT_NE(loader.m_textModule, nullptr);
    // Unloading leaves the loader invalid.
    loader.Unload();
    EXPECT_FALSE(loader.IsValid());
  } else {
    // A rejected name yields no entry point.
    EXPECT_EQ(loader.GetProc("ServicesInit"), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ServicesLoader,
                         ::testing::Values(LoaderRow{"bare_name", "qxtools", true},
                                           LoaderRow{"parent_directory", "..\\qxtools", false},
                                           LoaderRow{"absolute_path", "C:\\tmp\\qxtools", false},
                                           LoaderRow{"drive_relative", "C:qxtools", false},
                                           LoaderRow{"forward_slash", "sub/qxtools", false},
                                           LoaderRow{"dot_dot", "..", false},
                                           LoaderRow{"empty", "", false}),
                         [](const ::testing::TestParamInfo<LoaderRow>& info) { return std::string(info.param.name); });

TEST_F(Preferences, RebuildDefaultDevmodeRunsBothSheetsUnattended) {
  SheetFixture f(machine_, qxtest::PrinterModel::InkJet);
  ASSERT_TRUE(f.Ok());
  f.SetDword(u"InstallationComplete", 0);
  // Without TalvUpdateNow: with it the document tree's callback closes the preferences unapplied
  // (the sheet opened on the standard page only to close).
  std::vector<DWORD> installing;
  std::vector<std::u16string> sheets;
  // The unattended sheets apply and end themselves, as their pages do while the installer drives.
  platform::testing::SetModalHook([&](HWND sheet) {
    DWORD value = 0, type = 0, needed = 0;
    GetPrinterDataW(f.Printer(), const_cast<LPWSTR>(u"InstallationComplete"), &type, reinterpret_cast<LPBYTE>(&value),
                    4, &needed);
    installing.push_back(value);
    std::vector<std::u16string> titles = TabTitles(sheet);
    sheets.push_back(titles.empty() ? u"" : titles.back());
    SendMessageW(sheet, PSM_APPLY, 0, 0);
    PostQuitMessage(0);
  });
  CUIPlugin plugin;
  EXPECT_TRUE(plugin.RebuildDefaultDevmode(u"Printer"));
  MSG m;
  // Removes the WM_QUIT messages left after each sheet, so none of them ends a later message loop
  // in this process.
  while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  // The device sheet runs first, then the document sheet, whose last tab is Advanced.
  EXPECT_EQ(sheets, (std::vector<std::u16string>{u"Device Settings", u"Advanced"}));
  // InstallationComplete reads 1 while each sheet runs, and after the rebuild it is back to 0
  // along with TalvUpdateNow.
  EXPECT_EQ(installing, (std::vector<DWORD>{1, 1}));
  DWORD value = 7, type = 0, needed = 0;
  GetPrinterDataW(f.Printer(), const_cast<LPWSTR>(u"InstallationComplete"), &type, reinterpret_cast<LPBYTE>(&value), 4,
                  &needed);
  EXPECT_EQ(value, 0u);
  GetPrinterDataW(f.Printer(), const_cast<LPWSTR>(u"TalvUpdateNow"), &type, reinterpret_cast<LPBYTE>(&value), 4,
                  &needed);
  EXPECT_EQ(value, 0u);
  // The printer's default devmode is what the unattended document sheet committed.
  std::vector<BYTE> stored = f.DefaultDevmode();
  // Advanced mode is set to 1 in the stored default devmode, as the document sheet committed it.
  EXPECT_EQ(PagesPrivate<DWORD>(stored, PrivateDevmode::kOffAdvancedMode), 1u);
  WCHAR user[257] = {};
  DWORD length = 257;
  ASSERT_TRUE(GetUserNameW(user, &length));
  // The job user name is compared as at most 16 characters in upper case, so the local name is cut
  // and upper-cased the same way.
  user[16] = 0;
  CharUpperW(user);
  const auto* name = reinterpret_cast<const char16_t*>(stored.data() + reinterpret_cast<DEVMODEW*>(stored.data())->dmSize +
                                                       reinterpret_cast<DEVMODEW*>(stored.data())->dmDriverExtra -
                                                       PrivateDevmode::kSize + PrivateDevmode::kOffJobUserName);
  EXPECT_EQ(std::u16string(name), std::u16string(user));
}

TEST_F(Preferences, DriverPrintProcessorBecomesThePrinters) {
  SheetFixture f(machine_, qxtest::PrinterModel::InkJet);
  ASSERT_TRUE(f.Ok());
  CUIPlugin plugin;
  // SetDriverPrintProcessor moves the printer to the driver's print processor while leaving its
  // port as installed.
  EXPECT_TRUE(plugin.SetDriverPrintProcessor(u"Printer"));
  DWORD size = 0;
  GetPrinterW(f.Printer(), 2, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetPrinterW(f.Printer(), 2, info.data(), size, &size));
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPrintProcessor), u"jobproc");
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pPortName), u"LPT1:");
}

}  // namespace
