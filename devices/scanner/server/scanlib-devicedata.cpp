// The device's key among the imaging devices: connection values read at the first open, capability
// values written after the first capability inquiry, and the per-user settings key.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "GetNetworkPortID.h"
#include "ScannerErrors.h"
#include "platform/Registry.h"
#include "platform/SetupApi.h"
#include "scanlib.h"

namespace {

// The imaging device class key, or null with the last error set.
HKEY OpenClassKey() {
  // SetupDiOpenClassRegKey reports failure as INVALID_HANDLE_VALUE, not null, so it is turned into
  // null here and callers need only one test.
  HKEY key = SetupDiOpenClassRegKey(&GUID_DEVCLASS_IMAGE, KEY_READ);
  return key == static_cast<HKEY>(INVALID_HANDLE_VALUE) ? nullptr : key;
}

// Compares two strings ignoring ASCII letter case; other bytes must match exactly, and both must
// end at the same point, so "ab" and "abc" differ.
bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = (*a >= 'a' && *a <= 'z') ? char(*a - 32) : *a;
    char y = (*b >= 'a' && *b <= 'z') ? char(*b - 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

}  // namespace

// Reads a raw value of at most size bytes from key\subkey; the value is not NUL-terminated or
// checked for type, and it fails when the subkey or value is missing or the value is larger than
// size.
BOOL ReadRegValue(HKEY key, const char* subkey, const char* name, void* buffer, DWORD size) {
  HKEY sub = nullptr;
  if (RegOpenKeyA(key, subkey, &sub) != ERROR_SUCCESS) return FALSE;
  DWORD bytes = size;
  LSTATUS status = RegQueryValueExA(sub, name, nullptr, nullptr, static_cast<BYTE*>(buffer), &bytes);
  // Only a handle distinct from key is closed, so the caller's class key stays open.
  if (sub != key) RegCloseKey(sub);
  return status == ERROR_SUCCESS;
}

// Like ReadRegValue, but the result is always NUL-terminated inside buffer; a zero size is refused
// because there is no room even for the NUL.
BOOL ReadRegString(HKEY key, const char* subkey, const char* name, char* buffer, DWORD size) {
  if (size == 0) return FALSE;
  HKEY sub = nullptr;
  if (RegOpenKeyA(key, subkey, &sub) != ERROR_SUCCESS) return FALSE;
  DWORD bytes = size;
  LSTATUS status = RegQueryValueExA(sub, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes);
  if (sub != key) RegCloseKey(sub);
  if (status != ERROR_SUCCESS) return FALSE;
  // Stored strings need not end in NUL: the text ends within the buffer.
  if (bytes >= size) bytes = size - 1;
  buffer[bytes] = 0;
  return TRUE;
}

// Scans every subkey of the imaging class key for the one whose device name equals devName. It
// stops at the first match and leaves m_szDeviceIndex, the four DWORD switches and ioName set from
// it. It returns 0 when nothing matches, the class key cannot be opened, DriverDesc is missing or
// a network device has no PortNumber. Otherwise it returns 1, or the status of the network port
// check. ioName is not touched when no device matches.
int scanlib::GetDIScannerDeviceSettings(const char* devName, char* ioName, size_t ioNameSize) {
  m_pTraceLog->Trace(0x40, "GetDIScannerDeviceSettings -  CreateFileName %s", devName ? devName : "");
  // An empty name matches no device.
  if (!devName || !devName[0]) return 0;
  HKEY classKey = OpenClassKey();
  if (!classKey) {
    DWORD error = GetLastError();
    m_pTraceLog->Trace(0x40, "GetDIScannerDeviceSettings -  SetupDiOpenClassRegKey  KEY_READ problem %ld 0x%X",
                       long(error), unsigned(error));
    return 0;
  }
  int result = 0;
  char name[261];
  // Index keys are enumerated in order until RegEnumKeyA fails. A key name longer than the buffer
  // also ends the scan.
  for (DWORD index = 0; RegEnumKeyA(classKey, index, name, sizeof name) == ERROR_SUCCESS; ++index) {
    char dataPath[600];
    std::snprintf(dataPath, sizeof dataPath, "%s\\%s", name, "DeviceData");
    DWORD ioType = 0;
    // A missing ArdelIOType counts as not a network device, so the name is then taken from
    // CreateFileName directly under the index key.
    bool typed = ReadRegValue(classKey, dataPath, "ArdelIOType", &ioType, sizeof ioType);
    char compare[260] = {};
    if (typed && ioType == DEVIO_NETWORK)
      ReadRegString(classKey, dataPath, "NetworkDeviceID", compare, sizeof compare);
    else
      ReadRegString(classKey, name, "CreateFileName", compare, sizeof compare);
    // The whole name must match (letters without case): a prefix is another device.
    if (!EqualNoCase(compare, devName)) {
      m_pTraceLog->Trace(0x40, "Not a Match  idx %d  Reg CreateFileName  %s  desired device is %s", index, compare,
                         devName);
      continue;
    }
    // The index is the key name's first four characters.
    std::memset(m_szDeviceIndex, 0, sizeof m_szDeviceIndex);
    // Example: key name "0003" gives "0003", and a shorter name is kept whole and zero-filled.
    // StoreArdelCaps relies on this value, so this method must run first.
    std::memcpy(m_szDeviceIndex, name, std::min<size_t>(std::strlen(name), 4));
    char description[260] = {};
    // Only the DriverDesc read decides the 1/0 result here. The CLSID and model reads below only
    // trace.
    result = ReadRegString(classKey, name, "DriverDesc", description, sizeof description) ? 1 : 0;
    m_pTraceLog->Trace(0x40, "Found: Index %d  Reg Port  %s  CreateFileName %s Friendlyname %s", index, name, compare,
                       description);
    m_pTraceLog->Trace(0x40, "DeviceDataPath %s", dataPath);
    char text[260] = {};
    if (ReadRegString(classKey, dataPath, "ArdelCLSID", text, sizeof text))
      m_pTraceLog->Trace(0x40, " CLSID of Ardel driver is %s", text);
    else
      m_pTraceLog->Trace(0x40, " Problem: CLSID of Ardel driver not found");
    char model[260] = {};
    if (ReadRegString(classKey, dataPath, "ModelString", model, sizeof model))
      m_pTraceLog->Trace(0x40, " SCL Model Name: %s", model);
    else
      m_pTraceLog->Trace(0x40, " Problem: Model of Ardel driver not found");
    // Each switch keeps its previous member value when the registry value is missing, and the
    // trace shows whichever value is in effect.
    struct Switch {
      const char* value;
      DWORD* member;
      const char* found;
      const char* missing;
    } switches[] = {
        {"MaskADF", &m_wMaskADF, " m_wMaskADF is %d", " m_wMaskADF not found, set to %d"},
        {"ScrollCap0", &m_wScrollCap0, " ScrollCap0 is %d", " ScrollCap0 not found, set to %d"},
        {"DeviceBW", &m_wDeviceBW, " DeviceBW  is %d", " DeviceBW not found, set to %d"},
        {"URS_Counter", &m_wURS_Counter, " URS_Counter is %d", " URS_Counter not found, set to %d"},
    };
    for (const Switch& s : switches) {
      bool read = ReadRegValue(classKey, dataPath, s.value, s.member, sizeof(DWORD));
      m_pTraceLog->Trace(0x40, read ? s.found : s.missing, *s.member);
    }
    HKEY settings = static_cast<HKEY>(INVALID_HANDLE_VALUE);
    // The settings key is opened only for network devices. If opening it fails, the device falls
    // through to the plain name copy below.
    if (typed && ioType == DEVIO_NETWORK && OpenSettingsKey(classKey, name, &settings) == ERROR_SUCCESS) {
      // A network device is reached at the address its check finds, on its port index.
      char subkey[300];
      // The per-device subkey name joins the four-character index and the model string with an
      // underscore, for example "0003_" followed by the model.
      std::snprintf(subkey, sizeof subkey, "%s_%s", m_szDeviceIndex, model);
      char address[260] = {};
      HRESULT t = GetNetworkPortID(classKey, dataPath, settings, subkey, address, sizeof address, 1, 1, m_pTraceLog);
      // A status of 0 or 0x100 through 0x103 leaves result as it was. 0x8004FFFC through
      // 0x8004FFFF is returned without a trace, and any other status is traced with the address
      // and returned.
      if (t == 0 || (t >= 0x100 && t <= 0x103)) {
      } else if (DWORD(t) >= 0x8004FFFC && DWORD(t) <= 0x8004FFFF) {
        result = int(t);
      } else {
        m_pTraceLog->Trace(0x40, " Unknown error - %s: %s", "PortID", address);
        result = int(t);
      }
      char port[8] = {};
      // The 8-byte buffer keeps at most 7 characters of PortNumber. A missing port forces result
      // to 0 even after a successful address check.
      if (ReadRegString(classKey, dataPath, "PortNumber", port, sizeof port)) {
        m_pTraceLog->Trace(0x40, " %s is %s", "PortNumber", port);
      } else {
        m_pTraceLog->Trace(0x40, " %s not found", "PortNumber");
        result = 0;
      }
      // The I/O name has the form \name:<address>\port:<port>. It is truncated to ioNameSize by
      // snprintf.
      if (ioName && ioNameSize) std::snprintf(ioName, ioNameSize, "\\%s:%s\\%s:%s", "name", address, "port", port);
      RegCloseKey(settings);
    } else if (ioName && ioNameSize) {
      // For non-network devices the caller's name is copied unchanged, truncated and always
      // terminated.
      std::strncpy(ioName, devName, ioNameSize - 1);
      ioName[ioNameSize - 1] = 0;
    }
    m_pTraceLog->Trace(0x40, " pszCreateFileName2: %s", ioName ? ioName : "");
    break;
  }
  RegCloseKey(classKey);
  return result;
}

// Writes the hardware capabilities into the DeviceData key of the device found by
// GetDIScannerDeviceSettings. Nothing is written when the stored ModelString equals this model,
// ignoring case. It returns 0 when the model is empty or a key cannot be opened, and 1 otherwise,
// whether or not values were rewritten; the write statuses are not checked.
int scanlib::StoreArdelCaps(SessionState& st) {
  const char* model = reinterpret_cast<const char*>(st.ScanCaps.byModelNumber);
  if (!model[0]) {
    m_pTraceLog->Trace(0x40, "StoreArdelCaps: Empty Model String ... returning");
    return 0;
  }
  HKEY classKey = OpenClassKey();
  if (!classKey) {
    m_pTraceLog->Trace(0x40, "StoreArdelCaps: Couldn't open Imaging Class Key");
    return 0;
  }
  char path[64];
  std::snprintf(path, sizeof path, "%s\\DeviceData", m_szDeviceIndex);
  HKEY data = nullptr;
  // An empty index means no device was matched yet, and the empty path would not name a DeviceData
  // key.
  if (!m_szDeviceIndex[0] || RegOpenKeyExA(classKey, path, 0, KEY_READ | KEY_WRITE, &data) != ERROR_SUCCESS) {
    m_pTraceLog->Trace(0x40, "StoreArdelCaps: Couln't open DeviceData Key with Read|Write");
    RegCloseKey(classKey);
    return 0;
  }
  char stored[17] = {};
  // At most 16 bytes are read. A longer stored value fails the read and is treated as a changed
  // model.
  DWORD size = 16;
  bool read = RegQueryValueExA(data, "ModelString", nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size) ==
              ERROR_SUCCESS;
  char mine[17] = {};
  // The model field is taken as exactly 16 bytes, and the 17th byte of mine stays 0, so the string
  // is always terminated.
  std::memcpy(mine, model, 16);
  if (read && EqualNoCase(stored, mine)) {
    m_pTraceLog->Trace(0x40, "StoreArdelCaps: No change in ModelString - skipping update");
  } else {
    if (read)
      m_pTraceLog->Trace(0x40, "StoreArdelCaps: ModelString changed - old:%s, new:%s", stored, mine);
    else
      m_pTraceLog->Trace(0x40, "StoreArdelCaps: Couldn't read ModelString");
    auto put = [&](const char* name, DWORD value) {
      RegSetValueExA(data, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
      m_pTraceLog->Trace(0x40, "StoreArdelCaps: Set %s = %d", name, value);
    };
    put("HWCompressionTypesSupported", st.CompressionCaps.dwTypesOfCompression);
    put("HWCompressionTypeDefault", st.CompressionCaps.dwDefaultCompressionType);
    DWORD depth = 0;
    // The depth is the largest entry before the first zero among at most 8 entries. Example: {8,
    // 16, 0, …} gives 16.
    for (int i = 0; i < 8 && st.ScanCaps.byColorBitsPerChannel[i]; ++i)
      if (st.ScanCaps.byColorBitsPerChannel[i] > depth) depth = st.ScanCaps.byColorBitsPerChannel[i];
    put("HWMaxPixelDepth", depth);
    // Legal size is reported when either the flatbed or the ADF maximum height is at least 4200.
    put("HWLegalConfigSupported", st.ScanCaps.dwMaximumHeight >= 4200 || st.ADFCaps.dwMaximumHeight >= 4200 ? 1 : 0);
    put("ADFSupported", st.ADFCaps.byHasADF || st.ADF3Caps.byHasADF ? 1 : 0);
    put("ADFDuplexSupported", st.ADF3Caps.byHasADF && (st.ADF3Caps.dwADFOptionsSupported & T_ADF_DUPLEX) ? 1 : 0);
    put("HasADFDuplexSwitch", st.ADF3Caps.byHasADF && st.ADF3Caps.byHasHWDuplexToggle ? 1 : 0);
    put("HWExtendedLampSupported", 0);
    put("TMASupported", 0);
    const CONTROL_PANEL_CAPABILITIES& panel = st.ControlPanelCaps;
    if (panel.byHasControlPanel) {
      // The destination count maps to 0, 1 or 2. Example: 5 entries gives 2.
      put("HasScanButton", panel.dwDestinationListEntries == 0 ? 0 : panel.dwDestinationListEntries == 1 ? 1 : 2);
    } else {
      DWORD existing = 0, bytes = sizeof existing;
      // Without a control panel an existing HasScanButton value is kept. The value is written as 0
      // only when absent.
      if (RegQueryValueExA(data, "HasScanButton", nullptr, nullptr, reinterpret_cast<BYTE*>(&existing), &bytes) !=
          ERROR_SUCCESS)
        put("HasScanButton", 0);
    }
    // ModelString is written after the capabilities, so the next call with the same model skips
    // the rewrite.
    RegSetValueExA(data, "ModelString", 0, REG_SZ, reinterpret_cast<const BYTE*>(mine), DWORD(std::strlen(mine) + 1));
    m_pTraceLog->Trace(0x40, "StoreArdelCaps: Set ModelString = %s", mine);
    DWORD once = 0, bytes = sizeof once;
    if (RegQueryValueExA(data, "LoadSettingsOnce", nullptr, nullptr, reinterpret_cast<BYTE*>(&once), &bytes) ==
        ERROR_SUCCESS) {
      m_pTraceLog->Trace(0x40, "StoreArdelCaps: LoadSettingsOnce in registry %d", once);
      // Only the value 1 is moved to 2. Other values are left alone, and a missing value is not
      // created.
      if (once == 1) put("LoadSettingsOnce", 2);
    } else {
      m_pTraceLog->Trace(0x40, "StoreArdelCaps: LoadSettingsOnce not registry (OK, do it every time)");
    }
  }
  RegCloseKey(data);
  RegCloseKey(classKey);
  return 1;
}

// Opens or creates the per-user settings key HKCU\Software\<vendor>\… and returns the
// RegCreateKeyExA status. The vendor is the index key's Vendor value when it can be read, and the
// built-in name otherwise. On success the caller owns *key and must close it.
LONG scanlib::OpenSettingsKey(HKEY classKey, const char* indexKey, HKEY* key) {
  *key = static_cast<HKEY>(INVALID_HANDLE_VALUE);
  char vendor[260] = "Corvane";
  HKEY index = nullptr;
  if (RegOpenKeyExA(classKey, indexKey, 0, KEY_READ, &index) == ERROR_SUCCESS) {
    m_pTraceLog->Trace(0x40, "OpenSettingsKey: Opened index key %s", indexKey);
    char value[260] = {};
    DWORD bytes = sizeof value;
    if (RegQueryValueExA(index, "Vendor", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &bytes) == ERROR_SUCCESS) {
      value[sizeof value - 1] = 0;  // a stored text need not end in NUL
      std::memcpy(vendor, value, sizeof vendor);
    }
    RegCloseKey(index);
  } else {
    m_pTraceLog->Trace(0x40, "OpenSettingsKey: Couldn't open index key %s", indexKey);
  }
  char path[600];
  std::snprintf(path, sizeof path, "%s\\%s\\%s\\%s", "Software", vendor, "Imagivo", "Quov Settings");
  DWORD disposition = 0;
  HKEY created = nullptr;
  LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                &created, &disposition);
  if (status == ERROR_SUCCESS) {
    *key = created;
    m_pTraceLog->Trace(0x40, disposition == REG_CREATED_NEW_KEY ? "OpenSettingsKey: Created key HKCU\\%s"
                                                                : "OpenSettingsKey: Opened key HKCU\\%s",
                       path);
  } else {
    m_pTraceLog->Trace(0x40, "OpenSettingsKey: Couldn't Open key HKCU\\%s", path);
  }
  return status;
}
