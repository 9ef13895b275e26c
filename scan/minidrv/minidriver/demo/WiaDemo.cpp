// wiademo: acquisition through the image-acquisition service's host from the simulated scanner on
// its USB path. Writes a flatbed device key, opens the minidriver through the host, prints the
// root and top item properties, acquires a 300-dpi colour page to C:\Scans\wia-flatbed.bmp, then
// opens a feeder device and acquires a two-sheet job by callback into C:\Scans\wia-feeder-1.bmp and
// wia-feeder-2.bmp, printing where they are.
//   QX_MACHINE_ROOT=<sandbox> wiademo
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CQXwiaMiniDrv.h"
#include "ScanPictures.h"
#include "ScannerPeer.h"
#include "SimScanner.h"
#include "WiaItemPropertyIds.h"
#include "WiaPropertyIds.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/testing/ImageAcquisition.h"
#include "scanlib.h"

namespace {

// The simulator listens on this path and each device key's CreateFileName names it, so the
// minidriver reaches the simulator.
constexpr char16_t kDemoUsbPath[] = u"\\\\?\\usb#vid_5a51&pid_2207#demo0#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

// The scanner server object, through the scanner peer: the simulated bed reports its height as
// its least height too, which the peer puts right.
HRESULT DemoScanner(REFCLSID, IUnknown** scanner) {
  // The peer wraps the scanner library's object; a null peer fails the minidriver's scanner
  // creation with E_FAIL.
  qxsim::ScannerPeer* peer = qxsim::ScannerPeer::Create(&scanlib::Create);
  if (!peer) return E_FAIL;
  // The peer rewrites the capabilities it passes on, setting the least height to 0.
  peer->editScannerCaps = [](SCANNER_CAPABILITIES& caps) { caps.dwMinimumHeight = 0; };
  *scanner = static_cast<IScanner*>(peer);
  return S_OK;
}

// Prints the code as an unsigned 32-bit hex value and returns false so that calls can be chained
// with &&.
bool DemoCheck(HRESULT hr, const char* what) {
  if (SUCCEEDED(hr)) return true;
  std::fprintf(stderr, "wiademo: %s failed: 0x%08lx\n", what, static_cast<unsigned long>(static_cast<uint32_t>(hr)));
  return false;
}

void WriteKey(const std::u16string& instance) {
  // One key per instance under the imaging class key; the demo writes 0000 for the flatbed and
  // 0001 for the feeder.
  const std::u16string path = std::u16string(platform::testing::kImagingClassKey) + u"\\" + instance;
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  // sizeof the array counts the terminating char16_t too, so the stored string ends with its null.
  RegSetValueExW(key, u"CreateFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(kDemoUsbPath),
                 DWORD(sizeof kDemoUsbPath));
  // These values are written as given; the minidriver reads them when it opens the device.
  const DWORD subType = 1, caps = 0x33, io = 1;
  RegSetValueExA(key, "DeviceSubType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&subType), 4);
  RegSetValueExA(key, "Capabilities", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&caps), 4);
  HKEY data = nullptr;
  // ArdelIOType goes in the DeviceData subkey, not in the instance key itself.
  RegCreateKeyExA(key, "DeviceData", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &data, nullptr);
  RegSetValueExA(data, "ArdelIOType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&io), 4);
  RegCloseKey(data);
  RegCloseKey(key);
}

// The minidriver opened over the device key `instance` and initialised.
std::unique_ptr<platform::testing::AcquisitionDevice> OpenDevice(const std::u16string& instance, IMiniDrv** own) {
  // Returned empty on any failure, and main takes an empty pointer as failure.
  std::unique_ptr<platform::testing::AcquisitionDevice> device;
  WriteKey(instance);
  IUnknown* unknown = nullptr;
  // When creation fails, *own is left as the caller set it, nullptr in main, so the later release
  // is skipped.
  if (!DemoCheck(CQXwiaMiniDrv::Create(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)), "Create"))
    return device;
  // The IMiniDrv reference is what main releases; the IUnknown reference from Create is dropped
  // once it is taken.
  unknown->QueryInterface(IID_IMiniDrv, reinterpret_cast<void**>(own));
  unknown->Release();
  HRESULT init = E_FAIL;
  // Opening, the Initialize result that OpenWith hands back, and drvInitializeWia are checked in
  // that order, stopping at the first failure. On failure the device is dropped, but *own is kept
  // for main to release.
  if (!DemoCheck(platform::testing::AcquisitionDevice::OpenWith(*own, instance, &device, &init), "open") ||
      !DemoCheck(init, "Initialize") || !DemoCheck(device->InitializeWia(), "drvInitializeWia"))
    device.reset();
  return device;
}

void PrintProperties(const platform::testing::AcquisitionDevice& device, BYTE* item, const char* title) {
  std::printf("-- %s\n", title);
  // One line per property of the item, in the order Properties gives them.
  for (const auto& p : device.Properties(item)) std::printf("   %s\n", platform::testing::DescribeProperty(p).c_str());
}

bool SaveFile(const std::string& path, const std::vector<BYTE>& bytes) {
  // CREATE_ALWAYS replaces a file left by an earlier run.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  // Success means WriteFile succeeded and wrote every byte.
  const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size();
  CloseHandle(file);
  return ok;
}

// A callback page (info header, palette, top-down rows) as a BMP file.
std::vector<BYTE> AsBmpFile(const std::vector<BYTE>& page) {
  // The 14-byte file header starts zeroed; only the signature, file size and pixel offset are
  // filled in below.
  std::vector<BYTE> file(14, 0);
  // A page shorter than a 40-byte info header becomes an empty vector, and SaveFile then writes an
  // empty file.
  if (page.size() < 40) return {};
  uint32_t clrUsed = 0;
  // biClrUsed sits at offset 32 of the info header and sets the palette size.
  std::memcpy(&clrUsed, page.data() + 32, 4);
  // The pixel offset assumes a 40-byte info header: 14 + 40 + 4 per palette entry, so 256 grey
  // entries give 1078 and a colour page with none gives 54.
  const uint32_t offBits = 54 + 4 * clrUsed, size = uint32_t(page.size() + 14);
  file[0] = 'B';
  file[1] = 'M';
  std::memcpy(&file[2], &size, 4);
  std::memcpy(&file[10], &offBits, 4);
  file.insert(file.end(), page.begin(), page.end());
  return file;
}

}  // namespace

