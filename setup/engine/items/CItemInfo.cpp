// CItemInfo: loading an item, its language, commands, parameters, validity and printer data.
#include "CItemInfo.h"

#include <cstring>
#include <string>
#include <vector>

#include "AnsiText.h"
#include "CCollector.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "ItemGuard.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace {

// Upper bound for every text field the item keeps; Cut trims to it, so a longer profile value or
// expanded path loses its tail.
constexpr size_t kItemTextChars = 16383;  // item texts hold 16,383 characters
// Capacity passed to the parameter rewriters; a rewritten parameter string of this size or more is
// replaced by an empty one.
constexpr size_t kParams = 16384;

CString Cut(const CString& text) { return text.size() <= kItemTextChars ? text : CString(text.substr(0, kItemTextChars)); }

// Null and empty paths are rejected before the collector is asked, so a missing command or INF
// reads as not available.
bool FileExists(const char* path) { return path && *path && CCollector::IsFileExist(path); }

// A switch is its letters followed by anything but a further letter, so "/I" is not found in "/INF".
size_t FindSwitch(const std::string& upper, const char* sw) {
  // Example: in "/INF /I 2" the search for "/I" first hits offset 0, is followed by 'N' and is
  // skipped; the next hit at offset 5 is followed by a space and is returned. Callers pass
  // upper-cased text, so only 'A' to 'Z' counts as a further letter.
  size_t length = std::strlen(sw);
  for (size_t at = upper.find(sw); at != std::string::npos; at = upper.find(sw, at + 1)) {
    char next = at + length < upper.size() ? upper[at + length] : '\0';
    if (next < 'A' || next > 'Z') return at;
  }
  return std::string::npos;
}

// The local printers (level 2) as the spooler lists them.
std::vector<BYTE> LocalPrinters(DWORD& count) {
  // The first call only learns the byte size. The second fills a buffer that holds the
  // PRINTER_INFO_2W array together with the strings its members point to, so the buffer must
  // outlive every use of those pointers.
  DWORD needed = 0;
  count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  // On any failure count is forced to 0, so callers loop over nothing rather than over an empty
  // buffer.
  if (needed == 0 || !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) {
    count = 0;
    buffer.clear();
  }
  return buffer;
}

bool LocalPrinterUsesDriver(const CString& driver) {
  if (driver.IsEmpty()) return false;
  DWORD count = 0;
  std::vector<BYTE> buffer = LocalPrinters(count);
  // buffer stays alive to the end of the loop because each pDriverName points into it.
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    // The wide spooler name is converted to ANSI and compared ignoring case.
    if (printers[i].pDriverName && EqualNoCaseAnsi(platform::Utf16ToAnsi(printers[i].pDriverName), driver)) return true;
  }
  return false;
}

// Whether the spooler has a driver of that name installed (level 3, the machine's environment).
bool DriverInstalled(const CString& driver) {
  if (driver.IsEmpty()) return false;
  DWORD needed = 0, count = 0;
  // Null server and environment select the local machine's own driver environment; the sizing call
  // is expected to fail, so only needed is checked.
  EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrinterDriversW(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count)) return false;
  // Same layout as for printers: each DRIVER_INFO_3W name points into buffer.
  const auto* drivers = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (drivers[i].pName && EqualNoCaseAnsi(platform::Utf16ToAnsi(drivers[i].pName), driver)) return true;
  }
  return false;
}

}  // namespace

// Removes one switch and its argument from params, keeping whatever follows from the character
// before the next '/'. Example: removing "/I" from "/S /I 3 /Q" keeps "/S " and appends " /Q",
// giving "/S  /Q". With no later '/', as in "/S /I 3", the result is "/S ". An absent switch
// returns params unchanged.
CString WithoutSwitch(const CString& params, const char* sw) {
  // The search runs on an upper-cased copy so "/i" matches too, while the slices are taken from
  // the original text at the same offsets.
  std::string upper = ToUpperAnsi(params);
  size_t at = FindSwitch(upper, sw);
  if (at == std::string::npos) return params;
  CString kept = params.Left(static_cast<int>(at));
  size_t next = upper.find('/', at + 1);
  // Starting at next - 1 keeps the separator before the following switch.
  if (next != std::string::npos) kept += params.substr(next - 1);
  return kept;
}

CItemInfo::CItemInfo() {}

CItemInfo::~CItemInfo() {
  // The name is set at the start of GetItemInfo, so a default-constructed item that was never
  // loaded leaves no log line.
  if (!m_cstrName.IsEmpty()) GetLog().WriteLog("[%s] Item is being destoried!!", m_cstrName.c_str());
}

// Each key is tried first with the OS name appended (for OS "XP", "DISPLAY_NAME.XP") and then
// bare.
bool CItemInfo::GetData(const char* section, const char* key, CString& out, bool expand, const char* fallback) {
  return Caught("GPF in CItemInfo::GetData(1)", false, [&] {
    CInstallProfile& data = GetDataProfile();
    CString os = GetInstallInfo().GetOSName();
    CString value;
    auto read = [&](const char* k) {
      if (!os.IsEmpty() && data.GetString(section, (std::string(k) + "." + os).c_str(), value, expand)) return true;
      return data.GetString(section, k, value, expand);
    };
    bool found = read(key);
    // The fallback is tried when the key is absent or its value is empty. found stays true if the
    // primary key existed, even when the fallback is missing.
    if ((!found || value.IsEmpty()) && fallback) found = read(fallback) || found;
    // out changes only when a key was found, and always through Cut.
    if (found) out = Cut(value);
    return found;
  });
}

