// CServicesModule: the paths, loading and unloading of devtools and its text module; the driver
// directory of a printer.
#include "CServicesModule.h"

#include <new>

#include "CDriverIniFile.h"

namespace {

// Unlocks, frees and deletes a path block and clears what pointed into it.
void DropPath(CMemBlock** block, WCHAR** path, DWORD* length) {
  // Unlock comes first because Free refuses a locked block. The delete goes through CMemBlock's
  // own operator delete.
  if (*block) {
    (*block)->Unlock();
    (*block)->Free();
    delete *block;
  }
  *block = nullptr;
  *path = nullptr;
  *length = 0;
}

// A bare file name: no directory part, no drive, not "." or "..".
bool IsBareName(LPCSTR name) {
  if (!name || !name[0]) return false;
  for (const CHAR* c = name; *c; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':') return false;
  }
  // Rejects ".." and "." on their own: "drv" passes, while "..", "a\\b" and "c:x" fail.
  return !(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)));
}

// A copy of `length` characters of `path` in a new locked block of (length + 1) * 2 bytes.
WCHAR* CopyPathInto(LPCWSTR path, DWORD length, CMemBlock** block, DWORD* copied) {
  *block = new CMemBlock((static_cast<size_t>(length) + 1) * 2, 5);
  // The block's operator new returns null on failure, so a null block is tested here. Flags 5 give
  // zero-filled, 4-byte aligned memory.
  void* data = *block ? (*block)->Lock() : nullptr;
  if (!data) throw CExceptSetLastErr(ERROR_NOT_ENOUGH_MEMORY);
  WCHAR* out = static_cast<WCHAR*>(data);
  // At most 256 characters are copied: a 300-character source is cut to 256, and *copied reports
  // the length actually copied.
  lstrcpynW(out, path, static_cast<int>(length < 256 ? length + 1 : 257));
  *copied = static_cast<DWORD>(lstrlenW(out));
  return out;
}

// State of the language choice of a string lookup.
struct StringLanguageSearch {
  LANGID user;
  bool typeFound;
  bool nameTaken;
  const WCHAR* name;
};

BOOL CALLBACK OnStringLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR context) {
  auto* search = reinterpret_cast<StringLanguageSearch*>(context);
  // Only the primary language (the low 10 bits) is compared. On a match the language is kept and
  // the enumeration stops.
  if ((language & 0x3FF) == (search->user & 0x3FF)) {
    g_wStringLanguage = language;
    return FALSE;
  }
  // Each mismatch resets the choice to 1033, so when no language matches, 1033 is what remains.
  g_wStringLanguage = 1033;
  return TRUE;
}

BOOL CALLBACK OnStringName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context) {
  auto* search = reinterpret_cast<StringLanguageSearch*>(context);
  search->nameTaken = true;
  EnumResourceLanguagesW(module, type, name, &OnStringLanguage, context);
  // Only the first string-table name of the module is used to probe its languages.
  return FALSE;  // the first name only
}

BOOL CALLBACK OnStringType(HMODULE module, LPWSTR type, LONG_PTR context) {
  auto* search = reinterpret_cast<StringLanguageSearch*>(context);
  // String tables are the integer type 6. A named type counts only when it reads "RT_STRING",
  // compared case-insensitively.
  bool strings = IS_INTRESOURCE(type) ? reinterpret_cast<ULONG_PTR>(type) == 6 : _wcsicmp(type, u"RT_STRING") == 0;
  if (!strings) return TRUE;
  search->typeFound = true;
  EnumResourceNamesW(module, type, &OnStringName, context);
  return FALSE;
}

}  // namespace

WORD g_wStringLanguage = 1033;

// The path block stays locked for as long as the path is used; DropPath unlocks it. A failure
// throws, and callers catch it.
WCHAR* CServicesModule::AllocPath(size_t bytes, CMemBlock** block) {
  *block = new CMemBlock(bytes, 5);  // zero-filled, 4-byte aligned
  void* data = *block ? (*block)->Lock() : nullptr;
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    throw CExceptSetLastErr(ERROR_NOT_ENOUGH_MEMORY);
  }
  return static_cast<WCHAR*>(data);
}

