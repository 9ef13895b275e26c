// CHookListXml: the reader of the hook-list file, which names the DLLs of each extension hook.
#pragma once

#include "../features/CHelperXmlDocument.h"
#include "HookList.h"

class CHookListXml : public CHelperXmlDocument {
 public:
  // Loads `path` at once when one is given.
  explicit CHookListXml(LPCWSTR path = nullptr);
  ~CHookListXml();
  CHookListXml(const CHookListXml&) = delete;
  CHookListXml& operator=(const CHookListXml&) = delete;

  // Loads the file and selects every "event" element below an "events" element; TRUE when that
  // selection exists (also when it is empty, as for a file that does not parse).
  BOOL Load(LPCWSTR path);
  // Appends the DLLs of the current event element to its hook's list in `lists`; FALSE when the
  // element is no event or names no hook (exactly, with case).
  BOOL ParseEvent(HookList* lists);
  // A new array of kHookCount lists (delete[]) filled from every event in document order; null
  // when there is no event selection.
  HookList* BuildHookLists();

 private:
  IXMLDOMNodeList* m_events = nullptr;
  IXMLDOMNode* m_current = nullptr;
};
