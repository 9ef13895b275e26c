// CString: the installer's 8-bit string.
#include "CString.h"

#include "AnsiText.h"

CString& CString::MakeUpper() {
  for (char& c : *this) c = UpperAnsi(c);
  return *this;
}

int CString::Find(std::string_view what, int start) const {
  // A start equal to size() is accepted, so an empty search there finds size(). A negative start,
  // or one past the end, gives -1.
  if (start < 0 || static_cast<size_t>(start) > size()) return -1;
  size_t pos = find(what, static_cast<size_t>(start));
  return pos == npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char c) const {
  size_t pos = rfind(c);
  return pos == npos ? -1 : static_cast<int>(pos);
}

// Returns the number of replacements. Inserted text is not searched again, and an empty from
// changes nothing.
int CString::Replace(std::string_view from, std::string_view to) {
  if (from.empty()) return 0;
  int count = 0;
  size_t pos = 0;
  while ((pos = find(from, pos)) != npos) {
    replace(pos, from.size(), to);
    pos += to.size();
    ++count;
  }
  return count;
}

void CString::TrimRight(std::string_view chars) {
  while (!empty() && chars.find(back()) != std::string_view::npos) pop_back();
}

void CString::TrimLeft(std::string_view chars) {
  size_t n = 0;
  while (n < size() && chars.find((*this)[n]) != std::string_view::npos) ++n;
  erase(0, n);
}

// True when the texts are equal without regard to case, not the <0/0/>0 result of
// CompareNoCaseAnsi.
bool CString::CompareNoCase(std::string_view other) const { return EqualNoCaseAnsi(*this, other); }
