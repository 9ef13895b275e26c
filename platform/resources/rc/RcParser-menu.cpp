// Resource-script statements: MENU and MENUEX templates.
#include "RcParser.h"

namespace qxrc {

namespace {

constexpr uint16_t kRtMenu = 4;
constexpr uint32_t MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20,
                   MF_MENUBREAK = 0x40, MF_END = 0x80, MF_HELP = 0x4000, MFT_SEPARATOR = 0x800;

struct MenuOption {
  const char* keyword;
  uint32_t flag;
};
const MenuOption kMenuOptions[] = {
    {"CHECKED", MF_CHECKED},         {"GRAYED", MF_GRAYED},       {"INACTIVE", MF_DISABLED},
    {"MENUBARBREAK", MF_MENUBARBREAK}, {"MENUBREAK", MF_MENUBREAK}, {"HELP", MF_HELP},
};

}  // namespace

// Memory options and any LANGUAGE, CHARACTERISTICS or VERSION lines must come before BEGIN. The
// whole item tree is parsed through its closing END before any byte is written, so a syntax error
// never leaves a partly built menu in the output.
void RcParser::Menu(const RcResourceId& name, bool extended, const RcLocation& where) {
  SkipMemoryOptions();
  uint16_t language = OptionalStatements();
  ExpectBegin(extended ? "to start the MENUEX items" : "to start the MENU items");
  std::vector<MenuItem> items = MenuItems(extended);
  RcByteWriter w;
  // MENUEX header: version 1, an offset of 4 to the first item, then the menu's help id (always 0
  // here).
  if (extended) {
    w.U16(1);  // version
    w.U16(4);  // offset of the first item behind this field
    w.U32(0);  // help id of the menu
  } else {
    // A plain MENU header is two zero 16-bit words, and the items follow it directly.
    w.U16(0);
    w.U16(0);
  }
  WriteMenuItems(w, items, extended);
  AddResource(RcResourceId::Number(kRtMenu), name, language, w.Take(), where);
}

// Called just after BEGIN or { has been consumed. It reads items up to the matching END or },
// consumes that token, and recurses once per POPUP, so the tree mirrors the script's nesting.
std::vector<RcParser::MenuItem> RcParser::MenuItems(bool extended) {
  std::vector<MenuItem> items;
  const RcToken& start = Peek();
  while (!AtEndKeyword()) {
    // Tokens ran out before END; Fail throws, so the loop cannot spin at the end of the script.
    if (AtEnd()) Fail("END expected to close the menu");
    MenuItem item;
    if (AcceptKeyword("MENUITEM")) {
      // In a plain MENU a separator stays all zero: empty text, id 0 and flags 0. MENUEX marks it
      // through its type field.
      if (AcceptKeyword("SEPARATOR")) {
        if (extended) item.flags = MFT_SEPARATOR;
      } else if (extended) {
        item.text = StringLiteral("menu item text");
        // MENUEX fields are positional and optional. A comma followed directly by another comma
        // leaves that field at 0, and the next test consumes the second comma. For example,
        // `"x",,0x8` skips the id and sets the flags to 8. Negative ids wrap to their 32-bit
        // pattern.
        if (AcceptPunct(",") && !Peek().IsPunct(",")) item.id = static_cast<uint32_t>(Number(-0x80000000ll, 0xFFFFFFFFll, "menu item id"));
        if (AcceptPunct(",") && !Peek().IsPunct(",")) item.flags = ParseStyle().Apply(0);
        if (AcceptPunct(",")) item.state = ParseStyle().Apply(0);
      } else {
        item.text = StringLiteral("menu item text");
        ExpectPunct(",", "after the menu item text");
        // Plain MENU ids are 16-bit, so -1 is accepted and stored as 0xFFFF.
        item.id = static_cast<uint32_t>(static_cast<uint16_t>(Number(-32768, 0xFFFF, "menu item id")));
        // Options may be separated by commas or by spaces, and a trailing comma is swallowed. For
        // example, `"Open", 100, CHECKED GRAYED` gives flags 0x8|0x1 = 0x9.
        for (;;) {
          AcceptPunct(",");
          bool found = false;
          for (const MenuOption& o : kMenuOptions) {
            if (AcceptKeyword(o.keyword)) {
              item.flags |= o.flag;
              found = true;
              break;
            }
          }
          if (!found) break;
        }
      }
    } else if (AcceptKeyword("POPUP")) {
      item.popup = true;
      item.text = StringLiteral("popup text");
      if (extended) {
        // MENUEX popups take up to four positional fields: id, type, state and help id. An empty
        // field stays 0.
        if (AcceptPunct(",") && !Peek().IsPunct(",")) item.id = static_cast<uint32_t>(Number(-0x80000000ll, 0xFFFFFFFFll, "popup id"));
        if (AcceptPunct(",") && !Peek().IsPunct(",")) item.flags = ParseStyle().Apply(0);
        if (AcceptPunct(",") && !Peek().IsPunct(",")) item.state = ParseStyle().Apply(0);
        if (AcceptPunct(",")) item.helpId = static_cast<uint32_t>(Number(-0x80000000ll, 0xFFFFFFFFll, "help id"));
      } else {
        // A plain POPUP has no id; its options work as they do for MENUITEM.
        for (;;) {
          AcceptPunct(",");
          bool found = false;
          for (const MenuOption& o : kMenuOptions) {
            if (AcceptKeyword(o.keyword)) {
              item.flags |= o.flag;
              found = true;
              break;
            }
          }
          if (!found) break;
        }
      }
      ExpectBegin("to start the popup's items");
      item.children = MenuItems(extended);
    } else {
      Fail("MENUITEM or POPUP expected");
    }
    items.push_back(std::move(item));
  }
  // An empty BEGIN END is rejected at any nesting level. The error points at the token that
  // followed BEGIN.
  if (items.empty()) throw RcError(start.where, "a menu needs at least one item");
  Next();
  return items;
}

// Writes the items depth first: each popup's children follow its own record directly. The last
// item of every level carries the end mark, which is how a reader finds where a submenu stops.
void RcParser::WriteMenuItems(RcByteWriter& w, const std::vector<MenuItem>& items, bool extended) {
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    bool last = i + 1 == items.size();
    if (extended) {
      w.Align(4);
      w.U32(item.flags);
      w.U32(item.state);
      w.U32(item.id);
      // 0x80 marks the last item at this level and 0x01 a popup, so a popup that is also last
      // writes 0x81.
      w.U16((last ? 0x80 : 0) | (item.popup ? 0x01 : 0));
      w.Wide(item.text);
      if (item.popup) {
        // A popup's help id sits on a 4-byte boundary after its text, and its children follow it.
        w.Align(4);
        w.U32(item.helpId);
        WriteMenuItems(w, item.children, true);
      }
    } else {
      // For example, a GRAYED POPUP that is also last writes 0x1|0x10|0x80 = 0x91.
      uint32_t flags = item.flags | (item.popup ? MF_POPUP : 0) | (last ? MF_END : 0);
      w.U16(flags);
      // Plain MENU popups carry no id word.
      if (!item.popup) w.U16(item.id);
      w.Wide(item.text);
      if (item.popup) WriteMenuItems(w, item.children, false);
    }
  }
}

}  // namespace qxrc
