// CQuickSetManager: the stored form of a quick set, the two stores, the settings record and how the
// pool is built from the presets, rebuilt and loaded.
#include <algorithm>
#include <cstring>

#include "../features/CHelperXmlRules.h"
#include "CQuickSetManager-internal.h"
#include "DmcStoreNames.h"
#include "PrinterLock.h"

using quickset::Get;
using quickset::Put;

namespace {

// The value name of a pool index (`out` holds kValueNameChars characters).
void QsValueName(int index, WCHAR* out) {
  // Formats the prefix and the index in decimal, cut to kValueNameChars units with the terminator:
  // index 7 gives "PresetPool:7".
  wnsprintfW(out, QuickSetFormat::kValueNameChars, u"%s%d", quickset::kValuePrefix, index);
}

// The value a quick set was read from, or the one its index names when it was never stored.
void QsEntryValueName(const QuickSetEntry* entry, WCHAR* out) {
  // A value name kept from reading wins over the index, because QsParseIndex accepts any case and
  // leading zeros: a value read as "presetpool:07" has index 7 but would not be found again under
  // "PresetPool:7".
  if (entry->valueName[0]) {
    lstrcpynW(out, entry->valueName, QuickSetFormat::kValueNameChars);
  } else {
    QsValueName(entry->poolIndex, out);
  }
}

// The pool index of a value name "PresetPool:<n>"; FALSE for any other name, and for a name too
// long to be kept as the entry's value name.
BOOL QsParseIndex(LPCWSTR name, int* index) {
  const int prefix = lstrlenW(quickset::kValuePrefix);
  // The prefix test ignores case, so "presetpool:3" is accepted as index 3.
  if (!name || _wcsnicmp(name, quickset::kValuePrefix, prefix) != 0) return FALSE;
  LPCWSTR digits = name + prefix;
  // An empty digit run is refused, and the whole name must be shorter than kValueNameChars so that
  // it fits, with its terminator, in the entry's value name.
  if (!*digits || lstrlenW(name) >= static_cast<int>(QuickSetFormat::kValueNameChars)) return FALSE;
  long value = 0;
  for (LPCWSTR c = digits; *c; ++c) {
    if (*c < u'0' || *c > u'9') return FALSE;
    value = value * 10 + (*c - u'0');
    // Refuses once the value passes 0x7FFFFFFF / 10, so the next multiplication by ten cannot
    // leave the int range; "PresetPool:12" runs 1, then 12, and gives 12.
    if (value > 0x7FFFFFFF / 10) return FALSE;
  }
  *index = static_cast<int>(value);
  return TRUE;
}

// The store's lock: every process and sheet that writes or deletes a quick set of a printer takes
// it (a named mutex, so that two processes take turns), so that choosing an index and writing it,
// or checking a value and deleting it, is one step.
class QsStoreLock : public PrinterLock {
 public:
  // A store held longer than this fails the save.
  explicit QsStoreLock(LPCWSTR printer) : PrinterLock(u"QXPresetPoolLock_", printer, 10000) {}
};

// The name stored in a quick set's value (at most 81 characters); FALSE when the value is too short
// to hold its name.
BOOL QsStoredName(const BYTE* data, DWORD size, WCHAR* name) {
  using namespace QuickSetFormat;
  // `name` must hold kNameLength units; it is left empty on every FALSE return.
  name[0] = 0;
  if (!data || size < kOffName) return FALSE;
  DWORD units = Get<DWORD>(data, kOffNameLength);
  if (units > kNameLength) units = kNameLength;
  if (size - kOffName < units * 2) return FALSE;
  std::memcpy(name, data + kOffName, units * 2);
  // A full-length name has its last unit overwritten by the terminator, so at most kNameLength - 1
  // units are kept.
  name[units < kNameLength ? units : kNameLength - 1] = 0;
  return TRUE;
}

// A reader that never leaves the value.
struct QsReader {
  // pos is the next unread byte and end is one past the value's last byte; every read checks Has
  // first and leaves pos unmoved when it fails.
  const BYTE* pos;
  const BYTE* end;
  bool Has(size_t n) const { return static_cast<size_t>(end - pos) >= n; }
  bool Dword(DWORD* v) {
    if (!Has(4)) return false;
    std::memcpy(v, pos, 4);
    pos += 4;
    return true;
  }
  bool Byte(BYTE* v) {
    if (!Has(1)) return false;
    *v = *pos++;
    return true;
  }
  bool Skip(size_t n) {
    if (!Has(n)) return false;
    pos += n;
    return true;
  }
  // A keyword: UTF-16 units up to a zero unit (at most 255 before it), then the pad byte.
  bool Keyword(WCHAR* out) {
    for (DWORD n = 0;; ++n) {
      if (!Has(2)) return false;
      // Units are built little-endian from two bytes, so the text need not be aligned in the
      // value.
      WCHAR c = static_cast<WCHAR>(pos[0] | (pos[1] << 8));
      pos += 2;
      if (c == 0) {
        out[n] = 0;
        // The pad byte after the zero unit matches the extra zero byte that WriteBlob leaves after
        // each text.
        return Skip(1);
      }
      // `out` must hold kMaxPairText + 1 units; a keyword with more units before its zero fails
      // the read.
      if (n >= QuickSetFormat::kMaxPairText) return false;
      out[n] = c;
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stored form

int CQuickSetManager::WriteBlob(BYTE** out, QuickSetEntry* entry) {
  // On success `*out` is a new[] buffer of entry->header.totalSize bytes that the caller frees
  // with delete[]; a return of 0 means nothing was allocated.
  if (!out || !entry) return 0;
  *out = nullptr;
  WCHAR **features = nullptr, **options = nullptr;
  DWORD count = 0, bytes = 0;
  if (!SplitFeatureList(entry->features, &features, &options, &count, &bytes)) return 0;
  const DWORD total = QuickSetFormat::kHeaderSize + bytes + 4 * count + 2;
  // The size is set in the header before the header is copied, so the blob carries its own length,
  // which ReadBlob requires to equal the value's size.
  entry->header.totalSize = total;
  // The buffer is zero-filled, so the terminators and pad bytes that writeText steps over are
  // already zero.
  auto* blob = new (std::nothrow) BYTE[total]();
  if (!blob) {
    FreeStringArray(features, count);
    FreeStringArray(options, count);
    return 0;
  }
  std::memcpy(blob, &entry->header, QuickSetFormat::kHeaderSize);
  BYTE* pos = blob + QuickSetFormat::kHeaderSize;
  auto writeText = [&pos](LPCWSTR text) {
    size_t units = static_cast<size_t>(lstrlenW(text));
    std::memcpy(pos, text, units * 2);
    pos += units * 2 + 3;  // the zero unit and one more zero byte
  };
  // Each pair is written as feature, '.', option, '^'; ReadBlob reads the same sequence back as
  // keyword, mark, keyword, mark.
  for (DWORD i = 0; i < count; ++i) {
    writeText(features[i]);
    *pos++ = '.';
    writeText(options[i]);
    *pos++ = '^';
  }
  FreeStringArray(features, count);
  FreeStringArray(options, count);
  *out = blob;
  return 1;
}

// All parsing goes into a local entry, and `entry` is overwritten only after the whole value has
// been read, so a failed read leaves its name, settings and features as they were.
int CQuickSetManager::ReadBlob(const BYTE* data, DWORD size, QuickSetEntry* entry) {
  using namespace QuickSetFormat;
  if (!data || !entry) return 0;
  QsReader r{data, data + size};
  DWORD total = 0, version = 0, nameLength = 0, settingsLength = 0, pairCount = 0;
  // The first DWORD must equal the value's size exactly; the stored version is read but replaced
  // by kVersion.
  if (!r.Dword(&total) || total != size || !r.Dword(&version)) return 0;
  QuickSetEntry read{};
  read.header.totalSize = total;
  read.header.version = kVersion;
  if (!r.Dword(&nameLength)) return 0;
  // The name field holds 82 units; a longer stored name is not a quick set of this driver.
  if (nameLength > kNameLength) return 0;
  DWORD installing = 1;
  // A name field shorter than kNameLength is refused while the printer's InstallationComplete
  // value reads 0; when that value cannot be read, `installing` stays 1 and the read goes on.
  if (nameLength < kNameLength && ReadPrinterDwordValue(u"InstallationComplete", &installing) && installing == 0) {
    return 0;
  }
  if (!r.Has(nameLength * 2)) return 0;
  std::memcpy(read.header.name, r.pos, nameLength * 2);
  // The last unit is forced to zero and the length is recorded as kNameLength, so a rewrite always
  // stores the full-width field.
  read.header.name[kNameLength - 1] = 0;
  r.pos += nameLength * 2;
  read.header.nameLength = kNameLength;
  if (!r.Dword(&settingsLength) || !r.Has(settingsLength)) return 0;
  // Example: a 100-byte record, when kSettingsLength is larger, takes the default quick set's
  // record and lays its own 100 bytes over the start; a record longer than kSettingsLength is cut,
  // and its extra bytes are skipped.
  if (settingsLength < kSettingsLength) {
    // A short record takes the rest from the default quick set; without one it cannot be completed.
    if (!m_defaultEntry) return 0;
    read.header.settings = m_defaultEntry->header.settings;
    // A short record stored under the default name is not laid over the record and takes the
    // default entry's record whole.
    if (lstrcmpW(read.header.name, m_defaultName) != 0) std::memcpy(read.header.settings.bytes, r.pos, settingsLength);
  } else {
    std::memcpy(read.header.settings.bytes, r.pos, kSettingsLength);
  }
  r.pos += settingsLength;
  read.header.settingsLength = kSettingsLength;
  if (!r.Dword(&pairCount)) return 0;
  WCHAR feature[kMaxPairText + 1], option[kMaxPairText + 1];
  FeatureOptionPair** end = &read.features;
  DWORD kept = 0;
  BOOL ok = TRUE;
  // A feature whose mark is not '.' has no option and is dropped, but it still uses up one of
  // pairCount and still needs its closing mark byte.
  for (DWORD i = 0; i < pairCount && ok; ++i) {
    BYTE mark = 0;
    if (!r.Keyword(feature) || !r.Byte(&mark)) {
      ok = FALSE;
      break;
    }
    if (mark == '.') {
      if (!r.Keyword(option)) {
        ok = FALSE;
        break;
      }
      if (!quickset::AppendFeatureOption(&end, feature, option)) ok = FALSE;
      ++kept;
    }
    if (ok && !r.Byte(&mark)) ok = FALSE;
  }
  // One more byte must follow the last pair; a value that ends right after the pairs is refused.
  BYTE last = 0;
  if (!ok || !r.Byte(&last)) {
    FreeFeatureList(&read.features);
    return 0;
  }
  // pairCount counts only the pairs that were kept, so it may be lower than the stored count.
  read.header.pairCount = kept;
  // The entry's old feature list is freed before the new one is taken over.
  FreeFeatureList(&entry->features);
  entry->header = read.header;
  entry->features = read.features;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Stores

BOOL CQuickSetManager::ReadPrinterDwordValue(LPCWSTR name, DWORD* value) {
  // Reads through the handle that StoreHandle gives; a value that is missing, longer than 4 bytes
  // or shorter than 4 bytes gives FALSE, and its type is not checked.
  HANDLE h = StoreHandle();
  if (!h) return FALSE;
  DWORD type = 0, needed = 0, v = 0;
  if (GetPrinterDataW(h, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&v), 4, &needed) !=
          ERROR_SUCCESS ||
      needed < 4) {
    return FALSE;
  }
  *value = v;
  return TRUE;
}

// `*key` is null on any failure; on success the caller closes it with RegCloseKey.
BOOL CQuickSetManager::OpenUserKey(LPCWSTR subKey, HKEY* key, BOOL create) const {
  *key = nullptr;
  WCHAR guid[260];
  HANDLE h = StoreHandle();
  if (!h || !ReadStoreGuid(h, guid)) return FALSE;
  WCHAR path[400];
  // The path is a fixed vendor key under HKEY_CURRENT_USER, then the store's GUID, then `\subKey`
  // when one is given, so each printer store has its own per-user tree.
  wnsprintfW(path, std::size(path), u"Software\\Corvane\\%s%s%s", guid, subKey ? u"\\" : u"", subKey ? subKey : u"");
  // With `create`, any missing keys along the path are made; without it, a missing key is a
  // failure.
  if (create) {
    return RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, nullptr) ==
           ERROR_SUCCESS;
  }
  return RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, key) == ERROR_SUCCESS;
}

// perUser picks the per-user key over the printer's root key; a value shorter than 4 bytes gives
// FALSE.
BOOL CQuickSetManager::ReadStoreCounter(BOOL perUser, int* index) const {
  HANDLE h = StoreHandle();
  if (!h) return FALSE;
  BYTE bytes[4] = {};
  DWORD type = 0, size = 4;
  if (!perUser) {
    if (GetPrinterDataExW(h, quickset::kRootKey, quickset::kMaxIndexValue, &type, bytes, 4, &size) != ERROR_SUCCESS ||
        size < 4) {
      return FALSE;
    }
  } else {
    HKEY key = nullptr;
    if (!OpenUserKey(quickset::kRootKey, &key, FALSE)) return FALSE;
    const LONG r = RegQueryValueExW(key, quickset::kMaxIndexValue, nullptr, &type, bytes, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || size < 4) return FALSE;
  }
  *index = static_cast<int>(Get<DWORD>(bytes, 0) & 0x7FFFFFFF);
  return TRUE;
}

// Returns the first index from `start` upward, wrapping from kIndexCount - 1 to 0, that no value
// of the active store names; -1 when the store could not be listed, the flags could not be
// allocated or every index is taken.
int CQuickSetManager::FindFreeIndex(int start) const {
  using QuickSetFormat::kIndexCount;
  HANDLE h = StoreHandle();
  if (!h) return -1;
  auto* used = new (std::nothrow) bool[kIndexCount]();
  if (!used) return -1;
  auto mark = [used](LPCWSTR name) {
    int index = 0;
    // Names that are not pool values, and indices at or past kIndexCount, mark nothing.
    if (QsParseIndex(name, &index) && index < kIndexCount) used[index] = true;
  };
  BOOL listed = FALSE;
  if (!m_restricted) {
    DWORD needed = 0, count = 0;
    DWORD r = EnumPrinterDataExW(h, quickset::kPoolKey, nullptr, 0, &needed, &count);
    // A missing pool key, or a size query that succeeds with nothing to return, means no value
    // exists, so every index is free.
    if (r == ERROR_FILE_NOT_FOUND || r == ERROR_PATH_NOT_FOUND || r == ERROR_SUCCESS) {
      listed = TRUE;  // no value yet
    } else if (r == ERROR_MORE_DATA && needed) {
      auto* buffer = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
      if (buffer && EnumPrinterDataExW(h, quickset::kPoolKey, buffer, needed, &needed, &count) == ERROR_SUCCESS) {
        auto* values = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buffer);
        for (DWORD i = 0; i < count; ++i) mark(values[i].pValueName);
        listed = TRUE;
      }
      LocalFree(buffer);
    }
  } else {
    HKEY key = nullptr;
    // The user pool key is created when missing, so a first save to the restricted store lists it
    // as empty.
    if (OpenUserKey(quickset::kPoolKey, &key, TRUE)) {
      WCHAR name[256];
      LONG r = ERROR_SUCCESS;
      // Each call resets the name buffer size to 256; a value whose name does not fit, or any
      // other error, is passed over, and the walk goes on until ERROR_NO_MORE_ITEMS.
      for (DWORD i = 0; r != ERROR_NO_MORE_ITEMS; ++i) {
        DWORD chars = 256;
        r = RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_SUCCESS) mark(name);
      }
      RegCloseKey(key);
      listed = TRUE;
    }
  }
  int found = -1;
  for (int n = 0; listed && n < kIndexCount; ++n) {
    // Example: start 5 tries 5, 6 and onward to kIndexCount - 1, then 0 to 4.
    const int index = (start + n) % kIndexCount;
    if (!used[index]) {
      found = index;
      break;
    }
  }
  delete[] used;
  return found;
}

