// The feature and option-item layer over the core driver's items: finding, reading, listing,
// selecting, hiding and disabling, with every change reported to the core driver.
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "CDriverHelper.h"
#include "platform/Windowing.h"

namespace {

// Uppercases only 'a' to 'z'. Every other byte, including those at 0x80 and above, passes through
// unchanged and so compares exactly.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Keywords in ASCII hashed and compared without regard to case.
size_t FoldedHash(std::string_view text) {
  size_t hash = 14695981039346656037ull;
  // Each byte is uppercased, XORed into the hash and then multiplied, so "duplex" and "DUPLEX"
  // hash alike. This keeps the hash consistent with FoldedEqual.
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(UpperAscii(c))) * 1099511628211ull;
  return hash;
}

bool FoldedEqual(std::string_view a, std::string_view b) {
  // Texts of different lengths are unequal before any character is looked at.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// A wide text that is all ASCII into `out` (`size` bytes with the terminator); false for a
// character beyond ASCII or a text that does not fit.
bool NarrowAscii(LPCWSTR text, char* out, size_t size, size_t* length) {
  size_t n = 0;
  for (const WCHAR* c = text; *c; ++c, ++n) {
    // The check comes before the write so there is always room for the terminator. With size 256,
    // at most 255 characters fit. On false, out may hold an unterminated prefix and *length is not
    // set.
    if (*c >= 0x80 || n + 1 >= size) return false;
    out[n] = static_cast<char>(*c);
  }
  out[n] = 0;
  *length = n;
  return true;
}

bool IsAscii(const CHAR* text) {
  for (const CHAR* c = text; *c; ++c) {
    if (static_cast<unsigned char>(*c) >= 0x80) return false;
  }
  return true;
}

// Values below 0x10000 are taken as small integer ids in the resource-id manner, not as addresses
// of text, and are never dereferenced.
bool IsText(const void* p) { return reinterpret_cast<ULONG_PTR>(p) >= 0x10000; }

const CHAR* KeywordOf(const OPTITEM& item) {
  auto* ud = reinterpret_cast<const USERDATA*>(item.UserData);
  // The result is null when the item has no UserData or carries only a small number there, so
  // callers skip such items.
  return ud && IsText(ud) ? ud->pKeyWordName : nullptr;
}

// Keyword equality without regard to case, as lstrcmpiA decides it. Feature keywords are plain
// ASCII, where that is ASCII case folding; the locale's comparison, which converts and weighs
// every character, is left for texts beyond ASCII. Called for every item of every lookup.
bool SameKeywordIgnoringCase(const CHAR* first, const CHAR* second) {
  // On the first byte at or above 0x80 on either side, the whole of both texts goes to lstrcmpiA
  // from the start. Otherwise the loop ends on a mismatch, or when both reach the terminator
  // together. For example, "Duplex" against "DUPLEX" ends true at the terminator, and "Dup"
  // against "Duplex" ends false at 0 against 'L'.
  for (const CHAR *a = first, *b = second;; ++a, ++b) {
    auto ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 0x80 || cb >= 0x80) return lstrcmpiA(first, second) == 0;
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
    if (ca != cb) return false;
    if (!ca) return true;
  }
}

// The core driver's interface object with its procedures: without it no change can be reported,
// so the operations that change items refuse (5) before touching anything.
bool HasDriverInterface(POEMCUIPPARAM param) {
  return param && param->poemuiobj && param->poemuiobj->pOemUIProcs;
}

// LPTR zero-fills the block, so the terminator at index n is already there and only n characters
// are copied. The result is null on allocation failure, and the caller releases it with LocalFree.
WCHAR* CopyText(LPCWSTR text) {
  int n = lstrlenW(text);
  auto* copy = static_cast<WCHAR*>(LocalAlloc(LPTR, static_cast<SIZE_T>(n + 1) * 2));
  if (copy) std::memcpy(copy, text, static_cast<size_t>(n) * 2);
  return copy;
}

}  // namespace

// Returns null if any link in the chain from param to the procedure table is missing.
PFN_DrvGetDriverSetting CDriverHelper::GetSettingProc(POEMCUIPPARAM param) {
  if (!param || !param->poemuiobj || !param->poemuiobj->pOemUIProcs) return nullptr;
  return param->poemuiobj->pOemUIProcs->DrvGetDriverSetting;
}

PFN_DrvUpdateUISetting CDriverHelper::UpdateProc(POEMCUIPPARAM param) {
  if (!param || !param->poemuiobj || !param->poemuiobj->pOemUIProcs) return nullptr;
  return param->poemuiobj->pOemUIProcs->DrvUpdateUISetting;
}

