// Runs one input through the helper XML rule engine: load, every section's reader, every event,
// rule, macro and pop-up against the inkjet printer's document tree.
#include "HelperXmlFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CHelperXmlRules.h"
#include "CQueryMemo.h"
#include "PrinterFixture.h"
#include "platform/CommonControls.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"

namespace {

// Aborting makes libFuzzer record the current input as a crash, with the broken contract named on
// standard error.
[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "helper XML contract broken: %s\n", what);
  abort();
}

// Process-wide state that every input shares: the temporary machine, the open printer, the status
// texts' module and a hidden window with a tree view.
struct Printer {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE handle = nullptr;
  HWND window = nullptr;
  HWND tree = nullptr;
  HMODULE statusModule = nullptr;  // the rules' status texts, as their helper loads them
};

// Builds the shared state on the first call only, through the static's initialisation: installs
// the inkjet printer "Fuzz", opens it, pins its driver modules and creates the windows. The object
// is never deleted, so it lives as long as the process.
Printer& Installed() {
  static Printer* printer = [] {
    auto* p = new Printer();
    p->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"Fuzz", qxtest::PrinterModel::InkJet, &why)) Fail(why.c_str());
    if (!OpenPrinterW(const_cast<LPWSTR>(u"Fuzz"), &p->handle, nullptr)) Fail("the printer does not open");
    qxtest::PinDriverModules(u"Fuzz");
    {
      // A short-lived rules object loads the status module; its handle is kept in the shared state
      // and handed to every input's rules through SetStringModule.
      CHelperXmlRules rules;
      rules.m_helper.LoadStatusResourceModule(p->handle);
      p->statusModule = rules.m_helper.StringModule();
    }
    // A hidden popup window parents the tree view that ReadSections fills.
    p->window = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    p->tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD, 0, 0, 200, 200, p->window, nullptr, nullptr, nullptr);
    return p;
  }();
  // The temporary machine goes with the process (libFuzzer ends with exit).
  [[maybe_unused]] static const int removed = std::atexit([] { printer->machine.reset(); });
  return *printer;
}

// The names of a list's elements (their `name` children), at most 64 of them.
std::vector<std::u16string> Names(IXMLDOMNodeList* list, LPCWSTR child = u"name") {
  // A node whose child text cannot be read into the 256-character buffer is left out, so the
  // result can be shorter than the list.
  std::vector<std::u16string> names;
  LONG length = 0;
  if (!list || list->get_length(&length) != S_OK) return names;
  WCHAR text[256];
  for (LONG i = 0; i < length && i < 64; ++i) {
    XmlRef<IXMLDOMNode> node;
    if (list->get_item(i, &node) != S_OK) continue;
    if (CHelperXmlDocument::ReadChildText(node.Get(), child, text, 256)) names.push_back(text);
  }
  return names;
}

void CheckLength(const WCHAR* text, size_t limit, const char* what) {
  // Aborts when the text reaches the limit: for a buffer of 82 characters, 81 plus the terminator
  // fit and 82 fail. A null text passes.
  if (text && wcslen16(text) >= limit) Fail(what);
}

template <class F>
void ForEach(IXMLDOMNodeList* list, F f) {
  LONG length = 0;
  if (!list || list->get_length(&length) != S_OK) return;
  for (LONG i = 0; i < length && i < 64; ++i) {
    XmlRef<IXMLDOMNode> node;
    if (list->get_item(i, &node) == S_OK && node) f(node.Get());
  }
}

void FreeValues(void** values, DWORD count) {
  // Frees count entries, then the array itself; a null array frees no entries.
  for (DWORD i = 0; values && i < count; ++i) LocalFree(values[i]);
  LocalFree(values);
}

