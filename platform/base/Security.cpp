// The process's error mode and the conversion of descriptor text into self-relative security descriptors.
#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/Base.h"
#include "platform/Boundary.h"

namespace {

// Only stored and swapped by SetErrorMode; nothing else in this file reads it.
std::atomic<UINT> g_errorMode{0};

// Control bits of a self-relative descriptor.
constexpr WORD kDaclPresent = 0x0004;
constexpr WORD kSaclPresent = 0x0010;
constexpr WORD kDaclAutoInheritReq = 0x0100;
constexpr WORD kSaclAutoInheritReq = 0x0200;
constexpr WORD kDaclAutoInherited = 0x0400;
constexpr WORD kSaclAutoInherited = 0x0800;
constexpr WORD kDaclProtected = 0x1000;
constexpr WORD kSaclProtected = 0x2000;
constexpr WORD kSelfRelative = 0x8000;

// Pairs a two-letter SDDL account alias with the text SID it stands for.
struct Alias {
  const char* name;
  const char* sid;
};

// Well-known accounts by their two-letter names (the machine has no domain, so the domain-relative
// names are not here).
constexpr Alias kAliases[] = {
    {"AN", "S-1-5-7"},      {"AO", "S-1-5-32-548"}, {"AU", "S-1-5-11"},     {"BA", "S-1-5-32-544"},
    {"BG", "S-1-5-32-546"}, {"BO", "S-1-5-32-551"}, {"BU", "S-1-5-32-545"}, {"CG", "S-1-3-1"},
    {"CO", "S-1-3-0"},      {"ED", "S-1-5-9"},      {"IU", "S-1-5-4"},      {"LS", "S-1-5-19"},
    {"NO", "S-1-5-32-556"}, {"NS", "S-1-5-20"},     {"NU", "S-1-5-2"},      {"PO", "S-1-5-32-550"},
    {"PS", "S-1-5-10"},     {"PU", "S-1-5-32-547"}, {"RC", "S-1-5-12"},     {"RD", "S-1-5-32-555"},
    {"RE", "S-1-5-32-552"}, {"RU", "S-1-5-32-554"}, {"SO", "S-1-5-32-549"}, {"SU", "S-1-5-6"},
    {"SY", "S-1-5-18"},     {"WD", "S-1-1-0"},
};

// Pairs a two-letter rights code with its access mask; KR and KX carry the same mask.
struct Right {
  const char* name;
  DWORD mask;
};

constexpr Right kRights[] = {
    {"GA", 0x10000000}, {"GR", 0x80000000}, {"GW", 0x40000000}, {"GX", 0x20000000}, {"RC", 0x00020000},
    {"SD", 0x00010000}, {"WD", 0x00040000}, {"WO", 0x00080000}, {"RP", 0x00000010}, {"WP", 0x00000020},
    {"CC", 0x00000001}, {"DC", 0x00000002}, {"LC", 0x00000004}, {"SW", 0x00000008}, {"LO", 0x00000080},
    {"DT", 0x00000040}, {"CR", 0x00000100}, {"FA", 0x001F01FF}, {"FR", 0x00120089}, {"FW", 0x00120116},
    {"FX", 0x001200A0}, {"KA", 0x000F003F}, {"KR", 0x00020019}, {"KW", 0x00020006}, {"KX", 0x00020019},
};

// Pairs a two-letter ACE flag code with its flag bit.
struct AceFlag {
  const char* name;
  BYTE flag;
};

constexpr AceFlag kAceFlags[] = {{"OI", 0x01}, {"CI", 0x02}, {"NP", 0x04}, {"IO", 0x08},
                                 {"ID", 0x10}, {"SA", 0x40}, {"FA", 0x80}};

using Bytes = std::vector<BYTE>;

// Little-endian store into bytes that must already exist; callers resize the vector first.
void PutWord(Bytes& b, size_t at, WORD v) {
  b[at] = BYTE(v);
  b[at + 1] = BYTE(v >> 8);
}
void PutDword(Bytes& b, size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) b[at + i] = BYTE(v >> (8 * i));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only after IsHexDigit; `| 0x20` folds an upper-case letter to lower case.
int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// A number of at most `max`: decimal, or hexadecimal after 0x. False when there are no digits or
// the value is too large.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t& value) {
  value = 0;
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  if (text.empty()) return false;
  for (char c : text) {
    if (hex ? !IsHexDigit(c) : !IsDigit(c)) return false;
    uint64_t next = value * (hex ? 16 : 10) + uint64_t(hex ? HexValue(c) : c - '0');
    if (next > max) return false;
    value = next;
  }
  return true;
}

