// CAPIFunction: binding optional system functions by name, and their forwarders.
#include "CAPIFunction.h"

#include <atomic>
#include <cstring>

#include "platform/Drawing.h"
#include "platform/Modules.h"

// Every slot starts null. An instance whose LoadFunctions has not run, or a function its library
// lacks, makes the forwarder return its failure value instead of calling through null.
struct CAPIFunction::Functions {
  BOOL (*MoveFileExA)(LPCSTR, LPCSTR, DWORD) = nullptr;
  HDEVNOTIFY (*RegisterDeviceNotificationA)(HANDLE, LPVOID, DWORD) = nullptr;
  BOOL (*UnregisterDeviceNotification)(HDEVNOTIFY) = nullptr;
  DWORD (*CMP_WaitNoPendingInstallEvents)(DWORD) = nullptr;
  BOOL (*GradientFill)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG) = nullptr;
  BOOL (*InitializeSecurityDescriptor)(PVOID, DWORD) = nullptr;
  BOOL (*AllocateAndInitializeSid)(PVOID, BYTE, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, PVOID*) = nullptr;
  BOOL (*InitializeAcl)(PVOID, DWORD, DWORD) = nullptr;
  BOOL (*AddAccessAllowedObjectAce)(PVOID, DWORD, DWORD, DWORD, GUID*, GUID*, PVOID) = nullptr;
  BOOL (*SetSecurityDescriptorDacl)(PVOID, BOOL, PVOID, BOOL) = nullptr;
  BOOL (*SetSecurityDescriptorControl)(PVOID, WORD, WORD) = nullptr;
  PVOID (*FreeSid)(PVOID) = nullptr;
};

namespace {

template <class T>
void Bind(HMODULE module, const char* name, T& slot) {
  // A library that failed to load leaves each of its slots null, without looking up a name in a
  // null module.
  slot = module ? reinterpret_cast<T>(GetProcAddress(module, name)) : nullptr;
}

// Holds the instance set by BindAPIFunction. It is atomic so that threads reading it through
// GetAPIFunction see a whole pointer.
std::atomic<CAPIFunction*> g_functions{nullptr};

}  // namespace

CAPIFunction::CAPIFunction()
    : m_hKernel32(nullptr), m_hUser32(nullptr), m_hSetupApi(nullptr), m_hMsimg32(nullptr), m_hAdvapi32(nullptr),
      m_pFunctions(new Functions) {}

CAPIFunction::~CAPIFunction() {
  CAPIFunction* self = this;
  // The global is cleared only when it still points at this instance, so destroying an unbound
  // instance leaves another binding in place. This happens before the libraries are freed.
  g_functions.compare_exchange_strong(self, nullptr);
  for (HMODULE module : {m_hKernel32, m_hUser32, m_hSetupApi, m_hMsimg32, m_hAdvapi32}) {
    if (module) FreeLibrary(module);
  }
  delete m_pFunctions;
}

bool CAPIFunction::LoadFunctions() {
  // Binding may be repeated: each library is loaded once.
  auto load = [](HMODULE& module, const char* name) {
    // LoadLibraryA runs only for a null handle. A repeated call therefore reuses the handle, and
    // the destructor's single FreeLibrary per library balances it. A library that is still missing
    // is tried again, and every lookup is repeated.
    if (!module) module = LoadLibraryA(name);
  };
  Functions& f = *m_pFunctions;
  load(m_hMsimg32, "Msimg32.dll");
  Bind(m_hMsimg32, "GradientFill", f.GradientFill);
  load(m_hKernel32, "Kernel32.dll");
  Bind(m_hKernel32, "MoveFileExA", f.MoveFileExA);
  load(m_hUser32, "User32.dll");
  Bind(m_hUser32, "RegisterDeviceNotificationA", f.RegisterDeviceNotificationA);
  Bind(m_hUser32, "UnregisterDeviceNotification", f.UnregisterDeviceNotification);
  load(m_hSetupApi, "SetupAPI.dll");
  Bind(m_hSetupApi, "CMP_WaitNoPendingInstallEvents", f.CMP_WaitNoPendingInstallEvents);
  load(m_hAdvapi32, "ADVAPI32.dll");
  Bind(m_hAdvapi32, "InitializeSecurityDescriptor", f.InitializeSecurityDescriptor);
  Bind(m_hAdvapi32, "AllocateAndInitializeSid", f.AllocateAndInitializeSid);
  Bind(m_hAdvapi32, "InitializeAcl", f.InitializeAcl);
  Bind(m_hAdvapi32, "AddAccessAllowedObjectAce", f.AddAccessAllowedObjectAce);
  Bind(m_hAdvapi32, "SetSecurityDescriptorDacl", f.SetSecurityDescriptorDacl);
  Bind(m_hAdvapi32, "SetSecurityDescriptorControl", f.SetSecurityDescriptorControl);
  Bind(m_hAdvapi32, "FreeSid", f.FreeSid);
  return true;
}

