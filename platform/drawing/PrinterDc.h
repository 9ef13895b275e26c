// Printer device contexts inside the drawing area (PrinterDc.cpp).
#pragma once

#include "platform/Drawing.h"

namespace platform::gdi {

// A context on printer `device` after the driver's CREATEDCPRE, before its CREATEDCPOST; null with
// the last error set.
HDC CreatePrinterDc(LPCWSTR device);
// Ends what the context still holds of its printer (an open job is aborted), sends DELETEDC and
// closes the printer; nothing for a context that is not a printer's. Called before the context
// itself is removed.
void ReleasePrinterDc(HDC hdc);

}  // namespace platform::gdi
