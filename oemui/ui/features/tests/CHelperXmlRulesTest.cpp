// The helper XML rule engine: loading and sections, events, rules, cases and the quality-mapping
// fields, macros run against the core driver host's document tree, pop-ups (message box and the
// jobprompts peer) and presets.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "CHelperXmlRules.h"
#include "DrvpanelTestSupport.h"
#include "JobPromptsPeer.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/UiScript.h"
#include "resource_ids.h"

namespace {

std::string FixtureText(const char* name) {
  std::ifstream in(std::string(QX_PRINTING_FIXTURES) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteMachineFile(const char16_t* path, const std::string& bytes) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

// A helper file of the given sections (inside `helper`) under the component "Tarvo".
std::string HelperFile(const std::string& sections, const std::string& componentName = "Tarvo") {
  return "<device><software><component><name>" + componentName + "</name><helper>" + sections +
         "</helper></component></software></device>";
}

std::string Macros(const std::string& macros) { return HelperFile("<features/><macros>" + macros + "</macros>"); }

LONG Length(IXMLDOMNodeList* list) {
  LONG length = -1;
  if (list) list->get_length(&length);
  return length;
}

void SetCountry(platform::testing::TempMachine& machine, LCID locale) {
  platform::MachineProfile p = machine->Profile();
  p.userLocale = locale;
  machine.SetProfile(p);
}

// ---- Loading and sections ----

class HelperXmlLoadTest : public ::testing::Test {
 protected:
  int Load(const std::string& text) {
    WriteMachineFile(u"C:\\helper.xml", text);
    return rules_.Load(u"C:\\helper.xml");
  }
  platform::testing::TempMachine machine_;
  CHelperXmlRules rules_;
};

TEST_F(HelperXmlLoadTest, TheInkjetFileSelectsEverySection) {
  ASSERT_EQ(Load(FixtureText("qxinkjet.xml")), 1);
  EXPECT_EQ(rules_.m_loaded, 1u);
  EXPECT_EQ(Length(rules_.m_eventsList), 2);
  EXPECT_EQ(Length(rules_.m_featuresList), 3);
  EXPECT_EQ(Length(rules_.m_macroList), 6);
  EXPECT_EQ(Length(rules_.m_macroList2), 6);
  EXPECT_NE(rules_.m_macroList, rules_.m_macroList2);
  EXPECT_EQ(Length(rules_.m_presetsList), 2);
  EXPECT_EQ(Length(rules_.m_jobUiEventList), 1);
  EXPECT_EQ(Length(rules_.m_borderlessList), 2);
  EXPECT_EQ(Length(rules_.m_taskList), 2);
  EXPECT_EQ(Length(rules_.m_pmlObjectList), 2);
  EXPECT_EQ(Length(rules_.m_deviceSettingsList), 1);
  EXPECT_EQ(Length(rules_.m_rollSheetData), 1);
  EXPECT_EQ(Length(rules_.m_rollWidthList), 1);
  EXPECT_EQ(Length(rules_.m_rollTypeList), 1);
  EXPECT_EQ(Length(rules_.m_groupsList), 3);
  WCHAR text[256];
  XmlRef<IXMLDOMNode> setting;
  ASSERT_EQ(rules_.m_deviceSettingsList->get_item(0, &setting), S_OK);
  ASSERT_TRUE(CHelperXmlDocument::ReadChildText(setting.Get(), u"setting", text, 256));
  EXPECT_EQ(std::u16string(text), u"Tray2Installed.INSTALLED");
  rules_.Release();
  EXPECT_EQ(rules_.m_macroList, nullptr);
  EXPECT_EQ(rules_.m_document, nullptr);
  EXPECT_EQ(rules_.m_loaded, 1u);  // left as it was
}

TEST_F(HelperXmlLoadTest, ComponentNameAndLanguageChoices) {
  // The component's name compares without case; another name fails, the document stays open.
  EXPECT_EQ(Load(HelperFile("<features/><macros/>", "tARVO")), 1);
  EXPECT_EQ(Load(HelperFile("<features/><macros/>", "Tarvo2")), 0);
  EXPECT_EQ(rules_.m_loaded, 0u);
  EXPECT_NE(rules_.m_document, nullptr);
  EXPECT_EQ(rules_.m_featuresList, nullptr);
  EXPECT_EQ(Load("<device><software>"), 0);

  // Japan (country 81): the Japanese presets and device settings.
  SetCountry(machine_, 0x0411);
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
  const char* name;
  std::string statements;  // the body of rule "r"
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
  ASSERT_EQ(rules_.RunRule(rules_.m_macroList, u"R"), 1);
  GetParam().check(rules_);
}

std::u16string S(const WCHAR* text) { return text; }

INSTANTIATE_TEST_SUITE_P(
    Statements, RuleStatementTest,
    ::testing::Values(
        RuleCase{"EnablePhotoThenDisableMode", "<enable>Photo</enable><disable>Mode</disable>",
                 [](const CHelperXmlRules& r) {
                   EXPECT_EQ(r.m_photoPaperState, 0u);
                   EXPECT_EQ(r.m_turboModeState, 2u);
                   EXPECT_EQ(r.m_qualityGroupState, 0u);
                 }},
        RuleCase{"DisablePrintNamesTwoFeatures", "<enable>Photo</enable><disable>Print</disable>",
                 [](const CHelperXmlRules& r) {
                   EXPECT_EQ(r.m_photoPaperState, 2u);
                   EXPECT_EQ(r.m_qualityGroupState, 2u);
                   EXPECT_EQ(r.m_turboModeState, 0u);
                 }},
        RuleCase{"HideQualityGroup", "<hide>PrintQualityGroup</hide><hide>QXTurboMode</hide>",
                 [](const CHelperXmlRules& r) {
                   EXPECT_EQ(r.m_qualityGroupState, 1u);
                   EXPECT_EQ(r.m_turboModeState, 0u);
                 }},
        RuleCase{"GroupSevenIsStoredAsSixAndTalksToPrintQuality",
                 "<select_option>PrintQualityGroup.PQGroup_7</select_option>",
                 [](const CHelperXmlRules& r) {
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
                   const DWORD expected[6] = {0, 0, 1, 0, 0, 0};
                   for (int i = 0; i < 6; ++i) EXPECT_EQ(r.m_qualityGroupHidden[i], expected[i]) << i;
                 }},
        RuleCase{"OptionFields",
                 "<select_option>Resolution.600dpi</select_option><select_option>JCLCrispel.On</select_option>"
                 "<select_option>QXLpiSelection.Lpi150</select_option>"
                 "<select_option>QXPhotoPaperPrinting.2400x1200dpi</select_option>",
                 [](const CHelperXmlRules& r) {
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
                   EXPECT_EQ(S(r.m_qualityGroupValue), u"PQGroup_2");
                   EXPECT_EQ(S(r.m_qualityImportValue), u"Normal");
                 }},
        RuleCase{"StatementNamesBeginInLowerCase",
                 "<Map_option>X</Map_option><mAP_OPTION>Y</mAP_OPTION><unmap_option></unmap_option>",
                 [](const CHelperXmlRules& r) {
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
  EXPECT_EQ(rules_.RunEvent(rules_.m_eventsList, u"wanted"), 1);
  // The statement before the first event's name ran although that event is not the one wanted.
  EXPECT_EQ(S(rules_.m_qualityGroupValue), u"every");
  EXPECT_EQ(S(rules_.m_qualityImportValue), u"wanted");
  EXPECT_EQ(rules_.RunEvent(rules_.m_eventsList, u"Missing"), 0);
}

TEST_F(HelperXmlLoadTest, CasesRunFromTheirMatchingNameAndDefaultsStopAtAName) {
  ASSERT_EQ(Load(Macros("<macro><name>r</name><switch><name>MediaType</name>"
                        "<case><name>A</name><select_option>Resolution.X</select_option>"
                        "<name>B</name><select_option>PrintQuality.Y</select_option></case>"
                        "<case_default><map_option>default</map_option><name>stop</name>"
                        "<unmap_option>after</unmap_option></case_default></switch></macro>")),
            1);
  lstrcpynW(rules_.m_mediaTypeValue, u"a", 256);
  rules_.RunRule(rules_.m_macroList, u"r");
  EXPECT_EQ(S(rules_.m_resolutionOption), u"X");
  EXPECT_EQ(S(rules_.m_printQualityOption), u"Y");
  EXPECT_EQ(S(rules_.m_qualityGroupValue), u"");

  CHelperXmlRules fresh;
  ASSERT_EQ(fresh.Load(u"C:\\helper.xml"), 1);
  lstrcpynW(fresh.m_mediaTypeValue, u"B", 256);
  fresh.RunRule(fresh.m_macroList, u"r");
  EXPECT_EQ(S(fresh.m_resolutionOption), u"");
  EXPECT_EQ(S(fresh.m_printQualityOption), u"Y");

  lstrcpynW(fresh.m_mediaTypeValue, u"C", 256);
  fresh.RunRule(fresh.m_macroList, u"r");
  EXPECT_EQ(S(fresh.m_qualityGroupValue), u"default");
  EXPECT_EQ(S(fresh.m_qualityImportValue), u"");
}

TEST_F(HelperXmlLoadTest, TheInkjetQualityImportAndExport) {
  ASSERT_EQ(Load(FixtureText("qxinkjet.xml")), 1);
  lstrcpynW(rules_.m_qualityImportValue, u"BEST", 256);
  ASSERT_EQ(rules_.RunEvent(rules_.m_eventsList, u"DMCInstallTime"), 1);
  EXPECT_EQ(rules_.m_selectedQualityGroup, 2u);
  EXPECT_EQ(S(rules_.m_resolutionOption), u"1200dpi");
  EXPECT_EQ(S(rules_.m_qualityGroupValue), u"PQGroup_3");
  ASSERT_EQ(rules_.RunEvent(rules_.m_eventsList, u"DMCUpgradeTime"), 1);
  EXPECT_EQ(S(rules_.m_qualityImportValue), u"Best");
  // A value without its case runs the default case.
  lstrcpynW(rules_.m_qualityImportValue, u"Other", 256);
  rules_.RunEvent(rules_.m_eventsList, u"DMCInstallTime");
  EXPECT_EQ(rules_.m_selectedQualityGroup, 1u);
}

TEST_F(HelperXmlLoadTest, NameLookupsEndAtAnElementWithoutName) {
  ASSERT_EQ(Load(Macros("<macro><name>one</name></macro><macro><map_option>x</map_option></macro>"
                        "<macro><name>three</name></macro>")),
            1);
  XmlRef<IXMLDOMNode> found;
  EXPECT_EQ(rules_.FindNodeByName(rules_.m_macroList, u"ONE", &found), 1);
  EXPECT_EQ(rules_.FindNodeByName(rules_.m_macroList, u"three", &found), 0);
  EXPECT_EQ(rules_.FindNodeByName(nullptr, u"one", &found), 0);
  WCHAR feature[80], option[80];
  CHelperXmlRules::SplitFeatureOption(u"InputBin.Tray2.x", feature, option);
  EXPECT_EQ(S(feature), u"InputBin");
  EXPECT_EQ(S(option), u"Tray2.x");
  CHelperXmlRules::SplitFeatureOption((std::u16string(100, u'f') + u"." + std::u16string(100, u'o')).c_str(), feature,
                                      option);
  EXPECT_EQ(S(feature).size(), 79u);
  EXPECT_EQ(S(option).size(), 79u);
}

}  // namespace

