// A directory search behind a find handle, and the platform's wildcard matching.
#include "FindObject.h"

#include <vector>

#include "platform/Text.h"

namespace platform::files {

namespace {

enum Token : char32_t {
  kStar = 0x110000,  // any run of characters
  kDosStar,          // any run of characters up to the name's last dot
  kDosQm,            // one character, or none at a '.' or the end
  kDosDot,           // a '.', or nothing at the end
};

std::vector<char32_t> Compile(std::u16string_view pattern) {
  std::vector<char32_t> tokens;
  if (pattern == u"*.*") return {kStar};
  for (size_t i = 0; i < pattern.size(); ++i) {
    char16_t c = pattern[i];
    char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : 0;
    if (c == u'?')
      tokens.push_back(kDosQm);
    else if (c == u'*')
      tokens.push_back(next == u'.' ? kDosStar : kStar);
    else if (c == u'.' && (next == u'?' || next == u'*' || next == 0))
      tokens.push_back(kDosDot);
    else
      tokens.push_back(UpperChar(c));
  }
  return tokens;
}

}  // namespace

bool MatchesFindPattern(std::u16string_view pattern, std::u16string_view name) {
  std::vector<char32_t> tokens = Compile(pattern);
  const size_t p = tokens.size(), n = name.size();
  size_t lastDot = name.rfind(u'.');
  // reach[i][j]: tokens from i on can match the name from j on (0 unknown, 1 yes, 2 no).
  std::vector<char> memo((p + 1) * (n + 1), 0);
  auto match = [&](auto&& self, size_t i, size_t j) -> bool {
    char& m = memo[i * (n + 1) + j];
    if (m) return m == 1;
    bool result = false;
    if (i == p) {
      result = j == n;
    } else {
      char32_t t = tokens[i];
      if (t == kStar) {
        for (size_t k = j; k <= n && !result; ++k) result = self(self, i + 1, k);
      } else if (t == kDosStar) {
        size_t limit = (lastDot != std::u16string_view::npos && lastDot >= j) ? lastDot : n;
        for (size_t k = j; k <= limit && !result; ++k) result = self(self, i + 1, k);
      } else if (t == kDosQm) {
        if (j < n && name[j] != u'.') result = self(self, i + 1, j + 1);
        else result = self(self, i + 1, j);
      } else if (t == kDosDot) {
        if (j < n && name[j] == u'.') result = self(self, i + 1, j + 1);
        else if (j == n) result = self(self, i + 1, j);
      } else {
        result = j < n && UpperChar(name[j]) == t && self(self, i + 1, j + 1);
      }
    }
    m = result ? 1 : 2;
    return result;
  };
  return match(match, 0, 0);
}

bool FindObject::Next(WIN32_FIND_DATAW& out) {
  if (m_next >= m_entries.size()) return false;
  out = m_entries[m_next++];
  return true;
}

}  // namespace platform::files
