// The per-process marks of a print-ticket or devmode conversion running in this process, and the
// owner that tells a process's marks from those a dead process of the same id left behind.
#pragma once

#include "PrinterLock.h"
#include "platform/Platform.h"

// The per-process key's name under HKCU: "Software\Corvane\QXProcID" and the process id in
// decimal, into a buffer of kProcessKeyChars. A key of that name that another process of the same
// id left (its ProcessOwner names another process) is removed on the way: its marks are not ours.
inline constexpr int kProcessKeyChars = 64;
void ProcessKeyName(WCHAR* path);

// The owner text of the calling process: its id, ':' and its creation time as 16 hexadecimal
// digits, into a buffer of kProcessOwnerChars.
inline constexpr int kProcessOwnerChars = 32;
void ProcessOwnerText(WCHAR* owner);
// TRUE while the process an owner text names runs: the id is a running process with that
// creation time. FALSE for a text of any other form.
BOOL IsProcessOwnerAlive(LPCWSTR owner);
// Writes this process's owner text as value ProcessOwner of an open per-process key.
BOOL StampProcessOwner(HKEY key);

// Printer data that a devmode conversion sets for its time: AlwaysExport, ExportTicketLocation and
// ExportTicketOwner, the owner text of the converting process; and AlwaysExportFound (REG_DWORD 1),
// written before the owner when the conversion found an AlwaysExport in place that no conversion
// owns (an administrator's): the conversion then writes no AlwaysExport of its own, and the one it
// found goes with none of its marks. Every change of them takes the printer's export-marks lock
// (ExportMarksLock), so that no conversion sees or leaves them half written. With `printer` (named
// `printerName`) opened with full access, RemoveStaleExportMarks deletes the marks when
// ExportTicketOwner names a process that no longer runs (AlwaysExport unless AlwaysExportFound
// stands beside it), and ExportTicketLocation and AlwaysExportFound when they stand without an
// owner (an administrator's setting is AlwaysExport alone, never a location); TRUE when it deleted
// anything.
inline constexpr WCHAR kAlwaysExportFound[] = u"AlwaysExportFound";
BOOL RemoveStaleExportMarks(HANDLE printer, LPCWSTR printerName);

// Whether an export may follow the printer's data: under the printer's export-marks lock the stale
// marks go first (as far as the handle's access lets them); then FALSE while an ExportTicketOwner
// names a process that no longer runs, or an ExportTicketLocation stands without an owner, so that
// settings go to no location that no running conversion owns. Without the lock it decides by what
// it reads.
BOOL ExportMarksAreSound(HANDLE printer, LPCWSTR printerName);
// ExportTicketOwner names this process (which owns the marks of a conversion of its own).
BOOL ExportMarksOfThisProcess(HANDLE printer);

// The export-marks lock of one printer: conversions and sheets of every process take turns. A
// lock that another holds is waited for (at most kWaitMs), with a debugger message that says so.
inline constexpr WCHAR kExportMarksWaiting[] = u"Waiting for the printer's export marks\n";
class ExportMarksLock : public PrinterLock {
 public:
  static constexpr DWORD kWaitMs = 10000;
  explicit ExportMarksLock(LPCWSTR printer)
      : PrinterLock(u"QXExportMarksLock_", printer, kWaitMs, kExportMarksWaiting) {}
};

// Whether printer data ExportTicketOwner exists; its text into `owner` (kProcessOwnerChars), empty
// when it is of another type or longer.
BOOL ReadExportTicketOwner(HANDLE printer, WCHAR* owner);
// Whether the printer's data holds a value `name` (of any type and size).
BOOL PrinterDataExists(HANDLE printer, LPCWSTR name);
// The same as RemoveStaleExportMarks, for a caller that holds the printer's ExportMarksLock.
BOOL RemoveStaleExportMarksLocked(HANDLE printer);

// TRUE when HKCU Software\Corvane\QXProcID<process id> holds ProcessingCalvet = "TRUE" (exactly):
// a print-ticket conversion runs in this process.
BOOL IsProcessingCalvet();
// The same for ProcessingConvertDevmode: a devmode conversion runs in this process.
BOOL IsProcessingConvertDevmode();