// The binary SID of "S-1-<authority>-<sub>..." (at most 15 sub-authorities).
bool SidFromText(std::string_view text, Bytes& out) {
  if (text.size() < 4 || text.substr(0, 4) != "S-1-") return false;
  text.remove_prefix(4);
  std::vector<std::string_view> parts;
  while (true) {
    size_t dash = text.find('-');
    parts.push_back(text.substr(0, dash));
    if (dash == std::string_view::npos) break;
    text.remove_prefix(dash + 1);
  }
  // The first part is the authority, so 16 parts means 15 sub-authorities.
  if (parts.size() > 16) return false;
  uint64_t authority = 0;
  if (!ParseNumber(parts[0], 0xFFFFFFFFFFFFull, authority)) return false;
  out.clear();
  out.push_back(1);
  out.push_back(BYTE(parts.size() - 1));
  for (int i = 5; i >= 0; --i) out.push_back(BYTE(authority >> (8 * i)));  // big-endian
  for (size_t i = 1; i < parts.size(); ++i) {
    uint64_t sub = 0;
    if (!ParseNumber(parts[i], 0xFFFFFFFFull, sub)) return false;
    size_t at = out.size();
    out.resize(at + 4);
    PutDword(out, at, DWORD(sub));
  }
  return true;
}

// A SID given by alias or as text; `text` is the whole field.
bool ParseSid(std::string_view text, Bytes& out) {
  // A two-character field must be an alias, since a text SID is always longer.
  if (text.size() == 2) {
    for (const Alias& a : kAliases)
      if (text == a.name) return SidFromText(a.sid, out);
    return false;
  }
  return SidFromText(text, out);
}

// Accepts either one hexadecimal mask such as "0x1F01FF" or a run of two-letter codes whose masks
// are OR-ed together. A decimal number is rejected, and an empty field gives mask 0.
bool ParseRights(std::string_view text, DWORD& mask) {
  mask = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    uint64_t v = 0;
    if (!ParseNumber(text, 0xFFFFFFFFull, v)) return false;
    mask = DWORD(v);
    return true;
  }
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    std::string_view code = text.substr(i, 2);
    bool known = false;
    for (const Right& r : kRights)
      if (code == r.name) {
        mask |= r.mask;
        known = true;
        break;
      }
    if (!known) return false;
  }
  return true;
}

// An empty field gives no flags; any unknown pair fails.
bool ParseAceFlags(std::string_view text, BYTE& flags) {
  flags = 0;
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    std::string_view code = text.substr(i, 2);
    bool known = false;
    for (const AceFlag& f : kAceFlags)
      if (code == f.name) {
        flags |= f.flag;
        known = true;
        break;
      }
    if (!known) return false;
  }
  return true;
}

// One "(type;flags;rights;object;inherited object;sid)" without its parentheses, appended to `acl`
// (which starts after the 8-byte ACL header).
bool ParseAce(std::string_view text, bool sacl, Bytes& acl) {
  std::string_view fields[6];
  size_t count = 0;
  while (true) {
    size_t semi = text.find(';');
    // Checked before a field is added, so six fields pass and a seventh fails.
    if (count == 6) return false;  // a seventh field: a conditional or resource ACE
    fields[count++] = text.substr(0, semi);
    if (semi == std::string_view::npos) break;
    text.remove_prefix(semi + 1);
  }
  if (count != 6) return false;
  BYTE type = 0;
  // Allow and deny ACEs are accepted only in a DACL, and audit and alarm ACEs only in a SACL.
  if (!sacl && fields[0] == "A")
    type = 0;  // access allowed
  else if (!sacl && fields[0] == "D")
    type = 1;  // access denied
  else if (sacl && fields[0] == "AU")
    type = 2;  // system audit
  else if (sacl && fields[0] == "AL")
    type = 3;  // system alarm
  else
    return false;
  BYTE flags = 0;
  DWORD mask = 0;
  Bytes sid;
  if (!ParseAceFlags(fields[1], flags) || !ParseRights(fields[2], mask)) return false;
  if (!fields[3].empty() || !fields[4].empty()) return false;  // object ACEs are not kept
  if (!ParseSid(fields[5], sid)) return false;
  size_t at = acl.size();
  size_t size = 8 + sid.size();
  acl.resize(at + size);
  acl[at] = type;
  acl[at + 1] = flags;
  PutWord(acl, at + 2, WORD(size));
  PutDword(acl, at + 4, mask);
  std::memcpy(acl.data() + at + 8, sid.data(), sid.size());
  return true;
}

struct Parsed {
  // Every result carries the self-relative control bit.
  WORD control = kSelfRelative;
  Bytes owner, group;
  // For each list, `has` records that a D: or S: part was seen, and `null` records that it said
  // NO_ACCESS_CONTROL.
  bool hasDacl = false, hasSacl = false, nullDacl = false, nullSacl = false;
  Bytes dacl, sacl;  // whole ACLs
};

