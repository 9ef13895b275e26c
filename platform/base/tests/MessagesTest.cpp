// Tests of FormatMessageW/A: system texts, inserts, escapes, widths and the buffer protocols.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "platform/Base.h"
#include "platform/Text.h"

namespace {

// The text tests compare with when a call fails: "<error N>" with the last error.
std::u16string MessageErrorText() {
  std::u16string text(u"<error ");
  text += platform::Utf8ToUtf16(std::to_string(GetLastError()));
  text += u'>';
  return text;
}

std::u16string SystemText(DWORD id, DWORD flags = 0) {
  WCHAR buffer[512] = {};
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | flags, nullptr, id, 0, buffer,
                           512, nullptr);
  return n ? std::u16string(buffer, n) : MessageErrorText();
}

// FormatMessageW over a message string with va_list inserts.
std::u16string FromString(const char16_t* message, ...) {
  va_list args;
  va_start(args, message);
  WCHAR buffer[512] = {};
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, message, 0, 0, buffer, 512, &args);
  va_end(args);
  return n ? std::u16string(buffer, n) : MessageErrorText();
}

}  // namespace

TEST(MessagesTest, SystemTextsEndWithALineEnd) {
  struct Case {
    DWORD id;
    const char16_t* text;
  } cases[] = {
      {ERROR_SUCCESS, u"The operation completed successfully.\r\n"},
      {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
      {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
      {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small.\r\n"},
      {ERROR_MORE_DATA, u"More data is available.\r\n"},
      {DWORD(E_FAIL), u"Unspecified error\r\n"},
      {DWORD(E_NOINTERFACE), u"No such interface supported\r\n"},
      {DWORD(CLASS_E_CLASSNOTAVAILABLE), u"ClassFactory cannot supply requested class\r\n"},
      {DWORD(E_ACCESSDENIED), u"Access is denied.\r\n"},
      // An HRESULT of the Win32 facility without its own text takes the error code's text.
      {DWORD(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)), u"The system cannot find the file specified.\r\n"},
      {DWORD(HRESULT_FROM_WIN32(ERROR_MORE_DATA)), u"More data is available.\r\n"},
      // Inserts stay as they are with IGNORE_INSERTS.
      {ERROR_BAD_EXE_FORMAT, u"%1 is not a valid Win32 application.\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemText(c.id), c.text) << c.id;
}

TEST(MessagesTest, UnknownCodesAndLanguagesFail) {
  WCHAR buffer[64];
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x0000BEEF, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x80041234, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MR_MID_NOT_FOUND));
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, MAKELANGID(LANG_GERMAN, 1),
                           buffer, 64, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_LANG_NOT_FOUND));
  EXPECT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED,
                           MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), buffer, 64, nullptr),
            0u);
  // A text with inserts needs arguments unless they are ignored.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_BAD_EXE_FORMAT, 0, buffer, 64, nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // Source flags that exclude each other.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_STRING, u"x", 0, 0, buffer, 64, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(MessagesTest, InsertsFromAVaList) {
  EXPECT_EQ(FromString(u"%1 and %2", u"cats", u"dogs"), u"cats and dogs");
  EXPECT_EQ(FromString(u"%2 before %1", u"one", u"two"), u"two before one");
  EXPECT_EQ(FromString(u"[%1!d!] [%2!08X!] [%3!-6s!]", 42, 0xBEEFu, u"ab"), u"[42] [0000BEEF] [ab    ]");
  EXPECT_EQ(FromString(u"%1!hs! %2!ls! %3!c!", "narrow", u"wide", int(u'Z')), u"narrow wide Z");
  EXPECT_EQ(FromString(u"%1!+d! %1!u! %1!x!", -5), u"-5 4294967291 fffffffb");
  EXPECT_EQ(FromString(u"%1!*.*s!|", 6, 2, u"abcdef"), u"    ab|");
  EXPECT_EQ(FromString(u"%1!I64u!", 12345678901234ULL), u"12345678901234");
  // Escapes: %n line end, %t tab, %% %. %! and "% "; %0 ends the text.
  EXPECT_EQ(FromString(u"a%nb%tc%%d%.e%!f% g"), u"a\r\nb\tc%d.e!f g");
  EXPECT_EQ(FromString(u"kept%0dropped %1", u"x"), u"kept");
  // The text's own line ends stay.
  EXPECT_EQ(FromString(u"line1\r\nline2"), u"line1\r\nline2");
  // Inserts with two digits.
  EXPECT_EQ(FromString(u"%10!d!%1!d!", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), u"101");
}

