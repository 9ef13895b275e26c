// The core driver's property sheets: printing preferences (the plug-in's pages and the driver's
// Advanced page), the Advanced dialog alone, and printer properties (Device Settings).
#include <algorithm>
#include <cstring>

#include "FeatureFile.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/PropertySheets.h"
#include "platform/Text.h"
#include "platform/internal/PrintDriverHost.h"

namespace platform::printdriver {

BOOL APIENTRY UpdateTreeSetting(PVOID pdriverobj, PVOID pOptItem, DWORD dwPreviousSelection, DWORD dwMode);

namespace {

constexpr int kFirstControl = 1000;
constexpr int kRowHeight = 15, kRowsPerColumn = 14, kColumnWidth = 164;

// One sheet while it runs: the option tree it edits, the pages the plug-in added and what the
// driver's own page last applied.
struct HostSheet {
  DriverSession* session = nullptr;
  UiTree* tree = nullptr;
  std::vector<HPROPSHEETPAGE> pluginPages;
  int startPage = -1;  // index among the plug-in's pages; -1 the driver's own page
  size_t coreBytes = 0;
  std::vector<BYTE> appliedCore;  // public part and core block as of the last Apply
  std::vector<size_t> rowItems;   // item index of each combo box row
  bool ownPageCreated = false;
};

// The items the driver's own page shows: visible list items of the tree.
std::vector<size_t> ShownItems(const UiTree& tree) {
  std::vector<size_t> rows;
  for (size_t i = 0; i < tree.items.size(); ++i) {
    const OPTITEM& item = tree.items[i];
    if ((item.Flags & OPTIF_HIDE) || !item.pOptType || item.pOptType->Type != TVOT_LISTBOX) continue;
    rows.push_back(i);
  }
  return rows;
}

LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  return Guarded<LONG_PTR>(0, [&]() -> LONG_PTR {
    auto* sheet = static_cast<HostSheet*>(hComPropSheet);
    if (!sheet) return 0;
    switch (function) {
      case CPSFUNC_ADD_PROPSHEETPAGEW: {
        auto* psp = reinterpret_cast<LPCPROPSHEETPAGEW>(lParam1);
        if (!psp) return 0;
        HPROPSHEETPAGE page = CreatePropertySheetPageW(psp);
        if (!page) return 0;
        sheet->pluginPages.push_back(page);
        return reinterpret_cast<LONG_PTR>(page);
      }
      case CPSFUNC_ADD_HPROPSHEETPAGE: {
        auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
        if (!page) return 0;
        sheet->pluginPages.push_back(page);
        return reinterpret_cast<LONG_PTR>(page);
      }
      case CPSFUNC_SET_HSTARTPAGE: {
        auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
        if (!page) {
          sheet->startPage = -1;  // SSP_STDPAGE1 and any other index: the driver's own page
          return 1;
        }
        auto it = std::find(sheet->pluginPages.begin(), sheet->pluginPages.end(), page);
        if (it == sheet->pluginPages.end()) return 0;
        sheet->startPage = static_cast<int>(it - sheet->pluginPages.begin());
        return 1;
      }
      case CPSFUNC_GET_PAGECOUNT: return static_cast<LONG_PTR>(sheet->pluginPages.size() + 1);
      case CPSFUNC_SET_RESULT: return 1;
      default: (void)lParam2; return 0;
    }
  });
}

void ShowSelections(HWND page, const HostSheet& sheet) {
  for (size_t r = 0; r < sheet.rowItems.size(); ++r) {
    const OPTITEM& item = sheet.tree->items[sheet.rowItems[r]];
    SendDlgItemMessageW(page, kFirstControl + 2 * int(r) + 1, CB_SETCURSEL, WPARAM(item.Sel), 0);
  }
}

// The driver's own page: one row (name, drop-down list) per feature of the tree.
INT_PTR CALLBACK AdvancedPageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  return Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    auto* sheet = reinterpret_cast<HostSheet*>(GetWindowLongPtrW(page, DWLP_USER));
    switch (msg) {
      case WM_INITDIALOG: {
        sheet = reinterpret_cast<HostSheet*>(reinterpret_cast<PROPSHEETPAGEW*>(lp)->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
        sheet->ownPageCreated = true;
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0));
        for (size_t r = 0; r < sheet->rowItems.size(); ++r) {
          OPTITEM& item = sheet->tree->items[sheet->rowItems[r]];
          int column = int(r) / kRowsPerColumn, row = int(r) % kRowsPerColumn;
          RECT label{7 + column * kColumnWidth, 7 + row * kRowHeight + 2, 7 + column * kColumnWidth + 76,
                     7 + row * kRowHeight + 12};
          RECT box{label.right + 2, 7 + row * kRowHeight, label.right + 82, 7 + row * kRowHeight + 80};
          MapDialogRect(page, &label);
          MapDialogRect(page, &box);
          int id = kFirstControl + 2 * int(r);
          LPCWSTR name = reinterpret_cast<ULONG_PTR>(item.pName) >= 0x10000 ? item.pName : u"";
          HWND text = CreateWindowExW(0, u"Static", name, WS_CHILD | WS_VISIBLE | SS_LEFT, label.left, label.top,
                                      label.right - label.left, label.bottom - label.top, page,
                                      reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
          HWND combo = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                                       box.left, box.top, box.right - box.left, box.bottom - box.top, page,
                                       reinterpret_cast<HMENU>(intptr_t(id + 1)), nullptr, nullptr);
          for (HWND w : {text, combo}) {
            if (w && font) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
          }
          int feature = sheet->tree->itemFeature[sheet->rowItems[r]];
          for (WORD o = 0; o < item.pOptType->Count; ++o) {
            const OPTPARAM& p = item.pOptType->pOptParam[o];
            // A choice named by a resource id shows the text the driver's resources give it.
            LPCWSTR option = reinterpret_cast<ULONG_PTR>(p.pData) >= 0x10000 ? p.pData : u"";
            if (option[0] == 0 && feature >= 0) {
              const auto& options = sheet->tree->session->Features().features[size_t(feature)].options;
              if (o < options.size()) option = options[o].name.c_str();
            }
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(option));
          }
        }
        ShowSelections(page, *sheet);
        return TRUE;
      }
      case WM_COMMAND: {
        int id = LOWORD(wp) - kFirstControl;
        if (!sheet || HIWORD(wp) != CBN_SELCHANGE || id < 0 || id % 2 != 1) return FALSE;
        size_t row = size_t(id / 2);
        if (row >= sheet->rowItems.size()) return FALSE;
        OPTITEM& item = sheet->tree->items[sheet->rowItems[row]];
        LRESULT chosen = SendMessageW(reinterpret_cast<HWND>(lp), CB_GETCURSEL, 0, 0);
        if (chosen < 0 || chosen >= item.pOptType->Count || chosen == item.Sel) return TRUE;
        LONG previous = item.Sel;
        item.Sel = static_cast<LONG>(chosen);
        item.Flags |= OPTIF_CHANGED;
        // As a person's change in the tree: constraints, warning marks and the plug-in's callback.
        UpdateTreeSetting(&sheet->tree->obj, &item, static_cast<DWORD>(previous), sheet->tree->mode);
        ShowSelections(page, *sheet);
        PropSheet_Changed(GetParent(page), page);
        return TRUE;
      }
      case WM_NOTIFY: {
        auto* n = reinterpret_cast<NMHDR*>(lp);
        if (!sheet || !n) return FALSE;
        if (n->code == PSN_APPLY) {
          const BYTE* dm = sheet->tree->devmode.data();
          sheet->appliedCore.assign(dm, dm + sheet->coreBytes);
          SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
          return TRUE;
        }
        return FALSE;
      }
    }
    return FALSE;
  });
}

