// Common dialogs of the platform stand-in: open and save file names, the shell's folder browser
// with its item-id lists, the colour and print dialogs, and their extended error codes.
#pragma once

#include "platform/Com.h"
#include "platform/Devmode.h"
#include "platform/Windowing.h"

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPPRINTHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPSETUPHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

// ---- Extended errors (CommDlgExtendedError) ----
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_NOHINSTANCE 0x0004
#define CDERR_LOADSTRFAILURE 0x0005
#define CDERR_FINDRESFAILURE 0x0006
#define CDERR_LOADRESFAILURE 0x0007
#define CDERR_LOCKRESFAILURE 0x0008
#define CDERR_MEMALLOCFAILURE 0x0009
#define CDERR_MEMLOCKFAILURE 0x000A
#define CDERR_NOHOOK 0x000B
#define PDERR_SETUPFAILURE 0x1001
#define PDERR_PARSEFAILURE 0x1002
#define PDERR_RETDEFFAILURE 0x1003
#define PDERR_LOADDRVFAILURE 0x1004
#define PDERR_GETDEVMODEFAIL 0x1005
#define PDERR_INITFAILURE 0x1006
#define PDERR_NODEVICES 0x1007
#define PDERR_NODEFAULTPRN 0x1008
#define PDERR_DNDMMISMATCH 0x1009
#define PDERR_CREATEICFAILURE 0x100A
#define PDERR_PRINTERNOTFOUND 0x100B
#define PDERR_DEFAULTDIFFERENT 0x100C
#define CCERR_CHOOSECOLORCODES 0x5000
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

// The error of the calling thread's last common dialog call; 0 after success or Cancel.
PLATFORM_API DWORD CommDlgExtendedError(void);

// ---- Open and save ----
typedef struct tagOFNW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;
#define OPENFILENAME_SIZE_VERSION_400W (offsetof(OPENFILENAMEW, lpTemplateName) + sizeof(LPCWSTR))

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLEINCLUDENOTIFY 0x00400000
#define OFN_ENABLESIZING 0x00800000
#define OFN_DONTADDTORECENT 0x02000000
#define OFN_FORCESHOWHIDDEN 0x10000000

// Both answer from the UI script ("OpenFile" / "SaveFile": IDOK with the chosen path, or
// IDCANCEL) and record the call (title, the initial file name, flags; the filter pairs as
// "name|pattern|name|pattern"). Without a script they answer as a person pressing the default
// button: the initial file name when there is one (relative names in lpstrInitialDir), else
// Cancel. On OK lpstrFile holds the full path with nFileOffset/nFileExtension, lpstrFileTitle the
// name; a path that does not fit nMaxFile gives FNERR_BUFFERTOOSMALL with the size needed in
// lpstrFile's first two bytes. Open with OFN_FILEMUSTEXIST (or OFN_PATHMUSTEXIST) answers a
// missing file (folder) as the person cancelling after the warning; save with
// OFN_OVERWRITEPROMPT asks through MessageBoxW (scriptable, No cancels). The current directory
// moves to the file's folder unless OFN_NOCHANGEDIR. Hooks and custom templates are not called.
PLATFORM_API BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
PLATFORM_API BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);

// ---- Shell folder browser and item-id lists ----
#pragma pack(push, 1)
typedef struct _SHITEMID {
  USHORT cb;
  BYTE abID[1];
} SHITEMID;
typedef struct _ITEMIDLIST {
  SHITEMID mkid;
} ITEMIDLIST;
#pragma pack(pop)
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

typedef int(CALLBACK* BFFCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
typedef struct _browseinfoW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOW, *LPBROWSEINFOW;

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_STATUSTEXT 0x00000004
#define BIF_RETURNFSANCESTORS 0x00000008
#define BIF_EDITBOX 0x00000010
#define BIF_VALIDATE 0x00000020
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_NONEWFOLDERBUTTON 0x00000200
#define BIF_BROWSEFORCOMPUTER 0x00001000
#define BIF_BROWSEFORPRINTER 0x00002000
#define BIF_BROWSEINCLUDEFILES 0x00004000

// Callback messages.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
// Messages to the browse dialog.
#define BFFM_SETSTATUSTEXTA (WM_USER + 100)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONA (WM_USER + 102)
#define BFFM_SETSELECTIONW (WM_USER + 103)
#define BFFM_SETSTATUSTEXTW (WM_USER + 104)
#define BFFM_SETOKTEXT (WM_USER + 105)
#define BFFM_SETSELECTION BFFM_SETSELECTIONW
#define BFFM_SETSTATUSTEXT BFFM_SETSTATUSTEXTW

// Controls of the browse dialog.
#define IDC_BROWSE_TITLE 14146
#define IDC_BROWSE_STATUS 14147
#define IDC_BROWSE_TREE 14145

// Shows the folder browser as a modal dialog (title static 14146, status static 14147 when
// BIF_STATUSTEXT, folder tree 14145, OK and Cancel) and calls the callback with
// BFFM_INITIALIZED, then BFFM_SELCHANGED (with the item-id list) whenever the selection changes.
// BFFM_SETSELECTION (a path when wParam is TRUE, else an item-id list), BFFM_ENABLEOK and
// BFFM_SETSTATUSTEXT work while it is open. Once the loop runs, the UI script ("Folder": IDOK
// with a path selects that path and presses OK, IDCANCEL presses Cancel) or, without one, a
// person pressing the default button answers: OK when it is enabled, else Cancel; a dialog still
// open after OK is cancelled. With BIF_BROWSEFORPRINTER the dialog offers shared printers instead
// of folders: a selection is a network path \\server\printer (the scripted answer's path, which
// need not exist here), the tree shows the server above the printer, and the root (the network
// folder of SHGetSpecialFolderLocation) selects nothing. Returns the chosen folder or printer as an
// item-id list in task memory (free with CoTaskMemFree, ILFree or the shell's IMalloc), with its
// last name in pszDisplayName (MAX_PATH characters), or null when the dialog was cancelled or
// ended by other means.
PLATFORM_API PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW lpbi);
// The file-system path of an item-id list (MAX_PATH characters); FALSE with an empty path for a
// list that is not one of the stand-in's paths.
PLATFORM_API BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath);
// The item-id list of a path in task memory, or null.
PLATFORM_API PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR pszPath);
PLATFORM_API void ILFree(PIDLIST_ABSOLUTE pidl);
// The network folder, the root of a printer browse.
#define CSIDL_NETWORK 0x0012
// The item-id list of a shell folder in task memory: only CSIDL_NETWORK (the list of the path
// \\ alone, which SHGetPathFromIDListW answers as it stands); other folders give E_INVALIDARG.
PLATFORM_API HRESULT SHGetSpecialFolderLocation(HWND hwndOwner, int csidl, PIDLIST_ABSOLUTE* ppidl);

