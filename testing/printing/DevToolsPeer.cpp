// The device-services library's test peer (named by the test drivers' PSAlignmentFile option): the
// exports the plug-in's Services page binds, a page that shows what ServicesInit was given, and a
// record of the calls under HKCU Software\Corvane\TestPeers\devtools for the tests.
#include <cstring>
#include <new>

#include "CServicesModule.h"
#include "DevToolsPeer.h"
#include "platform/Platform.h"
#include "platform/PrintOemUI.h"
#include "platform/PropertySheets.h"

namespace {

// Handed back through ServicesInit's module out-parameter as the module that holds the page
// template.
HMODULE g_self = nullptr;

// The services object of one page: what ServicesInit was given.
struct ServicesObject {
  // Sized to match the lstrcpynW counts in ServicesInit, which cut longer texts and keep them
  // terminated.
  WCHAR printer[256];
  WCHAR servicesPath[260];
  WCHAR textPath[260];
  DWORD recordSize;
  BOOL textModuleLoaded;
  IPrintOemDriverUI* driverUI;
};

// A missing value leaves value at 0, so the first call stores 1 and each later call adds one.
void Count(LPCWSTR name) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kDevToolsPeerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  DWORD value = 0, size = sizeof(value), type = 0;
  RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  ++value;
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

INT_PTR CALLBACK PageProc(HWND page, UINT msg, WPARAM, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return FALSE;
  // For WM_INITDIALOG, lParam is the PROPSHEETPAGEW, whose own lParam is the ServicesObject
  // ServicesInit returned as pageParam; all other messages are answered FALSE.
  auto* object = reinterpret_cast<ServicesObject*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
  if (!object) return TRUE;
  // 400 units cover the longest line: a 259-unit path with its label and the " (not loaded)"
  // suffix.
  WCHAR text[400];
  wsprintfW(text, u"Printer: %s", object->printer);
  SetDlgItemTextW(page, kPeerPrinterText, text);
  wsprintfW(text, u"Services module: %s", object->servicesPath);
  SetDlgItemTextW(page, kPeerModuleText, text);
  wsprintfW(text, u"Text module: %s%s", object->textPath, object->textModuleLoaded ? u"" : u" (not loaded)");
  SetDlgItemTextW(page, kPeerTextModuleText, text);
  wsprintfW(text, u"Loader record: %lu bytes", static_cast<unsigned long>(object->recordSize));
  SetDlgItemTextW(page, kPeerRecordText, text);
  return TRUE;
}

}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_self = instance;
  return TRUE;
}

// Checks the loader object as devtools does and hands out the page.
extern "C" PLATFORM_EXPORT BOOL WINAPI ServicesInit(CServicesModule* loader, POEMUIPSPARAM sheet, POEMCUIPPARAM tree,
                                                    IPrintOemDriverUI* driverUI, HINSTANCE* module, DLGPROC* dialogProc,
                                                    LPARAM* pageParam, LPCWSTR* dialogTemplate) {
  Count(u"ServicesInit");
  (void)tree;
  // The record size must equal this build's CServicesModule before IsValid runs, so a loader of
  // another layout is refused.
  if (!loader || loader->m_recordSize != sizeof(CServicesModule) || !loader->IsValid() || !sheet ||
      !sheet->pPrinterName || !sheet->poemuiobj || !driverUI || !module || !dialogProc || !pageParam ||
      !dialogTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Owned by the page from here on; ServicesDeInit releases driverUI and deletes it.
  auto* object = new (std::nothrow) ServicesObject{};
  if (!object) return FALSE;
  lstrcpynW(object->printer, sheet->pPrinterName, 256);
  lstrcpynW(object->servicesPath, loader->m_servicesPath, 260);
  lstrcpynW(object->textPath, loader->m_textPath, 260);
  object->recordSize = loader->m_recordSize;
  object->textModuleLoaded = loader->m_textModule != nullptr;
  object->driverUI = driverUI;
  // Held until ServicesDeInit releases it.
  driverUI->AddRef();
  *module = g_self;
  *dialogProc = &PageProc;
  *pageParam = reinterpret_cast<LPARAM>(object);
  *dialogTemplate = MAKEINTRESOURCEW(206);
  return TRUE;
}

// Every message goes unchanged to the page procedure.
extern "C" PLATFORM_EXPORT INT_PTR CALLBACK ServicesProxy(HWND page, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PageProc(page, msg, wParam, lParam);
}

extern "C" PLATFORM_EXPORT BOOL WINAPI ServicesDeInit(LPARAM pageParam) {
  Count(u"ServicesDeInit");
  auto* object = reinterpret_cast<ServicesObject*>(pageParam);
  // Counted even when pageParam is null, which answers FALSE.
  if (!object) return FALSE;
  if (object->driverUI) object->driverUI->Release();
  delete object;
  return TRUE;
}
