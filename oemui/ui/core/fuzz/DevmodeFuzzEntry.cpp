// Hands one input to DocumentProperties as an application's devmode (the core driver's checks and
// the plug-in's convert or merge), and to the plug-in's convert and merge as a private block.
#include "DevmodeFuzzEntry.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CDriverHelper.h"
#include "PrinterFixture.h"
#include "PrivateDevmode.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

struct Printer {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE handle = nullptr;
  LONG size = 0;
};

Printer& Installed() {
  static Printer* printer = [] {
    auto* p = new Printer();
    p->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"Fuzz", qxtest::PrinterModel::InkJet, &why)) std::abort();
    if (!OpenPrinterW(const_cast<LPWSTR>(u"Fuzz"), &p->handle, nullptr)) std::abort();
    p->size = DocumentPropertiesW(nullptr, p->handle, nullptr, nullptr, nullptr, 0);
    return p;
  }();
  // The temporary machine goes with the process (libFuzzer ends with exit).
  [[maybe_unused]] static const int removed = std::atexit([] { printer->machine.reset(); });
  return *printer;
}

}  // namespace

void DevmodeFuzzOne(const uint8_t* data, size_t size) {
  Printer& printer = Installed();
  // The application's buffer holds what its sizes claim (zero-filled past the input).
  std::vector<BYTE> in(data, data + size);
  if (in.size() < sizeof(DEVMODEW)) in.resize(sizeof(DEVMODEW), 0);
  const auto* claimed = reinterpret_cast<const DEVMODEW*>(in.data());
  in.resize(std::max<size_t>(in.size(), size_t(claimed->dmSize) + claimed->dmDriverExtra), 0);
  std::vector<BYTE> out(static_cast<size_t>(printer.size), 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  if (DocumentPropertiesW(nullptr, printer.handle, nullptr, dm, reinterpret_cast<DEVMODEW*>(in.data()),
                          DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK) {
    std::abort();
  }
  // Whatever came in, what goes out is a devmode of this driver.
  if (dm->dmSize != sizeof(DEVMODEW) || size_t(dm->dmSize) + dm->dmDriverExtra != out.size()) std::abort();
  DWORD oemSize = 0;
  std::memcpy(&oemSize, out.data() + out.size() - PrivateDevmode::kSize, 4);
  if (oemSize != PrivateDevmode::kSize) std::abort();

  // The same bytes as the plug-in's private block of unknown origin.
  std::vector<BYTE> block(data, data + size);
  block.resize(std::max<size_t>(block.size(), PrivateDevmode::kSize), 0);
  std::vector<BYTE> result(PrivateDevmode::kSize, 0);
  DEVMODEW pubIn = *dm, pubOut = *dm;
  for (DWORD mode : {OEMDM_CONVERT, OEMDM_MERGE}) {
    CDriverHelper helper;
    OEMDMPARAM p{};
    p.cbSize = sizeof(p);
    p.hPrinter = printer.handle;
    p.hModule = reinterpret_cast<HANDLE>(1);
    p.pPublicDMIn = &pubIn;
    p.pPublicDMOut = &pubOut;
    p.pOEMDMIn = block.data();
    p.pOEMDMOut = result.data();
    p.cbBufSize = PrivateDevmode::kSize;
    helper.DevMode(mode, &p);
  }
}
