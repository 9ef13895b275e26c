// Tests of the registry functions in one process: keys, values, enumeration, rights and views.
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::MachineProfile;
using platform::testing::TempMachine;

// Short name for success, compared against the LONG results of the registry calls.
constexpr LONG kOk = ERROR_SUCCESS;

// Gives the UTF-16 units as raw bytes in host order, plus a two-byte zero by default. For example,
// u"abc" gives 8 bytes, or 6 with `terminator` false.
std::string Bytes(std::u16string_view text, bool terminator = true) {
  std::string out(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  if (terminator) out.append(2, '\0');
  return out;
}

// Data and Raw only reinterpret their argument, so the bytes must outlive the call they are passed
// to.
const BYTE* Data(const std::string& bytes) { return reinterpret_cast<const BYTE*>(bytes.data()); }
const BYTE* Raw(const char* bytes) { return reinterpret_cast<const BYTE*>(bytes); }

// Closes a key handle at the end of a scope.
struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
  // `&key` yields the address of the handle, so a Key can go straight to the out-parameter of an
  // open or create call.
  HKEY* operator&() { return &h; }
  // Lets a Key be passed anywhere an HKEY is expected.
  operator HKEY() const { return h; }
};

// The class is left null. The caller's `sam` and `disposition` go through unchanged.
LONG Create(HKEY root, const char16_t* path, Key& key, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
  return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &key, disposition);
}

LONG SetString(HKEY key, const char16_t* name, std::u16string_view text) {
  std::string b = Bytes(text);
  return RegSetValueExW(key, name, 0, REG_SZ, Data(b), DWORD(b.size()));
}

LONG SetDword(HKEY key, const char16_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The raw bytes and type of a value; the error code when it cannot be read.
LONG Query(HKEY key, const char16_t* name, DWORD* type, std::string* data) {
  DWORD size = 0;
  LONG err = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
  if (err != kOk) return err;
  data->assign(size, '\0');
  return RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(data->data()), &size);
}

// Gives "<missing>" for any error, for any type other than REG_SZ, and for data under 2 bytes.
// Only one trailing zero unit is dropped, and an odd last byte is lost by the division.
std::u16string QueryString(HKEY key, const char16_t* name) {
  DWORD type = 0;
  std::string data;
  if (Query(key, name, &type, &data) != kOk || type != REG_SZ || data.size() < 2) return u"<missing>";
  std::u16string text(data.size() / 2, u'\0');
  std::memcpy(text.data(), data.data(), text.size() * 2);
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

// Walks the indexes until a call fails. That failure must be ERROR_NO_MORE_ITEMS, or the test
// fails, though the loop stops either way.
std::vector<std::u16string> SubkeyNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    // The length goes in as the buffer's capacity in characters and comes back as the name's
    // length without its terminator.
    DWORD length = 256;
    LONG err = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (err != kOk) {
      EXPECT_EQ(err, LONG(ERROR_NO_MORE_ITEMS));
      break;
    }
    names.emplace_back(name, length);
  }
  return names;
}

// Works the same way as SubkeyNames, but for value names, so the list follows the order the
// registry reports.
std::vector<std::u16string> ValueNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD length = 256;
    LONG err = RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (err != kOk) {
      EXPECT_EQ(err, LONG(ERROR_NO_MORE_ITEMS));
      break;
    }
    names.emplace_back(name, length);
  }
  return names;
}

// Each test gets its own TempMachine, so no key or profile change carries over to the next test.
class RegistryTest : public ::testing::Test {
 protected:
  // Key write times come from a fixed clock at `unixMs`.
  void FixTime(int64_t unixMs) {
    MachineProfile p = machine->Profile();
    p.timeSource = platform::TimeSource::Fixed;
    p.fixedTimeUnixMs = unixMs;
    machine.SetProfile(p);
  }
  void SetRestricted(bool restricted, bool administrator) {
    MachineProfile p = machine->Profile();
    p.isRestricted = restricted;
    p.isAdministrator = administrator;
    machine.SetProfile(p);
  }

  TempMachine machine;
};

TEST_F(RegistryTest, CreateMakesEveryLevelAndReportsDisposition) {
  Key a, b, c;
  DWORD disposition = 0;
  // All four levels are new, so the disposition reports a created key.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Test\\Deep\\Leaf", a, KEY_ALL_ACCESS, &disposition), kOk);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  // The path differs in case and has a trailing backslash, yet it names the key made above.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"SOFTWARE\\test\\deep\\LEAF\\", b, KEY_ALL_ACCESS, &disposition), kOk);
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  ASSERT_EQ(SetDword(a, u"Seen", 7), kOk);
  DWORD type = 0;
  std::string data;
  ASSERT_EQ(Query(b, u"seen", &type, &data), kOk);  // same key, names ignore case
  EXPECT_EQ(type, DWORD(REG_DWORD));
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test\\Deep", 0, KEY_READ, &c), kOk);
  EXPECT_EQ(SubkeyNames(c), std::vector<std::u16string>{u"Leaf"});

  Key missing;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test\\Nope", 0, KEY_READ, &missing),
            LONG(ERROR_FILE_NOT_FOUND));
  // A failed open leaves the out-handle null, so the Key's destructor closes nothing.
  EXPECT_EQ(missing.h, nullptr);
}

TEST_F(RegistryTest, NamesKeepTheCaseTheyWereCreatedWith) {
  Key parent, first, second;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Case", parent), kOk);
  ASSERT_EQ(Create(parent, u"MixedCase", first), kOk);
  // Only the case differs, so this opens the key made on the line before. The listing keeps the
  // first spelling.
  ASSERT_EQ(Create(parent, u"MIXEDCASE", second), kOk);
  EXPECT_EQ(SubkeyNames(parent), std::vector<std::u16string>{u"MixedCase"});
  ASSERT_EQ(SetString(parent, u"Value", u"one"), kOk);
  ASSERT_EQ(SetString(parent, u"VALUE", u"two"), kOk);
  EXPECT_EQ(ValueNames(parent), std::vector<std::u16string>{u"Value"});
  // The second write replaced the data but kept the first name, and the name given here in yet
  // another case still finds it.
  EXPECT_EQ(QueryString(parent, u"vALUE"), u"two");
}

