// The administrator's stores as the core driver's trees apply them: the private devmode's items,
// option items consumed once the printer carries them, device items with the memory ranges, locked
// items, the configuration status decided by the first application, and the keyword-to-id pairings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../../core/tests/DrvpanelTestSupport.h"
#include "CDriverHelper.h"
#include "DevmodeFields.h"
#include "SheetDriving.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"

namespace {

using platform::testing::CoreDriverTree;

// Writes the administrator's stores into printer data on the fixture's `printer_`. The tests then
// let a CoreDriverTree apply them.
class DriverDataStores : public DrvpanelFixture {
 protected:
  // A store value as the configuration import writes it (REG_SZ with its terminator).
  void Store(const char16_t* key, const char16_t* name, const std::u16string& text) {
    // The byte count includes the terminator: (size + 1) * 2, so u"Lock" takes 10 bytes. An empty
    // text still stores its 2-byte terminator, and that is what the empty-value cases write.
    ASSERT_EQ(SetPrinterDataExW(printer_, key, name, REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                                static_cast<DWORD>((text.size() + 1) * 2)),
              DWORD(ERROR_SUCCESS));
  }
  void DevModeItem(const char16_t* name, const char16_t* text) {
    Store(u"DMCDriverData\\Printing\\DevModeItems", name, text);
  }
  void OptItem(const char16_t* name, const char16_t* text) { Store(u"DMCDriverData\\Printing\\OptItems", name, text); }
  void Physical(const char16_t* name, const char16_t* text) { Store(u"DMCDriverData\\Physical", name, text); }
  // With no text given, the lock value is "Lock". The locking test shows that any non-empty text
  // locks.
  void Lock(const char16_t* name, const char16_t* text = u"Lock") { Store(u"DMCLockData\\Printing", name, text); }
  // Stores DMCExist as "True". Without it, no store is applied and DMCStatus stays unwritten, as
  // NothingIsAppliedWithoutTheImportMark checks.
  void MarkImported() {
    const char16_t exist[] = u"True";
    // sizeof(exist) counts the terminator: five UTF-16 units, 10 bytes.
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"DMCExist"), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(exist)), sizeof(exist)),
              DWORD(ERROR_SUCCESS));
  }
  // Presence alone is tested: the value counts as there when GetPrinterDataExW returns
  // ERROR_SUCCESS. Its contents are ignored.
  bool HasOptItem(const char16_t* name) {
    DWORD type = 0, needed = 0;
    BYTE data[64];
    return GetPrinterDataExW(printer_, u"DMCDriverData\\Printing\\OptItems", name, &type, data, sizeof(data),
                             &needed) == ERROR_SUCCESS;
  }
  // DMCStatus, or -1 when it is missing.
  long Status() {
    DWORD value = 0;
    return ReadPrinterDword(printer_, u"DMCStatus", &value) ? static_cast<long>(value) : -1;
  }
  static std::string Picture(const char* name) { return platform::testing::PictureFolder() + "/" + name; }
};

// Reads a field of the private devmode that the tree's parameter block points at, after the tree
// has applied the stores.
template <typename T>
T Oem(CoreDriverTree& tree, size_t offset) {
  return Field<T>(static_cast<const BYTE*>(tree.Param()->pOEMDM), offset);
}