// Any value whose signed reading is above zero is true. 0, and values with the top bit set such as
// 0xFFFFFFFF, are false. flag is untouched when the key is absent.
bool CItemInfo::GetData(const char* section, const char* key, bool& flag) {
  return Caught("GPF in CItemInfo::GetData(2)", false, [&] {
    DWORD value = 0;
    if (!GetDataProfile().GetDword(section, key, &value)) return false;
    flag = static_cast<int>(value) > 0;
    return true;
  });
}

// The DWORD is read as signed, so 0xFFFFFFFF yields -1, the value SUCCESS_RET_VAL holds while
// unset.
bool CItemInfo::GetData(const char* section, const char* key, int& number) {
  return Caught("GPF in CItemInfo::GetData(3)", false, [&] {
    DWORD value = 0;
    if (!GetDataProfile().GetDword(section, key, &value)) return false;
    number = static_cast<int>(value);
    return true;
  });
}

// Order matters. First come the OS filter and basic fields, then the language that later
// expansions use, then the commands and the class. Printer data depends on the class. The validity
// check may replace commands and INF, and the texts and target INF are derived last from the
// results. False means the item is unsupported on this OS or has no usable command.
bool CItemInfo::Load(const char* section) {
  CLog& log = GetLog();
  log.WriteLog("%s", "");
  log.WriteLog("%s", "");
  log.WriteLog("%s", "");
  log.WriteLog("[%s] Component Loading ...", section);
  if (!GetItemInfo(section)) {
    log.WriteLog("[%s] Loading Default Item information ==> Fail!!", section);
    return false;
  }
  // Its result is not checked; without an ITEM_LANG mapping the installer language is kept.
  GetItemLan(section);
  GetItemCommand(section);
  // Without a configured class the class is read from the INF, because IsPrinter below decides on
  // it.
  if (m_cstrClass.IsEmpty() && !m_cstrInfFile.IsEmpty()) {
    char cls[260] = {};
    // GetRealData returns the item's shared expansion buffer, consumed here before any other
    // expansion.
    if (m_InfInfo.GetClass(GetRealData(m_cstrInfFile, false), cls, sizeof cls)) m_cstrClass = cls;
  }
  if (IsPrinter()) GetItemPrinter(section);
  if (!CheckItemCmd()) {
    log.WriteLog("%s", "");
    log.WriteLog("[%s] Item is not available!!!!", section);
    log.WriteLog("%s", "");
    log.WriteLog("%s", "");
    return false;
  }
  // Runs only for an item that proved usable; it fills the platform INFs and the share name.
  if (IsPrinter()) CheckPrinterInformation();
  ModifyDisplayNameAndDescription();
  // Derives m_cstrTargetInf from the final INF path, which CheckItemCmd may have replaced.
  ConvertToDestination(m_cstrInfFile, m_cstrTargetInf);
  ShowItemInfo();
  return true;
}

bool CItemInfo::GetItemInfo(const char* section) {
  return Caught(FormatAnsi("GPF in CItemInfo::GetItemInfo [%s]", section), false, [&] {
    // The name is set before the OS test, so even a rejected item carries it.
    m_cstrName = Cut(section);
    CInstallProfile& data = GetDataProfile();
    CString unsupported;
    // m_cstrUnsupportedOS is assigned only when the key exists.
    if (data.GetString(section, "UNSUPPORTED_OS", unsupported)) m_cstrUnsupportedOS = Cut(unsupported);
    CString os = GetInstallInfo().GetOSName();
    std::string_view list(m_cstrUnsupportedOS);
    // The list is comma separated; <= also visits the entry after the last comma, and empty
    // entries are skipped. Example: "XP, Vista" with OS name "vista" rejects the item on the
    // trimmed second entry.
    for (size_t pos = 0; pos <= list.size();) {
      size_t end = list.find(',', pos);
      if (end == std::string_view::npos) end = list.size();
      std::string_view entry = TrimChars(list.substr(pos, end - pos), " \t");
      if (!entry.empty() && !os.IsEmpty() && EqualNoCaseAnsi(entry, os)) {
        GetLog().WriteLog(" %s is not available in this OS(%s)", section, os.c_str());
        return false;
      }
      pos = end + 1;
    }
    GetData(section, "DISPLAY_NAME", m_cstrDisplayName, true);
    // All three descriptions fall back to DESCRIPTION.
    GetData(section, "INST_DESC", m_cstrInstDesc, true, "DESCRIPTION");
    GetData(section, "REMOVE_DESC", m_cstrRemoveDesc, true, "DESCRIPTION");
    GetData(section, "REPAIR_DESC", m_cstrRepairDesc, true, "DESCRIPTION");
    GetData(section, "TOOLTIP", m_cstrTooltip, true);
    GetData(section, "COMP_DIR", m_cstrCompDir, true);
    // Kept apart because CheckItemCmd may overwrite m_cstrCompDir with the folder it finds, while
    // CheckPrinterInformation searches the configured one.
    m_cstrConfigCompDir = m_cstrCompDir;
    // Read before DEFAULT_INST_TYPE because a "DEVCHK" type queries the device string.
    GetData(section, "DEVICE_STRING", m_cstrDeviceString, true);
    GetData(section, "COMP_COPY_FILE", m_bCopyAlways);
    GetData(section, "COMP_COPY_FILE_SELECTED", m_bCopySelected);
    CString type;
    GetData(section, "DEFAULT_INST_TYPE", type, true);
    // An absent type leaves the text empty, which maps to INST_NO.
    m_nInstallState = GetInstallType(type);
    GetData(section, "COMP_CLASS", m_cstrClass, true);
    return true;
  });
}