// Strings without terminators, multi-strings and an unlisted type are stored and read back by
// RegQueryValueExW with no change to their type or bytes.
TEST_F(RegistryTest, EveryValueTypeComesBackByteForByte) {
  struct Case {
    const char* label;
    DWORD type;
    std::string data;
  } cases[] = {
      {"none", REG_NONE, std::string("\x01\x02", 2)},
      {"empty none", REG_NONE, ""},
      {"string", REG_SZ, Bytes(u"Grüße 𝄞")},
      {"string without terminator", REG_SZ, Bytes(u"abc", false)},
      {"expand", REG_EXPAND_SZ, Bytes(u"%SystemRoot%\\system32")},
      {"binary", REG_BINARY, std::string("\x00\xFF\x10\x00", 4)},
      {"empty binary", REG_BINARY, ""},
      {"dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
      {"big endian dword", REG_DWORD_BIG_ENDIAN, std::string("\x12\x34\x56\x78", 4)},
      {"qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {"multi", REG_MULTI_SZ, Bytes(std::u16string(u"one\0two\0\0", 9), false)},
      {"odd type", 0x1234, std::string("xyz")},
  };
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Types", key), kOk);
  for (const Case& c : cases) {
    std::u16string name = platform::Utf8ToUtf16(c.label);
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, c.type, Data(c.data), DWORD(c.data.size())), kOk) << c.label;
  }
  for (const Case& c : cases) {
    std::u16string name = platform::Utf8ToUtf16(c.label);
    // Starts at a number used by none of the cases, so the check proves the query wrote the type.
    DWORD type = 0xFFFF;
    std::string data;
    ASSERT_EQ(Query(key, name.c_str(), &type, &data), kOk) << c.label;
    EXPECT_EQ(type, c.type) << c.label;
    EXPECT_EQ(data, c.data) << c.label;
  }
}

TEST_F(RegistryTest, QueryFollowsTheSizeProtocol) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Sizes", key), kOk);
  ASSERT_EQ(SetString(key, u"Text", u"Hello"), kOk);  // 12 bytes with the terminator

  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, nullptr, &size), kOk);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(type, DWORD(REG_SZ));

  BYTE buffer[16];
  // The 0xAA filler shows afterwards which bytes the query wrote.
  std::memset(buffer, 0xAA, sizeof buffer);
  // One byte short of the 12 needed, so ERROR_MORE_DATA comes back with the full size.
  size = 11;
  EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, buffer, &size), LONG(ERROR_MORE_DATA));
  EXPECT_EQ(size, 12u);

  size = 12;
  ASSERT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, buffer, &size), kOk);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(std::memcmp(buffer, u"Hello", 12), 0);
  EXPECT_EQ(buffer[12], 0xAA);  // nothing written past the data

  // A data buffer with no size to go with it is refused.
  EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, buffer, nullptr), LONG(ERROR_INVALID_PARAMETER));
  DWORD reserved = 0;
  // A non-null reserved pointer is refused even though it points at zero.
  EXPECT_EQ(RegQueryValueExW(key, u"Text", &reserved, &type, nullptr, &size), LONG(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size), LONG(ERROR_FILE_NOT_FOUND));

  // The default value: null and empty names are the same value, absent until set.
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size), LONG(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(SetString(key, nullptr, u"dflt"), kOk);
  EXPECT_EQ(QueryString(key, u""), u"dflt");
  // The default value is listed by its empty name. It comes after "Text" because it was set later.
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"Text", u""}));

  // A null data pointer with a nonzero size is refused with ERROR_NOACCESS, not
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(RegSetValueExW(key, u"Null", 0, REG_BINARY, nullptr, 4), LONG(ERROR_NOACCESS));
}

TEST_F(RegistryTest, GetValueFiltersTypesAndTerminatesStrings) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Get", key), kOk);
  std::string unterminated = Bytes(u"abc", false);
  ASSERT_EQ(RegSetValueExW(key, u"Bare", 0, REG_SZ, Data(unterminated), DWORD(unterminated.size())), kOk);
  std::string multi = Bytes(std::u16string(u"x\0y", 3));  // one terminator only
  ASSERT_EQ(RegSetValueExW(key, u"Multi", 0, REG_MULTI_SZ, Data(multi), DWORD(multi.size())), kOk);
  std::string expand = Bytes(u"%TEMP%\\x");
  ASSERT_EQ(RegSetValueExW(key, u"Expand", 0, REG_EXPAND_SZ, Data(expand), DWORD(expand.size())), kOk);
  // This is the text the test machine gives for the "Expand" value's %TEMP%\x.
  std::string expanded = Bytes(u"C:\\Documents and Settings\\User\\Local Settings\\Temp\\x");
  std::string unknown = Bytes(u"%NoSuchVariable%\\%windir");  // no terminator stored: one is added
  unknown.resize(unknown.size() - 2);
  ASSERT_EQ(RegSetValueExW(key, u"Unknown", 0, REG_EXPAND_SZ, Data(unknown), DWORD(unknown.size())), kOk);
  // The expected result gets back the terminator that GetValue adds.
  unknown.append(2, '\0');
  ASSERT_EQ(SetDword(key, u"Dword", 5), kOk);
  ASSERT_EQ(RegSetValueExW(key, u"Bin4", 0, REG_BINARY, Raw("\x01\x00\x00\x00"), 4), kOk);
  ASSERT_EQ(RegSetValueExW(key, u"Bin3", 0, REG_BINARY, Raw("\x01\x00\x00"), 3), kOk);
  ASSERT_EQ(RegSetValueExW(key, u"ShortDword", 0, REG_DWORD, Raw("\x01\x00"), 2), kOk);

  struct Case {
    const char* label;
    const char16_t* value;
    DWORD flags;
    LONG result;
    DWORD type;
    std::string data;
  } cases[] = {
      {"terminator added", u"Bare", RRF_RT_REG_SZ, kOk, REG_SZ, Bytes(u"abc")},
      {"second terminator added", u"Multi", RRF_RT_REG_MULTI_SZ, kOk, REG_MULTI_SZ,
       Bytes(std::u16string(u"x\0y\0", 4))},
      {"expand string expanded as a string", u"Expand", RRF_RT_REG_SZ, kOk, REG_SZ, expanded},
      {"expand string expanded for any type", u"Expand", RRF_RT_ANY, kOk, REG_SZ, expanded},
      {"unknown variables stay", u"Unknown", RRF_RT_REG_SZ, kOk, REG_SZ, unknown},
      {"expand string refused without noexpand", u"Expand", RRF_RT_REG_EXPAND_SZ, LONG(ERROR_INVALID_PARAMETER), 0, ""},
      {"expand string with noexpand", u"Expand", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, kOk, REG_EXPAND_SZ, expand},
      {"expand string not a plain string with noexpand", u"Expand", RRF_RT_REG_SZ | RRF_NOEXPAND,
       LONG(ERROR_UNSUPPORTED_TYPE), 0, ""},
      {"dword", u"Dword", RRF_RT_DWORD, kOk, REG_DWORD, std::string("\x05\x00\x00\x00", 4)},
      {"binary of four bytes as a dword", u"Bin4", RRF_RT_DWORD, kOk, REG_BINARY, std::string("\x01\x00\x00\x00", 4)},
      {"binary of three bytes as a dword", u"Bin3", RRF_RT_DWORD, LONG(ERROR_DATATYPE_MISMATCH), 0, ""},
      {"dword of two bytes", u"ShortDword", RRF_RT_ANY, LONG(ERROR_DATATYPE_MISMATCH), 0, ""},
      {"string refused as dword", u"Bare", RRF_RT_REG_DWORD, LONG(ERROR_UNSUPPORTED_TYPE), 0, ""},
      {"any type", u"Bin3", RRF_RT_ANY, kOk, REG_BINARY, std::string("\x01\x00\x00", 3)},
      {"missing", u"Nothing", RRF_RT_ANY, LONG(ERROR_FILE_NOT_FOUND), 0, ""},
      {"no type allowed", u"Dword", 0, LONG(ERROR_INVALID_PARAMETER), 0, ""},
  };
  // The first call uses the root and a subkey path with no buffer, only to learn the size. The
  // second reads through the open key with a null subkey, so both routes are checked against the
  // same case.
  for (const Case& c : cases) {
    DWORD type = 0, size = 0;
    LONG err = RegGetValueW(HKEY_CURRENT_USER, u"Software\\Get", c.value, c.flags, &type, nullptr, &size);
    EXPECT_EQ(err, c.result) << c.label;
    if (err != kOk) continue;
    EXPECT_EQ(size, c.data.size()) << c.label;
    std::string data(size, '\0');
    ASSERT_EQ(RegGetValueW(key, nullptr, c.value, c.flags, &type, data.data(), &size), kOk) << c.label;
    EXPECT_EQ(type, c.type) << c.label;
    EXPECT_EQ(data, c.data) << c.label;
  }

  // A short buffer: ERROR_MORE_DATA with the size, and zeros on request.
  char buffer[6];
  // Bare holds "abc" in 6 bytes, and GetValue's added terminator makes it 8. The 6-byte buffer is
  // too short, so the size 8 comes back, and RRF_ZEROONFAILURE zeroes every byte of the buffer.
  std::memset(buffer, 'x', sizeof buffer);
  DWORD size = sizeof buffer;
  EXPECT_EQ(RegGetValueW(key, nullptr, u"Bare", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, nullptr, buffer, &size),
            LONG(ERROR_MORE_DATA));
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(std::string(buffer, 6), std::string(6, '\0'));
  // A buffer that holds the stored text but not its expansion.
  std::string room(expand.size(), '\0');
  size = DWORD(room.size());
  // The size check is made against the expanded text, so a buffer that would hold the stored text
  // still gets ERROR_MORE_DATA and the expanded length.
  EXPECT_EQ(RegGetValueW(key, nullptr, u"Expand", RRF_RT_REG_SZ, nullptr, room.data(), &size), LONG(ERROR_MORE_DATA));
  EXPECT_EQ(size, expanded.size());
}