// A page template without controls (the page makes its rows); 8-point dialog font.
std::vector<BYTE> AdvancedTemplate(int rows) {
  std::vector<BYTE> t(sizeof(DLGTEMPLATE));
  DLGTEMPLATE d{};
  d.style = WS_CHILD | DS_CONTROL | DS_SETFONT;
  int columns = std::max(1, (rows + kRowsPerColumn - 1) / kRowsPerColumn);
  d.cx = static_cast<short>(std::max(200, 14 + columns * kColumnWidth));
  d.cy = static_cast<short>(14 + std::min(rows, kRowsPerColumn) * kRowHeight + 20);
  std::memcpy(t.data(), &d, sizeof(d));
  auto word = [&t](WORD w) {
    t.push_back(BYTE(w & 0xFF));
    t.push_back(BYTE(w >> 8));
  };
  word(0);  // no menu
  word(0);  // the dialog class
  word(0);  // no title
  word(8);
  for (char16_t c : std::u16string_view(u"MS Shell Dlg")) word(c);
  word(0);
  return t;
}

}  // namespace

LONG DriverSession::RunPropertySheet(HWND parent, DWORD kind, std::vector<BYTE>* devmode) {
  const bool device = kind == kDeviceSheet;
  std::unique_ptr<UiTree> tree = BuildTree(device ? OEMCUIP_PRNPROP : OEMCUIP_DOCPROP, *devmode);
  if (m_plugin) tree->CallCommonUIProp();
  HostSheet sheet;
  sheet.session = this;
  sheet.tree = tree.get();
  sheet.coreBytes = sizeof(DEVMODEW) + sizeof(CorePrivate);
  sheet.appliedCore.assign(tree->devmode.begin(), tree->devmode.begin() + long(sheet.coreBytes));
  sheet.rowItems = ShownItems(*tree);

  HANDLE heap = HeapCreate(0, 0, 0);
  if (!heap) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  OEMUIPSPARAM ps{};
  ps.cbSize = sizeof(ps);
  ps.poemuiobj = &tree->obj;
  ps.hPrinter = m_printer;
  ps.pPrinterName = m_printerName.data();
  ps.hModule = m_module;
  ps.hOEMHeap = heap;
  ps.pPublicDM = tree->param.pPublicDM;
  ps.pOEMDM = tree->param.pOEMDM;
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof(info);
  info.Version = 0x0100;
  info.hComPropSheet = &sheet;
  info.pfnComPropSheet = &ComPropSheet;
  info.lParamInit = reinterpret_cast<LPARAM>(&ps);
  auto callPlugin = [&](WORD reason, LPARAM lParam) {
    if (!m_plugin || kind == kAdvancedOnly) return;
    info.Reason = reason;
    if (device) {
      m_plugin->DevicePropertySheets(&info, lParam);
    } else {
      m_plugin->DocumentPropertySheets(&info, lParam);
    }
  };
  callPlugin(PROPSHEETUI_REASON_INIT, reinterpret_cast<LPARAM>(&ps));

  std::vector<BYTE> pageTemplate = AdvancedTemplate(static_cast<int>(sheet.rowItems.size()));
  PROPSHEETPAGEW own{};
  own.dwSize = sizeof(own);
  own.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
  own.pResource = reinterpret_cast<LPCDLGTEMPLATEW>(pageTemplate.data());
  own.pszTitle = device ? u"Device Settings" : u"Advanced";
  own.pfnDlgProc = &AdvancedPageProc;
  own.lParam = reinterpret_cast<LPARAM>(&sheet);
  std::vector<HPROPSHEETPAGE> pages = sheet.pluginPages;
  HPROPSHEETPAGE ownPage = CreatePropertySheetPageW(&own);
  if (ownPage) pages.push_back(ownPage);

  std::u16string caption = m_printerName + (device ? u" Properties" : u" Printing Preferences");
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof(header);
  header.dwFlags = PSH_NOCONTEXTHELP;
  header.hwndParent = parent;
  header.pszCaption = caption.c_str();
  header.nPages = static_cast<UINT>(pages.size());
  header.nStartPage = sheet.startPage >= 0 ? UINT(sheet.startPage) : UINT(pages.size() - 1);
  header.phpage = pages.data();
  INT_PTR shown = pages.empty() ? -1 : PropertySheetW(&header);
  if (shown < 0) {
    for (HPROPSHEETPAGE p : pages) DestroyPropertySheetPage(p);
  }

  SETRESULT_INFO result{};
  result.cbSize = sizeof(result);
  result.Result = shown == 1 ? CPSUI_OK : CPSUI_CANCEL;
  callPlugin(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result));
  callPlugin(PROPSHEETUI_REASON_DESTROY, shown == 1 ? 1 : 0);
  HeapDestroy(heap);
  if (shown < 0) return -1;
  if (shown == 1) {
    // The driver's part as last applied on its page (changes made there after the last Apply are
    // not kept); the plug-in's part as it committed it.
    if (sheet.ownPageCreated) std::memcpy(tree->devmode.data(), sheet.appliedCore.data(), sheet.coreBytes);
    *devmode = tree->devmode;
    return IDOK;
  }
  return IDCANCEL;
}

}  // namespace platform::printdriver
