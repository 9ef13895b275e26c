// CHelperXmlRules: construction, name lookups, events, rule elements, switches, cases and the
// action statements that fill the quality-mapping fields.
#include "CHelperXmlRules.h"

#include <string>
#include <string_view>

#include "CHelperXmlWalk.h"

CHelperXmlRules::CHelperXmlRules() = default;

CHelperXmlRules::~CHelperXmlRules() = default;

int CHelperXmlRules::GetUserCountryCode() { return UserCountryCode(); }

// Both parts must be non-empty, so ExecuteAction ignores any statement whose text is empty,
// including a call or a map_option that would store an empty value.
int CHelperXmlRules::ReadStatement(IXMLDOMNode* node, WCHAR* name, WCHAR* text) {
  if (!ReadNodeName(node, name, kXmlNameChars) || !name[0]) return 0;
  if (!ReadNodeText(node, text, kXmlTextChars) || !text[0]) return 0;
  return 1;
}

// Both buffers are cleared first, so a null text yields two empty parts. The split is at the first
// full stop only: "MediaType.Photo.Glossy" gives "MediaType" and "Photo.Glossy". With no full
// stop, substr(0, npos) keeps the whole text as the feature.
void CHelperXmlRules::SplitFeatureOption(LPCWSTR text, WCHAR* feature, WCHAR* option) {
  feature[0] = 0;
  option[0] = 0;
  if (!text) return;
  std::u16string_view all(text);
  size_t dot = all.find(u'.');
  std::u16string_view first = all.substr(0, dot);
  std::u16string_view second = dot == std::u16string_view::npos ? std::u16string_view() : all.substr(dot + 1);
  CopyView(first, feature, kXmlOptionChars);
  CopyView(second, option, kXmlOptionChars);
}

int CHelperXmlRules::FindNodeByName(IXMLDOMNodeList* list, LPCWSTR name, IXMLDOMNode** node) {
  *node = nullptr;
  if (!list || !name) return 0;
  LONG length = 0;
  if (list->get_length(&length) != S_OK) return 0;
  WCHAR text[kXmlTextChars];
  for (LONG i = 0; i < length; ++i) {
    XmlRef<IXMLDOMNode> element;
    if (list->get_item(i, &element) != S_OK || !element) return 0;
    // An element without a name ends the lookup: the elements after it cannot be found.
    if (!ReadChildText(element.Get(), u"name", text, kXmlTextChars) || !text[0]) return 0;
    // Names compare without case; the match gets an AddRef, so the caller holds its own reference
    // to release.
    if (_wcsicmp(text, name) == 0) {
      *node = element.Get();
      (*node)->AddRef();
      return 1;
    }
  }
  return 0;
}

int CHelperXmlRules::RunEvent(IXMLDOMNodeList* events, LPCWSTR name) {
  if (!events || !name) return 0;
  LONG length = 0;
  if (events->get_length(&length) != S_OK) return 0;
  WCHAR childName[kXmlNameChars];
  WCHAR text[kXmlTextChars];
  for (LONG i = 0; i < length; ++i) {
    XmlRef<IXMLDOMNode> event;
    if (events->get_item(i, &event) != S_OK || !event) break;
    bool found = false;
    // Children are walked in document order. A name that differs ends this event's walk and the
    // search moves on to the next event. A matching name lets the event's remaining children,
    // including later macro_name children, still run before 1 is returned.
    for (ChildWalk child(event.Get()); child; child.Next()) {
      if (!ReadNodeName(child.Get(), childName, kXmlNameChars)) break;
      if (Is(childName, u"name")) {
        ReadNodeText(child.Get(), text, kXmlTextChars);
        if (_wcsicmp(text, name) != 0) break;
        found = true;
      } else if (Is(childName, u"macro_name")) {
        // Also before the event's own name: such a child runs for every event visited.
        ReadNodeText(child.Get(), text, kXmlTextChars);
        RunRule(m_macroList, text);
      }
    }
    if (found) return 1;
  }
  return 0;
}

int CHelperXmlRules::RunRule(IXMLDOMNodeList* list, LPCWSTR name) {
  if (!list || !name) return 0;
  // A rule that calls itself (or a ring of calls) ends at the macro nesting depth instead of
  // exhausting the stack.
  if (m_ruleDepth >= kMaxMacroNesting) return 0;
  // The guard raises m_ruleDepth for the whole body and lowers it on every return. With
  // kMaxMacroNesting at 6, at most six RunRule calls are active at once: the seventh sees depth 6
  // and returns 0.
  DepthGuard depth(m_ruleDepth);
  LONG length = 0;
  if (list->get_length(&length) != S_OK) return 0;
  WCHAR childName[kXmlNameChars];
  WCHAR text[kXmlTextChars];
  for (LONG i = 0; i < length; ++i) {
    XmlRef<IXMLDOMNode> element;
    if (list->get_item(i, &element) != S_OK || !element) break;
    bool found = false;
    // As in RunEvent, children before the name child are executed even when the name then fails to
    // match. A switch child is evaluated against the current switch values, and every other child
    // is treated as an action statement.
    for (ChildWalk child(element.Get()); child; child.Next()) {
      if (!ReadNodeName(child.Get(), childName, kXmlNameChars)) break;
      if (Is(childName, u"name")) {
        ReadNodeText(child.Get(), text, kXmlTextChars);
        if (_wcsicmp(text, name) != 0) break;
        found = true;
      } else if (Is(childName, u"switch")) {
        EvaluateFeatureSwitch(child.Get());
      } else {
        ExecuteAction(child.Get());
      }
    }
    if (found) return 1;
  }
  return 0;
}

