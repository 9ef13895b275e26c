// CFeatureModel: the device's input slots given to the core driver's source options, the tray-form
// table rebuilt for the trays that exist (with its saved and default copies), and small device-state
// readers: user-defined media, output-bin names, photo-fix options and the mailbox accessory test.
// Values written by others (printer data, the per-user store) are walked within their size.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "CFeatureModel.h"
#include "FeatureModelUtil.h"
#include "MultiSzWalk.h"

using featuremodel::IsText;
using featuremodel::MultiSzWalk;
using featuremodel::kDocumentMode;
using featuremodel::kPrinterMode;

namespace {

// Printer data larger than this is not a table or list of the driver's.
constexpr DWORD kMaxValueBytes = 1u << 20;

// A printer-data value read whole: `bytes` of data in a zeroed buffer of twice that size.
struct PrinterValue {
  std::vector<BYTE> data;
  DWORD bytes = 0;
  DWORD type = 0;
  DWORD error = ERROR_FILE_NOT_FOUND;
  // Reads in two steps: a size query with no buffer, then the real read. It returns true only when
  // the query reports ERROR_MORE_DATA with a nonzero size, that size is at most kMaxValueBytes,
  // and the second read succeeds. Example: a 300-byte value gets a 600-byte zeroed buffer, fills
  // its first 300 bytes, and bytes becomes 300.
  bool Read(HANDLE printer, LPCWSTR name) {
    DWORD needed = 0;
    error = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed);
    // A missing or empty value, or any other query error, ends the read with that error kept in
    // `error`.
    if (error != ERROR_MORE_DATA || needed == 0) return false;
    if (needed > kMaxValueBytes) {
      error = ERROR_INVALID_DATA;
      return false;
    }
    // Twice the reported size and zeroed, so a text value stays terminated even when its writer
    // left no terminator.
    data.assign(static_cast<size_t>(needed) * 2, 0);
    // `bytes` receives the count this read returned; callers walk the data within it, not within
    // data.size().
    error = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, data.data(), needed, &bytes);
    return error == ERROR_SUCCESS;
  }
  // Null when nothing was read; otherwise the buffer seen as wide text.
  const WCHAR* Text() const { return data.empty() ? nullptr : reinterpret_cast<const WCHAR*>(data.data()); }
};

// False whenever b is not a text by IsText, so an option named by a resource id never compares
// equal.
bool Equal(std::u16string_view a, LPCWSTR b) { return IsText(b) && a == std::u16string_view(b); }

// A copy of a text on the OEM heap, or null.
WCHAR* HeapCopy(HANDLE heap, std::u16string_view text) {
  if (!heap) return nullptr;
  // One unit more than the text and zeroed, so the copy ends with its terminator; memcpy fills
  // only the characters. Null comes back when the allocation fails.
  auto* copy = static_cast<WCHAR*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, (text.size() + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
  return copy;
}

DWORD SetValue(HANDLE printer, LPCWSTR name, DWORD type, const void* data, DWORD bytes) {
  // The const casts only fit SetPrinterDataW's signature; its error code is returned unchanged.
  return SetPrinterDataW(printer, const_cast<LPWSTR>(name), type, static_cast<LPBYTE>(const_cast<void*>(data)),
                         bytes);
}

}  // namespace

// Any character that is not a hex digit gives 0, the same value as '0'.
int HexDigitValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return 0;
}

// ---- Source options of the installed slots ----

