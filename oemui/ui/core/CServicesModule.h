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
  // An empty record (not valid) of this build's size, for CopyFrom.
  CServicesModule();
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

  // devtools' own copy of a record: empties this record, then copies both paths into new locked
  // blocks when the source's lengths are nonzero and equal to its path strings (at most 256
  // characters each). Module handles are not copied. An allocation failure sets the last error to
  // ERROR_NOT_ENOUGH_MEMORY and leaves this record empty; nothing is thrown.
  void CopyFrom(const CServicesModule& source);
  // The locked dialog template `id` (RT_DIALOG, neutral language) of the services library, loading
  // the modules first when needed; null when the record is not valid or the template is missing.
  LPCDLGTEMPLATEW LoadDialogTemplate(WORD id);
  // String `id` of the text module in the user's UI language (else the first language of the same
  // primary language, else 1033): at most capacity - 1 units and a terminator into `buffer`; the
  // full length of the string, or 0 (invalid record, capacity 0, id not positive, no module, no
  // block, an empty entry; the buffer is then left alone).
  int GetString(int id, WCHAR* buffer, int capacity);

  // The resource wrappers the lookups use: find (neutral language), size, load.
  static HRSRC FindModuleResource(HMODULE module, LPCWSTR name, LPCWSTR type);
  static DWORD ModuleResourceSize(HMODULE module, HRSRC resource);
  static HGLOBAL LoadModuleResource(HMODULE module, HRSRC resource);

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

// The language of the last string lookup (1033 until the first).
extern WORD g_wStringLanguage;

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
