/*
 * Collects property entries that each own their value and valid-value memory, then writes them all
 * to an item. Each Add builds an Entry through NewEntry, fills its variant and WIA_PROPERTY_INFO,
 * and hands it to Place, which drops an older entry of the same id. The first failure is latched
 * in m_hr by Fail; once it is set, NewEntry refuses new entries and Commit returns it. Commit
 * copies the entries shallowly into parallel arrays for the service helpers, and Clear frees the
 * entries and resets the latch.
 */
#include "CWiaPropertySet.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/Base.h"

// Frees by the variant's type, so each Add must set vt to match what it allocated; the two list
// flags cover memory in info that vt does not describe.
CWiaPropertySet::Entry::~Entry() {
  if (value.vt == VT_BSTR) SysFreeString(value.bstrVal);
  if (value.vt == VT_CLSID) LocalFree(value.puuid);
  if (value.vt == (VT_VECTOR | VT_UI1)) LocalFree(value.caub.pElems);
  if (ownsList) LocalFree(info.ValidVal.List.pList);
  if (ownsGuidList) LocalFree(info.ValidVal.ListGuid.pList);
}

CWiaPropertySet::~CWiaPropertySet() { Clear(); }

void CWiaPropertySet::Clear() {
  for (Entry* e : m_entries) delete e;
  m_entries.clear();
  m_hr = S_OK;
}

CWiaPropertySet::Entry* CWiaPropertySet::NewEntry(PROPID id, LPCWSTR name, ULONG access, VARTYPE type) {
  // A latched failure stops every later add here, so after one failed add the set keeps only what
  // came before it.
  if (FAILED(m_hr)) return nullptr;
  if (!name) {
    Fail(E_INVALIDARG);
    return nullptr;
  }
  Entry* e = new (std::nothrow) Entry;
  if (!e) {
    Fail(E_OUTOFMEMORY);
    return nullptr;
  }
  e->name = name;
  e->id = id;
  // The type is stored both in the value and in the attribute info, since Commit sends each to a
  // different helper.
  e->value.vt = type;
  e->spec.ulKind = PRSPEC_PROPID;
  e->spec.propid = id;
  e->info.lAccessFlags = access;
  e->info.vt = type;
  return e;
}

namespace {

// Puts `e` at the end, replacing an entry of its id.
template <class Vector, class Entry>
HRESULT Place(Vector& entries, Entry* e) {
  try {
    // Reserving before any change means the push_back below cannot throw after the old entry is
    // already gone; on failure the new entry is deleted and the set is left as it was.
    entries.reserve(entries.size() + 1);
  } catch (const std::bad_alloc&) {
    delete e;
    return E_OUTOFMEMORY;
  }
  // Ids stay unique in the set: with ids [5, 7], adding 5 again gives [7, 5] and frees the old
  // entry.
  auto old = std::find_if(entries.begin(), entries.end(), [&](Entry* x) { return x->id == e->id; });
  if (old != entries.end()) {
    delete *old;
    entries.erase(old);
  }
  entries.push_back(e);
  return S_OK;
}

}  // namespace

// Turns Place's failure into the latched error; Place has already deleted the entry by then.
#define QX_PLACE(e)                              \
  do {                                           \
    HRESULT placed = Place(m_entries, (e));      \
    if (FAILED(placed)) Fail(placed);            \
  } while (0)

void CWiaPropertySet::AddLong(PROPID id, LPCWSTR name, ULONG access, LONG value) {
  Entry* e = NewEntry(id, name, access, VT_I4);
  if (!e) return;
  e->value.lVal = value;
  QX_PLACE(e);
}

void CWiaPropertySet::AddFlag(PROPID id, LPCWSTR name, ULONG access, LONG value, LONG validBits) {
  Entry* e = NewEntry(id, name, access, VT_I4);
  if (!e) return;
  e->value.lVal = value;
  e->info.ValidVal.Flag.Nom = value;
  e->info.ValidVal.Flag.ValidBits = validBits;
  QX_PLACE(e);
}

void CWiaPropertySet::AddRange(PROPID id, LPCWSTR name, ULONG access, LONG value, LONG nominal, LONG min, LONG max,
                               LONG step) {
  // Invalid bounds return without calling Fail, e.g. min 0 and max 0 adds nothing and leaves m_hr
  // unchanged.
  if (!name || !(min < max) || nominal < min || nominal > max || value < min || value > max || step <= 0) return;
  Entry* e = NewEntry(id, name, access, VT_I4);
  if (!e) return;
  e->value.lVal = value;
  e->info.ValidVal.Range.Min = min;
  e->info.ValidVal.Range.Nom = nominal;
  e->info.ValidVal.Range.Max = max;
  e->info.ValidVal.Range.Inc = step;
  QX_PLACE(e);
}

void CWiaPropertySet::AddList(PROPID id, LPCWSTR name, ULONG access, LONG value, LONG nominal,
                              const std::vector<LONG>& list) {
  if (list.empty()) {
    if (SUCCEEDED(m_hr)) Fail(E_INVALIDARG);
    return;
  }
  Entry* e = NewEntry(id, name, access, VT_I4);
  if (!e) return;
  e->value.lVal = value;
  // The list is copied into LocalAlloc memory the entry owns, e.g. three values take 12 bytes;
  // ownsList makes the entry's destructor free it.
  auto* copy = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, list.size() * sizeof(LONG)));
  if (!copy) {
    delete e;
    Fail(E_OUTOFMEMORY);
    return;
  }
  std::memcpy(copy, list.data(), list.size() * sizeof(LONG));
  e->info.ValidVal.List.cNumList = LONG(list.size());
  e->info.ValidVal.List.Nom = nominal;
  e->info.ValidVal.List.pList = copy;
  e->ownsList = true;
  QX_PLACE(e);
}

