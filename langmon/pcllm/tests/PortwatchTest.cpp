// portwatch in the spooler: jobs through the language monitor and the device port monitor to the
// simulated printer, the device status string and port status, the status watch, device-ID
// requests and the bidirectional schema; and the monitor entries driven directly.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PrinterFixture.h"
#include "SimPrinter.h"
#include "platform/Base.h"
#include "platform/Errors.h"
#include "platform/Modules.h"
#include "platform/Registry.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "platform/Threads.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::testing::PortStatusEvent;
using qxsim::PrinterCondition;

// The name under which the tests register portwatch as a language monitor.
const char16_t kMonitor[] = u"QX Language Monitor";
// The monitor's registry key; SetMonitorValue writes here the settings that ReadSettings reads
// through the registry root.
const char16_t kMonitorKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\QX Language Monitor";
const char16_t kPrinter[] = u"QX InkJet";
// The port name carried by every expected PortStatusEvent.
const char16_t kPort[] = u"QXPORT_1";

// A fixed seed gives every run the same bytes, and char() keeps each draw's low 8 bits.
std::string PseudoRandomBytes(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = char(random());
  return bytes;
}

// Creates the key if it is missing. Only the key creation is asserted; the value write is not
// checked.
void SetMonitorValue(const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMonitorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

enum class Transport { Tcp, Usb };

// A machine with portwatch installed as the language monitor of a printer whose port reaches the
// simulated printer; the status watch polls every 2 ms.
class MonitoredPrinter {
 public:
  // `ok` records whether installation succeeded, and each test asserts it first. Events are
  // cleared after installation so that a test sees only the events of its own jobs.
  explicit MonitoredPrinter(Transport transport = Transport::Tcp, DWORD portTimeoutMs = 10000) {
    ok = Install(transport, portTimeoutMs);
    platform::testing::ClearPortStatusEvents();
  }
  // Stopping the simulated printer also ends any port read still waiting on it.
  ~MonitoredPrinter() { printer.Stop(); }

  // Prints `data` as one RAW document in writes of `chunk` bytes; the job id, 0 on failure.
  DWORD Print(const std::string& data, size_t chunk = 4096, const std::function<void(DWORD)>& beforeEnd = {}) {
    // Returns 0 without starting a document when the printer cannot be opened.
    HANDLE h = Open();
    if (!h) return 0;
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Test page"), nullptr, const_cast<LPWSTR>(u"RAW")};
    DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    // The loop stops once a write fails or comes up short, which also sets `id` to 0.
    for (size_t at = 0; id && at < data.size(); at += chunk) {
      DWORD written = 0;
      DWORD size = DWORD(std::min(chunk, data.size() - at));
      if (!WritePrinter(h, const_cast<char*>(data.data() + at), size, &written) || written != size) id = 0;
    }
    // Runs with the document still open, before EndDocPrinter, and receives 0 if a write failed.
    if (beforeEnd) beforeEnd(id);
    if (id && !EndDocPrinter(h)) id = 0;
    ClosePrinter(h);
    return id;
  }

  HANDLE Open() {
    HANDLE h = nullptr;
    return OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr) ? h : nullptr;
  }

  // The printer's stored device status string, or "<missing>".
  std::string StatusString() {
    // 2048 bytes hold the longest stored value in these tests, 1297 ID bytes plus one zero.
    HANDLE h = Open();
    BYTE value[2048];
    DWORD type = 0, size = 0;
    DWORD r = GetPrinterDataW(h, const_cast<LPWSTR>(u"QXSTSSTR"), &type, value, sizeof value, &size);
    ClosePrinter(h);
    if (r != ERROR_SUCCESS) return "<missing>";
    EXPECT_EQ(DWORD(REG_BINARY), type);
    return std::string(reinterpret_cast<char*>(value), size);
  }

  platform::testing::TempMachine machine;
  qxsim::SimPrinter printer;
  bool ok = false;

 private:
  // The monitor module is copied into the system folder, registered, and given a 2 ms poll period.
  // The port is then created: over TCP with separate data and ID listeners, or over USB, where the
  // ID path is the data path plus "\\1284id". Finally the printer is installed with portwatch as
  // its language monitor, and the failure text is reported if installation fails.
  bool Install(Transport transport, DWORD timeoutMs) {
    if (!platform::testing::InstallBuiltModule(u"portwatch.dll", u"C:\\WINDOWS\\system32")) return false;
    MONITOR_INFO_2W monitor{const_cast<LPWSTR>(kMonitor), nullptr, const_cast<LPWSTR>(u"portwatch.dll")};
    if (!AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&monitor))) return false;
    SetMonitorValue(u"StatusPollInterval", 2);
    if (transport == Transport::Tcp) {
      int data = printer.ListenTcp(), id = printer.ListenTcpId();
      if (!data || !id || !platform::testing::AddTcpDevicePort(kPort, data, id, timeoutMs)) return false;
    } else {
      const char16_t* data = u"\\\\?\\usb#vid_1f3a&pid_0517#SIM0001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
      const char16_t* id = u"\\\\?\\usb#vid_1f3a&pid_0517#SIM0001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\1284id";
      if (!printer.ListenUsb(data, id) || !platform::testing::AddUsbDevicePort(kPort, data, id, timeoutMs)) return false;
    }
    std::string why;
    bool installed = qxtest::InstallPrinter(kPrinter, qxtest::PrinterModel::InkJet, &why, kPort, false, kMonitor);
    if (!installed) ADD_FAILURE() << why;
    return installed;
  }
};

// A snapshot of the port status events published so far.
std::vector<PortStatusEvent> Events() { return platform::testing::PortStatusEvents(); }

// Builds an expected event for kPort; the text defaults to empty.
PortStatusEvent Event(DWORD status, DWORD severity, std::u16string text = u"") {
  return PortStatusEvent{kPort, status, std::move(text), severity};
}

