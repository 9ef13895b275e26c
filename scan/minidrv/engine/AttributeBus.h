// The engine's attribute bus: a tree of ids, each with one owner and a list of listeners.
#pragma once

#include <cstddef>
#include <cstdint>

class CAttributeClient;

struct AttributeListener {
  CAttributeClient* client;
  AttributeListener* prev;
  AttributeListener* next;
};

struct AttributeNode {
  int32_t id;
  AttributeNode* left;
  AttributeNode* right;
  CAttributeClient* owner;
  AttributeListener* listeners;
};

// The bus cell: every participant holds a pointer to it, so a root inserted through one of them is
// seen by all. Nodes and listener entries are freed with the cell.
struct AttributeBus {
  AttributeNode* root = nullptr;

  AttributeBus() = default;
  ~AttributeBus();
  AttributeBus(const AttributeBus&) = delete;
  AttributeBus& operator=(const AttributeBus&) = delete;
};

// Rectangle in pixels: height = bottom - top, width = right - left.
struct ScanRect {
  int32_t top;
  int32_t left;
  int32_t bottom;
  int32_t right;
};

// 16.16 fixed point. RealToFixed rounds by adding 0.5 and truncating toward zero (-1.0 gives
// -65535); a value outside the signed 32-bit range after scaling saturates, NaN gives 0.
int32_t RealToFixed(double x);
double FixedToReal(int64_t v);
float FixedToFloat(int64_t v);

// Search without insertion; none when the id was never named on the bus.
AttributeNode* FindAttributeNode(const AttributeBus* bus, int32_t id);

// Bus operations. The client's bus pointer selects the bus; nothing happens without one.
void RegisterAttribute(CAttributeClient* client, int32_t id);
AttributeNode* UnregisterAttribute(CAttributeClient* client, int32_t id);
void Subscribe(CAttributeClient* client, int32_t id);
void SubscribeAndFire(CAttributeClient* client, int32_t id);
void Unsubscribe(CAttributeClient* client, int32_t id);
// False when the id was never named, else true (also when it has no owner and nobody is called).
bool SetAttributeLong(CAttributeClient* client, int32_t id, int64_t value);
void SetAttributeReal(CAttributeClient* client, int32_t id, double x);
void NotifyAttribute(CAttributeClient* client, int32_t id);
// 0 without owner (out untouched); else the owner's answer, also stored in out when given.
int64_t GetAttributeLong(CAttributeClient* client, int32_t id, int64_t* out = nullptr);
double GetAttributeReal(CAttributeClient* client, int32_t id);
// Copy 16 bytes (the rectangle) from the address the id answers; out is left alone when the
// answer is 0.
ScanRect* GetAttributeRect(CAttributeClient* client, int32_t id, ScanRect* out);

// Largest record read through the bus: the profile's 144-byte NEG6X3 record.
constexpr size_t kAttributeRecordBytes = 144;
// Copies `size` bytes (at most kAttributeRecordBytes) of the record whose address the id answers
// into out; out is left alone when the answer is 0. Returns out.
void* GetAttributeRecord(CAttributeClient* client, int32_t id, void* out, size_t size);
// The same at the size of the caller's record (the 144-byte NEG6X3 record, a 72-byte matrix), so
// that a smaller record is never read or written past its end.
template <class Record>
Record* GetAttributeRecord(CAttributeClient* client, int32_t id, Record* out) {
  static_assert(sizeof(Record) <= kAttributeRecordBytes, "records read through the bus hold at most 144 bytes");
  GetAttributeRecord(client, id, static_cast<void*>(out), sizeof(Record));
  return out;
}

// Clears every ownership of the client and removes all its listener entries.
void RemoveClientFromTree(AttributeBus* bus, CAttributeClient* client);
