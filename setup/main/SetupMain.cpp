// setup.exe: the installer program: the start without windows (silent runs end there), then the
// wizard window and the message loop until the installation ends.
//
// Host glue: the machine comes from QX_MACHINE_ROOT, and QX_APPLICATION_PATH gives the platform
// path the program runs as (for example C:\Media\setup.exe, where the media lies). Without either
// the program says so on standard error and ends with 2; otherwise it ends with 0, as the
// installer does in every case.
//   QX_MACHINE_ROOT=<machine> QX_APPLICATION_PATH='C:\Media\setup.exe' setup.exe /S /A "C:\Apps\My Printer"
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CAPIFunction.h"
#include "CDestDirCtrl.h"
#include "CLog.h"
#include "CSetupApp.h"
#include "CSetupWinApp.h"
#include "SetupGlobals.h"
#include "platform/Machine.h"
#include "platform/Modules.h"
#include "platform/Text.h"

int main(int argc, char** argv) {
  if (!platform::CurrentMachine()) {
    std::fprintf(stderr, "setup.exe: no machine: set QX_MACHINE_ROOT to one (see qxmachine)\n");
    return 2;
  }
  const char* path = std::getenv("QX_APPLICATION_PATH");
  if (!path || !*path) {
    std::fprintf(stderr,
                 "setup.exe: no application path: set QX_APPLICATION_PATH to where setup.exe stands on the "
                 "machine's media (for example C:\\Media\\setup.exe)\n");
    return 2;
  }
  platform::SetApplicationPath(platform::Utf8ToUtf16(path));
  std::string arguments = JoinArguments(argc, argv);
  CLog log;
  BindLog(&log);
  CAPIFunction functions;
  functions.LoadFunctions();
  BindAPIFunction(&functions);
  {
    auto setup = std::make_unique<CSetupApp>();
    BindSetupApp(setup.get());
    CDestDirCtrl::Install();
    CSetupWinApp app(*setup, arguments.c_str());
    if (app.InitInstance()) {
      app.Run();
    } else {
      app.ExitInstance();
    }
    BindSetupApp(nullptr);
  }
  BindAPIFunction(nullptr);
  BindLog(nullptr);
  // The installer ends with 0 in every case.
  return 0;
}