// The events as text, so that a difference shows whole.
std::string Describe(const std::vector<PortStatusEvent>& events) {
  // One line per event, so a failed comparison prints both whole lists.
  std::string text;
  for (const auto& e : events) {
    text += platform::Utf16ToUtf8(e.portName) + " status " + std::to_string(e.status) + " severity " +
            std::to_string(e.severity) + " \"" + platform::Utf16ToUtf8(e.text) + "\"\n";
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Job data

class JobPathTest : public ::testing::TestWithParam<Transport> {};

TEST_P(JobPathTest, LargeJobInManyWritesReachesThePrinterUnchanged) {
  MonitoredPrinter m(GetParam());
  ASSERT_TRUE(m.ok);
  // 3 MiB plus 17 bytes in writes of 4099 bytes: 767 full writes cover 3143933 bytes, leaving a
  // final partial write of 1812 bytes.
  std::string data = PseudoRandomBytes(3 * 1024 * 1024 + 17);
  DWORD id = m.Print(data, 4099);
  ASSERT_NE(0u, id);
  ASSERT_TRUE(m.printer.WaitJobs(1));
  ASSERT_EQ(1u, m.printer.Jobs().size());
  EXPECT_TRUE(m.printer.Jobs()[0] == data) << "received " << m.printer.Jobs()[0].size() << " bytes";
  // The spooled copy must match as well as the bytes the printer received.
  EXPECT_EQ(data, platform::testing::ReadSpoolFile(id));
  // The monitor marked the job's last page ejected when the document ended.
  HANDLE h = m.Open();
  BYTE buffer[1024];
  DWORD needed = 0;
  ASSERT_TRUE(GetJobW(h, id, 1, buffer, sizeof buffer, &needed));
  // These are the bits the SetJob call with JOB_CONTROL_LAST_PAGE_EJECTED in LmEndDocPort leaves
  // on the job.
  EXPECT_EQ(DWORD(JOB_STATUS_COMPLETE | JOB_STATUS_PRINTED), reinterpret_cast<JOB_INFO_1W*>(buffer)->Status);
  ClosePrinter(h);
  // A second job goes through the same chain.
  ASSERT_NE(0u, m.Print("second"));
  ASSERT_TRUE(m.printer.WaitJobs(2));
  EXPECT_EQ("second", m.printer.Jobs()[1]);
}

// Names each case Tcp or Usb instead of by its parameter index.
INSTANTIATE_TEST_SUITE_P(Transports, JobPathTest, ::testing::Values(Transport::Tcp, Transport::Usb),
                         [](const auto& info) { return info.param == Transport::Tcp ? "Tcp" : "Usb"; });

TEST(JobDeletionTest, JobDeletedWhilePrintingEndsWithZerosAndTheExitSequence) {
  MonitoredPrinter m;
  ASSERT_TRUE(m.ok);
  // 12 MiB in 1 MiB writes, with the printer paused, so that the job is still being delivered when
  // the deleter thread acts.
  std::string data = PseudoRandomBytes(12 * 1024 * 1024);
  m.printer.Pause(true);
  std::thread deleter;
  DWORD id = m.Print(data, 1 << 20, [&](DWORD job) {
    // While EndDocPrinter delivers the job, the printer holds it back and the job is deleted.
    deleter = std::thread([&m, job] {
      ASSERT_TRUE(m.printer.WaitConnections(1));
      HANDLE h = m.Open();
      EXPECT_TRUE(SetJobW(h, job, 0, nullptr, JOB_CONTROL_DELETE));
      ClosePrinter(h);
      m.printer.Pause(false);
    });
  });
  deleter.join();
  EXPECT_NE(0u, id);
  ASSERT_TRUE(m.printer.WaitJobs(1));
  const std::string got = m.printer.Jobs()[0];
  // Five 4096-byte zero blocks followed by the 9-byte exit sequence, as FlushDeletedJob writes
  // them.
  const std::string flush = std::string(5 * 4096, '\0') + "\x1b%-12345X";
  ASSERT_GE(got.size(), flush.size());
  EXPECT_LT(got.size(), data.size());  // the rest of the job was not sent
  EXPECT_EQ(flush, got.substr(got.size() - flush.size()));
  // Everything before the flush must be an unchanged head of the job's data.
  size_t sent = got.size() - flush.size();
  EXPECT_TRUE(data.compare(0, sent, got, 0, sent) == 0) << "the job's bytes before the flush are not its head";
  HANDLE h = m.Open();
  BYTE buffer[1024];
  DWORD needed = 0;
  // The job is gone from the queue once the deletion completes.
  EXPECT_FALSE(GetJobW(h, id, 1, buffer, sizeof buffer, &needed));  // deleted
  ClosePrinter(h);
}

// ---------------------------------------------------------------------------------------------
// Device ID forms: the stored status string and the published port status

struct DeviceIdCase {
  const char* name;
  std::string id;
  // Whether the simulated printer sends the ID with a leading length prefix.
  bool prefix;
  std::string stored;  // QXSTSSTR
  DWORD status;        // published at the document's start (0: nothing)
  DWORD severity;
  std::u16string text;
};

// Lets gtest print the case's name instead of dumping its fields.
void PrintTo(const DeviceIdCase& c, std::ostream* out) { *out << c.name; }

class DeviceIdFormTest : public ::testing::TestWithParam<DeviceIdCase> {};

TEST_P(DeviceIdFormTest, BecomesTheStatusStringAndThePortStatus) {
  const DeviceIdCase& c = GetParam();
  MonitoredPrinter m;
  ASSERT_TRUE(m.ok);
  m.printer.SetDeviceId(c.id);
  m.printer.SetLengthPrefix(c.prefix);
  ASSERT_NE(0u, m.Print("job"));
  // Stored as the ID and one zero byte: a reader that ends what it read by zeroing its last byte
  // (as the status string's readers do) keeps the whole ID, its last field included.
  std::string stored = m.StatusString();
  // The stored value is the ID followed by one zero byte.
  EXPECT_EQ(c.stored + std::string(1, '\0'), stored);
  if (!stored.empty()) stored.back() = '\0';
  EXPECT_EQ(c.stored, std::string(stored.c_str()));
  std::vector<PortStatusEvent> expected;
  // An event is expected at the start only when the case has a status code or a text; the closing
  // (0, 0) event is always expected.
  if (c.status || !c.text.empty()) expected.push_back(Event(c.status, c.severity, c.text));
  expected.push_back(Event(0, 0));  // the document's end clears the port
  EXPECT_EQ(Describe(expected), Describe(Events()));
}

// The MFG, MDL and CLS fields that every form case starts with.
const std::string kHead = "MFG:Corvane;MDL:QX InkJet 5200 MFP;CLS:PRINTER;";

// Grows a DES field in 10-byte steps until the ID passes 1500 bytes, longer than the monitor
// reads.
std::string LongId() {
  std::string id = kHead + "DES:";
  while (id.size() < 1500) id += "0123456789";
  return id + ";";
}

// VstatusAfterS shows that the later VSTATUS field decides the status, because ParseDeviceId
// returns the last status field. For LongerThanTheBuffer, 1299 bytes read minus the 2-byte prefix
// leave 1297 bytes of text.
INSTANTIATE_TEST_SUITE_P(
    Forms, DeviceIdFormTest,
    ::testing::Values(
        DeviceIdCase{"DollarReady", kHead + "S:$AU0$AU0,ff,DN,IDLE,CUT,K0,C0,SM;", true,
                     kHead + "S:$AU0$AU0,ff,DN,IDLE,CUT,K0,C0,SM;", 0, 0, u""},
        DeviceIdCase{"DollarDoorOpen", kHead + "S:$AU0$AU0,ff,UP,IDLE,CUT,K0,C0,SM;", true,
                     kHead + "S:$AU0$AU0,ff,UP,IDLE,CUT,K0,C0,SM;", PORT_STATUS_DOOR_OPEN, 1, u""},
        DeviceIdCase{"DollarOffline", kHead + "S:$AU0$AU0,ff,DN,OFFF,CUT,K0,C0,SM;", true,
                     kHead + "S:$AU0$AU0,ff,DN,OFFF,CUT,K0,C0,SM;", PORT_STATUS_OFFLINE, 1, u""},
        DeviceIdCase{"DollarJamWithoutPrefix", kHead + "S:$AU0$AU0,ff,DN,PAJM,CUT,K0,C0,SM;", false,
                     kHead + "S:$AU0$AU0,ff,DN,PAJM,CUT,K0,C0,SM;", PORT_STATUS_PAPER_JAM, 1, u""},
        DeviceIdCase{"DollarPaperOut", kHead + "S:$AU0$AU0,ff,DN,OOPA,CUT,K0,C0,SM;", true,
                     kHead + "S:$AU0$AU0,ff,DN,OOPA,CUT,K0,C0,SM;", PORT_STATUS_PAPER_OUT, 1, u""},
        DeviceIdCase{"DollarInkLow", kHead + "S:$AU0$AU0,ff,DN,IDLE,CUT,K1,C0,SM;", true,
                     kHead + "S:$AU0$AU0,ff,DN,IDLE,CUT,K1,C0,SM;", 0, 2, u"Ink is low"},
        DeviceIdCase{"DollarInkOut", kHead + "S:$AU0$AU0,ff,DN,IDLE,CUT,K3,C0,SM;", true,
                     kHead + "S:$AU0$AU0,ff,DN,IDLE,CUT,K3,C0,SM;", 0, 2, u"Ink cartridge empty"},
        DeviceIdCase{"HexVersion1DoorOpen", kHead + "VSTATUS:01908001000000002C1000064C2000064;", true,
                     kHead + "VSTATUS:01908001000000002C1000064C2000064;", PORT_STATUS_DOOR_OPEN, 1, u""},
        DeviceIdCase{"HexVersion2SixPensNoInk",
                     kHead + "VSTATUS:02800000000000006306430643064306436003064;", true,
                     kHead + "VSTATUS:02800000000000006306430643064306436003064;", 0, 2, u"Ink cartridge empty"},
        DeviceIdCase{"HexVersion3Jam", kHead + "VSTATUS:03800000000000000E2C1000064C2000064;", true,
                     kHead + "VSTATUS:03800000000000000E2C1000064C2000064;", PORT_STATUS_PAPER_JAM, 1, u""},
        DeviceIdCase{"HexVersion4PaperOut", kHead + "VSTATUS:04800000000000000000092C1000064C2000064;", true,
                     kHead + "VSTATUS:04800000000000000000092C1000064C2000064;", PORT_STATUS_PAPER_OUT, 1, u""},
        DeviceIdCase{"VstatusAfterS", kHead + "S:$AU0$AU0,ff,DN,IDLE,CUT,K0,C0,SM;VSTATUS:01800000000000032C1000064;",
                     true, kHead + "S:$AU0$AU0,ff,DN,IDLE,CUT,K0,C0,SM;VSTATUS:01800000000000032C1000064;",
                     PORT_STATUS_OFFLINE, 1, u""},
        DeviceIdCase{"NoStatusField", kHead, true, kHead, 0, 0, u""},
        DeviceIdCase{"LastFieldWithoutSemicolon", kHead + "S:$AU0$AU0,ff,DN,OFFF,CUT,K0,C0,SM", true,
                     kHead + "S:$AU0$AU0,ff,DN,OFFF,CUT,K0,C0,SM", PORT_STATUS_OFFLINE, 1, u""},
        // At most 1299 bytes are read; the status string keeps the ID's head (MFG and MDL).
        DeviceIdCase{"LongerThanTheBuffer", LongId(), true, LongId().substr(0, 1297), 0, 0, u""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The status watch

TEST(StatusWatchTest, PublishesEachChangeOnceWhileTheDocumentIsOpenAndStopsWithIt) {
  // The watch is checked over one open document. Each new condition must be published exactly
  // once, and reads must stop once the document ends.
  MonitoredPrinter m;
  ASSERT_TRUE(m.ok);
  // An event under the name a watch once used, already set, cannot stop or hold the watch.
  std::u16string squatName = std::u16string(kPrinter) + kPort;
  // A manual-reset event, created already signalled.
  HANDLE squatter = CreateEventW(nullptr, TRUE, TRUE, squatName.c_str());
  ASSERT_NE(nullptr, squatter);
  m.printer.Pause(true);  // the printer takes the job but holds its end: the document stays open
  DWORD id = 0;
  std::thread job([&] { id = m.Print("page"); });
  ASSERT_TRUE(platform::testing::WaitPortStatusEvents(1));  // the end of the data clears the port
  m.printer.SetCondition(PrinterCondition::PaperJam);
  ASSERT_TRUE(platform::testing::WaitPortStatusEvents(2));
  // Five more device reads without a second event show that an unchanged status is not published
  // again.
  int reads = m.printer.IdRequests();
  ASSERT_TRUE(m.printer.WaitIdRequests(reads + 5));  // the jam stays: no second publication
  m.printer.SetCondition(PrinterCondition::DoorOpen);
  ASSERT_TRUE(platform::testing::WaitPortStatusEvents(3));
  reads = m.printer.IdRequests();
  ASSERT_TRUE(m.printer.WaitIdRequests(reads + 5));
  m.printer.Pause(false);
  job.join();
  EXPECT_NE(0u, id);
  // The clear at the end of the data, then the jam, then the open door. The closing clear has not
  // yet come through here.
  EXPECT_EQ(Describe({Event(0, 0), Event(PORT_STATUS_PAPER_JAM, 1), Event(PORT_STATUS_DOOR_OPEN, 1)}),
            Describe(Events()));
  // The watch ended with the document: the device is read no more.
  reads = m.printer.IdRequests();
  // No device-ID read within 100 ms after the job ends.
  EXPECT_FALSE(m.printer.WaitIdRequests(reads + 1, 100));
  CloseHandle(squatter);
}

TEST(StatusWatchTest, StatusStringIsWrittenOncePerNewDeviceId) {
  MonitoredPrinter m;
  ASSERT_TRUE(m.ok);
  m.printer.SetStatusForm(qxsim::StatusForm::Hex);
  m.printer.Pause(true);
  std::thread job([&] { m.Print("one"); });
  ASSERT_TRUE(platform::testing::WaitPortStatusEvents(1));  // the data is out; the document is still open
  EXPECT_EQ(m.printer.DeviceIdText() + std::string(1, '\0'), m.StatusString());
  // Another copy stays while the device reports the same ID; a new ID replaces it.
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &admin));
  // Overwrites the stored value with "x". Six reads of the same device ID must leave it alone,
  // showing that the monitor writes only when the ID changes.
  EXPECT_EQ(DWORD(ERROR_SUCCESS), SetPrinterDataW(h, const_cast<LPWSTR>(u"QXSTSSTR"), REG_BINARY,
                                                  reinterpret_cast<LPBYTE>(const_cast<char*>("x")), 1));
  EXPECT_TRUE(m.printer.WaitIdRequests(m.printer.IdRequests() + 6));
  EXPECT_EQ("x", m.StatusString());
  // A new condition changes the device ID, so the value is written again.
  m.printer.SetCondition(PrinterCondition::PaperOut);
  EXPECT_TRUE(platform::testing::WaitPortStatusEvents(2));
  EXPECT_EQ(m.printer.DeviceIdText() + std::string(1, '\0'), m.StatusString());
  m.printer.Pause(false);
  job.join();
  ClosePrinter(h);
}

// The driver deletes the status string to get a fresh one: the monitor writes it again at its next
// device ID read, although the device still reports the ID it kept for the port.
TEST(StatusWatchTest, DeletedStatusStringIsWrittenAgain) {
  MonitoredPrinter m;
  ASSERT_TRUE(m.ok);
  m.printer.SetStatusForm(qxsim::StatusForm::Hex);
  m.printer.Pause(true);
  std::thread job([&] { m.Print("one"); });
  ASSERT_TRUE(platform::testing::WaitPortStatusEvents(1));  // the document is still open
  std::string first = m.StatusString();
  EXPECT_EQ(m.printer.DeviceIdText() + std::string(1, '\0'), first);
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, &admin));
  // After the value is deleted, the next read stores the unchanged ID again.
  EXPECT_EQ(DWORD(ERROR_SUCCESS), DeletePrinterDataW(h, const_cast<LPWSTR>(u"QXSTSSTR")));
  EXPECT_TRUE(m.printer.WaitIdRequests(m.printer.IdRequests() + 6));
  EXPECT_EQ(first, m.StatusString());
  m.printer.Pause(false);
  job.join();
  ClosePrinter(h);
}

// A restricted user's job: the monitors run with the spooler's rights, so the status string is
// stored (at the document's start, and by the status watch's own thread when the device changes).
TEST(StatusWatchTest, RestrictedUsersJobStoresAndPublishesTheStatus) {
  MonitoredPrinter m;
  ASSERT_TRUE(m.ok);
  // The job is printed as a non-administrator, "Guest".
  platform::MachineProfile profile = m.machine->Profile();
  profile.isAdministrator = false;
  profile.userName = u"Guest";
  m.machine.SetProfile(profile);
  m.printer.Pause(true);
  DWORD id = 0;
  std::thread job([&] { id = m.Print("page"); });
  ASSERT_TRUE(platform::testing::WaitPortStatusEvents(1));
  EXPECT_EQ(m.printer.DeviceIdText() + std::string(1, '\0'), m.StatusString());
  m.printer.SetCondition(PrinterCondition::DoorOpen);
  ASSERT_TRUE(platform::testing::WaitPortStatusEvents(2));
  EXPECT_EQ(m.printer.DeviceIdText() + std::string(1, '\0'), m.StatusString());
  m.printer.Pause(false);
  job.join();
  EXPECT_NE(0u, id);
  EXPECT_EQ(Describe({Event(0, 0), Event(PORT_STATUS_DOOR_OPEN, 1)}), Describe(Events()));
}

// ---------------------------------------------------------------------------------------------
// A device whose ID channel never ends its answer holds neither a device-ID request nor a job
// longer than the port's time-out.

class EndlessDeviceIdTest : public ::testing::TestWithParam<Transport> {};

TEST_P(EndlessDeviceIdTest, RequestAndJobEndWithinThePortsTimeOut) {
  // A 300 ms port time-out, and an ID channel that never finishes its answer.
  MonitoredPrinter m(GetParam(), 300);
  ASSERT_TRUE(m.ok);
  m.printer.SetIdNeverEnds(true);
  auto work = std::async(std::launch::async, [&] {
    HANDLE h = m.Open();
    BYTE value[64];
    DWORD type = 0, size = 0;
    DWORD read = GetPrinterDataW(h, const_cast<LPWSTR>(u"QXSTATUS"), &type, value, sizeof value, &size);
    ClosePrinter(h);
    return std::make_pair(read, m.Print("page"));
  });
  bool ended = work.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // Stopping the printer releases a stuck read, so `get()` returns and the test fails instead of
  // hanging.
  if (!ended) m.printer.Stop();  // lets a read that would wait for ever go
  auto [read, id] = work.get();
  ASSERT_TRUE(ended) << "the request and the job waited for the device to end its ID";
  // The device-ID request must fail; the job that follows must still print.
  EXPECT_NE(DWORD(ERROR_SUCCESS), read);
  EXPECT_NE(0u, id);
  ASSERT_TRUE(m.printer.WaitJobs(1));
  EXPECT_EQ("page", m.printer.Jobs()[0]);
}

INSTANTIATE_TEST_SUITE_P(Transports, EndlessDeviceIdTest, ::testing::Values(Transport::Tcp, Transport::Usb),
                         [](const auto& info) { return info.param == Transport::Tcp ? "Tcp" : "Usb"; });

// ---------------------------------------------------------------------------------------------
// Device-ID requests through the spooler's printer data

TEST(DeviceIdRequestTest, StatusValuesAreReadFromTheDeviceWhenAsked) {
  MonitoredPrinter m;
  ASSERT_TRUE(m.ok);
  std::string text = m.printer.DeviceIdText();
  HANDLE h = m.Open();
  DWORD type = 0, needed = 0;
  BYTE probe[1];
  // A zero-byte probe gets ERROR_MORE_DATA with the ID's full size.
  EXPECT_EQ(DWORD(ERROR_MORE_DATA), GetPrinterDataW(h, const_cast<LPWSTR>(u"QXSTATUS"), &type, probe, 0, &needed));
  EXPECT_EQ(text.size(), needed);
  std::vector<BYTE> value(needed);
  ASSERT_EQ(DWORD(ERROR_SUCCESS),
            GetPrinterDataW(h, const_cast<LPWSTR>(u"QXSTATUS"), &type, value.data(), needed, &needed));
  EXPECT_EQ(DWORD(REG_BINARY), type);
  // The full read returns the ID with its last byte replaced by a zero.
  EXPECT_EQ(text.substr(0, text.size() - 1) + '\0', std::string(value.begin(), value.end()));
  // A short buffer gets the ID's head.
  BYTE head[16];
  ASSERT_EQ(DWORD(ERROR_SUCCESS), GetPrinterDataW(h, const_cast<LPWSTR>(u"QXSTATUS"), &type, head, 16, &needed));
  EXPECT_EQ(16u, needed);
  // A 16-byte buffer gets the first 15 bytes and a zero.
  EXPECT_EQ(text.substr(0, 15) + '\0', std::string(head, head + 16));
  // Names the monitor does not answer stay unknown.
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND),
            GetPrinterDataW(h, const_cast<LPWSTR>(u"qxstatus"), &type, head, 16, &needed));
  ClosePrinter(h);
}

