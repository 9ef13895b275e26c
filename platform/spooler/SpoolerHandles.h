// Printer handles: what OpenPrinterW hands out and every spooler function checks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "JobPath.h"
#include "SpoolerStore.h"

namespace platform::spooler {

struct PrinterHandle {
  bool server = false;           // a handle of the local server (null name): forms only
  std::u16string printerName;    // the printer's stored name
  ACCESS_MASK access = 0;        // PRINTER_ACCESS_USE and/or PRINTER_ACCESS_ADMINISTER
  std::vector<BYTE> devmode;     // the handle's devmode from PRINTER_DEFAULTS (may be empty)
  std::unique_ptr<JobPath> job;  // the document being written through this handle
  std::u16string xcvMonitor;     // a handle of a monitor's Xcv interface (",XcvMonitor <name>")
  bool remote = false;           // a shared printer of another computer (\\host\share)
  PrinterRecord remoteRecord;    // what that computer reports of it
  // A shared printer of this machine opened as a connection (\\<this machine>\<printer or share>):
  // `printerName` is the printer's own name; the handle reports this name and the server.
  std::u16string connectionName;
};

// A printer of this machine as a connection's handle reports it: named as the connection
// (\\server\printer), with its server, and network rather than local in its attributes.
PrinterRecord ConnectionView(PrinterRecord printer, const std::u16string& connectionName);

// The default printer (DefaultPrinter.cpp): whether it is this one, and making it so (win.ini's
// Device and the broadcast). PRINTER_ATTRIBUTE_DEFAULT is reported for it and, set through
// SetPrinterW, makes a printer the default.
bool IsDefaultPrinter(std::u16string_view name);
bool MakeDefaultPrinter(std::u16string_view name);
// Clears win.ini's Device entry when it names this printer, and tells every window (a deleted printer).
void ForgetDefaultPrinter(std::u16string_view name);

// Handles of the names OpenPrinterW does not find among the local printers: a monitor's Xcv
// interface, a shared printer of this machine under \\<this machine>\<name> (a connection's handle)
// or a shared printer of another computer (RemotePrinters.cpp). False (with the last error set) for
// a name of that form that cannot be opened; not `handled` for any other name.
bool OpenSpecialPrinter(std::u16string_view name, ACCESS_MASK access, PrinterHandle* handle, bool* handled);

// The handle object, or null (with ERROR_INVALID_HANDLE set) for a handle that is not open.
PrinterHandle* FindHandle(HANDLE h);
HANDLE AddHandle(std::unique_ptr<PrinterHandle> handle);
bool RemoveHandle(HANDLE h);

// True when the calling user may administer the printer: a machine administrator, or a user the
// printer names as one of its administrators.
bool MayAdminister(const PrinterRecord& printer);
bool IsMachineAdministrator();
std::u16string CurrentUserName();

// The default devmode a printer's handles and level 2 report: the user's (perUser), else the
// printer's stored one, else the core driver's default.
std::vector<BYTE> PrinterDefaultDevmode(const PrinterRecord& printer, bool perUser);

// The data types of a print processor; false when it is unknown (Ports.cpp).
bool PrintProcessorDatatypes(std::u16string_view processor, std::vector<std::u16string>* types);

// The devmode a handle starts from without asking the driver: the handle's own, else the user's,
// else the printer's stored one (empty when there is none).
std::vector<BYTE> StoredDevmodeFor(HANDLE h);

// Jobs of a printer (Jobs.cpp).
DWORD JobCount(const std::u16string& printerName);
void DeleteJobsOf(const std::u16string& printerName);
// True when the job was deleted while it printed (its port stages stop sending it).
bool JobDeleting(DWORD jobId);
// Gives up the document of a handle that ends without EndDocPrinter: the job ends deleted.
void AbandonJob(JobPath& path);

// What the core printer driver host does for the spooler. It sets these when it starts; without
// them printers have no driver default devmode and installation sends no event.
struct DriverHostHooks {
  std::vector<BYTE> (*defaultDevmode)(const std::u16string& printerName) = nullptr;
  void (*printerInstalled)(HANDLE printer, const std::u16string& printerName) = nullptr;
  // PRINTER_EVENT_DELETE to the printer's driver, before the printer goes.
  void (*printerDeleting)(HANDLE printer) = nullptr;
  // DRIVER_EVENT_INITIALIZE (a driver added) or DRIVER_EVENT_DELETE (before it goes), level 3.
  void (*driverEvent)(DWORD event, const std::u16string& driverName) = nullptr;
  // UpgradePrinter (level 2) of a printer whose driver was replaced.
  void (*driverReplaced)(const std::u16string& printerName, const std::u16string& driverName,
                         const std::u16string& oldDirectory) = nullptr;
  // PRINTER_EVENT_ADD_CONNECTION or PRINTER_EVENT_DELETE_CONNECTION of a user's connection, by its
  // name (\\server\printer).
  void (*connectionEvent)(int event, const std::u16string& connectionName) = nullptr;
};
void SetDriverHostHooks(const DriverHostHooks& hooks);
std::vector<BYTE> DefaultDevmodeOfDriver(const std::u16string& printerName);
void PrinterInstalled(HANDLE printer, const std::u16string& printerName);
void PrinterDeleting(HANDLE printer);
void DriverEventFor(DWORD event, const std::u16string& driverName);
void DriverReplaced(const std::u16string& printerName, const std::u16string& driverName,
                    const std::u16string& oldDirectory);
void ConnectionEvent(int event, const std::u16string& connectionName);
// The user's printer connections that still reach a printer, as their handles report them
// (PRINTER_ENUM_CONNECTIONS; RemotePrinters.cpp); with `devmodes` each carries the default devmode
// that level 2 reports.
std::vector<PrinterRecord> ConnectionPrinters(bool devmodes);
// Printer data "DsSpooler"\"driverName": the driver the printer was last given.
void RecordPrinterDriverName(const std::u16string& printerName, const std::u16string& driverName);

}  // namespace platform::spooler
