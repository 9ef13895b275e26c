// Fuzzing entry for the PML set-request encoder: encode, then read back as the simulated printer does.
#include "PmlFuzzEntry.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PclJobReader.h"
#include "PmlSetRequest.h"

namespace {

struct FuzzBytes {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  uint32_t Take(size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint32_t(pos < size ? data[pos++] : 0) << (8 * i);
    return v;
  }
};

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Dotted(const PmlObjectRecord* record) {
  std::string text;
  for (int i = 0; i < record->length; ++i) text += (i ? "." : "") + std::to_string(record->id[i]);
  return text;
}

struct Expected {
  const PmlObjectRecord* object;
  int type;
  int64_t value;
};

// The frames a known code writes, in order; false for a code that writes none.
bool ExpectedFrames(int code, int count, const LONG* values, std::vector<Expected>* out) {
  static const int kSet2[] = {1, 4, 7}, kSet3[] = {2, 5, 8}, kSet1[] = {0, 3, 6, 9};
  auto align = [&](int first, int n, const int* objects, int listSize) {
    for (int i = 0; i < n && i < listSize; ++i) out->push_back({PmlObject(objects[i]), 2, values[first + i]});
  };
  switch (code) {
    case PML_CODE_CLEAN: out->push_back({PmlCommandObject(), 1, 100}); return true;
    case PML_CODE_PRIME: out->push_back({PmlCommandObject(), 1, 200}); return true;
    case PML_CODE_ALIGN_SET_2: align(1, count > 0 ? count - 1 : 0, kSet2, 3); return true;
    case PML_CODE_ALIGN_SET_3: align(1, count > 0 ? count - 1 : 0, kSet3, 3); return true;
    case PML_CODE_ALIGN_SET_1:
    case PML_CODE_ALIGN_SET_1B: align(0, count, kSet1, 4); return true;
    default: return false;
  }
}

}  // namespace

int PmlFuzzOne(const uint8_t* data, size_t size) {
  FuzzBytes in{data, size};
  int code = static_cast<int16_t>(in.Take(2));
  // Any count: the encoder reads no more than the four values of a group whatever it is.
  int count = static_cast<int>(in.Take(4));
  LONG values[4];
  for (LONG& v : values) v = static_cast<LONG>(in.Take(4));
  size_t room = in.Take(1);
  bool noValues = (in.Take(1) & 1) != 0;

  // The buffer is exactly `room` bytes on the heap, so a write past it is caught.
  std::unique_ptr<BYTE[]> buffer(new BYTE[room ? room : 1]);
  BYTE* start = buffer.get();
  BYTE* position = start;
  BOOL ok = EncodeServiceCode(code, noValues ? nullptr : values, count, &position, start + room);
  Check(position >= start && position <= start + room);

  std::vector<Expected> expected;
  bool known = ExpectedFrames(code, count, values, &expected);
  bool argumentsUsable =
      room > 0 && (!noValues || ((count & 0xFFFF) == 0 && (code == PML_CODE_CLEAN || code == PML_CODE_PRIME)));
  if (!known || !argumentsUsable) {
    Check(!ok && position == start);
    return 0;
  }

  std::vector<qxsim::PclItem> items =
      qxsim::ReadPclJob(std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(position - start)));
  Check(items.size() <= expected.size());
  size_t total = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const qxsim::PclItem& item = items[i];
    Check(item.kind == qxsim::PclItemKind::PmlSet);
    Check(item.object == Dotted(expected[i].object));
    Check(item.type == expected[i].type);
    int64_t want = expected[i].type == 1 ? int64_t(uint32_t(expected[i].value)) : expected[i].value;
    Check(item.value == want);
    total += item.bytes.size();
  }
  Check(total == static_cast<size_t>(position - start));
  // Every frame fits when the room exceeds all of them; otherwise the first that does not fit
  // ends the encoding with FALSE.
  if (ok) {
    Check(items.size() == expected.size() && total < room);
  } else {
    Check(items.size() < expected.size());
  }
  return 0;
}
