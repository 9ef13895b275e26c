// CTilingSelectionDlg: the tile selection of a poster: the n x n sheets of the poster as square
// buttons, a click selects or removes a tile, Select All and Remove All act on every tile; OK writes
// the 25 tile flags into the feature model's working private devmode.
#pragma once

#include "CTabData.h"

struct TabPageContext;

class CTilingSelectionDlg : public CTabData {
 public:
  CTilingSelectionDlg();
  ~CTilingSelectionDlg() = default;
  CTilingSelectionDlg(const CTilingSelectionDlg&) = delete;
  CTilingSelectionDlg& operator=(const CTilingSelectionDlg&) = delete;

  // The dialog's procedure; its creation parameter is the Finishing tab's page context.
  static INT_PTR CALLBACK TilingSelectionDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  // Keeps the dialog window and its six control handles.
  void GetControls(HWND dialog);
  // The number of flags equal to 1 among the first n x n working flags.
  int CountSelected() const;
  // Sets bChanged at the first of the first n x n working flags that differs from the devmode's.
  void CheckChanged(const BYTE* privateDevmode);
  // Formats a text that holds one integer conversion: only the first "%d" is replaced by `value`
  // (a "%%" stays "%"); any other conversion is copied as it stands. `out` holds 256 characters.
  static void FormatOneNumber(LPCWSTR format, int value, WCHAR* out);
  // The caption's font height in pixels for an n x n grid: 17 - n, four less for a caption format
  // longer than 9 characters on grids of 4 x 4 and 5 x 5.
  static int CaptionFontHeight(LPCWSTR format, int n);

  HWND hwndDialog = nullptr;
  HWND hwndSelectAll = nullptr;
  HWND hwndRemoveAll = nullptr;
  HWND hwndTileText = nullptr;
  HWND hwndTileCount = nullptr;
  HWND hwndOK = nullptr;
  HWND hwndCancel = nullptr;
  INT nTilesPerSide = 1;
  INT abTileSelected[25] = {};
  INT bChanged = 0;
  INT anTileControl[25] = {};

 private:
  BOOL OnInitDialog(HWND dialog, TabPageContext* context);
  BOOL OnDrawItem(HWND dialog, const DRAWITEMSTRUCT* draw);
  INT_PTR OnCommand(HWND dialog, TabPageContext* context, int id, HWND control);
};
