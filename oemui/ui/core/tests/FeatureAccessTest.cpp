// The feature and option-item layer against the core driver host's document tree.
#include <cstring>
#include <functional>
#include <vector>

#include "CDriverHelper.h"
#include "DrvpanelTestSupport.h"
#include "platform/Text.h"
#include "platform/testing/PrintDriver.h"

namespace {

// Fixture holding the core driver host's document-property tree for the opened printer. param_ is
// the tree's OEMCUIPPARAM, and helper_ is called against it.
class FeatureAccessTest : public DrvpanelFixture {
 protected:
  void SetUp() override {
    DrvpanelFixture::SetUp();
    // Built after the base SetUp because it needs printer_. OEMCUIP_DOCPROP asks for the
    // document-properties tree.
    tree_ = std::make_unique<platform::testing::CoreDriverTree>(printer_, OEMCUIP_DOCPROP);
    ASSERT_TRUE(tree_->Ok());
    param_ = tree_->Param();
  }
  // The tree owns the items. param_ points into it and is valid only while tree_ lives.
  std::unique_ptr<platform::testing::CoreDriverTree> tree_;
  OEMCUIPPARAM* param_ = nullptr;
  CDriverHelper helper_;
};

TEST_F(FeatureAccessTest, FindsItemsAndReadsOptions) {
  POPTITEM item = nullptr;
  // Keyword look-up ignores case: "papersize" finds the PaperSize item. A miss answers
  // HR_NOT_FOUND and sets item to null.
  ASSERT_EQ(helper_.FindOptItemByKeyword(param_, u"papersize", &item), HR_OK);
  EXPECT_EQ(item, tree_->Item("PaperSize"));
  EXPECT_EQ(helper_.FindOptItemByKeyword(param_, u"NoSuchFeature", &item), HR_NOT_FOUND);
  EXPECT_EQ(item, nullptr);
  // Case aside, the whole keyword must match: no prefix, no longer name, no accented letter.
  for (const char16_t* other : {u"PaperSiz", u"PaperSizes", u"P\u00e4perSize", u""}) {
    EXPECT_EQ(helper_.FindOptItemByKeyword(param_, other, &item), HR_NOT_FOUND) << platform::Utf16ToUtf8(other);
  }
  ASSERT_EQ(helper_.FindOptItemByKeyword(param_, u"PAPERsize", &item), HR_OK);
  EXPECT_EQ(item, tree_->Item("PaperSize"));
  // Look-up by public devmode id: DMPUB_DUPLEX returns the Duplex item, while id 0 finds nothing.
  ASSERT_EQ(helper_.FindOptItemByDMPubID(param_, DMPUB_DUPLEX, 0, &item), HR_OK);
  EXPECT_EQ(item, tree_->Item("Duplex"));
  EXPECT_EQ(helper_.FindOptItemByDMPubID(param_, 0, -1, &item), HR_NOT_FOUND);
  WCHAR* option = nullptr;
  // The current option's keyword comes back allocated and is freed with LocalFree.
  ASSERT_EQ(helper_.GetFeatureOption(param_, u"MediaType", &option), HR_OK);
  EXPECT_EQ(std::u16string(option), u"PLAIN");
  LocalFree(option);
  int position = -1;
  ASSERT_EQ(helper_.GetFeatureOptionPosition(param_, u"Resolution", &position), HR_OK);
  EXPECT_EQ(position, 1);
}

// A run of look-ups answers from keywords folded once: every answer must be the walk's, on the
// core driver's tree and on items made for the corners (a keyword twice, no keyword, no option
// type, a keyword beyond ASCII).
TEST_F(FeatureAccessTest, KeywordRunAnswersAsTheWalk) {
  // item starts at a non-null value so that each call shows what it writes there. The pair being
  // compared holds both the result and the item.
  auto answer = [&](OEMCUIPPARAM* p, const char16_t* feature) {
    POPTITEM item = reinterpret_cast<POPTITEM>(1);
    int result = helper_.FindOptItemByKeyword(p, feature, &item);
    return std::make_pair(result, item);
  };
  // The names cover case variants, near misses, the empty string, a feature with no item, the made
  // keywords and non-ASCII names. Each must get the same answer with and without a run.
  const char16_t* features[] = {u"PaperSize", u"papersize", u"PAPERsize", u"MediaType", u"Duplex", u"NoSuchFeature",
                                u"PaperSiz",  u"PaperSizes", u"P\u00e4perSize", u"", u"QXXMLFileUsed", u"Second",
                                u"SECOND",    u"Bare",       u"Caf\u00e9",      u"CAF\u00c9"};
  // Narrow keywords as USERDATA holds them; "Second" and "second" differ only in case.
  char first[] = "Second", second[] = "second", bare[] = "Bare";
  USERDATA data[] = {{}, {}, {}};
  data[0].pKeyWordName = first;
  data[1].pKeyWordName = second;
  data[2].pKeyWordName = bare;
  OPTTYPE type{};
  OPTITEM made[4] = {};
  // Of the made items, the first has no UserData and the fourth has no option type. By the checks
  // at the end, the duplicate keyword resolves to the earlier item, and the item without an option
  // type answers HR_BAD_ARGUMENT.
  made[0].UserData = 0;  // no keyword at all
  made[1].UserData = reinterpret_cast<ULONG_PTR>(&data[0]);
  made[1].pOptType = &type;
  made[2].UserData = reinterpret_cast<ULONG_PTR>(&data[1]);  // the same keyword again: the first counts
  made[2].pOptType = &type;
  made[3].UserData = reinterpret_cast<ULONG_PTR>(&data[2]);  // no option type
  // Copies of param_ that differ only in their item array and count.
  OEMCUIPPARAM own = *param_;
  own.pDrvOptItems = made;
  own.cDrvOptItems = 4;
  // A keyword byte above 0x7F. The check at the end expects it to be found by the UTF-16 name
  // containing U+00E9.
  char accented[] = "Caf\xe9";
  USERDATA beyond{};
  beyond.pKeyWordName = accented;
  OPTITEM mixed[2] = {made[1], {}};
  mixed[1].UserData = reinterpret_cast<ULONG_PTR>(&beyond);
  mixed[1].pOptType = &type;
  OEMCUIPPARAM withAccent = *param_;
  withAccent.pDrvOptItems = mixed;
  withAccent.cDrvOptItems = 2;
  // For each item set, the answers are first taken with no run and then again while a KeywordRun
  // is alive. The two lists must match element for element.
  for (OEMCUIPPARAM* p : {param_, &own, &withAccent}) {
    std::vector<std::pair<int, POPTITEM>> walked;
    for (const char16_t* f : features) walked.push_back(answer(p, f));
    // The run lives until the end of this loop pass, so it covers every look-up of the inner loop.
    CDriverHelper::KeywordRun run(helper_, p);
    for (size_t i = 0; i < std::size(features); ++i) {
      EXPECT_EQ(answer(p, features[i]), walked[i]) << platform::Utf16ToUtf8(features[i]);
    }
  }
  EXPECT_EQ(answer(&own, u"SECOND").second, &made[1]);
  EXPECT_EQ(answer(&own, u"Bare").first, HR_BAD_ARGUMENT);
  EXPECT_EQ(answer(&withAccent, u"Caf\u00e9").second, &mixed[1]);
}

// The run keeps nothing past its end, and while it lives a look-up on other items walks them.
TEST_F(FeatureAccessTest, KeywordRunFollowsChangedItems) {
  char keyword[] = "Alpha";
  USERDATA data{};
  data.pKeyWordName = keyword;
  OPTTYPE type{};
  OPTITEM items[2] = {};
  items[0].UserData = reinterpret_cast<ULONG_PTR>(&data);
  items[0].pOptType = &type;
  items[1] = items[0];
  OEMCUIPPARAM p = *param_;
  p.pDrvOptItems = items;
  // Only the first item counts. The second is prepared for the last part of the test.
  p.cDrvOptItems = 1;
  POPTITEM found = nullptr;
  {
    // The run starts with a count of 1 and the keyword "Alpha".
    CDriverHelper::KeywordRun run(helper_, &p);
    ASSERT_EQ(helper_.FindOptItemByKeyword(&p, u"alpha", &found), HR_OK);
    EXPECT_EQ(found, &items[0]);
    // The core driver's tree is not the run's: its items are walked.
    ASSERT_EQ(helper_.FindOptItemByKeyword(param_, u"PaperSize", &found), HR_OK);
    EXPECT_EQ(found, tree_->Item("PaperSize"));
    // An inner run leaves the outer one in charge, and its end does not end the outer.
    { CDriverHelper::KeywordRun inner(helper_, param_); }
    EXPECT_EQ(helper_.FindOptItemByKeyword(&p, u"ALPHA", &found), HR_OK);
  }
  // Changed in place over five bytes, so the terminator stays. A new run must see "Omega", showing
  // that nothing was kept from the run that ended.
  std::memcpy(keyword, "Omega", 5);
  {
    CDriverHelper::KeywordRun run(helper_, &p);
    EXPECT_EQ(helper_.FindOptItemByKeyword(&p, u"Alpha", &found), HR_NOT_FOUND);
    EXPECT_EQ(helper_.FindOptItemByKeyword(&p, u"omega", &found), HR_OK);
  }
  // Items added: a run of the old count does not answer for the new array.
  char other[] = "Beta";
  USERDATA otherData{};
  otherData.pKeyWordName = other;
  items[1].UserData = reinterpret_cast<ULONG_PTR>(&otherData);
  // This run starts while the count is still 1. The count is raised afterwards, and the look-up
  // must still find the second item.
  CDriverHelper::KeywordRun run(helper_, &p);
  p.cDrvOptItems = 2;
  ASSERT_EQ(helper_.FindOptItemByKeyword(&p, u"Beta", &found), HR_OK);
  EXPECT_EQ(found, &items[1]);
}

// The EMF capabilities of the print processor: the value is read whatever its length; one shorter
// than its 16 bytes, or none, means no capabilities.
TEST_F(FeatureAccessTest, PrintProcessorCapsOfEveryLength) {
  // Each row gives the length of the value written, the page-order value at byte 8, and whether
  // the caps are read.
  struct Row {
    DWORD bytes;
    DWORD pageOrder;
    int read;
  };
  const Row rows[] = {{8, 1, 0}, {15, 1, 0}, {16, 1, 1}, {16, 0, 1}, {64, 1, 1}, {65, 1, 1}, {300, 1, 1}, {300, 0, 1}};
  for (const Row& row : rows) {
    // The value is filled with 0xAB, its first 16 bytes are set to 1..16, and bytes 8..11 hold the
    // page order when the value reaches 12 bytes. expected holds the same 16 bytes, with the page
    // order always at byte 8.
    std::vector<BYTE> value(row.bytes, 0xAB);
    std::vector<BYTE> expected(16, 0);
    for (DWORD i = 0; i < 16 && i < row.bytes; ++i) value[i] = expected[i] = static_cast<BYTE>(i + 1);
    if (row.bytes >= 12) std::memcpy(value.data() + 8, &row.pageOrder, 4);
    std::memcpy(expected.data() + 8, &row.pageOrder, 4);
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), REG_BINARY, value.data(), row.bytes),
              DWORD(ERROR_SUCCESS));
    BYTE caps[16] = {};
    // Worked cases: 15 bytes answer 0 even though the page order is written. 65 and 300 bytes
    // answer 1, and only their first 16 bytes are copied.
    EXPECT_EQ(helper_.GetPrintProcCaps(printer_, caps), row.read) << row.bytes;
    if (row.read) {
      EXPECT_EQ(std::vector<BYTE>(caps, caps + 16), expected) << row.bytes;
    }
    // SupportsEmfFeature answers the page-order dword at offset 8 when the caps are read, and 0
    // otherwise.
    EXPECT_EQ(helper_.SupportsEmfFeature(printer_), row.read ? int(row.pageOrder) : 0) << row.bytes;
  }
  // Once the value is deleted, the caps cannot be read.
  ASSERT_EQ(DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"PrintProcCaps_EMF")), DWORD(ERROR_SUCCESS));
  BYTE caps[16] = {};
  EXPECT_EQ(helper_.GetPrintProcCaps(printer_, caps), 0);
}