TEST_F(RegistryTest, SubkeysEnumerateByNameIgnoringCaseAndValuesByCreation) {
  Key parent;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Order", parent), kOk);
  // Upper-cased comparison puts "_" (0x5F) after the letters, unlike a lower-cased one.
  for (const char16_t* name : {u"b", u"A", u"c", u"B2", u"a1", u"a_b", u"aB", u"Z"}) {
    Key k;
    ASSERT_EQ(Create(parent, name, k), kOk);
  }
  // Comparing upper-cased names gives "A" < "A1" < "AB" < "A_B": '1' (0x31) and 'B' (0x42) sort
  // before '_' (0x5F). Each name keeps the case it was created with.
  EXPECT_EQ(SubkeyNames(parent),
            (std::vector<std::u16string>{u"A", u"a1", u"aB", u"a_b", u"b", u"B2", u"c", u"Z"}));

  for (const char16_t* name : {u"zeta", u"Alpha", u"mid"}) ASSERT_EQ(SetDword(parent, name, 1), kOk);
  ASSERT_EQ(SetDword(parent, u"ALPHA", 2), kOk);  // overwriting keeps the place
  ASSERT_EQ(RegDeleteValueW(parent, u"zeta"), kOk);
  ASSERT_EQ(SetDword(parent, u"Zeta", 3), kOk);  // deleted and created again: last
  EXPECT_EQ(ValueNames(parent), (std::vector<std::u16string>{u"Alpha", u"mid", u"Zeta"}));

  // Buffers too small for the name.
  char16_t small[2];
  DWORD length = 2;
  // Index 1 is "a1". Its two characters fill the two-unit buffer, leaving no room for the
  // terminator.
  EXPECT_EQ(RegEnumKeyExW(parent, 1, small, &length, nullptr, nullptr, nullptr, nullptr), LONG(ERROR_MORE_DATA));
  length = 2;
  // Index 0 among the values is "Alpha". Its five characters cannot fit in two units.
  EXPECT_EQ(RegEnumValueW(parent, 0, small, &length, nullptr, nullptr, nullptr, nullptr), LONG(ERROR_MORE_DATA));
  char16_t name[8];
  // The old form takes the buffer size by value and gives back no length, so the name is read as a
  // zero-terminated string.
  EXPECT_EQ(RegEnumKeyW(parent, 0, name, 8), kOk);
  EXPECT_EQ(std::u16string(name), u"A");
  // The eight subkeys use indexes 0 to 7, so index 8 is past the end.
  EXPECT_EQ(RegEnumKeyW(parent, 8, name, 8), LONG(ERROR_NO_MORE_ITEMS));

  // Enumerated values come with their data by the same size protocol.
  DWORD type = 0, size = 2;
  BYTE data[4];
  length = 8;
  // A 2-byte data buffer cannot hold the DWORD, so the error comes back with the size set to 4.
  EXPECT_EQ(RegEnumValueW(parent, 0, name, &length, nullptr, &type, data, &size), LONG(ERROR_MORE_DATA));
  EXPECT_EQ(size, 4u);
  length = 8;
  size = 4;
  ASSERT_EQ(RegEnumValueW(parent, 0, name, &length, nullptr, &type, data, &size), kOk);
  EXPECT_EQ(std::u16string(name, length), u"Alpha");
  EXPECT_EQ(type, DWORD(REG_DWORD));
  // Alpha holds 2 from the "ALPHA" write, and its low byte comes first.
  EXPECT_EQ(data[0], 2);
}

