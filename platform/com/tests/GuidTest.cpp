// Tests of GUID text forms, parsing and creation.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/Base.h"
#include "platform/Com.h"
#include "platform/testing/TempMachine.h"

namespace {

DEFINE_GUID(kSample, 0x12345678, 0x9ABC, 0xDEF0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF);

// StringFromGUID2 returns the characters written, terminator included, which is CHARS_IN_GUID for
// a full form; the u16string stops at the terminator.
std::u16string Text(REFGUID g) {
  OLECHAR buffer[CHARS_IN_GUID];
  EXPECT_EQ(StringFromGUID2(g, buffer, CHARS_IN_GUID), CHARS_IN_GUID);
  return buffer;
}

}  // namespace

TEST(GuidTest, RegistryFormOfPublishedIdentifiers) {
  EXPECT_EQ(Text(IID_IUnknown), u"{00000000-0000-0000-C000-000000000046}");
  EXPECT_EQ(Text(IID_IStream), u"{0000000C-0000-0000-C000-000000000046}");
  EXPECT_EQ(Text(IID_ISequentialStream), u"{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
  EXPECT_EQ(Text(CLSID_StdGlobalInterfaceTable), u"{00000323-0000-0000-C000-000000000046}");
  // Data1 0x12345678 gives the first group, Data2 and Data3 the next two, Data4 bytes 01 23 the
  // fourth group and the other six bytes the last group.
  EXPECT_EQ(Text(kSample), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
}

TEST(GuidTest, StringFromGuid2NeedsRoomForTheTerminator) {
  // One slot larger than needed and filled with '#', so any write past the terminator would show.
  OLECHAR buffer[CHARS_IN_GUID + 1];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // One slot short of the terminator: the call returns 0 and leaves the buffer untouched.
  EXPECT_EQ(StringFromGUID2(kSample, buffer, CHARS_IN_GUID - 1), 0);
  EXPECT_EQ(buffer[0], u'#');  // nothing written
  EXPECT_EQ(StringFromGUID2(kSample, buffer, CHARS_IN_GUID + 1), CHARS_IN_GUID);
  EXPECT_EQ(buffer[CHARS_IN_GUID - 1], 0);
  // The terminator lands at index CHARS_IN_GUID - 1 and the spare slot after it keeps its '#'.
  EXPECT_EQ(buffer[CHARS_IN_GUID], u'#');
}

TEST(GuidTest, TextRoundTripsThroughEveryParser) {
  for (int i = 0; i < 50; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    // Shifting Data3 right by 12 keeps its top four bits.
    EXPECT_EQ(g.Data3 >> 12, 4);             // random version
    // Masking with 0xC0 keeps the top two bits of Data4[0]; they must read 10 in binary.
    EXPECT_EQ(g.Data4[0] & 0xC0, 0x80);      // standard variant
    LPOLESTR text = nullptr;
    // The text is allocated by the call and is freed with CoTaskMemFree at the end of each pass.
    ASSERT_EQ(StringFromCLSID(g, &text), S_OK);
    EXPECT_EQ(std::u16string(text), Text(g));
    CLSID clsid;
    IID iid;
    EXPECT_EQ(CLSIDFromString(text, &clsid), S_OK);
    EXPECT_EQ(IIDFromString(text, &iid), S_OK);
    EXPECT_TRUE(clsid == g && IsEqualIID(iid, g) && IsEqualCLSID(clsid, g));
    CoTaskMemFree(text);
  }
  // Lower-case digits are accepted.
  CLSID clsid;
  EXPECT_EQ(CLSIDFromString(u"{12345678-9abc-def0-0123-456789abcdef}", &clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, kSample));
}

TEST(GuidTest, CreatedGuidsDiffer) {
  // Text forms go into a set, so its size reaches 200 only if every created GUID differs.
  std::set<std::u16string> seen;
  for (int i = 0; i < 200; ++i) {
    GUID g;
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    seen.insert(Text(g));
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

TEST(GuidTest, MalformedStringsAreRefused) {
  // The IID parser expects E_INVALIDARG for text of the wrong length (the empty, 36, 37 and 39
  // character cases) and CO_E_IIDSTRING for text of the full 38 characters with a bad character or
  // separator in it.
  struct Case {
    const char* name;
    const char16_t* text;
    HRESULT iidResult;
  } cases[] = {
      {"empty", u"", E_INVALIDARG},
      {"no braces", u"12345678-9ABC-DEF0-0123-456789ABCDEF", E_INVALIDARG},
      {"one short", u"{12345678-9ABC-DEF0-0123-456789ABCDE}", E_INVALIDARG},
      {"trailing text", u"{12345678-9ABC-DEF0-0123-456789ABCDEF}x", E_INVALIDARG},
      {"not hex", u"{12345678-9ABC-DEF0-0123-456789ABCDEG}", CO_E_IIDSTRING},
      {"dash moved", u"{1234567-89ABC-DEF0-0123-456789ABCDEF}", CO_E_IIDSTRING},
      {"wrong bracket", u"(12345678-9ABC-DEF0-0123-456789ABCDEF)", CO_E_IIDSTRING},
      {"space inside", u"{12345678-9ABC-DEF0-0123-456789ABCD F}", CO_E_IIDSTRING},
      {"sign inside", u"{+2345678-9ABC-DEF0-0123-456789ABCDEF}", CO_E_IIDSTRING},
  };
  platform::testing::TempMachine machine;  // an empty registry: no text names a ProgID
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Preset to kSample so each case shows that a failed parse writes GUID_NULL.
    CLSID clsid = kSample;
    // Not a GUID and, with no class registered under that name, not a ProgID either.
    EXPECT_EQ(CLSIDFromString(c.text, &clsid), CO_E_CLASSSTRING);
    EXPECT_TRUE(clsid == GUID_NULL);
    IID iid;
    EXPECT_EQ(IIDFromString(c.text, &iid), c.iidResult);
  }
  CLSID clsid = kSample;
  // A null string is expected to parse as GUID_NULL with S_OK, by both parsers.
  EXPECT_EQ(CLSIDFromString(nullptr, &clsid), S_OK);
  EXPECT_TRUE(clsid == GUID_NULL);
  IID iid = kSample;
  EXPECT_EQ(IIDFromString(nullptr, &iid), S_OK);
  EXPECT_TRUE(iid == GUID_NULL);
  // A null output pointer is refused even for well-formed text.
  EXPECT_EQ(CLSIDFromString(u"{12345678-9ABC-DEF0-0123-456789ABCDEF}", nullptr), E_INVALIDARG);
}

TEST(GuidTest, EqualityComparesAllSixteenBytes) {
  GUID g = kSample;
  EXPECT_TRUE(g == kSample);
  // Flipping the lowest bit of the last byte is enough to make the two compare unequal.
  g.Data4[7] ^= 1;
  EXPECT_FALSE(g == kSample);
  EXPECT_TRUE(g != kSample);
  EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_IClassFactory));
}