TEST_F(FeatureAccessTest, KeywordListRestoresTheSelectionAndReportsEveryTry) {
  WCHAR** keywords = nullptr;
  DWORD count = 0;
  POPTITEM media = tree_->Item("MediaType");
  // The selection is moved to option 1 first, to show that building the list puts it back.
  media->Sel = 1;
  tree_->ClearUpdates();
  // Each of the five options is selected in turn to read its keyword, and then the starting one is
  // restored: five updates plus one.
  ASSERT_EQ(helper_.GetFeatureOptionKeywords(param_, u"MediaType", &keywords, &count, OEMCUIP_DOCPROP), HR_OK);
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(std::u16string(keywords[0]), u"PLAIN");
  EXPECT_EQ(std::u16string(keywords[4]), u"LETTERHEAD");
  EXPECT_EQ(media->Sel, 1);
  EXPECT_EQ(tree_->Setting("MediaType"), "PHOTO_GLOSSY");
  EXPECT_EQ(tree_->Updates().size(), 6u) << "five tries and the restore";
  CDriverHelper::FreeStringArray(keywords, count);
  // A feature the core driver shows no item for still answers its current option.
  ASSERT_EQ(helper_.GetFeatureOptionKeywords(param_, u"QXXMLFileUsed", &keywords, &count, 1), HR_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(keywords[0]), u"qxinkjet.xml");
  CDriverHelper::FreeStringArray(keywords, count);

  WCHAR* text = nullptr;
  // Keyword-to-name and name-to-keyword both ignore case. The results are allocated and freed with
  // LocalFree, and an unknown name answers HR_NO_MATCH.
  ASSERT_EQ(helper_.OptionKeywordToName(param_, u"MediaType", u"photo_glossy", &text), HR_OK);
  EXPECT_EQ(std::u16string(text), u"Photo paper");
  LocalFree(text);
  ASSERT_EQ(helper_.OptionNameToKeyword(param_, u"MediaType", u"transparency", &text), HR_OK);
  EXPECT_EQ(std::u16string(text), u"TRANSPARENCY");
  LocalFree(text);
  EXPECT_EQ(helper_.OptionNameToKeyword(param_, u"MediaType", u"Cardboard", &text), HR_NO_MATCH);
}