// Returns 1 when the value holds a quick set of that name; 0 when the value or its key is missing,
// or the value holds another name or too short a record; -1 on any other read or allocation
// failure.
int CQuickSetManager::StoredValueHolds(LPCWSTR valueName, LPCWSTR name) const {
  HANDLE h = StoreHandle();
  if (!h || !valueName || !name) return -1;
  BYTE* data = nullptr;
  DWORD size = 0;
  if (!m_restricted) {
    DWORD type = 0, needed = 0;
    DWORD r = GetPrinterDataExW(h, quickset::kPoolKey, valueName, &type, nullptr, 0, &needed);
    if (r == ERROR_FILE_NOT_FOUND) return 0;
    if (r != ERROR_MORE_DATA && r != ERROR_SUCCESS) return -1;
    // A value of zero bytes leaves `data` null; QsStoredName then refuses it, and the result is 0.
    if (needed) {
      data = new (std::nothrow) BYTE[needed];
      if (!data) return -1;
      if (GetPrinterDataExW(h, quickset::kPoolKey, valueName, &type, data, needed, &size) != ERROR_SUCCESS) {
        delete[] data;
        return -1;
      }
    }
  } else {
    HKEY key = nullptr;
    if (!OpenUserKey(quickset::kPoolKey, &key, FALSE)) return 0;  // no key: no value either
    DWORD type = 0, needed = 0;
    LONG r = RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &needed);
    if (r == ERROR_SUCCESS && needed) {
      data = new (std::nothrow) BYTE[needed];
      size = needed;
      // A failed allocation is turned into an error, so that it gives -1 rather than 0.
      r = data ? RegQueryValueExW(key, valueName, nullptr, &type, data, &size) : static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);
    }
    RegCloseKey(key);
    if (r == ERROR_FILE_NOT_FOUND) return 0;
    if (r != ERROR_SUCCESS) {
      delete[] data;
      return -1;
    }
  }
  WCHAR stored[QuickSetFormat::kNameLength];
  const BOOL same = QsStoredName(data, size, stored) && lstrcmpW(stored, name) == 0;
  delete[] data;
  return same ? 1 : 0;
}

