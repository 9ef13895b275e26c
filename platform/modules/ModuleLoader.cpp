// The module loader: search order, dlopen of module files, dependencies, reference counts,
// DllMain notifications and export lookup.
#include "ModuleLoader.h"

#include <pthread.h>

#include <new>

#include "platform/internal/ForkOrder.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "ElfImage.h"
#include "ModulePaths.h"
#include "SystemLibraries.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/internal/ModuleExports.h"
#include "platform/internal/Paths.h"
#include "platform/internal/ResourceFormat.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxOrdinals = 65536;

// The test's action for the next module file opened (platform/testing/SwapPoints.h).
std::mutex g_readPointLock;
std::function<void()> g_beforeRead;

void ModuleReadPoint() {
  std::function<void()> action;
  {
    std::lock_guard<std::mutex> guard(g_readPointLock);
    action.swap(g_beforeRead);
  }
  if (action) action();
}

// Libraries of the host system (libc, libstdc++, the stand-in itself ...) are left to the host's
// loader; every other DT_NEEDED name is a module that the platform's search order finds.
bool IsHostLibrary(const std::string& name) {
  size_t so = name.find(".so");
  return so != std::string::npos && (so + 3 == name.size() || name[so + 3] == '.');
}

DWORD ErrorFromDlerror(const char* message) {
  std::string text = message ? message : "";
  if (text.find("cannot open shared object file") != std::string::npos) return ERROR_MOD_NOT_FOUND;
  if (text.find("undefined symbol") != std::string::npos) return ERROR_PROC_NOT_FOUND;
  return ERROR_BAD_EXE_FORMAT;
}

struct ProgramBase {
  uintptr_t base = 0;
};

int FindProgramBase(struct dl_phdr_info* info, size_t, void* data) {
  auto* result = static_cast<ProgramBase*>(data);
  uintptr_t lowest = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type == PT_LOAD) lowest = std::min<uintptr_t>(lowest, info->dlpi_phdr[i].p_vaddr);
  }
  result->base = info->dlpi_addr + (lowest == UINTPTR_MAX ? 0 : lowest);
  return 1;  // the first object is the program
}

std::u16string HostProgramName() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::u16string(u"program.exe") : Utf8ToUtf16(exe.filename().string());
}

// The resource directory of a module: the section where the image maps it, or, for a section the
// image does not map, its bytes read from the file into `owned`. `ok` is false when it is malformed.
std::shared_ptr<const ResourceDirectory> ImageResources(const ElfImage& image, uintptr_t bias,
                                                         std::vector<uint8_t>& owned, bool& ok) {
  ok = true;
  auto section = image.FindSection(kResourceSectionName);
  if (!section) return nullptr;
  std::unique_ptr<ResourceDirectory> directory;
  if (section->mapped) {
    directory = ResourceDirectory::Parse(reinterpret_cast<const BYTE*>(bias + section->address), section->size);
  } else if (image.ReadSection(*section, owned)) {
    directory = ResourceDirectory::Parse(owned.data(), owned.size());
  }
  ok = directory != nullptr;
  return std::shared_ptr<const ResourceDirectory>(std::move(directory));
}

}  // namespace

namespace testing {
void BeforeNextModuleRead(std::function<void()> action) {
  std::lock_guard<std::mutex> guard(g_readPointLock);
  g_beforeRead = std::move(action);
}
}  // namespace testing