int CFeatureModel::ProbeItemOptions(POPTITEM item, const WCHAR* list, DWORD bytes) {
  // Both core-driver callbacks are needed: update applies a trial selection, and get then reads
  // the keyword it resolved to.
  PFN_DrvGetDriverSetting get = GetSettingProc(m_param);
  PFN_DrvUpdateUISetting update = UpdateProc(m_param);
  if (!get || !update || !item || !item->pOptType) return HR_BAD_ARGUMENT;
  auto* ud = reinterpret_cast<const USERDATA*>(item->UserData);
  if (!ud || !ud->pKeyWordName) return HR_BAD_ARGUMENT;
  // `start` is the selection on entry; `chosen` is what is put back at the end, and it stays
  // `start` when no visible option is found.
  LONG start = item->Sel, chosen = start;
  // An option named by a resource id (the automatic source) is never probed and stays visible: when
  // it is the current one, it stays selected.
  const bool keepStart = start >= 0 && start < item->pOptType->Count &&
                         !IsText(item->pOptType->pOptParam[start].pData) &&
                         !(item->pOptType->pOptParam[start].Flags & OPTPF_HIDE);
  bool haveChosen = keepStart, firstText = true;
  int result = HR_OK;
  // The loop stops at the first error, but the selection is still restored after it.
  for (WORD i = 0; i < item->pOptType->Count && result == HR_OK; ++i) {
    OPTPARAM& option = item->pOptType->pOptParam[i];
    // Options named by a resource id are neither probed nor hidden.
    if (!IsText(option.pData)) continue;
    LONG previous = item->Sel;
    item->Sel = i;
    item->Flags |= OPTIF_CHANGED;
    // Each text option is made current and pushed to the core driver so that the following get
    // reports its keyword; the selection before it is passed as the old one.
    update(m_param->poemuiobj, item, static_cast<DWORD>(previous), kDocumentMode);
    DWORD needed = 0, count = 0;
    get(m_param->poemuiobj, ud->pKeyWordName, nullptr, 0, &needed, &count);
    // One extra zeroed byte keeps the keyword terminated even when get fills all `needed` bytes.
    auto* keyword = static_cast<CHAR*>(LocalAlloc(LPTR, needed + 1));
    if (!keyword) {
      result = HR_NO_MEMORY;
      break;
    }
    get(m_param->poemuiobj, ud->pKeyWordName, keyword, needed, &needed, &count);
    // An empty keyword stops probing with HR_NOT_FOUND.
    if (!keyword[0]) {
      LocalFree(keyword);
      result = HR_NOT_FOUND;
      break;
    }
    // Without a list only the first option with a text stays.
    bool visible = firstText;
    firstText = false;
    // With a list, an option is visible only when the wide form of its keyword equals one of the
    // list's entries; the list is walked within `bytes`.
    if (list) {
      WCHAR* wide = nullptr;
      if (!NarrowToWide(&wide, keyword, CP_ACP)) {
        LocalFree(keyword);
        result = HR_CONVERSION;
        break;
      }
      visible = false;
      MultiSzWalk walk(list, bytes);
      std::u16string_view entry;
      while (!visible && walk.Next(&entry)) visible = Equal(entry, wide);
      LocalFree(wide);
    }
    LocalFree(keyword);
    if (!visible) {
      // Hidden options also lose their overlay icon.
      option.Flags |= OPTPF_HIDE | OPTPF_OVERLAY_NO_ICON;
      continue;
    }
    option.Flags &= static_cast<BYTE>(~OPTPF_HIDE);
    // The first visible option becomes chosen, but the option current on entry wins when it is
    // visible too. Example: start 2, options 1 and 2 visible: i=1 gives chosen 1, then i=2 equals
    // start and gives chosen 2. When keepStart held, later options never replace it.
    if (!haveChosen || i == start) chosen = i;
    haveChosen = true;
  }
  // The selection is set once after all probes and pushed with 0 as the old selection.
  item->Sel = chosen;
  item->Flags |= OPTIF_CHANGED;
  update(m_param->poemuiobj, item, 0, kDocumentMode);
  return result;
}

void CFeatureModel::UpdateInstalledInputSlots(POPTITEM item) {
  if (!m_param) return;
  PrinterValue slots;
  // When InputSlot cannot be read, both steps get a null list with size 0.
  bool read = slots.Read(m_param->hPrinter, u"InputSlot");
  ProbeItemOptions(item, read ? slots.Text() : nullptr, read ? slots.bytes : 0);
  UpdateInputSlots(read ? slots.Text() : nullptr, read ? slots.bytes : 0);
}

namespace {

// The PDL copy of the model, set from the printer's devmode when it is still unknown.
DWORD EnsurePdl(CDriverHelper& helper, HANDLE printer, DWORD* pdl) {
  // 3 is stored for a PostScript devmode and 1 otherwise; a nonzero cached value is returned
  // without asking the helper again.
  if (*pdl == 0) *pdl = helper.IsPostScriptDevmode(printer) ? 3 : 1;
  return *pdl;
}

}  // namespace

