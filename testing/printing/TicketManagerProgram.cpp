// qxticketmgr: a ticket manager on the current machine. It loads drvpanel.dll from the printer's
// driver directory and calls its conversion exports by ordinal, passing the driver's cfgbroker.DLL
// as the configuration library (the ticket manager's own module in this role).
//   qxticketmgr ticket <printer> <ticket file> [type]  ConvertTicket; prints the DEVMODE fields
//                                                      that differ from an empty ticket's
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
  size_t bytes = 0;
  for (size_t at = sizeof(DEVMODEW); at < after.size() && at < before.size(); ++at) bytes += before[at] != after[at];
  if (bytes) std::printf("  and %zu bytes of the driver's part\n", bytes);
  if (!changed && !bytes) std::printf("  (nothing changed)\n");
}

// A conversion of `ticket` into `devmode` (the driver's size); false with a message when the
// export could not be called.
bool ConvertInto(const std::u16string& printer, const std::u16string& ticket, const std::u16string& library,
                 DWORD type, std::vector<BYTE>* devmode, BOOL* result) {
  std::string why;
  if (!qxtest::CallTicketExport(qxtest::kConvertTicketOrdinal, printer, ticket,
                                reinterpret_cast<DEVMODEW*>(devmode->data()), library, type, result, &why)) {
    std::fprintf(stderr, "qxticketmgr: %s\n", why.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return TicketUsage();
  const std::string mode = argv[1];
  if (mode != "ticket" && mode != "devmode") return TicketUsage();
  const std::u16string printer = platform::Utf8ToUtf16(argv[2]), ticket = platform::Utf8ToUtf16(argv[3]);
  const DWORD type = argc > 4 ? static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10)) : 0;
  const std::u16string library = qxtest::PrinterDriverFile(printer, u"cfgbroker.DLL");
  std::vector<BYTE> devmode = qxtest::CurrentDevmode(printer);
  if (devmode.empty()) {
    std::fprintf(stderr, "qxticketmgr: no DEVMODE for %s\n", argv[2]);
    return 1;
  }
  BOOL result = FALSE;
  if (mode == "ticket") {
    // What the printer's settings give without a ticket: the conversion of an empty one.
    WCHAR folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::u16string empty = std::u16string(folder) + u"qxticketmgr-empty.cfg";
    HANDLE file = CreateFileW(empty.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    std::vector<BYTE> before = devmode;
    BOOL baseline = FALSE;
    const bool called = ConvertInto(printer, empty, library, 0, &before, &baseline) &&
                        ConvertInto(printer, ticket, library, type, &devmode, &result);
    DeleteFileW(empty.c_str());
    if (!called) return 1;
    std::printf("ConvertTicket answered %d (%d for an empty ticket)\n", result ? 1 : 0, baseline ? 1 : 0);
    std::printf("DEVMODE fields the ticket changed:\n");
    PrintChangedFields(before, devmode);
    return result ? 0 : 1;
  }
  std::string why;
  if (!qxtest::CallTicketExport(qxtest::kConvertDevmodeOrdinal, printer, ticket,
                                reinterpret_cast<DEVMODEW*>(devmode.data()), library, type, &result, &why)) {
    std::fprintf(stderr, "qxticketmgr: %s\n", why.c_str());
    return 1;
  }
  std::printf("ConvertDevmode answered %d\n", result ? 1 : 0);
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
