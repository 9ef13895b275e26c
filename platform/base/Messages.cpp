// FormatMessageW/A: the system's message texts and message strings with inserts.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "Formatter.h"
#include "platform/Base.h"
#include "platform/Boundary.h"

namespace platform {

namespace {

struct MessageText {
  DWORD id;
  const char* text;
};

const MessageText kWin32Texts[] = {
#define PLATFORM_WIN32_TEXT(name, value, text) {DWORD(value), text},
    PLATFORM_WIN32_ERRORS(PLATFORM_WIN32_TEXT)
#undef PLATFORM_WIN32_TEXT
};

const MessageText kHresultTexts[] = {
#define PLATFORM_HRESULT_TEXT(name, value, text) {DWORD(value), text},
    PLATFORM_HRESULTS(PLATFORM_HRESULT_TEXT)
#undef PLATFORM_HRESULT_TEXT
};

// Walks the table linearly, so the first entry with a matching id wins and a duplicate id answers
// with the earlier text; null when no entry matches.
const char* FindText(const MessageText* table, size_t count, DWORD id) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].id == id) return table[i].text;
  return nullptr;
}

// The system's text of a Win32 error code or an HRESULT; an HRESULT of the Win32 facility that
// has no text of its own answers with its error code's text.
const char* SystemText(DWORD id) {
  if (const char* t = FindText(kWin32Texts, std::size(kWin32Texts), id)) return t;
  if (const char* t = FindText(kHresultTexts, std::size(kHresultTexts), id)) return t;
  // An HRESULT such as 0x80070005 keeps only its low 16 bits, 5, which is then looked up among the
  // Win32 texts; the Win32 and HRESULT tables are searched first, so a text of its own takes
  // precedence.
  if ((id & 0xFFFF0000u) == 0x80070000u) return FindText(kWin32Texts, std::size(kWin32Texts), id & 0xFFFF);
  return nullptr;
}

// Insert values: from an array of DWORD_PTR, or read from a va_list in order as they are needed.
class InsertArguments {
 public:
  // When `isArray` is set, `list` is not a va_list at all but the address of the DWORD_PTR array
  // itself, which Get reinterprets.
  InsertArguments(bool isArray, va_list* list) : m_array(isArray), m_list(list) {}

  // Indexes are 1-based, as in "%1", and false means a null source or an index below 1. The array
  // form reads element index-1 directly. The va_list form pulls every value up to `index` in order
  // and caches them, so asking for insert 3 first reads three values, and later requests for 1 or
  // 2, or repeats of 3, come from the cache.
  bool Get(int index, DWORD_PTR& value) {
    if (!m_list || index < 1) return false;
    if (m_array) {
      value = reinterpret_cast<const DWORD_PTR*>(m_list)[index - 1];
      return true;
    }
    while (m_read.size() < size_t(index)) m_read.push_back(va_arg(*m_list, DWORD_PTR));
    value = m_read[size_t(index) - 1];
    return true;
  }

 private:
  bool m_array;
  va_list* m_list;
  // Values already pulled from the va_list; element k holds insert k+1.
  std::vector<DWORD_PTR> m_read;
};

template <class Char>
std::basic_string<Char> Widen(const char* s) {
  std::basic_string<Char> out;
  // Each byte becomes a code unit of the same value, with no code page conversion, so bytes above
  // 0x7F land in the U+0080..U+00FF range for wide output.
  for (; *s; ++s) out.push_back(Char(static_cast<unsigned char>(*s)));
  return out;
}

