// The image-acquisition service's driver items (IWiaDrvItem), their tree and their property store,
// and the driver helpers (wias*) a minidriver calls on them.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Files.h"
#include "platform/internal/ImageAcquisition.h"

namespace platform::imageacq {

namespace {

// A list of valid values is the minidriver's own data; this bounds what one property may copy.
constexpr LONG kMaxListEntries = 1 << 16;

// The mutex is a function-local static, so it is built on first use whatever order globals start
// in; it guards only the live-item set below.
std::mutex& LiveMutex() {
  static std::mutex m;
  return m;
}
// Holds the address of every DrvItem that has been constructed and not yet destroyed.
// ItemFromContext and ContextOf accept a pointer only if it is in this set, so a stale or foreign
// pointer maps to null rather than to an object.
std::set<const void*>& LiveItems() {
  static std::set<const void*> s;
  return s;
}

// Lengths must match. After that, only ASCII a–z are folded to upper case by subtracting 32, so
// u"Scan" equals u"SCAN", while other letters must match exactly.
bool SameNameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

// SysStringLen gives the stored length, so embedded nulls are kept. A null BSTR becomes an empty
// string.
std::u16string FromBstr(BSTR s) { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }

}  // namespace

// A reference-counted item that starts with one reference, owned by its creator. A folder holds
// one more reference for each child in m_children. Parent and child links are guarded by the
// single TreeMutex shared by every item; flags and the property store are guarded by each item's
// own m_mutex. Where both are taken, TreeMutex comes first.
class DrvItem final : public IWiaDrvItem {
 public:
  // m_spec gets contextSize value-initialised (zero) bytes. The item then registers its address,
  // which is what the wias* helpers use as its context.
  DrvItem(LONG flags, std::u16string name, std::u16string fullName, LONG contextSize)
      : m_flags(flags), m_name(std::move(name)), m_fullName(std::move(fullName)), m_spec(size_t(contextSize)) {
    std::lock_guard lock(LiveMutex());
    LiveItems().insert(this);
  }
  // The item leaves the live set before anything else, so ItemFromContext stops resolving it.
  // Children are detached under the tree lock and released only after that lock is dropped; then
  // every stored value and saved old value is freed.
  ~DrvItem() {
    {
      std::lock_guard lock(LiveMutex());
      LiveItems().erase(this);
    }
    std::vector<DrvItem*> children;
    {
      std::scoped_lock lock(TreeMutex());
      children = std::move(m_children);
      for (DrvItem* child : children) child->m_parent = nullptr;  // a child held elsewhere outlives its folder
    }
    for (DrvItem* child : children) child->Release();
    for (Property& p : m_properties) {
      PropVariantClear(&p.value);
      PropVariantClear(&p.old);
    }
  }

  // Only IUnknown and IWiaDrvItem are answered, and both get the same pointer with one added
  // reference.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IWiaDrvItem)) return E_NOINTERFACE;
    *ppv = static_cast<IWiaDrvItem*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  // The decrement is atomic, so the thread that reaches zero is the only one that deletes. The
  // returned count must not be used to reach the object.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  // Taken under m_mutex because Unlink and RemoveItemFromFolder OR reason bits into m_flags.
  STDMETHODIMP GetItemFlags(LONG* plFlags) override {
    if (!plFlags) return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    *plFlags = m_flags;
    return S_OK;
  }
  // The pointer aims into this item's own buffer and stays valid only while the item lives; a
  // zero-size context yields null.
  STDMETHODIMP GetDeviceSpecContext(BYTE** ppSpecContext) override {
    if (!ppSpecContext) return E_INVALIDARG;
    *ppSpecContext = m_spec.empty() ? nullptr : m_spec.data();
    return S_OK;
  }
  STDMETHODIMP GetFullItemName(BSTR* pbstr) override { return CopyName(m_fullName, pbstr); }
  STDMETHODIMP GetItemName(BSTR* pbstr) override { return CopyName(m_name, pbstr); }

