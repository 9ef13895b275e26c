// Tests of registry text export and import: exact text, round trips of every type, parse errors.
#include "platform/internal/RegistryText.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::registry::EncodeRegistryFile;
using platform::registry::ExportRegistryText;
using platform::registry::ImportRegistryText;
using platform::registry::RegistryTextError;
using platform::testing::TempMachine;

constexpr LONG kOk = ERROR_SUCCESS;

// Reinterprets each UTF-16 code unit as two raw bytes in host order, the way string data sits in
// the registry; with terminator one zero unit (two zero bytes) is appended, so Bytes(u"ab") is 6
// bytes and Bytes(u"ab", false) is 4.
std::string Bytes(std::u16string_view text, bool terminator = true) {
  std::string out(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  if (terminator) out.append(2, '\0');
  return out;
}

// One registry value with its data held as a byte string, so every comparison in these tests is
// byte-exact, including length.
struct Value {
  std::u16string name;
  DWORD type;
  std::string data;
};

// A failed create is recorded but not fatal; the caller gets nullptr and the test goes on.
HKEY CreateKey(const char16_t* path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), kOk);
  return key;
}

// ASSERT inside a void helper ends only this helper, not the calling test; the failing value's
// name is printed in UTF-8.
void Put(HKEY key, const Value& v) {
  ASSERT_EQ(RegSetValueExW(key, v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                           DWORD(v.data.size())),
            kOk)
      << platform::Utf16ToUtf8(v.name);
}

// Every value of a key in enumeration order.
std::vector<Value> ReadAll(const char16_t* path) {
  std::vector<Value> out;
  HKEY key = nullptr;
  // A missing key yields an empty vector, so the callers' size checks fail instead of crashing.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != kOk) return out;
  // Enumeration stops at the first non-success, which after the last value is the end-of-items
  // result.
  for (DWORD i = 0;; ++i) {
    char16_t name[512];
    // This first call passes no data buffer, only to learn the name length (in characters, without
    // terminator) and the data size.
    DWORD length = 512, type = 0, size = 0;
    if (RegEnumValueW(key, i, name, &length, nullptr, &type, nullptr, &size) != kOk) break;
    Value v{std::u16string(name, length), type, std::string(size, '\0')};
    // The first call overwrote length with the name's length, so the buffer size is restored
    // before the call that reads the data.
    length = 512;
    EXPECT_EQ(RegEnumValueW(key, i, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(v.data.data()), &size),
              kOk);
    out.push_back(std::move(v));
  }
  RegCloseKey(key);
  return out;
}

bool KeyExists(const char16_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != kOk) return false;
  RegCloseKey(key);
  return true;
}

// A failed export is recorded and the text may be empty, so the string comparison also fails.
std::string Export(const char16_t* path) {
  std::u16string text;
  EXPECT_EQ(ExportRegistryText(path, &text), kOk);
  return platform::Utf16ToUtf8(text);
}

