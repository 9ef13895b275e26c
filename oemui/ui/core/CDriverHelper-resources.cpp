// Model resource data: files named by the resource-data features, taken from the driver's cabinet
// into the user's temporary folder.
#include <cstring>

#include "CDriverHelper.h"
#include "platform/Cabinets.h"

namespace {

// What the cabinet walk extracts: the file of that name in the cabinet, to that path.
struct CabinetPick {
  // Full path the picked file is written to.
  const WCHAR* targetPath;
  // Name matched, ignoring case, against the names inside the cabinet.
  const WCHAR* fileName;
};

// A file name that stays in the folder it is joined to: no folder part, drive or stream, not "."
// or "..".
bool IsBareResourceName(LPCWSTR name) {
  // Unlike IsBareFileName, this check also rejects an empty name.
  if (!name || !name[0] || lstrcmpW(name, u".") == 0 || lstrcmpW(name, u"..") == 0) return false;
  for (const WCHAR* p = name; *p; ++p) {
    if (*p == u'\\' || *p == u'/' || *p == u':') return false;
  }
  return true;
}

bool ResourceFileTimes(LPCWSTR path, FILETIME* created, FILETIME* accessed, FILETIME* written) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  BOOL ok = GetFileTime(f, created, accessed, written);
  CloseHandle(f);
  return ok != FALSE;
}

bool ResourceFileExists(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// Extracts `fileName` of the cabinet to `target` and gives it the cabinet's three times.
void ExtractFromCabinet(LPCWSTR cabinet, LPCWSTR fileName, LPCWSTR target) {
  CabinetPick pick{target, fileName};
  // The pick is passed to OnCabinetFile as its context. A failed walk leaves the target untouched.
  if (!SetupIterateCabinetW(cabinet, 0, CDriverHelper::OnCabinetFile, &pick)) return;
  FILETIME created, accessed, written;
  if (!ResourceFileTimes(cabinet, &created, &accessed, &written)) return;
  // The target is stamped with the cabinet's times so that a later comparison in
  // ExtractResourceData does not treat it as older than the cabinet.
  HANDLE f = CreateFileW(target, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  SetFileTime(f, &created, &accessed, &written);
  CloseHandle(f);
}

void ExtractResourceFile(CDriverHelper& helper, int sheetKind, POEMCUIPPARAM param, DWORD position) {
  if (!param) return;
  LPCWSTR feature = sheetKind == 1 ? u"QXDocPropResourceData" : u"QXPrnPropResourceData";
  POPTITEM item = nullptr;
  if (helper.FindOptItemByKeyword(param, feature, &item) != HR_OK || !item) return;
  WCHAR** names = nullptr;
  DWORD count = 0;
  // Position 2 always takes its names from the document-property feature, whatever the sheet kind.
  LPCWSTR listed = position == 2 ? u"QXDocPropResourceData" : feature;
  if (helper.GetFeatureOptionNames(param, listed, &names, &count) != HR_OK || !names) return;
  DWORD complete = 0, type = 0, needed = 0;
  // Extraction runs only when the InstallationComplete printer data can be read into 4 bytes and
  // the list has both the cabinet name at index 0 and an entry at the position. The value read is
  // not tested.
  if (GetPrinterDataW(param->hPrinter, const_cast<LPWSTR>(u"InstallationComplete"), &type,
                      reinterpret_cast<LPBYTE>(&complete), 4, &needed) == ERROR_SUCCESS &&
      count > position && names[0] && names[position]) {
    WCHAR path[MAX_PATH] = {};
    helper.ExtractResourceData(param->hPrinter, names[0], names[position], path);
  }
  CDriverHelper::FreeStringArray(names, count);
}

}  // namespace

void CDriverHelper::ExtractPrimaryResourceFile(int sheetKind, POEMCUIPPARAM param) {
  ExtractResourceFile(*this, sheetKind, param, 1);
}

void CDriverHelper::ExtractSecondaryResourceFile(int sheetKind, POEMCUIPPARAM param) {
  ExtractResourceFile(*this, sheetKind, param, 2);
}

void CDriverHelper::BuildLanguageFileName(WCHAR** out, LPCWSTR fileTemplate, LANGID language) {
  *out = nullptr;
  if (!fileTemplate) return;
  int length = lstrlenW(fileTemplate);
  *out = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(length + 1) * 2));
  if (!*out) return;
  // "abc_XX_def_ghi" with code "EN" becomes "abcENdef". A template without '_' is copied whole,
  // and one with a single '_' ends after the code.
  const WCHAR* first = wcschr16(fileTemplate, u'_');
  if (!first) {
    lstrcpynW(*out, fileTemplate, length + 1);
    return;
  }
  // The first part, the language code instead of the placeholder, then the third part.
  std::memcpy(*out, fileTemplate, static_cast<size_t>(first - fileTemplate) * 2);
  WCHAR code[3];
  LanguageToHelpCode(language, code);
  int used = static_cast<int>(first - fileTemplate);
  // Every write is bounded by the template length, so the output always fits its allocation.
  for (int i = 0; i < 2 && used < length; ++i) (*out)[used++] = code[i];
  const WCHAR* second = wcschr16(first + 1, u'_');
  if (second) {
    const WCHAR* end = wcschr16(second + 1, u'_');
    int n = end ? static_cast<int>(end - second - 1) : lstrlenW(second + 1);
    for (int i = 0; i < n && used < length; ++i) (*out)[used++] = second[1 + i];
  }
  (*out)[used] = 0;
}

