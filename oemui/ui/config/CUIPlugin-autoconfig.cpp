// The automatic configuration: the device's answers among the device values set the printer's
// installable options through the core driver's helper, outside any property sheet; the
// AutoConfiguration feature of the printer properties and the fallback roll values.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CDeviceQuery.h"
#include "CUIPlugin.h"
#include "DeviceOptionMatch.h"

namespace {

// The store every device value here is read from; RunAutoConfiguration resets DevSetUpdate in it
// and ApplyRollConfiguration writes its roll values to it.
constexpr LPCWSTR kAutoCfgStore = u"QXBIDIInfo";
// The placeholders a value keeps until the device answered it (6400, or " " read as a number).
constexpr DWORD kAutoCfgPlaceholder = 6400, kAutoCfgBlankPlaceholder = 32;
// Capacity of each device text buffer in units, terminator included, so a stored text keeps at
// most 255 units.
constexpr size_t kAutoCfgTextUnits = 256;
// Core-helper texts are narrow and at most 128 bytes.
constexpr int kAutoCfgNarrowBytes = 128;
// More options than a feature can have: a longer list from the core driver is not believed.
constexpr DWORD kAutoCfgMaxOptions = 1024;

// The stored bytes of a device value; false when it cannot be read.
bool AutoCfgReadBytes(CFeatureModel& store, HANDLE hPrinter, LPCWSTR name, std::vector<BYTE>* bytes) {
  BYTE* data = nullptr;
  DWORD size = 0;
  bool read = store.ReadUserSetting(hPrinter, kAutoCfgStore, name, &data, &size) != 0;
  if (read) bytes->assign(data, data + size);
  // The store's buffer is freed whether or not the read succeeded; callers keep only the copy in
  // `bytes`.
  LocalFree(data);
  return read;
}

// A device text into a buffer of 256 units: the value can be read, has more than one byte and is
// not empty. Else the buffer stays empty.
bool AutoCfgReadText(CFeatureModel& store, HANDLE hPrinter, LPCWSTR name, WCHAR* text) {
  text[0] = 0;
  std::vector<BYTE> bytes;
  if (!AutoCfgReadBytes(store, hPrinter, name, &bytes) || bytes.size() <= 1) return false;
  // Stored bytes are read in pairs; an odd trailing byte is dropped and the count is capped so the
  // terminator fits. For example, 7 bytes give 3 units and 600 bytes give 255.
  size_t units = std::min(bytes.size() / 2, kAutoCfgTextUnits - 1);
  size_t n = 0;
  for (; n < units; ++n) {
    // Low byte first: the pair {0x41, 0x00} gives u'A'.
    WCHAR c = static_cast<WCHAR>(bytes[2 * n] | (bytes[2 * n + 1] << 8));
    if (!c) break;
    text[n] = c;
  }
  text[n] = 0;
  // A value whose first pair is zero leaves the buffer empty and answers false, like an unreadable
  // one.
  return n != 0;
}

// Converts a core-driver keyword from the system ANSI code page. The result has no terminator
// because the length comes from text.size(). Empty input gives an empty string with *ok true; a
// failed conversion gives an empty string with *ok false.
std::u16string AutoCfgWiden(const std::string& text, bool* ok) {
  *ok = true;
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) {
    *ok = false;
    return {};
  }
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// The tokens of an option keyword split at "-" (a run of "-" counts as one).
std::vector<std::string> AutoCfgDashTokens(const std::string& keyword) {
  std::vector<std::string> tokens;
  size_t at = 0;
  while (at < keyword.size()) {
    size_t dash = keyword.find('-', at);
    if (dash == std::string::npos) dash = keyword.size();
    // Empty pieces are skipped: "A--B-" gives {"A", "B"}, and a leading dash adds nothing.
    if (dash > at) tokens.push_back(keyword.substr(at, dash - at));
    at = dash + 1;
  }
  return tokens;
}

// The tray type code of a tray-type word (also the input whose capacity counts); -1 when unknown.
int AutoCfgTrayTypeCode(const std::string& word) {
  struct Row {
    const char* word;
    int code;
  };
  // Matched without regard to case. Several words share a code, as CASSETTE and UPPER_CASSETTE
  // both give 2. MapTrayNames uses a positive code as the 1-based index into m_inputCapacities.
  static constexpr Row kRows[] = {
      {"MP", 1},
      {"CASSETTE", 2},
      {"UPPER_CASSETTE", 2},
      {"LOWER_CASSETTE", 3},
      {"ENVELOPE_FEEDER", 4},
      {"HCI", 5},
      {"MIDDLE_CASSETTE", 5},
      {"MIT", 6},
      {"TRAY_21", 7},
      {"TRAY_22", 8},
      {"TRAY_23", 9},
      {"TRAY_24", 10},
      {"TRAY_25", 11},
      {"TRAY_26", 12},
  };
  for (const Row& row : kRows) {
    if (lstrcmpiA(word.c_str(), row.word) == 0) return row.code;
  }
  return -1;
}

// Among texts (six or fifteen buffers), a non-empty one that contains the token, both upper-cased.
bool AutoCfgAnyContains(const WCHAR (*texts)[256], size_t count, const std::u16string& token) {
  // Empty buffers are skipped, so an unanswered model never matches.
  for (size_t i = 0; i < count; ++i) {
    if (texts[i][0] && deviceoption::ContainsNoCase(texts[i], token.c_str())) return true;
  }
  return false;
}

}  // namespace

