// CString: the installer's 8-bit string (text in the machine's ANSI code page).
#pragma once

#include <string>
#include <string_view>

class CString : public std::string {
 public:
  CString() = default;
  CString(const char* text) : std::string(text ? text : "") {}
  CString(std::string text) : std::string(std::move(text)) {}
  CString(std::string_view text) : std::string(text) {}

  int GetLength() const { return static_cast<int>(size()); }
  bool IsEmpty() const { return empty(); }
  operator const char*() const { return c_str(); }
  CString& MakeUpper();
  // Index of the first occurrence from `start`, or -1.
  int Find(std::string_view what, int start = 0) const;
  int ReverseFind(char c) const;
  CString Left(int count) const { return CString(substr(0, count < 0 ? 0 : static_cast<size_t>(count))); }
  CString Mid(int first) const { return first >= GetLength() ? CString() : CString(substr(first < 0 ? 0 : first)); }
  // Replaces every occurrence (case-sensitive); returns the number replaced.
  int Replace(std::string_view from, std::string_view to);
  void TrimRight(std::string_view chars = " \t");
  void TrimLeft(std::string_view chars = " \t");
  bool CompareNoCase(std::string_view other) const;  // true when equal without regard to case
};
