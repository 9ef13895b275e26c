// CDocCentricPage: the printing tasks of the helper XML: the task list, the records of a task, the
// first-use match and the task state kept in the private devmode.
#include <climits>
#include <cmath>

#include "../PaperMediaUtil.h"
#include "CDocCentricPage.h"
#include "platform/Text.h"

using namespace pq;
using namespace ShortcutFields;

namespace {

// A number of outside text read as a decimal floating-point number and truncated; a value that is
// not a number or lies outside the int range counts as 0.
int DcReadNumber(LPCWSTR text) {
  // Null or empty text gives 0 without calling the parser.
  if (!text || !text[0]) return 0;
  double value = wcstod16(text, nullptr);
  // Both bounds sit one past an int limit, so any finite value kept truncates toward zero into
  // range. For example, "12.9" gives 12, "-3.7" gives -3 and "3e10" gives 0; infinities and NaN
  // also give 0.
  if (!std::isfinite(value) || value <= static_cast<double>(INT_MIN) - 1.0 || value >= static_cast<double>(INT_MAX) + 1.0) {
    return 0;
  }
  return static_cast<int>(value);
}

// A LocalAlloc'd i32 cell.
int* DcNewCell(int value) {
  // LPTR zero-fills the cell; on allocation failure null is returned and no value is written. The
  // cell is freed with LocalFree, as ClearTask does for the hidden-flag cells.
  auto* cell = static_cast<int*>(LocalAlloc(LPTR, sizeof(int)));
  if (cell) *cell = value;
  return cell;
}

}  // namespace

