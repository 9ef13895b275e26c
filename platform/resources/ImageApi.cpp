// LoadBitmapW, LoadIconW and LoadCursorW: bitmap, icon and cursor resources as objects.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>

#include "ResourceLookup.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Resources.h"
#include "platform/internal/ResourceObjects.h"

namespace platform {

namespace {

constexpr WORD kRtCursor = 1, kRtBitmap = 2, kRtIcon = 3, kRtGroupCursor = 12, kRtGroupIcon = 14;
constexpr LONG kStandardIconSize = 32;  // the platform's SM_CXICON / SM_CXCURSOR


// Shared icons and cursors: one handle per group resource (and per standard id).
struct SharedIcons {
  std::mutex lock;
  std::map<std::pair<uintptr_t, uintptr_t>, HICON> handles;
};
SharedIcons& Shared() {
  // Allocated and never freed, so the table stays valid however late it is used.
  static SharedIcons* shared = new SharedIcons;
  return *shared;
}

// Only the listed ids are accepted; the object holds the standard size and stockId but no image
// bytes, and each kind and id gets one handle, made on first request.
HICON StandardIcon(bool icon, WORD id) {
  static const WORD kIcons[] = {32512, 32513, 32514, 32515, 32516, 32517, 32518};
  static const WORD kCursors[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642, 32643,
                                  32644, 32645, 32646, 32648, 32649, 32650, 32651};
  auto contains = [id](const WORD* begin, const WORD* end) { return std::find(begin, end, id) != end; };
  bool known = icon ? contains(std::begin(kIcons), std::end(kIcons)) : contains(std::begin(kCursors), std::end(kCursors));
  if (!known) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  SharedIcons& shared = Shared();
  std::lock_guard<std::mutex> guard(shared.lock);
  auto key = std::make_pair(uintptr_t(icon ? 1 : 2), uintptr_t(id));
  auto it = shared.handles.find(key);
  if (it != shared.handles.end()) return it->second;
  auto object = std::make_shared<IconObject>();
  object->isIcon = icon;
  object->width = object->height = kStandardIconSize;
  object->stockId = id;
  HICON handle = AddIconObject(object);
  shared.handles.emplace(key, handle);
  return handle;
}

// Loads the best image of an icon or cursor group: the standard size with the most colours, else
// the size nearest to it.
HICON LoadIconOrCursor(HINSTANCE module, LPCWSTR name, bool icon) {
  // A null module means a standard id; a string name cannot be one.
  if (!module) {
    if (!IS_INTRESOURCE(name)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    return StandardIcon(icon, static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
  }
  ResourceKey nameKey;
  if (!ResourceKey::FromArgument(name, nameKey)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  FoundResource group;
  DWORD error = 0;
  if (!FindModuleResource(module, ResourceKey{false, icon ? kRtGroupIcon : kRtGroupCursor, {}}, nameKey, 0, group,
                          error)) {
    SetLastError(error);
    return nullptr;
  }
  SharedIcons& shared = Shared();
  auto key = std::make_pair(reinterpret_cast<uintptr_t>(module), reinterpret_cast<uintptr_t>(group.entry));
  {
    std::lock_guard<std::mutex> guard(shared.lock);
    auto it = shared.handles.find(key);
    if (it != shared.handles.end()) return it->second;
  }
  const BYTE* dir = group.entry->data;
  size_t size = group.entry->size;
  // The group directory has a 6-byte header whose word at offset 2 must be 1 for icons and 2 for
  // cursors, followed by count entries of 14 bytes.
  if (size < 6 || Get16(dir + 2) != (icon ? 1u : 2u)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  size_t count = Get16(dir + 4);
  if (count == 0 || size < 6 + count * 14) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  size_t best = 0;
  long bestScore = -1;
  LONG bestWidth = 0, bestHeight = 0;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* e = dir + 6 + i * 14;
    LONG w, h;
    WORD bits;
    if (icon) {
      // Icon entries hold one-byte sizes, where 0 means 256.
      w = e[0] ? e[0] : 256;
      h = e[1] ? e[1] : 256;
      bits = static_cast<WORD>(Get16(e + 6));
    } else {
      // Cursor entries hold 16-bit sizes; the stored height is halved.
      w = static_cast<LONG>(Get16(e));
      h = static_cast<LONG>(Get16(e + 2)) / 2;
      bits = static_cast<WORD>(Get16(e + 6));
    }
    long distance = labs(w - kStandardIconSize) + labs(h - kStandardIconSize);
    // Each pixel of distance from 32 costs 100 and the colour depth adds to the score: 32x32 at 8
    // bits scores 100008, 48x48 at 32 bits scores 96832; strict > keeps the earlier entry on a
    // tie.
    long score = (100000 - distance * 100) + bits;
    if (score > bestScore) bestScore = score, best = i, bestWidth = w, bestHeight = h;
  }
  // The word at offset 12 of the chosen entry is the id of its image resource.
  WORD imageId = static_cast<WORD>(Get16(dir + 6 + best * 14 + 12));
  FoundResource image;
  if (!FindModuleResource(module, ResourceKey{false, icon ? kRtIcon : kRtCursor, {}},
                          ResourceKey{false, imageId, {}}, 0, image, error)) {
    SetLastError(error);
    return nullptr;
  }
  auto object = std::make_shared<IconObject>();
  object->isIcon = icon;
  object->width = bestWidth;
  object->height = bestHeight;
  const BYTE* bytes = image.entry->data;
  size_t imageSize = image.entry->size;
  // Cursor image data starts with the hotspot's x and y words, which are stripped before the image
  // is stored.
  if (!icon) {
    if (imageSize < 4) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    object->hotspotX = static_cast<WORD>(Get16(bytes));
    object->hotspotY = static_cast<WORD>(Get16(bytes + 2));
    bytes += 4;
    imageSize -= 4;
  }
  object->image.assign(bytes, bytes + imageSize);
  // If another thread stored this group first, its handle is returned and the object made here is
  // dropped, so every caller gets one handle per group.
  std::lock_guard<std::mutex> guard(shared.lock);
  auto it = shared.handles.find(key);
  if (it != shared.handles.end()) return it->second;
  HICON handle = AddIconObject(object);
  shared.handles.emplace(key, handle);
  return handle;
}

}  // namespace

}  // namespace platform

using platform::Guarded;

PLATFORM_API HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    platform::ResourceKey name;
    // A null module is refused; bitmaps are not cached, so each call adds a new bitmap object.
    if (!hInstance || !platform::ResourceKey::FromArgument(lpBitmapName, name)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);  // the platform's own bitmaps are not provided
      return nullptr;
    }
    platform::FoundResource found;
    DWORD error = 0;
    if (!platform::FindModuleResource(hInstance, platform::ResourceKey{false, platform::kRtBitmap, {}}, name, 0, found,
                                      error)) {
      SetLastError(error);
      return nullptr;
    }
    auto bitmap = std::make_shared<platform::BitmapObject>();
    if (!platform::DecodeDib(found.entry->data, found.entry->size, *bitmap)) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    return platform::AddBitmapObject(bitmap);
  });
}

PLATFORM_API HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
  // Icons and cursors share one loader, which reads the flag to choose resource types, header kind
  // and entry layout.
  return Guarded<HICON>(nullptr, [&]() { return platform::LoadIconOrCursor(hInstance, lpIconName, true); });
}

PLATFORM_API HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  return Guarded<HCURSOR>(nullptr, [&]() { return platform::LoadIconOrCursor(hInstance, lpCursorName, false); });
}