// Breaks each line of `text` (lines end with CR LF) at blanks so that no line is longer than
// `width` where a blank allows it.
template <class Char>
std::basic_string<Char> WrapLines(const std::basic_string<Char>& text, size_t width) {
  // Each line is cut at the last blank at or before `width`, and that blank is dropped. With no
  // such blank, or only one at position 0, the line is cut hard at `width`. Example, width 10:
  // "aaaa bbbbbb cc" finds its blank at 4, emits "aaaa" and CR LF, then keeps "bbbbbb cc" (9
  // units) whole.
  std::basic_string<Char> out;
  const Char crlf[] = {Char('\r'), Char('\n'), Char(0)};
  size_t start = 0;
  for (;;) {
    size_t end = text.find(crlf, start);
    // A length of npos takes the rest of the text, which is the last line.
    std::basic_string<Char> line = text.substr(start, end == std::basic_string<Char>::npos ? end : end - start);
    while (line.size() > width) {
      size_t cut = line.rfind(Char(' '), width);
      if (cut == std::basic_string<Char>::npos || cut == 0) {
        out += line.substr(0, width);
        line.erase(0, width);
      } else {
        out += line.substr(0, cut);
        line.erase(0, cut + 1);
      }
      out += crlf;
    }
    out += line;
    if (end == std::basic_string<Char>::npos) break;
    out += crlf;
    // Skips the two units of the CR LF found above.
    start = end + 2;
  }
  return out;
}

// Expands inserts and escapes of a message. Returns ERROR_SUCCESS or the error to report.
template <class Char>
DWORD Expand(const std::basic_string<Char>& message, DWORD flags, InsertArguments& args, bool wide,
             std::basic_string<Char>& out) {
  const bool ignoreInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
  const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  const size_t n = message.size();
  for (size_t i = 0; i < n;) {
    Char c = message[i];
    // CR LF counts as one line end, and a lone CR or LF counts as one too. With any width flag
    // set, including the full mask that disables wrapping, text line ends become blanks, so only
    // %n breaks lines.
    if (c == Char('\r') || c == Char('\n')) {
      // A line end of the text itself: kept, or a blank when a width is set.
      size_t len = (c == Char('\r') && i + 1 < n && message[i + 1] == Char('\n')) ? 2 : 1;
      if (width == 0) out.append(message, i, len);
      else out.push_back(Char(' '));
      i += len;
      continue;
    }
    if (c != Char('%')) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= n) break;  // a lone '%' at the end writes nothing
    Char e = message[i + 1];
    if (e >= Char('1') && e <= Char('9')) {
      size_t start = i;
      int index = int(e - Char('0'));
      i += 2;
      // At most two digits form the index: "%123" is insert 12 followed by the literal text "3".
      if (i < n && message[i] >= Char('0') && message[i] <= Char('9')) index = index * 10 + int(message[i++] - Char('0'));
      std::basic_string<Char> format;
      if (i < n && message[i] == Char('!')) {
        size_t close = message.find(Char('!'), i + 1);
        // An unclosed "!" fails even when inserts are ignored, because this check comes first.
        if (close == std::basic_string<Char>::npos) return ERROR_INVALID_PARAMETER;
        format = message.substr(i + 1, close - i - 1);
        i = close + 1;
      }
      if (ignoreInserts) {
        // With inserts ignored, the whole insert, including any "!format!", is copied unchanged.
        out.append(message, start, i - start);
        continue;
      }
      if (format.empty()) format.push_back(Char('s'));
      FormatSpec spec;
      // The format must be consumed entirely by ParseFormatSpec; anything left over is an error.
      if (ParseFormatSpec(format.data(), format.size(), true, spec) != format.size()) return ERROR_INVALID_PARAMETER;
      DWORD_PTR v = 0;
      // A '*' width takes the current insert and moves the index on, so "%1!*d!" uses insert 1 as
      // the width and insert 2 as the value. A negative width means left alignment, and its
      // magnitude is clamped to 4096.
      if (spec.widthFromArgument) {
        if (!args.Get(index++, v)) return ERROR_INVALID_PARAMETER;
        int w = int(v);
        spec.left = spec.left || w < 0;
        spec.width = w < 0 ? (w < -4096 ? 4096 : -w) : (w > 4096 ? 4096 : w);
      }
      if (spec.precisionFromArgument) {
        if (!args.Get(index++, v)) return ERROR_INVALID_PARAMETER;
        int p = int(v);
        spec.precision = p < 0 ? -1 : (p > 4096 ? 4096 : p);
      }
      v = 0;
      // The value is fetched only for conversions that take an argument. An index above 99 can
      // arise from the '*' increments, for example in "%99!*d!".
      if (ArgumentKind(spec) != ArgKind::None && (index > 99 || !args.Get(index, v))) return ERROR_INVALID_PARAMETER;
      AppendConversion(spec, uint64_t(v), wide, out);
      continue;
    }
    i += 2;
    switch (e) {
      case Char('0'):
        // The trailing CR LF added to system texts also falls after this point, so it is dropped.
        return ERROR_SUCCESS;  // the text ends here, without a line end
      case Char('n'):
        out.push_back(Char('\r'));
        out.push_back(Char('\n'));
        break;
      case Char('r'):
        out.push_back(Char('\r'));
        break;
      case Char('t'):
        out.push_back(Char('\t'));
        break;
      default:
        out.push_back(e);  // %% %. %! "% " and any other character stand for themselves
        break;
    }
  }
  return ERROR_SUCCESS;
}

