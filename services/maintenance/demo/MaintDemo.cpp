// maintdemo: the clean and alignment wizards of the Services page in printing preferences, run as a
// person does on the current machine's maintenance printer on the simulated printer; every dialog is
// written to PNG in C:\Services\Maintenance, and what the printer received is listed.
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "MaintenancePrinter.h"
#include "PclJobReader.h"
#include "PrinterFixture.h"
#include "ServicesIds.h"
#include "SheetDriving.h"
#include "SimPrinter.h"
#include "platform/Machine.h"
#include "platform/Platform.h"
#include "platform/Text.h"
#include "platform/testing/WindowTesting.h"

namespace {

const char16_t kPrinter[] = u"QX Maintenance Demo";

// A maintenance dialog known by a control only it has.
int DialogOf(HWND dialog) {
  // Each pair is a control id and the dialog id returned when a dialog has that control; pairs are
  // tried in order, the first one found wins, and 0 means no pair matched.
  static const int kSignatures[][2] = {{342, 222}, {344, 220}, {348, 221}, {354, 219}, {217, 227}, {307, 228},
                                       {223, 229}, {397, 456}, {214, 230}, {237, 236}, {356, 289}, {379, 440},
                                       {409, 459}, {402, 476}};
  for (const auto& s : kSignatures) {
    if (GetDlgItem(dialog, s[0])) return s[1];
  }
  return 0;
}

std::string Text(HWND window) {
  WCHAR text[256] = {};
  // Titles longer than 255 characters are cut to fit the buffer.
  GetWindowTextW(window, text, 256);
  return platform::Utf16ToUtf8(text);
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "maintdemo: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main() {
  auto machine = platform::CurrentMachine();
  // Without a current machine the demo ends with status 1 before any printer is touched.
  if (!machine) return Fail("no machine (QX_MACHINE_ROOT)");
  std::filesystem::path folder = machine->DriveRoot('C') / "Services" / "Maintenance";
  std::filesystem::create_directories(folder);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE old = nullptr;
  // A printer of this name that is already present is deleted, so the install below starts without
  // it; if it cannot be opened, this step is skipped.
  if (OpenPrinterW(const_cast<LPWSTR>(kPrinter), &old, &all)) {
    DeletePrinter(old);
    ClosePrinter(old);
  }
  qxsim::SimPrinter device;
  qxtest::DeviceIdFields id;
  id.vstatus = qxtest::HexStatus("008001", 0, {1, 2});
  std::string why;
  if (!qxtest::InstallMaintenancePrinter(kPrinter, &device, qxtest::DeviceId(id), &why)) return Fail(why);
  std::printf("installed %s on the simulated printer through portwatch, devtools.dll and svcjobs.dll among its files\n",
              platform::Utf16ToUtf8(kPrinter).c_str());
  HANDLE printer = nullptr;
  // Opened with default access, only for the DocumentPropertiesW calls below.
  if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, nullptr)) return Fail("OpenPrinterW");

  // What the person presses in each dialog, wizard by wizard.
  struct Wizard {
    const char* name;
    int button;
    // A queue of pairs: a dialog id and the buttons pressed in that dialog, in order; each dialog
    // that appears consumes the front entry.
    std::deque<std::pair<int, std::vector<int>>> presses;
  };
  std::vector<Wizard> wizards = {
      {"clean", IDC_CLEAN, {{222, {216}}, {220, {216}}, {221, {225}}}},
      // Patterns A6, B4, C8 and D6 are the straightest on the printed page.
      {"align", IDC_CALIBRATE, {{227, {226}}, {228, {249, 262, 269, 282, 200}}, {229, {225}}}},
  };
  Wizard* current = nullptr;
  int pictures = 0;
  bool sheetSeen = false, ok = true;
  // Runs for each modal window: the first is the property sheet itself, and every later one is a
  // dialog of the wizard currently pressed.
  platform::testing::SetModalHook([&](HWND window) {
    if (!sheetSeen) {
      sheetSeen = true;
      HWND page = qxtest::ShowPage(window, u"Services");
      if (!page) {
        ok = false;
        std::printf("no Services page\n");
      } else {
        platform::testing::SnapshotWindow(window, (folder / "services-page.png").string());
        for (Wizard& w : wizards) {
          // Set before the press so the hook's nested calls name their pictures after this wizard
          // and take their presses from it.
          current = &w;
          std::printf("\n-- the %s wizard: the page's button \"%s\"\n", w.name,
                      Text(GetDlgItem(page, w.button + 0)).c_str());
          qxtest::Press(page, w.button);
          // Press returns after the wizard's dialogs have closed, so entries still queued mean an
          // expected dialog never appeared.
          if (!w.presses.empty()) ok = false;
        }
        current = nullptr;
      }
      // Closing the sheet lets the prompting DocumentPropertiesW call return.
      qxtest::Press(window, IDCANCEL);
      return;
    }
    int dialog = DialogOf(window);
    // For example, the clean wizard's first dialog, signature 222, is saved as clean-1-222.png;
    // the counter runs on across both wizards.
    std::string file = std::string(current ? current->name : "other") + "-" + std::to_string(++pictures) + "-" +
                       std::to_string(dialog) + ".png";
    platform::testing::SnapshotWindow(window, (folder / file).string());
    std::printf("dialog %d \"%s\" (%s)", dialog, Text(window).c_str(), file.c_str());
    // A dialog other than the queue's front, or any dialog shown outside a wizard, is cancelled
    // and fails the run.
    if (!current || current->presses.empty() || current->presses.front().first != dialog) {
      std::printf(": not expected, cancelled\n");
      ok = false;
      qxtest::Press(window, IDCANCEL);
      return;
    }
    // Copied before pop_front, which destroys the entry.
    std::vector<int> presses = current->presses.front().second;
    current->presses.pop_front();
    std::printf(": pressed");
    for (int button : presses) {
      std::printf(" \"%s\"", Text(GetDlgItem(window, button)).c_str());
      qxtest::Press(window, button);
    }
    std::printf("\n");
  });
  LONG size = DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinter), nullptr, nullptr, 0);
  // A size of zero or less still gives one-byte buffers.
  std::vector<BYTE> in(static_cast<size_t>(size > 0 ? size : 1)), out(in.size());
  DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinter), reinterpret_cast<DEVMODEW*>(in.data()), nullptr,
                      DM_OUT_BUFFER);
  // DM_IN_PROMPT shows the property sheet, which starts the hook; in holds the settings read by
  // the call above.
  DocumentPropertiesW(nullptr, printer, const_cast<LPWSTR>(kPrinter), reinterpret_cast<DEVMODEW*>(out.data()),
                      reinterpret_cast<DEVMODEW*>(in.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
  // Cleared so later modal windows are not scripted.
  platform::testing::SetModalHook(nullptr);
  ClosePrinter(printer);

  // Waits for ten jobs within a bound of 5000; the result is ignored, so the listing shows
  // whatever arrived.
  device.WaitJobs(10, 5000);
  std::printf("\n-- the jobs the simulated printer received\n");
  int n = 0;
  for (const std::string& job : device.Jobs()) {
    std::printf("job %d (%zu bytes):", ++n, job.size());
    // Set requests show their object and value, malformed frames their object text, and anything
    // else only its byte count.
    for (const qxsim::PclItem& item : qxsim::ReadPclJob(job)) {
      if (item.kind == qxsim::PclItemKind::PmlSet) {
        std::printf(" %s := %lld", item.object.c_str(), static_cast<long long>(item.value));
      } else if (item.kind == qxsim::PclItemKind::Malformed) {
        std::printf(" malformed (%s)", item.object.c_str());
      } else {
        std::printf(" %zu other bytes", item.bytes.size());
      }
    }
    std::printf("\n");
  }
  std::printf("\n-- the device objects: last value (how many set requests)\n");
  for (const auto& [object, state] : device.PmlObjects()) {
    std::printf("%-16s %lld (%d)\n", object.c_str(), static_cast<long long>(state.value), state.count);
  }
  std::printf("pictures in C:\\Services\\Maintenance\n");
  // Status 1 if the Services page was missing, any dialog was unexpected, or any expected dialog
  // never appeared.
  return ok ? 0 : 1;
}