// With `replace`, the entry's value is reused only while it still holds this name; otherwise, and
// always without `replace`, a free index is taken and the shared counter moves past it.
BOOL CQuickSetManager::WriteToStore(QuickSetEntry* entry, BOOL replace) {
  using QuickSetFormat::kIndexCount;
  HANDLE h = StoreHandle();
  if (!entry || !h) return FALSE;
  // Every user can read the printer's data: the job-storage PIN is not kept there.
  if (!m_restricted) {
    // The entry itself is changed: its record's PIN is zeroed and pinOmitted is set, even when the
    // write later fails.
    Put<DWORD>(entry->header.settings.bytes, QuickSetFormat::kRecJobPin, 0);
    entry->pinOmitted = 1;
  }
  BYTE* blob = nullptr;
  // The blob is built before the lock is taken, so the lock covers only the store reads and the
  // write.
  if (!WriteBlob(&blob, entry)) return FALSE;
  QsStoreLock lock(m_param ? m_param->pPrinterName : nullptr);
  // A lock not obtained within its wait fails the save, and nothing is written.
  if (!lock.Held()) {
    delete[] blob;
    return FALSE;
  }
  WCHAR name[QuickSetFormat::kValueNameChars] = {};
  int index = -1;
  if (replace) {
    // Only the value this quick set came from, and only while it still holds it: another sheet
    // may have deleted it, or stored another quick set there.
    QsEntryValueName(entry, name);
    // A quick set whose name has changed since it was read no longer matches its value, so it is
    // written to a new value and the old one is left in place.
    if (StoredValueHolds(name, entry->header.name) == 1) index = entry->poolIndex;
  }
  const bool fresh = index < 0;
  if (fresh) {
    // The counter as stored is the one every sheet shares; this sheet's copy may be old.
    int& counter = m_restricted ? m_userIndex : m_printerIndex;
    int stored = 0;
    // When the stored counter cannot be read, the sheet's own copy is used.
    if (ReadStoreCounter(m_restricted, &stored)) counter = stored;
    index = FindFreeIndex(counter % kIndexCount);
    if (index < 0) {
      delete[] blob;
      return FALSE;
    }
    QsValueName(index, name);
  }
  BOOL ok = WriteUserSetting(h, m_restricted, quickset::kPoolKey, name, blob, entry->header.totalSize, REG_BINARY);
  delete[] blob;
  if (!ok) return FALSE;
  // The entry takes the index and the value name only after the write has succeeded, so a later
  // replace or delete addresses that value.
  entry->poolIndex = index;
  lstrcpynW(entry->valueName, name, QuickSetFormat::kValueNameChars);
  if (fresh) {
    (m_restricted ? m_userIndex : m_printerIndex) = (index + 1) % kIndexCount;
    WriteMaxIndex();
  }
  return TRUE;
}