TEST_F(RegistryTest, DeletingKeys) {
  Key parent, child, grandchild;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Del", parent), kOk);
  ASSERT_EQ(Create(parent, u"Child\\Grand", grandchild), kOk);
  ASSERT_EQ(SetDword(grandchild, u"v", 1), kOk);
  // A key that still has a subkey cannot be removed with RegDeleteKeyW; this is reported as
  // ERROR_ACCESS_DENIED.
  EXPECT_EQ(RegDeleteKeyW(parent, u"Child"), LONG(ERROR_ACCESS_DENIED));  // it has a subkey
  EXPECT_EQ(RegDeleteKeyW(parent, u"Missing"), LONG(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegDeleteKeyW(parent, nullptr), LONG(ERROR_INVALID_PARAMETER));
  // A path of several levels is accepted here, and each of its parts matches regardless of case.
  ASSERT_EQ(RegDeleteKeyW(parent, u"child\\GRAND"), kOk);

  // The open handle of a deleted key stays invalid even when the path is created again.
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(grandchild, u"v", nullptr, &type, nullptr, &size), LONG(ERROR_KEY_DELETED));
  EXPECT_EQ(SetDword(grandchild, u"v", 2), LONG(ERROR_KEY_DELETED));
  Key again;
  ASSERT_EQ(Create(parent, u"Child\\Grand", again), kOk);
  // The key created again at the same path is a different key, so the old handle stays refused.
  EXPECT_EQ(SetDword(grandchild, u"v", 2), LONG(ERROR_KEY_DELETED));
  // The new key starts with no values; the "v" of the deleted key does not come back.
  EXPECT_EQ(RegDeleteValueW(again, u"v"), LONG(ERROR_FILE_NOT_FOUND));

  // A tree: without a subkey name the key stays, emptied; with one the key goes too.
  ASSERT_EQ(SetDword(parent, u"top", 1), kOk);
  ASSERT_EQ(Create(parent, u"Other\\Deeper\\Deepest", child), kOk);
  // With a null subkey the parent's values and subkeys are removed, but the parent itself stays.
  ASSERT_EQ(RegDeleteTreeW(parent, nullptr), kOk);
  EXPECT_TRUE(SubkeyNames(parent).empty());
  EXPECT_TRUE(ValueNames(parent).empty());
  // "Other" was already removed by the emptying above, so it is not found.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Del\\Other"), LONG(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Del"), kOk);
  Key gone;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Del", 0, KEY_READ, &gone), LONG(ERROR_FILE_NOT_FOUND));

  // Roots and hives are not deleted.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), LONG(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u""), LONG(ERROR_ACCESS_DENIED));
}

