// Drawing helpers of the wizard's windows.
#include "AfxGdi.h"

#include "platform/Resources.h"

BOOL CBitmap::LoadBitmap(HINSTANCE module, const char* name) {
  // The old bitmap is deleted first, so a failed load or an empty name leaves the object empty.
  DeleteObject();
  if (!name || !*name) return FALSE;
  std::u16string wide = AfxWide(name);
  m_hObject = ::LoadBitmapW(module, wide.c_str());
  return m_hObject != nullptr;
}

BOOL CBitmap::Attach(HBITMAP bitmap) {
  DeleteObject();
  // The object now owns the handle and deletes it on the next load or on destruction.
  m_hObject = bitmap;
  return bitmap != nullptr;
}

BOOL CBitmap::GetBitmap(BITMAP* info) const {
  // Succeeds only when GetObject fills a whole BITMAP.
  return m_hObject && ::GetObjectW(m_hObject, sizeof(BITMAP), info) == int(sizeof(BITMAP));
}

BOOL CBitmap::DeleteObject() {
  if (!m_hObject) return FALSE;
  ::DeleteObject(m_hObject);
  m_hObject = nullptr;
  return TRUE;
}