void CFeatureModel::UpdateInputSlots(const WCHAR* list, DWORD bytes) {
  if (!m_param) return;
  HANDLE printer = m_param->hPrinter;
  PrinterValue map;
  // Without the slot map nothing is updated or written.
  if (!map.Read(printer, u"QXMInputSlotHCIMap")) return;
  LPCWSTR feature = PickText(m_pdl, u"InputSlot", u"InputBin");
  WCHAR** keywords = nullptr;
  DWORD n = 0;
  // The keyword array is freed on failure as well.
  if (GetFeatureOptionKeywords(m_param, feature, &keywords, &n, kDocumentMode) != HR_OK) {
    FreeStringArray(keywords, n);
    return;
  }
  POPTITEM item = nullptr;
  FindOptItemByKeyword(m_param, feature, &item);
  // One index per keyword. Each position the loop reaches is set to 0xFFFF and keeps it when no
  // option matches; positions past the end of the map stay 0.
  std::vector<WORD> indexes(n, 0);
  // N texts of at most 255 characters, each with its terminator, and the two closing zero units.
  std::vector<WCHAR> names(static_cast<size_t>(n) * 256 + 2, 0);
  // `length` starts at 2 to count the two closing zero units; `written` is where the next name
  // goes.
  size_t length = 2;
  size_t written = 0;
  MultiSzWalk slots(list, list ? bytes : 0), mapWalk(map.Text(), map.bytes);
  DWORD consumed = 0;
  // The map, the slot list and the output positions advance together: position p takes the p-th
  // map entry and the p-th slot keyword.
  for (DWORD p = 0; p < n; ++p) {
    indexes[p] = 0xFFFF;
    std::u16string_view m;
    if (!mapWalk.Next(&m)) break;
    ++consumed;
    std::u16string_view slot;
    bool haveSlot = slots.Next(&slot);
    // Finds the visible text option whose keyword equals the slot. j is bounded by n as well as by
    // the option count, because `keywords` has n entries.
    for (WORD j = 0; item && haveSlot && item->pOptType && j < item->pOptType->Count && j < n; ++j) {
      OPTPARAM& option = item->pOptType->pOptParam[j];
      if (!IsText(option.pData) || (option.Flags & OPTPF_HIDE) || !keywords[j] || slot != keywords[j]) continue;
      indexes[p] = j;
      size_t textLength = static_cast<size_t>(lstrlenW(option.pData));
      // Names are cut at 255 units, which keeps 256 units per entry enough; the zeroed buffer
      // supplies each terminator.
      if (textLength > 255) textLength = 255;
      std::memcpy(names.data() + written, option.pData, textLength * sizeof(WCHAR));
      written += textLength + 1;
      length += textLength + 1;
      // A nonempty map entry that differs from the option's text renames the option with a heap
      // copy; when the copy fails, the old text stays.
      if (!m.empty() && !Equal(m, option.pData)) {
        if (WCHAR* copy = HeapCopy(m_param->hOEMHeap, m)) option.pData = copy;
      }
      break;
    }
  }
  FreeStringArray(keywords, n);
  DWORD update = 0;
  // Registry writes happen only while TalvUpdateNow reads nonzero.
  if (!ReadPrinterDword(u"TalvUpdateNow", &update) || !update) return;
  SetValue(printer, u"InputSlotIndicies", REG_BINARY, indexes.data(), static_cast<DWORD>(indexes.size() * 2));
  // `length` counts units, so the byte size is twice it.
  DWORD namesWritten = SetValue(printer, u"InputSlotDisplayNames", REG_MULTI_SZ, names.data(),
                                static_cast<DWORD>(length * 2));

  // The tray-form table rebuilt for the trays that exist.
  bool postScript = EnsurePdl(*this, printer, &m_pdl) == 3;
  DWORD type = postScript ? REG_BINARY : REG_MULTI_SZ;
  PrinterValue table;
  // The table is rebuilt only after the names were written and when a table exists.
  if (namesWritten != ERROR_SUCCESS || !table.Read(printer, u"TrayFormTable")) return;
  std::vector<featuremodel::TrayFormEntry> entries =
      featuremodel::ReadTrayFormTable(table.data.data(), table.bytes, postScript);
  std::u16string built;
  // A PostScript value begins with one unit for its size, filled in below.
  if (postScript) built.push_back(0);
  std::u16string_view first, last;
  DWORD kept = 0;
  // At most consumed + 2 entries are kept; `first` and `last` record the trays of the first and
  // last entries looked at, whether kept or not.
  for (size_t e = 0; e < entries.size() && kept < consumed + 2; ++e) {
    const auto& entry = entries[e];
    if (e == 0) first = entry.tray;
    last = entry.tray;
    // For each table entry the written names are walked again in step with the map, so the new
    // name for written name k is map entry k.
    MultiSzWalk nameWalk(names.data(), length * 2), trayMap(map.Text(), map.bytes);
    std::u16string_view name, renamed;
    while (nameWalk.Next(&name)) {
      bool haveMap = trayMap.Next(&renamed);
      if (name != entry.tray) continue;
      // The tray is written under its mapped name when that is present and nonempty, else under
      // its own.
      built += haveMap && !renamed.empty() ? renamed : entry.tray;
      built.push_back(0);
      built += entry.form;
      built.push_back(0);
      // PostScript entries end with two zero units; other entries end with the text "0" and its
      // terminator.
      if (postScript) {
        built.push_back(0);
        built.push_back(0);
      } else {
        built += u"0";
        built.push_back(0);
      }
      ++kept;
      break;
    }
  }
  // Three closing zero units after the entries (the PostScript size word comes before them); the
  // size word counts every unit of the value.
  built.append(postScript ? 2 : 3, u'\0');
  // Example: one PostScript entry of 10 units gives a size word of 1 + 10 + 2 = 13 units and a
  // value of 26 bytes.
  if (postScript) built[0] = static_cast<WCHAR>(built.size());
  DWORD size = static_cast<DWORD>(built.size() * 2);
  // The QX copies are written first; the live table, its size and the first-and-last pair follow
  // only when both QX writes succeed.
  if (SetValue(printer, u"TrayFormTableQX", type, built.data(), size) == ERROR_SUCCESS &&
      SetValue(printer, u"TrayFormSizeQX", REG_DWORD, &size, 4) == ERROR_SUCCESS) {
    if (SetValue(printer, u"TrayFormTable", type, built.data(), size) == ERROR_SUCCESS) {
      SetValue(printer, u"TrayFormSize", REG_DWORD, &size, 4);
    }
    // The two end trays as a multi-string with extra closing zeros.
    std::u16string pair(first);
    pair.push_back(0);
    pair += last;
    pair.push_back(0);
    pair.push_back(0);
    pair.push_back(0);
    SetValue(printer, u"TrayFormFirstAndLastTrays", REG_MULTI_SZ, pair.data(), static_cast<DWORD>(pair.size() * 2));
  }
}

