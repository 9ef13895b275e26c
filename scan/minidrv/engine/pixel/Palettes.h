// The standard palettes that the indexed-colour nodes load.
#pragma once

#include "PaletteTable.h"

void FillEmptyPalette(PaletteTable& t);
// The 216-colour cube, white first and black last.
void FillCubePalette(PaletteTable& t);
// The cube, the half colours, light gray and the ramps of grays, reds, greens and blues (256).
void FillDefaultPalette(PaletteTable& t);
// n gray levels from black to white (2 <= n <= 256).
void FillGrayRamp(PaletteTable& t, int n);
// Completes a table, up to 256 entries, with colours it does not hold yet.
void FillStandardPalette(PaletteTable& t);
// Whether one of the first count entries has this colour.
bool HasColor(const PaletteTable& t, int red, int green, int blue);