// ---- The run ----

void CUIPlugin::RunAutoConfiguration(HANDLE hPrinter) {
  DWORD update = 0;
  // Runs only when DevSetUpdate reads exactly 1; a missing printer handle or any other value
  // leaves every option as it is.
  if (!hPrinter || !ReadDeviceQueryValue(hPrinter, u"DevSetUpdate", &update) || update != 1) return;
  ResetDeviceLists();
  ApplyInstalledMemory(hPrinter);
  FreeDeviceLists();
  DWORD zero = 0;
  // DevSetUpdate goes back to 0 after the run, so the next call does nothing until the value
  // becomes 1 again.
  m_featureModel.WriteUserSetting(hPrinter, TRUE, kAutoCfgStore, u"DevSetUpdate", reinterpret_cast<const BYTE*>(&zero),
                                  4, REG_DWORD);
}

BOOL CUIPlugin::ApplyInstalledMemory(HANDLE hPrinter) {
  // Memory, once the device answered it: a value still holding its placeholder would select the
  // smallest memory.
  DWORD memory = 0;
  // The value is checked against both placeholders before it picks a memory option.
  if (ReadDeviceQueryValue(hPrinter, u"hrMemorySize", &memory) && memory != kAutoCfgPlaceholder &&
      memory != kAutoCfgBlankPlaceholder) {
    const bool postScript = m_featureModel.IsPostScriptDevmode(hPrinter) != 0;
    const char* feature = postScript ? "InstalledMemory" : "Memory";
    std::vector<std::string> options;
    if (EnumCoreOptions(feature, &options)) {
      // The trailing PostScript entry HelpIndex is dropped so it can never be picked.
      if (postScript && !options.empty() && options.back() == "HelpIndex") options.pop_back();
      std::vector<int> lower;
      for (const std::string& option : options) {
        int low = 0, high = 0;
        // Only the lower bound is kept. lower[i] stays paired with options[i], so the index
        // PickMemoryOption returns selects the option directly.
        CDriverHelper::ParseMemoryRange(postScript ? 3 : 1, option.c_str(), &low, &high);
        lower.push_back(low);
      }
      if (!options.empty()) {
        // The answer is shifted right by 10 before the pick: 524288 gives 512.
        SetCoreOption(feature, options[deviceoption::PickMemoryOption(lower, static_cast<int>(memory >> 10))].c_str());
      }
    }
  }

  DWORD pathType = 0;
  if (ReadDeviceQueryValue(hPrinter, u"prtMediaPathType2", &pathType)) {
    // Any answered value other than the placeholder marks the duplex unit installed. An unreadable
    // value leaves the option untouched.
    SetInstalledOption("DuplexUnit", pathType != kAutoCfgPlaceholder);
  }

  bool disk = false;
  for (int n = 2; n <= 4 && !disk; ++n) {
    WCHAR name[32];
    wnsprintfW(name, std::size(name), u"hrDiskStorageMedia%d", n);
    DWORD kind = 0;
    // The loop stops at the first of media 2 to 4 that reads exactly 3. PrinterHardDisk is set on
    // every run, to not installed when none does.
    disk = ReadDeviceQueryValue(hPrinter, name, &kind) && kind != kAutoCfgPlaceholder && kind == 3;
  }
  SetInstalledOption("PrinterHardDisk", disk);

  // Order matters: this fills m_phdModels, ReadInputModels fills m_inputModels and the loop below
  // fills m_inputCapacities, all before ApplyInstallableTrays matches tray options against them.
  // The return value is this call's alone.
  BOOL result = ApplyOutputAccessories(hPrinter);
  ApplyFinisherOptions(hPrinter);
  ReadInputModels(hPrinter);
  for (int n = 1; n <= 15; ++n) {
    WCHAR name[32];
    wnsprintfW(name, std::size(name), u"prtInputMaxCapacity%d", n);
    DWORD capacity = 0;
    // An unreadable or placeholder capacity stays 0, and MapTrayNames never counts 0 as installed.
    m_inputCapacities[n - 1] =
        ReadDeviceQueryValue(hPrinter, name, &capacity) && capacity != kAutoCfgPlaceholder ? capacity : 0;
  }
  ApplyInstallableTrays();
  return result;
}