// Returns TRUE when the value is deleted or holds nothing of this quick set, and FALSE when the
// lock, the check or the deletion fails.
BOOL CQuickSetManager::DeleteFromStore(const QuickSetEntry* entry) {
  HANDLE h = StoreHandle();
  if (!entry || !h) return FALSE;
  WCHAR name[QuickSetFormat::kValueNameChars];
  QsEntryValueName(entry, name);
  QsStoreLock lock(m_param ? m_param->pPrinterName : nullptr);
  if (!lock.Held()) return FALSE;
  // A value that is gone, or that holds another quick set now, leaves nothing of this one to delete.
  const int holds = StoredValueHolds(name, entry->header.name);
  // A check result of -1 gives FALSE; 0 gives TRUE without deleting, so another quick set since
  // written to the same value is left alone.
  if (holds <= 0) return holds == 0;
  if (!m_restricted) {
    DWORD r = DeletePrinterDataExW(h, quickset::kPoolKey, name);
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
  }
  HKEY key = nullptr;
  if (!OpenUserKey(quickset::kPoolKey, &key, TRUE)) return FALSE;
  LONG r = RegDeleteValueW(key, name);
  BOOL ok = r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
  RegCloseKey(key);
  return ok;
}

// Example: a counter of 300 is written as the bytes 0x2C, 0x01, 0, 0; the bits above the low 16
// are dropped.
BOOL CQuickSetManager::WriteMaxIndex() {
  HANDLE h = StoreHandle();
  if (!h) return FALSE;
  // Only the counter of the active store is written.
  const int index = m_restricted ? m_userIndex : m_printerIndex;
  BYTE bytes[4] = {static_cast<BYTE>(index & 0xFF), static_cast<BYTE>((index >> 8) & 0xFF), 0, 0};
  return WriteUserSetting(h, m_restricted, quickset::kRootKey, quickset::kMaxIndexValue, bytes, 4, REG_BINARY);
}

// Each counter keeps its earlier value when its store value cannot be read; the per-user one is
// read only for a restricted sheet.
void CQuickSetManager::ReadMaxIndex() {
  int index = 0;
  if (ReadStoreCounter(FALSE, &index)) m_printerIndex = index;
  if (m_restricted && ReadStoreCounter(TRUE, &index)) m_userIndex = index;
}

// ---------------------------------------------------------------------------------------------
// The settings record

