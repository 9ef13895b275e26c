// CHelperXmlRules: the rule engine over the helper XML document: events, rules and their action
// statements, macros run against the core driver's items, pop-ups, presets and the data sections.
#pragma once

#include "CHelperXmlDocument.h"
#include "CTabData.h"

// The four signed limits of a custom paper size record, in the custom paper dialog's units, that
// `option_name` statements write.
struct CustomSizeLimits {
  LONG minWidth;
  LONG maxWidth;
  LONG minLength;
  LONG maxLength;
};

// The deepest nesting of macro runs.
constexpr WORD kMaxMacroNesting = 6;

class CHelperXmlRules : public CHelperXmlDocument {
 public:
  CHelperXmlRules();
  ~CHelperXmlRules();
  CHelperXmlRules(const CHelperXmlRules&) = delete;
  CHelperXmlRules& operator=(const CHelperXmlRules&) = delete;

  // ---- Lookups and the rule interpreter ----
  // The first element of `list` whose `name` child equals `name` without regard to case; the walk
  // ends at the first element without a name. 1 with the element (a new reference), else 0.
  int FindNodeByName(IXMLDOMNodeList* list, LPCWSTR name, IXMLDOMNode** node);
  // Runs the first event of that name; 1 when it exists.
  int RunEvent(IXMLDOMNodeList* events, LPCWSTR name);
  // Runs the first element of `list` of that name as a rule element; 1 when it exists.
  int RunRule(IXMLDOMNodeList* list, LPCWSTR name);
  void EvaluateFeatureSwitch(IXMLDOMNode* switchElement);
  void RunCase(IXMLDOMNode* caseElement, int isDefault, int* matched, LPCWSTR value);
  void ExecuteAction(IXMLDOMNode* statement);
  // Splits Feature.Option at the first full stop (each part cut to 79 characters; no full stop:
  // an empty option part). Both buffers hold 80 characters.
  static void SplitFeatureOption(LPCWSTR text, WCHAR* feature, WCHAR* option);
  // With a value: the parent of the first `name` below the switch's `childPath` elements whose text
  // equals it without regard to case; without one, the first `childPath` element. 1 when the
  // selection could be made (the element may then be null).
  int FindCaseByValue(IXMLDOMNode* switchElement, LPCWSTR childPath, LPCWSTR value, IXMLDOMNode** element);
  static int GetUserCountryCode();

  // ---- Macros ----
  int RunFeatureMacros(LPCWSTR feature, LPCWSTR option, POEMCUIPPARAM param);
  int RunMacro(LPCWSTR name, POEMCUIPPARAM param);
  void ExecuteMacroBody(IXMLDOMNode* element, POEMCUIPPARAM param);
  // Reads the current MediaType option and runs the feature macros of "MediaType".
  void RunMediaTypeMacros(POEMCUIPPARAM param);

  // ---- Pop-ups ----
  void ShowMacroPopup(IXMLDOMNode* element, HANDLE hPrinter);
  int RunPopupMacro(LPCWSTR name, HANDLE hPrinter);
  // The keyword's value (left as it was for a keyword without one) and display mode (-1 when the
  // keyword sets none).
  // Returns 1 when the keyword has a value.
  static int ParsePopupKeyword(LPCWSTR text, DWORD* value, int* mode = nullptr);
  void AppendPopupText(HANDLE hPrinter, LPCWSTR text, int ordinal);
  void DisplayPopup(HANDLE hPrinter);
  void CallShowWarningDialog(HANDLE hPrinter, HMODULE jobprompts);

  // ---- Presets ----
  int ReadPresets(IXMLDOMNode* preset, WCHAR* name, WCHAR*** settings, DWORD* count);
  int GetPresetDisplayInfo(IXMLDOMNode* preset, WCHAR* text);

  // ---- Data sections ----
  int ReadDocUISettings(IXMLDOMNode* task, WCHAR* name, DWORD* resourceId, DWORD* helpId, WCHAR* defaultOption,
                        DWORD* defaultIndex, DWORD* count, WCHAR*** optionNames, DWORD*** bitmapIds,
                        DWORD*** resourceIds);
  int FillPaperSizeGroups(HWND tree, POEMCUIPPARAM param);
  int FillPaperTypeGroups(HWND tree, POEMCUIPPARAM param);
  int FindGroupByKey(LPCWSTR key, IXMLDOMNode** node);
  int ReadGroupLists(IXMLDOMNode* first, WCHAR*** list1, WCHAR*** list2, DWORD* count1, DWORD* count2);
  int GetBorderlessOverspray(IXMLDOMNode* first, LPCWSTR paper, WCHAR* other, float* left, float* right, float* top,
                             float* bottom);
  int ReadRollSheetOptions(IXMLDOMNode* roll, DWORD*** resourceIds, float*** bidiValues, DWORD* count);
  int MapRollBidiValue(IXMLDOMNode* roll, float value, DWORD* resourceId);
  int GetRollPageLimits(IXMLDOMNode* rollSheet, WCHAR** minWidth, WCHAR** maxWidth, WCHAR** realWidth,
                        WCHAR** minHeight, WCHAR** maxHeight);
  int ReadDeviceSettings(IXMLDOMNode* settings, WCHAR*** values, DWORD* count);
  int ReadPmlOids(IXMLDOMNode* pmlData, WCHAR** name, WCHAR** oid);

  CTabData m_helper;
  WORD m_nesting = 0;
  DWORD m_macroResourceIds[3] = {};
  DWORD m_inputBinLimits[4] = {};
  DWORD m_captureSelectOption = 0;
  WCHAR m_capturedSelectOption[kXmlValueChars] = {};
  DWORD m_inputBinIndex = 0;
  CustomSizeLimits* m_customSizeOwner = nullptr;

 private:
  // A statement's element name and text; 0 when either is empty or unreadable.
  static int ReadStatement(IXMLDOMNode* node, WCHAR* name, WCHAR* text);
  // The statement pass's `switch` and `call`.
  // false when the statement pass ends at the switch.
  bool RunMacroSwitch(IXMLDOMNode* switchElement, POEMCUIPPARAM param);
  void RunMacroCallStatement(LPCWSTR text, POEMCUIPPARAM param);
  // The item statements of the statement pass (hide, disable, enable and their option forms,
  // select_option); nothing when the feature or the option does not exist.
  void ApplyItemStatement(LPCWSTR statement, LPCWSTR text, POEMCUIPPARAM param);
  void ApplyOptionName(LPCWSTR text);
  // Reports an item change to the core driver with `selection`, the option's warning overlay
  // cleared around the report when `overlayOption` >= 0.
  void Report(POEMCUIPPARAM param, POPTITEM item, LONG selection, int overlayOption);
  // 1 when the feature's current option keyword can be read (copied into `option`, 256 units).
  int ReadCurrentOption(POEMCUIPPARAM param, LPCWSTR feature, WCHAR* option);
  // The display name of a feature's option keyword among its keywords and names, or 0.
  int OptionDisplayName(POEMCUIPPARAM param, LPCWSTR feature, LPCWSTR keyword, WCHAR* name);
  // The path of a component file of the driver directory (INI key of ComponentFiles, default).
  int ComponentPath(HANDLE hPrinter, LPCWSTR key, LPCWSTR fallback, WCHAR** path);
  // The status text module's string `id` (empty when there is none) into `buffer`.
  void LoadStatusString(DWORD id, WCHAR* buffer, int capacity);

  // Depth of rule elements run through `call` statements, and of pop-up macros read through
  // pop-up `call` elements: both stop at the macro nesting depth.
  WORD m_ruleDepth = 0;
  WORD m_popupDepth = 0;
};