void CHelperXmlRules::EvaluateFeatureSwitch(IXMLDOMNode* switchElement) {
  WCHAR source[kXmlTextChars];
  if (!ReadChildText(switchElement, u"name", source, kXmlTextChars) || !source[0]) return;
  WCHAR value[kXmlValueChars] = {};
  // The switch's name picks its value. MediaType uses m_mediaTypeValue, PrintQualityGroup and
  // PrintQualityExport use the text last stored by map_option, PrintQualityImport uses the text of
  // unmap_option, and LocaleID uses the country code. Any other name ends here, so not even
  // case_default runs.
  if (_wcsicmp(source, u"MediaType") == 0) {
    lstrcpynW(value, m_mediaTypeValue, kXmlValueChars);
  } else if (_wcsicmp(source, u"PrintQualityGroup") == 0 || _wcsicmp(source, u"PrintQualityExport") == 0) {
    lstrcpynW(value, m_qualityGroupValue, kXmlValueChars);
  } else if (_wcsicmp(source, u"PrintQualityImport") == 0) {
    lstrcpynW(value, m_qualityImportValue, kXmlValueChars);
  } else if (_wcsicmp(source, u"LocaleID") == 0) {
    wnsprintfW(value, std::size(value), u"%d", GetUserCountryCode());
  } else {
    return;
  }
  int matched = 0;
  WCHAR childName[kXmlNameChars];
  // Cases are tried in document order, and the loop stops after the first one whose names include
  // the value; RunCase resets matched to 0 for each case.
  for (ChildWalk child(switchElement); child && !matched; child.Next()) {
    if (ReadNodeName(child.Get(), childName, kXmlNameChars) && Is(childName, u"case")) {
      RunCase(child.Get(), 0, &matched, value);
    }
  }
  if (matched) return;
  // Only when no case matched, and only the first case_default runs.
  for (ChildWalk child(switchElement); child; child.Next()) {
    if (ReadNodeName(child.Get(), childName, kXmlNameChars) && Is(childName, u"case_default")) {
      RunCase(child.Get(), 1, &matched, value);
      return;
    }
  }
}

void CHelperXmlRules::RunCase(IXMLDOMNode* caseElement, int isDefault, int* matched, LPCWSTR value) {
  *matched = 0;
  WCHAR childName[kXmlNameChars];
  WCHAR text[kXmlTextChars];
  for (ChildWalk child(caseElement); child; child.Next()) {
    // An unreadable or empty child name ends the case, so the statements after it never run.
    if (!ReadNodeName(child.Get(), childName, kXmlNameChars) || !childName[0]) return;
    bool isName = Is(childName, u"name");
    if (isDefault) {
      if (isName) return;  // a name ends the default case
      ExecuteAction(child.Get());
    } else if (isName) {
      ReadNodeText(child.Get(), text, kXmlTextChars);
      // Several names act as alternatives, because matched is only ever set here and never cleared
      // within the case. In <name>A</name><name>B</name> followed by statements, value A or B runs
      // them, but statements placed before the matching name do not run.
      if (value && _wcsicmp(text, value) == 0) *matched = 1;
    } else if (*matched) {
      ExecuteAction(child.Get());
    }
  }
}

namespace {

// The group number of a quality-group statement: the decimal text after the first underscore.
LONG QualityGroupNumber(LPCWSTR text) {
  // _wtol reads the leading digits, so "PrintQualityGroup.Group_3" gives 3; a text without an
  // underscore gives 0.
  const WCHAR* underscore = wcschr16(text, u'_');
  return underscore ? _wtol(underscore + 1) : 0;
}

// The option part of a select_option text when it may fill an 80-character field: the whole text
// shorter than 256 characters, the option part not empty and shorter than 80.
bool FieldOption(LPCWSTR text, WCHAR* option) {
  std::u16string_view all(text);
  size_t dot = all.find(u'.');
  if (all.size() >= 256 || dot == std::u16string_view::npos) return false;
  std::u16string_view part = all.substr(dot + 1);
  // An option part of kXmlOptionChars or more is rejected, not cut, and the caller then keeps the
  // field's previous option; "Resolution.600dpi" yields "600dpi".
  if (part.empty() || part.size() >= kXmlOptionChars) return false;
  CopyView(part, option, kXmlOptionChars);
  return true;
}

}  // namespace

