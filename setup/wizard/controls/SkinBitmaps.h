// Bitmaps of the skin: loading a named bitmap from the resource library or setup's own resources,
// and drawing one with a transparent colour.
#pragma once

#include "AfxGdi.h"

// Loads the bitmap `name` ("#n" for a number) from `module` when it holds a bitmap of that name,
// else from setup's resources; false when neither has it.
bool LoadSkinBitmap(CBitmap& bitmap, const char* name, HMODULE module);
// Draws the bitmap unscaled at the rectangle's top left, clipped to the rectangle, leaving the
// target where the bitmap has the transparent colour (and where the rectangle is larger than the
// bitmap). False when the bitmap cannot be loaded.
bool DrawTransparentBitmap(const char* name, HDC target, const RECT& rect, COLORREF transparent, HMODULE module);
// The drawing of DrawTransparentBitmap for a loaded bitmap: through MaskBlt, or, when that fails
// or `useMaskBlt` is false, through the equivalent raster operations on an off-screen copy.
bool DrawTransparentBitmap(HBITMAP bitmap, HDC target, const RECT& rect, COLORREF transparent, bool useMaskBlt = true);
