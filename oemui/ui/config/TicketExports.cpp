// drvpanel's exports for an outside ticket manager: ConvertTicket (ordinal 1) turns a ticket into
// the printer's DEVMODE, ConvertDevmode (ordinal 2) a DEVMODE into a ticket at the given location.
// Each answers nonzero only when its work got through: the DEVMODE was delivered into the caller's
// buffer, or the sheets opened an export session.
#include "CTicketConverter.h"
#include "platform/Boundary.h"

namespace {

BOOL RunTicketConversion(LPCWSTR printerName, LPCWSTR ticketLocation, DEVMODEW* devmode, LPCWSTR libraryPath,
                         DWORD ticketType, BOOL convertDevmode) {
  return platform::Guarded(FALSE, [&]() -> BOOL {
    CTicketConverter converter(printerName, ticketLocation, libraryPath, ticketType, convertDevmode);
    if (!converter.Ready()) return FALSE;
    if (!converter.MarkProcess()) {
      converter.Cleanup();
      return FALSE;
    }
    if (!convertDevmode) converter.ImportTicket();
    const BOOL built = converter.BuildDevmode(devmode);
    converter.Cleanup();
    return built;
  });
}

}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI ConvertTicket(LPCWSTR printerName, LPCWSTR ticketLocation, DEVMODEW* devmode,
                                                     LPCWSTR libraryPath, DWORD ticketType) {
  return RunTicketConversion(printerName, ticketLocation, devmode, libraryPath, ticketType, FALSE);
}

extern "C" PLATFORM_EXPORT BOOL WINAPI ConvertDevmode(LPCWSTR printerName, LPCWSTR ticketLocation, DEVMODEW* devmode,
                                                      LPCWSTR libraryPath, DWORD ticketType) {
  return RunTicketConversion(printerName, ticketLocation, devmode, libraryPath, ticketType, TRUE);
}
