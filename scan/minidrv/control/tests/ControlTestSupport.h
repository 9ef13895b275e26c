// The session object against scanlib (registered in a temporary machine) over the simulated
// scanner, through the aggregating scanner peer: fixture and page helpers of the control tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CQXScanModel.h"
#include "QXVNWIA_SCL.h"
#include "ScanPictures.h"
#include "ScannerPeer.h"
#include "SimScanner.h"
#include "SimScannerData.h"
#include "platform/Modules.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"
#include "scanlib.h"

namespace controltest {

using Bytes = std::vector<uint8_t>;

inline constexpr const char16_t* kUsbPath =
    u"\\\\?\\usb#vid_5a51&pid_2207#sim0#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

inline qxsim::Image Page(int width, int height, uint8_t seed) {
  return qxsim::FramedPage(width, height, seed);
}

inline qxsim::Identity Feeder(bool duplex, int pages = 3) {
  qxsim::Identity id;
  id.hasFeeder = true;
  id.feederPages = pages;
  id.duplex = duplex;
  return id;
}

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char16_t* folder = u"C:\\Program Files\\Scanner";
    ASSERT_TRUE(platform::testing::InstallBuiltModule(u"scanlib.dll", folder));
    std::u16string path = std::u16string(folder) + u"\\scanlib.dll";
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, module);
    auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(module, "DllRegisterServer"));
    ASSERT_EQ(S_OK, reg());
    FreeLibrary(module);
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  }
  void TearDown() override {
    if (session) {
      session->closeDriver(true);
      session.reset();
    }
    if (peer) {
      EXPECT_TRUE(peer->LocksBalanced()) << "locks " << peer->Locks(handle) << " unlocks " << peer->Unlocks(handle);
      peer->Release();
      peer = nullptr;
    }
    if (sim) sim->Stop();
    if (linked) SetSclModelStrings(nullptr);
    CoUninitialize();
  }

  // The simulated scanner on a USB path or on loopback TCP (the network device), and the peer.
  void StartUsb(qxsim::Identity id = {}) {
    sim = std::make_unique<qxsim::SimScanner>(id);
    ASSERT_TRUE(sim->ListenUsb(kUsbPath));
    if (!id.model21.empty()) {
      // The device is model 70, which keeps a profile, through the linked class.
      linked = true;
      static std::string model;
      model = id.model21;
      const char* models[6] = {model.c_str(), "", "", "", "", ""};
      SetSclModelStrings(models);
    }
    device = kUsbPath;
    ioType = DEVIO_USB;
    MakePeer();
  }
  void StartNetwork(qxsim::Identity id = {}) {
    sim = std::make_unique<qxsim::SimScanner>(id);
    int port = sim->ListenTcp();
    ASSERT_NE(0, port);
    qxsim::UseScanPort(port);
    device = u"name:127.0.0.1\\port:0";
    ioType = DEVIO_NETWORK;
    MakePeer();
  }
  void MakePeer() {
    peer = qxsim::ScannerPeer::Create(linked ? &scanlib::Create : nullptr);
    ASSERT_NE(nullptr, peer);
  }
  // The session object from the factory and its initDriver.
  HRESULT Init() {
    session.reset(QXScanClassFactory(peer));
    if (!session) return E_OUTOFMEMORY;
    HRESULT hr = session->initDriver(device.c_str(), WORD(ioType));
    handle = session->Session();
    return hr;
  }

  // A geometry record for a window in pixels at `dpi` of the selected source, as the front end
  // fills it from the limit getters.
  ScanGeometry Geometry(int dpi, int x, int y, int width, int height, bool adf = false) {
    ScanGeometry g{};
    g.x = x;
    g.y = y;
    g.width = g.width2 = width;
    g.height = g.height2 = height;
    g.xResolution = g.yResolution = dpi;
    DWORD v = 0;
    session->getMaxWidth(false, 0, adf, &v);
    g.maxWidth = int32_t(v);
    session->getMaxHeight(false, 0, adf, &v);
    g.maxHeight = int32_t(v);
    session->getMinResolution(false, adf, &v);
    g.minXResolution = g.minYResolution = int32_t(v);
    session->getMaxXResolution(false, adf, &v);
    g.maxXResolution = int32_t(v);
    session->getMaxYResolution(false, adf, &v);
    g.maxYResolution = int32_t(v);
    return g;
  }

  // The front end's preparation of a page up to finalScanInit (not run when `final` is false):
  // scan properties, image type, geometry at `dpi`, secondScanInit. The first failure, else S_OK.
  HRESULT Prepare(ScanProps props, DWORD dataType, DWORD bits, int dpi, int width, int height, DWORD* bpl,
                  DWORD* lines = nullptr, bool final = true) {
    HRESULT hr = session->firstScanInit(props);
    if (FAILED(hr)) return hr;
    ImageTypeRecord type{dataType, bits, 0};
    session->initImtyp(&type);
    ScanGeometry g = Geometry(dpi, 0, 0, width, height, props.useADF);
    bool a = false;
    DWORD kind = 0, w = 0, h = 0;
    if (FAILED(hr = session->initGeom2(&g, 0, &a, &kind)) || FAILED(hr = session->secondScanInit(&w, &h, bpl)))
      return hr;
    if (lines) *lines = h;
    pixelWidth = w;
    return final ? session->finalScanInit() : S_OK;
  }

  // One page through the front end's calls: scan properties, image type, geometry, the three
  // preparation steps, `scan` in requests of `request` bytes and scanTerm. `result` takes the
  // first failure (or S_OK), `info` the line geometry.
  Bytes ScanPage(ScanProps props, DWORD dataType, DWORD bits, int dpi, int width, int height, DWORD request,
                 HRESULT* result, BUFFER_INFO* info = nullptr, bool force = false, HRESULT* termResult = nullptr) {
    Bytes page;
    DWORD bpl = 0, h = 0;
    *result = Prepare(props, dataType, bits, dpi, width, height, &bpl, &h, false);
    if (FAILED(*result)) return page;
    if (info) *info = BUFFER_INFO{pixelWidth, h, bpl, {}};
    *result = session->finalScanInit();
    if (SUCCEEDED(*result) && beforeScan) beforeScan();
    if (SUCCEEDED(*result)) {
      Bytes buffer(request);
      WORD phase = 2;
      // The front end asks until it holds the page's lines, or until a short count ends it early.
      const size_t whole = size_t(bpl) * h;
      for (int i = 0; i < 100000 && page.size() < whole; ++i) {
        DWORD count = 1;
        HRESULT hr = session->scan(phase, buffer.data(), request, &count, bpl);
        phase = 0;
        if (FAILED(hr)) {
          *result = hr;
          break;
        }
        page.insert(page.end(), buffer.begin(), buffer.begin() + count);
        if (count < request) break;
      }
    }
    HRESULT term = session->scanTerm(force);
    if (termResult) *termResult = term;
    return page;
  }

  // The scanlib class linked into the test instead of scanlib.dll, for devices that need model
  // strings set in the process (a stored profile).
  bool linked = false;
  // Pixels per line of the last page Prepare set up.
  DWORD pixelWidth = 0;
  // Runs between finalScanInit and the first scan call of ScanPage.
  std::function<void()> beforeScan;
  platform::testing::TempMachine machine;
  std::unique_ptr<qxsim::SimScanner> sim;
  qxsim::ScannerPeer* peer = nullptr;
  std::unique_ptr<CQXScan> session;
  std::u16string device;
  unsigned long ioType = 0;
  unsigned long handle = 0;
};

inline ScanProps Props(bool preview = false, bool adf = false, bool duplex = false, bool deep = false) {
  ScanProps p{};
  p.preview = preview;
  p.useADF = adf;
  p.duplex = duplex;
  p.deepPixel = deep;
  return p;
}

}  // namespace controltest
