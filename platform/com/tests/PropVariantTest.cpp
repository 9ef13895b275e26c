// Tests of PROPVARIANT deep copies and clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestObject.h"
#include "platform/Base.h"
#include "platform/Com.h"

namespace {

DEFINE_GUID(kFormat, 0xB96B3CAA, 0x0728, 0x11D3, 0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E);

// The byte count includes the terminator: "BMP" needs (3 + 1) × 2 = 8 bytes.
LPWSTR TaskText(const char16_t* text) {
  size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  std::memcpy(copy, text, bytes);
  return copy;
}

// Copies the listed items into one CoTaskMemAlloc block of items.size() × sizeof(T) bytes, which
// the caller then owns.
template <class T>
T* TaskArray(std::initializer_list<T> items) {
  auto* copy = static_cast<T*>(CoTaskMemAlloc(items.size() * sizeof(T)));
  std::copy(items.begin(), items.end(), copy);
  return copy;
}

}  // namespace

TEST(PropVariantTest, CopiesAreDeepAndClearFreesThem) {
  PROPVARIANT values[6];
  // Each slot starts as VT_EMPTY before its type and value are set.
  for (PROPVARIANT& v : values) PropVariantInit(&v);
  values[0].vt = VT_BSTR;
  values[0].bstrVal = SysAllocString(u"sRGB Color Space Profile");
  values[1].vt = VT_LPWSTR;
  values[1].pwszVal = TaskText(u"BMP");
  values[2].vt = VT_CLSID;
  values[2].puuid = TaskArray<CLSID>({kFormat});
  values[3].vt = VT_VECTOR | VT_UI1;
  values[3].caub.cElems = 40;
  values[3].caub.pElems = static_cast<UCHAR*>(CoTaskMemAlloc(40));
  // Byte i holds i × 3, so the last byte is 39 × 3 = 117, which fits a UCHAR.
  for (int i = 0; i < 40; ++i) values[3].caub.pElems[i] = static_cast<UCHAR>(i * 3);
  values[4].vt = VT_VECTOR | VT_BSTR;
  values[4].cabstr.cElems = 2;
  // The second element is a null BSTR, so the copy must carry a null element through as well.
  values[4].cabstr.pElems = TaskArray<BSTR>({SysAllocString(u"one"), nullptr});
  values[5].vt = VT_I4;
  values[5].lVal = -17;

  PROPVARIANT copies[6];
  // Streaming i names the failing slot in the test output.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(PropVariantCopy(&copies[i], &values[i]), S_OK) << i;
  // Free the originals first: the copies must not share anything with them.
  EXPECT_EQ(FreePropVariantArray(6, values), S_OK);
  for (const PROPVARIANT& v : values) EXPECT_EQ(v.vt, VT_EMPTY);

  EXPECT_EQ(std::u16string(copies[0].bstrVal), u"sRGB Color Space Profile");
  // 24 characters, counted from the BSTR's stored length.
  EXPECT_EQ(SysStringLen(copies[0].bstrVal), 24u);
  EXPECT_EQ(std::u16string(copies[1].pwszVal), u"BMP");
  EXPECT_TRUE(*copies[2].puuid == kFormat);
  ASSERT_EQ(copies[3].caub.cElems, 40u);
  EXPECT_EQ(copies[3].caub.pElems[39], 39 * 3);
  ASSERT_EQ(copies[4].cabstr.cElems, 2u);
  EXPECT_EQ(std::u16string(copies[4].cabstr.pElems[0]), u"one");
  EXPECT_EQ(copies[4].cabstr.pElems[1], nullptr);
  EXPECT_EQ(copies[5].lVal, -17);
  for (PROPVARIANT& v : copies) EXPECT_EQ(PropVariantClear(&v), S_OK);
}

TEST(PropVariantTest, InterfacesAreReferencedAndReleased) {
  comtest::TestObject object;
  PROPVARIANT v;
  PropVariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = &object;
  PROPVARIANT copy;
  ASSERT_EQ(PropVariantCopy(&copy, &v), S_OK);
  // The copy adds one reference (1 to 2) and clearing it takes it away again; v is never cleared
  // because it holds only the object's own reference.
  EXPECT_EQ(object.Refs(), 2u);
  EXPECT_EQ(PropVariantClear(&copy), S_OK);
  EXPECT_EQ(object.Refs(), 1u);
}

TEST(PropVariantTest, UnsupportedTypesAreRefused) {
  PROPVARIANT v;
  PropVariantInit(&v);
  v.vt = VT_ARRAY | VT_I4;
  // An array type is refused and vt is left unchanged, so nothing was freed.
  EXPECT_EQ(PropVariantClear(&v), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
  PROPVARIANT copy;
  EXPECT_EQ(PropVariantCopy(&copy, &v), STG_E_INVALIDPARAMETER);
  v.vt = VT_BYREF | VT_I4;
  EXPECT_EQ(PropVariantClear(&v), STG_E_INVALIDPARAMETER);
  // A null PROPVARIANT clears with S_OK, but a null array with a count of 1 is refused.
  EXPECT_EQ(PropVariantClear(nullptr), S_OK);
  EXPECT_EQ(FreePropVariantArray(1, nullptr), E_INVALIDARG);
}