// Lists each task with a non-empty display name, in the order of the rules' task list. It selects
// the entry matching the shortcut name stored in the working devmode, or entry 0 on first use or
// when nothing matches.
void CDocCentricPage::FillTaskCombo(TabPageContext* context, BOOL firstUse) {
  CHelperXmlRules* rules = context->rules;
  // Without loaded rules the combo keeps whatever it held; it is not emptied.
  if (!rules || !rules->m_loaded || !rules->m_taskList) return;
  SendMessageW(m_hwndTaskCombo, CB_RESETCONTENT, 0, 0);
  // The task list is reset before the indexed reads, as FindSelectedTaskNode and InitTaskSelection
  // also do.
  rules->m_taskList->reset();
  LONG length = 0;
  rules->m_taskList->get_length(&length);
  const auto* stored = reinterpret_cast<const WCHAR*>(Work(context) + kOffShortcutName);
  LRESULT remembered = -1;
  for (LONG i = 0; i < length; ++i) {
    XmlRef<IXMLDOMNode> task;
    // The first failed item read ends the listing; later tasks are not added.
    if (rules->m_taskList->get_item(i, &task) != S_OK || !task) break;
    WCHAR name[256] = {};
    if (!rules->GetPresetDisplayInfo(task.Get(), name) || !name[0]) continue;
    LRESULT at = SendMessageW(m_hwndTaskCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // The index that CB_ADDSTRING returns is the one kept, so the match holds wherever the combo
    // places the string. The comparison ignores case, and only the first match counts.
    if (!firstUse && remembered < 0 && at >= 0 && _wcsicmp(name, stored) == 0) remembered = at;
  }
  // Example: with firstUse FALSE and the stored name matching the entry added at index 2, entry 2
  // is selected; with no match, entry 0 is selected.
  SendMessageW(m_hwndTaskCombo, CB_SETCURSEL, static_cast<WPARAM>(firstUse || remembered < 0 ? 0 : remembered), 0);
}

// Finds the task whose display name equals the combo's selected text, ignoring case. The old task
// is cleared and the new name stored before the rules are checked, so the records are gone even on
// FALSE. On TRUE the node carries an added reference that the caller must release.
BOOL CDocCentricPage::FindSelectedTaskNode(TabPageContext* context, IXMLDOMNode** node) {
  *node = nullptr;
  WCHAR text[256] = {};
  SelectedText(m_hwndTaskCombo, text);
  // ClearTask empties m_szTaskName, so the name is copied after it.
  ClearTask();
  lstrcpynW(m_szTaskName, text, 256);
  CHelperXmlRules* rules = context->rules;
  if (!rules || !rules->m_loaded || !rules->m_taskList) return FALSE;
  rules->m_taskList->reset();
  LONG length = 0;
  rules->m_taskList->get_length(&length);
  for (LONG i = 0; i < length; ++i) {
    XmlRef<IXMLDOMNode> task;
    if (rules->m_taskList->get_item(i, &task) != S_OK || !task) break;
    WCHAR name[256] = {};
    if (rules->GetPresetDisplayInfo(task.Get(), name) && _wcsicmp(name, text) == 0) {
      *node = task.Get();
      (*node)->AddRef();
      return TRUE;
    }
  }
  return FALSE;
}

// Builds one record per DocFeature child of the task and returns TRUE when at least one record's
// settings were read. m_ppFeatures is overwritten, so a previous task must be cleared first, as
// both callers shown here do.
BOOL CDocCentricPage::LoadTasks(IXMLDOMNode* task, TabPageContext* context, BOOL) {
  CHelperXmlRules* rules = context->rules;
  if (!task || !rules) return FALSE;
  WCHAR text[256] = {};
  // The bitmap id is set only when the child text is present; otherwise the previous value stays,
  // which is 0 after ClearTask.
  if (CHelperXmlDocument::ReadChildText(task, u"bitmap_id", text, 256) && text[0]) m_nTaskBitmapId = DcReadNumber(text);
  XmlRef<IXMLDOMNodeList> features;
  if (FAILED(CHelperXmlDocument::SelectList(task, u"DocFeature", &features)) || !features) return FALSE;
  LONG count = 0;
  features->get_length(&count);
  // Zero features or more than ten rejects the task before anything is allocated; ten is also the
  // number of index slots written to the devmode.
  if (count > 10 || count <= 0) return FALSE;
  // The array is zero-filled, so slots left after an early break or a failed record allocation
  // stay null, and ClearTask skips them.
  m_ppFeatures = static_cast<DocFeatureRecord**>(LocalAlloc(LPTR, sizeof(DocFeatureRecord*) * static_cast<size_t>(count)));
  if (!m_ppFeatures) return FALSE;
  // The count is set before the loop, so ClearTask visits every slot even when the loop ends
  // early.
  m_nFeatureCount = static_cast<int>(count);
  int read = 0;
  for (LONG i = 0; i < count; ++i) {
    XmlRef<IXMLDOMNode> feature;
    if (features->get_item(i, &feature) != S_OK || !feature) break;
    auto* record = static_cast<DocFeatureRecord*>(LocalAlloc(LPTR, sizeof(DocFeatureRecord)));
    m_ppFeatures[i] = record;
    if (!record) continue;
    WCHAR chosen[256] = {};
    DWORD current = 0, optionCount = 0;
    WCHAR** keywords = nullptr;
    DWORD** bitmaps = nullptr;
    DWORD** resourceIds = nullptr;
    int ok = rules->ReadDocUISettings(feature.Get(), record->szFeature, &record->nLabelStringId, &record->nHelpId,
                                      chosen, &current, &optionCount, &keywords, &bitmaps, &resourceIds);
    record->nOptionCount = static_cast<int>(optionCount);
    // A current index outside the option range falls back to option 0, so later indexing by
    // nCurrent stays within the arrays.
    record->nCurrent = current < optionCount ? static_cast<int>(current) : 0;
    record->ppszOptionKeywords = keywords;
    // The bitmap cells become the record's (the same LocalAlloc'd 32-bit cells).
    record->ppnOptionBitmaps = reinterpret_cast<int**>(bitmaps);
    record->nKind = GetFeatureControlKind(context, record->szFeature);
    // At least one element is allocated, so an option count of 0 still yields a buffer. It
    // flattens the per-option resource id cells into plain values, 0 where a cell is missing.
    DWORD* ids = static_cast<DWORD*>(LocalAlloc(LPTR, sizeof(DWORD) * (optionCount ? optionCount : 1)));
    for (DWORD k = 0; ids && resourceIds && k < optionCount; ++k) ids[k] = resourceIds[k] ? *resourceIds[k] : 0;
    POPTITEM item = nullptr;
    // Names are built only when the settings were read; otherwise ppszOptionNames stays null and
    // ChosenName and SelectRecordOptionByName find nothing.
    if (ok && ids) {
      // A feature that the core driver also shows takes its option names from the driver item; the
      // others take them from the XML string ids.
      if (FindFeatureItem(record->szFeature, &item, context)) {
        BuildOptionNamesFromItem(context, record, ids);
      } else {
        BuildOptionNamesFromXml(context, record, ids);
      }
    }
    // The flattened ids and each resource id cell are freed here; the keywords and bitmap cells
    // stay with the record.
    LocalFree(ids);
    for (DWORD k = 0; resourceIds && k < optionCount; ++k) LocalFree(resourceIds[k]);
    LocalFree(resourceIds);
    if (ok) ++read;
  }
  return read > 0;
}

// Frees every record with its arrays and resets the task fields. Because the array pointer is
// nulled, a second call only resets the fields.
void CDocCentricPage::ClearTask() {
  for (int i = 0; m_ppFeatures && i < m_nFeatureCount; ++i) {
    DocFeatureRecord* r = m_ppFeatures[i];
    if (!r) continue;
    r->szFeature[0] = 0;
    // A negative option count frees no per-option entries.
    const DWORD n = r->nOptionCount > 0 ? static_cast<DWORD>(r->nOptionCount) : 0;
    CDriverHelper::FreeStringArray(r->ppszOptionKeywords, n);
    CDriverHelper::FreeStringArray(r->ppszOptionNames, n);
    for (DWORD k = 0; k < n; ++k) {
      // Either array may be null when building the names failed, hence the separate checks.
      if (r->ppnOptionBitmaps) LocalFree(r->ppnOptionBitmaps[k]);
      if (r->ppnOptionHidden) LocalFree(r->ppnOptionHidden[k]);
    }
    LocalFree(r->ppnOptionBitmaps);
    LocalFree(r->ppnOptionHidden);
    r->nOptionCount = 0;
    r->nCurrent = 0;
    r->nKind = 6;
    LocalFree(r);
  }
  LocalFree(m_ppFeatures);
  m_ppFeatures = nullptr;
  m_szTaskName[0] = 0;
  m_nTaskBitmapId = 0;
  m_nFeatureCount = 0;
}

// Maps a feature keyword to the core driver item that shows it. The well-known keywords go to
// their public DMPUB items, two keywords each share the source and the copies/collate items, and
// any other is looked up by name. Duplex never has an item, so its names come from the XML.
BOOL CDocCentricPage::FindFeatureItem(LPCWSTR feature, POPTITEM* item, TabPageContext* context) {
  *item = nullptr;
  if (lstrcmpW(feature, u"PaperSize") == 0) *item = PubItem(context, DMPUB_FORMNAME);
  else if (lstrcmpW(feature, u"MediaType") == 0) *item = PubItem(context, DMPUB_MEDIATYPE);
  else if (lstrcmpW(feature, u"Orientation") == 0) *item = PubItem(context, DMPUB_ORIENTATION);
  else if (lstrcmpW(feature, u"InputBin") == 0 || lstrcmpW(feature, u"InputSlot") == 0) {
    *item = PubItem(context, DMPUB_DEFSOURCE);
  } else if (lstrcmpW(feature, u"Copies") == 0 || lstrcmpW(feature, u"Collate") == 0) {
    *item = PubItem(context, DMPUB_COPIES_COLLATE);
  } else if (lstrcmpW(feature, u"Duplex") == 0) {
    return FALSE;
  } else {
    *item = Item(context, feature);
  }
  return *item != nullptr;
}

// ApplyFeatureRow acts on kinds 0, 1 and 5: kind 1 rows are read as check boxes and kind 5 rows
// from the scaling and copies edits. Kind 2 is not dispatched there. Names compare ignoring case,
// and any other feature is kind 0.
DWORD CDocCentricPage::GetFeatureControlKind(TabPageContext*, LPCWSTR feature) {
  if (_wcsicmp(feature, u"DigitalPhotography") == 0) return 2;
  if (_wcsicmp(feature, u"Scaling") == 0 || _wcsicmp(feature, u"Copies") == 0) return 5;
  if (_wcsicmp(feature, u"BorderlessAutoFit") == 0 || _wcsicmp(feature, u"Collate") == 0) return 1;
  return 0;
}

// Fills one display name and one hidden-flag cell per option; resourceIds must hold nOptionCount
// entries. On allocation failure it returns with whichever arrays were allocated, their entries
// null.
void CDocCentricPage::BuildOptionNamesFromItem(TabPageContext* context, DocFeatureRecord* record, DWORD* resourceIds) {
  const int n = record->nOptionCount;
  record->ppszOptionNames = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * static_cast<size_t>(n > 0 ? n : 1)));
  record->ppnOptionHidden = static_cast<int**>(LocalAlloc(LPTR, sizeof(int*) * static_cast<size_t>(n > 0 ? n : 1)));
  if (!record->ppszOptionNames || !record->ppnOptionHidden) return;
  for (int i = 0; i < n; ++i) {
    LPCWSTR keyword = record->ppszOptionKeywords ? record->ppszOptionKeywords[i] : nullptr;
    WCHAR* driverName = nullptr;
    WCHAR text[256] = {};
    bool offered = true;
    // The driver's name for the keyword wins. The buffer it returns is freed with LocalFree below,
    // also when it is null.
    if (keyword && Model(context)->OptionKeywordToName(Param(context), record->szFeature, keyword, &driverName) == HR_OK &&
        driverName) {
      lstrcpynW(text, driverName, 256);
    } else if (resourceIds[i] && LoadStringById(resourceIds[i], text) && text[0]) {
    } else {
      lstrcpynW(text, keyword ? keyword : u"", 256);
      // Falling back to the bare keyword hides the option only for kind 0 rows: the cell holds 1
      // when hidden and 0 when offered.
      offered = record->nKind != 0;
    }
    LocalFree(driverName);
    // An empty text leaves the name entry null, because StripMnemonics makes no copy of it.
    StripMnemonics(text, &record->ppszOptionNames[i]);
    record->ppnOptionHidden[i] = DcNewCell(offered ? 0 : 1);
  }
}

