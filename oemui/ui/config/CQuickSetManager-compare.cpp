// CQuickSetManager: comparing the current settings with a quick set, hiding the quick sets the
// device or the administrator's locks rule out, and the installed-cartridge option.
#include <cstring>

#include "CBidiSplSession.h"
#include "CQuickSetManager-internal.h"
#include "DmcStoreNames.h"

using quickset::Get;

namespace {

// The devmode word at `devmode` against the record word the projection pairs with it.
const QuickSetFormat::Field* QsFieldOf(DWORD devmode) {
  // A linear search in which the first table field with that devmode offset wins. It returns null
  // for an offset that is not in the table, and callers then treat the word as equal.
  for (size_t i = 0; i < QuickSetFormat::kFieldCount; ++i) {
    if (QuickSetFormat::kFields[i].devmode == devmode) return &QuickSetFormat::kFields[i];
  }
  return nullptr;
}

// The width comes from the table's byte count, not from the DWORD type of the offset.
bool QsWordDiffers(const BYTE* pdm, const QuickSetEntry* entry, DWORD devmode) {
  const QuickSetFormat::Field* f = QsFieldOf(devmode);
  if (!f) return false;
  return std::memcmp(pdm + devmode, entry->header.settings.bytes + f->record, f->bytes) != 0;
}

// Stops at the first differing word.
bool QsAnyDiffers(const BYTE* pdm, const QuickSetEntry* entry, std::initializer_list<DWORD> words) {
  for (DWORD w : words) {
    if (QsWordDiffers(pdm, entry, w)) return true;
  }
  return false;
}

// A text field of the devmode against its record field (case-sensitive).
bool QsTextDiffers(const BYTE* pdm, const QuickSetEntry* entry, DWORD devmode) {
  // The devmode text is cut to textUnits - 1 units, and the record copy is terminated at the same
  // place. Both buffers hold 257 units, so a field must have textUnits of 1 to 257 and at most 514
  // bytes. The comparison is case-sensitive.
  const QuickSetFormat::Field* f = QsFieldOf(devmode);
  if (!f) return false;
  WCHAR a[257], b[257];
  lstrcpynW(a, quickset::TextAt(pdm, devmode), static_cast<int>(f->textUnits));
  std::memcpy(b, entry->header.settings.bytes + f->record, f->bytes);
  b[f->textUnits - 1] = 0;
  return lstrcmpW(a, b) != 0;
}

bool QsIsOneOf(LPCWSTR text, std::initializer_list<LPCWSTR> list) {
  for (LPCWSTR t : list) {
    if (lstrcmpW(text, t) == 0) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Page comparisons

int CQuickSetManager::CompareOrientationDuplex(const BYTE* pdm, const QuickSetEntry* entry) const {
  // Each page comparison returns 0, meaning no difference, for null input.
  if (!pdm || !entry) return 0;
  return QsAnyDiffers(pdm, entry, {48, 50}) ? 1 : 0;
}

int CQuickSetManager::CompareColor(const BYTE* pdm, const QuickSetEntry* entry) const {
  if (!pdm || !entry) return 0;
  return QsAnyDiffers(pdm, entry, {128, 184, 192, 196, 200, 204, 208, 212, 216, 220, 224, 228, 232}) ? 1 : 0;
}

int CQuickSetManager::CompareJobStorage(const BYTE* pdm, const QuickSetEntry* entry) const {
  if (!pdm || !entry) return 0;
  // The PIN word at 1924 is skipped for quick sets with pinOmitted. The word at 3056 counts only
  // while the devmode's 3048 is nonzero. The text at 1928 counts when the devmode's 3036 or the
  // record's own word at 1668 is nonzero.
  if (QsAnyDiffers(pdm, entry, {1920, 2956, 3036, 3040, 3044})) return 1;
  // A quick set of the printer's data carries no PIN: the devmode's own is not compared.
  if (!entry->pinOmitted && QsWordDiffers(pdm, entry, 1924)) return 1;
  if (QsTextDiffers(pdm, entry, 2442)) return 1;
  if (Get<DWORD>(pdm, 3048) != 0 && QsWordDiffers(pdm, entry, 3056)) return 1;
  if ((Get<DWORD>(pdm, 3036) != 0 || Get<DWORD>(entry->header.settings.bytes, 1668) != 0) &&
      QsTextDiffers(pdm, entry, 1928)) {
    return 1;
  }
  return 0;
}

int CQuickSetManager::CompareFinishing(const BYTE* pdm, const QuickSetEntry* entry) const {
  if (!pdm || !entry) return 0;
  if (QsAnyDiffers(pdm, entry, {1852, 1856, 1860, 1864, 1868, 1872, 1876, 1880, 1884})) return 1;
  // m_posterSize is clamped to 0 through 5, and n * n words from 5524 are compared at a 4-byte
  // step. For example, size 3 covers nine words, from 5524 to 5556.
  int n = m_posterSize < 0 ? 0 : m_posterSize > 5 ? 5 : m_posterSize;
  for (int i = 0; i < n * n; ++i) {
    if (QsWordDiffers(pdm, entry, static_cast<DWORD>(5524 + 4 * i))) return 1;
  }
  return 0;
}

int CQuickSetManager::CompareEffects(const BYTE* pdm, const QuickSetEntry* entry) {
  if (!pdm || !entry) return 0;
  // After the words, the watermark name counts only when QXNWatermark is neither INSTALLED nor
  // TRUE. Even then, two names that IsNoneText accepts for the string module count as equal.
  if (QsAnyDiffers(pdm, entry, {1816, 1820, 1824, 1828, 1840})) return 1;
  WCHAR* option = nullptr;
  bool installed = false;
  if (m_param && GetFeatureOption(m_param, u"QXNWatermark", &option) == HR_OK && option) {
    installed = _wcsicmp(option, u"INSTALLED") == 0 || _wcsicmp(option, u"TRUE") == 0;
  }
  LocalFree(option);
  if (installed || !QsTextDiffers(pdm, entry, 236)) return 0;
  WCHAR stored[256];
  // 512 bytes of the record's watermark name are copied and terminated at 255 units.
  std::memcpy(stored, entry->header.settings.bytes + QuickSetFormat::kRecWatermarkName, sizeof(stored));
  stored[255] = 0;
  WCHAR current[256];
  lstrcpynW(current, quickset::TextAt(pdm, 236), 256);
  if (IsNoneText(current, StringModule()) && IsNoneText(stored, StringModule())) return 0;
  return 1;
}

int CQuickSetManager::ComparePaper(const BYTE* pdm, const QuickSetEntry* entry) {
  if (!pdm || !entry) return 0;
  // The media-type words are compared only when a media-type item exists.
  if (QsAnyDiffers(pdm, entry, {3068, 3072, 3080, 3096, 3104, 5624, 5632, 5640, 5648, 5656, 5660, 5664})) return 1;
  POPTITEM media = nullptr;
  if (m_param && FindOptItemByDMPubID(m_param, DMPUB_MEDIATYPE, -1, &media) == HR_OK && media &&
      QsAnyDiffers(pdm, entry, {3076, 3100, 3108, 5628, 5636, 5644, 5652})) {
    return 1;
  }
  return 0;
}

int CQuickSetManager::CompareAccountId(const BYTE* pdm, const QuickSetEntry* entry) const {
  if (!pdm || !entry) return 0;
  return QsTextDiffers(pdm, entry, 4600) ? 1 : 0;
}

// Stages run in order, and the first difference returns 1. The driver's item settings are checked
// against the entry's pairs, then the public item settings, then the own orientation item against
// the record. The orientation check uses Sel + 1, so Sel 0 matches a record value of 1.
int CQuickSetManager::CompareWithSettings(const QuickSetEntry* entry) {
  if (!entry || !m_param) return 0;
  DWORD talvenor = 0;
  // A nonzero TalvenorPrinter value makes the listed features lenient. A mismatch only moves on to
  // the next pair, so those features never count as a difference.
  if (!ReadPrinterDwordValue(u"TalvenorPrinter", &talvenor)) talvenor = 0;
  // ColorMode counts only when the devmode's word 20, or m_pdl without a devmode, is 3.
  const DWORD pdl = m_param->pOEMDM ? Get<DWORD>(static_cast<const BYTE*>(m_param->pOEMDM), 20) : m_pdl;
  int differs = 0;
  WCHAR **keywords = nullptr, **options = nullptr;
  DWORD count = 0;
  GetDriverItemSettings(m_param, &keywords, &options, &count);
  if (keywords && options) {
    for (DWORD i = 0; i < count && !differs; ++i) {
      LPCWSTR feature = keywords[i];
      if (!feature || !options[i]) continue;
      if (QsIsOneOf(feature, {u"QXStaplingOpposed", u"Duplex", u"QXPrintOnBothSidesManually",
                              u"JCLQXPrintOnBothSidesManually", u"QXReportSymmetricMargins"})) {
        continue;
      }
      if (lstrcmpW(feature, u"ColorMode") == 0 && pdl != 3) continue;
      // With m_useDifferentPaper set, the media and tray features are left to the page comparison.
      if (m_useDifferentPaper && QsIsOneOf(feature, {u"MediaType", u"InputBin", u"InputSlot"})) continue;
      const bool lenient = talvenor && QsIsOneOf(feature, {u"AccessoryOutputBins", u"PrinterHardDisk", u"JobRetention",
                                                           u"DuplexUnit", u"InputSlot", u"InputBin", u"Collate"});
      // Feature names match case-sensitively and options case-insensitively. For a strict feature,
      // the first pair with that name decides. Features the entry lacks are not differences.
      for (const FeatureOptionPair* p = entry->features; p; p = p->next) {
        if (lstrcmpW(p->feature, feature) != 0) continue;
        if (_wcsicmp(p->option, options[i]) == 0) break;
        if (lenient) continue;
        differs = 1;
        break;
      }
    }
    FreeStringArray(keywords, count);
    FreeStringArray(options, count);
  }
  if (differs) return 1;
  WCHAR **names = nullptr, **values = nullptr;
  count = 0;
  GetPublicItemSettings(m_param, &names, &values, &count);
  if (names && values) {
    // The entry's pairs from the last down to the second.
    const FeatureOptionPair* pairs[1024];
    DWORD n = 0;
    for (const FeatureOptionPair* p = entry->features; p && n < 1024; p = p->next) pairs[n++] = p;
    for (DWORD i = 0; i < count && !differs; ++i) {
      if (!names[i] || !values[i] || lstrcmpW(names[i], u"Duplex") == 0) continue;
      for (DWORD k = n; k-- > 1;) {
        if (lstrcmpW(pairs[k]->feature, names[i]) != 0) continue;
        if (lstrcmpW(pairs[k]->option, values[i]) != 0) differs = 1;
        break;
      }
    }
    FreeStringArray(names, count);
    FreeStringArray(values, count);
  }
  if (differs) return 1;
  POPTITEM own = nullptr;
  if (FindOemOptItemByDMPubID(m_param, DMPUB_USER + 3, &own) == HR_OK && own &&
      own->Sel + 1 != Get<SHORT>(entry->header.settings.bytes, QuickSetFormat::kRecOrientation)) {
    return 1;
  }
  return 0;
}

int CQuickSetManager::ComparePageKind(const BYTE* pdm, const QuickSetEntry* e, int pageKind) {
  // m_useDifferentPaper is refreshed before any comparison because CompareWithSettings reads it.
  // An unknown page kind goes straight to orientation and duplex, then to the whole settings.
  m_useDifferentPaper = Get<DWORD>(pdm, 3068);
  int found = 0;
  switch (pageKind) {
    case QSPAGE_COLOR: found = CompareColor(pdm, e); break;
    case QSPAGE_JOB_STORAGE: found = CompareJobStorage(pdm, e); break;
    case QSPAGE_FINISHING: found = CompareFinishing(pdm, e); break;
    case QSPAGE_EFFECTS: found = CompareEffects(pdm, e); break;
    case QSPAGE_PAPER: found = ComparePaper(pdm, e); break;
    case QSPAGE_ACCOUNTING: found = CompareAccountId(pdm, e); break;
    default: break;
  }
  if (!found) found = CompareOrientationDuplex(pdm, e);
  if (!found) found = CompareWithSettings(e);
  return found;
}

DWORD CQuickSetManager::IsModifiedOnSubPage(const BYTE* pdm, int pageKind) {
  if (!pdm) return 0;
  // m_pending holds what CopyDefaultToPending or ApplyQuickSetToSettings last built.
  return ComparePageKind(pdm, &m_pending, pageKind) ? 1 : 0;
}

DWORD CQuickSetManager::IsModified(const BYTE* pdm) {
  if (!pdm) return 0;
  m_useDifferentPaper = Get<DWORD>(pdm, 3068);
  const QuickSetEntry* e = &m_pending;
  if (ComparePaper(pdm, e) || CompareFinishing(pdm, e)) return 1;
  // Effects count only when word 36 is 3, and colour only when word 16 is 2. Job storage counts
  // only while IsJobStorageActive holds.
  if (Get<DWORD>(pdm, 36) == 3 && CompareEffects(pdm, e)) return 1;
  if (Get<DWORD>(pdm, 16) == 2 && CompareColor(pdm, e)) return 1;
  if (IsJobStorageActive(pdm) && CompareJobStorage(pdm, e)) return 1;
  if (CompareAccountId(pdm, e) || CompareOrientationDuplex(pdm, e) || CompareWithSettings(e)) return 1;
  return 0;
}

BOOL CQuickSetManager::MatchesAllPages(const BYTE* pdm, const QuickSetEntry* entry) {
  // A null entry counts as a match and a null devmode as a mismatch. The checks stop at the first
  // difference.
  if (!entry) return TRUE;
  if (!pdm) return FALSE;
  return !(CompareAccountId(pdm, entry) || CompareColor(pdm, entry) || CompareJobStorage(pdm, entry) ||
           CompareEffects(pdm, entry) || CompareFinishing(pdm, entry) || ComparePaper(pdm, entry) ||
           CompareOrientationDuplex(pdm, entry) || CompareWithSettings(entry));
}

// ---------------------------------------------------------------------------------------------
// The pending default

const QuickSetEntry* CQuickSetManager::FindPredefinedQuickSet() const {
  // The first entry, in link order, whose name IsDefaultName accepts.
  for (const QuickSetEntry* e = m_head; e; e = e->next) {
    if (IsDefaultName(e->header.name)) return e;
  }
  return nullptr;
}

void CQuickSetManager::CopyDefaultToPending() {
  // The old list is freed before the reset so the assignment does not leak it. The feature list is
  // copied, not shared; if the copy fails, its partial result is freed. Without a default quick
  // set, m_pending stays empty.
  FreeFeatureList(&m_pending.features);
  m_pending = QuickSetEntry{};
  const QuickSetEntry* from = FindByName(m_defaultName);
  if (!from) return;
  m_pending.header = from->header;
  m_pending.flags = from->flags;
  m_pending.poolIndex = from->poolIndex;
  m_pending.pinOmitted = from->pinOmitted;
  if (!quickset::CopyFeatureList(from->features, &m_pending.features)) FreeFeatureList(&m_pending.features);
}

void CQuickSetManager::ApplyQuickSetToSettings(BYTE* pdm) {
  // Unlike CopyDefaultToPending, only the default's header, flags and index are kept. The settings
  // record is then rebuilt from pdm and the features from the current selections, and pinOmitted
  // stays false.
  FreeFeatureList(&m_pending.features);
  m_pending = QuickSetEntry{};
  if (const QuickSetEntry* from = FindByName(m_defaultName)) {
    m_pending.header = from->header;
    m_pending.flags = from->flags;
    m_pending.poolIndex = from->poolIndex;
  }
  if (pdm) ApplyStoredSettings(pdm, &m_pending.header.settings, 0);
  DWORD pairs = 0;
  FillCurrentFeatures(&m_pending.features, &pairs);
  m_pending.header.pairCount = pairs;
}

// ---------------------------------------------------------------------------------------------
// Hiding

void CQuickSetManager::DropForbiddenSettings(QuickSetEntry* entry) {
  // Hides entries the device or the locks rule out. Some checks return right after hiding, while
  // one hides and goes on.
  if (!entry || !m_param || !m_param->poemuiobj) return;
  const BYTE* rec = entry->header.settings.bytes;
  auto hide = [entry] { entry->flags |= QUICKSET_HIDDEN; };
  auto optionIs = [this](LPCWSTR feature, std::initializer_list<LPCWSTR> values, bool* exists) {
    WCHAR* option = nullptr;
    bool match = false;
    *exists = GetFeatureOption(m_param, feature, &option) == HR_OK && option;
    if (*exists) {
      for (LPCWSTR v : values) match = match || _wcsicmp(option, v) == 0;
    }
    LocalFree(option);
    return match;
  };
  // 2. Duplex without a way to print it.
  if (!IsDuplexUnitAvailable(0) && !IsManualDuplexAvailable() && Get<SHORT>(rec, QuickSetFormat::kRecDuplex) != 1) {
    hide();
    return;
  }
  // 3, 4. Job retention the device cannot keep.
  const DWORD retention = Get<DWORD>(rec, QuickSetFormat::kRecRetention);
  bool exists = false;
  // A missing hard disk hides retention values 3 and 4, and the checks go on. A JobRetention
  // feature that exists but is not installed hides any nonzero retention and stops.
  if (optionIs(u"PrinterHardDisk", {u"NOTINSTALLED", u"FALSE"}, &exists) && (retention == 3 || retention == 4)) hide();
  if (!optionIs(u"JobRetention", {u"INSTALLED", u"TRUE"}, &exists) && exists && retention != 0) {
    hide();
    return;
  }
  // 5. An option the device's constraints rule out.
  WCHAR photoTray[256] = {};
  // The photo tray's name comes from resource 1035, with a fallback.
  if (!LoadStringById(1035, photoTray) || !photoTray[0]) lstrcpynW(photoTray, u"Photo Tray", 256);
  // For each feature the entry names, the live item is stepped through its options from index 0,
  // with each change reported, until the driver reports the wanted option. If that option carries
  // the warning overlay, the entry is hidden, except for the photo tray in InputBin. The original
  // selection is then restored and reported.
  for (LPCWSTR feature : {u"OutputBin", u"Stapling", u"StapleLocation", u"InputBin", u"InputSlot", u"Punching",
                          u"Folding", u"Front_Cover_from_Feeder_InputBin", u"Back_Cover_from_Feeder_InputBin"}) {
    WCHAR wanted[256] = {};
    if (!FindFeatureOption(entry->features, feature, wanted)) continue;
    POPTITEM item = nullptr;
    if (FindOptItemByKeyword(m_param, feature, &item) != HR_OK || !item || !item->pOptType) continue;
    const LONG before = item->Sel;
    bool lastConstrained = false;
    // When no option matches, every option is tried and lastConstrained reflects the last one.
    for (WORD i = 0; i < item->pOptType->Count; ++i) {
      OPTPARAM& param = item->pOptType->pOptParam[i];
      bool constrained = (param.Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
      if (constrained && lstrcmpW(feature, u"InputBin") == 0 && reinterpret_cast<ULONG_PTR>(param.pData) >= 0x10000 &&
          lstrcmpW(param.pData, photoTray) == 0) {
        constrained = false;
      }
      lastConstrained = constrained;
      LONG previous = item->Sel;
      item->Sel = i;
      item->Flags |= OPTIF_CHANGED;
      ReportChange(m_param, item, previous, OEMCUIP_DOCPROP, i);
      WCHAR* current = nullptr;
      bool match = GetFeatureOption(m_param, feature, &current) == HR_OK && current && _wcsicmp(current, wanted) == 0;
      LocalFree(current);
      if (match) {
        if (constrained) hide();
        break;
      }
    }
    if (item->Sel != before) {
      LONG previous = item->Sel;
      item->Sel = before;
      item->Flags |= OPTIF_CHANGED;
      ReportChange(m_param, item, previous, OEMCUIP_DOCPROP, static_cast<int>(before));
    }
    // The remaining features and the lock checks are skipped when the last option tried was
    // constrained.
    if (lastConstrained) return;
  }
  // 6. The administrator's locks, against the default quick set.
  const QuickSetEntry* def = FindPredefinedQuickSet();
  if (!def) return;
  const BYTE* drec = def->header.settings.bytes;
  HANDLE h = m_param->hPrinter;
  auto locked = [&](LPCWSTR item) { return IsItemLocked(h, kDmcPrintingLocksKey, item, nullptr) != FALSE; };
  if (locked(u"InputBin") && Get<DWORD>(rec, 36) != Get<DWORD>(drec, 36)) return hide();
  if (locked(u"MediaType") && Get<DWORD>(rec, 40) != Get<DWORD>(drec, 40)) return hide();
  if (locked(u"PrintColorAsGray") && Get<DWORD>(rec, QuickSetFormat::kRecPrintColorAsGray) !=
                                        Get<DWORD>(drec, QuickSetFormat::kRecPrintColorAsGray)) {
    return hide();
  }
  if (locked(u"Duplex") &&
      (Get<SHORT>(rec, QuickSetFormat::kRecDuplex) == 1) != (Get<SHORT>(drec, QuickSetFormat::kRecDuplex) == 1)) {
    return hide();
  }
  if (locked(u"OutputBin")) {
    WCHAR mine[256] = {}, theirs[256] = {};
    FindFeatureOption(entry->features, u"OutputBin", mine);
    FindFeatureOption(def->features, u"OutputBin", theirs);
    if (_wcsicmp(mine, theirs) != 0) hide();
  }
}

// ---------------------------------------------------------------------------------------------
// Installed cartridges

int CQuickSetManager::UpdateInstalledCartridges() {
  // Returns 1, except 0 when the status is -1. Keywords are fetched once, on the first lookup. A
  // keyword that is not found yields the keyword count, one past the last option.
  if (!m_param) return 1;
  POPTITEM item = nullptr;
  if (FindOptItemByKeyword(m_param, u"QXInstalledPrintCartridges", &item) != HR_OK || !item || !item->pOptType) {
    return 1;
  }
  WCHAR** keywords = nullptr;
  DWORD count = 0;
  auto indexOf = [&](LPCWSTR keyword) {
    if (!keywords) GetFeatureOptionKeywords(m_param, u"QXInstalledPrintCartridges", &keywords, &count, OEMCUIP_DOCPROP);
    for (DWORD i = 0; keywords && i < count; ++i) {
      if (keywords[i] && _wcsicmp(keywords[i], keyword) == 0) return static_cast<int>(i);
    }
    return static_cast<int>(count);
  };
  int index = 0;
  // Release 1 reads the status code from GetDeviceStatus; other releases ask a bidi session for
  // the pen status. The session is closed whether or not it opened.
  if (GetOsRelease() == 1) {
    switch (GetDeviceStatus(m_param->hPrinter, 30)) {
      case -1: index = -1; break;
      case 40: index = 6; break;
      case 50: index = indexOf(u"TRICOLOR"); break;
      case 60: index = 7; break;
      case 70: index = indexOf(u"BLACK"); break;
      case 80: index = indexOf(u"PHOTO"); break;
      case 90: index = indexOf(u"PHOTOBLACK"); break;
      case 100: index = indexOf(u"PHOTOGRAY"); break;
      case 110: index = indexOf(u"PHOTOPHOTOGRAY"); break;
      case 120: index = 8; break;
      default: index = 0; break;
    }
  } else {
    CBidiSplSession session;
    int pen = 0;
    if (session.Open(m_param->pPrinterName)) pen = session.GetPenStatus();
    session.Close();
    switch (pen) {
      case -1: index = -1; break;
      case 2: index = indexOf(u"TRICOLOR"); break;
      case 4: index = indexOf(u"BLACK"); break;
      case 5: index = indexOf(u"PHOTO"); break;
      case 9: index = indexOf(u"PHOTOBLACK"); break;
      case 10: index = indexOf(u"PHOTOGRAY"); break;
      case 11: index = indexOf(u"PHOTOPHOTOGRAY"); break;
      default: index = 0; break;
    }
  }
  FreeStringArray(keywords, count);
  HANDLE h = m_param->hPrinter;
  auto writeDword = [h](LPCWSTR name, DWORD value) {
    SetPrinterDataW(h, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4);
  };
  // PrintCartrigesPrevValue holds the last detected index and is written the first time. When the
  // index changes, PrintCartrigesModified is created as 0 if it is missing.
  DWORD previous = 0, modified = 0;
  if (!ReadPrinterDwordValue(u"PrintCartrigesPrevValue", &previous)) {
    writeDword(u"PrintCartrigesPrevValue", static_cast<DWORD>(index));
  } else if (previous != static_cast<DWORD>(index)) {
    if (!ReadPrinterDwordValue(u"PrintCartrigesModified", &modified)) writeDword(u"PrintCartrigesModified", 0);
    writeDword(u"PrintCartrigesPrevValue", static_cast<DWORD>(index));
  }
  // An unknown status selects option 0, makes sure the modified flag exists, and returns 0.
  if (index == -1) {
    SelectOptionByIndex(m_param, u"QXInstalledPrintCartridges", 0, OEMCUIP_DOCPROP);
    if (!ReadPrinterDwordValue(u"PrintCartrigesModified", &modified)) writeDword(u"PrintCartrigesModified", 0);
    return 0;
  }
  // The item follows the detected index only if the user has not marked it modified (value 1) and
  // m_cartridgeChosen is zero. For example, Sel 2, detected 5 and modified 1 leave Sel at 2.
  if (item->Sel != index) {
    modified = 0;
    const bool byHand = ReadPrinterDwordValue(u"PrintCartrigesModified", &modified) && modified == 1;
    if (!byHand && !m_cartridgeChosen) SelectOptionByIndex(m_param, u"QXInstalledPrintCartridges", index, OEMCUIP_DOCPROP);
  }
  return 1;
}
