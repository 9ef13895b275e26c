// The platform's XML DOM: document, node, node-list and attribute-map objects over libxml2 trees.
#include "XmlDom.h"

#include <atomic>
#include <string>
#include <vector>

#include "XmlDomTree.h"
#include "XmlPattern.h"
#include "platform/Boundary.h"
#include "platform/Text.h"

namespace platform::com {

namespace {

// Each listed method becomes an override with unnamed parameters that answers E_NOTIMPL.
#define XMLDOM_NOTIMPL(method, ...) \
  STDMETHODIMP method(__VA_ARGS__) override { return E_NOTIMPL; }

// Allocation failure throws, and the catch around each method turns it into FailedHr.
BSTR AllocUtf8(const std::string& text) {
  std::u16string wide = Utf8ToUtf16(text);
  BSTR result = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!result) throw std::bad_alloc();
  return result;
}

// A null BSTR gives an empty string.
std::string Utf8Of(BSTR text) { return Utf16ToUtf8(std::u16string_view(text ? text : u"", SysStringLen(text))); }

// Reference counting, the IDispatch slots (no type information is offered) and QueryInterface for
// one interface chain.
template <class Interface>
class DomObject : public Interface {
 public:
  virtual ~DomObject() = default;
  // The count is atomic, so references may be taken and dropped from any thread.
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  // The value from the decrement is returned, so no member is read after delete.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG refs = --m_refs;
    if (refs == 0) delete this;
    return refs;
  }
  STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_INVALIDARG;
    *pctinfo = 0;
    return S_OK;
  }
  XMLDOM_NOTIMPL(GetTypeInfo, UINT, LCID, ITypeInfo**)
  XMLDOM_NOTIMPL(GetIDsOfNames, REFIID, LPOLESTR*, UINT, LCID, DISPID*)
  XMLDOM_NOTIMPL(Invoke, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)

 protected:
  // Callers check riid first. The single Interface pointer serves every interface the caller may
  // ask for, because each is a base in the one chain.
  HRESULT Answer(void** ppv) {
    *ppv = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }

 private:
  // A new object starts with one reference, which belongs to its creator. The HandOut functions
  // pass it straight to the caller, and CreateXmlDocument drops it after QueryInterface.
  std::atomic<ULONG> m_refs{1};
};

// Hands out a new reference (or null with S_FALSE when there is no node).
HRESULT HandOutNode(const XmlTreeRef& tree, xmlNodePtr node, IXMLDOMNode** out);

// Nodes that the DOM shows: elements, text, comments, processing instructions and the doctype.
bool IsShown(xmlNodePtr node) {
  // Attributes, the document itself and every other libxml2 node kind are skipped when children
  // and siblings are listed.
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
    case XML_DTD_NODE:
      return true;
    default:
      return false;
  }
}

// Returns node itself when it is shown, otherwise the nearest shown node in that direction, or
// null when none is left.
xmlNodePtr ShownFrom(xmlNodePtr node, bool forward) {
  while (node && !IsShown(node)) node = forward ? node->next : node->prev;
  return node;
}

// A fixed snapshot of nodes taken when the list was made; m_tree keeps the nodes alive for as long
// as the list lives.
class XmlDomNodeList final : public DomObject<IXMLDOMNodeList> {
 public:
  XmlDomNodeList(XmlTreeRef tree, std::vector<xmlNodePtr> nodes) : m_tree(std::move(tree)), m_nodes(std::move(nodes)) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IXMLDOMNodeList) return Answer(ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // An index out of range gives S_FALSE with a null item, not an error.
  STDMETHODIMP get_item(LONG index, IXMLDOMNode** listItem) override try {
    if (!listItem) return E_INVALIDARG;
    *listItem = nullptr;
    if (index < 0 || static_cast<size_t>(index) >= m_nodes.size()) return S_FALSE;
    return HandOutNode(m_tree, m_nodes[static_cast<size_t>(index)], listItem);
  } catch (...) {
    return FailedHr();
  }
  STDMETHODIMP get_length(LONG* listLength) override {
    if (!listLength) return E_INVALIDARG;
    *listLength = static_cast<LONG>(m_nodes.size());
    return S_OK;
  }
  // The cursor is separate from get_item and moves only when a node is handed out; reset returns
  // it to the start.
  STDMETHODIMP nextNode(IXMLDOMNode** nextItem) override try {
    if (!nextItem) return E_INVALIDARG;
    *nextItem = nullptr;
    if (m_cursor >= m_nodes.size()) return S_FALSE;
    return HandOutNode(m_tree, m_nodes[m_cursor++], nextItem);
  } catch (...) {
    return FailedHr();
  }
  STDMETHODIMP reset() override {
    m_cursor = 0;
    return S_OK;
  }
  XMLDOM_NOTIMPL(get__newEnum, IUnknown**)

 private:
  XmlTreeRef m_tree;
  std::vector<xmlNodePtr> m_nodes;
  size_t m_cursor = 0;
};