// option is the option whose warning mark is lifted for the report; -1, or any index outside the
// item's options, touches no flags. changedFlag only sets OPTIF_CHANGED on the item.
void CDriverHelper::ReportChange(POEMCUIPPARAM param, POPTITEM item, LONG previous, DWORD mode, int option,
                                 bool changedFlag) {
  if (changedFlag) item->Flags |= OPTIF_CHANGED;
  PFN_DrvUpdateUISetting update = UpdateProc(param);
  if (!update) return;
  // The core driver refuses a selection that carries its warning mark: clear it for the report.
  BYTE* flags = nullptr;
  if (option >= 0 && item->pOptType && option < item->pOptType->Count) flags = &item->pOptType->pOptParam[option].Flags;
  bool marked = flags && (*flags & OPTPF_OVERLAY_WARNING_ICON);
  if (marked) *flags &= static_cast<BYTE>(~OPTPF_OVERLAY_WARNING_ICON);
  update(param->poemuiobj, item, static_cast<DWORD>(previous), mode);
  // The mark is put back after the call, so the item's option flags end as they started.
  if (marked) *flags |= OPTPF_OVERLAY_WARNING_ICON;
}

// Returns the core driver's current option keyword for the feature as a new wide text. The first
// call, with no buffer, only learns the size. An empty or zero-sized answer gives HR_NOT_FOUND,
// and the caller frees *option with LocalFree.
int CDriverHelper::GetFeatureOption(POEMCUIPPARAM param, LPCWSTR feature, WCHAR** option) {
  PFN_DrvGetDriverSetting get = GetSettingProc(param);
  if (!get || !feature || !option) return HR_BAD_ARGUMENT;
  *option = nullptr;
  CHAR* narrow = nullptr;
  if (!WideToNarrow(feature, &narrow, CP_ACP)) return HR_CONVERSION;
  DWORD needed = 0, count = 0;
  get(param->poemuiobj, narrow, nullptr, 0, &needed, &count);
  int result = HR_NOT_FOUND;
  if (needed) {
    // One byte beyond the reported size is allocated; LPTR zero-fills it, so the text is
    // terminated even if the reply fills the size exactly.
    auto* buffer = static_cast<CHAR*>(LocalAlloc(LPTR, needed + 1));
    if (!buffer) {
      result = HR_NO_MEMORY;
    } else {
      if (get(param->poemuiobj, narrow, buffer, needed + 1, &needed, &count) && buffer[0]) {
        result = NarrowToWide(option, buffer, CP_ACP) ? HR_OK : HR_CONVERSION;
      }
      LocalFree(buffer);
    }
  }
  LocalFree(narrow);
  return result;
}

// The items' keywords of a KeywordRun (all ASCII): an open-addressed table of item numbers, at
// least twice as many slots as items, each keyword with the first item that carries it.
struct CDriverHelper::KeywordIndex {
  // Marks a free slot. It never equals a real item number, because items are numbered from 0 to
  // count - 1 in a DWORD.
  static constexpr DWORD kEmpty = 0xFFFFFFFF;
  POPTITEM items = nullptr;
  DWORD count = 0;
  // The slot count is a power of two, so masking the hash selects a slot.
  std::vector<DWORD> slots;

  // The slot of the keyword: the one that holds it, else the empty one where it would go.
  size_t SlotOf(std::string_view keyword) const {
    // Linear probing with wrap-around by the mask. For example, with 16 slots and a hash ending in
    // 0x2B, probing starts at 11 and then tries 12. At most half the slots are filled, so an empty
    // slot always ends the search.
    size_t mask = slots.size() - 1;
    for (size_t at = FoldedHash(keyword) & mask;; at = (at + 1) & mask) {
      // Only items with a keyword are ever stored, so KeywordOf is never null for an occupied
      // slot.
      if (slots[at] == kEmpty || FoldedEqual(KeywordOf(items[slots[at]]), keyword)) return at;
    }
  }
};

// Builds the shared index for the duration of a scope. An outer run that finds m_keywordIndex
// already set builds nothing and owns nothing. m_owner is set only once the index is installed, so
// only the run that built the index frees it.
CDriverHelper::KeywordRun::KeywordRun(CDriverHelper& helper, POEMCUIPPARAM param) : m_helper(helper) {
  if (helper.m_keywordIndex || !param || !param->pDrvOptItems) return;
  // A feature name in ASCII converts to itself in every ANSI page the machine can have, or not at
  // all when the machine's page cannot be converted to: one conversion tells which.
  CHAR* probe = nullptr;
  if (!WideToNarrow(u"A", &probe, CP_ACP)) return;
  LocalFree(probe);
  // The item array and its count are recorded so a look-up can tell the index was built for other
  // items and fall back to the walk.
  auto* index = new (std::nothrow) KeywordIndex{param->pDrvOptItems, param->cDrvOptItems, {}};
  if (!index) return;
  try {
    size_t size = 16;
    while (size < 2 * size_t(param->cDrvOptItems)) size *= 2;
    index->slots.assign(size, KeywordIndex::kEmpty);
    for (DWORD i = 0; i < param->cDrvOptItems; ++i) {
      const CHAR* keyword = KeywordOf(param->pDrvOptItems[i]);
      if (!keyword) continue;
      // A keyword beyond ASCII is compared by the locale's rules: such items are walked as always.
      if (!IsAscii(keyword)) {
        delete index;
        return;
      }
      DWORD& slot = index->slots[index->SlotOf(keyword)];
      // A duplicate keyword keeps the first item, which is the same item the linear walk would
      // stop at.
      if (slot == KeywordIndex::kEmpty) slot = i;
    }
  } catch (...) {
    // Without the memory for it, the look-ups walk the items.
    delete index;
    return;
  }
  helper.m_keywordIndex = index;
  m_owner = true;
}

