// scandemo: scans from the host command on the current machine. Starts the simulated scanner on a
// loopback port, registers scanlib.dll in the machine, then through IScanner scans an A4 colour
// page from the glass and a two-page duplex job from the feeder, and writes them as PNG files into
// the machine's C:\Scans, printing where they are.
//   QX_MACHINE_ROOT=<sandbox> QX_MODULE_DIR=<build>/modules scandemo
#include <cstdio>
#include <string>
#include <vector>

#include "DRIVERLib.h"
#include "ScannerErrors.h"
#include "ScanPictures.h"
#include "SimScanner.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Text.h"
#include "platform/testing/BuiltModules.h"

namespace {

// DllRegisterServer runs from this folder, since main loads scanlib.dll from here after installing
// it.
constexpr const char16_t* kFolder = u"C:\\Program Files\\Corvane\\Scanner";
constexpr const char16_t* kScans = u"C:\\Scans";

// Returns true for any success code, S_FALSE included. On failure it prints the HRESULT in hex and
// the name of the TERR code.
bool Check(HRESULT hr, unsigned long error, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "scandemo: %s failed: 0x%08lx, %s\n", what, static_cast<unsigned long>(hr), TerrName(error));
  return false;
}

// The host path of a file in the machine.
std::string HostPath(const std::u16string& platformPath) {
  char16_t full[MAX_PATH];
  // The platform path is made absolute first, so "C:\Scans\a4-colour.png" stays the same and
  // becomes "<root>/drive_c/Scans/a4-colour.png". The first three characters are dropped whatever
  // the drive letter.
  DWORD n = GetFullPathNameW(platformPath.c_str(), MAX_PATH, full, nullptr);
  // The sandbox root comes from QX_MACHINE_ROOT, or "." when the variable is unset.
  std::string root = std::getenv("QX_MACHINE_ROOT") ? std::getenv("QX_MACHINE_ROOT") : ".";
  std::string text = platform::Utf16ToUtf8(std::u16string(full, n));
  // C:\a\b lives in <root>/drive_c/a/b.
  std::string rest = text.size() > 3 ? text.substr(3) : "";
  for (char& c : rest)
    if (c == '\\') c = '/';
  return root + "/drive_c/" + rest;
}

// Holds the session handle and the last TERR code in public fields, so main can make direct calls
// on the same session. It does not release m_s; main does.
class Scanner {
 public:
  explicit Scanner(IScanner* s) : m_s(s) {}
  // The name is copied because OpenScannerSession takes a non-const pointer. The lock is tried
  // only when the session opened.
  bool Open(const std::u16string& device) {
    std::u16string name = device;
    return Check(m_s->OpenScannerSession(name.data(), DEVIO_NETWORK, &m_h, &m_error), m_error, "open") &&
           Check(m_s->LockScanner(m_h, THREAD, 10000, &m_error), m_error, "lock");
  }
  // The results are not checked, so Close also runs after a failed job.
  void Close() {
    m_s->UnlockScanner(m_h, &m_error);
    m_s->CloseScannerSession(m_h, &m_error);
  }
  // One page; the RGB lines and their size.
  bool Page(SCANNER_PARAMETERS p, bool feeder, std::vector<uint8_t>& rgb, BUFFER_INFO& info) {
    // Buffer information comes before the parameters are set, and the feed happens before
    // StartScan.
    if (!Check(m_s->GetBufferInfo(m_h, &p, &info, &m_error), m_error, "buffer information") ||
        !Check(m_s->SetScannerParameters(m_h, &p, &m_error), m_error, "parameters"))
      return false;
    if (feeder) {
      IADF* adf = nullptr;
      m_s->QueryInterface(IID_IADF, reinterpret_cast<void**>(&adf));
      HRESULT hr = adf->ADFPaperFeed(m_h, &m_error);
      adf->Release();
      if (!Check(hr, m_error, "feed")) return false;
    }
    if (!Check(m_s->StartScan(m_h, &m_error), m_error, "start")) return false;
    rgb.clear();
    // The read buffer holds 64 lines; each read may return fewer bytes than that.
    std::vector<uint8_t> buffer(size_t(info.dwBytesPerLine) * 64);
    for (;;) {
      unsigned long got = 0;
      HRESULT hr = m_s->ReadScanEx(m_h, buffer.data(), buffer.size(), &got, &m_error);
      if (!Check(hr, m_error, "read")) return false;
      rgb.insert(rgb.end(), buffer.begin(), buffer.begin() + long(got));
      // The end of the page arrives as a TERR code on a successful read, so the last chunk is
      // appended before the loop stops.
      if (m_error == TERR_SCANNER_END_OF_PAGE) break;
    }
    return Check(m_s->StopScan(m_h, &m_error), m_error, "stop");
  }
  unsigned long m_h = 0;
  unsigned long m_error = 0;

 private:
  IScanner* m_s;
};

// The jobs pass method 0 for the glass and method 1 for the feeder.
SCANNER_PARAMETERS Params(WORD dpi, DWORD width, DWORD length, WORD method) {
  SCANNER_PARAMETERS p{};
  p.dwWidth = width;
  p.dwLength = length;
  p.dwScanMode = SCAN_MODE_COLOR;
  p.byBitsPerChannel = 8;
  p.wXResolution = p.wYResolution = dpi;
  p.wScanMethod = method;
  return p;
}