TEST_F(DriverDataStores, DevModeItemsReachThePrivateDevmode) {
  MarkImported();
  DevModeItem(u"WMFirstPageOnly", u"FirstPageOnly");
  DevModeItem(u"Watermarks", u"Draft");  // takes effect: the first-page item turned the watermark on
  DevModeItem(u"BookletPrintingChoice", u"LeftEdge");
  DevModeItem(u"QXTintwise", u"Automatic");
  OptItem(u"PrintColorAsGray", u"True");  // one of the option items the private devmode keeps too
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  // The watermark is on (1812) and limited to the first page (1840).
  EXPECT_EQ(Oem<DWORD>(tree, 1812), 1u);
  EXPECT_EQ(Oem<DWORD>(tree, 1840), 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(static_cast<BYTE*>(tree.Param()->pOEMDM) + 236)),
            u"Draft");
  EXPECT_EQ(Oem<DWORD>(tree, 1872), 1u);
  EXPECT_EQ(Oem<DWORD>(tree, 1876), 2u) << "booklet prints two pages per sheet";
  EXPECT_EQ(Oem<SHORT>(tree, 50), 3) << "on short-edge duplex";
  // 128 is 1 after QXTintwise "Automatic". In the ticket test, "Manual" leaves it 0.
  EXPECT_EQ(Oem<DWORD>(tree, 128), 1u);
  // 184 = 1 is what PrintColorAsGray "True" writes, as in the print_colour_as_gray row.
  EXPECT_EQ(Oem<DWORD>(tree, 184), 1u);
  // The core driver's duplex item follows the private devmode, and so does the flip.
  POPTITEM duplex = tree.Item("Duplex");
  ASSERT_NE(duplex, nullptr);
  // Sel 2 on the core driver's Duplex item follows the 3 that booklet stored in the SHORT at 50.
  EXPECT_EQ(duplex->Sel, 2);
  // The flip at 1884 must equal the rule's result for two-up (code 2) on short edge (3), at
  // whatever orientation the tree left at 48.
  EXPECT_EQ(Oem<DWORD>(tree, 1884), static_cast<DWORD>(CDriverHelper::ComputeDuplexFlip(2, Oem<SHORT>(tree, 48), 3)));
}

TEST_F(DriverDataStores, NothingIsAppliedWithoutTheImportMark) {
  DevModeItem(u"QXTintwise", u"Automatic");
  OptItem(u"TextAsBlack", u"TRUE");
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  // Without the import mark, TextAsBlack keeps the printer's FALSE and no DMCStatus is written.
  EXPECT_EQ(tree.Setting("TextAsBlack"), "FALSE");
  EXPECT_EQ(Status(), -1);
}

