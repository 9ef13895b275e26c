// setup.exe: the installer program. It opens its log and reports where it runs from; the start-up
// that reads the media and runs the wizard arrives with the application object.
#include <cstdio>

#include "CLog.h"
#include "platform/Machine.h"

int main() {
  if (!platform::CurrentMachine()) {
    std::fprintf(stderr, "setup.exe runs on a machine: set QX_MACHINE_ROOT to one (see qxmachine)\n");
    return 0;
  }
  CLog log;
  BindLog(&log);
  log.WriteLog("Start installer");
  std::printf("log: %s\n", log.FileName().c_str());
  BindLog(nullptr);
  return 0;
}
