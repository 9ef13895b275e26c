// CServicesModule: the loader object of the device-services library (devtools) and its text
// module, handed to devtools' ServicesInit; ServicesHostRecord: what the plug-in keeps of the
// Services page; the driver-directory helpers they use.
#pragma once

#include "CMemBlock.h"
#include "platform/Platform.h"
#include "platform/PrintOemUI.h"
#include "platform/PropertySheets.h"

// An exception carrying a Win32 error code (raised and caught inside the loader).
class CExceptSetLastErr {
 public:
  explicit CExceptSetLastErr(DWORD code) : m_code(code) {}
  DWORD Code() const { return m_code; }

 private:
  DWORD m_code;
};

class CServicesModule {
 public:
  // Builds the paths of devtools (<driver directory>\<base name>.dll) and of its text module
  // (ComponentFiles Component_R_C, default "svctexts.DLL") in the printer's driver directory. The
  // base name must be a bare file name; anything else leaves the object invalid. An allocation
  // failure sets the last error to ERROR_NOT_ENOUGH_MEMORY and leaves the object invalid.
  CServicesModule(LPCWSTR printerName, LPCSTR baseName);
  ~CServicesModule();
  CServicesModule(const CServicesModule&) = delete;
  CServicesModule& operator=(const CServicesModule&) = delete;

  // TRUE when both path blocks exist and are intact, both paths are set and each recorded length
  // is the current length of its path.
  BOOL IsValid();
  // Loads devtools (altered search path) and its text module (resources only), freeing earlier ones.
  void Load();
  // The export of devtools (both modules are loaded first when needed); null when invalid.
  FARPROC GetProc(LPCSTR name);
  // Frees both modules and both path blocks and clears their fields.
  void Unload();
  // 0, or -2801 when FreeLibrary fails.
  static int FreeModule(HMODULE module);

  // The record as devtools reads it: its size word is the size of this object in this build.
  DWORD m_recordSize;
  WCHAR* m_servicesPath = nullptr;
  HMODULE m_servicesModule = nullptr;
  DWORD m_servicesPathLength = 0;
  CMemBlock* m_servicesPathBlock = nullptr;
  WCHAR* m_textPath = nullptr;
  HMODULE m_textModule = nullptr;
  DWORD m_textPathLength = 0;
  CMemBlock* m_textPathBlock = nullptr;

 private:
  // A locked, zero-filled path block of `bytes`; raises CExceptSetLastErr(8) when it cannot be had.
  static WCHAR* AllocPath(size_t bytes, CMemBlock** block);
};

// devtools' exports: pointer-sized arguments in this build.
typedef BOOL(WINAPI* PFN_ServicesInit)(CServicesModule* loader, POEMUIPSPARAM sheet, POEMCUIPPARAM tree,
                                       IPrintOemDriverUI* driverUI, HINSTANCE* module, DLGPROC* dialogProc,
                                       LPARAM* pageParam, LPCWSTR* dialogTemplate);
typedef BOOL(WINAPI* PFN_ServicesDeInit)(LPARAM pageParam);

// The Services page of the document sheet as the plug-in keeps it.
struct ServicesHostRecord {
  HANDLE hComPropSheet;
  CServicesModule* module;
  PFN_ServicesDeInit deInit;
  LPARAM pageParam;
};

// The driver directory of the printer's driver (its driver path up to the last '\') into `out`
// (MAX_PATH characters, or null); its length in characters, 0 on failure.
DWORD GetDriverDirectoryFromHandle(HANDLE hPrinter, WCHAR* out);
// The same for a printer given by name.
DWORD GetDriverDirectoryOfPrinter(LPCWSTR printerName, WCHAR* out);
