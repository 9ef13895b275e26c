// What the quick-set manager's source files share: the stored names, the English fallbacks, the
// entry-list and text helpers.
#pragma once

#include <cstring>
#include <new>

#include "CQuickSetManager.h"

namespace quickset {

inline constexpr WCHAR kPoolKey[] = u"QXPresetRoot\\PresetPoolData";
inline constexpr WCHAR kRootKey[] = u"QXPresetRoot";
inline constexpr WCHAR kValuePrefix[] = u"PresetPool:";
inline constexpr WCHAR kMaxIndexValue[] = u"PresetPoolMaxIndexCount";
inline constexpr WCHAR kDefaultNameFallback[] = u" Default Print Settings";
inline constexpr WCHAR kPlaceholderFallback[] = u"Type new Quick Set name here";
inline constexpr WCHAR kCaptionFallback[] = u"Print Task Quicksets";

// A new[] copy of at most `maxChars` characters of a text.
WCHAR* CopyHeapText(LPCWSTR text, size_t maxChars);
QuickSetEntry* NewEntry();
void FreeEntry(QuickSetEntry* entry);
void AppendEntry(QuickSetEntry** head, QuickSetEntry** tail, QuickSetEntry* entry);
void UnlinkEntry(QuickSetEntry** head, QuickSetEntry** tail, QuickSetEntry* entry);
void FreeEntryList(QuickSetEntry** head, QuickSetEntry** tail);
BOOL CopyFeatureList(const FeatureOptionPair* from, FeatureOptionPair** to);
// Adds a pair at `*end` (the next field of a list's last pair, or the list's head when empty) and
// moves `*end` to the new pair's next field, so that a run of additions does not walk the list.
BOOL AppendFeatureOption(FeatureOptionPair*** end, LPCWSTR feature, LPCWSTR option);
DWORD CountPairs(const FeatureOptionPair* list);

template <typename T>
T Get(const BYTE* block, size_t offset) {
  T v;
  std::memcpy(&v, block + offset, sizeof(T));
  return v;
}
template <typename T>
void Put(BYTE* block, size_t offset, T v) {
  std::memcpy(block + offset, &v, sizeof(T));
}
inline const WCHAR* TextAt(const BYTE* block, size_t offset) { return reinterpret_cast<const WCHAR*>(block + offset); }

}  // namespace quickset
