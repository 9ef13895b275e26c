// The spooler's bidirectional objects: a session bound to one printer that sends each request
// through SendRecvBidiData to the language monitor of the printer's port, and the request that
// carries a schema, its input and the answers.
#include "BidiObjects.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"

namespace platform::bidi {

namespace {

// Hands out the request object behind an IBidiRequest of this stand-in (not a platform interface).
DEFINE_GUID(IID_BidiRequestObject, 0x6C1E93A4, 0x2F0B, 0x4D57, 0x9B, 0x21, 0x5E, 0x70, 0xC4, 0x88, 0x13, 0x2A);

// Longest schema text taken from an answer; longer ones are cut.
constexpr size_t kMaxSchema = 1024;

// Copies up to kMaxSchema units, stopping at the first zero; null gives an empty text. Text
// answers go through here too, so they are also cut at 1024 units.
std::u16string BoundedText(LPCWSTR text) {
  if (!text) return {};
  size_t n = 0;
  while (n < kMaxSchema && text[n]) ++n;
  return std::u16string(text, n);
}

// With the high bit set the code is taken as an HRESULT unchanged; otherwise as a Win32 code: 5
// becomes HRESULT_FROM_WIN32(5), 0x80070005.
HRESULT ResultOfEntry(DWORD code) {
  // Monitors put an HRESULT or a Win32 error code into dwResult.
  if (code == 0) return S_OK;
  return (code & 0x80000000u) ? HRESULT(code) : HRESULT_FROM_WIN32(code);
}

// Reference counting and QueryInterface of an object that answers IUnknown, one interface and
// optionally one more identifier for the same interface pointer.
template <class Interface>
class ComObject : public Interface {
 public:
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  // Deletes at zero; the destructor is protected, so objects only end through Release.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }

 protected:
  virtual ~ComObject() = default;
  // extra lets a second identifier hand out the same pointer; every success adds a reference the
  // caller must release.
  HRESULT Answer(REFIID riid, REFIID own, void** ppv, const GUID* extra = nullptr) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == own || (extra && riid == *extra)) {
      *ppv = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }

 private:
  std::atomic<ULONG> m_refs{1};
};

// Holds one schema and one typed input, and after Send the result and the kept answers; all of
// them are guarded by m_lock.
class BidiRequest final : public ComObject<IBidiRequest> {
 public:
  struct Output {
    std::u16string schema;
    DWORD type = BIDI_NULL;
    std::vector<BYTE> data;
  };

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The private identifier lets SendRecv recover this concrete object from an IBidiRequest, and
    // turns away any other implementation.
    return Answer(riid, IID_IBidiRequest, ppv, &IID_BidiRequestObject);
  }

  STDMETHODIMP SetSchema(LPCWSTR pszSchema) override try {
    if (!pszSchema) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    m_schema = pszSchema;
    return S_OK;
  } catch (...) {
    return platform::FailedHr();
  }

