// LoadMenuW: MENU and MENUEX templates read into menu objects.
#include <cstring>

#include "ResourceLookup.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Resources.h"
#include "platform/internal/ResourceObjects.h"

namespace platform {

namespace {

constexpr WORD kRtMenu = 4;
constexpr int kMaxDepth = 32;
// Flag bits of the plain MENU item format.
constexpr UINT MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_POPUP = 0x10, MF_END = 0x80,
               MFT_SEPARATOR = 0x800;

// Reads little-endian words from a bounded buffer; every move checks the bounds, so m_at never
// exceeds m_size and m_size - m_at cannot underflow.
class TemplateReader {
 public:
  TemplateReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}

  bool Word(uint32_t& v) {
    if (m_size - m_at < 2) return false;
    v = m_data[m_at] | (m_data[m_at + 1] << 8);
    m_at += 2;
    return true;
  }
  bool Dword(uint32_t& v) {
    uint32_t lo, hi;
    if (!Word(lo) || !Word(hi)) return false;
    v = lo | (hi << 16);
    return true;
  }
  // Reads zero-terminated UTF-16 units; running out of data before the terminator fails.
  bool Text(std::u16string& text) {
    text.clear();
    for (;;) {
      uint32_t c;
      if (!Word(c)) return false;
      if (c == 0) return true;
      text.push_back(static_cast<char16_t>(c));
    }
  }
  bool Align4() {
    // Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8.
    size_t aligned = (m_at + 3) & ~size_t(3);
    if (aligned > m_size) return false;
    m_at = aligned;
    return true;
  }
  bool Seek(size_t at) {
    if (at > m_size) return false;
    m_at = at;
    return true;
  }
  size_t At() const { return m_at; }

 private:
  const BYTE* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// Reads one level of items; submenus become menu objects of their own. On failure every menu
// made so far is removed by the caller through the returned object.
bool ReadItems(TemplateReader& r, bool extended, int depth, MenuObject& menu) {
  // Depth counts nested popups and caps the recursion at 32 levels.
  if (depth > kMaxDepth) return false;
  for (;;) {
    MenuItemObject item;
    bool popup, last;
    if (extended) {
      uint32_t type, state, id, info;
      // Each MENUEX item starts on a 4-byte boundary with type, state and id dwords, an info word
      // and its text.
      if (!r.Align4() || !r.Dword(type) || !r.Dword(state) || !r.Dword(id) || !r.Word(info) || !r.Text(item.text))
        return false;
      item.type = type;
      item.state = state;
      item.id = id;
      // Info bit 0x01 marks a popup and 0x80 the last item of this level.
      popup = info & 0x01;
      last = info & 0x80;
      // A MENUEX popup has an aligned help id before its own items.
      if (popup && (!r.Align4() || !r.Dword(item.helpId))) return false;
    } else {
      uint32_t flags, id = 0;
      if (!r.Word(flags)) return false;
      popup = flags & MF_POPUP;
      last = flags & MF_END;
      // Plain MENU popups carry no id word.
      if (!popup && !r.Word(id)) return false;
      if (!r.Text(item.text)) return false;
      item.id = id;
      item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
      item.type = flags & ~(MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_END);
      // An item with id 0 and empty text is treated as a separator.
      if (!popup && id == 0 && item.text.empty()) item.type |= MFT_SEPARATOR;
    }
    if (popup) {
      auto submenu = std::make_shared<MenuObject>();
      submenu->helpId = item.helpId;
      // The submenu is registered and its item added to the parent before the submenu's own items
      // are read.
      item.submenu = AddMenuObject(submenu);
      menu.items.push_back(item);
      if (!ReadItems(r, extended, depth + 1, *submenu)) return false;
    } else {
      menu.items.push_back(item);
    }
    if (last) return true;
  }
}

}  // namespace

}  // namespace platform

PLATFORM_API HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName) {
  return platform::Guarded<HMENU>(nullptr, [&]() -> HMENU {
    platform::ResourceKey name;
    if (!platform::ResourceKey::FromArgument(lpMenuName, name)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    platform::FoundResource found;
    DWORD error = 0;
    if (!platform::FindModuleResource(hInstance, platform::ResourceKey{false, platform::kRtMenu, {}}, name, 0, found,
                                      error)) {
      SetLastError(error);
      return nullptr;
    }
    platform::TemplateReader r(found.entry->data, found.entry->size);
    uint32_t version, offset;
    auto menu = std::make_shared<platform::MenuObject>();
    HMENU handle = platform::AddMenuObject(menu);
    // The header is a version word and an offset word; version 1 (MENUEX) also has a help id, and
    // items begin 4 + offset bytes from the start. The top menu is registered before parsing and
    // removed if any step fails.
    bool ok = r.Word(version) && r.Word(offset) && (version == 0 || version == 1);
    if (ok && version == 1) ok = r.Dword(menu->helpId);
    ok = ok && r.Seek(4 + offset) && platform::ReadItems(r, version == 1, 0, *menu);
    if (!ok) {
      platform::RemoveMenuObject(handle);
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    return handle;
  });
}
