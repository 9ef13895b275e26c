// Error names and user texts of the minidriver's HRESULTs.
#include <cstring>
#include <vector>

#include "CQXwiaMiniDrv.h"
#include "CTraceLog.h"
#include "CTraceSettings.h"

namespace {

using wiatrace::kTraceLevel;

// Pairs one HRESULT with its trace name and its user text. Rows are matched by exact hr value and
// the first match wins, so a later row with the same hr would never be returned.
struct ErrorText {
  HRESULT hr;
  // A printf-style format handed to the trace log together with the code. Only the KESTA_E_UNKNOWN
  // row holds a %x, so every other row prints its name alone.
  const char* name;
  // UTF-16 text that the text overload of MapErrorStr copies out whole, terminator included.
  const char16_t* text;
};

// Lookup table shared by TraceErrorName and both MapErrorStr overloads. Row order matters to Find
// only in that the first matching row wins.
const ErrorText kErrors[] = {
    {E_POINTER, "ERROR: E_POINTER", u"Error: invalid pointer passed to function call"},
    {E_FAIL, "ERROR: E_FAIL", u"Error: function call failed"},
    {E_OUTOFMEMORY, "ERROR: E_OUTOFMEMORY", u"Error: failed to allocate memory"},
    {E_INVALIDARG, "ERROR: E_INVALIDARG", u"Error: invalid argument passed to function call"},
    {HRESULT(0x80040001), "ERROR: KESTA_E_PROGRAMMER", u"Error: programmer error invalid value"},
    {HRESULT(0x80040002), "ERROR: KESTA_E_NOT_IMPLEMENTED", u"Error: function not implemented"},
    {HRESULT(0x80040003), "ERROR: KESTA_E_SCANNER_NOT_FOUND",
     u"Error: scanner device not found, possible cable unplug or power off"},
    {HRESULT(0x80040004), "ERROR: KESTA_E_SCANNER_HOME_FAILED",
     u"Error: scan bar failed to return home to home position"},
    {HRESULT(0x80040005), "ERROR: KESTA_E_TMA_CALIBRATION_FAILED", u"Error: scan bar failed calibration"},
    {HRESULT(0x80040006), "ERROR: KESTA_E_SCANNER_IN_USE",
     u"Error: scanner device is in use by another process or application"},
    {HRESULT(0x80040007), "ERROR: KESTA_E_SCANNER_COMMUNICATION_FAILED",
     u"Error: lost communication with the scanner device"},
    {HRESULT(0x80040008), "ERROR: KESTA_E_INVALID_SCANNER_TOOLKIT", u"Error: invalid driver toolkit"},
    {HRESULT(0x80040009), "ERROR: KESTA_E_CANCEL_PRESSED", u"Error: cancel pressed"},
    {HRESULT(0x8004000A), "ERROR: KESTA_E_ADF_JAMMED", u"Error: scanner device automatic document feeder is jammed"},
    {HRESULT(0x8004000B), "ERROR: KESTA_E_FLATBED_LAMP_FAILED", u"Error: scanner device lamp failure"},
    {HRESULT(0x8004000C), "ERROR: KESTA_E_XPA", u"Error: scanner device transparency media device failure"},
    {HRESULT(0x8004000D), "ERROR: KESTA_E_UNKNOWN, 0x%x", u"Error: scanner device unknown error"},
    {HRESULT(0x8004000E), "ERROR: KESTA_E_ADF_HATCH_OPEN",
     u"Error: scanner device automatic document feeder is open"},
    {HRESULT(0x8004000F), "ERROR: KESTA_E_ADF_EMPTY", u"Error: scanner device automatic document feeder is empty"},
    {HRESULT(0x80040010), "ERROR: KESTA_E_APF_JAMMED", u"Error: scanner device automatic photo feeder is jammed"},
    {HRESULT(0x80040011), "ERROR: KESTA_E_APF_GENERAL_ERROR",
     u"Error: scanner device automatic photo feeder malfunctioned"},
    {HRESULT(0x80040012), "ERROR: KESTA_E_NEEDS_PAPER", u"Error: scanner device automatic feeder needs paper"},
    {HRESULT(0x80040013), "ERROR: KESTA_E_NETWORK_SCANNER_IN_USE",
     u"Error: network scanner device is in use by another process or application"},
    {HRESULT(0x80040014), "ERROR: KESTA_E_ADF_DUPLEX_PAGE_TOO_LONG",
     u"Error: scanner device automatic document feeder duplex page is too long"},
    {HRESULT(0x80040015), "ERROR: KESTA_E_ADF_PICK_FAILED",
     u"Error: scanner device automatic document feeder failed to load paper"},
};

// Scans kErrors linearly, comparing the whole 32-bit value. It returns a pointer into the static
// table, which lives as long as the program. When no row matches it returns nullptr, which happens
// for S_OK and for every other success code.
const ErrorText* Find(HRESULT hr) {
  for (const ErrorText& e : kErrors)
    if (e.hr == hr) return &e;
  return nullptr;
}

}  // namespace