// An option value the printer already carries is consumed; one it does not is selected and kept
// until the printer's own setting carries it.
TEST_F(DriverDataStores, OptionItemsAreSelectedAndConsumedOnceCarried) {
  MarkImported();
  OptItem(u"TextAsBlack", u"TRUE");
  OptItem(u"MediaType", u"PLAIN");   // the current media type, through the public devmode's item
  OptItem(u"Stapling", u"None");     // the current staple option
  OptItem(u"OutputBin", u"");        // empty values are skipped
  {
    CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
    ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
    EXPECT_EQ(tree.Setting("TextAsBlack"), "TRUE");
  }
  // TextAsBlack stays stored because the printer's default is still FALSE. MediaType and Stapling
  // already match the current settings, so they are removed.
  EXPECT_TRUE(HasOptItem(u"TextAsBlack"));
  EXPECT_FALSE(HasOptItem(u"MediaType"));
  EXPECT_FALSE(HasOptItem(u"Stapling"));
  // The empty OutputBin value is skipped, not consumed, so it is still present.
  EXPECT_TRUE(HasOptItem(u"OutputBin"));

  // Once the printer's default carries it, the next build consumes it.
  ASSERT_TRUE(qxtest::EditFeatureFile(printer_, "*Feature: TextAsBlack\n{\n    *Name: \"Print All Text as Black\"\n    *DefaultOption: FALSE",
                                      "*Feature: TextAsBlack\n{\n    *Name: \"Print All Text as Black\"\n    *DefaultOption: TRUE"));
  CoreDriverTree again(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(again.CallCommonUIProp(), S_OK);
  // The default now reads TRUE, so the second build consumes the stored value.
  EXPECT_FALSE(HasOptItem(u"TextAsBlack"));
}

// `defaultOption` goes into the edited feature, `megabytes` is the stored physical text, and
// `selected` is the option expected in the tree.
struct MemoryRow {
  const char* name;
  const char* defaultOption;
  const char16_t* megabytes;
  const char* selected;
};

void PrintTo(const MemoryRow& row, std::ostream* os) { *os << row.name; }

class MemoryItem : public DriverDataStores, public ::testing::WithParamInterface<MemoryRow> {};

// The feature is turned from a concealed one into a printer property with the row's default. A
// 32MB option is added ahead of the existing ones.
TEST_P(MemoryItem, ChoosesTheRangeOfTheSize) {
  const MemoryRow& row = GetParam();
  // The memory feature shown in Device Settings, with three sizes.
  ASSERT_TRUE(qxtest::EditFeatureFile(
      printer_,
      "*Feature: Memory\n{\n    *ConcealFromUI?: TRUE\n    *DefaultOption: 128MB\n",
      std::string("*Feature: Memory\n{\n    *FeatureType: PRINTER_PROPERTY\n    *DefaultOption: ") + row.defaultOption +
          "\n    *Option: 32MB\n    {\n    }\n"));
  MarkImported();
  Physical(u"Memory", row.megabytes);
  // Device items are applied by the printer-properties tree, not the document one.
  CoreDriverTree tree(printer_, OEMCUIP_PRNPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  EXPECT_EQ(tree.Setting("Memory"), row.selected);
  DWORD changed = 0;
  // Applying a device value also writes PrnPropChng as 1.
  EXPECT_TRUE(ReadPrinterDword(printer_, u"PrnPropChng", &changed));
  EXPECT_EQ(changed, 1u);
}

// Options in the file's order: 32MB (added first), 64MB, 128MB.
INSTANTIATE_TEST_SUITE_P(Sizes, MemoryItem,
                         ::testing::Values(MemoryRow{"between_two_sizes_takes_the_lower", "128MB", u"96", "64MB"},
                                           MemoryRow{"below_the_first_takes_the_first", "128MB", u"16", "32MB"},
                                           MemoryRow{"at_or_above_the_last_takes_the_last", "64MB", u"200", "128MB"}));

TEST_F(DriverDataStores, DeviceItemsTranslateThroughTheDeviceTables) {
  MarkImported();
  Physical(u"JobRetention", u"Disabled");
  Physical(u"AccessoryOutputBins", u"QX-MB800C");
  Physical(u"MailboxModes", u"Stacker");
  Physical(u"QXPunchUnitType", u"QX-PH4S");  // the second part number of a unit
  Physical(u"QXPostInsertionKit", u"QX-PI100");
  Physical(u"OptionalPaperSources", u"QX-PF500D");
  Physical(u"CollationUnit", u"Installed");
  CoreDriverTree tree(printer_, OEMCUIP_PRNPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  // Part numbers and other device texts are translated to the printer's option names through the
  // device tables.
  EXPECT_EQ(tree.Setting("AccessoryOutputBins"), "MailboxUnitC");
  EXPECT_EQ(tree.Setting("QXPunchUnitType"), "QX4HolePunch");
  EXPECT_EQ(tree.Setting("QXPostInsertionKit"), "Installed");
  EXPECT_EQ(tree.Setting("OptionalPaperSources"), "Tray3Tray4");
  EXPECT_EQ(tree.Setting("CollationUnit"), "TRUE");
  EXPECT_EQ(tree.Setting("JobRetention"), "INSTALLED") << "the table's NotInstalled is no option of this printer";
  // Stacker has no translation and is selected as stored.
  EXPECT_EQ(tree.Setting("MailboxModes"), "Stacker");
  // 3 is the status written when stored values were applied, as in the device_values_applied row.
  EXPECT_EQ(Status(), 3);
}

TEST_F(DriverDataStores, LockedItemsAreDisabledWithTheAdministratorsHelp) {
  MarkImported();
  Lock(u"Duplex");
  Lock(u"MediaType");  // found by its public id, as Duplex
  Lock(u"TextAsBlack");
  Lock(u"Stapling", u"anything");  // any text locks here
  Lock(u"OutputBin", u"");         // an empty value does not
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  for (const char* keyword : {"Duplex", "MediaType", "TextAsBlack", "Stapling"}) {
    POPTITEM item = tree.Item(keyword);
    ASSERT_NE(item, nullptr) << keyword;
    // Every locked item, whether found by keyword or public id, is disabled and given help index
    // 15147.
    EXPECT_TRUE(item->Flags & OPTIF_DISABLED) << keyword;
    EXPECT_EQ(item->HelpIndex, 15147u) << keyword;
  }
  // The OutputBin lock holds an empty value, so the item stays enabled and keeps its own help
  // index.
  POPTITEM bin = tree.Item("OutputBin");
  ASSERT_NE(bin, nullptr);
  EXPECT_FALSE(bin->Flags & OPTIF_DISABLED);
  EXPECT_NE(bin->HelpIndex, 15147u);
}

// The stored items' names against the core driver's keywords: each candidate keyword of the table
// on its own, the first candidate in row order when the core driver has them all, the item itself
// without a candidate, and the public ids of the resulting keywords.
TEST_F(DriverDataStores, ItemsFindTheirKeywordsAndPublicIds) {
  // {keyword, item}, in row order.
  const std::pair<const char*, const char16_t*> rows[] = {
      {"QXTintwise_Text_NeutralGrays", u"QXTintwise_Text_NeutralGrays"},
      {"QXTintwise_Text_Halftone", u"QXTintwise_Text_Halftone"},
      {"QXTintwise_Graphics_Halftone", u"QXTintwise_Graphics_Halftone"},
      {"QXTintwise_Graphics_NeutralGrays", u"QXTintwise_Graphics_NeutralGrays"},
      {"QXTintwise_Photo_Halftone", u"QXTintwise_Photo_Halftone"},
      {"QXTintwise_Photo_NeutralGrays", u"QXTintwise_Photo_NeutralGrays"},
      {"QXTintwise_ColorOptions_EdgeControl", u"QXTintwise_ColorOptions_EdgeControl"},
      {"QXTintwise_Photo_RGBColor", u"QXTintwise_Photo_SRGBColor"},
      {"QXTintwise_Text_RGBColor", u"QXTintwise_Text_SRGBColor"},
      {"QXTintwise_Graphics_RGBColor", u"QXTintwise_Graphics_SRGBColor"},
      {"ColorMode", u"PrintColorAsGray"},
      {"QXPrintInGrayScale", u"Option"},
      {"JCLQXPrintInGrayScale", u"Option"},
      {"RETChoice", u"RetChoice"},
      {"JCLRETChoice", u"RetChoice"},
      {"PrintAllTextAsBlack", u"TextAsBlack"},
      {"TTAsBitmapsSetting", u"TTAsBitmapSetting"},
      {"MEt", u"MetChoice"},
      {"GraphicsMode", u"RasterizationChoice"},
      {"Stapling", u"StaplerChoice"},
      {"Stapling", u"Stapling"},
      {"StapleLocation", u"Stapling"},
      {"Mirrored Output", u"MirrorPrint"},
      {"Economode", u"EconoMode"},
      {"JCLEconomode", u"EconoMode"},
      {"QXEmulateBrevistoMargins", u"QXEmulateBXMargins"},
      {"QXSymmetricMargins", u"QXSymmetricalMargins"},
      {"QXDryTime", u"DryTime"},
      {"JCLQXDryTime", u"DryTime"},
      {"QXInkVolume", u"InkVolume"},
      {"JCLQXInkVolume", u"InkVolume"},
  };
  // A core driver whose items carry `keywords`.
  struct Items {
    // Builds a core-driver item array. Each OPTITEM's UserData points at a USERDATA whose
    // pKeyWordName points into `names`. All items share one OPTTYPE. The vectors are sized once
    // and never resized, so these inner pointers stay valid.
    explicit Items(const std::vector<std::string>& keywords)
        : names(keywords), data(keywords.size()), items(keywords.size()) {
      for (size_t i = 0; i < keywords.size(); ++i) {
        data[i].pKeyWordName = names[i].data();
        items[i].UserData = reinterpret_cast<ULONG_PTR>(&data[i]);
        items[i].pOptType = &type;
      }
      // MapItemToKeyword reaches the items through poemuiobj, pDrvOptItems and cDrvOptItems, so
      // all three are set.
      param.poemuiobj = &obj;
      param.pDrvOptItems = items.data();
      param.cDrvOptItems = static_cast<DWORD>(items.size());
    }
    std::vector<std::string> names;
    std::vector<USERDATA> data;
    std::vector<OPTITEM> items;
    OPTTYPE type{};
    OEMUIOBJ obj{};
    OEMCUIPPARAM param{};
  };
  CLocalHelper helper;
  // Returns only the keyword written. The public id is checked separately below.
  auto keywordOf = [&](Items& driver, const char16_t* item) {
    WCHAR keyword[256] = {};
    BYTE id = 0;
    helper.MapItemToKeyword(&driver.param, item, keyword, &id);
    return platform::Utf16ToUtf8(keyword);
  };
  std::vector<std::string> all;
  for (const auto& [keyword, item] : rows) {
    SCOPED_TRACE(keyword);
    // Resolution comes first, so the candidate has to be found as the second item, not the first.
    Items alone({"Resolution", keyword});
    EXPECT_EQ(keywordOf(alone, item), keyword);
    all.push_back(keyword);
  }
  // `every` offers all candidates at once. `none` offers none, so each item falls back to its own
  // name.
  Items every(all);
  Items none({"Resolution"});
  for (const auto& [keyword, item] : rows) {
    const auto& wanted = item;  // clang 14 cannot capture a structured binding
    // The first row carrying this item gives the keyword expected when all candidates are present.
    const auto* first = std::find_if(std::begin(rows), std::end(rows), [&](const auto& r) { return r.second == wanted; });
    EXPECT_EQ(keywordOf(every, item), first->first) << keyword;
    EXPECT_EQ(keywordOf(none, item), platform::Utf16ToUtf8(item));
  }
  // Public ids belong to the resulting keyword. OutputBin and Resolution have none.
  const std::pair<const char16_t*, BYTE> ids[] = {{u"PaperSize", DMPUB_FORMNAME}, {u"NUpChoice", DMPUB_NUP},
                                                   {u"PageOrder", DMPUB_PAGEORDER}, {u"Duplex", DMPUB_DUPLEX},
                                                   {u"MediaType", DMPUB_MEDIATYPE}, {u"InputBin", DMPUB_DEFSOURCE},
                                                   {u"Copies", DMPUB_COPIES_COLLATE}, {u"OutputBin", 0},
                                                   {u"Resolution", 0}};
  for (const auto& [item, id] : ids) {
    // Preset to 0xEE, so an expected 0 proves the method writes 0 when there is no public id.
    BYTE pubId = 0xEE;
    WCHAR keyword[256] = {};
    // The return is TRUE exactly when a public id exists.
    EXPECT_EQ(helper.MapItemToKeyword(&none.param, item, keyword, &pubId), id ? TRUE : FALSE);
    EXPECT_EQ(pubId, id) << platform::Utf16ToUtf8(item);
  }
}

TEST_F(DriverDataStores, AdvancedPageShowsLockedItemsDisabled) {
  MarkImported();
  Lock(u"TextAsBlack");
  Lock(u"Stapling");
  Lock(u"OutputBin");
  Lock(u"RasterizationChoice");  // the item of the core driver's GraphicsMode
  bool textAsBlackEnabled = true, graphicsEnabled = true, pictured = false;
  // The hook runs for modal windows while the dialog is up. Windows without a tab control are
  // ignored. For the property sheet it switches to Advanced, records both items' state, takes a
  // snapshot and cancels.
  platform::testing::SetModalHook([&](HWND window) {
    if (!PropSheet_GetTabControl(window)) return;
    HWND page = qxtest::ShowPage(window, u"Advanced");
    if (page) {
      POPTITEM item = CoreDriverTree::PageItem(page, "TextAsBlack");
      // A missing item counts as enabled, so the test fails unless the item is found and disabled.
      textAsBlackEnabled = !item || !(item->Flags & OPTIF_DISABLED);
      POPTITEM graphics = CoreDriverTree::PageItem(page, "GraphicsMode");
      graphicsEnabled = !graphics || !(graphics->Flags & OPTIF_DISABLED);
      pictured = platform::testing::SnapshotWindow(window, Picture("driver_data_locked_advanced.png"));
    }
    // Cancel closes the sheet, so the blocking DocumentPropertiesW call below can return.
    qxtest::Press(window, IDCANCEL);
  });
  // With a mode of 0, DocumentPropertiesW returns the devmode size it needs. That sizes the output
  // buffer for the prompting call.
  std::vector<BYTE> out(static_cast<size_t>(DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0)));
  DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                      DM_IN_PROMPT | DM_OUT_BUFFER);
  // Clears the hook so later tests do not run it.
  platform::testing::SetModalHook(nullptr);
  EXPECT_FALSE(textAsBlackEnabled);
  EXPECT_FALSE(graphicsEnabled);
  EXPECT_TRUE(pictured);
}

// ---- The ticket data of a conversion running in this process ----

std::vector<std::string> g_annotations;

// Callback for the ticket helpers. It records "item=value result" for each announced item and
// returns 0.
int WINAPI RecordAnnotation(LPCWSTR item, LPCWSTR value, int result) {
  g_annotations.push_back(platform::Utf16ToUtf8(item) + "=" + platform::Utf16ToUtf8(value) + " " +
                          std::to_string(result));
  return 0;
}

class TicketData : public DriverDataStores {
 protected:
  // g_annotations is shared by all tests, so each test starts with it empty.
  void SetUp() override {
    DriverDataStores::SetUp();
    g_annotations.clear();
  }
  // Builds the per-process key under HKEY_CURRENT_USER from the current process id. An empty `sub`
  // names the process key itself; otherwise a backslash and `sub` follow.
  static std::u16string ProcessKey(const std::u16string& sub) {
    return u"Software\\Corvane\\QXProcID" + platform::Utf8ToUtf16(std::to_string(GetCurrentProcessId())) +
           (sub.empty() ? u"" : u"\\" + sub);
  }
  // Creates the key if missing and stores a REG_SZ with its terminator, as the conversion would.
  void Ticket(const std::u16string& sub, const char16_t* name, const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, ProcessKey(sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(key);
  }
  static bool KeyExists(const std::u16string& sub) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ProcessKey(sub).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // Sorts a copy, because the order in which items are announced is not asserted.
  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(TicketData, ItemsAreAnnouncedAndTheTicketKeptUntilDeleted) {
  Ticket(u"CalvetDriverData\\Printing\\DevModeItems", u"QXTintwise", u"Manual");
  Ticket(u"CalvetDriverData\\Printing\\DevModeItems", u"Bogus", u"x");
  Ticket(u"CalvetDriverData\\Printing\\OptItems", u"ColorMode", u"Mono");
  Ticket(u"CalvetDriverData\\Printing\\OptItems", u"InkVolume", u"Heavy");  // not among the ticket's items
  Ticket(u"CalvetDriverData\\Printing\\OptItems", u"TextAsBlack", u"TRUE");
  Ticket(u"CalvetDriverData\\Printing\\OptItems", u"Stapling", u"Bogus");
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_TRUE(tree.Ok());
  CLocalHelper helper;
  helper.ApplyCalvetItems(tree.Param(), RecordAnnotation);
  // ApplyCalvetItems announces the devmode items and ColorMode. Bogus is not a devmode item and
  // reports -1.
  EXPECT_EQ(Sorted(g_annotations), (std::vector<std::string>{"Bogus=x -1", "ColorMode=Mono 0", "QXTintwise=Manual 0"}));
  EXPECT_EQ(Oem<DWORD>(tree, 128), 0u);
  // ColorMode Mono sets the SHORT at 60 to 1, the mono value the red_in_mono_stores_gray row
  // starts from. Manual leaves 128 at 0.
  EXPECT_EQ(Oem<SHORT>(tree, 60), 1);

  g_annotations.clear();
  helper.ApplyCalvetOptItems(tree.Param(), RecordAnnotation);
  EXPECT_EQ(tree.Setting("TextAsBlack"), "TRUE");
  EXPECT_EQ(tree.Setting("ColorMode"), "Mono");
  // ApplyCalvetOptItems announces all four option values. Stapling "Bogus" fails with -1 like
  // InkVolume, while the two valid values apply with 0.
  EXPECT_EQ(Sorted(g_annotations), (std::vector<std::string>{"ColorMode=Mono 0", "InkVolume=Heavy -1",
                                                             "Stapling=Bogus -1", "TextAsBlack=TRUE 0"}));
  // The ticket's values stay where the conversion wrote them, until it deletes them.
  WCHAR text[256];
  EXPECT_TRUE(CDriverHelper::ReadProcessValue(u"CalvetDriverData\\Printing\\OptItems", u"TextAsBlack", text));
  // Deleting removes only the CalvetDriverData subtree. The process key itself remains.
  CDriverHelper::DeleteCalvetDriverData();
  EXPECT_FALSE(KeyExists(u"CalvetDriverData"));
  EXPECT_TRUE(KeyExists(u""));
}

TEST_F(TicketData, ConversionAppliesTheTicketInsteadOfTheAdministratorsStores) {
  // ProcessingCalvet on the process key switches the build from the administrator's stores to the
  // ticket.
  Ticket(u"", u"ProcessingCalvet", u"TRUE");
  Ticket(u"CalvetDriverData\\Printing\\OptItems", u"TextAsBlack", u"TRUE");
  MarkImported();
  DevModeItem(u"NUpPageOrderChoice", u"DownThenLeft");
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  EXPECT_EQ(tree.Setting("TextAsBlack"), "TRUE");
  // 1856 = 3 is what DownThenLeft writes. It must not appear, because the administrator's devmode
  // item is not applied.
  EXPECT_NE(Oem<DWORD>(tree, 1856), 3u);
  // No DMCStatus is written while a conversion's ticket is applied.
  EXPECT_EQ(Status(), -1);
}

// ---- The configuration status ----

struct StatusRow {
  const char* name;
  // Tree mode, either OEMCUIP_DOCPROP or OEMCUIP_PRNPROP.
  DWORD mode;
  // Stores the NUpPageOrderChoice devmode item.
  bool documentValue;
  // Stores JobRetention as a device item.
  bool physicalValue;
  int eacWhere;  // 0 none, 1 the user's store, 2 printer data with a store named, 3 printer data without one
  long before;   // DMCStatus before, -1 none
  bool installed;  // InstallationComplete reads 0
  long after;
};

void PrintTo(const StatusRow& row, std::ostream* os) { *os << row.name; }

class ConfigurationStatus : public DriverDataStores, public ::testing::WithParamInterface<StatusRow> {
 protected:
  // Case 1 names the user's store in printer data and writes EACStatus 3 under it in
  // HKEY_CURRENT_USER. Case 2 names the store but writes EACStatus 3 as printer data. Case 3
  // writes only the printer-data EACStatus.
  void WriteEac(int where) {
    const char16_t guid[] = u"{4B1D0A52-0C3E-4F7A-9E21-5A6B7C8D9E0F}";
    if (where == 1 || where == 2) {
      ASSERT_EQ(SetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", REG_SZ,
                                  reinterpret_cast<LPBYTE>(const_cast<char16_t*>(guid)), sizeof(guid)),
                DWORD(ERROR_SUCCESS));
    }
    DWORD three = 3;
    if (where == 1) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::u16string(u"Software\\Corvane\\") + guid + u"\\QXBIDIInfo").c_str(),
                                0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      RegSetValueExW(key, u"EACStatus", 0, REG_DWORD, reinterpret_cast<LPBYTE>(&three), 4);
      RegCloseKey(key);
    } else if (where == 2 || where == 3) {
      SetPrinterDword(u"EACStatus", 3);
    }
  }
};

