// The readers of the driver-data stores: the administrator's stores in the printer data
// (DMCDriverData, DMCLockData) and the ticket data of a conversion in the per-process key
// (CalvetDriverData), applied to the core driver's option tree and to the private devmode.
#include <string>
#include <utility>
#include <vector>

#include "CDriverHelper.h"
#include "DevmodeFields.h"
#include "DmcValueMap.h"
#include "ProcessMarks.h"

namespace {

// The seven paths pair up: each administrator key under the printer data has a ticket twin under
// the per-process key, and DmcStore picks between them by its ticket flag. The lock key has no
// ticket twin, so ReadPrintingLocks reads only printer data.
constexpr LPCWSTR kDmcDevModeKey = u"DMCDriverData\\Printing\\DevModeItems";
constexpr LPCWSTR kDmcOptKey = u"DMCDriverData\\Printing\\OptItems";
constexpr LPCWSTR kDmcPhysicalKey = u"DMCDriverData\\Physical";
constexpr LPCWSTR kDmcLockKey = u"DMCLockData\\Printing";
constexpr LPCWSTR kCalvetDevModeKey = u"CalvetDriverData\\Printing\\DevModeItems";
constexpr LPCWSTR kCalvetOptKey = u"CalvetDriverData\\Printing\\OptItems";
constexpr LPCWSTR kCalvetPhysicalKey = u"CalvetDriverData\\Physical";

// Private-devmode fields the readers set.
constexpr size_t kDmrOrientation = 48, kDmrDuplex = 50, kDmrFit = 1816, kDmrTargetPaper = 1820,
                 kDmrMirror = 1868, kDmrBooklet = 1872, kDmrPages = 1876, kDmrFlip = 1884, kDmrGray = 184,
                 kDmrRotated = 1860, kDmrOutputBinItem = 3032, kDmrFirstBin = 3072, kDmrFirstMedia = 3076,
                 kDmrBackBin = 3096, kDmrBackMedia = 3100, kDmrRestBin = 3104, kDmrRestMedia = 3108;

using DmcPairs = std::vector<std::pair<std::u16string, std::u16string>>;

// A stored text cut to 255 characters.
std::u16string DmcCutText(const BYTE* data, DWORD size) {
  const auto* text = reinterpret_cast<const char16_t*>(data);
  // The size is in bytes, so the limit is size / 2 characters, capped at 255, and the copy stops
  // at the first NUL. For example, 20 bytes holding "Letter" and a NUL give a limit of 10 and a
  // text of 6 characters. A size of 0 or 1 gives an empty text.
  size_t n = 0, limit = size / 2 < 255 ? size / 2 : 255;
  while (n < limit && text[n]) ++n;
  return std::u16string(text, n);
}

// Builds a path under HKEY_CURRENT_USER from the name ProcessKeyName writes. A null or empty
// subKey names the per-process key itself; otherwise a backslash and the sub key are appended.
std::u16string DmcProcessPath(LPCWSTR subKey) {
  WCHAR path[kProcessKeyChars];
  ProcessKeyName(path);
  std::u16string full(path);
  if (subKey && subKey[0]) full += std::u16string(u"\\") + subKey;
  return full;
}

// Every value of a printer-data key, names and texts (each cut to 255 characters).
DmcPairs DmcPrinterValues(HANDLE hPrinter, LPCWSTR key) {
  DmcPairs pairs;
  DWORD needed = 0, count = 0;
  // This is the usual two-call pattern: a first call with no buffer must report ERROR_MORE_DATA
  // and a nonzero size. A null printer, a missing key or a key with no values all give an empty
  // list.
  if (!hPrinter || EnumPrinterDataExW(hPrinter, key, nullptr, 0, &needed, &count) != ERROR_MORE_DATA || !needed) {
    return pairs;
  }
  std::vector<BYTE> buffer(needed);
  if (EnumPrinterDataExW(hPrinter, key, buffer.data(), needed, &needed, &count) != ERROR_SUCCESS) return pairs;
  // The value records sit at the start of the buffer, and their name and data pointers point into
  // that same buffer. Every text is therefore copied into a std::u16string before the buffer goes
  // out of scope.
  const auto* values = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_ENUM_VALUESW& v = values[i];
    // Entries without a name are skipped.
    if (!v.pValueName) continue;
    std::u16string name = DmcCutText(reinterpret_cast<const BYTE*>(v.pValueName), v.cbValueName);
    // A value that is not REG_SZ keeps its name but gets an empty text. Readers that need a text
    // skip empty entries.
    std::u16string data = v.dwType == REG_SZ && v.pData ? DmcCutText(v.pData, v.cbData) : std::u16string();
    pairs.emplace_back(std::move(name), std::move(data));
  }
  return pairs;
}