void CHelperXmlRules::ExecuteAction(IXMLDOMNode* statement) {
  WCHAR name[kXmlNameChars];
  WCHAR text[kXmlTextChars];
  if (!ReadStatement(statement, name, text)) return;
  // names tests the reverse way: it checks whether the statement text occurs inside the feature
  // name. So "Photo" and "QXPhotoPaperPrinting" both address the photo paper state, and one text
  // can address several features.
  auto names = [&](LPCWSTR feature) { return wcsstr16(feature, text) != nullptr; };
  auto contains = [&](LPCWSTR word) { return wcsstr16(text, word) != nullptr; };
  if (IsStatement(name, u"call")) {
    RunRule(m_macroList, text);
  } else if (IsStatement(name, u"enable") || IsStatement(name, u"disable")) {
    // enable stores 0, disable stores 2 and hide stores 1, all in the same state fields; hide
    // reaches only the quality group.
    DWORD state = IsStatement(name, u"enable") ? 0 : 2;
    if (names(u"PrintQualityGroup")) m_qualityGroupState = state;
    if (names(u"QXTurboMode")) m_turboModeState = state;
    if (names(u"QXPhotoPaperPrinting")) m_photoPaperState = state;
  } else if (IsStatement(name, u"hide")) {
    if (names(u"PrintQualityGroup")) m_qualityGroupState = 1;
  } else if (IsStatement(name, u"enable_option") || IsStatement(name, u"hide_option")) {
    if (!contains(u"PrintQualityGroup")) return;
    LONG group = QualityGroupNumber(text);
    // Group numbers 1 to 6 map to indexes 0 to 5 of the hidden flags; "Group_7" or a text without
    // an underscore changes nothing.
    if (group >= 1 && group <= 6) m_qualityGroupHidden[group - 1] = IsStatement(name, u"hide_option") ? 1 : 0;
  } else if (IsStatement(name, u"select_option")) {
    WCHAR option[kXmlOptionChars];
    // Stores the group number less one: "PrintQualityGroup.Group_2" stores 1.
    if (contains(u"PrintQualityGroup")) m_selectedQualityGroup = static_cast<DWORD>(QualityGroupNumber(text) - 1);
    if (contains(u"Resolution") && FieldOption(text, option)) lstrcpynW(m_resolutionOption, option, kXmlOptionChars);
    // "JCLCrispel" contains "Crispel": both name the resolution-enhancement option.
    if (contains(u"Crispel") && FieldOption(text, option)) lstrcpynW(m_enhancementOption, option, kXmlOptionChars);
    if (contains(u"QXLpiSelection") && FieldOption(text, option)) lstrcpynW(m_lpiOption, option, kXmlOptionChars);
    // A PrintQualityGroup text also contains "PrintQuality", so "PrintQualityGroup.Group_2" writes
    // "Group_2" here as well.
    if (contains(u"PrintQuality") && FieldOption(text, option)) {
      lstrcpynW(m_printQualityOption, option, kXmlOptionChars);
    }
    // The turbo flag is only ever set to 1 here; any option other than .Off leaves it as it was.
    if (contains(u"QXTurboMode") && contains(u".Off")) m_turboModeOff = 1;
    if (contains(u"QXPhotoPaperPrinting")) {
      if (contains(u".Dotweave")) {
        m_photoPaperChoice = 0;
      } else if (contains(u".2400x1200dpi")) {
        m_photoPaperChoice = 1;
      }
    }
    // While capture is on, every select_option text is copied whole, whatever feature it names.
    if (m_captureSelectOption) lstrcpynW(m_capturedSelectOption, text, kXmlValueChars);
  } else if (IsStatement(name, u"map_option")) {
    // This text and unmap_option's become the values that EvaluateFeatureSwitch tests for the
    // PrintQualityGroup/Export and PrintQualityImport switches.
    lstrcpynW(m_qualityGroupValue, text, kXmlValueChars);
  } else if (IsStatement(name, u"unmap_option")) {
    lstrcpynW(m_qualityImportValue, text, kXmlValueChars);
  }
}

int CHelperXmlRules::FindCaseByValue(IXMLDOMNode* switchElement, LPCWSTR childPath, LPCWSTR value,
                                     IXMLDOMNode** element) {
  *element = nullptr;
  if (!switchElement || !childPath) return 0;
  if (!value) return SUCCEEDED(SelectSingle(switchElement, childPath, element)) ? 1 : 0;
  // The path selects name elements at any depth below the childPath elements, so "case" becomes
  // "case//name". The returned parent can therefore be a nested element rather than the case
  // itself.
  std::u16string path = std::u16string(childPath) + u"//name";
  XmlRef<IXMLDOMNodeList> names;
  if (FAILED(SelectList(switchElement, path.c_str(), &names)) || !names) return 0;
  LONG length = 0;
  // If the length cannot be read it stays 0, and the function still returns 1 with a null element.
  names->get_length(&length);
  WCHAR text[kXmlTextChars];
  for (LONG i = 0; i < length; ++i) {
    XmlRef<IXMLDOMNode> name;
    if (names->get_item(i, &name) != S_OK || !name) break;
    if (ReadNodeText(name.Get(), text, kXmlTextChars) && _wcsicmp(text, value) == 0) {
      name->get_parentNode(element);
      break;
    }
  }
  return 1;
}
