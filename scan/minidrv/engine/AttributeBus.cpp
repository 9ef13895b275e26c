// The engine's attribute bus: an unbalanced search tree of ids with owners and listener lists.
#include "AttributeBus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "CAttributeClient.h"

namespace {

// Saves each entry's next pointer before deleting it, because the entry's fields cannot be read
// after the delete.
void FreeListeners(AttributeListener* entry) {
  while (entry) {
    AttributeListener* next = entry->next;
    delete entry;
    entry = next;
  }
}

void FreeSubtree(AttributeNode* node) {
  // Iterative so that long right-leaning chains (ids registered in ascending order) cannot
  // exhaust the stack.
  std::vector<AttributeNode*> pending;
  if (node) pending.push_back(node);
  while (!pending.empty()) {
    AttributeNode* n = pending.back();
    pending.pop_back();
    // The children are read and pushed before the node is deleted. The stack grows with the tree's
    // width, not its depth, so a chain of n right children never holds more than one pending node.
    if (n->right) pending.push_back(n->right);
    if (n->left) pending.push_back(n->left);
    FreeListeners(n->listeners);
    delete n;
  }
}

// Walks a pointer to the link (the root or a child field) so that a new node is stored exactly
// where the search ended. There is no rebalancing: inserting 5 then 3 puts 3 on 5's left, and
// ascending ids form a right chain. Returns nullptr on allocation failure, leaving the tree
// unchanged.
AttributeNode* FindOrInsertAttributeNode(AttributeBus* bus, int32_t id) {
  AttributeNode** link = &bus->root;
  while (*link) {
    AttributeNode* n = *link;
    if (n->id == id) return n;
    link = n->id < id ? &n->right : &n->left;
  }
  // The fields are id, left, right, owner and listeners, so a new node starts with no owner and no
  // listeners.
  AttributeNode* node = new (std::nothrow) AttributeNode{id, nullptr, nullptr, nullptr, nullptr};
  if (node) *link = node;
  return node;
}

// Pushes the entry at the head of the list, which is why notification runs newest first.
// Duplicates are not checked: a client subscribed twice holds two entries and is called twice per
// notification.
bool AddListener(AttributeNode* node, CAttributeClient* client) {
  AttributeListener* entry = new (std::nothrow) AttributeListener{client, nullptr, node->listeners};
  if (!entry) return false;
  if (node->listeners) node->listeners->prev = entry;
  node->listeners = entry;
  return true;
}

// Removes every entry of the client, not only the first. next is saved before the delete so that
// the walk can continue.
void RemoveListener(AttributeNode* node, CAttributeClient* client) {
  AttributeListener* entry = node->listeners;
  while (entry) {
    AttributeListener* next = entry->next;
    if (entry->client == client) {
      // An entry without a predecessor is the head, so the node's head pointer moves on.
      if (entry->prev) entry->prev->next = entry->next;
      else node->listeners = entry->next;
      if (entry->next) entry->next->prev = entry->prev;
      delete entry;
    }
    entry = next;
  }
}

bool IsListening(const AttributeNode* node, const CAttributeClient* client) {
  for (const AttributeListener* e = node->listeners; e; e = e->next)
    if (e->client == client) return true;
  return false;
}

// Calls every listener, newest first. Handlers may subscribe, unsubscribe or destroy clients of
// the same node: the walk uses a copy of the list and skips a client that is no longer listed.
void NotifyListeners(AttributeNode* node, int32_t id) {
  CAttributeClient* local[16];
  std::vector<CAttributeClient*> spill;
  CAttributeClient** clients = local;
  size_t count = 0;
  for (AttributeListener* e = node->listeners; e; e = e->next) ++count;
  if (count == 0) return;
  if (count > 16) {
    spill.resize(count);
    clients = spill.data();
  }
  size_t i = 0;
  for (AttributeListener* e = node->listeners; e; e = e->next) clients[i++] = e->client;
  // A client that subscribes during the walk is not in the copy, so it is first called on the next
  // notification.
  for (i = 0; i < count; ++i)
    if (IsListening(node, clients[i])) clients[i]->OnAttributeChanged(id);
}

}  // namespace

// Frees only nodes and listener entries. The clients themselves are left alone.
AttributeBus::~AttributeBus() { FreeSubtree(root); }

int32_t RealToFixed(double x) {
  double v = x * 65536.0 + 0.5;
  // A NaN stays NaN after scaling and fails both range tests, so it is caught first.
  if (std::isnan(v)) return 0;
  // The clamping comes before the cast because converting an out-of-range double to int32_t is
  // undefined. Example: 1.5 gives 98304.5, which becomes 98304.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Only the low 32 bits count, read as signed: 0xFFFF0000 gives -65536, which is -1.0, and 98304
// gives 1.5.
double FixedToReal(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)) / 65536.0; }
float FixedToFloat(int64_t v) { return static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(v))) / 65536.0f; }