// The caller receives the list's initial reference.
HRESULT HandOutList(const XmlTreeRef& tree, std::vector<xmlNodePtr> nodes, IXMLDOMNodeList** out) {
  *out = new XmlDomNodeList(tree, std::move(nodes));
  return S_OK;
}

// A live view over the element's attribute chain, not a snapshot. Every call walks the chain from
// its head, and m_tree keeps the element alive.
class XmlDomAttributeMap final : public DomObject<IXMLDOMNamedNodeMap> {
 public:
  XmlDomAttributeMap(XmlTreeRef tree, xmlNodePtr element) : m_tree(std::move(tree)), m_element(element) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IXMLDOMNamedNodeMap) return Answer(ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The first attribute whose prefix-qualified name matches exactly, case included, is returned;
  // when none matches the result is S_FALSE with null.
  STDMETHODIMP getNamedItem(BSTR name, IXMLDOMNode** namedItem) override try {
    if (!namedItem) return E_INVALIDARG;
    *namedItem = nullptr;
    std::string wanted = Utf8Of(name);
    for (xmlAttrPtr attr = m_element->properties; attr; attr = attr->next) {
      if (QualifiedName(attr) == wanted) return HandOutNode(m_tree, reinterpret_cast<xmlNodePtr>(attr), namedItem);
    }
    return S_FALSE;
  } catch (...) {
    return FailedHr();
  }
  STDMETHODIMP get_item(LONG index, IXMLDOMNode** listItem) override try {
    if (!listItem) return E_INVALIDARG;
    *listItem = nullptr;
    xmlAttrPtr attr = At(index);
    return attr ? HandOutNode(m_tree, reinterpret_cast<xmlNodePtr>(attr), listItem) : S_FALSE;
  } catch (...) {
    return FailedHr();
  }
  // Counted afresh on each call by walking the chain.
  STDMETHODIMP get_length(LONG* listLength) override {
    if (!listLength) return E_INVALIDARG;
    LONG count = 0;
    for (xmlAttrPtr attr = m_element->properties; attr; attr = attr->next) ++count;
    *listLength = count;
    return S_OK;
  }
  // At walks from the head each time, and the cursor advances only when an attribute is found.
  STDMETHODIMP nextNode(IXMLDOMNode** nextItem) override try {
    if (!nextItem) return E_INVALIDARG;
    *nextItem = nullptr;
    xmlAttrPtr attr = At(m_cursor);
    if (!attr) return S_FALSE;
    ++m_cursor;
    return HandOutNode(m_tree, reinterpret_cast<xmlNodePtr>(attr), nextItem);
  } catch (...) {
    return FailedHr();
  }
  STDMETHODIMP reset() override {
    m_cursor = 0;
    return S_OK;
  }
  XMLDOM_NOTIMPL(setNamedItem, IXMLDOMNode*, IXMLDOMNode**)
  XMLDOM_NOTIMPL(removeNamedItem, BSTR, IXMLDOMNode**)
  XMLDOM_NOTIMPL(getQualifiedItem, BSTR, BSTR, IXMLDOMNode**)
  XMLDOM_NOTIMPL(removeQualifiedItem, BSTR, BSTR, IXMLDOMNode**)
  XMLDOM_NOTIMPL(get__newEnum, IUnknown**)

  static std::string QualifiedName(xmlAttrPtr attr) {
    // An attribute "lang" in a namespace with prefix "xml" gives "xml:lang"; one without a prefix
    // keeps its bare name.
    std::string name = reinterpret_cast<const char*>(attr->name);
    if (attr->ns && attr->ns->prefix) name = reinterpret_cast<const char*>(attr->ns->prefix) + (":" + name);
    return name;
  }

 private:
  // A negative index, or one past the end of the chain, gives null.
  xmlAttrPtr At(LONG index) const {
    if (index < 0) return nullptr;
    xmlAttrPtr attr = m_element->properties;
    for (LONG i = 0; attr && i < index; ++i) attr = attr->next;
    return attr;
  }

  XmlTreeRef m_tree;
  xmlNodePtr m_element;
  LONG m_cursor = 0;
};

