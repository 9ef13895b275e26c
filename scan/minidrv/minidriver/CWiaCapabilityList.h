// The driver's events and commands as the service asks for them: commands, events, and both
// merged (events first), built on demand.
#pragma once

#include <vector>

#include "platform/ImageAcquisition.h"

class CWiaCapabilityList {
 public:
  CWiaCapabilityList() = default;
  ~CWiaCapabilityList();
  CWiaCapabilityList(const CWiaCapabilityList&) = delete;
  CWiaCapabilityList& operator=(const CWiaCapabilityList&) = delete;

  // An event when flags has WIA_NOTIFICATION_EVENT or WIA_ACTION_EVENT, else a command. The GUID
  // is copied into task memory and the texts into BSTRs; E_OUTOFMEMORY (nothing kept) when a copy
  // fails, E_INVALIDARG for a missing text.
  HRESULT Add(REFGUID guid, LPCWSTR name, LPCWSTR description, ULONG flags, LPCWSTR icon);
  WIA_DEV_CAP_DRV* GetCommands() { return m_commands.empty() ? nullptr : m_commands.data(); }
  LONG GetCommandCount() const { return LONG(m_commands.size()); }
  WIA_DEV_CAP_DRV* GetEvents() { return m_events.empty() ? nullptr : m_events.data(); }
  LONG GetEventCount() const { return LONG(m_events.size()); }
  // The events followed by the commands; the records share the other arrays' memory.
  WIA_DEV_CAP_DRV* GetAll();
  LONG GetCount() const;

 private:
  std::vector<WIA_DEV_CAP_DRV> m_commands;
  std::vector<WIA_DEV_CAP_DRV> m_events;
  std::vector<WIA_DEV_CAP_DRV> m_all;
};