ModuleLoader& ModuleLoader::Instance() {
  static ModuleLoader* loader = [] {
    auto* made = new ModuleLoader;  // never destroyed: used by exit handlers
    // A child forked while another thread loads or unloads a module must not inherit the loader's
    // locks held by a thread it does not have. DllMain may reach the registry and the files, so
    // their fork handlers are registered first: the loader's prepare then runs before theirs.
    RegisterRegistryForkHandlers();
    RegisterLockFileForkHandlers();
    RegisterFolderIndexForkHandlers();
    ::pthread_atfork(
        [] {
          Instance().m_loaderLock.lock();
          Instance().m_tableLock.lock();
        },
        [] {
          Instance().m_tableLock.unlock();
          Instance().m_loaderLock.unlock();
        },
        [] {
          Instance().m_tableLock.unlock();
          // A recursive lock knows its owner by thread id, which the child's thread does not
          // share with the parent's: the child starts with a new, free one.
          new (&Instance().m_loaderLock) std::recursive_timed_mutex;
        });
    return made;
  }();
  return *loader;
}

ModuleLoader::ModuleLoader() {
  Dl_info info;
  void* extra = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&ModuleLoader::Instance), &info, &extra, RTLD_DL_LINKMAP) && extra) {
    m_platformMap = static_cast<const struct link_map*>(extra);
    m_platformDl = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  }
}

// ---- tables ----

void ModuleLoader::Insert(const std::shared_ptr<Module>& module) {
  std::lock_guard<std::mutex> guard(m_tableLock);
  module->loadOrder = m_nextOrder++;
  m_modules[module->handle] = module;
}

void ModuleLoader::Remove(const std::shared_ptr<Module>& module) {
  std::lock_guard<std::mutex> guard(m_tableLock);
  auto it = m_modules.find(module->handle);
  if (it != m_modules.end() && it->second == module) m_modules.erase(it);
}

std::vector<std::shared_ptr<Module>> ModuleLoader::Snapshot() {
  std::vector<std::shared_ptr<Module>> all;
  {
    std::lock_guard<std::mutex> guard(m_tableLock);
    for (const auto& [handle, module] : m_modules) all.push_back(module);
  }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->loadOrder < b->loadOrder; });
  return all;
}

std::shared_ptr<Module> ModuleLoader::SystemModule(std::u16string_view fileName) {
  std::lock_guard<std::mutex> guard(m_tableLock);
  if (m_system.empty()) {
    size_t count = 0;
    const char16_t* const* names = SystemLibraryNames(count);
    for (size_t i = 0; i < count; ++i) {
      auto module = std::make_shared<Module>();
      module->kind = ModuleKind::System;
      module->handle = reinterpret_cast<HMODULE>(module.get());
      module->fileName = names[i];
      module->dl = m_platformDl;
      module->linkMap = m_platformMap;
      m_system.push_back(module);
    }
  }
  for (const auto& module : m_system) {
    if (CompareNoCase(module->fileName, fileName) == 0) return module;
  }
  return nullptr;
}

std::shared_ptr<Module> ModuleLoader::ProgramModule() {
  {
    std::lock_guard<std::mutex> guard(m_tableLock);
    if (m_program) return m_program;
  }
  auto module = std::make_shared<Module>();
  module->kind = ModuleKind::Program;
  ProgramBase base;
  dl_iterate_phdr(&FindProgramBase, &base);
  module->handle = reinterpret_cast<HMODULE>(base.base);
  module->dl = dlopen(nullptr, RTLD_NOW);
  struct link_map* map = nullptr;
  if (module->dl && dlinfo(module->dl, RTLD_DI_LINKMAP, &map) == 0) module->linkMap = map;
  ElfImage image;
  DWORD error = 0;
  if (map && image.OpenHost("/proc/self/exe", error)) {
    bool ok = true;
    module->resources = ImageResources(image, map->l_addr, module->ownedBytes, ok);
  }
  std::lock_guard<std::mutex> guard(m_tableLock);
  if (!m_program) m_program = module;
  return m_program;
}

std::shared_ptr<Module> ModuleLoader::Find(HMODULE handle) {
  if (!handle) return ProgramModule();
  {
    std::lock_guard<std::mutex> guard(m_tableLock);
    auto it = m_modules.find(handle);
    if (it != m_modules.end()) return it->second;
    for (const auto& module : m_system) {
      if (module->handle == handle) return module;
    }
  }
  auto program = ProgramModule();
  return program->handle == handle ? program : nullptr;
}