struct IMalloc : IUnknown {
  STDMETHOD_(void*, Alloc)(SIZE_T cb) PURE;
  STDMETHOD_(void*, Realloc)(void* pv, SIZE_T cb) PURE;
  STDMETHOD_(void, Free)(void* pv) PURE;
  STDMETHOD_(SIZE_T, GetSize)(void* pv) PURE;
  STDMETHOD_(int, DidAlloc)(void* pv) PURE;
  STDMETHOD_(void, HeapMinimize)() PURE;
};
typedef IMalloc* LPMALLOC;
DEFINE_GUID(IID_IMalloc, 0x00000002, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
// The shell's allocator: task memory (CoTaskMemAlloc/CoTaskMemFree).
PLATFORM_API HRESULT SHGetMalloc(IMalloc** ppMalloc);
PLATFORM_API HRESULT CoGetMalloc(DWORD dwMemContext, IMalloc** ppMalloc);

// ---- Colour ----
typedef struct tagCHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
} CHOOSECOLORW, *LPCHOOSECOLORW;
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_ENABLETEMPLATE 0x00000020
#define CC_ENABLETEMPLATEHANDLE 0x00000040
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

// Answers from the UI script ("Color": IDOK with the colour as six hex digits RRGGBB in the text,
// or IDCANCEL) or, without one, OK with the initial colour (CC_RGBINIT, else black); records the
// call (the initial colour as RRGGBB in the text, flags). The 16 custom colours must be given
// (CDERR_INITIALIZATION otherwise) and are left as they are.
PLATFORM_API BOOL ChooseColorW(LPCHOOSECOLORW lpcc);

// ---- Print ----
typedef struct tagPDW {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
  LPPRINTHOOKPROC lpfnPrintHook;
  LPSETUPHOOKPROC lpfnSetupHook;
  LPCWSTR lpPrintTemplateName;
  LPCWSTR lpSetupTemplateName;
  HGLOBAL hPrintTemplate;
  HGLOBAL hSetupTemplate;
} PRINTDLGW, *LPPRINTDLGW;

typedef struct tagDEVNAMES {
  WORD wDriverOffset;  // in characters from the start of the block
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
} DEVNAMES, *LPDEVNAMES;
#define DN_DEFAULTPRN 0x0001

#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_COLLATE 0x00000010
#define PD_PRINTTOFILE 0x00000020
#define PD_PRINTSETUP 0x00000040
#define PD_NOWARNING 0x00000080
#define PD_RETURNDC 0x00000100
#define PD_RETURNIC 0x00000200
#define PD_RETURNDEFAULT 0x00000400
#define PD_SHOWHELP 0x00000800
#define PD_ENABLEPRINTHOOK 0x00001000
#define PD_ENABLESETUPHOOK 0x00002000
#define PD_USEDEVMODECOPIES 0x00040000
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000
#define PD_DISABLEPRINTTOFILE 0x00080000
#define PD_HIDEPRINTTOFILE 0x00100000

// Offers the spooler's printers (read only): the one named by hDevNames, else the default
// printer, else the first. Answers from the UI script ("Print": IDOK, optionally with another
// printer's name in the text, or IDCANCEL) or, without one, OK; records the call (the offered
// printer in the text, flags). On OK hDevNames and hDevMode are new movable blocks (the old ones
// freed) with the printer's driver, name, port and its current devmode; nCopies, the page range
// and PD_PAGENUMS are kept as given (nFromPage/nToPage are checked against nMinPage/nMaxPage:
// PDERR_INITFAILURE). PD_RETURNDEFAULT answers with the default printer without asking (hDevMode
// and hDevNames must be null: PDERR_RETDEFFAILURE). No printer: PDERR_NODEFAULTPRN; a printer
// name from the script or hDevNames that the spooler does not know: PDERR_PRINTERNOTFOUND.
// PD_RETURNDC/PD_RETURNIC fail with PDERR_CREATEICFAILURE (no printer contexts).
PLATFORM_API BOOL PrintDlgW(LPPRINTDLGW lppd);