// Calls each section's reader on every node of its list and checks that the strings it returns fit
// the buffers they were read into.
void ReadSections(CHelperXmlRules& rules, POEMCUIPPARAM param, HWND tree) {
  ForEach(rules.m_presetsList, [&](IXMLDOMNode* preset) {
    WCHAR name[82];
    WCHAR info[256];
    WCHAR** settings = nullptr;
    DWORD count = 0;
    // The name is checked only when ReadPresets succeeds; the settings are checked and freed on
    // whatever count it reported.
    if (rules.ReadPresets(preset, name, &settings, &count)) CheckLength(name, 82, "preset name");
    for (DWORD i = 0; i < count; ++i) CheckLength(settings[i], 82, "preset setting");
    FreeValues(reinterpret_cast<void**>(settings), count);
    if (rules.GetPresetDisplayInfo(preset, info)) CheckLength(info, 256, "preset display name");
  });
  ForEach(rules.m_taskList, [&](IXMLDOMNode* task) {
    WCHAR name[256], option[256];
    DWORD resourceId = 0, helpId = 0, index = 0, count = 0;
    WCHAR** names = nullptr;
    DWORD **bitmaps = nullptr, **resources = nullptr;
    // The return value is not looked at: the outputs are checked and freed whatever the reader
    // returns.
    rules.ReadDocUISettings(task, name, &resourceId, &helpId, option, &index, &count, &names, &bitmaps, &resources);
    CheckLength(name, 256, "task name");
    CheckLength(option, 256, "task default");
    // The default index must name one of the options whenever there are any: with 3 options only 0
    // to 2 pass.
    if (count && index >= count) Fail("default index beyond the options");
    for (DWORD i = 0; i < count; ++i) CheckLength(names[i], 256, "task option");
    FreeValues(reinterpret_cast<void**>(names), count);
    FreeValues(reinterpret_cast<void**>(bitmaps), count);
    FreeValues(reinterpret_cast<void**>(resources), count);
  });
  // The keys are the texts that ReadChildText returns for the pattern "*" on each group node; a
  // key that FindGroupByKey does not find is skipped.
  for (const auto& key : Names(rules.m_groupsList, u"*")) {
    XmlRef<IXMLDOMNode> first;
    if (!rules.FindGroupByKey(key.c_str(), &first)) continue;
    WCHAR **list1 = nullptr, **list2 = nullptr;
    DWORD count1 = 0, count2 = 0;
    rules.ReadGroupLists(first.Get(), &list1, &list2, &count1, &count2);
    for (DWORD i = 0; i < count1; ++i) CheckLength(list1[i], 256, "list item");
    FreeValues(reinterpret_cast<void**>(list1), count1);
    FreeValues(reinterpret_cast<void**>(list2), count2);
  }
  // The tree view is shared by all inputs, so it is emptied before the paper-size and paper-type
  // groups are filled for this input.
  SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  rules.FillPaperSizeGroups(tree, param);
  rules.FillPaperTypeGroups(tree, param);
  XmlRef<IXMLDOMNode> firstPair;
  // The first borderless node is the context for every paper name of the list; nothing is looked
  // up when the list is null or its first item cannot be fetched.
  if (rules.m_borderlessList && rules.m_borderlessList->get_item(0, &firstPair) == S_OK) {
    for (const auto& paper : Names(rules.m_borderlessList, u"Borderless_Paper")) {
      WCHAR other[256] = {};
      float l, r, t, b;
      rules.GetBorderlessOverspray(firstPair.Get(), paper.c_str(), other, &l, &r, &t, &b);
      CheckLength(other, 256, "borderless twin");
    }
  }
  for (IXMLDOMNodeList* list : {rules.m_rollWidthList, rules.m_rollTypeList}) {
    ForEach(list, [&](IXMLDOMNode* roll) {
      DWORD** ids = nullptr;
      float** values = nullptr;
      DWORD count = 0, id = 0;
      rules.ReadRollSheetOptions(roll, &ids, &values, &count);
      FreeValues(reinterpret_cast<void**>(ids), count);
      FreeValues(reinterpret_cast<void**>(values), count);
      // Maps a fixed value of 1.0 for each roll node; the resulting id is not checked.
      rules.MapRollBidiValue(roll, 1.0f, &id);
    });
  }
  ForEach(rules.m_rollSheetData, [&](IXMLDOMNode* sheet) {
    // All five outputs start as null, so a limit the reader leaves unset passes CheckLength and
    // LocalFree frees nothing.
    WCHAR* limits[5] = {};
    rules.GetRollPageLimits(sheet, &limits[0], &limits[1], &limits[2], &limits[3], &limits[4]);
    for (WCHAR* limit : limits) {
      CheckLength(limit, 256, "roll limit");
      LocalFree(limit);
    }
  });
  ForEach(rules.m_deviceSettingsList, [&](IXMLDOMNode* settings) {
    WCHAR** values = nullptr;
    DWORD count = 0;
    rules.ReadDeviceSettings(settings, &values, &count);
    FreeValues(reinterpret_cast<void**>(values), count);
  });
  ForEach(rules.m_pmlObjectList, [&](IXMLDOMNode* pml) {
    WCHAR *name = nullptr, *oid = nullptr;
    rules.ReadPmlOids(pml, &name, &oid);
    LocalFree(name);
    LocalFree(oid);
  });
}

}  // namespace