// ---- The core helper ----

BOOL CUIPlugin::SetCoreOption(LPCWSTR feature, LPCWSTR option) {
  if (!feature || !option) return FALSE;
  CHAR narrowFeature[kAutoCfgNarrowBytes], narrowOption[kAutoCfgNarrowBytes];
  // A text that does not fit the 128-byte buffer fails the conversion, which returns 0, so the
  // call answers FALSE.
  if (!WideCharToMultiByte(CP_ACP, 0, feature, -1, narrowFeature, kAutoCfgNarrowBytes, nullptr, nullptr) ||
      !WideCharToMultiByte(CP_ACP, 0, option, -1, narrowOption, kAutoCfgNarrowBytes, nullptr, nullptr)) {
    return FALSE;
  }
  return SetCoreOption(narrowFeature, narrowOption);
}

BOOL CUIPlugin::SetCoreOption(LPCSTR feature, LPCSTR option) {
  // At most 127 narrow bytes, the same limit the wide overload's buffers allow.
  if (!m_coreHelper || !feature || !option || std::strlen(feature) >= kAutoCfgNarrowBytes ||
      std::strlen(option) >= kAutoCfgNarrowBytes) {
    return FALSE;
  }
  PRINT_FEATURE_OPTION pair{feature, option};
  DWORD written = 0, conflicts = 0;
  // One feature-option pair is sent; only S_OK counts, and the written and conflict counts are not
  // examined.
  return m_coreHelper->SetOptions(nullptr, 0, TRUE, &pair, 1, &written, &conflicts) == S_OK;
}

BOOL CUIPlugin::EnumCoreOptions(LPCSTR feature, std::vector<std::string>* keywords) {
  // Cleared first, so a failed enumeration leaves the caller an empty list.
  keywords->clear();
  if (!m_coreHelper || !feature) return FALSE;
  PCSTR* list = nullptr;
  DWORD count = 0;
  // Fails on a failed call, on a non-zero count with no list, or on more than kAutoCfgMaxOptions
  // entries.
  if (m_coreHelper->EnumOptions(feature, &list, &count) != S_OK || (count && !list) || count > kAutoCfgMaxOptions) {
    return FALSE;
  }
  // The list belongs to the core driver until its next call: copied at once.
  for (DWORD i = 0; i < count; ++i) keywords->emplace_back(list[i] ? list[i] : "");
  return TRUE;
}

