// Records the spooler keeps as text: one "Key=value" line per field, values escaped so that no
// value can end its line, add a field or change another.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform::spooler {

// The largest record read or written (a record past it is refused whole).
constexpr size_t kMaxRecordBytes = size_t(4) << 20;

// Builds and reads one record. Every byte of a value below 0x20, 0x7F and the backslash are
// written as \xHH; other bytes stay as they are, so texts stay readable as UTF-8.
class RecordText {
 public:
  void Add(std::string_view key, std::string_view bytes);
  void AddText(std::string_view key, std::u16string_view text);  // as UTF-8, lone surrogates kept
  void AddNumber(std::string_view key, ULONGLONG number);
  // The record built so far.
  const std::string& Encoded() const { return m_text; }

  // Reads a record: false when it is larger than kMaxRecordBytes, has a line without "=", a key
  // twice or a broken escape. Fields of keys it does not know are kept and ignored.
  bool Parse(std::string_view text);
  bool Has(const std::string& key) const { return m_fields.count(key) != 0; }
  // A field's bytes, text or decimal number (empty, empty, 0 when missing or not a number).
  std::string Bytes(const std::string& key) const;
  std::u16string Text(const std::string& key) const;
  ULONGLONG Number(const std::string& key) const;

 private:
  std::string m_text;
  std::map<std::string, std::string> m_fields;
};

}  // namespace platform::spooler
