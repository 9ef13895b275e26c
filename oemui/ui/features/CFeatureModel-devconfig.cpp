// CFeatureModel: rules that bring what the device reports into the core driver's features:
// cartridges, duplex unit and second tray (status string or bidirectional answers), user-defined
// media and output-bin names, device settings of the helper XML, the automatic-configuration item.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "CBidiSplSession.h"
#include "CDeviceQuery.h"
#include "CFeatureModel.h"
#include "CHelperXmlRules.h"
#include "FeatureModelUtil.h"

using featuremodel::IsText;

namespace {

// The entries of a multi-string of `units` UTF-16 units: an empty entry ends the list, and so does
// the end of the data (an entry without its terminator ends there).
std::vector<std::u16string> MultiStringEntries(const WCHAR* data, size_t units) {
  // e.g. units 7 holding a, b, 0, c, 0, 0, x gives the entries ab and c; the empty entry at
  // position 5 ends the list before x.
  std::vector<std::u16string> entries;
  size_t at = 0;
  while (data && at < units && data[at]) {
    size_t end = at;
    while (end < units && data[end]) ++end;
    entries.emplace_back(data + at, end - at);
    at = end + 1;
  }
  return entries;
}

// A multi-string the device query stored under QXBIDIInfo (the user's store, else printer data),
// read within its size; empty when there is none.
std::vector<std::u16string> ReadDeviceList(CTabData* store, HANDLE hPrinter, LPCWSTR name) {
  BYTE* data = nullptr;
  DWORD size = 0;
  // Only a return of exactly 1 with data counts. size is in bytes and is halved to UTF-16 units,
  // so an odd last byte is dropped. The buffer is released once its entries have been copied out.
  if (store->ReadUserSetting(hPrinter, u"QXBIDIInfo", name, &data, &size) != 1 || !data) return {};
  std::vector<std::u16string> entries = MultiStringEntries(reinterpret_cast<const WCHAR*>(data), size / sizeof(WCHAR));
  LocalFree(data);
  return entries;
}

// Any character that is not a hexadecimal digit counts as 0, so a malformed status still decodes.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// A copy of a text on the core driver's OEM heap, or null.
LPWSTR HeapCopy(HANDLE heap, const std::u16string& text) {
  if (!heap) return nullptr;
  // HEAP_ZERO_MEMORY supplies the terminator, so only the characters are copied; the copy stays on
  // the OEM heap, and nothing here frees it.
  auto* copy = static_cast<LPWSTR>(HeapAlloc(heap, HEAP_ZERO_MEMORY, (text.size() + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text.c_str(), text.size() * sizeof(WCHAR));
  return copy;
}

// The pen status to QXConfigureCartridgeOption selection; -1 leaves the selection unchanged.
int CartridgeOptionForPenStatus(int pen) {
  // Any pen status outside 1 to 5 gives -1, including 0, which ConfigureCartridges keeps when the
  // session did not open.
  switch (pen) {
    case 1: return 1;
    case 2: return 0;
    case 3: return 3;
    case 4: return 2;
    case 5: return 4;
    default: return -1;
  }
}

}  // namespace

// Returns 1, 2 or 3 for Windows major version 5 with minor version 0, 1 or 2, and 0 for anything
// else; AutoConfigureFromDeviceId takes the status-string path only for 1.
int CFeatureModel::GetOsRelease() {
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(&v) || v.dwMajorVersion != 5) return 0;
  return v.dwMinorVersion <= 2 ? int(v.dwMinorVersion) + 1 : 0;
}

// values[0] is the first two characters read as one hexadecimal byte, and values[1] to values[12]
// are the single digits at positions 2 to 13; positions past length read as 0. E.g. 1F0A gives 31,
// 0, 10, then zeros. values is zeroed even when status is empty and FALSE is returned.
BOOL CFeatureModel::DecodeStatusDigits(const char* status, DWORD length, int* values) {
  if (!values) return FALSE;
  for (int i = 0; i < 13; ++i) values[i] = 0;
  if (!status || !length) return FALSE;
  auto digit = [&](DWORD position) { return position < length ? HexDigit(status[position]) : 0; };
  values[0] = digit(0) * 16 + digit(1);
  for (int i = 1; i < 13; ++i) values[i] = digit(DWORD(i) + 1);
  return TRUE;
}

int CFeatureModel::ConfigureCartridges(LPCWSTR printerName) {
  if (!m_param) return -1;
  CBidiSplSession session;
  int pen = 0;
  try {
    // pen stays 0 when the session does not open; then only QXConfigureCartridge is reset to
    // option 0, and the cartridge option keeps its selection and flags.
    if (session.Open(printerName)) pen = session.GetPenStatus();
    bool manual = true;
    WCHAR* option = nullptr;
    // Configuration counts as manual when the device gave no status or QXConfigureCartridge reads
    // FALSE; when the device answered but that option cannot be read, it counts as automatic.
    if (pen != 0 && GetFeatureOption(m_param, u"QXConfigureCartridge", &option) == HR_OK) {
      manual = _wcsicmp(option, u"FALSE") == 0;
    } else if (pen != 0) {
      manual = false;
    }
    LocalFree(option);
    POPTITEM item = nullptr;
    if (manual && FindOptItemByKeyword(m_param, u"QXConfigureCartridge", &item) == HR_OK) {
      item->Sel = 0;
      ReportChange(m_param, item, item->Sel, OEMCUIP_PRNPROP, 0);
    }
    POPTITEM cartridges = nullptr;
    if (FindOptItemByKeyword(m_param, u"QXConfigureCartridgeOption", &cartridges) == HR_OK) {
      int selection = CartridgeOptionForPenStatus(pen);
      // In automatic mode the option for the pen status is selected when it is in range; e.g. pen
      // 3 selects option 3.
      if (!manual && selection >= 0 && selection < cartridges->pOptType->Count) cartridges->Sel = selection;
      if (pen != 0) {
        // In manual mode the option item is enabled so the user can choose; in automatic mode it
        // is disabled while holding the device's choice. Both cases set the callback and changed
        // flags and report the selection.
        if (manual) {
          cartridges->Flags &= ~DWORD(OPTIF_DISABLED);
          cartridges->Flags |= OPTIF_CALLBACK | OPTIF_CHANGED;
        } else {
          cartridges->Flags |= OPTIF_CALLBACK | OPTIF_CHANGED;
          DisableOptItem(m_param, u"QXConfigureCartridgeOption", OEMCUIP_PRNPROP);
        }
        ReportChange(m_param, cartridges, cartridges->Sel, OEMCUIP_PRNPROP, int(cartridges->Sel));
      }
    }
  } catch (...) {
    // The device's answer so far stands; the session is closed below.
  }
  // Reached after an exception as well, so the session is closed on every path.
  session.Close();
  return pen;
}

namespace {

// Selects option 1 (present) or 0 of an installable item, marks it for the callback and reports it
// on the printer tree.
void SetInstalled(CFeatureModel* model, POEMCUIPPARAM param, LPCWSTR feature, bool present,
                  const std::function<void(POPTITEM)>& report) {
  // An item with too few options is left unchanged; e.g. present on an item with only one option
  // does nothing.
  POPTITEM item = nullptr;
  if (model->FindOptItemByKeyword(param, feature, &item) != HR_OK) return;
  LONG selection = present ? 1 : 0;
  if (selection >= item->pOptType->Count) return;
  item->Sel = selection;
  item->Flags |= OPTIF_CALLBACK | OPTIF_CHANGED;
  report(item);
}

}  // namespace

// Runs only when QXEnableDeviceIDEAC is installed. On OS release 1 it decodes the status string
// after forcing a refresh; otherwise it asks a bidirectional session. Either path sets DuplexUnit,
// and it sets Tray2 only while QXNQueryTray2 is not installed.
BOOL CFeatureModel::AutoConfigureFromDeviceId() {
  if (!m_param || IsInstalledOption(u"QXEnableDeviceIDEAC") != 1) return FALSE;
  auto report = [this](POPTITEM item) { ReportChange(m_param, item, item->Sel, OEMCUIP_PRNPROP, int(item->Sel)); };
  bool queryTray2 = IsInstalledOption(u"QXNQueryTray2") != 1;
  if (GetOsRelease() == 1) {
    HANDLE h = m_param->hPrinter;
    PRINTER_INFO_2W* info = nullptr;
    // The printer info only has to be readable; it is freed at once.
    if (!GetPrinterInfo2(h, nullptr, nullptr, &info)) return FALSE;
    LocalFree(info);
    // The monitor writes the status string again for the next job when it is missing.
    DeletePrinterDataW(h, const_cast<LPWSTR>(u"QXSTSSTR"));
    // An empty RAW job is started and ended, then the code waits m_statusRefreshWaitMs, when that
    // is nonzero, before reading the status back.
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"UpdateNow2KJob"), const_cast<LPWSTR>(u""), const_cast<LPWSTR>(u"RAW")};
    if (!StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc))) return FALSE;
    if (!EndDocPrinter(h)) return FALSE;
    if (m_statusRefreshWaitMs) Sleep(m_statusRefreshWaitMs);
    DWORD type = 0, size = 0;
    // The first call only sizes the value: any result other than ERROR_MORE_DATA or success, or a
    // size of 0, gives FALSE.
    DWORD r = GetPrinterDataW(h, const_cast<LPWSTR>(u"QXSTSSTR"), &type, nullptr, 0, &size);
    if ((r != ERROR_MORE_DATA && r != ERROR_SUCCESS) || size == 0) return FALSE;
    std::vector<BYTE> status(size, 0);
    if (GetPrinterDataW(h, const_cast<LPWSTR>(u"QXSTSSTR"), &type, status.data(), size, &size) != ERROR_SUCCESS) {
      return FALSE;
    }
    const char* field = nullptr;
    DWORD length = 0;
    int values[13] = {};
    // Tray2 counts as present when values[6] is nonzero, and the duplex unit when values[3] is 8
    // or more; e.g. a digit 9 at position 4 gives values[3] = 9, so DuplexUnit is set to option 1.
    if (FindStatusField(status.data(), std::min<DWORD>(size, DWORD(status.size())), &field, &length) &&
        DecodeStatusDigits(field, length, values)) {
      if (queryTray2) SetInstalled(this, m_param, u"Tray2", values[6] != 0, report);
      SetInstalled(this, m_param, u"DuplexUnit", values[3] >= 8, report);
    }
    // TRUE even when no field was found and nothing changed.
    return TRUE;
  }
  PRINTER_INFO_2W* info = nullptr;
  WCHAR name[256] = {};
  if (GetPrinterInfo2(m_param->hPrinter, nullptr, nullptr, &info) && info->pPrinterName) {
    lstrcpynW(name, info->pPrinterName, 256);
  }
  LocalFree(info);
  CBidiSplSession session;
  if (!session.Open(name)) {
    session.Close();
    return FALSE;
  }
  BOOL result = FALSE;
  int duplex = session.GetDuplexUnit();
  if (duplex != -1) {
    SetInstalled(this, m_param, u"DuplexUnit", duplex == 1, report);
    result = TRUE;
  }
  if (queryTray2) {
    int bins = session.GetInputBins();
    // With the tray query, the result depends only on the input-bin answer and overwrites the
    // duplex outcome; e.g. a duplex answer with bins -1 gives FALSE.
    result = bins != -1;
    if (bins != -1) SetInstalled(this, m_param, u"Tray2", bins == 1, report);
  }
  session.Close();
  return result;
}

