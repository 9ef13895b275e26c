// Shared helpers of pagepeek's tests: documents built from fixture requests and a memory target.
#pragma once

#include <memory>
#include <string>

#include "CPreviewDocument.h"
#include "PreviewFixture.h"
#include "PreviewThread.h"
#include "SheetPainter.h"
#include "platform/Drawing.h"
#include "platform/testing/Snapshot.h"

namespace pptest {

// The document of a request (the request's own copy is advanced, the job's record is not).
inline std::unique_ptr<CPreviewDocument> Build(qxtest::PreviewJob& job) {
  static PreviewRequest copy;
  copy = *job.Link();
  PreviewThreadContext context;
  context.pRequest = &copy;
  return std::unique_ptr<CPreviewDocument>(CPreviewDocument::Build(&context));
}

// A white 24-bit memory bitmap selected into its own context.
struct MemoryTarget {
  MemoryTarget(int width, int height) : w(width), h(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, width, height, WHITENESS);
  }
  ~MemoryTarget() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  void Save(const std::string& name) const {
    platform::testing::SnapshotBitmap(bitmap, platform::testing::PictureFolder() + "/" + name + ".png");
  }
  int w, h;
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
};

// A paint context over the whole target at `resolution`, `columns` grid columns.
inline SheetPaintContext ContextFor(const MemoryTarget& target, const CPreviewDocument& document, int resolution,
                                    int columns, DWORD flags) {
  SheetPaintContext c;
  c.hdc = target.dc;
  c.rcClient = RECT{0, 0, target.w, target.h};
  c.nResolution = resolution;
  c.dwFlags = flags;
  c.nOriginX = c.nOriginY = 8;
  c.nGapX = c.nGapY = 8;
  c.nColumns = columns;
  LargestPage(document, &c.nLargestWidth, &c.nLargestHeight);
  return c;
}

}  // namespace pptest