// Every value of a sub key of the per-process key.
DmcPairs DmcProcessValues(LPCWSTR subKey) {
  DmcPairs pairs;
  HKEY key = nullptr;
  // A missing sub key gives an empty list, the same as a key with no values.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, DmcProcessPath(subKey).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return pairs;
  }
  DWORD count = 0, longestName = 0, longestData = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, &longestData,
                       nullptr, nullptr) == ERROR_SUCCESS) {
    // RegQueryInfoKeyW reports the longest name in characters without its terminator, hence the
    // extra character. The two extra data bytes are never offered to RegEnumValueW, so a string
    // value always ends in a zero character.
    std::vector<WCHAR> name(longestName + 1);
    std::vector<BYTE> data(longestData + 2);
    for (DWORD i = 0; i < count; ++i) {
      // Both sizes are in/out arguments of RegEnumValueW and are overwritten on each call, so they
      // are reset on every pass.
      DWORD nameLength = longestName + 1, dataSize = longestData, type = 0;
      // Zeroing clears bytes left by a longer earlier value, so a shorter value is not read with
      // that value's tail.
      std::fill(data.begin(), data.end(), 0);
      if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS) {
        continue;
      }
      // nameLength now holds the name's length in characters without the terminator.
      pairs.emplace_back(std::u16string(name.data(), nameLength),
                         type == REG_SZ ? DmcCutText(data.data(), dataSize) : std::u16string());
    }
  }
  RegCloseKey(key);
  return pairs;
}

// The store a reader works on: the administrator's printer data or the per-process ticket data.
struct DmcStore {
  // The handle is used only when ticket is false; ticket reads and writes go through the
  // per-process key.
  HANDLE printer;
  bool ticket;
  LPCWSTR devModeKey() const { return ticket ? kCalvetDevModeKey : kDmcDevModeKey; }
  LPCWSTR optKey() const { return ticket ? kCalvetOptKey : kDmcOptKey; }
  LPCWSTR physicalKey() const { return ticket ? kCalvetPhysicalKey : kDmcPhysicalKey; }
  DmcPairs Values(LPCWSTR key) const { return ticket ? DmcProcessValues(key) : DmcPrinterValues(printer, key); }
  // One text of a key (256 characters); false when it is missing.
  bool Read(LPCWSTR key, LPCWSTR name, WCHAR* out) const {
    // out must hold at least 256 characters. It is cleared first, so a missing value leaves an
    // empty text.
    out[0] = 0;
    if (ticket) return CDriverHelper::ReadProcessValue(key, name, out);
    DWORD type = 0, needed = 0;
    BYTE data[512] = {};
    // At most 510 bytes are read, which keeps the last two bytes zero. A larger value fails the
    // call and counts as missing.
    if (!printer || GetPrinterDataExW(printer, key, name, &type, data, sizeof(data) - 2, &needed) != ERROR_SUCCESS) {
      return false;
    }
    // The text is cut to 255 characters and copied with its terminator.
    lstrcpynW(out, DmcCutText(data, needed).c_str(), 256);
    return true;
  }
  // Consumes an administrator's value; ticket data is left to the conversion that wrote it.
  void Delete(LPCWSTR key, LPCWSTR name) const {
    // Only values in the administrator's printer data are deleted.
    if (!ticket && printer) DeletePrinterDataExW(printer, key, name);
  }
};

// A null param gives a null printer, so administrator reads come back empty while ticket reads
// still work.
DmcStore DmcStoreOf(POEMCUIPPARAM param, bool ticket) { return DmcStore{param ? param->hPrinter : nullptr, ticket}; }

// The comparison ignores case, and a null on either side never matches.
bool DmcSameText(LPCWSTR a, LPCWSTR b) { return a && b && _wcsicmp(a, b) == 0; }

// The position of `keyword` among the feature's option keywords, each cut at its first '~' when
// `cutAtTilde`; -1 when none.
int DmcKeywordPosition(CDriverHelper& helper, POEMCUIPPARAM param, LPCWSTR feature, LPCWSTR keyword, bool cutAtTilde) {
  WCHAR** keywords = nullptr;
  DWORD count = 0;
  int position = -1;
  // Only the document-property keywords are searched.
  if (helper.GetFeatureOptionKeywords(param, feature, &keywords, &count, OEMCUIP_DOCPROP) == HR_OK) {
    for (DWORD i = 0; i < count && position < 0; ++i) {
      if (cutAtTilde) {
        // The tilde cut writes into the returned strings in place; the array is freed right after.
        // For example, a keyword "A4~1" then matches "A4". The loop stops at the first match, so
        // later keywords are left uncut.
        if (WCHAR* tilde = wcschr16(keywords[i], u'~')) *tilde = 0;
      }
      if (DmcSameText(keywords[i], keyword)) position = static_cast<int>(i);
    }
  }
  // This runs on every path; when the lookup fails, the array is null and the count is 0.
  CDriverHelper::FreeStringArray(keywords, count);
  return position;
}

// The id paired with a display name in two DeviceCapabilities lists (names of `width` characters);
// the lists must have the same length.
template <typename IdType>
bool DmcIdOfName(LPCWSTR name, const WCHAR* names, DWORD nameCount, const IdType* ids, DWORD idCount, size_t width,
                 DWORD* id) {
  // Each name has a matching id at the same index, so lists of different lengths are rejected.
  if (!names || !ids || nameCount != idCount) return false;
  for (DWORD i = 0; i < nameCount; ++i) {
    WCHAR entry[65] = {};
    // Entries are fixed-width and may fill their slot without a terminator. Each one is copied
    // into a zeroed local buffer of at most 64 characters plus a NUL; a width of 24 copies up to
    // 24 characters.
    lstrcpynW(entry, names + i * width, static_cast<int>(width < 64 ? width + 1 : 65));
    // Unlike DmcSameText, this match is exact and case-sensitive.
    if (lstrcmpW(entry, name) == 0) {
      *id = static_cast<DWORD>(ids[i]);
      return true;
    }
  }
  return false;
}

