// qxticketmgr: a ticket manager on the current machine. It loads drvpanel.dll from the printer's
// driver directory and calls its conversion exports by ordinal, passing the driver's cfgbroker.DLL
// as the configuration library (the ticket manager's own module in this role).
//   qxticketmgr ticket <printer> <ticket file> [type]  ConvertTicket; prints the DEVMODE fields
//                                                      that differ from the printer's current ones
//   qxticketmgr devmode <printer> <ticket file>        ConvertDevmode with the printer's current
//                                                      DEVMODE; prints the ticket written
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TicketManager.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace {

int TicketUsage() {
  std::fprintf(stderr, "usage: qxticketmgr ticket <printer> <ticket file> [type] | devmode <printer> <ticket file>\n");
  return 2;
}

struct PublicField {
  const char* name;
  size_t offset;
  size_t size;
};

// The public fields a ticket's settings reach.
constexpr PublicField kTicketPublicFields[] = {
    {"dmOrientation", offsetof(DEVMODEW, dmOrientation), 2}, {"dmPaperSize", offsetof(DEVMODEW, dmPaperSize), 2},
    {"dmScale", offsetof(DEVMODEW, dmScale), 2},             {"dmCopies", offsetof(DEVMODEW, dmCopies), 2},
    {"dmDefaultSource", offsetof(DEVMODEW, dmDefaultSource), 2},
    {"dmPrintQuality", offsetof(DEVMODEW, dmPrintQuality), 2}, {"dmColor", offsetof(DEVMODEW, dmColor), 2},
    {"dmDuplex", offsetof(DEVMODEW, dmDuplex), 2},           {"dmYResolution", offsetof(DEVMODEW, dmYResolution), 2},
    {"dmCollate", offsetof(DEVMODEW, dmCollate), 2},         {"dmMediaType", offsetof(DEVMODEW, dmMediaType), 4},
};

long FieldValue(const std::vector<BYTE>& devmode, const PublicField& field) {
  if (field.size == 2) {
    short value = 0;
    std::memcpy(&value, devmode.data() + field.offset, 2);
    return value;
  }
  DWORD value = 0;
  std::memcpy(&value, devmode.data() + field.offset, 4);
  return static_cast<long>(value);
}

void PrintChangedFields(const std::vector<BYTE>& before, const std::vector<BYTE>& after) {
  int changed = 0;
  for (const PublicField& field : kTicketPublicFields) {
    const long was = FieldValue(before, field), now = FieldValue(after, field);
    if (was == now) continue;
    std::printf("  %-16s %ld -> %ld\n", field.name, was, now);
    ++changed;
  }
  // The driver's part: the byte ranges that changed.
  std::string ranges;
  for (size_t at = sizeof(DEVMODEW); at < after.size();) {
    if (before[at] == after[at]) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < after.size() && before[end] != after[end]) ++end;
    ranges += (ranges.empty() ? "" : ", ") + std::to_string(at) + (end - at > 1 ? "-" + std::to_string(end - 1) : "");
    at = end;
    ++changed;
  }
  if (!ranges.empty()) std::printf("  driver part: bytes %s\n", ranges.c_str());
  if (!changed) std::printf("  (no field changed)\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return TicketUsage();
  const std::string mode = argv[1];
  const std::u16string printer = platform::Utf8ToUtf16(argv[2]), ticket = platform::Utf8ToUtf16(argv[3]);
  const DWORD type = argc > 4 ? static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10)) : 0;
  const std::u16string library = qxtest::PrinterDriverFile(printer, u"cfgbroker.DLL");
  std::vector<BYTE> before = qxtest::CurrentDevmode(printer);
  if (before.empty()) {
    std::fprintf(stderr, "qxticketmgr: no DEVMODE for %s\n", argv[2]);
    return 1;
  }
  std::vector<BYTE> devmode = before;
  const bool toDevmode = mode == "ticket";
  if (!toDevmode && mode != "devmode") return TicketUsage();
  BOOL result = FALSE;
  std::string why;
  if (!qxtest::CallTicketExport(toDevmode ? qxtest::kConvertTicketOrdinal : qxtest::kConvertDevmodeOrdinal, printer,
                                ticket, reinterpret_cast<DEVMODEW*>(devmode.data()), library, type, &result, &why)) {
    std::fprintf(stderr, "qxticketmgr: %s\n", why.c_str());
    return 1;
  }
  std::printf("%s answered %d\n", toDevmode ? "ConvertTicket" : "ConvertDevmode", result ? 1 : 0);
  if (toDevmode) {
    std::printf("DEVMODE fields the ticket changed:\n");
    PrintChangedFields(before, devmode);
    return result ? 0 : 1;
  }
  HANDLE file = CreateFileW(ticket.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("no ticket at %s\n", argv[3]);
    return 1;
  }
  std::string text(GetFileSize(file, nullptr), '\0');
  DWORD read = 0;
  if (!ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) read = 0;
  CloseHandle(file);
  std::printf("the ticket at %s:\n%s", argv[3], text.substr(0, read).c_str());
  return result ? 0 : 1;
}
