// The device query's list appliers: input slots and their names, the device's media and
// output-bin names, and the roll media of large-format printers.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CDeviceQuery.h"
#include "CHelperXmlRules.h"
#include "FeatureModelUtil.h"
#include "platform/Platform.h"

namespace {

using featuremodel::IsText;
using featuremodel::kPrinterMode;
using featuremodel::LeadingNumber;

constexpr DWORD kListInputs = 15;
// Inputs above this one have no display name.
constexpr DWORD kListNamedInputs = 14;
// A display name of an input (its slot holds 256 characters with the terminator).
constexpr size_t kListInputNameChars = 255;
constexpr DWORD kListOutputBins = 14;
constexpr size_t kListMediaNames = 12, kListMediaNameChars = 63;
constexpr size_t kListBinNames = 14, kListBinNameChars = 17;
constexpr DWORD kListRollLoaded = 32766;
constexpr DWORD kListManualFeedText = 29, kListUnknownWidthText = 4920, kListUnknownRollText = 4921;
// The status texts of tray names by the number a device's input name ends with.
constexpr DWORD kListTrayNameTexts[11] = {241, 725, 726, 727, 728, 3490, 3491, 3492, 3493, 3494, 3495};
// The standard roll widths in inches, in the order they are matched.
constexpr double kListRollWidths[12] = {24, 30, 36, 42, 50, 54, 60, 33.11, 23.39, 16.54, 40.55, 28.66};

// A value name made of a format with one number ("prtInputType%d").
std::u16string ListValueName(LPCWSTR format, long long number) {
  WCHAR name[64];
  wnsprintfW(name, std::size(name), format, static_cast<int>(number));
  return name;
}

// The first four bytes of a stored value; false when it is missing or shorter.
bool ReadListNumber(CDeviceQuery& query, const std::u16string& name, DWORD* value) {
  BYTE* data = nullptr;
  DWORD size = 0;
  if (!query.ReadStoredValue(name.c_str(), &data, &size)) return false;
  bool whole = size >= sizeof(DWORD);
  if (whole) std::memcpy(value, data, sizeof(DWORD));
  LocalFree(data);
  return whole;
}

// A stored value read as text: its characters up to the terminator or the value's end, cut to
// `limit`; `bytes` gets the value's size. False when it cannot be read.
bool ReadListText(CDeviceQuery& query, const std::u16string& name, size_t limit, std::u16string* text,
                  DWORD* bytes = nullptr) {
  BYTE* data = nullptr;
  DWORD size = 0;
  text->clear();
  if (!query.ReadStoredValue(name.c_str(), &data, &size)) return false;
  for (DWORD i = 0; i + 1 < size && text->size() < limit; i += 2) {
    auto c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (!c) break;
    text->push_back(c);
  }
  LocalFree(data);
  if (bytes) *bytes = size;
  return true;
}

// The entries one after the other, each with its terminator, and the list's closing terminator.
std::u16string JoinListEntries(const std::vector<std::u16string>& entries) {
  std::u16string block;
  for (const std::u16string& entry : entries) {
    block += entry;
    block.push_back(u'\0');
  }
  block.push_back(u'\0');
  return block;
}

// Writes the entries as a REG_MULTI_SZ printer-data value; the value is deleted when its block
// cannot be allocated.
void WriteListPrinterData(HANDLE printer, LPCWSTR name, const std::vector<std::u16string>& entries) {
  size_t units = 1;
  for (const std::u16string& entry : entries) units += entry.size() + 1;
  auto* block = static_cast<WCHAR*>(LocalAlloc(LPTR, units * sizeof(WCHAR)));
  if (!block) {
    DeletePrinterDataW(printer, const_cast<LPWSTR>(name));
    return;
  }
  WCHAR* at = block;
  for (const std::u16string& entry : entries) {
    std::memcpy(at, entry.data(), entry.size() * sizeof(WCHAR));
    at += entry.size() + 1;  // the block is zeroed: the terminators are there
  }
  SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_MULTI_SZ, reinterpret_cast<LPBYTE>(block),
                  static_cast<DWORD>(units * sizeof(WCHAR)));
  LocalFree(block);
}

