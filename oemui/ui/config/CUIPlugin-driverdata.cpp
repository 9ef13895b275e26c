// The administrator's driver data applied when the core driver builds its trees, and the ticket
// data of a conversion running in this process.
#include "CHelperXmlRules.h"
#include "CUIPlugin.h"
#include "DevmodeFields.h"

namespace {

// The key holds at least one value.
bool DriverDataKeyHasValues(HANDLE hPrinter, LPCWSTR key) {
  DWORD needed = 0, count = 0;
  // A zero-size query returns ERROR_MORE_DATA with a non-zero size only when the key has data. An
  // empty or missing key, or a null handle, gives false.
  return hPrinter && EnumPrinterDataExW(hPrinter, key, nullptr, 0, &needed, &count) == ERROR_MORE_DATA && needed;
}

void WriteDriverDataDword(HANDLE hPrinter, LPCWSTR name, DWORD value) {
  // The result of the write is ignored.
  SetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4);
}

bool TicketKeyHasValues(LPCWSTR subKey) {
  WCHAR** names = nullptr;
  WCHAR** values = nullptr;
  DWORD count = 0;
  if (!CDriverHelper::EnumProcessValues(subKey, &names, &values, &count)) return false;
  // Both arrays are freed before the count is tested; a failed enumeration counts as no values.
  CDriverHelper::FreeStringArray(names, count);
  CDriverHelper::FreeStringArray(values, count);
  return count != 0;
}

}  // namespace

BOOL CUIPlugin::ReadDeviceQueryValue(HANDLE hPrinter, LPCWSTR name, DWORD* value) {
  BYTE* data = nullptr;
  DWORD size = 0;
  BOOL read = m_featureModel.ReadUserSetting(hPrinter, u"QXBIDIInfo", name, &data, &size);
  // Fewer than 4 bytes give 0. A null value pointer lets callers test only whether the setting is
  // readable, as the DevSetUpdate checks do.
  if (read && value) *value = size >= 4 ? Field<DWORD>(data, 0) : 0;
  LocalFree(data);
  return read;
}

void CUIPlugin::ApplyAdminQualityPresets(POEMCUIPPARAM p, bool ticket) {
  CHelperXmlRules& rules = m_helperXml;
  WCHAR quality[256];
  if (!rules.m_loaded) return;
  // ticket picks the Calvet reading over the administrator's; if the chosen read fails, the rules
  // are left untouched.
  if (!(ticket ? m_localHelper.ReadCalvetPrintQuality(p, quality) : m_localHelper.ReadAdminPrintQuality(p, quality))) {
    return;
  }
  lstrcpynW(rules.m_qualityImportValue, quality, kXmlValueChars);
  // The rules decide by the current media type's keyword.
  WCHAR media[256];
  // When no keyword is found, the rules keep their earlier media value.
  if (m_featureModel.CurrentMediaTypeKeyword(media)) lstrcpynW(rules.m_mediaTypeValue, media, kXmlValueChars);
  // The event runs first; the two preconfig passes then take the rules.
  rules.RunEvent(rules.m_eventsList, u"DMCInstallTime");
  m_featureModel.ApplyQualityGroupPreconfig(&rules);
  m_featureModel.ApplyQualityPreconfig(&rules);
}

void CUIPlugin::ApplyDriverData(DWORD mode) {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!p) return;
  HANDLE printer = p->hPrinter;
  // Nothing is applied once installation is complete.
  if (ReadInstallationComplete(printer)) return;
  bool documentValues = false, deviceValues = false;
  if (mode == OEMCUIP_DOCPROP) {
    m_localHelper.SetDriverDataPdl(m_featureModel.m_pdl);
    m_localHelper.ReadDevModeItems(p);
    // The watermark preconfig runs between the devmode items and the option items.
    m_featureModel.ApplyWatermarkPreconfig();
    m_localHelper.ReadOptItems(p);
    ApplyAdminQualityPresets(p, false);
    documentValues = DriverDataKeyHasValues(printer, u"DMCDriverData\\Printing\\DevModeItems") ||
                     DriverDataKeyHasValues(printer, u"DMCDriverData\\Printing\\OptItems");
  } else if (mode == OEMCUIP_PRNPROP && !ReadDeviceQueryValue(printer, u"DevSetUpdate", nullptr)) {
    m_localHelper.SetDriverDataPdl(m_featureModel.m_pdl);
    m_localHelper.ReadPhysicalItems(p);
    if (DriverDataKeyHasValues(printer, u"DMCDriverData\\Physical")) {
      deviceValues = true;
      WriteDriverDataDword(printer, u"PrnPropChng", 1);
    }
  }
  // The status is decided once, by the first application.
  DWORD status = 0;
  // A DMCStatus that is already readable is kept as it is.
  if (!printer || ReadPrinterDword(printer, u"DMCStatus", &status)) return;
  if (deviceValues || documentValues) {
    status = 3;
  } else if (mode == OEMCUIP_DOCPROP) {
    DWORD eac = 0;
    const bool eacRead = ReadDeviceQueryValue(printer, u"EACStatus", &eac);
    // In document mode without its own values, the status is 1 only when Physical holds values and
    // EACStatus reads 3; otherwise it is 2. Printer mode without values writes nothing.
    status = !DriverDataKeyHasValues(printer, u"DMCDriverData\\Physical") ? 2 : (eacRead && eac == 3 ? 1 : 2);
  } else {
    return;
  }
  WriteDriverDataDword(printer, u"DMCStatus", status);
}

void CUIPlugin::ApplyCalvetDriverData(DWORD mode) {
  POEMCUIPPARAM p = m_featureModel.m_param;
  if (!p) return;
  // A ticket manager of type 2 hears of every applied item; its module stays loaded meanwhile.
  PFN_TicketAnnotate annotate = nullptr;
  HMODULE ticketManager = nullptr;
  // The second call, for kind 3, runs only when the first succeeds. It fills in the callback and
  // the module handle.
  if (ReadProcessTicketSettings(0)) ReadProcessTicketSettings(3, &annotate, &ticketManager);
  // A local helper carries the string module and the PDL instead of m_localHelper.
  CLocalHelper helper;
  helper.SetStringModule(m_statusModule);
  helper.SetDriverDataPdl(m_featureModel.m_pdl);
  if (mode == OEMCUIP_DOCPROP) {
    helper.ApplyCalvetItems(p, annotate);
    m_featureModel.ApplyWatermarkPreconfig();
    helper.ApplyCalvetOptItems(p, annotate);
    ApplyAdminQualityPresets(p, true);
  } else if (mode == OEMCUIP_PRNPROP && !ReadDeviceQueryValue(p->hPrinter, u"DevSetUpdate", nullptr)) {
    // Physical items get no annotate callback.
    helper.ApplyCalvetPhysicalItems(p);
    // This check reads the process's ticket values, not printer data.
    if (TicketKeyHasValues(u"CalvetDriverData\\Physical")) {
      WriteDriverDataDword(p->hPrinter, u"PrnPropChng", 1);
    }
  }
  if (ticketManager) FreeLibrary(ticketManager);
}
