// Version information of module files: GetFileVersionInfoSize, GetFileVersionInfo, VerQueryValue.
#include <algorithm>
#include <cstring>
#include <string>

#include "ResourceLookup.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Modules.h"
#include "platform/Resources.h"
#include "platform/Text.h"

namespace platform {

namespace {

// Loads the file for its resources and finds its version resource (VS_VERSION_INFO, neutral
// language). The caller frees the returned module.
HMODULE OpenVersionResource(LPCWSTR fileName, FoundResource& found) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The file is opened only as data, for its resources.
  HMODULE module = LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    DWORD error = GetLastError();
    // Only a missing module maps to file-not-found. Every other load failure is reported as
    // missing resource data.
    SetLastError(error == ERROR_MOD_NOT_FOUND ? ERROR_FILE_NOT_FOUND : ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  ResourceKey type{false, 16, {}};
  ResourceKey name{false, VS_VERSION_INFO, {}};
  DWORD error = 0;
  // Language 0 uses the neutral order with the any-language fallback, so a version resource in any
  // single language is found.
  if (!FindModuleResource(module, type, name, 0, found, error)) {
    FreeLibrary(module);
    // A missing VS_VERSION_INFO name is reported as a missing type.
    SetLastError(error == ERROR_RESOURCE_NAME_NOT_FOUND ? ERROR_RESOURCE_TYPE_NOT_FOUND : error);
    return nullptr;
  }
  return module;
}

// One node of a version resource: wLength, wValueLength, wType, key, value, children.
struct VersionNode {
  const BYTE* start = nullptr;
  size_t length = 0;       // wLength, bounded by the parent
  size_t valueOffset = 0;  // from start
  size_t valueBytes = 0;
  // The raw count from the node. For text nodes it counts UTF-16 units, for other nodes bytes.
  uint16_t valueLength = 0;
  uint16_t type = 0;
  std::u16string key;
  size_t childrenOffset = 0;
};

uint16_t Read16(const BYTE* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

size_t Align4(size_t v) { return (v + 3) & ~size_t(3); }

// Reads the node at `start` within `available` bytes; false when it does not fit.
bool ReadNode(const BYTE* start, size_t available, VersionNode& node) {
  // Each node starts with three 16-bit fields, 6 bytes in all.
  if (available < 6) return false;
  node.start = start;
  node.length = Read16(start);
  node.valueLength = Read16(start + 2);
  node.type = Read16(start + 4);
  // The node's length must cover its header and stay within what the parent leaves.
  if (node.length < 6 || node.length > available) return false;
  size_t at = 6;
  node.key.clear();
  for (;;) {
    // The key must be null-terminated inside the node, otherwise the node is rejected.
    if (at + 2 > node.length) return false;
    char16_t c = static_cast<char16_t>(Read16(start + at));
    at += 2;
    if (c == 0) break;
    node.key.push_back(c);
  }
  // The value starts on the next 4-byte boundary from the node's start. For example, the key
  // "VS_VERSION_INFO" uses 16 units including its terminator, which ends at 6+32 = 38, so the
  // value starts at 40.
  node.valueOffset = Align4(at);
  // Type 1 marks a text value, whose length is counted in 16-bit units.
  node.valueBytes = node.type == 1 ? size_t(node.valueLength) * 2 : node.valueLength;
  if (node.valueOffset + node.valueBytes > node.length) {
    // Some writers count the value in bytes for text too; keep within the node.
    if (node.valueOffset > node.length) return false;
    node.valueBytes = node.length - node.valueOffset;
  }
  node.childrenOffset = Align4(node.valueOffset + node.valueBytes);
  return true;
}

}  // namespace

}  // namespace platform

using platform::Guarded;

PLATFORM_API DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  return Guarded<DWORD>(0, [&]() -> DWORD {
    // The handle output is always zeroed, whether or not the call succeeds.
    if (lpdwHandle) *lpdwHandle = 0;
    platform::FoundResource found;
    HMODULE module = platform::OpenVersionResource(lptstrFilename, found);
    if (!module) return 0;
    // The size is read before FreeLibrary, since the entry belongs to the module's resources.
    DWORD size = found.entry->size;
    FreeLibrary(module);
    return size;
  });
}

PLATFORM_API BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!lpData) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    platform::FoundResource found;
    HMODULE module = platform::OpenVersionResource(lptstrFilename, found);
    if (!module) return FALSE;
    // At most `dwLen` bytes are copied. A smaller buffer gets a truncated copy, and the call still
    // returns TRUE.
    std::memcpy(lpData, found.entry->data, std::min<DWORD>(dwLen, found.entry->size));
    FreeLibrary(module);
    return TRUE;
  });
}

PLATFORM_API BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!pBlock || !lpSubBlock || !lplpBuffer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const BYTE* block = static_cast<const BYTE*>(pBlock);
    platform::VersionNode node;
    // The root node's bound is its own first word, since no block size is passed in.
    if (!platform::ReadNode(block, platform::Read16(block), node)) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    std::u16string path(lpSubBlock, platform::WideLength(lpSubBlock));
    size_t at = 0;
    // The path is split on backslashes and empty parts are skipped. So "" and "\" both select the
    // root node's value.
    while (at < path.size()) {
      size_t end = path.find(u'\\', at);
      if (end == std::u16string::npos) end = path.size();
      std::u16string part = path.substr(at, end - at);
      at = end + 1;
      if (part.empty()) continue;
      // Look for the child with this key.
      bool found = false;
      size_t offset = node.childrenOffset;
      // Children follow the value at 4-byte-aligned steps. Each child is bounded by the bytes left
      // in its parent.
      while (offset + 6 <= node.length) {
        platform::VersionNode child;
        if (!platform::ReadNode(node.start + offset, node.length - offset, child)) break;
        // Keys are matched without regard to case, and the first matching child wins.
        if (platform::CompareNoCase(child.key, part) == 0) {
          node = child;
          found = true;
          break;
        }
        // Each child's length is at least 6, so every step advances the scan.
        offset += platform::Align4(child.length);
      }
      if (!found) {
        // A path part with no matching child is reported as ERROR_RESOURCE_TYPE_NOT_FOUND.
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
      }
    }
    *lplpBuffer = const_cast<BYTE*>(node.start + node.valueOffset);
    // The returned pointer lies inside the caller's block. The length is in units for text values
    // and in bytes for all others.
    if (puLen) *puLen = static_cast<UINT>(node.type == 1 ? node.valueBytes / 2 : node.valueBytes);
    return TRUE;
  });
}
