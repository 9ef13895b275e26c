// CServicesBase: construction, readiness, destruction, the driver-setting helper and the base
// class's align and clean wizards.
#include "CServicesBase.h"

#include <new>

namespace {

// The object's own copy of the caller's record: null when no memory.
CServicesModule* CopyModuleRecord(const CServicesModule& source) {
  auto* copy = new (std::nothrow) CServicesModule();
  if (!copy) return nullptr;
  copy->CopyFrom(source);
  return copy;
}

}  // namespace

CServicesBase::CServicesBase(CServicesModule* module, POEMUIPSPARAM sheet, POEMCUIPPARAM tree,
                             IPrintOemDriverUI* driverUI, HINSTANCE instance, DWORD initFlags, DWORD warnFirst)
    : m_nameBlock(0, 0) {
  m_cbSize = sizeof(*this);
  m_hInstance = instance;
  m_dwInitFlags = initFlags;
  m_bWarnFirst = warnFirst;
  try {
    // A missing, wrongly sized or invalid module record returns before anything is taken, so
    // m_pModule stays null and IsReady answers FALSE.
    if (!module || module->m_recordSize != sizeof(CServicesModule) || !module->IsValid()) return;
    if (!sheet || !sheet->pPrinterName || !sheet->poemuiobj || !driverUI) throw CExceptSetLastErr(ERROR_INVALID_PARAMETER);
    m_poemuiobj = sheet->poemuiobj;
    m_pDriverParam = tree;
    m_pOemDriverUI = driverUI;
    // The reference taken here is given back in ReleaseAll, which also runs when a later step of
    // this constructor throws.
    m_pOemDriverUI->AddRef();

    // The object keeps its own copy of the record; ReleaseAll unloads and deletes it.
    m_pModule = CopyModuleRecord(*module);
    if (!m_pModule || !m_pModule->IsValid()) throw CExceptSetLastErr(ERROR_NOT_ENOUGH_MEMORY);

    int length = lstrlenW(sheet->pPrinterName);
    // The name is capped at 256 characters: a 300-character name is kept as its first 256. IsReady
    // compares the kept text's length with m_cchPrinterName, so both must agree.
    if (length > 256) length = 256;
    m_cchPrinterName = length;
    // Two bytes per character plus the terminator: a 10-character name needs 22 bytes.
    if (m_nameBlock.Alloc(static_cast<size_t>(2 * length + 2), 5) != 0) throw CExceptSetLastErr(ERROR_NOT_ENOUGH_MEMORY);
    m_pszPrinterName = static_cast<WCHAR*>(m_nameBlock.Lock());
    if (!m_pszPrinterName) throw CExceptSetLastErr(ERROR_NOT_ENOUGH_MEMORY);
    // The count includes the terminator, so exactly `length` characters are copied and the text is
    // always ended.
    lstrcpynW(m_pszPrinterName, sheet->pPrinterName, length + 1);

    m_szEwsAddress[0] = 0;
    HANDLE printer = PrinterHandle();
    // The embedded server is offered only when there is a printer handle and the helper allows it;
    // otherwise m_szEwsAddress stays empty.
    m_bEwsAvailable = printer && m_helper.CanOfferEwsAddress(printer) ? TRUE : FALSE;
    if (m_bEwsAvailable) {
      BYTE data[260 + 2] = {};
      DWORD type = 0, needed = 0;
      // At most 260 bytes are read; a failed or too small read withdraws the offer instead of
      // keeping a partial address.
      if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"QXEWSIPAddress"), &type, data, 260, &needed) != ERROR_SUCCESS) {
        m_bEwsAvailable = FALSE;
      } else {
        const WCHAR* text = reinterpret_cast<const WCHAR*>(data);
        int i = 0;
        // Copies up to the first comma or terminator, at most 130 characters (the 260 bytes read):
        // "abc,def" is kept as "abc".
        for (; i < 130 && i < 255 && text[i] && text[i] != u','; ++i) m_szEwsAddress[i] = text[i];
        m_szEwsAddress[i] = 0;
      }
    }
  } catch (const CExceptSetLastErr& e) {
    // Releases what was taken so far and leaves the exception's code as the last error; the object
    // stays unready.
    ReleaseAll();
    SetLastError(e.Code());
  } catch (...) {
    // Any other exception also releases, but leaves the last error as it was.
    ReleaseAll();
  }
}

CServicesBase::~CServicesBase() { ReleaseAll(); }