std::shared_ptr<Module> ModuleLoader::FindByName(std::u16string_view name) {
  std::u16string normalized = NormalizeModuleName(name);
  std::u16string file = FilePart(normalized);
  if (!HasFolder(normalized)) {
    if (IsSystemLibrary(file)) return SystemModule(file);
    for (const auto& module : Snapshot()) {
      if (module->kind != ModuleKind::DataFile && CompareNoCase(module->fileName, file) == 0) return module;
    }
    return nullptr;
  }
  std::u16string full = FullPlatformPath(normalized, nullptr);
  auto machine = CurrentMachine();
  if (machine && IsSystemLibrary(file) && CompareNoCase(FolderPart(full), machine->SystemDirectory()) == 0)
    return SystemModule(file);
  for (const auto& module : Snapshot()) {
    if (module->kind != ModuleKind::DataFile && CompareNoCase(module->platformPath, full) == 0) return module;
  }
  return nullptr;
}

std::shared_ptr<Module> ModuleLoader::FindByAddress(const void* address) {
  Dl_info info;
  void* extra = nullptr;
  if (!dladdr1(address, &info, &extra, RTLD_DL_LINKMAP) || !extra) return nullptr;
  auto* map = static_cast<const struct link_map*>(extra);
  if (map == m_platformMap) return SystemModule(u"kernel32.dll");
  auto program = ProgramModule();
  if (map == program->linkMap) return program;
  for (const auto& module : Snapshot()) {
    if (module->kind == ModuleKind::Image && module->linkMap == map) return module;
  }
  return nullptr;
}

void ModuleLoader::AddReference(const std::shared_ptr<Module>& module, bool pin) {
  std::lock_guard<std::recursive_timed_mutex> lock(m_loaderLock);
  if (module->kind == ModuleKind::System || module->kind == ModuleKind::Program) return;
  if (pin) module->pinned = true;
  else ++module->refCount;
}

// ---- search ----

std::u16string ModuleLoader::ApplicationPath() {
  {
    std::lock_guard<std::mutex> guard(m_tableLock);
    if (!m_applicationPath.empty()) return m_applicationPath;
  }
  auto machine = CurrentMachine();
  std::u16string folder = machine ? machine->SystemDirectory() : std::u16string(u"C:\\WINDOWS\\system32");
  return folder + u"\\" + HostProgramName();
}

void ModuleLoader::SetApplicationPath(std::u16string_view path) {
  std::u16string full = path.empty() ? std::u16string() : FullPlatformPath(path, nullptr);
  std::lock_guard<std::mutex> guard(m_tableLock);
  m_applicationPath = full;
}

std::vector<std::u16string> ModuleLoader::SearchFolders(const std::u16string& firstFolder) {
  std::vector<std::u16string> folders{firstFolder};
  if (auto machine = CurrentMachine()) {
    folders.push_back(machine->SystemDirectory());
    folders.push_back(machine->WindowsDirectory());
  }
  folders.push_back(CurrentFolder());
  return folders;
}

HostDescriptor ModuleLoader::Search(const std::u16string& fileName, const std::vector<std::u16string>& folders,
                                   std::u16string& platformPath, fs::path& host) {
  for (const std::u16string& folder : folders) {
    if (folder.empty()) continue;
    std::u16string candidate = FullPlatformPath(folder + (folder.back() == u'\\' ? u"" : u"\\") + fileName, nullptr);
    if (candidate.empty()) continue;
    HostDescriptor file = OpenModuleFile(candidate, host);
    if (file.Valid()) {
      platformPath = candidate;
      return file;
    }
  }
  return {};
}

// ---- loading ----