// Writes one trace line for hr, and does nothing when no trace log is attached. For example,
// 0x80040009 logs ERROR: KESTA_E_CANCEL_PRESSED, while a code outside the table such as 0x80070005
// logs ERROR: UNKNOWN 0x80070005.
void CQXwiaMiniDrv::TraceErrorName(HRESULT hr) {
  if (!m_pTrace) return;
  if (hr == S_OK) {
    m_pTrace->Trace(kTraceLevel, "No Error:");
  } else if (const ErrorText* e = Find(hr)) {
    m_pTrace->Trace(kTraceLevel, e->name, unsigned(hr));
  } else {
    // The cast to unsigned makes %x show all 32 bits of the code.
    m_pTrace->Trace(kTraceLevel, "ERROR: UNKNOWN 0x%x", unsigned(hr));
  }
}

// Traces hr, then passes any failing code through unchanged, whether the table knows it or not,
// and stores it in *deviceError when that pointer is given. Every success code collapses to S_OK
// with *deviceError set to 0, so S_FALSE comes back as S_OK.
HRESULT CQXwiaMiniDrv::MapErrorStr(HRESULT hr, LONG* deviceError) {
  TraceErrorName(hr);
  if (FAILED(hr)) {
    // The HRESULT bits are stored unchanged in the LONG.
    if (deviceError) *deviceError = hr;
    return hr;
  }
  if (deviceError) *deviceError = 0;
  return S_OK;
}

// Traces hr and, for a code in the table, hands back a fresh copy of its user text. On S_OK or a
// null text pointer it leaves *text untouched. For any other code without a row it sets *text to
// nullptr.
void CQXwiaMiniDrv::MapErrorStr(HRESULT hr, LPOLESTR* text) {
  TraceErrorName(hr);
  if (hr == S_OK || !text) return;
  const ErrorText* e = Find(hr);
  if (!e) {
    *text = nullptr;
    return;
  }
  // The byte count includes the terminator. For "Error: cancel pressed", 21 characters give (21 +
  // 1) * 2 = 44 bytes.
  size_t bytes = (std::char_traits<char16_t>::length(e->text) + 1) * sizeof(char16_t);
  *text = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (*text) std::memcpy(*text, e->text, bytes);
}