// Reads come from the process's cache, which this process's own writes update key by key: every
// read after a write shows it, in the key itself and in its parent's listing.
TEST_F(RegistryTest, OwnWritesShowAtOnceWhileTheCacheIsWarm) {
  FixTime(1700000000000);
  {
    Key made, a, b;
    // B\Deep is created before B, so the create of B on the next line opens the key that was made
    // along the way.
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Warm\\A", a), kOk);
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Warm\\B\\Deep", made), kOk);
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Warm\\B", b), kOk);
    ASSERT_EQ(SetDword(a, u"x", 1), kOk);
    ASSERT_EQ(SetDword(b, u"y", 1), kOk);
  }
  FixTime(1700000000000 + 60000);  // later writes carry a later time
  Key parent, a, b, deep;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Warm", parent), kOk);
  ASSERT_EQ(Create(parent, u"A", a), kOk);
  ASSERT_EQ(Create(parent, u"B", b), kOk);
  ASSERT_EQ(Create(b, u"Deep", deep), kOk);
  // Gives the DWORD, or the error code negated, so failures can be compared with the same
  // EXPECT_EQ.
  auto dword = [](HKEY key, const char16_t* name) -> long long {
    DWORD value = 0, size = sizeof value, type = 0;
    LONG err = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    return err == kOk ? (long long)value : -err;
  };
  // Finds the child's write time in the parent's enumeration. It gives 0 when the child is not
  // listed.
  auto listedTime = [&](const char16_t* child) -> uint64_t {
    for (DWORD i = 0;; ++i) {
      char16_t name[256];
      DWORD length = 256;
      FILETIME ft{};
      if (RegEnumKeyExW(parent, i, name, &length, nullptr, nullptr, nullptr, &ft) != kOk) return 0;
      if (std::u16string(name, length) == child) return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
    }
  };
  // Everything read once, so that the cache holds both keys, their values and the listing.
  EXPECT_EQ(dword(a, u"x"), 1);
  EXPECT_EQ(dword(b, u"y"), 1);
  EXPECT_EQ(SubkeyNames(parent), (std::vector<std::u16string>{u"A", u"B"}));
  uint64_t before = listedTime(u"A");

  ASSERT_EQ(SetDword(a, u"x", 2), kOk);
  EXPECT_EQ(dword(a, u"x"), 2);
  EXPECT_EQ(dword(b, u"y"), 1);
  // The clock moved 60000 ms. FILETIME counts 100-ns ticks, so that is 60000 × 10000 = 600,000,000
  // ticks.
  EXPECT_EQ(listedTime(u"A"), before + 60000ull * 10000);  // the parent's listing carries the new time
  ASSERT_EQ(SetString(a, u"New", u"later"), kOk);
  ASSERT_EQ(SetDword(a, u"X", 3), kOk);  // the same value in another case keeps its name
  // Value names list in creation order: "x" was created before "New", and the write to "X" did not
  // move or rename it.
  EXPECT_EQ(ValueNames(a), (std::vector<std::u16string>{u"x", u"New"}));
  EXPECT_EQ(QueryString(a, u"new"), u"later");
  EXPECT_EQ(dword(a, u"x"), 3);

  Key c;
  ASSERT_EQ(Create(parent, u"C", c), kOk);
  EXPECT_EQ(SubkeyNames(parent), (std::vector<std::u16string>{u"A", u"B", u"C"}));
  ASSERT_EQ(RegDeleteValueW(a, u"x"), kOk);
  EXPECT_EQ(dword(a, u"x"), -LONG(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(RegDeleteTreeW(parent, u"B"), kOk);
  EXPECT_EQ(SubkeyNames(parent), (std::vector<std::u16string>{u"A", u"C"}));
  // Deleting the tree of B also makes the open handles to B and to B\Deep refused.
  EXPECT_EQ(dword(b, u"y"), -LONG(ERROR_KEY_DELETED));
  EXPECT_EQ(dword(deep, u"z"), -LONG(ERROR_KEY_DELETED));
  ASSERT_EQ(RegDeleteKeyW(parent, u"C"), kOk);
  EXPECT_EQ(SubkeyNames(parent), (std::vector<std::u16string>{u"A"}));
}

TEST_F(RegistryTest, HandlesAreCheckedAndClosedOnce) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Handles", key), kOk);
  // The handle is taken out of the Key so that its destructor does not close it a second time.
  HKEY raw = key.h;
  key.h = nullptr;
  EXPECT_EQ(RegCloseKey(raw), kOk);
  EXPECT_EQ(RegCloseKey(raw), LONG(ERROR_INVALID_HANDLE));
  EXPECT_EQ(SetDword(raw, u"x", 1), LONG(ERROR_INVALID_HANDLE));
  EXPECT_EQ(SetDword(nullptr, u"x", 1), LONG(ERROR_INVALID_HANDLE));
  // An arbitrary number that was never given out as a handle is refused like a closed one.
  EXPECT_EQ(SetDword(reinterpret_cast<HKEY>(0x12345678), u"x", 1), LONG(ERROR_INVALID_HANDLE));
  Key none;
  // HKEY_CURRENT_CONFIG is not accepted as a root here.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_CONFIG, u"System", 0, KEY_READ, &none), LONG(ERROR_INVALID_HANDLE));
  // Closing a predefined root returns success and does not disable it, as the RegCreateKeyW call
  // on HKEY_LOCAL_MACHINE below shows.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), kOk);

  // The old forms hand back the key itself for an empty subkey name.
  HKEY same = nullptr;
  EXPECT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, nullptr, &same), kOk);
  EXPECT_EQ(same, HKEY_CURRENT_USER);
  EXPECT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, u"", &same), kOk);
  EXPECT_EQ(same, HKEY_LOCAL_MACHINE);
  Key opened;
  ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, u"Software", &opened), kOk);
  // RegFlushKey on an open key returns success.
  EXPECT_EQ(RegFlushKey(opened), kOk);

  // A handle belongs to the machine it was opened on.
  Key old;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Old", old), kOk);
  TempMachine other;
  // Once another TempMachine exists, the handle opened on the fixture's machine is refused.
  EXPECT_EQ(SetDword(old, u"x", 1), LONG(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryTest, PathSyntax) {
  Key key;
  // A leading backslash and an empty part in the middle are syntax errors. A trailing backslash is
  // accepted, as the last open shows.
  EXPECT_EQ(Create(HKEY_CURRENT_USER, u"\\Software\\X", key), LONG(ERROR_BAD_PATHNAME));
  EXPECT_EQ(Create(HKEY_CURRENT_USER, u"Software\\\\X", key), LONG(ERROR_BAD_PATHNAME));
  std::u16string longest(255, u'n');
  EXPECT_EQ(Create(HKEY_CURRENT_USER, (u"Software\\" + longest).c_str(), key), kOk);
  Key tooLong;
  // 255 characters is the longest name part accepted. At 256 the call fails with
  // ERROR_INVALID_PARAMETER instead.
  EXPECT_EQ(Create(HKEY_CURRENT_USER, (u"Software\\" + longest + u"n").c_str(), tooLong),
            LONG(ERROR_INVALID_PARAMETER));
  Key trailing;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\", 0, KEY_READ, &trailing), kOk);
}

TEST_F(RegistryTest, KeysNestAtMost512LevelsDeep) {
  // HKEY_CURRENT_USER\Software is level 2 below HKEY_USERS (the user's SID is level 1).
  std::u16string path = u"Software";
  // Adds 510 parts below Software, which is level 2, so the deepest key is at level 512.
  for (int level = 3; level <= 512; ++level) path += u"\\k";
  Key deepest;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, path.c_str(), deepest), kOk);
  Key below;
  // Level 513 is refused, both from a handle and with a path running two levels past the limit.
  EXPECT_EQ(Create(deepest, u"k", below), LONG(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Create(HKEY_CURRENT_USER, (path + u"\\k\\k").c_str(), below), LONG(ERROR_INVALID_PARAMETER));
  // The refused creates left no key behind at level 513.
  EXPECT_EQ(RegOpenKeyExW(deepest, u"k", 0, KEY_READ, &below), LONG(ERROR_FILE_NOT_FOUND));
  // A path that long is refused as a whole, not made as far as the limit.
  std::u16string machinePath = u"SOFTWARE\\Deep";
  // SOFTWARE is level 1 and Deep level 2, so 598 more parts would reach level 600.
  for (int level = 3; level <= 600; ++level) machinePath += u"\\k";
  Key machineKey;
  EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, machinePath.c_str(), machineKey), LONG(ERROR_INVALID_PARAMETER));
  // Nothing of the refused path was made, not even its first new key.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Deep", 0, KEY_READ, &machineKey),
            LONG(ERROR_FILE_NOT_FOUND));
  // Each "\k" is two characters, so keeping 510 of them gives level 512, which is allowed.
  machinePath.resize(std::u16string(u"SOFTWARE\\Deep").size() + 510 * 2);  // level 512
  EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, machinePath.c_str(), machineKey), kOk);
}