CServicesModule::CServicesModule(LPCWSTR printerName, LPCSTR baseName) : m_recordSize(sizeof(CServicesModule)) {
  // Without a printer name or base name the object stays empty and IsValid reports FALSE.
  if (!printerName || !baseName) return;
  // The name comes from the printer's device description: only a file in the driver directory.
  if (!IsBareName(baseName)) return;
  try {
    WCHAR directory[MAX_PATH] = {};
    DWORD dirLength = GetDriverDirectoryOfPrinter(printerName, directory);
    if (dirLength == 0) return;
    DWORD baseLength = static_cast<DWORD>(lstrlenA(baseName));
    // The directory, a backslash, the name, ".dll" and a terminator make dir + base + 6
    // characters. A 20-character directory and a 5-character name need 31 characters, or 62 bytes.
    m_servicesPath = AllocPath(2 * (dirLength + baseLength + 6), &m_servicesPathBlock);
    lstrcpynW(m_servicesPath, directory, static_cast<int>(dirLength + 1));
    WCHAR* at = m_servicesPath + dirLength;
    *at++ = u'\\';
    // Each ANSI byte becomes its own code unit with no code-page conversion, so bytes above 0x7F
    // map to U+0080 through U+00FF.
    for (DWORD i = 0; i < baseLength; ++i) *at++ = static_cast<WCHAR>(static_cast<BYTE>(baseName[i]));
    lstrcpynW(at, u".dll", 5);
    m_servicesPathLength = static_cast<DWORD>(lstrlenW(m_servicesPath));

    WCHAR name[30];
    lstrcpynW(name, u"svctexts.DLL", 30);
    HANDLE printer = nullptr;
    // The printer's "Component_R_C" entry may replace the default name. If the printer cannot be
    // opened, the default stays.
    if (OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) {
      ReadComponentFileName(printer, u"Component_R_C", u"svctexts.DLL", name);
      ClosePrinter(printer);
    }
    DWORD nameLength = static_cast<DWORD>(lstrlenW(name));
    // The directory, a backslash, the name and a terminator make dir + name + 2 characters.
    m_textPath = AllocPath((dirLength + nameLength) * 2 + 4, &m_textPathBlock);
    lstrcpynW(m_textPath, directory, static_cast<int>(dirLength + 1));
    m_textPath[dirLength] = u'\\';
    lstrcpynW(m_textPath + dirLength + 1, name, static_cast<int>(nameLength + 1));
    m_textPathLength = static_cast<DWORD>(lstrlenW(m_textPath));
  } catch (...) {
    // Any path already taken is dropped, so a partly built object is left invalid rather than half
    // filled.
    Unload();
  }
}

// Starts empty; CopyFrom fills it.
CServicesModule::CServicesModule() : m_recordSize(sizeof(CServicesModule)) {}

CServicesModule::~CServicesModule() { Unload(); }

BOOL CServicesModule::IsValid() {
  try {
    // Both blocks must pass their own checks, and each stored length must still match its string.
    return m_servicesPathBlock && m_textPathBlock && m_servicesPathBlock->IsValid() && m_textPathBlock->IsValid() &&
           m_servicesPath && m_textPath && m_servicesPathLength == static_cast<DWORD>(lstrlenW(m_servicesPath)) &&
           m_textPathLength == static_cast<DWORD>(lstrlenW(m_textPath));
  } catch (...) {
    return FALSE;
  }
}

