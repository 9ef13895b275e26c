// VARIANT: initialisation, clearing, copying and the type conversions components use.
#include <string>

#include "platform/Boundary.h"
#include "platform/Com.h"
#include "platform/Text.h"

namespace {

// The base types the VARIANT code here accepts. VT_R4 and VT_R8 count as valid, so they can be
// copied and cleared, but no conversion below produces or reads them, so changing them to another
// type ends in DISP_E_TYPEMISMATCH.
bool IsScalar(VARTYPE t) {
  switch (t) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: case VT_BOOL: case VT_ERROR:
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH:
      return true;
    default:
      return false;
  }
}

// VT_BYREF may wrap a scalar or a VARIANT, but never VT_EMPTY or VT_NULL. Any other flag, such as
// VT_ARRAY, makes the type invalid. Examples: VT_BYREF|VT_I4 passes, VT_BYREF|VT_NULL fails, and
// VT_ARRAY|VT_I4 fails because no case matches it.
bool IsValidType(VARTYPE vt) {
  if (vt & VT_BYREF) {
    VARTYPE base = vt & ~VT_BYREF;
    return IsScalar(base) || base == VT_VARIANT;
  }
  return vt == VT_EMPTY || vt == VT_NULL || IsScalar(vt);
}

bool IsInteger(VARTYPE t) {
  switch (t) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
      return true;
    default:
      return false;
  }
}

// An integer value in sign and magnitude, wide enough for every integer type.
struct Number {
  bool negative = false;
  uint64_t magnitude = 0;
};

// Negating in unsigned arithmetic keeps INT64_MIN defined: its magnitude comes out as 2^63, and -5
// gives magnitude 5.
Number FromSigned(int64_t v) {
  Number n;
  n.negative = v < 0;
  n.magnitude = n.negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  return n;
}

Number FromUnsigned(uint64_t v) { return Number{false, v}; }

// Non-integer types read as zero, so callers check IsInteger before relying on the value.
Number ReadInteger(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return FromSigned(v.cVal);
    case VT_I2: return FromSigned(v.iVal);
    case VT_I4: return FromSigned(v.lVal);
    case VT_INT: return FromSigned(v.intVal);
    case VT_I8: return FromSigned(v.llVal);
    case VT_UI1: return FromUnsigned(v.bVal);
    case VT_UI2: return FromUnsigned(v.uiVal);
    case VT_UI4: return FromUnsigned(v.ulVal);
    case VT_UINT: return FromUnsigned(v.uintVal);
    case VT_UI8: return FromUnsigned(v.ullVal);
    default: return Number{};
  }
}

// Stores n as an integer type; DISP_E_OVERFLOW when it does not fit.
HRESULT WriteInteger(const Number& n, VARTYPE t, VARIANT& out) {
  // Unsigned targets keep lo at 0. Any negative number with a nonzero magnitude then overflows: -1
  // to VT_UI1 compares magnitude 1 against 0.
  int64_t lo = 0;
  uint64_t hi = 0;
  switch (t) {
    case VT_I1: lo = INT8_MIN; hi = INT8_MAX; break;
    case VT_I2: lo = INT16_MIN; hi = INT16_MAX; break;
    case VT_I4: case VT_INT: lo = INT32_MIN; hi = INT32_MAX; break;
    case VT_I8: lo = INT64_MIN; hi = INT64_MAX; break;
    case VT_UI1: hi = UINT8_MAX; break;
    case VT_UI2: hi = UINT16_MAX; break;
    case VT_UI4: case VT_UINT: hi = UINT32_MAX; break;
    case VT_UI8: hi = UINT64_MAX; break;
    default: return DISP_E_TYPEMISMATCH;
  }
  // The negative bound is the magnitude of lo. For VT_I1, -128 gives 128 > 128, which is false, so
  // it fits, while -129 overflows.
  if (n.negative ? n.magnitude > 0 - static_cast<uint64_t>(lo) : n.magnitude > hi) return DISP_E_OVERFLOW;
  // Two's complement bits of the value. Truncating them to the target width gives the signed
  // result, so -128 becomes 0xFF...80 and then CHAR -128.
  uint64_t bits = n.negative ? 0 - n.magnitude : n.magnitude;
  out.vt = t;
  // Zeroing the whole union first leaves the bytes above a narrow field at zero.
  out.ullVal = 0;
  switch (t) {
    case VT_I1: out.cVal = static_cast<CHAR>(bits); break;
    case VT_I2: out.iVal = static_cast<SHORT>(bits); break;
    case VT_I4: out.lVal = static_cast<LONG>(bits); break;
    case VT_INT: out.intVal = static_cast<INT>(bits); break;
    case VT_I8: out.llVal = static_cast<LONGLONG>(bits); break;
    case VT_UI1: out.bVal = static_cast<BYTE>(bits); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(bits); break;
    case VT_UI4: out.ulVal = static_cast<ULONG>(bits); break;
    case VT_UINT: out.uintVal = static_cast<UINT>(bits); break;
    default: out.ullVal = bits; break;
  }
  return S_OK;
}

