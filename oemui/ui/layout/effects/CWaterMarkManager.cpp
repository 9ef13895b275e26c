// CWaterMarkManager: the watermark list, its built-in entries and default names.
#include "CWaterMarkManager.h"

#include <cstring>

#include "PrivateDevmode.h"

namespace {

// Sizes of the built-in watermarks by primary language: language, Confidential, Draft, SAMPLE.
const DWORD kFontSizes[][4] = {{9, 90, 220, 140},  {1, 80, 100, 80},   {5, 120, 130, 140}, {4, 72, 72, 72},
                               {6, 100, 150, 150}, {7, 90, 140, 110},  {10, 90, 120, 110}, {12, 90, 120, 110},
                               {13, 80, 100, 80},  {16, 100, 170, 110}, {17, 72, 72, 72},  {18, 72, 72, 72},
                               {14, 110, 120, 150}, {19, 80, 230, 80}, {20, 80, 180, 100}, {21, 140, 180, 120},
                               {22, 90, 100, 100}, {25, 50, 50, 100},  {11, 50, 180, 150}, {29, 80, 100, 110},
                               {30, 110, 220, 130}, {31, 210, 150, 140}, {8, 90, 140, 140}, {27, 120, 130, 130}};

// The " [none]" text of every language of the user interface, in the language table's order.
const char16_t* const kNoneTexts[25] = {
    u" [none]",  u"[بلا]",    u" [žádný]", u" [无]",     u" [無]",    u" [ingen]",    u" [kein]",
    u" [ninguna]", u" [aucun]", u" [ללא]",   u" [nessuno]", u" [なし]", u" [없음]",     u" [nincs]",
    u" [geen]",  u" [ingen]", u" [brak]",  u" [nenhum]", u" [нет]",  u" [ei mitään]", u" [ingen]",
    u" [ไม่มี]",  u" [yok]",   u" [καμία]", u" [žiadny]"};

const struct {
  DWORD id;
  const char16_t* fallback;
} kBuiltIns[4] = {{874, u" [none]"}, {879, u"Confidential"}, {878, u"Draft"}, {880, u"SAMPLE"}};

}  // namespace

CWaterMarkManager::CWaterMarkManager() = default;

CWaterMarkManager::~CWaterMarkManager() {
  FreeDeletions();
  FreeEntryList(&m_pHead);
  m_pTail = nullptr;
  FreeList(&m_pStageHead);
  m_pStageTail = nullptr;
}

// ---------------------------------------------------------------------------------------------
// List

WatermarkEntry* CWaterMarkManager::AppendTo(WatermarkEntry** ppHead, WatermarkEntry** ppTail) {
  // Returns null, leaving the list untouched, when either pointer is null or LocalAlloc fails.
  // LPTR zero-fills the block, so a new entry has empty strings, zero fields and flags, and a null
  // pNext. When the list is empty (*ppTail null), the entry also becomes the head.
  if (!ppHead || !ppTail) return nullptr;
  auto* entry = static_cast<WatermarkEntry*>(LocalAlloc(LPTR, sizeof(WatermarkEntry)));
  if (!entry) return nullptr;
  entry->pPrev = *ppTail;
  if (*ppTail) {
    (*ppTail)->pNext = entry;
  } else {
    *ppHead = entry;
  }
  *ppTail = entry;
  return entry;
}

// Public wrapper over the static AppendTo; the caller chooses the list by passing that list's head
// and tail.
WatermarkEntry* CWaterMarkManager::AppendEntry(WatermarkEntry** ppHead, WatermarkEntry** ppTail) {
  return AppendTo(ppHead, ppTail);
}

// Unlinks the entry from its neighbours. The head or tail is moved only when the entry is an end
// of the main list (m_pHead/m_pTail). The selection is cleared so that m_pSelected cannot point at
// the freed block.
void CWaterMarkManager::RemoveEntry(WatermarkEntry* pEntry) {
  if (!pEntry) return;
  if (pEntry->pPrev) {
    pEntry->pPrev->pNext = pEntry->pNext;
  } else if (m_pHead == pEntry) {
    m_pHead = pEntry->pNext;
  }
  if (pEntry->pNext) {
    pEntry->pNext->pPrev = pEntry->pPrev;
  } else if (m_pTail == pEntry) {
    m_pTail = pEntry->pPrev;
  }
  if (m_pSelected == pEntry) m_pSelected = nullptr;
  LocalFree(pEntry);
}