// A device list kept in the QXBIDIInfo store (REG_MULTI_SZ); with no entry the printer-data value
// of that name is deleted instead.
void WriteListToStore(CDeviceQuery& query, LPCWSTR name, const std::vector<std::u16string>& entries) {
  if (entries.empty()) {
    DeletePrinterDataW(query.m_hPrinter, const_cast<LPWSTR>(name));
    return;
  }
  std::u16string block = JoinListEntries(entries);
  query.WriteUserSetting(query.m_hPrinter, TRUE, u"QXBIDIInfo", name, reinterpret_cast<const BYTE*>(block.data()),
                         static_cast<DWORD>(block.size() * sizeof(WCHAR)), REG_MULTI_SZ);
}

// The two numbers of a range option ("13-26"), low first; false when the feature's current option
// cannot be read or holds no "-".
bool ReadListRange(CDeviceQuery& query, LPCWSTR feature, LONG* low, LONG* high) {
  WCHAR* option = nullptr;
  if (query.GetFeatureOption(query.m_param, feature, &option) != HR_OK || !option) {
    LocalFree(option);
    return false;
  }
  const WCHAR* dash = option;
  while (*dash && *dash != u'-') ++dash;
  bool split = *dash != 0;
  *low = LeadingNumber(option);
  *high = split ? LeadingNumber(dash + 1) : 0;
  if (*high < *low) std::swap(*low, *high);
  LocalFree(option);
  return split;
}

// The status text module of the printer, loaded for one use; a module handed to the object waits
// aside and is its string module again afterwards.
class ListStatusTexts {
 public:
  explicit ListStatusTexts(CDeviceQuery& query) : m_query(query), m_kept(query.StringModule()) {
    query.SetStringModule(nullptr);
    m_loaded = query.LoadStatusResourceDll(query.m_printerName) != 0;
  }
  ~ListStatusTexts() {
    if (m_loaded && m_query.StringModule()) FreeLibrary(m_query.StringModule());
    m_query.SetStringModule(m_kept);
  }
  ListStatusTexts(const ListStatusTexts&) = delete;
  ListStatusTexts& operator=(const ListStatusTexts&) = delete;

  bool Loaded() const { return m_loaded; }
  // String `id` of the module, or `fallback` (when given) while the module is loaded; false when
  // neither.
  bool Text(DWORD id, LPCWSTR fallback, std::u16string* text) {
    if (!m_loaded) return false;
    WCHAR buffer[256] = {};
    if (m_query.LoadStringById(id, buffer)) {
      *text = buffer;
    } else if (fallback) {
      *text = fallback;
    } else {
      return false;
    }
    return true;
  }

 private:
  CDeviceQuery& m_query;
  HMODULE m_kept;
  bool m_loaded = false;
};

// ---- Rolls ----

