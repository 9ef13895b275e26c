// devquery.dll peer: the device-query session and request classes. A session answers each object
// identifier from the table under HKLM\Software\QxTest\StatusComponents\Oids\<oid> (values Type,
// Data and Status; an identifier without a row is not answered, status 2), keeps the values a Set
// writes in that table, and records every open, option, Get and Set with its batch in the
// transcript "Calls". The setting "RefuseOpen" = 1 makes both opens fail; the text setting "FailCall"
// names one method (such as "Get", "AddOid", "GetStatus", "CreateSession" or "CreateRequest" for the
// classes' creation) that then answers E_FAIL, so that a caller's handling of each failure shows; the setting
// "WatchPrinterValue" names a DWORD of the printer's data whose value, after an open by name, each Get
// line ends with (" [name=value]", "-" when it cannot be read).
#include <algorithm>
#include <string>
#include <vector>

#include "StatusComponentPeer.h"
#include "platform/Text.h"

namespace {

// Set on process attach; DllRegisterServer uses it to write this DLL's path under both classes.
HMODULE g_deviceQueryModule = nullptr;

// Status of an identifier whose row is missing, and of a Set entry that never had a value. It is
// also the starting status of a new entry.
constexpr LONG kNoAnswerStatus = 2;
// Counted in characters, as lstrlenW returns them: AddOid accepts an identifier of 255 characters
// and rejects one of 256 with E_INVALIDARG.
constexpr size_t kMaxOidLength = 255;

// One identifier of a batch. valueType, value and hasValue hold what SetValue gave for a Set.
// resultType, result and status hold what the last Get answered.
struct QueryEntry {
  std::u16string oid;
  BYTE valueType = 0;
  std::vector<BYTE> value;
  bool hasValue = false;
  BYTE resultType = 0;
  std::vector<BYTE> result;
  LONG status = kNoAnswerStatus;
};

// For the identifier "1.2" this gives "Software\QxTest\StatusComponents\Oids\1.2", which is opened
// under HKLM.
std::u16string OidRowKey(const std::u16string& oid) { return std::u16string(qxpeer::kPeerKey) + u"\\Oids\\" + oid; }

// Clears the previous answer first, so an identifier whose row has gone does not keep an old
// result from an earlier Get.
void AnswerFromTable(QueryEntry& e) {
  HKEY key = nullptr;
  e.result.clear();
  e.resultType = 0;
  e.status = kNoAnswerStatus;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, OidRowKey(e.oid).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  // The size caps the Type read at one DWORD.
  DWORD type = 0, size = sizeof(DWORD), value = 0;
  if (RegQueryValueExW(key, u"Type", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS) {
    e.resultType = BYTE(value);
  }
  // Asks for the size first, then reads. The second resize trims to the bytes actually returned.
  size = 0;
  if (RegQueryValueExW(key, u"Data", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size) {
    e.result.resize(size);
    RegQueryValueExW(key, u"Data", nullptr, &type, e.result.data(), &size);
    e.result.resize(size);
  }
  // When a row exists but has no Status value, the status is 0 (answered), not kNoAnswerStatus.
  value = 0;
  size = sizeof value;
  e.status = RegQueryValueExW(key, u"Status", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS
                 ? LONG(value)
                 : 0;
  RegCloseKey(key);
}

// Creates the row if needed and writes Type, Data and Status 0, so a later Get of the same
// identifier answers the value that was set. If the key cannot be created, nothing is written.
void KeepInTable(const QueryEntry& e) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, OidRowKey(e.oid).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  DWORD type = e.valueType, status = 0;
  RegSetValueExW(key, u"Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
  RegSetValueExW(key, u"Data", 0, REG_BINARY, e.value.data(), DWORD(e.value.size()));
  RegSetValueExW(key, u"Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&status), sizeof status);
  RegCloseKey(key);
}

// Whether the setting "FailCall" names `method`.
bool Fails(const char16_t* method) { return qxpeer::PeerText(u"FailCall") == method; }

// Decimal text with a leading minus for negatives: -3 gives "-3".
std::u16string NumberText(LONG n) { return platform::Utf8ToUtf16(std::to_string(n)); }

// " [name=value]" of the printer's DWORD that the setting "WatchPrinterValue" names, or nothing.
std::u16string WatchedPrinterValue(const std::u16string& printer) {
  std::u16string name = qxpeer::PeerText(u"WatchPrinterValue");
  // Empty when no setting names a value or the session holds no printer name.
  if (name.empty() || printer.empty()) return u"";
  std::u16string text = u" [" + name + u"=";
  HANDLE h = nullptr;
  DWORD value = 0, type = 0, needed = 0;
  // Reads at most one DWORD. A failed open or a failed read both give "-".
  if (OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr) &&
      GetPrinterDataW(h, name.data(), &type, reinterpret_cast<LPBYTE>(&value), sizeof value, &needed) ==
          ERROR_SUCCESS) {
    text += NumberText(LONG(value));
  } else {
    text += u"-";
  }
  // The handle is closed even when the open succeeded but reading the value failed.
  if (h) ClosePrinter(h);
  return text + u"]";
}

// Holds an ordered batch of entries. SetValue fills them for Set, the session's Get writes answers
// into them, and the Get* methods read those answers back by index.
class DeviceQueryRequestObject final : public qxpeer::PeerObject<IDeviceQueryRequest> {
 public:
  DeviceQueryRequestObject() : PeerObject(IID_IDeviceQueryRequest) {}
  // Public so the session can walk and update the batch through OwnRequest.
  std::vector<QueryEntry> entries;

  STDMETHODIMP GetCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = LONG(entries.size());
    return S_OK;
  }
  // The text is copied into CoTaskMemAlloc memory with room for the terminator; the caller frees
  // it with CoTaskMemFree.
  STDMETHODIMP GetOid(LONG index, LPWSTR* oid) override {
    if (!oid) return E_POINTER;
    if (!Valid(index)) return E_INVALIDARG;
    const std::u16string& text = entries[size_t(index)].oid;
    *oid = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!*oid) return E_OUTOFMEMORY;
    lstrcpynW(*oid, text.c_str(), int(text.size() + 1));
    return S_OK;
  }
  // Later entries shift down by one, so their indexes change.
  STDMETHODIMP RemoveOid(LONG index) override {
    if (!Valid(index)) return E_INVALIDARG;
    entries.erase(entries.begin() + index);
    return S_OK;
  }
  // The FailCall check comes before the pointer check, so "AddOid" fails even with a null
  // identifier. An index may equal the count to append: with 2 entries, index 2 appends and 3 is
  // rejected.
  STDMETHODIMP AddOid(LONG index, LPCWSTR oid) override {
    if (Fails(u"AddOid")) return E_FAIL;
    if (!oid) return E_POINTER;
    if (index < 0 || size_t(index) > entries.size() || size_t(lstrlenW(oid)) > kMaxOidLength) return E_INVALIDARG;
    QueryEntry e;
    e.oid = oid;
    entries.insert(entries.begin() + index, e);
    return S_OK;
  }
  // These methods, like the other E_NOTIMPL ones, keep no state.
  STDMETHODIMP SetTimeout(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP Clear() override {
    if (Fails(u"Clear")) return E_FAIL;
    entries.clear();
    return S_OK;
  }
  STDMETHODIMP SetCommunity(LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP GetCommunity(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SetRetries(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetRetries(LONG*) override { return E_NOTIMPL; }
  // Length 0 with null data is accepted: the value is emptied but still counts as set. The type is
  // cut to a byte, so 0x1FF is kept as 0xFF.
  STDMETHODIMP SetValue(LONG index, LONG type, const void* data, LONG length) override {
    if (Fails(u"SetValue")) return E_FAIL;
    if (!Valid(index) || length < 0 || (length && !data)) return E_INVALIDARG;
    QueryEntry& e = entries[size_t(index)];
    e.valueType = BYTE(type);
    e.value.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + length);
    e.hasValue = true;
    return S_OK;
  }
  // Zeroes *data and *length before checking the index, so on E_INVALIDARG the caller sees null
  // and 0. An empty result answers S_OK with null data. A non-empty result must be freed with
  // CoTaskMemFree.
  STDMETHODIMP GetResult(LONG index, BYTE* type, BYTE** data, LONG* length) override {
    if (Fails(u"GetResult")) return E_FAIL;
    if (!type || !data || !length) return E_POINTER;
    *data = nullptr;
    *length = 0;
    if (!Valid(index)) return E_INVALIDARG;
    const QueryEntry& e = entries[size_t(index)];
    *type = e.resultType;
    if (!e.result.empty()) {
      *data = static_cast<BYTE*>(CoTaskMemAlloc(e.result.size()));
      if (!*data) return E_OUTOFMEMORY;
      std::copy(e.result.begin(), e.result.end(), *data);
      *length = LONG(e.result.size());
    }
    return S_OK;
  }
  STDMETHODIMP GetType(LONG index, BYTE* type) override {
    if (!type) return E_POINTER;
    if (!Valid(index)) return E_INVALIDARG;
    *type = entries[size_t(index)].resultType;
    return S_OK;
  }
  STDMETHODIMP GetLength(LONG index, LONG* length) override {
    if (!length) return E_POINTER;
    if (!Valid(index)) return E_INVALIDARG;
    *length = LONG(entries[size_t(index)].result.size());
    return S_OK;
  }
  // Forwards to GetStatus, so a FailCall of "GetStatus" makes GetError fail too.
  STDMETHODIMP GetError(LONG index, LONG* error) override { return GetStatus(index, error); }
  STDMETHODIMP GetStatus(LONG index, LONG* status) override {
    if (Fails(u"GetStatus")) return E_FAIL;
    if (!status) return E_POINTER;
    if (!Valid(index)) return E_INVALIDARG;
    *status = entries[size_t(index)].status;
    return S_OK;
  }

 private:
  // Accepts 0 to count-1. Every index on an empty batch is invalid.
  bool Valid(LONG index) const { return index >= 0 && size_t(index) < entries.size(); }
};

// The request object behind an interface pointer this module made (the only kind it accepts).
DeviceQueryRequestObject* OwnRequest(IDeviceQueryRequest* request) {
  // An interface from any other implementation yields null, which Get and Set answer with
  // E_INVALIDARG.
  return dynamic_cast<DeviceQueryRequestObject*>(request);
}

// Identifiers joined by commas: "1.2" and "1.3" give "1.2,1.3". An empty batch gives "".
std::u16string BatchText(const DeviceQueryRequestObject& r) {
  std::u16string text;
  for (const QueryEntry& e : r.entries) text += (text.empty() ? u"" : u",") + e.oid;
  return text;
}

// m_open gates Get and Set, and only Close clears it. m_printer holds the last name given to
// OpenByName, for the watched printer value.
class DeviceQuerySessionObject final : public qxpeer::PeerObject<IDeviceQuerySession> {
 public:
  DeviceQuerySessionObject() : PeerObject(IID_IDeviceQuerySession) {}

  // The transcript line and the printer name are recorded before RefuseOpen is checked, so a
  // refused open still shows in "Calls".
  STDMETHODIMP OpenByName(LPCWSTR printerName) override {
    if (!printerName) return E_POINTER;
    qxpeer::AppendTranscript(u"Calls", u"OpenByName " + std::u16string(printerName));
    m_printer = printerName;
    return Opened();
  }
  // The call is recorded first, then Opened decides the result.
  STDMETHODIMP OpenByAddress(LONG reserved, LONG portType, LPCWSTR address, LONG portNumber) override {
    if (!address) return E_POINTER;
    qxpeer::AppendTranscript(u"Calls", u"OpenByAddress " + NumberText(reserved) + u" " + NumberText(portType) + u" " +
                                           address + u" " + NumberText(portNumber));
    return Opened();
  }
  // Checks run in this order: FailCall, a foreign request, then a closed session (E_UNEXPECTED).
  // The line is recorded before the entries are answered, for example "Get 1.2,1.3 [Level=5]".
  STDMETHODIMP Get(IDeviceQueryRequest* request) override {
    if (Fails(u"Get")) return E_FAIL;
    DeviceQueryRequestObject* r = OwnRequest(request);
    if (!r) return E_INVALIDARG;
    if (!m_open) return E_UNEXPECTED;
    qxpeer::AppendTranscript(u"Calls", u"Get " + BatchText(*r) + WatchedPrinterValue(m_printer));
    for (QueryEntry& e : r->entries) AnswerFromTable(e);
    return S_OK;
  }
  STDMETHODIMP GetNext(IDeviceQueryRequest*) override { return E_NOTIMPL; }
  // The logged number is the value's four bytes in memory order, or 0 for any other length.
  // Entries without a value are logged as 0, are not written to the table, and get status 2; the
  // others get status 0.
  STDMETHODIMP Set(IDeviceQueryRequest* request) override {
    if (Fails(u"Set")) return E_FAIL;
    DeviceQueryRequestObject* r = OwnRequest(request);
    if (!r) return E_INVALIDARG;
    if (!m_open) return E_UNEXPECTED;
    std::u16string text;
    for (QueryEntry& e : r->entries) {
      DWORD value = 0;
      if (e.value.size() == 4) std::copy(e.value.begin(), e.value.end(), reinterpret_cast<BYTE*>(&value));
      text += (text.empty() ? u"" : u",") + e.oid + u"=" + NumberText(LONG(value));
      if (e.hasValue) KeepInTable(e);
      e.status = e.hasValue ? 0 : kNoAnswerStatus;
    }
    qxpeer::AppendTranscript(u"Calls", u"Set " + text);
    return S_OK;
  }
  // Clears only the open flag. The printer name stays for later calls.
  STDMETHODIMP Close() override {
    if (Fails(u"Close")) return E_FAIL;
    qxpeer::AppendTranscript(u"Calls", u"Close");
    m_open = false;
    return S_OK;
  }
  // Records all seven numbers in order, for example "SetOptions 1 0 0 0 0 0 0".
  STDMETHODIMP SetOptions(LONG a, LONG b, LONG c, LONG d, LONG e, LONG f, LONG g) override {
    if (Fails(u"SetOptions")) return E_FAIL;
    std::u16string text = u"SetOptions";
    for (LONG v : {a, b, c, d, e, f, g}) {
      text += u' ';
      text += NumberText(v);
    }
    qxpeer::AppendTranscript(u"Calls", text);
    return S_OK;
  }

 private:
  // When RefuseOpen is 1 the open fails and m_open is left as it was. Any other value, or a
  // missing setting, opens.
  HRESULT Opened() {
    if (qxpeer::PeerSetting(u"RefuseOpen", 0) == 1) return E_FAIL;
    m_open = true;
    return S_OK;
  }
  bool m_open = false;
  std::u16string m_printer;
};

// Null when FailCall is "CreateSession", which the factory turns into E_OUTOFMEMORY.
IUnknown* CreateDeviceQuerySession() {
  return Fails(u"CreateSession") ? nullptr : new (std::nothrow) DeviceQuerySessionObject;
}
IUnknown* CreateDeviceQueryRequest() {
  return Fails(u"CreateRequest") ? nullptr : new (std::nothrow) DeviceQueryRequestObject;
}

// Static class objects whose AddRef and Release do not count, so handing them out needs no
// lifetime tracking.
qxpeer::PeerClassFactory g_sessionFactory(CreateDeviceQuerySession);
qxpeer::PeerClassFactory g_requestFactory(CreateDeviceQueryRequest);

}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_deviceQueryModule = instance;
  return TRUE;
}

// Dispatches on the class to one of the two factories. Any other class gets
// CLASS_E_CLASSNOTAVAILABLE with *ppv null.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid == CLSID_DeviceQuerySession) return g_sessionFactory.QueryInterface(riid, ppv);
  if (clsid == CLSID_DeviceQueryRequest) return g_requestFactory.QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return qxpeer::g_liveObjects == 0 && qxpeer::g_serverLocks == 0 ? S_OK : S_FALSE; }

// The request class is registered only if the session class registered.
STDAPI DllRegisterServer() {
  HRESULT hr = qxpeer::RegisterServerClass(g_deviceQueryModule, CLSID_DeviceQuerySession, u"Device query session");
  if (SUCCEEDED(hr)) hr = qxpeer::RegisterServerClass(g_deviceQueryModule, CLSID_DeviceQueryRequest, u"Device query request");
  return hr;
}

// Both removals are tried, and the first failure is the one reported.
STDAPI DllUnregisterServer() {
  HRESULT hr = qxpeer::UnregisterServerClass(CLSID_DeviceQuerySession);
  HRESULT hr2 = qxpeer::UnregisterServerClass(CLSID_DeviceQueryRequest);
  return FAILED(hr) ? hr : hr2;
}