// ---------------------------------------------------------------------------------------------
// Bidirectional schema

struct BidiResponse {
  // Frees the router's response container when the holder goes out of scope.
  PBIDI_RESPONSE_CONTAINER c = nullptr;
  ~BidiResponse() {
    if (c) RouterFreeBidiResponseContainer(c);
  }
};

// A request container for the schema paths (which must outlive it).
std::vector<BYTE> Requests(const std::vector<std::u16string>& paths) {
  // The size covers the header up to aData plus one BIDI_REQUEST_DATA per path. Each pSchema
  // points into `paths`, not into the returned bytes.
  std::vector<BYTE> bytes(offsetof(BIDI_REQUEST_CONTAINER, aData) + sizeof(BIDI_REQUEST_DATA) * paths.size());
  auto* c = reinterpret_cast<PBIDI_REQUEST_CONTAINER>(bytes.data());
  c->Version = 1;
  c->Count = DWORD(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    c->aData[i].dwReqNumber = DWORD(i);
    c->aData[i].pSchema = const_cast<LPWSTR>(paths[i].c_str());
  }
  return bytes;
}

TEST(BidiSchemaTest, EnumSchemaGetAndGetAllAnswerFromTheDevice) {
  MonitoredPrinter m;
  ASSERT_TRUE(m.ok);
  // Duplex unit (N3 = 8), an input bin (N6 = 1), black and colour pens; with the length prefix.
  m.printer.SetDeviceId(kHead + "VSTATUS:01808001000000002C1000064C2000064;");
  HANDLE h = m.Open();

  BidiResponse schema;
  ASSERT_EQ(DWORD(ERROR_SUCCESS), SendRecvBidiData(h, u"enumschema", nullptr, &schema.c));
  ASSERT_NE(nullptr, schema.c);
  const char16_t* paths[] = {u"/Printer/Installableoption/Duplexunit", u"/Capability/MultiChannel",
                             u"/Communication/Version",                u"/Communication/BidiProtocol",
                             u"/Printer/BlackInk1/Level",              u"/Printer/PenStatus",
                             u"/Printer/Alerts",                       u"/Printer/InputBin"};
  // Eight entries in a fixed order, each a BIDI_TEXT path.
  ASSERT_EQ(8u, schema.c->Count);
  for (DWORD i = 0; i < 8; ++i) {
    EXPECT_EQ(DWORD(BIDI_TEXT), schema.c->aData[i].data.dwBidiType);
    EXPECT_EQ(std::u16string(paths[i]), schema.c->aData[i].data.u.sData);
  }

  // Paths match regardless of case and come back in their own spelling. Alerts and an unknown path
  // fail under Get with E_FAIL and no schema.
  std::vector<std::u16string> getPaths = {u"/printer/penstatus", u"/Printer/Alerts", u"/Communication/Version",
                                          u"/Printer/Installableoption/Duplexunit", u"/PRINTER/INPUTBIN",
                                          u"/Capability/MultiChannel", u"/No/Such/Path"};
  auto get = Requests(getPaths);
  int readsBefore = m.printer.IdRequests();
  BidiResponse values;
  ASSERT_EQ(DWORD(ERROR_SUCCESS),
            SendRecvBidiData(h, u"Get", reinterpret_cast<PBIDI_REQUEST_CONTAINER>(get.data()), &values.c));
  ASSERT_NE(nullptr, values.c);
  ASSERT_EQ(7u, values.c->Count);
  struct Expect {
    DWORD result, type;
    LONG value;
    const char16_t* schema;
  } expect[] = {{0, BIDI_INT, 4, u"/Printer/PenStatus"},
                {DWORD(E_FAIL), BIDI_NULL, 0, nullptr},
                {0, BIDI_INT, 1, u"/Communication/Version"},
                {0, BIDI_INT, 1, u"/Printer/Installableoption/Duplexunit"},
                {0, BIDI_INT, 1, u"/Printer/InputBin"},
                {0, BIDI_BOOL, 0, u"/Capability/MultiChannel"},
                {DWORD(E_FAIL), BIDI_NULL, 0, nullptr}};
  for (DWORD i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const BIDI_RESPONSE_DATA& e = values.c->aData[i];
    EXPECT_EQ(i, e.dwReqNumber);
    EXPECT_EQ(expect[i].result, e.dwResult);
    EXPECT_EQ(expect[i].type, e.data.dwBidiType);
    if (expect[i].type == BIDI_INT) {
      EXPECT_EQ(expect[i].value, e.data.u.iData);
    } else if (expect[i].type == BIDI_BOOL) {
      EXPECT_EQ(FALSE, e.data.u.bData);
    }
    if (expect[i].schema) {
      ASSERT_NE(nullptr, e.pSchema);
      EXPECT_EQ(std::u16string(expect[i].schema), e.pSchema);
    } else {
      EXPECT_EQ(nullptr, e.pSchema);
    }
  }
  // One device read for each device-backed answer; version and multichannel need no read.
  EXPECT_EQ(readsBefore + 3, m.printer.IdRequests());  // pen status, duplex unit, input bin

  std::vector<std::u16string> allPaths = {u"/Printer/Alerts", u"/Printer/InputBin"};
  auto all = Requests(allPaths);
  BidiResponse alerts;
  ASSERT_EQ(DWORD(ERROR_SUCCESS),
            SendRecvBidiData(h, u"GETALL", reinterpret_cast<PBIDI_REQUEST_CONTAINER>(all.data()), &alerts.c));
  ASSERT_NE(nullptr, alerts.c);
  // Alerts under GETALL gives three CoverOpen entries for request 0, and InputBin gives one failed
  // entry for request 1.
  ASSERT_EQ(4u, alerts.c->Count);
  for (DWORD i = 0; i < 3; ++i) {
    EXPECT_EQ(0u, alerts.c->aData[i].dwReqNumber);
    EXPECT_EQ(0u, alerts.c->aData[i].dwResult);
    EXPECT_EQ(DWORD(BIDI_ENUM), alerts.c->aData[i].data.dwBidiType);
    EXPECT_EQ(std::u16string(u"/Printer/Alerts/1/Name"), alerts.c->aData[i].pSchema);
    EXPECT_EQ(std::u16string(u"CoverOpen"), alerts.c->aData[i].data.u.sData);
  }
  EXPECT_EQ(1u, alerts.c->aData[3].dwReqNumber);
  EXPECT_EQ(DWORD(E_FAIL), alerts.c->aData[3].dwResult);

  // A pen failure with two pens, and a device that reports no status.
  m.printer.SetDeviceId(kHead + "S:$HB0$NC0,ff,DN,PENF,CUT,K0,C0,SM;");
  std::vector<std::u16string> penPaths = {u"/Printer/PenStatus"};
  auto pen = Requests(penPaths);
  BidiResponse failed;
  ASSERT_EQ(DWORD(ERROR_SUCCESS),
            SendRecvBidiData(h, u"Get", reinterpret_cast<PBIDI_REQUEST_CONTAINER>(pen.data()), &failed.c));
  // A pen failure with two pens gives pen status 7, matching the decoding tests.
  EXPECT_EQ(7, failed.c->aData[0].data.u.iData);
  m.printer.SetDeviceId(kHead);
  BidiResponse unknown;
  ASSERT_EQ(DWORD(ERROR_SUCCESS),
            SendRecvBidiData(h, u"Get", reinterpret_cast<PBIDI_REQUEST_CONTAINER>(pen.data()), &unknown.c));
  EXPECT_EQ(0u, unknown.c->aData[0].dwResult);
  // With no status field the request still succeeds, and the pen status is -1.
  EXPECT_EQ(-1, unknown.c->aData[0].data.u.iData);

  BidiResponse none;
  // "Set" succeeds with no response container.
  EXPECT_EQ(DWORD(ERROR_SUCCESS), SendRecvBidiData(h, u"Set", nullptr, &none.c));
  EXPECT_EQ(nullptr, none.c);
  ClosePrinter(h);
}

