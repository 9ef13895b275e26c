// The process's module loader: the table of modules, loading and unloading, search order,
// exports, and the process and thread notifications of DllMain.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Module.h"
#include "platform/internal/HostDescriptor.h"

namespace platform {

class ModuleLoader {
 public:
  static ModuleLoader& Instance();

  // LoadLibraryExW without the argument checks. Null with `error` on failure.
  HMODULE Load(std::u16string_view name, DWORD flags, DWORD& error);
  // FreeLibrary without the argument checks.
  bool Free(HMODULE handle, DWORD& error);

  // The module of a handle (null: the program), or null.
  std::shared_ptr<Module> Find(HMODULE handle);
  // GetModuleHandle's lookup by file name or platform path (null: the program).
  std::shared_ptr<Module> FindByName(std::u16string_view name);
  // The module containing `address`, or null.
  std::shared_ptr<Module> FindByAddress(const void* address);
  // GetModuleHandleEx's reference: adds one, or pins the module for good.
  void AddReference(const std::shared_ptr<Module>& module, bool pin);

  FARPROC ProcAddress(HMODULE handle, const char* name, DWORD& error);
  bool DisableThreadCalls(HMODULE handle, DWORD& error);

  // DLL_THREAD_ATTACH / DLL_THREAD_DETACH to every loaded module that wants them.
  void ThreadAttach();
  void ThreadDetach();

  std::u16string ApplicationPath();
  void SetApplicationPath(std::u16string_view path);

 private:
  ModuleLoader();

  std::shared_ptr<Module> LoadLocked(const std::u16string& name, DWORD flags, DWORD& error);
  // Load the file open as `file` (found as `platformPath`, host file `host`).
  std::shared_ptr<Module> LoadImage(const std::u16string& platformPath, const std::filesystem::path& host,
                                    HostDescriptor file, DWORD flags, DWORD& error);
  std::shared_ptr<Module> LoadResourcesOnly(const std::u16string& platformPath, const std::filesystem::path& host,
                                            HostDescriptor file, ModuleKind kind, DWORD& error);
  bool FreeLocked(const std::shared_ptr<Module>& module);
  // After a dlclose: closes the mapped files the host loader no longer has loaded.
  void SweepMappedFiles();
  // Finds a file along the search folders and opens it; invalid when none has it.
  HostDescriptor Search(const std::u16string& fileName, const std::vector<std::u16string>& folders,
                        std::u16string& platformPath, std::filesystem::path& host);
  std::vector<std::u16string> SearchFolders(const std::u16string& firstFolder);
  std::shared_ptr<Module> SystemModule(std::u16string_view fileName);
  std::shared_ptr<Module> ProgramModule();
  void Insert(const std::shared_ptr<Module>& module);
  void Remove(const std::shared_ptr<Module>& module);
  std::vector<std::shared_ptr<Module>> Snapshot();
  void* FindSymbol(const Module& module, const char* name);
  static BOOL CallDllMain(const Module& module, DWORD reason, LPVOID reserved);
  static void DetachAtExit();

  std::recursive_timed_mutex m_loaderLock;  // load, unload and every DllMain call
  std::mutex m_tableLock;             // the tables below
  std::map<HMODULE, std::shared_ptr<Module>> m_modules;
  std::vector<std::shared_ptr<Module>> m_system;
  std::shared_ptr<Module> m_program;
  // The descriptors images were mapped through, by the /proc name the host loader knows them by.
  // Each stays open while the host loader has its file loaded (it keeps some shared objects
  // mapped after their last dlclose), so that no name of a loaded object names another file.
  std::vector<std::pair<std::string, HostDescriptor>> m_mappedFiles;
  std::u16string m_applicationPath;
  uint64_t m_nextOrder = 1;
  void* m_platformDl = nullptr;
  const struct link_map* m_platformMap = nullptr;
  std::atomic<bool> m_exiting{false};  // set as the process starts to end
  bool m_detachedAtExit = false;
};

}  // namespace platform
