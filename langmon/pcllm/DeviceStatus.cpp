// Device ID fields and the two status forms, decoded into the device status record.
#include "DeviceStatus.h"

#include <cstring>

#include "platform/Base.h"
#include "platform/Spooler.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;  // a character that is not a hex digit counts as 0
}

// `count` hex digits from `pos`; reading stops at the end of the text.
DWORD HexAt(const char* text, size_t length, size_t pos, size_t count) {
  // Digits are taken most significant first: "1A" with count 2 gives 0x1A. Digits past the end add
  // nothing, so "1" with count 2 gives 1, not 0x10.
  DWORD value = 0;
  for (size_t i = 0; i < count; ++i) {
    if (pos + i >= length) break;
    value = (value << 4) | DWORD(HexDigit(text[pos + i]));
  }
  return value;
}

// Unpacks a 32-bit pen word from the top bits down: class 2 bits, type 6, kind 5, state 3,
// sub-state 2, flag 1, aux 5 (bits 8 to 12) and level 8. E.g. 0xC0000064 gives class 3 and level
// 100.
void PenFromWord(DWORD w, PenStatus* pen) {
  pen->dwPenClass = (w >> 30) & 0x3;
  pen->dwPenType = (w >> 24) & 0x3F;
  pen->dwPenKind = (w >> 19) & 0x1F;
  pen->dwPenState = (w >> 16) & 0x7;
  pen->dwPenSubState = (w >> 14) & 0x3;
  pen->dwPenFlag = (w >> 13) & 0x1;
  pen->dwPenAux = (w >> 8) & 0x1F;
  pen->dwPenLevel = w & 0xFF;
}

// The 16-bit form holds only class (4 bits), state (3), sub-state (2) and level (7); clearing the
// pen first leaves type, kind, flag and aux at 0.
void PenFromHalf(DWORD h, PenStatus* pen) {
  *pen = PenStatus{};
  pen->dwPenClass = (h >> 12) & 0xF;
  pen->dwPenState = (h >> 9) & 0x7;
  pen->dwPenSubState = (h >> 7) & 0x3;
  pen->dwPenLevel = h & 0x7F;
}

// A word's index is its device state code, so "PAJM" is 14; PortStatusOf tests these codes, so
// entries must not be reordered.
const char* const kStateWords[] = {"IDLE", "BUSY", "PRNT", "OFFF", "RPRT", "CNCL", "IOST", "DRYW",
                                   "PENC", "OOPA", "BNEJ", "BNMZ", "PHMZ", "DPMZ", "PAJM", "CARS",
                                   "PAPS", "PENF", "ERRO", "PWDN", "FPTS", "CLNO"};

// Maps B, C and D in either case to 1, 2 and 3; any other character gives 0.
DWORD PenTypeOf(char c) {
  switch (c) {
    case 'B': case 'b': return 1;
    case 'C': case 'c': return 2;
    case 'D': case 'd': return 3;
    default: return 0;
  }
}

// Pen state and level from an ink digit of the dollar form ("0" is full).
void InkFromDigit(char c, PenStatus* pen) {
  if (c == '0') {
    pen->dwPenState = 0;
    pen->dwPenLevel = 100;
    return;
  }
  // A digit d gives state d + 4 and level 100 / state: '1' gives state 5 and level 20, 'F' gives
  // 19 and 5. A non-hex character counts as 0, giving state 4 and level 25.
  pen->dwPenState = DWORD(HexDigit(c)) + 4;
  pen->dwPenLevel = 100 / pen->dwPenState;
}

}  // namespace

// A text shorter than two bytes is returned whole.
const BYTE* DeviceIdText(const BYTE* pData, DWORD cbData, DWORD* pcbText) {
  if (cbData >= 2 && !IsCharAlphaNumericW(WCHAR(pData[0]))) {
    *pcbText = cbData - 2;
    return pData + 2;
  }
  *pcbText = cbData;
  return pData;
}