TEST_F(FeatureAccessTest, SelectingReportsChangesAndKeepsWarningMarks) {
  POPTITEM duplex = tree_->Item("Duplex");
  tree_->ClearUpdates();
  // Selecting the current option causes no update. Index 9 is past the duplex options and answers
  // HR_BAD_ARGUMENT.
  EXPECT_EQ(helper_.SelectOptionByIndex(param_, u"Duplex", 0, 1), HR_OK);
  EXPECT_TRUE(tree_->Updates().empty()) << "the selected option: nothing changes, nothing is called";
  EXPECT_EQ(helper_.SelectOptionByIndex(param_, u"Duplex", 9, 1), HR_BAD_ARGUMENT);
  // Transparency conflicts with duplex: the duplex options carry the warning mark.
  ASSERT_EQ(helper_.SelectOptionByKeyword(param_, u"MediaType", u"TRANSPARENCY", 1), HR_OK);
  EXPECT_EQ(tree_->Setting("MediaType"), "TRANSPARENCY");
  ASSERT_TRUE(duplex->pOptType->pOptParam[1].Flags & OPTPF_OVERLAY_WARNING_ICON);
  tree_->ClearUpdates();
  // The warning mark set by the conflict stays on the selected option, the item gets
  // OPTIF_CHANGED, and exactly one update reports Duplex.
  ASSERT_EQ(helper_.SelectOptionByIndex(param_, u"Duplex", 1, 1), HR_OK);
  EXPECT_EQ(duplex->Sel, 1);
  EXPECT_EQ(tree_->Setting("Duplex"), "VERTICAL");
  EXPECT_TRUE(duplex->pOptType->pOptParam[1].Flags & OPTPF_OVERLAY_WARNING_ICON) << "the mark is set again";
  EXPECT_TRUE(duplex->Flags & OPTIF_CHANGED);
  ASSERT_EQ(tree_->Updates().size(), 1u);
  EXPECT_EQ(tree_->Updates()[0], std::make_pair(std::string("Duplex"), LONG(0)));
  EXPECT_EQ(helper_.HasWarningItem(param_), 1);

  // A keyword no option has: every option is tried, the start is restored, the result is 0.
  POPTITEM paper = tree_->Item("PaperSize");
  tree_->ClearUpdates();
  // An unknown keyword still answers HR_OK, and after its tries the paper goes back to LETTER at
  // index 0.
  EXPECT_EQ(helper_.SelectOptionByKeyword(param_, u"PaperSize", u"TABLOID", 1), HR_OK);
  EXPECT_EQ(paper->Sel, 0);
  EXPECT_EQ(tree_->Setting("PaperSize"), "LETTER");
  EXPECT_EQ(tree_->Updates().size(), 8u);
  // The probe answers A5's position, 3, and leaves the setting as it was. Without a feature name
  // it answers -1.
  EXPECT_EQ(helper_.ProbeOptionPosition(param_, u"A5", u"PaperSize", nullptr), 3);
  EXPECT_EQ(tree_->Setting("PaperSize"), "LETTER");
  EXPECT_EQ(helper_.ProbeOptionPosition(param_, u"A5", nullptr, nullptr), -1);
}