// Reads pNext before freeing each node. Only the head is reset; the caller must reset the tail.
void CWaterMarkManager::FreeList(WatermarkEntry** ppHead) {
  if (!ppHead) return;
  for (WatermarkEntry* e = *ppHead; e;) {
    WatermarkEntry* next = e->pNext;
    LocalFree(e);
    e = next;
  }
  *ppHead = nullptr;
}

// Clears the tail that belongs to the head passed in, and the selection for the main list. Any
// other head is only freed.
void CWaterMarkManager::FreeEntryList(WatermarkEntry** ppHead) {
  if (ppHead == &m_pHead) m_pSelected = nullptr;
  FreeList(ppHead);
  if (ppHead == &m_pHead) m_pTail = nullptr;
  if (ppHead == &m_pStageHead) m_pStageTail = nullptr;
}

// Exact comparison with lstrcmpW; `name` must not be null.
bool CWaterMarkManager::ListHolds(const WatermarkEntry* head, LPCWSTR name) {
  for (const WatermarkEntry* e = head; e; e = e->pNext) {
    if (lstrcmpW(e->szName, name) == 0) return true;
  }
  return false;
}

// Returns the first entry whose name equals szName exactly, or null for a null name or no match.
// Only the main list is searched.
WatermarkEntry* CWaterMarkManager::FindWatermark(LPCWSTR szName) {
  if (!szName) return nullptr;
  for (WatermarkEntry* e = m_pHead; e; e = e->pNext) {
    if (lstrcmpW(e->szName, szName) == 0) return e;
  }
  return nullptr;
}

int CWaterMarkManager::ContainsWatermark(LPCWSTR szName) { return FindWatermark(szName) ? 1 : 0; }

int CWaterMarkManager::CountEntries() {
  int n = 0;
  for (WatermarkEntry* e = m_pHead; e; e = e->pNext) ++n;
  return n;
}

// Counts the entries of the main list whose dwFlags carry WMENTRY_HIDDEN.
int CWaterMarkManager::CountHiddenEntries() {
  int n = 0;
  for (WatermarkEntry* e = m_pHead; e; e = e->pNext) n += (e->dwFlags & WMENTRY_HIDDEN) ? 1 : 0;
  return n;
}

// Same linking as AppendTo, but for name nodes: zero-filled, appended at the tail, and null on a
// null pointer or failed allocation.
WatermarkNameNode* CWaterMarkManager::AppendDeletion(WatermarkNameNode** ppHead, WatermarkNameNode** ppTail) {
  if (!ppHead || !ppTail) return nullptr;
  auto* node = static_cast<WatermarkNameNode*>(LocalAlloc(LPTR, sizeof(WatermarkNameNode)));
  if (!node) return nullptr;
  node->pPrev = *ppTail;
  if (*ppTail) {
    (*ppTail)->pNext = node;
  } else {
    *ppHead = node;
  }
  *ppTail = node;
  return node;
}

void CWaterMarkManager::FreeDeletions() {
  for (WatermarkNameNode* n = m_pDeletionsHead; n;) {
    WatermarkNameNode* next = n->pNext;
    LocalFree(n);
    n = next;
  }
  m_pDeletionsHead = m_pDeletionsTail = nullptr;
}

// Strings are cut to 255 units plus terminator. dwFlags is copied, but pNext/pPrev are not, so
// `to` keeps its place in its own list.
void CWaterMarkManager::CopyContent(WatermarkEntry* to, const WatermarkEntry* from) {
  lstrcpynW(to->szName, from->szName, 256);
  lstrcpynW(to->szText, from->szText, 256);
  lstrcpynW(to->szFontName, from->szFontName, 256);
  to->nAngle = from->nAngle;
  to->nSize = from->nSize;
  to->nAngleKind = from->nAngleKind;
  to->nShade = from->nShade;
  to->nStyle = from->nStyle;
  to->nColor = from->nColor;
  to->dwFlags = from->dwFlags;
}

// ---------------------------------------------------------------------------------------------
// Names and defaults

void CWaterMarkManager::LoadNoneText() {
  WCHAR text[256] = {};
  if (!LoadStringById(874, text)) lstrcpynW(text, u" [none]", 256);
  // m_szNone holds 16 units, so a longer localized text is cut to 15 characters.
  lstrcpynW(m_szNone, text, 16);
}

