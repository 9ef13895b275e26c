// CQueryMemo: answers of the spooler that the plug-in asks for again and again within one call of
// its CommonUIProp handler, or devtools while it builds its page or loads its job module (the
// driver's record, the ComponentFiles names of the driver INI file), kept for that call only. While a memo is open on a thread, those questions reach the spooler
// once per printer handle and name; the memo closes with the call, so nothing is kept past it.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

class CQueryMemo {
 public:
  // Opens the memo of this thread; an inner memo leaves the outer one in charge.
  CQueryMemo();
  ~CQueryMemo();
  CQueryMemo(const CQueryMemo&) = delete;
  CQueryMemo& operator=(const CQueryMemo&) = delete;

  // The memo open on this thread, or null.
  static CQueryMemo* Current();

  // A LocalAlloc copy of the DRIVER_INFO_3W block kept for the printer handle (its pointers moved
  // into the copy), or null when none is kept.
  DRIVER_INFO_3W* CopyDriverRecord(HANDLE hPrinter) const;
  void KeepDriverRecord(HANDLE hPrinter, const DRIVER_INFO_3W* info, SIZE_T size);

  // The ComponentFiles name kept for (printer handle, key, default name), or null.
  const std::u16string* FindComponentName(HANDLE hPrinter, LPCWSTR key, LPCWSTR defaultName) const;
  void KeepComponentName(HANDLE hPrinter, LPCWSTR key, LPCWSTR defaultName, LPCWSTR name);

 private:
  struct DriverRecord {
    HANDLE printer;
    const BYTE* base;  // where the block was when it was read (its pointers point into it)
    std::vector<BYTE> block;
  };
  struct ComponentName {
    HANDLE printer;
    std::u16string key, defaultName, name;
  };
  bool m_outer = false;
  std::vector<DriverRecord> m_records;
  std::vector<ComponentName> m_names;
};
