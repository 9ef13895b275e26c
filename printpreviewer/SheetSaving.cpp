// Saving preview sheets as bitmap files of the smallest colour depth that holds their colours.
#include "SheetSaving.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "PreviewResources.h"
#include "platform/CommonDialogs.h"
#include "platform/Drawing.h"
#include "platform/Windowing.h"

namespace {

// Colour table of the writer: entries in the order found, with a small hash for the look-ups.
class ColourTable {
 public:
  // Black and white are always entries 0 and 1. Slots filled with 0xFF bytes read as -1, which
  // marks them empty. With at most 256 entries in 1024 slots, linear probing always reaches an
  // empty slot, so Find and Add always end.
  ColourTable() {
    std::memset(slots_, 0xFF, sizeof(slots_));
    Add(0x000000);
    Add(0xFFFFFF);
  }
  int Find(DWORD colour) const {
    for (unsigned h = Hash(colour);; h = (h + 1) & kMask) {
      if (slots_[h] < 0) return -1;
      if (entries_[slots_[h]] == colour) return slots_[h];
    }
  }
  bool Add(DWORD colour) {
    if (count_ == 256) return false;
    unsigned h = Hash(colour);
    while (slots_[h] >= 0) h = (h + 1) & kMask;
    slots_[h] = short(count_);
    entries_[count_++] = colour;
    return true;
  }
  int Count() const { return count_; }
  const DWORD* Entries() const { return entries_; }

 private:
  static constexpr unsigned kMask = 1023;
  // A multiplicative hash that keeps the top ten bits of the 32-bit product, giving one of the
  // 1024 slots.
  static unsigned Hash(DWORD c) { return (c * 2654435761u) >> 22; }
  short slots_[1024];
  DWORD entries_[256] = {};
  int count_ = 0;
};

// DIB pixels store blue, green, red; this packs them as a COLORREF with red in the low byte.
DWORD PixelColour(const BYTE* p) { return DWORD(p[2]) | DWORD(p[1]) << 8 | DWORD(p[0]) << 16; }

// Rows of 24-bit source pixels are padded to four bytes, so width 5 takes 16 bytes.
size_t SourceStride(const BITMAPINFOHEADER& h) { return (size_t(h.biWidth) * 3 + 3) & ~size_t(3); }

// Black, white and repeats of the previous pixel skip the look-up. A 257th colour gives depth 24;
// otherwise up to 2 colours give 1 bit, up to 16 give 4 bits, and more give 8 bits. An empty image
// has depth 1.
int Depth(const BITMAPINFOHEADER& header, const BYTE* bits, ColourTable& table) {
  LONG rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  if (rows == 0 || header.biWidth <= 0) return 1;
  size_t stride = SourceStride(header);
  DWORD last = 0;
  for (LONG y = 0; y < rows; ++y) {
    const BYTE* row = bits + size_t(y) * stride;
    for (LONG x = 0; x < header.biWidth; ++x) {
      DWORD colour = PixelColour(row + size_t(x) * 3);
      if (colour == last || colour == 0 || colour == 0xFFFFFF) continue;
      last = colour;
      if (table.Find(colour) >= 0) continue;
      if (!table.Add(colour)) return 24;
    }
  }
  int n = table.Count();
  return n <= 2 ? 1 : n <= 16 ? 4 : 8;
}

// A short write with no error code set is reported as ERROR_WRITE_FAULT.
bool WriteAll(HANDLE file, const void* data, size_t size, DWORD* error) {
  DWORD written = 0;
  if (size > 0xFFFFFFFFu || !WriteFile(file, data, DWORD(size), &written, nullptr) || written != size) {
    *error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    return false;
  }
  return true;
}

}  // namespace

// Runs the same colour analysis as WriteSheetBitmap and returns the table in the order the colours
// were found.
int ChooseSheetDepth(const BITMAPINFOHEADER& header, const BYTE* bits, std::vector<DWORD>& table) {
  ColourTable colours;
  int depth = Depth(header, bits, colours);
  table.assign(colours.Entries(), colours.Entries() + colours.Count());
  return depth;
}

