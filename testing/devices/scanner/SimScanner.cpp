// The simulated scanner: connection handling, the strict command parser and the device's state.
#include "SimScanner.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/Registry.h"
#include "platform/testing/Devices.h"
#include "SimScannerData.h"

namespace qxsim {

namespace {

// Set commands (group letter, final letter) and the inquiry number that reads them back.
const std::map<std::pair<char, char>, int> kInquiryOfSetting = {
    {{'a', 'R'}, 10323}, {{'a', 'S'}, 10324}, {{'f', 'X'}, 10489}, {{'f', 'Y'}, 10490}, {{'f', 'P'}, 10481},
    {{'f', 'Q'}, 10482}, {{'a', 'T'}, 10325}, {{'a', 'G'}, 10312}, {{'u', 'K'}, 10956}, {{'a', 'D'}, 10309},
    {{'a', 'W'}, 10328}, {{'u', 'U'}, 10966}, {{'u', 'X'}, 10969}, {{'a', 'C'}, 10308}, {{'f', 'I'}, 10474},
    {{'m', 'U'}, 2100},  {{'d', 'D'}, 13505}, {{'d', 'V'}, 13506}, {{'d', 'H'}, 13507},
};

// Not an overview: an interval marker. Each setting from `kInquiryOfSetting` listed here reads
// back in `Value` and `Reply`, and only these pairs can be read back.
constexpr int kInvalidCommand = 1;  // device error pushed for a malformed or refused command
// Pushed onto the error queue and also kept as the feeder status when a load is asked for with no
// page left. Inquiry 23 reads that status back, and the next successful load resets it to 0.
constexpr int kFeederEmpty = 1026;
// The largest download count an aW command may announce: 1 << 20 = 1048576 bytes. Larger or
// negative counts queue kInvalidCommand, and the session then never enters the raw state.
constexpr size_t kMaxDownload = 1 << 20;

// Maps an inquiry's final letter to the lowercase letter that the reply carries after the inquiry
// number. For example, ESC *s10323R is answered as ESC *s10323p150V. A result of 0 marks the
// letter as no inquiry kind, and Serve then refuses the command.
char EchoOf(char kind) {
  switch (kind) {
    case 'R': return 'p';
    case 'H': return 'g';
    case 'L': return 'k';
    case 'E': return 'd';
    case 'U': return 't';
    default: return 0;
  }
}

// Loops until every byte is written, retrying after EINTR. MSG_NOSIGNAL makes a send to a peer
// that has gone return an error rather than raise SIGPIPE. A zero or failed send returns false,
// and Serve then stops reading.
bool SendAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size) {
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// A linger that is on with a zero timeout makes close drop any unsent bytes and send RST instead
// of FIN, so the host sees an abortive close.
void CloseByReset(int fd) {
  linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd);
}

}  // namespace

// Parser state of one connection.
struct SimScanner::Session {
  // Idle expects ESC. Escape expects 'E' or '*'. Group expects a lowercase group letter. Value
  // collects an optional leading '-' and digits up to an uppercase final letter. Raw swallows
  // download bytes.
  enum class State { Idle, Escape, Group, Value, Raw } state = State::Idle;
  // The text that Record logs. ESC *a300R is kept and logged as "*a300R".
  std::string text;     // the command so far, without ESC
  char group = 0;
  std::string digits;
  // Bytes of the current aW download still to be skipped. Raw is left when this reaches 0.
  size_t rawLeft = 0;
  int fd = -1;
};

// Stores the port as the DWORD "ScanPortBase" under the shown HKLM key, creating the key if
// needed. When the key cannot be opened or created it returns without writing.
void UseScanPort(int port) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Lumivex\\Ardel", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  DWORD value = DWORD(port);
  RegSetValueExA(key, "ScanPortBase", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

// Reset must run here. BitsPerPixel, PixelsPerLine, LinesPerScan and inquiry 13510 use map::at on
// keys that only Reset supplies, and at throws if a key is absent.
SimScanner::SimScanner(Identity identity) : m_id(std::move(identity)) {
  Reset();
}

SimScanner::~SimScanner() { Stop(); }

// Returns the port that ListenLoopback reports as bound, or 0 when listening fails. The listener
// is added to m_listeners so that Stop joins its thread and closes its socket.
int SimScanner::ListenTcp(int port) {
  int bound = 0;
  int fd = platform::testing::ListenLoopback(port, 0, &bound);
  if (fd < 0) return 0;
  auto* listener = new Listener{fd, true, {}};
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_listeners.push_back(listener);
  }
  listener->thread = std::thread(&SimScanner::AcceptLoop, this, listener);
  return bound;
}