// Each pointer and handle is nulled after it is released, so a call after a failed construction
// followed by the destructor's call frees nothing twice.
void CServicesBase::ReleaseAll() {
  if (m_pszPrinterName) m_nameBlock.Unlock();
  if (m_pModule) {
    m_pModule->Unload();
    delete m_pModule;
    m_pModule = nullptr;
  }
  m_pszPrinterName = nullptr;
  m_lBusy = 0;
  m_cchPrinterName = 0;
  if (m_pOemDriverUI) m_pOemDriverUI->Release();
  m_pOemDriverUI = nullptr;
  m_poemuiobj = nullptr;
  for (WCHAR*& target : m_pszWebTargets) {
    LocalFree(target);
    target = nullptr;
  }
  LocalFree(m_pszToolboxTarget);
  m_pszToolboxTarget = nullptr;
  LocalFree(m_pInetServices);
  m_pInetServices = nullptr;
  m_nInetCount = 0;
  if (m_hJobModule) FreeLibrary(m_hJobModule);
  m_hJobModule = nullptr;
}

// Ready only when every part the constructor took is held and the kept name still has the length
// recorded for it.
BOOL CServicesBase::IsReady() {
  return m_pModule && m_pModule->IsValid() && m_pszPrinterName &&
                 lstrlenW(m_pszPrinterName) == m_cchPrinterName && m_pOemDriverUI && m_poemuiobj
             ? TRUE
             : FALSE;
}

BOOL CServicesBase::GetDriverSetting(LPCSTR feature, CHAR* out, DWORD size) {
  if (!IsReady() || !feature || !out || !size) return FALSE;
  // Empties the text first, so a driver that writes nothing leaves an empty string; the driver's
  // own answer is not checked.
  out[0] = 0;
  DWORD needed = 0, options = 0;
  m_pOemDriverUI->DrvGetDriverSetting(m_poemuiobj, feature, out, size, &needed, &options);
  return TRUE;
}

int CServicesBase::RunAlignWizard(HWND owner) {
  if (m_bWarnFirst) {
    int warned = ShowMessage(155, 85, MB_ICONWARNING, owner);
    if (warned == kMaintCancel || warned == kMaintFailed) return warned;
  }
  // Records which maintenance dialog runs before each RunDialog call.
  m_nDialogId = 227;
  int result = RunDialog(owner, 227, MaintDialogProcedure(11));
  if (result == kMaintCancel || result == kMaintFailed) return result;
  if (!PrintAlignmentPage()) return kMaintFailed;
  // Repeats the selection and check pages while the check dialog ends with 226; any other button
  // ends the wizard with that button's id.
  for (;;) {
    m_nDialogId = 228;
    result = RunDialog(owner, 228, MaintDialogProcedure(13));
    if (result == kMaintCancel || result == kMaintFailed) return result;
    if (!SendAlignSelections() || !PrintAlignCheckPage()) return kMaintFailed;
    m_nDialogId = 229;
    result = RunDialog(owner, 229, MaintDialogProcedure(14));
    if (result != 226) return result;
  }
}

int CServicesBase::RunCleanWizard(HWND owner) {
  if (m_bWarnFirst) {
    int warned = ShowMessage(155, 85, MB_ICONWARNING, owner);
    if (warned == kMaintCancel || warned == kMaintFailed) return warned;
  }
  int result = 0;
  // The result dialog's 200 runs the clean again only when m_dwInitFlags is 0; with flags 1, 200
  // leaves the loop and is returned.
  for (;;) {
    m_nDialogId = 230;
    result = RunDialog(owner, 230, MaintDialogProcedure(15));
    if (result == kMaintCancel || result == kMaintFailed) return result;
    if (!StartClean()) return kMaintFailed;
    m_nDialogId = 236;
    result = RunDialog(owner, 236, MaintDialogProcedure(16));
    if (result == kMaintCancel || result == kMaintFailed || result == 225) return result;
    if (result == 200 && m_dwInitFlags == 0) continue;
    break;
  }
  // Only a result of 241 with m_dwInitFlags 1 goes on to prime, after the warning again when
  // m_bWarnFirst is set.
  if (result == 241 && m_dwInitFlags == 1) {
    if (m_bWarnFirst) {
      int warned = ShowMessage(155, 85, MB_ICONWARNING, owner);
      if (warned == kMaintCancel || warned == kMaintFailed) return warned;
    }
    if (!StartPrime()) return kMaintFailed;
  }
  return result;
}