// AutoConfiguration stays visible when status components are found or the QXEnableDeviceIDEAC
// option can be read; otherwise it is hidden, and a large-format printer also gets option 0
// selected. The query object is scoped so it is destroyed before the tree is touched.
void CFeatureModel::SetupAutoConfigurationItem() {
  POPTITEM item = nullptr;
  if (!m_param || FindOptItemByKeyword(m_param, u"AutoConfiguration", &item) != HR_OK) return;
  BOOL components = TRUE;
  {
    CDeviceQuery query;
    query.m_hPrinter = m_param->hPrinter;
    components = query.FindStatusComponents(nullptr);
  }
  WCHAR* option = nullptr;
  bool deviceIdReadable = GetFeatureOption(m_param, u"QXEnableDeviceIDEAC", &option) == HR_OK;
  LocalFree(option);
  if (components || deviceIdReadable) return;
  HideOptItem(m_param, u"AutoConfiguration", OEMCUIP_PRNPROP);
  if (IsLargeFormatPrinter()) SelectOptionByIndex(m_param, u"AutoConfiguration", 0, OEMCUIP_PRNPROP);
}

// Each visible media-type option whose text is a single space takes the next device name in order;
// e.g. two names and three such options fill the first two. A failed heap copy still uses up its
// name.
void CFeatureModel::ApplyUserDefinedMediaNames() {
  if (!m_param) return;
  std::vector<std::u16string> names = ReadDeviceList(this, m_param->hPrinter, u"UserDefinedMedia");
  POPTITEM item = nullptr;
  if (FindOptItemByDMPubID(m_param, DMPUB_MEDIATYPE, 0, &item) != HR_OK || !item->pOptType) return;
  size_t next = 0;
  for (WORD i = 0; i < item->pOptType->Count && next < names.size(); ++i) {
    OPTPARAM& option = item->pOptType->pOptParam[i];
    if (!IsText(option.pData) || (option.Flags & OPTPF_HIDE) || lstrcmpW(option.pData, u" ") != 0) continue;
    if (LPWSTR copy = HeapCopy(m_param->hOEMHeap, names[next])) option.pData = copy;
    ++next;
  }
}