// Keeps the device path for the interrupt-pipe calls below and for Stop, which removes the pipe
// only when a path was set.
bool SimScanner::ListenUsb(const std::u16string& path) {
  int fd = platform::testing::ListenDevice(path);
  if (fd < 0) return false;
  m_usbPath = path;
  auto* listener = new Listener{fd, false, {}};
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_listeners.push_back(listener);
  }
  listener->thread = std::thread(&SimScanner::AcceptLoop, this, listener);
  return true;
}

void SimScanner::SetInterruptPacketSize(unsigned long size) {
  platform::testing::SetInterruptPipe(m_usbPath, size);
}

void SimScanner::QueueInterrupt(const std::vector<uint8_t>& packet) {
  platform::testing::QueueInterruptPacket(m_usbPath, packet);
}

// The 100 ms poll timeout bounds how long a stop request waits for this loop. The m_stopping check
// made under m_lock after accept closes a connection that raced with Stop, so that no worker
// starts after Stop has taken m_workers.
void SimScanner::AcceptLoop(Listener* listener) {
  while (!m_stopping) {
    pollfd p{listener->fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_stopping) {
      ::close(fd);
      break;
    }
    m_open.push_back(fd);
    // Each connection gets its own worker running Serve. Workers are joined only in Stop.
    m_workers.emplace_back([this, fd, tcp = listener->tcp] { Serve(fd, tcp); });
  }
}

// The flag comes first so the loops exit. Shutting down every open socket makes blocked recv calls
// return 0. Listeners are joined before m_workers is taken, because an accept loop can still add a
// worker until it has exited.
void SimScanner::Stop() {
  m_stopping = true;
  if (!m_usbPath.empty()) platform::testing::RemoveInterruptPipe(m_usbPath);
  std::vector<Listener*> listeners;
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    listeners.swap(m_listeners);
    // Shutdown rather than close, because each worker still owns its fd and closes it itself when
    // Serve ends.
    for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
  }
  for (Listener* l : listeners) {
    if (l->thread.joinable()) l->thread.join();
    ::close(l->fd);
    delete l;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    workers.swap(m_workers);
  }
  for (auto& w : workers)
    if (w.joinable()) w.join();
}

// With no back image, the back side of a duplex sheet is rendered from the front image (see
// ScanData).
void SimScanner::SetPage(Image front, std::optional<Image> back) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_front = std::move(front);
  m_back = std::move(back);
}

void SimScanner::SetGreetings(std::vector<Greeting> greetings) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_greetings = std::move(greetings);
}

void SimScanner::AddFault(Fault fault) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_faults.push_back(fault);
}

void SimScanner::PushError(int deviceError) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_errors.push_back(deviceError);
}

// The record size is clamped to 1..32000. A block body must hold the 36-byte start-page record,
// one 4-byte record header with a full record, and the 12-byte end record. For example,
// recordBytes 40 with blockBytes 50 stores a block size of 92.
void SimScanner::SetPacketSizes(int recordBytes, int blockBytes) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_recordBytes = std::clamp(recordBytes, 1, 32000);
  m_blockBytes = std::max(blockBytes, m_recordBytes + 4 + 36 + 12);
}

std::vector<std::string> SimScanner::Transcript() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_transcript;
}

void SimScanner::ClearTranscript() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_transcript.clear();
}

// Finds the setting that reads back as this inquiry. It returns -1 for an inquiry not in the
// table, and for a setting that was never stored, such as aW before any download, since Reset
// gives it no default.
int SimScanner::Value(int inquiry) const {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const auto& [key, number] : kInquiryOfSetting)
    if (number == inquiry) {
      auto it = m_settings.find(key);
      return it == m_settings.end() ? -1 : int(it->second);
    }
  return -1;
}

std::vector<uint8_t> SimScanner::LastPageData() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lastData;
}

// Factors 0..5 index the table, so 2 gives 75. Any other value passes through as the quality
// itself, so the default mQ of 75 stays 75.
int SimScanner::JpegQuality(int qFactor) {
  static const int kLevels[] = {90, 85, 75, 65, 50, 35};
  return qFactor >= 0 && qFactor <= 5 ? kLevels[qFactor] : qFactor;
}

