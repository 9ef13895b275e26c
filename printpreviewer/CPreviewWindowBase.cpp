// CPreviewWindowBase: class registration, creation and the shared window procedure.
#include "CPreviewWindowBase.h"

#include "platform/Drawing.h"

// Base handling records the window handle when WM_CREATE arrives and passes every message to
// DefWindowProcW. So m_hwnd is still null while WM_NCCREATE and any earlier message is handled.
LRESULT CPreviewWindowBase::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) m_hwnd = hwnd;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Create calls this on a zeroed structure and sets lpszClassName itself afterwards, so a class
// name set here is overwritten. The procedure is PreviewWindowProc, which routes each message back
// to the object.
void CPreviewWindowBase::FillClass(WNDCLASSEXW& windowClass) {
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = PreviewWindowProc;
  windowClass.hInstance = m_hModule;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A class background names a system colour brush by its colour index plus one.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(INT_PTR(COLOR_INACTIVECAPTION + 1));
}

// The class name carries the module's low 32 bits: "Preview" in a module at 0x10000000 becomes
// "Preview_10000000". An existing class is reused, and losing a registration race to another
// caller is tolerated.
HWND CPreviewWindowBase::Create(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                                int height, HWND parent, HMENU menu, HMODULE module) {
  m_hModule = module;
  WCHAR name[128];
  wnsprintfW(name, std::size(name), u"%s_%08lx", className,
             static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(module) & 0xFFFFFFFFu));
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  if (!GetClassInfoExW(module, name, &windowClass)) {
    // Clears whatever the failed lookup left, so FillClass starts from zeroes with only cbSize
    // set.
    windowClass = WNDCLASSEXW{};
    windowClass.cbSize = sizeof(windowClass);
    FillClass(windowClass);
    windowClass.lpszClassName = name;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  }
  // Passing this object as the creation parameter is what lets PreviewWindowProc bind it at
  // WM_NCCREATE.
  return CreateWindowExW(exStyle, name, title, style, x, y, width, height, parent, menu, module, this);
}

LRESULT CALLBACK PreviewWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<LRESULT>(0, [&]() -> LRESULT {
    CPreviewWindowBase* object = nullptr;
    // WM_NCCREATE carries the CREATESTRUCTW, and the object is stored in GWLP_USERDATA for every
    // later message. Messages sent before it find no object and get default handling.
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      object = create ? static_cast<CPreviewWindowBase*>(create->lpCreateParams) : nullptr;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    } else {
      object = reinterpret_cast<CPreviewWindowBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!object) return DefWindowProcW(hwnd, message, wParam, lParam);
    return object->WindowProc(hwnd, message, wParam, lParam);
  });
}
