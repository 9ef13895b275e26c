// Shared printers of other computers and the connections made to them, for the spooler's test hooks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform::spooler {

struct NetConnectionRecord {
  std::u16string remoteName;
  DWORD type = 0;
  DWORD flags = 0;
  HWND owner = nullptr;
  DWORD result = 0;
};

// Makes "\\host\share" a shared printer of another computer with that driver; false for another form.
bool AddRemotePrinter(std::u16string_view uncName, std::u16string_view driverName);
// Every WNetAddConnection3 of this process, in order.
std::vector<NetConnectionRecord> NetConnectionLog();
void ClearNetConnectionLog();

}  // namespace platform::spooler