TEST_F(RegistryTest, HandleRightsLimitWhatTheHandleDoes) {
  Key setup;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Rights", setup), kOk);
  ASSERT_EQ(SetDword(setup, u"v", 1), kOk);

  Key readOnly, setOnly, queryOnly, wow;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Rights", 0, KEY_READ, &readOnly), kOk);
  EXPECT_EQ(SetDword(readOnly, u"v", 2), LONG(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegDeleteValueW(readOnly, u"v"), LONG(ERROR_ACCESS_DENIED));
  Key sub;
  // A read-only handle cannot create a subkey below its key.
  EXPECT_EQ(Create(readOnly, u"New", sub), LONG(ERROR_ACCESS_DENIED));

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Rights", 0, KEY_SET_VALUE, &setOnly), kOk);
  EXPECT_EQ(SetDword(setOnly, u"v", 3), kOk);
  DWORD size = 0;
  // Setting values gives no right to read them or to list subkeys.
  EXPECT_EQ(RegQueryValueExW(setOnly, u"v", nullptr, nullptr, nullptr, &size), LONG(ERROR_ACCESS_DENIED));
  char16_t name[8];
  DWORD length = 8;
  EXPECT_EQ(RegEnumKeyExW(setOnly, 0, name, &length, nullptr, nullptr, nullptr, nullptr), LONG(ERROR_ACCESS_DENIED));

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Rights", 0, KEY_QUERY_VALUE, &queryOnly), kOk);
  DWORD values = 0;
  EXPECT_EQ(RegQueryInfoKeyW(queryOnly, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            kOk);
  EXPECT_EQ(values, 1u);
  // Query access alone does not let the handle delete the tree below it.
  EXPECT_EQ(RegDeleteTreeW(queryOnly, nullptr), LONG(ERROR_ACCESS_DENIED));

  // The 32/64-bit view flags are accepted and reach the same key.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Rights", 0, KEY_READ | KEY_WOW64_32KEY, &wow), kOk);
  DWORD type = 0;
  std::string data;
  ASSERT_EQ(Query(wow, u"v", &type, &data), kOk);
  // The value reads 3, the number written through setOnly above, so the view flag reached the same
  // key.
  EXPECT_EQ(data[0], 3);
}

TEST_F(RegistryTest, RestrictedUserCannotWriteMachineKeys) {
  Key software;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", software), kOk);
  ASSERT_EQ(SetDword(software, u"Setting", 1), kOk);
  Key dflt;
  ASSERT_EQ(Create(HKEY_USERS, u".DEFAULT\\Software\\Vendor", dflt), kOk);

  // Either mark makes a user restricted: the profile's flag, or not being an administrator.
  for (auto [restricted, administrator] : {std::pair{true, true}, std::pair{false, false}}) {
    SCOPED_TRACE(restricted ? "restricted" : "not an administrator");
    SetRestricted(restricted, administrator);
    Key denied;
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\New", denied), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", 0, KEY_WRITE, &denied),
              LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", 0, KEY_ALL_ACCESS, &denied),
              LONG(ERROR_ACCESS_DENIED));
    // The root itself counts as a machine key for writes.
    EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, u"Top", 1), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(SetDword(software, u"Setting", 2), LONG(ERROR_ACCESS_DENIED));  // checked at each write too
    EXPECT_EQ(RegDeleteValueW(software, u"Setting"), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor"), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor"), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(SetDword(dflt, u"x", 1), LONG(ERROR_ACCESS_DENIED));  // another user's hive

    // Reading works, and the old open form gives what the user may have: read access.
    Key reader, maximum;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", 0, KEY_READ, &reader), kOk);
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(Query(reader, u"Setting", &type, &data), kOk);
    EXPECT_EQ(data[0], 1);
    // The old open form gives a restricted user read access only, so the write through that handle
    // fails.
    ASSERT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", &maximum), kOk);
    EXPECT_EQ(SetDword(maximum, u"Setting", 3), LONG(ERROR_ACCESS_DENIED));
    // An existing key opens through RegCreateKeyEx with read access.
    Key existing;
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", existing, KEY_QUERY_VALUE), kOk);

    // The user's own hive stays writable.
    Key own;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Vendor", own), kOk);
    // The checks above refuse only machine keys and other users' hives.
    EXPECT_EQ(SetDword(own, u"Mine", 1), kOk);
  }
}

TEST_F(RegistryTest, CurrentUserIsTheProfileUsersHive) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Mine", key), kOk);
  ASSERT_EQ(SetString(key, u"Who", u"first"), kOk);
  // HKEY_CURRENT_USER is the hive under HKEY_USERS named by the profile's userSid.
  std::u16string sid = machine->Profile().userSid;
  Key viaUsers;
  ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, (sid + u"\\Software\\Mine").c_str(), 0, KEY_READ, &viaUsers), kOk);
  EXPECT_EQ(QueryString(viaUsers, u"Who"), u"first");

  MachineProfile p = machine->Profile();
  // After this change HKEY_CURRENT_USER points at a different hive. That hive has the standard
  // Software\Classes key but not the Mine key written before.
  p.userSid = u"S-1-5-21-1-2-3-1001";
  p.isAdministrator = false;
  machine.SetProfile(p);
  Key software, mine;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes", 0, KEY_READ, &software), kOk);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Mine", 0, KEY_READ, &mine), LONG(ERROR_FILE_NOT_FOUND));
  // A restricted user writes their own hive, also when reached through HKEY_USERS.
  Key own;
  // The new user writes to their own hive, reached here by its SID through HKEY_USERS.
  ASSERT_EQ(Create(HKEY_USERS, u"S-1-5-21-1-2-3-1001\\Software\\Own", own), kOk);
  EXPECT_EQ(SetDword(own, u"v", 1), kOk);
  // viaUsers was opened in the earlier user's hive, which is now another user's hive to this
  // non-administrator.
  EXPECT_EQ(SetDword(viaUsers, u"v", 1), LONG(ERROR_ACCESS_DENIED));
}

TEST_F(RegistryTest, ClassesRootMergesUserClassesOverMachineClasses) {
  Key machineExt, userExt, machineOnly;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\.qx", machineExt), kOk);
  ASSERT_EQ(SetString(machineExt, nullptr, u"machine"), kOk);
  ASSERT_EQ(SetString(machineExt, u"Machine", u"only here"), kOk);
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Classes\\.qx", userExt), kOk);
  ASSERT_EQ(SetString(userExt, nullptr, u"user"), kOk);
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Apple", machineOnly), kOk);
  Key userOnly;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Classes\\Banana", userOnly), kOk);

  Key merged;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".QX", 0, KEY_ALL_ACCESS, &merged), kOk);
  // Where both hives have the value, the user's copy wins. A value only the machine has still
  // shows through.
  EXPECT_EQ(QueryString(merged, nullptr), u"user");
  EXPECT_EQ(QueryString(merged, u"Machine"), u"only here");
  EXPECT_EQ(ValueNames(merged), (std::vector<std::u16string>{u"", u"Machine"}));
  // The root lists the union of both hives, with ".qx" once. It comes first because '.' (0x2E)
  // sorts before the letters.
  EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT), (std::vector<std::u16string>{u".qx", u"Apple", u"Banana"}));

  // Values go to the user's key when there is one; new top-level classes go to the machine.
  ASSERT_EQ(SetString(merged, u"Written", u"w"), kOk);
  // The merged key has a user side, so the write lands in the user's .qx.
  EXPECT_EQ(QueryString(userExt, u"Written"), u"w");
  Key newClass, atMachine;
  DWORD disposition = 0;
  // Neither hive had Cherry, so the new class and its subkey are made under the machine's classes.
  ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"Cherry\\shell", newClass, KEY_ALL_ACCESS, &disposition), kOk);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\Cherry\\shell", 0, KEY_READ, &atMachine), kOk);
  // Below a class the user has, new keys are the user's.
  Key underUser, atUser;
  // Banana exists only for the user, so its new subkey goes to the user's hive.
  ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"Banana\\DefaultIcon", underUser), kOk);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\Banana\\DefaultIcon", 0, KEY_READ, &atUser), kOk);

  // A restricted user changes their own classes but not the machine's.
  SetRestricted(true, false);
  Key denied, allowed;
  // A new top-level class would go to the machine, so it is refused. So is write access to Apple,
  // which exists only for the machine.
  EXPECT_EQ(Create(HKEY_CLASSES_ROOT, u"Durian", denied), LONG(ERROR_ACCESS_DENIED));
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Apple", 0, KEY_WRITE, &denied), LONG(ERROR_ACCESS_DENIED));
  // .qx has a user key, so write access is granted through the merged root.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".qx", 0, KEY_WRITE, &allowed), kOk);
  EXPECT_EQ(SetDword(allowed, u"n", 1), kOk);
}

