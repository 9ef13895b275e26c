// CObjectList: the objects of one control kind and their controls.
#include "CObjectList.h"

#include "CInstallEnv.h"
#include "CWnd.h"

CObjectList::CObjectList() = default;
// Qualified so this class's Clear runs, destroying any live control windows before the records and
// their controls are freed.
CObjectList::~CObjectList() { CObjectList::Clear(); }

bool CObjectList::Add(const char* name) {
  auto record = std::make_unique<CObjectInfo>();
  CString section;
  // A null name or a section with no variant fails here; the record made above is freed on return,
  // so the list stays unchanged.
  if (!name || !GetConfigureProfile().FindSpecificSection(name, section)) return false;
  if (!record->GetObjectInfo(section.c_str())) return false;
  m_Records.push_back(std::move(record));
  return true;
}

bool CObjectList::Create() { return true; }

bool CObjectList::Clear() {
  for (auto& record : m_Records) {
    if (record->m_pControl) {
      // Only a window that still exists is destroyed; the control object is freed either way.
      if (record->m_pControl->IsWindow()) record->m_pControl->DestroyWindow();
      record->m_pControl.reset();
    }
  }
  m_Records.clear();
  return true;
}

bool CObjectList::SetOwner(CWnd* owner) {
  m_pOwner = owner;
  return true;
}

CWnd* CObjectList::GetDefaultObject() const {
  for (auto& record : m_Records)
    if (record->m_bDefaultButton) return record->m_pControl.get();
  return nullptr;
}

bool CObjectList::ToggleShow(const char* name) {
  for (auto& record : m_Records) {
    // A null name is compared as an empty string; the loop ends at the first record not skipped,
    // even if that record has no live window.
    if (!record->m_cstrSection.CompareNoCase(name ? name : "")) continue;
    CWnd* control = record->m_pControl.get();
    if (control && control->IsWindow()) control->ShowWindow(control->IsWindowVisible() ? SW_HIDE : SW_SHOW);
    break;
  }
  return true;
}
