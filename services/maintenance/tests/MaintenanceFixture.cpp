// The maintenance tests' printers, host records, dialog driving and reading of the device's jobs.
#include "MaintenanceFixture.h"

#include <algorithm>

#include "PclJobReader.h"
#include "MaintenancePrinter.h"
#include "PrinterFixture.h"
#include "platform/CommonControls.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/WindowTesting.h"

namespace maintfixture {

// Suite-wide state, created in SetUpTestSuite and deleted in TearDownTestSuite; every test of the
// suite shares the same printers, simulated device and list of pictured dialogs.
platform::testing::TempMachine* MaintenanceTest::machine_ = nullptr;
qxsim::SimPrinter* MaintenanceTest::device_ = nullptr;
Host* MaintenanceTest::device = nullptr;
Host* MaintenanceTest::lpt = nullptr;
std::vector<int>* MaintenanceTest::pictured_ = nullptr;

namespace {

// Returns the host even when OpenPrinterW fails, leaving tree, driverUI and module unset;
// SetUpTestSuite's assertions catch that case, and DropHost copes with it.
Host* MakeHost(const char16_t* name) {
  auto* host = new Host;
  host->printer = name;
  if (!OpenPrinterW(const_cast<LPWSTR>(name), &host->handle, nullptr)) return host;
  host->tree = std::make_unique<platform::testing::CoreDriverTree>(host->handle, OEMCUIP_DOCPROP);
  host->sheet.cbSize = sizeof host->sheet;
  // The sheet borrows the tree's UI object and the host's own printer string, so the tree and host
  // must outlive every services object built on this sheet.
  host->sheet.poemuiobj = host->tree->Param()->poemuiobj;
  host->sheet.hPrinter = host->handle;
  host->sheet.pPrinterName = host->printer.data();
  if (host->tree->DriverServices()) {
    // On failure driverUI stays null, which SetUpTestSuite rejects.
    host->tree->DriverServices()->QueryInterface(IID_IPrintOemDriverUI, reinterpret_cast<void**>(&host->driverUI));
  }
  host->module = new CServicesModule(name, "devtools");
  return host;
}

// Releases in reverse of MakeHost: the interface and module first, then the tree, which was built
// on the handle, before the handle is closed.
void DropHost(Host* host) {
  if (!host) return;
  if (host->driverUI) host->driverUI->Release();
  delete host->module;
  host->tree.reset();
  if (host->handle) ClosePrinter(host->handle);
  delete host;
}

std::string DeviceIdWithPens(const std::vector<unsigned>& kinds) {
  qxtest::DeviceIdFields id;
  id.vstatus = qxtest::HexStatus("008001", 0, kinds);
  return qxtest::DeviceId(id);
}

}  // namespace

// The LPT1 printer is installed before the device printer; the device's status starts with pen
// kinds {2, 3}. A failed ASSERT returns early, leaving later pointers null, which
// TearDownTestSuite and DropHost accept.
void MaintenanceTest::SetUpTestSuite() {
  machine_ = new platform::testing::TempMachine;
  pictured_ = new std::vector<int>;
  std::string why;
  ASSERT_TRUE(qxtest::InstallPrinter(kLptPrinter, qxtest::PrinterModel::InkJet, &why, u"LPT1:", true)) << why;
  device_ = new qxsim::SimPrinter;
  ASSERT_TRUE(qxtest::InstallMaintenancePrinter(kDevicePrinter, device_, DeviceIdWithPens({2, 3}), &why)) << why;
  device = MakeHost(kDevicePrinter);
  lpt = MakeHost(kLptPrinter);
  ASSERT_TRUE(device->tree && device->tree->Ok() && device->driverUI);
  ASSERT_TRUE(lpt->tree && lpt->tree->Ok() && lpt->driverUI);
}

void MaintenanceTest::TearDownTestSuite() {
  DropHost(device);
  DropHost(lpt);
  device = lpt = nullptr;
  delete device_;
  delete machine_;
  delete pictured_;
}

// The hook is cleared first so no leftover lambda drives dialogs; each object leaves the chain
// before it is deleted.
void MaintenanceTest::TearDown() {
  platform::testing::SetModalHook(nullptr);
  for (CServicesBase* object : objects_) {
    SrvChain::Remove(object);
    delete object;
  }
  objects_.clear();
}

std::vector<int> MaintenanceTest::Drive(CServicesBase* object, const std::vector<Step>& steps,
                                        const std::function<void()>& procedure) {
  std::vector<int> seen;
  size_t next = 0;
  // The lambda holds seen and next by reference, so it is valid only while Drive runs; hence the
  // hook is cleared right after procedure.
  platform::testing::SetModalHook([&](HWND dialog) {
    // The check dialog of the leaf's alignment keeps the pattern dialog's id: know it by its labels.
    int id = GetDlgItem(dialog, 223) ? 229 : static_cast<int>(object->m_nDialogId);
    // A mirrored (right-to-left) dialog is recorded as 10000 + id, e.g. 229 becomes 10229, but it
    // is still matched against the steps by its plain id.
    bool twin = (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    seen.push_back(twin ? 10000 + id : id);
    int key = twin ? 10000 + id : id;
    // pictured_ lives for the whole suite, so each dialog key is written to PNG at most once
    // across all tests.
    if (std::find(pictured_->begin(), pictured_->end(), key) == pictured_->end()) {
      pictured_->push_back(key);
      platform::testing::SnapshotWindow(dialog, platform::testing::PictureFolder() + "/maint-" +
                                                    (twin ? "twin-" : "") + std::to_string(id) + ".png");
    }
    if (next >= steps.size() || steps[next].dialog != id) {
      ADD_FAILURE() << "unexpected dialog " << id;
      // Cancelling the unexpected dialog lets the modal loop end, so procedure does not hang.
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    for (const Act& act : steps[next].acts) {
      HWND control = GetDlgItem(dialog, act.id);
      if (act.kind == Act::Press) {
        // For Press, delta carries the notification code, which goes in the high word of wParam.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(act.id, act.delta), reinterpret_cast<LPARAM>(control));
      } else if (act.kind == Act::Checked) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, act.id), UINT(BST_CHECKED)) << "dialog " << id << ", control " << act.id;
      } else if (act.kind == Act::Read) {
        WCHAR text[512] = {};
        GetWindowTextW(act.id ? control : dialog, text, 512);
        EXPECT_EQ(std::u16string(text), act.text) << "dialog " << id << ", control " << act.id;
      } else {
        NMUPDOWN change{};
        change.hdr.hwndFrom = control;
        change.hdr.idFrom = static_cast<UINT_PTR>(act.id);
        change.hdr.code = UDN_DELTAPOS;
        change.iDelta = act.delta;
        SendMessageW(dialog, WM_NOTIFY, static_cast<WPARAM>(act.id), reinterpret_cast<LPARAM>(&change));
        // The WM_HSCROLL after UDN_DELTAPOS makes the dialog take the spinner's new position.
        SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), reinterpret_cast<LPARAM>(control));
      }
    }
    ++next;
  });
  procedure();
  platform::testing::SetModalHook(nullptr);
  EXPECT_EQ(next, steps.size()) << "dialogs left undriven";
  return seen;
}

