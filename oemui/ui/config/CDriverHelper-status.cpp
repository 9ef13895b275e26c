// CDriverHelper: the device status string (printer data QXSTSSTR): its status field decoded into a
// DeviceStatusRecord and the answers drawn from it (installed pen combination, pen states, header
// digits).
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "CDriverHelper.h"
#include "CFeatureModel.h"  // HexDigitValue
#include "DeviceStatusRecord.h"

namespace {

// Caps the status data copied for decoding, including the zero byte forced at its end.
constexpr DWORD kStatusTextBytes = 512;
// A device state of 11 makes the pen queries give their "no information" answers: -1 for the
// combination and 1 for a pen state.
constexpr int kNoInformationState = 11;
// A pen word with only its top two bits set counts as an empty pen slot when versions 3 and 4
// count pens.
constexpr DWORD kUninstalledPenWord = 0xC0000000u;

// Positions at or past the end read as 0, so a short status decodes as zeros instead of failing.
// The byte passes through unsigned char before widening.
int StatusDigitAt(const char* value, DWORD length, DWORD position) {
  return position < length ? HexDigitValue(WCHAR(static_cast<unsigned char>(value[position]))) : 0;
}

// Up to eight hexadecimal digits from `position`, fewer where the value ends first.
DWORD StatusWordAt(const char* value, DWORD length, DWORD position) {
  DWORD word = 0;
  // The loop stops early at the end of the value, so a tail shorter than eight digits is not
  // shifted left: a tail of "1A2" gives 0x1A2.
  for (DWORD i = 0; i < 8 && position + i < length; ++i) word = word * 16 + DWORD(StatusDigitAt(value, length, position + i));
  return word;
}

// Splits a 32-bit pen word into eight fields, from bits 31–30 down to the low byte. For example,
// 0xC0000000 gives f[0]=3 and zero in every other field.
void FillLongPen(int32_t* f, DWORD w) {
  f[0] = int32_t((w >> 30) & 0x3);
  f[1] = int32_t((w >> 24) & 0x3F);
  f[2] = int32_t((w >> 19) & 0x1F);
  f[3] = int32_t((w >> 16) & 0x7);
  f[4] = int32_t((w >> 14) & 0x3);
  f[5] = int32_t((w >> 13) & 0x1);
  f[6] = int32_t((w >> 8) & 0x1F);
  f[7] = int32_t(w & 0xFF);
}

// The 16-bit layout fills only fields 0, 3, 4 and 7; the fill leaves the rest at zero.
void FillShortPen(int32_t* f, DWORD w) {
  std::fill(f, f + PEN_FIELD_COUNT, 0);
  f[0] = int32_t((w >> 12) & 0xF);
  f[3] = int32_t((w >> 9) & 0x7);
  f[4] = int32_t((w >> 7) & 0x3);
  f[7] = int32_t(w & 0x7F);
}

// Pens 1 to 3 always; pen 4 and later only while the pen count exceeds the pens before them.
void FillCountedPens(DeviceStatusRecord* r, const DWORD* words, int wordCount) {
  for (int pen = 0; pen < wordCount; ++pen) {
    // Because pens 0–2 are filled whatever the count, a record can hold data for three pens while
    // penCount says fewer.
    if (pen >= 3 && r->penCount <= pen) break;
    FillLongPen(r->pens[pen], words[pen]);
  }
}

// The marks of the pen kinds a query looks at: kinds 1 to 8, 10, 11 and 12 (kind 0, kind 9 and
// kinds above 12 mark nothing).
struct PenKindMarks {
  bool kind[13] = {};
  // Records the kind field of one pen. Out-of-range kinds, and kind 9, are ignored.
  void Mark(const DeviceStatusRecord& r, int pen) {
    int k = r.pens[pen][PEN_FIELD_KIND];
    if (k >= 1 && k <= 12 && k != 9) kind[k] = true;
  }
  bool All(std::initializer_list<int> kinds) const {
    return std::all_of(kinds.begin(), kinds.end(), [this](int k) { return kind[k]; });
  }
};

// Maps the set of installed pen kinds to a combination code. With one pen, it uses the first of
// pens 0–1 that has a nonzero kind, otherwise pen 2. Two pens of kinds 2 and 10 give 100. Six pens
// of kinds 1 and 4–8 give 80, the same code as two pens of kinds 2 and 3.
int PenCombinationOf(const DeviceStatusRecord& r) {
  if (r.deviceState == kNoInformationState) return -1;
  PenKindMarks m;
  switch (r.penCount) {
    case 1: {
      int pen = r.pens[0][PEN_FIELD_KIND] ? 0 : r.pens[1][PEN_FIELD_KIND] ? 1 : 2;
      m.Mark(r, pen);
      if (m.kind[1]) return 40;
      if (m.kind[2]) return 50;
      if (m.kind[3]) return 60;
      if (m.kind[10]) return 120;
      if (m.kind[11]) return 200;
      return -1;
    }
    case 2:
      for (int pen = 0; pen < 3; ++pen) m.Mark(r, pen);
      if (m.All({1, 2})) return 70;
      if (m.All({2, 3})) return 80;
      if (m.All({2, 10})) return 100;
      if (m.All({2, 11})) return 190;
      return -1;
    case 3:
      for (int pen = 0; pen < 3; ++pen) m.Mark(r, pen);
      if (m.All({1, 2, 3})) return 90;
      if (m.All({2, 3, 10})) return 110;
      if (m.All({2, 11, 1})) return 180;
      return -1;
    case 6:
      for (int pen = 0; pen < 6; ++pen) m.Mark(r, pen);
      return m.All({1, 4, 7, 5, 8, 6}) ? 80 : -1;
    default:
      return -1;
  }
}

// pen is 1-based (queries 1–6). Kinds are tested in kOrder's sequence, and kind 12 counts only for
// pen 1. A pen of kind 4 answers 310; an empty pen answers 1.
int PenStateOf(const DeviceStatusRecord& r, int pen) {
  if (r.deviceState == kNoInformationState) return 1;
  PenKindMarks m;
  m.Mark(r, pen - 1);
  static constexpr int kOrder[][2] = {{1, 120}, {2, 130}, {3, 150}, {10, 140}, {11, 170}, {4, 310},
                                      {7, 320}, {5, 330}, {8, 340}, {6, 300}};
  for (const auto& [kind, answer] : kOrder) {
    if (m.kind[kind]) return answer;
  }
  if (m.kind[12] && pen == 1) return 80;
  return 1;
}

}  // namespace