TEST_F(RegistryTest, FreshMachineHasTheStandardKeys) {
  // The fresh machine is built from a profile that sets only the version fields.
  TempMachine fresh([] {
    MachineProfile p;
    p.dwMajorVersion = 6;
    p.dwMinorVersion = 1;
    p.dwBuildNumber = 7601;
    p.szCSDVersion = u"Service Pack 1";
    return p;
  }());
  Key cv;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ, &cv),
            kOk);
  // CurrentVersion is built from the major and minor numbers as "6.1".
  EXPECT_EQ(QueryString(cv, u"CurrentVersion"), u"6.1");
  EXPECT_EQ(QueryString(cv, u"CurrentBuildNumber"), u"7601");
  EXPECT_EQ(QueryString(cv, u"CSDVersion"), u"Service Pack 1");
  EXPECT_NE(QueryString(cv, u"ProductName"), u"<missing>");
  for (auto [root, path] : {std::pair{HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes"},
                            std::pair{HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print"},
                            std::pair{HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager"},
                            std::pair{HKEY_CURRENT_USER, u"Software\\Classes"},
                            std::pair{HKEY_USERS, u".DEFAULT\\Software"}}) {
    Key k;
    EXPECT_EQ(RegOpenKeyExW(root, path, 0, KEY_READ, &k), kOk) << platform::Utf16ToUtf8(path);
  }
}

TEST_F(RegistryTest, MachineFoldersAndVersionValuesFollowTheProfile) {
  struct Case {
    const char* label;
    DWORD platformId, major, minor, build;
    bool is64Bit;
    const char16_t* commonFilesX86;  // "<missing>" when the machine has no such value
    const char16_t* versionNumber;
  } cases[] = {
      {"32-bit", 2, 5, 1, 2600, false, u"<missing>", u"<missing>"},
      {"64-bit", 2, 6, 1, 7601, true, u"C:\\Program Files\\Common Files", u"<missing>"},
      {"older line", 1, 4, 90, 0x045A0BB8, false, u"<missing>", u"4.90.3000"},
  };
  // Each case builds its own TempMachine from that case's profile.
  for (const Case& c : cases) {
    MachineProfile p;
    p.dwPlatformId = c.platformId;
    p.dwMajorVersion = c.major;
    p.dwMinorVersion = c.minor;
    p.dwBuildNumber = c.build;
    p.is64Bit = c.is64Bit;
    TempMachine fresh(p);
    Key cv;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &cv), kOk)
        << c.label;
    EXPECT_EQ(QueryString(cv, u"ProgramFilesDir"), u"C:\\Program Files") << c.label;
    EXPECT_EQ(QueryString(cv, u"CommonFilesDir"), u"C:\\Program Files\\Common Files") << c.label;
    EXPECT_EQ(QueryString(cv, u"CommonFilesDir (x86)"), c.commonFilesX86) << c.label;
    // The x86 folder values exist only when the profile is 64-bit.
    EXPECT_EQ(QueryString(cv, u"ProgramFilesDir (x86)"), c.is64Bit ? u"C:\\Program Files" : u"<missing>") << c.label;
    EXPECT_EQ(QueryString(cv, u"VersionNumber"), c.versionNumber) << c.label;
    Key nt;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ, &nt),
              kOk);
    EXPECT_EQ(QueryString(nt, u"SystemRoot"), u"C:\\WINDOWS") << c.label;
  }

  // A changed profile is seen by the next process that opens the registry.
  platform::SetCurrentMachine(machine.Get());
  {
    Key cv;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ, &cv),
              kOk);
    // The fixture's profile is 32-bit at this point, so this process reads no x86 value.
    EXPECT_EQ(QueryString(cv, u"CommonFilesDir (x86)"), u"<missing>");
  }
  MachineProfile p = machine->Profile();
  p.is64Bit = true;
  machine.SetProfile(p);
  // The profile change is checked in a child process, which reads the value this process did not
  // have.
  EXPECT_EQ(platform::testing::RunInChild([] {
              Key cv;
              if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ,
                                &cv) != kOk)
                return 1;
              return QueryString(cv, u"CommonFilesDir (x86)") == u"C:\\Program Files\\Common Files" ? 0 : 2;
            }),
            0);
}