  // The folder must resolve through the live set to one of the service's own items. It must not be
  // this item, must carry WiaItemTypeFolder, and this item must not already have a parent. The
  // reserve comes before AddRef, so a failed allocation throws before a reference is taken, and
  // the push_back after it cannot fail.
  STDMETHODIMP AddItemToFolder(IWiaDrvItem* pIFolder) override {
    return GuardedHr([&]() -> HRESULT {
      DrvItem* folder = ItemFromContext(ContextOf(pIFolder));
      if (!folder || folder == this) return E_INVALIDARG;
      LONG folderFlags = 0;
      folder->GetItemFlags(&folderFlags);
      if (!(folderFlags & WiaItemTypeFolder)) return E_INVALIDARG;
      std::scoped_lock lock(TreeMutex());
      if (m_parent) return E_INVALIDARG;
      folder->m_children.reserve(folder->m_children.size() + 1);
      AddRef();
      folder->m_children.push_back(this);
      m_parent = folder;
      return S_OK;
    });
  }
  // Unlink only gathers the references the tree held. They are dropped after TreeMutex is
  // released, so no item is destroyed while the recursive walk still holds pointers into the tree.
  STDMETHODIMP UnlinkItemTree(LONG lReason) override {
    std::vector<DrvItem*> released;
    {
      std::scoped_lock lock(TreeMutex());
      Unlink(lReason, released);
    }
    for (DrvItem* item : released) item->Release();
    return S_OK;
  }
  // Detaches only this item and drops the parent's reference to it; its own children stay linked
  // under it. An item with no parent returns S_OK and its flags are left unchanged.
  STDMETHODIMP RemoveItemFromFolder(LONG lReason) override {
    DrvItem* parent = nullptr;
    {
      std::scoped_lock lock(TreeMutex());
      parent = m_parent;
      if (!parent) return S_OK;
      auto& siblings = parent->m_children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
      m_parent = nullptr;
      // The item lock is nested inside TreeMutex, in the same order that Unlink uses.
      std::lock_guard own(m_mutex);
      m_flags |= lReason;
    }
    Release();
    return S_OK;
  }
  // Searches this item and its descendants depth first, comparing full names without ASCII case.
  // The flags argument is ignored. A hit is returned with one added reference; a miss gives
  // S_FALSE and null.
  STDMETHODIMP FindItemByName(LONG, BSTR bstrFullItemName, IWiaDrvItem** ppItem) override {
    if (!ppItem || !bstrFullItemName) return E_INVALIDARG;
    *ppItem = nullptr;
    std::scoped_lock lock(TreeMutex());
    DrvItem* found = FindFull(FromBstr(bstrFullItemName));
    if (!found) return S_FALSE;
    found->AddRef();
    *ppItem = found;
    return S_OK;
  }
  // Only direct children are searched, by short name, and the first match in insertion order wins;
  // a hit is returned with an added reference.
  STDMETHODIMP FindChildItemByName(BSTR bstrChildName, IWiaDrvItem** ppIChild) override {
    if (!ppIChild || !bstrChildName) return E_INVALIDARG;
    *ppIChild = nullptr;
    std::u16string name = FromBstr(bstrChildName);
    std::scoped_lock lock(TreeMutex());
    for (DrvItem* child : m_children)
      if (SameNameIgnoringCase(child->m_name, name)) {
        child->AddRef();
        *ppIChild = child;
        return S_OK;
      }
    return S_FALSE;
  }
  // Navigation hands out the tree's own pointers without a reference, as the platform does.
  STDMETHODIMP GetParentItem(IWiaDrvItem** pp) override {
    if (!pp) return E_INVALIDARG;
    std::scoped_lock lock(TreeMutex());
    *pp = m_parent;
    // At a root *pp is null and the result is S_FALSE; wiasGetRootItem stops its climb on that.
    return m_parent ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetFirstChildItem(IWiaDrvItem** pp) override {
    if (!pp) return E_INVALIDARG;
    std::scoped_lock lock(TreeMutex());
    *pp = m_children.empty() ? nullptr : m_children.front();
    return *pp ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetNextSiblingItem(IWiaDrvItem** pp) override {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    std::scoped_lock lock(TreeMutex());
    if (!m_parent) return S_FALSE;
    auto& siblings = m_parent->m_children;
    // The position is found by a linear search of the parent's list. A root item, or the last
    // child, gives S_FALSE with *pp left null.
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end() || ++it == siblings.end()) return S_FALSE;
    *pp = *it;
    return S_OK;
  }
  STDMETHODIMP DumpItemData(BSTR*) override { return E_NOTIMPL; }

  // Property store; callers hold m_mutex.
  std::mutex m_mutex;
  // Properties are searched linearly. Pointers from Find or FindSpec stay valid only until the
  // vector grows, which happens only in wiasSetItemPropNames.
  std::vector<Property> m_properties;

  // The first entry with the id wins; wiasSetItemPropNames renames existing ids, so each id is
  // stored once.
  Property* Find(PROPID id) {
    for (Property& p : m_properties)
      if (p.id == id) return &p;
    return nullptr;
  }
  // A PROPID spec looks up by id; a name spec looks up by name, ignoring ASCII case. Any other
  // kind, or a null name, finds nothing.
  Property* FindSpec(const PROPSPEC& spec) {
    if (spec.ulKind == PRSPEC_PROPID) return Find(spec.propid);
    if (spec.ulKind == PRSPEC_LPWSTR && spec.lpwstr) {
      std::u16string name(spec.lpwstr);
      for (Property& p : m_properties)
        if (SameNameIgnoringCase(p.name, name)) return &p;
    }
    return nullptr;
  }

 private:
  // One recursive mutex for all items, guarding every m_parent and m_children.
  static std::recursive_mutex& TreeMutex() {
    static std::recursive_mutex m;
    return m;
  }
  // Copies with an explicit length, so an empty name still yields an allocated BSTR; only a failed
  // allocation gives E_OUTOFMEMORY.
  static HRESULT CopyName(const std::u16string& name, BSTR* pbstr) {
    if (!pbstr) return E_INVALIDARG;
    *pbstr = SysAllocStringLen(name.data(), UINT(name.size()));
    return *pbstr ? S_OK : E_OUTOFMEMORY;
  }
  // Runs with TreeMutex held. It ORs reason into the flags of every item in the subtree and breaks
  // every link below this item, queuing each child reference the folder held. Last it detaches
  // this item from its own parent and queues that reference as well. Nothing is released here, so
  // every pointer stays valid during the walk.
  void Unlink(LONG reason, std::vector<DrvItem*>& released) {
    {
      std::lock_guard own(m_mutex);
      m_flags |= reason;
    }
    std::vector<DrvItem*> children = std::move(m_children);
    // A moved-from vector is valid but its contents are unspecified; clearing it makes this
    // folder's list certainly empty.
    m_children.clear();
    for (DrvItem* child : children) {
      child->m_parent = nullptr;
      child->Unlink(reason, released);
      released.push_back(child);  // the reference this folder held
    }
    if (m_parent) {
      auto& siblings = m_parent->m_children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
      m_parent = nullptr;
      released.push_back(this);
    }
  }
  // A preorder search that checks this item before any child, so the shallowest match along the
  // first branch wins.
  DrvItem* FindFull(const std::u16string& fullName) {
    if (SameNameIgnoringCase(m_fullName, fullName)) return this;
    for (DrvItem* child : m_children)
      if (DrvItem* found = child->FindFull(fullName)) return found;
    return nullptr;
  }

  // Starts at 1 for the reference handed back by wiasCreateDrvItem.
  std::atomic<ULONG> m_refs{1};
  LONG m_flags;
  std::u16string m_name;
  std::u16string m_fullName;
  std::vector<BYTE> m_spec;
  DrvItem* m_parent = nullptr;           // no reference: the parent holds its children
  std::vector<DrvItem*> m_children;      // one reference each
};

// A context is simply the item's address. It is accepted only while that address is in the live
// set, and no reference is added, so the caller relies on some other owner keeping the item alive.
DrvItem* ItemFromContext(BYTE* context) {
  if (!context) return nullptr;
  std::lock_guard lock(LiveMutex());
  return LiveItems().count(context) ? reinterpret_cast<DrvItem*>(context) : nullptr;
}

// Scans every live item and compares its IWiaDrvItem pointer with the argument. The match is
// returned as its DrvItem address, which is the context form; null and foreign interfaces give
// null.
BYTE* ContextOf(IWiaDrvItem* item) {
  // Only the service's own items are contexts; a foreign IWiaDrvItem is not in the live set.
  if (!item) return nullptr;
  DrvItem* own = nullptr;
  {
    std::lock_guard lock(LiveMutex());
    for (const void* p : LiveItems())
      if (static_cast<const IWiaDrvItem*>(static_cast<const DrvItem*>(p)) == item) own = const_cast<DrvItem*>(static_cast<const DrvItem*>(p));
  }
  return reinterpret_cast<BYTE*>(own);
}

namespace {

// The copy goes into a temporary first, so a failed PropVariantCopy leaves `to` as it was. Only
// then is the old value freed and the copy's ownership moved in.
HRESULT CopyValue(PROPVARIANT& to, const PROPVARIANT& from) {
  PROPVARIANT copy;
  PropVariantInit(&copy);
  HRESULT hr = PropVariantCopy(&copy, &from);
  if (FAILED(hr)) return hr;
  PropVariantClear(&to);
  to = copy;
  return S_OK;
}

// Builds a snapshot while the item's lock is held. Only integer, BSTR, CLSID and byte-vector
// values are decoded; for other types only vt is reported.
PropertyView ViewOf(const Property& p) {
  PropertyView v;
  v.id = p.id;
  v.name = p.name;
  v.vt = p.value.vt;
  if (p.value.vt == VT_I4 || p.value.vt == VT_UI4) v.longValue = p.value.lVal;
  if (p.value.vt == VT_BSTR && p.value.bstrVal) v.text = FromBstr(p.value.bstrVal);
  if (p.value.vt == VT_CLSID && p.value.puuid) v.guid = *p.value.puuid;
  if (p.value.vt == (VT_VECTOR | VT_UI1) && p.value.caub.pElems)
    v.bytes.assign(p.value.caub.pElems, p.value.caub.pElems + p.value.caub.cElems);
  v.hasAttributes = p.hasAttributes;
  v.access = p.access;
  v.min = p.min;
  v.nominal = p.nominal;
  v.max = p.max;
  v.step = p.step;
  v.validBits = p.validBits;
  v.list = p.list;
  v.guidList = p.guidList;
  return v;
}

// Properties with no attributes, or marked WIA_PROP_NONE, always pass. When several kind bits are
// set, range is checked before list and list before flag, and the first one set decides.
bool IsValid(const Property& p) {
  if (!p.hasAttributes || (p.access & WIA_PROP_NONE)) return true;
  if (p.access & WIA_PROP_RANGE) {
    if (p.value.vt != VT_I4 && p.value.vt != VT_UI4) return false;
    LONG v = p.value.lVal;
    if (v < p.min || v > p.max) return false;
    // The difference is taken in 64 bits so that a large value minus a negative min cannot
    // overflow. Example: min 0, max 10, step 3: value 6 passes, value 7 fails because 7 % 3 = 1. A
    // step of zero or less skips the step check.
    return p.step <= 0 || (int64_t(v) - p.min) % p.step == 0;
  }
  if (p.access & WIA_PROP_LIST) {
    // A CLSID value is checked against guidList; an integer value is checked against the integer
    // list; any other type fails.
    if (p.value.vt == VT_CLSID)
      return p.value.puuid && std::any_of(p.guidList.begin(), p.guidList.end(),
                                          [&](const GUID& g) { return IsEqualGUID(g, *p.value.puuid); });
    if (p.value.vt != VT_I4 && p.value.vt != VT_UI4) return false;
    return std::find(p.list.begin(), p.list.end(), p.value.lVal) != p.list.end();
  }
  if (p.access & WIA_PROP_FLAG) {
    if (p.value.vt != VT_I4 && p.value.vt != VT_UI4) return false;
    // Any bit outside validBits fails: with validBits 0x3, a value of 0x2 passes and 0x4 fails.
    return (p.value.lVal & ~p.validBits) == 0;
  }
  return true;
}

// Runs `body` on the item of a context under its store's lock.
template <class F>
HRESULT WithItem(BYTE* context, F&& body) noexcept {
  return GuardedHr([&]() -> HRESULT {
    DrvItem* item = ItemFromContext(context);
    if (!item) return E_INVALIDARG;
    // The added reference keeps the item alive for the whole body, even if the tree drops its own
    // reference meanwhile.
    item->AddRef();
    struct Hold {
      DrvItem* item;
      ~Hold() { item->Release(); }  // also when the body throws
    } hold{item};
    // The lock is declared after hold, so it is released before hold's Release runs, and the mutex
    // is never unlocked inside an object that is already deleted.
    std::lock_guard lock(item->m_mutex);
    return body(*item);
  });
}

// The property to read, or the result when there is none.
template <class F>
HRESULT ReadOne(BYTE* context, PROPID id, BOOL mustExist, VARTYPE type, F&& copy) noexcept {
  return WithItem(context, [&](DrvItem& item) -> HRESULT {
    Property* p = item.Find(id);
    // A property that is missing, or that has never been given a value, is E_INVALIDARG when it
    // must exist and S_FALSE otherwise.
    if (!p || p->value.vt == VT_EMPTY) return mustExist ? E_INVALIDARG : S_FALSE;
    // An integer read also accepts VT_UI4, since both keep the value in lVal; every other type
    // must match exactly.
    if (p->value.vt != type && !(type == VT_I4 && p->value.vt == VT_UI4)) return E_INVALIDARG;
    return copy(*p);
  });
}

// The property must already be registered through wiasSetItemPropNames. The new value replaces the
// current one with no type or range check, and any saved old value is left alone.
HRESULT WriteOne(BYTE* context, PROPID id, const PROPVARIANT& value) noexcept {
  return WithItem(context, [&](DrvItem& item) -> HRESULT {
    Property* p = item.Find(id);
    if (!p) return E_INVALIDARG;
    return CopyValue(p->value, value);
  });
}

}  // namespace

// An unknown context returns an empty list, because WithItem's result is ignored.
std::vector<PropertyView> ListProperties(BYTE* context) {
  std::vector<PropertyView> out;
  WithItem(context, [&](DrvItem& item) -> HRESULT {
    for (const Property& p : item.m_properties) out.push_back(ViewOf(p));
    return S_OK;
  });
  return out;
}

// Empty when either the context or the id is unknown.
std::optional<PropertyView> FindProperty(BYTE* context, PROPID id) {
  std::optional<PropertyView> out;
  WithItem(context, [&](DrvItem& item) -> HRESULT {
    if (Property* p = item.Find(id)) out = ViewOf(*p);
    return S_OK;
  });
  return out;
}

// Every id is checked for existence and write access before anything changes. The first write in a
// batch moves the current value into old; later writes before EndApplicationWrite drop the value
// in between. Example: value 5, writes of 7 then 9 leave old 5 and value 9, and a rollback
// restores 5.
HRESULT ApplicationWrite(BYTE* context, ULONG count, const PROPID* ids, const PROPVARIANT* values) {
  if (count && (!ids || !values)) return E_INVALIDARG;
  return WithItem(context, [&](DrvItem& item) -> HRESULT {
    for (ULONG i = 0; i < count; ++i) {
      Property* p = item.Find(ids[i]);
      if (!p) return E_INVALIDARG;
      if (!(p->access & WIA_PROP_WRITE)) return E_ACCESSDENIED;
    }
    // Copy every new value first, so a failed copy leaves the store as it was.
    std::vector<PROPVARIANT> copies(count);
    for (PROPVARIANT& c : copies) PropVariantInit(&c);
    auto freeCopies = [&] { for (PROPVARIANT& c : copies) PropVariantClear(&c); };
    for (ULONG i = 0; i < count; ++i) {
      HRESULT hr = PropVariantCopy(&copies[i], &values[i]);
      if (FAILED(hr)) {
        freeCopies();
        return hr;
      }
    }
    for (ULONG i = 0; i < count; ++i) {
      Property* p = item.Find(ids[i]);
      if (!p->hasOld) {
        PropVariantClear(&p->old);
        p->old = p->value;
        p->hasOld = true;
      } else {
        PropVariantClear(&p->value);
      }
      p->value = copies[i];
      // Once its contents are moved into the store, each copy is reset to empty, so the copies
      // vector owns nothing when the lambda returns.
      PropVariantInit(&copies[i]);
    }
    return S_OK;
  });
}

// Commit drops the saved old values; rollback puts them back as current values. Ids with no
// pending write are skipped, and a null ids array ends the loop at once.
void EndApplicationWrite(BYTE* context, ULONG count, const PROPID* ids, bool commit) {
  WithItem(context, [&](DrvItem& item) -> HRESULT {
    for (ULONG i = 0; i < count && ids; ++i) {
      Property* p = item.Find(ids[i]);
      if (!p || !p->hasOld) continue;
      if (commit) {
        PropVariantClear(&p->old);
      } else {
        PropVariantClear(&p->value);
        p->value = p->old;
        PropVariantInit(&p->old);
      }
      p->hasOld = false;
    }
    return S_OK;
  });
}

}  // namespace platform::imageacq

using platform::GuardedHr;
using platform::imageacq::ContextOf;
using platform::imageacq::DrvItem;
using platform::imageacq::Property;

// Returns a new item holding the caller's single reference and linked to no folder. The minidriver
// argument is unused. If requested, *ppDevSpecContext points at the item's zero-filled context
// buffer.
PLATFORM_API HRESULT wiasCreateDrvItem(LONG lObjectFlags, BSTR bstrItemName, BSTR bstrFullItemName,
                                       IWiaMiniDrv*, LONG cbDevSpecContext, BYTE** ppDevSpecContext,
                                       IWiaDrvItem** ppIWiaDrvItem) {
  if (!ppIWiaDrvItem || !bstrItemName || !bstrFullItemName || cbDevSpecContext < 0) return E_INVALIDARG;
  *ppIWiaDrvItem = nullptr;
  return GuardedHr([&]() -> HRESULT {
    auto* item = new DrvItem(lObjectFlags, platform::imageacq::FromBstr(bstrItemName),
                             platform::imageacq::FromBstr(bstrFullItemName), cbDevSpecContext);
    if (ppDevSpecContext) item->GetDeviceSpecContext(ppDevSpecContext);
    *ppIWiaDrvItem = item;
    return S_OK;
  });
}

// The item is handed out without an added reference.
PLATFORM_API HRESULT wiasGetDrvItem(BYTE* pWiasContext, IWiaDrvItem** ppIWiaDrvItem) {
  if (!ppIWiaDrvItem) return E_INVALIDARG;
  *ppIWiaDrvItem = platform::imageacq::ItemFromContext(pWiasContext);
  return *ppIWiaDrvItem ? S_OK : E_INVALIDARG;
}

PLATFORM_API HRESULT wiasGetItemType(BYTE* pWiasContext, LONG* plType) {
  if (!plType) return E_INVALIDARG;
  DrvItem* item = platform::imageacq::ItemFromContext(pWiasContext);
  return item ? item->GetItemFlags(plType) : E_INVALIDARG;
}

// Climbs through GetParentItem until it reports S_FALSE, so an item with no parent is its own
// root.
PLATFORM_API HRESULT wiasGetRootItem(BYTE* pWiasContext, BYTE** ppWiasContext) {
  if (!ppWiasContext) return E_INVALIDARG;
  *ppWiasContext = nullptr;
  IWiaDrvItem* item = platform::imageacq::ItemFromContext(pWiasContext);
  if (!item) return E_INVALIDARG;
  IWiaDrvItem* parent = nullptr;
  while (item->GetParentItem(&parent) == S_OK) item = parent;
  *ppWiasContext = ContextOf(item);
  return S_OK;
}

// Searches the whole tree from the root by full name; when no item matches, the S_FALSE becomes
// E_INVALIDARG.
PLATFORM_API HRESULT wiasGetContextFromName(BYTE* pWiasContext, LONG lFlags, BSTR bstrName, BYTE** ppWiasContext) {
  if (!ppWiasContext || !bstrName) return E_INVALIDARG;
  *ppWiasContext = nullptr;
  BYTE* root = nullptr;
  HRESULT hr = wiasGetRootItem(pWiasContext, &root);
  if (FAILED(hr)) return hr;
  IWiaDrvItem* found = nullptr;
  hr = platform::imageacq::ItemFromContext(root)->FindItemByName(lFlags, bstrName, &found);
  if (hr != S_OK) return FAILED(hr) ? hr : E_INVALIDARG;
  *ppWiasContext = ContextOf(found);
  // The returned context stays valid only as long as the tree keeps holding the item.
  found->Release();  // the tree keeps the item alive
  return S_OK;
}

// Every name is checked for null before the lock is taken, so a bad entry changes nothing. A known
// id is only renamed. A new id is added with empty current and old values and no attributes; a
// repeated id within one call renames the entry added earlier in that call.
PLATFORM_API HRESULT wiasSetItemPropNames(BYTE* pWiasContext, LONG cItemProps, PROPID* ppId, LPOLESTR* ppszNames) {
  if (cItemProps < 0 || (cItemProps && (!ppId || !ppszNames))) return E_INVALIDARG;
  for (LONG i = 0; i < cItemProps; ++i)
    if (!ppszNames[i]) return E_INVALIDARG;
  return platform::imageacq::WithItem(pWiasContext, [&](DrvItem& item) -> HRESULT {
    item.m_properties.reserve(item.m_properties.size() + size_t(cItemProps));
    for (LONG i = 0; i < cItemProps; ++i) {
      Property* p = item.Find(ppId[i]);
      if (p) {
        p->name = ppszNames[i];
      } else {
        Property fresh;
        fresh.id = ppId[i];
        fresh.name = ppszNames[i];
        PropVariantInit(&fresh.value);
        PropVariantInit(&fresh.old);
        item.m_properties.push_back(std::move(fresh));
      }
    }
    return S_OK;
  });
}

// List sizes are bounded and every spec is resolved before any property changes, so an unknown
// spec or an oversized list leaves the store untouched.
PLATFORM_API HRESULT wiasSetItemPropAttribs(BYTE* pWiasContext, LONG cPropSpec, PROPSPEC* pPropSpec,
                                            PWIA_PROPERTY_INFO pwpi) {
  if (cPropSpec < 0 || (cPropSpec && (!pPropSpec || !pwpi))) return E_INVALIDARG;
  for (LONG i = 0; i < cPropSpec; ++i) {
    const WIA_PROPERTY_INFO& info = pwpi[i];
    if (info.lAccessFlags & WIA_PROP_LIST) {
      LONG n = info.ValidVal.List.cNumList;
      if (n < 0 || n > platform::imageacq::kMaxListEntries || (n && !info.ValidVal.List.pList)) return E_INVALIDARG;
    }
  }
  return platform::imageacq::WithItem(pWiasContext, [&](DrvItem& item) -> HRESULT {
    for (LONG i = 0; i < cPropSpec; ++i)
      if (!item.FindSpec(pPropSpec[i])) return E_INVALIDARG;
    for (LONG i = 0; i < cPropSpec; ++i) {
      const WIA_PROPERTY_INFO& info = pwpi[i];
      // Each set of attributes is built in a zeroed Property first, so fields that belong to other
      // kinds end up zero. The list copies, which can throw, are also done before the stored
      // property is touched.
      Property next = {};
      next.hasAttributes = true;
      next.access = info.lAccessFlags;
      next.vt = info.vt;
      if (info.lAccessFlags & WIA_PROP_RANGE) {
        next.min = info.ValidVal.Range.Min;
        next.nominal = info.ValidVal.Range.Nom;
        next.max = info.ValidVal.Range.Max;
        next.step = info.ValidVal.Range.Inc;
      } else if (info.lAccessFlags & WIA_PROP_LIST) {
        LONG n = info.ValidVal.List.cNumList;
        if (info.vt == VT_CLSID) {
          // For a CLSID property the list entries are read as GUIDs, and the nominal value comes
          // from the GUID form as well.
          const GUID* list = reinterpret_cast<const GUID*>(info.ValidVal.ListGuid.pList);
          next.guidNominal = info.ValidVal.ListGuid.Nom;
          next.guidList.assign(list, list + n);
        } else {
          const LONG* list = reinterpret_cast<const LONG*>(info.ValidVal.List.pList);
          next.nominal = info.ValidVal.List.Nom;
          next.list.assign(list, list + n);
        }
      } else if (info.lAccessFlags & WIA_PROP_FLAG) {
        next.nominal = info.ValidVal.Flag.Nom;
        next.validBits = info.ValidVal.Flag.ValidBits;
      }
      Property* p = item.FindSpec(pPropSpec[i]);
      p->hasAttributes = true;
      p->access = next.access;
      p->vt = next.vt;
      p->min = next.min;
      p->nominal = next.nominal;
      p->max = next.max;
      p->step = next.step;
      p->validBits = next.validBits;
      p->list = std::move(next.list);
      p->guidNominal = next.guidNominal;
      p->guidList = std::move(next.guidList);
    }
    return S_OK;
  });
}

// All or nothing: every spec is resolved and every value copied before any value is replaced.
// There is no access or validity check, and saved old values are left as they are.
PLATFORM_API HRESULT wiasWriteMultiple(BYTE* pWiasContext, ULONG ulCount, PROPSPEC* ps, PROPVARIANT* pvs) {
  if (ulCount && (!ps || !pvs)) return E_INVALIDARG;
  return platform::imageacq::WithItem(pWiasContext, [&](DrvItem& item) -> HRESULT {
    for (ULONG i = 0; i < ulCount; ++i)
      if (!item.FindSpec(ps[i])) return E_INVALIDARG;
    std::vector<PROPVARIANT> copies(ulCount);
    for (PROPVARIANT& c : copies) PropVariantInit(&c);
    for (ULONG i = 0; i < ulCount; ++i) {
      HRESULT hr = PropVariantCopy(&copies[i], &pvs[i]);
      if (FAILED(hr)) {
        for (PROPVARIANT& c : copies) PropVariantClear(&c);
        return hr;
      }
    }
    for (ULONG i = 0; i < ulCount; ++i) {
      Property* p = item.FindSpec(ps[i]);
      PropVariantClear(&p->value);
      p->value = copies[i];
    }
    return S_OK;
  });
}

// Every output is set to empty first, so the failure path can free both arrays whole. A spec that
// is not found leaves its slot empty and turns the result into S_FALSE. pvOld gets the value saved
// by a pending application write, or else a copy of the current value.
PLATFORM_API HRESULT wiasReadMultiple(BYTE* pWiasContext, ULONG ulCount, const PROPSPEC* ps, PROPVARIANT* pv,
                                      PROPVARIANT* pvOld) {
  if (ulCount && (!ps || !pv)) return E_INVALIDARG;
  return platform::imageacq::WithItem(pWiasContext, [&](DrvItem& item) -> HRESULT {
    HRESULT result = S_OK;
    for (ULONG i = 0; i < ulCount; ++i) {
      PropVariantInit(&pv[i]);
      if (pvOld) PropVariantInit(&pvOld[i]);
    }
    for (ULONG i = 0; i < ulCount; ++i) {
      Property* p = item.FindSpec(ps[i]);
      if (!p) {
        result = S_FALSE;
        continue;
      }
      HRESULT hr = PropVariantCopy(&pv[i], &p->value);
      if (SUCCEEDED(hr) && pvOld) hr = PropVariantCopy(&pvOld[i], p->hasOld ? &p->old : &p->value);
      if (FAILED(hr)) {
        FreePropVariantArray(ulCount, pv);
        if (pvOld) FreePropVariantArray(ulCount, pvOld);
        return hr;
      }
    }
    return result;
  });
}

PLATFORM_API HRESULT wiasReadPropLong(BYTE* pWiasContext, PROPID propid, LONG* plVal, LONG* plOldVal,
                                      BOOL bMustExist) {
  if (!plVal) return E_INVALIDARG;
  return platform::imageacq::ReadOne(pWiasContext, propid, bMustExist, VT_I4, [&](const Property& p) {
    *plVal = p.value.lVal;
    // The old value is the saved one only when a write is pending and the saved value is an
    // integer; otherwise it repeats the current value.
    if (plOldVal) *plOldVal = p.hasOld && (p.old.vt == VT_I4 || p.old.vt == VT_UI4) ? p.old.lVal : p.value.lVal;
    return S_OK;
  });
}

PLATFORM_API HRESULT wiasReadPropStr(BYTE* pWiasContext, PROPID propid, BSTR* pbstr, BSTR* pbstrOld,
                                     BOOL bMustExist) {
  if (!pbstr) return E_INVALIDARG;
  *pbstr = nullptr;
  if (pbstrOld) *pbstrOld = nullptr;
  return platform::imageacq::ReadOne(pWiasContext, propid, bMustExist, VT_BSTR, [&](const Property& p) -> HRESULT {
    // A pending saved BSTR is reported as the old string; otherwise the current string is copied
    // twice.
    const PROPVARIANT& old = p.hasOld && p.old.vt == VT_BSTR ? p.old : p.value;
    *pbstr = SysAllocStringLen(p.value.bstrVal, SysStringLen(p.value.bstrVal));
    if (!*pbstr) return E_OUTOFMEMORY;
    if (pbstrOld) {
      *pbstrOld = SysAllocStringLen(old.bstrVal, SysStringLen(old.bstrVal));
      // If the second copy fails, the first is freed, so the caller never receives only one of the
      // two strings.
      if (!*pbstrOld) {
        SysFreeString(*pbstr);
        *pbstr = nullptr;
        return E_OUTOFMEMORY;
      }
    }
    return S_OK;
  });
}

PLATFORM_API HRESULT wiasReadPropGuid(BYTE* pWiasContext, PROPID propid, GUID* pguidVal, GUID* pguidOldVal,
                                      BOOL bMustExist) {
  if (!pguidVal) return E_INVALIDARG;
  return platform::imageacq::ReadOne(pWiasContext, propid, bMustExist, VT_CLSID, [&](const Property& p) -> HRESULT {
    // A CLSID property holding a null pointer is refused rather than dereferenced.
    if (!p.value.puuid) return E_INVALIDARG;
    *pguidVal = *p.value.puuid;
    if (pguidOldVal) *pguidOldVal = p.hasOld && p.old.vt == VT_CLSID && p.old.puuid ? *p.old.puuid : *p.value.puuid;
    return S_OK;
  });
}

// The bytes come in task memory, which the caller frees with CoTaskMemFree.
PLATFORM_API HRESULT wiasReadPropBin(BYTE* pWiasContext, PROPID propid, BYTE** ppbVal, BYTE** ppbOldVal,
                                     BOOL bMustExist) {
  if (!ppbVal) return E_INVALIDARG;
  *ppbVal = nullptr;
  if (ppbOldVal) *ppbOldVal = nullptr;
  return platform::imageacq::ReadOne(pWiasContext, propid, bMustExist, VT_VECTOR | VT_UI1,
                                     [&](const Property& p) -> HRESULT {
    // At least one byte is allocated, so an empty value still gives a non-null buffer and null
    // means out of memory. The length is not returned to the caller.
    auto copy = [](const PROPVARIANT& v) -> BYTE* {
      BYTE* out = static_cast<BYTE*>(CoTaskMemAlloc(v.caub.cElems ? v.caub.cElems : 1));
      if (out && v.caub.cElems) std::memcpy(out, v.caub.pElems, v.caub.cElems);
      return out;
    };
    *ppbVal = copy(p.value);
    if (!*ppbVal) return E_OUTOFMEMORY;
    if (ppbOldVal) {
      *ppbOldVal = copy(p.hasOld && p.old.vt == (VT_VECTOR | VT_UI1) ? p.old : p.value);
      if (!*ppbOldVal) {
        CoTaskMemFree(*ppbVal);
        *ppbVal = nullptr;
        return E_OUTOFMEMORY;
      }
    }
    return S_OK;
  });
}

PLATFORM_API HRESULT wiasWritePropLong(BYTE* pWiasContext, PROPID propid, LONG lVal) {
  // v only borrows its contents; WriteOne stores a deep copy, so v needs no clearing.
  PROPVARIANT v;
  PropVariantInit(&v);
  v.vt = VT_I4;
  v.lVal = lVal;
  return platform::imageacq::WriteOne(pWiasContext, propid, v);
}

PLATFORM_API HRESULT wiasWritePropStr(BYTE* pWiasContext, PROPID propid, BSTR bstr) {
  PROPVARIANT v;
  PropVariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = bstr;  // copied by the store
  return platform::imageacq::WriteOne(pWiasContext, propid, v);
}

PLATFORM_API HRESULT wiasWritePropGuid(BYTE* pWiasContext, PROPID propid, GUID guidVal) {
  PROPVARIANT v;
  PropVariantInit(&v);
  v.vt = VT_CLSID;
  // Points at the by-value parameter, which lives until WriteOne has copied it.
  v.puuid = &guidVal;
  return platform::imageacq::WriteOne(pWiasContext, propid, v);
}

PLATFORM_API HRESULT wiasWritePropBin(BYTE* pWiasContext, PROPID propid, LONG cbVal, BYTE* pbVal) {
  // A zero length is allowed with a null buffer and stores an empty byte vector.
  if (cbVal < 0 || (cbVal && !pbVal)) return E_INVALIDARG;
  PROPVARIANT v;
  PropVariantInit(&v);
  v.vt = VT_VECTOR | VT_UI1;
  v.caub.cElems = ULONG(cbVal);
  v.caub.pElems = pbVal;
  return platform::imageacq::WriteOne(pWiasContext, propid, v);
}

// Stops at the first spec that is not found or fails IsValid, returning E_INVALIDARG; properties
// with no attributes always pass.
PLATFORM_API HRESULT wiasValidateItemProperties(BYTE* pWiasContext, ULONG nPropSpec, const PROPSPEC* pPropSpec) {
  if (nPropSpec && !pPropSpec) return E_INVALIDARG;
  return platform::imageacq::WithItem(pWiasContext, [&](DrvItem& item) -> HRESULT {
    for (ULONG i = 0; i < nPropSpec; ++i) {
      Property* p = item.FindSpec(pPropSpec[i]);
      if (!p || !platform::imageacq::IsValid(*p)) return E_INVALIDARG;
    }
    return S_OK;
  });
}

PLATFORM_API HRESULT wiasGetImageInformation(BYTE* pWiasContext, LONG lFlags, PMINIDRV_TRANSFER_CONTEXT pmdtc) {
  using namespace platform::imageacq;
  if (!pmdtc || lFlags != WIAS_INIT_CONTEXT || pmdtc->lSize != LONG(sizeof(MINIDRV_TRANSFER_CONTEXT)))
    return E_INVALIDARG;
  // Each of the reads below must find an existing property of the right type, or the whole call
  // fails.
  if (!ItemFromContext(pWiasContext)) return E_INVALIDARG;
  LONG width = 0, lines = 0, depth = 0, xRes = 0, yRes = 0, compression = 0, tymed = 0;
  const struct {
    PROPID id;
    LONG* value;
  } reads[] = {{4112, &width}, {4114, &lines}, {4104, &depth}, {6147, &xRes},
               {6148, &yRes},  {4107, &compression}, {4108, &tymed}};
  for (const auto& r : reads) {
    HRESULT hr = wiasReadPropLong(pWiasContext, r.id, r.value, nullptr, TRUE);
    if (hr != S_OK) return FAILED(hr) ? hr : E_INVALIDARG;
  }
  GUID format{};
  HRESULT hr = wiasReadPropGuid(pWiasContext, 4106, &format, nullptr, TRUE);
  if (hr != S_OK) return FAILED(hr) ? hr : E_INVALIDARG;
  if (width < 0 || lines < 0 || depth < 0 || depth > 64) return E_INVALIDARG;
  // Rows are padded to 32-bit boundaries. Example: width 100, depth 24: (2400 + 31) / 32 = 75,
  // times 4 = 300 bytes per row.
  const int64_t stride = (int64_t(width) * depth + 31) / 32 * 4;
  // Four bytes for each of 2^depth entries, only for depths 1 through 8: depth 8 gives 1024 and
  // depth 1 gives 8.
  const int64_t palette = depth > 0 && depth <= 8 ? (int64_t(4) << depth) : 0;
  // A 40-byte base plus 14 for the BMP format: a 24-bit BMP has a header of 14 + 40 = 54.
  const int64_t header = (IsEqualGUID(format, WiaImgFmt_BMP) ? 14 : 0) + 40 + palette;
  const int64_t image = stride * lines;
  // Both limits are checked in 64 bits, so the LONG casts below are exact. Example: 50 lines at
  // stride 300 give an image of 15000 and an item of 15054.
  if (stride > 0x7FFFFFFF || image + header > 0x7FFFFFFF) return E_INVALIDARG;
  pmdtc->lWidth = width;
  pmdtc->lLines = lines;
  pmdtc->lDepth = depth;
  pmdtc->lXRes = xRes;
  pmdtc->lYRes = yRes;
  pmdtc->lCompression = compression;
  pmdtc->guidFormatID = format;
  pmdtc->tymed = tymed;
  pmdtc->cbWidthInBytes = LONG(stride);
  pmdtc->lHeaderSize = LONG(header);
  pmdtc->lImageSize = LONG(image);
  pmdtc->lItemSize = LONG(image + header);
  return S_OK;
}

// Writes all lItemSize bytes of the transfer buffer in one synchronous call. lFlags must be 0, and
// a short write is reported as ERROR_WRITE_FAULT.
PLATFORM_API HRESULT wiasWriteBufToFile(LONG lFlags, PMINIDRV_TRANSFER_CONTEXT pmdtc) {
  if (!pmdtc || lFlags != 0 || pmdtc->lItemSize < 0 || (pmdtc->lItemSize > 0 && !pmdtc->pTransferBuffer))
    return E_INVALIDARG;
  HANDLE file = reinterpret_cast<HANDLE>(pmdtc->hFile);
  if (!file || file == INVALID_HANDLE_VALUE) return E_INVALIDARG;
  DWORD written = 0;
  if (!WriteFile(file, pmdtc->pTransferBuffer, DWORD(pmdtc->lItemSize), &written, nullptr))
    return HRESULT_FROM_WIN32(GetLastError());
  if (written != DWORD(pmdtc->lItemSize)) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  return S_OK;
}

// Hands lPageCount to the minidriver's callback as its fifth argument and returns whatever that
// callback returns.
PLATFORM_API HRESULT wiasSendEndOfPage(BYTE* pWiasContext, LONG lPageCount, PMINIDRV_TRANSFER_CONTEXT pmdtc) {
  if (!pmdtc || !pmdtc->pIWiaMiniDrvCallBack) return E_INVALIDARG;
  if (!platform::imageacq::ItemFromContext(pWiasContext)) return E_INVALIDARG;
  return pmdtc->pIWiaMiniDrvCallBack->MiniDrvCallback(IT_MSG_NEW_PAGE, IT_STATUS_TRANSFER_TO_CLIENT, 0, 0, lPageCount,
                                                       pmdtc, 0);
}

namespace {

// The index of an id in a context, or -1.
long ContextIndex(const WIA_PROPERTY_CONTEXT* context, PROPID id) {
  for (ULONG i = 0; i < context->cProps; ++i)
    if (context->pProps[i] == id) return long(i);
  return -1;
}

}  // namespace

// Specs given by PROPID come first and are marked changed; specs given by name are skipped. The
// extra ids and the fixed list follow, marked unchanged. An id already present keeps its first
// entry, so an id named in both a spec and pProps stays changed.
PLATFORM_API HRESULT wiasCreatePropContext(ULONG cPropSpec, PROPSPEC* pPropSpec, ULONG cProps, PROPID* pProps,
                                           WIA_PROPERTY_CONTEXT* pContext) {
  if (!pContext || (cPropSpec && !pPropSpec) || (cProps && !pProps)) return E_INVALIDARG;
  if (cPropSpec > ULONG(platform::imageacq::kMaxListEntries) || cProps > ULONG(platform::imageacq::kMaxListEntries))
    return E_INVALIDARG;
  *pContext = {};
  std::vector<PROPID> ids;
  std::vector<BOOL> changed;
  for (ULONG i = 0; i < cPropSpec; ++i) {
    if (pPropSpec[i].ulKind != PRSPEC_PROPID) continue;
    ids.push_back(pPropSpec[i].propid);
    changed.push_back(TRUE);
  }
  // The standard properties that follow others are always in a context, as on the platform.
  static const PROPID kDependents[] = {6146, 6147, 6148, 6149, 6150, 6151, 6152, 4103, 4104,
                                       4110, 4109, 4106, 4108, 4107};
  auto add = [&](PROPID id) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return;
    ids.push_back(id);
    changed.push_back(FALSE);
  };
  for (ULONG i = 0; i < cProps; ++i) add(pProps[i]);
  for (PROPID id : kDependents) add(id);
  // The extra byte keeps an empty context allocating something. Both arrays are task memory, which
  // wiasFreePropContext frees.
  auto* idArray = static_cast<PROPID*>(CoTaskMemAlloc(ids.size() * sizeof(PROPID) + 1));
  auto* changedArray = static_cast<BOOL*>(CoTaskMemAlloc(changed.size() * sizeof(BOOL) + 1));
  if (!idArray || !changedArray) {
    CoTaskMemFree(idArray);
    CoTaskMemFree(changedArray);
    return E_OUTOFMEMORY;
  }
  std::copy(ids.begin(), ids.end(), idArray);
  std::copy(changed.begin(), changed.end(), changedArray);
  pContext->cProps = ULONG(ids.size());
  pContext->pProps = idArray;
  pContext->pChanged = changedArray;
  return S_OK;
}

