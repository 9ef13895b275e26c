// The import walk over the configuration library's trees.
#include "CConfigImportWalk.h"

#include <cstring>

namespace {

constexpr WCHAR kImportEmptyList[] = u"]@[";

}  // namespace

void CConfigImportWalk::StoreTokenValue(LPCWSTR tree, LPWSTR token) {
  WCHAR value[kDmcTextChars] = {};
  if (m_dmc.pDMCGet(token, value) == 1 && DmcTextFits(value, kDmcTextChars) &&
      m_store.StoreValue(tree, token, value)) {
    m_stored = TRUE;
  }
}

bool CConfigImportWalk::EnumSubList(LPWSTR token, LPWSTR list) {
  std::memset(list, 0, kDmcListChars * sizeof(WCHAR));
  return m_dmc.pDMCEnumFeatures(token, list) == 1 && DmcTextFits(list, kDmcListChars) &&
         lstrcmpiW(list, kImportEmptyList) != 0;
}

void CConfigImportWalk::WalkFirstLevel(LPCWSTR tree, LPWSTR token) {
  StoreTokenValue(tree, token);
  WCHAR lock[kDmcTextChars] = {};
  WCHAR lockName[] = u"Lock";
  m_dmc.pDMCGetNamedFeatureAttribute(token, lockName, lock);
  if (DmcTextFits(lock, kDmcTextChars) && lstrcmpiW(lock, u"True") == 0 && m_store.StoreLock(tree, token)) {
    m_stored = TRUE;
  }
  WCHAR subList[kDmcListChars];
  if (!EnumSubList(token, subList)) return;
  m_dmc.pDMCSetContextRelative(token);
  WCHAR sub[kDmcTextChars];
  for (;;) {
    std::memset(sub, 0, sizeof(sub));
    if (m_dmc.pDMCEnumListToken(sub, subList) != 1) break;
    if (!DmcTextFits(sub, kDmcTextChars)) continue;
    StoreTokenValue(tree, sub);
    WCHAR subSubList[kDmcListChars];
    if (!EnumSubList(sub, subSubList)) continue;
    m_dmc.pDMCSetContextRelative(sub);
    WCHAR subSub[kDmcTextChars];
    for (;;) {
      std::memset(subSub, 0, sizeof(subSub));
      if (m_dmc.pDMCEnumListToken(subSub, subSubList) != 1) break;
      if (DmcTextFits(subSub, kDmcTextChars)) StoreTokenValue(tree, subSub);
    }
    // Back to the first-level item: the tree, "/", the token.
    WCHAR path[16 + 1 + kDmcTextChars];
    wsprintfW(path, u"%s/%s", tree, token);
    m_dmc.pDMCSetContext(path);
  }
  WCHAR treePath[16];
  lstrcpynW(treePath, tree, 16);
  m_dmc.pDMCSetContext(treePath);
}

void CConfigImportWalk::Run() {
  int emptyTrees = 0;
  for (LPCWSTR tree : {u"Printing", u"Physical"}) {
    WCHAR treePath[16];
    lstrcpynW(treePath, tree, 16);
    if (m_dmc.pDMCSetContext(treePath) != 1) continue;
    WCHAR list[kDmcListChars] = {};
    WCHAR noName[1] = {0};
    int listed = m_dmc.pDMCEnumFeatures(noName, list);
    if (!DmcTextFits(list, kDmcListChars)) continue;
    if (lstrcmpW(list, kImportEmptyList) == 0) ++emptyTrees;
    WCHAR token[kDmcTextChars];
    while (listed == 1) {
      std::memset(token, 0, sizeof(token));
      if (m_dmc.pDMCEnumListToken(token, list) != 1) break;
      if (DmcTextFits(token, kDmcTextChars)) WalkFirstLevel(tree, token);
    }
  }
  m_bothEmpty = emptyTrees == 2 ? TRUE : FALSE;
}
