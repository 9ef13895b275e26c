// The session object fed with device records from the fuzzing input.
#include "ScanControlFuzzEntry.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CQXScanModel.h"
#include "ScannerPeer.h"
#include "SimScanner.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"
#include "scanlib.h"

namespace {

constexpr const char16_t* kUsbPath = u"\\\\?\\usb#vid_5a51&pid_2207#fuzz0#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

// Reads the input front to back; bytes past its end read as 0.
class Reader {
 public:
  // Each take reads a fixed number of bytes whatever the flags say, so every field keeps the same
  // offset in the input.
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  template <class T>
  T Take() {
    T value{};
    Bytes(&value, sizeof value);
    return value;
  }
  // The output is zeroed first, so bytes missing at the end of the input read as 0. m_pos moves on
  // by the full `n` even past the end, so every later take reads 0 and Rest returns empty.
  // Example: with size 3 and m_pos 2, a four-byte take copies 1 byte and m_pos becomes 6.
  void Bytes(void* out, size_t n) {
    std::memset(out, 0, n);
    // m_pos can run past m_size, so the comparison keeps the subtraction from wrapping.
    size_t have = m_pos < m_size ? std::min(n, m_size - m_pos) : 0;
    if (have) std::memcpy(out, m_data + m_pos, have);
    m_pos += n;
  }
  std::string Rest() const { return m_pos < m_size ? std::string(m_data + m_pos, m_data + m_size) : std::string(); }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// One machine and one simulated device for the whole run; the test clock makes warm-ups instant.
struct World {
  // The machine member is built before this body runs, so the simulated device and COM start
  // inside that machine.
  World() {
    platform::testing::UseTestClock();
    sim = std::make_unique<qxsim::SimScanner>();
    sim->ListenUsb(kUsbPath);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  platform::testing::TempMachine machine;
  std::unique_ptr<qxsim::SimScanner> sim;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

int ScanControlFuzzOne(const uint8_t* data, size_t size) {
  // Static, so one machine and one device serve every input.
  static World world;
  (void)world;
  Reader in(data, size);
  // Each bit of `flags` chooses whether one record below replaces the peer's own. All records are
  // read either way.
  const uint8_t flags = in.Take<uint8_t>();
  qxsim::ScannerPeer* peer = qxsim::ScannerPeer::Create(&scanlib::Create);
  if (!peer) return 0;

  auto scanner = in.Take<SCANNER_CAPABILITIES>();
  auto adf2 = in.Take<ADF2_CAPABILITIES>();
  auto adf3 = in.Take<ADF3_CAPABILITIES>();
  auto compression = in.Take<COMPRESSION_CAPABILITIES>();
  auto xpa = in.Take<XPA_CAPABILITIES>();
  const uint8_t templateCount = in.Take<uint8_t>();
  // Four templates are always read so the fields that follow stay in place. Then only
  // templateCount % 5 are kept (0 to 4); for example, a count of 7 keeps 2.
  std::vector<XPA_TEMPLATE> templates(4);
  for (auto& t : templates) t = in.Take<XPA_TEMPLATE>();
  templates.resize(templateCount % 5);
  auto nvram = in.Take<NVRAM_CAPABILITIES>();
  const uint32_t scanCount = in.Take<uint32_t>(), firstUse = in.Take<uint32_t>();
  std::array<RESCCD_TABLE, 3> tables;
  for (auto& t : tables) t = in.Take<RESCCD_TABLE>();
  const uint32_t spfSize = in.Take<uint32_t>(), bytesPerLine = in.Take<uint32_t>();
  ImageTypeRecord type = in.Take<ImageTypeRecord>();
  ScanProps props = in.Take<ScanProps>();
  const uint16_t dpi = in.Take<uint16_t>(), width = in.Take<uint16_t>(), height = in.Take<uint16_t>();
  const std::string text = in.Rest();

  if (flags & 1) peer->scannerCaps = scanner;
  if (flags & 2) peer->adf2Caps = adf2;
  if (flags & 4) peer->adf3Caps = adf3;
  if (flags & 8) peer->compressionCaps = compression;
  if (flags & 16) {
    peer->xpaCaps = xpa;
    // The lamp state comes from the low bit of the first model-number byte.
    peer->xpaLamp = uint8_t(xpa.byModelNumber[0] & 1);
    peer->templates = templates;
  }
  if (flags & 32) {
    peer->nvramCaps = nvram;
    peer->nvram[NVRAM_SCAN_COUNT] = scanCount;
    peer->nvram[NVRAM_FIRST_USE_DATE] = firstUse;
  }
  if (flags & 64) peer->resCCD = tables;
  if (flags & 128) {
    peer->spfText = text;
    peer->spfSize = spfSize;
  }
  // A zero bytes-per-line leaves the peer's buffer info as it was.
  if (bytesPerLine) peer->bufferInfo = BUFFER_INFO{width, height, bytesPerLine, {}};

  {
    // The session lives in its own scope, so it is destroyed before the lock balance is checked
    // and the peer is released.
    std::unique_ptr<CQXScan> session(QXScanClassFactory(peer));
    Check(session != nullptr);
    session->initDriver(kUsbPath, DEVIO_USB);
    if (SUCCEEDED(session->firstScanInit(props))) {
      session->initImtyp(&type);
      ScanGeometry g{};
      // The modulo keeps the width and height within 0 to 300 and the resolution within 0 to 600.
      g.width = g.width2 = width % 301;
      g.height = g.height2 = height % 301;
      g.xResolution = g.yResolution = dpi % 601;
      DWORD v = 0;
      session->getMaxWidth(props.useXPA, 0, props.useADF, &v);
      g.maxWidth = int32_t(v);
      session->getMaxHeight(props.useXPA, 0, props.useADF, &v);
      g.maxHeight = int32_t(v);
      g.minXResolution = g.minYResolution = 75;
      g.maxXResolution = g.maxYResolution = 600;
      bool a = false;
      DWORD kind = 0;
      session->initGeom2(&g, 0, &a, &kind);
      // initGeom2 must leave `kind` at 0, 1 or 2 whatever the input.
      Check(kind <= 2);
      ScanGeomControl k{};
      if (SUCCEEDED(session->getGeomControl(&k))) {
        Check(k.entries[kGeomXListCount] >= 0 && k.entries[kGeomXListCount] <= kGeomListMax);
        Check(k.entries[kGeomYListCount] >= 0 && k.entries[kGeomYListCount] <= kGeomListMax);
      }
      session->createScannerTonemap();
      session->setJpegQFactor();
      // A short scan of a small window: a few requests, then the scan is ended.
      DWORD w = 0, h = 0, bpl = 0;
      // The scan only runs when the window that initGeom2 left in `g` is at most 300 by 300.
      if (g.windowWidth <= 300 && g.windowLength <= 300 && SUCCEEDED(session->secondScanInit(&w, &h, &bpl)) &&
          SUCCEEDED(session->finalScanInit())) {
        std::vector<BYTE> buffer(4096);
        WORD phase = 2;
        // At most four requests of 4096 bytes are made. Phase 2 goes with the first request only
        // and 0 with the rest. A short or failed request ends the loop.
        for (int i = 0; i < 4; ++i) {
          DWORD count = 1;
          HRESULT hr = session->scan(phase, buffer.data(), DWORD(buffer.size()), &count, bpl);
          phase = 0;
          Check(count <= buffer.size());
          if (FAILED(hr) || count < buffer.size()) break;
        }
      }
      // scanTerm and releaseScanner run even when secondScanInit or finalScanInit failed.
      session->scanTerm(true);
      session->releaseScanner();  // a fed sheet keeps its feeder job open past scanTerm
    }
    session->closeDriver(true);
  }
  // Every lock the session took on the peer must have been released by this point.
  Check(peer->LocksBalanced());
  peer->Release();
  return 0;
}