bool CItemInfo::GetItemLan(const char* section) {
  return Caught(FormatAnsi("GPF in CItemInfo::GetItemLan [%s]", section), false, [&] {
    GetData(section, "ITEM_LANG", m_cstrLangSection, true);
    return SetItemLang(GetLangInfo().m_wLangID);
  });
}

bool CItemInfo::SetItemLang(WORD langId) {
  return Caught(FormatAnsi("GPF in CItemInfo::SetItemLang[%d]", langId), false, [&] {
    m_wLangID = langId;
    if (!m_cstrLangSection.IsEmpty()) {
      WORD system = GetLangInfo().m_wSysLangID;
      // The candidates are tried in order: the requested ID, its primary language (low 10 bits),
      // the system ID, then the system's primary language. Example: 0x0412 is looked up as
      // "0X0412", then "0X0012". The first key found in the ITEM_LANG section supplies the item's
      // language; if none is found, langId is kept.
      for (WORD candidate : {langId, static_cast<WORD>(langId & 0x3FF), system, static_cast<WORD>(system & 0x3FF)}) {
        DWORD mapped = 0;
        if (GetDataProfile().GetDword(m_cstrLangSection, FormatAnsi("0X%04X", candidate).c_str(), &mapped)) {
          m_wLangID = static_cast<WORD>(mapped);
          break;
        }
      }
    }
    // Abbreviation and folder follow the final ID, so GetRealData expands with the mapped
    // language.
    GetLangInfo().GetLangValue(m_wLangID, m_cstrLangAbbr, "LANGUAGE_ABBR");
    GetLangInfo().GetLangValue(m_wLangID, m_cstrLangDir, "LANGUAGE_DIR");
    return true;
  });
}

bool CItemInfo::GetItemCommand(const char* section) {
  return Caught(FormatAnsi("GPF in CItemInfo::GetItemCommand [%s]", section), false, [&] {
    // Commands are read unexpanded; GetRealData expands them each time they are used.
    GetData(section, "INST_CMD", m_cstrInstCmd, false);
    GetData(section, "UNINST_CMD", m_cstrUninstCmd, false);
    GetData(section, "REINST_CMD", m_cstrReinstCmd, false);
    GetData(section, "INF_FILE", m_cstrInfFile, false);
    GetData(section, "UNINST_KEY", m_cstrUninstKey, true);
    GetData(section, "REINST_KEY", m_cstrReinstKey, true);
    GetData(section, "SUCCESS_RET_VAL", m_nSuccessRet);
    return GetParameters(section);
  });
}

bool CItemInfo::GetParameters(const char* section) {
  return Caught(FormatAnsi("GPF in CItemInfo::GetParameters[%s]", section), false, [&] {
    std::vector<CString> lines;
    // Parameters are taken from raw key=value lines rather than GetData. OS-specific variants such
    // as "INST_PARAM.XP" do not match, and repeated keys are allowed.
    if (!GetDataProfile().GetAllKey(section, lines, false)) return false;
    CString* fields[] = {&m_cstrInstParam, &m_cstrUninstParam, &m_cstrReinstParam};
    const char* keys[] = {"INST_PARAM", "UNINST_PARAM", "REINST_PARAM"};
    // Fields are cleared first so a repeated call does not append twice.
    for (CString* f : fields) f->clear();
    for (const CString& line : lines) {
      size_t eq = line.find('=');
      // Lines under 12 characters cannot hold one of these keys with a value and are skipped.
      if (eq == std::string::npos || line.size() < 12) continue;
      std::string value(TrimChars(std::string_view(line).substr(eq + 1), " \t"));
      if (value.empty()) continue;
      std::string key = ToUpperAnsi(TrimChars(std::string_view(line).substr(0, eq), " \t"));
      for (int i = 0; i < 3; ++i) {
        // Repeated keys are joined with spaces: "INST_PARAM=/S" and "INST_PARAM=/Q" give "/S /Q".
        // A value that would bring the field to the text limit is dropped.
        if (key == keys[i] && fields[i]->size() + value.size() < kItemTextChars) *fields[i] += value + " ";
      }
    }
    // Removes the separator left by the last append.
    for (CString* f : fields) f->TrimRight(" ");
    return true;
  });
}