BOOL CUIPlugin::SetInstalledOption(LPCSTR feature, bool installed) {
  // Lookup order: an exact case-insensitive "Installed" or "Not Installed" option first, then the
  // position rule below, then the wanted text sent as it is when enumeration fails or fewer than
  // two options exist.
  const char* wanted = installed ? "Installed" : "Not Installed";
  std::vector<std::string> options;
  if (EnumCoreOptions(feature, &options)) {
    for (const std::string& option : options) {
      if (lstrcmpiA(option.c_str(), wanted) == 0) return SetCoreOption(feature, option.c_str());
    }
    // Option keywords carry no blank: the two states are the options 0 and 1.
    if (options.size() >= 2) return SetCoreOption(feature, options[installed ? 1 : 0].c_str());
  }
  return SetCoreOption(feature, wanted);
}

// ---- Output accessories and finisher ----

BOOL CUIPlugin::ApplyOutputAccessories(HANDLE hPrinter) {
  int mailboxMode = 0;
  for (int n = 1; n <= 6; ++n) {
    WCHAR name[32];
    wnsprintfW(name, std::size(name), u"PHD%d-MODEL", n);
    // Every PHD model is read even after the mailbox mode is found, because the output bin and
    // tray matching need all six.
    AutoCfgReadText(m_featureModel, hPrinter, name, m_phdModels[n - 1]);
    if (mailboxMode) continue;
    wnsprintfW(name, std::size(name), u"PHD%d-DEVICE-MEMORY", n);
    std::vector<BYTE> memory;
    // The first PHD whose memory bytes start with 1 and carry a mode of 1 to 4 decides it. For
    // example, {1, 3} later selects kMailboxModes[2].
    if (AutoCfgReadBytes(m_featureModel, hPrinter, name, &memory) && memory.size() >= 2 && memory[0] == 1 &&
        memory[1] >= 1 && memory[1] <= 4) {
      mailboxMode = memory[1];
    }
  }
  std::vector<std::string> options;
  if (EnumCoreOptions("AccessoryOutputBins", &options) && !options.empty()) {
    // The fallback is the first "none" option, or option 0 when there is none.
    size_t fallback = 0;
    for (size_t i = 0; i < options.size(); ++i) {
      bool widened = false;
      if (deviceoption::IsNoneOption(AutoCfgWiden(options[i], &widened).c_str())) {
        fallback = i;
        break;
      }
    }
    size_t chosen = fallback;
    for (size_t i = 0; i < options.size(); ++i) {
      if (i == fallback) continue;
      bool widened = false;
      std::u16string accessory = AutoCfgWiden(options[i], &widened);
      // A keyword that fails to widen ends the call before AccessoryOutputBins or MailboxModes is
      // set.
      if (!widened) return FALSE;
      // The first non-fallback accessory that matches a PHD model wins; without a match the
      // fallback is set.
      if (ApplyOutputBinModes(m_phdModels, accessory.c_str())) {
        chosen = i;
        break;
      }
    }
    SetCoreOption("AccessoryOutputBins", options[chosen].c_str());
  }
  if (mailboxMode) SetCoreOption(u"MailboxModes", deviceoption::kMailboxModes[mailboxMode - 1]);
  return TRUE;
}

BOOL CUIPlugin::ApplyOutputBinModes(WCHAR (*phdModels)[256], LPCWSTR accessory) {
  // Sets nothing. Answers TRUE when a QXInstallableHCO option contains the accessory text, gives a
  // model token, and one of the six PHD models matches the accessory and that token.
  if (!phdModels || !accessory || !accessory[0]) return FALSE;
  std::vector<std::string> options;
  if (!EnumCoreOptions("QXInstallableHCO", &options)) return FALSE;
  for (const std::string& narrow : options) {
    bool widened = false;
    std::u16string option = AutoCfgWiden(narrow, &widened);
    std::u16string token;
    if (!widened || option.find(accessory) == std::u16string::npos ||
        !deviceoption::ModelToken(option.c_str(), &token)) {
      continue;
    }
    for (int n = 0; n < 6; ++n) {
      if (deviceoption::AccessoryMatchesModel(phdModels[n], accessory, token.c_str())) return TRUE;
    }
  }
  return FALSE;
}