// A node, or the document itself (which alone answers IXMLDOMDocument and can load).
class XmlDomNode final : public DomObject<IXMLDOMDocument> {
 public:
  // The document object: an empty tree until a load.
  XmlDomNode() : m_tree(std::make_shared<XmlTree>()), m_node(nullptr), m_isDocument(true) {}
  // A node object keeps a fixed node pointer and shares the tree it came from.
  XmlDomNode(XmlTreeRef tree, xmlNodePtr node) : m_tree(std::move(tree)), m_node(node), m_isDocument(false) {}

  // Only the document object answers IXMLDOMDocument. Every node object, even one wrapping the
  // libxml2 document node, refuses it.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IXMLDOMNode ||
        (m_isDocument && riid == IID_IXMLDOMDocument)) {
      return Answer(ppv);
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }

  // Elements and attributes use prefix:name, and the other shown kinds use the fixed names from
  // the DOM.
  STDMETHODIMP get_nodeName(BSTR* name) override try {
    if (!name) return E_INVALIDARG;
    *name = nullptr;
    xmlNodePtr node = Node();
    std::string text;
    switch (node->type) {
      case XML_ELEMENT_NODE:
      case XML_ATTRIBUTE_NODE:
        text = reinterpret_cast<const char*>(node->name);
        if (node->ns && node->ns->prefix) text = reinterpret_cast<const char*>(node->ns->prefix) + (":" + text);
        break;
      case XML_TEXT_NODE: text = "#text"; break;
      case XML_CDATA_SECTION_NODE: text = "#cdata-section"; break;
      case XML_COMMENT_NODE: text = "#comment"; break;
      case XML_DOCUMENT_NODE: text = "#document"; break;
      // Other node kinds, such as processing instructions and the doctype, use their libxml2 name,
      // or "" when it is null.
      default: text = node->name ? reinterpret_cast<const char*>(node->name) : ""; break;
    }
    *name = AllocUtf8(text);
    return S_OK;
  } catch (...) {
    return FailedHr();
  }
  // Node kinds with no DOM equivalent are reported as NODE_INVALID with S_OK.
  STDMETHODIMP get_nodeType(DOMNodeType* type) override {
    if (!type) return E_INVALIDARG;
    switch (Node()->type) {
      case XML_ELEMENT_NODE: *type = NODE_ELEMENT; break;
      case XML_ATTRIBUTE_NODE: *type = NODE_ATTRIBUTE; break;
      case XML_TEXT_NODE: *type = NODE_TEXT; break;
      case XML_CDATA_SECTION_NODE: *type = NODE_CDATA_SECTION; break;
      case XML_PI_NODE: *type = NODE_PROCESSING_INSTRUCTION; break;
      case XML_COMMENT_NODE: *type = NODE_COMMENT; break;
      case XML_DOCUMENT_NODE: *type = NODE_DOCUMENT; break;
      case XML_DTD_NODE: *type = NODE_DOCUMENT_TYPE; break;
      default: *type = NODE_INVALID; break;
    }
    return S_OK;
  }
  // For a top-level node the libxml2 parent is the document node. It comes back as a plain node
  // object, which does not answer IXMLDOMDocument.
  STDMETHODIMP get_parentNode(IXMLDOMNode** parent) override try {
    if (!parent) return E_INVALIDARG;
    *parent = nullptr;
    xmlNodePtr node = Node();
    // An attribute has no parent in the DOM; the document has none either.
    if (node->type == XML_ATTRIBUTE_NODE || node->type == XML_DOCUMENT_NODE) return S_FALSE;
    return HandOutNode(m_tree, node->parent, parent);
  } catch (...) {
    return FailedHr();
  }
  // The list is a snapshot of the shown children. An attribute gets an empty list even though
  // libxml2 keeps its value as child nodes.
  STDMETHODIMP get_childNodes(IXMLDOMNodeList** childList) override try {
    if (!childList) return E_INVALIDARG;
    *childList = nullptr;
    std::vector<xmlNodePtr> nodes;
    if (Node()->type != XML_ATTRIBUTE_NODE) {
      for (xmlNodePtr child = ShownFrom(Node()->children, true); child; child = ShownFrom(child->next, true)) {
        nodes.push_back(child);
      }
    }
    return HandOutList(m_tree, std::move(nodes), childList);
  } catch (...) {
    return FailedHr();
  }
  // When no child is shown, HandOutNode gives S_FALSE with null.
  STDMETHODIMP get_firstChild(IXMLDOMNode** firstChild) override try {
    if (!firstChild) return E_INVALIDARG;
    *firstChild = nullptr;
    if (Node()->type == XML_ATTRIBUTE_NODE) return S_FALSE;
    return HandOutNode(m_tree, ShownFrom(Node()->children, true), firstChild);
  } catch (...) {
    return FailedHr();
  }
  // The last libxml2 child is taken, and the walk goes backwards past children that are not shown.
  STDMETHODIMP get_lastChild(IXMLDOMNode** lastChild) override try {
    if (!lastChild) return E_INVALIDARG;
    *lastChild = nullptr;
    if (Node()->type == XML_ATTRIBUTE_NODE) return S_FALSE;
    return HandOutNode(m_tree, ShownFrom(xmlGetLastChild(Node()), false), lastChild);
  } catch (...) {
    return FailedHr();
  }
  // Attributes and the document have no siblings. Otherwise the nearest shown previous node is
  // handed out, or S_FALSE with null.
  STDMETHODIMP get_previousSibling(IXMLDOMNode** previousSibling) override try {
    if (!previousSibling) return E_INVALIDARG;
    *previousSibling = nullptr;
    if (!HasSiblings()) return S_FALSE;
    return HandOutNode(m_tree, ShownFrom(Node()->prev, false), previousSibling);
  } catch (...) {
    return FailedHr();
  }
  // Same rules as previousSibling, walking forwards.
  STDMETHODIMP get_nextSibling(IXMLDOMNode** nextSibling) override try {
    if (!nextSibling) return E_INVALIDARG;
    *nextSibling = nullptr;
    if (!HasSiblings()) return S_FALSE;
    return HandOutNode(m_tree, ShownFrom(Node()->next, true), nextSibling);
  } catch (...) {
    return FailedHr();
  }
  // Only elements have a map, and any other node gives S_FALSE with null; the new map's initial
  // reference goes to the caller.
  STDMETHODIMP get_attributes(IXMLDOMNamedNodeMap** attributeMap) override try {
    if (!attributeMap) return E_INVALIDARG;
    *attributeMap = nullptr;
    if (Node()->type != XML_ELEMENT_NODE) return S_FALSE;
    *attributeMap = new XmlDomAttributeMap(m_tree, Node());
    return S_OK;
  } catch (...) {
    return FailedHr();
  }
  // The return code follows the answer: S_FALSE when no shown child exists.
  STDMETHODIMP hasChildNodes(VARIANT_BOOL* hasChild) override {
    if (!hasChild) return E_INVALIDARG;
    bool any = Node()->type != XML_ATTRIBUTE_NODE && ShownFrom(Node()->children, true);
    *hasChild = any ? VARIANT_TRUE : VARIANT_FALSE;
    return any ? S_OK : S_FALSE;
  }
  STDMETHODIMP get_text(BSTR* text) override try {
    if (!text) return E_INVALIDARG;
    *text = nullptr;
    *text = AllocUtf8(NodeText(Node()));
    return S_OK;
  } catch (...) {
    return FailedHr();
  }
  // The node is the context for the query, and the matches are returned as a snapshot list.
  STDMETHODIMP selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) override try {
    if (!resultList) return E_INVALIDARG;
    *resultList = nullptr;
    std::vector<xmlNodePtr> nodes;
    HRESULT hr = Select(queryString, nodes);
    if (FAILED(hr)) return hr;
    return HandOutList(m_tree, std::move(nodes), resultList);
  } catch (...) {
    return FailedHr();
  }
  // The first node in the order Select gives is returned; with no match the result is S_FALSE and
  // null.
  STDMETHODIMP selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode) override try {
    if (!resultNode) return E_INVALIDARG;
    *resultNode = nullptr;
    std::vector<xmlNodePtr> nodes;
    HRESULT hr = Select(queryString, nodes);
    if (FAILED(hr)) return hr;
    return HandOutNode(m_tree, nodes.empty() ? nullptr : nodes.front(), resultNode);
  } catch (...) {
    return FailedHr();
  }

  // The document's own methods.
  STDMETHODIMP load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) override try {
    // isSuccessful is optional and stays VARIANT_FALSE unless the load succeeds.
    if (isSuccessful) *isSuccessful = VARIANT_FALSE;
    const VARIANT* source = &xmlSource;
    // One level of VT_BYREF|VT_VARIANT is unwrapped, so the path may come as a BSTR or a BSTR
    // reference, either directly or inside a referenced VARIANT.
    if (source->vt == (VT_BYREF | VT_VARIANT) && source->pvarVal) source = source->pvarVal;
    BSTR path = nullptr;
    if (source->vt == VT_BSTR) {
      path = source->bstrVal;
    } else if (source->vt == (VT_BYREF | VT_BSTR) && source->pbstrVal) {
      path = *source->pbstrVal;
    } else {
      // Any other source is rejected before the current tree is replaced.
      return E_INVALIDARG;
    }
    // A failed load leaves an empty document, as a new one.
    m_tree = std::make_shared<XmlTree>();
    XmlLoadError error = XmlLoadError::None;
    // A null BSTR loads the empty path, and SysStringLen keeps the full length.
    XmlTreeRef loaded = LoadXmlFile(std::u16string(path ? path : u"", SysStringLen(path)), error);
    // Failure is S_FALSE and not an error. Nodes and lists handed out earlier still hold the
    // previous tree through their own references.
    if (!loaded) return S_FALSE;
    m_tree = std::move(loaded);
    if (isSuccessful) *isSuccessful = VARIANT_TRUE;
    return S_OK;
  } catch (...) {
    return FailedHr();
  }
  STDMETHODIMP get_async(VARIANT_BOOL* isAsync) override {
    if (!isAsync) return E_INVALIDARG;
    *isAsync = m_async;
    return S_OK;
  }
  // Any nonzero value is stored as VARIANT_TRUE.
  STDMETHODIMP put_async(VARIANT_BOOL isAsync) override {
    // Loads always complete before load returns; the flag is kept for the caller to read back.
    m_async = isAsync ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  XMLDOM_NOTIMPL(get_nodeValue, VARIANT*)
  XMLDOM_NOTIMPL(put_nodeValue, VARIANT)
  XMLDOM_NOTIMPL(insertBefore, IXMLDOMNode*, VARIANT, IXMLDOMNode**)
  XMLDOM_NOTIMPL(replaceChild, IXMLDOMNode*, IXMLDOMNode*, IXMLDOMNode**)
  XMLDOM_NOTIMPL(removeChild, IXMLDOMNode*, IXMLDOMNode**)
  XMLDOM_NOTIMPL(appendChild, IXMLDOMNode*, IXMLDOMNode**)
  XMLDOM_NOTIMPL(get_ownerDocument, IXMLDOMDocument**)
  XMLDOM_NOTIMPL(cloneNode, VARIANT_BOOL, IXMLDOMNode**)
  XMLDOM_NOTIMPL(get_nodeTypeString, BSTR*)
  XMLDOM_NOTIMPL(put_text, BSTR)
  XMLDOM_NOTIMPL(get_specified, VARIANT_BOOL*)
  XMLDOM_NOTIMPL(get_definition, IXMLDOMNode**)
  XMLDOM_NOTIMPL(get_nodeTypedValue, VARIANT*)
  XMLDOM_NOTIMPL(put_nodeTypedValue, VARIANT)
  XMLDOM_NOTIMPL(get_dataType, VARIANT*)
  XMLDOM_NOTIMPL(put_dataType, BSTR)
  XMLDOM_NOTIMPL(get_xml, BSTR*)
  XMLDOM_NOTIMPL(transformNode, IXMLDOMNode*, BSTR*)
  XMLDOM_NOTIMPL(get_parsed, VARIANT_BOOL*)
  XMLDOM_NOTIMPL(get_namespaceURI, BSTR*)
  XMLDOM_NOTIMPL(get_prefix, BSTR*)
  XMLDOM_NOTIMPL(get_baseName, BSTR*)
  XMLDOM_NOTIMPL(transformNodeToObject, IXMLDOMNode*, VARIANT)
  XMLDOM_NOTIMPL(get_doctype, IXMLDOMDocumentType**)
  XMLDOM_NOTIMPL(get_implementation, IXMLDOMImplementation**)
  XMLDOM_NOTIMPL(get_documentElement, IXMLDOMElement**)
  XMLDOM_NOTIMPL(putref_documentElement, IXMLDOMElement*)
  XMLDOM_NOTIMPL(createElement, BSTR, IXMLDOMElement**)
  XMLDOM_NOTIMPL(createDocumentFragment, IXMLDOMDocumentFragment**)
  XMLDOM_NOTIMPL(createTextNode, BSTR, IXMLDOMText**)
  XMLDOM_NOTIMPL(createComment, BSTR, IXMLDOMComment**)
  XMLDOM_NOTIMPL(createCDATASection, BSTR, IXMLDOMCDATASection**)
  XMLDOM_NOTIMPL(createProcessingInstruction, BSTR, BSTR, IXMLDOMProcessingInstruction**)
  XMLDOM_NOTIMPL(createAttribute, BSTR, IXMLDOMAttribute**)
  XMLDOM_NOTIMPL(createEntityReference, BSTR, IXMLDOMEntityReference**)
  XMLDOM_NOTIMPL(getElementsByTagName, BSTR, IXMLDOMNodeList**)
  XMLDOM_NOTIMPL(createNode, VARIANT, BSTR, BSTR, IXMLDOMNode**)
  XMLDOM_NOTIMPL(nodeFromID, BSTR, IXMLDOMNode**)
  XMLDOM_NOTIMPL(get_readyState, LONG*)
  XMLDOM_NOTIMPL(get_parseError, IXMLDOMParseError**)
  XMLDOM_NOTIMPL(get_url, BSTR*)
  XMLDOM_NOTIMPL(abort)
  XMLDOM_NOTIMPL(loadXML, BSTR, VARIANT_BOOL*)
  XMLDOM_NOTIMPL(save, VARIANT)
  XMLDOM_NOTIMPL(get_validateOnParse, VARIANT_BOOL*)
  XMLDOM_NOTIMPL(put_validateOnParse, VARIANT_BOOL)
  XMLDOM_NOTIMPL(get_resolveExternals, VARIANT_BOOL*)
  XMLDOM_NOTIMPL(put_resolveExternals, VARIANT_BOOL)
  XMLDOM_NOTIMPL(get_preserveWhiteSpace, VARIANT_BOOL*)
  XMLDOM_NOTIMPL(put_preserveWhiteSpace, VARIANT_BOOL)
  XMLDOM_NOTIMPL(put_onreadystatechange, VARIANT)
  XMLDOM_NOTIMPL(put_ondataavailable, VARIANT)
  XMLDOM_NOTIMPL(put_ontransformnode, VARIANT)

 private:
  // The document object resolves its node from the current tree on every call, so after a load it
  // sees the new document; node objects keep their fixed pointer.
  xmlNodePtr Node() const { return m_isDocument ? reinterpret_cast<xmlNodePtr>(m_tree->Doc()) : m_node; }

  // Attributes and the document node never have siblings.
  bool HasSiblings() const {
    xmlNodePtr node = Node();
    return node->type != XML_ATTRIBUTE_NODE && node->type != XML_DOCUMENT_NODE;
  }

  // A null query is E_INVALIDARG. A query that cannot be translated, or a failed selection, is
  // E_FAIL.
  HRESULT Select(BSTR queryString, std::vector<xmlNodePtr>& nodes) {
    if (!queryString) return E_INVALIDARG;
    auto expression = TranslatePattern(Utf8Of(queryString));
    if (!expression) return E_FAIL;
    return m_tree->Select(Node(), *expression, nodes) ? S_OK : E_FAIL;
  }

  XmlTreeRef m_tree;
  xmlNodePtr m_node;
  bool m_isDocument;
  // A new document reports VARIANT_TRUE until put_async changes it.
  VARIANT_BOOL m_async = VARIANT_TRUE;
};

// Every call makes a new wrapper object, even for a node already handed out, and the caller
// receives its initial reference.
HRESULT HandOutNode(const XmlTreeRef& tree, xmlNodePtr node, IXMLDOMNode** out) {
  *out = nullptr;
  if (!node) return S_FALSE;
  *out = new XmlDomNode(tree, node);
  return S_OK;
}

}  // namespace

// Aggregation is refused with CLASS_E_NOAGGREGATION.
HRESULT CreateXmlDocument(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* document = new XmlDomNode();
  // QueryInterface adds the caller's reference. Release then drops the creator's one, so if
  // QueryInterface fails the document is deleted and *ppv stays null.
  HRESULT hr = document->QueryInterface(riid, ppv);
  document->Release();
  return hr;
}

}  // namespace platform::com
