// One conversion between a ticket manager's configuration ticket and the printer's DEVMODE, for the
// exports ConvertTicket and ConvertDevmode: the per-process marks that make the plug-in objects of
// this process apply the ticket (or export to it) and close their sheets themselves, the ticket's
// import into the per-process store, the sheets that build the DEVMODE, and the cleanup.
#pragma once

#include "ProcessMarks.h"
#include "platform/Platform.h"

class CTicketConverter {
 public:
  // Copies the three texts. A text that cannot be copied (none given, or no memory) is reported
  // with a message box captioned "ConvertDevmode"; Ready() then answers FALSE.
  CTicketConverter(LPCWSTR printerName, LPCWSTR ticketLocation, LPCWSTR libraryPath, DWORD ticketType,
                   BOOL convertDevmode);
  ~CTicketConverter();
  CTicketConverter(const CTicketConverter&) = delete;
  CTicketConverter& operator=(const CTicketConverter&) = delete;

  // Every text was copied.
  BOOL Ready() const { return m_ready; }

  // The marks of the per-process key (HKCU Software\Corvane\QXProcID<pid>) and, for a devmode
  // conversion, first AlwaysExport and ExportTicketLocation in the printer's data, each written
  // after ExportTicketOwner, the converting process that owns them, under the printer's
  // export-marks lock; an AlwaysExport found without an owner (an administrator's) is left as it
  // is, and AlwaysExportFound written before the owner says so. Marks of another conversion that
  // runs are waited for (at most kMarksWaitMs); FALSE when they stayed, or the owner could not be
  // written: nothing is then marked and the conversion does not go on.
  BOOL MarkProcess();
  // The ticket read through the ticket manager's configuration library into the per-process store.
  // TRUE when the library was bound or a value was stored.
  BOOL ImportTicket();
  // One ticket value into CalvetDriverData of the per-process key, routed as the administrator's
  // driver data is. TRUE when written.
  BOOL StoreTicketValue(LPCWSTR tree, LPCWSTR item, LPCWSTR value);
  // The sheets run on the printer: a ticket conversion copies the resulting DEVMODE (the size
  // DocumentProperties reports) into `devmode` when one is given. TRUE when a ticket conversion
  // delivered its DEVMODE or a devmode conversion's sheets opened an export session.
  BOOL BuildDevmode(DEVMODEW* devmode);
  // Removes the marks MarkProcess and ImportTicket left, none when MarkProcess did not get
  // through; of the printer's, only those this conversion wrote, while this process owns them.
  void Cleanup();

 private:
  BOOL WriteProcessValue(LPCWSTR subKey, LPCWSTR name, DWORD type, const BYTE* data, DWORD size);
  BOOL WriteProcessText(LPCWSTR subKey, LPCWSTR name, LPCWSTR text);
  BOOL MarkPrinter();
  BOOL WriteExportMarks(HANDLE printer, LPCWSTR owner);
  void UnmarkPrinter();

  static constexpr DWORD kMarksWaitMs = 30000;

  WCHAR* m_printerName = nullptr;
  WCHAR* m_ticketLocation = nullptr;
  WCHAR* m_libraryPath = nullptr;
  DWORD m_ticketType = 0;
  // The per-process key did not exist and was created by this conversion.
  BOOL m_createdKey = FALSE;
  BOOL m_convertDevmode = FALSE;
  BOOL m_ready = FALSE;
  // MarkProcess got through: Cleanup has marks to remove.
  BOOL m_marked = FALSE;
  // Printer data MarkPrinter wrote besides the owner and the location: its own AlwaysExport (none
  // when it found one), or the note that it found one.
  BOOL m_wroteAlwaysExport = FALSE;
  BOOL m_wroteFound = FALSE;
  WCHAR m_processKey[kProcessKeyChars] = {};  // under HKCU
};
