// PROPVARIANT: initialisation, clearing and deep copies of the value types components store.
#include <cstring>

#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Com.h"

namespace {

// Says what freeing a value involves: nothing, SysFreeString, CoTaskMemFree, or Release.
enum class Owned { None, Bstr, AnsiText, WideText, Clsid, Blob, Interface };

// What a value of a plain (non-vector) type owns; false for an unsupported type.
bool ScalarKind(VARTYPE t, Owned& kind) {
  switch (t) {
    case VT_EMPTY: case VT_NULL: case VT_I1: case VT_UI1: case VT_I2: case VT_UI2:
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_I8: case VT_UI8:
    case VT_R4: case VT_R8: case VT_BOOL: case VT_ERROR: case VT_FILETIME:
      kind = Owned::None;
      return true;
    case VT_BSTR: kind = Owned::Bstr; return true;
    case VT_LPSTR: kind = Owned::AnsiText; return true;
    case VT_LPWSTR: kind = Owned::WideText; return true;
    case VT_CLSID: kind = Owned::Clsid; return true;
    case VT_BLOB: kind = Owned::Blob; return true;
    // VT_DISPATCH is handled like VT_UNKNOWN, since both are released through IUnknown.
    case VT_UNKNOWN: case VT_DISPATCH: kind = Owned::Interface; return true;
    default: return false;
  }
}

// Element size and ownership of a vector's elements; false for an unsupported element type.
bool VectorElement(VARTYPE element, size_t& size, Owned& kind) {
  kind = Owned::None;
  switch (element) {
    case VT_I1: case VT_UI1: size = 1; return true;
    case VT_I2: case VT_UI2: case VT_BOOL: size = 2; return true;
    case VT_I4: case VT_UI4: size = 4; return true;
    // CLSIDs in a vector are stored inline rather than as pointers, so they own nothing and are
    // copied as plain bytes.
    case VT_CLSID: size = sizeof(CLSID); return true;
    case VT_BSTR: size = sizeof(BSTR); kind = Owned::Bstr; return true;
    case VT_LPSTR: size = sizeof(LPSTR); kind = Owned::AnsiText; return true;
    case VT_LPWSTR: size = sizeof(LPWSTR); kind = Owned::WideText; return true;
    default: return false;
  }
}

bool IsSupported(VARTYPE vt) {
  Owned kind = Owned::None;
  size_t size = 0;
  // A vector may not also carry VT_ARRAY or VT_BYREF. A scalar with any flag bit set falls to the
  // default of ScalarKind, as VT_BYREF | VT_I4 does.
  if (vt & VT_VECTOR) return !(vt & (VT_ARRAY | VT_BYREF)) && VectorElement(vt & VT_TYPEMASK, size, kind);
  return ScalarKind(vt, kind);
}

void FreeOwned(Owned kind, void* pointer) {
  switch (kind) {
    case Owned::Bstr: SysFreeString(static_cast<BSTR>(pointer)); break;
    case Owned::AnsiText: case Owned::WideText: case Owned::Clsid: case Owned::Blob: CoTaskMemFree(pointer); break;
    // A null interface pointer is allowed and skipped.
    case Owned::Interface: if (pointer) static_cast<IUnknown*>(pointer)->Release(); break;
    case Owned::None: break;
  }
}

void* CopyBytes(const void* source, size_t bytes) {
  // At least one byte is allocated, so a zero-length copy still returns a non-null pointer, which
  // CopyOwned counts as success.
  void* copy = CoTaskMemAlloc(bytes ? bytes : 1);
  if (copy && bytes) std::memcpy(copy, source, bytes);
  return copy;
}

// Copies one owned pointer. Returns false when out of memory (a null source copies as null).
bool CopyOwned(Owned kind, void* source, void*& copy) {
  copy = nullptr;
  if (!source) return true;
  switch (kind) {
    case Owned::Bstr: {
      BSTR s = static_cast<BSTR>(source);
      // Copied by byte length, so embedded zeros and odd byte counts survive.
      copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(s), SysStringByteLen(s));
      break;
    }
    case Owned::AnsiText: copy = CopyBytes(source, std::strlen(static_cast<const char*>(source)) + 1); break;
    case Owned::WideText: {
      const WCHAR* s = static_cast<const WCHAR*>(source);
      size_t n = 0;
      while (s[n] != 0) ++n;
      copy = CopyBytes(s, (n + 1) * sizeof(WCHAR));
      break;
    }
    case Owned::Clsid: copy = CopyBytes(source, sizeof(CLSID)); break;
    case Owned::Interface:
      // Interfaces are shared, not duplicated: the copy is the same object with one more
      // reference.
      static_cast<IUnknown*>(source)->AddRef();
      copy = source;
      break;
    case Owned::Blob: case Owned::None: copy = source; break;
  }
  return copy != nullptr;
}

