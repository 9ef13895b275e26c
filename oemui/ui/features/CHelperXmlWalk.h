// Small helpers of the helper XML readers: walking an element's children, comparing element and
// statement names, copying bounded texts, and counting nesting depth.
#pragma once

#include <string_view>

#include "CHelperXmlDocument.h"

// Capacities of element names and of statement texts read from the file.
constexpr int kXmlNameChars = 64;
constexpr int kXmlTextChars = 1024;

// Walks the child nodes of an element in document order.
class ChildWalk {
 public:
  explicit ChildWalk(IXMLDOMNode* parent) {
    if (parent) parent->get_firstChild(&m_node);
  }
  explicit operator bool() const { return static_cast<bool>(m_node); }
  IXMLDOMNode* Get() const { return m_node.Get(); }
  void Next() {
    XmlRef<IXMLDOMNode> next;
    m_node->get_nextSibling(&next);
    m_node.Take(next);
  }

 private:
  XmlRef<IXMLDOMNode> m_node;
};

// Element names are compared exactly.
inline bool Is(LPCWSTR name, LPCWSTR wanted) { return std::u16string_view(name) == std::u16string_view(wanted); }

// A statement name begins with the lower-case letter shown; the rest is compared without case.
inline bool IsStatement(LPCWSTR name, LPCWSTR wanted) {
  return name[0] == wanted[0] && name[0] && _wcsicmp(name + 1, wanted + 1) == 0;
}

// Copies a text into a buffer of `capacity` characters, cut to capacity - 1.
inline void CopyView(std::u16string_view text, WCHAR* buffer, int capacity) {
  size_t n = text.size() < static_cast<size_t>(capacity - 1) ? text.size() : static_cast<size_t>(capacity - 1);
  for (size_t i = 0; i < n; ++i) buffer[i] = text[i];
  buffer[n] = 0;
}

// Raises a depth counter for a scope and lowers it again on every exit.
class DepthGuard {
 public:
  explicit DepthGuard(WORD& depth) : m_depth(depth) { ++m_depth; }
  ~DepthGuard() { --m_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  WORD& m_depth;
};
