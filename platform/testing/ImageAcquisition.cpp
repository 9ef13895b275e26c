// The application side of the image-acquisition service (platform/testing/ImageAcquisition.h).
#include "platform/testing/ImageAcquisition.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/internal/ImageAcquisition.h"

namespace platform::testing {

namespace {

// The service's device control: it answers the device's port name.
class DeviceControl final : public IStiDeviceControl {
 public:
  // Keeps its own copy of the port name. The reference count starts at 1, and that first reference
  // belongs to whoever created the object.
  explicit DeviceControl(std::u16string port) : m_port(std::move(port)) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IStiDeviceControl)) return E_NOINTERFACE;
    *ppv = static_cast<IStiDeviceControl*>(this);
    AddRef();
    return S_OK;
  }
  // The count is atomic. Release deletes the object when the count reaches zero.
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --m_refs;
    if (!left) delete this;
    return left;
  }
  // Initialize and WriteToErrorLog succeed without doing anything. The raw I/O and device-control
  // methods all return E_NOTIMPL.
  STDMETHODIMP Initialize(DWORD, DWORD, LPCWSTR, DWORD) override { return S_OK; }
  STDMETHODIMP RawReadData(LPVOID, LPDWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
  STDMETHODIMP RawWriteData(LPVOID, DWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
  STDMETHODIMP RawReadCommand(LPVOID, LPDWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
  STDMETHODIMP RawWriteCommand(LPVOID, DWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
  STDMETHODIMP RawDeviceControl(DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetLastError(LPDWORD error) override {
    if (!error) return E_INVALIDARG;
    *error = 0;
    return S_OK;
  }
  STDMETHODIMP GetMyDevicePortName(LPWSTR path, DWORD size) override {
    if (!path || size == 0) return E_INVALIDARG;
    // Room is needed for the terminator: a 10-character port needs size of 11 or more. Otherwise
    // path is left unwritten and ERROR_INSUFFICIENT_BUFFER is returned.
    if (m_port.size() >= size) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    std::copy(m_port.begin(), m_port.end(), path);
    path[m_port.size()] = 0;
    return S_OK;
  }
  STDMETHODIMP GetMyDeviceHandle(LPHANDLE handle) override {
    if (!handle) return E_INVALIDARG;
    *handle = INVALID_HANDLE_VALUE;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetMyDeviceOpenMode(LPDWORD mode) override {
    if (!mode) return E_INVALIDARG;
    *mode = 0;
    return S_OK;
  }
  STDMETHODIMP WriteToErrorLog(DWORD, LPCWSTR, DWORD) override { return S_OK; }

 private:
  std::atomic<ULONG> m_refs{1};
  std::u16string m_port;
};

std::u16string ReadString(HKEY key, const char16_t* name) {
  DWORD type = 0, size = 0;
  // The first query asks only for the type and the byte size. A missing value or a type other than
  // REG_SZ gives an empty string.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return {};
  // One extra character beyond the stored size keeps the result terminated even if the stored
  // value lacks a terminator. For example, 12 bytes give a 7-character buffer.
  std::u16string value(size / sizeof(char16_t) + 1, u'\0');
  size = DWORD(value.size() * sizeof(char16_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
    return {};
  // Cuts the string at its first null, dropping the stored terminator and the extra character.
  value.resize(std::char_traits<char16_t>::length(value.c_str()));
  return value;
}

// Owns a BSTR holding s.size() characters of s and frees it when it goes out of scope.
struct Bstr {
  explicit Bstr(const std::u16string& s) : value(SysAllocStringLen(s.data(), UINT(s.size()))) {}
  ~Bstr() { SysFreeString(value); }
  BSTR value;
};

}  // namespace

// Reads UsdClass under kImagingClassKey\instance, turns it into a CLSID, creates that class in
// process, then hands it to Start. A missing key gives ERROR_FILE_NOT_FOUND; a bad class string or
// a failed creation returns that HRESULT.
HRESULT AcquisitionDevice::Open(std::u16string_view instance, std::unique_ptr<AcquisitionDevice>* device,
                                HRESULT* initializeResult) {
  if (!device || !initializeResult) return E_INVALIDARG;
  std::u16string path = std::u16string(kImagingClassKey) + u"\\" + std::u16string(instance);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::u16string usdClass = ReadString(key, u"UsdClass");
  // The key is closed before the object is created. Start reopens it with write access for the
  // driver.
  RegCloseKey(key);
  CLSID clsid{};
  HRESULT hr = CLSIDFromString(usdClass.c_str(), &clsid);
  if (FAILED(hr)) return hr;
  IUnknown* object = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  hr = Start(object, instance, device, initializeResult);
  // Drops this function's reference. The interfaces Start obtained through QueryInterface are held
  // by the device.
  object->Release();
  return hr;
}

HRESULT AcquisitionDevice::OpenWith(IUnknown* miniDriver, std::u16string_view instance,
                                    std::unique_ptr<AcquisitionDevice>* device, HRESULT* initializeResult) {
  if (!miniDriver || !device || !initializeResult) return E_INVALIDARG;
  return Start(miniDriver, instance, device, initializeResult);
}

HRESULT AcquisitionDevice::Start(IUnknown* miniDriver, std::u16string_view instance,
                                 std::unique_ptr<AcquisitionDevice>* device, HRESULT* initializeResult) {
  // self owns the partly built device. On an early return its destructor releases whatever
  // interfaces were already obtained.
  std::unique_ptr<AcquisitionDevice> self(new AcquisitionDevice);
  self->m_instance = instance;
  HRESULT hr = miniDriver->QueryInterface(IID_IStiUSD, reinterpret_cast<void**>(&self->m_usd));
  if (FAILED(hr)) return hr;
  hr = miniDriver->QueryInterface(IID_IWiaMiniDrv, reinterpret_cast<void**>(&self->m_miniDriver));
  if (FAILED(hr)) return hr;
  std::u16string path = std::u16string(kImagingClassKey) + u"\\" + self->m_instance;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // The control object answers the CreateFileName value as its port. Its one reference belongs to
  // the device and is released in the destructor.
  self->m_control = new DeviceControl(ReadString(key, u"CreateFileName"));
  *initializeResult = self->m_usd->Initialize(self->m_control, 2, key);
  RegCloseKey(key);
  *device = std::move(self);
  return S_OK;
}

AcquisitionDevice::~AcquisitionDevice() {
  // Calls drvUnInitializeWia once for each successful InitializeWia. It uses the root's context
  // when there is one, otherwise the service item's.
  for (; m_initializations > 0; --m_initializations)
    m_miniDriver->drvUnInitializeWia(m_root ? imageacq::ContextOf(m_root) : imageacq::ContextOf(m_serviceItem));
  if (m_miniDriver) m_miniDriver->Release();
  if (m_usd) m_usd->Release();
  if (m_control) m_control->Release();
  if (m_root) m_root->Release();
  if (m_serviceItem) m_serviceItem->Release();
}

HRESULT AcquisitionDevice::InitializeWia() {
  // The service item is created on the first call only and reused afterwards.
  if (!m_serviceItem) {
    Bstr name(u"Device"), full(m_instance + u"\\Device");
    HRESULT hr = wiasCreateDrvItem(WiaItemTypeRoot | WiaItemTypeDevice, name.value, full.value, m_miniDriver, 0,
                                   nullptr, &m_serviceItem);
    if (FAILED(hr)) return hr;
  }
  // The device ID is a fixed GUID prefix followed by a backslash and the instance.
  Bstr deviceId(u"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\" + m_instance);
  Bstr rootName(m_instance + u"\\Root");
  IWiaDrvItem* root = nullptr;
  IUnknown* inner = nullptr;
  // m_deviceError is cleared before each driver call, so afterwards it reflects only that call.
  m_deviceError = 0;
  HRESULT hr = m_miniDriver->drvInitializeWia(imageacq::ContextOf(m_serviceItem), 0, deviceId.value, rootName.value,
                                              nullptr, nullptr, &root, &inner, &m_deviceError);
  if (FAILED(hr)) return hr;
  // Counted only after success, which keeps the count in step with the destructor's uninitialize
  // calls.
  ++m_initializations;
  // The host keeps a reference, so the item stays valid when the driver rebuilds its tree.
  if (root && root != m_root) {
    root->AddRef();
    if (m_root) m_root->Release();
    m_root = root;
  }
  // With no root from the driver and none kept from before, property setup is skipped and the
  // driver's result is returned.
  if (!m_root) return hr;
  // Every item's properties, the root first and then each item beneath it.
  std::vector<IWiaDrvItem*> pending{m_root};
  while (!pending.empty()) {
    IWiaDrvItem* item = pending.back();
    pending.pop_back();
    LONG error = 0;
    HRESULT initHr = m_miniDriver->drvInitItemProperties(imageacq::ContextOf(item), 0, &error);
    // The first failing item ends the walk with its error. Items handled before it keep their
    // properties.
    if (FAILED(initHr)) return initHr;
    IWiaDrvItem* child = nullptr;
    // The sibling loop stops when a call returns anything other than S_OK or leaves child null.
    for (HRESULT next = item->GetFirstChildItem(&child); next == S_OK && child; next = child->GetNextSiblingItem(&child))
      pending.push_back(child);
  }
  return hr;
}

HRESULT AcquisitionDevice::Capabilities(LONG flags, std::vector<AcquisitionCapability>* capabilities) {
  if (!capabilities) return E_INVALIDARG;
  capabilities->clear();
  LONG count = 0;
  WIA_DEV_CAP_DRV* caps = nullptr;
  m_deviceError = 0;
  // Commands go to the root's context once it exists, otherwise to the service item's.
  BYTE* context = m_root ? imageacq::ContextOf(m_root) : imageacq::ContextOf(m_serviceItem);
  HRESULT hr = m_miniDriver->drvGetCapabilities(context, flags, &count, &caps, &m_deviceError);
  if (FAILED(hr)) return hr;
  // A negative count, or a positive count with no array, is reported as E_UNEXPECTED and leaves
  // capabilities empty.
  if (count < 0 || (count > 0 && !caps)) return E_UNEXPECTED;
  for (LONG i = 0; i < count; ++i) {
    AcquisitionCapability c;
    // Null fields in the driver's entry leave the matching capability fields at their defaults.
    if (caps[i].guid) c.guid = *caps[i].guid;
    c.flags = caps[i].ulFlags;
    if (caps[i].wszName) c.name = caps[i].wszName;
    if (caps[i].wszDescription) c.description = caps[i].wszDescription;
    if (caps[i].wszIcon) c.icon = caps[i].wszIcon;
    capabilities->push_back(std::move(c));
  }
  return hr;
}

HRESULT AcquisitionDevice::Command(REFGUID command) {
  IWiaDrvItem* item = nullptr;
  m_deviceError = 0;
  BYTE* context = m_root ? imageacq::ContextOf(m_root) : imageacq::ContextOf(m_serviceItem);
  HRESULT hr = m_miniDriver->drvDeviceCommand(context, 0, &command, &item, &m_deviceError);
  // Any item the command hands back is released at once; only hr is reported.
  if (item) item->Release();
  return hr;
}

HRESULT AcquisitionDevice::ErrorText(LONG deviceError, std::u16string* text, bool* present) {
  if (!text || !present) return E_INVALIDARG;
  LPOLESTR out = nullptr;
  LONG error = 0;
  // present tells a null string apart from an empty one. The driver's string is copied and then
  // freed with CoTaskMemFree.
  HRESULT hr = m_miniDriver->drvGetDeviceErrorStr(0, deviceError, &out, &error);
  *present = out != nullptr;
  *text = out ? std::u16string(out) : std::u16string();
  if (out) CoTaskMemFree(out);
  return hr;
}

namespace {

std::string Narrow(const std::u16string& text) {
  std::string out;
  // Characters outside ASCII become '?', so "é" turns into "?".
  for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

std::string GuidString(const GUID& guid) {
  OLECHAR text[CHARS_IN_GUID];
  StringFromGUID2(guid, text, CHARS_IN_GUID);
  // CHARS_IN_GUID counts the terminator, hence the -1.
  return Narrow(std::u16string(text, CHARS_IN_GUID - 1));
}

}  // namespace

// Example: a VT_I4 property with id 7, name "X" and value 5, without attributes, gives "7 X I4 5
// (no attributes)".
std::string DescribeProperty(const AcquisitionProperty& p) {
  std::string out = std::to_string(p.id) + " " + Narrow(p.name) + " ";
  char hex[16];
  switch (p.vt) {
    case VT_I4:
    case VT_UI4:
      out += "I4 " + std::to_string(p.value);
      break;
    case VT_BSTR:
      out += "BSTR \"" + Narrow(p.text) + "\"";
      break;
    case VT_CLSID:
      out += "CLSID " + GuidString(p.guid);
      break;
    case VT_VECTOR | VT_UI1:
      out += "BYTES " + std::to_string(p.bytes.size());
      break;
    default:
      out += "VT " + std::to_string(p.vt);
      break;
  }
  if (!p.hasAttributes) return out + " (no attributes)";
  std::snprintf(hex, sizeof hex, "0x%lX", static_cast<unsigned long>(p.access));
  out += std::string(" access=") + hex;
  // A range wins over a list or a flag. A CLSID list prints its GUIDs without a nominal value;
  // other lists print their values and then the nominal.
  if (p.access & WIA_PROP_RANGE) {
    out += " range=" + std::to_string(p.min) + ".." + std::to_string(p.max) + "/" + std::to_string(p.step) +
           " nom=" + std::to_string(p.nominal);
  } else if ((p.access & WIA_PROP_LIST) && p.vt == VT_CLSID) {
    out += " list=[";
    for (size_t i = 0; i < p.guidList.size(); ++i) {
      if (i) out += ' ';
      out += GuidString(p.guidList[i]);
    }
    out += "]";
  } else if (p.access & WIA_PROP_LIST) {
    out += " list=[";
    for (size_t i = 0; i < p.list.size(); ++i) {
      if (i) out += ' ';
      out += std::to_string(p.list[i]);
    }
    out += "] nom=" + std::to_string(p.nominal);
  } else if (p.access & WIA_PROP_FLAG) {
    std::snprintf(hex, sizeof hex, "0x%lX", static_cast<unsigned long>(p.validBits));
    out += " nom=" + std::to_string(p.nominal) + " bits=" + hex;
  }
  return out;
}

// Returns null until InitializeWia has obtained a root.
BYTE* AcquisitionDevice::Root() const { return m_root ? imageacq::ContextOf(m_root) : nullptr; }

// Looks the name up under the root only. It returns null when there is no root or the lookup does
// not return S_OK.
BYTE* AcquisitionDevice::Item(std::u16string_view itemName) const {
  if (!m_root) return nullptr;
  Bstr name{std::u16string(itemName)};
  IWiaDrvItem* child = nullptr;
  if (m_root->FindChildItemByName(name.value, &child) != S_OK) return nullptr;
  BYTE* context = imageacq::ContextOf(child);
  child->Release();  // the tree keeps it
  return context;
}

// First asks the driver to refresh the one property, then reads the value stored on the item. A
// driver failure skips the read.
HRESULT AcquisitionDevice::ReadLong(BYTE* item, PROPID id, LONG* value) {
  if (!value) return E_INVALIDARG;
  PROPSPEC spec{};
  spec.ulKind = PRSPEC_PROPID;
  spec.propid = id;
  m_deviceError = 0;
  HRESULT hr = m_miniDriver->drvReadItemProperties(item, 0, 1, &spec, &m_deviceError);
  if (FAILED(hr)) return hr;
  return wiasReadPropLong(item, id, value, nullptr, TRUE);
}

// Copies each property view into the public struct, in the order ListProperties gives.
std::vector<AcquisitionProperty> AcquisitionDevice::Properties(BYTE* item) const {
  std::vector<AcquisitionProperty> out;
  for (const imageacq::PropertyView& v : imageacq::ListProperties(item)) {
    AcquisitionProperty p;
    p.id = v.id;
    p.name = v.name;
    p.vt = v.vt;
    p.value = v.longValue;
    p.text = v.text;
    p.guid = v.guid;
    p.bytes = v.bytes;
    p.hasAttributes = v.hasAttributes;
    p.access = v.access;
    p.min = v.min;
    p.nominal = v.nominal;
    p.max = v.max;
    p.step = v.step;
    p.validBits = v.validBits;
    p.list = v.list;
    p.guidList = v.guidList;
    out.push_back(std::move(p));
  }
  return out;
}

// Every value is written as VT_I4. These variants own no memory, so they are never cleared.
HRESULT AcquisitionDevice::Write(BYTE* item, const std::vector<std::pair<PROPID, LONG>>& values) {
  std::vector<PROPID> ids;
  std::vector<PROPVARIANT> variants;
  std::vector<PROPSPEC> specs;
  for (const auto& [id, value] : values) {
    ids.push_back(id);
    PROPVARIANT v;
    PropVariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    variants.push_back(v);
    PROPSPEC spec{};
    spec.ulKind = PRSPEC_PROPID;
    spec.propid = id;
    specs.push_back(spec);
  }
  HRESULT hr = imageacq::ApplicationWrite(item, ULONG(ids.size()), ids.data(), variants.data());
  if (FAILED(hr)) return hr;
  m_deviceError = 0;
  hr = m_miniDriver->drvValidateItemProperties(item, 0, ULONG(specs.size()), specs.data(), &m_deviceError);
  // Once ApplicationWrite has succeeded, EndApplicationWrite is always called, and it is told
  // whether the driver's validation succeeded.
  imageacq::EndApplicationWrite(item, ULONG(ids.size()), ids.data(), SUCCEEDED(hr));
  return hr;
}

namespace {

// The application's side of a transfer: records the messages and, for a callback transfer, the
// bytes of each page by offset.
class TransferSink final : public IWiaMiniDrvCallBack {
 public:
  // Lives on Acquire's stack, so AddRef and Release return fixed counts and never delete it. It is
  // only valid during the Acquire call.
  TransferSink(AcquireResult* result, int cancelAtData) : m_result(result), m_cancelAtData(cancelAtData) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IWiaMiniDrvCallBack)) return E_NOINTERFACE;
    *ppv = static_cast<IWiaMiniDrvCallBack*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP MiniDrvCallback(LONG reason, LONG status, LONG percent, LONG offset, LONG length,
                               PMINIDRV_TRANSFER_CONTEXT context, LONG) override {
    m_result->messages.push_back({reason, status, percent, offset, length});
    // A new-page message records its length as the page end and makes the next data message start
    // a fresh page.
    if (reason == IT_MSG_NEW_PAGE) {
      m_result->endOfPage.push_back(length);
      m_newPage = true;
      return S_OK;
    }
    if (reason != IT_MSG_DATA) return S_OK;
    // A data message with no buffer, a negative offset or length, or a length over the buffer size
    // is answered with E_INVALIDARG.
    if (!context || !context->pTransferBuffer || offset < 0 || length < 0 || length > context->lBufferSize)
      return E_INVALIDARG;
    // The first data message starts a page even when no new-page message came before it.
    if (m_newPage || m_result->pages.empty()) m_result->pages.emplace_back();
    m_newPage = false;
    std::vector<BYTE>& page = m_result->pages.back();
    // The page grows to cover offset + length, and gaps are zero-filled. Offset 100 with length 50
    // on an empty page gives 150 bytes, the first 100 of them zero.
    if (page.size() < size_t(offset) + size_t(length)) page.resize(size_t(offset) + size_t(length));
    std::memcpy(page.data() + offset, context->pTransferBuffer, size_t(length));
    // Data messages are counted from 0, and the one whose count equals cancelAtData returns
    // S_FALSE. A value of 2 cancels at the third data message; a negative value never matches.
    return m_dataMessages++ == m_cancelAtData ? S_FALSE : S_OK;
  }

 private:
  AcquireResult* m_result;
  int m_cancelAtData;
  int m_dataMessages = 0;
  bool m_newPage = false;
};

std::vector<BYTE> ReadWholeFile(HANDLE file) {
  std::vector<BYTE> out;
  // Rewinds first, since the driver wrote through this same handle. It then reads 64 KiB at a time
  // until a read fails or returns nothing.
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  BYTE chunk[65536];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) out.insert(out.end(), chunk, chunk + got);
  return out;
}

}  // namespace

HRESULT AcquisitionDevice::Acquire(BYTE* item, const AcquireOptions& options, AcquireResult* result) {
  if (!item || !result) return E_INVALIDARG;
  *result = AcquireResult{};
  TransferSink sink(result, options.cancelAtData);
  MINIDRV_TRANSFER_CONTEXT context{};
  context.lSize = LONG(sizeof context);
  context.tymed = options.tymed;
  context.pIWiaMiniDrvCallBack = &sink;
  std::vector<BYTE> buffer;
  HANDLE file = nullptr;
  if (options.tymed == TYMED_FILE) {
    std::string path;
    // The path is narrowed to bytes, with every character outside ASCII replaced by '?'.
    for (char16_t c : options.file) path.push_back(c < 0x80 ? char(c) : '?');
    // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps the file to this handle
    // while the transfer runs.
    file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    context.hFile = reinterpret_cast<LONG_PTR>(file);
  } else {
    // Buffered transfers need a positive size. The buffer belongs to this function and lives until
    // Acquire returns.
    if (options.bufferSize <= 0) return E_INVALIDARG;
    buffer.resize(size_t(options.bufferSize));
    context.bClassDrvAllocBuf = TRUE;
    context.pTransferBuffer = buffer.data();
    context.lBufferSize = options.bufferSize;
  }
  // The application chooses the medium on the item first, as it would before acquiring.
  LONG medium = 0;
  // Property 4108 is rewritten only when it reads back as S_OK with a value different from
  // options.tymed, so a missing property skips the write. If the write fails, the file is closed
  // and that error returned.
  if (wiasReadPropLong(item, 4108, &medium, nullptr, TRUE) == S_OK && medium != options.tymed) {
    HRESULT hr = Write(item, {{4108, options.tymed}});
    if (FAILED(hr)) {
      if (file) CloseHandle(file);
      return hr;
    }
  }
  LONG error = 0;
  HRESULT hr = m_miniDriver->drvWriteItemProperties(item, 0, &context, &error);
  // Data is acquired only after drvWriteItemProperties succeeds. The driver's error from whichever
  // call ran last is stored in both the result and m_deviceError.
  if (SUCCEEDED(hr)) hr = m_miniDriver->drvAcquireItemData(item, 0, &context, &error);
  result->deviceError = error;
  m_deviceError = error;
  if (file) {
    // The file's contents are read through the still-open handle before it is closed.
    if (options.readFile) result->file = ReadWholeFile(file);
    CloseHandle(file);
  }
  return hr;
}

}  // namespace platform::testing