TEST_F(FeatureAccessTest, HideDisableAndPublicItems) {
  tree_->ClearUpdates();
  // A second hide answers HR_ALREADY_HIDDEN and reports no update, so there is one update in all.
  // Disabling follows the same pattern.
  EXPECT_EQ(helper_.HideOptItem(param_, u"Borderless", 1), HR_OK);
  EXPECT_EQ(helper_.HideOptItem(param_, u"Borderless", 1), HR_ALREADY_HIDDEN);
  EXPECT_EQ(tree_->Updates().size(), 1u);
  EXPECT_EQ(helper_.DisableOptItem(param_, u"Borderless", 1), HR_OK);
  EXPECT_EQ(helper_.DisableOptItem(param_, u"Borderless", 1), HR_ALREADY_DISABLED);
  // An option that carries the warning mark is not hidden.
  ASSERT_TRUE(tree_->Select("MediaType", "TRANSPARENCY"));
  // After TRANSPARENCY is chosen, duplex option 2 is refused with HR_ALREADY_HIDDEN and its
  // OPTPF_HIDE stays clear. Index 3 is past the options.
  EXPECT_EQ(helper_.HideOptionByDMPubID(param_, DMPUB_DUPLEX, 0, 2), HR_ALREADY_HIDDEN);
  EXPECT_FALSE(tree_->Item("Duplex")->pOptType->pOptParam[2].Flags & OPTPF_HIDE);
  EXPECT_EQ(helper_.HideOptionByDMPubID(param_, DMPUB_DUPLEX, 0, 3), HR_BAD_ARGUMENT);
  // The copies item takes the number of copies as it stands.
  ASSERT_EQ(helper_.SelectOptionByDMPubID(param_, DMPUB_COPIES_COLLATE, 0, 5), HR_OK);
  POPTITEM copies = nullptr;
  ASSERT_EQ(helper_.FindOptItemByDMPubID(param_, DMPUB_COPIES_COLLATE, 0, &copies), HR_OK);
  EXPECT_EQ(copies->Sel, 5);

  WCHAR **names = nullptr, **values = nullptr;
  DWORD count = 0;
  // Public settings come back as names and values in text, here one pair for the copies. Both
  // arrays are freed with FreeStringArray.
  helper_.GetPublicItemSettings(param_, &names, &values, &count);
  ASSERT_EQ(count, 1u) << "a duplex item exists and the plug-in has no page-order item yet";
  EXPECT_EQ(std::u16string(names[0]), u"Copies");
  EXPECT_EQ(std::u16string(values[0]), u"5");
  CDriverHelper::FreeStringArray(names, count);
  CDriverHelper::FreeStringArray(values, count);

  WCHAR **keywords = nullptr, **options = nullptr;
  // Driver settings pair each item that has a keyword with its current option's keyword, in tree
  // order, with Orientation first.
  ASSERT_EQ(helper_.GetDriverItemSettings(param_, &keywords, &options, &count), HR_OK);
  EXPECT_EQ(count, param_->cDrvOptItems - 2) << "every item with a keyword (not the page order and the copies)";
  EXPECT_EQ(std::u16string(keywords[0]), u"Orientation");
  EXPECT_EQ(std::u16string(options[0]), u"PORTRAIT");
  CDriverHelper::FreeStringArray(keywords, count);
  CDriverHelper::FreeStringArray(options, count);
}

