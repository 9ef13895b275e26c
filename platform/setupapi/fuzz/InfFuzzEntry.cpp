// Fuzzing entry for the INF reader: parses the bytes and checks the bounds of what it built.
#include "InfFuzzEntry.h"

#include <cstdio>
#include <cstdlib>

#include "InfFile.h"

namespace {

// Prints which property broke, then aborts so the run is recorded as a crash for this input.
[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "INF reader contract broken: %s\n", what);
  abort();
}

}  // namespace

int InfFuzzOne(const uint8_t* data, size_t size) {
  using namespace platform::setupapi;
  // Inputs over 1 MiB are skipped and return 0 like any other input.
  if (size > (1u << 20)) return 0;
  std::u16string text = DecodeInfText(data, size);
  InfFile inf;
  UINT errorLine = 0;
  // A fixed language value keeps the result independent of the machine's UI language.
  DWORD rc = ParseInf(text, 0x0407, inf, errorLine);
  if (rc != 0) {
    // A failed parse must report a nonzero line.
    if (errorLine == 0) Fail("an error without its line");
    return 0;
  }
  for (size_t i = 0; i < inf.sections.size(); ++i) {
    const InfSection& section = inf.sections[i];
    if (section.name.size() > kMaxSectionName) Fail("section name beyond the bound");
    // Each section must be found at its own index by its own name, so no two names collide under
    // FindSection's matching.
    if (inf.FindSection(section.name) != static_cast<int>(i)) Fail("a section is not found by its name");
    for (const InfLine& line : section.lines) {
      if (line.key.size() > kMaxFieldText) Fail("key beyond the bound");
      if (line.values.size() > kMaxFieldsPerLine) Fail("too many fields");
      for (const auto& value : line.values) {
        if (value.size() > kMaxFieldText) Fail("field beyond the bound");
      }
      size_t count = InfFile::FieldCount(line);
      // Fields 1 to FieldCount must all exist, and none past that count.
      for (size_t i = 1; i <= count; ++i) {
        if (!InfFile::Field(line, i)) Fail("a counted field is missing");
      }
      if (InfFile::Field(line, count + 1)) Fail("a field past the end");
    }
  }
  return 0;
}