// ---------------------------------------------------------------------------------------------
// The monitor's entries driven directly, on a port monitor that records what it is asked

struct FakePort {
  int opens = 0;
  bool failOpen = false;
  std::string deviceId;
  std::string written;
};
// Global because the port-monitor callbacks receive no context pointer of the test's own.
FakePort* g_fake = nullptr;

BOOL FakeOpenPort(HANDLE, LPWSTR, PHANDLE pHandle) {
  ++g_fake->opens;
  if (g_fake->failOpen) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  *pHandle = g_fake;
  return TRUE;
}
BOOL FakeStartDocPort(HANDLE, LPWSTR, DWORD, DWORD, LPBYTE) { return TRUE; }
BOOL FakeWritePort(HANDLE, LPBYTE data, DWORD size, LPDWORD written) {
  g_fake->written.append(reinterpret_cast<char*>(data), size);
  *written = size;
  return TRUE;
}
BOOL FakeReadPort(HANDLE, LPBYTE, DWORD, LPDWORD read) {
  *read = 0;
  return TRUE;
}
BOOL FakeEndDocPort(HANDLE) { return TRUE; }
BOOL FakeClosePort(HANDLE) { return TRUE; }
// Answers only the parallel device-ID control and copies at most `size` bytes.
BOOL FakeGetPrinterDataFromPort(HANDLE, DWORD control, LPWSTR, LPWSTR, DWORD, LPWSTR out, DWORD size, LPDWORD n) {
  if (control != IOCTL_PAR_QUERY_DEVICE_ID) return FALSE;
  *n = DWORD(std::min<size_t>(size, g_fake->deviceId.size()));
  std::memcpy(out, g_fake->deviceId.data(), *n);
  return TRUE;
}

