// CAPIFunction: system functions that older platforms lack, bound by name at run time.
#pragma once

#include "platform/Types.h"

typedef PVOID HDEVNOTIFY;

class CAPIFunction {
 public:
  CAPIFunction();
  virtual ~CAPIFunction();
  CAPIFunction(const CAPIFunction&) = delete;
  CAPIFunction& operator=(const CAPIFunction&) = delete;

  // Loads each library by name and looks up its functions; a missing one stays unbound. Always true.
  bool LoadFunctions();

  // Forwarders: the platform function's result, or the failure value when it is not bound.
  BOOL MoveFileEx(LPCSTR existing, LPCSTR newName, DWORD flags);                            // 0
  HDEVNOTIFY RegisterDeviceNotification(HANDLE recipient, LPVOID filter, DWORD flags);      // null
  BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);                                     // 0
  DWORD CMP_WaitNoPendingInstallEvents(DWORD timeout);                                      // 0xFFFFFFFF
  BOOL GradientFill(HANDLE dc, PVOID vertices, ULONG count, PVOID mesh, ULONG meshCount, ULONG mode);  // 0
  BOOL InitializeSecurityDescriptor(PVOID descriptor, DWORD revision);                      // 0
  BOOL AllocateAndInitializeSid(PVOID authority, BYTE count, DWORD a0, DWORD a1, DWORD a2, DWORD a3, DWORD a4,
                                DWORD a5, DWORD a6, DWORD a7, PVOID* sid);                  // 0
  BOOL InitializeAcl(PVOID acl, DWORD length, DWORD revision);                              // 0
  BOOL AddAccessAllowedObjectAce(PVOID acl, DWORD revision, DWORD flags, DWORD mask, GUID* type, GUID* inherited,
                                 PVOID sid);                                                // 0
  BOOL SetSecurityDescriptorDacl(PVOID descriptor, BOOL present, PVOID acl, BOOL defaulted);  // 0
  BOOL SetSecurityDescriptorControl(PVOID descriptor, WORD mask, WORD bits);               // 0
  PVOID FreeSid(PVOID sid);                                                                 // 0

  bool IsBound(const char* name) const;

 private:
  HMODULE m_hKernel32, m_hUser32, m_hSetupApi, m_hMsimg32, m_hAdvapi32;
  struct Functions;
  Functions* m_pFunctions;
};

// The application's instance (bound by the application; an unbound one until then).
CAPIFunction& GetAPIFunction();
void BindAPIFunction(CAPIFunction* functions);
