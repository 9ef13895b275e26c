// CPreviewDocument: reading a page file and drawing it, turned, into its cell.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "CPreviewDocument.h"
#include "platform/Drawing.h"

void PageBitmap::Release() {
  if (dc) {
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
  }
  if (bitmap) DeleteObject(bitmap);
  *this = PageBitmap{};
}

namespace {

struct FileCloser {
  HANDLE handle;
  ~FileCloser() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

bool ReadExactly(HANDLE file, void* buffer, DWORD size) {
  DWORD read = 0;
  return ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

bool NewSection(HDC dc, LONG width, LONG height, int bytesPerPixel, PageBitmap& out) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = WORD(bytesPerPixel * 8);
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  out.bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!out.bitmap) return false;
  out.dc = CreateCompatibleDC(dc);
  if (!out.dc) {
    DeleteObject(out.bitmap);
    out.bitmap = nullptr;
    return false;
  }
  out.old = SelectObject(out.dc, out.bitmap);
  out.bits = static_cast<BYTE*>(bits);
  out.width = width;
  out.height = height;
  out.bytesPerPixel = bytesPerPixel;
  out.stride = (size_t(width) * size_t(bytesPerPixel) + 3) & ~size_t(3);
  return true;
}

// Turns `page` by `turn` (1 anticlockwise quarter, -1 clockwise quarter, 2 half) with the
// drawing transform, into a new bitmap that replaces it.
void TurnBitmap(HDC dc, PageBitmap& page, int turn) {
  LONG w = page.width, h = std::labs(page.height);
  bool quarter = turn == 1 || turn == -1;
  LONG nw = quarter ? h : w, nh = quarter ? w : h;
  PageBitmap turned;
  if (!NewSection(dc, nw, page.height < 0 ? -nh : nh, page.bytesPerPixel, turned)) return;
  RECT all{0, 0, nw, nh};
  FillRect(turned.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // Positive angles turn anticlockwise on the screen (y grows downwards).
  double angle = turn == 2 ? 3.142857 : turn == 1 ? 1.5714285 : -1.5714285;
  float c = float(std::cos(angle)), s = float(std::sin(angle));
  XFORM x{c, -s, s, c, 0, 0};
  // Offset so that the turned image starts at 0, 0.
  float xs[4] = {0, float(w) * c, float(h) * s, float(w) * c + float(h) * s};
  float ys[4] = {0, -float(w) * s, float(h) * c, -float(w) * s + float(h) * c};
  x.eDx = -*std::min_element(xs, xs + 4);
  x.eDy = -*std::min_element(ys, ys + 4);
  int mode = SetGraphicsMode(turned.dc, GM_ADVANCED);
  SetWorldTransform(turned.dc, &x);
  BitBlt(turned.dc, 0, 0, w, h, page.dc, 0, 0, SRCCOPY);
  ModifyWorldTransform(turned.dc, nullptr, MWT_IDENTITY);
  SetGraphicsMode(turned.dc, mode);
  page.Release();
  page = turned;
}

}  // namespace

bool ReadPageFile(const std::u16string& path, HDC dc, PageBitmap& out, unsigned long long maxPixels) {
  FileCloser file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.handle, &size)) return false;
  BITMAPFILEHEADER header{};
  BITMAPINFOHEADER info{};
  if (!ReadExactly(file.handle, &header, sizeof(header)) || header.bfType != 0x4D42) return false;
  if (!ReadExactly(file.handle, &info, sizeof(info)) || info.biSize != 40 || info.biPlanes != 1) return false;
  int bytesPerPixel = info.biBitCount / 8;
  if (bytesPerPixel != 3 && bytesPerPixel != 4) return false;
  // Sizes come from the file: a width of at least 1, a bounded height, the pixel count within
  // bounds and the pixels starting inside the file.
  if (info.biWidth < 1 || info.biWidth > kMaxPageSide) return false;
  if (info.biHeight == 0 || info.biHeight < -kMaxPageSide || info.biHeight > kMaxPageSide) return false;
  unsigned long long rows = (unsigned long long)std::labs(info.biHeight);
  if ((unsigned long long)info.biWidth * rows > maxPixels) return false;
  if (header.bfOffBits < sizeof(header) + sizeof(info) || (long long)header.bfOffBits >= size.QuadPart) return false;
  // Every row must be in the file (the last one without its padding): a header that claims more
  // pixels than the file holds would cost a bitmap of its claimed size at every repaint.
  const unsigned long long rowBytes = (unsigned long long)info.biWidth * unsigned(bytesPerPixel);
  const unsigned long long paddedRow = (rowBytes + 3) & ~3ull;
  if ((rows - 1) * paddedRow + rowBytes > (unsigned long long)(size.QuadPart - (long long)header.bfOffBits)) {
    return false;
  }
  if (!NewSection(dc, info.biWidth, info.biHeight, bytesPerPixel, out)) return false;
  LARGE_INTEGER offset{};
  offset.QuadPart = header.bfOffBits;
  if (!SetFilePointerEx(file.handle, offset, nullptr, FILE_BEGIN) || info.biCompression != BI_RGB) {
    out.Release();
    return false;
  }
  size_t row = size_t(info.biWidth) * size_t(bytesPerPixel);
  size_t skip = out.stride - row;
  for (unsigned long long r = 0; r < rows; ++r) {
    BYTE* target = out.bits + r * out.stride;
    if (!ReadExactly(file.handle, target, DWORD(row))) break;  // the rows read so far stay
    if (skip) {
      BYTE pad[4];
      if (!ReadExactly(file.handle, pad, DWORD(skip))) break;
    }
  }
  return true;
}

void CPreviewDocument::DrawPage(const CPreviewPage& page, HDC dc, const RECT& cell, DWORD side,
                                const std::u16string& path) const {
  LONG pw = LONG((long long)page.nWidth * page.dwResolutionX / 600);
  LONG ph = LONG((long long)page.nHeight * page.dwResolutionY / 600);
  if (pw <= 0 || ph <= 0) return;
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, pw, ph, nullptr);
  SetViewportOrgEx(dc, cell.left, cell.top, nullptr);
  SetViewportExtEx(dc, cell.right - cell.left, cell.bottom - cell.top, nullptr);
  int depth = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
  SetStretchBltMode(dc, depth <= 8 ? HALFTONE : COLORONCOLOR);
  PageBitmap bitmap;
  if (ReadPageFile(path, dc, bitmap, ullMaxPagePixels)) {
    const PreviewPageInfo* info = pFirstInfo;
    for (DWORD i = 0; info && i < side && info->pNext; ++i) info = info->pNext;
    if (info) pPaper->dwOrientation = info->dwOrientation;
    int turn = TurnFor(pPaper->dwOrientation, side);
    if (turn != 0) TurnBitmap(dc, bitmap, turn);
    // A page whose image runs the other way than its cell is fitted into the cell, centred.
    LONG bw = bitmap.width, bh = std::labs(bitmap.height);
    LONG dw = pw, dh = ph;
    if ((long long)bw * ph > (long long)bh * pw) dh = LONG((long long)bh * pw / std::max<LONG>(bw, 1));
    else dw = LONG((long long)bw * ph / std::max<LONG>(bh, 1));
    StretchBlt(dc, (pw - dw) / 2, (ph - dh) / 2, dw, dh, bitmap.dc, 0, 0, bw, bh, SRCCOPY);
    bitmap.Release();
  }
  RestoreDC(dc, saved);
}
