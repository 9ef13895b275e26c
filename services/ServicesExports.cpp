// devtools' module entry and exports: ServicesInit creates the services object of a Services page,
// ServicesProxy is the page's dialog procedure, ServicesDeInit destroys the object.
#include "CServicesMaint.h"
#include "ServicesIds.h"
#include "SrvChain.h"

#include <new>

// Set when the process attaches the module; ServicesInit hands it to each services object and
// returns it as the page's instance.
HINSTANCE g_hServicesInstance = nullptr;

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_hServicesInstance = instance;
  return TRUE;
}

extern "C" PLATFORM_EXPORT BOOL WINAPI ServicesInit(CServicesModule* module, POEMUIPSPARAM sheet, POEMCUIPPARAM tree,
                                                    IPrintOemDriverUI* driverUI, HINSTANCE* instance,
                                                    DLGPROC* dialogProc, LPARAM* pageParam, LPCWSTR* dialogTemplate) {
  CServicesBase* object = nullptr;
  try {
    // Every pointer the page needs is checked, and the module record must match this build's size
    // and pass its own check, before anything is created.
    if (!module || module->m_recordSize != sizeof(CServicesModule) || !module->IsValid() || !sheet || !tree ||
        !sheet->pPrinterName || !sheet->poemuiobj || !driverUI || !instance || !dialogProc || !pageParam ||
        !dialogTemplate) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // With nothrow new a failed allocation leaves object null; the outputs below are still filled,
    // but the function returns FALSE.
    object = new (std::nothrow) CServicesMaintEx(module, sheet, tree, driverUI, g_hServicesInstance, 1, 0);
    if (object) {
      // An object is kept only when it reports ready and is on the chain. Otherwise it is deleted,
      // and the last error is saved around the delete so the caller sees the error of the failed
      // step.
      if (object->IsReady() && SrvChain::Add(object) >= 1) {
        object->LoadJobModule(sheet);
      } else {
        DWORD error = GetLastError();
        delete object;
        object = nullptr;
        SetLastError(error);
      }
    }
    *pageParam = reinterpret_cast<LPARAM>(object);
    *instance = g_hServicesInstance;
    *dialogProc = &ServicesProxy;
    LANGID language = GetUserDefaultUILanguage();
    // Arabic and Hebrew user interfaces get the mirrored template; the mask 0x3FF keeps the
    // primary language of the LANGID.
    WORD id = (language & 0x3FF) == LANG_ARABIC || (language & 0x3FF) == LANG_HEBREW ? IDD_SERVICES_PAGE_MIRRORED
                                                                                      : IDD_SERVICES_PAGE;
    LPCDLGTEMPLATEW page = module->LoadDialogTemplate(id);
    *dialogTemplate = reinterpret_cast<LPCWSTR>(page);
    // The outputs are filled even on failure; the result is TRUE only when both the object and the
    // template exist.
    return object && page ? TRUE : FALSE;
  } catch (...) {
    // On an exception the object is taken off the chain before it is deleted.
    if (object) {
      SrvChain::Remove(object);
      delete object;
    }
    return FALSE;
  }
}

extern "C" PLATFORM_EXPORT BOOL WINAPI ServicesDeInit(LPARAM pageParam) {
  try {
    auto* object = reinterpret_cast<CServicesBase*>(pageParam);
    // Only objects on the chain are deleted, so a stray or repeated pageParam gives FALSE.
    if (!object || !SrvChain::Contains(object)) return FALSE;
    delete object;
    SrvChain::Remove(object);
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

extern "C" PLATFORM_EXPORT INT_PTR CALLBACK ServicesProxy(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  try {
    // WM_INITDIALOG carries the PROPSHEETPAGEW whose lParam is the pageParam from ServicesInit.
    // Binding this window to that object's node is what lets every later message find the object.
    if (msg == WM_INITDIALOG) {
      auto* sheetPage = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
      auto* object = sheetPage ? reinterpret_cast<CServicesBase*>(sheetPage->lParam) : nullptr;
      if (!object || !SrvChain::BindPage(object, page)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
    }
    // Messages that arrive before binding, or for windows that are not bound, find no node and
    // return FALSE.
    SrvChainNode* node = SrvChain::FindByPage(page);
    CServicesBase* object = node ? node->object : nullptr;
    return object ? object->PageDlgProc(page, msg, wParam, lParam) : FALSE;
  } catch (...) {
    return FALSE;
  }
}