// The pointer a plain value owns (not for Owned::None and Owned::Blob).
void* GetOwned(const PROPVARIANT& v) {
  switch (v.vt) {
    case VT_BSTR: return v.bstrVal;
    case VT_LPSTR: return v.pszVal;
    case VT_LPWSTR: return v.pwszVal;
    case VT_CLSID: return v.puuid;
    // VT_UNKNOWN and VT_DISPATCH share the same union slot, which is read here through punkVal.
    default: return v.punkVal;
  }
}

void SetOwned(PROPVARIANT& v, void* p) {
  switch (v.vt) {
    case VT_BSTR: v.bstrVal = static_cast<BSTR>(p); break;
    case VT_LPSTR: v.pszVal = static_cast<LPSTR>(p); break;
    case VT_LPWSTR: v.pwszVal = static_cast<LPWSTR>(p); break;
    case VT_CLSID: v.puuid = static_cast<CLSID*>(p); break;
    default: v.punkVal = static_cast<IUnknown*>(p); break;
  }
}

// Elements of a vector of pointers, read and written as bytes (the element types differ).
void* ElementAt(const void* elements, ULONG i) {
  void* p;
  // Pointer elements are read with memcpy at i times the pointer size, because one routine serves
  // the BSTR, LPSTR and LPWSTR vectors alike.
  std::memcpy(&p, static_cast<const BYTE*>(elements) + i * sizeof(void*), sizeof p);
  return p;
}

void SetElementAt(void* elements, ULONG i, void* p) {
  std::memcpy(static_cast<BYTE*>(elements) + i * sizeof(void*), &p, sizeof p);
}

void ClearValue(PROPVARIANT& v) {
  // For a vector, each owned element is freed first and then the element array. A vector of inline
  // values frees only the array.
  if (v.vt & VT_VECTOR) {
    size_t size = 0;
    Owned kind = Owned::None;
    VectorElement(v.vt & VT_TYPEMASK, size, kind);
    if (kind != Owned::None && v.cac.pElems) {
      for (ULONG i = 0; i < v.cac.cElems; ++i) FreeOwned(kind, ElementAt(v.cac.pElems, i));
    }
    CoTaskMemFree(v.cac.pElems);
    return;
  }
  Owned kind = Owned::None;
  ScalarKind(v.vt, kind);
  if (kind == Owned::Blob) {
    CoTaskMemFree(v.blob.pBlobData);
  } else if (kind != Owned::None) {
    FreeOwned(kind, GetOwned(v));
  }
}