// The back of the feeder sheet: the chart turned upside down and in negative, so it cannot be
// mistaken for the front.
qxsim::Image BackPage(const qxsim::Image& front) {
  // Row y of the back takes row height − 1 − y of the front, with each byte inverted; for example,
  // 200 becomes 55. Rows are taken as 3 bytes per pixel.
  qxsim::Image back = front;
  size_t row = size_t(front.width) * 3;
  for (int y = 0; y < front.height; ++y)
    for (size_t i = 0; i < row; ++i) back.pixels[size_t(y) * row + i] = uint8_t(255 - front.Row(front.height - 1 - y)[i]);
  return back;
}

}  // namespace

int main() {
  qxsim::Identity identity;
  identity.modelQuov = "Lumivex A4 sim";
  // One feeder sheet scanned in duplex gives two sides, which is why two feeder jobs follow the
  // glass page.
  identity.hasFeeder = true;
  identity.feederPages = 1;
  identity.duplex = true;
  qxsim::SimScanner sim(identity);
  qxsim::Image chart = qxsim::TestChart();
  sim.SetPage(chart, BackPage(chart));
  // A return of 0 means the simulator could not listen; otherwise the value is the chosen port.
  int port = sim.ListenTcp(0);
  if (!port) {
    std::fprintf(stderr, "scandemo: the simulated scanner cannot listen\n");
    return 1;
  }
  std::printf("simulated scanner on 127.0.0.1:%d\n", port);
  qxsim::UseScanPort(port);

  if (!platform::testing::InstallBuiltModule(u"scanlib.dll", kFolder)) {
    std::fprintf(stderr, "scandemo: scanlib.dll not found (QX_MODULE_DIR)\n");
    return 1;
  }
  std::u16string module = std::u16string(kFolder) + u"\\scanlib.dll";
  HMODULE lib = LoadLibraryW(module.c_str());
  // DllRegisterServer is looked up and called directly, so that CoCreateInstance can then find
  // CLSID_scanner in the machine's registry.
  auto reg = lib ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(lib, "DllRegisterServer")) : nullptr;
  if (!reg || FAILED(reg())) {
    std::fprintf(stderr, "scandemo: scanlib.dll did not register\n");
    return 1;
  }
  std::printf("registered %s\n", platform::Utf16ToUtf8(module).c_str());
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IScanner* s = nullptr;
  if (FAILED(CoCreateInstance(CLSID_scanner, nullptr, CLSCTX_INPROC_SERVER, IID_IScanner,
                              reinterpret_cast<void**>(&s)))) {
    std::fprintf(stderr, "scandemo: no scanner object\n");
    return 1;
  }
  Scanner scanner(s);
  int status = 0;
  // The result is ignored, so a C:\Scans that already exists does not stop the demo.
  CreateDirectoryW(kScans, nullptr);
  if (scanner.Open(u"name:127.0.0.1\\port:0")) {
    SCANNER_CAPABILITIES caps{};
    if (Check(s->GetScannerCapabilities(scanner.m_h, &caps, &scanner.m_error), scanner.m_error, "capabilities"))
      std::printf("device: %s, up to %u dpi, bed %lu x %lu (1/300 inch)\n", caps.byModelNumber,
                  caps.wOpticalResolution, static_cast<unsigned long>(caps.dwMaximumWidth),
                  static_cast<unsigned long>(caps.dwMaximumHeight));
    std::vector<uint8_t> rgb;
    BUFFER_INFO info{};
    struct Job {
      const char16_t* name;
      SCANNER_PARAMETERS params;
      bool feeder;
    } jobs[] = {{u"a4-colour.png", Params(300, 2480, 3508, 0), false},
                {u"feeder-page1-front.png", Params(150, 2480, 3508, 1), true},
                {u"feeder-page2-back.png", Params(150, 2480, 3508, 1), true}};
    for (const Job& job : jobs) {
      // The test on &jobs[1] makes this block run once, before the first feeder page; the second
      // feeder page continues the multipage flow without a new lock.
      if (job.feeder && job.params.wScanMethod == 1 && &job == &jobs[1]) {
        // The glass page gave the device back with its lock: take it afresh and ask for duplex.
        s->UnlockScanner(scanner.m_h, &scanner.m_error);
        if (!Check(s->LockScanner(scanner.m_h, THREAD, 10000, &scanner.m_error), scanner.m_error, "lock")) {
          status = 1;
          break;
        }
        IADF2* adf = nullptr;
        s->QueryInterface(IID_IADF2, reinterpret_cast<void**>(&adf));
        HRESULT hr = adf->SetADFOptions(scanner.m_h, T_ADF_DUPLEX | T_ADF_MULTIPAGE_FLOW, &scanner.m_error);
        adf->Release();
        if (!Check(hr, scanner.m_error, "duplex")) {
          status = 1;
          break;
        }
      }
      if (!scanner.Page(job.params, job.feeder, rgb, info)) {
        status = 1;
        break;
      }
      std::u16string file = std::u16string(kScans) + u"\\" + job.name;
      std::string host = HostPath(file);
      // The height is counted from the bytes actually read, not taken from info.dwPixelHeight.
      if (!qxsim::WriteRgbPng(host, rgb, int(info.dwPixelWidth), int(rgb.size() / info.dwBytesPerLine))) {
        std::fprintf(stderr, "scandemo: cannot write %s\n", host.c_str());
        status = 1;
        break;
      }
      std::printf("scanned %lu x %zu pixels -> %s\n", static_cast<unsigned long>(info.dwPixelWidth),
                  rgb.size() / info.dwBytesPerLine, host.c_str());
    }
    // Reached whether or not a job failed, so the lock and session are always given back when Open
    // succeeded.
    scanner.Close();
  } else {
    status = 1;
  }
  // The object is released before CoUninitialize, and the simulator is stopped last.
  s->Release();
  CoUninitialize();
  sim.Stop();
  return status;
}