CDriverHelper::KeywordRun::~KeywordRun() {
  if (!m_owner) return;
  delete m_helper.m_keywordIndex;
  m_helper.m_keywordIndex = nullptr;
}

// Finds the first item whose keyword equals the feature, ignoring case. The indexed path is used
// only for an index built over these same items, with a feature that is ASCII and at most 255
// characters; any other feature walks the items. An item without pOptType is still stored in *item
// but returns HR_BAD_ARGUMENT. On HR_CONVERSION, *item is left as it was.
int CDriverHelper::FindOptItemByKeyword(POEMCUIPPARAM param, LPCWSTR feature, POPTITEM* item) {
  if (!param || !param->pDrvOptItems || !feature || !item) return HR_BAD_ARGUMENT;
  const KeywordIndex* index = m_keywordIndex;
  char ascii[256];
  size_t length = 0;
  if (index && index->items == param->pDrvOptItems && index->count == param->cDrvOptItems &&
      NarrowAscii(feature, ascii, sizeof(ascii), &length)) {
    *item = nullptr;
    DWORD found = index->slots[index->SlotOf(std::string_view(ascii, length))];
    if (found == KeywordIndex::kEmpty) return HR_NOT_FOUND;
    *item = &param->pDrvOptItems[found];
    return (*item)->pOptType ? HR_OK : HR_BAD_ARGUMENT;
  }
  CHAR* narrow = nullptr;
  if (!WideToNarrow(feature, &narrow, CP_ACP)) return HR_CONVERSION;
  *item = nullptr;
  int result = HR_NOT_FOUND;
  for (DWORD i = 0; i < param->cDrvOptItems; ++i) {
    const CHAR* keyword = KeywordOf(param->pDrvOptItems[i]);
    if (keyword && SameKeywordIgnoringCase(keyword, narrow)) {
      *item = &param->pDrvOptItems[i];
      result = (*item)->pOptType ? HR_OK : HR_BAD_ARGUMENT;
      break;
    }
  }
  LocalFree(narrow);
  return result;
}

// Converts the current option keyword to its display name, then finds that name among the item's
// options by exact, case-sensitive comparison. HR_OK is returned whenever the current option was
// read. If the name or the item is not found, *position is left unchanged.
int CDriverHelper::GetFeatureOptionPosition(POEMCUIPPARAM param, LPCWSTR feature, int* position) {
  WCHAR* option = nullptr;
  int result = GetFeatureOption(param, feature, &option);
  if (result != HR_OK) return result;
  WCHAR* name = nullptr;
  POPTITEM item = nullptr;
  if (OptionKeywordToName(param, feature, option, &name) == HR_OK && FindOptItemByKeyword(param, feature, &item) == HR_OK) {
    for (WORD i = 0; i < item->pOptType->Count; ++i) {
      LPWSTR data = item->pOptType->pOptParam[i].pData;
      if (IsText(data) && lstrcmpW(data, name) == 0) {
        *position = i;
        break;
      }
    }
  }
  LocalFree(name);
  LocalFree(option);
  return HR_OK;
}

// The core driver is not asked for a list. Each option is selected in turn, reported with the
// given mode, and the resulting keyword is read back, so array[i] is option i's keyword.
// Afterwards the original selection is restored.
int CDriverHelper::GetFeatureOptionKeywords(POEMCUIPPARAM param, LPCWSTR feature, WCHAR*** keywords, DWORD* count,
                                            DWORD mode) {
  if (!HasDriverInterface(param) || !keywords || !count) return HR_BAD_ARGUMENT;
  *keywords = nullptr;
  *count = 0;
  POPTITEM item = nullptr;
  // For a feature with no item, the answer is a one-entry array holding just the current option.
  if (FindOptItemByKeyword(param, feature, &item) != HR_OK) {
    // A feature without an item still answers its current option.
    WCHAR* option = nullptr;
    int result = GetFeatureOption(param, feature, &option);
    if (result != HR_OK) return result;
    auto** array = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*)));
    if (!array) {
      LocalFree(option);
      return HR_NO_MEMORY;
    }
    array[0] = option;
    *keywords = array;
    *count = 1;
    return HR_OK;
  }
  WORD n = item->pOptType->Count;
  // An item with no options still gets a one-slot block, and it is returned with count 0.
  auto** array = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * (n ? n : 1)));
  if (!array) return HR_NO_MEMORY;
  LONG start = item->Sel;
  LONG last = start;
  int result = HR_OK;
  for (WORD i = 0; i < n; ++i) {
    LONG previous = item->Sel;
    item->Sel = i;
    ReportChange(param, item, previous, mode, i);
    last = i;
    if (GetFeatureOption(param, feature, &array[i]) != HR_OK) {
      // Only the i keywords already read are freed. The selection is still restored below before
      // HR_READ_BACK is returned.
      FreeStringArray(array, i);
      array = nullptr;
      result = HR_READ_BACK;
      break;
    }
  }
  // The restore is reported only if the walk moved the selection. For example, with Sel 2 and four
  // options, the walk ends on 3 and the restore reports 3 as the previous selection.
  if (item->Sel != start) {
    item->Sel = start;
    ReportChange(param, item, last, mode, static_cast<int>(start));
  }
  if (result != HR_OK) return result;
  *keywords = array;
  *count = n;
  return HR_OK;
}

