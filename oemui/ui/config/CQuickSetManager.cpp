// CQuickSetManager: construction, the entry lists, names and the feature-list helpers.
#include "CQuickSetManager.h"

#include <cstring>

#include "CQuickSetManager-internal.h"

namespace QuickSetFormat {

// The settings record's projection of the private devmode, in record order.
const Field kFields[] = {
    {kRecDuplex, 50, 2, 0},
    {kRecOrientation, 48, 2, 0},
    {kRecLayoutWord, 52, 2, 0},
    {8, 3068, 4, 0}, {12, 3072, 4, 0}, {16, 3076, 4, 0}, {20, 3080, 4, 0}, {24, 3084, 4, 0},
    {28, 3096, 4, 0}, {32, 3100, 4, 0}, {36, 3104, 4, 0}, {40, 3108, 4, 0},
    {44, 1852, 4, 0}, {48, 1856, 4, 0}, {52, 1860, 4, 0}, {56, 1864, 4, 0}, {60, 1868, 4, 0},
    {64, 1872, 4, 0}, {68, 1876, 4, 0}, {72, 1880, 4, 0}, {76, 1884, 4, 0}, {80, 1888, 4, 0},
    {kRecWatermarkName, 236, 512, 256},
    {600, 1816, 4, 0}, {604, 1820, 4, 0}, {608, 1824, 4, 0}, {612, 1828, 4, 0}, {616, 1840, 4, 0}, {620, 1848, 4, 0},
    {kRecJobStorage, 1920, 4, 0}, {kRecJobPin, 1924, 4, 0},
    {kRecJobUserName, 1928, 514, 257},
    {kRecJobName, 2442, 514, 257},
    {kRecRetention, 2956, 4, 0},
    {1668, 3036, 4, 0}, {1672, 3040, 4, 0}, {1676, 3044, 4, 0}, {1680, 3056, 4, 0},
    {kRecColorWord, 128, 4, 0},
    {kRecPrintColorAsGray, 184, 4, 0},
    {1692, 192, 4, 0}, {1696, 196, 4, 0}, {1700, 200, 4, 0}, {1704, 204, 4, 0},
    {1708, 208, 4, 0}, {1712, 212, 4, 0}, {1716, 216, 4, 0}, {1720, 220, 4, 0}, {1724, 224, 4, 0},
    {1728, 228, 4, 0}, {1732, 232, 4, 0},
    {1736, 5524, 4, 0}, {1740, 5528, 4, 0}, {1744, 5532, 4, 0}, {1748, 5536, 4, 0}, {1752, 5540, 4, 0},
    {1756, 5544, 4, 0}, {1760, 5548, 4, 0}, {1764, 5552, 4, 0}, {1768, 5556, 4, 0}, {1772, 5560, 4, 0},
    {1776, 5564, 4, 0}, {1780, 5568, 4, 0}, {1784, 5572, 4, 0}, {1788, 5576, 4, 0}, {1792, 5580, 4, 0},
    {1796, 5584, 4, 0}, {1800, 5588, 4, 0}, {1804, 5592, 4, 0}, {1808, 5596, 4, 0}, {1812, 5600, 4, 0},
    {1816, 5604, 4, 0}, {1820, 5608, 4, 0}, {1824, 5612, 4, 0}, {1828, 5616, 4, 0}, {1832, 5620, 4, 0},
    {1836, 5624, 4, 0}, {1840, 5628, 4, 0}, {1844, 5632, 4, 0}, {1848, 5636, 4, 0}, {1852, 5640, 4, 0},
    {1856, 5644, 4, 0}, {1860, 5648, 4, 0}, {1864, 5652, 4, 0}, {1868, 5656, 4, 0}, {1872, 5660, 4, 0},
    {1876, 5664, 4, 0},
    {kRecAccountId, 4600, 66, 33},
};
// Element count of the projection table, so callers walk kFields without a sentinel. Each string
// row takes twice its textUnits in bytes: the watermark name is 512 bytes and 256 units, the job
// names 514 and 257, the account id 66 and 33.
const size_t kFieldCount = sizeof(kFields) / sizeof(kFields[0]);

}  // namespace QuickSetFormat

