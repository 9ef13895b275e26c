// CPreviewFrame: creation, layout, commands, keys and the attach of the document.
#include "CPreviewFrame.h"

#include <algorithm>

#include "PreviewModule.h"
#include "PreviewResources.h"
#include "SheetPainter.h"
#include "SheetSaving.h"
#include "platform/CommonControls.h"
#include "platform/Drawing.h"
#include "platform/DragDrop.h"
#include "platform/Shell.h"

namespace {

// Texts of the text module that replace the menu's after the attach, by command.
struct MenuText {
  UINT command;
  UINT id;
};
// Pairs of menu command and string id; RelabelMenu gives each command that string where it loads.
constexpr MenuText kMenuTexts[] = {{35, 4342}, {36, 4344}, {44, 4345}, {23, 4348}, {24, 4349}, {25, 4350},
                                   {26, 4351}, {27, 4352}, {28, 4353}, {29, 4354}, {30, 4355}, {31, 4356},
                                   {32, 4357}, {33, 4358}};

// Commands not listed give 0, which leaves the tooltip text empty.
UINT TooltipString(UINT command) {
  switch (command) {
    case 35: return 4361;
    case 36: return 4362;
    case 38: return 4616;
    case 39: return 4364;
    case 40: return 4365;
    case 41: return 4366;
    case 42: return 4363;
    default: return 0;
  }
}

}  // namespace

CPreviewFrame::CPreviewFrame(HMODULE module) : hResourceModule(module) {
  InitializeCriticalSection(&cs);
  bInches = g_wLookupLanguage == 1033 ? 1 : 0;
  canvas.phStatus = &hStatus;
}

CPreviewFrame::~CPreviewFrame() { DeleteCriticalSection(&cs); }

void CPreviewFrame::CreateToolbar() {
  TBBUTTON buttons[11] = {};
  // Entries with command 0 become separators; images from 100 up name custom images, the rest are
  // indices into the standard small bitmap.
  const int commands[11] = {0, 38, 35, 0, 0, 36, 0, 42, 39, 40, 41};
  const int images[11] = {0, 104, STD_DELETE, 0, 0, STD_FILESAVE, 0, 100, 101, 102, 103};
  for (int i = 0; i < 11; ++i) {
    buttons[i].iBitmap = commands[i] ? images[i] : 0;
    buttons[i].idCommand = commands[i];
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = commands[i] ? TBSTYLE_BUTTON : TBSTYLE_SEP;
  }
  // Custom images (numbers from 100) follow the standard ones.
  HBITMAP custom = CreateMappedBitmap(hResourceModule, IDB_PREVIEW_BUTTONS, 0, nullptr, 0);
  // The toolbar starts with no buttons; they are added after the custom images so their image
  // indices can be remapped first.
  hToolbar = CreateToolbarEx(m_hwnd, WS_CHILD | WS_VISIBLE | WS_BORDER | TBSTYLE_TOOLTIPS, IDC_TOOLBAR, 11,
                             HINST_COMMCTRL, IDB_STD_SMALL_COLOR, nullptr, 0, 0, 0, 100, 30, sizeof(TBBUTTON));
  // Without a toolbar the custom bitmap is freed here; the toolbar's later users check hToolbar
  // before using it.
  if (!hToolbar) {
    if (custom) DeleteObject(custom);
    return;
  }
  int first = 0;
  if (custom) {
    BITMAP info{};
    GetObjectW(custom, sizeof(info), &info);
    TBADDBITMAP add{nullptr, reinterpret_cast<UINT_PTR>(custom)};
    // The strip holds one image per 16 pixels of width, and TB_ADDBITMAP returns the index of its
    // first image.
    first = int(SendMessageW(hToolbar, TB_ADDBITMAP, WPARAM(info.bmWidth / 16), reinterpret_cast<LPARAM>(&add)));
  }
  for (TBBUTTON& b : buttons)
    if (b.idCommand && b.iBitmap >= 100) b.iBitmap = first + b.iBitmap - 100;
  SendMessageW(hToolbar, TB_ADDBUTTONSW, 11, reinterpret_cast<LPARAM>(buttons));
  // TBSTYLE_LIST puts button text beside the image rather than below it.
  SendMessageW(hToolbar, TB_SETSTYLE, 0, SendMessageW(hToolbar, TB_GETSTYLE, 0, 0) | TBSTYLE_LIST);
  RECT last{};
  // plain is button 10's width plus one, or 24 when its rectangle cannot be read; the two text
  // buttons get that width plus their text's width.
  int plain = SendMessageW(hToolbar, TB_GETITEMRECT, 10, reinterpret_cast<LPARAM>(&last))
                  ? int(last.right - last.left) + 1
                  : 24;
  HDC dc = GetDC(hToolbar);
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(hToolbar, WM_GETFONT, 0, 0)));
  // Only commands 38 and 35 carry text, and a string that does not load leaves that button as it
  // was.
  for (auto [command, id] : {std::pair<int, UINT>{38, 4616}, {35, 4361}}) {
    WCHAR text[256];
    if (!LoadResString(id, text, 256)) continue;
    SIZE size{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_TEXT | TBIF_SIZE;
    info.pszText = text;
    info.cx = WORD(plain + size.cx);
    SendMessageW(hToolbar, TB_SETBUTTONINFOW, WPARAM(command), reinterpret_cast<LPARAM>(&info));
  }
  // Puts back the context's earlier font before the context is released.
  if (oldFont) SelectObject(dc, oldFont);
  ReleaseDC(hToolbar, dc);
  SendMessageW(hToolbar, TB_AUTOSIZE, 0, 0);
}