void CFeatureModel::ApplyInputSlotMap() {
  if (!m_param || !m_param->pDrvOptItems) return;
  HANDLE printer = m_param->hPrinter;
  PrinterValue map, names, ends;
  map.Read(printer, u"QXMInputSlotHCIMap");
  names.Read(printer, u"InputSlotDisplayNames");
  // Only the pair of end trays is required; without it nothing changes.
  if (!ends.Read(printer, u"TrayFormFirstAndLastTrays")) return;
  // Called only to cache the PDL.
  EnsurePdl(*this, printer, &m_pdl);
  MultiSzWalk endsWalk(ends.Text(), ends.bytes);
  std::u16string_view first, last;
  if (!endsWalk.Next(&first)) return;
  endsWalk.Next(&last);
  PFN_DrvUpdateUISetting update = UpdateProc(m_param);
  bool started = false;
  // Driver items are scanned from the one whose name is `first` through the one whose name is
  // `last`; items before `first` are skipped.
  for (DWORD i = 0; i < m_param->cDrvOptItems; ++i) {
    OPTITEM& item = m_param->pDrvOptItems[i];
    if (!IsText(item.pName)) continue;
    // The tray's name as the core driver's table holds it, before any renaming.
    std::u16string original(item.pName);
    if (!started && original != first) continue;
    started = true;
    bool matched = false;
    MultiSzWalk nameWalk(names.Text(), names.bytes), mapWalk(map.Text(), map.bytes);
    std::u16string_view name, renamed;
    // Names and map are walked in step as in UpdateInputSlots, so the map entry at a name's
    // position gives its new text.
    while (nameWalk.Next(&name)) {
      bool haveMap = mapWalk.Next(&renamed);
      if (name != original) continue;
      matched = true;
      if (haveMap && !renamed.empty()) {
        if (WCHAR* copy = HeapCopy(m_param->hOEMHeap, renamed)) item.pName = copy;
      }
      break;
    }
    // A tray missing from the written names is hidden and pushed to the core driver, except the
    // one named Auto.
    if (!matched && original != u"Auto") {
      item.Flags |= OPTIF_HIDE | OPTIF_CHANGED;
      if (update) update(m_param->poemuiobj, &item, 0, kPrinterMode);
    }
    // Scanning stops after the last tray; when no item is named `last`, it goes on to the end.
    if (original == last) break;
  }
}