class MonitorEntryTest : public ::testing::Test {
 protected:
  // The installed printer supplies the machine, the DLL is loaded in-process, and the table is
  // taken from InitializePrintMonitor2 with the monitor key as registry root. hMonitor starts as 1
  // so the test can see it reset to null.
  void SetUp() override {
    ASSERT_TRUE(installed.ok);
    g_fake = &fake;
    portMonitor.cbSize = sizeof(MONITOR2);
    portMonitor.pfnOpenPort = FakeOpenPort;
    portMonitor.pfnStartDocPort = FakeStartDocPort;
    portMonitor.pfnWritePort = FakeWritePort;
    portMonitor.pfnReadPort = FakeReadPort;
    portMonitor.pfnEndDocPort = FakeEndDocPort;
    portMonitor.pfnClosePort = FakeClosePort;
    portMonitor.pfnGetPrinterDataFromPort = FakeGetPrinterDataFromPort;
    module = LoadLibraryW(u"portwatch.dll");
    ASSERT_NE(nullptr, module);
    init = reinterpret_cast<PFN_InitializePrintMonitor2>(GetProcAddress(module, "InitializePrintMonitor2"));
    ASSERT_NE(nullptr, init);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMonitorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    MONITORINIT mi{sizeof(MONITORINIT), nullptr, reinterpret_cast<HKEYMONITOR>(key), nullptr, TRUE, nullptr};
    HANDLE hMonitor = reinterpret_cast<HANDLE>(1);
    lm = init(&mi, &hMonitor);
    ASSERT_NE(nullptr, lm);
    EXPECT_EQ(nullptr, hMonitor);
  }
  void TearDown() override {
    if (key) RegCloseKey(key);
    if (module) FreeLibrary(module);
    g_fake = nullptr;
  }
  // Opens a port through portwatch, over the fake port monitor table; returns null on failure.
  HANDLE OpenPort(const char16_t* name) {
    HANDLE port = nullptr;
    return lm->pfnOpenPortEx(nullptr, nullptr, const_cast<LPWSTR>(name), const_cast<LPWSTR>(kPrinter), &port,
                             &portMonitor)
               ? port
               : nullptr;
  }
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"doc"), nullptr, const_cast<LPWSTR>(u"RAW")};
  BOOL StartDoc(HANDLE port, DWORD level) {
    return lm->pfnStartDocPort(port, const_cast<LPWSTR>(kPrinter), 1, level, reinterpret_cast<LPBYTE>(&doc));
  }

  MonitoredPrinter installed;
  FakePort fake;
  MONITOR2 portMonitor{};
  HMODULE module = nullptr;
  PFN_InitializePrintMonitor2 init = nullptr;
  HKEY key = nullptr;
  LPMONITOR2 lm = nullptr;
};