// The option's display text: the keyword at position n names the text-named option at n - shift;
// a position outside the names names nothing.
bool DmcNameOfKeyword(CDriverHelper& helper, POEMCUIPPARAM param, LPCWSTR feature, LPCWSTR keyword, int shift,
                      WCHAR* name) {
  int position = DmcKeywordPosition(helper, param, feature, keyword, false);
  if (position < 0) return false;
  WCHAR** names = nullptr;
  DWORD count = 0;
  bool found = false;
  if (helper.GetFeatureOptionNames(param, feature, &names, &count) == HR_OK) {
    // With shift 1, a keyword at position 3 names names[2]; position 0 gives index -1, so nothing
    // is found.
    int index = position - shift;
    if (index >= 0 && static_cast<DWORD>(index) < count) {
      lstrcpynW(name, names[index], 256);
      found = true;
    }
  }
  CDriverHelper::FreeStringArray(names, count);
  return found;
}

}  // namespace

// ---- Per-process key ----

BOOL CDriverHelper::EnumProcessValues(LPCWSTR subKey, WCHAR*** names, WCHAR*** values, DWORD* count) {
  // The outputs are cleared before any work, so a FALSE result always leaves null arrays and a
  // zero count.
  if (!names || !values || !count) return FALSE;
  *names = *values = nullptr;
  *count = 0;
  DmcPairs pairs = DmcProcessValues(subKey);
  if (pairs.empty()) return FALSE;
  // The caller owns the LocalAlloc arrays and frees them with FreeStringArray using the returned
  // count.
  auto** n = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * pairs.size()));
  auto** v = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * pairs.size()));
  bool ok = n && v;
  // The loop stops at the first failed allocation. LPTR zero-fills the arrays, so slots it never
  // reached stay null.
  for (size_t i = 0; ok && i < pairs.size(); ++i) {
    n[i] = static_cast<WCHAR*>(LocalAlloc(LPTR, (pairs[i].first.size() + 1) * 2));
    v[i] = static_cast<WCHAR*>(LocalAlloc(LPTR, (pairs[i].second.size() + 1) * 2));
    ok = n[i] && v[i];
    if (ok) {
      // Copying size + 1 characters takes the whole text and its terminator.
      lstrcpynW(n[i], pairs[i].first.c_str(), static_cast<int>(pairs[i].first.size() + 1));
      lstrcpynW(v[i], pairs[i].second.c_str(), static_cast<int>(pairs[i].second.size() + 1));
    }
  }
  if (!ok) {
    FreeStringArray(n, n ? static_cast<DWORD>(pairs.size()) : 0);
    FreeStringArray(v, v ? static_cast<DWORD>(pairs.size()) : 0);
    return FALSE;
  }
  *names = n;
  *values = v;
  *count = static_cast<DWORD>(pairs.size());
  return TRUE;
}

BOOL CDriverHelper::ReadProcessValue(LPCWSTR subKey, LPCWSTR name, WCHAR* out) {
  if (!out) return FALSE;
  out[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, DmcProcessPath(subKey).c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return FALSE;
  }
  BYTE data[512] = {};
  // Only 510 bytes are offered, so the two trailing zero bytes end the text. A larger value fails
  // the read.
  DWORD type = 0, size = sizeof(data) - 2;
  BOOL read = RegQueryValueExW(key, name, nullptr, &type, data, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (read) lstrcpynW(out, DmcCutText(data, size).c_str(), 256);
  return read;
}

void CDriverHelper::DeleteProcessKeyValues(LPCWSTR subKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, DmcProcessPath(subKey).c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    // The value list is taken in full before any deletion, so removing values does not disturb the
    // names being walked.
    for (const auto& pair : DmcProcessValues(subKey)) RegDeleteValueW(key, pair.first.c_str());
    RegCloseKey(key);
  }
  // RegDeleteKeyW removes only a key without sub keys, so the values go first and then the key.
  DeleteProcessKey(subKey);
}

void CDriverHelper::DeleteProcessKey(LPCWSTR subKey) {
  RegDeleteKeyW(HKEY_CURRENT_USER, DmcProcessPath(subKey).c_str());
}

void CDriverHelper::DeleteCalvetDriverData() {
  // The leaf keys are removed first, then Printing, then the root, because each parent can only be
  // deleted once it is empty.
  DeleteProcessKeyValues(kCalvetPhysicalKey);
  DeleteProcessKeyValues(kCalvetOptKey);
  DeleteProcessKeyValues(kCalvetDevModeKey);
  DeleteProcessKey(u"CalvetDriverData\\Printing");
  DeleteProcessKey(u"CalvetDriverData");
}

// ---- Keyword to id ----