// The record is zeroed first, so a rejected or empty value leaves all fields at zero and the
// function returns 0. The first two hex digits give the version; anything above 4 is rejected.
// Each version places the device state, the pen count and the pen words at its own positions.
int DecodeStatusString(const char* value, DWORD length, DeviceStatusRecord* record) {
  if (!record) return 0;
  std::memset(record, 0, sizeof *record);
  if (!value || length == 0) return 0;
  DeviceStatusRecord& r = *record;
  auto digit = [&](DWORD position) { return StatusDigitAt(value, length, position); };
  auto word = [&](DWORD position) { return StatusWordAt(value, length, position); };
  r.version = digit(0) * 16 + digit(1);
  if (r.version > 4) return 0;
  for (DWORD i = 0; i < 5; ++i) r.headerDigits1[i] = digit(2 + i);
  r.headerChar = length > 7 ? int32_t(static_cast<signed char>(value[7])) : 0;
  for (DWORD i = 0; i < 6; ++i) r.headerDigits6[i] = digit(8 + i);

  DWORD words[8] = {};
  switch (r.version) {
    case 0:
      r.deviceState = digit(14) * 16 + digit(15);
      r.penCount = digit(16);
      // Version 0 reads only two pen words; the remaining words are zero, and FillCountedPens
      // copies them into pens 2 and beyond as the pen count allows.
      words[0] = word(17);
      words[1] = word(25);
      FillCountedPens(&r, words, 7);
      break;
    case 1:
      r.deviceState = digit(14) * 16 + digit(15);
      r.penCount = digit(16);
      // Version 1 fills six pens at eight-digit steps whatever penCount says.
      for (int pen = 0; pen < 6; ++pen) FillLongPen(r.pens[pen], word(17 + 8 * DWORD(pen)));
      break;
    case 2:
      r.deviceState = digit(14) * 16 + digit(15);
      r.penCount = digit(16);
      // Version 2 packs eight pens at four-digit steps. Because StatusWordAt always reads up to
      // eight digits, the mask keeps only the first four.
      for (int pen = 0; pen < 8; ++pen) FillShortPen(r.pens[pen], word(17 + 4 * DWORD(pen)) & 0xFFFF);
      break;
    case 3: {
      r.deviceState = digit(16) * 16 + digit(17);
      // Leading words whose top bits are 1 and 0 carry no pen.
      DWORD at = 19;
      while (at < length && (word(at) >> 30) == 2) at += 8;
      // Counts pens from the seven words after the skipped ones; a zero word or an empty-slot word
      // adds nothing. Words past the end count as zero.
      for (DWORD i = 0; i < 7; ++i) {
        DWORD position = at + 8 * i;
        words[i] = position < length ? word(position) : 0;
        if (words[i] != 0 && words[i] != kUninstalledPenWord) ++r.penCount;
      }
      FillCountedPens(&r, words, 7);
      break;
    }
    // Version 4 reads two pen words, so penCount ends at 0, 1 or 2.
    case 4:
      r.deviceState = digit(20) * 16 + digit(21);
      words[0] = word(23);
      words[1] = word(31);
      for (int i = 0; i < 2; ++i) {
        if (words[i] != kUninstalledPenWord) ++r.penCount;
      }
      FillCountedPens(&r, words, 7);
      break;
  }
  return 1;
}