bool CItemInfo::GetItemPrinter(const char* section) {
  return Caught(FormatAnsi("GPF in CItemInfo::GetItemPrinter [%s]", section), false, [&] {
    GetData(section, "PRINTER_NAME", m_cstrPrinterName, true);
    GetData(section, "DRIVER_NAME", m_cstrDriverName, true);
    GetData(section, "SHARE_NAME", m_cstrShareName, true);
    struct {
      const char* key;
      CString* field;
    } infs[] = {{"INF_9X", &m_cstrInf9x}, {"INF_NT", &m_cstrInfNT}, {"INF_32", &m_cstrInf32}, {"INF_64", &m_cstrInf64}};
    for (auto& inf : infs) {
      GetData(section, inf.key, *inf.field, true);
      // A configured INF that does not exist is cleared; CheckPrinterInformation may later fill it
      // from the component folder.
      if (!inf.field->IsEmpty() && !FileExists(*inf.field)) inf.field->clear();
    }
    GetData(section, "DEFAULT_PRINTER", m_bDefault);
    GetData(section, "SHARE_PRINTER", m_bShare);
    // With 0, GetItemInfoFromInf takes the INF's own index; with -1, the printer parameters name
    // the driver instead of an index.
    GetData(section, "INDEX", m_nDriverIndex);
    return true;
  });
}

int CItemInfo::GetInstallType(const char* word) {
  return Caught(FormatAnsi("GPF in CItemInfo::GetInstallType[%s]", word ? word : ""), 0, [&] {
    // Matching ignores case; any unknown word, the empty one included, maps to INST_NO.
    std::string w = ToUpperAnsi(word ? word : "");
    if (w == "NO") return INST_NO;
    if (w == "ALL") return INST_ALL;
    if (w == "GRAYCHK") return INST_GRAYCHK;
    if (w == "CHK") return INST_CHK;
    if (w == "UNCHK") return INST_UNCHK;
    // The device is asked whether it is this model. The IP address is used when set, otherwise a
    // network port, otherwise a port located from the program's manufacturer, model and VID/PID.
    if (w == "DEVCHK") {
      if (m_cstrDeviceString.IsEmpty()) return INST_UNCHK;
      CInstallInfo& info = GetInstallInfo();
      CExtDll& helpers = GetExtDll();
      int answer = DEVICE_NO_ANSWER;
      if (!info.m_cstrIP.IsEmpty()) {
        answer = helpers.CheckDeviceModel(info.m_cstrIP, m_cstrDeviceString, true);
      } else if (!info.m_cstrPort.IsEmpty() && info.m_bNetworkPort) {
        answer = helpers.CheckDeviceModel(info.m_cstrPort, m_cstrDeviceString, false);
      } else {
        CProgramInfo& program = GetProgramInfo();
        char port[MAX_PATH + 1] = {};
        int count = 0;
        helpers.GetDevicePort(program.m_cstrMFG, program.m_cstrMDL, program.m_cstrVIDPID, port, &count);
        // Terminates the buffer even if the helper filled it to the end.
        port[MAX_PATH] = '\0';
        // Without a located port the answer stays DEVICE_NO_ANSWER, giving INST_UNCHK.
        if (count != 0) answer = helpers.CheckDeviceModel(port, m_cstrDeviceString, false);
      }
      // A match checks the item, a different model excludes it, and no answer leaves it unchecked.
      if (answer == DEVICE_MATCHES) return INST_CHK;
      if (answer == DEVICE_OTHER_MODEL) return INST_NO;
      return INST_UNCHK;
    }
    return INST_NO;
  });
}

int CItemInfo::GetItemState(bool keep) {
  return Caught("GPF in CItemInfo::GetItemState", m_nInstallState, [&] {
    if (keep) return m_nInstallState;
    char type[4097] = {};
    // A nonzero result means Install_Type was not read; the cached state is returned unchanged.
    if (CRegistry::GetValue(GetInstallingKeyPath(), "Install_Type", type) != 0) return m_nInstallState;
    CString word;
    // The Install_Type value names a key of the item's own section. For "TYPICAL", key TYPICAL is
    // read, then DEFAULT_INST_TYPE; with neither, the word is empty and the state becomes INST_NO.
    if (!GetDataProfile().GetString(m_cstrName, type, word) &&
        !GetDataProfile().GetString(m_cstrName, "DEFAULT_INST_TYPE", word)) {
      word.clear();
    }
    // The new state is cached for later calls with keep.
    m_nInstallState = GetInstallType(word);
    return m_nInstallState;
  });
}

const CString& CItemInfo::GetRealData(const char* text, bool withInf) {
  // Each call overwrites m_cstrExpand, so callers copy the result before expanding another text.
  m_cstrExpand = Caught(FormatAnsi("GPF in CItemInfo::GetRealData(%s)", text ? text : ""), CString(), [&] {
    CString out = GetInstallEnv().ConvertVariable(text, m_wLangID, m_cstrLangAbbr, m_cstrLangDir);
    if (withInf) {
      CString inf = GetInstallEnv().ConvertVariable(m_cstrInfFile, m_wLangID, m_cstrLangAbbr, m_cstrLangDir);
      CString target = GetInstallEnv().ConvertVariable(m_cstrTargetInf, m_wLangID, m_cstrLangAbbr, m_cstrLangDir);
      // $INF$ and $SRC_INF$ both become the source INF, and $DEST_INF$ the target INF built by
      // ConvertToDestination.
      out.Replace("$INF$", inf);
      out.Replace("$SRC_INF$", inf);
      out.Replace("$DEST_INF$", target);
    }
    return Cut(out);
  });
  return m_cstrExpand;
}

