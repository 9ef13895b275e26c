// CAppIdentifier: the host program drvpanel runs in (file name, path, description) and the quirk
// bits that the host-application table gives it.
#pragma once

#include "platform/Platform.h"

class CAppIdentifier {
 public:
  CAppIdentifier();
  ~CAppIdentifier();
  CAppIdentifier(const CAppIdentifier&) = delete;
  CAppIdentifier& operator=(const CAppIdentifier&) = delete;

  // Fills the names, path and description for the current process; TRUE when all were found.
  BOOL Identify();
  // The quirk bits of the host (looked up once).
  DWORD GetQuirkBits();
  // The quirk bits of a program given by its ANSI file name (not cached).
  DWORD GetQuirkBitsForName(LPCSTR ansiFileName);
  BOOL MatchesRow(LPCWSTR hostName, DWORD ver1, DWORD ver2, int row) const;

  const CHAR* GetAnsiFileName() const { return m_ansiFileName; }
  const WCHAR* GetModulePath() const { return m_modulePath; }
  const WCHAR* GetHostExeName() const { return m_hostName; }
  const WCHAR* GetFileDescription() const { return m_fileDescription; }

 private:
  BOOL SetModuleName(LPCWSTR path);
  BOOL SetModulePath(LPCWSTR path);
  BOOL ReadVersionString(LPCWSTR path, int index);
  DWORD LookUp(LPCWSTR hostName) const;

  struct Row {
    const WCHAR* name;
    DWORD bound1;
    DWORD bound2;
    DWORD matchFlags;
    DWORD quirks;
  };
  static const Row s_table[];

  const Row* m_table;
  int m_rowCount;
  LONG m_quirkBits;
  CHAR* m_ansiFileName = nullptr;
  WCHAR* m_modulePath = nullptr;
  WCHAR* m_hostName = nullptr;
  WCHAR* m_fileDescription = nullptr;
};