BOOL CDriverHelper::BinKeywordToId(POEMCUIPPARAM param, LPCWSTR keyword, DWORD* id) {
  if (!param || !keyword || !id) return FALSE;
  // The source item's first option is named by a resource id: keyword n is the display text n - 1.
  WCHAR name[256];
  // The feature name depends on m_driverDataPdl: InputSlot when it is 3, InputBin otherwise.
  LPCWSTR feature = m_driverDataPdl == 3 ? u"InputSlot" : u"InputBin";
  // The lookup runs in three steps: the keyword's position gives a display name, the display name
  // gives a bin name, and the bin name gives a bin id.
  if (!DmcNameOfKeyword(*this, param, feature, keyword, 1, name)) return FALSE;
  DWORD nameCount = 0, idCount = 0;
  WCHAR* names = nullptr;
  WORD* bins = nullptr;
  BOOL found = FALSE;
  // The bin names and the bin ids are queried as two separate lists for port LPT1: and must pair
  // up index by index.
  if (GetBinNames(param->pPrinterName, u"LPT1:", param->pPublicDM, &nameCount, &names) &&
      GetBins(param->pPrinterName, u"LPT1:", param->pPublicDM, &idCount, &bins)) {
    found = DmcIdOfName(name, names, nameCount, bins, idCount, 24, id);
  }
  // LocalFree ignores null, so this is fine when either query failed.
  LocalFree(names);
  LocalFree(bins);
  return found;
}

BOOL CDriverHelper::MediaKeywordToId(POEMCUIPPARAM param, LPCWSTR keyword, DWORD* id) {
  if (!param || !keyword || !id) return FALSE;
  WCHAR name[256];
  // Media keywords and display names share positions, so the shift is 0. Media names are 64
  // characters wide and media ids are DWORDs.
  if (!DmcNameOfKeyword(*this, param, u"MediaType", keyword, 0, name)) return FALSE;
  DWORD nameCount = 0, idCount = 0;
  WCHAR* names = nullptr;
  DWORD* types = nullptr;
  BOOL found = FALSE;
  if (GetMediaTypeNames(param->pPrinterName, u"LPT1:", param->pPublicDM, &nameCount, &names) &&
      GetMediaTypes(param->pPrinterName, u"LPT1:", param->pPublicDM, &idCount, &types)) {
    found = DmcIdOfName(name, names, nameCount, types, idCount, 64, id);
  }
  LocalFree(names);
  LocalFree(types);
  return found;
}

DWORD CDriverHelper::PaperKeywordToId(POEMCUIPPARAM param, LPCWSTR keyword) {
  if (!param || !keyword) return 0;
  WCHAR name[256];
  // A result of 0 means no match, so callers cannot tell "not found" from an id of 0.
  if (!DmcNameOfKeyword(*this, param, m_driverDataPdl == 3 ? u"PageSize" : u"PaperSize", keyword, 0, name)) return 0;
  DWORD nameCount = 0, idCount = 0, id = 0;
  WCHAR* names = nullptr;
  WORD* papers = nullptr;
  if (GetPaperNames(param->pPrinterName, u"LPT1:", param->pPublicDM, &nameCount, &names) &&
      GetPapers(param->pPrinterName, u"LPT1:", param->pPublicDM, &idCount, &papers)) {
    // The result is ignored because id stays 0 when no name matches.
    DmcIdOfName(name, names, nameCount, papers, idCount, 64, &id);
  }
  LocalFree(names);
  LocalFree(papers);
  return id;
}

// ---- Item helpers ----

void CDriverHelper::ChooseDriverDataKeys(POEMCUIPPARAM param, BYTE pubId, LPCWSTR value, int* result) {
  // result stays -1 unless a selection in the tree succeeds.
  if (result) *result = -1;
  if (!param || !param->pOEMDM || !value) return;
  auto* pdm = static_cast<BYTE*>(param->pOEMDM);
  // The store follows IsProcessingCalvet, so the same item code serves both the administrator's
  // data and the ticket data.
  const DmcStore store = DmcStoreOf(param, IsProcessingCalvet() != FALSE);
  int selected = -1;
  // For a source or media value, the resolved id is written to the first-page field. It is also
  // written to the rest-page field unless a different first page is chosen, and to the back-cover
  // field when BackCoverChoice is UseFirstPage.
  auto sourceOrMedia = [&](bool bins) {
    DWORD id = 0;
    const bool known = bins ? BinKeywordToId(param, value, &id) : MediaKeywordToId(param, value, &id);
    WCHAR diff[256], back[256], rest[256], option[256];
    const bool hasDiff = store.Read(store.devModeKey(), u"UseDiffFirstPageChoice", diff);
    // A missing UseDiffFirstPageChoice counts as the same first page.
    const bool differentFirst = hasDiff && _wcsicmp(diff, u"SameFirstPage") != 0;
    if (known) {
      SetField<DWORD>(pdm, bins ? kDmrFirstBin : kDmrFirstMedia, id);
      if (!differentFirst) SetField<DWORD>(pdm, bins ? kDmrRestBin : kDmrRestMedia, id);
      if (store.Read(store.devModeKey(), u"BackCoverChoice", back) && _wcsicmp(back, u"UseFirstPage") == 0) {
        SetField<DWORD>(pdm, bins ? kDmrBackBin : kDmrBackMedia, id);
      }
    }
    lstrcpynW(option, value, 256);
    // When the first page differs, the tree shows the rest-page option, mapped or taken raw. For
    // example, value Tray1 with InputBinRest Tray2 selects Tray2's position.
    if (differentFirst && store.Read(store.optKey(), bins ? u"InputBinRest" : u"MediaTypeRest", rest)) {
      if (!MapDriverDataValue(bins ? u"InputBin" : u"MediaType", rest, option)) lstrcpynW(option, rest, 256);
    }
    LPCWSTR feature = bins ? (m_driverDataPdl == 3 ? u"InputSlot" : u"InputBin") : u"MediaType";
    // A position of -1 leaves the tree unchanged.
    selected = DmcKeywordPosition(*this, param, feature, option, false);
  };
  switch (pubId) {
    case DMPUB_COPIES_COLLATE:
      // The copy count is the value parsed as an integer and passed on directly.
      if (SelectOptionByDMPubID(param, pubId, -1, _wtoi(value)) == HR_OK && result) *result = 0;
      return;
    case DMPUB_DEFSOURCE:
      sourceOrMedia(true);
      break;
    case DMPUB_MEDIATYPE:
      sourceOrMedia(false);
      break;
    case DMPUB_FORMNAME:
      selected = DmcKeywordPosition(*this, param, m_driverDataPdl == 3 ? u"PageSize" : u"PaperSize", value, true);
      break;
    case DMPUB_NUP:
      // Pages per sheet ignores value and takes its code from the private devmode.
      selected = GetPagesPerSheetCode(pdm);
      break;
    case DMPUB_PAGEORDER: {
      // The page-order value is the option index itself. It is also written into the OEM item
      // found under 104, which is marked as changed.
      selected = _wtoi(value);
      POPTITEM own = nullptr;
      if (FindOemOptItemByDMPubID(param, 104, &own) == HR_OK && own) {
        own->Sel = selected;
        own->Flags |= OPTIF_CHANGED;
      }
      break;
    }
    default:
      // Any other pub id returns with result still -1.
      return;
  }
  if (selected >= 0 && SelectOptionByDMPubID(param, pubId, -1, selected) == HR_OK && result) *result = 0;
}

