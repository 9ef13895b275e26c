// controldemo: the scanner session object of the minidriver against the simulated scanner. Starts
// the simulated scanner (a model that keeps its profile in the device) on a loopback port, opens
// it through QXScanClassFactory over the scanner device server, prints what the front end learns
// (model, firmware, limits, resolution list), then scans an A4 colour page from the glass and a
// duplex job from the feeder through the reader thread, and writes them as PNG files into the
// machine's C:\Scans (control-*.png), printing where they are. The colour page then goes through
// the image engine as the front end hands it over, and arrives finished in colour, gray and line
// art, and a copy with a dull blue cast before and after the automatic levels (engine-*.png).
//   QX_MACHINE_ROOT=<sandbox> controldemo
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AttributeIds.h"
#include "CAttributePort.h"
#include "CQXScanModel.h"
#include "EngineHarness.h"
#include "QXVNWIA_SCL.h"
#include "ScanPictures.h"
#include "SimScanner.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "scanlib.h"

namespace {

// The host path of C:\Scans\<name> in the machine.
std::string HostPath(const std::string& name) {
  std::string root = std::getenv("QX_MACHINE_ROOT") ? std::getenv("QX_MACHINE_ROOT") : ".";
  return root + "/drive_c/Scans/" + name;
}

bool Check(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "controldemo: %s failed: 0x%08lx\n", what, static_cast<unsigned long>(hr));
  return false;
}

// One page through the front end's calls; the RGB lines, or empty with `hr` set.
std::vector<uint8_t> Page(CQXScan& s, ScanProps props, int dpi, HRESULT& hr, DWORD& width, bool& jobEnded) {
  std::vector<uint8_t> page;
  jobEnded = false;
  if (!Check(hr = s.firstScanInit(props), "firstScanInit")) return page;
  ImageTypeRecord type{0, 8, 0};
  s.initImtyp(&type);
  ScanGeometry g{};
  g.width = g.width2 = 2480 * dpi / 300;
  g.height = g.height2 = 3508 * dpi / 300;
  g.xResolution = g.yResolution = dpi;
  DWORD v = 0;
  s.getMaxWidth(false, 0, props.useADF, &v);
  g.maxWidth = int32_t(v);
  s.getMaxHeight(false, 0, props.useADF, &v);
  g.maxHeight = int32_t(v);
  s.getMinResolution(false, props.useADF, &v);
  g.minXResolution = g.minYResolution = int32_t(v);
  s.getMaxXResolution(false, props.useADF, &v);
  g.maxXResolution = int32_t(v);
  s.getMaxYResolution(false, props.useADF, &v);
  g.maxYResolution = int32_t(v);
  bool a = false;
  DWORD kind = 0, h = 0, bpl = 0;
  if (!Check(hr = s.initGeom2(&g, 0, &a, &kind), "initGeom2") || !Check(hr = s.secondScanInit(&width, &h, &bpl), "secondScanInit"))
    return page;
  hr = s.finalScanInit();
  if (SUCCEEDED(hr)) {
    std::vector<uint8_t> buffer(size_t(bpl) * 64);
    WORD phase = 2;
    while (page.size() < size_t(bpl) * h) {
      DWORD count = 1;
      hr = s.scan(phase, buffer.data(), DWORD(buffer.size()), &count, bpl);
      phase = 0;
      if (!Check(hr, "scan")) break;
      page.insert(page.end(), buffer.begin(), buffer.begin() + count);
      if (count < buffer.size()) break;
    }
  }
  jobEnded = s.scanTerm(false) == S_FALSE;
  if (FAILED(hr)) page.clear();
  return page;
}

