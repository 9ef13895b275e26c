// CFontInstaller: the printer's DIMM font installer. It reads PFM files and PCM cartridge files
// bundling PFMs from a folder the user picks and the installed external font file (UFF), every read
// bounded by the bytes mapped; converts the chosen fonts' metrics into UFM and writes them into the
// font file; and runs the dialog of both lists.
#pragma once

#include <vector>

#include "CFeatureModel.h"
#include "platform/PrintOemUI.h"

// One font of the installer's list.
struct SoftFontNode {
  WCHAR* folder;       // none for an installed font
  WCHAR* file;         // none for an installed font
  WCHAR* displayName;  // unique in the list (compared without case)
  WCHAR* cartridge;    // or none
  DWORD flags;
  SoftFontNode* next;
};

constexpr DWORD kFontFromPfm = 0x00000001;
constexpr DWORD kFontFromPcm = 0x00000002;
constexpr DWORD kFontToInstall = 0x00010000;
constexpr DWORD kFontToRemove = 0x00020000;
constexpr DWORD kFontInFolder = 0x00040000;
constexpr DWORD kFontInstalled = 0x00080000;
constexpr DWORD kFontInAddList = 0x01000000;
constexpr DWORD kFontInInstalledList = 0x02000000;

// A file mapped for reading (the whole file) while the object lives.
class FontFileView {
 public:
  // Opened for reading without sharing; `disposition` OPEN_EXISTING or OPEN_ALWAYS.
  FontFileView(LPCWSTR path, DWORD disposition = OPEN_EXISTING);
  ~FontFileView();
  FontFileView(const FontFileView&) = delete;
  FontFileView& operator=(const FontFileView&) = delete;
  bool Opened() const { return m_file != INVALID_HANDLE_VALUE; }
  const BYTE* Data() const { return m_view; }
  size_t Size() const { return m_view ? m_size : 0; }

 private:
  HANDLE m_file = INVALID_HANDLE_VALUE;
  HANDLE m_mapping = nullptr;
  const BYTE* m_view = nullptr;
  size_t m_size = 0;
};

// The dialog's start record.
struct FontInstallerRecord {
  POEMFONTINSTPARAM param;
  class CFontInstaller* installer;
  DWORD readOnly;  // the printer is not local: nothing can be marked
  const SheetSettings* settings;
};

// Sizes of the external font file's records.
constexpr size_t kUffHeaderSize = 48;
constexpr size_t kUffEntrySize = 36;
constexpr size_t kUffDataHeaderSize = 16;

class CFontInstaller : public CFeatureModel {
 public:
  CFontInstaller();
  ~CFontInstaller();

  // ---- Reading ----
  // The display name of a PFM of `size` readable bytes for the installer's PDL (1 PCL 5, 2 PCL 6),
  // in a new LocalAlloc string; none when the PFM has no usable selection escape.
  WCHAR* GetSoftFontName(const BYTE* pfm, size_t size);
  // Appends the height ("%s %dpt"), "-It" and "-Lt"/"-Bd" that the PCL escape selects to an ANSI
  // name of at most 79 characters (80 with the terminator).
  static void AppendStyleSuffix(CHAR* name, const CHAR* escape);
  // The fonts of one mapped font file of `folder` (kind 1 PFM, 2 PCM) added to the list; their number.
  int ScanFontData(LPCWSTR folder, LPCWSTR file, int kind, const BYTE* data, size_t size);
  // Maps "<current folder>\<file>" and scans it; 0 when it cannot be opened or mapped.
  int ScanFontFile(LPCWSTR file, int kind);
  // Every PFM and then every PCM file of the current folder scanned (a message when none lists a
  // font); the number of fonts listed.
  int ScanFontFolder();
  // The installed fonts of a mapped external font file added to the list (nothing unless it
  // starts with "UFF1"); their number.
  int AddInstalledFonts(const BYTE* data, size_t size);
  // Printer data ExternalFontFile read, the file it names mapped and its fonts listed as installed.
  BOOL LoadInstalledFonts(HANDLE hPrinter);

