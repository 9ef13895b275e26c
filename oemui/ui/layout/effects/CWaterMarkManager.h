// CWaterMarkManager: the list of watermarks a document can carry (" [none]", the three built-in
// ones and those an administrator or the user made), loaded from the printer-wide pool in the
// printer's data and the user's own pool in the per-user store, merged, and written back when the
// sheet is applied. One manager lives in the Effects tab object; the Watermark Details dialog edits
// its list in place.
#pragma once

#include "CTabData.h"
#include "PreviewState.h"

constexpr DWORD WMENTRY_EDITABLE = 0x00010000;
constexpr DWORD WMENTRY_READONLY = 0x00020000;
constexpr DWORD WMENTRY_HIDDEN = 0x00040000;

// The stored form of one watermark: three strings (UTF-16LE, terminator, one pad byte) and the
// fixed fields, zero-filled to this size.
constexpr DWORD kWatermarkPoolValueSize = 1568;
// Most entries the loaders list, " [none]" included.
constexpr int kWatermarkListLimit = 31;

struct WatermarkEntry {
  WCHAR szName[256];
  WCHAR szText[256];
  WCHAR szFontName[256];
  DWORD nAngle;
  DWORD nSize;
  DWORD nAngleKind;
  INT nShade;
  INT nStyle;
  DWORD nColor;
  DWORD dwFlags;
  WatermarkEntry* pNext;
  WatermarkEntry* pPrev;
};

struct WatermarkNameNode {
  WCHAR szName[256];
  WatermarkNameNode* pNext;
  WatermarkNameNode* pPrev;
};

struct WatermarkNameSlot {
  INT bInUse;
  WCHAR szName[20];
};

// The working record of the open Watermark Details dialog.
struct WatermarkEdit {
  WCHAR szText[256];
  WCHAR szName[256];
  WCHAR szFontName[512];
  DWORD nShade;
  DWORD nFontIndex;
  DWORD nColor;
  DWORD nStyle;
  DWORD nSize;
  DWORD nAngle;
  DWORD nTextLength;
  DWORD nAngleKind;
};

struct TabPageContext;

class CWaterMarkManager : public CTabData {
 public:
  CWaterMarkManager();
  ~CWaterMarkManager();
  CWaterMarkManager(const CWaterMarkManager&) = delete;
  CWaterMarkManager& operator=(const CWaterMarkManager&) = delete;

  // ---- Life and list ----
  WatermarkEntry* AppendEntry(WatermarkEntry** ppHead, WatermarkEntry** ppTail);
  void RemoveEntry(WatermarkEntry* pEntry);
  void FreeEntryList(WatermarkEntry** ppHead);
  WatermarkEntry* FindWatermark(LPCWSTR szName);
  int ContainsWatermark(LPCWSTR szName);
  int CountEntries();
  int CountHiddenEntries();
  WatermarkNameNode* AppendDeletion(WatermarkNameNode** ppHead, WatermarkNameNode** ppTail);
  void FreeDeletions();

  // ---- Names and defaults ----
  void InitNameSlots();
  // szName + " #" + n for the first n of 2..30 that no entry holds (szName holds 256 units).
  void MakeUniqueName(WCHAR* szName);
  // Cuts the text at the blank before its last "#" ("Untitled #12" becomes "Untitled").
  static void StripNumberSuffix(WCHAR* szText);
  int GetDefaultFontSize(int nKind);
  // The default watermark face name of the user's language into `out` (256 characters): the
  // system message font for Chinese, Korean and Thai, "MS UI Gothic" for Japanese, else string 881
  // ("Arial" when it is missing).
  void GetDefaultFontName(WCHAR* out);
  // Replaces a " [none]" text of any language in the private devmode's watermark name (and text)
  // by the current language's; 1 when it did.
  int NormalizeNoneName(BYTE* pDevmode);

  // ---- Building, loading and storing ----
  int BuildList(POEMCUIPPARAM pParam, BOOL bPerUser);
  void LoadPrinterPool(BOOL bPerUser, POEMCUIPPARAM pParam, int nCount);
  void ApplyDevmodeWatermark(BYTE* pDevmode);
  int LoadStoredEntries(POEMCUIPPARAM pParam, BOOL bPerUser);
  int ReloadNoneEntry(HANDLE hPrinter, LPCWSTR szPrinterName, PDEVMODEW pPublicDevmode);
  void ResetDefaultEntries();
  void EnsureNoneEntry();
  int SyncUserPool(POEMCUIPPARAM pParam);
  int SerializeEntry(BYTE** ppOut, const WatermarkEntry* pEntry);
  int StoreEntry(const WatermarkEntry* pEntry, BOOL bPerUser, HANDLE hPrinter, int nIndex);
  // Reads one stored value of `size` bytes into the entry (flags and links untouched); 0 for a
  // null pointer or a value that ends before its fields or has a string without terminator.
  int ParseEntry(const BYTE* pData, DWORD size, WatermarkEntry* pEntry);
  DWORD DeleteStoredPool(BOOL bPerUser, HANDLE hPrinter);
  DWORD RemoveLegacyWatermarks(POEMCUIPPARAM pParam);