// For bin position i, the expected keyword is entry i of binKeywords, or OutputBin followed by i+1
// past their end; the first visible option with that keyword takes the next device name. An empty
// device name leaves the option unchanged and is not used up, so the same entry is met again at
// the next bin.
void CFeatureModel::RelabelOutputBins(const WCHAR* binKeywords, DWORD units) {
  if (!m_param) return;
  std::vector<std::u16string> names = ReadDeviceList(this, m_param->hPrinter, u"OutputBinNames");
  WCHAR** keywords = nullptr;
  DWORD count = 0;
  POPTITEM item = nullptr;
  if (names.empty() || FindOptItemByKeyword(m_param, u"OutputBin", &item) != HR_OK ||
      GetFeatureOptionKeywords(m_param, u"OutputBin", &keywords, &count, OEMCUIP_DOCPROP) != HR_OK || !keywords) {
    return;
  }
  std::vector<std::u16string> expected = MultiStringEntries(binKeywords, units);
  size_t next = 0;
  // Options are scanned only up to the smaller of the keyword count and the option count, so that
  // keywords[k] and option k stay in step.
  DWORD options = std::min<DWORD>(count, item->pOptType->Count);
  for (DWORD i = 0; i < count && next < names.size(); ++i) {
    std::u16string wanted;
    if (i < expected.size()) {
      wanted = expected[i];
    } else {
      char text[32];
      // e.g. i 2 with no expected entry looks for OutputBin3.
      std::snprintf(text, sizeof text, "OutputBin%u", unsigned(i + 1));
      for (const char* c = text; *c; ++c) wanted += char16_t(*c);
    }
    for (DWORD k = 0; k < options; ++k) {
      OPTPARAM& option = item->pOptType->pOptParam[k];
      if (!keywords[k] || wanted != keywords[k] || !IsText(option.pData) || (option.Flags & OPTPF_HIDE)) continue;
      if (!names[next].empty()) {
        if (LPWSTR copy = HeapCopy(m_param->hOEMHeap, names[next])) option.pData = copy;
        ++next;
      }
      break;
    }
  }
  FreeStringArray(keywords, count);
}

