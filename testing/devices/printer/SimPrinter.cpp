// The simulated printer: job and device-ID channels, conditions and the device ID it reports.
#include "SimPrinter.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/testing/Devices.h"

namespace qxsim {

namespace {

// The predicate is checked under the lock, and the result is its value when the wait ends, so a
// success right at the timeout still returns true.
template <class Pred>
bool WaitFor(std::mutex& lock, std::condition_variable& cv, int timeoutMs, Pred pred) {
  std::unique_lock<std::mutex> guard(lock);
  return cv.wait_for(guard, std::chrono::milliseconds(timeoutMs), pred);
}

// send may take only part of the bytes, so the loop resends the rest. MSG_NOSIGNAL makes a closed
// peer a failed send instead of a SIGPIPE, and a count of zero or less returns false.
bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

}  // namespace

SimPrinter::SimPrinter() = default;
SimPrinter::~SimPrinter() { Stop(); }

int SimPrinter::ListenTcp(int port) { return ListenLoopback(port, false); }

int SimPrinter::ListenTcpId(int port) { return ListenLoopback(port, true); }

int SimPrinter::ListenLoopback(int port, bool id) {
  // A small receive window on the job socket, so that a printer that stops reading holds the
  // sender back soon.
  int bound = 0;
  int fd = platform::testing::ListenLoopback(port, id ? 0 : 16384, &bound);
  if (fd < 0) return 0;
  Add(fd, id);
  return bound;
}

bool SimPrinter::ListenUsb(const std::u16string& dataPath, const std::u16string& idPath) {
  int data = platform::testing::ListenDevice(dataPath);
  if (data < 0) return false;
  int id = platform::testing::ListenDevice(idPath);
  // The data channel is closed again when the ID channel fails, so neither half of the pair is
  // left listening.
  if (id < 0) {
    ::close(data);
    return false;
  }
  Add(data, false);
  Add(id, true);
  return true;
}

void SimPrinter::Add(int fd, bool id) {
  // The listener is registered under the lock that Stop swaps m_listeners under, so Stop finds it
  // to join and delete.
  auto* listener = new Listener{fd, id, {}};
  std::lock_guard<std::mutex> guard(m_lock);
  m_listeners.push_back(listener);
  listener->thread = std::thread(&SimPrinter::AcceptLoop, this, listener);
}

void SimPrinter::AcceptLoop(Listener* listener) {
  while (!m_stopping) {
    pollfd p{listener->fd, POLLIN, 0};
    // The 50 ms poll lets the loop notice m_stopping instead of blocking in accept.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> guard(m_lock);
    // A connection accepted after Stop began is closed unserved, so no worker appears after Stop
    // has shut down the open sockets.
    if (m_stopping) {
      ::close(fd);
      break;
    }
    m_open.push_back(fd);
    if (listener->id) {
      m_workers.emplace_back([this, fd] { ServeId(fd); });
    } else {
      ++m_connections;
      m_changed.notify_all();
      m_workers.emplace_back([this, fd] { ServeJob(fd); });
    }
  }
}

void SimPrinter::ServeJob(int fd) {
  std::string job;
  char buffer[65536];
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(m_lock);
      // While paused no data is read, so the sender's window fills and it stalls. Pause and Stop
      // both notify, which ends this wait.
      m_changed.wait(guard, [&] { return !m_paused || m_stopping; });
    }
    if (m_stopping) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // Zero bytes means the host closed its side, which completes the job; an error also ends it.
    if (n <= 0) break;
    job.append(buffer, size_t(n));
  }
  std::unique_lock<std::mutex> guard(m_lock);
  // A job cut short by Stop is neither parsed nor recorded.
  if (!m_stopping) {
    for (const PclItem& item : ReadPclJob(job)) {
      if (item.kind == PclItemKind::Malformed) ++m_malformedPml;
      if (item.kind != PclItemKind::PmlSet) continue;
      PmlObjectState& state = m_pmlObjects[item.object];
      state.value = item.value;
      state.type = item.type;
      ++state.count;
    }
    m_jobs.push_back(std::move(job));
    m_changed.notify_all();
    // A finished job's connection stays open while paused. Close then runs with m_lock still held,
    // as it requires.
    m_changed.wait(guard, [&] { return !m_paused || m_stopping; });
  }
  Close(fd);
}

void SimPrinter::ServeId(int fd) {
  std::string bytes = DeviceIdBytes();
  bool sent = SendAll(fd, bytes);
  // The setting is read once, so changing it during an answer does not affect this connection.
  bool endless;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    endless = m_idNeverEnds;
  }
  // The loop ends when a send fails, because the host closed or Stop shut the socket down, or when
  // stopping. The request is counted either way.
  while (sent && endless && !m_stopping) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sent = SendAll(fd, "0");
  }
  std::lock_guard<std::mutex> guard(m_lock);
  Close(fd);
  ++m_idRequests;
  m_changed.notify_all();
}

void SimPrinter::Close(int fd) {
  // An fd no longer in m_open is left alone, so each fd is closed once, either here or at the end
  // of Stop.
  for (auto it = m_open.begin(); it != m_open.end(); ++it) {
    if (*it != fd) continue;
    m_open.erase(it);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return;
  }
}

