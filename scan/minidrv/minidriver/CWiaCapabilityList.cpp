/*
 * Keeps the driver's capability records in two vectors, split by Add on the event flags, with each
 * record owning a task-memory GUID and three BSTRs. GetAll lazily joins events then commands into
 * a third vector of shallow copies, so only the destructor's pass over the two source vectors
 * frees that memory.
 */
#include "CWiaCapabilityList.h"

#include "platform/Base.h"

namespace {

// Releases all four buffers of a record, and is also used in Add on partly built records where any
// pointer may be null.
void FreeRecord(WIA_DEV_CAP_DRV& r) {
  CoTaskMemFree(r.guid);
  SysFreeString(r.wszName);
  SysFreeString(r.wszDescription);
  SysFreeString(r.wszIcon);
}

}  // namespace

CWiaCapabilityList::~CWiaCapabilityList() {
  for (WIA_DEV_CAP_DRV& r : m_commands) FreeRecord(r);
  for (WIA_DEV_CAP_DRV& r : m_events) FreeRecord(r);
}

HRESULT CWiaCapabilityList::Add(REFGUID guid, LPCWSTR name, LPCWSTR description, ULONG flags, LPCWSTR icon) {
  if (!name || !description || !icon) return E_INVALIDARG;
  std::vector<WIA_DEV_CAP_DRV>& target =
      (flags & (WIA_NOTIFICATION_EVENT | WIA_ACTION_EVENT)) ? m_events : m_commands;
  WIA_DEV_CAP_DRV r{};
  r.ulFlags = flags;
  r.guid = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  r.wszName = SysAllocString(name);
  r.wszDescription = SysAllocString(description);
  r.wszIcon = SysAllocString(icon);
  bool stored = r.guid && r.wszName && r.wszDescription && r.wszIcon;
  if (stored) {
    *r.guid = guid;
    try {
      target.push_back(r);
    } catch (...) {
      stored = false;
    }
  }
  if (!stored) {
    FreeRecord(r);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

LONG CWiaCapabilityList::GetCount() const {
  return m_all.empty() ? LONG(m_events.size() + m_commands.size()) : LONG(m_all.size());
}

WIA_DEV_CAP_DRV* CWiaCapabilityList::GetAll() {
  // The merged array is rebuilt when its size differs from the sources' total, e.g. 2 events and 3
  // commands after one more Add gives 5 against a stale 4.
  if (m_all.size() != m_events.size() + m_commands.size()) {
    m_all.clear();
    m_all.insert(m_all.end(), m_events.begin(), m_events.end());
    m_all.insert(m_all.end(), m_commands.begin(), m_commands.end());
  }
  return m_all.empty() ? nullptr : m_all.data();
}