bool SimScanner::LockHeld() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lockHeld;
}

// Takes the first fault of this kind whose inquiry matches, or any fault whose inquiry is
// negative. A positive count goes down by one per use and the fault is erased at zero; a count of
// 0 or less is never removed here. Callers hold m_lock.
bool SimScanner::TakeFault(FaultKind kind, int inquiry, Fault* out) {
  for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
    if (it->kind != kind || (it->inquiry >= 0 && it->inquiry != inquiry)) continue;
    if (out) *out = *it;
    if (it->count > 0 && --it->count == 0) m_faults.erase(it);
    return true;
  }
  return false;
}

// Callers hold m_lock. The notify wakes WaitTranscript, and since Serve's busy wait shares
// m_recorded, that waiter rechecks as well.
void SimScanner::Record(const std::string& text) {
  m_transcript.push_back(text);
  m_recorded.notify_all();
}

// The count is of the whole transcript. To wait for new lines, clear the transcript first or add
// the current size.
bool SimScanner::WaitTranscript(size_t count, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_lock);
  return m_recorded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_transcript.size() >= count; });
}

// Replacing the whole map drops settings that have no default, such as the duplex flip letters 'H'
// and 'V' and the download count. The lock and the feeder sheet are left as they are.
void SimScanner::Reset() {
  m_settings = {{{'a', 'R'}, 150}, {{'a', 'S'}, 150}, {{'f', 'X'}, 0}, {{'f', 'Y'}, 0}, {{'f', 'P'}, 0},
                {{'f', 'Q'}, 0},   {{'a', 'T'}, 5},   {{'a', 'G'}, 24}, {{'a', 'C'}, 0}, {{'m', 'S'}, 0},
                {{'m', 'Q'}, 75},  {{'d', 'D'}, 0},   {{'f', 'I'}, 0},  {{'m', 'U'}, 1}};
  m_errors.clear();
}

// A back arrives turned as the duplex mode says, unless the host asked the device to flip it
// both ways, which sets it upright.
int SimScanner::BackFlip() const {
  // True only when the setting exists and is nonzero.
  auto set = [&](char letter) {
    auto it = m_settings.find({'d', letter});
    return it != m_settings.end() && it->second != 0;
  };
  // With duplexMode 2, setting both dH and dV to nonzero gives 0, while setting only dH gives 2.
  return set('H') && set('V') ? 0 : m_id.duplexMode;
}

int SimScanner::BitsPerPixel() const { return int(m_settings.at({'a', 'G'})); }

// Window positions and extents count in 1/300 inch; the lines count pixels at the resolution.
int SimScanner::PixelsPerLine() const {
  // With bedWidth 2550 and aR 150, the bed is 1275 px. With fX 300, pos is 150. With fP 0, the
  // width is all of the remaining room, 1125; with fP 600 it is min(300, 1125) = 300. A position
  // past the bed gives 0.
  long res = m_settings.at({'a', 'R'});
  long bed = long(m_id.bedWidth) * res / 300;
  long pos = m_settings.at({'f', 'X'}) * res / 300;
  long ext = m_settings.at({'f', 'P'}) * res / 300;
  long room = std::max(0L, bed - pos);
  return int(ext <= 0 ? room : std::min(ext, room));
}

int SimScanner::LinesPerScan() const {
  // The same as PixelsPerLine along the height, using aS, fY and fQ.
  long res = m_settings.at({'a', 'S'});
  long bed = long(m_id.bedHeight) * res / 300;
  long pos = m_settings.at({'f', 'Y'}) * res / 300;
  long ext = m_settings.at({'f', 'Q'}) * res / 300;
  long room = std::max(0L, bed - pos);
  return int(ext <= 0 ? room : std::min(ext, room));
}