// A roll value written to the QXBIDIInfo store and to the printer data.
void WriteRollValue(CDeviceQuery& query, LPCWSTR format, int roll, const std::u16string& text) {
  std::u16string name = ListValueName(format, roll);
  query.WriteStoreText(name.c_str(), text.c_str());
  SetPrinterDataW(query.m_hPrinter, const_cast<LPWSTR>(name.c_str()), REG_SZ,
                  reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                  static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

// The plug-in's item of a roll ("Name", "Type", "Width", "CustomWidth"), or null.
POPTITEM FindRollItem(CDeviceQuery& query, int roll, LPCWSTR part) {
  POPTITEM item = nullptr;
  BYTE id = CFeatureModel::GetRollValueName(roll, part);
  if (query.FindOemOptItemByDMPubID(query.m_param, id, &item) != HR_OK) return nullptr;
  return item;
}

// The text of an edit item (its buffer holds 256 characters).
void PutRollItemText(POPTITEM item, const std::u16string& text) {
  if (!item || !IsText(item->pSel)) return;
  lstrcpynW(item->pSel, text.c_str(), 256);
  item->Flags |= OPTIF_CHANGED;
}

// Selects the option of a list item whose display text equals `text` without regard to case.
void SelectRollItemOption(POPTITEM item, const std::u16string& text) {
  if (!item || !item->pOptType || !item->pOptType->pOptParam) return;
  for (WORD i = 0; i < item->pOptType->Count; ++i) {
    LPCWSTR option = item->pOptType->pOptParam[i].pData;
    if (!IsText(option) || _wcsicmp(option, text.c_str()) != 0) continue;
    if (item->Sel != i) {
      item->Sel = i;
      item->Flags |= OPTIF_CHANGED;
    }
    return;
  }
}

// Calls `use` with the string id each roll node of the helper XML gives `value` (`fallback`, or
// nothing when it is 0, for a node that maps nothing).
template <typename Use>
void ForEachRollMapping(CHelperXmlRules* rules, IXMLDOMNodeList* nodes, float value, DWORD fallback, Use&& use) {
  LONG length = 0;
  if (!rules || !rules->m_loaded || !nodes || FAILED(nodes->get_length(&length))) return;
  for (LONG n = 0; n < length; ++n) {
    IXMLDOMNode* node = nullptr;
    if (nodes->get_item(n, &node) != S_OK || !node) break;
    DWORD id = 0;
    bool mapped = rules->MapRollBidiValue(node, value, &id) != 0;
    node->Release();
    if (mapped) {
      use(id);
    } else if (fallback) {
      use(fallback);
    }
  }
}

}  // namespace

// ---- Input slots ----

void CDeviceQuery::ApplyInputModels(int mode) {
  for (DWORD n = 1; n <= kListInputs; ++n) {
    std::u16string model = ListValueName(u"prtInputModel%d", n);
    if (mode == 0) {
      WriteStoreText(model.c_str(), u" ");
      WriteStoreNumber(ListValueName(u"prtInputType%d", n).c_str(), 2);
      WriteStoreText(ListValueName(u"prtInputName%d", n).c_str(), u" ");
      WriteStoreText(ListValueName(u"prtInputDescription%d", n).c_str(), u" ");
      continue;
    }
    std::u16string text;
    DWORD bytes = 0;
    if (!ReadListText(*this, model, 255, &text, &bytes) || bytes < 2 || text.empty()) continue;
    WCHAR*& slot = m_inputModels[n - 1];
    if (!slot) slot = static_cast<WCHAR*>(LocalAlloc(LPTR, 256 * sizeof(WCHAR)));
    if (slot) lstrcpynW(slot, text.c_str(), 256);
  }
}

void CDeviceQuery::ApplyTrayCapacities(int mode) {
  for (DWORD n = 1; n <= kListInputs; ++n) {
    std::u16string name = ListValueName(u"prtInputMaxCapacity%d", n);
    if (mode == 0) {
      WriteStoreNumber(name.c_str(), 6400);
      continue;
    }
    DWORD capacity = 0;
    m_inputCapacities[n - 1] = ReadAnsweredNumber(name.c_str(), &capacity) ? capacity : 0;
  }
  if (mode != 0) ApplyInputTrays();
}

void CDeviceQuery::ApplyInputTrays() {
  if (!m_param || !m_param->poemuiobj || !m_param->pDrvOptItems) return;
  // The inputs that take paper (removable tray, fixed tray, manual feed), in input order, and the
  // display names: entry 0 the automatic choice, entry n that of input n.
  std::vector<DWORD> counted;
  std::u16string names[kListNamedInputs + 1];
  names[0] = u"Auto 0";
  size_t envelopePosition = 0;
  bool envelopeFeeder = false;
  for (DWORD n = 1; n <= kListInputs; ++n) {
    DWORD type = 0;
    if (!ReadAnsweredNumber(ListValueName(u"prtInputType%d", n).c_str(), &type) || type < 3 || type > 5) continue;
    if (n == 4) {
      envelopeFeeder = true;
      envelopePosition = counted.size();
    }
    counted.push_back(n);
    if (n > kListNamedInputs) continue;
    std::u16string name;
    DWORD bytes = 0;
    if (!ReadListText(*this, ListValueName(u"prtInputName%d", n), kListInputNameChars, &name, &bytes) ||
        name.empty()) {
      bytes = 0;
      ReadListText(*this, ListValueName(u"prtInputDescription%d", n), kListInputNameChars, &name, &bytes);
    }
    if (name == u" ") {
      if (type == 3 || type == 4) names[n] = ListValueName(u"Tray %d", n);
    } else if (bytes > 2) {
      names[n] = name;
    }
  }

  // Paper-handling devices of type 10 are external trays; with an envelope feeder among the inputs,
  // an envelope device is that feeder.
  bool manualFeed = !counted.empty() && counted.front() == 1;
  size_t external = 0;
  for (DWORD n = 1; !counted.empty() && n <= 6; ++n) {
    DWORD type = 0;
    if (!ReadAnsweredNumber(ListValueName(u"PHD%d-TYPE", n).c_str(), &type) || type != 10) continue;
    std::u16string model;
    if (envelopeFeeder && ReadAnsweredText(ListValueName(u"PHD%d-MODEL", n).c_str(), &model)) {
      for (char16_t& c : model) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      }
      if (model.find(u"ENVELOPE") != std::u16string::npos) continue;
    }
    ++external;
  }
  std::vector<std::u16string> slots{u"Auto"};
  if (manualFeed) slots.emplace_back(u"ManualFeed");
  // The external trays take the places of the last inputs.
  size_t internal = counted.size() > external ? counted.size() - external : 0;
  DWORD tray = counted.empty() ? 0 : counted.front();
  for (size_t i = 0; i < internal; ++i) {
    slots.push_back(envelopeFeeder && i == envelopePosition ? std::u16string(u"EnvFeed")
                                                            : ListValueName(u"Tray%d", tray++));
  }
  for (size_t e = 1; e <= external; ++e) slots.push_back(ListValueName(u"TrayExt%d", static_cast<long long>(e)));
  WriteListPrinterData(m_hPrinter, u"InputSlot", slots);

  // A name ending in a tray number 0 to 10 is shown by that tray's status text.
  std::u16string manualFeedName = u"ManualFeed";
  {
    ListStatusTexts texts(*this);
    if (texts.Loaded()) {
      for (std::u16string& name : names) {
        size_t blank = name.rfind(u' ');
        if (blank == std::u16string::npos) continue;
        LONG number = LeadingNumber(name.c_str() + blank + 1);
        std::u16string shown;
        if (number <= 10 && texts.Text(kListTrayNameTexts[number], nullptr, &shown)) name = shown;
      }
      texts.Text(kListManualFeedText, nullptr, &manualFeedName);
    }
  }
  DeletePrinterDataW(m_hPrinter, const_cast<LPWSTR>(u"QXMInputSlotHCIMap"));
  std::vector<std::u16string> map;
  for (DWORD n = 0; n <= kListNamedInputs; ++n) {
    if (!names[n].empty()) map.push_back(names[n]);
    if (n == 0 && manualFeed) map.push_back(manualFeedName);
  }
  bool anyText = false;
  for (const std::u16string& name : names) anyText = anyText || !name.empty();
  if (anyText) WriteListPrinterData(m_hPrinter, u"QXMInputSlotHCIMap", map);

  PublishTrayTable(m_printerName);
  PublishMediaTable(m_printerName);
}