void HelperXmlFuzzOne(const uint8_t* data, size_t size) {
  Printer& printer = Installed();
  // One input stands for one handler call: the driver's record and its component names are asked
  // of the spooler once.
  CQueryMemo memo;
  // Load takes a path, so each input is written to the same file, which CREATE_ALWAYS replaces
  // every time.
  HANDLE file = CreateFileW(u"C:\\fuzz.xml", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("the input cannot be written");
  DWORD written = 0;
  WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  // Resets the UI script before each input, so state from the previous input is not carried over.
  platform::testing::ResetUiScript();

  // The status texts' module and the printer do not depend on the input: the module is loaded once
  // per process; the document tree, which the macros change, is built for each input that loads.
  CHelperXmlRules rules;
  rules.m_helper.SetStringModule(printer.statusModule);
  // An input that does not load ends here, before any document tree is built for it.
  if (!rules.Load(u"C:\\fuzz.xml")) return;
  // A fresh core-driver document tree for each input, because the macros change the tree.
  platform::testing::CoreDriverTree tree(printer.handle, OEMCUIP_DOCPROP);
  if (!tree.Ok()) Fail("no document tree");
  POEMCUIPPARAM param = tree.Param();
  CustomSizeLimits limits{};
  // The limits live on this call's stack, so the rules may use the pointer only during this call.
  rules.m_customSizeOwner = &limits;

  for (const auto& name : Names(rules.m_eventsList)) rules.RunEvent(rules.m_eventsList, name.c_str());
  // Each macro name is run as a rule, as a macro and as a pop-up. The nesting counter is checked
  // after each RunMacro, so a counter left raised is caught at the macro that left it.
  for (const auto& name : Names(rules.m_macroList)) {
    rules.RunRule(rules.m_macroList, name.c_str());
    rules.RunMacro(name.c_str(), param);
    if (rules.m_nesting != 0) Fail("a macro run left the nesting counter raised");
    rules.RunPopupMacro(name.c_str(), printer.handle);
  }
  // Each feature's macros run with a null second argument against the same tree.
  for (const auto& name : Names(rules.m_featuresList)) rules.RunFeatureMacros(name.c_str(), nullptr, param);
  if (rules.m_nesting != 0) Fail("feature macros left the nesting counter raised");
  // After all runs, the state that the macros write must still fit its fixed bounds.
  CheckLength(rules.m_popup.text, 1024, "pop-up text");
  CheckLength(rules.m_popup.statusModulePath, 256, "status module path");
  CheckLength(rules.m_qualityGroupValue, 256, "quality-group value");
  CheckLength(rules.m_resolutionOption, 80, "resolution option");
  // The section readers run last, on the state that the events and macros left behind.
  ReadSections(rules, param, printer.tree);
}