HMODULE ModuleLoader::Load(std::u16string_view name, DWORD flags, DWORD& error) {
  std::lock_guard<std::recursive_timed_mutex> lock(m_loaderLock);
  auto module = LoadLocked(NormalizeModuleName(name), flags, error);
  return module ? module->handle : nullptr;
}

std::shared_ptr<Module> ModuleLoader::LoadLocked(const std::u16string& name, DWORD flags, DWORD& error) {
  bool resourceOnly =
      (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) != 0;
  ModuleKind wanted = resourceOnly                               ? ModuleKind::DataFile
                      : (flags & DONT_RESOLVE_DLL_REFERENCES) != 0 ? ModuleKind::NoResolve
                                                                 : ModuleKind::Image;
  auto acceptable = [wanted](const Module& m) { return m.kind == ModuleKind::Image || m.kind == wanted; };
  std::u16string file = FilePart(name);
  bool folder = HasFolder(name);
  std::u16string full;
  if (folder) {
    full = FullPlatformPath(name, nullptr);
    if (full.empty()) {
      error = ERROR_MOD_NOT_FOUND;
      return nullptr;
    }
  }
  auto machine = CurrentMachine();
  if (IsSystemLibrary(file) &&
      (!folder || (machine && CompareNoCase(FolderPart(full), machine->SystemDirectory()) == 0)))
    return SystemModule(file);
  if (!machine) {
    error = ERROR_NOT_READY;
    return nullptr;
  }
  // A bare name that a loaded module already has is that module.
  if (!folder) {
    for (const auto& module : Snapshot()) {
      if (acceptable(*module) && CompareNoCase(module->fileName, file) == 0) {
        ++module->refCount;
        return module;
      }
    }
  }
  std::u16string platformPath;
  fs::path host;
  // The file is opened once, here, and everything after reads and maps that descriptor: a file
  // renamed or replaced by a link meanwhile changes nothing.
  HostDescriptor opened;
  if (folder) {
    opened = OpenModuleFile(full, host);
    platformPath = full;
  } else {
    opened = Search(file, SearchFolders(FolderPart(ApplicationPath())), platformPath, host);
  }
  if (!opened.Valid()) {
    error = ERROR_MOD_NOT_FOUND;
    return nullptr;
  }
  ModuleReadPoint();
  // The same file loaded before (an image serves resource-only loads too).
  std::shared_ptr<Module> existing;
  for (const auto& module : Snapshot()) {
    if (module->hostPath == host && acceptable(*module) && (!existing || module->kind == ModuleKind::Image))
      existing = module;
  }
  if (existing) {
    ++existing->refCount;
    return existing;
  }
  if (wanted == ModuleKind::Image) return LoadImage(platformPath, host, std::move(opened), flags, error);
  return LoadResourcesOnly(platformPath, host, std::move(opened), wanted, error);
}

std::shared_ptr<Module> ModuleLoader::LoadResourcesOnly(const std::u16string& platformPath, const fs::path& host,
                                                        HostDescriptor file, ModuleKind kind, DWORD& error) {
  ElfImage image;
  if (!image.Open(file.Get(), error)) {
    if (error == ERROR_FILE_NOT_FOUND) error = ERROR_MOD_NOT_FOUND;
    return nullptr;
  }
  auto module = std::make_shared<Module>();
  module->kind = kind;
  // Data-file handles carry the low bit, as the platform marks them.
  module->handle = reinterpret_cast<HMODULE>(reinterpret_cast<uintptr_t>(module.get()) | (kind == ModuleKind::DataFile));
  module->platformPath = platformPath;
  module->fileName = FilePart(platformPath);
  module->hostPath = host;
  module->refCount = 1;
  if (auto section = image.FindSection(kResourceSectionName)) {
    if (!image.ReadSection(*section, module->ownedBytes)) {
      error = ERROR_BAD_EXE_FORMAT;
      return nullptr;
    }
    auto directory = ResourceDirectory::Parse(module->ownedBytes.data(), module->ownedBytes.size());
    if (!directory) {
      error = ERROR_BAD_EXE_FORMAT;
      return nullptr;
    }
    module->resources = std::move(directory);
  }
  Insert(module);
  return module;
}