namespace quickset {

// Counts up to maxChars units, stopping at the terminator, and returns a new[] copy that always
// ends in a terminator. A null text yields an empty one-unit string, and the result is null only
// when allocation fails. For example, a 300-character text with maxChars 255 gives 255 units plus
// the terminator.
WCHAR* CopyHeapText(LPCWSTR text, size_t maxChars) {
  size_t n = 0;
  while (text && n < maxChars && text[n]) ++n;
  auto* copy = new (std::nothrow) WCHAR[n + 1];
  if (!copy) return nullptr;
  if (n) std::memcpy(copy, text, n * sizeof(WCHAR));
  copy[n] = 0;
  return copy;
}

// Value-initialised, so the header is zeroed and the feature list and links start null. Returns
// null when allocation fails.
QuickSetEntry* NewEntry() { return new (std::nothrow) QuickSetEntry{}; }

// Releases the pair list before the entry itself. The entry's links are not touched, so it must
// already be out of any list or the whole list must be going away.
void FreeEntry(QuickSetEntry* entry) {
  if (!entry) return;
  CQuickSetManager::FreeFeatureList(&entry->features);
  delete entry;
}

// The entry must not be null. On an empty list (*tail null) it becomes the head as well as the
// tail.
void AppendEntry(QuickSetEntry** head, QuickSetEntry** tail, QuickSetEntry* entry) {
  entry->next = nullptr;
  entry->prev = *tail;
  if (*tail) {
    (*tail)->next = entry;
  } else {
    *head = entry;
  }
  *tail = entry;
}

// The entry must be in this list. Head or tail move when it sits at an end. Its links are cleared
// so a later AppendEntry or FreeEntry sees no stale neighbours. The entry is not freed.
void UnlinkEntry(QuickSetEntry** head, QuickSetEntry** tail, QuickSetEntry* entry) {
  if (entry->prev) {
    entry->prev->next = entry->next;
  } else {
    *head = entry->next;
  }
  if (entry->next) {
    entry->next->prev = entry->prev;
  } else {
    *tail = entry->prev;
  }
  entry->next = entry->prev = nullptr;
}

void FreeEntryList(QuickSetEntry** head, QuickSetEntry** tail) {
  for (QuickSetEntry* e = *head; e;) {
    // Saved before FreeEntry, which deletes e.
    QuickSetEntry* next = e->next;
    FreeEntry(e);
    e = next;
  }
  *head = *tail = nullptr;
}

// Appends copies to the end of whatever *to already holds rather than replacing it. On a failed
// append, the pairs copied so far stay in the list.
BOOL CopyFeatureList(const FeatureOptionPair* from, FeatureOptionPair** to) {
  if (!to) return FALSE;
  // Walks to the null next slot of the last pair, or to *to itself when the list is empty.
  FeatureOptionPair** end = to;
  while (*end) end = &(*end)->next;
  for (const FeatureOptionPair* p = from; p; p = p->next) {
    if (!AppendFeatureOption(&end, p->feature, p->option)) return FALSE;
  }
  return TRUE;
}

// *end is the slot the new pair goes into. After success it moves to the new pair's next field, so
// repeated calls keep the pairs in call order without re-walking the list. Both texts are cut to
// 255 characters.
BOOL AppendFeatureOption(FeatureOptionPair*** end, LPCWSTR feature, LPCWSTR option) {
  if (!end || !*end || !feature || !option) return FALSE;
  auto* pair = new (std::nothrow) FeatureOptionPair{};
  if (!pair) return FALSE;
  pair->feature = CopyHeapText(feature, QuickSetFormat::kMaxPairText);
  pair->option = CopyHeapText(option, QuickSetFormat::kMaxPairText);
  // Either copy may have failed; delete[] of the null one does nothing. The list is left
  // untouched.
  if (!pair->feature || !pair->option) {
    delete[] pair->feature;
    delete[] pair->option;
    delete pair;
    return FALSE;
  }
  **end = pair;
  *end = &pair->next;
  return TRUE;
}

// Walks the whole list; a null list counts 0.
DWORD CountPairs(const FeatureOptionPair* list) {
  DWORD n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

}  // namespace quickset

CQuickSetManager::CQuickSetManager() = default;

// Releases both entry lists, the pending entry's pairs and the name tables. The printer handle is
// closed only when this manager owns it.
CQuickSetManager::~CQuickSetManager() {
  quickset::FreeEntryList(&m_head, &m_tail);
  quickset::FreeEntryList(&m_storedHead, &m_storedTail);
  FreeFeatureList(&m_pending.features);
  FreeNameTables();
  if (m_ownPrinter && m_ownPrinterOwned) ClosePrinter(m_ownPrinter);
}

// A new string module drops the name tables, so the next name check reads them from that module's
// languages. The three texts are loaded on every call, whether the module changed or not.
void CQuickSetManager::SetSheet(POEMCUIPPARAM param, HMODULE stringModule) {
  m_param = param;
  if (stringModule && stringModule != StringModule()) {
    SetStringModule(stringModule);
    FreeNameTables();
  }
  LoadText(3041, quickset::kDefaultNameFallback, m_defaultName, 82);
  LoadText(3043, quickset::kPlaceholderFallback, m_placeholder, 82);
  LoadText(3008, quickset::kCaptionFallback, m_caption, 256);
  // The DWORD at byte 20 of the private devmode.
  if (param && param->pOEMDM) m_pdl = *reinterpret_cast<const DWORD*>(static_cast<BYTE*>(param->pOEMDM) + 20);
}

// The manager's own printer handle wins. Otherwise the sheet's printer is used, and the result is
// null when there is neither.
HANDLE CQuickSetManager::StoreHandle() const {
  if (m_ownPrinter) return m_ownPrinter;
  return m_param ? m_param->hPrinter : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Names

void CQuickSetManager::LoadText(DWORD id, LPCWSTR fallback, WCHAR* out, int capacity) {
  WCHAR text[256] = {};
  // The fallback is used when there is no string module, the load fails, or it yields an empty
  // string. The copy to `out` is then cut to capacity minus one characters, so 82 gives at most
  // 81.
  if (!StringModule() || !LoadStringById(id, text) || !text[0]) lstrcpynW(text, fallback, 256);
  lstrcpynW(out, text, capacity);
}

// Each table holds 25 strings. Clearing the loaded flag lets LoadNameTables read them again.
void CQuickSetManager::FreeNameTables() {
  if (m_defaultNames) FreeStringArray(m_defaultNames, 25);
  if (m_placeholderNames) FreeStringArray(m_placeholderNames, 25);
  m_defaultNames = m_placeholderNames = nullptr;
  m_nameTablesLoaded = 0;
}

void CQuickSetManager::LoadNameTables() const {
  if (m_nameTablesLoaded) return;
  auto* self = const_cast<CQuickSetManager*>(this);
  // The flag is set before any reading, so a missing module or a failed load is not retried until
  // FreeNameTables runs. const_cast lets the const name checks fill the tables lazily.
  self->m_nameTablesLoaded = 1;
  if (!StringModule()) return;
  // A language without the string leaves its text empty; the tables are read once per module.
  if (!LoadStringAllLanguages(StringModule(), 3041, &self->m_defaultNames) && !self->m_defaultNames) {
    self->m_defaultNames = nullptr;
  }
  if (!LoadStringAllLanguages(StringModule(), 3043, &self->m_placeholderNames) && !self->m_placeholderNames) {
    self->m_placeholderNames = nullptr;
  }
}

namespace {

// Matching ignores case and compares only the first 81 units of both sides. For example, a
// 100-character name equal in its first 81 units to a table text counts as a match. A null or
// empty name never matches. Empty candidates are skipped, and the own and fallback texts are tried
// before the up to 25 language texts.
BOOL MatchesAnyLanguage(LPCWSTR name, WCHAR** texts, LPCWSTR own, LPCWSTR fallback) {
  if (!name || !name[0]) return FALSE;
  WCHAR cut[82];
  lstrcpynW(cut, name, 82);
  auto same = [&](LPCWSTR text) {
    if (!text || !text[0]) return false;
    WCHAR other[82];
    lstrcpynW(other, text, 82);
    return _wcsicmp(cut, other) == 0;
  };
  if (same(own) || same(fallback)) return TRUE;
  for (int i = 0; texts && i < 25; ++i) {
    if (same(texts[i])) return TRUE;
  }
  return FALSE;
}

}  // namespace

BOOL CQuickSetManager::IsDefaultName(LPCWSTR name) const {
  LoadNameTables();
  return MatchesAnyLanguage(name, m_defaultNames, m_defaultName, quickset::kDefaultNameFallback);
}

BOOL CQuickSetManager::IsPlaceholderName(LPCWSTR name) const {
  LoadNameTables();
  return MatchesAnyLanguage(name, m_placeholderNames, m_placeholder, quickset::kPlaceholderFallback);
}

// Exact, case-sensitive comparison over the m_head list only, returning the first match. The name
// checks above ignore case instead.
QuickSetEntry* CQuickSetManager::FindByName(LPCWSTR name) const {
  if (!name) return nullptr;
  for (QuickSetEntry* e = m_head; e; e = e->next) {
    if (lstrcmpW(e->header.name, name) == 0) return e;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Feature lists

BOOL CQuickSetManager::AddFeatureOption(FeatureOptionPair** list, LPCWSTR feature, LPCWSTR option) {
  if (!list) return FALSE;
  // Walks from the head on each call, so adding n pairs costs O(n²). A feature already present is
  // added again, not merged.
  FeatureOptionPair** end = list;
  while (*end) end = &(*end)->next;
  return quickset::AppendFeatureOption(&end, feature, option);
}

// Only the first pair whose feature matches (ignoring case) gets the new option. A missing feature
// adds nothing and gives FALSE. If the copy fails, the old option stays.
BOOL CQuickSetManager::SetFeatureOption(FeatureOptionPair* list, LPCWSTR feature, LPCWSTR option) {
  if (!feature || !option) return FALSE;
  for (FeatureOptionPair* p = list; p; p = p->next) {
    if (_wcsicmp(p->feature, feature) != 0) continue;
    WCHAR* copy = quickset::CopyHeapText(option, QuickSetFormat::kMaxPairText);
    if (!copy) return FALSE;
    delete[] p->option;
    p->option = copy;
    return TRUE;
  }
  return FALSE;
}

// Frees every pair with both strings and leaves *list null, so the list can be filled again.
void CQuickSetManager::FreeFeatureList(FeatureOptionPair** list) {
  if (!list) return;
  for (FeatureOptionPair* p = *list; p;) {
    FeatureOptionPair* next = p->next;
    delete[] p->feature;
    delete[] p->option;
    delete p;
    p = next;
  }
  *list = nullptr;
}

// `option` must hold 256 units (kMaxPairText plus the terminator).
const FeatureOptionPair* CQuickSetManager::FindFeatureOption(const FeatureOptionPair* list, LPCWSTR feature,
                                                             WCHAR* option) {
  if (!feature) return nullptr;
  for (const FeatureOptionPair* p = list; p; p = p->next) {
    if (_wcsicmp(p->feature, feature) != 0) continue;
    if (option) lstrcpynW(option, p->option, QuickSetFormat::kMaxPairText + 1);
    return p;
  }
  return nullptr;
}

void CQuickSetManager::FindFeatureOption(const QuickSetEntry* entry, LPCWSTR feature, WCHAR* option) const {
  // The found pair is dropped. When the feature is absent, `option` is left as it was.
  if (entry) FindFeatureOption(entry->features, feature, option);
}

BOOL CQuickSetManager::SplitFeatureList(const FeatureOptionPair* list, WCHAR*** features, WCHAR*** options,
                                        DWORD* count, DWORD* bytes) {
  // The outputs are reset before any work, so a failure or an empty list hands back nulls and
  // zeros. An empty list still returns TRUE.
  if (!features || !options || !count || !bytes) return FALSE;
  *features = *options = nullptr;
  *count = *bytes = 0;
  DWORD n = quickset::CountPairs(list);
  if (!n) return TRUE;
  // LPTR zero-fills, so slots not yet reached stay null when the arrays are released after a
  // failure.
  auto** f = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * n));
  auto** o = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * n));
  if (!f || !o) {
    LocalFree(f);
    LocalFree(o);
    return FALSE;
  }
  DWORD i = 0, total = 0;
  for (const FeatureOptionPair* p = list; p; p = p->next, ++i) {
    int fl = lstrlenW(p->feature), ol = lstrlenW(p->option);
    f[i] = static_cast<WCHAR*>(LocalAlloc(LPTR, (fl + 1) * sizeof(WCHAR)));
    o[i] = static_cast<WCHAR*>(LocalAlloc(LPTR, (ol + 1) * sizeof(WCHAR)));
    if (!f[i] || !o[i]) {
      FreeStringArray(f, n);
      FreeStringArray(o, n);
      return FALSE;
    }
    lstrcpynW(f[i], p->feature, fl + 1);
    lstrcpynW(o[i], p->option, ol + 1);
    // Each string counts its characters plus the terminator, two bytes each. "Duplex" with "None"
    // gives 2*6+2+2*4+2 = 24.
    total += static_cast<DWORD>(2 * fl + 2 + 2 * ol + 2);
  }
  *features = f;
  *options = o;
  *count = n;
  *bytes = total;
  return TRUE;
}