  // Size must match the type: 4 bytes for INT, BOOL and FLOAT, none for NULL, whole WCHARs for
  // text types; BIDI_STRING with 5 bytes gives E_INVALIDARG. Text need not be terminated, Send
  // adds the zero.
  STDMETHODIMP SetInputData(DWORD dwType, const BYTE* pData, UINT uSize) override try {
    if (dwType > BIDI_BLOB) return E_INVALIDARG;
    if (uSize && !pData) return E_POINTER;
    bool scalar = dwType == BIDI_INT || dwType == BIDI_BOOL || dwType == BIDI_FLOAT;
    bool text = dwType == BIDI_STRING || dwType == BIDI_TEXT || dwType == BIDI_ENUM;
    if ((scalar && uSize != 4) || (dwType == BIDI_NULL && uSize) || (text && uSize % sizeof(WCHAR))) {
      return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_inputType = dwType;
    m_input.assign(pData, pData + uSize);
    return S_OK;
  } catch (...) {
    return platform::FailedHr();
  }

  // m_result is set by the latest Send and is S_OK before any send.
  STDMETHODIMP GetResult(HRESULT* phr) override {
    if (!phr) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    *phr = m_result;
    return S_OK;
  }

  // Outputs are cleared first, so every failure leaves null pointers and zeros; on success the
  // caller owns both CoTaskMemAlloc blocks, and empty data comes back as a null pointer with size
  // 0.
  STDMETHODIMP GetOutputData(DWORD dwIndex, LPWSTR* ppszSchema, DWORD* pdwType, BYTE** ppData,
                             ULONG* uSize) override try {
    if (!ppszSchema || !pdwType || !ppData || !uSize) return E_POINTER;
    *ppszSchema = nullptr;
    *ppData = nullptr;
    *pdwType = BIDI_NULL;
    *uSize = 0;
    std::lock_guard<std::mutex> guard(m_lock);
    if (dwIndex >= m_outputs.size()) return E_INVALIDARG;
    const Output& o = m_outputs[dwIndex];
    auto* schema = static_cast<LPWSTR>(CoTaskMemAlloc((o.schema.size() + 1) * sizeof(WCHAR)));
    BYTE* data = o.data.empty() ? nullptr : static_cast<BYTE*>(CoTaskMemAlloc(o.data.size()));
    // If either allocation failed both are freed, CoTaskMemFree accepting null.
    if (!schema || (!o.data.empty() && !data)) {
      CoTaskMemFree(schema);
      CoTaskMemFree(data);
      return E_OUTOFMEMORY;
    }
    std::memcpy(schema, o.schema.c_str(), (o.schema.size() + 1) * sizeof(WCHAR));
    if (data) std::memcpy(data, o.data.data(), o.data.size());
    *ppszSchema = schema;
    *ppData = data;
    *pdwType = o.type;
    *uSize = ULONG(o.data.size());
    return S_OK;
  } catch (...) {
    return platform::FailedHr();
  }

  STDMETHODIMP GetEnumCount(DWORD* pdwTotal) override {
    if (!pdwTotal) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    *pdwTotal = DWORD(m_outputs.size());
    return S_OK;
  }

  // Sends the request through the printer's monitor chain and keeps the answers; the send's result.
  HRESULT Send(HANDLE hPrinter, LPCWSTR action) {
    // The lock is held across SendRecvBidiData, so other calls on this request wait; answers of an
    // earlier send are dropped.
    std::lock_guard<std::mutex> guard(m_lock);
    m_outputs.clear();
    std::u16string schema = m_schema;
    // Local copies: padding the text with a terminator must not change the stored input, and
    // pSchema takes a writable pointer.
    std::vector<BYTE> input = m_input;
    if (m_inputType == BIDI_STRING || m_inputType == BIDI_TEXT || m_inputType == BIDI_ENUM) {
      input.resize(input.size() + sizeof(WCHAR), 0);  // the monitor reads a terminated text
    }
    BIDI_REQUEST_CONTAINER request{};
    request.Version = 1;
    request.Count = 1;
    request.aData[0].dwReqNumber = 0;
    // An empty schema is sent as null.
    request.aData[0].pSchema = schema.empty() ? nullptr : schema.data();
    BIDI_DATA& d = request.aData[0].data;
    d.dwBidiType = m_inputType;
    switch (m_inputType) {
      // Scalar inputs copy exactly 4 bytes, which SetInputData guarantees for these types.
      case BIDI_INT: std::memcpy(&d.u.iData, input.data(), 4); break;
      case BIDI_BOOL: std::memcpy(&d.u.bData, input.data(), 4); break;
      case BIDI_FLOAT: std::memcpy(&d.u.fData, input.data(), 4); break;
      case BIDI_STRING:
      case BIDI_TEXT:
      case BIDI_ENUM: d.u.sData = reinterpret_cast<LPWSTR>(input.data()); break;
      case BIDI_BLOB:
        d.u.biData.cbBuf = DWORD(input.size());
        d.u.biData.pData = input.empty() ? nullptr : input.data();
        break;
      default: break;
    }
    PBIDI_RESPONSE_CONTAINER response = nullptr;
    DWORD error = SendRecvBidiData(hPrinter, action, &request, &response);
    // A failed router call becomes the result as HRESULT_FROM_WIN32 and leaves no outputs.
    if (error != ERROR_SUCCESS) {
      m_result = HRESULT_FROM_WIN32(error);
      return m_result;
    }
    if (!response) {
      m_result = E_FAIL;  // the monitor gave no answer at all
      return m_result;
    }
    m_result = S_OK;
    try {
      for (DWORD i = 0; i < response->Count; ++i) {
        const BIDI_RESPONSE_DATA& e = response->aData[i];
        // Only entries for request number 0 count; an entry with an error sets m_result, the last
        // one winning, while Send itself still returns S_OK.
        if (e.dwReqNumber != 0) continue;
        if (e.dwResult != 0) {
          m_result = ResultOfEntry(e.dwResult);
          continue;
        }
        Output o;
        o.schema = BoundedText(e.pSchema);
        o.type = e.data.dwBidiType;
        switch (o.type) {
          case BIDI_INT:
          case BIDI_BOOL:
          case BIDI_FLOAT: {
            // Scalar answers copy the first 4 bytes of the union, whichever member the type names.
            const BYTE* p = reinterpret_cast<const BYTE*>(&e.data.u);
            o.data.assign(p, p + 4);
            break;
          }
          case BIDI_STRING:
          case BIDI_TEXT:
          case BIDI_ENUM:
            if (e.data.u.sData) {
              // Text answers are kept with their terminator, bounded at 1024 units; a null text
              // leaves the data empty.
              std::u16string text = BoundedText(e.data.u.sData);
              const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
              o.data.assign(p, p + (text.size() + 1) * sizeof(WCHAR));
            }
            break;
          case BIDI_BLOB:
            if (e.data.u.biData.pData) {
              // A blob is copied whole, cbBuf bytes from pData.
              o.data.assign(e.data.u.biData.pData, e.data.u.biData.pData + e.data.u.biData.cbBuf);
            }
            break;
          case BIDI_NULL: break;
          default: continue;  // a type this interface does not know is not handed on
        }
        m_outputs.push_back(std::move(o));
      }
    } catch (...) {
      RouterFreeBidiResponseContainer(response);
      throw;
    }
    RouterFreeBidiResponseContainer(response);
    return S_OK;
  }

 private:
  ~BidiRequest() override = default;

  std::mutex m_lock;
  std::u16string m_schema;
  DWORD m_inputType = BIDI_NULL;
  std::vector<BYTE> m_input;
  HRESULT m_result = S_OK;
  std::vector<Output> m_outputs;
};

// Holds at most one printer handle, closed when binding again, unbinding or on destruction.
class BidiSpl final : public ComObject<IBidiSpl> {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, IID_IBidiSpl, ppv); }

  STDMETHODIMP BindDevice(LPCWSTR pszDeviceName, DWORD dwAccess) override try {
    if (!pszDeviceName) return E_POINTER;
    // User access opens the printer for use, administrator access for administration; any other
    // value is refused.
    if (dwAccess != BIDI_ACCESS_USER && dwAccess != BIDI_ACCESS_ADMINISTRATOR) return E_INVALIDARG;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr,
                               dwAccess == BIDI_ACCESS_ADMINISTRATOR ? DWORD(PRINTER_ACCESS_ADMINISTER)
                                                                     : DWORD(PRINTER_ACCESS_USE)};
    HANDLE h = nullptr;
    // The printer is opened before the lock is taken; a failed open keeps any earlier binding.
    if (!OpenPrinterW(const_cast<LPWSTR>(pszDeviceName), &h, &defaults)) return HRESULT_FROM_WIN32(GetLastError());
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_printer) ClosePrinter(m_printer);  // binding again replaces the earlier printer
    m_printer = h;
    return S_OK;
  } catch (...) {
    return platform::FailedHr();
  }

  STDMETHODIMP UnbindDevice() override {
    std::lock_guard<std::mutex> guard(m_lock);
    // Unbinding when nothing is bound gives E_HANDLE.
    if (!m_printer) return E_HANDLE;
    ClosePrinter(m_printer);
    m_printer = nullptr;
    return S_OK;
  }

  STDMETHODIMP SendRecv(LPCWSTR pszAction, IBidiRequest* pRequest) override try {
    if (!pszAction || !pRequest) return E_POINTER;
    void* object = nullptr;
    // Only requests made by CreateBidiRequest answer the private identifier; any other
    // IBidiRequest gives E_INVALIDARG.
    if (FAILED(pRequest->QueryInterface(IID_BidiRequestObject, &object)) || !object) return E_INVALIDARG;
    // Cast back through IBidiRequest, the type Answer handed the pointer out as.
    auto* request = static_cast<BidiRequest*>(static_cast<IBidiRequest*>(object));
    HRESULT hr = E_HANDLE;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      // The handle stays locked for the whole send, so UnbindDevice cannot close it midway;
      // without a binding the result stays E_HANDLE.
      if (m_printer) hr = request->Send(m_printer, pszAction);
    }
    // Drops the reference that QueryInterface added.
    request->Release();
    return hr;
  } catch (...) {
    return platform::FailedHr();
  }

  // Sending a container of requests is not supported.
  STDMETHODIMP MultiSendRecv(LPCWSTR, IBidiRequestContainer*) override { return E_NOTIMPL; }

 private:
  ~BidiSpl() override {
    if (m_printer) ClosePrinter(m_printer);
  }

  std::mutex m_lock;
  HANDLE m_printer = nullptr;
};

template <class T>
HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  T* object = new (std::nothrow) T();
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

}  // namespace

HRESULT CreateBidiSpl(IUnknown* outer, REFIID riid, void** ppv) { return Create<BidiSpl>(outer, riid, ppv); }

HRESULT CreateBidiRequest(IUnknown* outer, REFIID riid, void** ppv) {
  return Create<BidiRequest>(outer, riid, ppv);
}

}  // namespace platform::bidi