int CDriverHelper::ApplySpecialOptItem(POEMCUIPPARAM param, LPCWSTR keyword, LPCWSTR value) {
  // A return of 0 means the keyword was handled here, even when its id lookup failed. A return of
  // 1 means it was not, and the caller then selects the option by keyword.
  if (!param || !param->poemuiobj || !param->pOEMDM || !keyword || !value) return HR_BAD_ARGUMENT;
  auto* pdm = static_cast<BYTE*>(param->pOEMDM);
  DWORD id = 0;
  if (DmcSameText(keyword, u"InputBinRest") || DmcSameText(keyword, u"BackCoverTrayChoice")) {
    // An unresolved keyword leaves the field unchanged.
    if (BinKeywordToId(param, value, &id)) {
      SetField<DWORD>(pdm, DmcSameText(keyword, u"InputBinRest") ? kDmrRestBin : kDmrBackBin, id);
    }
    return 0;
  }
  if (DmcSameText(keyword, u"MediaTypeRest") || DmcSameText(keyword, u"BackCoverMediaTypeSetting")) {
    if (MediaKeywordToId(param, value, &id)) {
      SetField<DWORD>(pdm, DmcSameText(keyword, u"MediaTypeRest") ? kDmrRestMedia : kDmrBackMedia, id);
    }
    return 0;
  }
  if (DmcSameText(keyword, u"TargetSizeChoice") || DmcSameText(keyword, u"BookletTargetSize")) {
    // The lengths 13 and 9 are the prefix lengths. These sizes take the current public paper size
    // instead of a lookup.
    if (_wcsnicmp(value, u"QX_BORDERLESS", 13) == 0 || _wcsnicmp(value, u"QX_BANNER", 9) == 0) {
      if (param->pPublicDM) SetField<DWORD>(pdm, kDmrTargetPaper, static_cast<DWORD>(param->pPublicDM->dmPaperSize));
    } else if (DWORD paper = PaperKeywordToId(param, value)) {
      SetField<DWORD>(pdm, kDmrTargetPaper, paper);
    }
    return 0;
  }
  if (DmcSameText(keyword, u"MirrorPrint") || DmcSameText(keyword, u"NegativePrint") ||
      DmcSameText(keyword, u"LanguageLevel")) {
    // For other values of m_driverDataPdl the item is still reported as handled, but nothing
    // changes.
    if (m_driverDataPdl == 3 || m_driverDataPdl == 4) ApplyOemItemValue(param, keyword, value);
    return 0;
  }
  if (DmcSameText(keyword, u"Orientation")) {
    // Rows 1 and 3 select option 1 in the second OEM item, and rows 2 and 3 set the rotated field.
    // For example, RotatedLandscape gives Sel 1, a rotated field of 1 and QXOrientRotate180 set to
    // True. An unknown value changes nothing.
    static const char16_t* const kRows[] = {u"Portrait", u"Landscape", u"RotatedPortrait", u"RotatedLandscape"};
    for (int row = 0; row < 4; ++row) {
      if (!DmcSameText(value, kRows[row])) continue;
      if (param->pOEMOptItems && param->cOEMOptItems > 1) {
        param->pOEMOptItems[1].Sel = (row == 1 || row == 3) ? 1 : 0;
        param->pOEMOptItems[1].Flags |= OPTIF_CHANGED;
      }
      SetField<DWORD>(pdm, kDmrRotated, row < 2 ? 0 : 1);
      if (row >= 2) SelectOptionByKeyword(param, u"QXOrientRotate180", u"True", OEMCUIP_DOCPROP);
    }
    return 0;
  }
  if (DmcSameText(keyword, u"OutputBin")) {
    POPTITEM bin = nullptr;
    // This only sets the field. The return of 1 still sends the caller down the generic path to
    // select the output bin.
    if (FindOptItemByKeyword(param, u"OutputBin", &bin) == HR_OK) SetField<DWORD>(pdm, kDmrOutputBinItem, 1);
    return 1;
  }
  // When the gray field is not 1, these keywords fall through to return 1 and are handled by the
  // generic path.
  if ((DmcSameText(keyword, u"PrintColorAsGrayOptions") || DmcSameText(keyword, u"ColorMode")) &&
      Field<DWORD>(pdm, kDmrGray) == 1) {
    SelectOptionByKeyword(param, m_driverDataPdl == 3 ? u"JCLQXPrintInGrayScale" : u"QXPrintInGrayScale", value,
                          OEMCUIP_DOCPROP);
    SelectOptionByIndex(param, u"ColorMode", 0, OEMCUIP_DOCPROP);
    return 0;
  }
  return 1;
}