// Called with m_lock held. Every accepted pair is stored, including pairs unknown here, but only
// pairs in kInquiryOfSetting can be read back.
void SimScanner::SetCommand(Session& s, char group, char letter, long value, bool hasValue) {
  (void)s;
  std::pair<char, char> key{group, letter};
  // oE clears the error queue whatever its value and stores nothing.
  if (group == 'o' && letter == 'E') {
    m_errors.clear();
    return;
  }
  // Every other command needs digits; "-" alone counts as no value.
  if (!hasValue) {
    m_errors.push_back(kInvalidCommand);
    return;
  }
  if (group == 'a' && (letter == 'R' || letter == 'S')) {
    // Resolutions are clamped, not refused. For example, aR1200 with maxXResolution 600 stores 600
    // and queues no error.
    int max = letter == 'R' ? m_id.maxXResolution : m_id.maxYResolution;
    value = std::clamp(value, long(m_id.minResolution), long(max));
  } else if (group == 'a' && letter == 'G') {
    // A depth not listed in bitDepths is refused, and the previous depth stays.
    if (std::find(m_id.bitDepths.begin(), m_id.bitDepths.end(), int(value)) == m_id.bitDepths.end()) {
      m_errors.push_back(kInvalidCommand);
      return;
    }
  } else if (group == 'f' && letter == 'H') {
    // A nonzero fH takes the lock only when the identity grants it, and 0 always releases it. The
    // value is stored in either case.
    if (value != 0 && m_id.grantLock) m_lockHeld = true;
    if (value == 0) m_lockHeld = false;
  } else if (group == 'u' && letter == 'X') {
    // A loaded sheet whose back is still to be scanned stays: the load turns to its back.
    if (m_sheetLoaded && m_backNext) {
      m_feederStatus = 0;
      return;
    }
    // m_id.feederPages is the number of pages left in the feeder. Each new sheet loaded takes one.
    if (!m_id.hasFeeder || m_id.feederPages <= 0) {
      m_errors.push_back(kFeederEmpty);
      m_feederStatus = kFeederEmpty;
      return;
    }
    --m_id.feederPages;
    m_feederStatus = 0;
    m_sheetLoaded = true;
    m_backNext = false;
  } else if (group == 'u' && letter == 'U') {
    // An eject drops the sheet, including a duplex sheet whose back was not scanned.
    m_sheetLoaded = false;
    m_backNext = false;
  } else if (group == 'f' && (letter == 'X' || letter == 'Y' || letter == 'P' || letter == 'Q')) {
    // Negative window values are refused. Values past the bed are accepted and are limited later
    // by PixelsPerLine and LinesPerScan.
    if (value < 0) {
      m_errors.push_back(kInvalidCommand);
      return;
    }
  }
  m_settings[key] = value;
}

// Replies have the form ESC *s, the inquiry number and the echo letter, followed by the value and
// V for a number, the length, W and the text for a text, or N for none. Numbers from the identity
// take precedence over everything below.
std::string SimScanner::Reply(Session& s, int inquiry, char kind, bool& close) {
  (void)s;
  close = false;
  char echo = EchoOf(kind);
  std::string head = "\x1b*s" + std::to_string(inquiry);
  auto number = [&](long v) { return head + echo + std::to_string(v) + "V"; };
  auto text = [&](const std::string& t) {
    if (t.empty()) return head + echo + "N";
    return head + echo + std::to_string(t.size()) + "W" + t;
  };
  auto null = [&] { return head + echo + "N"; };
  if (m_id.numbers.count(inquiry)) return number(m_id.numbers.at(inquiry));

  // Settings read back.
  for (const auto& [key, num] : kInquiryOfSetting) {
    if (num != inquiry) continue;
    // A setting never stored, such as aW before a download, reads as 0.
    long present = m_settings.count(key) ? m_settings.at(key) : 0;
    long low = 0, high = 0;
    if (inquiry == 10323 || inquiry == 10324) {
      low = m_id.minResolution;
      high = inquiry == 10323 ? m_id.maxXResolution : m_id.maxYResolution;
    } else if (inquiry == 10481 || inquiry == 10489) {
      high = m_id.bedWidth;
    } else if (inquiry == 10482 || inquiry == 10490) {
      high = m_id.bedHeight;
    } else if (inquiry == 10312) {
      low = 1;
      high = m_id.bitDepths.empty() ? 24 : *std::max_element(m_id.bitDepths.begin(), m_id.bitDepths.end());
    } else if (inquiry == 10308) {
      high = 2;
    } else {
      high = present;
    }
    if (kind == 'R' || kind == 'E') return number(present);
    if (kind == 'H') return number(high);
    if (kind == 'L') return number(low);
    return null();
  }
  switch (inquiry) {
    // R and H answer the maximum, and any other kind answers the minimum resolution.
    case 11323: return kind == 'H' || kind == 'R' ? number(m_id.maxXResolution) : number(m_id.minResolution);
    case 11324: return kind == 'H' || kind == 'R' ? number(m_id.maxYResolution) : number(m_id.minResolution);
    case 12323: return m_id.hasFeeder ? number(kind == 'L' ? m_id.minResolution : m_id.maxXResolution) : null();
    case 12324: return m_id.hasFeeder ? number(kind == 'L' ? m_id.minResolution : m_id.maxYResolution) : null();
    case 11482: return number(m_id.bedHeight);
    case 12482: return m_id.hasFeeder ? number(m_id.bedHeight) : null();
    case 13482: return m_id.duplex ? number(m_id.bedHeight) : null();
    case 13500: return number(m_id.duplex ? 1 : 0);
    // Gives the flip only while a duplex sheet is waiting for its back, and 0 otherwise.
    case 13510: return number(m_sheetLoaded && m_backNext && m_settings.at({'d', 'D'}) ? BackFlip() : 0);
    case 23: return number(m_feederStatus);
    case 24: return number(m_id.hasFeeder ? 1 : 0);
    // The feeder reports a page as ready when a sheet is loaded or pages remain.
    case 1027: return number(m_id.hasFeeder && (m_sheetLoaded || m_id.feederPages > 0) ? 1 : 0);
    case 257: return number(long(m_errors.size()));
    // Answers the oldest queued error without removing it. Only oE and a reset clear the queue.
    case 261: return m_errors.empty() ? null() : number(m_errors.front());
    case 1024: return number(PixelsPerLine());
    // Bytes per line, rounded up. For example, 1275 px at 1 bit gives (1275 + 7) / 8 = 160.
    case 1025: return number((long(PixelsPerLine()) * BitsPerPixel() + 7) / 8);
    case 1026: return number(LinesPerScan());
    case 18: return text(m_id.modelBase);
    case 19: return text(m_id.model21);
    case 20: return text(m_id.modelQuov);
    // The lock id is sent as text, and "0" while no lock is held.
    case 505: return text(std::to_string(m_lockHeld ? m_id.lockId : 0));
    case 503: return number(1);
    case 507: return m_id.spf.empty() ? null() : number(long(m_id.spf.size()));
    case 508: return text(m_id.spf);
    case 2101: return number(0);
    case 22: return number(0);
    default: return null();
  }
}