// Works as BuildOptionNamesFromItem does, but without the driver lookup: it uses the string id's
// text, or the keyword, which is hidden for kind 0 rows.
void CDocCentricPage::BuildOptionNamesFromXml(TabPageContext*, DocFeatureRecord* record, DWORD* resourceIds) {
  const int n = record->nOptionCount;
  record->ppszOptionNames = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * static_cast<size_t>(n > 0 ? n : 1)));
  record->ppnOptionHidden = static_cast<int**>(LocalAlloc(LPTR, sizeof(int*) * static_cast<size_t>(n > 0 ? n : 1)));
  if (!record->ppszOptionNames || !record->ppnOptionHidden) return;
  for (int i = 0; i < n; ++i) {
    LPCWSTR keyword = record->ppszOptionKeywords ? record->ppszOptionKeywords[i] : nullptr;
    WCHAR text[256] = {};
    bool offered = true;
    if (!(resourceIds[i] && LoadStringById(resourceIds[i], text) && text[0])) {
      lstrcpynW(text, keyword ? keyword : u"", 256);
      offered = record->nKind != 0;
    }
    StripMnemonics(text, &record->ppszOptionNames[i]);
    record->ppnOptionHidden[i] = DcNewCell(offered ? 0 : 1);
  }
}

// Case-insensitive search by feature keyword. The index is written only on a match, so callers
// that ignore the result start it at -1.
BOOL CDocCentricPage::FindFeatureRecord(LPCWSTR feature, int* index) {
  for (int i = 0; i < m_nFeatureCount; ++i) {
    if (DocFeatureRecord* r = Record(i); r && _wcsicmp(r->szFeature, feature) == 0) {
      *index = i;
      return TRUE;
    }
  }
  return FALSE;
}

