// The process's global interface table (CLSID_StdGlobalInterfaceTable).
#pragma once

#include <map>
#include <mutex>

#include "platform/Com.h"

namespace platform::com {

// Keeps interface pointers under cookies so that other threads of the process can fetch them.
// Calls are in-process only: GetInterfaceFromGlobal hands out the registered object itself
// (through its QueryInterface, so with a new reference) on any thread, not a proxy.
class GlobalInterfaceTable final : public IGlobalInterfaceTable {
 public:
  // The one table of the process. It is never destroyed; AddRef and Release do not end it.
  static GlobalInterfaceTable& Instance();
  // Creates the table for CoCreateInstance: the table's interface `riid` into *ppv.
  static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

  // Releases every registered interface (when the process's last COM thread uninitialises).
  void RevokeAll();

  STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(RegisterInterfaceInGlobal)(IUnknown* pUnk, REFIID riid, DWORD* pdwCookie) override;
  STDMETHOD(RevokeInterfaceFromGlobal)(DWORD dwCookie) override;
  STDMETHOD(GetInterfaceFromGlobal)(DWORD dwCookie, REFIID riid, void** ppv) override;

 private:
  GlobalInterfaceTable() = default;

  std::mutex m_lock;
  std::map<DWORD, IUnknown*> m_entries;  // each holds one reference
  DWORD m_nextCookie = 0x100;
};

}  // namespace platform::com