// Slot 0 gets the base name. Slot i gets the numbered prefix plus i+1, so slot 1 is "Untitled #2"
// and slot 29 is "Untitled #30" with the fallbacks. Each name is cut to 19 characters, and every
// slot starts unused.
void CWaterMarkManager::InitNameSlots() {
  WCHAR base[256] = {};
  WCHAR numbered[256] = {};
  if (!LoadStringById(885, base)) lstrcpynW(base, u"Untitled", 256);
  if (!LoadStringById(886, numbered)) lstrcpynW(numbered, u"Untitled #", 256);
  m_aNameSlots[0].bInUse = 0;
  lstrcpynW(m_aNameSlots[0].szName, base, 20);
  for (int i = 1; i < 30; ++i) {
    WCHAR name[300];
    wnsprintfW(name, std::size(name), u"%s%d", numbered, i + 1);
    m_aNameSlots[i].bInUse = 0;
    lstrcpynW(m_aNameSlots[i].szName, name, 20);
  }
}

// Example: for "Draft" with "Draft #2" already listed, n=2 is taken, so "Draft #3" is written
// back. When 2..30 are all taken, szName is left unchanged. Only the main list is checked.
void CWaterMarkManager::MakeUniqueName(WCHAR* szName) {
  if (!szName) return;
  for (int n = 2; n <= 30; ++n) {
    WCHAR candidate[300];
    WCHAR withMark[300];
    wnsprintfW(withMark, std::size(withMark), u"%s%s", szName, u" #");
    wnsprintfW(candidate, std::size(candidate), u"%s%d", withMark, n);
    candidate[255] = 0;  // the name field holds 256 units
    if (!FindWatermark(candidate)) {
      lstrcpynW(szName, candidate, 256);
      return;
    }
  }
}

// Ends the string at the character just before the last '#', normally the blank. Text without a
// '#' is left as it is.
void CWaterMarkManager::StripNumberSuffix(WCHAR* szText) {
  if (!szText) return;
  WCHAR* mark = nullptr;
  for (WCHAR* c = szText; *c; ++c) {
    if (*c == u'#') mark = c;
  }
  // A "#" at the very start has no character before it: the text stays.
  if (mark && mark > szText) mark[-1] = 0;
}

// nKind 0..2 picks the second, third or fourth value of the matching row. A kind outside 0..2, a
// zero LANGID or a language not in the table gives 80. The 0x3FF mask keeps the primary-language
// bits, as PRIMARYLANGID does.
int CWaterMarkManager::GetDefaultFontSize(int nKind) {
  if (nKind < 0 || nKind > 2) return 80;
  LANGID language = GetUserDefaultLangID();
  if (language == 0) return 80;
  DWORD primary = language & 0x3FF;
  for (const auto& row : kFontSizes) {
    if ((row[0] & 0xFFFF) == primary) return static_cast<int>(row[1 + nKind]);
  }
  return 80;
}

void CWaterMarkManager::GetDefaultFontName(WCHAR* out) {
  if (!out) return;
  LANGID language = GetUserDefaultLangID();
  DWORD primary = language & 0x3FF;
  // If SystemParametersInfoW fails for these languages, control falls through to string 881 and
  // then "Arial".
  if (language != 0 && (primary == 4 || primary == 18 || primary == 30)) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
      lstrcpynW(out, metrics.lfMessageFont.lfFaceName, 256);
      return;
    }
  } else if (language != 0 && primary == 17) {
    lstrcpynW(out, u"MS UI Gothic", 256);
    return;
  }
  WCHAR text[256] = {};
  if (LoadStringById(881, text)) {
    lstrcpynW(out, text, 256);
  } else {
    lstrcpynW(out, u"Arial", 256);
  }
}

// Returns 0 for a null devmode or when the stored name matches no entry of kNoneTexts. The name is
// copied out and terminated at unit 255 before the case-insensitive comparison.
int CWaterMarkManager::NormalizeNoneName(BYTE* pDevmode) {
  if (!pDevmode) return 0;
  WCHAR none[256] = {};
  if (!LoadStringById(874, none)) lstrcpynW(none, u" [none]", 256);
  WCHAR name[256];
  std::memcpy(name, pDevmode + PrivateDevmode::kOffWatermarkName, sizeof(name));
  name[255] = 0;
  for (const char16_t* text : kNoneTexts) {
    if (lstrcmpiW(name, text) != 0) continue;
    // The current text is written zero-padded over all 256 units of both the name and text fields.
    WCHAR field[256] = {};
    lstrcpynW(field, none, 256);
    std::memcpy(pDevmode + PrivateDevmode::kOffWatermarkName, field, sizeof(field));
    std::memcpy(pDevmode + PrivateDevmode::kOffWatermarkText, field, sizeof(field));
    return 1;
  }
  return 0;
}