TEST(MessagesTest, InsertsFromAnArgumentArray) {
  DWORD_PTR args[] = {DWORD_PTR(u"Printer"), 3, DWORD_PTR(u"port")};
  WCHAR buffer[128];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, u"%1 has %2!d! jobs on %3.", 0,
                           0, buffer, 128, reinterpret_cast<va_list*>(args));
  EXPECT_EQ(std::u16string(buffer, n), u"Printer has 3 jobs on port.");

  DWORD_PTR exe[] = {DWORD_PTR(u"setup.exe")};
  n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, ERROR_BAD_EXE_FORMAT, 0,
                     buffer, 128, reinterpret_cast<va_list*>(exe));
  EXPECT_EQ(std::u16string(buffer, n), u"setup.exe is not a valid Win32 application.\r\n");

  // IGNORE_INSERTS copies inserts with their formats.
  n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, u"%1!d! of %2%n", 0, 0, buffer, 128,
                     nullptr);
  EXPECT_EQ(std::u16string(buffer, n), u"%1!d! of %2\r\n");
}

TEST(MessagesTest, BufferProtocols) {
  // A short buffer fails; exactly the length plus the terminator fits.
  const std::u16string text = u"Access is denied.\r\n";
  std::u16string buffer(text.size(), u'#');
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer.data(),
                           DWORD(text.size()), nullptr),
            0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  buffer.assign(text.size() + 1, u'#');
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, buffer.data(),
                           DWORD(buffer.size()), nullptr),
            DWORD(text.size()));
  EXPECT_EQ(buffer, text + u'\0');

  // ALLOCATE_BUFFER hands out a LocalAlloc block of at least nSize characters.
  LPWSTR allocated = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0,
                           reinterpret_cast<LPWSTR>(&allocated), 100, nullptr);
  ASSERT_EQ(n, DWORD(text.size()));
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::u16string(allocated), text);
  EXPECT_EQ(LocalSize(allocated), 100 * sizeof(WCHAR));
  EXPECT_EQ(LocalFree(allocated), nullptr);

  LPSTR narrow = nullptr;
  n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, DWORD(E_NOTIMPL), 0,
                     reinterpret_cast<LPSTR>(&narrow), 0, nullptr);
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(std::string(narrow, n), "Not implemented\r\n");
  EXPECT_EQ(LocalSize(narrow), n + 1);
  LocalFree(narrow);
}

TEST(MessagesTest, NarrowInsertsAndWidths) {
  char buffer[128];
  DWORD_PTR args[] = {DWORD_PTR("M\xFCller"), DWORD_PTR(u"Jörg")};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1 / %2!ls!", 0, 0, buffer,
                           128, reinterpret_cast<va_list*>(args));
  // The wide insert arrives in the ANSI code page (Windows-1252: 0xF6 for o-umlaut).
  EXPECT_EQ(std::string(buffer, n), "M\xFCller / J\xF6rg");

  // MAX_WIDTH_MASK turns the text's line ends into blanks; %n still breaks.
  WCHAR wide[128];
  n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK, nullptr, ERROR_ACCESS_DENIED, 0, wide,
                     128, nullptr);
  EXPECT_EQ(std::u16string(wide, n), u"Access is denied. ");
  n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_MAX_WIDTH_MASK, u"a\r\nb%nc", 0, 0, wide, 128,
                     nullptr);
  EXPECT_EQ(std::u16string(wide, n), u"a b\r\nc");
  // Another width breaks lines at blanks.
  n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | 10, u"one two three four", 0, 0, wide, 128, nullptr);
  EXPECT_EQ(std::u16string(wide, n), u"one two\r\nthree four");
}