bool CItemInfo::CheckCommand(int type, bool allowInf) {
  return Caught("GPF in CItemInfo::CheckCommand", false, [&] {
    // type 0 is install, 1 uninstall, any other value reinstall.
    const CString& raw = type == 0 ? m_cstrInstCmd : type == 1 ? m_cstrUninstCmd : m_cstrReinstCmd;
    CString command = GetRealData(raw, false);
    if (FileExists(command)) {
      // An existing command with no configured success value sets it to 0.
      if (m_nSuccessRet == -1) m_nSuccessRet = 0;
      return true;
    }
    GetLog().WriteLog("[%s](%d)  Command is not available", command.c_str(), type);
    // Without a usable command the item's INF must exist. With allowInf, commands are then derived
    // from the INF's class through GetItemInfoFromInf.
    CString inf = GetRealData(m_cstrInfFile, false);
    if (!FileExists(inf)) {
      GetLog().WriteLog("[%s] Inf is not available", inf.c_str());
      return false;
    }
    // Only the install check passes allowInf, so uninstall and repair checks never re-derive
    // commands.
    if (!allowInf) return false;
    if (GetItemInfoFromInf()) return true;
    GetLog().WriteLog("[%s] Inf has wrong data", inf.c_str());
    return false;
  });
}

bool CItemInfo::CheckItemCmd() {
  return Caught("GPF in CItemInfo::CheckItemCmd", false, [&] {
    // All three flags are reset so a repeated call reflects only this check.
    m_bInstValid = m_bUninstValid = m_bReinstValid = false;
    if (CheckCommand(0, true)) {
      m_bInstValid = true;
    } else if (!m_cstrCompDir.IsEmpty()) {
      CLog& log = GetLog();
      CString langDir = GetLangInfo().m_cstrLangDir, os = GetInstallInfo().GetOSName();
      log.WriteLog("%s", "");
      log.WriteLog("Find Target (Dir[%s],Class[%s],Lang[%s],OS[%s]", m_cstrCompDir.c_str(), m_cstrClass.c_str(),
                   langDir.c_str(), os.c_str());
      TARGET_INFO target{};
      // The kind is set to 1 before the search, and the collector reports the kind it found in the
      // same field.
      target.nTargetKind = 1;
      CCollector collector;
      if (!collector.FindTarget(m_cstrCompDir, m_cstrClass, langDir, os, &target)) {
        log.WriteLog(" <== No target was found!!! ==> ");
      } else {
        m_bInstValid = true;
        // The component folder becomes the folder where the target was found.
        m_cstrCompDir = target.szTargetDir;
        bool ok = false;
        // Kind 3 is a printer INF, whose driver name also becomes the printer name. Kinds 4 and 5
        // are other INFs and kind 6 is a program. Any other kind leaves install invalid.
        if (target.nTargetKind == 3) {
          m_cstrInfFile = target.szTarget;
          m_cstrDriverName = m_cstrPrinterName = target.szDriverName;
          ok = GetItemInfoFromInf();
        } else if (target.nTargetKind == 4 || target.nTargetKind == 5) {
          m_cstrInfFile = target.szTarget;
          ok = GetItemInfoFromInf();
        } else if (target.nTargetKind == 6) {
          SetProgramCommand(target.szTarget);
          ok = true;
        } else {
          m_bInstValid = false;
        }
        if (ok) {
          log.WriteLog("%s", "");
          log.WriteLog("<==Target Found!!!!==>");
          log.WriteLog("Target Name : [%s]", m_cstrDriverName.c_str());
          log.WriteLog("Target Dir  : [%s]", m_cstrCompDir.c_str());
          log.WriteLog("Target      : [%s]", m_cstrInfFile.c_str());
        }
      }
    }
    // For a printer this asks whether the spooler has the driver, not whether a local printer uses
    // it.
    CheckInstallation(false);
    if (m_bInstalled) {
      char value[4097] = {};
      // Uninstall and repair are offered only for an installed item. Uninstall needs a non-empty
      // uninstall registry value or an existing uninstall command; repair needs its command.
      m_bUninstValid = (!m_cstrUninstKey.IsEmpty() &&
                        CRegistry::GetValue(GetRegRootInfo().GetUninstallInfoKey(), m_cstrUninstKey, value) == 0 &&
                        value[0]) ||
                       CheckCommand(1, false);
      m_bReinstValid = CheckCommand(2, false);
    }
    // The item is usable if any of the three actions is.
    return m_bInstValid || m_bUninstValid || m_bReinstValid;
  });
}