// Options whose pData is a numeric id are skipped, so the count can be smaller than the option
// count and later names shift down by one position. That is why both converters check the lengths
// before pairing names with keywords.
int CDriverHelper::GetFeatureOptionNames(POEMCUIPPARAM param, LPCWSTR feature, WCHAR*** names, DWORD* count) {
  if (!names || !count) return HR_BAD_ARGUMENT;
  *names = nullptr;
  *count = 0;
  POPTITEM item = nullptr;
  int result = FindOptItemByKeyword(param, feature, &item);
  if (result != HR_OK) return result;
  WORD n = item->pOptType->Count;
  auto** array = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * (n ? n : 1)));
  if (!array) return HR_NO_MEMORY;
  DWORD made = 0;
  for (WORD i = 0; i < n; ++i) {
    LPWSTR data = item->pOptType->pOptParam[i].pData;
    if (!IsText(data)) continue;
    array[made] = CopyText(data);
    if (!array[made]) {
      FreeStringArray(array, made);
      return HR_NO_MEMORY;
    }
    ++made;
  }
  *names = array;
  *count = made;
  return HR_OK;
}

// Pairs names with keywords by position, but only when both lists have the same length. Otherwise
// the result is HR_BAD_ARGUMENT. Reading the keywords walks and restores the item's selection as a
// side effect.
int CDriverHelper::OptionNameToKeyword(POEMCUIPPARAM param, LPCWSTR feature, LPCWSTR name, WCHAR** keyword) {
  WCHAR **keywords = nullptr, **names = nullptr;
  DWORD nk = 0, nn = 0;
  int result = HR_BAD_ARGUMENT;
  if (GetFeatureOptionKeywords(param, feature, &keywords, &nk, OEMCUIP_DOCPROP) == HR_OK &&
      GetFeatureOptionNames(param, feature, &names, &nn) == HR_OK && nk == nn) {
    result = HR_NO_MATCH;
    for (DWORD i = 0; i < nn; ++i) {
      if (_wcsicmp(names[i], name) == 0) {
        *keyword = CopyText(keywords[i]);
        result = *keyword ? HR_OK : HR_NO_MEMORY;
        break;
      }
    }
  }
  FreeStringArray(keywords, nk);
  FreeStringArray(names, nn);
  return result;
}

int CDriverHelper::OptionKeywordToName(POEMCUIPPARAM param, LPCWSTR feature, LPCWSTR keyword, WCHAR** name) {
  WCHAR **keywords = nullptr, **names = nullptr;
  DWORD nk = 0, nn = 0;
  int result = HR_BAD_ARGUMENT;
  if (GetFeatureOptionKeywords(param, feature, &keywords, &nk, OEMCUIP_DOCPROP) == HR_OK &&
      GetFeatureOptionNames(param, feature, &names, &nn) == HR_OK) {
    // The bins' first option may carry a resource id instead of a name: keyword n is name n - 1.
    bool shifted = nk == nn + 1 && (lstrcmpW(feature, u"InputBin") == 0 || lstrcmpW(feature, u"InputSlot") == 0);
    if (nk == nn || shifted) {
      result = HR_NO_MATCH;
      for (DWORD i = shifted ? 1 : 0; i < nk; ++i) {
        if (_wcsicmp(keywords[i], keyword) == 0) {
          *name = CopyText(names[shifted ? i - 1 : i]);
          result = *name ? HR_OK : HR_NO_MEMORY;
          break;
        }
      }
    }
  }
  FreeStringArray(keywords, nk);
  FreeStringArray(names, nn);
  return result;
}

// A non-zero pubId gives the first item with that id, and n is ignored. A zero pubId gives the
// n-th item, counting from 0, among the items whose DMPubID is 0. The counter advances only for
// those items, so n = 2 selects the third one.
int CDriverHelper::FindOptItemByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n, POPTITEM* item) {
  if (!param || !param->pDrvOptItems || !item) return HR_BAD_ARGUMENT;
  int seen = 0;
  for (DWORD i = 0; i < param->cDrvOptItems; ++i) {
    OPTITEM& it = param->pDrvOptItems[i];
    if (pubId != 0 ? it.DMPubID == pubId : (it.DMPubID == 0 && seen++ == n)) {
      *item = &it;
      return HR_OK;
    }
  }
  return HR_NOT_FOUND;
}