// Without the core driver's interface object no change can be reported: every operation that
// changes items answers 5 and leaves every item, selection and option as it was.
struct NoInterfaceCase {
  // The name also becomes the test's name.
  const char* name;
  std::function<int(CDriverHelper&, POEMCUIPPARAM)> call;
};

// Snapshot flattens the state these operations could change, so that a single vector comparison
// catches any change.
class NoInterfaceTest : public FeatureAccessTest, public ::testing::WithParamInterface<NoInterfaceCase> {
 protected:
  // Flags and selection of every item and the flags of every option, in tree order.
  std::vector<LONG> Snapshot() const {
    std::vector<LONG> state;
    for (DWORD i = 0; i < param_->cDrvOptItems; ++i) {
      const OPTITEM& item = param_->pDrvOptItems[i];
      state.push_back(static_cast<LONG>(item.Flags));
      state.push_back(item.Sel);
      // Items without an option type add no option flags.
      for (WORD o = 0; item.pOptType && o < item.pOptType->Count; ++o) state.push_back(item.pOptType->pOptParam[o].Flags);
    }
    return state;
  }
};

TEST_P(NoInterfaceTest, RefusesAndChangesNothing) {
  // A shallow copy: bare shares param_'s item array, so Snapshot, which reads param_, sees any
  // change made through bare.
  OEMCUIPPARAM bare = *param_;
  // With no interface object, nothing can be reported to the core driver.
  bare.poemuiobj = nullptr;
  tree_->ClearUpdates();
  std::vector<LONG> before = Snapshot();
  EXPECT_EQ(GetParam().call(helper_, &bare), HR_BAD_ARGUMENT);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(tree_->Updates().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, NoInterfaceTest,
    ::testing::Values(
        NoInterfaceCase{"HideOptItem", [](CDriverHelper& h, POEMCUIPPARAM p) { return h.HideOptItem(p, u"Borderless", 1); }},
        NoInterfaceCase{"DisableOptItem",
                        [](CDriverHelper& h, POEMCUIPPARAM p) { return h.DisableOptItem(p, u"Borderless", 1); }},
        NoInterfaceCase{"HideOptItemByDMPubID",
                        [](CDriverHelper& h, POEMCUIPPARAM p) { return h.HideOptItemByDMPubID(p, DMPUB_DUPLEX, 0); }},
        NoInterfaceCase{"DisableOptItemByDMPubID",
                        [](CDriverHelper& h, POEMCUIPPARAM p) { return h.DisableOptItemByDMPubID(p, DMPUB_DUPLEX, 0); }},
        NoInterfaceCase{"HideOptionByDMPubID",
                        [](CDriverHelper& h, POEMCUIPPARAM p) { return h.HideOptionByDMPubID(p, DMPUB_DUPLEX, 0, 1); }},
        NoInterfaceCase{"SelectOptionByIndex",
                        [](CDriverHelper& h, POEMCUIPPARAM p) { return h.SelectOptionByIndex(p, u"Duplex", 1, 1); }},
        NoInterfaceCase{"SelectOptionByKeyword",
                        [](CDriverHelper& h, POEMCUIPPARAM p) { return h.SelectOptionByKeyword(p, u"MediaType", u"TRANSPARENCY", 1); }},
        NoInterfaceCase{"SelectOptionByName",
                        [](CDriverHelper& h, POEMCUIPPARAM p) {
                          // The item is found first, since finding needs no interface. -1 marks a
                          // failed look-up, which the shared expectation then rejects.
                          POPTITEM media = nullptr;
                          if (h.FindOptItemByKeyword(p, u"MediaType", &media) != HR_OK) return -1;
                          return h.SelectOptionByName(p, media, u"Photo paper", 1);
                        }},
        NoInterfaceCase{"SelectOptionByDMPubID",
                        [](CDriverHelper& h, POEMCUIPPARAM p) { return h.SelectOptionByDMPubID(p, DMPUB_DUPLEX, 0, 1); }},
        NoInterfaceCase{"ApplyOptionByDMPubIDToCopies",
                        [](CDriverHelper& h, POEMCUIPPARAM p) { return h.ApplyOptionByDMPubID(p, DMPUB_COPIES_COLLATE, 0, 5); }},
        NoInterfaceCase{"GetFeatureOptionKeywords",
                        [](CDriverHelper& h, POEMCUIPPARAM p) {
                          WCHAR** keywords = nullptr;
                          DWORD count = 0;
                          // The array is freed before the result is returned.
                          int result = h.GetFeatureOptionKeywords(p, u"MediaType", &keywords, &count, 1);
                          CDriverHelper::FreeStringArray(keywords, count);
                          return result;
                        }},
        // The item given: nothing can be read back, so the probe answers -1 ("no item to probe").
        NoInterfaceCase{"ProbeOptionPosition",
                        [](CDriverHelper& h, POEMCUIPPARAM p) {
                          // -2 marks a failed look-up. The probe's -1 maps to HR_BAD_ARGUMENT so
                          // the shared expectation applies, and any other answer maps to 0, which
                          // fails it.
                          POPTITEM paper = nullptr;
                          if (h.FindOptItemByKeyword(p, u"PaperSize", &paper) != HR_OK) return -2;
                          return h.ProbeOptionPosition(p, u"A5", u"PaperSize", paper) == -1 ? int(HR_BAD_ARGUMENT) : 0;
                        }}),
    [](const ::testing::TestParamInfo<NoInterfaceCase>& info) { return std::string(info.param.name); });

}  // namespace
