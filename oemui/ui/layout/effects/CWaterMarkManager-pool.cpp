// CWaterMarkManager: the stored pools: the printer-wide pool in the printer's data, the user's pool
// in the per-user store, the stored form of one watermark, and the legacy values.
#include <cstring>
#include <vector>

#include "CWaterMarkManager.h"

namespace {

// Both stores keep the pool under this key name: the printer's data, and the per-user key that
// OpenUserPool builds under the current user's hive.
constexpr const char16_t* kPoolKey = u"QXPresetRoot\\WatermarkPoolData";
constexpr const char16_t* kValuePrefix = u"WatermarkPool:";

// The value name of index `index` ("WatermarkPool:" and the decimal index) into 40 characters.
void PoolValueName(int index, WCHAR* out) { wnsprintfW(out, 40, u"%s%d", kValuePrefix, index); }

// True when `name` is one of the value names of indexes 0 .. count - 1.
bool IsWrittenName(LPCWSTR name, int count) {
  WCHAR expected[40];
  for (int i = 0; i < count; ++i) {
    PoolValueName(i, expected);
    if (lstrcmpW(name, expected) == 0) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stored form

int CWaterMarkManager::SerializeEntry(BYTE** ppOut, const WatermarkEntry* pEntry) {
  // On failure nothing is allocated, or *ppOut is null. On success the caller owns a zeroed buffer
  // of kWatermarkPoolValueSize bytes and must release it with LocalFree.
  if (!ppOut || !pEntry) return 0;
  *ppOut = static_cast<BYTE*>(LocalAlloc(LPTR, kWatermarkPoolValueSize));
  if (!*ppOut) return 0;
  // Copying into 256-character locals cuts each string to 255 characters plus terminator before it
  // is written.
  WCHAR name[256], text[256], font[256];
  lstrcpynW(name, pEntry->szName, 256);
  lstrcpynW(text, pEntry->szText, 256);
  lstrcpynW(font, pEntry->szFontName, 256);
  BYTE* pos = *ppOut;
  WriteWideString(&pos, name);
  WriteWideString(&pos, text);
  WriteWideString(&pos, font);
  WriteWord(&pos, pEntry->nAngle);
  WriteWord(&pos, pEntry->nSize);
  WriteByte(&pos, static_cast<BYTE>(pEntry->nAngleKind));
  WriteByte(&pos, static_cast<BYTE>(pEntry->nShade));
  WriteByte(&pos, static_cast<BYTE>(pEntry->nStyle));
  // The same fixed dword is written in two slots. ParseEntry skips the first and never reads the
  // second.
  WriteDword(&pos, 0x00C0C0C0);
  WriteWord(&pos, pEntry->nColor);
  WriteDword(&pos, 0x00C0C0C0);
  return 1;
}

int CWaterMarkManager::ParseEntry(const BYTE* pData, DWORD size, WatermarkEntry* pEntry) {
  if (!pData || !pEntry) return 0;
  // Stored values are written by others: every field must lie within the value's own size.
  BYTE* pos = const_cast<BYTE*>(pData);
  const BYTE* end = pData + size;
  // Fields are read into a zeroed temporary and copied out only after every read has passed. On
  // any failure *pEntry is left exactly as it was.
  WatermarkEntry read{};
  if (!ReadWideString(&pos, end, read.szName, 256) || !ReadWideString(&pos, end, read.szText, 256) ||
      !ReadWideString(&pos, end, read.szFontName, 256) || end - pos < 23) {
    return 0;
  }
  read.nAngle = ReadDword(&pos);
  read.nSize = ReadDword(&pos);
  read.nAngleKind = ReadByte(&pos);
  read.nShade = ReadByte(&pos);
  read.nStyle = ReadByte(&pos);
  pos += 4;
  read.nColor = ReadDword(&pos);
  // Only the content fields are copied, so when pEntry is a list node its links (such as pNext)
  // stay intact. ReloadNoneEntry parses straight into m_pHead and depends on this.
  lstrcpynW(pEntry->szName, read.szName, 256);
  lstrcpynW(pEntry->szText, read.szText, 256);
  lstrcpynW(pEntry->szFontName, read.szFontName, 256);
  pEntry->nAngle = read.nAngle;
  pEntry->nSize = read.nSize;
  pEntry->nAngleKind = read.nAngleKind;
  pEntry->nShade = read.nShade;
  pEntry->nStyle = read.nStyle;
  pEntry->nColor = read.nColor;
  return 1;
}

// Writes one watermark as value nIndex of the chosen store. Every value has the full fixed size.
// Returns 0 if serialization fails, otherwise whatever WriteUserSetting returns; the buffer is
// freed either way.
int CWaterMarkManager::StoreEntry(const WatermarkEntry* pEntry, BOOL bPerUser, HANDLE hPrinter, int nIndex) {
  BYTE* data = nullptr;
  if (!SerializeEntry(&data, pEntry)) return 0;
  WCHAR name[40];
  PoolValueName(nIndex, name);
  int result = WriteUserSetting(hPrinter, bPerUser, kPoolKey, name, data, kWatermarkPoolValueSize, REG_BINARY);
  LocalFree(data);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Stores

int CWaterMarkManager::EnumPrinterPool(HANDLE hPrinter, PRINTER_ENUM_VALUESW** values, DWORD* count) {
  *values = nullptr;
  *count = 0;
  DWORD needed = 0, n = 0;
  // The first call passes no buffer and must report ERROR_MORE_DATA with a nonzero size. A missing
  // or empty key therefore returns 0 with nothing allocated.
  if (EnumPrinterDataExW(hPrinter, kPoolKey, nullptr, 0, &needed, &n) != ERROR_MORE_DATA || needed == 0) return 0;
  auto* buffer = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!buffer) return 0;
  // A key that holds no values counts as failure, so callers never receive an empty array.
  if (EnumPrinterDataExW(hPrinter, kPoolKey, buffer, needed, &needed, &n) != ERROR_SUCCESS || n == 0) {
    LocalFree(buffer);
    return 0;
  }
  *values = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buffer);
  *count = n;
  return 1;
}

HKEY CWaterMarkManager::OpenUserPool(HANDLE hPrinter) {
  WCHAR guid[260];
  // The per-user path depends on a store id read from the printer. Without it, or without a
  // printer handle, there is no user pool.
  if (!hPrinter || !ReadStoreGuid(hPrinter, guid)) return nullptr;
  WCHAR path[300];
  wnsprintfW(path, std::size(path), u"Software\\Corvane\\%s", guid);
  HKEY root = nullptr, key = nullptr;
  // RegCreateKeyExW creates missing keys, so opening the pool also creates it. Only the pool key
  // is returned, and the caller must close it.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  if (RegCreateKeyExW(root, kPoolKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    key = nullptr;
  }
  RegCloseKey(root);
  return key;
}

DWORD CWaterMarkManager::DeleteStoredPool(BOOL bPerUser, HANDLE hPrinter) {
  if (!hPrinter) return ERROR_INVALID_HANDLE;
  // The printer-wide pool is removed as a whole key from the printer's data. The per-user pool is
  // removed as the key under the store id.
  if (!bPerUser) return DeletePrinterKeyW(hPrinter, kPoolKey);
  WCHAR guid[260];
  if (!ReadStoreGuid(hPrinter, guid)) return ERROR_FILE_NOT_FOUND;
  WCHAR path[400];
  wnsprintfW(path, std::size(path), u"Software\\Corvane\\%s\\%s", guid, kPoolKey);
  return static_cast<DWORD>(RegDeleteKeyW(HKEY_CURRENT_USER, path));
}

// ---------------------------------------------------------------------------------------------
// Building and loading

int CWaterMarkManager::BuildList(POEMCUIPPARAM pParam, BOOL bPerUser) {
  // Only the printer-wide list is built here; a per-user call returns 0 without touching the list.
  if (!pParam || bPerUser) return 0;
  LoadNoneText();
  // The four built-ins go first so they lead the list. Any that are already listed by name are
  // skipped rather than duplicated.
  for (int kind = 0; kind < 4; ++kind) {
    WatermarkEntry builtIn{};
    FillBuiltIn(&builtIn, kind, 52);
    if (FindWatermark(builtIn.szName)) continue;
    WatermarkEntry* e = AppendTo(&m_pHead, &m_pTail);
    if (!e) break;
    builtIn.dwFlags = WMENTRY_EDITABLE;
    CopyContent(e, &builtIn);
  }
  // The current count is passed so the printer pool fills only the room left under
  // kWatermarkListLimit. The devmode's watermark is applied next, and SyncUserPool then writes the
  // result back.
  LoadPrinterPool(FALSE, pParam, CountEntries());
  ApplyDevmodeWatermark(static_cast<BYTE*>(pParam->pOEMDM));
  SyncUserPool(pParam);
  return 1;
}

void CWaterMarkManager::LoadPrinterPool(BOOL bPerUser, POEMCUIPPARAM pParam, int nCount) {
  if (!pParam) return;
  if (!m_szNone[0]) LoadNoneText();
  PRINTER_ENUM_VALUESW* values = nullptr;
  DWORD count = 0;
  if (!EnumPrinterPool(pParam->hPrinter, &values, &count)) return;
  // At most kWatermarkListLimit stored values are read, even when the key holds more.
  DWORD take = count < DWORD(kWatermarkListLimit) ? count : DWORD(kWatermarkListLimit);
  // The stage list may already hold entries from earlier calls. firstStaged marks where this
  // call's entries begin, so only those are merged.
  WatermarkEntry* firstStaged = nullptr;
  for (DWORD i = 0; i < take; ++i) {
    WatermarkEntry read{};
    if (!ParseEntry(values[i].pData, values[i].cbData, &read)) continue;  // a damaged value is dropped
    WatermarkEntry* e = AppendTo(&m_pStageHead, &m_pStageTail);
    if (!e) break;
    // In the per-user view, printer-pool watermarks are read-only. The none entry stays editable.
    read.dwFlags = (bPerUser && lstrcmpW(read.szName, m_szNone) != 0) ? WMENTRY_READONLY : WMENTRY_EDITABLE;
    CopyContent(e, &read);
    if (!firstStaged) firstStaged = e;
  }
  int added = 0;
  // The merge stops once the list would reach the limit. For example, with nCount 48 and a limit
  // of 50, at most two staged entries are added.
  for (WatermarkEntry* s = firstStaged; s && nCount + added < kWatermarkListLimit; s = s->pNext) {
    if (FindWatermark(s->szName)) continue;
    WatermarkEntry* e = AppendTo(&m_pHead, &m_pTail);
    if (!e) break;
    CopyContent(e, s);
    ++added;
  }
  LocalFree(values);
}

int CWaterMarkManager::LoadStoredEntries(POEMCUIPPARAM pParam, BOOL bPerUser) {
  if (!pParam) return 0;
  if (!m_szNone[0]) LoadNoneText();
  int result = 0;
  // Each slot holds the name of the printer value at the same index, or an empty string when that
  // value could not be parsed. The user pass below compares against these names.
  WCHAR printerNames[kWatermarkListLimit][256];
  int n = 0;
  PRINTER_ENUM_VALUESW* values = nullptr;
  DWORD count = 0;
  if (EnumPrinterPool(pParam->hPrinter, &values, &count)) {
    result = 1;
    n = count < DWORD(kWatermarkListLimit) ? int(count) : kWatermarkListLimit;
    for (int i = 0; i < n; ++i) {
      WatermarkEntry read{};
      printerNames[i][0] = 0;
      if (!ParseEntry(values[i].pData, values[i].cbData, &read)) continue;
      lstrcpynW(printerNames[i], read.szName, 256);
      bool listed = false;
      for (WatermarkEntry* e = m_pHead; e && !listed; e = e->pNext) {
        // Hidden entries do not count as listed, so a printer value still gets a visible entry
        // when only a hidden copy has that name.
        listed = !(e->dwFlags & WMENTRY_HIDDEN) && lstrcmpW(e->szName, read.szName) == 0;
      }
      if (listed) continue;
      WatermarkEntry* e = AppendTo(&m_pHead, &m_pTail);
      if (!e) break;
      read.dwFlags = (bPerUser && lstrcmpW(read.szName, m_szNone) != 0) ? WMENTRY_READONLY : WMENTRY_EDITABLE;
      CopyContent(e, &read);
    }
    LocalFree(values);
  }
  // A printer pool that filled every slot leaves no room for user entries.
  if (n == kWatermarkListLimit) return 1;
  if (!bPerUser) return result;
  HKEY key = OpenUserPool(pParam->hPrinter);
  if (!key) return result;
  WatermarkEntry* firstUser = nullptr;
  // `i` counts every enumerated user value, including skipped ones, so a user store holds at most
  // kWatermarkListLimit - n candidates.
  for (DWORD i = 0; int(i) + n < kWatermarkListLimit; ++i) {
    WCHAR valueName[256];
    DWORD nameLength = 256, type = 0, size = 0;
    // The first call asks only for the data size. The second, after nameLength is reset, reads the
    // data into a buffer of that size.
    LSTATUS status = RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || size == 0) continue;
    auto* data = static_cast<BYTE*>(LocalAlloc(LPTR, size));
    if (!data) break;
    nameLength = 256;
    WatermarkEntry read{};
    bool ok = RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, data, &size) == ERROR_SUCCESS &&
              ParseEntry(data, size, &read);
    LocalFree(data);
    if (!ok) continue;
    result = 1;
    // A store that a failed rewrite left behind may name a watermark twice: it is listed once.
    if (firstUser && ListHolds(firstUser, read.szName)) continue;
    WatermarkEntry* e = AppendTo(&m_pHead, &m_pTail);
    if (!e) break;
    read.dwFlags = WMENTRY_EDITABLE;
    for (int k = 0; k < n; ++k) {
      // A user watermark that has the same name as a printer value stays in the list but is
      // flagged hidden. For example, "Draft" in both stores shows the printer's read-only copy and
      // hides the user's.
      if (lstrcmpW(printerNames[k], read.szName) == 0) read.dwFlags |= WMENTRY_HIDDEN;
    }
    CopyContent(e, &read);
    if (!firstUser) firstUser = e;
  }
  RegCloseKey(key);
  return result;
}

