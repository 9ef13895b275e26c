// A simulated scanner that speaks the scanner control language over loopback TCP and over a USB
// device file of the machine: strict command parser, inquiry replies, error stack, device lock,
// page data raw, packetized or JPEG, a transcript of commands and injectable faults.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qxsim {

// A page image: 1 (grey) or 3 (RGB) channels, 8 bits each, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  int channels = 3;
  int dpi = 300;
  std::vector<uint8_t> pixels;
  const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * size_t(width) * size_t(channels); }
};

// The built-in test chart at 300 dpi: grey and colour gradients, colour bars, fine lines and text.
Image TestChart(int width = 2480, int height = 3508);

// What the device says about itself.
struct Identity {
  std::string model21;                      // reply to the model inquiry 19E ("" = null reply)
  std::string modelBase = "SIMSCAN";        // reply to the base model inquiry 18E ("" = null reply)
  std::string modelQuov = "SIMSCAN 1000";   // reply to 20E
  int maxXResolution = 600;                 // dpi
  int maxYResolution = 1200;
  int minResolution = 75;
  int bedWidth = 2550;                      // pixels at 300 dpi (8.5 in)
  int bedHeight = 3508;                     // pixels at 300 dpi (A4 length)
  std::vector<int> bitDepths = {1, 8, 24};
  bool hasFeeder = false;
  int feederPages = 0;
  bool duplex = false;
  int duplexMode = 1;                       // how backs arrive: 1 upside down, 2 turned 180 degrees
                                            // (upright when the host asks for both duplex flips)
  std::string spf;                          // scanner profile stored in the device ("" = none, null reply)
  bool grantLock = true;
  int lockId = 4711;
  std::map<int, int> numbers;               // further numeric replies by inquiry number
};

enum class Greeting { Accept, Refuse, Fail, Garbage, Silent };

enum class FaultKind {
  NullReply,          // inquiry answered with N
  WrongEcho,          // inquiry answered with another echo letter
  StringReply,        // numeric inquiry answered in the string form
  OverflowNumber,     // numeric reply with more digits than 32 bits hold
  LateReply,          // reply after delayMs
  DisconnectInReply,  // half a reply, then the connection closes
  OversizedLength,    // string reply announcing more bytes than it sends
  NegativeLength,     // string reply announcing `length`; download length negative is refused
  DisconnectInScan,   // scan data stops after `afterBytes` and the connection closes
  EmptyBlock,         // packetized data starts with a block of header only
  ShortBlockLength,   // a block header whose total length is below 8
  OversizedRecord,    // a raster record whose length runs past its block
  HugeBlock,          // a block header announcing more than the host may hold
  AbortStream,        // the last block carries the abort flag
  SilentScan,         // scan start sends nothing
  ShortRowCount,      // the end-of-page record counts `rows` lines fewer than were sent
};

struct Fault {
  FaultKind kind;
  int inquiry = -1;        // reply faults: the inquiry number they hit (-1: any)
  int count = 1;           // how many times (-1: always)
  int delayMs = 0;
  size_t afterBytes = 0;
  int rows = 0;
  int length = -5;         // the length a NegativeLength reply announces
};

// Points the scanner server's network port index 0 of the current machine at `port` (the
// ScanPortBase setting, which replaces 9290).
void UseScanPort(int port);

class SimScanner {
 public:
  explicit SimScanner(Identity identity = {});
  ~SimScanner();
  SimScanner(const SimScanner&) = delete;
  SimScanner& operator=(const SimScanner&) = delete;

  // Serves loopback TCP on `port` (0: an ephemeral one); returns the port, 0 on failure.
  int ListenTcp(int port = 0);
  // Serves the USB device path on the current machine; false when it cannot be registered.
  bool ListenUsb(const std::u16string& path);
  void Stop();
  // The interrupt pipe of the USB path (after ListenUsb): the packet size its channel request
  // reports and the packets its event waits complete with, in order.
  void SetInterruptPacketSize(unsigned long size);
  void QueueInterrupt(const std::vector<uint8_t>& packet);

  // The page the next scans deliver (the test chart when none is set) and the back of a duplex sheet.
  void SetPage(Image front, std::optional<Image> back = std::nullopt);
  // Greetings of the next TCP connections in order; the last one repeats.
  void SetGreetings(std::vector<Greeting> greetings);
  void AddFault(Fault fault);
  void PushError(int deviceError);
  // Raster bytes per record and body bytes per block of packetized data.
  void SetPacketSizes(int recordBytes, int blockBytes);

  // Every command received, in order, without the ESC (`*a600R`, `E`, `*s10323R`); raw data after
  // a download length shows as `<n bytes>`, syntax errors as `!` and the text.
  std::vector<std::string> Transcript() const;
  void ClearTranscript();
  // Waits up to timeoutMs until the transcript holds at least `count` entries; false on time-out.
  bool WaitTranscript(size_t count, int timeoutMs = 5000) const;
  // The present (R) value the device keeps for an inquiry number, -1 when none.
  int Value(int inquiry) const;
  int Connections() const { return m_connections; }
  bool LockHeld() const;
  // The page data of the last scan as the device made it (raw lines or the JPEG stream), before
  // packetizing.
  std::vector<uint8_t> LastPageData() const;
  // The JPEG quality the device encodes with for a Q factor of the compression command: factors 0
  // to 5 name levels from finest to coarsest, larger values are qualities themselves.
  static int JpegQuality(int qFactor);

  // Serves one connection on `fd` until the peer closes; used by the servers and by tests.
  void Serve(int fd, bool tcp);

 private:
  struct Session;
  struct Listener {
    int fd = -1;
    bool tcp = true;
    std::thread thread;
  };
  void AcceptLoop(Listener* listener);
  bool TakeFault(FaultKind kind, int inquiry, Fault* out = nullptr);
  void Reset();
  void Record(const std::string& text);
  std::string Reply(Session& s, int inquiry, char kind, bool& close);
  void SetCommand(Session& s, char group, char letter, long value, bool hasValue);
  std::vector<uint8_t> ScanData(bool& ok);
  std::vector<uint8_t> Packetize(const std::vector<uint8_t>& data, int rows);
  int PixelsPerLine() const;
  int LinesPerScan() const;
  int BitsPerPixel() const;
  int BackFlip() const;

  Identity m_id;
  std::u16string m_usbPath;
  mutable std::mutex m_lock;
  mutable std::condition_variable m_recorded;
  std::vector<Listener*> m_listeners;
  std::vector<std::thread> m_workers;
  std::vector<int> m_open;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_connections{0};
  int m_tcpActive = 0;
  std::vector<Greeting> m_greetings;
  std::vector<Fault> m_faults;
  std::vector<std::string> m_transcript;
  std::map<std::pair<char, char>, long> m_settings;  // (group, letter) → value
  std::vector<int> m_errors;
  bool m_lockHeld = false;
  Image m_front;
  std::optional<Image> m_back;
  bool m_sheetLoaded = false;
  int m_feederStatus = 0;  // 0 ready, 1026 empty after a failed load
  bool m_backNext = false;
  // The last page's data, sent again while the request and the page are unchanged.
  std::string m_lastKey;
  std::vector<uint8_t> m_lastData;
  int m_recordBytes = 8000;
  int m_blockBytes = 16000;
};

}  // namespace qxsim