TEST(RegistryTextTest, ExportWritesTheVersion5Format) {
  TempMachine machine;
  HKEY key = CreateKey(u"Software\\Golden");
  // The value with an empty name is exported as @.
  Put(key, {u"", REG_SZ, Bytes(u"dflt")});
  Put(key, {u"Path \"q\"", REG_SZ, Bytes(u"C:\\dir\\\"x\"")});
  // Little-endian 10, expected as dword:0000000a.
  Put(key, {u"Count", REG_DWORD, std::string("\x0a\x00\x00\x00", 4)});
  Put(key, {u"Bin", REG_BINARY, std::string("\x01\x02\xff", 3)});
  // Two units plus the terminator give six bytes, matching hex(7):61,00,00,00,00,00.
  Put(key, {u"Multi", REG_MULTI_SZ, Bytes(std::u16string(u"a\0", 2))});
  Put(key, {u"Q", REG_QWORD, std::string("\x01\0\0\0\0\0\0\0", 8)});
  // A REG_NONE value with no bytes appears as hex(0): with nothing after the colon.
  Put(key, {u"Empty", REG_NONE, ""});
  // Thirty bytes: the expected text shows 22 of them on the first line ending in a backslash
  // continuation, and the other 8 on a line indented by two spaces.
  Put(key, {u"Long", REG_BINARY, std::string(30, '\x5a')});
  HKEY child = CreateKey(u"Software\\Golden\\Child");
  RegCloseKey(child);
  RegCloseKey(key);

  // The lowercase root in the argument is accepted and written back as HKEY_CURRENT_USER; the
  // expected text uses CRLF, escapes quotes and backslashes in names and string data, follows each
  // section with a blank line and lists the child after its parent.
  EXPECT_EQ(Export(u"hkey_current_user\\Software\\Golden"),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Golden]\r\n"
            "@=\"dflt\"\r\n"
            "\"Path \\\"q\\\"\"=\"C:\\\\dir\\\\\\\"x\\\"\"\r\n"
            "\"Count\"=dword:0000000a\r\n"
            "\"Bin\"=hex:01,02,ff\r\n"
            "\"Multi\"=hex(7):61,00,00,00,00,00\r\n"
            "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
            "\"Empty\"=hex(0):\r\n"
            "\"Long\"=hex:5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,\\\r\n"
            "  5a,5a,5a,5a,5a,5a,5a,5a\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Golden\\Child]\r\n"
            "\r\n");
  std::u16string text;
  // A missing key and an unknown root name give different errors.
  EXPECT_EQ(ExportRegistryText(u"HKEY_CURRENT_USER\\Software\\Missing", &text), LONG(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ExportRegistryText(u"HKEY_NOWHERE\\Software", &text), LONG(ERROR_BAD_PATHNAME));
}