// Selects the first option whose display name equals name, ignoring case; without a match the
// current index stays as it was.
BOOL CDocCentricPage::SelectRecordOptionByName(LPCWSTR feature, LPCWSTR name, TabPageContext*) {
  int index = -1;
  if (!name || !FindFeatureRecord(feature, &index)) return FALSE;
  DocFeatureRecord* r = Record(index);
  for (int i = 0; r->ppszOptionNames && i < r->nOptionCount; ++i) {
    if (r->ppszOptionNames[i] && _wcsicmp(r->ppszOptionNames[i], name) == 0) {
      r->nCurrent = i;
      return TRUE;
    }
  }
  return FALSE;
}

// Copies text without its mnemonic markers into a LocalAlloc'd buffer. For example, "&Draft" gives
// "Draft", "Best (&B)" gives "Best ", "A & B" keeps its "&" because a space follows, and a
// trailing "&" is dropped. Empty or null text gives FALSE and a null copy.
BOOL CDocCentricPage::StripMnemonics(LPCWSTR text, WCHAR** copy) {
  *copy = nullptr;
  if (!text || !text[0]) return FALSE;
  const size_t length = wcslen16(text);
  // The output is never longer than the input, so the input length plus a terminator is enough.
  auto* out = static_cast<WCHAR*>(LocalAlloc(LPTR, (length + 1) * sizeof(WCHAR)));
  if (!out) return FALSE;
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    // A parenthesised mnemonic "(&X)" goes as a whole.
    if (text[i] == u'(' && i + 3 < length && text[i + 1] == u'&' && text[i + 3] == u')') {
      // Together with the loop's own increment, this skips the four units "(&X)".
      i += 3;
      continue;
    }
    // At worst text[i + 1] is the terminator here, which is not a space, so a final "&" is
    // skipped.
    if (text[i] == u'&' && text[i + 1] != u' ') continue;  // also a trailing "&"
    out[n++] = text[i];
  }
  out[n] = 0;
  *copy = out;
  return TRUE;
}