// ---- Media and output-bin names ----

void CDeviceQuery::ApplyMediaNames(int mode) {
  if (mode == 0) {
    for (int e = 13; e <= 26; ++e) WriteStoreText(ListValueName(u"MEDIA%d-NAME", e).c_str(), u"");
    const BYTE none = 0;
    WriteStoreBytes(u"MEDIA-NAMES-AVAILABLE", &none, 1);
    return;
  }
  LONG low = 0, high = 0;
  if (!ReadListRange(*this, u"QXMediaPMLRange", &low, &high)) return;
  // The names the device says it has: bit e - 1 of a big-endian number of at most four bytes.
  DWORD available = 0;
  BYTE* data = nullptr;
  DWORD size = 0;
  if (ReadStoredValue(u"MEDIA-NAMES-AVAILABLE", &data, &size)) {
    for (DWORD i = 0; size <= 4 && i < size; ++i) available = (available << 8) | data[i];
    LocalFree(data);
  }
  std::vector<std::u16string> kept;
  for (LONG e = low; e <= high && kept.size() < kListMediaNames; ++e) {
    if (available && (e < 1 || e > 32 || !((available >> (e - 1)) & 1))) continue;
    std::u16string name;
    if (!ReadAnsweredText(ListValueName(u"MEDIA%d-NAME", e).c_str(), &name)) continue;
    kept.push_back(name.substr(0, kListMediaNameChars));
  }
  WriteListToStore(*this, u"UserDefinedMedia", kept);
}