TEST_F(RegistryTest, QueryInfoReportsCountsLengthsClassAndTime) {
  FixTime(1700000000000);
  Key key, a, b;
  // The class is given as a writable array, so RegCreateKeyExW receives a non-const pointer.
  char16_t cls[] = u"QxClass";
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Info", 0, cls, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            kOk);
  ASSERT_EQ(RegCreateKeyExW(key, u"Short", 0, cls, 0, KEY_ALL_ACCESS, nullptr, &a, nullptr), kOk);
  // These fix the maximum subkey name length at 10 for LongerName and the class at 7 for QxClass.
  ASSERT_EQ(Create(key, u"LongerName", b), kOk);
  ASSERT_EQ(SetString(key, u"ValueName", u"twelve chars"), kOk);
  ASSERT_EQ(SetDword(key, u"D", 1), kOk);

  char16_t classBuffer[16];
  DWORD classLength = 16, subkeys = 0, maxSubkey = 0, maxClass = 0, values = 0, maxName = 0, maxData = 0;
  FILETIME written{};
  ASSERT_EQ(RegQueryInfoKeyW(key, classBuffer, &classLength, nullptr, &subkeys, &maxSubkey, &maxClass, &values,
                             &maxName, &maxData, nullptr, &written),
            kOk);
  EXPECT_EQ(std::u16string(classBuffer, classLength), u"QxClass");
  EXPECT_EQ(subkeys, 2u);
  EXPECT_EQ(maxSubkey, 10u);
  EXPECT_EQ(maxClass, 7u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 9u);
  // "twelve chars" is 12 characters plus a terminator, 13 units, so 26 bytes.
  EXPECT_EQ(maxData, 26u);
  uint64_t ft = uint64_t(written.dwHighDateTime) << 32 | written.dwLowDateTime;
  // 116444736000000000 is the number of 100-ns ticks between 1601 and 1970, the FILETIME epoch
  // offset. The fixed clock's milliseconds are added on top as ticks.
  EXPECT_EQ(ft, 116444736000000000ull + 1700000000000ull * 10000);

  // A 3-unit buffer is too small for the class. The call reports its 7 characters without the
  // terminator.
  classLength = 3;
  EXPECT_EQ(RegQueryInfoKeyW(key, classBuffer, &classLength, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            LONG(ERROR_MORE_DATA));
  EXPECT_EQ(classLength, 7u);
}

TEST_F(RegistryTest, AnsiFormsConvertThroughTheCodePage) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Ansi\\M\xFCller", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            kOk);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  const char text[] = "Gr\xFC\xDF" "e \x80";  // "Grüße €" in code page 1252
  // sizeof counts the trailing NUL, so 8 bytes are stored, each converted through code page 1252.
  ASSERT_EQ(RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), kOk);
  EXPECT_EQ(QueryString(key, u"Text"), u"Grüße €");

  // Back to ANSI, with the size protocol; characters the code page lacks become '?'.
  ASSERT_EQ(SetString(key, u"Wide", u"a\u4E2Db"), kOk);
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExA(key, "Wide", nullptr, &type, nullptr, &size), kOk);
  // "a", the CJK character and "b" become three ANSI bytes plus a NUL, so 4 bytes, half the 8-byte
  // UTF-16 form.
  EXPECT_EQ(size, 4u);
  char buffer[8];
  size = 3;
  EXPECT_EQ(RegQueryValueExA(key, "Wide", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            LONG(ERROR_MORE_DATA));
  EXPECT_EQ(size, 4u);
  size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExA(key, "Wide", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size), kOk);
  EXPECT_EQ(std::string(buffer, size), std::string("a?b\0", 4));
  ASSERT_EQ(SetDword(key, u"Number", 0x01020304), kOk);  // not text: unchanged
  DWORD number = 0;
  size = sizeof number;
  ASSERT_EQ(RegQueryValueExA(key, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size), kOk);
  EXPECT_EQ(number, 0x01020304u);

  char name[16];
  DWORD length = sizeof name;
  size = sizeof buffer;
  ASSERT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size), kOk);
  EXPECT_EQ(std::string(name, length), "Text");
  // The ANSI listing gives back exactly the 8 bytes that RegSetValueExA took, terminator included.
  EXPECT_EQ(std::string(buffer, size), std::string(text, sizeof text));

  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Ansi", &parent), kOk);
  ASSERT_EQ(RegEnumKeyA(parent, 0, name, sizeof name), kOk);
  EXPECT_EQ(std::string(name), "M\xFCller");
  length = 3;
  // "Müller" has 6 characters and cannot fit in 3.
  EXPECT_EQ(RegEnumKeyExA(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr), LONG(ERROR_MORE_DATA));
  DWORD subkeys = 0;
  ASSERT_EQ(RegQueryInfoKeyA(parent, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            kOk);
  EXPECT_EQ(subkeys, 1u);
  EXPECT_EQ(RegDeleteValueA(key, "Text"), kOk);
  RegCloseKey(key);
  // The name matches despite "LLER" being upper case, so the key is found ignoring case.
  EXPECT_EQ(RegDeleteKeyA(parent, "M\xFCLLER"), kOk);
  RegCloseKey(parent);
}

TEST_F(RegistryTest, AnsiFormsFollowTheMachineCodePage) {
  MachineProfile p = machine->Profile();
  // Every later ANSI call converts through code page 1251.
  p.ansiCodePage = 1251;
  machine.SetProfile(p);
  const char key1251[] = "Software\\\xCA\xEB\xFE\xF7";  // "Ключ"
  const char text1251[] = "\xCF\xF0\xE8\xE2\xE5\xF2";      // "Привет"
  Key key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key1251, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), kOk);
  ASSERT_EQ(RegSetValueExA(key, "\xC8\xEC\xFF", 0, REG_SZ, Raw(text1251), sizeof text1251), kOk);  // "Имя"
  Key wide;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\ключ", 0, KEY_READ, &wide), kOk);
  // The key and value were created in upper case through ANSI, yet wide names in lower case find
  // them.
  EXPECT_EQ(QueryString(wide, u"имя"), u"Привет");

  // Back to ANSI: a character the page lacks is one '?', one outside the BMP two.
  ASSERT_EQ(SetString(key, u"Mixed", u"Ж é 😀"), kOk);
  char buffer[16];
  DWORD type = 0, size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExA(key, "Mixed", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size), kOk);
  EXPECT_EQ(std::string(buffer, size), std::string("\xC6 ? ??\0", 7));
  char name[16];
  DWORD length = sizeof name;
  ASSERT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), kOk);
  EXPECT_EQ(std::string(name, length), "\xC8\xEC\xFF");
  Key parent;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software", &parent), kOk);
  bool listed = false;
  // Adding 9 skips the "Software\" prefix, leaving the key's own name in 1251 bytes.
  for (DWORD i = 0; RegEnumKeyA(parent, i, name, sizeof name) == kOk; ++i) listed |= std::string(name) == key1251 + 9;
  EXPECT_TRUE(listed);
}

TEST_F(RegistryTest, ThreadsShareKeysAndValues) {
  constexpr int kThreads = 4, kValues = 100;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread opens its own handle to the same key and writes 100 values. Its names start with
    // its own index, so no two threads write the same name.
    threads.emplace_back([t, &failures] {
      Key key;
      if (Create(HKEY_CURRENT_USER, u"Software\\Threads", key) != kOk) {
        ++failures;
        return;
      }
      for (int n = 0; n < kValues; ++n) {
        std::string name8 = std::to_string(t);
        name8.insert(0, 1, 't');
        name8.append(1, '-').append(std::to_string(n));
        std::u16string name(name8.begin(), name8.end());
        DWORD type = 0;
        std::string data;
        // The read-back must equal n's four bytes in host order, just as they were written.
        if (SetDword(key, name.c_str(), DWORD(n)) != kOk || Query(key, name.c_str(), &type, &data) != kOk ||
            data != std::string(reinterpret_cast<const char*>(&n), 4))
          ++failures;
        DWORD values = 0;
        // The key must report at least one value right after this thread's own write, while the
        // other threads keep adding theirs.
        if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr) != kOk ||
            values == 0)
          ++failures;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  Key key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Threads", 0, KEY_READ, &key), kOk);
  // The values of all 4 threads are kept, 4 × 100 = 400 names.
  EXPECT_EQ(ValueNames(key).size(), size_t(kThreads * kValues));
}

TEST(RegistryWithoutMachine, CallsFailNotReady) {
  // With no current machine, registry calls fail with ERROR_NOT_READY rather than opening
  // anything.
  platform::SetCurrentMachine(nullptr);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key), LONG(ERROR_NOT_READY));
}

}  // namespace
