// Shared code of the status-component peers: class and proxy/stub registration under HKCR, a
// class object for one class, the settings and transcript under HKLM\Software\QxTest, and the
// registration programs' main.
#pragma once

#include <atomic>
#include <new>
#include <string>

#include "StatusComponentIds.h"
#include "platform/Platform.h"

namespace qxpeer {

// Where tests script the peers and read what they did.
inline constexpr char16_t kPeerKey[] = u"Software\\QxTest\\StatusComponents";

// Objects and locks alive in this module (DllCanUnloadNow).
extern std::atomic<LONG> g_liveObjects;
extern std::atomic<LONG> g_serverLocks;

// HKCR\CLSID\{clsid} with `module`'s path as its in-process server; and its removal.
HRESULT RegisterServerClass(HMODULE module, REFCLSID clsid, const char16_t* description);
HRESULT UnregisterServerClass(REFCLSID clsid);
// HKCR\Interface\{iid}\ProxyStubClsid32 naming {proxy}, and {proxy} served by `module`; and removal.
HRESULT RegisterProxyStub(HMODULE module, REFIID iid, REFCLSID proxy);
HRESULT UnregisterProxyStub(REFIID iid, REFCLSID proxy);

// A DWORD setting under kPeerKey, `fallback` when missing.
DWORD PeerSetting(const char16_t* name, DWORD fallback);
// A text setting under kPeerKey, empty when missing.
std::u16string PeerText(const char16_t* name);
// Appends one line to the multi-string `name` under kPeerKey.
void AppendTranscript(const char16_t* name, const std::u16string& line);

// A reference-counted object that answers IUnknown and its own interface.
template <class Interface>
class PeerObject : public Interface {
 public:
  explicit PeerObject(REFIID iid) : m_iid(iid) { ++g_liveObjects; }
  virtual ~PeerObject() { --g_liveObjects; }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == m_iid) {
      *ppv = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_refs); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG left = --m_refs;
    if (left == 0) delete this;
    return ULONG(left);
  }

 private:
  std::atomic<LONG> m_refs{1};
  GUID m_iid;
};

// The class object of one class: `create` makes a new object with one reference.
class PeerClassFactory final : public IClassFactory {
 public:
  using Create = IUnknown* (*)();
  explicit PeerClassFactory(Create create) : m_create(create) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  STDMETHODIMP LockServer(BOOL lock) override;

 private:
  Create m_create;
};

// The main of a registration program: records its command line ("<stem>-started.txt" beside it),
// waits while the event that the setting "Hold" names is not set (then sets "<Hold>Done" when it
// exists), and calls DllRegisterServer ("-RegServer") or DllUnregisterServer ("-UnregServer") of
// `library` beside it. 0 when the call answered S_OK.
int RunRegistrationProgram(int argc, char** argv, const char16_t* library);

}  // namespace qxpeer