void CServicesModule::Load() {
  try {
    if (!IsValid()) return;
    if (m_servicesModule) FreeModule(m_servicesModule);
    // Earlier handles are freed first, so only one reference of each module is held. With the
    // altered search path, the services DLL's dependencies are found from its own directory.
    m_servicesModule = LoadLibraryExW(m_servicesPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (m_textModule) FreeModule(m_textModule);
    // The text module is mapped for its resources only: its imports are not resolved and its entry
    // point does not run.
    m_textModule = LoadLibraryExW(m_textPath, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  } catch (...) {
  }
}

FARPROC CServicesModule::GetProc(LPCSTR name) {
  try {
    if (!IsValid()) return nullptr;
    // Modules are loaded on first use.
    if (!m_servicesModule) Load();
    return m_servicesModule ? GetProcAddress(m_servicesModule, name) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void CServicesModule::Unload() {
  try {
    // Modules are freed before their paths are dropped, and FreeModule's result is ignored.
    if (m_servicesModule) FreeModule(m_servicesModule);
    m_servicesModule = nullptr;
    DropPath(&m_servicesPathBlock, &m_servicesPath, &m_servicesPathLength);
    if (m_textModule) FreeModule(m_textModule);
    m_textModule = nullptr;
    DropPath(&m_textPathBlock, &m_textPath, &m_textPathLength);
  } catch (...) {
  }
}

// Returns 0 on success and MEM_FREELIBRARY_FAILED when FreeLibrary fails.
int CServicesModule::FreeModule(HMODULE module) { return FreeLibrary(module) ? 0 : MEM_FREELIBRARY_FAILED; }

DWORD GetDriverDirectoryFromHandle(HANDLE hPrinter, WCHAR* out) {
  if (!hPrinter) return 0;
  DWORD needed = 0;
  // The first call, with no buffer, only asks for the needed size; a size of 0 counts as failure.
  GetPrinterDriverW(hPrinter, nullptr, 2, nullptr, 0, &needed);
  if (!needed) return 0;
  BYTE* info = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!info) return 0;
  DWORD length = 0;
  if (GetPrinterDriverW(hPrinter, nullptr, 2, info, needed, &needed)) {
    LPCWSTR path = reinterpret_cast<DRIVER_INFO_2W*>(info)->pDriverPath;
    const WCHAR* slash = path ? wcsrchr16(path, u'\\') : nullptr;
    // The directory is the driver path up to its last backslash, not including it: "C:\\d\\x.dll"
    // gives "C:\\d", length 4. Lengths below MAX_PATH leave room for the terminator in a MAX_PATH
    // buffer.
    if (slash && slash - path < MAX_PATH) {
      length = static_cast<DWORD>(slash - path);
      if (out) lstrcpynW(out, path, static_cast<int>(length + 1));
    }
  }
  LocalFree(info);
  return length;
}

DWORD GetDriverDirectoryOfPrinter(LPCWSTR printerName, WCHAR* out) {
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, nullptr)) return 0;
  DWORD length = GetDriverDirectoryFromHandle(printer, out);
  ClosePrinter(printer);
  return length;
}

void CServicesModule::CopyFrom(const CServicesModule& source) {
  Unload();
  m_recordSize = sizeof(CServicesModule);
  if (&source == this) return;
  try {
    // Both source paths must be present and match their stored lengths; otherwise this object
    // stays empty.
    if (!source.m_servicesPathLength || !source.m_textPathLength || !source.m_servicesPath || !source.m_textPath ||
        static_cast<DWORD>(lstrlenW(source.m_servicesPath)) != source.m_servicesPathLength ||
        static_cast<DWORD>(lstrlenW(source.m_textPath)) != source.m_textPathLength) {
      return;
    }
    // Only the paths are copied. The modules load later, on first use.
    m_servicesPath =
        CopyPathInto(source.m_servicesPath, source.m_servicesPathLength, &m_servicesPathBlock, &m_servicesPathLength);
    m_textPath = CopyPathInto(source.m_textPath, source.m_textPathLength, &m_textPathBlock, &m_textPathLength);
  } catch (const CExceptSetLastErr& e) {
    Unload();
    // Unload may change the last error, so the exception's code is set after it.
    SetLastError(e.Code());
  } catch (...) {
    Unload();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
}

HRSRC CServicesModule::FindModuleResource(HMODULE module, LPCWSTR name, LPCWSTR type) {
  // Language 0 asks for the language-neutral resource. FindResourceExW takes the type before the
  // name.
  return FindResourceExW(module, type, name, 0);
}

DWORD CServicesModule::ModuleResourceSize(HMODULE module, HRSRC resource) { return SizeofResource(module, resource); }

HGLOBAL CServicesModule::LoadModuleResource(HMODULE module, HRSRC resource) { return LoadResource(module, resource); }

LPCDLGTEMPLATEW CServicesModule::LoadDialogTemplate(WORD id) {
  try {
    if (!IsValid()) return nullptr;
    if (!m_servicesModule) Load();
    if (!m_servicesModule) return nullptr;
    HRSRC found = FindModuleResource(m_servicesModule, MAKEINTRESOURCEW(id), RT_DIALOG);
    if (!found) return nullptr;
    HGLOBAL loaded = LoadModuleResource(m_servicesModule, found);
    // The template points into the module's resources and is only valid while m_servicesModule
    // stays loaded.
    return loaded ? static_cast<LPCDLGTEMPLATEW>(LockResource(loaded)) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

int CServicesModule::GetString(int id, WCHAR* buffer, int capacity) {
  try {
    if (!IsValid() || capacity <= 0 || id <= 0 || !buffer) return 0;
    if (!m_textModule) Load();
    if (!m_textModule) return 0;
    LANGID user = GetUserDefaultUILanguage();
    // The user's language is tried first. When it is missing, OnStringLanguage picks a matching
    // language or 1033, and the lookup is tried again.
    g_wStringLanguage = user;
    // Strings come in blocks of 16: id 37 lies in block 3, at entry 5.
    LPCWSTR block = MAKEINTRESOURCEW(id / 16 + 1);
    HRSRC found = FindResourceExW(m_textModule, RT_STRING, block, g_wStringLanguage);
    if (!found) {
      if (GetLastError() != ERROR_RESOURCE_LANG_NOT_FOUND) return 0;
      StringLanguageSearch search{user, false, false, nullptr};
      EnumResourceTypesW(m_textModule, &OnStringType, reinterpret_cast<LONG_PTR>(&search));
      found = FindResourceExW(m_textModule, RT_STRING, block, g_wStringLanguage);
      if (!found) return 0;
    }
    HGLOBAL loaded = LoadResource(m_textModule, found);
    const WORD* data = loaded ? static_cast<const WORD*>(LockResource(loaded)) : nullptr;
    // The size is counted in 16-bit units, matching the walk below.
    DWORD size = SizeofResource(m_textModule, found) / 2;
    if (!data) return 0;
    // 16 counted strings; the walk stays inside the resource's size.
    DWORD at = 0;
    for (int entry = 0; entry < id % 16; ++entry) {
      if (at >= size) return 0;
      // Each entry is a length word followed by that many characters, so stepping 1 + length
      // reaches the next entry.
      at += 1u + data[at];
    }
    if (at >= size) return 0;
    DWORD length = data[at];
    if (length == 0 || at + 1 + length > size) return 0;
    DWORD copy = length < static_cast<DWORD>(capacity - 1) ? length : static_cast<DWORD>(capacity - 1);
    for (DWORD i = 0; i < copy; ++i) buffer[i] = static_cast<WCHAR>(data[at + 1 + i]);
    buffer[copy] = 0;
    // The full string length is returned, which can exceed what fit in the buffer. An empty entry
    // returns 0.
    return static_cast<int>(length);
  } catch (...) {
    return 0;
  }
}