namespace {

// The platform's published names of the standard property ids.
struct PropertyName {
  PROPID id;
  const char* name;
};
// Searched linearly, so the order is only for reading. Any id not listed, 0 included, falls back
// to the default name.
const PropertyName kPropertyNames[] = {
    {2, "WIA_DIP_DEV_ID"},
    {3, "WIA_DIP_VEND_DESC"},
    {4, "WIA_DIP_DEV_DESC"},
    {5, "WIA_DIP_DEV_TYPE"},
    {6, "WIA_DIP_PORT_NAME"},
    {7, "WIA_DIP_DEV_NAME"},
    {8, "WIA_DIP_SERVER_NAME"},
    {9, "WIA_DIP_REMOTE_DEV_ID"},
    {10, "WIA_DIP_UI_CLSID"},
    {11, "WIA_DIP_HW_CONFIG"},
    {12, "WIA_DIP_BAUDRATE"},
    {13, "WIA_DIP_STI_GEN_CAPABILITIES"},
    {14, "WIA_DIP_WIA_VERSION"},
    {15, "WIA_DIP_DRIVER_VERSION"},
    {1026, "WIA_DPA_FIRMWARE_VERSION"},
    {1027, "WIA_DPA_CONNECT_STATUS"},
    {1028, "WIA_DPA_DEVICE_TIME"},
    {2050, "WIA_DPC_PICTURES_TAKEN"},
    {2051, "WIA_DPC_PICTURES_REMAINING"},
    {2052, "WIA_DPC_EXPOSURE_MODE"},
    {2053, "WIA_DPC_EXPOSURE_COMP"},
    {2054, "WIA_DPC_EXPOSURE_TIME"},
    {2055, "WIA_DPC_FNUMBER"},
    {2056, "WIA_DPC_FLASH_MODE"},
    {2057, "WIA_DPC_FOCUS_MODE"},
    {2058, "WIA_DPC_FOCUS_MANUAL_DIST"},
    {2059, "WIA_DPC_ZOOM_POSITION"},
    {2060, "WIA_DPC_PAN_POSITION"},
    {2061, "WIA_DPC_TILT_POSITION"},
    {2062, "WIA_DPC_TIMER_MODE"},
    {2063, "WIA_DPC_TIMER_VALUE"},
    {2064, "WIA_DPC_POWER_MODE"},
    {2065, "WIA_DPC_BATTERY_STATUS"},
    {2070, "WIA_DPC_DIMENSION"},
    {3074, "WIA_DPS_HORIZONTAL_BED_SIZE"},
    {3075, "WIA_DPS_VERTICAL_BED_SIZE"},
    {3076, "WIA_DPS_HORIZONTAL_SHEET_FEED_SIZE"},
    {3077, "WIA_DPS_VERTICAL_SHEET_FEED_SIZE"},
    {3078, "WIA_DPS_SHEET_FEEDER_REGISTRATION"},
    {3079, "WIA_DPS_HORIZONTAL_BED_REGISTRATION"},
    {3080, "WIA_DPS_VERTICAL_BED_REGISTRATION"},
    {3081, "WIA_DPS_PLATEN_COLOR"},
    {3082, "WIA_DPS_PAD_COLOR"},
    {3083, "WIA_DPS_FILTER_SELECT"},
    {3084, "WIA_DPS_DITHER_SELECT"},
    {3085, "WIA_DPS_DITHER_PATTERN_DATA"},
    {3086, "WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES"},
    {3087, "WIA_DPS_DOCUMENT_HANDLING_STATUS"},
    {3088, "WIA_DPS_DOCUMENT_HANDLING_SELECT"},
    {3089, "WIA_DPS_DOCUMENT_HANDLING_CAPACITY"},
    {3090, "WIA_DPS_OPTICAL_XRES"},
    {3091, "WIA_DPS_OPTICAL_YRES"},
    {3092, "WIA_DPS_ENDORSER_CHARACTERS"},
    {3093, "WIA_DPS_ENDORSER_STRING"},
    {3094, "WIA_DPS_SCAN_AHEAD_PAGES"},
    {3095, "WIA_DPS_MAX_SCAN_TIME"},
    {3096, "WIA_DPS_PAGES"},
    {3097, "WIA_DPS_PAGE_SIZE"},
    {3098, "WIA_DPS_PAGE_WIDTH"},
    {3099, "WIA_DPS_PAGE_HEIGHT"},
    {3100, "WIA_DPS_PREVIEW"},
    {3101, "WIA_DPS_TRANSPARENCY"},
    {3102, "WIA_DPS_TRANSPARENCY_SELECT"},
    {3103, "WIA_DPS_SHOW_PREVIEW_CONTROL"},
    {3104, "WIA_DPS_MIN_HORIZONTAL_SHEET_FEED_SIZE"},
    {3105, "WIA_DPS_MIN_VERTICAL_SHEET_FEED_SIZE"},
    {4098, "WIA_IPA_ITEM_NAME"},
    {4099, "WIA_IPA_FULL_ITEM_NAME"},
    {4100, "WIA_IPA_ITEM_TIME"},
    {4101, "WIA_IPA_ITEM_FLAGS"},
    {4102, "WIA_IPA_ACCESS_RIGHTS"},
    {4103, "WIA_IPA_DATATYPE"},
    {4104, "WIA_IPA_DEPTH"},
    {4105, "WIA_IPA_PREFERRED_FORMAT"},
    {4106, "WIA_IPA_FORMAT"},
    {4107, "WIA_IPA_COMPRESSION"},
    {4108, "WIA_IPA_TYMED"},
    {4109, "WIA_IPA_CHANNELS_PER_PIXEL"},
    {4110, "WIA_IPA_BITS_PER_CHANNEL"},
    {4111, "WIA_IPA_PLANAR"},
    {4112, "WIA_IPA_PIXELS_PER_LINE"},
    {4113, "WIA_IPA_BYTES_PER_LINE"},
    {4114, "WIA_IPA_NUMBER_OF_LINES"},
    {4115, "WIA_IPA_GAMMA_CURVES"},
    {4116, "WIA_IPA_ITEM_SIZE"},
    {4117, "WIA_IPA_COLOR_PROFILE"},
    {4118, "WIA_IPA_MIN_BUFFER_SIZE"},
    {4119, "WIA_IPA_REGION_TYPE"},
    {4120, "WIA_IPA_ICM_PROFILE_NAME"},
    {4121, "WIA_IPA_APP_COLOR_MAPPING"},
    {4122, "WIA_IPA_PROP_STREAM_COMPAT_ID"},
    {4123, "WIA_IPA_FILENAME_EXTENSION"},
    {4124, "WIA_IPA_SUPPRESS_PROPERTY_PAGE"},
    {6146, "WIA_IPS_CUR_INTENT"},
    {6147, "WIA_IPS_XRES"},
    {6148, "WIA_IPS_YRES"},
    {6149, "WIA_IPS_XPOS"},
    {6150, "WIA_IPS_YPOS"},
    {6151, "WIA_IPS_XEXTENT"},
    {6152, "WIA_IPS_YEXTENT"},
    {6153, "WIA_IPS_PHOTOMETRIC_INTERP"},
    {6154, "WIA_IPS_BRIGHTNESS"},
    {6155, "WIA_IPS_CONTRAST"},
    {6156, "WIA_IPS_ORIENTATION"},
    {6157, "WIA_IPS_ROTATION"},
    {6158, "WIA_IPS_MIRROR"},
    {6159, "WIA_IPS_THRESHOLD"},
    {6160, "WIA_IPS_INVERT"},
    {6161, "WIA_IPS_WARM_UP_TIME"},
};

}  // namespace

