// Fuzzing entry for the QXCleaningFilesData texts: each read as devtools reads it, checked against a
// plain reading (split at "_", first field skipped, each field's leading decimal number).
#include "CleaningJobFuzzEntry.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "CleaningJobText.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The numbers of the text's fields after the label, as wcstol reads them (base 10, leading blanks,
// a sign), cut to 16 bits; only the first 260 characters count.
std::vector<int> PlainNumbers(std::u16string text) {
  if (text.size() > 260) text.resize(260);
  std::vector<std::u16string> fields;
  std::u16string field;
  for (char16_t c : text + u"_") {
    if (c != u'_') {
      field += c;
    } else if (!field.empty()) {
      fields.push_back(field);
      field.clear();
    }
  }
  std::vector<int> numbers;
  for (size_t i = 1; i < fields.size(); ++i) {
    numbers.push_back(static_cast<uint16_t>(wcstol16(fields[i].c_str(), nullptr, 10)));
  }
  return numbers;
}

}  // namespace

int CleaningJobFuzzOne(const uint8_t* data, size_t size) {
  std::u16string all;
  for (size_t i = 0; i + 1 < size; i += 2) all += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(u'\n', start);
    if (end == std::u16string::npos) end = all.size();
    std::u16string text = all.substr(start, end - start);
    // A text ends at its first terminator, as the driver's option texts do.
    text = text.substr(0, text.find(u'\0'));
    std::vector<int> plain = PlainNumbers(text);

    int level[4] = {-1, -1, -1, -1};
    int written = ReadCleaningJobText(text.c_str(), level, 3, false);
    Check(written >= 0 && written <= 3 && level[3] == -1);
    Check(static_cast<size_t>(written) == std::min<size_t>(plain.size(), 3));
    for (int i = 0; i < written; ++i) Check(level[i] == plain[static_cast<size_t>(i)] && level[i] >= 0 && level[i] <= 0xFFFF);

    int test[2] = {-1, -1};
    written = ReadCleaningJobText(text.c_str(), test, 1, true);
    Check(test[1] == -1);
    Check(written == (plain.empty() ? 0 : 1));
    if (written) Check(test[0] == plain.back());
    start = end + 1;
  }
  return 0;
}
