// Rotate node and its temporary page store.
#include "CRotateNode.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "AttributeIds.h"
#include "platform/Base.h"
#include "platform/Files.h"

namespace {

// Attributes this node registers as their owner; GetAttribute answers only the aux value, the
// angle and the requested angle, and reads 0 for the events.
constexpr int32_t kOwnedIds[] = {DV_ATTR_ROTATION_AUX,   DV_ATTR_ROTATION,   DV_ATTR_ROTATION_REQUEST,
                                 DV_EVT_ROTATE_RIGHT,    DV_EVT_ROTATE_LEFT, DV_EVT_ROTATE_REQUEST,
                                 DV_EVT_ROTATE_90,       DV_EVT_ROTATE_180,  DV_EVT_ROTATE_270,
                                 DV_EVT_ORIENTATION_RESET, DV_EVT_ROTATE_REQUEST_2};
// Medium and film settings, fired once on attach so that the angle is normalised and announced
// before the first change arrives.
constexpr int32_t kFollowedAtOnce[] = {DV_ATTR_TRANSPARENCY, DV_ATTR_ROTATION_GROUP_A, DV_ATTR_FEEDER,
                                       DV_ATTR_ROTATION_GROUP_B, DV_ATTR_NEGATIVE_FILM};
// Input lines written to the store per upstream read while the page loads.
constexpr int32_t kLoadLines = 64;
// The strip of columns a quarter turn reads at once: at most 256 columns and 8 MB.
constexpr int64_t kStripBytes = 8 << 20;
// RotateLines takes the smallest of 8 MB / (lines * bytes per pixel), 256 and the width, and at
// least 1: 3508 lines at 6 bytes per pixel allow 398 columns, so 256 are used.
constexpr int64_t kStripColumns = 256;

}  // namespace

// An invalid store handle marks that no page store exists, which DeletePageStore checks; the
// qualified call runs this class's own version during construction.
CRotateNode::CRotateNode(AttributeBus* bus) : CFilterNode(bus), storeFile(INVALID_HANDLE_VALUE) {
  active = true;
  CRotateNode::AttachAttributes();
}

// Closes any store left by a page that never closed, before the subscriptions are dropped.
CRotateNode::~CRotateNode() {
  DeletePageStore();
  CRotateNode::DetachAttributes();
}

void CRotateNode::AttachAttributes() {
  for (int32_t id : kOwnedIds) RegisterAttribute(this, id);
  Subscribe(this, DV_EVT_MIRROR_TOGGLED);
  for (int32_t id : kFollowedAtOnce) SubscribeAndFire(this, id);
}

void CRotateNode::DetachAttributes() {
  for (int32_t id : kOwnedIds) UnregisterAttribute(this, id);
  Unsubscribe(this, DV_EVT_MIRROR_TOGGLED);
  for (int32_t id : kFollowedAtOnce) Unsubscribe(this, id);
}

int64_t CRotateNode::GetAttribute(int32_t id) {
  if (id == DV_ATTR_ROTATION_AUX) return auxValue;
  if (id == DV_ATTR_ROTATION) return angle;
  if (id == DV_ATTR_ROTATION_REQUEST) return requestedAngle;
  return 0;
}

void CRotateNode::SetAttribute(int32_t id, int64_t value) {
  // Only the three owned values can be set, and each is narrowed to int32_t; other ids are
  // ignored.
  if (id == DV_ATTR_ROTATION_AUX) auxValue = static_cast<int32_t>(value);
  else if (id == DV_ATTR_ROTATION) angle = static_cast<int32_t>(value);
  else if (id == DV_ATTR_ROTATION_REQUEST) requestedAngle = static_cast<int32_t>(value);
}

