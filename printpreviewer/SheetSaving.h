// Saving preview sheets as bitmap files: the save pass, the start and finish of one sheet, the
// writer that picks the smallest colour depth, and the error box.
#pragma once

#include <vector>

#include "SheetPainter.h"

class CPreviewCanvas;

// Runs one paint pass in save mode at `resolution`: every sheet gets its own save dialog and file.
void SaveSheets(CPreviewDocument& document, int resolution, HMODULE module);
// Before a sheet is drawn: asks for the file name and makes the sheet's bitmap; false stops the pass.
bool SheetSaveStart(SheetPaintContext& context, DWORD slot, int width, int height, HMODULE module);
// After a sheet is drawn: writes the file and frees the sheet's bitmap.
void SheetSaveFinish(SheetPaintContext& context);
// Writes a 24-bit bottom-up image (rows padded to 4 bytes) as a bitmap file of the smallest depth
// that holds its colours (1, 4, 8 or 24 bits). Returns 0 or the error code it failed with.
DWORD WriteSheetBitmap(const WCHAR* path, const BITMAPINFOHEADER& header, const BYTE* bits);
// The depth WriteSheetBitmap chooses and the colour table it builds.
int ChooseSheetDepth(const BITMAPINFOHEADER& header, const BYTE* bits, std::vector<DWORD>& table);
// Shows the platform's text for `error` in an error box captioned with string 11.
void ShowErrorBox(HMODULE module, DWORD error);