// `kind` indexes kBuiltIns without a check, so it must be 0..3. Kind 0 gets size 80 and style 0.
// Kinds 1..3 use font-size column kind-1; for example, kind 2 asks GetDefaultFontSize(1). dwFlags
// and the links are left as they were.
void CWaterMarkManager::FillBuiltIn(WatermarkEntry* entry, int kind, DWORD angle) {
  WCHAR text[256] = {};
  if (!LoadStringById(kBuiltIns[kind].id, text)) lstrcpynW(text, kBuiltIns[kind].fallback, 256);
  lstrcpynW(entry->szName, text, 256);
  lstrcpynW(entry->szText, text, 256);
  GetDefaultFontName(entry->szFontName);
  entry->nAngle = angle;
  entry->nSize = kind == 0 ? 80 : static_cast<DWORD>(GetDefaultFontSize(kind - 1));
  entry->nAngleKind = 0;
  entry->nShade = 1;
  entry->nStyle = kind == 0 ? 0 : 1;
  entry->nColor = 0;
}

// Treats the first four entries of the main list as the built-ins in kBuiltIns order, and stops
// early on a shorter list.
void CWaterMarkManager::ResetDefaultEntries() {
  WatermarkEntry* e = m_pHead;
  for (int kind = 0; kind < 4 && e; ++kind, e = e->pNext) FillBuiltIn(e, kind, m_nDefaultAngle);
}

void CWaterMarkManager::EnsureNoneEntry() {
  // The text is loaded on first use and then kept.
  if (!m_szNone[0]) LoadNoneText();
  if (FindWatermark(m_szNone)) return;
  // Appended only when no entry already carries the none name. Fields not set below stay zero from
  // the LPTR allocation.
  WatermarkEntry* e = AppendTo(&m_pHead, &m_pTail);
  if (!e) return;
  lstrcpynW(e->szName, m_szNone, 256);
  lstrcpynW(e->szText, m_szNone, 256);
  GetDefaultFontName(e->szFontName);
  e->nAngle = m_nDefaultAngle;
  e->nSize = 80;
  e->nShade = 1;
  e->dwFlags = WMENTRY_EDITABLE;
}

void CWaterMarkManager::ApplyDevmodeWatermark(BYTE* pDevmode) {
  // Does nothing for a null devmode or an empty list. Each entry whose name matches the devmode's
  // name exactly takes the stored values.
  if (!pDevmode || !m_pHead) return;
  using namespace PrivateDevmode;
  WCHAR name[256], text[256], font[256];
  std::memcpy(name, pDevmode + kOffWatermarkName, sizeof(name));
  std::memcpy(text, pDevmode + kOffWatermarkText, sizeof(text));
  std::memcpy(font, pDevmode + kOffWatermarkFont, sizeof(font));
  name[255] = text[255] = font[255] = 0;
  if (!font[0]) lstrcpynW(font, u"Arial", 256);  // a missing font name falls back to Arial
  auto get = [&](size_t offset) {
    DWORD v;
    std::memcpy(&v, pDevmode + offset, 4);
    return v;
  };
  for (WatermarkEntry* e = m_pHead; e; e = e->pNext) {
    if (lstrcmpW(e->szName, name) != 0) continue;
    lstrcpynW(e->szText, text, 256);
    lstrcpynW(e->szFontName, font, 256);
    e->nAngle = get(1772);
    e->nSize = get(1776);
    e->nAngleKind = get(1780);
    e->nShade = static_cast<INT>(get(1784));
    e->nStyle = static_cast<INT>(get(1788));
    e->nColor = get(1796);
    // For angle kind 0, the stored angle is replaced in both the entry and the devmode by
    // m_nDefaultAngle.
    if (e->nAngleKind == 0) {
      DWORD angle = m_nDefaultAngle;
      std::memcpy(pDevmode + 1772, &angle, 4);
      e->nAngle = m_nDefaultAngle;
    }
  }
}
