// The devtools printer and the test browser of the launchers.
#include "DevToolsPrinter.h"

#include <cstring>

#include "platform/Text.h"
#include "platform/testing/BuiltModules.h"

namespace qxtest {

// Each pair is an option's name and its display text; ServicesFeature makes the first pair the
// default option.
std::vector<ServiceOption> FullServiceOptions() {
  return {{"HLPWithLights", "lights.htm"},
          {"SuppInfo", "supplies.htm"},
          {"EmbeddedServer", "server"},
          {"SupportWebsite", "http://support.example.com/qx"},
          {"ConfigurationPage", "config"},
          {"LaunchToolBox", "-service"},
          {"QXColorUsageLogFile", "log"},
          {"PrnStat", "/status"},
          {"CkMedia", "/media"},
          {"ManageQ", "/queue"},
          {"UserHlp", "/docs"},
          {"Trouble", "/trouble"},
          {"Align", "172"},
          {"CalibrateColor", "color"},
          {"Clean", "Clean_275"}};
}

// InstallDevToolsPrinter uses each entry as both the option name and its display text.
std::vector<std::string> FullInternetServices() {
  return {"InetChoose", "Inet_SID_264_BID_514_HID_266", "Inet_SID_251_BID_514_HID_267", "Inet_SID_252_BID_514_HID_268",
          "Inet_SID_279_BID_514_HID_280", "Inet_SID_253_BID_514_HID_269", "QXLumbrookEnd"};
}

// options must not be empty, because options[0] is read first; InstallDevToolsPrinter calls it
// only for non-empty lists.
std::string ServicesFeature(const std::string& feature, const std::vector<ServiceOption>& options) {
  // Not concealed: the core driver then keeps the feature's item with every option.
  std::string text = "*Feature: " + feature + "\n{\n    *Name: \"" + feature + "\"\n    *DefaultOption: " +
                     options[0].first + "\n";
  for (const ServiceOption& o : options) {
    // Each option becomes a block whose *Name is the pair's second text, quoted.
    text += "    *Option: " + o.first + "\n    {\n        *Name: \"" + o.second + "\"\n    }\n";
  }
  return text + "}\n";
}

bool InstallDevToolsPrinter(const std::u16string& name, const DevToolsPrinterSetup& setup, HANDLE* printer,
                            std::string* why) {
  *printer = nullptr;
  // Installs the InkJet model, passing the two module names; on failure *why is left as
  // InstallPrinter set it.
  if (!InstallPrinter(name, PrinterModel::InkJet, why, std::vector<std::u16string>{u"devtools.dll", u"svcjobs.dll"})) {
    return false;
  }
  // Full access is requested because the feature file edits and SetPrinterDataW calls below change
  // the printer.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // Any failure after this point returns false with *printer still open, so the caller must close
  // it either way.
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), printer, &defaults)) {
    *why = "cannot open the printer";
    return false;
  }
  // Replaces the qxtools default and option with devtools; false when the feature file lacks that
  // text.
  if (!EditFeatureFile(*printer, "*DefaultOption: qxtools\n    *Option: qxtools",
                       "*DefaultOption: devtools\n    *Option: devtools")) {
    *why = "the feature file names no services library";
    return false;
  }
  std::string features;
  // A feature is appended only for a list the setup fills; with both empty the feature file is
  // left as edited above.
  if (!setup.services.empty()) features += ServicesFeature("PSServicesOption", setup.services);
  if (!setup.internetServices.empty()) {
    std::vector<ServiceOption> options;
    for (const std::string& s : setup.internetServices) options.push_back({s, s});
    features += ServicesFeature("QXLumbrook", options);
  }
  if (!features.empty() && !AppendToFeatureFile(*printer, features)) {
    *why = "cannot complete the feature file";
    return false;
  }
  DWORD complete = 0;
  // Stored as DWORD 0.
  SetPrinterDataW(*printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<LPBYTE>(&complete),
                  sizeof(complete));
  if (!setup.ewsAddress.empty()) {
    // The byte count includes the terminator.
    SetPrinterDataW(*printer, const_cast<LPWSTR>(u"QXEWSIPAddress"), REG_SZ,
                    reinterpret_cast<LPBYTE>(const_cast<char16_t*>(setup.ewsAddress.c_str())),
                    DWORD((setup.ewsAddress.size() + 1) * 2));
  }
  if (!setup.toolboxPath.empty()) {
    // The toolbox path is written under HKLM, in a key named after the InkJet model's driver.
    std::u16string key = u"SOFTWARE\\Corvane\\QXPX Printing System Config\\" + DriverName(PrinterModel::InkJet);
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
        ERROR_SUCCESS) {
      *why = "cannot write the toolbox key";
      return false;
    }
    RegSetValueExW(h, u"ToolboxPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(setup.toolboxPath.c_str()),
                   DWORD((setup.toolboxPath.size() + 1) * 2));
    RegCloseKey(h);
  }
  return true;
}

