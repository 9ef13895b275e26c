// CTabData: the base of every page object and of the feature model: the sheet it belongs to, the
// per-user store and the value helpers the pages share.
#pragma once

#include "CDriverHelper.h"
#include "PreviewState.h"
#include "SheetSettings.h"
#include "platform/CommonControls.h"
#include "platform/Windowing.h"

struct TabPageContext;

class CTabData : public CDriverHelper {
 public:
  CTabData();
  ~CTabData() = default;

  // ---- Per-user store ----
  // Creates the printer's store GUID when it has none; 1 only when a new GUID was written.
  int EnsureUserStoreGuid(LPCWSTR printerName);
  // A GUID as the store's name: "%lx-%04x-%04x-%04x-" and three "%04x" (the last eight bytes read
  // as little-endian 16-bit words); `text` holds 50 characters.
  static void FormatStoreGuid(const GUID& g, WCHAR* text);
  // Writes a value for the current user (under HKCU Software\Corvane\<GUID>[\subKey]) or, not for
  // the user, as printer data. 1 on success.
  int WriteUserSetting(HANDLE hPrinter, BOOL forUser, LPCWSTR subKey, LPCWSTR name, const BYTE* data, DWORD size,
                       DWORD type);
  // Reads a value of the user's store, falling back to the printer's PrinterDriverData value of the
  // same name when the user has no key yet. The data is a LocalAlloc block freed by the caller.
  int ReadUserSetting(HANDLE hPrinter, LPCWSTR subKey, LPCWSTR name, BYTE** data, DWORD* size);
  // The same for the default user's store (HKEY_USERS\.DEFAULT Software\Corvane\<GUID>[\subKey]),
  // with the printer data of that name when that key does not open or the store's name is no
  // single key name; 0 without a store name.
  int ReadDefaultUserSetting(HANDLE hPrinter, LPCWSTR subKey, LPCWSTR name, BYTE** data, DWORD* size);
  // Publishes the core driver's bins (QXTrayCount, QXTRAYINFOREGDATA) and media types
  // (QXMediaCount, QXMEDIAINFOREGDATA) as printer data when its two answers agree.
  void PublishTrayTable(LPCWSTR printerName);
  void PublishMediaTable(LPCWSTR printerName);
  // Printer data "InstallDate": the UTC time as "MM/DD/YYYY:hh:mm:ss"; TRUE when the printer opened.
  BOOL WriteInstallDate(LPCWSTR printerName);
  // Deletes an HKCU key with all its sub keys; the last open's error code.
  static LONG DeleteUserKeyTree(LPCWSTR path);

  // ---- Value helpers ----
  static int IsAllDigits(LPCWSTR text);
  static int IsAllAlphanumeric(LPCWSTR text);
  static int GetDuplexDirection(int pagesPerSheetCode, int orientation, int flip, int booklet);
  static int FormatLocaleNumber(double value, WCHAR** text);
  // 25 strings of one id, one per UI language of the language table; 1 when all were found.
  static int LoadStringAllLanguages(HMODULE module, DWORD id, WCHAR*** out);
  static int IsNoneText(LPCWSTR text, HMODULE module);
  int LoadStatusResourceDll(LPCWSTR printerName);
  static int MakeExportName(WCHAR* out);
  // The width and height (tenths of a millimetre) of the first paper of the list with that id; 1
  // only when both are nonzero, 0 when the id is absent.
  static int LookupPaperDimensions(WORD paperId, LONG* width, LONG* height, const SheetSettings* settings);
  // The angle of the printed paper's diagonal in whole degrees (52 for a paper not in the list),
  // from the sheet's devmodes.
  int GetPaperDiagonalAngle(const SheetSettings* settings);
  // Copies the watermark of the model's working devmode into a tab's preview state (texts cut to
  // 255 characters; the diagonal angle for angle kind 0).
  void FillPreviewState(PreviewState* state, const SheetSettings* settings, DevmodeWatermark watermark);
  // 1 when the current directory can be switched to `path` (and it is switched back).
  static int RunInDirectory(LPCWSTR path);
  static int WriteRegistryValue(HKEY root, LPCWSTR subKey, LPCWSTR name, DWORD type, const BYTE* data, DWORD size);