void CRotateNode::OnAttributeChanged(int32_t id) {
  switch (id) {
    case DV_ATTR_NEGATIVE_FILM:
    case DV_ATTR_TRANSPARENCY:
    case DV_ATTR_ROTATION_GROUP_A:
    case DV_ATTR_FEEDER:
    case DV_ATTR_ROTATION_GROUP_B:
      // A medium change moves the angle back by one turn at most: 450 becomes 90 and -90 becomes
      // 270, while 360 itself is kept; OnOpen reduces it further.
      if (angle > 360) angle -= 360;
      else if (angle < 0) angle += 360;
      NotifyAttribute(this, DV_ATTR_ROTATION);
      break;
    case DV_EVT_ROTATE_RIGHT:
      angle += 90;
      // Quarter steps wrap within 0 to 359: 270 plus 90 gives 0, and 0 minus 90 gives 270.
      if (angle >= 360) angle -= 360;
      break;
    case DV_EVT_ROTATE_LEFT:
      angle -= 90;
      if (angle < 0) angle += 360;
      break;
    case DV_EVT_ROTATE_REQUEST:
    case DV_EVT_ORIENTATION_RESET:
    case DV_EVT_ROTATE_REQUEST_2:
      angle = requestedAngle;
      // A request of 0, or of no whole quarter, raises the rounded event and then rounds toward
      // zero by integer division: 135 gives 90 and -45 gives 0.
      if (angle == 0 || angle % 90 != 0) {
        NotifyAttribute(this, DV_EVT_ROTATION_ROUNDED);
        angle = angle / 90 * 90;
      }
      break;
    case DV_EVT_ROTATE_90: angle = 90; break;
    case DV_EVT_ROTATE_180: angle = 180; break;
    case DV_EVT_ROTATE_270: angle = 270; break;
    case DV_EVT_MIRROR_TOGGLED:
      // A mirror swaps the two quarter turns and announces only those; 0 and 180 stay unchanged
      // and silent.
      if (angle == 90) angle = 270;
      else if (angle == 270) angle = 90;
      if (angle == 90 || angle == 270) NotifyAttribute(this, DV_ATTR_ROTATION);
      break;
    default: break;
  }
}

PipelineStatus CRotateNode::TransformColor(ColorRecord*) { return 0; }

PipelineStatus CRotateNode::PreOpen() {
  // Per-page progress is cleared before each open, so a page never resumes from the previous one.
  passThrough = false;
  pageLoaded = false;
  linesDelivered = 0;
  linesStored = 0;
  return kStatusOk;
}

PipelineStatus CRotateNode::OnOpen() {
  // Pages smaller than 3 by 3 in either format are refused.
  if (inputFormat.width < 3 || outputFormat.width < 3 || inputFormat.lines < 3 || outputFormat.lines < 3)
    return kStatusBadArgument;
  // The turn still to make, within one revolution (a request event may have left 450 or -90).
  angle = ((angle - inputFormat.orientation) % 360 + 360) % 360;
  // Only quarter turns exist: another angle set directly is rounded as the request events round it.
  angle = angle / 90 * 90;
  // With no turn left, lines pass straight through and no store is made; an input that carried an
  // orientation is marked upright at the input's size.
  if (angle == 0) {
    passThrough = true;
    if (inputFormat.orientation != 0) {
      outputFormat.Rotate(0);
      outputFormat.SetWidth(inputFormat.width);
      outputFormat.SetLines(inputFormat.lines);
    }
    return kStatusOk;
  }
  // A request of 90 on input at orientation 180 leaves 270 here. A quarter turn swaps the sizes,
  // so a 2480 by 3508 page comes out 3508 wide and 2480 lines long; savedLines is the count
  // ReadLines delivers.
  if (angle == 90 || angle == 270) {
    savedWidth = inputFormat.lines;
    savedLines = inputFormat.width;
    outputFormat.SetWidth(savedWidth);
    outputFormat.SetLines(savedLines);
  } else {
    savedWidth = inputFormat.width;
    savedLines = inputFormat.lines;
  }
  // Drops any store from an earlier open before making this page's.
  DeletePageStore();
  if (!CreatePageStore()) return kStatusPageStoreFailed;
  // Reserve the whole page so that a full disk shows now rather than half-way through the page.
  LARGE_INTEGER size;
  size.QuadPart = static_cast<int64_t>(inputFormat.bytesPerLine) * inputFormat.lines;
  if (!SetFilePointerEx(storeFile, size, nullptr, FILE_BEGIN) || !SetEndOfFile(storeFile)) {
    const DWORD error = GetLastError();
    DeletePageStore();
    // Memory errors from the reserve become out-of-memory and any other failure a store failure;
    // the store is removed either way.
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? kStatusOutOfMemory : kStatusPageStoreFailed;
  }
  // The load band reads in the input format, lineBuffer holds one input line for half turns, and
  // the strip is dropped so that the first quarter-turn read sizes it for this page.
  loadBand = std::make_unique<CLineBand>(&inputFormat);
  lineBuffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(inputFormat.bytesPerLine) + 1]);
  strip.reset();
  if (!lineBuffer) return kStatusOutOfMemory;
  return kStatusOk;
}