// The table covers seven of the twelve slots. Any other name, a null name, or a listed name whose
// lookup failed gives false. Names match exactly, with case, so "MoveFileExA" is expected rather
// than the forwarder's "MoveFileEx".
bool CAPIFunction::IsBound(const char* name) const {
  const Functions& f = *m_pFunctions;
  struct Entry {
    const char* name;
    const void* slot;
  } entries[] = {
      {"MoveFileExA", reinterpret_cast<const void*>(f.MoveFileExA)},
      {"RegisterDeviceNotificationA", reinterpret_cast<const void*>(f.RegisterDeviceNotificationA)},
      {"UnregisterDeviceNotification", reinterpret_cast<const void*>(f.UnregisterDeviceNotification)},
      {"CMP_WaitNoPendingInstallEvents", reinterpret_cast<const void*>(f.CMP_WaitNoPendingInstallEvents)},
      {"GradientFill", reinterpret_cast<const void*>(f.GradientFill)},
      {"InitializeSecurityDescriptor", reinterpret_cast<const void*>(f.InitializeSecurityDescriptor)},
      {"FreeSid", reinterpret_cast<const void*>(f.FreeSid)},
  };
  for (const Entry& e : entries) {
    if (name && std::strcmp(e.name, name) == 0) return e.slot != nullptr;
  }
  return false;
}

BOOL CAPIFunction::MoveFileEx(LPCSTR existing, LPCSTR newName, DWORD flags) {
  // The slot is read on each call, so a LoadFunctions made after construction takes effect at
  // once.
  return m_pFunctions->MoveFileExA ? m_pFunctions->MoveFileExA(existing, newName, flags) : 0;
}

HDEVNOTIFY CAPIFunction::RegisterDeviceNotification(HANDLE recipient, LPVOID filter, DWORD flags) {
  auto f = m_pFunctions->RegisterDeviceNotificationA;
  return f ? f(recipient, filter, flags) : nullptr;
}

BOOL CAPIFunction::UnregisterDeviceNotification(HDEVNOTIFY handle) {
  auto f = m_pFunctions->UnregisterDeviceNotification;
  return f ? f(handle) : 0;
}

DWORD CAPIFunction::CMP_WaitNoPendingInstallEvents(DWORD timeout) {
  auto f = m_pFunctions->CMP_WaitNoPendingInstallEvents;
  // Unlike the BOOL forwarders, the failure value here is all ones, so a caller testing for 0
  // would take a missing function as success.
  return f ? f(timeout) : 0xFFFFFFFFu;
}

BOOL CAPIFunction::GradientFill(HANDLE dc, PVOID vertices, ULONG count, PVOID mesh, ULONG meshCount, ULONG mode) {
  auto f = m_pFunctions->GradientFill;
  // Called through the type the function has, not the forwarder's looser one.
  return f ? f(static_cast<HDC>(dc), static_cast<PTRIVERTEX>(vertices), count, mesh, meshCount, mode) : 0;
}

BOOL CAPIFunction::InitializeSecurityDescriptor(PVOID descriptor, DWORD revision) {
  auto f = m_pFunctions->InitializeSecurityDescriptor;
  return f ? f(descriptor, revision) : 0;
}

BOOL CAPIFunction::AllocateAndInitializeSid(PVOID authority, BYTE count, DWORD a0, DWORD a1, DWORD a2, DWORD a3,
                                            DWORD a4, DWORD a5, DWORD a6, DWORD a7, PVOID* sid) {
  auto f = m_pFunctions->AllocateAndInitializeSid;
  // All eight values are always passed; count tells the function how many of them are
  // sub-authorities.
  return f ? f(authority, count, a0, a1, a2, a3, a4, a5, a6, a7, sid) : 0;
}

BOOL CAPIFunction::InitializeAcl(PVOID acl, DWORD length, DWORD revision) {
  auto f = m_pFunctions->InitializeAcl;
  return f ? f(acl, length, revision) : 0;
}

BOOL CAPIFunction::AddAccessAllowedObjectAce(PVOID acl, DWORD revision, DWORD flags, DWORD mask, GUID* type,
                                             GUID* inherited, PVOID sid) {
  auto f = m_pFunctions->AddAccessAllowedObjectAce;
  return f ? f(acl, revision, flags, mask, type, inherited, sid) : 0;
}

BOOL CAPIFunction::SetSecurityDescriptorDacl(PVOID descriptor, BOOL present, PVOID acl, BOOL defaulted) {
  auto f = m_pFunctions->SetSecurityDescriptorDacl;
  return f ? f(descriptor, present, acl, defaulted) : 0;
}

BOOL CAPIFunction::SetSecurityDescriptorControl(PVOID descriptor, WORD mask, WORD bits) {
  auto f = m_pFunctions->SetSecurityDescriptorControl;
  return f ? f(descriptor, mask, bits) : 0;
}

PVOID CAPIFunction::FreeSid(PVOID sid) {
  auto f = m_pFunctions->FreeSid;
  return f ? f(sid) : nullptr;
}

CAPIFunction& GetAPIFunction() {
  // This instance is constructed without LoadFunctions, so every slot is null and each forwarder
  // gives its failure value. Its destructor frees no library.
  static CAPIFunction unbound;
  CAPIFunction* bound = g_functions.load();
  return bound ? *bound : unbound;
}

// The pointer is stored without taking ownership, so the caller keeps the instance alive while it
// is bound. Null returns GetAPIFunction to the unbound instance.
void BindAPIFunction(CAPIFunction* functions) { g_functions.store(functions); }