  // ---- Window and drawing helpers ----
  // Sets the window's text to string `id` (the English fallback when it is missing).
  BOOL SetWindowTextById(DWORD id, HWND window, LPCWSTR fallback);
  // Draws an image through its mask over the control's area (the mask white where the background
  // stays), from the control's top-left corner.
  static void DrawMaskedBitmap(HWND dialog, HDC dc, UINT imageId, UINT maskId, int controlId, HINSTANCE module);
  // Paints a bitmap into a control in answer to WM_PAINT (mirrored for right-to-left dialogs).
  static void PaintControlBitmap(HWND dialog, BOOL mirrored, UINT bitmapId, int controlId, HINSTANCE module);
  // Draws a bitmap transparently (its top-left pixel's colour) at the control's top-left corner.
  static void DrawControlBitmap(HWND dialog, HINSTANCE module, UINT bitmapId, int controlId);
  // A 1-bit mask of the bitmap: white where it has its top-left pixel's colour, black elsewhere.
  static HBITMAP MakeBitmapMask(HDC dc, HBITMAP bitmap);
  static void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y);
  // Gives the page's preview-dimensions text (control 889) the hand cursor.
  void HookPreviewDimensionsControl();
  static LRESULT CALLBACK PreviewDimensionsWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  // The "Printed on:" line for the sheet's paper; SetWindowTextW's result, 0 for a paper not in
  // the list.
  int ShowPrintedOnText(const BYTE* pdm, const SheetSettings* settings, HWND window);
  // Makes the drop-down list as wide as its widest entry and a scroll bar.
  static void FitComboDropWidth(HWND combo);
  static void GetControlRect(HWND dialog, HWND control, RECT* rect, int* width, int* height);
  static void MoveControl(HWND control, const RECT* rect, int width, int height, double top);
  // Inserts an item at `level` (1 under the root, 2 under the last level-1 item, else under the
  // last level-2 item) after the last item inserted; returns its handle.
  static HTREEITEM InsertTreeItem(HWND tree, LPCWSTR text, int level);
  // Which window WM_CONTEXTMENU help goes to, after a click on the page itself was turned into the
  // page's child under the point: a visible child, any child, or whatever window that gave.
  enum ContextHelpTarget { kHelpVisibleChild, kHelpAnyChild, kHelpAnyWindow };
  // Context help on a page: WM_HELP on the item of its HELPINFO (HH_TP_HELP_WM_HELP), WM_CONTEXTMENU
  // on the window clicked, or on the page's child under the screen point when the page itself was
  // clicked (HH_TP_HELP_CONTEXTMENU), when it is a `target`; `table` holds the {control, help id} pairs
  // ended by {0, 0}. TRUE when help was asked for (WM_HELP: the HELPINFO was there).
  static BOOL ShowPageHelp(HWND page, UINT msg, WPARAM wParam, LPARAM lParam, LPCWSTR helpFile, DWORD* table,
                           ContextHelpTarget target = kHelpVisibleChild);

  // ---- The tab dialog procedures' entry ----
  // What a tab's message needs of its page block besides the tab object and the feature model.
  enum PageNeeds : unsigned {
    kNeedModel = 0,      // the tab object and the feature model only
    kNeedSheet = 1,      // the sheet parameters
    kNeedDevmode = 3,    // the sheet parameters with their private devmode (pOEMDM)
    kNeedRules = 4,      // the helper-XML rules (with one of the above)
  };
  // The page block itself, or null with ERROR_INVALID_DATA when it lacks what `needs` names.
  static TabPageContext* CheckedPageContext(TabPageContext* context, unsigned needs = kNeedDevmode);
  // The page block of a message other than WM_INITDIALOG (the window's DWLP_USER), checked the same way.
  static TabPageContext* PageContextOf(HWND dialog, unsigned needs = kNeedDevmode);
  // The page block of WM_INITDIALOG (the lParam of the PROPSHEETPAGEW in `lParam`), checked the same way.
  static TabPageContext* InitPageContextOf(LPARAM lParam, unsigned needs = kNeedDevmode);
  // The common sheet's answer to CPSFUNC_SET_RESULT CPSUI_OK for the page at `index` of the sheet's
  // page block (0 without the block or its callback).
  static LONG_PTR SetSheetPageResult(TabPageContext* context, int index);
  // The end of a tab's PSN_APPLY: the page at the model's page position commits the pages to the
  // devmode, the quick-set mark ends, the common sheet hears the result (SetSheetPageResult), that
  // page exports the configuration, and DWLP_MSGRESULT is PSNRET_NOERROR. 0 when the sheet took the
  // result, else 2.
  static INT_PTR FinishPageApply(HWND dialog, TabPageContext* context, int index);
  // Answers WM_SETCURSOR: the hand over the preview's two picture buttons (only shown ones when
  // `visibleOnly`), else the arrow; DWLP_MSGRESULT TRUE. Returns TRUE.
  static BOOL SetPreviewCursor(HWND dialog, int landId, int portId, bool visibleOnly = false);
  // Copies the watermark of a working devmode (`work`) into the preview state (FillPreviewState) and
  // returns it, its texts ended within their 256 characters.
  DevmodeWatermark FillPreviewWatermark(PreviewState* state, const SheetSettings* settings, const BYTE* work);
  // The preview's document paper (the public devmode's, when there is one) and, when the state fits
  // to another paper (bFitToPaper 1), that paper of the working devmode; a paper not in the list
  // leaves its sides as they were.
  void FillPreviewPapers(PreviewState* state, const SheetSettings* settings, const BYTE* work);
  // Sheet fields (set by the pages).
  HWND m_helpButton = nullptr;
  HWND m_portraitButton = nullptr;
  HWND m_landscapeButton = nullptr;
  DWORD m_pageFlag = 0;
  DEVMODEW* m_devmode = nullptr;
  WCHAR m_printerName[256] = {};
  // Null until the sheet assembly sets them: until then there is no sheet.
  void* m_heapCell = nullptr;
  void* m_sheetParams = nullptr;
  HWND m_pageWindow = nullptr;

};
