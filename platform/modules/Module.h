// One module known to the loader: a loaded shared object, a resource-only load, a platform
// library of the stand-in, or the program itself.
#pragma once

#include <link.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Modules.h"
#include "platform/internal/ResourceDirectory.h"

namespace platform {

enum class ModuleKind {
  Image,      // loaded with dlopen; DllMain, exports and dependencies
  NoResolve,  // DONT_RESOLVE_DLL_REFERENCES: resources only, found by GetModuleHandle
  DataFile,   // LOAD_LIBRARY_AS_DATAFILE: resources only, not found by GetModuleHandle
  System,     // a platform library answered by the stand-in itself
  Program,    // the process's own program
};

struct Module {
  HMODULE handle = nullptr;
  ModuleKind kind = ModuleKind::Image;
  std::u16string platformPath;   // full platform path (C:\...\name.dll)
  std::u16string fileName;       // the file part, as searched for
  std::filesystem::path hostPath;  // canonical host file (empty for System)

  void* dl = nullptr;                // dlopen handle (Image)
  const struct link_map* linkMap = nullptr;
  PDLLMAIN dllMain = nullptr;
  int refCount = 0;
  bool pinned = false;
  bool threadCalls = true;  // DisableThreadLibraryCalls clears it
  bool attached = false;    // DLL_PROCESS_ATTACH succeeded
  uint64_t loadOrder = 0;

  std::vector<std::shared_ptr<Module>> dependencies;  // modules loaded for this one's DT_NEEDED
  std::vector<uint8_t> ownedBytes;  // resource section read from the file (resource-only loads)
  std::shared_ptr<const ResourceDirectory> resources;  // null when the module has none
};

}  // namespace platform