void CUIPlugin::ApplyFinisherOptions(HANDLE hPrinter) {
  // Each device's pass may find a unit; a later device without it does not undo that.
  m_finisherMatches = 0;
  for (int n = 1; n <= 6; ++n) {
    WCHAR name[48];
    wnsprintfW(name, std::size(name), u"PHD%d-NUMBER-OF-OPTIONS", n);
    std::vector<BYTE> count;
    if (!AutoCfgReadBytes(m_featureModel, hPrinter, name, &count) || count.empty()) continue;
    // Only the first byte counts. A count of 9 reads models 1 to 6 into slots 0 to 5.
    const DWORD options = count[0];
    const DWORD kept = std::min<DWORD>(options, 6);
    for (DWORD k = 1; k <= kept; ++k) {
      wnsprintfW(name, std::size(name), u"PHD%d-OPTIONS-MODEL-%d", n, static_cast<int>(k));
      AutoCfgReadText(m_featureModel, hPrinter, name, m_optionModels[k - 1]);
    }
    if (options > 0) ApplyPunchAndInserter(m_optionModels, kept);
    // Slots are cleared after each device so a later device with fewer models cannot match
    // leftovers.
    for (auto& model : m_optionModels) model[0] = 0;
  }
}

BOOL CUIPlugin::ApplyPunchAndInserter(WCHAR (*optionModels)[256], DWORD count) {
  BOOL matchedAny = FALSE;
  const char* const features[2] = {"QXPunchUnitType", "QXPostInsertionKit"};
  for (DWORD f = 0; f < 2; ++f) {
    const char* feature = features[f];
    std::vector<std::string> options;
    if (!EnumCoreOptions(feature, &options) || options.empty()) continue;
    size_t fallback = 0;
    bool matched = false;
    // The scan stops at the first match. Until then a "none" option moves the fallback, so without
    // a match the last "none" seen, or option 0, is set.
    for (size_t i = 0; i < options.size() && !matched; ++i) {
      bool widened = false;
      std::u16string option = AutoCfgWiden(options[i], &widened);
      if (!widened) continue;
      if (deviceoption::IsNoneOption(option.c_str())) {
        fallback = i;
      } else if (MatchFinisherOption(optionModels, option.c_str(), count)) {
        fallback = i;
        matched = true;
      }
    }
    if (matched) {
      m_finisherMatches |= 1u << f;
    } else if (m_finisherMatches & (1u << f)) {
      continue;
    }
    SetCoreOption(feature, options[fallback].c_str());
    matchedAny = matchedAny || matched;
  }
  return matchedAny;
}

BOOL CUIPlugin::MatchFinisherOption(WCHAR (*optionModels)[256], LPCWSTR option, DWORD count) {
  if (!optionModels || !option || !option[0]) return FALSE;
  // Capped at the six model buffers.
  count = std::min<DWORD>(count, 6);
  std::vector<std::string> finishers;
  if (!EnumCoreOptions("QXInstallableFinisher", &finishers)) return FALSE;
  for (const std::string& narrow : finishers) {
    bool widened = false;
    std::u16string finisher = AutoCfgWiden(narrow, &widened);
    std::u16string token;
    if (!widened || finisher.find(option) == std::u16string::npos ||
        !deviceoption::ModelToken(finisher.c_str(), &token)) {
      continue;
    }
    // The finisher's model token is looked for only in the option models of the current device.
    if (AutoCfgAnyContains(optionModels, count, token)) return TRUE;
  }
  return FALSE;
}

// ---- Inputs and installable trays ----

void CUIPlugin::ReadInputModels(HANDLE hPrinter) {
  for (int n = 1; n <= 15; ++n) {
    WCHAR name[32];
    wnsprintfW(name, std::size(name), u"prtInputModel%d", n);
    AutoCfgReadText(m_featureModel, hPrinter, name, m_inputModels[n - 1]);
  }
}

