// Resource-script statements: VERSIONINFO with its fixed part, string tables and translations.
#include "RcParser.h"

namespace qxrc {

namespace {

// Resource type number under which VersionInfo registers its result.
constexpr uint16_t kRtVersion = 16;

// Writes the 6-byte head of a version node and its key; returns the node's start for PatchLength.
size_t BeginNode(RcByteWriter& w, const std::u16string& key, uint32_t valueLength, uint32_t type) {
  // wLength is written as 0 for now; PatchLength fills it in once the value or children are
  // written. The key is padded to 4 bytes so the value starts aligned.
  size_t start = w.Size();
  w.U16(0);
  w.U16(valueLength);
  w.U16(type);
  w.Wide(key);
  w.Align(4);
  return start;
}

// wLength covers the node up to the end of its last child or value (no trailing padding).
void PatchLength(RcByteWriter& w, size_t start, const RcLocation& where) {
  // The length runs to the writer's current end, so the node must be patched before any padding
  // for a following sibling is written. Example: a node starting at 0x10 and ending at 0x4A gets
  // 0x3A.
  size_t length = w.Size() - start;
  // wLength is a 16-bit field, so larger trees are rejected instead of being truncated.
  if (length > 0xFFFF) throw RcError(where, "version information block too large");
  w.PatchU16(start, static_cast<uint32_t>(length));
}

}  // namespace

void RcParser::VersionInfo(const RcResourceId& name, const RcLocation& where) {
  // The first two words are fixed constants. Indexes 2 to 10 are set by the statements below, and
  // 11 and 12 stay zero.
  uint32_t fixed[13] = {0xFEEF04BDu, 0x00010000u, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Starts from the script's current language. A LANGUAGE line among the fixed statements
  // overrides it for this resource only.
  uint16_t language = m_language;
  // Reads up to four comma-separated parts, each 0..0xFFFF; missing trailing parts stay 0.
  // Example: `1,2,3` gives ms 0x00010002 and ls 0x00030000.
  auto readVersion = [this](uint32_t& ms, uint32_t& ls) {
    uint32_t parts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      parts[i] = static_cast<uint32_t>(Number(0, 0xFFFF, "version number part"));
      if (!AcceptPunct(",")) break;
    }
    ms = (parts[0] << 16) | parts[1];
    ls = (parts[2] << 16) | parts[3];
  };
  // The statements may come in any order and may repeat, with the last one winning. The loop stops
  // at the first token that is none of them.
  for (;;) {
    if (AcceptKeyword("FILEVERSION")) readVersion(fixed[2], fixed[3]);
    else if (AcceptKeyword("PRODUCTVERSION")) readVersion(fixed[4], fixed[5]);
    else if (AcceptKeyword("FILEFLAGSMASK")) fixed[6] = static_cast<uint32_t>(Expression().value);
    else if (AcceptKeyword("FILEFLAGS")) fixed[7] = static_cast<uint32_t>(Expression().value);
    else if (AcceptKeyword("FILEOS")) fixed[8] = static_cast<uint32_t>(Expression().value);
    else if (AcceptKeyword("FILETYPE")) fixed[9] = static_cast<uint32_t>(Expression().value);
    else if (AcceptKeyword("FILESUBTYPE")) fixed[10] = static_cast<uint32_t>(Expression().value);
    else if (AcceptKeyword("LANGUAGE")) language = ParseLanguage();
    else break;
  }
  ExpectBegin("to start the version blocks");
  RcByteWriter w;
  // The root's value is the 13-dword array, 52 bytes, with type 0.
  size_t root = BeginNode(w, u"VS_VERSION_INFO", sizeof fixed, 0);
  for (uint32_t v : fixed) w.U32(v);
  while (!AtEndKeyword()) {
    if (AtEnd()) Fail("END expected to close VERSIONINFO");
    // The padding goes before each child, after the previous child was patched. It therefore
    // counts toward the parent's length but not toward the previous child's.
    w.Align(4);
    VersionBlock(w, false);
  }
  Next();
  PatchLength(w, root, where);
  AddResource(RcResourceId::Number(kRtVersion), name, language, w.Take(), where);
}

// Writes one BLOCK, recursively, or one VALUE node. The flag is passed down, so every VALUE nested
// anywhere under a block named exactly StringFileInfo (a case-sensitive match) is treated as text.
void RcParser::VersionBlock(RcByteWriter& w, bool inStringFileInfo) {
  const RcToken& at = Peek();
  if (AcceptKeyword("BLOCK")) {
    std::u16string key = StringLiteral("block name");
    // A block node has no value of its own and has type 1.
    size_t start = BeginNode(w, key, 0, 1);
    ExpectBegin("to start the block");
    bool strings = inStringFileInfo || key == u"StringFileInfo";
    while (!AtEndKeyword()) {
      if (AtEnd()) Fail("END expected to close the block");
      w.Align(4);
      VersionBlock(w, strings);
    }
    Next();
    PatchLength(w, start, at.where);
    return;
  }
  if (!AcceptKeyword("VALUE")) Fail("BLOCK or VALUE expected");
  std::u16string key = StringLiteral("value name");
  // Items: strings (each stored with a terminator) or numbers (16-bit, 32-bit with L).
  RcByteWriter value;
  // The value is buffered apart from the node because the node header needs the value length
  // before the value bytes are written.
  bool text = false, binary = false;
  size_t units = 0;
  while (AcceptPunct(",")) {
    if (Peek().kind == RcTokenKind::String) {
      std::u16string s = StringLiteral("value");
      value.Wide(s);
      // Text length counts UTF-16 units plus one terminator per string, so "1.0" adds 4.
      units += s.size() + 1;
      text = true;
    } else {
      RcValue v = Expression();
      // Numbers marked long take 4 bytes and others take 2. Example: `0x409, 1200` gives 4 bytes.
      if (v.isLong) value.U32(static_cast<uint32_t>(v.value));
      else value.U16(static_cast<uint32_t>(v.value));
      binary = true;
    }
  }
  if (text && binary) throw RcError(at.where, "a VALUE cannot mix strings and numbers");
  // Text values are measured in characters and binary values in bytes.
  uint32_t valueLength = text ? static_cast<uint32_t>(units) : static_cast<uint32_t>(value.Size());
  if (valueLength > 0xFFFF) throw RcError(at.where, "VALUE too long");
  // A VALUE with no items counts as text (type 1) under StringFileInfo and as binary elsewhere;
  // either way its length is 0.
  size_t start = BeginNode(w, key, valueLength, text || (!binary && inStringFileInfo) ? 1 : 0);
  w.Bytes(value.Data());
  PatchLength(w, start, at.where);
}

}  // namespace qxrc
