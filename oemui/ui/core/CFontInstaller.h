// CFontInstaller: the printer's DIMM font installer. This part reads what it is given: PFM files,
// PCM cartridge files bundling PFMs, and the installed external font file (UFF), every read bounded
// by the bytes mapped.
#pragma once

#include "CFeatureModel.h"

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

constexpr size_t kPfmHeaderSize = 117;
constexpr DWORD kPcmMagic = 0x00000CAC;

class CFontInstaller : public CFeatureModel {
 public:
  CFontInstaller();
  ~CFontInstaller();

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
  // The installed fonts of a mapped external font file added to the list (nothing unless it
  // starts with "UFF1"); their number.
  int AddInstalledFonts(const BYTE* data, size_t size);

  SoftFontNode* AddFontNode(LPCWSTR folder, LPCWSTR file, LPCWSTR displayName, LPCWSTR cartridge);
  void DeleteFontNode(LPCWSTR displayName);
  void FreeFontList();
  SoftFontNode* Fonts() const { return m_fonts; }
  void SetCurrentFolderText(LPCWSTR folder);

 private:
  HWND m_windows[12];  // dialog, folder box, Browse, the two lists, Add, Remove, OK, Cancel, 3 labels
  SoftFontNode* m_fonts = nullptr;
  WCHAR* m_currentFolder = nullptr;
};