void CPreviewFrame::CreateZoomBox() {
  if (!hToolbar) return;
  RECT last{};
  SendMessageW(hToolbar, TB_GETITEMRECT, 10, reinterpret_cast<LPARAM>(&last));
  int width = last.right - last.left;
  // The combo box sits 8 pixels right of the last button and eight buttons wide, as a child of the
  // toolbar so it moves with it; 150 is its height including the dropped list.
  hZoomBox = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                             last.right + 8, last.top - 1, 8 * width, 150, hToolbar,
                             reinterpret_cast<HMENU>(UINT_PTR(IDC_ZOOM_BOX)), hResourceModule, nullptr);
  if (!hZoomBox) return;
  SendMessageW(hZoomBox, WM_SETFONT, SendMessageW(hToolbar, WM_GETFONT, 0, 0), FALSE);
  int count = hZoomMenu ? GetMenuItemCount(hZoomMenu) : 0;
  for (int i = 0; i < count; ++i) {
    WCHAR text[256] = {};
    // Items with no text, such as separators, are skipped; the others get string 4367 plus their
    // menu position.
    if (GetMenuStringW(hZoomMenu, UINT(i), text, 256, MF_BYPOSITION) <= 0) continue;
    LoadResString(UINT(4367 + i), text, 256);
    SendMessageW(hZoomBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The box selects the entry whose menu item is the current zoom command.
    if (GetMenuItemID(hZoomMenu, i) == uZoomCommand) SendMessageW(hZoomBox, CB_SETCURSEL, WPARAM(i), 0);
  }
}

RECT CPreviewFrame::LayOut() {
  RECT client{};
  GetClientRect(m_hwnd, &client);
  RECT r{};
  // Toolbar and status bar heights come off the client area before the rulers are placed.
  if (hToolbar && GetWindowRect(hToolbar, &r)) client.top += r.bottom - r.top;
  if (hStatus && GetWindowRect(hStatus, &r)) client.bottom -= r.bottom - r.top;
  nRulerThickness = GetSystemMetrics(SM_CYMENU) + 3;
  const int t = nRulerThickness;
  rcTopRuler = RECT{client.left, client.top, client.right, client.top + t};
  rcLeftRuler = RECT{client.left, client.top, client.left + t, client.bottom};
  // The canvas fills what remains inside the two rulers, one pixel away from them and from the
  // other edges.
  return RECT{client.left + t + 1, client.top + t + 1, client.right - 1, client.bottom - 1};
}

void CPreviewFrame::OnCreate() {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  SendMessageW(m_hwnd, WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(LoadIconW(hResourceModule, MAKEINTRESOURCEW(IDI_PREVIEW))));
  hMenu = GetMenu(m_hwnd);
  // The zoom menu is the first popup of the second menu; without a menu both handles stay null.
  hZoomMenu = hMenu ? GetSubMenu(GetSubMenu(hMenu, 1), 0) : nullptr;
  CreateToolbar();
  CreateZoomBox();
  hStatus = CreateWindowExW(0, STATUSCLASSNAMEW, u"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_BOTTOM, 0, 0, 0, 0,
                            m_hwnd, reinterpret_cast<HMENU>(UINT_PTR(IDC_STATUSBAR)), hResourceModule, nullptr);
  // LayOut runs after the toolbar and status bar exist, so their heights are subtracted.
  RECT c = LayOut();
  canvas.hFrame = m_hwnd;
  canvas.Create(WS_EX_CLIENTEDGE, u"Canvas", u"Canvas", WS_CHILD | WS_VISIBLE, c.left, c.top, c.right - c.left,
                c.bottom - c.top, m_hwnd, nullptr, hResourceModule);
  DragAcceptFiles(m_hwnd, TRUE);
}