TEST(RegistryTextTest, EveryTypeSurvivesExportAndImport) {
  TempMachine machine;
  // Values are compared index by index with what ReadAll enumerates after import, so this order
  // must survive export, delete and import.
  const std::vector<Value> values = {
      {u"", REG_SZ, Bytes(u"default")},
      {u"Quote\"Back\\slash", REG_SZ, Bytes(u"a \"quoted\" C:\\path\\")},
      {u"Ünïcødé 𝄞", REG_SZ, Bytes(u"Grüße 𝄞 €")},
      {u"EmptyString", REG_SZ, Bytes(u"")},
      {u"NoTerminator", REG_SZ, Bytes(u"raw", false)},
      {u"LineBreak", REG_SZ, Bytes(u"two\r\nlines")},
      {u"Expand", REG_EXPAND_SZ, Bytes(u"%SystemRoot%\\system32")},
      {u"Binary", REG_BINARY, std::string("\x00\x01\x80\xff", 4)},
      {u"LongBinary", REG_BINARY, std::string(300, '\xa5')},
      {u"EmptyBinary", REG_BINARY, ""},
      {u"Dword", REG_DWORD, std::string("\xef\xbe\xad\xde", 4)},
      {u"ShortDword", REG_DWORD, std::string("\x01\x02", 2)},
      {u"BigEndian", REG_DWORD_BIG_ENDIAN, std::string("\xde\xad\xbe\xef", 4)},
      {u"Qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {u"Multi", REG_MULTI_SZ, Bytes(std::u16string(u"one\0two\0\0", 9), false)},
      {u"None", REG_NONE, std::string("\x07", 1)},
      {u"EmptyNone", REG_NONE, ""},
      {u"OddType", 0x1234, std::string("xyz")},
  };
  HKEY key = CreateKey(u"Software\\Trip");
  for (const Value& v : values) Put(key, v);
  RegCloseKey(key);
  // Sub A is created only as the parent of Deep; the names with spaces and mixed case must be
  // recreated exactly.
  for (const char16_t* path : {u"Software\\Trip\\sub b", u"Software\\Trip\\Sub A\\Deep"}) {
    HKEY sub = CreateKey(path);
    Put(sub, {u"here", REG_DWORD, std::string("\x01\0\0\0", 4)});
    RegCloseKey(sub);
  }

  std::u16string first;
  ASSERT_EQ(ExportRegistryText(u"HKEY_CURRENT_USER\\Software\\Trip", &first), kOk);
  // The tree is deleted first so that everything checked below comes from the import alone.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Trip"), kOk);
  RegistryTextError error;
  // The error's line and message are printed if the import fails.
  ASSERT_EQ(ImportRegistryText(EncodeRegistryFile(first), &error), kOk) << error.line << ": " << error.message;

  std::vector<Value> back = ReadAll(u"Software\\Trip");
  ASSERT_EQ(back.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(platform::Utf16ToUtf8(values[i].name));
    EXPECT_EQ(back[i].name, values[i].name);
    EXPECT_EQ(back[i].type, values[i].type);
    EXPECT_EQ(back[i].data, values[i].data);
  }
  EXPECT_TRUE(KeyExists(u"Software\\Trip\\Sub A\\Deep"));
  std::u16string second;
  ASSERT_EQ(ExportRegistryText(u"HKEY_CURRENT_USER\\Software\\Trip", &second), kOk);
  // A second export equal to the first shows that import restored the values and subkeys in the
  // order export writes them.
  EXPECT_EQ(second, first);
  // The text the machine tool prints (UTF-8, no byte-order mark) loads the same way.
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Trip"), kOk);
  // Shows the import accepts plain UTF-8 text without a byte-order mark.
  ASSERT_EQ(ImportRegistryText(platform::Utf16ToUtf8(first), &error), kOk) << error.message;
  EXPECT_EQ(ReadAll(u"Software\\Trip").size(), values.size());

  // Wrapped lines stay within 80 columns.
  std::istringstream lines(platform::Utf16ToUtf8(first));
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(line.size(), 81u) << line;
}

TEST(RegistryTextTest, ImportReadsRegedit4AndVersion5Forms) {
  TempMachine machine;
  // Old is deleted by the version 5 text below; Keep has one value to delete and one to keep.
  HKEY old = CreateKey(u"Software\\Import\\Old");
  RegCloseKey(old);
  HKEY keep = CreateKey(u"Software\\Import\\Keep");
  Put(keep, {u"gone", REG_DWORD, std::string("\x01\0\0\0", 4)});
  Put(keep, {u"stays", REG_DWORD, std::string("\x02\0\0\0", 4)});
  RegCloseKey(keep);

  // REGEDIT4: ANSI text; the text types' hex data is ANSI too.
  std::string v4 =
      "REGEDIT4\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Import\\Four]\r\n"
      "\"Name\"=\"M\xfcller\"\r\n"
      "\"Exp\"=hex(2):25,54,45,4d,50,25,00\r\n"
      "\"Num\"=dword:0000FFFF\r\n";
  RegistryTextError error;
  ASSERT_EQ(ImportRegistryText(v4, &error), kOk) << error.message;
  std::vector<Value> four = ReadAll(u"Software\\Import\\Four");
  ASSERT_EQ(four.size(), 3u);
  EXPECT_EQ(four[0].data, Bytes(u"Müller"));
  EXPECT_EQ(four[1].type, DWORD(REG_EXPAND_SZ));
  EXPECT_EQ(four[1].data, Bytes(u"%TEMP%"));
  EXPECT_EQ(four[2].data, std::string("\xff\xff\0\0", 4));

  // Version 5 in UTF-16: comments, continuations, deletions of keys and values.
  std::u16string v5 =
      u"Windows Registry Editor Version 5.00\r\n"
      u"; a comment\r\n"
      u"[-HKEY_CURRENT_USER\\Software\\Import\\Old]\r\n"
      u"[-HKEY_CURRENT_USER\\Software\\Import\\NeverWas]\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Import\\Keep]\r\n"
      u"\"gone\"=-\r\n"
      u"\"never\"=-\r\n"
      u"\"Wrapped\"=hex:01,02,\\\r\n"
      u"    03 , 0A\r\n"
      u"@=\"value with = and ; inside\"\r\n";
  ASSERT_EQ(ImportRegistryText(EncodeRegistryFile(v5), &error), kOk) << error.line << ": " << error.message;
  EXPECT_FALSE(KeyExists(u"Software\\Import\\Old"));
  std::vector<Value> kept = ReadAll(u"Software\\Import\\Keep");
  // gone is removed, stays keeps its place first, and the two new values follow in file order.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].name, u"stays");
  EXPECT_EQ(kept[1].data, std::string("\x01\x02\x03\x0a", 4));
  EXPECT_EQ(kept[2].data, Bytes(u"value with = and ; inside"));
}

TEST(RegistryTextTest, MalformedTextIsRefusedWithItsLineAndChangesNothing) {
  TempMachine machine;
  struct Case {
    const char* label;
    std::string text;
    // The line the error must report.
    size_t line;
  } cases[] = {
      {"no header", "[HKEY_CURRENT_USER\\Software\\Made]\n", 1},
      {"bad dword", "\"a\"=dword:xyz\n", 4},
      {"dword too long", "\"a\"=dword:123456789\n", 4},
      {"unterminated name", "\"abc=1\n", 4},
      {"unterminated string", "\"a\"=\"open\n", 4},
      {"unknown root", "[HKEY_NOWHERE\\X]\n", 4},
      {"bad hex", "\"a\"=hex:1,,2\n", 4},
      {"bad hex type", "\"a\"=hex(zz):00\n", 4},
      {"unknown data", "\"a\"=word:1\n", 4},
      {"stray line", "hello\n", 4},
      {"key without bracket", "[HKEY_CURRENT_USER\\Software\\X\n", 4},
  };
  for (const Case& c : cases) {
    std::string text = std::string(c.line == 1 ? "" : "Windows Registry Editor Version 5.00\n\n"
                                                      "[HKEY_CURRENT_USER\\Software\\Made]\n") +
                       c.text;
    RegistryTextError error;
    EXPECT_EQ(ImportRegistryText(text, &error), LONG(ERROR_INVALID_DATA)) << c.label;
    EXPECT_EQ(error.line, c.line) << c.label << ": " << error.message;
    EXPECT_FALSE(KeyExists(u"Software\\Made")) << c.label;
  }
  RegistryTextError error;
  EXPECT_EQ(ImportRegistryText("Windows Registry Editor Version 5.00\n\"a\"=\"b\"\n", &error),
            LONG(ERROR_INVALID_DATA));
  // A value before any key line is refused with this exact message.
  EXPECT_EQ(error.message, "value outside a key");
}

TEST(RegistryTextTest, NulInsideANameRefusesTheWholeFile) {
  // Cut at the NUL, each of these names would reach a key or value the file never named.
  struct Case {
    const char* label;
    std::u16string line;
  } cases[] = {
      {"deleted key", std::u16string(u"[-HKEY_CURRENT_USER\\Software") + u'\0' + u"\\NoSuchKey]"},
      {"created key", std::u16string(u"[HKEY_CURRENT_USER\\Software\\Victim") + u'\0' + u"\\Sub]"},
      {"deleted value", std::u16string(u"\"keep") + u'\0' + u"other\"=-"},
      {"set value", std::u16string(u"\"keep") + u'\0' + u"other\"=dword:00000002"},
  };
  // Each case runs in both encodings on a fresh machine, so nothing carries over between runs.
  for (const Case& c : cases) {
    for (bool utf16 : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (utf16 ? ", UTF-16" : ", UTF-8"));
      TempMachine machine;
      HKEY victim = CreateKey(u"Software\\Victim");
      Put(victim, {u"keep", REG_DWORD, std::string("\x01\0\0\0", 4)});
      RegCloseKey(victim);
      std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n"
                            u"[HKEY_CURRENT_USER\\Software\\Made]\r\n"
                            u"[HKEY_CURRENT_USER\\Software\\Victim]\r\n" +
                            c.line + u"\r\n";
      RegistryTextError error;
      EXPECT_EQ(ImportRegistryText(utf16 ? EncodeRegistryFile(text) : platform::Utf16ToUtf8(text), &error),
                LONG(ERROR_INVALID_DATA));
      EXPECT_EQ(error.line, 5u) << error.message;
      // Made comes earlier in the file but is not created, so the whole file was refused before
      // any change.
      EXPECT_FALSE(KeyExists(u"Software\\Made"));
      EXPECT_FALSE(KeyExists(u"Software\\Victim\\Sub"));
      std::vector<Value> kept = ReadAll(u"Software\\Victim");
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(kept[0].data, std::string("\x01\0\0\0", 4));
    }
  }
}