int CDriverHelper::GetOptionNamesByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n, WCHAR*** names, DWORD* count) {
  if (!names || !count) return HR_BAD_ARGUMENT;
  *names = nullptr;
  *count = 0;
  POPTITEM item = nullptr;
  int result = FindOptItemByDMPubID(param, pubId, n, &item);
  if (result != HR_OK) return result;
  if (!item->pOptType) return HR_BAD_ARGUMENT;
  // One spare slot is allocated; as in the keyword variant, numeric-id options are skipped, so
  // made can be less than Count.
  auto** array = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * (item->pOptType->Count + 1u)));
  if (!array) return HR_NO_MEMORY;
  DWORD made = 0;
  for (WORD i = 0; i < item->pOptType->Count; ++i) {
    LPWSTR data = item->pOptType->pOptParam[i].pData;
    if (!IsText(data)) continue;
    if (!(array[made] = CopyText(data))) {
      FreeStringArray(array, made);
      return HR_NO_MEMORY;
    }
    ++made;
  }
  *names = array;
  *count = made;
  return HR_OK;
}

int CDriverHelper::GetCurrentOptionTextByDMPubID(POEMCUIPPARAM param, BYTE pubId, WCHAR** text) {
  POPTITEM item = nullptr;
  // With a non-zero pubId the occurrence number is ignored; with pubId 0 it takes the first
  // zero-id item.
  int result = FindOptItemByDMPubID(param, pubId, 0, &item);
  if (result != HR_OK) return result;
  if (!item->pOptType || item->Sel < 0 || item->Sel >= item->pOptType->Count) return HR_BAD_ARGUMENT;
  LPWSTR data = item->pOptType->pOptParam[item->Sel].pData;
  if (!IsText(data)) return HR_NO_MATCH;
  *text = CopyText(data);
  return *text ? HR_OK : HR_NO_MEMORY;
}

int CDriverHelper::FindOemOptItemByDMPubID(POEMCUIPPARAM param, BYTE pubId, POPTITEM* item) {
  // pDrvOptItems must be present even though only the OEM items are searched; a missing OEM list
  // gives HR_NOT_FOUND.
  if (!param || !param->pDrvOptItems || !item) return HR_BAD_ARGUMENT;
  for (DWORD i = 0; param->pOEMOptItems && i < param->cOEMOptItems; ++i) {
    if (param->pOEMOptItems[i].DMPubID == pubId) {
      *item = &param->pOEMOptItems[i];
      return HR_OK;
    }
  }
  return HR_NOT_FOUND;
}

// Returns 1 when any item that has a text name, or is the form item, has a current option carrying
// the warning overlay; otherwise it returns 0.
int CDriverHelper::HasWarningItem(POEMCUIPPARAM param) {
  if (!param || !param->pDrvOptItems) return 0;
  for (DWORD i = 0; i < param->cDrvOptItems; ++i) {
    const OPTITEM& it = param->pDrvOptItems[i];
    if (!(IsText(it.pName) || it.DMPubID == DMPUB_FORMNAME) || !it.pOptType) continue;
    if (it.Sel >= 0 && it.Sel < it.pOptType->Count &&
        (it.pOptType->pOptParam[it.Sel].Flags & OPTPF_OVERLAY_WARNING_ICON)) {
      return 1;
    }
  }
  return 0;
}

// Returns one pair for each item that has a keyword: the keyword in wide form and its current
// option. A keyword that cannot be converted is left out and sets HR_CONVERSION. An option that
// cannot be read leaves o[made] null and keeps its keyword. The arrays hold n + 1 slots.
int CDriverHelper::GetDriverItemSettings(POEMCUIPPARAM param, WCHAR*** keywords, WCHAR*** options, DWORD* count) {
  if (!param || !param->pDrvOptItems || !GetSettingProc(param) || !keywords || !options || !count) {
    return HR_BAD_ARGUMENT;
  }
  *keywords = nullptr;
  *options = nullptr;
  *count = 0;
  DWORD n = param->cDrvOptItems;
  auto** k = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * (n + 1)));
  auto** o = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * (n + 1)));
  if (!k || !o) {
    LocalFree(k);
    LocalFree(o);
    return HR_NO_MEMORY;
  }
  int result = HR_OK;
  DWORD made = 0;
  for (DWORD i = 0; i < n; ++i) {
    const CHAR* keyword = KeywordOf(param->pDrvOptItems[i]);
    if (!keyword) continue;
    if (!NarrowToWide(&k[made], keyword, CP_ACP)) {
      result = HR_CONVERSION;
      continue;
    }
    int r = GetFeatureOption(param, k[made], &o[made]);
    ++made;
    if (r == HR_NO_MEMORY) {
      // Half-built arrays are not left to the caller.
      FreeStringArray(k, made);
      FreeStringArray(o, made);
      return HR_NO_MEMORY;
    }
    // HR_NOT_FOUND outranks every other status, and other failures from GetFeatureOption leave the
    // status as it was. For example, a conversion failure followed by a missing option returns
    // HR_NOT_FOUND.
    if (r != HR_OK) result = r == HR_NOT_FOUND ? HR_NOT_FOUND : result;
  }
  *keywords = k;
  *options = o;
  *count = made;
  return result;
}