// ---- Tray-form table copies ----

DWORD CFeatureModel::CopyTrayFormValues(HANDLE hPrinter, LPCWSTR targetTable, LPCWSTR targetSize, DWORD* copied,
                                        LPCWSTR sourceTable, LPCWSTR sourceSize) {
  // The written type follows the PDL (binary for PostScript, multi-string otherwise), not the
  // source value's type.
  bool postScript = EnsurePdl(*this, hPrinter, &m_pdl) == 3;
  DWORD type = postScript ? REG_BINARY : REG_MULTI_SZ;
  if (copied) *copied = 0;
  DWORD size = 0, sizeType = 0, needed = 0;
  DWORD error = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(sourceSize), &sizeType, reinterpret_cast<LPBYTE>(&size),
                                4, &needed);
  // A failed read of the size value counts as size 0.
  if (error != ERROR_SUCCESS) size = 0;
  // Only non-PostScript tables fall back to asking the table value itself for its size.
  if (size == 0 && !postScript) {
    error = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(sourceTable), &sizeType, nullptr, 0, &size);
    if (error == ERROR_MORE_DATA) error = ERROR_SUCCESS;
  }
  // Returns the last error, or ERROR_FILE_NOT_FOUND when the size is zero without one.
  if (size == 0) return error != ERROR_SUCCESS ? error : ERROR_FILE_NOT_FOUND;
  if (size > kMaxValueBytes) return ERROR_INVALID_DATA;
  std::vector<BYTE> table(size, 0);
  DWORD read = 0, tableType = 0;
  error = GetPrinterDataW(hPrinter, const_cast<LPWSTR>(sourceTable), &tableType, table.data(), size, &read);
  if (error != ERROR_SUCCESS) return error;
  // A short read means the size value and the table disagree.
  if (read != size) return ERROR_INVALID_DATA;
  // `copied` reports that the source was read, even when the writes that follow fail.
  if (copied) *copied = 1;
  if ((error = SetValue(hPrinter, targetTable, type, table.data(), size)) != ERROR_SUCCESS) return error;
  return SetValue(hPrinter, targetSize, REG_DWORD, &size, 4);
}

DWORD CFeatureModel::RestoreTrayFormTable(HANDLE hPrinter) {
  DWORD copied = 0;
  DWORD error = CopyTrayFormValues(hPrinter, u"TrayFormTable", u"TrayFormSize", &copied, u"TrayFormTableDefault",
                                   u"TrayFormSizeDefault");
  // The fallback runs only when the default copy could not be read; a failed write after a
  // successful read is returned as it is.
  if (error != ERROR_SUCCESS && !copied) {
    // No saved copy yet: the driver's own table becomes it.
    error = CopyTrayFormValues(hPrinter, u"TrayFormTableDefault", u"TrayFormSizeDefault", &copied, u"TrayFormTable",
                               u"TrayFormSize");
  }
  return error;
}

