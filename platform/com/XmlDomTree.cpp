// Parsing, bounds, selections and texts of the DOM's documents, over libxml2.
#include "XmlDomTree.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xpath.h>

#include <mutex>

#include "platform/Base.h"
#include "platform/Files.h"

namespace platform::com {

namespace {

// No document reaches outside its own bytes: while the DOM parses on a thread, every external
// entity or DTD is refused, and a document that asked for one fails to load (libxml2 only warns
// and goes on without it). Other libxml2 users of the process keep the loader they had.
xmlExternalEntityLoader g_previousLoader = nullptr;
thread_local bool t_domParsing = false;
thread_local bool t_externalRefused = false;

xmlParserInputPtr RefuseExternalEntity(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  if (!t_domParsing) return g_previousLoader ? g_previousLoader(url, id, ctxt) : nullptr;
  t_externalRefused = true;
  return nullptr;
}

// Marks the calling thread as parsing for the DOM for one scope.
class DomParsing {
 public:
  DomParsing() {
    t_domParsing = true;
    t_externalRefused = false;
  }
  ~DomParsing() { t_domParsing = false; }
  DomParsing(const DomParsing&) = delete;
  DomParsing& operator=(const DomParsing&) = delete;
};

void IgnoreError(void*, xmlErrorPtr) {}

void InitialiseLibxml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    g_previousLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(&RefuseExternalEntity);
  });
}

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBlankText(const xmlChar* content) {
  if (!content) return true;
  for (const xmlChar* p = content; *p; ++p) {
    if (!IsXmlBlank(static_cast<char>(*p))) return false;
  }
  return true;
}

// Removes whitespace-only text nodes and checks the bounds, walking the tree without recursion.
bool PruneAndCheck(xmlDocPtr doc) {
  size_t nodes = 0;
  size_t textBytes = 0;
  size_t depth = 0;
  xmlNodePtr node = doc->children;
  while (node) {
    xmlNodePtr next = nullptr;
    if (node->type == XML_TEXT_NODE && IsBlankText(node->content)) {
      next = node->next;
      xmlNodePtr parent = node->parent;
      xmlUnlinkNode(node);
      xmlFreeNode(node);
      if (!next) {
        // Climb as at the end of any child list.
        node = parent;
        --depth;
        while (node && node != reinterpret_cast<xmlNodePtr>(doc) && !node->next) {
          node = node->parent;
          --depth;
        }
        if (!node || node == reinterpret_cast<xmlNodePtr>(doc)) break;
        node = node->next;
        continue;
      }
      node = next;
      continue;
    }
    if (++nodes > kMaxXmlNodes) return false;
    if (node->type == XML_ELEMENT_NODE && depth >= kMaxXmlDepth) return false;  // depth: its ancestors
    if (node->content) {
      textBytes += xmlStrlen(node->content);
      if (textBytes > kMaxXmlTextBytes) return false;
    }
    for (xmlAttrPtr attr = node->type == XML_ELEMENT_NODE ? node->properties : nullptr; attr; attr = attr->next) {
      if (++nodes > kMaxXmlNodes) return false;
      for (xmlNodePtr value = attr->children; value; value = value->next) {
        if (value->content) textBytes += xmlStrlen(value->content);
      }
      if (textBytes > kMaxXmlTextBytes) return false;
    }
    if (node->type == XML_ELEMENT_NODE && node->children) {
      ++depth;
      node = node->children;
      continue;
    }
    while (node && node != reinterpret_cast<xmlNodePtr>(doc) && !node->next) {
      node = node->parent;
      --depth;
    }
    if (!node || node == reinterpret_cast<xmlNodePtr>(doc)) break;
    node = node->next;
  }
  return true;
}

struct ParserContextDeleter {
  void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};
struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

}  // namespace

XmlTree::XmlTree() : m_doc(nullptr) {
  InitialiseLibxml();
  m_doc = xmlNewDoc(BAD_CAST "1.0");
  if (!m_doc) throw std::bad_alloc();
}

XmlTree::~XmlTree() {
  if (m_xpath) xmlXPathFreeContext(m_xpath);
  xmlFreeDoc(m_doc);
}

XmlTreeRef ParseXmlDocument(std::string_view bytes, XmlLoadError& error) {
  InitialiseLibxml();
  error = XmlLoadError::Malformed;
  if (bytes.size() > kMaxXmlFileBytes) {
    error = XmlLoadError::TooLarge;
    return nullptr;
  }
  std::unique_ptr<xmlParserCtxt, ParserContextDeleter> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::bad_alloc();
  // Entities are expanded into text (so no entity reference node remains for a reader to expand
  // again); no DTD is loaded, nothing is fetched, libxml2's own depth and amplification limits
  // stay on (no XML_PARSE_HUGE).
  // Most whitespace-only text is left out while parsing (XML_PARSE_NOBLANKS); the walk below
  // removes what the parser keeps.
  const int options = XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                      XML_PARSE_NOCDATA | XML_PARSE_NOXINCNODE | XML_PARSE_NOBLANKS;
  DomParsing parsing;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                    options);
  if (!doc) return nullptr;
  auto tree = std::make_shared<XmlTree>(doc);
  if (!ctxt->wellFormed || t_externalRefused || !xmlDocGetRootElement(doc)) return nullptr;
  if (!PruneAndCheck(doc)) {
    error = XmlLoadError::BeyondBounds;
    return nullptr;
  }
  error = XmlLoadError::None;
  return tree;
}

XmlTreeRef LoadXmlFile(const std::u16string& path, XmlLoadError& error) {
  error = XmlLoadError::NotFound;
  std::unique_ptr<void, HandleCloser> file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    return nullptr;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return nullptr;
  if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > kMaxXmlFileBytes) {
    error = XmlLoadError::TooLarge;
    return nullptr;
  }
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                         read != bytes.size())) {
    return nullptr;
  }
  return ParseXmlDocument(bytes, error);
}

bool XmlTree::Select(xmlNodePtr context, const std::string& expression, std::vector<xmlNodePtr>& nodes) {
  nodes.clear();
  std::lock_guard<std::mutex> guard(m_xpathLock);
  if (!m_xpath) {
    m_xpath = xmlXPathNewContext(m_doc);
    if (!m_xpath) throw std::bad_alloc();
    m_xpath->error = &IgnoreError;
  }
  m_xpath->node = context;
  std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
      xmlXPathEvalExpression(BAD_CAST expression.c_str(), m_xpath), &xmlXPathFreeObject);
  if (!result || result->type != XPATH_NODESET) return false;
  if (result->nodesetval) {
    nodes.assign(result->nodesetval->nodeTab, result->nodesetval->nodeTab + result->nodesetval->nodeNr);
  }
  return true;
}

std::string NodeText(xmlNodePtr node) {
  std::string text;
  if (node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE || node->type == XML_ATTRIBUTE_NODE) {
    // Descendant text in document order, without recursion.
    xmlNodePtr start = node;
    xmlNodePtr current = node->children;
    while (current) {
      if ((current->type == XML_TEXT_NODE || current->type == XML_CDATA_SECTION_NODE) && current->content) {
        text += reinterpret_cast<const char*>(current->content);
      }
      if ((current->type == XML_ELEMENT_NODE) && current->children) {
        current = current->children;
        continue;
      }
      while (current != start && !current->next) current = current->parent;
      if (current == start) break;
      current = current->next;
    }
  } else if (node->content) {
    text = reinterpret_cast<const char*>(node->content);
  }
  size_t first = 0;
  while (first < text.size() && IsXmlBlank(text[first])) ++first;
  size_t last = text.size();
  while (last > first && IsXmlBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace platform::com