// Each key's length includes its colon. A later status field overwrites an earlier one, so the
// last one wins. A field with no ";" after it is still examined, then the walk ends.
char* ParseDeviceId(char* pszText, char** ppszModel) {
  char* status = nullptr;
  if (ppszModel) *ppszModel = nullptr;
  char* p = pszText;
  for (;;) {
    char* colon = std::strchr(p, ':');
    if (!colon) break;
    size_t keyLength = size_t(colon - p) + 1;
    char* value = colon + 1;
    if (*p == 'M' && ppszModel && ((keyLength == 4 && !std::strncmp(p, "MDL:", 4)) ||
                                   (keyLength == 6 && !std::strncmp(p, "MODEL:", 6)))) {
      *ppszModel = value;
    } else if ((*p == 'V' || *p == 'S') && ((keyLength == 8 && !std::strncmp(p, "VSTATUS:", 8)) ||
                                            (keyLength == 2 && !std::strncmp(p, "S:", 2)))) {
      status = value;
    }
    char* end = std::strchr(value, ';');
    if (!end) break;
    *end = '\0';
    p = end + 1;
  }
  return status;
}

// Only four characters are compared, so "IDLE,CUT" matches; an unknown word gives 0, the same code
// as IDLE.
DWORD DeviceStateOfWord(const char* pszWord) {
  for (DWORD i = 0; i < sizeof(kStateWords) / sizeof(kStateWords[0]); ++i) {
    if (!std::strncmp(pszWord, kStateWords[i], 4)) return i;
  }
  return 0;
}

// The layout is a 2-digit version, twelve 1-digit nibbles at positions 2 to 13, then the state (2
// digits), the pen count (1 digit) and the pen data.
int DecodeHexStatus(const char* s, DeviceStatusRecord* r) {
  std::memset(r, 0, sizeof *r);
  size_t n = std::strlen(s);
  r->dwVersion = HexAt(s, n, 0, 2);
  for (size_t i = 0; i < 12; ++i) r->dwNibble[i] = HexAt(s, n, 2 + i, 1);
  // These defaults apply to version 0 and to versions above 4. Version 1 reads six pen words and
  // version 2 reads eight 4-digit halves. Versions 3 and 4 move the state to 16 or 20 and the pens
  // after it.
  size_t state = 14, count = 16, first = 17, pens = 2;
  bool halves = false;
  switch (r->dwVersion) {
    case 1: pens = 6; break;
    case 2: pens = 8; halves = true; break;
    case 3: state = 16; count = 18; first = 19; break;
    case 4: state = 20; count = 22; first = 23; break;
    default: break;
  }
  r->dwDeviceState = HexAt(s, n, state, 2);
  // The stored pen count comes from the text, apart from how many pens were decoded.
  r->dwPenCount = HexAt(s, n, count, 1);
  for (size_t i = 0; i < pens; ++i) {
    if (halves) {
      PenFromHalf(HexAt(s, n, first + 4 * i, 4), &r->Pens[i]);
    } else {
      PenFromWord(HexAt(s, n, first + 8 * i, 8), &r->Pens[i]);
    }
  }
  return 1;
}