DWORD CUIPlugin::MapTrayNames() {
  // Size records come first, then name records, each in the core driver's order.
  m_trayRecords.clear();
  std::vector<std::string> sizes, names;
  const bool haveSizes = EnumCoreOptions("QXInstallableTraySize", &sizes) != FALSE;
  const bool haveNames = EnumCoreOptions("QXInstallableTrayName", &names) != FALSE;
  if (!haveSizes && !haveNames) return 0;
  m_trayRecords.reserve(sizes.size() + names.size());
  for (const std::string& option : sizes) {
    InstallableTrayRecord record{};
    record.trayTypeCode = -1;
    std::vector<std::string> tokens = AutoCfgDashTokens(option);
    if (!tokens.empty()) lstrcpynA(record.name, tokens[0].c_str(), sizeof(record.name));
    // A size option reads as name-capacity-type. "T3-500-LOWER_CASSETTE" is installed when
    // m_inputCapacities[2] is 500.
    if (tokens.size() >= 3) {
      // Non-numeric text gives 0, which never equals an answered capacity.
      record.capacity = static_cast<DWORD>(std::strtoul(tokens[1].c_str(), nullptr, 10));
      lstrcpynA(record.trayType, tokens[2].c_str(), sizeof(record.trayType));
      record.trayTypeCode = AutoCfgTrayTypeCode(tokens[2]);
      const DWORD device = record.trayTypeCode > 0 ? m_inputCapacities[record.trayTypeCode - 1] : 0;
      record.installed = device != 0 && device == record.capacity ? 1 : 0;
    }
    m_trayRecords.push_back(record);
  }
  for (const std::string& option : names) {
    InstallableTrayRecord record{};
    record.trayTypeCode = -1;
    std::vector<std::string> tokens = AutoCfgDashTokens(option);
    if (!tokens.empty()) lstrcpynA(record.name, tokens[0].c_str(), sizeof(record.name));
    // A name option reads as name-model. It is installed when the model token appears in any PHD
    // or input model.
    if (tokens.size() >= 2) {
      lstrcpynA(record.modelToken, tokens[1].c_str(), sizeof(record.modelToken));
      bool widened = false;
      std::u16string token = AutoCfgWiden(tokens[1], &widened);
      record.installed =
          widened && (AutoCfgAnyContains(m_phdModels, 6, token) || AutoCfgAnyContains(m_inputModels, 15, token)) ? 1
                                                                                                                 : 0;
    }
    m_trayRecords.push_back(record);
  }
  return static_cast<DWORD>(m_trayRecords.size());
}

BOOL CUIPlugin::FindTrayRecord(LPCSTR name, DWORD count, DWORD* index) {
  if (!name || !index) return FALSE;
  // Capped at the records that exist.
  count = std::min<DWORD>(count, static_cast<DWORD>(m_trayRecords.size()));
  bool found = false;
  for (DWORD i = 0; i < count; ++i) {
    if (lstrcmpiA(m_trayRecords[i].name, name) != 0) continue;
    *index = i;
    found = true;
    // Several records may share a name. The first installed one is returned; otherwise the last
    // match is.
    if (m_trayRecords[i].installed) break;
  }
  return found;
}

void CUIPlugin::ApplyInstallableTrays() {
  const DWORD count = MapTrayNames();
  std::vector<std::string> features;
  if (!count || !EnumCoreOptions("QXInstallableTrayFeatureName", &features)) return;
  for (const std::string& feature : features) {
    DWORD index = 0;
    // A feature with its own record is set installed or not installed from that record alone.
    if (FindTrayRecord(feature.c_str(), count, &index)) {
      SetInstalledOption(feature.c_str(), m_trayRecords[index].installed != 0);
      continue;
    }
    std::vector<std::string> options;
    // On failed enumeration the list stays empty and the feature gets "NONE".
    EnumCoreOptions(feature.c_str(), &options);
    const std::string* chosen = nullptr;
    // The first option whose record is installed is chosen, otherwise "NONE".
    for (const std::string& option : options) {
      if (FindTrayRecord(option.c_str(), count, &index) && m_trayRecords[index].installed) {
        chosen = &option;
        break;
      }
    }
    SetCoreOption(feature.c_str(), chosen ? chosen->c_str() : "NONE");
  }
}