bool CItemInfo::CheckInstallation(bool printerTest) {
  m_bInstalled = Caught("GPF in CItemInfo::CheckInstallation", false, [&] {
    // For printers, printerTest asks whether a local printer uses the driver; otherwise whether
    // the spooler has it installed.
    if (IsPrinter()) return printerTest ? LocalPrinterUsesDriver(m_cstrDriverName) : DriverInstalled(m_cstrDriverName);
    if (!m_cstrUninstKey.IsEmpty()) {
      HKEY key = nullptr;
      // With an uninstall key, the item counts as installed when a value of that name exists under
      // the uninstall information key in HKEY_LOCAL_MACHINE; the all-null query only tests
      // existence.
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, GetRegRootInfo().GetUninstallInfoKey(), 0, KEY_READ, &key) != 0) return false;
      bool present = RegQueryValueExA(key, m_cstrUninstKey, nullptr, nullptr, nullptr, nullptr) == 0;
      RegCloseKey(key);
      return present;
    }
    // Otherwise the item's record Installed\Items\<name> must hold InstallNow equal to 2.
    DWORD now = 0;
    return CRegistry::GetValue((GetInstalledKeyPath() + "\\Items\\" + m_cstrName).c_str(), "InstallNow", &now) == 0 &&
           now == 2;
  });
  return m_bInstalled;
}

bool CItemInfo::GetItemInfoFromInf() {
  return Caught("GPF in CItemInfo::GetItemInfoFromInf", false, [&] {
    CString inf = GetRealData(m_cstrInfFile, false);
    if (inf.IsEmpty()) {
      GetLog().WriteLog("Invalid Inf File Name [%s]", m_cstrDisplayName.c_str());
      return false;
    }
    // Cleared first so data from an earlier INF cannot remain.
    m_InfInfo.Clear();
    // The configured index and driver name steer the INF lookup; a null name is passed when none
    // is configured.
    if (m_InfInfo.Init(inf, m_nDriverIndex, m_cstrDriverName.IsEmpty() ? nullptr : m_cstrDriverName.c_str())) {
      // Only values not configured are filled from the INF, so profile settings win.
      if (m_nDriverIndex == 0) m_nDriverIndex = m_InfInfo.m_nDriverIndex;
      if (m_cstrDriverName.IsEmpty()) m_cstrDriverName = m_InfInfo.m_szDriverName;
      if (m_cstrPrinterName.IsEmpty()) m_cstrPrinterName = m_InfInfo.m_szDriverName;
      if (m_cstrDeviceDisplayName.IsEmpty()) m_cstrDeviceDisplayName = m_InfInfo.m_szDriverName;
      m_bUniDrv = m_InfInfo.m_bUniDrv;
    }
    // The class is replaced by the INF's class, which then selects the installer.
    m_cstrClass = m_InfInfo.m_szClass;
    return GetCommandFromItemType(m_cstrClass);
  });
}

bool CItemInfo::GetCommandFromItemType(const char* cls) {
  return Caught(FormatAnsi("GPF in CItemInfo::GetCommandFromItemType(%s)", cls ? cls : ""), false, [&] {
    std::vector<CString> sections;
    // Each ITEM_TYPE_INFO line names a type section by the text left of '='; the first section
    // whose CLASS equals cls, ignoring case, is used.
    if (!GetDataProfile().GetAllKey("ITEM_TYPE_INFO", sections)) {
      GetLog().WriteLog("Invalid ITEM_TYPE_INFO !!!");
      return false;
    }
    CString found;
    for (const CString& line : sections) {
      CString name(std::string(TrimChars(std::string_view(line).substr(0, line.find('=')), " \t")));
      CString itemClass;
      if (GetDataProfile().GetString(name, "CLASS", itemClass) && EqualNoCaseAnsi(itemClass, cls ? cls : "")) {
        found = name;
        break;
      }
    }
    CString installer;
    if (!found.IsEmpty()) GetData(found, "INSTALLER", installer, false);
    // The type's INSTALLER must exist after expansion; otherwise no commands change.
    if (found.IsEmpty() || !FileExists(GetRealData(installer, false))) {
      GetLog().WriteLog("there is no matched inf installer section [%s]", cls ? cls : "");
      return false;
    }
    // One installer serves install, uninstall and repair, stored unexpanded.
    m_cstrInstCmd = m_cstrUninstCmd = m_cstrReinstCmd = installer;
    GetData(found, "INST_PARAM", m_cstrInstParam, false);
    GetData(found, "UNINST_PARAM", m_cstrUninstParam, false);
    GetData(found, "REINST_PARAM", m_cstrReinstParam, false);
    // A success value the item already set takes precedence.
    if (m_nSuccessRet == -1) GetData(found, "SUCCESS_RET_VAL", m_nSuccessRet);
    if (IsPrinter()) {
      // Printer parameters get the driver switch: /O with the quoted name when the index is -1,
      // else /I with the index.
      ModifyPrinterParameters(m_cstrInstParam, kParams, m_nDriverIndex, m_cstrDriverName);
      ModifyPrinterParameters(m_cstrUninstParam, kParams, m_nDriverIndex, m_cstrDriverName);
      ModifyPrinterParameters(m_cstrReinstParam, kParams, m_nDriverIndex, m_cstrDriverName);
    } else if (EqualNoCaseAnsi(m_cstrClass, "Image")) {
      // Image-class uninstall parameters name the device through /U.
      ModifyScanUninstParam(m_cstrUninstParam, kParams, m_cstrDeviceDisplayName);
    }
    // Records that the commands came from a type section rather than the item.
    m_bCmdFromType = true;
    return true;
  });
}