int DecodeDollarStatus(const char* s, DeviceStatusRecord* r) {
  std::memset(r, 0, sizeof *r);
  // A full default status, 32 characters: any field the status lacks keeps the template's
  // character at its fixed position.
  char w[33] = "$AU0$AU0,ff,DN,IDLE,CUT,K0,C0,SM";
  size_t n = std::strlen(s);
  // The pen blocks up to and including the first comma go over the template's start; the rest
  // from position 9 on, as long as both texts go on.
  const char* comma = std::strchr(s, ',');
  // Without a comma, the whole status, up to 32 characters, is copied over the template.
  size_t head = comma ? size_t(comma - s) + 1 : n;
  if (head > 32) head = 32;
  std::memcpy(w, s, head);
  if (comma) {
    // Copying stops at the end of the status or at index 31, so w[32] keeps the terminator.
    for (size_t i = 0; comma[1 + i] && 9 + i < 32; ++i) w[9 + i] = comma[1 + i];
  }
  // A second pen block is present when the character at index 4 starts one with '$'.
  r->dwPenCount = n > 4 && s[4] == '$' ? 2 : 1;
  // Either way the state word is then read at w + 15: moving the four characters at 12 to 15 puts
  // a status without a door field into the template's layout.
  if (!(w[12] == 'D' && w[13] == 'N') && !(w[12] == 'U' && w[13] == 'P')) {
    // No door field: the state and what follows move on by the field's width.
    std::memmove(w + 15, w + 12, 4);
    std::memcpy(w + 12, "DN,", 3);
  }
  // Nibbles are set from characters at fixed places. nibble 0 is 9 unless w[12] is 'D', and
  // PortStatusOf reports 9 as door open.
  r->dwNibble[0] = w[12] != 'D' ? 9 : 8;
  // DuplexUnitOf answers 0 for an 'S' at w[30] (the template's own character) and 1 otherwise.
  r->dwNibble[2] = w[30] == 'S' ? 0 : 8;
  r->dwNibble[4] = 8;
  r->dwNibble[6] = w[20] != 'C' ? 9 : 8;
  r->dwNibble[7] = w[9] != 'f' ? 1 : 0;
  r->dwDeviceState = DeviceStateOfWord(w + 15);
  PenStatus& p1 = r->Pens[0];
  p1.dwPenClass = 3;
  p1.dwPenType = PenTypeOf(w[2]);
  p1.dwPenKind = w[1] == 'C' ? 5 : w[1] == 'H' ? 2 : 0;
  InkFromDigit(w[25], &p1);
  p1.dwPenFlag = w[3] != '0' ? 1 : 0;
  PenStatus& p2 = r->Pens[1];
  p2.dwPenClass = 3;
  // With one pen, the second keeps class 3 and zeros elsewhere.
  if (r->dwPenCount == 1) return 1;
  p2.dwPenType = PenTypeOf(w[6]);
  switch (w[5]) {
    case 'F': p2.dwPenKind = 3; break;
    case 'M': p2.dwPenKind = 6; break;
    case 'N': p2.dwPenKind = 1; break;
    case 'R': p2.dwPenKind = 4; break;
    default: p2.dwPenKind = 0; break;
  }
  InkFromDigit(w[28], &p2);
  p2.dwPenFlag = w[7] != '0' ? 1 : 0;
  return 2;
}

// A status that does not start with '$' is read as hexadecimal; an empty one decodes to all zeros
// under the default layout.
void DecodeStatus(const char* pszStatus, DeviceStatusRecord* pRecord) {
  if (pszStatus[0] == '$') {
    DecodeDollarStatus(pszStatus, pRecord);
  } else {
    DecodeHexStatus(pszStatus, pRecord);
  }
}

