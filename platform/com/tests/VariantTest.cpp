// Tests of VARIANT clearing, copying and type conversion.
#include <gtest/gtest.h>

#include <string>

#include "TestObject.h"
#include "platform/Com.h"

namespace {

// llVal is zeroed first so that writing a narrower member leaves the other bytes 0; other types,
// such as VT_I8, VT_UI8 and VT_R8, take the full 64 bits, so VT_UI8 with -1 has every bit set.
VARIANT Int(VARTYPE vt, LONGLONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  v.llVal = 0;
  switch (vt) {
    case VT_I1: v.cVal = static_cast<CHAR>(value); break;
    case VT_I2: v.iVal = static_cast<SHORT>(value); break;
    case VT_I4: v.lVal = static_cast<LONG>(value); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(value); break;
    case VT_UI4: v.ulVal = static_cast<ULONG>(value); break;
    case VT_BOOL: v.boolVal = static_cast<VARIANT_BOOL>(value); break;
    default: v.llVal = value; break;
  }
  return v;
}

// The BSTR belongs to the returned variant, and the caller frees it with VariantClear.
VARIANT Text(const char16_t* text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(text);
  return v;
}

// Uses the stored length rather than the first zero, so embedded zero characters stay in the
// result.
std::u16string TextOf(const VARIANT& v) { return std::u16string(v.bstrVal, SysStringLen(v.bstrVal)); }

}  // namespace

TEST(VariantTest, CopyOwnsItsStringAndReferencesItsInterface) {
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  // Three characters with a zero in the middle, to check that the copy goes by length.
  text.bstrVal = SysAllocStringLen(u"a\0b", 3);
  // The destination starts as a VT_I4, which owns nothing, so VariantCopy has a value to replace.
  VARIANT copy = Int(VT_I4, 5);
  ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
  EXPECT_EQ(copy.vt, VT_BSTR);
  EXPECT_NE(copy.bstrVal, text.bstrVal);
  EXPECT_EQ(TextOf(copy), std::u16string(u"a\0b", 3));  // length kept past the embedded zero
  EXPECT_EQ(VariantClear(&text), S_OK);
  EXPECT_EQ(text.vt, VT_EMPTY);

  comtest::TestObject object;
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = &object;
  // This reference belongs to the unknown variant and is dropped at its clear: the count goes from
  // 2, and the copy raises it to 3; the two clears bring it back to 1.
  object.AddRef();
  ASSERT_EQ(VariantCopy(&copy, &unknown), S_OK);  // also frees the string copy held before
  EXPECT_EQ(object.Refs(), 3u);
  EXPECT_EQ(copy.punkVal, &object);
  VariantClear(&copy);
  VariantClear(&unknown);
  EXPECT_EQ(object.Refs(), 1u);
}

TEST(VariantTest, UnsupportedTypesAreRefusedAndLeftAlone) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_BSTR;
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
  VARIANT d;
  VariantInit(&d);
  EXPECT_EQ(VariantCopy(&d, &v), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantChangeType(&d, &v, 0, VT_I4), DISP_E_BADVARTYPE);
  // Unlike PropVariantClear, which accepts a null pointer, VariantClear refuses one.
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);

  // A by-reference variant does not own what it points to.
  BSTR owned = SysAllocString(u"kept");
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &owned;
  // Clearing a by-reference variant only resets it; the string it points to stays alive until the
  // test frees it.
  EXPECT_EQ(VariantClear(&ref), S_OK);
  EXPECT_EQ(std::u16string(owned), u"kept");
  SysFreeString(owned);
}

// One row of the conversion table: sourceNumber is used unless sourceType is VT_BSTR.
struct ChangeCase {
  const char* name;
  VARTYPE sourceType;
  LONGLONG sourceNumber;
  const char16_t* sourceText;  // the source's text when it is a VT_BSTR
  USHORT flags;
  VARTYPE target;
  HRESULT result;
  // For VT_BOOL targets this is VARIANT_TRUE (-1) or VARIANT_FALSE (0).
  LONGLONG number;      // the expected value for integer and boolean targets
  const char16_t* text; // the expected value for VT_BSTR targets
};

class VariantChangeTypeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(VariantChangeTypeTest, Converts) {
  const ChangeCase& c = GetParam();
  VARIANT source = c.sourceType == VT_BSTR ? Text(c.sourceText) : Int(c.sourceType, c.sourceNumber);
  // Preset to VT_I4 12345 so a failed conversion can be seen to leave the destination untouched.
  VARIANT out = Int(VT_I4, 12345);
  ASSERT_EQ(VariantChangeType(&out, &source, c.flags, c.target), c.result);
  if (FAILED(c.result)) {
    EXPECT_EQ(out.vt, VT_I4);  // a failed conversion leaves the destination as it was
    EXPECT_EQ(out.lVal, 12345);
  } else {
    ASSERT_EQ(out.vt, c.target);
    switch (c.target) {
      case VT_BSTR: EXPECT_EQ(TextOf(out), c.text); break;
      case VT_I1: EXPECT_EQ(out.cVal, c.number); break;
      case VT_I2: EXPECT_EQ(out.iVal, c.number); break;
      case VT_I4: EXPECT_EQ(out.lVal, c.number); break;
      case VT_UI1: EXPECT_EQ(out.bVal, c.number); break;
      case VT_UI4: EXPECT_EQ(out.ulVal, static_cast<ULONG>(c.number)); break;
      case VT_BOOL: EXPECT_EQ(out.boolVal, c.number); break;
      case VT_I8: EXPECT_EQ(out.llVal, c.number); break;
      default: break;
    }
  }
  VariantClear(&out);
  VariantClear(&source);
}