void SimScanner::Serve(int fd, bool tcp) {
  // Counts every connection, including refused ones and USB ones.
  ++m_connections;
  bool accept = true;
  Greeting greeting = Greeting::Accept;
  {
    std::unique_lock<std::mutex> guard(m_lock);
    if (tcp) {
      // Each TCP connection uses the front greeting. The last greeting is kept for all later
      // connections. USB connections send no greeting.
      if (!m_greetings.empty()) {
        greeting = m_greetings.front();
        if (m_greetings.size() > 1) m_greetings.erase(m_greetings.begin());
      }
      // One host at a time: a second connection is refused as busy. A host that has just closed
      // its connection and opens the next one finds it served once the close has been read.
      if (m_tcpActive > 0 && greeting == Greeting::Accept)
        m_recorded.wait_for(guard, std::chrono::milliseconds(300), [&] { return m_tcpActive == 0; });
      // After at most 300 ms of waiting, a host still facing a connection that is in use is
      // refused as busy.
      if (m_tcpActive > 0 && greeting == Greeting::Accept) greeting = Greeting::Refuse;
      if (greeting == Greeting::Accept) ++m_tcpActive;
    }
  }
  if (tcp) {
    switch (greeting) {
      // The two greeting bytes go out before any command is read.
      case Greeting::Accept: SendAll(fd, "00", 2); break;
      case Greeting::Refuse: SendAll(fd, "01", 2); accept = false; break;
      case Greeting::Fail: SendAll(fd, "02", 2); accept = false; break;
      case Greeting::Garbage: SendAll(fd, "x7", 2); accept = false; break;
      case Greeting::Silent: accept = false; break;
    }
  }
  Session s;
  s.fd = fd;
  bool graceful = false;  // a fault that ends the connection mid-stream closes with FIN so the bytes arrive
  char buffer[4096];
  bool open = true;
  // The loop ends when the host closes or recv fails, when Stop is called, or when a fault or a
  // failed send ends the connection.
  while (open && !m_stopping) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!accept) continue;  // a refused or silent connection reads and ignores until the host closes
    // Each byte is parsed under m_lock, while the delay and the send happen after it is released.
    // A slow host or a LateReply therefore does not stall other connections or the test's calls.
    for (ssize_t i = 0; i < n && open; ++i) {
      unsigned char c = static_cast<unsigned char>(buffer[i]);
      std::string out;
      bool closeAfter = false;
      size_t cutAt = std::string::npos;
      int delay = 0;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        // Logs the reason with a "!" prefix, queues kInvalidCommand and returns to Idle. The byte
        // that caused the failure is consumed, not parsed again.
        auto fail = [&](const std::string& why) {
          Record("!" + why);
          m_errors.push_back(kInvalidCommand);
          s.state = Session::State::Idle;
          s.text.clear();
        };
        switch (s.state) {
          case Session::State::Idle:
            if (c == 0x1b) {
              s.state = Session::State::Escape;
              s.text.clear();
            } else {
              fail("byte " + std::to_string(c) + " outside a command");
            }
            break;
          case Session::State::Escape:
            // ESC E restores the default settings, empties the error queue and releases the lock.
            // A loaded sheet stays loaded.
            if (c == 'E') {
              Record("E");
              Reset();
              m_lockHeld = false;
              s.state = Session::State::Idle;
            } else if (c == '*') {
              s.text = "*";
              s.state = Session::State::Group;
            } else {
              fail("escape followed by " + std::to_string(c));
            }
            break;
          case Session::State::Group:
            if (c >= 'a' && c <= 'z') {
              s.group = char(c);
              s.text.push_back(char(c));
              s.digits.clear();
              s.state = Session::State::Value;
            } else {
              fail("bad group in " + s.text + char(c));
            }
            break;
          case Session::State::Value:
            if ((c >= '0' && c <= '9') || (c == '-' && s.digits.empty())) {
              // The digits and sign together may have at most 11 characters; a twelfth character
              // fails the command.
              if (s.digits.size() >= 11) {
                fail("number too long in " + s.text);
                break;
              }
              s.digits.push_back(char(c));
              s.text.push_back(char(c));
            } else if (c >= 'A' && c <= 'Z') {
              s.text.push_back(char(c));
              Record(s.text);
              bool hasValue = !s.digits.empty() && s.digits != "-";
              long value = hasValue ? std::stol(s.digits) : 0;
              s.state = Session::State::Idle;
              if (s.group == 's') {
                // An inquiry needs a number and a final letter that EchoOf knows. Otherwise only
                // an error is queued and no reply is sent.
                if (!hasValue || !EchoOf(char(c))) {
                  m_errors.push_back(kInvalidCommand);
                  break;
                }
                int inquiry = int(value);
                out = Reply(s, inquiry, char(c), closeAfter);
                Fault f;
                // The reply faults are tried in this order, and at most one of them changes a
                // reply. LateReply is taken separately and can add its delay to any of them.
                if (TakeFault(FaultKind::NullReply, inquiry)) {
                  out = "\x1b*s" + std::to_string(inquiry) + EchoOf(char(c)) + "N";
                } else if (TakeFault(FaultKind::WrongEcho, inquiry)) {
                  // The echo letter sits after ESC, '*', 's' and the digits. A 'p' becomes 'g',
                  // and any other echo becomes 'p'.
                  size_t at = 3 + std::to_string(inquiry).size();
                  out[at] = out[at] == 'p' ? 'g' : 'p';
                } else if (TakeFault(FaultKind::StringReply, inquiry)) {
                  out = "\x1b*s" + std::to_string(inquiry) + EchoOf(char(c)) + "3W123";
                } else if (TakeFault(FaultKind::OverflowNumber, inquiry)) {
                  out = "\x1b*s" + std::to_string(inquiry) + EchoOf(char(c)) + "99999999999V";
                } else if (TakeFault(FaultKind::OversizedLength, inquiry)) {
                  out = "\x1b*s" + std::to_string(inquiry) + EchoOf(char(c)) + "300W" + std::string(255, 'A');
                } else if (TakeFault(FaultKind::NegativeLength, inquiry, &f)) {
                  out = "\x1b*s" + std::to_string(inquiry) + EchoOf(char(c)) + std::to_string(f.length) + "W";
                } else if (TakeFault(FaultKind::DisconnectInReply, inquiry)) {
                  // Sends the first half of the reply, then closes with FIN, since a cut point
                  // makes the close graceful.
                  cutAt = out.size() / 2;
                  closeAfter = true;
                }
                if (TakeFault(FaultKind::LateReply, inquiry, &f)) delay = f.delayMs;
              } else if (s.group == 'a' && c == 'W') {
                // A count of 0 is accepted and stored but starts no raw data.
                if (!hasValue || value < 0 || size_t(value) > kMaxDownload) {
                  m_errors.push_back(kInvalidCommand);
                  break;
                }
                m_settings[{'a', 'W'}] = value;
                s.rawLeft = size_t(value);
                if (s.rawLeft) s.state = Session::State::Raw;
              } else if (s.group == 'f' && c == 'S') {
                bool ok = true;
                // A refused scan returns no data, so nothing is sent. The error stays queued for
                // inquiry 261.
                std::vector<uint8_t> data = ScanData(ok);
                out.assign(data.begin(), data.end());
                Fault f;
                if (TakeFault(FaultKind::SilentScan, -1)) out.clear();
                if (TakeFault(FaultKind::DisconnectInScan, -1, &f)) {
                  // Sends at most afterBytes bytes of the scan before closing.
                  cutAt = std::min(f.afterBytes, out.size());
                  closeAfter = true;
                }
                // Packetize may already have taken a HugeBlock fault. This second take closes the
                // connection only when such a fault is still left, and the close is then a reset.
                if (TakeFault(FaultKind::HugeBlock, -1)) closeAfter = true;
              } else {
                SetCommand(s, s.group, char(c), value, hasValue);
              }
            } else {
              fail("bad character " + std::to_string(c) + " in " + s.text);
            }
            break;
          case Session::State::Raw:
            // The rest of the download is taken in one go.
            {
              // Takes as many buffered bytes as the download still needs. Moving i leaves the
              // loop's ++i on the first byte after them. For example, with rawLeft 5000, n 4096
              // and i 10, 4086 bytes are taken and 914 are left for the next recv.
              size_t take = std::min(s.rawLeft, size_t(n - i));
              s.rawLeft -= take;
              i += ssize_t(take) - 1;
              if (s.rawLeft == 0) {
                Record("<" + std::to_string(m_settings[{'a', 'W'}]) + " bytes>");
                s.state = Session::State::Idle;
              }
            }
            break;
        }
      }
      if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      if (!out.empty()) {
        // A cut point sends only the bytes before it.
        size_t size = cutAt == std::string::npos ? out.size() : cutAt;
        if (!SendAll(fd, out.data(), size)) open = false;
      }
      if (closeAfter) {
        open = false;
        // Only a close that has a cut point ends with FIN. Every other ending, including the
        // host's own close, ends with a reset.
        graceful = cutAt != std::string::npos;
      }
    }
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Only accepted TCP connections were counted. The notify lets a waiting Serve find the slot
    // free.
    if (tcp && accept) --m_tcpActive;
    m_recorded.notify_all();
    m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
  }
  if (graceful) {
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  } else {
    CloseByReset(fd);
  }
}