// While TalvUpdateNow is nonzero, saving restores the default copy; otherwise the live table takes
// the QX copy that UpdateInputSlots wrote.
DWORD CFeatureModel::SaveTrayFormTable(HANDLE hPrinter) {
  DWORD update = 0, type = 0, needed = 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(u"TalvUpdateNow"), &type, reinterpret_cast<LPBYTE>(&update), 4,
                      &needed) == ERROR_SUCCESS &&
      update) {
    return RestoreTrayFormTable(hPrinter);
  }
  DWORD copied = 0;
  return CopyTrayFormValues(hPrinter, u"TrayFormTable", u"TrayFormSize", &copied, u"TrayFormTableQX",
                            u"TrayFormSizeQX");
}

// ---- Device state ----

void CFeatureModel::SelectPhotoFixOptions(const DWORD* indexes) {
  // `indexes` must hold six values, in the order of the feature list below.
  if (!indexes) return;
  const LPCWSTR features[] = {u"QXContrast", u"QXBrightfill", u"QXSharpness",
                              u"QXKeenedge", u"QXSmoothing",  u"QXRedEyeReduction"};
  for (size_t i = 0; i < 6; ++i) SelectOptionByIndex(m_param, features[i], static_cast<int>(indexes[i]), kDocumentMode);
}

BOOL CFeatureModel::IsMailboxAccessory(LPCWSTR text) {
  CHAR* narrow = nullptr;
  if (!text || !WideToNarrow(text, &narrow, CP_ACP)) return FALSE;
  BOOL mailbox = FALSE;
  for (const char* model : {"MailboxUnitA", "MailboxUnitB", "MailboxUnitC", "MailboxUnitD"}) {
    // A prefix match: text that starts with any model name counts, whatever follows.
    if (std::strncmp(narrow, model, std::strlen(model)) == 0) mailbox = TRUE;
  }
  LocalFree(narrow);
  return mailbox;
}

namespace {

// A device-query list of the per-user store: the multi-string as read, closed by two zero units
// whatever its writer left, and its entry count.
BOOL ReadDeviceList(CTabData& store, HANDLE printer, LPCWSTR name, WCHAR** list, DWORD* count) {
  if (!list || !count) return FALSE;
  *list = nullptr;
  *count = 0;
  BYTE* data = nullptr;
  DWORD size = 0;
  if (!store.ReadUserSetting(printer, u"QXBIDIInfo", name, &data, &size) || !data) {
    LocalFree(data);
    return FALSE;
  }
  // Four extra zeroed bytes, two closing zero units beyond the data read; Count looks only at the
  // data read. The caller frees *list with LocalFree.
  auto* copy = static_cast<BYTE*>(LocalAlloc(LPTR, static_cast<SIZE_T>(size) + 4));
  if (copy) {
    std::memcpy(copy, data, size);
    *list = reinterpret_cast<WCHAR*>(copy);
    *count = static_cast<DWORD>(MultiSzWalk::Count(data, size));
  }
  LocalFree(data);
  // A failed copy returns FALSE with the outputs left null and zero.
  return copy != nullptr;
}

}  // namespace

BOOL CFeatureModel::ReadUserDefinedMedia(HANDLE hPrinter, WCHAR** list, DWORD* count) {
  return ReadDeviceList(*this, hPrinter, u"UserDefinedMedia", list, count);
}

BOOL CFeatureModel::ReadOutputBinNames(HANDLE hPrinter, WCHAR** list, DWORD* count) {
  return ReadDeviceList(*this, hPrinter, u"OutputBinNames", list, count);
}

WCHAR* CFeatureModel::ReadMultiSzPrinterData(LPCWSTR keyword, DWORD* bytes) {
  WCHAR* option = nullptr;
  if (bytes) *bytes = 0;
  // The keyword's current option text names the printer-data value to read.
  if (!m_param || GetFeatureOption(m_param, keyword, &option) != HR_OK) return nullptr;
  PrinterValue value;
  bool read = value.Read(m_param->hPrinter, option);
  LocalFree(option);
  if (!read) return nullptr;
  // The copy includes PrinterValue's zero padding, so the text is terminated; *bytes reports only
  // the data's size. The caller frees it with LocalFree.
  auto* copy = static_cast<WCHAR*>(LocalAlloc(LPTR, value.data.size()));
  if (!copy) return nullptr;
  std::memcpy(copy, value.data.data(), value.data.size());
  if (bytes) *bytes = value.bytes;
  return copy;
}