TEST_P(ConfigurationStatus, IsWrittenByTheFirstApplicationOnly) {
  const StatusRow& row = GetParam();
  MarkImported();
  if (row.documentValue) DevModeItem(u"NUpPageOrderChoice", u"DownThenLeft");
  if (row.physicalValue) Physical(u"JobRetention", u"Enabled");
  WriteEac(row.eacWhere);
  if (row.before >= 0) SetPrinterDword(u"DMCStatus", static_cast<DWORD>(row.before));
  if (row.installed) SetPrinterDword(u"InstallationComplete", 0);
  CoreDriverTree tree(printer_, row.mode);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  if (row.mode == OEMCUIP_DOCPROP && row.documentValue) {
    // The document value reaches 1856 unless InstallationComplete reads 0.
    EXPECT_EQ(Oem<DWORD>(tree, 1856) == 3, !row.installed) << "the document value applied";
  }
  EXPECT_EQ(Status(), row.after);
}

// Applied values give 3, and a document tree with nothing stored gives 2. A device-only store read
// by a document tree gives 1 once EAC is found. EAC in printer data without a named store is not
// read, giving 2. A device tree applying nothing, or InstallationComplete at 0, writes nothing. An
// existing status of 0 is kept.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConfigurationStatus,
    ::testing::Values(
        StatusRow{"document_values_applied", OEMCUIP_DOCPROP, true, false, 0, -1, false, 3},
        StatusRow{"device_values_applied", OEMCUIP_PRNPROP, false, true, 0, -1, false, 3},
        StatusRow{"nothing_stored", OEMCUIP_DOCPROP, false, false, 0, -1, false, 2},
        StatusRow{"device_only_after_eac_in_the_users_store", OEMCUIP_DOCPROP, false, true, 1, -1, false, 1},
        StatusRow{"eac_from_printer_data_without_the_users_key", OEMCUIP_DOCPROP, false, true, 2, -1, false, 1},
        StatusRow{"eac_unread_without_a_users_store", OEMCUIP_DOCPROP, false, true, 3, -1, false, 2},
        StatusRow{"device_tree_with_nothing_applied", OEMCUIP_PRNPROP, false, false, 0, -1, false, -1},
        StatusRow{"status_already_present", OEMCUIP_DOCPROP, true, false, 0, 0, false, 0},
        StatusRow{"installation_complete_reads_zero", OEMCUIP_DOCPROP, true, false, 0, -1, true, -1}));