PLATFORM_API HRESULT wiasFreePropContext(WIA_PROPERTY_CONTEXT* pContext) {
  if (!pContext) return E_INVALIDARG;
  CoTaskMemFree(pContext->pProps);
  CoTaskMemFree(pContext->pChanged);
  *pContext = {};
  return S_OK;
}

PLATFORM_API HRESULT wiasIsPropChanged(PROPID propid, WIA_PROPERTY_CONTEXT* pContext, BOOL* pbChanged) {
  if (!pContext || !pbChanged) return E_INVALIDARG;
  // An id not in the context gives E_INVALIDARG, not FALSE.
  long i = ContextIndex(pContext, propid);
  if (i < 0) return E_INVALIDARG;
  *pbChanged = pContext->pChanged[i];
  return S_OK;
}

PLATFORM_API HRESULT wiasSetPropChanged(PROPID propid, WIA_PROPERTY_CONTEXT* pContext, BOOL bChanged) {
  if (!pContext) return E_INVALIDARG;
  long i = ContextIndex(pContext, propid);
  if (i < 0) return E_INVALIDARG;
  pContext->pChanged[i] = bChanged;
  return S_OK;
}

// The changed flag is false when the id is not in the context. The old value follows a pending
// application write, as in wiasReadPropLong. Validation runs only for a changed value when
// bNoValidation is false, and pInfo is already filled even if it then fails.
PLATFORM_API HRESULT wiasGetChangedValueLong(BYTE* pWiasContext, WIA_PROPERTY_CONTEXT* pContext, BOOL bNoValidation,
                                             PROPID propID, WIAS_CHANGED_VALUE_INFO* pInfo) {
  if (!pContext || !pInfo) return E_INVALIDARG;
  using namespace platform::imageacq;
  return WithItem(pWiasContext, [&](DrvItem& item) -> HRESULT {
    Property* p = item.Find(propID);
    if (!p || (p->value.vt != VT_I4 && p->value.vt != VT_UI4)) return E_INVALIDARG;
    long i = ContextIndex(pContext, propID);
    pInfo->bChanged = i >= 0 && pContext->pChanged[i];
    pInfo->vt = VT_I4;
    pInfo->Current.lVal = p->value.lVal;
    pInfo->Old.lVal = p->hasOld && (p->old.vt == VT_I4 || p->old.vt == VT_UI4) ? p->old.lVal : p->value.lVal;
    if (pInfo->bChanged && !bNoValidation && !IsValid(*p)) return E_INVALIDARG;
    return S_OK;
  });
}