bool IsSpace(OLECHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Decimal integer text with optional surrounding blanks and sign.
HRESULT ParseInteger(std::u16string_view text, Number& n) {
  // Blanks are trimmed from both ends before the sign is read, so " -12 " parses as -12 and "- 12"
  // is a mismatch.
  size_t b = 0, e = text.size();
  while (b < e && IsSpace(text[b])) ++b;
  while (e > b && IsSpace(text[e - 1])) --e;
  n = Number{};
  if (b < e && (text[b] == u'-' || text[b] == u'+')) n.negative = text[b++] == u'-';
  // An empty text, or a sign alone such as "+", is a type mismatch, not zero.
  if (b == e) return DISP_E_TYPEMISMATCH;
  // Every character is checked before any digit is added up. A long text with a stray letter is
  // therefore a mismatch and never an overflow, which matters to ToBool, where an overflow counts
  // as true.
  for (size_t i = b; i < e; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return DISP_E_TYPEMISMATCH;
  }
  for (size_t i = b; i < e; ++i) {
    uint64_t digit = static_cast<uint64_t>(text[i] - u'0');
    // This keeps magnitude*10+digit within 64 bits, and the sign's range is left to WriteInteger.
    // Example: "18446744073709551616" reaches 1844674407370955161 before its last digit 6, which
    // is above (UINT64_MAX-6)/10 = 1844674407370955160, so it overflows.
    if (n.magnitude > (UINT64_MAX - digit) / 10) return DISP_E_OVERFLOW;
    n.magnitude = n.magnitude * 10 + digit;
  }
  if (n.magnitude == 0) n.negative = false;
  return S_OK;
}

// A null BSTR reads as empty text.
std::u16string_view TextOf(BSTR s) { return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view(); }

// out is written only when the allocation succeeds, and the new BSTR is then owned by out.
HRESULT MakeText(std::u16string_view text, VARIANT& out) {
  BSTR s = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!s) return E_OUTOFMEMORY;
  out.vt = VT_BSTR;
  out.bstrVal = s;
  return S_OK;
}

// VT_EMPTY becomes "". A boolean becomes "True"/"False" with VARIANT_ALPHABOOL, else "-1"/"0".
// Integers become plain decimal, and every other type is a mismatch. Example: -42 builds "4", then
// "42", then "-42".
HRESULT ToText(const VARIANT& src, USHORT flags, VARIANT& out) {
  if (src.vt == VT_EMPTY) return MakeText(u"", out);
  if (src.vt == VT_BOOL) {
    bool value = src.boolVal != VARIANT_FALSE;
    if (flags & VARIANT_ALPHABOOL) return MakeText(value ? u"True" : u"False", out);
    return MakeText(value ? u"-1" : u"0", out);
  }
  if (!IsInteger(src.vt)) return DISP_E_TYPEMISMATCH;
  Number n = ReadInteger(src);
  std::u16string digits;
  uint64_t m = n.magnitude;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + m % 10));
    m /= 10;
  } while (m != 0);
  if (n.negative) digits.insert(digits.begin(), u'-');
  return MakeText(digits, out);
}