  // ---- Conversion ----
  // An upper bound of the UFM of a PFM and of the name, data header and alignment that
  // InstallFonts writes with it; 0 without driver information.
  static size_t EstimateUfmSize(const BYTE* pfm, size_t size);
  // Writes the UFM of the PFM for the node into `target` (at most `room` bytes); its size, 0
  // without driver information or when it would not fit.
  DWORD ConvertPfmToUfm(const SoftFontNode* node, BYTE* target, size_t room, const BYTE* pfm, size_t size);
  // The IFIMETRICS (with its IFIEXTRA and the two names) of the PFM for the node; its size rounded
  // up to 8, 0 when the PFM cannot be read.
  static DWORD BuildIfiMetrics(const SoftFontNode* node, const BYTE* pfm, size_t size, std::vector<BYTE>* out);

  // ---- The list ----
  SoftFontNode* AddFontNode(LPCWSTR folder, LPCWSTR file, LPCWSTR displayName, LPCWSTR cartridge);
  void DeleteFontNode(LPCWSTR displayName);
  void FreeFontList();
  SoftFontNode* Fonts() const { return m_fonts; }
  LPCWSTR CurrentFolder() const { return m_currentFolder; }
  LPCWSTR FontFilePath() const { return m_fontFile; }
  void SetFontFilePath(LPCWSTR path);
  void SetCurrentFolderText(LPCWSTR folder);
  // The current folder changed: fonts of other folders that are neither to be installed nor shown
  // as installed leave the list, the others leave the list of fonts to add. Whether any left.
  BOOL SetCurrentFolder(LPCWSTR folder);
  void MarkFontForAdding(LPCWSTR displayName);
  void MarkFontForRemoval(LPCWSTR displayName);

  // ---- Writing ----
  // OK: the marked fonts written into the printer's external font file (created the first time);
  // FALSE after a message when it cannot be written.
  BOOL InstallFonts(HANDLE hPrinter);
  // A new file name under the spool folder's unifont folder, stored as printer data ExternalFontFile.
  BOOL CreateFontFile(HANDLE hPrinter);
  // The font file created anew with room for `fonts` directory entries; the bytes used (0 on failure).
  DWORD CreateEmptyFontFile(DWORD fonts);
  // The font file written again with the installed fonts still listed (their number to `kept`) and
  // room for `add` more entries; the bytes used (0 on failure). Names are kept whole.
  DWORD RewriteFontFile(DWORD add, DWORD* kept);

  // ---- The dialog ----
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void GetControls(HWND dialog);
  void SetTexts();
  static const DWORD* GetHelpIds();
  void RefreshLists();
  void BrowseForFolder();

 private:
  INT_PTR OnMessage(FontInstallerRecord* record, UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(FontInstallerRecord* record, int id, int code);
  void FolderTyped();
  // Marks the selected entries of one list (Add or Remove).
  void MarkSelected(HWND list, bool adding);
  // Writes the fonts to be installed behind `used` bytes of the file (directory entries from
  // `index`); the bytes used after them, 0 when the file cannot be opened.
  DWORD AppendFonts(DWORD used, DWORD index);
  void ShowMessage(DWORD textId, LPCWSTR folder, UINT icon);
  static WCHAR* CopyText(LPCWSTR text);
  static void FreeNode(SoftFontNode* node);

  enum Window { kDialog, kFolderBox, kBrowse, kAddList, kInstalledList, kAdd, kRemove, kOk, kCancel, kLocationLabel,
                kAddLabel, kInstalledLabel, kWindowCount };
  HWND m_windows[kWindowCount];
  SoftFontNode* m_fonts = nullptr;
  WCHAR* m_currentFolder = nullptr;
  WCHAR* m_fontFile = nullptr;  // the path ExternalFontFile names
};