// Called with m_lock held. The back is scanned only when a sheet is loaded, duplex is both set and
// supported, and the front of that sheet was already scanned.
std::vector<uint8_t> SimScanner::ScanData(bool& ok) {
  ok = true;
  bool feeder = m_sheetLoaded;
  bool duplex = m_settings[{'d', 'D'}] != 0 && m_id.duplex;
  bool back = feeder && duplex && m_backNext;
  const Image& source = back && m_back ? *m_back : m_front;
  PageRequest request;
  request.xResolution = int(m_settings[{'a', 'R'}]);
  request.yResolution = int(m_settings[{'a', 'S'}]);
  // The window origin is converted from 1/300 inch to pixels at each axis's resolution.
  request.left = int(m_settings[{'f', 'X'}] * request.xResolution / 300);
  request.top = int(m_settings[{'f', 'Y'}] * request.yResolution / 300);
  request.width = PixelsPerLine();
  request.height = LinesPerScan();
  request.bitsPerPixel = BitsPerPixel();
  request.flip = back ? BackFlip() : 0;
  bool jpeg = m_settings[{'a', 'C'}] == 2;
  if (jpeg && request.bitsPerPixel == 1) {
    m_errors.push_back(kInvalidCommand);
    ok = false;
    return {};
  }
  // The key covers the source buffer's address and size and every request value. Scanning the same
  // page again reuses the last render, which LastPageData also returns before any packet framing.
  char key[160];
  std::snprintf(key, sizeof key, "%p %zu %d %d %d %d %d %d %d %d %d %ld", static_cast<const void*>(source.pixels.data()),
                source.pixels.size(), request.xResolution, request.yResolution, request.left, request.top,
                request.width, request.height, request.bitsPerPixel, request.flip, jpeg ? 1 : 0,
                m_settings[{'m', 'Q'}]);
  std::vector<uint8_t> data;
  if (m_lastKey == key) {
    data = m_lastData;
  } else {
    data = RenderPage(source, request);
    if (jpeg)
      data = EncodeJpeg(data, request.width, request.height, request.bitsPerPixel == 24 ? 3 : 1,
                        JpegQuality(int(m_settings[{'m', 'Q'}])));
    m_lastKey = key;
    m_lastData = data;
  }
  // A duplex sheet turns to its back after its first scan, and is dropped after its second scan or
  // after a simplex scan. A scan with no sheet loaded changes nothing here.
  if (feeder) {
    if (duplex && !m_backNext) {
      m_backNext = true;
    } else {
      m_sheetLoaded = false;
      m_backNext = false;
    }
  }
  // mS 2 selects packet framing, and any other value sends the raw bytes.
  if (m_settings[{'m', 'S'}] == 2) return Packetize(data, request.height);
  return data;
}

