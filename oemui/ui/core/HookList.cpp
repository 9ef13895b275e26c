// HookList: appending, walking and freeing the DLL names of one extension hook.
#include "HookList.h"

const WCHAR* const kHookNames[kHookCount] = {
    u"PrinterEventInitPre", u"PrinterEventInitPost", u"PrinterEventDelete",  u"PrinterEventConnect",
    u"PrinterEventRefresh", u"DocEventStartDocPre",  u"DocEventCreateDCPre",  u"DocEventCreateDCPost",
    u"DocEventStartDocPost", u"DocEventStartPage",   u"DocEventEndPage",      u"DocEventResetDCPre",
    u"DocEventResetDCPost", u"DocPropSheetInit",     u"DocPropSheetDestroy",  u"DevPropSheetInit",
    u"DevPropSheetDestroy", u"DriverEventInit",      u"DriverEventDelete",    u"CommonUIProp"};

HookList::HookList() : first(nullptr), cursor(nullptr), reserved{0, 0} {}

BOOL HookList::Append(const WCHAR* name) {
  if (!name) return FALSE;
  // LPTR zero-fills the node, so its next starts null and the new node ends the list without being
  // set.
  auto* node = static_cast<HookListNode*>(LocalAlloc(LPTR, sizeof(HookListNode)));
  if (!node) return FALSE;
  node->name = static_cast<WCHAR*>(LocalAlloc(LPTR, 258 * sizeof(WCHAR)));
  if (!node->name) {
    LocalFree(node);
    return FALSE;
  }
  // The count of 256 includes the terminator, so at most 255 characters are copied into the
  // 258-character buffer.
  lstrcpynW(node->name, name, 256);
  // Only the first append sets the cursor; later appends leave it where it is, so a cursor at the
  // end stays null until Rewind.
  if (!first) {
    first = node;
    cursor = node;
    return TRUE;
  }
  HookListNode* last = first;
  while (last->next) last = last->next;
  last->next = node;
  return TRUE;
}

const WCHAR* HookList::Next() {
  if (!cursor) return nullptr;
  const WCHAR* name = cursor->name;
  cursor = cursor->next;
  return name;
}

void HookList::Clear() {
  for (HookListNode* node = first; node;) {
    HookListNode* next = node->next;
    LocalFree(node->name);
    LocalFree(node);
    node = next;
  }
  // With both pointers reset, Next returns null and later Appends start a fresh list.
  first = nullptr;
  cursor = nullptr;
}