HRESULT CopyValue(const PROPVARIANT& src, PROPVARIANT& dst) {
  // The shallow copy brings over vt and every inline value, and each owned pointer is then
  // replaced by its own copy. For vectors and blobs the pointer is nulled first, so an early
  // return shares no memory with src.
  dst = src;
  if (src.vt & VT_VECTOR) {
    size_t size = 0;
    Owned kind = Owned::None;
    VectorElement(src.vt & VT_TYPEMASK, size, kind);
    dst.cac.pElems = nullptr;
    dst.cac.cElems = 0;
    // An empty vector copies as a null array with S_OK.
    if (src.cac.cElems == 0) return S_OK;
    if (!src.cac.pElems) return STG_E_INVALIDPARAMETER;
    void* elements = CoTaskMemAlloc(size * src.cac.cElems);
    if (!elements) return E_OUTOFMEMORY;
    if (kind == Owned::None) {
      std::memcpy(elements, src.cac.pElems, size * src.cac.cElems);
    } else {
      for (ULONG i = 0; i < src.cac.cElems; ++i) {
        void* copy = nullptr;
        bool copied = CopyOwned(kind, ElementAt(src.cac.pElems, i), copy);
        SetElementAt(elements, i, copy);
        // The failed slot holds null, and only elements 0 to i-1 are freed. For example, a failure
        // at the third of five elements frees the first two.
        if (!copied) {
          for (ULONG j = 0; j < i; ++j) FreeOwned(kind, ElementAt(elements, j));
          CoTaskMemFree(elements);
          return E_OUTOFMEMORY;
        }
      }
    }
    dst.cac.pElems = static_cast<CHAR*>(elements);
    dst.cac.cElems = src.cac.cElems;
    return S_OK;
  }
  Owned kind = Owned::None;
  ScalarKind(src.vt, kind);
  if (kind == Owned::Blob) {
    dst.blob.pBlobData = nullptr;
    dst.blob.cbSize = 0;
    // A zero-size blob copies as null; a nonzero size with null data is rejected.
    if (src.blob.cbSize == 0) return S_OK;
    if (!src.blob.pBlobData) return STG_E_INVALIDPARAMETER;
    dst.blob.pBlobData = static_cast<BYTE*>(CopyBytes(src.blob.pBlobData, src.blob.cbSize));
    if (!dst.blob.pBlobData) return E_OUTOFMEMORY;
    dst.blob.cbSize = src.blob.cbSize;
    return S_OK;
  }
  if (kind == Owned::None) return S_OK;
  void* copy = nullptr;
  if (!CopyOwned(kind, GetOwned(src), copy)) return E_OUTOFMEMORY;
  SetOwned(dst, copy);
  return S_OK;
}

}  // namespace

PLATFORM_API void PropVariantInit(PROPVARIANT* pvar) try {
  // With every byte zero, vt is VT_EMPTY and there is no owned data.
  if (pvar) std::memset(pvar, 0, sizeof *pvar);
} catch (...) {
  platform::SetLastErrorFromException();
}

PLATFORM_API HRESULT PropVariantClear(PROPVARIANT* pvar) try {
  if (!pvar) return S_OK;
  // An unsupported type is left as it is, and its memory is not freed.
  if (!IsSupported(pvar->vt)) return STG_E_INVALIDPARAMETER;
  ClearValue(*pvar);
  // Zeroed afterwards, so the value reads as VT_EMPTY and a second clear does nothing.
  std::memset(pvar, 0, sizeof *pvar);
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

PLATFORM_API HRESULT PropVariantCopy(PROPVARIANT* pvarDest, const PROPVARIANT* pvarSrc) try {
  if (!pvarDest || !pvarSrc) return E_INVALIDARG;
  if (!IsSupported(pvarSrc->vt)) return STG_E_INVALIDPARAMETER;
  // Built in a local so that *pvarDest is written only once the copy is complete; on failure
  // *pvarDest is zeroed instead. Whatever it held before is overwritten, not cleared.
  PROPVARIANT copy;
  HRESULT hr = CopyValue(*pvarSrc, copy);
  if (FAILED(hr)) {
    std::memset(pvarDest, 0, sizeof *pvarDest);
    return hr;
  }
  *pvarDest = copy;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

PLATFORM_API HRESULT FreePropVariantArray(ULONG cVariants, PROPVARIANT* rgvars) try {
  if (!rgvars) return E_INVALIDARG;
  // Each element's result is ignored: an unsupported element stays as it is and the rest are still
  // cleared.
  for (ULONG i = 0; i < cVariants; ++i) PropVariantClear(&rgvars[i]);
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}
