// A parsed XML document shared by the DOM document object and every node, list and map taken from it.
#pragma once

#include <libxml/tree.h>

#include <libxml/xpath.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform::com {

// Bounds of a document the DOM accepts; a file beyond any of them fails to load.
inline constexpr size_t kMaxXmlFileBytes = 16u << 20;      // bytes of the file
inline constexpr size_t kMaxXmlDepth = 128;                // element nesting
inline constexpr size_t kMaxXmlNodes = 1u << 20;           // nodes of the tree
inline constexpr size_t kMaxXmlTextBytes = 16u << 20;      // text after entity expansion

// One parsed document (an empty one before a load). Nodes keep it alive after the document object
// has loaded another file or gone.
class XmlTree {
 public:
  XmlTree();  // an empty document
  explicit XmlTree(xmlDocPtr doc) : m_doc(doc) {}
  ~XmlTree();
  XmlTree(const XmlTree&) = delete;
  XmlTree& operator=(const XmlTree&) = delete;

  xmlDocPtr Doc() const { return m_doc; }

  // Evaluates an XPath 1.0 expression with `context` (a node of this tree) as context node; false
  // when the expression is malformed or gives no node set.
  bool Select(xmlNodePtr context, const std::string& expression, std::vector<xmlNodePtr>& nodes);

 private:
  xmlDocPtr m_doc;
  // One evaluation context, made at the first selection and reused (making one registers every
  // XPath function anew); the tree's nodes may be used from any thread, hence the lock.
  std::mutex m_xpathLock;
  xmlXPathContextPtr m_xpath = nullptr;
};

using XmlTreeRef = std::shared_ptr<XmlTree>;

// Why a load failed (kept for the tests and the trace; the DOM answers a failed load either way).
enum class XmlLoadError { None, NotFound, TooLarge, Malformed, BeyondBounds };

// Parses document bytes with the DOM's safe settings: no network, no external entity or DTD is
// fetched, internal entities are expanded within libxml2's amplification limits, and the tree
// must stay within the bounds above. Whitespace-only text nodes are removed. Null on failure.
XmlTreeRef ParseXmlDocument(std::string_view bytes, XmlLoadError& error);

// Reads a file of the machine (a platform path) and parses it as above.
XmlTreeRef LoadXmlFile(const std::u16string& path, XmlLoadError& error);

// The text of a node: its own text, or the concatenated text of all its descendants, with white
// space at both ends removed (UTF-8).
std::string NodeText(xmlNodePtr node);

}  // namespace platform::com