TEST_F(MonitorEntryTest, InitializeNeedsARegistryRootAndOffersBidiOnThisSystem) {
  MONITORINIT noRoot{sizeof(MONITORINIT), nullptr, nullptr, nullptr, TRUE, nullptr};
  HANDLE h = nullptr;
  // No registry root, and then no init block at all, each give a null table.
  EXPECT_EQ(nullptr, init(&noRoot, &h));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(nullptr, init(nullptr, &h));
  EXPECT_EQ(sizeof(MONITOR2), lm->cbSize);
  EXPECT_NE(nullptr, lm->pfnSendRecvBidiDataFromPort);
  // portwatch exposes only OpenPortEx, never the plain OpenPort or EnumPorts.
  EXPECT_EQ(nullptr, lm->pfnOpenPort);
  EXPECT_EQ(nullptr, lm->pfnEnumPorts);
}

TEST_F(MonitorEntryTest, OnTheOlderSystemTheTableEndsBeforeTheBidiEntry) {
  // Version 5.0 puts GetOsClass in class 4.
  platform::MachineProfile profile = installed.machine->Profile();
  profile.dwMajorVersion = 5;
  profile.dwMinorVersion = 0;
  installed.machine.SetProfile(profile);
  MONITORINIT mi{sizeof(MONITORINIT), nullptr, reinterpret_cast<HKEYMONITOR>(key), nullptr, TRUE, nullptr};
  HANDLE h = nullptr;
  LPMONITOR2 table = init(&mi, &h);
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(MONITOR2_SIZE_WIN2K, table->cbSize);
  EXPECT_EQ(148u, table->cbSize);
  EXPECT_EQ(nullptr, table->pfnSendRecvBidiDataFromPort);
}