// Matches the current settings against the first task of the list and records the result in both
// the sheet's private devmode and the working copy. A differing setup is marked custom under the
// localized custom name; a matching one takes the task's name, its option indexes, scaling 100 and
// copies 1. The records are cleared at the end, so nothing stays loaded.
void CDocCentricPage::InitTaskSelection(TabPageContext* context) {
  // With controls not live, the records are read through their stored indexes rather than the
  // dialog.
  m_bLiveControls = 0;
  auto* sheet = static_cast<POEMUIPSPARAM>(m_sheetParams);
  if (!sheet || !sheet->pOEMDM) return;
  m_devmode = sheet->pPublicDM;
  CHelperXmlRules* rules = context->rules;
  if (!rules || !rules->m_loaded || !rules->m_taskList) return;
  rules->m_taskList->reset();
  XmlRef<IXMLDOMNode> task;
  // Only the first task of the list is matched.
  if (rules->m_taskList->get_item(0, &task) != S_OK || !task) return;
  WCHAR name[256] = {};
  rules->GetPresetDisplayInfo(task.Get(), name);
  ClearTask();
  lstrcpynW(m_szTaskName, name, 256);
  if (LoadTasks(task.Get(), context, FALSE)) {
    const BOOL differs = DiffersFromTask(context);
    // The sheet's devmode, and the working copy the sheet commits at Apply (which would otherwise
    // put back the state from before the match).
    for (BYTE* pdm : {static_cast<BYTE*>(sheet->pOEMDM), Work(context)}) {
      if (differs) {
        Put<DWORD>(pdm, kOffShortcutCustom, 1);
        WCHAR custom[256];
        Text(this, 4265, u"Custom Print Settings", custom);
        lstrcpynW(reinterpret_cast<WCHAR*>(pdm + kOffShortcutName), custom, 256);
      } else {
        lstrcpynW(reinterpret_cast<WCHAR*>(pdm + kOffShortcutName), m_szTaskName, 256);
        // At most ten index slots exist, matching the feature limit of LoadTasks; each value is a
        // record's nCurrent, already within its option range.
        for (int i = 0; i < m_nFeatureCount && i < 10; ++i) {
          if (DocFeatureRecord* r = Record(i)) Put<DWORD>(pdm, kOffShortcutIndexes + 4 * i, static_cast<DWORD>(r->nCurrent));
        }
        Put<DWORD>(pdm, kOffShortcutScaling, 100);
        Put<DWORD>(pdm, kOffShortcutCopies, 1);
      }
    }
  }
  ClearTask();
}

// Returns null for a missing record, missing keywords or an out-of-range current index, and the
// callers treat null as no choice.
LPCWSTR CDocCentricPage::ChosenKeyword(const DocFeatureRecord* record) {
  if (!record || !record->ppszOptionKeywords || record->nCurrent < 0 || record->nCurrent >= record->nOptionCount) {
    return nullptr;
  }
  return record->ppszOptionKeywords[record->nCurrent];
}