void CDriverHelper::ApplyOemItemValue(POEMCUIPPARAM param, LPCWSTR item, LPCWSTR value) {
  if (!param || !param->pOEMDM || !item || !value) return;
  int selection = 0, position = 0;
  if (DmcSameText(item, u"LanguageLevel")) {
    const WCHAR* digit = value;
    while (*digit && (*digit < u'0' || *digit > u'9')) ++digit;
    // LanguageLevel takes its first digit, so "Level3" gives 3. A value with no digit gives 0.
    selection = *digit ? *digit - u'0' : 0;
    position = 4;
  } else {
    // "True" gives selection 0 and anything else gives 1; the position is 6 for MirrorPrint and 7
    // for NegativePrint.
    selection = DmcSameText(value, u"True") ? 0 : 1;
    position = DmcSameText(item, u"MirrorPrint") ? 6 : 7;
  }
  POPTITEM target = nullptr;
  // For all three items, an existing QXMirrorPrint keyword takes the selection instead of the item
  // found by position.
  if (FindOptItemByKeyword(param, u"QXMirrorPrint", &target) == HR_OK) {
    SelectOptionByIndex(param, u"QXMirrorPrint", selection, OEMCUIP_DOCPROP);
  } else if (FindOptItemByDMPubID(param, 0, position, &target) == HR_OK && target && target->pOptType &&
             selection < target->pOptType->Count && GetSettingProc(param)) {
    // The previous selection is passed on so the change can be reported against it.
    LONG previous = target->Sel;
    target->Sel = selection;
    ReportChange(param, target, previous, OEMCUIP_DOCPROP, selection);
  }
  // For any of the three items, a selection of 0 sets the mirror field to 1.
  if (selection == 0) SetField<DWORD>(static_cast<BYTE*>(param->pOEMDM), kDmrMirror, 1);
}

int CDriverHelper::ApplyMemoryItem(POEMCUIPPARAM param, LPCWSTR keyword, LPCWSTR value) {
  // A return of 1 only for non-Memory keywords tells the caller to select the option by keyword
  // itself.
  if (!keyword || _wcsicmp(keyword, u"Memory") != 0) return 1;
  if (!value) return 0;
  LPCWSTR feature = m_driverDataPdl == 3 ? u"InstalledMemory" : u"Memory";
  WCHAR** options = nullptr;
  DWORD count = 0;
  if (GetFeatureOptionKeywords(param, feature, &options, &count, OEMCUIP_PRNPROP) != HR_OK) return 0;
  DWORD usable = count;
  // When m_driverDataPdl is 3, a trailing HelpIndex keyword is not a memory size and is left out.
  if (m_driverDataPdl == 3 && usable && _wcsicmp(options[usable - 1], u"HelpIndex") == 0) --usable;
  std::vector<int> lows;
  for (DWORD i = 0; i < usable; ++i) {
    CHAR* narrow = nullptr;
    int low = 0, high = 0;
    // A failed conversion leaves low at 0 for that option.
    if (WideToNarrow(options[i], &narrow, CP_ACP)) ParseMemoryRange(static_cast<int>(m_driverDataPdl), narrow, &low, &high);
    LocalFree(narrow);
    lows.push_back(low);
  }
  if (!lows.empty()) {
    const int megabytes = _wtoi(value);
    size_t chosen = 0;
    // The lows are treated as ascending range starts. With lows {0, 16, 32}, 20 picks index 1 and
    // 64 picks index 2. A value matching no range keeps index 0.
    if (megabytes >= lows.back()) {
      chosen = lows.size() - 1;
    } else {
      for (size_t i = 0; i + 1 < lows.size(); ++i) {
        if (lows[i] <= megabytes && megabytes < lows[i + 1]) {
          chosen = i;
          break;
        }
      }
    }
    // chosen is always below usable, which is at most count.
    SelectOptionByKeyword(param, feature, options[chosen], OEMCUIP_PRNPROP);
  }
  FreeStringArray(options, count);
  return 0;
}

// ---- Readers ----

namespace {

// The OptItems values that also live in the private devmode.
constexpr LPCWSTR kDmcDevmodeOptItems[] = {u"InkVolume", u"EconoMode", u"NUpChoice",       u"Orientation",
                                           u"PageOrder", u"ColorMode", u"PrintColorAsGray"};

void DmcAnnotate(PFN_TicketAnnotate annotate, const std::u16string& item, const std::u16string& value, bool applied) {
  // The callback is optional. Its third argument is 0 when the item was applied and -1 when it was
  // not.
  if (annotate) annotate(item.c_str(), value.c_str(), applied ? 0 : -1);
}

}  // namespace

