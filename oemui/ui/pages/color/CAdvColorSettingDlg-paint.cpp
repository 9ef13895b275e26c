// CAdvColorSettingDlg: the swatches and the Before/After pictures (the After picture adjusted by the
// colour engine, its colour table or its pixels, read within the resource's bytes).
#include <cstdint>
#include <cstring>
#include <vector>

#include "CAdvColorSettingDlg.h"
#include "CUIPlugin.h"
#include "DialogIds.h"
#include "../PaperMediaUtil.h"

namespace {

constexpr DWORD kAdvDibHeader = 40;

// The 40-byte header's fields, read from outside bytes.
struct AdvDibShape {
  LONG width;
  LONG height;  // rows (a negative height in the header: top-down)
  WORD bitCount;
  DWORD colors;  // entries of the colour table (palette pictures)
  DWORD stride;  // bytes per row, padded to 4
  DWORD bitsOffset;
};

// The shape of a packed DIB of `size` bytes whose table and rows lie within those bytes; false for a
// kind other than 24 bits or a palette of 1, 4 or 8 bits, uncompressed.
bool ReadAdvDibShape(const BYTE* dib, DWORD size, AdvDibShape* shape) {
  if (!dib || size < kAdvDibHeader) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof(h));
  if (h.biSize != kAdvDibHeader || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biHeight == INT32_MIN || h.biWidth > 65535) {
    return false;
  }
  const uint64_t rows = static_cast<uint64_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
  uint64_t colors = 0;
  if (h.biBitCount == 24) {
    colors = 0;
  } else if (h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8) {
    colors = h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount);
    if (colors > (1u << h.biBitCount)) return false;
  } else {
    return false;
  }
  const uint64_t stride = ((static_cast<uint64_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  const uint64_t bitsOffset = kAdvDibHeader + colors * 4;
  if (bitsOffset > size || rows > (size - bitsOffset) / stride) return false;
  shape->width = h.biWidth;
  shape->height = static_cast<LONG>(rows);
  shape->bitCount = h.biBitCount;
  shape->colors = static_cast<DWORD>(colors);
  shape->stride = static_cast<DWORD>(stride);
  shape->bitsOffset = static_cast<DWORD>(bitsOffset);
  return true;
}

}  // namespace

bool CAdvColorSettingDlg::AdjustPackedDib(CColorAdjustEngine* engine, BYTE* dib, DWORD size) {
  AdvDibShape shape{};
  if (!engine || !ReadAdvDibShape(dib, size, &shape)) return false;
  if (shape.bitCount == 24) {
    for (LONG y = 0; y < shape.height; ++y) {
      BYTE* row = dib + shape.bitsOffset + static_cast<size_t>(y) * shape.stride;
      for (LONG x = 0; x < shape.width; ++x) {
        BYTE* p = row + static_cast<size_t>(x) * 3;
        engine->TransformPixel(&p[2], &p[1], &p[0]);
      }
    }
    return true;
  }
  for (DWORD i = 0; i < shape.colors; ++i) {
    BYTE* entry = dib + kAdvDibHeader + i * 4;  // blue, green, red, reserved
    engine->TransformPixel(&entry[2], &entry[1], &entry[0]);
  }
  return true;
}

void CAdvColorSettingDlg::OnPaint(HWND dialog, TabPageContext* context) {
  const BOOL mirrored = context && context->featureModel && context->featureModel->m_rightToLeft;
  auto module = static_cast<HINSTANCE>(hUiTextModule);
  // The dialog's own background is painted first, so that it does not cover the pictures.
  PAINTSTRUCT ps;
  if (BeginPaint(dialog, &ps)) EndPaint(dialog, &ps);
  PaintControlBitmap(dialog, mirrored, 207, IDC_CYAN_BMP, module);
  PaintControlBitmap(dialog, mirrored, 206, IDC_MAGENTA_BMP, module);
  PaintControlBitmap(dialog, mirrored, 204, IDC_YELLOW_BMP, module);
  PaintControlBitmap(dialog, mirrored, 205, IDC_BLACK_BMP, module);
  PaintControlBitmap(dialog, mirrored, 192, IDC_PREVIEW_BEFORE, module);
  PaintAfterPicture(dialog, 192);
}