void CPreviewFrame::OnSize(int width, int) {
  if (hToolbar) {
    RECT r{};
    GetWindowRect(hToolbar, &r);
    MoveWindow(hToolbar, 0, 0, width, r.bottom - r.top, TRUE);
  }
  if (hStatus) {
    // Right edges of the three status parts. Example: width 800 gives 370, 740 and 780.
    int parts[3] = {(width - 60) / 2, width - 60, width - 20};
    SendMessageW(hStatus, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
    // WM_SIZE makes the status bar fit itself to the new frame size.
    SendMessageW(hStatus, WM_SIZE, 0, 0);
  }
  RECT c = LayOut();
  if (canvas.m_hwnd) MoveWindow(canvas.m_hwnd, c.left, c.top, c.right - c.left, c.bottom - c.top, TRUE);
}

void CPreviewFrame::Zoom(UINT command) {
  // Commands 23 to 30 pick a fixed percent at index command − 23 (23 is 1000, 27 is 100, 30 is
  // 10); 31 to 33 pick modes 2 to 4 with no percent. The command must lie in 23..33, since the
  // array index and the box selection rely on it.
  static const int kPercent[8] = {1000, 500, 250, 125, 100, 50, 25, 10};
  uZoomCommand = command;
  if (command <= 30) canvas.SetZoom(1, kPercent[command - 23]);
  else canvas.SetZoom(int(command - 31 + 2), 0);
  // Box entries are indexed like the commands, so command 33 selects entry 10.
  if (hZoomBox) SendMessageW(hZoomBox, CB_SETCURSEL, WPARAM(command - 23), 0);
}

void CPreviewFrame::OnCommand(UINT command, UINT notification, HWND) {
  if (command == IDC_ZOOM_BOX) {
    // Only a confirmed selection zooms: the entry's position is looked up in the zoom menu, and
    // ids outside 23..33 are ignored.
    if (notification != CBN_SELENDOK || !hZoomMenu) return;
    int index = int(SendMessageW(hZoomBox, CB_GETCURSEL, 0, 0));
    UINT item = index >= 0 ? GetMenuItemID(hZoomMenu, index) : 0;
    if (item >= 23 && item <= 33) Zoom(item);
    return;
  }
  switch (command) {
    case 23: case 24: case 25: case 26: case 27: case 28: case 29: case 30: case 31: case 32: case 33:
      Zoom(command);
      break;
    case IDC_CANCEL_PRINTING:
    case IDC_EXIT:
      // bPrintResult records the choice (0 for cancel or exit, 1 for print) before the frame
      // closes; the close is posted so this command returns first.
      bPrintResult = 0;
      PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
      break;
    case IDC_SAVE_AS:
    case IDC_SAVE_AS_2:
      // Held so AttachDocument cannot swap pDocument and hand it back for destruction while the
      // sheets are being saved.
      EnterCriticalSection(&cs);
      if (pDocument) SaveSheets(*pDocument, canvas.nResolution, canvas.hStringModule);
      LeaveCriticalSection(&cs);
      break;
    case IDC_PRINT_TO:
      bPrintResult = 1;
      PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
      break;
    case IDC_PREVIOUS_PAGE: canvas.GoToPage(-1); break;
    case IDC_NEXT_PAGE: canvas.GoToPage(1); break;
    case IDC_LAST_PAGE: canvas.GoToPage(65535); break;
    case IDC_FIRST_PAGE: canvas.GoToPage(-65535); break;
    default: break;
  }
}

void CPreviewFrame::UpdateNavigation() {
  if (!hToolbar) return;
  // First and previous follow whether the canvas can move back, next and last whether it can move
  // forward.
  BOOL back = canvas.CanMove(-1), forward = canvas.CanMove(1);
  SendMessageW(hToolbar, TB_ENABLEBUTTON, IDC_FIRST_PAGE, back);
  SendMessageW(hToolbar, TB_ENABLEBUTTON, IDC_PREVIOUS_PAGE, back);
  SendMessageW(hToolbar, TB_ENABLEBUTTON, IDC_NEXT_PAGE, forward);
  SendMessageW(hToolbar, TB_ENABLEBUTTON, IDC_LAST_PAGE, forward);
}

void CPreviewFrame::RelabelMenu(const WCHAR* printerName) {
  if (!hMenu) return;
  WCHAR format[256];
  if (LoadResString(4341, format, 256)) {
    // The printer name is text, not format: its percent signs are doubled before formatting.
    std::u16string text = format;
    // Example: the name A%B is appended as A%%B, which the formatting below turns back into A%B.
    for (const WCHAR* p = printerName; p && *p; ++p) {
      // Stops before the text would pass 259 units, never splitting a doubled percent sign.
      if (text.size() + (*p == u'%' ? 2 : 1) > 259) break;
      text += *p;
      if (*p == u'%') text += u'%';
    }
    WCHAR formatted[1100];
    wnsprintfW(formatted, std::size(formatted), text.c_str(), printerName ? printerName : u"");
    // Cuts the menu text to 259 units.
    formatted[259] = 0;
    ModifyMenuW(hMenu, IDC_PRINT_TO, MF_BYCOMMAND | MF_STRING, IDC_PRINT_TO, formatted);
  }
  // Gives a popup new text by position while keeping its submenu handle.
  auto popup = [&](HMENU parent, int position, UINT id) {
    WCHAR text[256];
    HMENU sub = GetSubMenu(parent, position);
    if (sub && LoadResString(id, text, 256))
      ModifyMenuW(parent, UINT(position), MF_BYPOSITION | MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), text);
  };
  HMENU view = GetSubMenu(hMenu, 1);
  popup(hMenu, 0, 4340);
  popup(hMenu, 1, 4346);
  if (view) popup(view, 0, 4347);
  for (const MenuText& item : kMenuTexts) {
    WCHAR text[256];
    if (LoadResString(item.id, text, 256))
      ModifyMenuW(hMenu, item.command, MF_BYCOMMAND | MF_STRING, item.command, text);
  }
  // These three commands are enabled in the menu whatever their state was before.
  for (UINT command : {UINT(IDC_PRINT_TO), UINT(IDC_CANCEL_PRINTING), UINT(IDC_EXIT)})
    EnableMenuItem(hMenu, command, MF_BYCOMMAND | MF_ENABLED);
}