AttributeNode* FindAttributeNode(const AttributeBus* bus, int32_t id) {
  if (!bus) return nullptr;
  AttributeNode* n = bus->root;
  while (n && n->id != id) n = n->id < id ? n->right : n->left;
  return n;
}

// When the id already exists (named earlier by a subscriber or a former owner), the new owner
// replaces any previous one and the listeners are told. A first registration creates the node
// silently, since no one can be listening yet.
void RegisterAttribute(CAttributeClient* client, int32_t id) {
  AttributeBus* bus = client->Bus();
  if (!bus) return;
  if (AttributeNode* node = FindAttributeNode(bus, id)) {
    node->owner = client;
    NotifyListeners(node, id);
    return;
  }
  if (AttributeNode* node = FindOrInsertAttributeNode(bus, id)) node->owner = client;
}

// Clears the owner whichever client holds it, and keeps the node and its listeners. Returns
// nullptr for an id that was never named or for a client without a bus.
AttributeNode* UnregisterAttribute(CAttributeClient* client, int32_t id) {
  AttributeNode* node = FindAttributeNode(client->Bus(), id);
  if (node) node->owner = nullptr;
  return node;
}

// Creates the node when needed, so a subscription may come before the registration, and the later
// RegisterAttribute then notifies.
void Subscribe(CAttributeClient* client, int32_t id) {
  if (!client->Bus()) return;
  if (AttributeNode* node = FindOrInsertAttributeNode(client->Bus(), id)) AddListener(node, client);
}

void SubscribeAndFire(CAttributeClient* client, int32_t id) {
  if (!client->Bus()) return;
  AttributeNode* node = FindOrInsertAttributeNode(client->Bus(), id);
  if (!node || !AddListener(node, client)) return;
  // Fires at once only for an existing owner other than the subscriber.
  if (node->owner && node->owner != client) client->OnAttributeChanged(id);
}

void Unsubscribe(CAttributeClient* client, int32_t id) {
  if (AttributeNode* node = FindAttributeNode(client->Bus(), id)) RemoveListener(node, client);
}

// The owner stores the value and then the listeners are called. The owner itself is not called
// here, unless it is also subscribed.
bool SetAttributeLong(CAttributeClient* client, int32_t id, int64_t value) {
  AttributeNode* node = FindAttributeNode(client->Bus(), id);
  if (!node) return false;
  if (!node->owner) return true;
  node->owner->SetAttribute(id, value);
  NotifyListeners(node, id);
  return true;
}

// Example: 0.25 is stored as 16384.
void SetAttributeReal(CAttributeClient* client, int32_t id, double x) {
  SetAttributeLong(client, id, static_cast<int64_t>(RealToFixed(x)));
}

void NotifyAttribute(CAttributeClient* client, int32_t id) {
  AttributeNode* node = FindAttributeNode(client->Bus(), id);
  if (!node) return;
  // Unlike SetAttributeLong, the owner is called before the listeners.
  if (node->owner) node->owner->OnAttributeChanged(id);
  NotifyListeners(node, id);
}

int64_t GetAttributeLong(CAttributeClient* client, int32_t id, int64_t* out) {
  AttributeNode* node = FindAttributeNode(client->Bus(), id);
  // A return of 0 cannot be told apart from a missing id or owner.
  if (!node || !node->owner) return 0;
  int64_t value = node->owner->GetAttribute(id);
  if (out) *out = value;
  return value;
}

double GetAttributeReal(CAttributeClient* client, int32_t id) { return FixedToReal(GetAttributeLong(client, id)); }

ScanRect* GetAttributeRect(CAttributeClient* client, int32_t id, ScanRect* out) {
  // The owner's answer is taken as the address of a 16-byte rectangle.
  int64_t address = GetAttributeLong(client, id);
  if (address && out) std::memcpy(out, reinterpret_cast<const void*>(address), sizeof(ScanRect));
  return out;
}

void* GetAttributeRecord(CAttributeClient* client, int32_t id, void* out, size_t size) {
  int64_t address = GetAttributeLong(client, id);
  // Copies min(size, 144) bytes, so an oversized size never reads more than 144.
  if (address && out) std::memcpy(out, reinterpret_cast<const void*>(address), std::min(size, kAttributeRecordBytes));
  return out;
}

namespace {

// Runs in destructors, so it allocates nothing: the right spine in a loop, left subtrees by
// recursion (ids are mostly named in rising order, which grows the tree to the right).
void RemoveClientFromSubtree(AttributeNode* n, CAttributeClient* client) {
  // Each node on the right spine loses the client as owner and listener before its left subtree is
  // visited.
  for (; n; n = n->right) {
    if (n->owner == client) n->owner = nullptr;
    RemoveListener(n, client);
    RemoveClientFromSubtree(n->left, client);
  }
}

}  // namespace

// An empty tree does nothing.
void RemoveClientFromTree(AttributeBus* bus, CAttributeClient* client) { RemoveClientFromSubtree(bus->root, client); }