// Builds up to three name/value pairs: Copies, PageOrder and Duplex. Each lookup overwrites
// result, so unless memory runs out, the value returned is the page-order lookup's outcome. The
// arrays are returned even then.
int CDriverHelper::GetPublicItemSettings(POEMCUIPPARAM param, WCHAR*** names, WCHAR*** values, DWORD* count) {
  if (!names || !values || !count) return HR_BAD_ARGUMENT;
  *names = nullptr;
  *values = nullptr;
  *count = 0;
  auto** n = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * 3));
  auto** v = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * 3));
  if (!n || !v) {
    LocalFree(n);
    LocalFree(v);
    return HR_NO_MEMORY;
  }
  POPTITEM item = nullptr;
  // This is tested first because item is reused by the lookups that follow.
  bool hasDuplex = FindOptItemByDMPubID(param, DMPUB_DUPLEX, 0, &item) == HR_OK;
  int result = HR_OK;
  DWORD made = 0;
  // The pair is counted even when a copy fails, so the FreeStringArray calls below also release
  // whichever half succeeded.
  auto add = [&](LPCWSTR name, LPCWSTR value) {
    n[made] = CopyText(name);
    v[made] = CopyText(value);
    ++made;
    return n[made - 1] && v[made - 1];
  };
  WCHAR number[16];
  if ((result = FindOptItemByDMPubID(param, DMPUB_COPIES_COLLATE, 0, &item)) == HR_OK) {
    // For this item, Sel holds the copy count itself, written as decimal text.
    wnsprintfW(number, std::size(number), u"%d", item->Sel);
    if (!add(u"Copies", number)) result = HR_NO_MEMORY;
  }
  POPTITEM order = nullptr;
  if (result != HR_NO_MEMORY && (result = FindOemOptItemByDMPubID(param, DMPUB_USER + 4, &order)) == HR_OK) {
    wnsprintfW(number, std::size(number), u"%d", order->Sel);
    if (!add(u"PageOrder", number)) result = HR_NO_MEMORY;
  }
  // "NONE" is added only when the driver items have no duplex item.
  if (result != HR_NO_MEMORY && !hasDuplex && !add(u"Duplex", u"NONE")) result = HR_NO_MEMORY;
  if (result == HR_NO_MEMORY) {
    FreeStringArray(n, made);
    FreeStringArray(v, made);
    return HR_NO_MEMORY;
  }
  *names = n;
  *values = v;
  *count = made;
  return result;
}

// Returns 1 or 0. A printer whose information cannot be read counts as 0, and the information
// block is released with LocalFree.
int CDriverHelper::IsPostScriptDevmode(HANDLE hPrinter) {
  PRINTER_INFO_2W* info = nullptr;
  if (!GetPrinterInfo2(hPrinter, nullptr, nullptr, &info)) return 0;
  int result = IsPostScriptPrivateDevmode(info) ? 1 : 0;
  LocalFree(info);
  return result;
}

// An item that is already hidden returns HR_ALREADY_HIDDEN and is not reported again. The report
// passes the unchanged selection, touches no option's warning mark and does not set OPTIF_CHANGED.
int CDriverHelper::HideOptItem(POEMCUIPPARAM param, LPCWSTR feature, DWORD mode) {
  if (!HasDriverInterface(param)) return HR_BAD_ARGUMENT;
  POPTITEM item = nullptr;
  int result = FindOptItemByKeyword(param, feature, &item);
  if (result != HR_OK) return result;
  if (item->Flags & OPTIF_HIDE) return HR_ALREADY_HIDDEN;
  item->Flags |= OPTIF_HIDE;
  ReportChange(param, item, item->Sel, mode, -1, false);
  return HR_OK;
}

int CDriverHelper::DisableOptItem(POEMCUIPPARAM param, LPCWSTR feature, DWORD mode) {
  if (!HasDriverInterface(param)) return HR_BAD_ARGUMENT;
  POPTITEM item = nullptr;
  int result = FindOptItemByKeyword(param, feature, &item);
  if (result != HR_OK) return result;
  if (item->Flags & OPTIF_DISABLED) return HR_ALREADY_DISABLED;
  item->Flags |= OPTIF_DISABLED;
  ReportChange(param, item, item->Sel, mode, -1, false);
  return HR_OK;
}

