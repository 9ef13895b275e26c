// setup.exe: the installer program. With options (/S, /U /S, /R /S ...) it runs the application's
// start as the command line asks, which carries the silent roads to their end; without options it
// starts the engine on the installation media it runs from (its log, the optional system
// functions, the environment and the item list) and prints what it found, until the wizard arrives.
//
// Host glue: the machine comes from QX_MACHINE_ROOT, and QX_APPLICATION_PATH gives the platform
// path the program runs as (for example C:\Media\setup.exe, where the media lies).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CAPIFunction.h"
#include "CInstallEnv.h"
#include "CItem.h"
#include "CLog.h"
#include "CSetupApp.h"
#include "platform/Machine.h"
#include "platform/Modules.h"
#include "platform/Text.h"

int main(int argc, char** argv) {
  if (!platform::CurrentMachine()) {
    std::fprintf(stderr, "setup.exe runs on a machine: set QX_MACHINE_ROOT to one (see qxmachine)\n");
    return 0;
  }
  if (const char* path = std::getenv("QX_APPLICATION_PATH")) platform::SetApplicationPath(platform::Utf8ToUtf16(path));
  CLog log;
  BindLog(&log);
  CAPIFunction functions;
  functions.LoadFunctions();
  BindAPIFunction(&functions);
  if (argc > 1) {
    // The command line after the program, as the system hands it over.
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
      if (i > 1) arguments.push_back(' ');
      arguments.append(argv[i]);
    }
    auto app = std::make_unique<CSetupApp>();
    BindSetupApp(app.get());
    std::printf("log: %s\n", log.FileName().c_str());
    app->InitInstance(arguments.c_str());
    app->ExitInstance();
    BindSetupApp(nullptr);
  } else {
    auto app = std::make_unique<CSetupApp>();
    BindSetupApp(app.get());
    CInstallEnv& env = app->m_InstallEnv;
    std::printf("log: %s\n", log.FileName().c_str());
    if (env.Init()) {
      std::printf("program: %s %s (%s)\n", env.m_ProgramInfo.GetProgramName().c_str(), env.m_cstrVersion.c_str(),
                  env.m_ProgramInfo.GetMFG().c_str());
      std::printf("os: %s, folder %s\n", env.m_InstallInfo.GetOSName().c_str(), env.m_InstallInfo.GetOSDir().c_str());
      std::printf("language: %s (0x%04X), strings %s\n", env.m_LangInfo.m_cstrLangAbbr.c_str(), env.m_LangInfo.m_wLangID,
                  env.m_DataFileInfo.GetStringFileName().c_str());
      std::printf("destination: %s\n", env.m_InstallInfo.GetDestDir().c_str());
      std::printf("port: %s\n", env.m_InstallInfo.GetPort().c_str());
      bool device = env.m_InstallInfo.FindDevicePort(false);
      std::printf("device: %s\n", device ? "connected" : "not found");
      CItem& items = app->m_ItemList;
      items.Init("");
      for (int i = 0; i < items.GetCount(); ++i) {
        CItemInfo& item = items.GetItem(i);
        item.CheckInstallation(true);
        std::printf("item %s: %s, class %s, state %d%s%s\n", item.m_cstrName.c_str(), item.m_cstrDisplayName.c_str(),
                    item.m_cstrClass.c_str(), item.m_nInstallState, item.m_bDefault ? ", default printer" : "",
                    item.m_bInstalled ? ", installed" : "");
      }
      items.GetItemIndex();
      for (int i = 0; i < items.GetShortcutCount(); ++i) std::printf("shortcut record: %s\n", items.GetShortcut(i));
    } else {
      std::printf("the installation media could not be read (see the log)\n");
    }
    BindSetupApp(nullptr);
  }
  BindAPIFunction(nullptr);
  BindLog(nullptr);
  return 0;
}
