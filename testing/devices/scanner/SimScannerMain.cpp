// simscanner: runs the simulated scanner until stopped (SIGINT, SIGTERM or the end of standard input).
//   simscanner [--machine ROOT] [--port BASE] [--usb PATH] [--feeder PAGES] [--duplex] [--refuse-lock]
// Listens on loopback TCP BASE, BASE+1 and BASE+2 (default 9290: port indexes 0/1, 2 and 3; 0 picks
// three free ports) and,
// with --usb and a machine, serves the device path PATH of that machine.
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SimScanner.h"
#include "platform/Machine.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

std::u16string Widen(const char* s) {
  std::u16string out;
  for (; *s; ++s) out.push_back(char16_t(static_cast<unsigned char>(*s)));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  qxsim::Identity identity;
  int base = 9290;
  const char* machine = nullptr;
  const char* usb = nullptr;
  for (int i = 1; i < argc; ++i) {
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "simscanner: %s needs a value\n", argv[i]);
        std::exit(2);
      }
      return argv[++i];
    };
    if (!std::strcmp(argv[i], "--machine")) machine = next();
    else if (!std::strcmp(argv[i], "--port")) base = std::atoi(next());
    else if (!std::strcmp(argv[i], "--usb")) usb = next();
    else if (!std::strcmp(argv[i], "--feeder")) {
      identity.hasFeeder = true;
      identity.feederPages = std::atoi(next());
    } else if (!std::strcmp(argv[i], "--duplex")) identity.duplex = true;
    else if (!std::strcmp(argv[i], "--refuse-lock")) identity.grantLock = false;
    else {
      std::fprintf(stderr, "usage: simscanner [--machine ROOT] [--port BASE] [--usb PATH] [--feeder PAGES] "
                           "[--duplex] [--refuse-lock]\n");
      return 2;
    }
  }
  if (machine) platform::SetCurrentMachine(platform::Machine::Open(machine));
  qxsim::SimScanner scanner(identity);
  for (int k = 0; k < 3; ++k) {
    int port = scanner.ListenTcp(base ? base + k : 0);  // --port 0: three ephemeral ports
    if (!port) {
      std::fprintf(stderr, "simscanner: cannot listen on port %d\n", base + k);
      return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", port);
  }
  if (usb) {
    if (!machine || !scanner.ListenUsb(Widen(usb))) {
      std::fprintf(stderr, "simscanner: cannot serve %s (a machine is needed)\n", usb);
      return 1;
    }
    std::printf("serving %s\n", usb);
  }
  std::fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!g_stop) {
    pollfd p{0, POLLIN, 0};
    int r = ::poll(&p, 1, 200);
    if (r > 0) {
      char c;
      if (::read(0, &c, 1) <= 0) break;
    }
  }
  scanner.Stop();
  return 0;
}
