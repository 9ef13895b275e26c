// The walk of the configuration library's two trees during an import session: every value of up to
// three levels and every first-level lock, handed to a store.
#pragma once

#include "DmcEntryPoints.h"

// Where the walk puts what it reads; each answers TRUE when it stored.
class IConfigImportStore {
 public:
  virtual ~IConfigImportStore() = default;
  virtual BOOL StoreValue(LPCWSTR tree, LPCWSTR item, LPCWSTR value) = 0;
  virtual BOOL StoreLock(LPCWSTR tree, LPCWSTR item) = 0;
};

class CConfigImportWalk {
 public:
  CConfigImportWalk(const DmcEntryPoints& library, IConfigImportStore& store) : m_dmc(library), m_store(store) {}

  // Walks "Printing" then "Physical" of the open session. A text the library leaves without a
  // terminator within its buffer is skipped: a token or value is not stored, a list is not walked.
  void Run();

  // A store or lock write succeeded.
  BOOL m_stored = FALSE;
  // Both trees were set as context and listed "]@[".
  BOOL m_bothEmpty = FALSE;

 private:
  void WalkFirstLevel(LPCWSTR tree, LPWSTR token);
  void StoreTokenValue(LPCWSTR tree, LPWSTR token);
  // The sub-list of `token` when the library gives one that is not empty.
  bool EnumSubList(LPWSTR token, LPWSTR list);

  const DmcEntryPoints& m_dmc;
  IConfigImportStore& m_store;
};
