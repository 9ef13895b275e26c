// Fuzzing entry for the command-line rules: program names and argument splitting.
#include "CommandLineFuzzEntry.h"

#include <cstdlib>
#include <string>

#include "CommandLine.h"

int CommandLineFuzzOne(const uint8_t* data, size_t size) {
  std::u16string line;
  for (size_t i = 0; i + 1 < size; i += 2) line.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  auto candidates = platform::shell::ProgramCandidates(line);
  for (const auto& c : candidates) {
    // A name comes from the line (plus ".exe"), and the arguments start within it.
    if (c.end > line.size() || c.name.size() > line.size() + 4 || c.name.empty()) std::abort();
  }
  auto args = platform::shell::SplitArguments(line);
  size_t total = 0;
  for (const auto& a : args) total += a.size();
  if (total > line.size() || args.size() > line.size() / 2 + 2) std::abort();
  return 0;
}
