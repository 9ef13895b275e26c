// CHookListXml: reading the hook-list file's events into the lists of the extension hooks.
#include "CHookListXml.h"

#include <new>

CHookListXml::CHookListXml(LPCWSTR path) {
  if (path) Load(path);
}

CHookListXml::~CHookListXml() {
  if (m_current) m_current->Release();
  if (m_events) m_events->Release();
  Release();
}

BOOL CHookListXml::Load(LPCWSTR path) {
  if (m_events) m_events->Release();
  m_events = nullptr;
  // Only the document object is used: the file has none of the helper XML's sections.
  CHelperXmlDocument::Load(path);
  if (m_document) SelectList(m_document, u"//events/event", &m_events);
  return m_events != nullptr;
}

BOOL CHookListXml::ParseEvent(HookList* lists) {
  WCHAR text[256];
  if (!m_current || !ReadNodeName(m_current, text, 256) || lstrcmpW(text, u"event") != 0) return FALSE;
  XmlRef<IXMLDOMNodeList> children;
  LONG count = 0;
  if (m_current->get_childNodes(&children) != S_OK || !children || children->get_length(&count) != S_OK ||
      count < 1) {
    return FALSE;
  }
  XmlRef<IXMLDOMNode> nameNode;
  if (children->get_item(0, &nameNode) != S_OK || !ReadNodeText(nameNode.Get(), text, 256)) return FALSE;
  int index = -1;
  for (int i = 0; i < kHookCount; ++i) {
    if (lstrcmpW(text, kHookNames[i]) == 0) index = i;
  }
  if (index < 0) return FALSE;
  for (LONG c = 1; c < count; ++c) {
    XmlRef<IXMLDOMNode> child, level1, level2;
    // The DLL's name lies two levels below its child; a child without that depth ends the event.
    if (children->get_item(c, &child) != S_OK || !child || child->get_firstChild(&level1) != S_OK || !level1 ||
        level1->get_firstChild(&level2) != S_OK || !level2 || !ReadNodeText(level2.Get(), text, 256)) {
      break;
    }
    lists[index].Append(text);
  }
  return TRUE;
}

HookList* CHookListXml::BuildHookLists() {
  if (!m_events) return nullptr;
  auto* lists = new (std::nothrow) HookList[kHookCount];
  if (!lists) return nullptr;
  LONG count = 0;
  if (m_events->get_length(&count) != S_OK) count = 0;
  for (LONG i = 0; i < count; ++i) {
    if (m_current) m_current->Release();
    m_current = nullptr;
    if (m_events->get_item(i, &m_current) != S_OK || !m_current) continue;
    ParseEvent(lists);
  }
  return lists;
}