void CItemInfo::SetProgramCommand(const char* program) {
  m_cstrInstCmd = m_cstrUninstCmd = m_cstrReinstCmd = Cut(program ? program : "");
  if (m_nSuccessRet == -1) m_nSuccessRet = 0;
}

bool CItemInfo::ModifyPrinterParameters(CString& params, size_t capacity, int driverIndex, const char* driverName) {
  return Caught(FormatAnsi("GPF in CItemInfo::ModifyPrinterParameters(%s)", params.c_str()), false, [&] {
    CString result;
    // By-name mode: the name is trimmed of spaces, tabs and quotes, and an empty name leaves
    // params unchanged. Example: index 3 on "/S /I 1" gives "/S " plus " /I 3", that is "/S  /I
    // 3".
    if (driverIndex == -1) {
      std::string name(TrimChars(driverName ? driverName : "", " \t\""));
      if (name.empty()) return true;
      result = WithoutSwitch(params, "/O") + FormatAnsi(" /O \"%s\"", name.c_str());
    } else {
      result = WithoutSwitch(params, "/I") + FormatAnsi(" /I %d", driverIndex);
    }
    // A result at or above capacity empties params; true is still returned.
    params = result.size() < capacity ? result : CString();
    return true;
  });
}

bool CItemInfo::ModifyScanUninstParam(CString& params, size_t capacity, const char* name) {
  return Caught(FormatAnsi("GPF in CItemInfo::ModifyScanUninstParam(%s)", params.c_str()), false, [&] {
    // Empty params or name leave params unchanged and return false. Example: "/X" with name "Scan
    // A" becomes /X /U "Scan A".
    if (params.IsEmpty() || !name || !*name) return false;
    CString result = WithoutSwitch(params, "/U") + FormatAnsi(" /U \"%s\"", name);
    params = result.size() < capacity ? result : CString();
    return true;
  });
}

// Maps an OS_DEFINE key to its OS name. Returns false when the key is missing or that name appears
// in SYSTEM_REQUIREMENT's UNSUPPORTED_OS list, compared trimmed and ignoring case.
bool CItemInfo::GetOSString(const char* key, CString& osName) {
  return Caught("GPF in CItemInfo::GetOSString", false, [&] {
    if (!GetDataProfile().GetString("OS_DEFINE", key, osName)) return false;
    CString unsupported;
    if (GetDataProfile().GetString("SYSTEM_REQUIREMENT", "UNSUPPORTED_OS", unsupported)) {
      std::string_view list(unsupported);
      for (size_t pos = 0; pos <= list.size();) {
        size_t end = list.find(',', pos);
        if (end == std::string_view::npos) end = list.size();
        if (EqualNoCaseAnsi(TrimChars(list.substr(pos, end - pos), " \t"), osName)) return false;
        pos = end + 1;
      }
    }
    return true;
  });
}

bool CItemInfo::CheckPrinterInformation() {
  return Caught("GPF in CItemInfo::CheckPrinterInformation", false, [&] {
    // Each entry pairs an OS_DEFINE key with the OS family, the 64-bit flag and the platform INF
    // field it fills.
    struct Platform {
      const char* key;
      int family;
      bool is64;
      CString* field;
    } platforms[] = {{"0X0001040A", OS_FAMILY_98, false, &m_cstrInf9x},
                     {"0X00020400", OS_FAMILY_NT4, false, &m_cstrInfNT},
                     {"0X00020600", OS_FAMILY_VISTA, false, &m_cstrInf32},
                     {"0X00020600.64", OS_FAMILY_VISTA, true, &m_cstrInf64}};
    CCollector collector;
    for (Platform& p : platforms) {
      CString os;
      // Platforms that are undefined or unsupported are skipped and keep their field.
      if (!GetOSString(p.key, os)) continue;
      TARGET_INFO target{};
      target.nTargetKind = 1;
      // The configured component folder is searched, not the one CheckItemCmd may have chosen;
      // only a printer INF result (kind 3) replaces the field.
      if (collector.FindTarget(m_cstrConfigCompDir, m_cstrClass, GetLangInfo().m_cstrLangDir, os, &target, p.family,
                               p.is64) &&
          target.nTargetKind == 3) {
        *p.field = target.szTarget;
      }
    }
    SetSharName();
    return true;
  });
}