  // Sets m_szNone from string 874 (" [none]" when it is missing).
  void LoadNoneText();

  // ---- Watermark Details dialog (its page context is the Effects tab's) ----
  BOOL AllocEdit();
  void FreeDialogResources();
  void BindControls(HWND hwnd);
  void SetDialogTexts();
  void InitDialogControls(TabPageContext* context);
  void FillFontList();
  void FillColorList(TabPageContext* context);
  void FillShadeList(TabPageContext* context);
  void FillStyleList(TabPageContext* context);
  void LoadEntryToControls();
  void SaveControlsToEntry();
  void CopySelectedAttributes(WatermarkEntry* pNew, LPCWSTR szName, LPCWSTR szText);
  void TakeFreeNameSlot(WCHAR* szOut);
  void MarkShownNameSlots();
  int FindListIndex(LPCWSTR szName);
  void FillListBox();
  void RefreshList();
  void UpdateDeleteButton();
  void EnableEditing(TabPageContext* context, BOOL bEnable);
  // The {control, help id} pairs ended by {0, 0} (`table` holds 64 values).
  void GetHelpIds(DWORD* table, TabPageContext* context);
  void UpdatePicture(TabPageContext* context);
  void CheckChanged();
  void CommitToModel(TabPageContext* context);
  // The dialog's handlers.
  void OnMessageChanged(TabPageContext* context);
  void OnMessageLeft();
  void OnSizeChanged();
  void OnAngleChanged();
  void OnSizeLeft();
  void OnAngleLeft();
  void OnAngleKind(int id);
  void OnComboChanged(int id);
  void OnListSelection(TabPageContext* context);
  void OnPictureClick(TabPageContext* context);
  void OnNew(TabPageContext* context);
  void OnDelete(TabPageContext* context);
  void OnOk(TabPageContext* context);
  void OnCancel(bool close);
  // Ends the poster when the Finishing tab has a poster row chosen (watermark and poster exclude
  // each other).
  void EndPosterForWatermark(TabPageContext* context);
  void RepaintPicture(bool erase);
  HWND Control(int id) const { return m_hDialog ? GetDlgItem(m_hDialog, id) : nullptr; }

  WCHAR m_szLastSelected[256] = {};
  INT m_bChanged = 0;
  DWORD m_nDefaultAngle = 52;
  PreviewState m_PreviewState{};
  WatermarkEdit* m_pEdit = nullptr;
  WatermarkEntry* m_pSelected = nullptr;
  HWND m_hDialog = nullptr;
  INT m_bNewPending = 0;
  INT m_bInternalEdit = 0;
  WatermarkEntry* m_pHead = nullptr;
  WatermarkEntry* m_pTail = nullptr;
  WatermarkEntry* m_pStageHead = nullptr;
  WatermarkEntry* m_pStageTail = nullptr;
  WatermarkNameNode* m_pDeletionsHead = nullptr;
  WatermarkNameNode* m_pDeletionsTail = nullptr;
  WCHAR m_szCurrentName[256] = {};
  WCHAR m_szNone[16] = {};
  INT m_bTypingCreates = 0;
  INT m_bNoneSelected = 0;
  INT m_bResetToNone = 0;
  HIMAGELIST m_hImageList = nullptr;
  SHORT m_nPictureOrientation = 0;
  WatermarkNameSlot m_aNameSlots[30] = {};

 private:
  // The built-in entry of kind 0 (none) .. 3 (SAMPLE) into `entry`; 0 when its text is not found.
  void FillBuiltIn(WatermarkEntry* entry, int kind, DWORD angle);
  // Opens (creating) the user's pool key; null without a per-user store.
  HKEY OpenUserPool(HANDLE hPrinter);
  // Enumerates the printer-wide pool (a LocalAlloc block of PRINTER_ENUM_VALUESW); 0 when empty.
  int EnumPrinterPool(HANDLE hPrinter, PRINTER_ENUM_VALUESW** values, DWORD* count);
  static void CopyContent(WatermarkEntry* to, const WatermarkEntry* from);
  static WatermarkEntry* AppendTo(WatermarkEntry** ppHead, WatermarkEntry** ppTail);
  static void FreeList(WatermarkEntry** ppHead);
  static bool ListHolds(const WatermarkEntry* head, LPCWSTR name);
};
