// The spooler's lists as the installer reads them (8-bit names), and level-2 printer changes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Spooler.h"

struct SpoolerPrinter {
  std::string name;
  DWORD attributes = 0;
};

// The local printers (level 2); false when the enumeration fails.
bool EnumLocalPrinters(std::vector<SpoolerPrinter>* printers);
// The port names (level 1 or 2); false when the enumeration fails.
bool EnumPortList(DWORD level, std::vector<std::string>* ports);
// The installed printer drivers (level 3); false when the enumeration fails.
bool EnumDriverNames(std::vector<std::string>* drivers);
// Opens the printer, reads its level-2 record (buffer sized by a first call), lets `change` edit
// it and writes it back; the printer is closed on every path. 0, or the system's error.
DWORD ChangePrinter2(const char* printer, ACCESS_MASK access, const std::function<void(PRINTER_INFO_2W&)>& change);
// Reads a printer's level-2 record into `read` (null name: none); 0 or the system's error.
DWORD ReadPrinter2(const char* printer, ACCESS_MASK access, const std::function<void(const PRINTER_INFO_2W&)>& read);