int main() {
  // The acquisitions write into C:\Scans, so it is created first; if it already exists, the call
  // simply fails and is ignored.
  CreateDirectoryA("C:\\Scans", nullptr);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // The hook must be in place before any minidriver object is created, so each one builds its
  // scanner through DemoScanner.
  CQXwiaMiniDrv::SetScannerFactoryHook(&DemoScanner);
  int status = 0;
  {
    // Each simulator lives in its own block, so the first one stops and is destroyed before the
    // feeder simulator listens on the same path.
    qxsim::SimScanner sim;
    sim.SetPage(qxsim::TestChart());
    // If listening fails, the program ends with 1 before any device is opened.
    if (!sim.ListenUsb(kDemoUsbPath)) {
      std::fprintf(stderr, "wiademo: the simulated scanner cannot listen\n");
      return 1;
    }
    IMiniDrv* own = nullptr;
    auto device = OpenDevice(u"0000", &own);
    if (device) {
      BYTE* top = device->Item(u"\\Top");
      PrintProperties(*device, device->Root(), "root item");
      PrintProperties(*device, top, "top item");
      platform::testing::AcquireResult result;
      platform::testing::AcquireOptions options;
      options.file = u"C:\\Scans\\wia-flatbed.bmp";
      // The data type is written before the resolution, and the acquisition runs only if both
      // writes succeed.
      if (DemoCheck(device->Write(top, {{WIA_IPA_DATATYPE, 3}}), "data type") &&
          DemoCheck(device->Write(top, {{WIA_IPS_XRES, 300}, {WIA_IPS_YRES, 300}}), "resolution") &&
          DemoCheck(device->Acquire(top, options, &result), "flatbed acquisition"))
        std::printf("flatbed page, 300 dpi colour: C:\\Scans\\wia-flatbed.bmp (%zu bytes)\n", result.file.size());
      else
        status = 1;
    } else {
      status = 1;
    }
    // The device goes first, then the minidriver reference, and the simulator stops last, after
    // nothing uses it.
    device.reset();
    if (own) own->Release();
    sim.Stop();
  }
  {
    // This simulator has a feeder holding two sheets.
    qxsim::Identity identity;
    identity.hasFeeder = true;
    identity.feederPages = 2;
    qxsim::SimScanner sim(identity);
    sim.SetPage(qxsim::FramedPage(2550, 3508, 3));
    IMiniDrv* own = nullptr;
    std::unique_ptr<platform::testing::AcquisitionDevice> device;
    // If the simulator cannot listen, no device is opened and the job counts as failed.
    if (sim.ListenUsb(kDemoUsbPath)) device = OpenDevice(u"0001", &own);
    if (device) {
      BYTE* top = device->Item(u"\\Top");
      platform::testing::AcquireResult result;
      platform::testing::AcquireOptions options;
      // A callback transfer delivers each sheet as its own entry in result.pages rather than as a
      // file.
      options.tymed = TYMED_CALLBACK;
      HRESULT hr = device->Write(device->Root(), {{WIA_DPS_DOCUMENT_HANDLING_SELECT, FEEDER}});
      // A page count of 0 asks for every sheet the feeder holds.
      if (SUCCEEDED(hr)) hr = device->Write(device->Root(), {{WIA_DPS_PAGES, 0}});
      if (SUCCEEDED(hr)) hr = device->Write(top, {{WIA_IPA_DATATYPE, 3}});
      if (SUCCEEDED(hr)) hr = device->Write(top, {{WIA_IPS_XRES, 100}, {WIA_IPS_YRES, 100}});
      if (SUCCEEDED(hr)) hr = device->Acquire(top, options, &result);
      if (DemoCheck(hr, "feeder acquisition")) {
        for (size_t i = 0; i < result.pages.size(); ++i) {
          const std::string name = "C:\\Scans\\wia-feeder-" + std::to_string(i + 1) + ".bmp";
          // Sheets are named from 1. The printed size adds the 14-byte file header that AsBmpFile
          // puts in front.
          if (SaveFile(name, AsBmpFile(result.pages[i])))
            std::printf("feeder sheet %zu by callback: %s (%zu bytes)\n", i + 1, name.c_str(), result.pages[i].size() + 14);
        }
      } else {
        status = 1;
      }
    } else {
      status = 1;
    }
    device.reset();
    if (own) own->Release();
    sim.Stop();
  }
  // This is reached only after both blocks have released their COM objects.
  CoUninitialize();
  return status;
}