// ---- Keywords to ids ----

enum class IdKind { Bin, Media, Paper };

struct IdRow {
  const char* name;
  IdKind kind;
  const char16_t* keyword;
  // The display name is looked up with DeviceCapabilities to give the expected id.
  const char16_t* display;  // the DeviceCapabilities name whose id is expected; null: no id
};

// The id paired with a name in two DeviceCapabilities lists.
template <typename Id>
DWORD CapabilityId(WORD idsCap, WORD namesCap, int width, const char16_t* name) {
  // Queried with a null buffer first to get the count. A failing or empty query sizes both lists
  // to zero and yields 0.
  int count = DeviceCapabilitiesW(u"Inkjet", u"LPT1:", idsCap, nullptr, nullptr);
  std::vector<Id> ids(static_cast<size_t>(count > 0 ? count : 0));
  // Names are fixed-width slots of `width` characters: 24 for bin names and 64 for paper and media
  // names.
  std::vector<WCHAR> names(ids.size() * static_cast<size_t>(width));
  DeviceCapabilitiesW(u"Inkjet", u"LPT1:", idsCap, reinterpret_cast<LPWSTR>(ids.data()), nullptr);
  DeviceCapabilitiesW(u"Inkjet", u"LPT1:", namesCap, names.data(), nullptr);
  for (size_t i = 0; i < ids.size(); ++i) {
    std::u16string n(names.data() + i * static_cast<size_t>(width), static_cast<size_t>(width));
    // A name is compared up to its first NUL, both as given and with one leading space.
    if (n.substr(0, n.find(u'\0')) == name || n.substr(0, n.find(u'\0')) == std::u16string(u" ") + name) {
      return static_cast<DWORD>(ids[i]);
    }
  }
  return 0;
}

