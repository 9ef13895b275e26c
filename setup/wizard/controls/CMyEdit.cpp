// CMyEdit: text boxes showing a file.
#include "CMyEdit.h"

#include <cstring>

#include "CInstallEnv.h"
#include "CMyStatic.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Threads.h"
#include "platform/Text.h"

CMyEdit::CMyEdit() : m_hFont(CreateNormalGuiFont()) {}

CMyEdit::~CMyEdit() {
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  if (m_hFont) DeleteObject(m_hFont);
}

BEGIN_MESSAGE_MAP(CMyEdit, CEdit)
  ON_WM_CREATE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CMyEdit::PreCreateWindow(CREATESTRUCTW& cs) {
  cs.dwExStyle |= WS_EX_CLIENTEDGE;
  return TRUE;
}

int CMyEdit::OnCreate(LPCREATESTRUCTW cs) {
  if (CEdit::OnCreate(cs) == -1) return -1;
  CString path = GetInstallEnv().GetFullPath(m_cstrTextFile.c_str(), true);
  if (path.IsEmpty()) return -1;
  HANDLE file = CreateFileW(AfxWide(path.c_str()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  DWORD size = GetFileSize(file, nullptr);
  // The box shows at most a few megabytes; a larger or unreadable file leaves it out.
  if (size == 0 || size == INVALID_FILE_SIZE || size > (16u << 20)) {
    CloseHandle(file);
    return -1;
  }
  m_Buffer.assign(size_t(size), '\0');
  DWORD read = 0;
  BOOL ok = ReadFile(file, m_Buffer.data(), size, &read, nullptr);
  CloseHandle(file);
  if (!ok) return -1;
  m_Buffer.resize(read);
  std::u16string text = platform::AnsiToUtf16(m_Buffer);
  HLOCAL block = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, (text.size() + 1) * sizeof(char16_t));
  if (block) {
    void* p = LocalLock(block);
    std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
    LocalUnlock(block);
    SetHandle(block);  // the control frees its earlier block and owns this one
  }
  CWnd::SetFont(m_hFont, TRUE);
  return 0;
}

void CMyEdit::OnDestroy() {
  // The control frees its own text block when its window goes.
  m_Buffer.clear();
  Default();
}