std::shared_ptr<Module> ModuleLoader::LoadImage(const std::u16string& platformPath, const fs::path& host,
                                                HostDescriptor file, DWORD flags, DWORD& error) {
  ElfImage image;
  if (!image.Open(file.Get(), error)) {
    if (error == ERROR_FILE_NOT_FOUND) error = ERROR_MOD_NOT_FOUND;
    return nullptr;
  }
  // A resource module has nothing of its own to call: no exported function (so no DllMain) and no
  // module dependencies. It is not mapped: its resources are read from the file as for a
  // resource-only load, and it is otherwise a loaded module. Mapping, relocating and unmapping it
  // at every load and last free would cost far more than the resources it holds.
  bool needsModules = std::any_of(image.NeededLibraries().begin(), image.NeededLibraries().end(),
                                  [](const std::string& needed) {
                                    return !IsHostLibrary(needed) && !IsSystemLibrary(Utf8ToUtf16(needed));
                                  });
  if (!image.ExportsFunctions() && !needsModules)
    return LoadResourcesOnly(platformPath, host, std::move(file), ModuleKind::Image, error);

  // Dependencies first, through the platform's search order, so that the host loader finds them
  // already loaded by their names. With LOAD_WITH_ALTERED_SEARCH_PATH the module's own folder
  // takes the application folder's place.
  bool altered = (flags & LOAD_WITH_ALTERED_SEARCH_PATH) != 0;
  std::u16string firstFolder = altered ? FolderPart(platformPath) : FolderPart(ApplicationPath());
  std::vector<std::shared_ptr<Module>> dependencies;
  auto releaseDependencies = [this, &dependencies]() {
    for (auto it = dependencies.rbegin(); it != dependencies.rend(); ++it) FreeLocked(*it);
  };
  for (const std::string& needed : image.NeededLibraries()) {
    if (IsHostLibrary(needed)) continue;
    std::u16string dependencyName = Utf8ToUtf16(needed);
    if (IsSystemLibrary(dependencyName)) continue;
    std::shared_ptr<Module> dependency;
    for (const auto& module : Snapshot()) {
      if (module->kind == ModuleKind::Image && CompareNoCase(module->fileName, dependencyName) == 0) {
        dependency = module;
        ++module->refCount;
        break;
      }
    }
    if (!dependency) {
      std::u16string dependencyPath;
      fs::path dependencyHost;
      if (!Search(dependencyName, SearchFolders(firstFolder), dependencyPath, dependencyHost).Valid()) {
        releaseDependencies();
        error = ERROR_MOD_NOT_FOUND;
        return nullptr;
      }
      dependency = LoadLocked(dependencyPath, altered ? LOAD_WITH_ALTERED_SEARCH_PATH : 0, error);
      if (!dependency) {
        releaseDependencies();
        return nullptr;
      }
    }
    dependencies.push_back(dependency);
  }

  // Mapped through the descriptor that was checked and read, never by path again.
  std::string mappedName = file.ProcPath();
  dlerror();
  void* dl = dlopen(mappedName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    error = ErrorFromDlerror(dlerror());
    releaseDependencies();
    return nullptr;
  }
  m_mappedFiles.emplace_back(std::move(mappedName), std::move(file));
  auto unmap = [this, dl]() {
    dlclose(dl);
    SweepMappedFiles();
  };
  struct link_map* map = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) {
    unmap();
    releaseDependencies();
    error = ERROR_BAD_EXE_FORMAT;
    return nullptr;
  }
  for (const auto& module : Snapshot()) {
    if (module->kind == ModuleKind::Image && module->linkMap == map) {  // the same file by another name
      unmap();
      releaseDependencies();
      ++module->refCount;
      return module;
    }
  }

  auto module = std::make_shared<Module>();
  module->kind = ModuleKind::Image;
  module->handle = reinterpret_cast<HMODULE>(map->l_addr ? map->l_addr : reinterpret_cast<uintptr_t>(map));
  module->platformPath = platformPath;
  module->fileName = FilePart(platformPath);
  module->hostPath = host;
  module->dl = dl;
  module->linkMap = map;
  module->refCount = 1;
  module->dependencies = std::move(dependencies);
  bool resourcesOk = true;
  module->resources = ImageResources(image, map->l_addr, module->ownedBytes, resourcesOk);
  if (!resourcesOk) {
    unmap();
    dependencies = std::move(module->dependencies);
    releaseDependencies();
    error = ERROR_BAD_EXE_FORMAT;
    return nullptr;
  }
  module->dllMain = reinterpret_cast<PDLLMAIN>(FindSymbol(*module, "DllMain"));

  // In the table before DllMain runs, so that DllMain may load its own module again.
  Insert(module);
  if (module->dllMain && !CallDllMain(*module, DLL_PROCESS_ATTACH, nullptr)) {
    CallDllMain(*module, DLL_PROCESS_DETACH, nullptr);
    Remove(module);
    unmap();
    dependencies = std::move(module->dependencies);
    releaseDependencies();
    error = ERROR_DLL_INIT_FAILED;
    return nullptr;
  }
  module->attached = true;
  std::atexit(&ModuleLoader::DetachAtExit);  // registered after the module's own exit handlers
  return module;
}

