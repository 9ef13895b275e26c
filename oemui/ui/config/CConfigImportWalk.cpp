// The import walk over the configuration library's trees.
#include "CConfigImportWalk.h"

#include <cstring>

namespace {

// This is the list text the library returns for a list without items. Run counts it exactly.
// EnumSubList rejects it ignoring case.
constexpr WCHAR kImportEmptyList[] = u"]@[";

}  // namespace

// A value is stored only when the Get returns 1, the value is terminated within its buffer and the
// store accepts it. m_stored is never cleared by the walk, so one success anywhere sets it.
void CConfigImportWalk::StoreTokenValue(LPCWSTR tree, LPWSTR token) {
  WCHAR value[kDmcTextChars] = {};
  if (m_dmc.pDMCGet(token, value) == 1 && DmcTextFits(value, kDmcTextChars) &&
      m_store.StoreValue(tree, token, value)) {
    m_stored = TRUE;
  }
}

bool CConfigImportWalk::EnumSubList(LPWSTR token, LPWSTR list) {
  // The list buffer is zeroed so a library that writes nothing leaves an empty, terminated text.
  std::memset(list, 0, kDmcListChars * sizeof(WCHAR));
  return m_dmc.pDMCEnumFeatures(token, list) == 1 && DmcTextFits(list, kDmcListChars) &&
         lstrcmpiW(list, kImportEmptyList) != 0;
}

bool CConfigImportWalk::NextToken(LPWSTR token, LPWSTR list, bool* fits) {
  // The buffer is always kDmcTicketTokenChars long, but `fits` is checked against the session's
  // tokenChars. A token longer than an import session's kDmcTextChars but under 260 is enumerated
  // and then skipped.
  std::memset(token, 0, kDmcTicketTokenChars * sizeof(WCHAR));
  if (m_dmc.pDMCEnumListToken(token, list) != 1) return false;
  *fits = DmcTextFits(token, m_options.tokenChars) != FALSE;
  return true;
}

// The walk covers three levels: the first-level value and lock, each second-level value, and each
// third-level value. The library's context moves relatively into the token and then into each
// sub-item, and is set back absolutely after each.
void CConfigImportWalk::WalkFirstLevel(LPCWSTR tree, LPWSTR token) {
  StoreTokenValue(tree, token);
  if (m_options.readLocks) {
    WCHAR lock[kDmcTextChars] = {};
    // This is a writable array because the entry point takes a non-const name.
    WCHAR lockName[] = u"Lock";
    m_dmc.pDMCGetNamedFeatureAttribute(token, lockName, lock);
    // The Get's return is not checked; the zeroed buffer then reads as unlocked. Only "True",
    // ignoring case, stores a lock.
    if (DmcTextFits(lock, kDmcTextChars) && lstrcmpiW(lock, u"True") == 0 && m_store.StoreLock(tree, token)) {
      m_stored = TRUE;
    }
  }
  WCHAR subList[kDmcListChars];
  if (!EnumSubList(token, subList)) return;
  m_dmc.pDMCSetContextRelative(token);
  WCHAR sub[kDmcTicketTokenChars];
  bool fits = false;
  while (NextToken(sub, subList, &fits)) {
    // A token that does not fit is skipped, but the enumeration of the list goes on.
    if (!fits) continue;
    StoreTokenValue(tree, sub);
    WCHAR subSubList[kDmcListChars];
    if (!EnumSubList(sub, subSubList)) continue;
    m_dmc.pDMCSetContextRelative(sub);
    WCHAR subSub[kDmcTicketTokenChars];
    while (NextToken(subSub, subSubList, &fits)) {
      if (fits) StoreTokenValue(tree, subSub);
    }
    // Back to the first-level item: the tree, "/", the token.
    WCHAR path[16 + 1 + kDmcTicketTokenChars];
    wnsprintfW(path, std::size(path), u"%s/%s", tree, token);
    m_dmc.pDMCSetContext(path);
  }
  // The context returns to the tree so the next first-level token is handled relative to the tree
  // again.
  WCHAR treePath[16];
  lstrcpynW(treePath, tree, 16);
  m_dmc.pDMCSetContext(treePath);
}

void CConfigImportWalk::Run() {
  int emptyTrees = 0;
  for (LPCWSTR tree : {u"Printing", u"Physical"}) {
    WCHAR treePath[16];
    lstrcpynW(treePath, tree, 16);
    // A tree that cannot be made the context is skipped and does not count toward m_bothEmpty.
    if (m_dmc.pDMCSetContext(treePath) != 1) continue;
    WCHAR list[kDmcListChars] = {};
    WCHAR noName[1] = {0};
    // An empty name lists the tree's own first level.
    int listed = m_dmc.pDMCEnumFeatures(noName, list);
    if (!DmcTextFits(list, kDmcListChars)) continue;
    // A tree counts as empty whether or not the enumeration call returned 1. Only the walk below
    // needs `listed == 1`.
    if (lstrcmpW(list, kImportEmptyList) == 0) ++emptyTrees;
    WCHAR token[kDmcTicketTokenChars];
    bool fits = false;
    while (listed == 1 && NextToken(token, list, &fits)) {
      if (fits) WalkFirstLevel(tree, token);
    }
  }
  // This is recomputed on every Run. Both trees must have been set and listed exactly "]@[".
  m_bothEmpty = emptyTrees == 2 ? TRUE : FALSE;
}