// Checks run in priority order and the first match wins: a record with nibble 0 at 9 and state 14
// reports door open, not a jam. Ink checks run only after every state check.
PortStatusCode PortStatusOf(const DeviceStatusRecord& r) {
  DWORD s = r.dwDeviceState;
  if (r.dwNibble[0] == 9 || s == 21) return {PORT_STATUS_DOOR_OPEN, PORT_STATUS_TYPE_ERROR};
  if (s == 9) return {PORT_STATUS_PAPER_OUT, PORT_STATUS_TYPE_ERROR};
  if (s == 14 || s == 15 || s == 16) return {PORT_STATUS_PAPER_JAM, PORT_STATUS_TYPE_ERROR};
  if (s == 3 || s == 17 || s == 18 || s == 19) return {PORT_STATUS_OFFLINE, PORT_STATUS_TYPE_ERROR};
  if (s == 11 || s == 12 || s == 13) return {PORT_STATUS_PAPER_PROBLEM, PORT_STATUS_TYPE_WARNING};
  if (s == 6 || s == 10) return {PORT_STATUS_USER_INTERVENTION, PORT_STATUS_TYPE_WARNING};
  if (s == 4 || s == 5 || s == 7 || s == 8 || s == 20) return {PORT_STATUS_OFFLINE, PORT_STATUS_TYPE_WARNING};
  const PenStatus* p = r.Pens;
  auto any = [&](int from, int to, auto pred) {
    for (int i = from; i <= to; ++i)
      if (pred(p[i])) return true;
    return false;
  };
  // Pen checks depend on the count: with 2 pens both are checked, with 6 only pens 4 and 5, with 8
  // pens 4 to 7.
  bool out = (r.dwPenCount == 2 && (p[0].dwPenState == 7 || p[1].dwPenState == 7)) ||
             (r.dwPenCount == 6 && any(4, 5, [](const PenStatus& x) {
                return x.dwPenState == 3 || x.dwPenState == 4 || x.dwPenLevel <= 10;
              })) ||
             (r.dwPenCount == 8 && any(4, 7, [](const PenStatus& x) { return x.dwPenState == 3 || x.dwPenState == 4; }));
  if (out) return {PORT_STATUS_NO_TONER, PORT_STATUS_TYPE_WARNING};
  auto lowState = [](const PenStatus& x) { return x.dwPenState == 5 || x.dwPenState == 6; };
  // Pens[0] is checked for any count. A level of 10 meets both the out (at most 10) and the low
  // (10 to 20) test, and is reported as out because that test comes first.
  bool low = lowState(p[0]) || (r.dwPenCount == 2 && lowState(p[1])) ||
             (r.dwPenCount == 6 && any(4, 5, [](const PenStatus& x) {
                return x.dwPenState == 2 || (x.dwPenLevel >= 10 && x.dwPenLevel <= 20);
              })) ||
             (r.dwPenCount == 8 && any(4, 7, [](const PenStatus& x) { return x.dwPenState == 2; }));
  if (low) return {PORT_STATUS_TONER_LOW, PORT_STATUS_TYPE_WARNING};
  return {0, 0};
}

LONG DuplexUnitOf(const DeviceStatusRecord& r) { return r.dwNibble[2] >= 8 ? 1 : 0; }

// The dollar form never sets nibble 5, so its records always answer 0.
LONG InputBinOf(const DeviceStatusRecord& r) { return r.dwNibble[5] != 0 ? 1 : 0; }

// Only the first three pens' types count, and only for pen counts 2 and 3. With count 2, types 1
// and 2 give 4 even if type 3 is present as well. Every other combination gives -1.
LONG CombinePenTypes(const DeviceStatusRecord& r) {
  bool t1 = false, t2 = false, t3 = false, t10 = false;
  for (int i = 0; i < 3; ++i) {
    DWORD t = r.Pens[i].dwPenType;
    t1 |= t == 1;
    t2 |= t == 2;
    t3 |= t == 3;
    t10 |= t == 10;
  }
  if (r.dwPenCount == 2) {
    if (t1 && t2) return 4;
    if (t2 && t3 && !t1) return 5;
    if (t2 && t10 && !t1 && !t3) return 10;
  } else if (r.dwPenCount == 3) {
    if (t1 && t2 && t3) return 9;
    if (t2 && t3 && t10 && !t1) return 11;
  }
  return -1;
}

LONG PenStatusOf(const DeviceStatusRecord& r) {
  // State 17 ("PENF" in the word table) answers 7 for two pens and -1 for any other count. A
  // single pen answers its type when that is 1 to 3.
  if (r.dwPenCount == 2) return r.dwDeviceState == 17 ? 7 : CombinePenTypes(r);
  if (r.dwDeviceState == 17) return -1;
  if (r.dwPenCount == 1) {
    DWORD t = r.Pens[0].dwPenType;
    return t >= 1 && t <= 3 ? LONG(t) : -1;
  }
  return CombinePenTypes(r);
}