PipelineStatus CRotateNode::OnClose() {
  if (!passThrough) outputFormat.SetLines(savedLines);
  DeletePageStore();
  loadBand.reset();
  lineBuffer.reset();
  strip.reset();
  return kStatusOk;
}

bool CRotateNode::CreatePageStore() {
  WCHAR folder[MAX_PATH] = {};
  const DWORD n = GetTempPathW(MAX_PATH, folder);
  if (n == 0 || n >= MAX_PATH) return false;
  WCHAR name[MAX_PATH] = {};
  // With 0 as the unique number, GetTempFileNameW creates an empty file under a fresh name
  // starting with qxg.
  if (GetTempFileNameW(folder, u"qxg", 0, name) == 0) return false;
  // The name was made unique by creating the file; it is now opened for this node alone and goes
  // away with the handle whatever becomes of the scan.
  storeFile = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  storeName = name;
  // If opening fails, the empty file made for the name is removed.
  if (storeFile == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    storeName.clear();
    return false;
  }
  storeOpen = true;
  return true;
}

void CRotateNode::DeletePageStore() {
  // Does nothing when no store is open, so every path may call it.
  if (storeFile == INVALID_HANDLE_VALUE) return;
  CloseHandle(storeFile);
  storeFile = INVALID_HANDLE_VALUE;
  DeleteFileW(storeName.c_str());  // already gone with the handle; kept for a platform that defers it
  storeName.clear();
  storeOpen = false;
}

bool CRotateNode::ReadStore(int64_t offset, void* to, size_t bytes) {
  OVERLAPPED at{};
  // The offset travels in the OVERLAPPED record, so each read is positioned by itself; a short
  // read counts as failure.
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  return ReadFile(storeFile, to, static_cast<DWORD>(bytes), &read, &at) && read == bytes;
}

PipelineStatus CRotateNode::LoadPage() {
  const int32_t bpl = inputFormat.bytesPerLine;
  if (!loadBand->Resize(std::min(kLoadLines, inputFormat.lines))) return kStatusOutOfMemory;
  // Progress is kept in linesStored, so a call that returned early resumes at the next line on the
  // following call.
  while (linesStored < inputFormat.lines) {
    int32_t n = std::min(loadBand->capacity, inputFormat.lines - linesStored);
    // Reads upstream through the base class, not through this node's own ReadLines.
    PipelineStatus status = CTransformNode::ReadLines(n, loadBand.get());
    if (status != kStatusOk) return status;
    if (n == 0) return kStatusOk;  // the rest of the page has not arrived yet
    OVERLAPPED at{};
    // Input line i goes to offset i * bytesPerLine, the layout RotateLines reads back.
    const int64_t offset = static_cast<int64_t>(linesStored) * bpl;
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(static_cast<int64_t>(n) * bpl);
    if (!WriteFile(storeFile, loadBand->data, bytes, &written, &at) || written != bytes) return kStatusPageStoreFailed;
    linesStored += n;
  }
  pageLoaded = true;
  loadBand->Resize(0);
  return kStatusOk;
}