void CAdvColorSettingDlg::PaintAfterPicture(HWND dialog, UINT bitmapId) {
  HWND control = GetDlgItem(dialog, IDC_PREVIEW);
  if (!control) return;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(control, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(control, &client);
  SetMapMode(dc, MM_ANISOTROPIC);
  const int cx = (client.left + client.right) / 2;
  const int cy = (client.top + client.bottom) / 2;
  HRSRC info = hUiTextModule ? FindResourceW(hUiTextModule, MAKEINTRESOURCEW(bitmapId), RT_BITMAP) : nullptr;
  HGLOBAL data = info ? LoadResource(hUiTextModule, info) : nullptr;
  auto* bytes = data ? static_cast<const BYTE*>(LockResource(data)) : nullptr;
  const DWORD size = info ? SizeofResource(hUiTextModule, info) : 0;
  AdvDibShape shape{};
  if (bytes && ReadAdvDibShape(bytes, size, &shape)) {
    if (shape.bitCount == 24) {
      PaintTrueColorPicture(dc, cx, cy, bytes, size);
    } else {
      // The colour table is adjusted, not the pixels.
      std::vector<BYTE> copy(bytes, bytes + size);
      AdjustPackedDib(&engine, copy.data(), size);
      std::vector<BYTE> paletteBytes(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * shape.colors);
      auto* palette = reinterpret_cast<LOGPALETTE*>(paletteBytes.data());
      palette->palVersion = 0x300;
      palette->palNumEntries = static_cast<WORD>(shape.colors);
      for (DWORD i = 0; i < shape.colors; ++i) {
        const BYTE* entry = copy.data() + kAdvDibHeader + i * 4;
        palette->palPalEntry[i] = PALETTEENTRY{entry[2], entry[1], entry[0], 0};
      }
      HPALETTE logical = CreatePalette(palette);
      HPALETTE previous = logical ? SelectPalette(dc, logical, FALSE) : nullptr;
      if (logical) RealizePalette(dc);
      StretchDIBits(dc, cx - shape.width / 2, cy - shape.height / 2, shape.width, shape.height, 0, 0, shape.width,
                    shape.height, copy.data() + shape.bitsOffset, reinterpret_cast<const BITMAPINFO*>(copy.data()),
                    DIB_RGB_COLORS, SRCCOPY);
      if (logical) {
        SelectPalette(dc, previous, FALSE);
        DeleteObject(logical);
      }
    }
  }
  EndPaint(control, &ps);
}

void CAdvColorSettingDlg::PaintTrueColorPicture(HDC dc, int centerX, int centerY, const BYTE* bits, DWORD size) {
  AdvDibShape shape{};
  if (!ReadAdvDibShape(bits, size, &shape) || shape.bitCount != 24) return;
  const size_t length = shape.bitsOffset + static_cast<size_t>(shape.stride) * shape.height;
  const BYTE* shown = bits;
  if (engine.bValid) {
    // Each step works on the one before, in the engine's order; only the steps from the first whose
    // value changed are done again, so the picture is the one TransformPixel gives pixel by pixel.
    if (stages.source != bits || stages.size != size) {
      stages = PictureStages{};
      stages.source = bits;
      stages.size = size;
    }
    const int keys[4][4] = {{engine.cBrightness, 0, 0, 0},
                            {engine.cBlack, engine.cCyan, engine.cMagenta, engine.cYellow},
                            {engine.cColorTone, 0, 0, 0},
                            {engine.cSaturation, 0, 0, 0}};
    const bool active[4] = {engine.cBrightness != 0,
                            engine.cBlack != 0 || engine.cCyan != 0 || engine.cMagenta != 0 || engine.cYellow != 0,
                            engine.cColorTone != 0, engine.cSaturation != 0};
    bool redo = false;
    for (int step = 0; step < 4; ++step) {
      const bool inputRemade = redo;
      redo = redo || !stages.made[step] || std::memcmp(stages.key[step], keys[step], sizeof(keys[step])) != 0;
      if (!redo) continue;
      const BYTE* input = step == 0 ? bits : stages.picture[step - 1].data();
      std::vector<BYTE>& out = stages.picture[step];
      out.assign(input, input + length);
      // What the colour tone and saturation steps read of their input goes with that input,
      // whether or not the step runs now; while it stays, a move of the step's own value only
      // applies the step's second half.
      if (step == 2 && inputRemade) stages.toneInputMade = false;
      if (step == 3 && inputRemade) stages.saturationInputMade = false;
      auto keptReading = [&](auto& readings, bool& made, auto analyse, auto apply) {
        const size_t count = static_cast<size_t>(shape.width) * shape.height;
        if (!made || readings.size() != count) {
          readings.resize(count);
          for (LONG y = 0; y < shape.height; ++y) {
            const BYTE* row = input + shape.bitsOffset + static_cast<size_t>(y) * shape.stride;
            for (LONG x = 0; x < shape.width; ++x) {
              const BYTE* p = row + static_cast<size_t>(x) * 3;
              readings[static_cast<size_t>(y) * shape.width + x] = analyse(p[2], p[1], p[0]);
            }
          }
          made = true;
        }
        for (LONG y = 0; y < shape.height; ++y) {
          BYTE* row = out.data() + shape.bitsOffset + static_cast<size_t>(y) * shape.stride;
          for (LONG x = 0; x < shape.width; ++x) {
            BYTE* p = row + static_cast<size_t>(x) * 3;
            apply(readings[static_cast<size_t>(y) * shape.width + x], &p[2], &p[1], &p[0]);
          }
        }
      };
      if (step == 2 && active[step]) {
        keptReading(stages.toneInput, stages.toneInputMade, &CColorAdjustEngine::AnalyseColorTone,
                    [this](const CColorAdjustEngine::TonePoint& point, BYTE* r, BYTE* g, BYTE* b) {
                      engine.ApplyColorTone(point, r, g, b);
                    });
      } else if (step == 3 && active[step]) {
        keptReading(stages.saturationInput, stages.saturationInputMade, &CColorAdjustEngine::AnalyseSaturation,
                    [this](const CColorAdjustEngine::SaturationPoint& point, BYTE* r, BYTE* g, BYTE* b) {
                      engine.ApplySaturation(point, r, g, b);
                    });
      } else if (active[step]) {
        for (LONG y = 0; y < shape.height; ++y) {
          BYTE* row = out.data() + shape.bitsOffset + static_cast<size_t>(y) * shape.stride;
          for (LONG x = 0; x < shape.width; ++x) {
            BYTE* p = row + static_cast<size_t>(x) * 3;
            if (step == 0) {
              engine.ApplyBrightness(&p[2], &p[1], &p[0]);
            } else {
              engine.ApplyCmyk(&p[2], &p[1], &p[0]);
            }
          }
        }
      }
      std::memcpy(stages.key[step], keys[step], sizeof(keys[step]));
      stages.made[step] = true;
    }
    shown = stages.picture[3].data();
  }
  StretchDIBits(dc, centerX - shape.width / 2, centerY - shape.height / 2, shape.width, shape.height, 0, 0,
                shape.width, shape.height, shown + shape.bitsOffset, reinterpret_cast<const BITMAPINFO*>(shown),
                DIB_RGB_COLORS, SRCCOPY);
}
