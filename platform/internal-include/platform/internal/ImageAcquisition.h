// The image-acquisition service's item tree and property store, shared with its host
// (platform/imageacq/DeviceHost.cpp) and the test hooks.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ImageAcquisition.h"

namespace platform::imageacq {

// One property of an item: its name, its value, the value before the write under way (the old value
// the wiasRead* functions report) and its attributes as the minidriver set them.
struct Property {
  PROPID id = 0;
  std::u16string name;
  PROPVARIANT value{};
  PROPVARIANT old{};
  bool hasOld = false;
  bool hasAttributes = false;
  ULONG access = 0;
  VARTYPE vt = VT_EMPTY;
  LONG min = 0, nominal = 0, max = 0, step = 0, validBits = 0;
  std::vector<LONG> list;
  GUID guidNominal{};
  std::vector<GUID> guidList;
};

// A property's description for the host and for dumps.
struct PropertyView {
  PROPID id = 0;
  std::u16string name;
  VARTYPE vt = VT_EMPTY;
  LONG longValue = 0;
  std::u16string text;           // VT_BSTR
  GUID guid{};                   // VT_CLSID
  std::vector<BYTE> bytes;       // VT_VECTOR | VT_UI1
  bool hasAttributes = false;
  ULONG access = 0;
  LONG min = 0, nominal = 0, max = 0, step = 0, validBits = 0;
  std::vector<LONG> list;
  std::vector<GUID> guidList;
};

// The service's driver item: an IWiaDrvItem whose address is also its item context.
class DrvItem;

// The live item of a context, or null for anything that is not one (checked against the set of
// live items, so a stale or made-up context is refused, not followed).
DrvItem* ItemFromContext(BYTE* context);
BYTE* ContextOf(IWiaDrvItem* item);

// Properties of an item in the order they were named.
std::vector<PropertyView> ListProperties(BYTE* context);
std::optional<PropertyView> FindProperty(BYTE* context, PROPID id);
// Application-side writes: marks the current values as old, then stores the new ones. E_INVALIDARG
// when an id is unknown, E_ACCESSDENIED when a property is not writable; nothing is written then.
HRESULT ApplicationWrite(BYTE* context, ULONG count, const PROPID* ids, const PROPVARIANT* values);
// Ends the write under way: keeps the new values (commit) or puts the old ones back.
void EndApplicationWrite(BYTE* context, ULONG count, const PROPID* ids, bool commit);

}  // namespace platform::imageacq