// Each block is a 4-byte little-endian total length that includes its 8-byte header, the bytes 8,
// 0, 0, a flags byte, and then the body. The body holds a 36-byte start record, data records (1,
// 0, a 16-bit little-endian length, the bytes) and a 12-byte end record with the row count twice.
// The last block has flags 0x02, or 0x22 on AbortStream, and earlier blocks have 0.
std::vector<uint8_t> SimScanner::Packetize(const std::vector<uint8_t>& data, int rows) {
  std::vector<uint8_t> out;
  auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
  };
  auto block = [&](const std::vector<uint8_t>& body, uint8_t flags, uint32_t total) {
    put32(out, total);
    out.push_back(8);
    out.push_back(0);
    out.push_back(0);
    out.push_back(flags);
    out.insert(out.end(), body.begin(), body.end());
  };
  // Adds a block with no body, then builds the page as usual.
  if (TakeFault(FaultKind::EmptyBlock, -1)) block({}, 0, 8);
  // These faults send only a header with an impossible length and no page.
  if (TakeFault(FaultKind::ShortBlockLength, -1)) {
    block({}, 0, 4);
    return out;
  }
  if (TakeFault(FaultKind::HugeBlock, -1)) {
    block({}, 0, 0x7FFFFFF0u);
    return out;
  }
  bool oversize = TakeFault(FaultKind::OversizedRecord, -1);
  bool abort = TakeFault(FaultKind::AbortStream, -1);
  std::vector<uint8_t> body(36, 0);  // start-page record
  body[0] = 0;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t n = std::min(data.size() - pos, size_t(m_recordBytes));
    // A block is flushed before a record would push the body past m_blockBytes. For example, with
    // blockBytes 100 and recordBytes 40, the body reaches 36 + 44 = 80. The next record would make
    // it 124, so an 88-byte block goes out first.
    if (body.size() + 4 + n > size_t(m_blockBytes)) {
      block(body, 0, uint32_t(body.size() + 8));
      body.clear();
    }
    uint16_t length = uint16_t(n);
    // Only the first record's length field is raised, by 100 and to at most 32767, while the bytes
    // sent stay n.
    if (oversize) {
      length = uint16_t(std::min<size_t>(n + 100, 32767));
      oversize = false;
    }
    body.push_back(1);
    body.push_back(0);
    body.push_back(uint8_t(length & 0xFF));
    body.push_back(uint8_t(length >> 8));
    body.insert(body.end(), data.begin() + long(pos), data.begin() + long(pos + n));
    pos += n;
  }
  Fault shortRows;
  // The row count that is reported drops by the fault's rows, but not below 0.
  if (TakeFault(FaultKind::ShortRowCount, -1, &shortRows)) rows = std::max(0, rows - shortRows.rows);
  std::vector<uint8_t> end = {2, 0, 0, 0};
  put32(end, uint32_t(rows));
  put32(end, uint32_t(rows));
  // The end record also gets a block of its own when it would not fit in the current one.
  if (body.size() + end.size() > size_t(m_blockBytes)) {
    block(body, 0, uint32_t(body.size() + 8));
    body.clear();
  }
  body.insert(body.end(), end.begin(), end.end());
  block(body, abort ? 0x22 : 0x02, uint32_t(body.size() + 8));
  return out;
}

}  // namespace qxsim