// The variants that look up by pubId always report in OEMCUIP_DOCPROP mode, whatever mode the
// keyword variants would take.
int CDriverHelper::HideOptItemByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n) {
  if (!HasDriverInterface(param)) return HR_BAD_ARGUMENT;
  POPTITEM item = nullptr;
  int result = FindOptItemByDMPubID(param, pubId, n, &item);
  if (result != HR_OK) return result;
  if (item->Flags & OPTIF_HIDE) return HR_ALREADY_HIDDEN;
  item->Flags |= OPTIF_HIDE;
  ReportChange(param, item, item->Sel, OEMCUIP_DOCPROP, -1, false);
  return HR_OK;
}

int CDriverHelper::DisableOptItemByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n) {
  if (!HasDriverInterface(param)) return HR_BAD_ARGUMENT;
  POPTITEM item = nullptr;
  int result = FindOptItemByDMPubID(param, pubId, n, &item);
  if (result != HR_OK) return result;
  if (item->Flags & OPTIF_DISABLED) return HR_ALREADY_DISABLED;
  item->Flags |= OPTIF_DISABLED;
  ReportChange(param, item, item->Sel, OEMCUIP_DOCPROP, -1, false);
  return HR_OK;
}

int CDriverHelper::HideOptionByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n, int option) {
  if (!HasDriverInterface(param)) return HR_BAD_ARGUMENT;
  POPTITEM item = nullptr;
  int result = FindOptItemByDMPubID(param, pubId, n, &item);
  if (result != HR_OK) return result;
  if (!item->pOptType || option < 0 || option >= item->pOptType->Count) return HR_BAD_ARGUMENT;
  BYTE& flags = item->pOptType->pOptParam[option].Flags;
  // An option carrying the warning mark counts as already hidden and is left as it is.
  if (flags & (OPTPF_HIDE | OPTPF_OVERLAY_WARNING_ICON)) return HR_ALREADY_HIDDEN;
  flags |= OPTPF_HIDE;
  ReportChange(param, item, item->Sel, OEMCUIP_DOCPROP, -1, false);
  return HR_OK;
}

int CDriverHelper::SelectOptionByIndex(POEMCUIPPARAM param, LPCWSTR feature, int index, DWORD mode) {
  if (!HasDriverInterface(param)) return HR_BAD_ARGUMENT;
  POPTITEM item = nullptr;
  int result = FindOptItemByKeyword(param, feature, &item);
  if (result != HR_OK) return result;
  // HR_OK from FindOptItemByKeyword guarantees pOptType. Choosing the option that is already
  // selected returns HR_OK without a report.
  if (index < 0 || index >= item->pOptType->Count) return HR_BAD_ARGUMENT;
  if (index == item->Sel) return HR_OK;
  LONG previous = item->Sel;
  item->Sel = index;
  ReportChange(param, item, previous, mode, index);
  return HR_OK;
}

// Selects each option in turn, reporting and reading back, until the keyword read matches,
// ignoring case. The match stays selected. The value returned is the status of the last read-back.
int CDriverHelper::SelectOptionByKeyword(POEMCUIPPARAM param, LPCWSTR feature, LPCWSTR keyword, DWORD mode) {
  if (!HasDriverInterface(param)) return HR_BAD_ARGUMENT;
  POPTITEM item = nullptr;
  int result = FindOptItemByKeyword(param, feature, &item);
  if (result != HR_OK) return result;
  LONG start = item->Sel, last = start;
  bool matched = false;
  for (WORD i = 0; i < item->pOptType->Count && !matched; ++i) {
    LONG previous = item->Sel;
    item->Sel = i;
    ReportChange(param, item, previous, mode, i);
    last = i;
    WCHAR* option = nullptr;
    result = GetFeatureOption(param, feature, &option);
    if (result == HR_OK && _wcsicmp(option, keyword) == 0) matched = true;
    LocalFree(option);
  }
  // This restore calls the update procedure directly, so the warning mark of the original option
  // stays in place during the report.
  if (!matched && item->Sel != start) {
    item->Sel = start;
    item->Flags |= OPTIF_CHANGED;
    if (PFN_DrvUpdateUISetting update = UpdateProc(param)) update(param->poemuiobj, item, static_cast<DWORD>(last), mode);
  }
  return result;
}

// Matches the name exactly, including case. The report always gives 0 as the previous selection
// and does not set OPTIF_CHANGED, even when the option was already selected.
int CDriverHelper::SelectOptionByName(POEMCUIPPARAM param, POPTITEM item, LPCWSTR name, DWORD mode) {
  if (!HasDriverInterface(param) || !item || !name || !item->pOptType) return HR_BAD_ARGUMENT;
  for (WORD i = 0; i < item->pOptType->Count; ++i) {
    LPWSTR data = item->pOptType->pOptParam[i].pData;
    if (IsText(data) && lstrcmpW(data, name) == 0) {
      item->Sel = i;
      ReportChange(param, item, 0, mode, i, false);
      return HR_OK;
    }
  }
  return HR_NO_MATCH;
}