bool CRotateNode::RotateLines(int32_t count, CLineBand* band) {
  const int32_t w = inputFormat.width;
  const int32_t h = inputFormat.lines;
  const int32_t px = inputFormat.bytesPerPixel;
  const int64_t bpl = inputFormat.bytesPerLine;
  const int32_t t = linesDelivered;
  if (angle == 180) {
    uint8_t* line = lineBuffer.get();
    for (int32_t k = 0; k < count; ++k) {
      if (!ReadStore((h - 1 - (t + k)) * bpl, line, static_cast<size_t>(w) * px)) return false;
      uint8_t* out = band->SampleAt(0, k);
      for (int32_t j = 0; j < w; ++j) std::memcpy(out + j * px, line + (w - 1 - j) * px, px);
    }
    return true;
  }
  // A quarter turn: output line u is input column u (90, read upward) or w - 1 - u (270, read
  // downward). Columns come from the store in strips of several, one read per input line and strip.
  const int32_t stripWidth = static_cast<int32_t>(
      std::max<int64_t>(1, std::min({kStripBytes / (static_cast<int64_t>(h) * px), kStripColumns, static_cast<int64_t>(w)})));
  // The strip is made once per page and reused; stripColumns of 0 forces the first wanted column
  // to load.
  if (!strip) {
    strip.reset(new (std::nothrow) uint8_t[static_cast<size_t>(h) * stripWidth * px]);
    if (!strip) return false;
    stripFirst = stripColumns = 0;
  }
  for (int32_t k = 0; k < count; ++k) {
    const int32_t u = t + k;
    const int32_t column = angle == 90 ? u : w - 1 - u;
    if (column < stripFirst || column >= stripFirst + stripColumns) {
      // The next strip starts at this column and runs in the direction the output goes.
      stripFirst = angle == 90 ? column : std::max(0, column - stripWidth + 1);
      stripColumns = angle == 90 ? std::min(stripWidth, w - column) : column - stripFirst + 1;
      // Each input line gives one read of stripColumns pixels, stored at a row stride of
      // stripWidth pixels even when the strip is narrower.
      for (int32_t y = 0; y < h; ++y)
        if (!ReadStore(y * bpl + static_cast<int64_t>(stripFirst) * px, strip.get() + static_cast<size_t>(y) * stripWidth * px,
                       static_cast<size_t>(stripColumns) * px))
          return false;
    }
    uint8_t* out = band->SampleAt(0, k);
    const uint8_t* from = strip.get() + static_cast<size_t>(column - stripFirst) * px;
    for (int32_t j = 0; j < h; ++j) {
      const int32_t y = angle == 90 ? h - 1 - j : j;
      std::memcpy(out + static_cast<size_t>(j) * px, from + static_cast<size_t>(y) * stripWidth * px, px);
    }
  }
  return true;
}

PipelineStatus CRotateNode::ReadLines(int32_t& count, CLineBand* band) {
  if (passThrough) return CTransformNode::ReadLines(count, band);
  if (count < 0) return kStatusBadArgument;
  // A store that was never made, as after a failed open, delivers nothing and reports a store
  // failure.
  if (!storeOpen) {
    count = 0;
    return kStatusPageStoreFailed;
  }
  // Requests are cut to the output lines left; past the end the call succeeds with 0 lines.
  count = std::min(count, savedLines - linesDelivered);
  if (count <= 0) {
    count = 0;
    return kStatusOk;
  }
  // The first request stores the whole page before any line is turned; while upstream has not sent
  // it all, the call returns 0 lines and a later call continues the load.
  if (!pageLoaded) {
    const int32_t wanted = count;
    count = 0;
    PipelineStatus status = LoadPage();
    if (status != kStatusOk) return status;
    if (!pageLoaded) return kStatusOk;
    count = wanted;
  }
  if (inputFormat.layout == 2 && (inputFormat.channels == 3 || inputFormat.channels == 1) && !RotateLines(count, band)) {
    count = 0;
    return kStatusPageStoreFailed;
  }
  // linesDelivered is the output line the next call starts at, which RotateLines reads as t.
  linesDelivered += count;
  return kStatusOk;
}