void CWiaPropertySet::AddString(PROPID id, LPCWSTR name, ULONG access, LPCWSTR value) {
  if (!value) {
    if (SUCCEEDED(m_hr)) Fail(E_INVALIDARG);
    return;
  }
  Entry* e = NewEntry(id, name, access, VT_BSTR);
  if (!e) return;
  e->value.bstrVal = SysAllocString(value);
  if (!e->value.bstrVal) {
    delete e;
    Fail(E_OUTOFMEMORY);
    return;
  }
  QX_PLACE(e);
}

void CWiaPropertySet::AddGuid(PROPID id, LPCWSTR name, ULONG access, REFGUID value) {
  Entry* e = NewEntry(id, name, access, VT_CLSID);
  if (!e) return;
  e->value.puuid = static_cast<GUID*>(LocalAlloc(LMEM_FIXED, sizeof(GUID)));
  if (!e->value.puuid) {
    delete e;
    Fail(E_OUTOFMEMORY);
    return;
  }
  *e->value.puuid = value;
  QX_PLACE(e);
}

void CWiaPropertySet::AddGuidList(PROPID id, LPCWSTR name, ULONG access, REFGUID value, REFGUID nominal,
                                  const std::vector<GUID>& list) {
  if (list.empty()) {
    if (SUCCEEDED(m_hr)) Fail(E_INVALIDARG);
    return;
  }
  Entry* e = NewEntry(id, name, access, VT_CLSID);
  if (!e) return;
  e->value.puuid = static_cast<GUID*>(LocalAlloc(LMEM_FIXED, sizeof(GUID)));
  auto* copy = static_cast<GUID*>(LocalAlloc(LMEM_FIXED, list.size() * sizeof(GUID)));
  // Ownership is marked before the null check, so deleting the entry releases whichever of the two
  // allocations succeeded.
  e->info.ValidVal.ListGuid.pList = copy;  // freed with the entry
  e->ownsGuidList = true;
  if (!e->value.puuid || !copy) {
    delete e;
    Fail(E_OUTOFMEMORY);
    return;
  }
  *e->value.puuid = value;
  std::copy(list.begin(), list.end(), copy);
  e->info.ValidVal.ListGuid.cNumList = LONG(list.size());
  e->info.ValidVal.ListGuid.Nom = nominal;
  QX_PLACE(e);
}

void CWiaPropertySet::AddBinary(PROPID id, LPCWSTR name, ULONG access, ULONG size, const BYTE* bytes) {
  // A zero size or null bytes is latched as E_INVALIDARG, unlike AddRange's silent skip.
  if (!bytes || size == 0) {
    if (SUCCEEDED(m_hr)) Fail(E_INVALIDARG);
    return;
  }
  Entry* e = NewEntry(id, name, access, VT_VECTOR | VT_UI1);
  if (!e) return;
  e->value.caub.pElems = static_cast<UCHAR*>(LocalAlloc(LMEM_FIXED, size));
  if (!e->value.caub.pElems) {
    delete e;
    Fail(E_OUTOFMEMORY);
    return;
  }
  std::memcpy(e->value.caub.pElems, bytes, size);
  e->value.caub.cElems = size;
  QX_PLACE(e);
}

#undef QX_PLACE

HRESULT CWiaPropertySet::Commit(BYTE* item) {
  if (FAILED(m_hr)) return m_hr;
  if (!item) return E_INVALIDARG;
  if (m_entries.empty()) return S_OK;
  const size_t n = m_entries.size();
  // Five parallel arrays indexed like m_entries, since each service helper takes its own array; a
  // failed allocation returns E_OUTOFMEMORY without touching the item or the latch.
  std::unique_ptr<LPOLESTR[]> names(new (std::nothrow) LPOLESTR[n]);
  std::unique_ptr<PROPID[]> ids(new (std::nothrow) PROPID[n]);
  std::unique_ptr<PROPVARIANT[]> values(new (std::nothrow) PROPVARIANT[n]);
  std::unique_ptr<PROPSPEC[]> specs(new (std::nothrow) PROPSPEC[n]);
  std::unique_ptr<WIA_PROPERTY_INFO[]> infos(new (std::nothrow) WIA_PROPERTY_INFO[n]);
  if (!names || !ids || !values || !specs || !infos) return E_OUTOFMEMORY;
  for (size_t i = 0; i < n; ++i) {
    names[i] = const_cast<LPOLESTR>(m_entries[i]->name);
    ids[i] = m_entries[i]->id;
    values[i] = m_entries[i]->value;  // shallow: the entries keep their memory
    specs[i] = m_entries[i]->spec;
    infos[i] = m_entries[i]->info;
  }
  // Names, values and attributes are written in this order, each only after the previous helper
  // succeeded, so a failure partway can leave the item with the earlier steps applied.
  HRESULT hr = wiasSetItemPropNames(item, LONG(n), ids.get(), names.get());
  if (SUCCEEDED(hr)) hr = wiasWriteMultiple(item, ULONG(n), specs.get(), values.get());
  if (SUCCEEDED(hr)) hr = wiasSetItemPropAttribs(item, LONG(n), specs.get(), infos.get());
  return hr;
}