TEST_F(MonitorEntryTest, OpenPortExRules) {
  MONITOR2 incomplete = portMonitor;
  // Missing the read entry makes the table unacceptable.
  incomplete.pfnReadPort = nullptr;
  HANDLE port = nullptr;
  EXPECT_FALSE(lm->pfnOpenPortEx(nullptr, nullptr, const_cast<LPWSTR>(u"P1"), const_cast<LPWSTR>(kPrinter), &port,
                                 &incomplete));
  EXPECT_EQ(DWORD(ERROR_INVALID_PRINT_MONITOR), GetLastError());

  // The port monitor's own error comes back, and the failed record is unlinked, so the same name
  // opens next.
  fake.failOpen = true;
  EXPECT_EQ(nullptr, OpenPort(u"usb001"));
  EXPECT_EQ(DWORD(ERROR_NOT_READY), GetLastError());
  fake.failOpen = false;
  HANDLE first = OpenPort(u"usb001");
  ASSERT_NE(nullptr, first);  // the failed open left nothing behind
  // Differs only in case from the open port, so it is refused until that port closes.
  EXPECT_EQ(nullptr, OpenPort(u"USB001"));
  EXPECT_EQ(DWORD(ERROR_BUSY), GetLastError());
  EXPECT_TRUE(lm->pfnClosePort(first));
  HANDLE again = OpenPort(u"USB001");
  ASSERT_NE(nullptr, again);
  EXPECT_TRUE(lm->pfnClosePort(again));
}