int CWaterMarkManager::ReloadNoneEntry(HANDLE hPrinter, LPCWSTR szPrinterName, PDEVMODEW pPublicDevmode) {
  (void)szPrinterName;
  (void)pPublicDevmode;
  // Requires an existing head entry. Value 0 of the printer pool is parsed into it, replacing its
  // content while keeping its links.
  if (!m_pHead) return 0;
  BYTE data[kWatermarkPoolValueSize] = {};
  DWORD type = 0, needed = 0;
  WCHAR name[40];
  PoolValueName(0, name);
  if (!hPrinter || GetPrinterDataExW(hPrinter, kPoolKey, name, &type, data, sizeof(data), &needed) != ERROR_SUCCESS) {
    return 0;
  }
  // The value is parsed over no more bytes than were actually read into the local buffer.
  DWORD size = needed < sizeof(data) ? needed : DWORD(sizeof(data));
  if (!ParseEntry(data, size, m_pHead)) return 0;
  WCHAR none[256] = {};
  if (!LoadStringById(874, none)) lstrcpynW(none, u" [none]", 256);
  // Whatever name was stored, the head ends up carrying the current none text, loaded from the
  // string resource or the fixed fallback. Names that differ only in case are left as they are.
  if (lstrcmpiW(m_pHead->szName, none) != 0) {
    lstrcpynW(m_pHead->szName, none, 256);
    lstrcpynW(m_pHead->szText, none, 256);
  }
  // Returns 1 only when the list holds more than the none entry.
  return m_pHead->pNext ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Writing back

int CWaterMarkManager::SyncUserPool(POEMCUIPPARAM pParam) {
  if (!pParam) return 0;
  if (!m_szNone[0]) LoadNoneText();
  HANDLE h = nullptr;
  int opened = 0;
  // The result decides which store is written: the user's pool when writing to the printer is
  // denied. `h` may be a handle opened by the call, which is closed at the end when `opened` is
  // set.
  BOOL perUser = IsPrinterWriteDenied(pParam->hPrinter, pParam->pPrinterName, pParam->pPublicDM, &h, &opened);
  int result = 0;
  if (m_pHead && h) {
    result = 1;
    int written = 0;
    HKEY userPool = perUser ? OpenUserPool(h) : nullptr;
    if (!perUser) {
      // Editable entries are written in list order as values 0, 1, 2 and so on, overwriting the
      // old values in place.
      for (WatermarkEntry* e = m_pHead; e; e = e->pNext) {
        if (!(e->dwFlags & WMENTRY_EDITABLE)) continue;
        if (!StoreEntry(e, FALSE, h, written)) {
          result = 0;
          break;
        }
        ++written;
      }
    } else if (userPool) {
      // aHead collects the user store's current watermarks. bHead is the new contents: editable
      // list entries first, then old user watermarks that were neither deleted in this session nor
      // already present.
      WatermarkEntry *aHead = nullptr, *aTail = nullptr, *bHead = nullptr, *bTail = nullptr;
      // Values that hold no readable watermark (damaged, or another writer's) are written back as
      // they were, after the watermarks: the rewrite must not drop what it could not read.
      struct KeptValue {
        std::vector<BYTE> data;
        DWORD type;
      };
      std::vector<KeptValue> kept;
      for (DWORD i = 0;; ++i) {
        WCHAR valueName[256];
        DWORD nameLength = 256, type = 0, size = 0;
        LSTATUS status = RegEnumValueW(userPool, i, valueName, &nameLength, nullptr, &type, nullptr, &size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        // A name longer than ours is no value of the pool; the rewrite leaves it alone.
        if (status == ERROR_MORE_DATA && nameLength >= 256) continue;
        if (status != ERROR_SUCCESS) {
          result = 0;
          break;
        }
        // Without memory for the old values the store is left as it is: rewriting it would drop them.
        auto* data = static_cast<BYTE*>(LocalAlloc(LPTR, size ? size : 1));
        if (!data) {
          result = 0;
          break;
        }
        nameLength = 256;
        WatermarkEntry read{};
        bool readBack = RegEnumValueW(userPool, i, valueName, &nameLength, nullptr, &type, data, &size) == ERROR_SUCCESS;
        bool ok = readBack && size != 0 && ParseEntry(data, size, &read);
        if (readBack && !ok) kept.push_back(KeptValue{std::vector<BYTE>(data, data + size), type});
        LocalFree(data);
        if (!readBack) {
          // The value changed under the read: a rewrite now would lose it.
          result = 0;
          break;
        }
        if (!ok) continue;
        WatermarkEntry* a = AppendTo(&aHead, &aTail);
        if (!a) {
          result = 0;
          break;
        }
        CopyContent(a, &read);
      }
      for (WatermarkEntry* e = m_pHead; e && result; e = e->pNext) {
        if (!(e->dwFlags & WMENTRY_EDITABLE) || lstrcmpW(e->szName, m_szNone) == 0) continue;
        WatermarkEntry* b = AppendTo(&bHead, &bTail);
        if (!b) result = 0;
        if (b) CopyContent(b, e);
      }
      for (WatermarkEntry* a = aHead; a && result; a = a->pNext) {
        bool deleted = false;
        for (WatermarkNameNode* d = m_pDeletionsHead; d && !deleted; d = d->pNext) deleted = lstrcmpW(d->szName, a->szName) == 0;
        if (deleted || ListHolds(bHead, a->szName)) continue;
        WatermarkEntry* b = AppendTo(&bHead, &bTail);
        if (!b) result = 0;
        if (b) CopyContent(b, a);
      }
      // At most kWatermarkListLimit - 1 watermarks are written. The kept raw values follow at the
      // next indexes.
      for (WatermarkEntry* b = bHead; result && b && written < kWatermarkListLimit - 1; b = b->pNext) {
        if (!StoreEntry(b, TRUE, h, written)) {
          result = 0;
          break;
        }
        ++written;
      }
      for (size_t k = 0; result && k < kept.size(); ++k) {
        WCHAR name[40];
        PoolValueName(written, name);
        const KeptValue& value = kept[k];
        if (!WriteUserSetting(h, TRUE, kPoolKey, name, value.data.data(), static_cast<DWORD>(value.data.size()),
                              value.type)) {
          result = 0;
          break;
        }
        ++written;
      }
      // Pending deletions are cleared only after a fully successful rewrite. After a failure they
      // still apply on the next sync.
      if (result) FreeDeletions();
      FreeList(&aHead);
      FreeList(&bHead);
    }
    // The old values were overwritten in place; those past the new end go. After a failed write
    // the old values stay, so nothing stored is lost.
    if (result && (!perUser || userPool)) {
      // When nothing was written, the whole store is deleted instead of being pruned value by
      // value.
      if (written == 0) {
        DeleteStoredPool(perUser, h);
      } else if (!perUser) {
        PRINTER_ENUM_VALUESW* values = nullptr;
        DWORD count = 0;
        if (EnumPrinterPool(h, &values, &count)) {
          // Every value whose name is not one of 0 .. written - 1 is removed. For example, with 3
          // written and 5 stored, values 3 and 4 go.
          for (DWORD i = 0; i < count; ++i) {
            if (!IsWrittenName(values[i].pValueName, written)) DeletePrinterDataExW(h, kPoolKey, values[i].pValueName);
          }
          LocalFree(values);
        }
      } else {
        // Names are gathered first and deleted afterwards, because deleting during enumeration by
        // index would shift the remaining values and skip some. At most kWatermarkListLimit * 4
        // names are gathered per sync.
        WCHAR stale[kWatermarkListLimit * 4][256];
        int staleCount = 0;
        for (DWORD i = 0; staleCount < kWatermarkListLimit * 4; ++i) {
          WCHAR valueName[256];
          DWORD nameLength = 256;
          LSTATUS status = RegEnumValueW(userPool, i, valueName, &nameLength, nullptr, nullptr, nullptr, nullptr);
          if (status == ERROR_NO_MORE_ITEMS) break;
          if (status == ERROR_SUCCESS && !IsWrittenName(valueName, written)) lstrcpynW(stale[staleCount++], valueName, 256);
        }
        for (int i = 0; i < staleCount; ++i) RegDeleteValueW(userPool, stale[i]);
      }
    }
    if (userPool) RegCloseKey(userPool);
  }
  if (opened) ClosePrinter(h);
  return result;
}

// Returns the read's error if the count value cannot be read. Otherwise it deletes the numbered
// values and returns the status of deleting the count value itself.
DWORD CWaterMarkManager::RemoveLegacyWatermarks(POEMCUIPPARAM pParam) {
  if (!pParam) return 0;
  BYTE buffer[4] = {};
  DWORD type = 0, needed = 0;
  DWORD status = GetPrinterDataW(pParam->hPrinter, const_cast<LPWSTR>(u"QXWMREGDATA"), &type, buffer, 4, &needed);
  if (status != ERROR_SUCCESS) return status;
  DWORD count = 0;
  // The stored count is taken from the first four bytes. For example, a count of 3 removes
  // QXWATERMARKDATA0 through QXWATERMARKDATA2.
  std::memcpy(&count, buffer, 4);
  // The value names hold at most 19 characters: "QXWATERMARKDATA" and four digits.
  for (DWORD i = 0; i < count && i <= 9999; ++i) {
    WCHAR name[20];
    wnsprintfW(name, std::size(name), u"%s%d", u"QXWATERMARKDATA", static_cast<int>(i));
    // Missing numbered values are not treated as errors; the loop simply moves on.
    DeletePrinterDataW(pParam->hPrinter, name);
  }
  return DeletePrinterDataW(pParam->hPrinter, const_cast<LPWSTR>(u"QXWMREGDATA"));
}
