// CObjectList: the described objects of one control kind of a window, each with the control made
// for it; the kinds' lists override Create.
#pragma once

#include <memory>
#include <vector>

#include "CObjectInfo.h"
#include "CSkinHelper.h"

class CWnd;

class CObjectList : public CSkinHelper {
 public:
  CObjectList();
  ~CObjectList() override;
  CObjectList(const CObjectList&) = delete;
  CObjectList& operator=(const CObjectList&) = delete;

  // Adds the object of that section (its most specific variant); false when none can be read.
  virtual bool Add(const char* name);
  // Creates the control windows of the objects on the owner. The base creates nothing. True.
  virtual bool Create();
  // Destroys every control window and drops every object. True.
  virtual bool Clear();
  bool SetOwner(CWnd* owner);
  CWnd* GetOwner() const { return m_pOwner; }
  // The control of the first object with DEFAULT_BUTTON set, else null.
  CWnd* GetDefaultObject() const;
  // Shows the hidden (hides the shown) control of the first object of that section. True.
  bool ToggleShow(const char* name);

  std::vector<std::unique_ptr<CObjectInfo>> m_Records;

 protected:
  CWnd* m_pOwner = nullptr;
};