size_t MaintenanceTest::DeviceJobCount() { return device_->Jobs().size(); }

bool MaintenanceTest::WaitDeviceJobs(size_t count) { return device_->WaitJobs(count, 10000); }

// Jobs before `first` are skipped; a PML object under 1.4.1.5.9. shows as "job" plus its value, so
// two jobs, one with that set and a reset and one with no items, read "job12 E | empty".
std::string MaintenanceTest::DeviceJobs(size_t first) {
  std::vector<std::string> jobs = device_->Jobs();
  std::string text;
  for (size_t j = first; j < jobs.size(); ++j) {
    if (!text.empty()) text += " | ";
    std::string job;
    for (const qxsim::PclItem& item : qxsim::ReadPclJob(jobs[j])) {
      if (!job.empty()) job += " ";
      switch (item.kind) {
        case qxsim::PclItemKind::PmlSet:
          if (item.object.rfind("1.4.1.5.9.", 0) == 0) {
            job += "job" + std::to_string(item.value);
          } else {
            job += item.object + "=" + std::to_string(item.value);
          }
          break;
        case qxsim::PclItemKind::Malformed: job += "malformed"; break;
        case qxsim::PclItemKind::Reset: job += "E"; break;
        case qxsim::PclItemKind::UniversalExit: job += "UEL"; break;
        case qxsim::PclItemKind::Other: job += "bytes"; break;
      }
    }
    text += job.empty() ? "empty" : job;
  }
  return text;
}

DWORD MaintenanceTest::LastLptJob(std::u16string* document) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(kLptPrinter), &h, nullptr)) return 0;
  DWORD needed = 0, count = 0;
  // The first call only learns the buffer size; the extra byte keeps the buffer non-empty when
  // nothing is queued. Up to 1000 jobs are listed, and the last entry is taken as the newest; 0
  // means no printer or no job.
  EnumJobsW(h, 0, 1000, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed + 1);
  DWORD id = 0;
  if (EnumJobsW(h, 0, 1000, 1, buffer.data(), needed, &needed, &count) && count) {
    auto* jobs = reinterpret_cast<JOB_INFO_1W*>(buffer.data());
    id = jobs[count - 1].JobId;
    if (document) *document = jobs[count - 1].pDocument ? jobs[count - 1].pDocument : u"";
  }
  ClosePrinter(h);
  return id;
}

void MaintenanceTest::SelectOption(const char* feature, const char* option, bool onLpt) {
  // A failed ASSERT here ends only this function, not the calling test.
  ASSERT_TRUE((onLpt ? lpt : device)->tree->Select(feature, option)) << feature << " " << option;
}

void MaintenanceTest::SetPens(const std::vector<unsigned>& kinds) { device_->SetDeviceId(DeviceIdWithPens(kinds)); }

}  // namespace maintfixture