void CQuickSetManager::ApplyStoredSettings(BYTE* pdm, QuickSetSettings* settings, int direction, BOOL keepPin) {
  using namespace QuickSetFormat;
  // Direction 0 copies the devmode fields listed in kFields into the record; any other direction
  // copies the record back into the devmode and then updates the sheet's items.
  if (!pdm || !settings) return;
  BYTE* rec = settings->bytes;
  if (direction == 0) {
    for (size_t i = 0; i < kFieldCount; ++i) {
      const QuickSetFormat::Field& f = kFields[i];
      if (f.textUnits) {
        auto* to = reinterpret_cast<WCHAR*>(rec + f.record);
        // Text fields are zero-filled over their whole size first, so no old bytes remain after
        // the terminator.
        std::memset(to, 0, f.bytes);
        lstrcpynW(to, quickset::TextAt(pdm, f.devmode), static_cast<int>(f.textUnits));
      } else {
        std::memcpy(rec + f.record, pdm + f.devmode, f.bytes);
      }
    }
    // The same rule is applied at the end of the other direction, so record and devmode agree on
    // these two fields whichever way they are copied.
    if (Get<DWORD>(pdm, 1876) != 1 && Get<DWORD>(pdm, 1872) == 0) {
      Put<DWORD>(pdm, 1824, 0);
      Put<DWORD>(rec, 608, 0);
    }
    return;
  }
  // Direction 1: the record back into the devmode, then the core driver's items.
  for (size_t i = 0; i < kFieldCount; ++i) {
    const QuickSetFormat::Field& f = kFields[i];
    // With keepPin, the devmode keeps its own PIN field, and the record's field is not copied in.
    if (f.record == kRecJobPin && keepPin) continue;
    if (f.textUnits) {
      auto* to = reinterpret_cast<WCHAR*>(pdm + f.devmode);
      std::memset(to, 0, f.bytes);
      // The text goes through a local buffer whose unit at textUnits - 1 is forced to zero, so an
      // unterminated stored text is cut there; this needs f.bytes to be at most 514.
      WCHAR text[257];
      std::memcpy(text, rec + f.record, f.bytes);
      text[f.textUnits - 1] = 0;
      lstrcpynW(to, text, static_cast<int>(f.textUnits));
    } else {
      std::memcpy(pdm + f.devmode, rec + f.record, f.bytes);
    }
  }
  const SHORT orientation = Get<SHORT>(pdm, 48);
  POPTITEM own = nullptr;
  if (m_param && FindOemOptItemByDMPubID(m_param, DMPUB_USER + 3, &own) == HR_OK && own) {
    // Item selections count from 0 while the orientation value counts from 1: orientation 1
    // selects item 0, and 2 selects item 1.
    own->Sel = orientation - 1;
    own->Flags |= OPTIF_CHANGED;
  }
  if (m_param) SelectOptionByDMPubID(m_param, DMPUB_ORIENTATION, -1, orientation - 1);
  // A booklet's flip pages up follows the orientation it comes with, also in a quick set stored
  // with another.
  AlignBookletFlipUp(pdm);
  // Without a duplex unit or manual duplex, the devmode's duplex value is forced to 1 and no item
  // is selected.
  if (m_param && (IsDuplexUnitAvailable(0) || IsManualDuplexAvailable())) {
    const SHORT duplex = Get<SHORT>(pdm, 50);
    // A duplex value of 2 selects item 1, 3 selects item 2, and any other value selects item 0.
    SelectOptionByDMPubID(m_param, DMPUB_DUPLEX, -1, duplex == 2 ? 1 : duplex == 3 ? 2 : 0);
  } else {
    Put<SHORT>(pdm, 50, 1);
  }
  if (m_param) SelectOptionByDMPubID(m_param, DMPUB_NUP, -1, ShiftCodeDown(static_cast<int>(Get<DWORD>(pdm, 1876))));
  for (size_t name : {size_t(1928), size_t(2442)}) {
    auto* text = reinterpret_cast<WCHAR*>(pdm + name);
    // Each of the two texts is cut where KeptTextLength, given 16, puts its end.
    text[KeptTextLength(text, 16)] = 0;
  }
  if (Get<DWORD>(pdm, 1876) != 1 && Get<DWORD>(pdm, 1872) == 0) {
    Put<DWORD>(pdm, 1824, 0);
    Put<DWORD>(rec, 608, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Built-in quick sets

namespace {

// Reads a text value first from the option-items key, then from the devmode-items key; the first
// one found wins, and `out` is empty when neither key holds it.
BOOL QsReadAdminValue(HANDLE h, LPCWSTR name, WCHAR* out) {
  out[0] = 0;
  if (!h) return FALSE;
  for (LPCWSTR key : {kDmcOptItemsKey, kDmcDevModeItemsKey}) {
    BYTE buffer[512] = {};
    DWORD type = 0, needed = 0;
    // Reading at most 510 bytes into a zeroed 512-byte buffer leaves at least one zero unit at the
    // end, so the copied text is terminated; the copy keeps at most 255 characters.
    if (GetPrinterDataExW(h, key, name, &type, buffer, sizeof(buffer) - 2, &needed) == ERROR_SUCCESS) {
      lstrcpynW(out, reinterpret_cast<const WCHAR*>(buffer), 256);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

// The presets edit a local copy of the sheet's private devmode; the record is filled from the
// sheet's devmode first and then again from the edited copy at the end, so for the fields kFields
// lists the copy's values are the ones kept.
void CQuickSetManager::BuildFromPreset(QuickSetEntry* entry, WCHAR** presets, DWORD count) {
  if (!entry || !m_param || !m_param->pOEMDM) return;
  BYTE copy[PrivateDevmode::kSize];
  std::memcpy(copy, m_param->pOEMDM, sizeof(copy));
  HANDLE h = m_param->hPrinter;
  WCHAR admin[256];
  // Without an administrator's TargetSizeChoice value, the copy's paper field starts from the
  // public devmode's paper size.
  if (!QsReadAdminValue(h, u"TargetSizeChoice", admin) && m_param->pPublicDM) {
    Put<DWORD>(copy, 1820, static_cast<DWORD>(m_param->pPublicDM->dmPaperSize));
  }
  ApplyStoredSettings(static_cast<BYTE*>(m_param->pOEMDM), &entry->header.settings, 0);
  // The feature list starts from the sheet's current features, and the presets then change options
  // in it.
  FillCurrentFeatures(&entry->features, &entry->header.pairCount);
  DWORD status = 1;
  // status defaults to 1 when the value cannot be read; the value 3 turns on the administrator
  // overrides below.
  if (!ReadPrinterDwordValue(kDmcStatusValue, &status)) status = 1;
  const BOOL isDefault = lstrcmpW(entry->header.name, m_defaultName) == 0;
  BOOL duplex = FALSE;
  for (DWORD i = 0; presets && i < count; ++i) {
    if (!presets[i]) continue;
    WCHAR feature[256] = {}, option[256] = {};
    LPCWSTR dot = presets[i];
    while (*dot && *dot != u'.') ++dot;
    // lstrcpynW counts the terminator, so dot - start + 1 copies exactly the text before the dot:
    // "Duplex.TRUE" gives the feature "Duplex"; at most 255 characters are kept.
    lstrcpynW(feature, presets[i], static_cast<int>(std::min<ptrdiff_t>(dot - presets[i] + 1, 256)));
    if (*dot) {
      LPCWSTR end = dot + 1;
      while (*end && *end != u'.') ++end;
      // end - dot is the option's length plus one, so the option runs up to the next dot or to the
      // end: "A.B.C" gives the option "B".
      lstrcpynW(option, dot + 1, static_cast<int>(std::min<ptrdiff_t>(end - dot, 256)));
    }
    // Duplex is noted before the skip below, so it is seen for the default quick set too, though
    // it is applied only to the others.
    if (lstrcmpW(feature, u"Duplex") == 0 && lstrcmpW(option, u"TRUE") == 0) duplex = TRUE;
    WCHAR adminQuality[256];
    // With status 3 and an administrator print quality set, the preset's print quality group is
    // dropped.
    if (status == 3 && lstrcmpW(feature, u"PrintQualityGroup") == 0 && QsReadAdminValue(h, u"PrintQuality", adminQuality)) {
      continue;
    }
    // The default quick set takes no preset values; only with status 3 are administrator values
    // put into its feature list, mapped first when MapDriverDataValue succeeds.
    if (!isDefault) {
      if (IsDevModeItem(feature)) {
        ApplyDevModeItem(copy, feature, option);
      } else if (lstrcmpW(feature, u"TargetSizeChoice") == 0) {
        DWORD paper = PaperKeywordToId(m_param, option);
        // A paper keyword that maps to 0 leaves the paper field as it was.
        if (paper) Put<DWORD>(copy, 1820, paper);
      } else if (lstrcmpW(feature, u"PageOrder") == 0) {
        // PageOrder is stored as "0" for FrontToBack and as "1" for any other option.
        SetFeatureOption(entry->features, feature, lstrcmpW(option, u"FrontToBack") == 0 ? u"0" : u"1");
      } else {
        SetFeatureOption(entry->features, feature, option);
      }
      DWORD id = 0;
      if (lstrcmpW(feature, u"MediaType") == 0 && MediaKeywordToId(m_param, option, &id)) {
        // A media type or input bin that maps to an id sets it at three offsets, and both clear
        // the same five others.
        for (size_t at : {3076, 3100, 3108}) Put<DWORD>(copy, at, id);
        for (size_t at : {3068, 3080, 5656, 5660, 5664}) Put<DWORD>(copy, at, 0);
      } else if (lstrcmpW(feature, u"InputBin") == 0 && BinKeywordToId(m_param, option, &id)) {
        for (size_t at : {3072, 3096, 3104}) Put<DWORD>(copy, at, id);
        for (size_t at : {3068, 3080, 5656, 5660, 5664}) Put<DWORD>(copy, at, 0);
      } else if (lstrcmpW(feature, u"FlipPagesUp") == 0) {
        // FlipPagesUp and QXMirrorPrint become 1 only for "TRUE"; any other option gives 0.
        Put<DWORD>(copy, 1884, lstrcmpW(option, u"TRUE") == 0 ? 1 : 0);
      } else if (lstrcmpW(feature, u"QXMirrorPrint") == 0) {
        Put<DWORD>(copy, 1868, lstrcmpW(option, u"TRUE") == 0 ? 1 : 0);
      }
    } else if (status == 3 && QsReadAdminValue(h, feature, admin)) {
      WCHAR mapped[256] = {};
      SetFeatureOption(entry->features, feature, MapDriverDataValue(feature, admin, mapped) ? mapped : admin);
    }
  }
  // The duplex direction is worked out after every preset has been applied, so it uses the final
  // layout values whatever order the presets came in.
  if (duplex && !isDefault) {
    Put<SHORT>(copy, 50,
               static_cast<SHORT>(GetDuplexDirection(static_cast<int>(Get<DWORD>(copy, 1876)), Get<SHORT>(copy, 48),
                                                     static_cast<int>(Get<DWORD>(copy, 1884)),
                                                     static_cast<int>(Get<DWORD>(copy, 1872)))));
  }
  ApplyStoredSettings(copy, &entry->header.settings, 0);
}

// ---------------------------------------------------------------------------------------------
// Loading

int CQuickSetManager::ReadPrinterValues(QuickSetEntry** head, QuickSetEntry** tail, int limit, BOOL stopAtOldVersion,
                                         DWORD* valueCount) {
  // Returns the number of quick sets appended: 0 when the printer pool is empty or cannot be
  // listed, and -1 when stopAtOldVersion finds an older record.
  if (valueCount) *valueCount = 0;
  HANDLE h = StoreHandle();
  if (!h) return 0;
  DWORD needed = 0, count = 0;
  // A size query returns ERROR_MORE_DATA with a nonzero size only when values exist; any other
  // result is treated as an empty pool.
  if (EnumPrinterDataExW(h, quickset::kPoolKey, nullptr, 0, &needed, &count) != ERROR_MORE_DATA || !needed) return 0;
  auto* buffer = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!buffer) return 0;
  if (EnumPrinterDataExW(h, quickset::kPoolKey, buffer, needed, &needed, &count) != ERROR_SUCCESS) {
    LocalFree(buffer);
    return 0;
  }
  auto* values = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buffer);
  // valueCount counts every value under the key, including those skipped below.
  if (valueCount) *valueCount = count;
  // Only the first listed value is checked: fewer than 8 bytes, or a version field of 20 or less,
  // marks the whole pool as old, and nothing is read.
  if (stopAtOldVersion && count > 0 &&
      (values[0].cbData < 8 || Get<DWORD>(values[0].pData, 4) <= 20)) {
    LocalFree(buffer);
    return -1;
  }
  int read = 0;
  for (DWORD i = 0; i < count && read < limit; ++i) {
    int index = 0;
    // Values that are not binary, or not named as pool values, are skipped without counting toward
    // `limit`.
    if (values[i].dwType != REG_BINARY || !QsParseIndex(values[i].pValueName, &index)) continue;
    QuickSetEntry* entry = quickset::NewEntry();
    if (!entry) break;
    // An unreadable value is dropped and the walk goes on; an allocation failure ends the walk.
    if (!ReadBlob(values[i].pData, values[i].cbData, entry)) {
      quickset::FreeEntry(entry);
      continue;
    }
    entry->poolIndex = index;
    lstrcpynW(entry->valueName, values[i].pValueName, QuickSetFormat::kValueNameChars);
    // WriteToStore zeroes the PIN of everything written to the printer store, so every entry read
    // from it is marked as having none.
    entry->pinOmitted = 1;
    quickset::AppendEntry(head, tail, entry);
    ++read;
  }
  LocalFree(buffer);
  return read;
}

// Rebuilds m_head from scratch, built-in quick sets first and then stored ones whose names are not
// yet present, up to kPoolLimit, and returns the entry count.
int CQuickSetManager::LoadPool(CHelperXmlRules* rules) {
  using namespace QuickSetFormat;
  quickset::FreeEntryList(&m_head, &m_tail);
  quickset::FreeEntryList(&m_storedHead, &m_storedTail);
  m_defaultEntry = nullptr;
  LONG presets = 0;
  // presets stays 0 when there is no list, so a loaded rule set without presets falls through to
  // the single default below; rules that are not loaded give no built-in entries.
  if (rules && rules->m_loaded && rules->m_presetsList) rules->m_presetsList->get_length(&presets);
  if (rules && rules->m_loaded && presets > 0) {
    for (LONG i = 0; i < presets; ++i) {
      IXMLDOMNode* node = nullptr;
      if (rules->m_presetsList->get_item(i, &node) != S_OK || !node) continue;
      WCHAR name[82] = {};
      WCHAR** settings = nullptr;
      DWORD count = 0;
      int read = rules->ReadPresets(node, name, &settings, &count);
      node->Release();
      if (!read) {
        FreeStringArray(settings, count);
        continue;
      }
      QuickSetEntry* entry = quickset::NewEntry();
      if (!entry) {
        FreeStringArray(settings, count);
        break;
      }
      lstrcpynW(entry->header.name, name, kNameLength);
      BuildFromPreset(entry, settings, count);
      FreeStringArray(settings, count);
      entry->header.version = kVersion;
      entry->header.nameLength = kNameLength;
      entry->header.settingsLength = kSettingsLength;
      // Every one of the 25 poster tile fields is set to 1.
      for (int t = 0; t < 25; ++t) Put<DWORD>(entry->header.settings.bytes, kRecPosterTiles + 4 * t, 1);
      entry->flags = QUICKSET_FIXED;
      quickset::AppendEntry(&m_head, &m_tail, entry);
      // The first preset that carries the default name becomes m_defaultEntry, which ReadBlob
      // needs to complete short records.
      if (!m_defaultEntry && lstrcmpW(entry->header.name, m_defaultName) == 0) m_defaultEntry = entry;
    }
  } else if (rules && rules->m_loaded) {
    QuickSetEntry* entry = quickset::NewEntry();
    if (entry) {
      lstrcpynW(entry->header.name, m_defaultName, kNameLength);
      BYTE* current = m_param ? static_cast<BYTE*>(m_param->pOEMDM) : nullptr;
      if (current) ApplyStoredSettings(current, &entry->header.settings, 0);
      FillCurrentFeatures(&entry->features, &entry->header.pairCount);
      entry->header.version = kVersion;
      entry->header.nameLength = kNameLength;
      entry->header.settingsLength = kSettingsLength;
      entry->flags = QUICKSET_FIXED;
      quickset::AppendEntry(&m_head, &m_tail, entry);
      m_defaultEntry = entry;
    }
  }
  // The stored quick sets of an older version are not carried over.
  if (ReadPrinterValues(&m_storedHead, &m_storedTail, kPoolLimit, TRUE) > 0) {
    for (QuickSetEntry* e = m_storedHead; e; e = e->next) {
      // A restricted sheet marks every stored entry fixed, just as it does the default one.
      e->flags = (lstrcmpW(e->header.name, m_defaultName) == 0 || m_restricted) ? QUICKSET_FIXED : QUICKSET_USER;
    }
  }
  int count = 0;
  for (QuickSetEntry* e = m_head; e; e = e->next) ++count;
  // Each stored entry is unlinked before it is moved or freed, so m_storedHead is empty when the
  // loop ends.
  while (QuickSetEntry* stored = m_storedHead) {
    quickset::UnlinkEntry(&m_storedHead, &m_storedTail, stored);
    // A stored entry whose name FindByName already finds in the pool, or one past kPoolLimit, is
    // freed.
    if (count < kPoolLimit && !FindByName(stored->header.name)) {
      // Pool indices are renumbered by position: with 4 built-in quick sets, the first stored one
      // kept becomes index 4.
      stored->poolIndex = count++;
      quickset::AppendEntry(&m_head, &m_tail, stored);
    } else {
      quickset::FreeEntry(stored);
    }
  }
  return count;
}

// Writes the freshly loaded pool into an emptied store and frees it again; the pool that is shown
// comes from the later EnumerateStore.
void CQuickSetManager::RebuildPool(CHelperXmlRules* rules) {
  UpdateInstalledCartridges();
  int count = LoadPool(rules);
  // The handle that writes the store deletes it too: the host's own handle may only read.
  if (HANDLE h = StoreHandle()) DeletePrinterKeyW(h, quickset::kPoolKey);
  // The new pool is numbered from 0; each write moves the counter on.
  (m_restricted ? m_userIndex : m_printerIndex) = 0;
  // The counter is written as 0 before the writes, so once the key is gone the fresh saves take 0,
  // 1, 2 and onward in pool order.
  WriteMaxIndex();
  // Write results are not checked, and each entry is saved as a new value.
  for (QuickSetEntry* e = m_head; e; e = e->next) WriteToStore(e, FALSE);
  DWORD n = static_cast<DWORD>(count);
  if (m_param && m_param->hPrinter) {
    // The stored count is the whole merged pool, and EnumerateStore reads it back as
    // PredefinedQuicksetCount.
    WriteUserSetting(m_param->hPrinter, TRUE, nullptr, u"PredefinedQuicksetCount", reinterpret_cast<BYTE*>(&n), 4,
                     REG_DWORD);
  }
  quickset::FreeEntryList(&m_head, &m_tail);
  m_defaultEntry = nullptr;
}

// Fills m_head from the printer store and, for a restricted sheet, then from the per-user store,
// marking which entries are fixed and which user entries are hidden.
void CQuickSetManager::EnumerateStore() {
  using namespace QuickSetFormat;
  quickset::FreeEntryList(&m_head, &m_tail);
  m_defaultEntry = nullptr;
  HANDLE h = StoreHandle();
  if (!h) return;
  DWORD predefined = 0;
  HKEY userRoot = nullptr;
  // predefined stays 0 without the per-user root key or its value.
  if (OpenUserKey(nullptr, &userRoot, FALSE)) {
    DWORD type = 0, size = 4;
    if (RegQueryValueExW(userRoot, u"PredefinedQuicksetCount", nullptr, &type, reinterpret_cast<BYTE*>(&predefined),
                         &size) != ERROR_SUCCESS) {
      predefined = 0;
    }
    RegCloseKey(userRoot);
  }
  DWORD printerValues = 0;
  int read = ReadPrinterValues(&m_head, &m_tail, kPoolLimit, FALSE, &printerValues);
  if (read < 0) read = 0;
  // Example: a count of 8 against 5 printer values leaves 3, so the first 3 user values read are
  // marked fixed.
  int surplus = static_cast<int>(predefined) - static_cast<int>(printerValues);
  for (QuickSetEntry* e = m_head; e; e = e->next) {
    // Names that IsDefaultName accepts are replaced by m_defaultName, and the first such entry
    // becomes m_defaultEntry.
    if (IsDefaultName(e->header.name)) {
      lstrcpynW(e->header.name, m_defaultName, kNameLength);
      e->flags = QUICKSET_FIXED;
      if (!m_defaultEntry) m_defaultEntry = e;
    } else {
      e->flags = m_restricted ? QUICKSET_FIXED : QUICKSET_USER;
    }
  }
  // An unrestricted sheet uses only the printer store, and a pool that is already full reads no
  // user values.
  if (read >= kPoolLimit || !m_restricted) return;
  HKEY key = nullptr;
  if (!OpenUserKey(quickset::kPoolKey, &key, TRUE)) return;
  int total = read;
  // printerTail marks the last printer entry, so the name check below stops after the printer
  // entries.
  QuickSetEntry* printerTail = m_tail;
  WCHAR name[256];
  for (DWORD i = 0; total < kPoolLimit; ++i) {
    DWORD nameChars = 256, type = 0, size = 0;
    LONG r = RegEnumValueW(key, i, name, &nameChars, nullptr, &type, nullptr, &size);
    if (r == ERROR_NO_MORE_ITEMS) break;
    int index = 0;
    // Failed reads, non-binary values, other names and empty values are skipped.
    if (r != ERROR_SUCCESS || type != REG_BINARY || !QsParseIndex(name, &index) || !size) continue;
    auto* data = new (std::nothrow) BYTE[size];
    if (!data) break;
    DWORD got = size;
    QuickSetEntry* entry = nullptr;
    // The value is read with the size the enumeration gave; a failed read or allocation skips the
    // value.
    if (RegQueryValueExW(key, name, nullptr, &type, data, &got) == ERROR_SUCCESS && (entry = quickset::NewEntry())) {
      if (ReadBlob(data, got, entry)) {
        entry->poolIndex = index;
        lstrcpynW(entry->valueName, name, QuickSetFormat::kValueNameChars);
        if (surplus > 0) {
          entry->flags = QUICKSET_FIXED;
          --surplus;
        } else {
          entry->flags = QUICKSET_USER;
        }
        for (QuickSetEntry* p = m_head; p; p = p == printerTail ? nullptr : p->next) {
          if (lstrcmpW(p->header.name, entry->header.name) == 0) {
            // A user quick set named like a printer one is kept but hidden.
            entry->flags |= QUICKSET_HIDDEN;
            break;
          }
        }
        quickset::AppendEntry(&m_head, &m_tail, entry);
        ++total;
      } else {
        quickset::FreeEntry(entry);
      }
    }
    delete[] data;
  }
  RegCloseKey(key);
}

// Settles the restricted state and its handle, rebuilds the store when it is not yet marked as
// rebuilt, loads the pool, and sets the shown name and the pending settings.
void CQuickSetManager::FirstRunSetup(CHelperXmlRules* rules, BYTE* pdm) {
  if (!m_param || !pdm) return;
  quickset::FreeEntryList(&m_head, &m_tail);
  m_defaultEntry = nullptr;
  // 1. Restricted or not, through the access test (which may open a handle of its own).
  if (m_ownPrinter && m_ownPrinterOwned) ClosePrinter(m_ownPrinter);
  m_ownPrinter = nullptr;
  m_ownPrinterOwned = 0;
  HANDLE handle = nullptr;
  int opened = 0;
  // `opened` reports whether the test opened `handle`, so that a later call closes only such a
  // handle.
  m_restricted = IsPrinterWriteDenied(m_param->hPrinter, m_param->pPrinterName, m_param->pPublicDM, &handle, &opened)
                     ? TRUE
                     : FALSE;
  m_ownPrinter = handle;
  m_ownPrinterOwned = opened;
  // The default name is loaded before the rebuild, since ReadBlob, LoadPool and BuildFromPreset
  // compare names against m_defaultName.
  LoadText(3041, quickset::kDefaultNameFallback, m_defaultName, 82);
  // 2. The rebuild. The check, the rebuild and the mark are one step under the store's lock: of
  // two sheets opened at once, the second finds the mark and the pool the first one wrote. The mark
  // is written once the pool stands, so that a sheet ended halfway leaves the rebuild to the next.
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  GetVersionExW(&version);
  {
    QsStoreLock lock(m_param->pPrinterName);
    // A store busy past the wait is read as it stands; a later sheet rebuilds it.
    if (lock.Held() && version.dwMajorVersion < 6) {
      DWORD installing = 0;
      if (ReadPrinterDwordValue(u"InstallationComplete", &installing) && installing == 1) {
        RebuildPool(rules);
        return;
      }
    } else if (lock.Held()) {
      DWORD type = 0, needed = 0;
      BYTE probe[4];
      DWORD r = GetPrinterDataW(m_param->hPrinter, const_cast<LPWSTR>(u"PresetRegUpdated"), &type, probe, 4, &needed);
      // Any result other than success or ERROR_MORE_DATA means the printer has no PresetRegUpdated
      // value; it is read through the host's handle.
      if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA) {
        if (!m_restricted) {
          RebuildPool(rules);
          DWORD zero = 0;
          // The mark goes to the printer store for an unrestricted sheet and to the per-user key
          // for a restricted one, which is where the next sheet looks for it.
          WriteUserSetting(StoreHandle(), FALSE, nullptr, u"PresetRegUpdated", reinterpret_cast<BYTE*>(&zero), 4,
                           REG_DWORD);
        } else {
          HKEY root = nullptr;
          BOOL marked = FALSE;
          if (OpenUserKey(nullptr, &root, FALSE)) {
            // Only whether the mark exists is checked, not its value.
            marked = RegQueryValueExW(root, u"PresetRegUpdated", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
            RegCloseKey(root);
          }
          if (!marked) {
            RebuildPool(rules);
            DWORD one = 1;
            WriteUserSetting(StoreHandle(), TRUE, nullptr, u"PresetRegUpdated", reinterpret_cast<BYTE*>(&one), 4,
                             REG_DWORD);
          }
        }
      }
    }
  }
  // 3. The pool from the stores and the hiding checks.
  EnumerateStore();
  // m_entryCount counts every entry, hidden ones included.
  m_entryCount = 0;
  for (QuickSetEntry* e = m_head; e; e = e->next) {
    ++m_entryCount;
    // Default quick sets keep all their settings; every other entry goes through
    // DropForbiddenSettings.
    if (!IsDefaultName(e->header.name)) DropForbiddenSettings(e);
  }
  // The counters are read after the store may have been rebuilt, so they follow the new numbering.
  ReadMaxIndex();
  // 4. Texts.
  LoadText(3043, quickset::kPlaceholderFallback, m_placeholder, 82);
  LoadText(3008, quickset::kCaptionFallback, m_caption, 256);
  // 5. The name in effect.
  auto* sheetDm = static_cast<BYTE*>(m_param->pOEMDM);
  auto nameOf = [](BYTE* dm) { return reinterpret_cast<WCHAR*>(dm + PrivateDevmode::kOffQuickSetName); };
  // Writes the name into both the given devmode and the sheet's devmode, zeroing all 82 units
  // first; a null devmode is passed over.
  auto setName = [&](LPCWSTR name) {
    for (BYTE* dm : {pdm, sheetDm}) {
      if (!dm) continue;
      std::memset(nameOf(dm), 0, 82 * 2);
      lstrcpynW(nameOf(dm), name, 82);
    }
  };
  WCHAR name[82];
  lstrcpynW(name, nameOf(pdm), 82);
  // An empty name in the given devmode becomes the default name in both devmodes.
  if (!name[0]) {
    setName(m_defaultName);
    lstrcpynW(name, m_defaultName, 82);
  }
  SetShownName(name);
  // Any name that IsDefaultName accepts is shown, and written, as m_defaultName.
  if (IsDefaultName(m_shownName)) {
    SetShownName(m_defaultName);
    setName(m_defaultName);
  }
  // 6. The shown quick set must exist, be usable and hold the job-storage fields in use.
  const QuickSetEntry* shown = FindByName(m_shownName);
  // With job storage on, a nonzero result from CompareJobStorage against the quick set also shows
  // the placeholder.
  if (!shown || (shown->flags & QUICKSET_HIDDEN) ||
      (Get<DWORD>(pdm, PrivateDevmode::kOffJobStorageOn) != 0 && CompareJobStorage(pdm, shown))) {
    SetShownName(m_placeholder);
  }
  // m_selected is 0 exactly when the placeholder is shown.
  m_selected = lstrcmpW(m_shownName, m_placeholder) != 0 ? 1 : 0;
  // 7. The pending default the comparisons use.
  if (Get<DWORD>(pdm, PrivateDevmode::kOffShortcutShown) != 0) {
    // An empty shortcut name takes the default settings as pending; otherwise the given devmode's
    // quick set settings are applied.
    if (Get<SHORT>(pdm, PrivateDevmode::kOffShortcutName) == 0) {
      CopyDefaultToPending();
    } else {
      ApplyQuickSetToSettings(pdm);
    }
  }
}