// ---- unloading ----

bool ModuleLoader::Free(HMODULE handle, DWORD& error) {
  std::lock_guard<std::recursive_timed_mutex> lock(m_loaderLock);
  std::shared_ptr<Module> module;
  {
    std::lock_guard<std::mutex> guard(m_tableLock);
    auto it = m_modules.find(handle);
    if (it != m_modules.end()) module = it->second;
  }
  if (!module) module = Find(handle);
  if (!module || !handle) {
    error = ERROR_MOD_NOT_FOUND;
    return false;
  }
  return FreeLocked(module);
}

bool ModuleLoader::FreeLocked(const std::shared_ptr<Module>& module) {
  if (module->kind == ModuleKind::System || module->kind == ModuleKind::Program || module->pinned) return true;
  if (module->refCount <= 0 || --module->refCount > 0) return true;
  // Once the process ends, the exit runs the module's destructors; unloading it now (from another
  // thread, a static destructor or an exit handler) would run them twice or under the exit's feet.
  if (m_exiting) return true;
  if (module->kind == ModuleKind::Image) {
    if (module->attached && module->dllMain) CallDllMain(*module, DLL_PROCESS_DETACH, nullptr);
    module->attached = false;
    Remove(module);
    if (module->dl) {  // resource modules are not mapped
      dlclose(module->dl);
      module->dl = nullptr;
      SweepMappedFiles();
    }
    for (auto it = module->dependencies.rbegin(); it != module->dependencies.rend(); ++it) FreeLocked(*it);
    module->dependencies.clear();
  } else {
    Remove(module);
  }
  return true;
}