void CDeviceQuery::ApplyOutputBinNames(int mode) {
  if (mode == 0) {
    for (DWORD f = 1; f <= kListOutputBins; ++f) WriteStoreText(ListValueName(u"prtOutputName%d", f).c_str(), u" ");
    return;
  }
  LONG low = 0, high = 0;
  if (!ReadListRange(*this, u"QXOutputBinPMLRange", &low, &high)) return;
  WCHAR* accessory = nullptr;
  bool mailbox = GetFeatureOption(m_param, u"AccessoryOutputBins", &accessory) == HR_OK && accessory &&
                 IsMailboxAccessory(accessory);
  LocalFree(accessory);
  if (!mailbox) return;
  std::vector<std::u16string> kept;
  for (LONG f = low; f <= high && kept.size() < kListBinNames; ++f) {
    std::u16string name;
    if (!ReadAnsweredText(ListValueName(u"prtOutputName%d", f).c_str(), &name)) continue;
    kept.push_back(name.substr(0, kListBinNameChars));
  }
  WriteListToStore(*this, u"OutputBinNames", kept);
}

// ---- Rolls ----

void CDeviceQuery::ApplyTrayMedia() {
  for (int n = 1; n <= 3; ++n) {
    WriteStoreNumber(ListValueName(u"TRAY%d-INSTALLED", n).c_str(), 0);
    WriteStoreNumber(ListValueName(u"TRAY%d-MEDIA-SIZE-LOADED", n).c_str(), 0);
    WriteStoreText(ListValueName(u"TRAY%d-MEDIA-VENDOR", n).c_str(), u"");
    WriteStoreText(ListValueName(u"TRAY%d-MEDIA-NAME", n).c_str(), u"");
    WriteStoreNumber(ListValueName(u"TRAY%d-MEDIA-TYPE", n).c_str(), 0);
    WriteStoreNumber(ListValueName(u"TRAY%d-CUSTOM-MEDIA-WIDTH", n).c_str(), 0);
  }
}

BOOL CDeviceQuery::UpdateRollMedia() {
  ApplyInstalledRolls();
  ApplyRolls();
  return TRUE;
}

void CDeviceQuery::ApplyInstalledRolls() {
  if (!m_param) return;
  bool all = true;
  for (int n = 1; n <= 3; ++n) {
    BYTE* data = nullptr;
    DWORD size = 0;
    bool installed = ReadStoredValue(ListValueName(u"TRAY%d-INSTALLED", n).c_str(), &data, &size) && size >= 1 &&
                     data[0] == 2;
    LocalFree(data);
    all = all && installed;
  }
  SelectOptionByIndex(m_param, u"InstalledRolls", all ? 1 : 0, kPrinterMode);
}