CPreviewDocument* CPreviewFrame::AttachDocument(CPreviewDocument* document, const WCHAR* printerName, HMODULE module) {
  // The swap happens under cs, the lock OnCommand holds while saving, so a save sees either the
  // old or the new document whole.
  EnterCriticalSection(&cs);
  CPreviewDocument* previous = pDocument;
  pDocument = document;
  // Attaching always switches the rulers to inches, whatever the constructor chose from the
  // language.
  bInches = 1;
  LeaveCriticalSection(&cs);
  canvas.hStringModule = module;
  if (canvas.m_hwnd) {
    HDC dc = GetDC(canvas.m_hwnd);
    if (dc) {
      canvas.nDisplayResolution = GetDeviceCaps(dc, LOGPIXELSY);
      ReleaseDC(canvas.m_hwnd, dc);
    }
  }
  canvas.nZoomMode = 1;
  // Canvas fields are reset under the canvas's own lock: slot and page return to 0 and the largest
  // page size is measured again.
  EnterCriticalSection(&canvas.cs);
  canvas.pDocument = document;
  canvas.ullCurrentSlot = canvas.ullCurrentPage = 0;
  if (document) LargestPage(*document, &canvas.nLargestWidth, &canvas.nLargestHeight);
  canvas.SetZoom(4, 0);
  LeaveCriticalSection(&canvas.cs);
  canvas.UpdateStatus();
  canvas.Layout();
  // The two-page view is forced only the first time a book or tablet two-sided document is
  // attached; later attaches keep the zoom the user chose.
  if (document && (IsBookTwoSided(*document) || IsTabletTwoSided(*document)) && !fTwoPagesSwitched) {
    fTwoPagesSwitched = TRUE;
    uZoomCommand = IDC_ZOOM_TWO_PAGES;
    canvas.SetZoom(4, 0);
    if (hZoomBox) SendMessageW(hZoomBox, CB_SETCURSEL, 10, 0);
  }
  if (document && m_hwnd) {
    // The title is the printer name, " - " and the title text, cut to 255 units.
    std::u16string title = document->pJob->wszPrinterName;
    title += u" - ";
    title += document->pJob->wszTitleText;
    if (title.size() > 255) title.resize(255);
    SetWindowTextW(m_hwnd, title.c_str());
    RelabelMenu(printerName);
  }
  if (hToolbar) {
    SendMessageW(hToolbar, TB_ENABLEBUTTON, IDC_PRINT_TO, TRUE);
    SendMessageW(hToolbar, TB_ENABLEBUTTON, IDC_CANCEL_PRINTING, TRUE);
  }
  // Sent rather than called, so UpdateNavigation runs on the frame window's thread when this
  // method runs on the document thread.
  if (m_hwnd) SendMessageW(m_hwnd, kUpdateNavigation, 0, 0);
  if (canvas.m_hwnd) InvalidateRect(canvas.m_hwnd, nullptr, TRUE);
  canvas.Layout();
  // The previous document is handed back; the caller destroys it.
  return previous;
}