PLATFORM_API HRESULT wiasSetValidRangeLong(BYTE* pWiasContext, PROPID propid, LONG lMin, LONG lNom, LONG lMax,
                                           LONG lStep) {
  using namespace platform::imageacq;
  return WithItem(pWiasContext, [&](DrvItem& item) -> HRESULT {
    Property* p = item.Find(propid);
    if (!p) return E_INVALIDARG;
    p->hasAttributes = true;
    // The property becomes a range property. The none, list and flag bits are cleared, any other
    // access bits such as write are kept, and the integer list is emptied.
    p->access = (p->access & ~ULONG(WIA_PROP_NONE | WIA_PROP_LIST | WIA_PROP_FLAG)) | WIA_PROP_RANGE;
    p->min = lMin;
    p->nominal = lNom;
    p->max = lMax;
    p->step = lStep;
    p->list.clear();
    return S_OK;
  });
}

// Does nothing, and returns S_OK, unless property 4108 is in the context and marked changed. It
// keeps the formats whose tymed matches the current value and installs them as property 4106's
// valid list, with the first as nominal. A current value not in the list is replaced by that first
// entry.
PLATFORM_API HRESULT wiasUpdateValidFormat(BYTE* pWiasContext, WIA_PROPERTY_CONTEXT* pContext,
                                           IWiaMiniDrv* pIMiniDrv) {
  using namespace platform::imageacq;
  if (!pContext || !pIMiniDrv) return E_INVALIDARG;
  BOOL changed = FALSE;
  if (FAILED(wiasIsPropChanged(4108, pContext, &changed)) || !changed) return S_OK;
  LONG tymed = 0;
  HRESULT hr = wiasReadPropLong(pWiasContext, 4108, &tymed, nullptr, TRUE);
  if (FAILED(hr)) return hr;
  LONG count = 0, error = 0;
  WIA_FORMAT_INFO* formats = nullptr;
  // The minidriver is called before the item's lock is taken, and its count is bounded before any
  // entry is read.
  hr = pIMiniDrv->drvGetWiaFormatInfo(pWiasContext, 0, &count, &formats, &error);
  if (FAILED(hr)) return hr;
  if (count < 0 || count > kMaxListEntries || (count && !formats)) return E_FAIL;
  std::vector<GUID> valid;
  for (LONG i = 0; i < count; ++i)
    if (formats[i].lTymed == tymed) valid.push_back(formats[i].guidFormatID);
  if (valid.empty()) return E_INVALIDARG;
  return WithItem(pWiasContext, [&](DrvItem& item) -> HRESULT {
    Property* p = item.Find(4106);
    if (!p || p->value.vt != VT_CLSID || !p->value.puuid) return E_INVALIDARG;
    p->guidList = valid;
    p->guidNominal = valid.front();
    const GUID current = *p->value.puuid;
    if (std::none_of(valid.begin(), valid.end(), [&](const GUID& g) { return IsEqualGUID(g, current); }))
      *p->value.puuid = valid.front();
    return S_OK;
  });
}