TEST(RegistryTextTest, KeysDeeperThanTheLimitAreRefusedOnImport) {
  TempMachine machine;
  std::string path = "HKEY_CURRENT_USER\\Software\\Deep";  // level 3 below HKEY_USERS
  for (int level = 4; level <= 513; ++level) path += "\\k";
  std::string text = "Windows Registry Editor Version 5.00\n\n[" + path + "]\n";
  RegistryTextError error;
  EXPECT_EQ(ImportRegistryText(text, &error), LONG(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(error.line, 3u);
  EXPECT_FALSE(KeyExists(u"Software\\Deep"));
}

TEST(RegistryTextTest, ExportOfAVeryDeepTreeKeepsTheCallStackFlat) {
  // A store written before the depth limit may hold deeper keys; plant 4000 levels directly.
  TempMachine machine;
  HKEY top = CreateKey(u"Software\\Deep");
  ASSERT_NE(top, nullptr);
  RegCloseKey(top);
  constexpr int kLevels = 4000;
  sqlite3* db = nullptr;
  // The registry store is an SQLite file in the machine's state directory; the rows below are
  // written straight into it, bypassing the registry API and its depth limit.
  std::string file = (machine->StateDir() / "registry.db").string();
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // Waits up to 10 seconds if the database is locked.
  sqlite3_busy_timeout(db, 10000);
  // One transaction for all 4000 inserts.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* find = nullptr;
  // The single row this lookup returns becomes the first parent of the chain.
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE fold = x'0044004500450050'", -1, &find, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(find), SQLITE_ROW);
  sqlite3_int64 parent = sqlite3_column_int64(find, 0);
  sqlite3_finalize(find);
  sqlite3_stmt* insert = nullptr;
  // Every level gets the same name, folded-name, class and written values; only the parent
  // differs.
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "INSERT INTO keys(parent, name, fold, class, written) "
                               "VALUES(?1, x'6B00', x'004B', x'', 0)",
                               -1, &insert, nullptr),
            SQLITE_OK);
  for (int i = 0; i < kLevels; ++i) {
    sqlite3_bind_int64(insert, 1, parent);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
    // Each new row becomes the parent of the next, so the rows form one chain 4000 levels deep.
    parent = sqlite3_last_insert_rowid(db);
  }
  sqlite3_finalize(insert);
  ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // A write of this process makes it read the store again.
  HKEY other = CreateKey(u"Software\\Other");
  RegCloseKey(other);

  std::u16string text;
  ASSERT_EQ(ExportRegistryText(u"HKEY_CURRENT_USER\\Software\\Deep", &text), kOk);
  size_t sections = 0;
  // Each section header follows a CRLF, the first one included, so Deep plus its 4000 descendants
  // give 4001.
  for (size_t at = text.find(u"\r\n["); at != std::u16string::npos; at = text.find(u"\r\n[", at + 1)) ++sections;
  EXPECT_EQ(sections, size_t(kLevels) + 1);
  std::u16string deepest = u"[HKEY_CURRENT_USER\\Software\\Deep";
  for (int i = 0; i < kLevels; ++i) deepest += u"\\k";
  // The deepest key's section is present, so the export finished the whole chain.
  EXPECT_NE(text.find(deepest + u"]\r\n"), std::u16string::npos);
}

TEST(RegistryTextTest, ImportStopsAtTheFirstRefusedChange) {
  TempMachine machine;
  platform::MachineProfile p = machine->Profile();
  // Without administrator rights the key under HKEY_LOCAL_MACHINE is refused.
  p.isAdministrator = false;
  machine.SetProfile(p);
  std::string text =
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\Software\\Mine]\n"
      "\"ok\"=dword:00000001\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Theirs]\n"
      "\"no\"=dword:00000001\n";
  RegistryTextError error;
  EXPECT_EQ(ImportRegistryText(text, &error), LONG(ERROR_ACCESS_DENIED));
  EXPECT_EQ(error.line, 4u);
  EXPECT_TRUE(KeyExists(u"Software\\Mine"));
}

}  // namespace