// Only PaperSize, PrintQuality, MediaType and Orientation, compared with the current option text
// ignoring case, and Duplex, compared with the working devmode, can make the task differ. Other
// features and records without a chosen keyword are skipped, and an option that cannot be read
// counts as matching.
BOOL CDocCentricPage::DiffersFromTask(TabPageContext* context) {
  const BYTE* work = Work(context);
  for (int i = 0; i < m_nFeatureCount; ++i) {
    DocFeatureRecord* r = Record(i);
    LPCWSTR chosen = ChosenKeyword(r);
    if (!chosen) continue;
    if (lstrcmpW(r->szFeature, u"PaperSize") == 0 || lstrcmpW(r->szFeature, u"PrintQuality") == 0 ||
        lstrcmpW(r->szFeature, u"MediaType") == 0 || lstrcmpW(r->szFeature, u"Orientation") == 0) {
      WCHAR current[256];
      if (ReadOption(context, r->szFeature, current) && _wcsicmp(chosen, current) != 0) return TRUE;
    } else if (lstrcmpW(r->szFeature, u"Duplex") == 0) {
      // Duplex 1 is the one-sided value that ApplyDuplex writes for "None".
      const short duplex = Get<short>(work, kOffDuplex);
      const DWORD manual = Get<DWORD>(work, kOffManualDuplex);
      // Example: task "NONE" with duplex 1 and manual 0 matches; duplex 2, or manual 1, differs.
      if (_wcsicmp(chosen, u"NONE") == 0) {
        if (manual == 1 || duplex != 1) return TRUE;
      } else if (_wcsicmp(chosen, u"Automatically") == 0) {
        // Two-sided through the unit: printed on both sides, not by hand.
        if (duplex == 1 || manual != 0) return TRUE;
      } else if (duplex == 1) {
        return TRUE;
      }
    }
  }
  return FALSE;
}

// Writes the task name and each record's current index (0 for a null slot) into the working
// devmode, plus the numbers of the kind 5 scaling and copies rows. Live edits are read signed with
// GetDlgItemInt; otherwise the row's first keyword is parsed, so "150" stores 150 and a non-number
// stores 0.
void CDocCentricPage::SaveTaskState(TabPageContext* context) {
  BYTE* work = Work(context);
  lstrcpynW(reinterpret_cast<WCHAR*>(work + kOffShortcutName), m_szTaskName, 256);
  for (int i = 0; i < m_nFeatureCount && i < 10; ++i) {
    DocFeatureRecord* r = Record(i);
    Put<DWORD>(work, kOffShortcutIndexes + 4 * i, r ? static_cast<DWORD>(r->nCurrent) : 0);
    if (!r || r->nKind != 5) continue;
    const bool scaling = _wcsicmp(r->szFeature, u"Scaling") == 0;
    const bool copies = _wcsicmp(r->szFeature, u"Copies") == 0;
    if (!scaling && !copies) continue;
    int value = 0;
    if (m_bLiveControls) {
      BOOL ok = FALSE;
      value = static_cast<int>(GetDlgItemInt(m_dialog, scaling ? ShortcutIds::kScalingEdit : ShortcutIds::kCopiesEdit,
                                             &ok, TRUE));
    } else {
      value = r->ppszOptionKeywords && r->nOptionCount > 0 ? DcReadNumber(r->ppszOptionKeywords[0]) : 0;
    }
    Put<DWORD>(work, scaling ? kOffShortcutScaling : kOffShortcutCopies, static_cast<DWORD>(value));
  }
  // The borderless photo option follows the paper's borderless state on every save.
  Select(context, u"QXBorderLessPhoto", Model(context)->IsBorderlessPaper() ? 1 : 0);
}

// Applies the stored indexes only when the name in the working devmode is this task's name,
// ignoring case; otherwise the task's own choices stay.
void CDocCentricPage::RestoreTaskSelections(TabPageContext* context) {
  const BYTE* work = Work(context);
  if (_wcsicmp(m_szTaskName, reinterpret_cast<const WCHAR*>(work + kOffShortcutName)) != 0) return;
  for (int i = 0; i < m_nFeatureCount && i < 10; ++i) {
    DocFeatureRecord* r = Record(i);
    if (!r) continue;
    // A stored index indexes the record's arrays: one outside its options keeps the task's choice.
    const int stored = static_cast<int>(Get<DWORD>(work, kOffShortcutIndexes + 4 * i));
    // A stored value that reads as a negative int also keeps the task's choice.
    if (stored >= 0 && stored < r->nOptionCount) r->nCurrent = stored;
  }
}
