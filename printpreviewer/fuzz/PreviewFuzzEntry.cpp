// Fuzzing entry for the preview: request words, page entries and a page file through the document,
// the sheet painter and the deletion of the page files.
#include "PreviewFuzzEntry.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "CPreviewDocument.h"
#include "PreviewThread.h"
#include "SheetPainter.h"
#include "platform/Drawing.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

constexpr size_t kWords = 116;
constexpr size_t kEntry = 25;

void Machine() {
  static auto* machine = new platform::testing::TempMachine();
  // The temporary machine goes with the process (libFuzzer ends with exit).
  [[maybe_unused]] static const int removed = std::atexit([] { delete machine; });
  platform::SetCurrentMachine(machine->Get());
}

// The page files of job 3 in the user's local application data folder (one machine per process).
std::u16string PagePath(DWORD number) {
  static const std::u16string folder = [] {
    WCHAR path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path);
    return std::u16string(path);
  }();
  WCHAR name[64];
  wsprintfW(name, u"[j%04d]-[p%02d].bmp", 3, int(number));
  return folder + u"\\" + name;
}

}  // namespace

int PreviewFuzzOne(const uint8_t* data, size_t size) {
  Machine();
  if (size < kWords + 1) return 0;
  PreviewRequest request{};
  std::memcpy(reinterpret_cast<BYTE*>(&request) + offsetof(PreviewRequest, dwPageCount), data, kWords);
  request.dwJobId = 3;
  std::memcpy(request.wszPrinterName, u"Fuzz", sizeof(u"Fuzz"));
  // Bounds on the counts keep each run short; the layout words stay as they came.
  request.dwPageCount %= 9;
  if (request.dwLayout == 2) request.dwPageCount %= 4;
  request.dwCopies %= 4;
  request.dwTileFiles %= 5;
  size_t count = std::min<size_t>(data[kWords] % 9, (size - kWords - 1) / kEntry);
  std::vector<PreviewPageInfo> infos(count);
  const uint8_t* at = data + kWords + 1;
  for (size_t i = 0; i < count; ++i, at += kEntry) {
    std::memcpy(&infos[i], at, 24);
    infos[i].pNext = at[24] == 0xFF ? nullptr : &infos[at[24] % count];
  }
  request.pFirstPage = count ? infos.data() : nullptr;
  const uint8_t* file = data + kWords + 1 + count * kEntry;
  size_t fileSize = size - kWords - 1 - count * kEntry;
  for (DWORD n = 1; n <= 3; ++n) {
    HANDLE f = CreateFileW(PagePath(n).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) continue;
    DWORD done = 0;
    WriteFile(f, file, DWORD(fileSize), &done, nullptr);
    CloseHandle(f);
  }
  PreviewThreadContext context;
  context.pRequest = &request;
  std::unique_ptr<CPreviewDocument> document(CPreviewDocument::Build(&context));
  if (document) {
    document->ullMaxPagePixels = 1u << 20;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 160;
    info.bmiHeader.biHeight = 120;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SheetPaintContext paint;
    paint.hdc = dc;
    paint.rcClient = RECT{0, 0, 160, 120};
    paint.nResolution = 8;
    paint.dwFlags = kSheetOutline | kSheetCentre;
    paint.nOriginX = paint.nOriginY = 4;
    paint.nGapX = paint.nGapY = 4;
    paint.nColumns = 2;
    LargestPage(*document, &paint.nLargestWidth, &paint.nLargestHeight);
    PaintSheets(*document, paint);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    document->DeletePageFiles();
  }
  for (DWORD n = 1; n <= 3; ++n) DeleteFileW(PagePath(n).c_str());
  return 0;
}