TEST_F(MonitorEntryTest, StartDocPortChecksTheHandleBeforeTouchingItAndFreesThePortAfterAFailure) {
  // 512 zero bytes carry no signature. They are refused with ERROR_INVALID_PARAMETER and left
  // unchanged.
  std::vector<BYTE> notAPort(512, 0);
  EXPECT_FALSE(StartDoc(notAPort.data(), 1));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(std::vector<BYTE>(512, 0), notAPort);

  HANDLE port = OpenPort(u"usb001");
  ASSERT_NE(nullptr, port);
  // Level 3 fails after the flag was set, and the flag is cleared again, so the level-1 start
  // below succeeds.
  EXPECT_FALSE(StartDoc(port, 3));
  EXPECT_EQ(DWORD(ERROR_INVALID_LEVEL), GetLastError());
  fake.deviceId = "MFG:Corvane;MDL:QX;S:$AU0$AU0,ff,DN,IDLE,CUT,K0,C0,SM;";
  EXPECT_TRUE(StartDoc(port, 1));
  EXPECT_FALSE(StartDoc(port, 1));
  EXPECT_EQ(DWORD(ERROR_BUSY), GetLastError());
  DWORD written = 0;
  EXPECT_TRUE(lm->pfnWritePort(port, reinterpret_cast<LPBYTE>(const_cast<char*>("abc")), 3, &written));
  EXPECT_EQ(3u, written);
  EXPECT_TRUE(lm->pfnEndDocPort(port));
  EXPECT_EQ("abc", fake.written);
  EXPECT_TRUE(lm->pfnClosePort(port));
}

TEST_F(MonitorEntryTest, DeviceIdRequestSizeProtocol) {
  // A 2-byte length prefix followed by 24 bytes of text, 26 bytes in all.
  fake.deviceId = std::string("\x00\x1a", 2) + "MFG:Corvane;MDL:QX 5200;";
  HANDLE port = OpenPort(u"usb001");
  ASSERT_NE(nullptr, port);
  BYTE out[64];
  DWORD n = 99;
  EXPECT_FALSE(lm->pfnGetPrinterDataFromPort(port, 0, const_cast<LPWSTR>(u"QXSTSSTR"), nullptr, 0,
                                             reinterpret_cast<LPWSTR>(out), 0, &n));
  EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  // Too small a buffer reports the 24 text bytes as the size needed.
  EXPECT_EQ(24u, n);
  n = 99;
  EXPECT_TRUE(lm->pfnGetPrinterDataFromPort(port, 0, const_cast<LPWSTR>(u"QXSTSSTR"), nullptr, 0, nullptr, 0, &n));
  EXPECT_EQ(99u, n);
  EXPECT_TRUE(lm->pfnGetPrinterDataFromPort(port, 0, const_cast<LPWSTR>(u"QXSTATUS"), nullptr, 0,
                                            reinterpret_cast<LPWSTR>(out), sizeof out, &n));
  EXPECT_EQ(24u, n);
  // The text's final ';' is replaced by a zero.
  EXPECT_EQ(std::string("MFG:Corvane;MDL:QX 5200") + '\0', std::string(reinterpret_cast<char*>(out), n));
  EXPECT_FALSE(lm->pfnGetPrinterDataFromPort(port, 0, const_cast<LPWSTR>(u"Other"), nullptr, 0,
                                             reinterpret_cast<LPWSTR>(out), sizeof out, &n));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  // Without a value name the request goes to the port monitor with the caller's control code.
  EXPECT_TRUE(lm->pfnGetPrinterDataFromPort(port, IOCTL_PAR_QUERY_DEVICE_ID, nullptr, nullptr, 0,
                                            reinterpret_cast<LPWSTR>(out), sizeof out, &n));
  // The port monitor's raw answer, prefix included: 26 bytes.
  EXPECT_EQ(26u, n);
  // The fake answers no other control code, and the failure comes back as ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(lm->pfnGetPrinterDataFromPort(port, 17, nullptr, nullptr, 0, reinterpret_cast<LPWSTR>(out), sizeof out, &n));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_TRUE(lm->pfnClosePort(port));
}

}  // namespace
