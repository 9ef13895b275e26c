// The simulated scanner as a host sees it: greeting, strict parser, replies, error stack, lock,
// scan data raw, packetized and JPEG, the USB device file and faults.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include <jpeglib.h>

#include "ScanPictures.h"
#include "SimScanner.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/testing/TempMachine.h"

namespace {

// A plain host client of the simulated scanner.
class Client {
 public:
  explicit Client(int port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{5, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    m_ok = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { ::close(m_fd); }
  bool ok() const { return m_ok; }
  void Send(const std::string& s) { ASSERT_EQ(ssize_t(s.size()), ::send(m_fd, s.data(), s.size(), MSG_NOSIGNAL)); }
  std::string Read(size_t n) {
    std::string out;
    char buf[65536];
    while (out.size() < n) {
      ssize_t r = ::recv(m_fd, buf, std::min(sizeof buf, n - out.size()), 0);
      if (r <= 0) break;
      out.append(buf, size_t(r));
    }
    return out;
  }
  // Reads one reply: up to and including the first upper-case letter (and W data).
  std::string Reply() {
    std::string out;
    char c;
    while (::recv(m_fd, &c, 1, 0) == 1) {
      out.push_back(c);
      if (c >= 'A' && c <= 'Z' && out.size() > 3) break;
    }
    if (!out.empty() && out.back() == 'W') {
      size_t digits = out.find_last_not_of("0123456789", out.size() - 2);
      out += Read(size_t(std::stoul(out.substr(digits + 1, out.size() - 2 - digits))));
    }
    return out;
  }

 private:
  int m_fd;
  bool m_ok = false;
};

TEST(SimScannerTest, GreetingRepliesSettingsErrorsAndTranscript) {
  qxsim::SimScanner sim;
  int port = sim.ListenTcp();
  ASSERT_NE(0, port);
  Client c(port);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ("00", c.Read(2));
  {
    Client second(port);  // one host at a time
    EXPECT_EQ("01", second.Read(2));
  }
  c.Send("\x1b*s10323H");
  EXPECT_EQ("\x1b*s10323g600V", c.Reply());
  c.Send("\x1b*a1200R\x1b*f600P\x1b*a8G\x1b*s10323R");
  EXPECT_EQ("\x1b*s10323p600V", c.Reply());  // clamped at the maximum
  c.Send("\x1b*s1024E\x1b*s1025E\x1b*s19E\x1b*s18E\x1b*s99999R");
  EXPECT_EQ("\x1b*s1024d1200V", c.Reply());  // 600/300 inch at 600 dpi
  EXPECT_EQ("\x1b*s1025d1200V", c.Reply());
  EXPECT_EQ("\x1b*s19dN", c.Reply());
  EXPECT_EQ("\x1b*s18d7WSIMSCAN", c.Reply());
  EXPECT_EQ("\x1b*s99999pN", c.Reply());
  // A malformed command and a download: the error stack counts, the clear empties it.
  c.Send("x\x1b*a3W\x01\x02\x03\x1b*s257E\x1b*s261E");
  EXPECT_EQ("\x1b*s257d1V", c.Reply());
  EXPECT_EQ("\x1b*s261d1V", c.Reply());
  c.Send("\x1b*oE\x1b*s257E");
  EXPECT_EQ("\x1b*s257d0V", c.Reply());
  std::vector<std::string> expected = {"*s10323H", "*a1200R", "*f600P", "*a8G", "*s10323R", "*s1024E",
                                       "*s1025E",  "*s19E",   "*s18E",  "*s99999R", "!byte 120 outside a command",
                                       "*a3W",     "<3 bytes>", "*s257E", "*s261E", "*oE", "*s257E"};
  EXPECT_EQ(expected, sim.Transcript());
}

TEST(SimScannerTest, DeviceLockGrantedAndRefused) {
  for (bool grant : {true, false}) {
    qxsim::Identity id;
    id.grantLock = grant;
    qxsim::SimScanner sim(id);
    Client c(sim.ListenTcp());
    c.Read(2);
    c.Send("\x1b*f1H\x1b*s505E");
    EXPECT_EQ(grant ? "\x1b*s505d4W4711" : "\x1b*s505d1W0", c.Reply());
    EXPECT_EQ(grant, sim.LockHeld());
  }
}

// Scans a 300 x 100 pixel window at 150 dpi (extents in 1/300 inch) and returns the data stream.
std::string Scan(qxsim::SimScanner& sim, Client& c, const std::string& settings, size_t bytes) {
  c.Send("\x1b*f600P\x1b*f200Q" + settings + "\x1b*f0S");
  (void)sim;
  return c.Read(bytes);
}

TEST(SimScannerTest, RawPacketizedAndJpegScans) {
  qxsim::SimScanner sim;
  sim.SetPacketSizes(500, 2000);
  Client c(sim.ListenTcp());
  c.Read(2);
  std::string raw = Scan(sim, c, "", 300 * 3 * 100);
  ASSERT_EQ(size_t(90000), raw.size());

  // Packetized: blocks whose records hold the same bytes, then an end-page record with 100 rows.
  c.Send("\x1b*m2S\x1b*f0S");
  std::string data;
  int rows = -1;
  while (rows < 0) {
    std::string header = c.Read(8);
    ASSERT_EQ(8u, header.size());
    uint32_t total = uint8_t(header[0]) | uint8_t(header[1]) << 8 | uint8_t(header[2]) << 16 | uint32_t(uint8_t(header[3])) << 24;
    ASSERT_LE(total, 2008u);
    std::string body = c.Read(total - 8);
    for (size_t at = size_t(uint8_t(header[4])) - 8; at < body.size();) {
      uint8_t type = uint8_t(body[at]);
      if (type == 0) {
        at += 36;
      } else if (type == 1) {
        size_t n = uint8_t(body[at + 2]) | uint8_t(body[at + 3]) << 8;
        data += body.substr(at + 4, n);
        at += 4 + n;
      } else {
        ASSERT_EQ(2, type);
        rows = uint8_t(body[at + 4]);
        EXPECT_EQ(0x02, uint8_t(header[7]));
        at += 12;
      }
    }
  }
  EXPECT_EQ(100, rows);
  EXPECT_EQ(raw, data);

  // JPEG at quality 90 decodes to the window's size.
  c.Send("\x1b*m0S\x1b*a2C\x1b*m90Q\x1b*f0S");
  std::string jpeg;
  while (jpeg.size() < 2 || jpeg.substr(jpeg.size() - 2) != "\xff\xd9") jpeg += c.Read(1);
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  ASSERT_EQ(JPEG_HEADER_OK, jpeg_read_header(&d, TRUE));
  EXPECT_EQ(300u, d.image_width);
  EXPECT_EQ(100u, d.image_height);
  EXPECT_EQ(3, d.num_components);
  jpeg_destroy_decompress(&d);
}

// The framed page's green gradient runs from its top to its bottom without wrapping round, so its
// lower rows never repeat its upper ones, whatever the seed.
TEST(SimScannerTest, FramedPageGradientRunsToTheBottom) {
  for (int seed : {0, 17, 200}) {
    const qxsim::Image page = qxsim::FramedPage(2550, 3508, uint8_t(seed));
    int previous = -1;
    for (int y = 4; y < page.height - 4; ++y) {
      const int green = page.Row(y)[100 * 3 + 1];
      ASSERT_GE(green, previous) << "seed " << seed << " row " << y;
      previous = green;
    }
    EXPECT_GT(previous, page.Row(4)[100 * 3 + 1]) << "seed " << seed;
  }
}

TEST(SimScannerTest, UsbDeviceFileReachesTheSameDevice) {
  platform::testing::TempMachine machine;
  qxsim::SimScanner sim;
  const char16_t path[] = u"\\\\?\\usb#vid_5a51&pid_5511#sim#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
  ASSERT_TRUE(sim.ListenUsb(path));
  HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "\x1b*s10324H", 9, &n, nullptr));
  std::string reply;
  char buf[32];
  while (reply.find('V') == std::string::npos && ReadFile(h, buf, sizeof buf, &n, nullptr) && n) reply.append(buf, n);
  EXPECT_EQ("\x1b*s10324g1200V", reply);
  CloseHandle(h);
  EXPECT_EQ(std::vector<std::string>{"*s10324H"}, sim.Transcript());
}

TEST(SimScannerTest, ReplyFaults) {
  qxsim::SimScanner sim;
  sim.AddFault({qxsim::FaultKind::NullReply, 10323});
  sim.AddFault({qxsim::FaultKind::WrongEcho, 10324});
  sim.AddFault({qxsim::FaultKind::StringReply, 10312});
  Client c(sim.ListenTcp());
  c.Read(2);
  c.Send("\x1b*s10323R\x1b*s10324R\x1b*s10312R\x1b*s10323R");
  EXPECT_EQ("\x1b*s10323pN", c.Reply());
  EXPECT_EQ("\x1b*s10324g150V", c.Reply());
  EXPECT_EQ("\x1b*s10312p3W123", c.Reply());
  EXPECT_EQ("\x1b*s10323p150V", c.Reply());  // a fault of count 1 is used up
}

}  // namespace