// "flags(ace)(ace)..." of a D: or S: part.
bool ParseAcl(std::string_view text, bool sacl, Parsed& out) {
  WORD control = 0;
  bool noAccessControl = false;
  while (!text.empty() && text[0] != '(') {
    if (text.substr(0, 17) == "NO_ACCESS_CONTROL") {
      noAccessControl = true;
      text.remove_prefix(17);
    } else if (text.substr(0, 2) == "AI") {
      control |= sacl ? kSaclAutoInherited : kDaclAutoInherited;
      text.remove_prefix(2);
    } else if (text.substr(0, 2) == "AR") {
      control |= sacl ? kSaclAutoInheritReq : kDaclAutoInheritReq;
      text.remove_prefix(2);
    } else if (text[0] == 'P') {
      control |= sacl ? kSaclProtected : kDaclProtected;
      text.remove_prefix(1);
    } else {
      return false;
    }
  }
  Bytes acl(8, 0);
  WORD aces = 0;
  while (!text.empty()) {
    if (text[0] != '(') return false;
    size_t close = text.find(')');
    if (close == std::string_view::npos) return false;
    if (!ParseAce(text.substr(1, close - 1), sacl, acl)) return false;
    // Keeps the byte size within the WORD written into the header, and bounds the ACE count.
    if (++aces > 1000 || acl.size() > 0xFFFF) return false;
    text.remove_prefix(close + 1);
  }
  // NO_ACCESS_CONTROL is accepted only with no ACEs; the present bit is still set, but the list is
  // later left out of the descriptor.
  if (noAccessControl && aces) return false;
  acl[0] = 2;  // ACL revision
  PutWord(acl, 2, WORD(acl.size()));
  PutWord(acl, 4, aces);
  out.control |= control | (sacl ? kSaclPresent : kDaclPresent);
  if (sacl) {
    out.hasSacl = true;
    out.nullSacl = noAccessControl;
    out.sacl = std::move(acl);
  } else {
    out.hasDacl = true;
    out.nullDacl = noAccessControl;
    out.dacl = std::move(acl);
  }
  return true;
}

// The end of the part that starts at `from`: the next "O:", "G:", "D:" or "S:" outside parentheses.
// A SID in text form ("S-1-...") never has a colon after its S.
size_t PartEnd(std::string_view text, size_t from) {
  int depth = 0;
  for (size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (depth == 0 && i + 1 < text.size() && text[i + 1] == ':' && (c == 'O' || c == 'G' || c == 'D' || c == 'S'))
      return i;
  }
  return text.size();
}

// Parts may come in any order, each at most once, and each must begin at `pos` with a letter and a
// colon; unknown letters fail.
bool Parse(std::string_view text, Parsed& out) {
  if (text.empty()) return true;  // an empty descriptor: no owner, group or lists
  bool seen[4] = {};
  size_t pos = 0;
  while (pos < text.size()) {
    if (pos + 1 >= text.size() || text[pos + 1] != ':') return false;
    char part = text[pos];
    size_t end = PartEnd(text, pos + 2);
    std::string_view body = text.substr(pos + 2, end - pos - 2);
    int index = part == 'O' ? 0 : part == 'G' ? 1 : part == 'D' ? 2 : part == 'S' ? 3 : -1;
    if (index < 0 || seen[index]) return false;
    seen[index] = true;
    bool ok = index == 0   ? ParseSid(body, out.owner)
              : index == 1 ? ParseSid(body, out.group)
                           : ParseAcl(body, index == 3, out);
    if (!ok) return false;
    pos = end;
  }
  return true;
}

}  // namespace

// Returns the previous mode.
PLATFORM_API UINT SetErrorMode(UINT uMode) { return g_errorMode.exchange(uMode); }

PLATFORM_API BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR StringSecurityDescriptor,
                                                                       DWORD StringSDRevision,
                                                                       PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                                       PULONG SecurityDescriptorSize) try {
  // *SecurityDescriptor is cleared right after this check, so every later failure leaves it null.
  if (!StringSecurityDescriptor || !SecurityDescriptor) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *SecurityDescriptor = nullptr;
  if (StringSDRevision != SDDL_REVISION_1) {
    SetLastError(ERROR_UNKNOWN_REVISION);
    return FALSE;
  }
  Parsed parsed;
  if (!Parse(StringSecurityDescriptor, parsed)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Header (revision, padding, control, then the offsets of owner, group, SACL and DACL), then
  // the parts in that order; an absent part has offset 0.
  Bytes sd(20, 0);
  sd[0] = 1;
  auto append = [&](const Bytes& part, size_t offsetAt) {
    if (part.empty()) return;
    PutDword(sd, offsetAt, DWORD(sd.size()));
    sd.insert(sd.end(), part.begin(), part.end());
  };
  append(parsed.owner, 4);
  append(parsed.group, 8);
  // SACL bytes come before DACL bytes, matching the header's offset order.
  if (parsed.hasSacl && !parsed.nullSacl) append(parsed.sacl, 12);
  if (parsed.hasDacl && !parsed.nullDacl) append(parsed.dacl, 16);
  PutWord(sd, 2, parsed.control);
  HLOCAL block = LocalAlloc(LMEM_FIXED, sd.size());
  if (!block) return FALSE;  // LocalAlloc set the last error
  std::memcpy(block, sd.data(), sd.size());
  *SecurityDescriptor = block;
  // The size output is optional.
  if (SecurityDescriptorSize) *SecurityDescriptorSize = ULONG(sd.size());
  return TRUE;
} catch (...) {
  return platform::FailedWith(FALSE);
}
