// SrvChain: the list of the process's live services objects, each with the windows bound to it,
// guarded by the named mutex "SrvChain" for every access.
#pragma once

#include "platform/Platform.h"

class CServicesBase;
class CSharedMutex;

struct SrvChainNode {
  SrvChainNode* next;
  HWND pageWindow;
  HWND dialogWindow;
  CServicesBase* object;
};

namespace SrvChain {

// Takes the chain's lock: TRUE when the mutex's Lock answered 0.
BOOL Enter(CSharedMutex* mutex);
// Releases it: TRUE when Unlock answered 0.
BOOL Leave(CSharedMutex* mutex);
// Adds a node for `object` at the head: the new count, or 0 (lock or allocation failed).
LONG Add(CServicesBase* object);
// The node of `object` (the caller holds the lock), or null.
SrvChainNode* FindByObject(CServicesBase* object);
// The node bound to the page window / maintenance dialog window (takes the lock itself), or null
// (last error 8 when the lock could not be taken).
SrvChainNode* FindByPage(HWND page);
SrvChainNode* FindByDialog(HWND dialog);
// Removes the node of `object`: the new count, or -1 (no node, no lock).
LONG Remove(CServicesBase* object);
// Whether `object` has a node (takes the lock itself).
BOOL Contains(CServicesBase* object);
// The number of nodes.
LONG Count();
// The head node (tests).
SrvChainNode* Head();

// Binds `page` to the node of `object` under the lock: FALSE (last error 87) without a node, without
// an object or when the node already has a page window.
BOOL BindPage(CServicesBase* object, HWND page);
// Clears / binds the maintenance dialog window of the node of `object` under the lock: FALSE without
// a node, or (for Bind) when the node already has a dialog window.
BOOL ClearDialog(CServicesBase* object);
BOOL BindDialog(CServicesBase* object, HWND dialog);

}  // namespace SrvChain
