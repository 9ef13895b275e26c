// The platform's XML DOM: the DOMDocument class and the node, node-list and attribute-map interfaces.
#pragma once

#include "platform/Com.h"

// The four IIDs let a caller ask QueryInterface for each DOM interface by identity, and
// CLSID_DOMDocument names the class to create; a caller's pointer is only valid for the interface
// whose IID it asked for, so these values must match the ones the implementation answers to.
DEFINE_GUID(IID_IXMLDOMNode, 0x2933BF80, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMDocument, 0x2933BF81, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMNodeList, 0x2933BF82, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_IXMLDOMNamedNodeMap, 0x2933BF83, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(CLSID_DOMDocument, 0x2933BF90, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);

// Kinds of node (get_nodeType).
typedef enum tagDOMNodeType {
  // Each kind has an explicit number because get_nodeType hands these values out and callers
  // compare against them; renumbering or reordering would change what existing comparisons mean.
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
} DOMNodeType;

// Interfaces the DOM names in its slots but does not provide: their methods answer E_NOTIMPL.
struct IXMLDOMDocument;
// Forward declarations are enough for these names because every use below is a pointer or
// pointer-to-pointer parameter, so no member or size of them is needed here.
struct IXMLDOMDocumentType;
struct IXMLDOMImplementation;
struct IXMLDOMElement;
struct IXMLDOMDocumentFragment;
struct IXMLDOMText;
struct IXMLDOMComment;
struct IXMLDOMCDATASection;
struct IXMLDOMProcessingInstruction;
struct IXMLDOMAttribute;
struct IXMLDOMEntityReference;
struct IXMLDOMParseError;
// Declared ahead of their definitions below because IXMLDOMNode's get_childNodes and
// get_attributes return them before their bodies appear.
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;

// Callers reach each method through its slot position after IDispatch's, so the order of these
// declarations is part of the layout: inserting, removing or moving one shifts every later slot
// and breaks callers built against the old order.
struct IXMLDOMNode : IDispatch {
  STDMETHOD(get_nodeName)(BSTR* name) PURE;
  STDMETHOD(get_nodeValue)(VARIANT* value) PURE;
  STDMETHOD(put_nodeValue)(VARIANT value) PURE;
  STDMETHOD(get_nodeType)(DOMNodeType* type) PURE;
  STDMETHOD(get_parentNode)(IXMLDOMNode** parent) PURE;
  STDMETHOD(get_childNodes)(IXMLDOMNodeList** childList) PURE;
  STDMETHOD(get_firstChild)(IXMLDOMNode** firstChild) PURE;
  STDMETHOD(get_lastChild)(IXMLDOMNode** lastChild) PURE;
  STDMETHOD(get_previousSibling)(IXMLDOMNode** previousSibling) PURE;
  STDMETHOD(get_nextSibling)(IXMLDOMNode** nextSibling) PURE;
  STDMETHOD(get_attributes)(IXMLDOMNamedNodeMap** attributeMap) PURE;
  // The reference child comes as a VARIANT rather than a node pointer, unlike replaceChild and
  // removeChild, so the implementation has to unpack it before it can place newChild.
  STDMETHOD(insertBefore)(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** outNewChild) PURE;
  STDMETHOD(replaceChild)(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** outOldChild) PURE;
  STDMETHOD(removeChild)(IXMLDOMNode* childNode, IXMLDOMNode** oldChild) PURE;
  STDMETHOD(appendChild)(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) PURE;
  STDMETHOD(hasChildNodes)(VARIANT_BOOL* hasChild) PURE;
  STDMETHOD(get_ownerDocument)(IXMLDOMDocument** document) PURE;
  // deep is a VARIANT_BOOL, whose true value is VARIANT_TRUE, not the C++ true, so callers should
  // pass the platform constants.
  STDMETHOD(cloneNode)(VARIANT_BOOL deep, IXMLDOMNode** cloneRoot) PURE;
  STDMETHOD(get_nodeTypeString)(BSTR* nodeType) PURE;
  STDMETHOD(get_text)(BSTR* text) PURE;
  STDMETHOD(put_text)(BSTR text) PURE;
  STDMETHOD(get_specified)(VARIANT_BOOL* isSpecified) PURE;
  STDMETHOD(get_definition)(IXMLDOMNode** definitionNode) PURE;
  STDMETHOD(get_nodeTypedValue)(VARIANT* typedValue) PURE;
  STDMETHOD(put_nodeTypedValue)(VARIANT typedValue) PURE;
  STDMETHOD(get_dataType)(VARIANT* dataTypeName) PURE;
  STDMETHOD(put_dataType)(BSTR dataTypeName) PURE;
  STDMETHOD(get_xml)(BSTR* xmlString) PURE;
  STDMETHOD(transformNode)(IXMLDOMNode* stylesheet, BSTR* xmlString) PURE;
  STDMETHOD(selectNodes)(BSTR queryString, IXMLDOMNodeList** resultList) PURE;
  STDMETHOD(selectSingleNode)(BSTR queryString, IXMLDOMNode** resultNode) PURE;
  STDMETHOD(get_parsed)(VARIANT_BOOL* isParsed) PURE;
  STDMETHOD(get_namespaceURI)(BSTR* namespaceURI) PURE;
  STDMETHOD(get_prefix)(BSTR* prefixString) PURE;
  STDMETHOD(get_baseName)(BSTR* nameString) PURE;
  STDMETHOD(transformNodeToObject)(IXMLDOMNode* stylesheet, VARIANT outputObject) PURE;
};

// The list gives two ways to reach its items: by index through get_item within get_length, or one
// after another through nextNode, with reset before it.
struct IXMLDOMNodeList : IDispatch {
  STDMETHOD(get_item)(LONG index, IXMLDOMNode** listItem) PURE;
  STDMETHOD(get_length)(LONG* listLength) PURE;
  STDMETHOD(nextNode)(IXMLDOMNode** nextItem) PURE;
  STDMETHOD(reset)() PURE;
  STDMETHOD(get__newEnum)(IUnknown** enumerator) PURE;
};

// This map ends with the same five methods as IXMLDOMNodeList, but they sit after five name-based
// methods, so they occupy other slots; a map pointer must not be used as a node-list pointer.
struct IXMLDOMNamedNodeMap : IDispatch {
  STDMETHOD(getNamedItem)(BSTR name, IXMLDOMNode** namedItem) PURE;
  STDMETHOD(setNamedItem)(IXMLDOMNode* newItem, IXMLDOMNode** nameItem) PURE;
  STDMETHOD(removeNamedItem)(BSTR name, IXMLDOMNode** namedItem) PURE;
  STDMETHOD(get_item)(LONG index, IXMLDOMNode** listItem) PURE;
  STDMETHOD(get_length)(LONG* listLength) PURE;
  STDMETHOD(getQualifiedItem)(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** qualifiedItem) PURE;
  STDMETHOD(removeQualifiedItem)(BSTR baseName, BSTR namespaceURI, IXMLDOMNode** qualifiedItem) PURE;
  STDMETHOD(nextNode)(IXMLDOMNode** nextItem) PURE;
  STDMETHOD(reset)() PURE;
  STDMETHOD(get__newEnum)(IUnknown** enumerator) PURE;
};

// Derives from IXMLDOMNode, so its slots come after all of IXMLDOMNode's and a document pointer
// can be passed wherever a node is expected; the same slot-order rule holds for the methods added
// here.
struct IXMLDOMDocument : IXMLDOMNode {
  STDMETHOD(get_doctype)(IXMLDOMDocumentType** documentType) PURE;
  STDMETHOD(get_implementation)(IXMLDOMImplementation** impl) PURE;
  STDMETHOD(get_documentElement)(IXMLDOMElement** domElement) PURE;
  STDMETHOD(putref_documentElement)(IXMLDOMElement* domElement) PURE;
  STDMETHOD(createElement)(BSTR tagName, IXMLDOMElement** element) PURE;
  STDMETHOD(createDocumentFragment)(IXMLDOMDocumentFragment** docFrag) PURE;
  STDMETHOD(createTextNode)(BSTR data, IXMLDOMText** text) PURE;
  STDMETHOD(createComment)(BSTR data, IXMLDOMComment** comment) PURE;
  STDMETHOD(createCDATASection)(BSTR data, IXMLDOMCDATASection** cdata) PURE;
  STDMETHOD(createProcessingInstruction)(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) PURE;
  STDMETHOD(createAttribute)(BSTR name, IXMLDOMAttribute** attribute) PURE;
  STDMETHOD(createEntityReference)(BSTR name, IXMLDOMEntityReference** entityRef) PURE;
  STDMETHOD(getElementsByTagName)(BSTR tagName, IXMLDOMNodeList** resultList) PURE;
  STDMETHOD(createNode)(VARIANT Type, BSTR name, BSTR namespaceURI, IXMLDOMNode** node) PURE;
  STDMETHOD(nodeFromID)(BSTR idString, IXMLDOMNode** node) PURE;
  // load and loadXML report the outcome in two places, the HRESULT and the VARIANT_BOOL flag, so
  // callers need to check both to know that parsing succeeded.
  STDMETHOD(load)(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) PURE;
  STDMETHOD(get_readyState)(LONG* value) PURE;
  STDMETHOD(get_parseError)(IXMLDOMParseError** errorObj) PURE;
  STDMETHOD(get_url)(BSTR* urlString) PURE;
  STDMETHOD(get_async)(VARIANT_BOOL* isAsync) PURE;
  STDMETHOD(put_async)(VARIANT_BOOL isAsync) PURE;
  STDMETHOD(abort)() PURE;
  STDMETHOD(loadXML)(BSTR bstrXML, VARIANT_BOOL* isSuccessful) PURE;
  STDMETHOD(save)(VARIANT destination) PURE;
  STDMETHOD(get_validateOnParse)(VARIANT_BOOL* isValidating) PURE;
  STDMETHOD(put_validateOnParse)(VARIANT_BOOL isValidating) PURE;
  STDMETHOD(get_resolveExternals)(VARIANT_BOOL* isResolving) PURE;
  STDMETHOD(put_resolveExternals)(VARIANT_BOOL isResolving) PURE;
  STDMETHOD(get_preserveWhiteSpace)(VARIANT_BOOL* isPreserving) PURE;
  STDMETHOD(put_preserveWhiteSpace)(VARIANT_BOOL isPreserving) PURE;
  // The three event sinks can only be set, with no matching getters, and are passed as VARIANTs
  // rather than as typed interface pointers.
  STDMETHOD(put_onreadystatechange)(VARIANT readystatechangeSink) PURE;
  STDMETHOD(put_ondataavailable)(VARIANT ondataavailableSink) PURE;
  STDMETHOD(put_ontransformnode)(VARIANT ontransformnodeSink) PURE;
};