// The position of a keyword among the option keywords names a display text, whose DeviceCapabilities
// id is the answer; a position outside the texts names nothing and gives no id.
TEST_F(DriverDataStores, KeywordsPairWithTheIdsOfTheirNames) {
  const IdRow rows[] = {
      {"bin_tray_two", IdKind::Bin, u"TRAY2", u"Tray 2"},
      {"bin_last_option", IdKind::Bin, u"ROLL1", u"Roll 1"},
      // The first option is named by a resource id: its position names no text.
      {"bin_first_option_names_nothing", IdKind::Bin, u"AUTO", nullptr},
      {"bin_unknown_keyword", IdKind::Bin, u"TRAY9", nullptr},
      {"media_transparency", IdKind::Media, u"TRANSPARENCY", u"Transparency"},
      {"media_unknown_keyword", IdKind::Media, u"VELLUM", nullptr},
      {"paper_legal", IdKind::Paper, u"LEGAL", u"Legal"},
      {"paper_unknown_keyword", IdKind::Paper, u"TABLOID", nullptr},
  };
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_TRUE(tree.Ok());
  CLocalHelper helper;
  for (const IdRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Preset so the bin and media rows can prove that a failed lookup leaves the id untouched.
    DWORD id = 12345;
    BOOL found = FALSE;
    DWORD expected = 0;
    switch (row.kind) {
      case IdKind::Bin:
        found = helper.BinKeywordToId(tree.Param(), row.keyword, &id);
        if (row.display) expected = CapabilityId<WORD>(DC_BINS, DC_BINNAMES, 24, row.display);
        break;
      case IdKind::Media:
        found = helper.MediaKeywordToId(tree.Param(), row.keyword, &id);
        if (row.display) expected = CapabilityId<DWORD>(DC_MEDIATYPES, DC_MEDIATYPENAMES, 64, row.display);
        break;
      case IdKind::Paper:
        // PaperKeywordToId returns the id itself, with 0 meaning none. Its unchanged-id check is
        // therefore skipped below.
        id = helper.PaperKeywordToId(tree.Param(), row.keyword);
        found = id != 0;
        if (row.display) expected = CapabilityId<WORD>(DC_PAPERS, DC_PAPERNAMES, 64, row.display);
        break;
    }
    if (!row.display) {
      EXPECT_FALSE(found);
      if (row.kind != IdKind::Paper) {
        EXPECT_EQ(id, 12345u) << "no id is written";
      }
      continue;
    }
    // The name must exist in the capability list. Otherwise a 0 from both sides would pass without
    // testing anything.
    ASSERT_NE(expected, 0u);
    EXPECT_TRUE(found);
    EXPECT_EQ(id, expected);
  }
}

}  // namespace