// Any earlier list is freed first. The driver's keyword items go in before the public items. The
// first failed append stops both loops, and the public items are not read at all after a failure.
BOOL CQuickSetManager::FillCurrentFeatures(FeatureOptionPair** list, DWORD* pairCount) {
  FreeFeatureList(list);
  *pairCount = 0;
  WCHAR **keywords = nullptr, **options = nullptr;
  DWORD count = 0;
  BOOL ok = TRUE;
  // An item whose option is not found (or not converted) leaves out its own pair only: the pairs
  // made are handed out with the lookup's answer.
  GetDriverItemSettings(m_param, &keywords, &options, &count);
  if (keywords && options) {
    for (DWORD i = 0; i < count && ok; ++i) {
      if (keywords[i] && options[i]) ok = AddFeatureOption(list, keywords[i], options[i]);
    }
    // The arrays are released with the count the lookup returned, even when the loop stopped
    // early.
    FreeStringArray(keywords, count);
    FreeStringArray(options, count);
  }
  WCHAR **names = nullptr, **values = nullptr;
  count = 0;
  // A public item that does not exist (the plug-in's page order before its items are made) leaves
  // out its own pair only: the pairs made are handed out with the lookup's answer.
  if (ok) GetPublicItemSettings(m_param, &names, &values, &count);
  if (names && values) {
    for (DWORD i = 0; i < count && ok; ++i) {
      if (names[i] && values[i]) ok = AddFeatureOption(list, names[i], values[i]);
    }
    FreeStringArray(names, count);
    FreeStringArray(values, count);
  }
  *pairCount = quickset::CountPairs(*list);
  return ok;
}
