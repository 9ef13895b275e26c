// helperxmldemo: the presets and tasks of the inkjet printer's helper XML, as the plug-in's rule
// engine reads them from the driver directory on the current machine (tools/demo).
#include <cstdio>
#include <string>

#include "CHelperXmlRules.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace {

// Prints the reason after the tool's name on standard error and returns 1, so main can exit with
// it in a single return statement.
int Fail(const std::string& what) {
  std::fprintf(stderr, "helperxmldemo: %s\n", what.c_str());
  return 1;
}

// Converts a UTF-16 string to UTF-8 for printf; a null pointer prints as an empty string, so an
// output a reader left unset still prints.
std::string Utf8(const WCHAR* text) { return platform::Utf16ToUtf8(text ? text : u""); }

}  // namespace

int main() {
  std::u16string name = u"QX InkJet helper XML";
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  // A printer left under this name is opened with full access and deleted first, so InstallPrinter
  // below creates the queue anew.
  if (OpenPrinterW(name.data(), &printer, &all)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  std::string why;
  // Installs the inkjet model on port LPT2:; on failure InstallPrinter fills why, and the reason
  // ends up in the message.
  if (!qxtest::InstallPrinter(name, qxtest::PrinterModel::InkJet, &why, u"LPT2:")) return Fail("cannot install: " + why);
  if (!OpenPrinterW(name.data(), &printer, &all)) return Fail("OpenPrinterW");

  // The driver package installed its helper XML beside the driver's other files.
  CHelperXmlRules rules;
  WCHAR* path = nullptr;
  // On success path holds an allocated path to qxinkjet.xml in the driver's folder; it is released
  // with LocalFree only after the last use below.
  if (!rules.m_helper.GetDriverFilePath(printer, &path, u"qxinkjet.xml")) return Fail("no driver folder");
  rules.m_helper.LoadStatusResourceModule(printer);
  if (!rules.Load(path)) return Fail("the helper XML did not load");
  std::printf("helper XML %s loaded (component Tarvo)\n", Utf8(path).c_str());
  LocalFree(path);

  LONG count = 0;
  // The list is null when the loaded file yields no presets list; count then stays 0 and the loop
  // does not run.
  if (rules.m_presetsList) rules.m_presetsList->get_length(&count);
  std::printf("presets for country %d: %ld\n", CHelperXmlRules::GetUserCountryCode(), static_cast<long>(count));
  for (LONG i = 0; i < count; ++i) {
    XmlRef<IXMLDOMNode> preset;
    // 82 characters, the same bound the fuzz entry holds ReadPresets' name to.
    WCHAR display[82];
    WCHAR** settings = nullptr;
    DWORD settingCount = 0;
    // A preset that cannot be fetched or read is skipped without any output line.
    if (rules.m_presetsList->get_item(i, &preset) != S_OK ||
        !rules.ReadPresets(preset.Get(), display, &settings, &settingCount)) {
      continue;
    }
    std::string line;
    // Joins the settings with ", ", so settings a, b and c print as "a, b, c".
    for (DWORD s = 0; s < settingCount; ++s) line += (s ? ", " : "") + Utf8(settings[s]);
    std::printf("  %-20s %s\n", Utf8(display).c_str(), line.c_str());
    // Frees the array with the count ReadPresets reported, each string and then the array.
    CDriverHelper::FreeStringArray(settings, settingCount);
  }

  count = 0;
  if (rules.m_taskList) rules.m_taskList->get_length(&count);
  std::printf("tasks of the Printing Shortcuts tab: %ld\n", static_cast<long>(count));
  for (LONG i = 0; i < count; ++i) {
    XmlRef<IXMLDOMNode> task;
    WCHAR taskTitle[256] = {};
    // Tasks reuse the preset reader for their title; a task whose title cannot be read is skipped.
    if (rules.m_taskList->get_item(i, &task) != S_OK || !rules.GetPresetDisplayInfo(task.Get(), taskTitle)) continue;
    // A task names its settings in DocFeature children.
    XmlRef<IXMLDOMNodeList> features;
    LONG featureCount = 0;
    // featureCount stays 0 when the DocFeature query fails or yields no list, so the inner loop is
    // skipped.
    if (SUCCEEDED(CHelperXmlDocument::SelectList(task.Get(), u"DocFeature", &features)) && features) {
      features->get_length(&featureCount);
    }
    std::printf("  %s: %ld settings\n", Utf8(taskTitle).c_str(), static_cast<long>(featureCount));
    for (LONG f = 0; f < featureCount; ++f) {
      XmlRef<IXMLDOMNode> feature;
      WCHAR taskName[256], defaultOption[256];
      DWORD resourceId = 0, helpId = 0, index = 0, options = 0;
      WCHAR** names = nullptr;
      DWORD **bitmaps = nullptr, **resources = nullptr;
      if (features->get_item(f, &feature) != S_OK ||
          !rules.ReadDocUISettings(feature.Get(), taskName, &resourceId, &helpId, defaultOption, &index, &options,
                                   &names, &bitmaps, &resources)) {
        continue;
      }
      std::string list;
      // Marks the default by its index: options Low and High with index 1 print as "Low, High
      // (default)".
      for (DWORD o = 0; o < options; ++o) list += (o ? ", " : "") + Utf8(names[o]) + (o == index ? " (default)" : "");
      std::printf("    %-20s help %lu: %s\n", Utf8(taskName).c_str(), static_cast<unsigned long>(helpId), list.c_str());
      // Each of the three parallel arrays holds options entries; every entry is freed before its
      // array. A feature whose read failed was skipped and frees nothing here.
      for (DWORD o = 0; o < options; ++o) {
        LocalFree(names[o]);
        LocalFree(bitmaps[o]);
        LocalFree(resources[o]);
      }
      LocalFree(names);
      LocalFree(bitmaps);
      LocalFree(resources);
    }
  }
  // Only the handle is closed; the installed printer stays on the machine.
  ClosePrinter(printer);
  return 0;
}