// Queries 1–6 are pen states, 10 and 20 read header digits 3 and 2, and 30 is the pen combination.
// Other query types answer 1, and a missing or undecodable field answers -1.
int AnswerDeviceStatus(const BYTE* value, DWORD size, int queryType) {
  char text[kStatusTextBytes] = {};
  // At most 512 bytes are copied. The last copied byte is always overwritten with zero, which also
  // bounds the text when the value fills the buffer.
  DWORD copied = std::min(size, kStatusTextBytes);
  if (value && copied) {
    std::memcpy(text, value, copied);
    // The monitor stores the device ID followed by one zero byte; this zero falls on it.
    text[copied - 1] = 0;
  } else {
    copied = 0;
  }
  const char* field = nullptr;
  DWORD length = 0;
  if (!CDriverHelper::FindStatusField(reinterpret_cast<const BYTE*>(text), copied, &field, &length)) return -1;
  DeviceStatusRecord record;
  if (!DecodeStatusString(field, length, &record)) return -1;
  switch (queryType) {
    case 30: return PenCombinationOf(record);
    case 10: return record.headerDigits1[3];
    case 20: return record.headerDigits1[2];
    case 1: case 2: case 3: case 4: case 5: case 6: return PenStateOf(record, queryType);
    default: return 1;
  }
}

// Uses the two-call pattern: the first call only sizes the value, and a zero size or any other
// error gives -1. LPTR zero-fills the buffer.
int CDriverHelper::GetDeviceStatus(HANDLE hPrinter, int queryType) {
  if (!hPrinter) return -1;
  DWORD type = 0, needed = 0;
  DWORD status = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"QXSTSSTR"), &type, nullptr, 0, &needed);
  if ((status != ERROR_MORE_DATA && status != ERROR_SUCCESS) || needed == 0) return -1;
  auto* value = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!value) return -1;
  int answer = -1;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"QXSTSSTR"), &type, value, needed, &needed) == ERROR_SUCCESS) {
    answer = AnswerDeviceStatus(value, needed, queryType);
  }
  LocalFree(value);
  return answer;
}

// Scans "key:value;" pairs up to the first zero byte. Keys are compared exactly and respect case,
// and there is no break, so the last VSTATUS or S pair wins. "MFG:X;S:0312;" yields a pointer to
// "0312" with length 4. A segment with no colon ends the scan.
BOOL CDriverHelper::FindStatusField(const BYTE* data, DWORD size, const char** value, DWORD* length) {
  if (!data || !value || !length) return FALSE;
  const char* text = reinterpret_cast<const char*>(data);
  DWORD n = 0;
  while (n < size && text[n]) ++n;  // the text ends at its first zero byte or at the value's end
  BOOL found = FALSE;
  DWORD at = 0;
  while (at < n) {
    DWORD colon = at;
    while (colon < n && text[colon] != ':') ++colon;
    if (colon >= n) break;
    DWORD end = colon + 1;
    while (end < n && text[end] != ';') ++end;
    std::string_view key(text + at, colon - at);
    if (key == "VSTATUS" || key == "S") {
      *value = text + colon + 1;
      *length = end - colon - 1;
      found = TRUE;
    }
    // Steps past the semicolon; at the end of the text this exceeds n and ends the loop.
    at = end + 1;
  }
  return found;
}