void CDriverHelper::ReadDevModeItems(POEMCUIPPARAM param) {
  if (!param || !param->pOEMDM) return;
  auto* pdm = static_cast<BYTE*>(param->pOEMDM);
  // Only the administrator's store is read, and nothing is deleted from it here.
  const DmcStore store = DmcStoreOf(param, false);
  // Every DevModeItems value goes to the private devmode. The listed OptItems values are then read
  // one by one, because they are stored in the private devmode as well.
  for (const auto& [name, data] : store.Values(store.devModeKey())) ApplyDevModeItem(pdm, name.c_str(), data.c_str());
  for (LPCWSTR item : kDmcDevmodeOptItems) {
    WCHAR text[256];
    if (store.Read(store.optKey(), item, text)) ApplyDevModeItem(pdm, item, text);
  }
}

void CDriverHelper::ApplyCalvetItems(POEMCUIPPARAM param, PFN_TicketAnnotate annotate) {
  if (!param || !param->pOEMDM) return;
  auto* pdm = static_cast<BYTE*>(param->pOEMDM);
  const DmcStore store = DmcStoreOf(param, true);
  // Each ticket DevModeItems value is reported, with the result of applying it.
  for (const auto& [name, data] : store.Values(store.devModeKey())) {
    DmcAnnotate(annotate, name, data, ApplyDevModeItem(pdm, name.c_str(), data.c_str()) == 0);
  }
  // InkVolume is not among the ticket's items.
  for (LPCWSTR item : kDmcDevmodeOptItems) {
    if (lstrcmpW(item, u"InkVolume") == 0) continue;
    WCHAR text[256];
    if (!store.Read(store.optKey(), item, text)) continue;
    int result = ApplyDevModeItem(pdm, item, text);
    // Only the two color items are reported here. The other OptItems values are applied silently
    // and are not reported by this function.
    if (lstrcmpW(item, u"ColorMode") == 0 || lstrcmpW(item, u"PrintColorAsGray") == 0) {
      DmcAnnotate(annotate, item, text, result == 0);
    }
  }
}

namespace {

// The feature's current option is `value` (any case).
bool DmcCarriesOption(CDriverHelper& helper, POEMCUIPPARAM param, LPCWSTR keyword, LPCWSTR value) {
  WCHAR* option = nullptr;
  // A failed lookup counts as not carried. The option text is freed either way.
  bool same = helper.GetFeatureOption(param, keyword, &option) == HR_OK && DmcSameText(option, value);
  LocalFree(option);
  return same;
}

// The option items of a store applied to the tree; the administrator's values that the printer
// already carries are consumed.
void DmcApplyOptItems(CDriverHelper& helper, POEMCUIPPARAM param, bool ticket, PFN_TicketAnnotate annotate) {
  const DmcStore store = DmcStoreOf(param, ticket);
  // There are three routes. Items that map to a pub id go through ChooseDriverDataKeys. The rest
  // go to ApplySpecialOptItem, and anything it leaves unhandled is selected by keyword.
  for (const auto& [name, data] : store.Values(store.optKey())) {
    // Empty texts, including non-string values, are skipped and neither reported nor deleted.
    if (data.empty()) continue;
    WCHAR value[256];
    if (!CDriverHelper::MapDriverDataValue(name.c_str(), data.c_str(), value)) lstrcpynW(value, data.c_str(), 256);
    WCHAR keyword[256];
    BYTE pubId = 0;
    bool applied = false, current = false;
    if (helper.MapItemToKeyword(param, name.c_str(), keyword, &pubId) == TRUE) {
      if (pubId == DMPUB_DEFSOURCE) {
        POPTITEM source = nullptr;
        helper.FindOptItemByDMPubID(param, DMPUB_DEFSOURCE, -1, &source);
        // The source counts as current only when ProbeOptionPosition answers 1 and the source
        // item's selection is 0.
        current = helper.ProbeOptionPosition(param, value, keyword, source) == 1 && source && source->Sel == 0;
      } else {
        current = DmcCarriesOption(helper, param, keyword, value);
      }
      // An option already in place is not selected again; it only counts as current.
      if (!current) {
        int result = -1;
        helper.ChooseDriverDataKeys(param, pubId, value, &result);
        applied = result == 0;
      }
    } else if (helper.ApplySpecialOptItem(param, keyword, value) == 1) {
      current = DmcCarriesOption(helper, param, keyword, value);
      // The selection answers the last read-back even when no option matched: the option is read.
      if (!current && helper.SelectOptionByKeyword(param, keyword, value, OEMCUIP_DOCPROP) == HR_OK) {
        applied = DmcCarriesOption(helper, param, keyword, value);
      }
    } else {
      // A keyword handled by ApplySpecialOptItem counts as applied, whatever its lookups found.
      applied = true;
    }
    // Only values the tree already carried are consumed. Values applied now stay in the store, and
    // ticket values are never deleted here.
    if (current) store.Delete(store.optKey(), name.c_str());
    // The report uses the stored text, not the mapped value.
    DmcAnnotate(annotate, name, data, applied || current);
  }

  // The private devmode and the core driver's layout items follow what was applied.
  auto* pdm = static_cast<BYTE*>(param->pOEMDM);
  // These steps run after the loop because the items above may have changed the booklet, fit,
  // orientation and duplex fields they read.
  if (Field<DWORD>(pdm, kDmrBooklet) != 0) CDriverHelper::ApplyBookletFixup(pdm);
  if (Field<DWORD>(pdm, kDmrFit) == 0 && param->pPublicDM) {
    // Without fit, the target paper follows the public paper size.
    SetField<DWORD>(pdm, kDmrTargetPaper, static_cast<DWORD>(param->pPublicDM->dmPaperSize));
  }
  const SHORT orientation = Field<SHORT>(pdm, kDmrOrientation), duplex = Field<SHORT>(pdm, kDmrDuplex);
  // An orientation field of 1 selects option 0; any other value selects option 1.
  helper.SelectOptionByDMPubID(param, DMPUB_ORIENTATION, -1, orientation == 1 ? 0 : 1);
  POPTITEM own = nullptr;
  if (helper.FindOemOptItemByDMPubID(param, 103, &own) == HR_OK && own) {
    // The OEM item under 103 takes the orientation field minus one, so 1 gives 0 and 2 gives 1.
    own->Sel = orientation - 1;
    own->Flags |= OPTIF_CHANGED;
  }
  // A duplex field of 2 gives option 1, 3 gives option 2, and anything else gives option 0.
  helper.ApplyOptionByDMPubID(param, DMPUB_DUPLEX, -1, duplex == 2 ? 1 : duplex == 3 ? 2 : 0);
  // The flip is computed last, from the pages field and the orientation and duplex just read.
  SetField<DWORD>(pdm, kDmrFlip,
                  static_cast<DWORD>(CDriverHelper::ComputeDuplexFlip(static_cast<int>(Field<DWORD>(pdm, kDmrPages)),
                                                                      orientation, duplex)));
}

}  // namespace

