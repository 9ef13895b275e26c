// Fuzzing entry for service entries and keys, help tokens, Internet service addresses, web-server
// addresses and device values.
#include "ServicesFuzzEntry.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "CServicesBase.h"
#include "ServiceAddress.h"

namespace {

// The buffer size the address and help functions expect for their targets.
constexpr int kChars = 260;

std::u16string TextOf(const uint8_t* data, size_t size) {
  std::u16string text;
  // Input bytes are read as little-endian pairs; an odd trailing byte is dropped.
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  return text;
}

void Check(bool rule) {
  if (!rule) std::abort();
}

// Every text of a 260-unit buffer ends within it.
void CheckEnded(const WCHAR* buffer, int capacity) {
  bool ended = false;
  // Aborts unless a NUL appears within the first capacity units.
  for (int i = 0; i < capacity && !ended; ++i) ended = buffer[i] == 0;
  Check(ended);
}

}  // namespace

int ServicesFuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks one of five targets; the rest becomes the text.
  const uint8_t selector = data[0] % 5;
  const std::u16string text = TextOf(data + 1, size - 1);
  // What the functions read of it: they take a terminated text and stop at the first NUL.
  const std::u16string seen(text.c_str());
  switch (selector) {
    case 0: {
      int a = -7, b = -7, c = -7;
      ParseServiceEntryText(text.c_str(), &a, &b, &c);
      // -7 marks an untouched output: a text of 256 characters or more must leave all three as
      // they were.
      if (seen.size() >= 256) Check(a == -7 && b == -7 && c == -7);
      ServiceEntryField(text.c_str(), 1, 0);
      ServiceEntryField(text.c_str(), 7, 0);
      break;
    }
    case 1: {
      WCHAR target[kChars];
      int existsCalls = 0;
      auto exists = [&](LPCWSTR path) {
        CheckEnded(path, kChars);
        // exists answers true, false, true and so on by call count, so both the continuing path
        // and the FALSE path are reached.
        return (++existsCalls & 1) != 0;
      };
      auto extract = [](LPCWSTR cabinet, LPCWSTR file, WCHAR* out) {
        Check(std::char_traits<char16_t>::length(cabinet) < kChars && std::char_traits<char16_t>::length(file) < kChars);
        lstrcpynW(out, file, MAX_PATH);
        // An odd first unit in the cabinet name makes extraction succeed and end the walk.
        return (cabinet[0] & 1) != 0;
      };
      ResolveHelpTarget(text.c_str(), u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\", true, exists, extract, target);
      CheckEnded(target, kChars);
      break;
    }
    case 2: {
      // The address and the model name share the input at its first NUL.
      size_t split = text.find(u'\0');
      std::u16string address = text.substr(0, split);
      // An input without a NUL gives an empty model.
      std::u16string model = split == std::u16string::npos ? u"" : text.substr(split + 1);
      WCHAR target[kChars];
      lstrcpynW(target, address.c_str(), kChars);
      const std::u16string before(target);
      ReplaceParameterLetters(target, kChars, u"h_lang=", u"de");
      CheckEnded(target, kChars);
      ReplaceParameterLetters(target, kChars, u"h_cc=", u"a");
      CheckEnded(target, kChars);
      // Rewriting letters only overwrites or appends, so the address can never get shorter.
      Check(std::char_traits<char16_t>::length(target) >= before.size());
      WCHAR encoded[kChars];
      PercentEncode(model.c_str(), encoded, kChars);
      CheckEnded(encoded, kChars);
      // Encoded output may hold only visible ASCII, with no quotes or blanks.
      for (const WCHAR* p = encoded; *p; ++p) Check(*p > 0x20 && *p < 0x7F && *p != u'"' && *p != u' ');
      ReplaceToken(target, kChars, u"PRODUCT_NAME", encoded);
      CheckEnded(target, kChars);
      break;
    }
    case 3: {
      BOOL plain = IsPlainHostAddress(text.c_str());
      if (plain) {
        // A text accepted as a plain host may contain none of these separators, quotes or blanks
        // up to its first NUL.
        Check(seen.find_first_of(u" \"/\\?#@%&'`\t") == std::u16string::npos);
      }
      break;
    }
    case 4: {
      // Case 4 needs a type byte; the bytes after it are the value.
      if (size < 2) break;
      const BYTE type = data[1];
      const BYTE* bytes = data + 2;
      DWORD length = DWORD(size - 2);
      for (bool current : {false, true}) {
        for (LPCWSTR name : {u"hrColorUsageLog", u"MEDIA-NAMES-AVAILABLE"}) {
          DecodedDeviceAnswer answer = CServicesBase::DecodeDeviceValue(name, bytes, length, type, current);
          // A stored string must be of even size and end in a two-byte NUL; a stored DWORD must be
          // exactly four bytes.
          if (answer.store && answer.type == REG_SZ) {
            Check(answer.bytes.size() >= 2 && answer.bytes.size() % 2 == 0);
            Check(answer.bytes[answer.bytes.size() - 1] == 0 && answer.bytes[answer.bytes.size() - 2] == 0);
          }
          if (answer.store && answer.type == REG_DWORD) Check(answer.bytes.size() == 4);
        }
      }
      break;
    }
  }
  return 0;
}