namespace {

// Creates the HKCR subkey when missing and writes its default value; any failure is silently
// skipped.
void SetClassesValue(const std::u16string& subKey, const std::u16string& value) {
  HKEY h = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD((value.size() + 1) * 2));
  RegCloseKey(h);
}

}  // namespace

// An empty command or DDE application deletes the keys instead of writing them, so a test can use
// either start path alone.
void SetTestBrowserKeys(const std::u16string& command, const std::u16string& ddeApplication) {
  if (command.empty()) {
    RegDeleteKeyW(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command");
  } else {
    SetClassesValue(u"http\\shell\\open\\command", command);
  }
  if (ddeApplication.empty()) {
    // RegDeleteKeyW removes only keys without subkeys, so Application goes before ddeexec.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, u"http\\shell\\open\\ddeexec\\Application");
    RegDeleteKeyW(HKEY_CLASSES_ROOT, u"http\\shell\\open\\ddeexec");
  } else {
    SetClassesValue(u"http\\shell\\open\\ddeexec\\Application", ddeApplication);
  }
}

bool InstallTestBrowser(const std::u16string& command, const std::u16string& ddeApplication) {
  // The browser keys are set only once the shell peer has been copied into kBrowserFolder.
  if (!platform::testing::InstallBuiltModule(u"qxshellpeer.exe", kBrowserFolder)) return false;
  SetTestBrowserKeys(command, ddeApplication);
  return true;
}

namespace {

// What the copies of the test browser in `folder` wrote to started.txt (empty without the file).
std::string StartedText(const std::u16string& folder) {
  std::string text;
  std::u16string path = folder + u"\\started.txt";
  // FILE_SHARE_WRITE lets the file be read while a running browser copy may still be writing to
  // it.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return text;
  char buffer[4096];
  // Reads in 4096-byte chunks until end of file or a failed read.
  DWORD read = 0;
  while (ReadFile(f, buffer, sizeof(buffer), &read, nullptr) && read) text.append(buffer, read);
  CloseHandle(f);
  return text;
}

}  // namespace

std::vector<std::vector<std::u16string>> StartedArguments(const std::u16string& folder) {
  std::vector<std::vector<std::u16string>> starts;
  std::string text = StartedText(folder);
  size_t at = 0;
  // Counts the arg= lines of the current start; each line= line begins a new start and resets it.
  int argument = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.rfind("line=", 0) == 0) {
      starts.emplace_back();
      argument = 0;
    } else if (line.rfind("arg=", 0) == 0 && !starts.empty() && argument++ > 0) {
      // The first arg= after each line= is skipped and arg= lines before any line= are ignored:
      // "line=…", "arg=a", "arg=x" yield the start {"x"}.
      starts.back().push_back(platform::Utf8ToUtf16(line.substr(4)));
    }
    at = end + 1;
  }
  return starts;
}

std::vector<std::u16string> StartedCommandLines(const std::u16string& folder) {
  std::vector<std::u16string> lines;
  std::string text = StartedText(folder);
  size_t at = 0;
  // Finds every "line=" and takes the text up to the next '\n'; on a last line without one, end is
  // npos, so substr takes the rest and the next find ends the loop.
  while ((at = text.find("line=", at)) != std::string::npos) {
    size_t end = text.find('\n', at);
    lines.push_back(platform::Utf8ToUtf16(text.substr(at + 5, end - at - 5)));
    at = end;
  }
  return lines;
}

}  // namespace qxtest