void CDriverHelper::ReadOptItems(POEMCUIPPARAM param) {
  if (param && param->pOEMDM) DmcApplyOptItems(*this, param, false, nullptr);
}

void CDriverHelper::ApplyCalvetOptItems(POEMCUIPPARAM param, PFN_TicketAnnotate annotate) {
  if (param && param->pOEMDM) DmcApplyOptItems(*this, param, true, annotate);
}

namespace {

void DmcApplyPhysicalItems(CDriverHelper& helper, POEMCUIPPARAM param, bool ticket) {
  const DmcStore store = DmcStoreOf(param, ticket);
  for (const auto& [name, data] : store.Values(store.physicalKey())) {
    WCHAR keyword[256];
    // Names without an alias are used as the keyword unchanged.
    if (!CDriverHelper::AliasItemKeyword(name.c_str(), keyword)) lstrcpynW(keyword, name.c_str(), 256);
    // DeviceVal works as a marker: if SetDeviceDefaults leaves it in place, the stored text is
    // used instead.
    WCHAR value[256] = u"DeviceVal";
    CDriverHelper::SetDeviceDefaults(keyword, data.c_str(), value);
    if (lstrcmpW(value, u"DeviceVal") == 0) lstrcpynW(value, data.c_str(), 256);
    // Memory goes through its range matching. Every other physical item is selected as a printer
    // property.
    if (helper.ApplyMemoryItem(param, keyword, value) == 1) {
      helper.SelectOptionByKeyword(param, keyword, value, OEMCUIP_PRNPROP);
    }
  }
}

}  // namespace

void CDriverHelper::ReadPhysicalItems(POEMCUIPPARAM param) {
  if (param) DmcApplyPhysicalItems(*this, param, false);
}

void CDriverHelper::ApplyCalvetPhysicalItems(POEMCUIPPARAM param) {
  if (param) DmcApplyPhysicalItems(*this, param, true);
}

void CDriverHelper::ReadPrintingLocks(POEMCUIPPARAM param) {
  if (!param) return;
  // Only the administrator's lock store is read, and empty texts are skipped.
  for (const auto& [name, data] : DmcPrinterValues(param->hPrinter, kDmcLockKey)) {
    if (data.empty()) continue;
    WCHAR keyword[256];
    BYTE pubId = 0;
    POPTITEM item = nullptr;
    if (MapItemToKeyword(param, name.c_str(), keyword, &pubId) == TRUE) {
      // A mapped item is disabled by its pub id; any other item is disabled by keyword among the
      // document properties.
      DisableOptItemByDMPubID(param, pubId, -1);
      FindOptItemByDMPubID(param, pubId, -1, &item);
    } else {
      DisableOptItem(param, keyword, OEMCUIP_DOCPROP);
      FindOptItemByKeyword(param, keyword, &item);
    }
    // A locked setting's help says the administrator set it.
    if (item && (item->Flags & OPTIF_DISABLED)) item->HelpIndex = 15147;
  }
}

BOOL CDriverHelper::ReadAdminPrintQuality(POEMCUIPPARAM param, WCHAR* out) {
  if (!out) return FALSE;
  const DmcStore store = DmcStoreOf(param, false);
  // Only a non-empty text counts. With a null param, the printer is null and the result is FALSE.
  return store.Read(store.devModeKey(), u"PrintQuality", out) && out[0];
}

BOOL CDriverHelper::ReadCalvetPrintQuality(POEMCUIPPARAM param, WCHAR* out) {
  if (!out) return FALSE;
  const DmcStore store = DmcStoreOf(param, true);
  // Ticket reads go through the per-process key, so param is not needed to find the value.
  return store.Read(store.devModeKey(), u"PrintQuality", out) && out[0];
}