int CDriverHelper::SelectOptionByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n, int index) {
  if (!HasDriverInterface(param)) return HR_BAD_ARGUMENT;
  POPTITEM item = nullptr;
  int result = FindOptItemByDMPubID(param, pubId, n, &item);
  if (result != HR_OK) return result;
  // For the copies item, Sel holds a count, not an option index, so it is neither range-checked
  // nor tied to an option's flags.
  if (pubId == DMPUB_COPIES_COLLATE) {
    LONG previous = item->Sel;
    item->Sel = index;
    ReportChange(param, item, previous, OEMCUIP_DOCPROP, -1);
    return HR_OK;
  }
  // An index out of range, an item without options or an unchanged selection all return HR_OK
  // without a report.
  if (!item->pOptType || index < 0 || index >= item->pOptType->Count || index == item->Sel) return HR_OK;
  LONG previous = item->Sel;
  item->Sel = index;
  ReportChange(param, item, previous, OEMCUIP_DOCPROP, index);
  return HR_OK;
}

int CDriverHelper::ApplyOptionByDMPubID(POEMCUIPPARAM param, BYTE pubId, int n, int index) {
  return SelectOptionByDMPubID(param, pubId, n, index);
}

// Returns the index of the option whose read-back keyword equals the given option, ignoring case.
// If none matches it returns Count, and it returns -1 when the item or interface is missing. The
// lookup's own status is ignored; only whether an item was found matters.
int CDriverHelper::ProbeOptionPosition(POEMCUIPPARAM param, LPCWSTR option, LPCWSTR feature, POPTITEM item) {
  if (!item && feature) FindOptItemByKeyword(param, feature, &item);
  if (!item || !feature || !item->pOptType) return -1;
  // Without the core driver's interface no option can be read back: the item is left untouched.
  if (!GetSettingProc(param) || !UpdateProc(param)) return -1;
  // This is the no-match answer. For example, with three options and no hit, the result is 3.
  int position = item->pOptType->Count;
  LONG start = item->Sel, last = start;
  for (WORD i = 0; i < item->pOptType->Count; ++i) {
    LONG previous = item->Sel;
    item->Sel = i;
    ReportChange(param, item, previous, OEMCUIP_DOCPROP, i);
    last = i;
    WCHAR* current = nullptr;
    bool hit = GetFeatureOption(param, feature, &current) == HR_OK && _wcsicmp(current, option) == 0;
    LocalFree(current);
    if (hit) {
      position = i;
      break;
    }
  }
  bool changed = item->Sel != start;
  item->Sel = start;
  // The restore is always reported, but OPTIF_CHANGED is set only if the walk moved the selection.
  // For example, with a start of 1 and a hit at 1, the report passes 1 and leaves the flag alone.
  ReportChange(param, item, last, OEMCUIP_DOCPROP, static_cast<int>(start), changed);
  return position;
}

// count is the number of filled entries, not the capacity. Null entries are skipped, and a null
// array does nothing.
void CDriverHelper::FreeStringArray(WCHAR** array, DWORD count) {
  if (!array) return;
  for (DWORD i = 0; i < count; ++i) {
    if (array[i]) LocalFree(array[i]);
  }
  LocalFree(array);
}

namespace {

// A copy of a combo box entry's text in a new LocalAlloc block; null when it cannot be read.
WCHAR* ComboEntryText(HWND combo, int index) {
  LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // CB_ERR is negative. The length does not include the terminator, so one more character is
  // allocated.
  if (length < 0) return nullptr;
  auto* text = static_cast<WCHAR*>(LocalAlloc(LPTR, (static_cast<size_t>(length) + 1) * sizeof(WCHAR)));
  if (!text) return nullptr;
  if (SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) < 0) {
    LocalFree(text);
    return nullptr;
  }
  return text;
}

}  // namespace

// Maps a combo entry to the option with the same text, compared exactly. Options with numeric ids
// are passed over, and -1 means no match or an unreadable entry.
int CDriverHelper::FindComboItemOption(int entry, HWND combo, POPTITEM item) {
  if (!combo || !item || !item->pOptType) return -1;
  WCHAR* text = ComboEntryText(combo, entry);
  if (!text) return -1;
  int found = -1;
  for (WORD o = 0; o < item->pOptType->Count; ++o) {
    LPCWSTR name = item->pOptType->pOptParam[o].pData;
    if (!name) break;  // the list ends at the first option without a name
    if (reinterpret_cast<ULONG_PTR>(name) >= 0x10000 && lstrcmpW(name, text) == 0) {
      found = o;
      break;
    }
  }
  LocalFree(text);
  return found;
}

int CDriverHelper::FindComboItemByText(LPCWSTR text, HWND combo) {
  if (!text || !combo) return -1;
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // A negative count (CB_ERR) runs no loop. An entry that cannot be read ends the search with -1
  // rather than moving on to the next one.
  for (int i = 0; i < count; ++i) {
    WCHAR* entry = ComboEntryText(combo, i);
    if (!entry) return -1;
    bool same = _wcsicmp(entry, text) == 0;
    LocalFree(entry);
    if (same) return i;
  }
  return -1;
}