// RGB rows as the bitmap the front end's image stream receives.
std::vector<uint8_t> Bitmap(const std::vector<uint8_t>& rgb, int width) {
  const size_t lines = rgb.size() / (size_t(width) * 3);
  std::vector<std::vector<uint8_t>> rows(lines, std::vector<uint8_t>(size_t(width) * 3));
  for (size_t y = 0; y < lines; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < 3; ++k) rows[y][3 * x + k] = rgb[(y * width + x) * 3 + 2 - k];
  const size_t rowBytes = (size_t(width) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> bmp(54 + rowBytes * lines, 0);
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER info{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = 54;
  fh.bfSize = uint32_t(bmp.size());
  info.biSize = 40;
  info.biWidth = width;
  info.biHeight = -int32_t(lines);
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biSizeImage = uint32_t(rowBytes * lines);
  info.biXPelsPerMeter = info.biYPelsPerMeter = 11811;
  std::memcpy(bmp.data(), &fh, 14);
  std::memcpy(bmp.data() + 14, &info, 40);
  for (size_t y = 0; y < lines; ++y) std::memcpy(bmp.data() + 54 + y * rowBytes, rows[y].data(), rows[y].size());
  return bmp;
}

bool Save(const DeliveredImage& image, const std::string& name) {
  const std::string host = HostPath(name);
  if (image.width <= 0 || !qxsim::WriteRgbPng(host, image.Rgb(), image.width, image.height)) {
    std::fprintf(stderr, "controldemo: cannot write %s\n", host.c_str());
    return false;
  }
  std::printf("engine %d x %d, %d bits -> %s\n", image.width, image.height, image.bitCount, host.c_str());
  return true;
}

// The scanned page through the engine in the front end's calling order, in bands of 64 rows.
bool ThroughTheEngine(const std::vector<uint8_t>& rgb, int width) {
  const std::vector<uint8_t> page = Bitmap(rgb, width);
  struct Kind {
    const char* name;
    LONG dataType;
  };
  for (const Kind& k : {Kind{"engine-colour.png", 3}, Kind{"engine-gray.png", 2}, Kind{"engine-lineart.png", 0}}) {
    EngineHarness h(k.dataType);
    h.Run(page, 64);
    if (FAILED(h.endResult) || !Save(h.Image(), k.name)) return false;
  }
  // A dull copy with a blue cast: the first page analyses exposure, automatic levels then asks for
  // colour too, and the page after that comes out with both.
  std::vector<uint8_t> dull = rgb;
  for (size_t i = 0; i < dull.size(); ++i) dull[i] = uint8_t(std::min(255, 70 + dull[i] * 100 / 255 + (i % 3 == 2 ? 26 : 0)));
  const std::vector<uint8_t> cast = Bitmap(dull, width);
  EngineHarness h(3);
  h.Run(cast, 64);
  if (FAILED(h.endResult) || !Save(h.Image(), "engine-cast-before.png")) return false;
  CAttributePort bus(h.engine.Bus());
  bus.SetAttributeLong(DV_ATTR_AUTO_LEVELS, 1);
  h.Page(cast, 64);
  h.Page(cast, 64);
  return SUCCEEDED(h.endResult) && Save(h.Image(), "engine-cast-after.png");
}

}  // namespace

int main() {
  // Model 70 keeps its scanner profile in the device.
  const char* models[6] = {"QX-70", "", "", "", "", ""};
  SetSclModelStrings(models);
  qxsim::Identity identity;
  identity.model21 = "QX-70";
  identity.modelQuov = "Lumivex A4 sim";
  identity.hasFeeder = true;
  identity.feederPages = 2;
  identity.duplex = true;
  identity.spf = "VERSION\n3\nFB\n1.02 0 0 0 1 0 0 0 0.98\nJPEG_QFACTOR_24\n1\n600 1 3\n";
  qxsim::SimScanner sim(identity);
  qxsim::Image chart = qxsim::TestChart();
  qxsim::Image back = chart;
  for (auto& b : back.pixels) b = uint8_t(255 - b);
  sim.SetPage(chart, back);
  int port = sim.ListenTcp(0);
  if (!port) {
    std::fprintf(stderr, "controldemo: the simulated scanner cannot listen\n");
    return 1;
  }
  std::printf("simulated scanner on 127.0.0.1:%d\n", port);
  qxsim::UseScanPort(port);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IScanner* scanner = nullptr;
  if (FAILED(scanlib::Create(nullptr, IID_IScanner, reinterpret_cast<void**>(&scanner)))) return 1;
  std::unique_ptr<CQXScan> session(QXScanClassFactory(scanner));
  int status = 0;
  if (session && Check(session->initDriver(u"name:127.0.0.1\\port:0", DEVIO_NETWORK), "initDriver")) {
    LPWSTR model = nullptr, firmware = nullptr;
    session->getModelNumber(&model);
    session->getFirmwareVersion(&firmware);
    std::printf("model %s, firmware %s\n", model ? platform::Utf16ToUtf8(model).c_str() : "?",
                firmware ? platform::Utf16ToUtf8(firmware).c_str() : "?");
    CoTaskMemFree(model);
    CoTaskMemFree(firmware);
    DWORD w = 0, h = 0, minRes = 0, maxX = 0, maxY = 0, capacity = 0;
    session->getMaxWidth(false, 0, false, &w);
    session->getMaxHeight(false, 0, false, &h);
    session->getMinResolution(false, false, &minRes);
    session->getMaxXResolution(false, false, &maxX);
    session->getMaxYResolution(false, false, &maxY);
    session->getADFCapacity(&capacity);
    std::printf("glass %lu x %lu (1/300 inch), %lu to %lu x %lu dpi, feeder of %lu sheets\n",
                static_cast<unsigned long>(w), static_cast<unsigned long>(h), static_cast<unsigned long>(minRes),
                static_cast<unsigned long>(maxX), static_cast<unsigned long>(maxY),
                static_cast<unsigned long>(capacity));
    ScanProps glass{};
    session->firstScanInit(glass);
    ScanGeomControl k{};
    if (SUCCEEDED(session->getGeomControl(&k))) {
      std::printf("resolutions:");
      for (int i = 0; i < k.entries[kGeomXListCount]; ++i) std::printf(" %d", k.entries[kGeomXList + i]);
      std::printf("\n");
    }
    CreateDirectoryW(u"C:\\Scans", nullptr);
    struct Job {
      const char* name;
      ScanProps props;
      int dpi;
    };
    ScanProps duplex{};
    duplex.useADF = 1;
    duplex.duplex = 1;
    std::vector<Job> jobs = {{"control-a4-colour.png", glass, 300}};
    for (int i = 1; i <= 4; ++i)
      jobs.push_back({nullptr, duplex, 150});
    int sheetSide = 0;
    for (const Job& job : jobs) {
      HRESULT hr = S_OK;
      DWORD width = 0;
      bool ended = false;
      std::vector<uint8_t> rgb = Page(*session, job.props, job.dpi, hr, width, ended);
      if (rgb.empty()) {
        if (!job.name && (hr == KESTA_E_ADF_EMPTY || hr == KESTA_E_NEEDS_PAPER)) break;  // the feeder is empty
        status = 1;
        break;
      }
      std::string name = job.name ? job.name
                                  : "control-feeder-" + std::to_string(sheetSide / 2 + 1) +
                                        (sheetSide % 2 ? "-back.png" : "-front.png");
      if (!job.name) ++sheetSide;
      std::string host = HostPath(name);
      if (!qxsim::WriteRgbPng(host, rgb, int(width), int(rgb.size() / (size_t(width) * 3)))) {
        std::fprintf(stderr, "controldemo: cannot write %s\n", host.c_str());
        status = 1;
        break;
      }
      std::printf("scanned %lu x %zu pixels -> %s\n", static_cast<unsigned long>(width), rgb.size() / (size_t(width) * 3),
                  host.c_str());
      if (job.name && !ThroughTheEngine(rgb, int(width))) {
        status = 1;
        break;
      }
      if (ended) break;
    }
    session->closeDriver(true);
  } else {
    status = 1;
  }
  session.reset();
  scanner->Release();
  CoUninitialize();
  sim.Stop();
  SetSclModelStrings(nullptr);
  return status;
}