void CItemInfo::SetSharName() {
  Caught("GPF in CItemInfo::SetSharName", false, [&] {
    // A configured share name is kept.
    if (!m_cstrShareName.IsEmpty()) return true;
    std::string name = ToUpperAnsi(m_cstrDriverName);
    // The PCL 6 and PS markers are detected on the full name before any words are removed.
    bool pcl6 = name.find(" PCL 6") != std::string::npos;
    bool ps = !pcl6 && name.find(" PS") != std::string::npos;
    std::string mfg = ToUpperAnsi(GetProgramInfo().GetMFG());
    // Example: driver "ABC M-40 Series PS" with manufacturer "ABC" is upper-cased and loses "ABC",
    // "SERIES", spaces and hyphens, giving "M40PS". As a PS driver it then loses its leading
    // letters, leaving "40PS".
    if (!mfg.empty()) ReplaceAll(name, mfg, "");
    ReplaceAll(name, "SERIES", "");
    ReplaceAll(name, " ", "");
    ReplaceAll(name, "-", "");
    ReplaceAll(name, "BRAVIK", "B");
    ReplaceAll(name, "KALDERIN", "KD");
    if (pcl6 || ps) {
      size_t n = 0;
      while (n < name.size() && ((name[n] >= 'A' && name[n] <= 'Z') || (name[n] >= 'a' && name[n] <= 'z') || name[n] == '_'))
        ++n;
      name.erase(0, n);
    }
    // The derived name is cut to 259 characters.
    if (name.size() > 259) name.resize(259);
    m_cstrShareName = name;
    return true;
  });
}

void CItemInfo::ModifyDisplayNameAndDescription() {
  Caught("GPF in CItemInfo::ModifyDisplayNameAndDescription", false, [&] {
    for (CString* text : {&m_cstrDisplayName, &m_cstrInstDesc, &m_cstrRemoveDesc, &m_cstrRepairDesc}) {
      // Only the first %...% token is located, and every occurrence of it is replaced by the
      // device display name; any "%s" is replaced afterwards. Example: "Install %MODEL%" with
      // display name "X 1" becomes "Install X 1".
      size_t open = text->find('%');
      if (open != std::string::npos) {
        size_t close = text->find('%', open + 1);
        if (close != std::string::npos) {
          std::string token = text->substr(open, close - open + 1);
          text->Replace(token, m_cstrDeviceDisplayName);
        }
      }
      text->Replace("%s", m_cstrDeviceDisplayName);
      *text = Cut(*text);
    }
    return true;
  });
}

void CItemInfo::ConvertToDestination(const CString& source, CString& out) {
  Caught("GPF in CItemInfo::ConvertToDestination", false, [&] {
    CString text = source;
    // Example: "$SRC_DIR$\drv.inf" becomes "$DEST_INST_DIR$\drv.inf". A literal program folder
    // anywhere in the text is swapped for the destination install folder the same way.
    text.Replace("$SRC_DIR$", "$DEST_INST_DIR$");
    CString program = GetInstallInfo().GetProgramDir();
    if (!program.IsEmpty()) text.Replace(program, GetInstallInfo().GetDestInstDir());
    out = Cut(text);
    return true;
  });
}

// The class may come from the profile, from the INF read in Load, or from GetItemInfoFromInf, so
// the answer can change during Load.
bool CItemInfo::IsPrinter() const { return EqualNoCaseAnsi(m_cstrClass, "Printer"); }

// Printer-only fields are logged only for printer items.
void CItemInfo::ShowItemInfo() {
  Caught("GPF in CItemInfo::ShowItemInfo", false, [&] {
    CLog& log = GetLog();
    log.WriteLog("======= [%s] Item Information =========", m_cstrName.c_str());
    log.WriteLog("Display Name = [%s]", m_cstrDisplayName.c_str());
    log.WriteLog("Class = [%s]", m_cstrClass.c_str());
    log.WriteLog("Install State = [%d]", m_nInstallState);
    log.WriteLog("Component Dir = [%s]", m_cstrCompDir.c_str());
    log.WriteLog("Install Command = [%s]", m_cstrInstCmd.c_str());
    log.WriteLog("Install Parameters = [%s]", m_cstrInstParam.c_str());
    log.WriteLog("Uninstall Command = [%s]", m_cstrUninstCmd.c_str());
    log.WriteLog("Uninstall Parameters = [%s]", m_cstrUninstParam.c_str());
    log.WriteLog("Reinstall Command = [%s]", m_cstrReinstCmd.c_str());
    log.WriteLog("Reinstall Parameters = [%s]", m_cstrReinstParam.c_str());
    log.WriteLog("Inf File = [%s]", m_cstrInfFile.c_str());
    log.WriteLog("Target Inf = [%s]", m_cstrTargetInf.c_str());
    log.WriteLog("Success Return = [%d]", m_nSuccessRet);
    log.WriteLog("LangID = [0X%04X]", m_wLangID);
    log.WriteLog("Installed = [%d], Install/Uninstall/Reinstall valid = [%d/%d/%d]", m_bInstalled, m_bInstValid,
                 m_bUninstValid, m_bReinstValid);
    if (IsPrinter()) {
      log.WriteLog("Printer Name = [%s]", m_cstrPrinterName.c_str());
      log.WriteLog("Driver Name = [%s]", m_cstrDriverName.c_str());
      log.WriteLog("Driver Index = [%d]", m_nDriverIndex);
      log.WriteLog("Share Name = [%s]", m_cstrShareName.c_str());
      log.WriteLog("Unidrv = [%d]", m_bUniDrv);
    }
    return true;
  });
}
