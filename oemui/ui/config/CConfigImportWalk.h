// The walk of the configuration library's two trees during an import session: every value of up to
// three levels and every first-level lock, handed to a store. A ticket session walks the same trees
// with larger token buffers and without locks.
#pragma once

#include "DmcEntryPoints.h"

// Where the walk puts what it reads; each answers TRUE when it stored.
class IConfigImportStore {
 public:
  virtual ~IConfigImportStore() = default;
  virtual BOOL StoreValue(LPCWSTR tree, LPCWSTR item, LPCWSTR value) = 0;
  virtual BOOL StoreLock(LPCWSTR tree, LPCWSTR item) = 0;
};

// The token buffers of a ticket session.
inline constexpr int kDmcTicketTokenChars = 260;

class CConfigImportWalk {
 public:
  // How the session reads: the size of the token buffers handed to the library (at most
  // kDmcTicketTokenChars) and whether the first level's lock attributes are read.
  struct Options {
    int tokenChars = kDmcTextChars;
    bool readLocks = true;
  };

  CConfigImportWalk(const DmcEntryPoints& library, IConfigImportStore& store) : m_dmc(library), m_store(store) {}
  CConfigImportWalk(const DmcEntryPoints& library, IConfigImportStore& store, Options options)
      : m_dmc(library), m_store(store), m_options(options) {}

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
  // The next token of `list` into a buffer of kDmcTicketTokenChars; false at the list's end.
  // `fits` tells whether the library terminated it within the session's token size.
  bool NextToken(LPWSTR token, LPWSTR list, bool* fits);

  const DmcEntryPoints& m_dmc;
  IConfigImportStore& m_store;
  Options m_options;
};