void CUIPlugin::ResetDeviceLists() {
  // Only each buffer's first unit is cleared, which AutoCfgAnyContains and the readers treat as
  // empty.
  for (auto& text : m_phdModels) text[0] = 0;
  for (auto& text : m_inputModels) text[0] = 0;
  for (auto& text : m_optionModels) text[0] = 0;
  for (DWORD& capacity : m_inputCapacities) capacity = 0;
  m_trayRecords.clear();
}

void CUIPlugin::FreeDeviceLists() {
  ResetDeviceLists();
  // Freeing differs from resetting only in giving back the record vector's capacity.
  m_trayRecords.shrink_to_fit();
}

// ---- The AutoConfiguration feature and the fallback roll values ----

void CUIPlugin::ApplyAutoConfigurationFeature() {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!p) return;
  WCHAR* option = nullptr;
  // The feature counts as on only when its option reads "On", in any case; the option buffer is
  // freed on every path.
  const bool on = m_featureModel.GetFeatureOption(p, u"AutoConfiguration", &option) == HR_OK && option &&
                  lstrcmpiW(option, u"On") == 0;
  LocalFree(option);
  if (!on) return;
  // The query uses the feature model's string module and falls back to m_statusModule when there
  // is none.
  CDeviceQuery query(&m_helperXml, m_featureModel.StringModule() ? m_featureModel.StringModule() : m_statusModule);
  query.m_param = p;
  query.m_hPrinter = p->hPrinter;
  if (p->pPrinterName) lstrcpynW(query.m_printerName, p->pPrinterName, 256);
  query.m_driverUi = m_driverUI;
  // A successful session updates the roll media; a failed one writes the fallback roll values.
  if (query.RunQuerySession(FALSE)) {
    query.UpdateRollMedia();
  } else {
    ApplyRollConfiguration();
  }
}

void CUIPlugin::ApplyRollConfiguration() {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!p || !p->hPrinter) return;
  WCHAR* rolls = nullptr;
  if (m_featureModel.GetFeatureOption(p, u"InstalledRolls", &rolls) != HR_OK || !rolls) {
    LocalFree(rolls);
    return;
  }
  // Any value other than "2Rolls" counts as three rolls.
  const int count = lstrcmpiW(rolls, u"2Rolls") == 0 ? 2 : 3;
  LocalFree(rolls);
  struct RollValue {
    LPCWSTR format;
    DWORD stringId;
  };
  // Four values per roll; Name and Type load the same string.
  static constexpr RollValue kRollValues[] = {
      {u"Roll%dName", 5091}, {u"Roll%dType", 5091}, {u"Roll%dWidth", 5090}, {u"Roll%dCustomWidth", 4920}};
  for (const RollValue& value : kRollValues) {
    WCHAR text[kAutoCfgTextUnits] = {};
    // A string that cannot be loaded, or loads empty, is written as "Unknown".
    if (!m_featureModel.LoadStringById(value.stringId, text) || !text[0]) lstrcpynW(text, u"Unknown", 256);
    // Bytes include the terminator: "Unknown" gives 16.
    const DWORD bytes = (static_cast<DWORD>(lstrlenW(text)) + 1) * 2;
    for (int roll = 1; roll <= count; ++roll) {
      WCHAR name[32];
      // For example, the Width row for roll 2 gives "Roll2Width".
      wnsprintfW(name, std::size(name), value.format, roll);
      // Each value goes both to the device store and to the printer's data, under the same name
      // and bytes.
      m_featureModel.WriteUserSetting(p->hPrinter, TRUE, kAutoCfgStore, name, reinterpret_cast<const BYTE*>(text),
                                      bytes, REG_SZ);
      SetPrinterDataW(p->hPrinter, name, REG_SZ, reinterpret_cast<LPBYTE>(text), bytes);
    }
  }
}