void SimPrinter::Stop() {
  // Setting this first ends the accept, job and ID loops. Shutting the open sockets down wakes
  // workers blocked in recv or send, and the notify wakes any waiting on a pause.
  m_stopping = true;
  std::vector<Listener*> listeners;
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    listeners.swap(m_listeners);
    for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
    m_changed.notify_all();
  }
  // Listener threads are joined before m_workers is taken, so none can add a worker after the
  // swap.
  for (Listener* l : listeners) {
    if (l->thread.joinable()) l->thread.join();
    ::close(l->fd);
    delete l;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    workers.swap(m_workers);
  }
  // Workers are joined outside the lock because each one takes m_lock to finish.
  for (auto& w : workers)
    if (w.joinable()) w.join();
  std::lock_guard<std::mutex> guard(m_lock);
  // A second Stop, such as the destructor's, finds every list empty.
  for (int fd : m_open) ::close(fd);
  m_open.clear();
}

void SimPrinter::SetCondition(PrinterCondition condition) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_condition = condition;
}

void SimPrinter::SetStatusForm(StatusForm form) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_form = form;
}

void SimPrinter::SetDeviceId(std::string text) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_fixedId = std::move(text);
}

void SimPrinter::SetLengthPrefix(bool on) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_prefix = on;
}

void SimPrinter::SetIdNeverEnds(bool on) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_idNeverEnds = on;
}

void SimPrinter::Pause(bool on) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_paused = on;
  m_changed.notify_all();
}

// The status field of the generated device ID for the present condition (m_lock held).
std::string SimPrinter::StatusField() const {
  // In the dollar form, DoorOpen gives S:$AU0$AU0,ff,UP,IDLE,CUT,K0,C0,SM; and Ready gives DN with
  // IDLE.
  if (m_form == StatusForm::Dollar) {
    // Pen blocks, paper direction, door, state word, cutter, black and colour ink levels, media.
    std::string door = m_condition == PrinterCondition::DoorOpen ? "UP" : "DN";
    std::string state = m_condition == PrinterCondition::Offline    ? "OFFF"
                        : m_condition == PrinterCondition::PaperJam ? "PAJM"
                        : m_condition == PrinterCondition::PaperOut ? "OOPA"
                                                                    : "IDLE";
    std::string black = m_condition == PrinterCondition::InkLow ? "K1" : m_condition == PrinterCondition::InkOut ? "K3" : "K0";
    return "S:$AU0$AU0,ff," + door + "," + state + ",CUT," + black + ",C0,SM;";
  }
  // Version 1: twelve status nibbles, the state, the pen count and 32-bit pen words.
  unsigned state = m_condition == PrinterCondition::Offline    ? 3
                   : m_condition == PrinterCondition::PaperJam ? 14
                   : m_condition == PrinterCondition::PaperOut ? 9
                                                               : 0;
  unsigned penState = m_condition == PrinterCondition::InkLow ? 5 : m_condition == PrinterCondition::InkOut ? 7 : 0;
  unsigned level = m_condition == PrinterCondition::InkLow ? 15 : m_condition == PrinterCondition::InkOut ? 0 : 100;
  char text[64];
  // The door digit is 9 when open and 8 otherwise. In Ready the pen words print as C1000064 and
  // C2000064, and InkLow turns the first into C105000F.
  std::snprintf(text, sizeof text, "VSTATUS:01%X08001000000%02X2%08X%08X;",
                m_condition == PrinterCondition::DoorOpen ? 9u : 8u, state,
                (3u << 30) | (1u << 24) | (penState << 16) | level, (3u << 30) | (2u << 24) | 100u);
  return text;
}

std::string SimPrinter::DeviceIdText() const {
  std::lock_guard<std::mutex> guard(m_lock);
  // A fixed text replaces the generated one whole, status field included.
  if (!m_fixedId.empty()) return m_fixedId;
  return "MFG:Corvane;MDL:QX InkJet 5200 MFP;CMD:PCL3GUI,PJL,PML;CLS:PRINTER;DES:QX InkJet 5200;" + StatusField();
}

std::string SimPrinter::DeviceIdBytes() const {
  // DeviceIdText takes m_lock itself and std::mutex cannot be locked twice by one thread, so
  // m_prefix is read in a separate locked step.
  std::string text = DeviceIdText();
  bool prefix;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    prefix = m_prefix;
  }
  if (!prefix) return text;
  size_t length = text.size() + 2;  // IEEE 1284-2000 7.6: the length counts its own two bytes
  std::string bytes;
  // The length is big-endian: a 100-byte text gives length 102, sent as 0x00 0x66.
  bytes += char((length >> 8) & 0xFF);
  bytes += char(length & 0xFF);
  return bytes + text;
}

std::vector<std::string> SimPrinter::Jobs() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_jobs;
}

bool SimPrinter::WaitJobs(size_t count, int timeoutMs) const {
  return WaitFor(m_lock, m_changed, timeoutMs, [&] { return m_jobs.size() >= count; });
}

std::map<std::string, SimPrinter::PmlObjectState> SimPrinter::PmlObjects() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pmlObjects;
}

SimPrinter::PmlObjectState SimPrinter::PmlObject(const std::string& object) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_pmlObjects.find(object);
  // An object never set comes back with value, type and count all 0.
  return it == m_pmlObjects.end() ? PmlObjectState{} : it->second;
}

int SimPrinter::MalformedPmlFrames() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_malformedPml;
}

int SimPrinter::Connections() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_connections;
}

bool SimPrinter::WaitConnections(int count, int timeoutMs) const {
  return WaitFor(m_lock, m_changed, timeoutMs, [&] { return m_connections >= count; });
}

int SimPrinter::IdRequests() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_idRequests;
}

bool SimPrinter::WaitIdRequests(int count, int timeoutMs) const {
  return WaitFor(m_lock, m_changed, timeoutMs, [&] { return m_idRequests >= count; });
}

}  // namespace qxsim