// Any nonzero boolVal counts as true. Text is true or false by a case-insensitive name first, then
// by number, so "  -0 " is false and "007" is true.
HRESULT ToBool(const VARIANT& src, VARIANT& out) {
  bool value = false;
  if (src.vt == VT_EMPTY) {
    value = false;
  } else if (src.vt == VT_BOOL) {
    value = src.boolVal != VARIANT_FALSE;
  } else if (IsInteger(src.vt)) {
    value = ReadInteger(src).magnitude != 0;
  } else if (src.vt == VT_BSTR) {
    std::u16string_view text = TextOf(src.bstrVal);
    if (platform::CompareNoCase(text, u"True") == 0) {
      value = true;
    } else if (platform::CompareNoCase(text, u"False") == 0) {
      value = false;
    } else {
      Number n;
      HRESULT hr = ParseInteger(text, n);
      if (hr == DISP_E_TYPEMISMATCH) return hr;
      value = hr == DISP_E_OVERFLOW || n.magnitude != 0;  // a number too large for 64 bits is not zero
    }
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  out.vt = VT_BOOL;
  out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// VT_EMPTY converts to 0 for every integer target.
HRESULT ToInteger(const VARIANT& src, VARTYPE t, VARIANT& out) {
  Number n;
  if (src.vt == VT_EMPTY) {
    n = Number{};
  } else if (src.vt == VT_BOOL) {
    // A true boolean is -1; unsigned targets take its bits as they stand.
    if (src.boolVal != VARIANT_FALSE && !(t == VT_I1 || t == VT_I2 || t == VT_I4 || t == VT_INT || t == VT_I8)) {
      out.vt = t;
      out.ullVal = 0;
      switch (t) {
        case VT_UI1: out.bVal = 0xFF; break;
        case VT_UI2: out.uiVal = 0xFFFF; break;
        case VT_UI4: out.ulVal = 0xFFFFFFFFu; break;
        case VT_UINT: out.uintVal = 0xFFFFFFFFu; break;
        default: out.ullVal = UINT64_MAX; break;
      }
      return S_OK;
    }
    // False, or true to a signed target, goes through WriteInteger as -1 or 0. True to VT_UI2
    // never reaches this point and yields 0xFFFF, not an overflow.
    n = FromSigned(src.boolVal != VARIANT_FALSE ? -1 : 0);
  } else if (IsInteger(src.vt)) {
    n = ReadInteger(src);
  } else if (src.vt == VT_BSTR) {
    // Text that is not a number, or is too long for 64 bits, fails with the code from
    // ParseInteger.
    HRESULT hr = ParseInteger(TextOf(src.bstrVal), n);
    if (FAILED(hr)) return hr;
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  return WriteInteger(n, t, out);
}

// The interface is asked for IDispatch or IUnknown by QueryInterface, and the reference obtained
// belongs to out. A null pointer passes through as null with S_OK.
HRESULT ToInterface(const VARIANT& src, VARTYPE t, VARIANT& out) {
  if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  IUnknown* unknown = src.punkVal;
  void* result = nullptr;
  if (unknown && FAILED(unknown->QueryInterface(t == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &result))) {
    return DISP_E_TYPEMISMATCH;
  }
  out.vt = t;
  out.punkVal = static_cast<IUnknown*>(result);
  return S_OK;
}

// Reads through VT_BYREF into a plain (not owning) view of the value.
bool Dereference(const VARIANT& src, VARIANT& plain) {
  // plain starts as a bitwise copy and borrows any BSTR or interface it points at without AddRef,
  // so it must never be cleared. VariantChangeType only copies or converts from it.
  plain = src;
  if (!(src.vt & VT_BYREF)) return true;
  VARTYPE base = src.vt & ~VT_BYREF;
  if (!src.byref) return false;
  if (base == VT_VARIANT) {
    // Only one level of VT_BYREF|VT_VARIANT is followed, and a VARIANT it points at must itself be
    // valid.
    if (src.pvarVal->vt & VT_BYREF) return false;
    plain = *src.pvarVal;
    return IsValidType(plain.vt);
  }
  // Zeroing ullVal first leaves nothing but the dereferenced value in the union.
  plain.vt = base;
  plain.ullVal = 0;
  switch (base) {
    case VT_I1: plain.cVal = *src.pcVal; break;
    case VT_UI1: plain.bVal = *src.pbVal; break;
    case VT_I2: plain.iVal = *src.piVal; break;
    case VT_UI2: plain.uiVal = *src.puiVal; break;
    case VT_I4: plain.lVal = *src.plVal; break;
    case VT_UI4: plain.ulVal = *src.pulVal; break;
    case VT_INT: plain.intVal = *src.pintVal; break;
    case VT_UINT: plain.uintVal = *src.puintVal; break;
    case VT_I8: plain.llVal = *src.pllVal; break;
    case VT_UI8: plain.ullVal = *src.pullVal; break;
    case VT_R4: plain.fltVal = *src.pfltVal; break;
    case VT_R8: plain.dblVal = *src.pdblVal; break;
    case VT_BOOL: plain.boolVal = *src.pboolVal; break;
    case VT_ERROR: plain.scode = *src.pscode; break;
    case VT_BSTR: plain.bstrVal = *src.pbstrVal; break;
    case VT_UNKNOWN: plain.punkVal = *src.ppunkVal; break;
    case VT_DISPATCH: plain.pdispVal = *src.ppdispVal; break;
    default: return false;
  }
  return true;
}

}  // namespace

// Only vt and the reserved words are set; the union keeps its old bytes. A void function cannot
// return an HRESULT, so an exception is reported through the last-error value.
PLATFORM_API void VariantInit(VARIANTARG* pvarg) try {
  if (!pvarg) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
} catch (...) {
  platform::SetLastErrorFromException();
}

// An invalid type is left as it is, with DISP_E_BADVARTYPE. BYREF values own nothing and are not
// freed. After a clear vt is VT_EMPTY, but the union is not zeroed.
PLATFORM_API HRESULT VariantClear(VARIANTARG* pvarg) try {
  if (!pvarg) return E_INVALIDARG;
  if (!IsValidType(pvarg->vt)) return DISP_E_BADVARTYPE;
  switch (pvarg->vt) {
    case VT_BSTR:
      SysFreeString(pvarg->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (pvarg->punkVal) pvarg->punkVal->Release();
      break;
    default:
      break;
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

// Copying onto itself does nothing. The destination is cleared before the copy, so if the string
// allocation fails it is left VT_EMPTY. SysAllocStringByteLen duplicates the exact byte length,
// embedded nulls included. BYREF and other values are copied as bits.
PLATFORM_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) try {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (!IsValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  if (pvargDest == pvargSrc) return S_OK;
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  VARIANT copy = *pvargSrc;
  if (copy.vt == VT_BSTR && copy.bstrVal) {
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal), SysStringByteLen(pvargSrc->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  } else if ((copy.vt == VT_UNKNOWN || copy.vt == VT_DISPATCH) && copy.punkVal) {
    copy.punkVal->AddRef();
  }
  *pvargDest = copy;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}

// The conversion is built in a separate VARIANT, so on any failure before the final clear the
// destination is untouched. A VT_BYREF target type is rejected.
PLATFORM_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) try {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!IsValidType(pvarSrc->vt) || !IsValidType(vt) || (vt & VT_BYREF)) return DISP_E_BADVARTYPE;
  VARIANT src;
  if (!Dereference(*pvarSrc, src)) return DISP_E_BADVARTYPE;

  VARIANT out;
  VariantInit(&out);
  HRESULT hr = S_OK;
  // The comparison is made after dereferencing, so VT_BYREF|VT_I4 to VT_I4 is a plain copy of the
  // pointed-to value.
  if (src.vt == vt) {
    hr = VariantCopy(&out, &src);
  } else if (vt == VT_EMPTY) {
    hr = S_OK;
  } else if (src.vt == VT_NULL || vt == VT_NULL) {
    hr = DISP_E_TYPEMISMATCH;
  } else if (vt == VT_BSTR) {
    hr = ToText(src, wFlags, out);
  } else if (vt == VT_BOOL) {
    hr = ToBool(src, out);
  } else if (IsInteger(vt)) {
    hr = ToInteger(src, vt, out);
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    hr = ToInterface(src, vt, out);
  } else {
    hr = DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;
  // The result owns its own copy, so clearing the destination (which may be the source) is safe.
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    // If the destination cannot be cleared, the converted value is released so nothing leaks.
    VariantClear(&out);
    return hr;
  }
  *pvargDest = out;
  return S_OK;
} catch (...) {
  return platform::FailedHr();
}