UINT CALLBACK CDriverHelper::OnCabinetFile(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR) {
  auto* pick = static_cast<CabinetPick*>(context);
  switch (notification) {
    case SPFILENOTIFY_FILEINCABINET: {
      auto* info = reinterpret_cast<FILE_IN_CABINET_INFO_W*>(param1);
      // Any file whose name does not match is skipped. The matching file is extracted to the
      // pick's target path.
      if (!pick || !info || !info->NameInCabinet || _wcsicmp(info->NameInCabinet, pick->fileName) != 0) {
        return FILEOP_SKIP;
      }
      lstrcpynW(info->FullTargetName, pick->targetPath, MAX_PATH);
      return FILEOP_DOIT;
    }
    case SPFILENOTIFY_NEEDNEWCABINET:
    case SPFILENOTIFY_FILEEXTRACTED:
      return NO_ERROR;
    default:
      return 0;
  }
}

int CDriverHelper::ExtractResourceData(HANDLE hPrinter, LPCWSTR cabinet, LPCWSTR fileTemplate, WCHAR* out) {
  WCHAR* wanted = nullptr;
  WCHAR* cabinetPath = nullptr;
  WCHAR* target = nullptr;
  WCHAR* english = nullptr;
  WCHAR* englishPath = nullptr;
  int result = 0;
  // out must hold MAX_PATH characters. The language-specific name is tried first, then the English
  // name built with 0x0409.
  BuildLanguageFileName(&wanted, fileTemplate, g_uiLanguage);
  // The names come from the feature file: only a bare name may name a file in the temporary folder.
  if (wanted && IsBareResourceName(wanted) && GetDriverFilePath(hPrinter, &cabinetPath, cabinet) && cabinetPath &&
      GetTempFilePath(&target, wanted) && target) {
    if (ResourceFileExists(target)) {
      FILETIME c1, a1, w1, c2, a2, w2;
      // An existing temporary file older than the cabinet is deleted and extracted again. Either
      // way, its path is returned as the result.
      if (ResourceFileTimes(target, &c1, &a1, &w1) && ResourceFileTimes(cabinetPath, &c2, &a2, &w2) &&
          CompareFileTime(&w1, &w2) < 0) {
        DeleteFileW(target);
        ExtractFromCabinet(cabinetPath, wanted, target);
      }
      lstrcpynW(out, target, MAX_PATH);
      result = 1;
    } else {
      ExtractFromCabinet(cabinetPath, wanted, target);
      if (ResourceFileExists(target)) {
        lstrcpynW(out, target, MAX_PATH);
        result = 1;
      } else {
        BuildLanguageFileName(&english, fileTemplate, 0x0409);
        if (english && IsBareResourceName(english) && GetTempFilePath(&englishPath, english) && englishPath) {
          // If the English file already exists, its own path is returned. Otherwise the English
          // content is extracted under the wanted name.
          if (!ResourceFileExists(englishPath)) {
            // The English content under the wanted name.
            ExtractFromCabinet(cabinetPath, english, target);
            if (ResourceFileExists(target)) {
              lstrcpynW(out, target, MAX_PATH);
              result = 1;
            }
          } else {
            lstrcpynW(out, englishPath, MAX_PATH);
            result = 1;
          }
        }
      }
    }
  }
  // Every intermediate buffer is freed on all paths; LocalFree accepts the ones left null.
  LocalFree(wanted);
  LocalFree(cabinetPath);
  LocalFree(target);
  LocalFree(english);
  LocalFree(englishPath);
  return result;
}