// Returns a static string for id and never returns null. An id missing from kPropertyNames, such
// as 0 or a driver-specific id, yields "UNDEFINED DEFAULT:".
const char* CQXwiaMiniDrv::WiaPropertyName(PROPID id) {
  for (const PropertyName& p : kPropertyNames)
    if (p.id == id) return p.name;
  return "UNDEFINED DEFAULT:";
}

// Logs one property. Specs named by string rather than by id are shown with id 0 and the default
// name. Values other than 32-bit integers show as 0.
void CQXwiaMiniDrv::TracePropSpec(const PROPSPEC& spec, const PROPVARIANT& value, int index) {
  if (!m_pTrace) return;
  const PROPID id = spec.ulKind == PRSPEC_PROPID ? spec.propid : 0;
  // lVal and ulVal share storage in the PROPVARIANT union, so reading lVal also covers VT_UI4. A
  // VT_UI4 value above the LONG range prints as a negative number.
  const LONG v = value.vt == VT_I4 || value.vt == VT_UI4 ? value.lVal : 0;
  m_pTrace->Trace(kTraceLevel, "PROPSPEC: %d:  %d  Val %7d \t %s", index, int(id), int(v), WiaPropertyName(id));
}

// Reads the listed properties of item in one call and logs each with its index. The whole method
// is skipped unless tracing is enabled in the settings and at least one spec is given.
void CQXwiaMiniDrv::TracePropSpecs(BYTE* item, ULONG count, const PROPSPEC* specs) {
  if (!m_pTraceSettings || !m_pTraceSettings->IsEnabled() || !count || !specs) return;
  std::vector<PROPVARIANT> values(count);
  // Each variant starts as VT_EMPTY, so the clearing loop is sound even when the read fails
  // partway through.
  for (PROPVARIANT& v : values) PropVariantInit(&v);
  // A failed read logs one summary line and no per-property lines.
  if (FAILED(wiasReadMultiple(item, count, specs, values.data(), nullptr))) {
    m_pTrace->Trace(kTraceLevel, "wiasReadMultiple failed nPropSpec %d", int(count));
  } else {
    for (ULONG i = 0; i < count; ++i) TracePropSpec(specs[i], values[i], int(i));
  }
  // Frees whatever the read allocated inside the variants, such as strings or arrays.
  for (PROPVARIANT& v : values) PropVariantClear(&v);
}
