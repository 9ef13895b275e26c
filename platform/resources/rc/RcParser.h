// Parses the statements of a preprocessed resource script into resources.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RcByteWriter.h"
#include "RcExpression.h"
#include "RcResourceSet.h"
#include "RcToken.h"

namespace qxrc {

// Statements understood: LANGUAGE; STRINGTABLE; DIALOG and DIALOGEX with STYLE, EXSTYLE, CAPTION,
// FONT, CLASS, MENU and their controls; MENU and MENUEX; BITMAP, ICON, CURSOR (files relative to
// the script); VERSIONINFO; RCDATA, HTML, MESSAGETABLE and user-defined types by name or number
// with inline data or a file. Every error is an RcError naming the script line.
class RcParser {
 public:
  RcParser(std::vector<RcToken> tokens, RcResourceSet& output, std::vector<std::filesystem::path> includeDirs);

  void Parse();

  // Data files read (bitmaps, icons, user data), for the build's depfile.
  const std::set<std::filesystem::path>& Dependencies() const { return m_dependencies; }

 private:
  // A string or an ordinal, as dialog templates and menus store them.
  struct NameOrOrdinal {
    enum class Kind { None, Ordinal, Text } kind = Kind::None;
    uint16_t ordinal = 0;
    std::u16string text;
  };
  // Style expression terms applied in order to a default: `x` sets bits, `NOT x` clears them.
  struct Style {
    std::vector<std::pair<bool, uint32_t>> terms;  // (is NOT, bits)
    uint32_t Apply(uint32_t base) const;
  };
  struct Control {
    NameOrOrdinal text;
    int64_t id = 0;
    NameOrOrdinal windowClass;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int64_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t helpId = 0;
    RcLocation where;
  };
  struct MenuItem {
    std::u16string text;
    uint32_t id = 0;
    uint32_t flags = 0;  // MENU: MF_ flags; MENUEX: the type
    uint32_t state = 0;  // MENUEX only
    uint32_t helpId = 0;  // MENUEX popups only
    bool popup = false;
    std::vector<MenuItem> children;
  };

  // Tokens.
  const RcToken& Peek(size_t ahead = 0) const;
  const RcToken& Next();
  bool AtEnd() const { return m_pos >= m_tokens.size(); }
  bool AcceptPunct(const char* punct);
  void ExpectPunct(const char* punct, const char* context);
  bool AcceptKeyword(const char* keyword);
  bool AtBegin() const;
  bool AtEndKeyword() const;
  void ExpectBegin(const char* context);
  [[noreturn]] void Fail(const std::string& message) const;
  [[noreturn]] void Fail(const RcToken& at, const std::string& message) const;

  // Values.
  RcValue Expression();
  int64_t Number(int64_t min, int64_t max, const char* what);
  Style ParseStyle();
  std::u16string StringLiteral(const char* what);
  RcResourceId ResourceName();
  NameOrOrdinal ParseNameOrOrdinal(const char* what, bool allowIdentifier);
  uint16_t ParseLanguage();
  void SkipMemoryOptions();
  // LANGUAGE, CHARACTERISTICS and VERSION before a BEGIN; returns the language for the resource.
  uint16_t OptionalStatements();

  // Statements.
  void Statement();
  void StringTable();
  void Dialog(const RcResourceId& name, bool extended, const RcLocation& where);
  Control ParseControl(bool extended);
  void Menu(const RcResourceId& name, bool extended, const RcLocation& where);
  std::vector<MenuItem> MenuItems(bool extended);
  void VersionInfo(const RcResourceId& name, const RcLocation& where);
  void VersionBlock(RcByteWriter& w, bool inStringFileInfo);
  void Bitmap(const RcResourceId& name, const RcLocation& where);
  void IconOrCursor(const RcResourceId& name, bool cursor, const RcLocation& where);
  void Data(const RcResourceId& name, const RcResourceId& type, const RcLocation& where);
  void DataBlock(RcByteWriter& w);

  // Files named by the script, relative to the script's own folder or an include folder.
  std::vector<uint8_t> ReadDataFile(const std::u16string& name, const RcLocation& where);

  void AddResource(const RcResourceId& type, const RcResourceId& name, uint16_t language, std::vector<uint8_t> data,
                   const RcLocation& where);

  static void WriteNameOrOrdinal(RcByteWriter& w, const NameOrOrdinal& value);
  static void WriteMenuItems(RcByteWriter& w, const std::vector<MenuItem>& items, bool extended);

  std::vector<RcToken> m_tokens;
  size_t m_pos = 0;
  RcResourceSet& m_output;
  std::vector<std::filesystem::path> m_includeDirs;
  std::set<std::filesystem::path> m_dependencies;
  uint16_t m_language = 0x0409;  // English (United States) until a LANGUAGE statement
  RcToken m_endToken;
};

}  // namespace qxrc