// Worked cases: VARIANT_TRUE is -1, so it becomes "-1", -1 as VT_I4 and 255 as VT_UI1; "fALSE" is
// read without regard to case; -128 is the lowest value that fits VT_I1, while 256 overflows
// VT_UI1; and each row's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, VariantChangeTypeTest,
    ::testing::Values(
        ChangeCase{"I4ToText", VT_I4, -42, nullptr, 0, VT_BSTR, S_OK, 0, u"-42"},
        ChangeCase{"UI8MaxToText", VT_UI8, -1, nullptr, 0, VT_BSTR, S_OK, 0, u"18446744073709551615"},
        ChangeCase{"TextWithBlanksToI2", VT_BSTR, 0, u"  -7 ", 0, VT_I2, S_OK, -7, nullptr},
        ChangeCase{"TextToI8Minimum", VT_BSTR, 0, u"-9223372036854775808", 0, VT_I8, S_OK, INT64_MIN, nullptr},
        ChangeCase{"TextTooLargeForI2", VT_BSTR, 0, u"70000", 0, VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        ChangeCase{"TextTooLargeFor64Bits", VT_BSTR, 0, u"99999999999999999999", 0, VT_I8, DISP_E_OVERFLOW, 0, nullptr},
        ChangeCase{"TextNotANumber", VT_BSTR, 0, u"12a", 0, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        ChangeCase{"EmptyTextNotANumber", VT_BSTR, 0, u"", 0, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        ChangeCase{"I4TooLargeForUI1", VT_I4, 256, nullptr, 0, VT_UI1, DISP_E_OVERFLOW, 0, nullptr},
        ChangeCase{"NegativeToUI4", VT_I4, -1, nullptr, 0, VT_UI4, DISP_E_OVERFLOW, 0, nullptr},
        ChangeCase{"I4FitsI1", VT_I4, -128, nullptr, 0, VT_I1, S_OK, -128, nullptr},
        ChangeCase{"TrueToText", VT_BOOL, VARIANT_TRUE, nullptr, 0, VT_BSTR, S_OK, 0, u"-1"},
        ChangeCase{"TrueToAlphaText", VT_BOOL, VARIANT_TRUE, nullptr, VARIANT_ALPHABOOL, VT_BSTR, S_OK, 0, u"True"},
        ChangeCase{"FalseToAlphaText", VT_BOOL, VARIANT_FALSE, nullptr, VARIANT_ALPHABOOL, VT_BSTR, S_OK, 0, u"False"},
        ChangeCase{"TextFalseToBool", VT_BSTR, 0, u"fALSE", 0, VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
        ChangeCase{"NumberTextToBool", VT_BSTR, 0, u"3", 0, VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        ChangeCase{"TrueToI4", VT_BOOL, VARIANT_TRUE, nullptr, 0, VT_I4, S_OK, -1, nullptr},
        ChangeCase{"TrueToUI1", VT_BOOL, VARIANT_TRUE, nullptr, 0, VT_UI1, S_OK, 255, nullptr},
        ChangeCase{"I2ToBool", VT_I2, 2, nullptr, 0, VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        ChangeCase{"EmptyToI4", VT_EMPTY, 0, nullptr, 0, VT_I4, S_OK, 0, nullptr},
        ChangeCase{"EmptyToText", VT_EMPTY, 0, nullptr, 0, VT_BSTR, S_OK, 0, u""},
        ChangeCase{"NullToI4", VT_NULL, 0, nullptr, 0, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        ChangeCase{"R8ToI4", VT_R8, 0, nullptr, 0, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST(VariantTest, ChangeTypeInPlaceAndThroughReferences) {
  VARIANT v = Text(u"123");
  // The source and destination are the same variant, so the string has to be released as the
  // number replaces it.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // the string is freed, not leaked
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 123);

  SHORT target = 300;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I2;
  // The variant points at target, so the conversion reads the SHORT through the pointer and gives
  // "300".
  ref.piVal = &target;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(TextOf(out), u"300");
  VariantClear(&out);

  comtest::TestObject object;
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = &object;
  // TestObject answers neither IDispatch nor anything but IUnknown and ITestValue, so this
  // conversion fails and out stays empty.
  EXPECT_EQ(VariantChangeType(&out, &unknown, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);  // no IDispatch
  EXPECT_EQ(VariantChangeType(&out, &unknown, 0, VT_UNKNOWN), S_OK);
  // Converting to VT_UNKNOWN adds a reference (1 to 2), which clearing out removes.
  EXPECT_EQ(object.Refs(), 2u);
  VariantClear(&out);
  EXPECT_EQ(object.Refs(), 1u);
}
