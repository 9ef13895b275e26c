// Ports (the local ones and those the monitors keep in the registry) and print-processor data types.
#include <cstring>

#include "SpoolerHandles.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Text.h"

using namespace platform::spooler;

namespace {

// One row of the port list: the port's name, the monitor that serves it, its description (for
// monitor ports the monitor name again) and its PORT_TYPE flags.
struct Port {
  std::u16string name, monitor, description;
  DWORD type;
};

// Builds the list in a fixed order: the eight built-in local ports, then the value names under the
// local monitor's Ports key, then the Ports subkeys of every monitor that are not yet listed.
// EnumPortsW reports them in this order.
std::vector<Port> AllPorts() {
  std::vector<Port> ports;
  for (const char16_t* p : {u"LPT1:", u"LPT2:", u"LPT3:", u"COM1:", u"COM2:", u"COM3:", u"COM4:", u"FILE:"}) {
    ports.push_back(Port{p, u"Local Port", u"Local Port", PORT_TYPE_WRITE | PORT_TYPE_READ});
  }
  // Ports added to the local monitor (AddPortExW, its Xcv "AddPort") are values of its Ports key.
  std::vector<StoredValue> local;
  StoreValues(std::u16string(kMonitorsKey) + u"\\Local Port\\Ports", &local);
  for (const auto& v : local) {
    // A value with an empty name is the key's default value, not a port, so it is skipped. Only
    // value names are used; their data is ignored.
    if (!v.name.empty()) ports.push_back(Port{v.name, u"Local Port", u"Local Port", PORT_TYPE_WRITE | PORT_TYPE_READ});
  }
  std::vector<std::u16string> monitors;
  // Every monitor key is walked, the Local Port one included, but only its Ports subkeys count
  // here, not its values.
  StoreSubkeys(kMonitorsKey, &monitors);
  for (const auto& m : monitors) {
    std::vector<std::u16string> names;
    StoreSubkeys(std::u16string(kMonitorsKey) + u"\\" + m + u"\\Ports", &names);
    for (const auto& n : names) {
      bool known = false;
      // The duplicate check is case-insensitive and covers every port gathered so far, so the
      // first holder wins. For example, a monitor's "lpt1:" subkey is dropped because the built-in
      // "LPT1:" is already listed.
      for (const auto& p : ports) known = known || platform::CompareNoCase(p.name, n) == 0;
      if (!known) ports.push_back(Port{n, m, m, PORT_TYPE_WRITE | PORT_TYPE_READ});
    }
  }
  return ports;
}

// The data types of the built-in WinPrint processor, reported without reading the registry.
const char16_t* const kWinPrintTypes[] = {u"RAW",          u"RAW [FF appended]", u"RAW [FF auto]",
                                          u"NT EMF 1.003", u"NT EMF 1.006",      u"NT EMF 1.007",
                                          u"NT EMF 1.008", u"TEXT"};

}  // namespace

namespace platform::spooler {

// The data types of a print processor; false when the processor is unknown.
bool PrintProcessorDatatypes(std::u16string_view processor, std::vector<std::u16string>* types) {
  // The vector is cleared first, so a false return leaves it empty.
  types->clear();
  // WinPrint is matched case-insensitively before any registry lookup, so its fixed list wins over
  // anything registered under that name.
  if (platform::CompareNoCase(processor, u"WinPrint") == 0) {
    for (const char16_t* t : kWinPrintTypes) types->push_back(t);
    return true;
  }
  std::u16string key = std::u16string(kPrintKey) + u"\\Environments\\" + MachineEnvironment() +
                       u"\\Print Processors\\" + std::u16string(processor);
  // An empty name or one with a backslash could address the Print Processors key itself or a
  // deeper key. Rejecting them keeps the name to one key component.
  if (processor.empty() || processor.find(u'\\') != std::u16string_view::npos || !StoreKeyExists(key)) return false;
  *types = StoreMultiString(key, u"Datatypes");
  // A processor with no Datatypes value, or an empty one, reports RAW alone.
  if (types->empty()) types->push_back(u"RAW");
  return true;
}

}  // namespace platform::spooler

// The server name is ignored. Level 1 fills in only names; level 2 also fills in the monitor,
// description and type.
PLATFORM_API BOOL EnumPortsW(LPWSTR /*pName*/, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                             LPDWORD pcReturned) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (Level != 1 && Level != 2) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    if (!pcbNeeded || !pcReturned) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *pcReturned = 0;
    // *pcReturned is already 0 here, so any failure below reports no records.
    std::vector<Port> ports = AllPorts();
    RecordBuilder b(Level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W), ports.size());
    for (size_t i = 0; i < ports.size(); ++i) {
      if (Level == 1) {
        b.SetString(i, offsetof(PORT_INFO_1W, pName), ports[i].name);
      } else {
        b.SetString(i, offsetof(PORT_INFO_2W, pPortName), ports[i].name);
        b.SetString(i, offsetof(PORT_INFO_2W, pMonitorName), ports[i].monitor);
        b.SetString(i, offsetof(PORT_INFO_2W, pDescription), ports[i].description);
        b.SetDword(i, offsetof(PORT_INFO_2W, fPortType), ports[i].type);
      }
    }
    // The count is written only after Deliver has placed the records, so a short buffer leaves
    // *pcReturned at 0.
    if (!b.Deliver(pPort, cbBuf, pcbNeeded)) return FALSE;
    *pcReturned = static_cast<DWORD>(ports.size());
    return TRUE;
  });
}

PLATFORM_API BOOL EnumPrintProcessorDatatypesW(LPWSTR /*pName*/, LPWSTR pPrintProcessorName, DWORD Level,
                                               LPBYTE pDatatypes, DWORD cbBuf, LPDWORD pcbNeeded,
                                               LPDWORD pcReturned) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (Level != 1) {
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
    }
    if (!pcbNeeded || !pcReturned || !pPrintProcessorName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *pcReturned = 0;
    std::vector<std::u16string> types;
    // Empty names, names with a backslash and unregistered names all end here as
    // ERROR_UNKNOWN_PRINTPROCESSOR.
    if (!PrintProcessorDatatypes(pPrintProcessorName, &types)) {
      SetLastError(ERROR_UNKNOWN_PRINTPROCESSOR);
      return FALSE;
    }
    RecordBuilder b(sizeof(DATATYPES_INFO_1W), types.size());
    for (size_t i = 0; i < types.size(); ++i) b.SetString(i, offsetof(DATATYPES_INFO_1W, pName), types[i]);
    if (!b.Deliver(pDatatypes, cbBuf, pcbNeeded)) return FALSE;
    *pcReturned = static_cast<DWORD>(types.size());
    return TRUE;
  });
}
