// A directory search behind a find handle, and the platform's wildcard matching.
#pragma once

#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/internal/Handles.h"

namespace platform::files {

// The entries that matched, taken when the search starts.
class FindObject : public KernelObject {
 public:
  explicit FindObject(std::vector<WIN32_FIND_DATAW> entries) : m_entries(std::move(entries)) {}
  const char* TypeName() const override { return "Find"; }

  // The next entry; false when the search is done.
  bool Next(WIN32_FIND_DATAW& out);

 private:
  std::vector<WIN32_FIND_DATAW> m_entries;
  size_t m_next = 0;
};

// True when `name` matches the search pattern as the platform's file search matches it: '*'
// matches any run of characters and "*.*" everything; '?' matches one character, or none before a
// '.' or the end of the name; a '.' followed by a wildcard or at the pattern's end also matches the
// end of a name without a dot ("*." finds names without an extension); '*' before a '.' stops at
// the name's last dot. Letters match without regard to case.
bool MatchesFindPattern(std::u16string_view pattern, std::u16string_view name);

}  // namespace platform::files