// Writes the file header, info header, palette and rows in that order; 54 is the size of the two
// headers. Rows pad to four bytes, so 100 pixels at 4 bits take 52 bytes. Returns 0 or a system
// error code.
DWORD WriteSheetBitmap(const WCHAR* path, const BITMAPINFOHEADER& header, const BYTE* bits) {
  ColourTable colours;
  const int depth = Depth(header, bits, colours);
  const LONG width = header.biWidth > 0 ? header.biWidth : 0;
  const LONG rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  const size_t entries = depth == 1 ? 2 : depth == 4 ? 16 : depth == 8 ? 256 : 0;
  const size_t outStride = ((size_t(width) * size_t(depth) + 31) / 32) * 4;
  const unsigned long long imageSize = (unsigned long long)rows * outStride;
  // The size check runs before the file is created, so an oversized image leaves no file behind.
  if (54 + 4 * entries + imageSize > 0xFFFFFFFFull) return ERROR_ARITHMETIC_OVERFLOW;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = 0;
  BITMAPFILEHEADER fileHeader{};
  fileHeader.bfType = 0x4D42;
  fileHeader.bfSize = DWORD(54 + 4 * entries + imageSize);
  fileHeader.bfOffBits = DWORD(54 + 4 * entries);
  // The copied header keeps the source width and the sign of its height, so rows are written in
  // memory order.
  BITMAPINFOHEADER info = header;
  info.biSize = 40;
  info.biPlanes = 1;
  info.biBitCount = WORD(depth);
  info.biCompression = BI_RGB;
  info.biSizeImage = 0;
  info.biXPelsPerMeter = info.biYPelsPerMeter = 0;
  info.biClrUsed = info.biClrImportant = 0;
  bool ok = WriteAll(file, &fileHeader, sizeof(fileHeader), &error) && WriteAll(file, &info, sizeof(info), &error);
  if (ok && entries) {
    // Each palette entry is blue, green, red, zero; entries past the colour count stay black.
    BYTE table[256 * 4] = {};
    for (int i = 0; i < colours.Count() && size_t(i) < entries; ++i) {
      DWORD c = colours.Entries()[i];
      table[i * 4] = BYTE(c >> 16), table[i * 4 + 1] = BYTE(c >> 8), table[i * 4 + 2] = BYTE(c);
    }
    ok = WriteAll(file, table, entries * 4, &error);
  }
  const size_t inStride = SourceStride(header);
  if (ok && depth == 24) {
    // At 24 bits the source and output strides are equal, so the pixels are written unchanged.
    ok = WriteAll(file, bits, size_t(imageSize), &error);
  } else if (ok) {
    // Rows are gathered into blocks of about 256 KiB, each written with one call.
    const size_t blockRows = std::max<size_t>(1, (256 * 1024) / std::max<size_t>(outStride, 1));
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[blockRows * (outStride ? outStride : 1)]);
    if (!block) {
      error = ERROR_NOT_ENOUGH_MEMORY;
      ok = false;
    }
    size_t pending = 0;
    DWORD lastColour = 0;
    int lastIndex = 0;  // black is entry 0
    for (LONG y = 0; ok && y < rows; ++y) {
      BYTE* row = block.get() + pending * outStride;
      std::memset(row, 0, outStride);
      const BYTE* in = bits + size_t(y) * inStride;
      for (LONG x = 0; x < width; ++x) {
        DWORD colour = PixelColour(in + size_t(x) * 3);
        if (depth == 1) {
          // Any non-black pixel sets its bit, which points at white, entry 1. The leftmost pixel
          // takes the high bit.
          if (colour != 0) row[size_t(x) / 8] |= BYTE(0x80 >> (x % 8));
        } else {
          // The last colour and its index are cached; the starting pair, black at index 0, matches
          // the table.
          int index = lastIndex;
          if (colour != lastColour) {
            index = colours.Find(colour);
            // Colours not in the table, and indexes past 15 at 4 bits, fall back to black.
            if (index < 0 || (depth == 4 && index >= 16)) index = 0;
            lastColour = colour, lastIndex = index;
          }
          // At 4 bits, even pixels take the high nibble.
          if (depth == 4) row[size_t(x) / 2] |= BYTE(x % 2 ? index : index << 4);
          else row[size_t(x)] = BYTE(index);
        }
      }
      // A block is written when it is full or at the last row.
      if (++pending == blockRows || y + 1 == rows) {
        ok = WriteAll(file, block.get(), pending * outStride, &error);
        pending = 0;
      }
    }
  }
  // Once the file is open it is closed on every path; a failed write leaves a partial file behind.
  CloseHandle(file);
  return ok ? 0 : error;
}