// Runs only once InstallationComplete reads 1. It walks every device-settings node of the helper
// XML and applies each value of the form Feature.Option to the printer-property tree; anything
// after a second dot is ignored, so A.B.C selects option B of feature A.
void CFeatureModel::ApplyDeviceSettingsXml(CHelperXmlRules* rules) {
  if (!m_param || !rules || !rules->m_loaded || !rules->m_deviceSettingsList) return;
  DWORD installing = 0;
  if (!ReadPrinterDword(u"InstallationComplete", &installing) || installing != 1) return;
  IXMLDOMNodeList* list = rules->m_deviceSettingsList;
  // The list is reset so that each call starts at the first node.
  list->reset();
  IXMLDOMNode* node = nullptr;
  while (list->nextNode(&node) == S_OK && node) {
    WCHAR** values = nullptr;
    DWORD count = 0;
    rules->ReadDeviceSettings(node, &values, &count);
    for (DWORD i = 0; i < count; ++i) {
      const WCHAR* text = values[i];
      const WCHAR* dot = text ? wcschr16(text, u'.') : nullptr;
      // Values without a dot, with an empty feature name or with nothing after the dot are
      // skipped.
      if (!dot || dot == text || !dot[1]) continue;
      std::u16string feature(text, size_t(dot - text));
      const WCHAR* optionStart = dot + 1;
      const WCHAR* optionEnd = wcschr16(optionStart, u'.');
      std::u16string option = optionEnd ? std::u16string(optionStart, size_t(optionEnd - optionStart))
                                        : std::u16string(optionStart);
      if (option.empty()) continue;
      SelectOptionByKeyword(m_param, feature.c_str(), option.c_str(), OEMCUIP_PRNPROP);
    }
    FreeStringArray(values, count);
    // Each node from nextNode is released before the next one is fetched.
    node->Release();
    node = nullptr;
  }
}