void ModuleLoader::SweepMappedFiles() {
  for (auto it = m_mappedFiles.begin(); it != m_mappedFiles.end();) {
    // A load that must not load: finds the file when the host loader still has it (by name or
    // by file identity), and adds nothing.
    void* still = dlopen(it->first.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    dlerror();
    if (still) {
      dlclose(still);
      ++it;
    } else {
      it = m_mappedFiles.erase(it);
    }
  }
}

// ---- exports and notifications ----

void* ModuleLoader::FindSymbol(const Module& module, const char* name) {
  if (!module.dl || !module.linkMap) return nullptr;
  void* symbol = dlsym(module.dl, name);
  if (!symbol) return nullptr;
  // dlsym also searches the module's dependencies; only the module's own definitions count.
  Dl_info info;
  void* extra = nullptr;
  if (!dladdr1(symbol, &info, &extra, RTLD_DL_LINKMAP) || extra != module.linkMap) return nullptr;
  return symbol;
}

FARPROC ModuleLoader::ProcAddress(HMODULE handle, const char* name, DWORD& error) {
  auto module = Find(handle);
  if (!module) {
    error = ERROR_MOD_NOT_FOUND;
    return nullptr;
  }
  bool byOrdinal = (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
  WORD ordinal = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  const char* symbolName = byOrdinal ? nullptr : name;
  void* symbol = nullptr;
  switch (module->kind) {
    case ModuleKind::DataFile:
    case ModuleKind::NoResolve:
      break;
    case ModuleKind::System:
      symbolName = byOrdinal ? SystemLibraryOrdinal(module->fileName, ordinal)
                             : SystemLibrarySymbol(module->fileName, symbolName);
      if (symbolName) symbol = FindSymbol(*module, symbolName);
      break;
    case ModuleKind::Image:
    case ModuleKind::Program:
      if (byOrdinal) {
        auto* table = static_cast<const ModuleOrdinal*>(FindSymbol(*module, kModuleOrdinalsSymbol));
        for (size_t i = 0; table && i < kMaxOrdinals && table[i].name; ++i) {
          if (table[i].ordinal == ordinal && ordinal != 0) {
            symbolName = table[i].name;
            break;
          }
        }
      }
      if (symbolName) symbol = FindSymbol(*module, symbolName);
      break;
  }
  if (!symbol) {
    error = ERROR_PROC_NOT_FOUND;
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

bool ModuleLoader::DisableThreadCalls(HMODULE handle, DWORD& error) {
  std::lock_guard<std::recursive_timed_mutex> lock(m_loaderLock);
  auto module = Find(handle);
  if (!module || !handle) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  module->threadCalls = false;
  return true;
}

BOOL ModuleLoader::CallDllMain(const Module& module, DWORD reason, LPVOID reserved) {
  try {
    return module.dllMain(module.handle, reason, reserved);
  } catch (...) {
    return FALSE;  // an exception leaving DllMain fails the notification
  }
}

void ModuleLoader::ThreadAttach() {
  std::lock_guard<std::recursive_timed_mutex> lock(m_loaderLock);
  for (const auto& module : Snapshot()) {
    if (module->kind == ModuleKind::Image && module->attached && module->threadCalls && module->dllMain)
      CallDllMain(*module, DLL_THREAD_ATTACH, nullptr);
  }
}

void ModuleLoader::ThreadDetach() {
  std::lock_guard<std::recursive_timed_mutex> lock(m_loaderLock);
  auto all = Snapshot();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const auto& module = *it;
    if (module->kind == ModuleKind::Image && module->attached && module->threadCalls && module->dllMain)
      CallDllMain(*module, DLL_THREAD_DETACH, nullptr);
  }
}

void ModuleLoader::DetachAtExit() {
  ModuleLoader& loader = Instance();
  // From here on FreeLibrary leaves modules mapped, also for threads that still run.
  loader.m_exiting = true;
  // A thread that is unloading a module when the process starts to end finishes first: its
  // dlclose runs the module's destructors, which must not overlap the exit's own. A thread that
  // holds the loader lock longer (stuck in a DllMain) keeps the modules from being notified.
  if (!loader.m_loaderLock.try_lock_for(std::chrono::seconds(2))) return;
  if (!loader.m_detachedAtExit) {
    loader.m_detachedAtExit = true;
    auto all = loader.Snapshot();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      Module& module = **it;
      if (module.kind != ModuleKind::Image || !module.attached || !module.dllMain) continue;
      module.attached = false;
      CallDllMain(module, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1));  // non-null: the process ends
    }
  }
  loader.m_loaderLock.unlock();
}

}  // namespace platform
