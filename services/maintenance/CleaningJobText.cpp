// CleaningJobText: the numbers of a QXCleaningFilesData option text.
#include "CleaningJobText.h"

int ReadCleaningJobText(LPCWSTR text, int* numbers, int capacity, bool lastOnly) {
  if (!text || !numbers || capacity < 1) return 0;
  WCHAR copy[261] = {};
  // wcstok16 writes terminators into the text, so it splits a writable copy holding at most 260
  // characters of it.
  lstrcpynW(copy, text, 261);
  WCHAR* context = nullptr;
  wcstok16(copy, u"_", &context);  // the label
  int stored = 0;
  for (WCHAR* field; (field = wcstok16(nullptr, u"_", &context)) != nullptr;) {
    // The cast to WORD keeps every number in 0..65535: "-1" gives 65535 and "70000" gives 4464.
    int number = static_cast<WORD>(wcstol16(field, nullptr, 10));
    if (lastOnly) {
      numbers[0] = number;
      stored = 1;
    } else if (stored < capacity) {
      numbers[stored++] = number;
    }
  }
  return stored;
}
