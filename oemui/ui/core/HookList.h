// HookList: the DLL file names listed for one extension hook, in the hook-list file's order.
#pragma once

#include "platform/Platform.h"

// One listed DLL: its file name (at most 255 characters and the terminator in a 258-character
// buffer) and the next node. Nodes and names come from the local heap.
struct HookListNode {
  WCHAR* name;
  HookListNode* next;
};

struct HookList {
  HookListNode* first;
  HookListNode* cursor;
  DWORD reserved[2];

  HookList();
  // Appends a copy of `name` (cut to 255 characters) as the last node; an empty list gets it as its
  // first node and cursor. FALSE when memory runs out.
  BOOL Append(const WCHAR* name);
  // The name at the cursor, which moves on; null at the end of the list.
  const WCHAR* Next();
  void Rewind() { cursor = first; }
  // Frees every node and name.
  void Clear();
};

// The number of extension hooks and their names, by hook index.
constexpr int kHookCount = 20;
extern const WCHAR* const kHookNames[kHookCount];