void CPreviewFrame::OnDropFiles(HDROP drop) {
  WCHAR path[MAX_PATH] = {};
  // Only the first dropped file is used; it is printed through the shell's print verb with its
  // window hidden.
  if (DragQueryFileW(drop, 0, path, MAX_PATH)) {
    OutputDebugStringW(path);
    OutputDebugStringW(u"\n");
    ShellExecuteW(m_hwnd, u"print", path, nullptr, nullptr, SW_HIDE);
  }
  // Frees the drop handle whether or not a name was read.
  DragFinish(drop);
}

LRESULT CPreviewFrame::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // m_hwnd is set before OnCreate, which creates child windows with it as their parent.
      m_hwnd = hwnd;
      OnCreate();
      return 0;
    case WM_SIZE:
      OnSize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // Keeps the frame at least 320 by 240 pixels.
      if (info) info->ptMinTrackSize = POINT{320, 240};
      return 0;
    }
    case WM_CLOSE:
      // Closing destroys the frame, and the destroy below ends the message loop.
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_KEYUP:
      // Page keys act on release, with the same steps as the toolbar's page commands.
      switch (wParam) {
        case VK_PRIOR: canvas.GoToPage(-1); break;
        case VK_NEXT: canvas.GoToPage(1); break;
        case VK_END: canvas.GoToPage(65535); break;
        case VK_HOME: canvas.GoToPage(-65535); break;
        default: break;
      }
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header && header->code == TTN_GETDISPINFOW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        // The text lives in a member so its pointer stays valid after this handler returns; a null
        // hinst makes the tooltip read lpszText as the text itself.
        wszTooltip[0] = 0;
        if (UINT id = TooltipString(UINT(header->idFrom))) LoadResString(id, wszTooltip, 256);
        info->lpszText = wszTooltip;
        info->hinst = nullptr;
        return 0;
      }
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    case WM_ENTERMENULOOP:
      if (hZoomMenu) {
        int count = GetMenuItemCount(hZoomMenu);
        // Clears every zoom check before checking the current command, so only one stays checked.
        for (int i = 0; i < count; ++i) CheckMenuItem(hZoomMenu, UINT(i), MF_BYPOSITION | MF_UNCHECKED);
        CheckMenuItem(hZoomMenu, uZoomCommand, MF_BYCOMMAND | MF_CHECKED);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) PaintRulers(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case kRepaintRulers: {
      // Repaints the rulers outside WM_PAINT through a window context that is released at once.
      HDC dc = GetDC(hwnd);
      if (dc) {
        PaintRulers(dc);
        ReleaseDC(hwnd, dc);
      }
      return 0;
    }
    case kUpdateNavigation:
      UpdateNavigation();
      return 0;
    case WM_QUERYNEWPALETTE:
      return canvas.m_hwnd ? SendMessageW(canvas.m_hwnd, message, wParam, lParam) : FALSE;
    case WM_PALETTECHANGED:
      // Not forwarded when the frame or the canvas itself changed the palette, which would make
      // the canvas react to its own change.
      if (canvas.m_hwnd && reinterpret_cast<HWND>(wParam) != hwnd && reinterpret_cast<HWND>(wParam) != canvas.m_hwnd)
        SendMessageW(canvas.m_hwnd, message, wParam, lParam);
      return 0;
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
      // Forwarded so the canvas learns when a move or resize starts and ends.
      if (canvas.m_hwnd) SendMessageW(canvas.m_hwnd, message, wParam, lParam);
      return 0;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    default:
      // Every other message goes to the base class's handling.
      return CPreviewWindowBase::WindowProc(hwnd, message, wParam, lParam);
  }
}
