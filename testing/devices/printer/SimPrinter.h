// A simulated printer: takes raw jobs over loopback TCP and over a USB device file of the machine,
// keeps every job, reads it as PCL (the device objects its PML set requests set), and answers its IEEE 1284 device ID (with the two-byte length in front) on a
// second channel, with a status field that follows the printer's condition.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PclJobReader.h"

namespace qxsim {

enum class PrinterCondition { Ready, Offline, PaperJam, PaperOut, DoorOpen, InkLow, InkOut };

// How the status field is written: "S:" with the dollar form, or "VSTATUS:" with hexadecimal digits.
enum class StatusForm { Dollar, Hex };

class SimPrinter {
 public:
  SimPrinter();
  ~SimPrinter();
  SimPrinter(const SimPrinter&) = delete;
  SimPrinter& operator=(const SimPrinter&) = delete;

  // Job data on loopback TCP `port` (0: an ephemeral one); returns the port, 0 on failure.
  int ListenTcp(int port = 0);
  // The device-ID channel on loopback TCP: each connection gets the device ID and is closed.
  int ListenTcpId(int port = 0);
  // Job data and device ID on two device paths of the current machine.
  bool ListenUsb(const std::u16string& dataPath, const std::u16string& idPath);
  void Stop();

  void SetCondition(PrinterCondition condition);
  void SetStatusForm(StatusForm form);
  // Replaces the generated device ID by this exact text ("" returns to the generated one).
  void SetDeviceId(std::string text);
  // Whether the two-byte big-endian length (itself included) goes in front of the ID (default on).
  void SetLengthPrefix(bool on);
  // When on, the ID channel never ends its answer: after the ID it goes on sending a byte every
  // few milliseconds and does not close (until the host closes or the printer stops).
  void SetIdNeverEnds(bool on);
  // The device ID text and the bytes the ID channel sends.
  std::string DeviceIdText() const;
  std::string DeviceIdBytes() const;

  // While paused the printer reads no job data and keeps finished jobs' connections open.
  void Pause(bool on);

  // Every job received whole (its connection closed by the host), in order.
  std::vector<std::string> Jobs() const;
  bool WaitJobs(size_t count, int timeoutMs = 5000) const;
  // The device objects that PML set requests in the jobs received so far have set: the last value
  // and the number of set requests per object (dotted identifier, "1.4.1.5.1.1").
  struct PmlObjectState {
    int64_t value = 0;
    int type = 0;
    int count = 0;
  };
  std::map<std::string, PmlObjectState> PmlObjects() const;
  PmlObjectState PmlObject(const std::string& object) const;
  // ESC&b<n>W frames with "PML " that did not decode, over all jobs received so far.
  int MalformedPmlFrames() const;

  // Job connections accepted so far.
  int Connections() const;
  bool WaitConnections(int count, int timeoutMs = 5000) const;
  // Device-ID requests answered so far.
  int IdRequests() const;
  bool WaitIdRequests(int count, int timeoutMs = 5000) const;

 private:
  struct Listener {
    int fd = -1;
    bool id = false;
    std::thread thread;
  };
  int ListenLoopback(int port, bool id);
  void Add(int fd, bool id);
  void AcceptLoop(Listener* listener);
  void ServeJob(int fd);
  void ServeId(int fd);
  // Ends a connection (m_lock held).
  void Close(int fd);
  std::string StatusField() const;

  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  std::vector<Listener*> m_listeners;
  std::vector<std::thread> m_workers;
  std::vector<int> m_open;
  std::atomic<bool> m_stopping{false};
  PrinterCondition m_condition = PrinterCondition::Ready;
  StatusForm m_form = StatusForm::Dollar;
  std::string m_fixedId;
  bool m_prefix = true;
  bool m_idNeverEnds = false;
  bool m_paused = false;
  std::vector<std::string> m_jobs;
  std::map<std::string, PmlObjectState> m_pmlObjects;
  int m_malformedPml = 0;
  int m_connections = 0;
  int m_idRequests = 0;
};

}  // namespace qxsim