void CDeviceQuery::ApplyRolls() {
  if (!m_param) return;
  int rolls = 3;
  WCHAR* installed = nullptr;
  if (GetFeatureOption(m_param, u"InstalledRolls", &installed) == HR_OK && installed &&
      _wcsicmp(installed, u"2Rolls") == 0) {
    rolls = 2;
  }
  LocalFree(installed);
  IXMLDOMNodeList* typeNodes = m_rules ? m_rules->m_rollTypeList : nullptr;
  IXMLDOMNodeList* widthNodes = m_rules ? m_rules->m_rollWidthList : nullptr;
  for (int roll = 1; roll <= rolls; ++roll) {
    DWORD loaded = 0;
    if (!ReadListNumber(*this, ListValueName(u"TRAY%d-MEDIA-SIZE-LOADED", roll), &loaded)) continue;
    if (loaded == 0) {
      // Nothing on the roll: every value reads "unknown".
      std::u16string unknown = u"Unknown";
      {
        ListStatusTexts texts(*this);
        texts.Text(kListUnknownRollText, u"Unknown", &unknown);
      }
      for (LPCWSTR format : {u"Roll%dName", u"Roll%dType", u"Roll%dWidth", u"Roll%dCustomWidth"}) {
        WriteRollValue(*this, format, roll, unknown);
      }
      PutRollItemText(FindRollItem(*this, roll, u"Name"), unknown);
      PutRollItemText(FindRollItem(*this, roll, u"CustomWidth"), unknown);
      SelectRollItemOption(FindRollItem(*this, roll, u"Type"), unknown);
      SelectRollItemOption(FindRollItem(*this, roll, u"Width"), unknown);
      continue;
    }
    if (loaded != kListRollLoaded) continue;

    std::u16string vendor, media;
    if (ReadListText(*this, ListValueName(u"TRAY%d-MEDIA-VENDOR", roll), 255, &vendor) &&
        ReadListText(*this, ListValueName(u"TRAY%d-MEDIA-NAME", roll), 255, &media)) {
      std::u16string name = (vendor + u" " + media).substr(0, 255);
      WriteRollValue(*this, u"Roll%dName", roll, name);
      PutRollItemText(FindRollItem(*this, roll, u"Name"), name);
    }

    DWORD type = 0;
    ReadListNumber(*this, ListValueName(u"TRAY%d-MEDIA-TYPE", roll), &type);
    {
      ListStatusTexts texts(*this);
      ForEachRollMapping(m_rules, typeNodes, static_cast<float>(type), kListUnknownRollText, [&](DWORD id) {
        std::u16string text;
        if (!texts.Text(id, id == kListUnknownRollText ? u"Unknown" : nullptr, &text)) return;
        WriteRollValue(*this, u"Roll%dType", roll, text);
        SelectRollItemOption(FindRollItem(*this, roll, u"Type"), text);
      });
    }

    // The width in inches: a standard width when within a tenth of an inch of one, else custom (-1).
    DWORD widthValue = 0;
    ReadListNumber(*this, ListValueName(u"TRAY%d-CUSTOM-MEDIA-WIDTH", roll), &widthValue);
    double inches = widthValue / 720.0;
    double width = -1;
    for (double standard : kListRollWidths) {
      if (std::fabs(inches - standard) <= 0.1 + 1e-9) {
        width = standard;
        break;
      }
    }
    std::u16string custom = u"Unknown";
    bool standardWidth = width >= 0;
    {
      ListStatusTexts texts(*this);
      if (standardWidth) {
        texts.Text(kListUnknownWidthText, u"Unknown", &custom);
      } else {
        char narrow[64];
        std::snprintf(narrow, sizeof narrow, "%1.2lf", inches);
        custom.assign(narrow, narrow + std::strlen(narrow));
      }
      ForEachRollMapping(m_rules, widthNodes, static_cast<float>(width), 0, [&](DWORD id) {
        std::u16string text;
        if (!texts.Text(id, nullptr, &text)) return;
        WriteRollValue(*this, u"Roll%dWidth", roll, text);
        SelectRollItemOption(FindRollItem(*this, roll, u"Width"), text);
      });
    }
    if (!standardWidth) {
      WCHAR formatted[256] = {};
      lstrcpynW(formatted, custom.c_str(), 256);
      FormatRollWidth(m_rules, formatted);
      custom = formatted;
    }
    WriteRollValue(*this, u"Roll%dCustomWidth", roll, custom);
    if (POPTITEM item = FindRollItem(*this, roll, u"CustomWidth")) {
      PutRollItemText(item, custom);
      if (standardWidth) {
        item->Flags |= OPTIF_DISABLED;
        if (item->pOptType && item->pOptType->pOptParam && item->pOptType->Count > 0) {
          item->pOptType->pOptParam[0].pData = nullptr;
        }
      } else {
        item->Flags &= ~static_cast<DWORD>(OPTIF_DISABLED);
      }
      item->Flags |= OPTIF_CHANGED;
    }
  }
}