void ShowErrorBox(HMODULE module, DWORD error) {
  WCHAR text[520] = {};
  // The user's language is tried first, then language 0, which lets FormatMessageW use its own
  // search order.
  LANGID language = LANGIDFROMLCID(GetUserDefaultLCID());
  if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, language, text, 520,
                      nullptr))
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 520, nullptr);
  // This built-in caption stays when the string is missing.
  WCHAR caption[256] = u"qx preview";
  LoadStringW(module, IDS_PREVIEW_CAPTION, caption, 256);
  MessageBoxW(nullptr, text, caption, MB_ICONERROR | MB_OK);
}

bool SheetSaveStart(SheetPaintContext& context, DWORD slot, int width, int height, HMODULE module) {
  // A caller's own DC needs no file, so painting goes on without a dialog.
  if (context.hdc && !context.save.fOwnsDC) return true;
  WCHAR format[256] = u"Save Page %d to Bitmap (%d dpi)";
  LoadStringW(module, IDS_SAVE_TITLE, format, 256);
  WCHAR title[300];
  wnsprintfW(title, std::size(title), format, int(slot + 1), context.nResolution);
  WCHAR images[128] = u"Image Files";
  LoadStringW(module, IDS_IMAGE_FILES, images, 100);
  // The filter is a list of NUL-ended strings closed by an extra NUL, so the NULs are added as
  // explicit units.
  std::u16string filter = std::u16string(images) + u" (*.bmp)" + u'\0' + u"*.bmp" + u'\0' + u'\0';
  SheetSaveState& save = context.save;
  save.wszFileName[0] = 0;
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = nullptr;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = save.wszFileName;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrDefExt = u"bmp";
  ofn.lpstrTitle = title;
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  // Cancelling the dialog returns false, and that stops the painting pass.
  if (!GetSaveFileNameW(&ofn)) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // A positive height gives a bottom-up 24-bit DIB. A zero size, or a bitmap or DC that cannot be
  // made, is reported as out of memory.
  HBITMAP bitmap = width > 0 && height > 0 ? CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  HDC dc = bitmap ? CreateCompatibleDC(nullptr) : nullptr;
  if (!bitmap || !dc) {
    if (bitmap) DeleteObject(bitmap);
    ShowErrorBox(module, ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  save.header = info.bmiHeader;
  save.hBitmap = bitmap;
  save.pBits = static_cast<BYTE*>(bits);
  save.hMemDC = dc;
  save.hOldBitmap = SelectObject(dc, bitmap);
  // The bitmap DC is reset to plain pixel coordinates at origin 0 and filled white, so unpainted
  // areas are saved as white.
  SetStretchBltMode(dc, HALFTONE);
  SetGraphicsMode(dc, GM_COMPATIBLE);
  SetMapMode(dc, MM_TEXT);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetBoundsRect(dc, nullptr, DCB_ENABLE | DCB_RESET);
  PatBlt(dc, 0, 0, width, height, WHITENESS);
  // fOwnsDC marks the DC as belonging to the save, and PaintOne treats that as saving.
  save.fOwnsDC = TRUE;
  context.hdc = dc;
  return true;
}

void SheetSaveFinish(SheetPaintContext& context) {
  SheetSaveState& save = context.save;
  if (!save.fOwnsDC) return;
  DWORD error = WriteSheetBitmap(save.wszFileName, save.header, save.pBits);
  if (error) ShowErrorBox(context.hModule, error);
  // The bitmap is deselected before the DC and the bitmap are deleted. The state and hdc are then
  // cleared, so the next sheet opens a new dialog.
  SelectObject(save.hMemDC, save.hOldBitmap);
  DeleteDC(save.hMemDC);
  DeleteObject(save.hBitmap);
  save = SheetSaveState{};
  context.hdc = nullptr;
}

// With no DC, each sheet is offered in turn through the save dialog at grid position 0. The flags
// stay zero, so there is no outline, ring or centring. Cancelling a dialog ends the saving.
void SaveSheets(CPreviewDocument& document, int resolution, HMODULE module) {
  SheetPaintContext context;
  context.nResolution = resolution;
  context.hModule = module;
  LargestPage(document, &context.nLargestWidth, &context.nLargestHeight);
  PaintSheets(document, context);
}