// Holds the shared work of FormatMessageA and FormatMessageW. Char is the code unit of both the
// message and the output, and `wide` is passed on to the conversions.
template <class Char>
DWORD FormatMessageImpl(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, Char* buffer, DWORD size,
                        va_list* arguments, bool wide) {
  const bool fromString = (flags & FORMAT_MESSAGE_FROM_STRING) != 0;
  const bool fromSystem = (flags & FORMAT_MESSAGE_FROM_SYSTEM) != 0;
  const bool fromModule = (flags & FORMAT_MESSAGE_FROM_HMODULE) != 0 && source != nullptr;
  const bool allocate = (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
  // Exactly one source is required: a string excludes both system and module, and none at all is
  // rejected. The HMODULE flag counts here even with a null source, although `fromModule` is then
  // false.
  if ((fromString && (fromSystem || (flags & FORMAT_MESSAGE_FROM_HMODULE))) ||
      (!fromString && !fromSystem && !(flags & FORMAT_MESSAGE_FROM_HMODULE)) || !buffer ||
      (fromString && !source)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::basic_string<Char> message;
  if (fromString) {
    // The source is read as a null-terminated string of Char.
    message = static_cast<const Char*>(source);
  } else {
    // Only language 0, a neutral primary language or English is accepted.
    if (languageId != 0 && PRIMARYLANGID(languageId) != LANG_NEUTRAL && PRIMARYLANGID(languageId) != LANG_ENGLISH) {
      SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
      return 0;
    }
    // Modules carry no message tables in the stand-in: a module alone has no texts.
    if (fromModule && !fromSystem) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return 0;
    }
    // Reached with the system flag, including when a module is also named or the module handle is
    // null.
    const char* text = SystemText(messageId);
    if (!text) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return 0;
    }
    // System texts always end with CR LF before expansion.
    message = Widen<Char>(text) + Widen<Char>("\r\n");
  }
  InsertArguments args((flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0, arguments);
  std::basic_string<Char> out;
  DWORD error = Expand(message, flags, args, wide, out);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return 0;
  }
  DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  // The full mask value turns text line ends into blanks in Expand but does no wrapping.
  if (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) out = WrapLines(out, width);
  if (out.size() >= 0x7FFFFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  Char* target = buffer;
  if (allocate) {
    // With allocation, `size` is a minimum number of units to allocate, and `buffer` actually
    // points to a Char* that receives the LocalAlloc block.
    size_t units = out.size() + 1 > size ? out.size() + 1 : size;
    target = static_cast<Char*>(LocalAlloc(LMEM_FIXED, units * sizeof(Char)));
    if (!target) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    *reinterpret_cast<Char**>(buffer) = target;
  } else if (out.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(target, out.data(), out.size() * sizeof(Char));
  target[out.size()] = Char(0);
  // The count excludes the terminating null.
  return DWORD(out.size());
}

}  // namespace

}  // namespace platform

PLATFORM_API DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                  LPWSTR lpBuffer, DWORD nSize, va_list* Arguments) try {
  // FormatMessageW works on char16_t units, and any exception is turned into a 0 result by
  // FailedWith.
  return platform::FormatMessageImpl<char16_t>(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize,
                                               Arguments, true);
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}

PLATFORM_API DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                  LPSTR lpBuffer, DWORD nSize, va_list* Arguments) try {
  return platform::FormatMessageImpl<char>(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, Arguments,
                                           false);
} catch (...) {
  return platform::FailedWith<DWORD>(0);
}
