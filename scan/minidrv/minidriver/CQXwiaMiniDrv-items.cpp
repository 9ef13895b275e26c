// The item tree, the capability list and the IWiaMiniDrv methods that belong to them.
#include "CQXwiaMiniDrv.h"
#include "CTraceLog.h"
#include "CTraceScope.h"
#include "platform/Boundary.h"

namespace {

using wiatrace::kTraceLevel;

// Owns one BSTR made from a UTF-16 string and frees it when the object goes out of scope. Copying
// is deleted so the string is freed exactly once. `value` is null when allocation fails, so
// callers check it before use.
struct Bstr {
  explicit Bstr(const std::u16string& text) : value(SysAllocString(text.c_str())) {}
  ~Bstr() { SysFreeString(value); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR value;
};

}  // namespace

// Does nothing if a root already exists. Otherwise it creates a root folder item whose full name
// is `m_bstrRootItemName` (or empty when unset), then one image child whose full name is that name
// plus "\Top". For example, a root full name of u"Dev" gives u"Dev\\Top".
HRESULT CQXwiaMiniDrv::BuildItemTree() {
  if (m_pRootItem) return S_OK;
  const std::u16string rootName = m_bstrRootItemName ? m_bstrRootItemName : u"";
  Bstr name(u"Root"), fullName(rootName);
  // The Bstr destructors free both strings on this return and on every later one.
  if (!name.value || !fullName.value) return E_OUTOFMEMORY;
  HRESULT hr = wiasCreateDrvItem(WiaItemTypeRoot | WiaItemTypeFolder | WiaItemTypeDevice, name.value, fullName.value,
                                 static_cast<IWiaMiniDrv*>(this), 0, nullptr, &m_pRootItem);
  if (FAILED(hr)) {
    // With the pointer cleared, a later call does not stop at the early return above and tries the
    // creation again.
    m_pRootItem = nullptr;
    return hr;
  }
  Bstr topName(u"\\Top"), topFullName(rootName + u"\\Top");
  // On this return, and on the failure just below, the root created above stays in `m_pRootItem`.
  if (!topName.value || !topFullName.value) return E_OUTOFMEMORY;
  IWiaDrvItem* top = nullptr;
  hr = wiasCreateDrvItem(WiaItemTypeImage | WiaItemTypeFile | WiaItemTypeDevice, topName.value, topFullName.value,
                         static_cast<IWiaMiniDrv*>(this), 0, nullptr, &top);
  if (FAILED(hr)) return hr;
  hr = top->AddItemToFolder(m_pRootItem);
  // The local reference is dropped whether or not linking succeeded, and the linking result is
  // what the caller gets.
  top->Release();
  return hr;
}

// Unlinks the whole tree with the disconnected flag, then drops the root reference. Clearing the
// pointer lets BuildItemTree create a fresh tree. The unlink result is returned even though the
// root is released either way.
HRESULT CQXwiaMiniDrv::DeleteItemTree() {
  if (!m_pRootItem) return S_OK;
  HRESULT hr = m_pRootItem->UnlinkItemTree(WiaItemTypeDisconnected);
  m_pRootItem->Release();
  m_pRootItem = nullptr;
  return hr;
}

// Builds the list once; any non-zero count is taken as already built. Two fixed commands and two
// connect/disconnect notification events come first, then one notification-and-action event per
// button, in table order.
HRESULT CQXwiaMiniDrv::BuildCapabilities() {
  if (m_capabilities.GetCount() != 0) return S_OK;
  struct Fixed {
    const GUID* guid;
    ULONG flags;
    const char16_t* name;
    const char16_t* icon;
  };
  static const Fixed kFixed[] = {
      {&WIA_CMD_SYNCHRONIZE, 0, u"Synchronize", u"sti.dll,-2000"},
      {&WIA_CMD_BUILD_DEVICE_TREE, 0, u"Build device tree", u"sti.dll,-2006"},
      {&WIA_EVENT_DEVICE_CONNECTED, WIA_NOTIFICATION_EVENT, u"Device connected", u"sti.dll,-1001"},
      {&WIA_EVENT_DEVICE_DISCONNECTED, WIA_NOTIFICATION_EVENT, u"Device disconnected", u"sti.dll,-1001"},
  };
  for (const Fixed& f : kFixed) {
    // The same text is passed as both the name and the description.
    HRESULT hr = m_capabilities.Add(*f.guid, f.name, f.name, f.flags, f.icon);
    if (FAILED(hr)) return hr;
  }
  // The button events of the device, in table order.
  for (const ButtonEvent& e : m_buttonEvents) {
    std::u16string name;
    // Each byte is zero-extended to one UTF-16 unit, so byte values map straight to code points 0
    // to 255. For example, 0x41 becomes u'A' and 0xE9 becomes U+00E9.
    for (const char* p = e.name; *p; ++p) name.push_back(char16_t(static_cast<unsigned char>(*p)));
    HRESULT hr = m_capabilities.Add(e.guid, name.c_str(), name.c_str(), WIA_NOTIFICATION_EVENT | WIA_ACTION_EVENT,
                                    u"sti.dll,-1001");
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

STDMETHODIMP CQXwiaMiniDrv::drvDeviceCommand(BYTE*, LONG, const GUID* pCommand, IWiaDrvItem** ppWiaDrvItem,
                                             LONG* plDevErrVal) {
  CTraceScope scope("CQXwiaMiniDrv::drvDeviceCommand", 0, nullptr, kTraceLevel);
  // Both out-parameters are cleared first, so every return leaves zero and null in them. No item
  // is ever handed back, even on success.
  if (plDevErrVal) *plDevErrVal = 0;
  if (ppWiaDrvItem) *ppWiaDrvItem = nullptr;
  if (!pCommand || !IsEqualGUID(*pCommand, WIA_CMD_SYNCHRONIZE)) return scope.SetResult(E_NOTIMPL);
  return scope.SetResult(platform::GuardedHr([&] {
    HRESULT hr = DeleteItemTree();
    // The tree is rebuilt only if tearing down the old one succeeded.
    if (SUCCEEDED(hr)) hr = BuildItemTree();
    return hr;
  }));
}

STDMETHODIMP CQXwiaMiniDrv::drvGetCapabilities(BYTE*, LONG ulFlags, LONG* pcelt, WIA_DEV_CAP_DRV** ppCapabilities,
                                               LONG* plDevErrVal) {
  CTraceScope scope("CQXwiaMiniDrv::drvGetCapabilities", 0, nullptr, kTraceLevel);
  if (plDevErrVal) *plDevErrVal = 0;
  if (!pcelt || !ppCapabilities) return scope.SetResult(E_INVALIDARG);
  // `plDevErrVal` is optional here, but the count and array pointers are required.
  return scope.SetResult(platform::GuardedHr([&] { return CapabilitiesFor(ulFlags, pcelt, ppCapabilities); }));
}

HRESULT CQXwiaMiniDrv::CapabilitiesFor(LONG flags, LONG* count, WIA_DEV_CAP_DRV** caps) {
  HRESULT hr = BuildCapabilities();
  if (FAILED(hr)) return hr;
  // Only the three exact flag values are accepted. Commands alone give the two fixed commands,
  // events alone give the fixed and button events, and both give the whole list. Any other value,
  // including 0, gets E_INVALIDARG.
  switch (flags) {
    case WIA_DEVICE_COMMANDS:
      *count = m_capabilities.GetCommandCount();
      *caps = m_capabilities.GetCommands();
      return S_OK;
    case WIA_DEVICE_EVENTS:
      *count = m_capabilities.GetEventCount();
      *caps = m_capabilities.GetEvents();
      return S_OK;
    case WIA_DEVICE_COMMANDS | WIA_DEVICE_EVENTS:
      *caps = m_capabilities.GetAll();
      *count = m_capabilities.GetCount();
      return S_OK;
    default:
      return E_INVALIDARG;
  }
}

STDMETHODIMP CQXwiaMiniDrv::drvGetWiaFormatInfo(BYTE*, LONG, LONG* pcelt, WIA_FORMAT_INFO** ppwfi,
                                                LONG* plDevErrVal) {
  CTraceScope scope("CQXwiaMiniDrv::drvGetWiaFormatInfo", 0, nullptr, kTraceLevel);
  // Unlike the other entry points here, this one also requires `plDevErrVal`.
  if (!pcelt || !ppwfi || !plDevErrVal) return scope.SetResult(E_INVALIDARG);
  *plDevErrVal = 0;
  // The two-entry array is allocated on the first call and cached. Every later call hands back the
  // same pointer, and the count is fixed at 2 to match the allocation.
  if (!m_pFormatInfo) {
    m_pFormatInfo = static_cast<WIA_FORMAT_INFO*>(CoTaskMemAlloc(2 * sizeof(WIA_FORMAT_INFO)));
    if (!m_pFormatInfo) return scope.SetResult(E_OUTOFMEMORY);
    m_pFormatInfo[0] = {WiaImgFmt_MEMORYBMP, TYMED_CALLBACK};
    m_pFormatInfo[1] = {WiaImgFmt_BMP, TYMED_FILE};
  }
  *pcelt = 2;
  *ppwfi = m_pFormatInfo;
  return scope.SetResult(S_OK);
}
