// The helper XML rule engine: loading and sections, events, rules, cases and the quality-mapping
// fields, macros run against the core driver host's document tree, pop-ups (message box and the
// jobprompts peer) and presets.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "CHelperXmlRules.h"
#include "CUIPlugin.h"
#include "DrvpanelTestSupport.h"
#include "JobPromptsPeer.h"
#include "platform/Text.h"
#include "platform/CommonControls.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/WindowTesting.h"
#include "platform/testing/UiScript.h"
#include "resource_ids.h"

namespace {

// Reads a fixture file from the QX_PRINTING_FIXTURES folder as raw bytes. If the file cannot be
// opened, the stream reads nothing and the result is an empty string, so the caller's Load then
// fails on the empty document.
std::string FixtureText(const char* name) {
  std::ifstream in(std::string(QX_PRINTING_FIXTURES) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates or truncates the file at a machine path and writes the bytes unchanged, with no encoding
// step. The ASSERT macros return only from this void helper, so a failed write still leaves the
// calling test running, and its later Load reports the failure.
void WriteMachineFile(const char16_t* path, const std::string& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

// A helper file of the given sections (inside `helper`) under the component "Tarvo".
std::string HelperFile(const std::string& sections, const std::string& componentName = "Tarvo") {
  // Wraps the given sections in the device/software/component/helper layout that Load walks. The
  // default component name is the one Load accepts, so a test passes another name only to exercise
  // the name check.
  return "<device><software><component><name>" + componentName + "</name><helper>" + sections +
         "</helper></component></software></device>";
}

// Puts an empty features section ahead of the macros, so a test that only needs macros still
// produces a file that loads with result 1.
std::string Macros(const std::string& macros) { return HelperFile("<features/><macros>" + macros + "</macros>"); }

// Returns -1 when the list is null, so a missing section fails the "greater than zero" checks and
// stays distinguishable from a section that selected zero nodes.
LONG Length(IXMLDOMNodeList* list) {
  LONG length = -1;
  if (list) list->get_length(&length);
  return length;
}

// The profile is copied, its user locale is changed, and the copy is written back. Later Loads and
// task reads pick their language and country from this locale.
void SetCountry(platform::testing::TempMachine& machine, LCID locale) {
  platform::MachineProfile p = machine->Profile();
  p.userLocale = locale;
  machine.SetProfile(p);
}

// ---- Loading and sections ----

class HelperXmlLoadTest : public ::testing::Test {
 protected:
  // Every call overwrites the same machine path, so the last text written is what any later Load
  // of that path sees, including a second CHelperXmlRules object.
  int Load(const std::string& text) {
    WriteMachineFile(u"C:\\helper.xml", text);
    return rules_.Load(u"C:\\helper.xml");
  }
  platform::testing::TempMachine machine_;
  CHelperXmlRules rules_;
};

// Runs the section checks once per model fixture named in the instantiation below.
class ModelFileTest : public HelperXmlLoadTest, public ::testing::WithParamInterface<const char*> {};

// Each test model's helper XML has every section of the layout.
TEST_P(ModelFileTest, HasEverySection) {
  // The fixture must load before the lists are inspected. A failed load leaves them null, and
  // Length would then report -1 for each one.
  ASSERT_EQ(Load(FixtureText(GetParam())), 1);
  for (IXMLDOMNodeList* list :
       {rules_.m_eventsList, rules_.m_featuresList, rules_.m_macroList, rules_.m_macroList2, rules_.m_presetsList,
        rules_.m_jobUiEventList, rules_.m_borderlessList, rules_.m_taskList, rules_.m_pmlObjectList,
        rules_.m_deviceSettingsList, rules_.m_rollSheetData, rules_.m_rollWidthList, rules_.m_rollTypeList,
        rules_.m_groupsList}) {
    // Fourteen lists are checked here. Each must both exist and hold at least one node.
    EXPECT_GT(Length(list), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, ModelFileTest, ::testing::Values("qxinkjet.xml", "qxlaser.xml", "qxlarge.xml"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // The test name is the text between the two-letter prefix and the first
                           // dot, for example "qxinkjet.xml" gives "inkjet".
                           return name.substr(2, name.find('.') - 2);
                         });

TEST_F(HelperXmlLoadTest, TheInkjetFileSelectsEverySection) {
  ASSERT_EQ(Load(FixtureText("qxinkjet.xml")), 1);
  // m_loaded is an unsigned flag, and 1 marks a file whose component matched.
  EXPECT_EQ(rules_.m_loaded, 1u);
  EXPECT_EQ(Length(rules_.m_eventsList), 2);
  EXPECT_EQ(Length(rules_.m_featuresList), 5);
  EXPECT_EQ(Length(rules_.m_macroList), 12);  // the landed six, the tabs' pop-ups, delivery and borderless macros
  EXPECT_EQ(Length(rules_.m_macroList2), 12);
  // The two macro lists are separate node lists, even though both hold the same twelve macros.
  EXPECT_NE(rules_.m_macroList, rules_.m_macroList2);
  EXPECT_EQ(Length(rules_.m_presetsList), 3) << "with the default quick set's preset";
  EXPECT_EQ(Length(rules_.m_jobUiEventList), 1);
  EXPECT_EQ(Length(rules_.m_borderlessList), 2);
  EXPECT_EQ(Length(rules_.m_taskList), 5);
  EXPECT_EQ(Length(rules_.m_pmlObjectList), 2);
  EXPECT_EQ(Length(rules_.m_deviceSettingsList), 1);
  EXPECT_EQ(Length(rules_.m_rollSheetData), 1);
  EXPECT_EQ(Length(rules_.m_rollWidthList), 1);
  EXPECT_EQ(Length(rules_.m_rollTypeList), 1);
  EXPECT_EQ(Length(rules_.m_groupsList), 3);
  WCHAR text[256];
  XmlRef<IXMLDOMNode> setting;
  // The Japanese locale is not set in this test, so the first device setting is the English one.
  ASSERT_EQ(rules_.m_deviceSettingsList->get_item(0, &setting), S_OK);
  ASSERT_TRUE(CHelperXmlDocument::ReadChildText(setting.Get(), u"setting", text, 256));
  EXPECT_EQ(std::u16string(text), u"Tray2Installed.INSTALLED");
  // Release drops the node lists and the document but leaves m_loaded untouched, so a caller
  // cannot tell a released object from a loaded one by the flag alone.
  rules_.Release();
  EXPECT_EQ(rules_.m_macroList, nullptr);
  EXPECT_EQ(rules_.m_document, nullptr);
  EXPECT_EQ(rules_.m_loaded, 1u);  // left as it was
}

TEST_F(HelperXmlLoadTest, ComponentNameAndLanguageChoices) {
  // The component's name compares without case; another name fails, the document stays open.
  EXPECT_EQ(Load(HelperFile("<features/><macros/>", "tARVO")), 1);
  // A wrong component name returns 0 and clears both m_loaded and the section lists. The parsed
  // document is still held, as the next two checks expect.
  EXPECT_EQ(Load(HelperFile("<features/><macros/>", "Tarvo2")), 0);
  EXPECT_EQ(rules_.m_loaded, 0u);
  EXPECT_NE(rules_.m_document, nullptr);
  EXPECT_EQ(rules_.m_featuresList, nullptr);
  // A truncated document fails to parse and returns 0.
  EXPECT_EQ(Load("<device><software>"), 0);

  // Japan (country 81): the Japanese presets and device settings.
  SetCountry(machine_, 0x0411);
  // 0x0411 is the Japanese locale identifier. Under it Load selects the Japanese preset and
  // device-setting sections of the inkjet fixture.
  ASSERT_EQ(Load(FixtureText("qxinkjet.xml")), 1);
  EXPECT_EQ(Length(rules_.m_presetsList), 1);
  XmlRef<IXMLDOMNode> setting;
  ASSERT_EQ(rules_.m_deviceSettingsList->get_item(0, &setting), S_OK);
  WCHAR text[256];
  CHelperXmlDocument::ReadChildText(setting.Get(), u"setting", text, 256);
  EXPECT_EQ(std::u16string(text), u"RollPaper.INSTALLED");
  // Without Japanese presets the English ones; without Japanese device settings none.
  ASSERT_EQ(Load(HelperFile("<features/><macros/><presets><presetenglish><name>E</name></presetenglish></presets>"
                            "<DeviceSettings><englishsetting><setting>A.B</setting></englishsetting>"
                            "</DeviceSettings>")),
            1);
  EXPECT_EQ(Length(rules_.m_presetsList), 1);
  EXPECT_EQ(rules_.m_deviceSettingsList, nullptr);
  // Plain presets: no presets list at all.
  ASSERT_EQ(Load(HelperFile("<features/><macros/><presets><preset><name>P</name></preset>"
                            "<presetenglish><name>E</name></presetenglish></presets>")),
            1);
  EXPECT_EQ(rules_.m_presetsList, nullptr);
}

// ---- Events, rules, cases and the quality-mapping fields ----

struct RuleCase {
  // Names the generated test instance.
  const char* name;
  // Inserted as the body of a macro named "r", ahead of the fixed helper macros below.
  std::string statements;  // the body of rule "r"
  // Runs after RunRule and inspects the quality-mapping fields that the statements filled.
  std::function<void(const CHelperXmlRules&)> check;
};

class RuleStatementTest : public HelperXmlLoadTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RuleStatementTest, FillsTheQualityMappingFields) {
  // The rules that the call rows name follow the rule under test.
  ASSERT_EQ(Load(Macros("<macro><name>r</name>" + GetParam().statements + "</macro>" +
                        "<macro><name>other</name><unmap_option>fromOther</unmap_option></macro>"
                        "<macro><name>ring</name><call>ring2</call></macro>"
                        "<macro><name>ring2</name><call>ring</call></macro>")),
            1);
  // The rule is named "r" but looked up as "R", so RunRule matches rule names without regard to
  // case.
  ASSERT_EQ(rules_.RunRule(rules_.m_macroList, u"R"), 1);
  GetParam().check(rules_);
}

// Copies a WCHAR buffer up to its terminator, so field contents compare as whole strings.
std::u16string S(const WCHAR* text) { return text; }

INSTANTIATE_TEST_SUITE_P(
    Statements, RuleStatementTest,
    ::testing::Values(
        RuleCase{"EnablePhotoThenDisableMode", "<enable>Photo</enable><disable>Mode</disable>",
                 [](const CHelperXmlRules& r) {
                   // Going by these rows, 0 means enabled, 1 hidden and 2 disabled. "Photo"
                   // reaches the photo-paper state and "Mode" reaches the turbo-mode state.
                   EXPECT_EQ(r.m_photoPaperState, 0u);
                   EXPECT_EQ(r.m_turboModeState, 2u);
                   EXPECT_EQ(r.m_qualityGroupState, 0u);
                 }},
        RuleCase{"DisablePrintNamesTwoFeatures", "<enable>Photo</enable><disable>Print</disable>",
                 [](const CHelperXmlRules& r) {
                   // "Print" reaches both the photo-paper and the quality-group states. The later
                   // disable overrides the earlier enable of the photo-paper state, while turbo
                   // mode is untouched.
                   EXPECT_EQ(r.m_photoPaperState, 2u);
                   EXPECT_EQ(r.m_qualityGroupState, 2u);
                   EXPECT_EQ(r.m_turboModeState, 0u);
                 }},
        RuleCase{"HideQualityGroup", "<hide>PrintQualityGroup</hide><hide>QXTurboMode</hide>",
                 [](const CHelperXmlRules& r) {
                   // Hiding the quality group sets its state to 1. Hiding the feature named
                   // QXTurboMode does not reach the turbo-mode state here, which stays 0.
                   EXPECT_EQ(r.m_qualityGroupState, 1u);
                   EXPECT_EQ(r.m_turboModeState, 0u);
                 }},
        RuleCase{"GroupSevenIsStoredAsSixAndTalksToPrintQuality",
                 "<select_option>PrintQualityGroup.PQGroup_7</select_option>",
                 [](const CHelperXmlRules& r) {
                   // Selecting group 7 stores 6 in m_selectedQualityGroup and copies the option
                   // text "PQGroup_7" into the print-quality field.
                   EXPECT_EQ(r.m_selectedQualityGroup, 6u);
                   EXPECT_EQ(S(r.m_printQualityOption), u"PQGroup_7");
                 }},
        RuleCase{"HiddenFlagsOnlyForGroupsOneToSix",
                 "<hide_option>PrintQualityGroup.PQGroup_0</hide_option>"
                 "<hide_option>PrintQualityGroup.PQGroup_3</hide_option>"
                 "<hide_option>PrintQualityGroup.PQGroup_6</hide_option>"
                 "<enable_option>PrintQualityGroup.PQGroup_6</enable_option>"
                 "<hide_option>Other.PQGroup_2</hide_option>",
                 [](const CHelperXmlRules& r) {
                   // Groups 1 to 6 map to indices 0 to 5. Trace: PQGroup_0 is out of range and
                   // sets nothing; PQGroup_3 sets index 2; PQGroup_6 sets index 5, which the
                   // enable_option clears again; and "Other.PQGroup_2" names another feature, so
                   // it is ignored. That leaves only index 2 at 1.
                   const DWORD expected[6] = {0, 0, 1, 0, 0, 0};
                   for (int i = 0; i < 6; ++i) EXPECT_EQ(r.m_qualityGroupHidden[i], expected[i]) << i;
                 }},
        RuleCase{"OptionFields",
                 "<select_option>Resolution.600dpi</select_option><select_option>JCLCrispel.On</select_option>"
                 "<select_option>QXLpiSelection.Lpi150</select_option>"
                 "<select_option>QXPhotoPaperPrinting.2400x1200dpi</select_option>",
                 [](const CHelperXmlRules& r) {
                   // Each select_option feature fills its own field: Resolution, JCLCrispel as the
                   // enhancement, and QXLpiSelection as the lpi. The photo-paper option is kept as
                   // a choice number, 1 for "2400x1200dpi", and the print-quality text stays
                   // empty.
                   EXPECT_EQ(S(r.m_resolutionOption), u"600dpi");
                   EXPECT_EQ(S(r.m_enhancementOption), u"On");
                   EXPECT_EQ(S(r.m_lpiOption), u"Lpi150");
                   EXPECT_EQ(r.m_photoPaperChoice, 1u);
                   EXPECT_EQ(S(r.m_printQualityOption), u"");
                 }},
        RuleCase{"OverlongOptionLeavesTheField",
                 "<select_option>Resolution.600dpi</select_option><select_option>Resolution." +
                     std::string(80, 'x') + "</select_option><select_option>Resolution.</select_option>",
                 [](const CHelperXmlRules& r) { EXPECT_EQ(S(r.m_resolutionOption), u"600dpi"); }},
        RuleCase{"MapAndUnmap", "<map_option>PQGroup_2</map_option><unmap_option>Normal</unmap_option>",
                 [](const CHelperXmlRules& r) {
                   // map_option fills the quality-group value and unmap_option fills the
                   // quality-import value.
                   EXPECT_EQ(S(r.m_qualityGroupValue), u"PQGroup_2");
                   EXPECT_EQ(S(r.m_qualityImportValue), u"Normal");
                 }},
        RuleCase{"StatementNamesBeginInLowerCase",
                 "<Map_option>X</Map_option><mAP_OPTION>Y</mAP_OPTION><unmap_option></unmap_option>",
                 [](const CHelperXmlRules& r) {
                   // "Map_option" with a capital first letter is not recognised, while
                   // "mAP_OPTION" is, so only the first letter is compared by case. The empty
                   // unmap_option leaves the import value empty.
                   EXPECT_EQ(S(r.m_qualityGroupValue), u"Y");
                   EXPECT_EQ(S(r.m_qualityImportValue), u"");
                 }},
        RuleCase{"CallRunsAnotherRule", "<call>other</call>",
                 [](const CHelperXmlRules& r) { EXPECT_EQ(S(r.m_qualityImportValue), u"fromOther"); }},
        RuleCase{"ACallRingEnds", "<call>ring</call><map_option>after</map_option>",
                 [](const CHelperXmlRules& r) { EXPECT_EQ(S(r.m_qualityGroupValue), u"after"); }}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST_F(HelperXmlLoadTest, EventsRunTheirRulesInOrder) {
  ASSERT_EQ(Load(HelperFile(
                "<features/><events>"
                "<event><macro_name>r_every</macro_name><name>First</name><macro_name>r_first</macro_name></event>"
                "<event><name>Wanted</name><macro_name>r_wanted</macro_name></event>"
                "<event><name>Wanted</name><macro_name>r_second</macro_name></event></events>"
                "<macros><macro><name>r_every</name><map_option>every</map_option></macro>"
                "<macro><name>r_first</name><map_option>first</map_option></macro>"
                "<macro><name>r_wanted</name><unmap_option>wanted</unmap_option></macro>"
                "<macro><name>r_second</name><unmap_option>second</unmap_option></macro></macros>")),
            1);
  // Event names compare without case, so "wanted" finds the event named "Wanted".
  EXPECT_EQ(rules_.RunEvent(rules_.m_eventsList, u"wanted"), 1);
  // The statement before the first event's name ran although that event is not the one wanted.
  EXPECT_EQ(S(rules_.m_qualityGroupValue), u"every");
  // Only the first event named "Wanted" ran its rule. The second one's "second" never replaced the
  // value.
  EXPECT_EQ(S(rules_.m_qualityImportValue), u"wanted");
  // An event name that no event carries returns 0.
  EXPECT_EQ(rules_.RunEvent(rules_.m_eventsList, u"Missing"), 0);
}

TEST_F(HelperXmlLoadTest, CasesRunFromTheirMatchingNameAndDefaultsStopAtAName) {
  ASSERT_EQ(Load(Macros("<macro><name>r</name><switch><name>MediaType</name>"
                        "<case><name>A</name><select_option>Resolution.X</select_option>"
                        "<name>B</name><select_option>PrintQuality.Y</select_option></case>"
                        "<case_default><map_option>default</map_option><name>stop</name>"
                        "<unmap_option>after</unmap_option></case_default></switch></macro>")),
            1);
  // Sets the value that the switch on MediaType compares against. "a" meets case name "A", so case
  // names also compare without case.
  lstrcpynW(rules_.m_mediaTypeValue, u"a", 256);
  rules_.RunRule(rules_.m_macroList, u"r");
  // A case runs from its matching name to the end of the case, across the later name "B". The
  // default case does not run once a case matched, so the quality-group value stays empty.
  EXPECT_EQ(S(rules_.m_resolutionOption), u"X");
  EXPECT_EQ(S(rules_.m_printQualityOption), u"Y");
  EXPECT_EQ(S(rules_.m_qualityGroupValue), u"");

  // A second object reads the same file that the first Load wrote, so it starts with empty fields.
  CHelperXmlRules fresh;
  ASSERT_EQ(fresh.Load(u"C:\\helper.xml"), 1);
  lstrcpynW(fresh.m_mediaTypeValue, u"B", 256);
  fresh.RunRule(fresh.m_macroList, u"r");
  // Starting at name "B" skips the Resolution statement that comes before it, so only the print
  // quality is set.
  EXPECT_EQ(S(fresh.m_resolutionOption), u"");
  EXPECT_EQ(S(fresh.m_printQualityOption), u"Y");

  lstrcpynW(fresh.m_mediaTypeValue, u"C", 256);
  fresh.RunRule(fresh.m_macroList, u"r");
  // With no matching case, the default case runs until it meets a name element. The map_option
  // before "stop" runs; the unmap_option after it does not.
  EXPECT_EQ(S(fresh.m_qualityGroupValue), u"default");
  EXPECT_EQ(S(fresh.m_qualityImportValue), u"");
}

TEST_F(HelperXmlLoadTest, TheInkjetQualityImportAndExport) {
  ASSERT_EQ(Load(FixtureText("qxinkjet.xml")), 1);
  // The import value is set by hand before the install-time event runs, so the fixture's switch on
  // it picks the BEST case.
  lstrcpynW(rules_.m_qualityImportValue, u"BEST", 256);
  ASSERT_EQ(rules_.RunEvent(rules_.m_eventsList, u"DMCInstallTime"), 1);
  EXPECT_EQ(rules_.m_selectedQualityGroup, 2u);
  EXPECT_EQ(S(rules_.m_resolutionOption), u"1200dpi");
  EXPECT_EQ(S(rules_.m_qualityGroupValue), u"PQGroup_3");
  // The upgrade-time event writes the import value from the current settings, here the text
  // "Best".
  ASSERT_EQ(rules_.RunEvent(rules_.m_eventsList, u"DMCUpgradeTime"), 1);
  EXPECT_EQ(S(rules_.m_qualityImportValue), u"Best");
  // A value without its case runs the default case.
  lstrcpynW(rules_.m_qualityImportValue, u"Other", 256);
  rules_.RunEvent(rules_.m_eventsList, u"DMCInstallTime");
  // "Other" has no case of its own, so the default case runs and leaves group 1 selected.
  EXPECT_EQ(rules_.m_selectedQualityGroup, 1u);
}

TEST_F(HelperXmlLoadTest, NameLookupsEndAtAnElementWithoutName) {
  ASSERT_EQ(Load(Macros("<macro><name>one</name></macro><macro><map_option>x</map_option></macro>"
                        "<macro><name>three</name></macro>")),
            1);
  XmlRef<IXMLDOMNode> found;
  // The lookup ignores case ("ONE" finds "one") and returns 1 with the node.
  EXPECT_EQ(rules_.FindNodeByName(rules_.m_macroList, u"ONE", &found), 1);
  // The second macro has no name element. The lookup stops there, so "three", which comes after
  // it, is never reached.
  EXPECT_EQ(rules_.FindNodeByName(rules_.m_macroList, u"three", &found), 0);
  // A null list returns 0 instead of failing.
  EXPECT_EQ(rules_.FindNodeByName(nullptr, u"one", &found), 0);
  WCHAR feature[80], option[80];
  // The split happens at the first dot only: "InputBin.Tray2.x" gives the feature "InputBin" and
  // the option "Tray2.x".
  CHelperXmlRules::SplitFeatureOption(u"InputBin.Tray2.x", feature, option);
  EXPECT_EQ(S(feature), u"InputBin");
  EXPECT_EQ(S(option), u"Tray2.x");
  // Both outputs are 80-character buffers. Each 100-character part is cut to 79 characters plus
  // the terminator.
  CHelperXmlRules::SplitFeatureOption((std::u16string(100, u'f') + u"." + std::u16string(100, u'o')).c_str(), feature,
                                      option);
  EXPECT_EQ(S(feature).size(), 79u);
  EXPECT_EQ(S(option).size(), 79u);
}

}  // namespace


// ---- Macros against the core driver's document tree ----

namespace {

// Runs macros against a live core-driver option tree opened for document properties. The rules
// object uses the tree's OEMCUIPPARAM to read and change items.
class MacroTest : public DrvpanelFixture {
 protected:
  void SetUp() override {
    DrvpanelFixture::SetUp();
    // The tree must exist before param_ is taken, and param_ stays valid only while tree_ is
    // alive.
    tree_ = std::make_unique<platform::testing::CoreDriverTree>(printer_, OEMCUIP_DOCPROP);
    ASSERT_TRUE(tree_->Ok());
    param_ = tree_->Param();
    // Loads the status resources, so Status and the rule engine's pop-up texts resolve string ids.
    rules_.m_helper.LoadStatusResourceModule(printer_);
    // Clears scripted answers and recorded UI calls from earlier tests.
    platform::testing::ResetUiScript();
  }
  void Load(const std::string& text) {
    WriteMachineFile(u"C:\\helper.xml", text);
    // This Load asserts, unlike the one in HelperXmlLoadTest, so a bad file stops the test inside
    // the fixture.
    ASSERT_EQ(rules_.Load(u"C:\\helper.xml"), 1);
  }
  std::u16string Status(DWORD id) {
    WCHAR text[256] = {};
    // Reads a status string by id into a 256-character buffer. A string that is not found leaves
    // the buffer empty.
    rules_.m_helper.LoadStringById(id, text);
    return text;
  }
  size_t UpdatesOf(const char* name) {
    // The update record is cleared first, so the count covers only the reports this one macro
    // sends to the core driver.
    tree_->ClearUpdates();
    rules_.RunMacro(platform::Utf8ToUtf16(name).c_str(), param_);
    return tree_->Updates().size();
  }

  std::unique_ptr<platform::testing::CoreDriverTree> tree_;
  OEMCUIPPARAM* param_ = nullptr;
  CHelperXmlRules rules_;
};

// Swaps the tree's DrvUpdateUISetting for one that notes, for each report, whether the option the
// report names carried the warning overlay while the core driver looked at it.
class OverlayWatch {
 public:
  // Keeps the object's original procedure-table pointer and installs a copy whose
  // DrvUpdateUISetting is Update. The record is cleared, so Marks covers only this watch.
  explicit OverlayWatch(OEMCUIPPARAM* param) : obj_(param->poemuiobj), saved_(obj_->pOemUIProcs) {
    original_ = *saved_;
    procs_ = original_;
    procs_.DrvUpdateUISetting = &Update;
    obj_->pOemUIProcs = &procs_;
    marks_.clear();
  }
  // Restores the original table pointer, so the core driver's own update routine is back in place
  // after the scope ends.
  ~OverlayWatch() { obj_->pOemUIProcs = saved_; }
  // (item, reported selection, marked) of every report so far.
  static const std::vector<std::tuple<POPTITEM, DWORD, bool>>& Marks() { return marks_; }

 private:
  // Records whether the reported selection carried the warning overlay before the core driver sees
  // the report. The selection is bounds-checked against Count before the flags are read. The
  // report is then passed on to the saved routine, so the tree behaves as it would without the
  // watch.
  static BOOL APIENTRY Update(PVOID obj, PVOID optItem, DWORD selection, DWORD mode) {
    auto* item = static_cast<POPTITEM>(optItem);
    bool marked = item->pOptType && selection < item->pOptType->Count &&
                  (item->pOptType->pOptParam[selection].Flags & OPTPF_OVERLAY_WARNING_ICON);
    marks_.emplace_back(item, selection, marked);
    return original_.DrvUpdateUISetting(obj, optItem, selection, mode);
  }
  // Update is a plain function pointer with no context, so the saved table and the record are
  // static. Only one watch can be active at a time.
  static inline OEMUIPROCS original_{};
  static inline std::vector<std::tuple<POPTITEM, DWORD, bool>> marks_;
  POEMUIOBJ obj_;
  POEMUIPROCS saved_;
  OEMUIPROCS procs_{};
};

// A macro that hides the Resolution item, for the call passes below.
const char kHideResolution[] = "<macro><name>macro_HideMaxDpi_Res</name><hide>Resolution</hide></macro>";

TEST_F(MacroTest, NestingStopsAtSixAndReturnsToZero) {
  Load(Macros("<macro><name>macro_HideMaxDpi_Loop</name><select_option>PrintQuality.DRAFT</select_option>"
              "<call>macro_HideMaxDpi_Loop</call></macro>"
              "<macro><name>macro_Once</name><select_option>PrintQuality.DRAFT</select_option></macro>"));
  size_t once = UpdatesOf("macro_Once");
  ASSERT_GT(once, 0u);
  // The macro calls itself, and the nesting limit lets its select statement run six times in all,
  // so it sends six times the reports of a single run.
  EXPECT_EQ(UpdatesOf("macro_HideMaxDpi_Loop"), 6 * once);
  // The nesting depth returns to zero after the limit was hit.
  EXPECT_EQ(rules_.m_nesting, 0);
  // A later run is not held back by the earlier ring and sends the same number of reports as
  // before.
  EXPECT_EQ(UpdatesOf("macro_Once"), once);
}

TEST_F(MacroTest, FeatureMacrosRunInDocumentOrder) {
  Load(HelperFile("<features><feature><name>PrintQuality</name><macro_name>m1</macro_name>"
                  "<macro_name>m2</macro_name><macro_name>m3</macro_name></feature></features><macros>"
                  "<macro><name>m1</name><select_option>PrintQuality.BEST</select_option></macro>"
                  "<macro><name>m2</name><select_option>PrintQuality.DRAFT</select_option></macro>"
                  "<macro><name>m3</name><select_option>PrintQuality.NORMAL</select_option></macro></macros>"));
  // "printquality" reaches the feature named PrintQuality, so feature names compare without case.
  // The three macros bound to it run one after another, and the call returns 0.
  EXPECT_EQ(rules_.RunFeatureMacros(u"printquality", u"BEST", param_), 0);
  // If the macros ran in document order, m3's NORMAL is the last selection, and it is expected at
  // index 1.
  EXPECT_EQ(tree_->Item("PrintQuality")->Sel, 1);
}

TEST_F(MacroTest, ItemAndOptionStatements) {
  Load(Macros("<macro><name>m</name><disable>Duplex</disable><hide>Borderless</hide>"
              "<hide_option>MediaType.TRANSPARENCY</hide_option><disable_option>MediaType.LETTERHEAD</disable_option>"
              "<disable>NoSuchFeature</disable><hide_option>MediaType.NO_SUCH</hide_option></macro>"
              "<macro><name>e</name><enable>Duplex</enable><enable_option>MediaType.TRANSPARENCY</enable_option>"
              "</macro><macro><name>s</name><select_option>InputBin.TRAY2</select_option></macro>"));
  rules_.RunMacro(u"m", param_);
  POPTITEM duplex = tree_->Item("Duplex");
  POPTITEM media = tree_->Item("MediaType");
  // A disabled item is also marked changed, so the core driver redraws it.
  EXPECT_EQ(duplex->Flags & (OPTIF_DISABLED | OPTIF_CHANGED), DWORD(OPTIF_DISABLED | OPTIF_CHANGED));
  EXPECT_TRUE(tree_->Item("Borderless")->Flags & OPTIF_HIDE);
  // Per this tree, MediaType option 2 is TRANSPARENCY and option 4 is LETTERHEAD. Hide and disable
  // set the option's own flags, and the names of missing features and options are passed over
  // without error.
  EXPECT_TRUE(media->pOptType->pOptParam[2].Flags & OPTPF_HIDE);
  EXPECT_TRUE(media->pOptType->pOptParam[4].Flags & OPTPF_DISABLED);
  // enable_option reports a marked option without its warning overlay and marks it again after:
  // with two-sided printing chosen the core driver marks transparencies.
  BYTE& transparency = media->pOptType->pOptParam[2].Flags;
  // Choosing two-sided printing and reporting it makes the core driver put the warning overlay on
  // transparencies. This sets up the marked option that the enable_option below has to handle.
  duplex->Sel = 1;
  param_->poemuiobj->pOemUIProcs->DrvUpdateUISetting(param_->poemuiobj, duplex, 0, OEMCUIP_DOCPROP);
  ASSERT_TRUE(transparency & OPTPF_OVERLAY_WARNING_ICON);
  {
    OverlayWatch watch(param_);
    rules_.RunMacro(u"e", param_);
    ASSERT_FALSE(OverlayWatch::Marks().empty());
    // The last report that enable_option sends names option 2 without the overlay, so the core
    // driver sees it unmarked while it checks constraints.
    EXPECT_EQ(OverlayWatch::Marks().back(), std::make_tuple(media, DWORD(2), false));
  }
  EXPECT_FALSE(duplex->Flags & OPTIF_DISABLED);
  EXPECT_FALSE(transparency & OPTPF_HIDE);
  // After the macro, the option is shown again and carries the overlay once more.
  EXPECT_TRUE(transparency & OPTPF_OVERLAY_WARNING_ICON);

  // select_option shows and enables a hidden option, selects it and keeps the input-bin index.
  POPTITEM bin = tree_->Item("InputBin");
  // The target option is first hidden and disabled, to show that select_option undoes both.
  bin->pOptType->pOptParam[2].Flags |= OPTPF_HIDE | OPTPF_DISABLED;
  rules_.RunMacro(u"s", param_);
  // Selecting TRAY2 also records its index, 2, as the input-bin index.
  EXPECT_EQ(rules_.m_inputBinIndex, 2u);
  EXPECT_EQ(bin->Sel, 2);
  EXPECT_EQ(bin->pOptType->pOptParam[2].Flags & (OPTPF_HIDE | OPTPF_DISABLED), 0);
  // The core driver's setting for the feature is the selected keyword.
  EXPECT_EQ(tree_->Setting("InputBin"), "TRAY2");
}

struct PassCase {
  // Names the generated test instance.
  const char* name;
  std::string body;          // statements of macro "m" before the checked ones
  bool duplexDisabled;       // the <disable>Duplex</disable> after them ran
  bool resolutionHidden;     // the call pass ran
  bool borderlessHidden;     // a statement inside a case ran
  std::string macros = "";   // further macros of the file
  DWORD caption = 0;         // the pop-up's caption id afterwards (read only when a pop-up was pending)
  bool noPrivateDevmode = false;  // the tree's private devmode is taken away for the run
};

class MacroPassTest : public MacroTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(MacroPassTest, StatementPassAndCallPass) {
  // Every macro "m" ends with a disable of Duplex, which belongs to the statement pass, and a call
  // of the Resolution-hiding macro, which belongs to the call pass. Each pass's effect can then be
  // read separately.
  Load(Macros(std::string(kHideResolution) + GetParam().macros + "<macro><name>m</name>" + GetParam().body +
              "<disable>Duplex</disable><call>macro_HideMaxDpi_Res</call></macro>"));
  PVOID privateDevmode = param_->pOEMDM;
  // The private devmode pointer is taken away only for the run and put back right after, so the
  // tree is whole again for the checks and for teardown.
  if (GetParam().noPrivateDevmode) param_->pOEMDM = nullptr;
  rules_.RunMacro(u"m", param_);
  param_->pOEMDM = privateDevmode;
  // Without a pending pop-up the caption id keeps its initial 0, which these rows expect.
  EXPECT_EQ(rules_.m_popup.captionId, GetParam().caption);
  EXPECT_EQ((tree_->Item("Duplex")->Flags & OPTIF_DISABLED) != 0, GetParam().duplexDisabled);
  EXPECT_EQ((tree_->Item("Resolution")->Flags & OPTIF_HIDE) != 0, GetParam().resolutionHidden);
  EXPECT_EQ((tree_->Item("Borderless")->Flags & OPTIF_HIDE) != 0, GetParam().borderlessHidden);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, MacroPassTest,
    ::testing::Values(
        PassCase{"Plain", "", true, true, false},
        PassCase{"EmptyStatementEndsThePass", "<hide></hide>", false, true, false},
        PassCase{"MatchingCase",
                 "<switch><name>MediaType</name><case><name>plain</name><hide>Borderless</hide></case></switch>", true,
                 true, true},
        PassCase{"NoCaseNoDefaultEndsThePass",
                 "<switch><name>MediaType</name><case><name>PHOTO_GLOSSY</name><hide>Borderless</hide></case>"
                 "</switch>",
                 false, true, false},
        PassCase{"DefaultCase",
                 "<switch><name>MediaType</name><case><name>PHOTO_GLOSSY</name></case>"
                 "<case_default><hide>Borderless</hide></case_default></switch>",
                 true, true, true},
        // An option that cannot be read matches no case, not the first one nor an earlier switch's.
        PassCase{"UnreadableOptionRunsTheDefault",
                 "<switch><name>NoSuchFeature</name><case><name>X</name><hide>Resolution</hide></case>"
                 "<case_default><hide>Borderless</hide></case_default></switch>",
                 true, true, true},
        PassCase{"UnreadableOptionWithoutDefaultRunsNoCase",
                 "<switch><name>MediaType</name><case><name>PLAIN</name></case></switch>"
                 "<switch><name>NoSuchFeature</name><case><name>PLAIN</name><hide>Borderless</hide></case>"
                 "<case><name>Y</name><hide>Borderless</hide></case></switch>",
                 false, true, false},
        // Calls the statement pass runs at once, each when its feature can be read; the call pass
        // runs neither of them (it runs the macros bound to the named feature).
        PassCase{"CallOfAQualityGroupMacro", "<call>macro_PrintQualityGroup_PQGroup2</call>", true, true, true,
                 "<macro><name>macro_PrintQualityGroup_PQGroup2</name><hide>Borderless</hide></macro>"},
        PassCase{"CallOfTheFaceControlMediaMacro", "<call>macro_FaceControl_to_MediaType</call>", true, true, true,
                 "<macro><name>macro_FaceControl_to_MediaType</name><hide>Borderless</hide></macro>"},
        PassCase{"CallOfAPenSetMacro", "<call>macro_InstalledPenSet_Premium</call>", true, true, true,
                 "<macro><name>macro_InstalledPenSet_Premium</name><hide>Borderless</hide></macro>"},
        PassCase{"CallOfTheHighGlossPenSetMacro", "<call>macro_InstalledPenSet_PremiumHighGloss</call>", true, true,
                 true, "<macro><name>macro_InstalledPenSet_PremiumHighGloss</name><hide>Borderless</hide></macro>"},
        PassCase{"CallOfThePlusPhotoPenSetMacro", "<call>macro_InstalledPenSet_PremiumPlusPhoto</call>", true, true,
                 true, "<macro><name>macro_InstalledPenSet_PremiumPlusPhoto</name><hide>Borderless</hide></macro>"},
        // The paper macro reads PaperSize (this printer's devmode is not the PostScript driver's).
        PassCase{"CallOfTheFaceControlPaperMacro", "<call>macro_FaceControl_to_PaperSize</call>", true, true, true,
                 "<macro><name>macro_FaceControl_to_PaperSize</name><hide>Borderless</hide></macro>"},
        PassCase{"FaceControlPaperMacroNeedsThePrivateDevmode", "<call>macro_FaceControl_to_PaperSize</call>", true,
                 true, false, "<macro><name>macro_FaceControl_to_PaperSize</name><hide>Borderless</hide></macro>", 0,
                 true},
        // This printer has no QXOptimizeFor feature: its macros do not run.
        PassCase{"CallOfAnOptimizeMacroNeedsItsFeature", "<call>macro_QXOptimizeFor_Speed</call>", true, true, false,
                 "<macro><name>macro_QXOptimizeFor_Speed</name><hide>Borderless</hide></macro>"},
        // A pop-up call runs nothing but makes the macro's own pop-up elements count.
        PassCase{"CallOfAPopUpMacroMarksThePopUpPending", "<call>macro_POP_UP_Warn</call><title>77</title>", true,
                 true, false, "<macro><name>macro_POP_UP_Warn</name><hide>Borderless</hide></macro>", 77},
        PassCase{"CallOfAnyOtherNameRunsNothing", "<call>macro_Other_Thing</call>", true, true, false,
                 "<macro><name>macro_Other_Thing</name><hide>Borderless</hide></macro>"}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

TEST_F(MacroTest, OptionNameLimitsAndResourceIds) {
  Load(Macros("<macro><name>m</name><option_name>min_width.300</option_name><option_name>max_width.1300"
              "</option_name><option_name>max_length.x</option_name><option_name>inputbin_max_length.42"
              "</option_name><resource_id>7</resource_id><resource_id>8</resource_id></macro>"
              "<macro><name>z</name><option_name>other.5</option_name></macro>"));
  // First run with no custom-size owner: only the input-bin limit and the resource ids land. The
  // limit goes into slot 3, and the ids are stored in the order they were read.
  rules_.RunMacro(u"m", param_);
  EXPECT_EQ(rules_.m_inputBinLimits[3], 42u);
  EXPECT_EQ(rules_.m_macroResourceIds[0], 7u);
  EXPECT_EQ(rules_.m_macroResourceIds[1], 8u);
  CustomSizeLimits limits{1, 2, 3, 4};
  rules_.m_customSizeOwner = &limits;
  // With an owner set, the width limits reach it. minLength keeps its 3 because no min_length
  // element names it, and max_length with the non-numeric value "x" stores 0.
  rules_.RunMacro(u"m", param_);
  EXPECT_EQ(limits.minWidth, 300);
  EXPECT_EQ(limits.maxWidth, 1300);
  EXPECT_EQ(limits.minLength, 3);
  EXPECT_EQ(limits.maxLength, 0);
  // Macro z's "other.5" leaves both width limits at 0.
  rules_.RunMacro(u"z", param_);
  EXPECT_EQ(limits.minWidth, 0);
  EXPECT_EQ(limits.maxWidth, 0);
}

// ---- Pop-ups ----

class PopupTest : public MacroTest {
 protected:
  // Finds the peer module's path in the driver's folder and installs the built peer there. The
  // path buffer is released with LocalFree once copied.
  void SetUp() override {
    MacroTest::SetUp();
    CDriverHelper helper;
    WCHAR* path = nullptr;
    ASSERT_TRUE(helper.GetDriverFilePath(printer_, &path, u"jobprompts.dll"));
    std::u16string full = path;
    LocalFree(path);
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"jobprompts.dll", full.substr(0, full.rfind(u'\\'))));
    // Held by the test so that the peer keeps its record between the plug-in's loads.
    peer_ = LoadLibraryW(full.c_str());
    ASSERT_NE(peer_, nullptr);
    // Clears the peer's record and answer from earlier tests.
    reinterpret_cast<PFN_PeerReset>(GetProcAddress(peer_, "PeerReset"))();
  }
  void TearDown() override {
    if (peer_) FreeLibrary(peer_);
    MacroTest::TearDown();
  }
  // The count of requests the peer has received since PeerReset.
  int PeerCalls() { return reinterpret_cast<PFN_PeerCallCount>(GetProcAddress(peer_, "PeerCallCount"))(); }
  // Copies the printer handle and request of the call at the given index, and returns false when
  // there is no such call.
  bool PeerCall(int index, HANDLE* printer, WarningDialogRequest* request) {
    return reinterpret_cast<PFN_PeerGetCall>(GetProcAddress(peer_, "PeerGetCall"))(index, printer, request) != 0;
  }
  // The inkjet's pop-up macro with the display step given.
  void LoadPopup(const std::string& show) {
    // The message is built from two string ids, with a title, an OK/Cancel button set and a
    // warning icon. Each caller appends the display step under test.
    Load(Macros("<macro><name>macro_POP_UP_Check</name><title>102</title><string_id>100</string_id>"
                "<string_id>101:N</string_id><message_type>MB_OKCANCEL</message_type>"
                "<icon>MB_ICONWARNING</icon>" + show + "</macro>"));
  }
  HMODULE peer_ = nullptr;
};

TEST_F(PopupTest, MessageBoxWithTextCaptionAndStyle) {
  Load(FixtureText("qxinkjet.xml"));
  // The scripted message box answers Cancel, so the test can check that the answer is kept.
  platform::testing::ScriptAnswer("MessageBox", IDCANCEL);
  rules_.RunMacro(u"macro_POP_UP_PaperMismatch", param_);
  auto calls = platform::testing::UiCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "MessageBox");
  // 49 is MB_ICONWARNING (48) combined with MB_OKCANCEL (1).
  EXPECT_EQ(calls[0].flags, 49u);
  EXPECT_EQ(calls[0].title, Status(IDS_HELPER_TITLE));
  // The text is the two status strings joined, followed by a newline.
  EXPECT_EQ(calls[0].text, Status(IDS_HELPER_MESSAGE) + Status(IDS_HELPER_MESSAGE_MORE) + u"\n");
  EXPECT_EQ(rules_.m_popupAnswer, DWORD(IDCANCEL));
  // A message box leaves the peer's button style at 0, and the peer is never called.
  EXPECT_EQ(rules_.m_popup.buttonStyle, 0u);
  EXPECT_EQ(PeerCalls(), 0);
}

TEST_F(PopupTest, ModalDialogGetsTheWholeRequest) {
  // message_type is read twice here, MB_OKCANCEL and then MODAL_DLG, so both the mode and a button
  // style come from it.
  LoadPopup("<message_type>MODAL_DLG</message_type><checkbox_present>TRUE</checkbox_present><butt1>7</butt1>"
            "<showpopup>show</showpopup>");
  // The peer's scripted answer is what the rules object should record as the pop-up answer.
  reinterpret_cast<PFN_PeerSetAnswer>(GetProcAddress(peer_, "PeerSetAnswer"))(IDOK);
  rules_.RunMacro(u"macro_POP_UP_Check", param_);
  ASSERT_EQ(PeerCalls(), 1);
  HANDLE printer = nullptr;
  WarningDialogRequest got;
  ASSERT_TRUE(PeerCall(0, &printer, &got));
  EXPECT_EQ(printer, printer_);
  // No module is handed over for release after an asynchronous reply.
  auto callerValue = reinterpret_cast<PFN_PeerGetCallerValue>(GetProcAddress(peer_, "PeerGetCallerValue"));
  ASSERT_NE(callerValue, nullptr);
  EXPECT_EQ(callerValue(0), nullptr);
  WarningDialogRequest expected;
  // The expected request starts all zero, so the byte compare below also covers padding and unused
  // text space.
  std::memset(&expected, 0, sizeof expected);
  expected.pending = 1;
  expected.captionId = 102;
  // 48 is the MB_ICONWARNING value read from the icon element.
  expected.iconStyle = 48;
  // Mode 1 is the modal dialog. The modeless test below expects 2.
  expected.mode = 1;
  expected.buttonStyle = 1;  // the last value keyword read by message_type
  std::u16string text = Status(IDS_HELPER_MESSAGE) + Status(IDS_HELPER_MESSAGE_MORE) + u"\n";
  std::memcpy(expected.text, text.c_str(), (text.size() + 1) * 2);
  expected.checkBox = 1;
  expected.okButtonId = 7;
  CDriverHelper helper;
  WCHAR* path = nullptr;
  ASSERT_TRUE(helper.GetDriverFilePath(printer_, &path, u"statres.dll"));
  // The request carries the full path of the status resource module in the driver's folder,
  // terminator included.
  std::memcpy(expected.statusModulePath, path, (wcslen16(path) + 1) * 2);
  LocalFree(path);
  EXPECT_EQ(std::memcmp(&got, &expected, sizeof expected), 0);
  EXPECT_EQ(std::u16string(got.statusModulePath), std::u16string(expected.statusModulePath));
  EXPECT_EQ(rules_.m_popupAnswer, DWORD(IDOK));
  // A request handed to the peer shows no message box of its own.
  EXPECT_TRUE(platform::testing::UiCalls().empty());
}

TEST_F(PopupTest, ModelessIsHandedOverAndWithoutShowNothingIsShown) {
  LoadPopup("<showpopup>MODELESS_DLG</showpopup>");
  // A non-zero answer is planted first, to show that a modeless hand-over resets the answer to 0.
  rules_.m_popupAnswer = 5;
  rules_.RunMacro(u"macro_POP_UP_Check", param_);
  ASSERT_EQ(PeerCalls(), 1);
  HANDLE printer = nullptr;
  WarningDialogRequest got;
  ASSERT_TRUE(PeerCall(0, &printer, &got));
  EXPECT_EQ(got.mode, 2u);
  EXPECT_EQ(rules_.m_popupAnswer, 0u);

  // This macro has no showpopup element. Nothing is shown and the peer count stays at the one
  // earlier call, but the button id from butt2 is still read into the pop-up fields.
  LoadPopup("<butt2>9</butt2>");
  rules_.RunMacro(u"macro_POP_UP_Check", param_);
  EXPECT_EQ(PeerCalls(), 1);
  EXPECT_TRUE(platform::testing::UiCalls().empty());
  EXPECT_EQ(rules_.m_popup.cancelButtonId, 9u);
}

TEST_F(PopupTest, PopupCallRingEndsAtTheNestingDepth) {
  // A and B call each other, and B asks for a message box. The ring can only end at the nesting
  // limit.
  Load(Macros("<macro><name>macro_POP_UP_A</name><string_id>100</string_id><call>macro_POP_UP_B</call></macro>"
              "<macro><name>macro_POP_UP_B</name><call>macro_POP_UP_A</call><showpopup>MSG_BOX</showpopup></macro>"));
  platform::testing::ScriptAnswer("MessageBox", IDOK);
  rules_.RunMacro(u"macro_POP_UP_A", param_);
  EXPECT_EQ(rules_.m_nesting, 0);
  // The ring was read to its depth; each B shown on the way back (six times at most).
  EXPECT_LE(platform::testing::UiCalls().size(), 6u);
}

// ---- Presets ----

TEST_F(MacroTest, PresetsNamesAndSettings) {
  // Three presets: one with a resource id and an empty setting, one with long texts and an id of
  // 99999, and one with no name.
  Load(HelperFile("<features/><macros/><presets>"
                  "<presetenglish><name>Everyday</name><resource_id>110</resource_id>"
                  "<setting>PrintQuality.NORMAL</setting><setting></setting></presetenglish>"
                  "<presetenglish><name>" + std::string(100, 'n') + "</name><resource_id>99999</resource_id>"
                  "<setting>" + std::string(100, 's') + "</setting></presetenglish>"
                  "<presetenglish><setting>A.B</setting></presetenglish></presets>"));
  ASSERT_EQ(Length(rules_.m_presetsList), 3);
  // Holds an 81-character name plus the terminator.
  WCHAR name[82];
  WCHAR** settings = nullptr;
  DWORD count = 0;
  XmlRef<IXMLDOMNode> preset;
  ASSERT_EQ(rules_.m_presetsList->get_item(0, &preset), S_OK);
  ASSERT_EQ(rules_.ReadPresets(preset.Get(), name, &settings, &count), 1);
  // A resource id that loads gives the preset's name from the status text, not from the name
  // element.
  EXPECT_EQ(S(name), Status(IDS_HELPER_PRESET));
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(S(settings[0]), u"PrintQuality.NORMAL");
  // The empty setting still takes a slot but holds null, so count is 2. FreeStringArray receives
  // that count.
  EXPECT_EQ(settings[1], nullptr);
  CDriverHelper::FreeStringArray(settings, count);

  ASSERT_EQ(rules_.m_presetsList->get_item(1, &preset), S_OK);
  ASSERT_EQ(rules_.ReadPresets(preset.Get(), name, &settings, &count), 1);
  // The name and settings are each cut to 81 characters. The name element is used because 99999
  // gives no text.
  EXPECT_EQ(S(name), std::u16string(81, u'n'));
  EXPECT_EQ(S(settings[0]), std::u16string(81, u's'));
  CDriverHelper::FreeStringArray(settings, count);
  WCHAR info[256];
  ASSERT_EQ(rules_.GetPresetDisplayInfo(preset.Get(), info), 1);
  // The display info reads the name into a 256-character buffer, so all 100 characters survive.
  EXPECT_EQ(S(info), std::u16string(100, u'n'));

  ASSERT_EQ(rules_.m_presetsList->get_item(2, &preset), S_OK);
  // A preset without a name element fails both reads with 0.
  EXPECT_EQ(rules_.ReadPresets(preset.Get(), name, &settings, &count), 0);
  EXPECT_EQ(rules_.GetPresetDisplayInfo(preset.Get(), info), 0);
}

}  // namespace

// ---- Data sections ----

namespace {

class SectionsTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    // Every test here starts from the inkjet fixture, and some load their own file on top of it.
    Load(FixtureText("qxinkjet.xml"));
  }
  XmlRef<IXMLDOMNode> Item(IXMLDOMNodeList* list, LONG index) {
    XmlRef<IXMLDOMNode> node;
    // A null list is turned into E_POINTER, so the expectation fails and an empty reference comes
    // back. It does not crash.
    EXPECT_EQ(list ? list->get_item(index, &node) : E_POINTER, S_OK);
    return node;
  }
  // The first DocFeature of a task.
  XmlRef<IXMLDOMNode> Feature(const XmlRef<IXMLDOMNode>& task) {
    XmlRef<IXMLDOMNode> node;
    // Takes the first DocFeature child of the task node. A null task fails the expectation the
    // same way Item does.
    EXPECT_EQ(task ? CHelperXmlDocument::SelectSingle(task.Get(), u"DocFeature", &node) : E_POINTER, S_OK);
    return node;
  }
  // Mirrors the outputs of ReadDocUISettings, one entry per option across names, bitmaps and
  // resources.
  struct Task {
    WCHAR name[256];
    DWORD resourceId, helpId;
    WCHAR defaultOption[256];
    DWORD defaultIndex, count;
    WCHAR** names;
    DWORD** bitmaps;
    DWORD** resources;
  };
  int ReadTask(IXMLDOMNode* node, Task& t) {
    return rules_.ReadDocUISettings(node, t.name, &t.resourceId, &t.helpId, t.defaultOption, &t.defaultIndex,
                                    &t.count, &t.names, &t.bitmaps, &t.resources);
  }
  // Each bitmap and resource entry is its own LocalFree block, so each is freed before the arrays
  // that hold them.
  static void FreeTask(Task& t) {
    CDriverHelper::FreeStringArray(t.names, t.count);
    for (DWORD i = 0; i < t.count; ++i) {
      LocalFree(t.bitmaps[i]);
      LocalFree(t.resources[i]);
    }
    LocalFree(t.names);
    LocalFree(t.bitmaps);
    LocalFree(t.resources);
  }
  std::u16string OptionName(const char16_t* feature, const char16_t* keyword) {
    WCHAR* name = nullptr;
    CDriverHelper helper;
    helper.OptionKeywordToName(param_, feature, keyword, &name);
    // "(none)" stands for a keyword that the helper could not turn into a display name.
    std::u16string result = name ? name : u"(none)";
    LocalFree(name);
    return result;
  }
};

TEST_F(SectionsTest, TasksWithTheirOptionsAndDefaults) {
  // A task's settings are its DocFeature children.
  Task t{};
  auto first = Feature(Item(rules_.m_taskList, 0));
  // The values below come from the first task's first DocFeature in the fixture.
  ASSERT_EQ(ReadTask(first.Get(), t), 1);
  EXPECT_EQ(S(t.name), u"PrintQuality");
  EXPECT_EQ(t.resourceId, 120u);
  EXPECT_EQ(t.helpId, 5001u);
  EXPECT_EQ(S(t.defaultOption), u"Normal");
  ASSERT_EQ(t.count, 4u);
  // The default option "Normal" is found at index 1 of the four options.
  EXPECT_EQ(t.defaultIndex, 1u);
  EXPECT_EQ(S(t.names[2]), u"Best");
  EXPECT_EQ(*t.bitmaps[1], 7012u);
  EXPECT_EQ(*t.resources[0], 121u);
  FreeTask(t);

  // The default of the second task comes from its LocaleID switch: the user's country decides.
  auto second = Feature(Item(rules_.m_taskList, 1));
  struct {
    LCID locale;
    const char16_t* option;
    DWORD index;
  } rows[] = {{0x0409, u"Letter", 1}, {0x0407, u"A4", 0}, {0x0411, u"", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.locale);
    SetCountry(machine_, row.locale);
    ASSERT_EQ(ReadTask(second.Get(), t), 1);
    EXPECT_EQ(S(t.defaultOption), row.option);
    EXPECT_EQ(t.defaultIndex, row.index);
    // The capture flag is back at 0 after each read, so the next read starts clean.
    EXPECT_EQ(rules_.m_captureSelectOption, 0u);
    FreeTask(t);
  }
}

// Ids read from the file outside the int range, or not numbers, count as 0; others are truncated.
TEST_F(SectionsTest, IdsOutsideTheIntRangeCountAsZero) {
  // Each id below probes the conversion from text to integer: exponents, a negative value beyond
  // the int range, 2^32, nan, fractions, the int minimum and inf.
  Load(HelperFile("<features/><macros/><DocUISettings><DocSetting><name>T</name><DocFeature><name>F</name>"
                  "<resource_id>1e12</resource_id><help_id>-3e9</help_id>"
                  "<DocOption><name>A</name><bitmap_id>4294967296</bitmap_id><resource_id>nan</resource_id></DocOption>"
                  "<DocOption><name>B</name><bitmap_id>12.7</bitmap_id><resource_id>-2147483648</resource_id></DocOption>"
                  "<DocOption><name>C</name><bitmap_id>2147483647.9</bitmap_id><resource_id>inf</resource_id></DocOption>"
                  "</DocFeature></DocSetting></DocUISettings>"));
  Task t{};
  auto feature = Feature(Item(rules_.m_taskList, 0));
  ASSERT_EQ(ReadTask(feature.Get(), t), 1);
  // 1e12 and -3e9 are outside the int range and become 0.
  EXPECT_EQ(t.resourceId, 0u);
  EXPECT_EQ(t.helpId, 0u);
  ASSERT_EQ(t.count, 3u);
  // 4294967296 is above the int maximum and becomes 0, and nan becomes 0.
  EXPECT_EQ(*t.bitmaps[0], 0u);
  EXPECT_EQ(*t.resources[0], 0u);
  // 12.7 is cut down to 12. -2147483648 is inside the int range and is stored in the DWORD as
  // 0x80000000.
  EXPECT_EQ(*t.bitmaps[1], 12u);
  EXPECT_EQ(*t.resources[1], 0x80000000u);
  // 2147483647.9 is cut to the int maximum, and inf becomes 0.
  EXPECT_EQ(*t.bitmaps[2], 2147483647u);
  EXPECT_EQ(*t.resources[2], 0u);
  FreeTask(t);
}

TEST_F(SectionsTest, KeyedListsBorderlessPairsRollsAndPml) {
  XmlRef<IXMLDOMNode> key;
  // The key lookup ignores case, so "qxmargintype" reaches the fixture's group.
  ASSERT_EQ(rules_.FindGroupByKey(u"qxmargintype", &key), 1);
  WCHAR **list1 = nullptr, **list2 = nullptr;
  DWORD count1 = 0, count2 = 0;
  ASSERT_EQ(rules_.ReadGroupLists(key.Get(), &list1, &list2, &count1, &count2), 1);
  ASSERT_EQ(count1, 2u);
  EXPECT_EQ(S(list1[0]), u"LETTER");
  EXPECT_EQ(S(list1[1]), u"A4");
  EXPECT_EQ(count2, 0u);  // a list element with one child holds no item
  CDriverHelper::FreeStringArray(list1, count1);
  // The second list holds no strings, so only its array block is freed.
  LocalFree(list2);
  // An unknown key returns 0.
  EXPECT_EQ(rules_.FindGroupByKey(u"NoSuchKey", &key), 0);

  // Borderless pairs read both ways give the same margins.
  auto first = Item(rules_.m_borderlessList, 0);
  WCHAR other[256] = {};
  float l = 0, r = 0, t = 0, b = 0;
  // A borderless paper name gives its plain partner and the four overspray margins. The outputs
  // come in the order left, right, top, bottom.
  ASSERT_EQ(rules_.GetBorderlessOverspray(first.Get(), u"photo_4x6_borderless", other, &l, &r, &t, &b), 1);
  EXPECT_EQ(S(other), u"PHOTO_4X6");
  EXPECT_FLOAT_EQ(l, 1.5f);
  EXPECT_FLOAT_EQ(t, 1.25f);
  EXPECT_FLOAT_EQ(r, 1.5f);
  EXPECT_FLOAT_EQ(b, 2.0f);
  // The plain name works in the other direction, giving the borderless partner from the same pair.
  ASSERT_EQ(rules_.GetBorderlessOverspray(first.Get(), u"LETTER", other, &l, &r, &t, &b), 1);
  EXPECT_EQ(S(other), u"LETTER_BORDERLESS");
  EXPECT_FLOAT_EQ(l, 0.5f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  // A name in neither half of the pair returns 0 and sets the margins back to 0.
  EXPECT_EQ(rules_.GetBorderlessOverspray(first.Get(), u"A4", other, &l, &r, &t, &b), 0);
  EXPECT_FLOAT_EQ(l, 0.0f);

  // Roll options and limits.
  auto widths = Item(rules_.m_rollWidthList, 0);
  DWORD** ids = nullptr;
  float** values = nullptr;
  DWORD count = 0;
  // The ids and values are parallel arrays of single-element blocks, one pair per roll option.
  ASSERT_EQ(rules_.ReadRollSheetOptions(widths.Get(), &ids, &values, &count), 1);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(*ids[1], 141u);
  EXPECT_FLOAT_EQ(*values[1], 36.5f);
  for (DWORD i = 0; i < count; ++i) {
    LocalFree(ids[i]);
    LocalFree(values[i]);
  }
  LocalFree(ids);
  LocalFree(values);
  DWORD id = 0;
  // A roll value maps to its id only on an exact match: 36.5 finds 141, while 36.4 finds nothing.
  EXPECT_EQ(rules_.MapRollBidiValue(widths.Get(), 36.5f, &id), 1);
  EXPECT_EQ(id, 141u);
  EXPECT_EQ(rules_.MapRollBidiValue(widths.Get(), 36.4f, &id), 0);
  auto sheet = Item(rules_.m_rollSheetData, 0);
  WCHAR* limits[5] = {};
  // The five limits come back as allocated strings, each freed with LocalFree afterwards.
  ASSERT_EQ(rules_.GetRollPageLimits(sheet.Get(), &limits[0], &limits[1], &limits[2], &limits[3], &limits[4]), 1);
  EXPECT_EQ(S(limits[2]), u"6096");
  EXPECT_EQ(S(limits[4]), u"152400");
  for (WCHAR* limit : limits) LocalFree(limit);

  // PML objects and device settings.
  auto pml = Item(rules_.m_pmlObjectList, 1);
  WCHAR *name = nullptr, *oid = nullptr;
  // Reads the second PML object's name and object id as allocated strings.
  ASSERT_EQ(rules_.ReadPmlOids(pml.Get(), &name, &oid), 1);
  EXPECT_EQ(S(name), u"TrayState");
  EXPECT_EQ(S(oid), u"1.3.6.1.4.1.11.2.3.9.4.2.1.4.1.6.1");
  LocalFree(name);
  LocalFree(oid);
  auto settings = Item(rules_.m_deviceSettingsList, 0);
  WCHAR** values2 = nullptr;
  // The device setting values are the setting elements of the selected settings node, here two of
  // them.
  ASSERT_EQ(rules_.ReadDeviceSettings(settings.Get(), &values2, &count), 1);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(S(values2[1]), u"DuplexUnit.INSTALLED");
  CDriverHelper::FreeStringArray(values2, count);
}

TEST_F(SectionsTest, LongTextsAreCutToTheirOutputs) {
  const std::string big(300, 'w');
  // Every text is 300 characters long, to show that each output keeps at most 255 of them.
  Load(HelperFile("<features/><macros/><DocUISettings><DocSetting><name>" + big + "</name><select_option>" + big +
                  "</select_option><DocOption><name>" + big + "</name></DocOption></DocSetting></DocUISettings>"
                  "<BorderlessSettings><Borderless><Borderless_Paper>B</Borderless_Paper><Paper>" + big +
                  "</Paper></Borderless></BorderlessSettings><ZRNRollSheetData><MinJobPageWidth>" + big +
                  "</MinJobPageWidth></ZRNRollSheetData><groups><group><key>K</key><list><t/><i>" + big +
                  "</i></list></group></groups>"));
  Task t{};
  auto task = Item(rules_.m_taskList, 0);
  // The DocSetting node itself is read here. Its name, select_option and DocOption children fill
  // the task.
  ASSERT_EQ(ReadTask(task.Get(), t), 1);
  EXPECT_EQ(S(t.name).size(), 255u);
  EXPECT_EQ(S(t.defaultOption).size(), 255u);
  EXPECT_EQ(S(t.names[0]).size(), 255u);
  FreeTask(t);
  WCHAR other[256];
  float l, r, tp, b;
  auto pair = Item(rules_.m_borderlessList, 0);
  ASSERT_EQ(rules_.GetBorderlessOverspray(pair.Get(), u"B", other, &l, &r, &tp, &b), 1);
  // The borderless partner's 300-character name is also cut to 255.
  EXPECT_EQ(S(other).size(), 255u);
  WCHAR* limits[5] = {};
  auto sheet = Item(rules_.m_rollSheetData, 0);
  ASSERT_EQ(rules_.GetRollPageLimits(sheet.Get(), &limits[0], &limits[1], &limits[2], &limits[3], &limits[4]), 1);
  EXPECT_EQ(S(limits[0]).size(), 255u);
  // A roll limit element that is absent comes back as null, and freeing null with LocalFree is
  // harmless.
  EXPECT_EQ(limits[1], nullptr);
  LocalFree(limits[0]);
  XmlRef<IXMLDOMNode> key;
  // Key "K" is found as "k", and the list's first item, after the empty t element, is cut to 255
  // characters.
  ASSERT_EQ(rules_.FindGroupByKey(u"k", &key), 1);
  WCHAR **list1 = nullptr, **list2 = nullptr;
  DWORD c1 = 0, c2 = 0;
  ASSERT_EQ(rules_.ReadGroupLists(key.Get(), &list1, &list2, &c1, &c2), 1);
  EXPECT_EQ(S(list1[0]).size(), 255u);
  CDriverHelper::FreeStringArray(list1, c1);
}

// The tree's items as text: each item, its children in brackets.
std::u16string TreeText(HWND tree, HTREEITEM item) {
  // Walks the siblings from the given item, separating them with commas. Each item's children are
  // written, by recursion, in brackets after its text, for example "A[b,c],D".
  std::u16string out;
  for (; item; item = reinterpret_cast<HTREEITEM>(
                   SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    WCHAR text[256] = {};
    TVITEMW tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = 256;
    // Texts longer than 255 characters are cut by the 256-character buffer.
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    if (!out.empty()) out += u",";
    out += text;
    auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    if (child) out += u"[" + TreeText(tree, child) + u"]";
  }
  return out;
}

TEST_F(SectionsTest, PaperTreesInARealTreeView) {
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 330, nullptr, nullptr, nullptr,
                                nullptr);
  HWND sizes = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES,
                               5, 5, 230, 150, parent, nullptr, nullptr, nullptr);
  HWND media = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES,
                               5, 165, 230, 160, parent, nullptr, nullptr, nullptr);
  // The two fills build the paper-size and media-type groups into separate tree views on one
  // parent window.
  ASSERT_EQ(rules_.FillPaperSizeGroups(sizes, param_), 1);
  ASSERT_EQ(rules_.FillPaperTypeGroups(media, param_), 1);
  auto root = [](HWND tree) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  };
  // Only the names of type "All" (the printer has no tree-view option); a subgroup whose names
  // are all filtered out inserts no heading.
  EXPECT_EQ(TreeText(sizes, root(sizes)), Status(IDS_HELPER_STANDARD_PAPERS) + u"[" + OptionName(u"PaperSize", u"LETTER") +
                                              u"," + OptionName(u"PaperSize", u"A4") + u"]");
  // Special media form a nested heading inside the media heading, after the plain media name.
  EXPECT_EQ(TreeText(media, root(media)),
            Status(IDS_HELPER_MEDIA) + u"[" + OptionName(u"MediaType", u"PLAIN") + u"," +
                Status(IDS_HELPER_SPECIAL_MEDIA) + u"[" + OptionName(u"MediaType", u"PHOTO_GLOSSY") + u"," +
                OptionName(u"MediaType", u"TRANSPARENCY") + u"]]");
  // Saves a picture of the parent window with both trees drawn.
  EXPECT_TRUE(platform::testing::SnapshotWindow(parent, platform::testing::PictureFolder() + "/helper_xml_trees.png"));
  DestroyWindow(parent);
}

// The driver's paper sizes that are the printer's own forms (user forms of the spooler, matched
// without regard to case) go under their heading (status text 1018); the platform's forms and user
// forms the driver does not list stay out.
TEST_F(SectionsTest, UserFormsGoUnderTheirOwnHeading) {
  // FORM_INFO_1 sizes are in thousandths of a millimetre. Only the first two names are expected
  // among the driver's paper sizes, and "Poster 20" is not.
  FORM_INFO_1W forms[] = {{FORM_USER, const_cast<LPWSTR>(u"4x6 in. Photo"), {101600, 152400}, {0, 0, 101600, 152400}},
                          {FORM_USER, const_cast<LPWSTR>(u"ROLL 24 IN."), {609600, 914400}, {0, 0, 609600, 914400}},
                          {FORM_USER, const_cast<LPWSTR>(u"Poster 20"), {200000, 300000}, {0, 0, 200000, 300000}}};
  // The forms are added to the printer's spooler before the fill, so the fill can find them.
  for (FORM_INFO_1W& form : forms) ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&form)));
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 240, 330, nullptr, nullptr, nullptr, nullptr);
  HWND sizes = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD, 5, 5, 230, 150, parent, nullptr, nullptr, nullptr);
  ASSERT_EQ(rules_.FillPaperSizeGroups(sizes, param_), 1);
  std::u16string text = TreeText(sizes, reinterpret_cast<HTREEITEM>(SendMessageW(sizes, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
  std::u16string custom = Status(1018) + u"[" + OptionName(u"PaperSize", u"PHOTO_4X6") + u"," +
                          OptionName(u"PaperSize", u"ROLL_610") + u"]";
  // On failure the tree text is printed by narrowing each character to a byte.
  EXPECT_NE(text.find(custom), std::u16string::npos) << std::string(text.begin(), text.end());
  EXPECT_EQ(text.find(u"Poster 20"), std::u16string::npos);
  DestroyWindow(parent);
}

}  // namespace

// ---- The plug-in's helper XML ----

namespace {

// The installed driver carries its helper XML beside its other files, under the name QXXMLFileUsed gives.
class PluginHelperXmlTest : public DrvpanelFixture {
 protected:
  HRESULT Query(IPrintOemUI2* ui, OEMCUIPPARAM* param, std::u16string& name) {
    // QueryColorProfile writes the profile name into a 64-character buffer, and size passes that
    // capacity in bytes.
    BYTE oem[6224] = {};
    WCHAR buffer[64] = {};
    ULONG size = sizeof(buffer);
    FLONG flags = 0;
    HRESULT hr = ui->QueryColorProfile(printer_, param->poemuiobj, param->pPublicDM, oem, QCP_DEVICEPROFILE, buffer,
                                       &size, &flags);
    name = buffer;
    return hr;
  }
};

TEST_F(PluginHelperXmlTest, LoadsTheFileThatQXXMLFileUsedNames) {
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_TRUE(tree.Ok());
  CUIPlugin plugin;
  // Before the plug-in has parameters, the load returns 0.
  EXPECT_EQ(plugin.LoadFeatureXmlFile(), 0u);  // no parameters yet
  plugin.FeatureModel().m_param = tree.Param();
  // With the tree's parameters the plug-in finds the file that the driver names and loads its five
  // tasks.
  EXPECT_EQ(plugin.LoadFeatureXmlFile(), 1u);
  EXPECT_EQ(Length(plugin.HelperXml().m_taskList), 5);
  // A file that no longer parses clears the flag.
  CDriverHelper helper;
  WCHAR* path = nullptr;
  ASSERT_TRUE(helper.GetDriverFilePath(printer_, &path, u"qxinkjet.xml"));
  // Overwrites the installed helper file with a truncated document, so the next load fails to
  // parse.
  WriteMachineFile(path, "<device>");
  LocalFree(path);
  EXPECT_EQ(plugin.LoadFeatureXmlFile(), 0u);
  EXPECT_EQ(plugin.HelperXml().m_loaded, 0u);
  // Cleared before the tree goes out of scope, so the plug-in's model no longer points at the
  // tree's parameters.
  plugin.FeatureModel().m_param = nullptr;
}

// Every model's driver names its helper XML and installs it, so the plug-in loads it from the driver's folder.
class ModelHelperXmlTest : public DrvpanelFixture, public ::testing::WithParamInterface<qxtest::PrinterModel> {};

TEST_P(ModelHelperXmlTest, ThePluginLoadsTheInstalledFile) {
  std::string why;
  // Installs the model's driver under a fixed printer name. On failure, the reason is shown.
  ASSERT_TRUE(qxtest::InstallPrinter(u"Model helper", GetParam(), &why)) << why;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Model helper"), &printer, &all));
  {
    // The tree and plug-in live in their own scope, so both are gone before the printer handle is
    // closed.
    platform::testing::CoreDriverTree tree(printer, OEMCUIP_DOCPROP);
    ASSERT_TRUE(tree.Ok());
    CUIPlugin plugin;
    plugin.FeatureModel().m_param = tree.Param();
    EXPECT_EQ(plugin.LoadFeatureXmlFile(), 1u);
    EXPECT_GT(Length(plugin.HelperXml().m_presetsList), 0);
    plugin.FeatureModel().m_param = nullptr;
  }
  ClosePrinter(printer);
}

INSTANTIATE_TEST_SUITE_P(Models, ModelHelperXmlTest,
                         ::testing::Values(qxtest::PrinterModel::InkJet, qxtest::PrinterModel::Laser,
                                           qxtest::PrinterModel::LargeFormat),
                         [](const ::testing::TestParamInfo<qxtest::PrinterModel>& info) {
                           std::u16string name = qxtest::DriverName(info.param);
                           // The instance name is the driver name's text from index 3 up to the
                           // next space.
                           return platform::Utf16ToUtf8(name.substr(3, name.find(u' ', 3) - 3));
                         });

TEST_F(PluginHelperXmlTest, ColourProfileMacrosRunWhileThePluginHoldsATree) {
  platform::testing::CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  IPrintOemUI2* ui = tree.Plugin();
  ASSERT_NE(ui, nullptr);
  // Choosing the ICM input colour space makes the colour-profile query depend on the profile
  // settings.
  ASSERT_TRUE(tree.Select("QXInputColorSpace", "ICM"));
  OEMCUIPPARAM* param = tree.Param();
  // Without a tree the devmode's option is answered.
  std::u16string name;
  // Before CallCommonUIProp builds the tree, the query is answered from the devmode's option.
  ASSERT_EQ(Query(ui, param, name), S_OK);
  EXPECT_EQ(name, u"sRGB Color.icm");
  // With the tree the helper XML's ICCProfileFileName macro selects the other profile first.
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  ASSERT_NE(tree.Item("QXICCProfileName"), nullptr);
  ASSERT_EQ(Query(ui, param, name), S_OK);
  EXPECT_EQ(name, u"a");
  // The macro's selection is also visible as the core driver's setting for the profile item.
  EXPECT_EQ(tree.Setting("QXICCProfileName"), "a_9b");
}

}  // namespace
