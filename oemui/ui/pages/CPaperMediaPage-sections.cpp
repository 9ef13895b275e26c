// CPaperMediaPage: the "Use Different Paper/Covers" page sections: conversions between list
// entries, option indexes, bin ids and media-type ids, the section list and the operations that
// show, store, reset and load the sections.
#include "CPaperMediaPage.h"
#include "PaperMediaUtil.h"

using namespace pq;

namespace {

// One row per page section. It holds the label string id, the English fallback, the working-copy
// offsets of the source and type values, and the offset of the cover flag.
struct SectionRow {
  DWORD labelId;
  LPCWSTR english;
  size_t source;
  size_t type;
  size_t flag;  // 0: no cover flag
};
// The row index is the section index that FindSectionIndex returns and that m_sections and the
// k-section constants use.
constexpr SectionRow kSections[7] = {
    {766, u"First Page", 3072, 3076, 0},           {780, u"Other Pages", 3104, 3108, 0},
    {4003, u"Last Page", 5624, 5628, 0},           {834, u"Back Cover", 3096, 3100, 3080},
    {4001, u"Front Cover", 5632, 5636, 5660},      {4002, u"Back Cover from Feeder", 5648, 5652, 5656},
    {4000, u"Front Cover from Feeder", 5640, 5644, 5664},
};
LPCWSTR FeederFeature(int section) {
  // Any section other than the back cover from feeder gets the front feeder's feature; callers
  // pass only the two feeder sections.
  return section == kBackCoverFromFeeder ? u"Back_Cover_from_Feeder_InputBin" : u"Front_Cover_from_Feeder_InputBin";
}

}  // namespace

// ---- Conversions ----

int CPaperMediaPage::BinIdToSourceIndex(DWORD binId, TabPageContext* context) {
  POPTITEM source = PubItem(context, DMPUB_DEFSOURCE);
  const SheetSettings* s = context->settings;
  // Without a source item or device bins, the result is 0.
  if (!source || !s || !s->binCount) return 0;
  if (binId == s->bins[0]) {
    // For the first bin, the result is its entry in the source combo, or 0 when the combo lacks
    // it.
    int at = FindComboItemByText(s->binNames, Control(id::kSource));
    return at < 0 ? 0 : at;
  }
  for (DWORD b = 0; b < s->binCount; ++b) {
    if (s->bins[b] != binId) continue;
    WCHAR name[25] = {};
    // Bin names are packed 24 WCHARs apart in binNames, so bin b's name starts at binNames + 24 *
    // b.
    lstrcpynW(name, s->binNames + 24 * b, 25);
    for (WORD i = 0; i < source->pOptType->Count; ++i) {
      LPWSTR data = source->pOptType->pOptParam[i].pData;
      // Options are matched case-insensitively by their text data; an option with null data ends
      // the search with -1.
      if (!data) return -1;
      if (featuremodel::IsText(data) && _wcsicmp(data, name) == 0) return i;
    }
  }
  return 0;
}

DWORD CPaperMediaPage::SourceIndexToBinId(int index, TabPageContext* context) {
  const SheetSettings* s = context->settings;
  if (!s || !s->binCount) return 0;
  POPTITEM source = PubItem(context, DMPUB_DEFSOURCE);
  // The index must lie below the device's bin count. Index 0 stands for the first bin's name, and
  // other indexes use the option's text.
  if (source && index != -1 && index >= 0 && static_cast<DWORD>(index) < s->binCount) {
    WCHAR name[25] = {};
    if (index == 0) {
      lstrcpynW(name, s->binNames, 23);
    } else if (LPCWSTR text = OptionText(source, index)) {
      lstrcpynW(name, text, 23);
    }
    for (DWORD b = 0; b < s->binCount; ++b) {
      WCHAR bin[25] = {};
      lstrcpynW(bin, s->binNames + 24 * b, 23);
      // Names are compared on their first 22 characters. An unmatched or empty name falls through
      // to the first bin's id.
      if (name[0] && lstrcmpW(bin, name) == 0) return s->bins[b];
    }
  }
  return s->bins[0];
}

int CPaperMediaPage::MediaIdToTypeIndex(DWORD mediaId, TabPageContext* context) {
  const SheetSettings* s = context->settings;
  POPTITEM media = PubItem(context, DMPUB_MEDIATYPE);
  if (!s || !media) return 0;
  for (DWORD i = 0; i < s->mediaTypeCount; ++i) {
    // The media-type list and the option list share positions. The first matching id whose option
    // has text wins, and an unknown id gives 0.
    if (s->mediaTypes[i] == mediaId && OptionText(media, static_cast<LONG>(i))) return static_cast<int>(i);
  }
  return 0;
}

DWORD CPaperMediaPage::TypeIndexToMediaId(int index, TabPageContext* context) {
  const SheetSettings* s = context->settings;
  if (!s || !s->mediaTypeCount) return 0;
  // An index outside the device's list (a stale section, an option the device does not report)
  // gives the first id, as a missing item does.
  if (!PubItem(context, DMPUB_MEDIATYPE) || index < 0 || static_cast<DWORD>(index) >= s->mediaTypeCount) {
    return s->mediaTypes[0];
  }
  return s->mediaTypes[index];
}

// ---- Labels ----

int CPaperMediaPage::GetSectionIndex(LPCWSTR label, CFeatureModel*) {
  int found = FindSectionIndex(label);
  // An unknown label counts as section 0, First Page.
  return found < 0 ? 0 : found;
}

int CPaperMediaPage::FindSectionIndex(LPCWSTR label) {
  if (!label) return -1;
  WCHAR text[256];
  lstrcpynW(text, label, 256);
  CFeatureModel::RemoveMarkerPrefix(text);
  int found = -1;
  // Each row's label is localized before the compare, and the marker prefix is stripped from both
  // sides. If several rows match, the last one wins.
  for (int s = 0; s < 7; ++s) {
    WCHAR name[256];
    Text(this, kSections[s].labelId, kSections[s].english, name);
    if (lstrcmpW(text, name) == 0) found = s;
  }
  return found;
}

int CPaperMediaPage::SelectedSectionLabel(WCHAR* label) {
  // Cleared first, so when no entry is selected the label stays empty and the result is -1.
  label[0] = 0;
  HWND list = Control(id::kSectionList);
  int entry = Selection(list, true);
  if (!ListText(list, entry, label, true)) return -1;
  CFeatureModel::RemoveMarkerPrefix(label);
  return entry;
}

BOOL CPaperMediaPage::SectionKeyword(CFeatureModel* model, LPCWSTR label, WCHAR* keyword) {
  keyword[0] = 0;
  WCHAR text[256];
  lstrcpynW(text, label, 256);
  CFeatureModel::RemoveMarkerPrefix(text);
  WCHAR* found = nullptr;
  // The QXCovers display name is converted to its option keyword, copied into at most 80
  // characters, and the allocated string is freed.
  if (model->OptionNameToKeyword(model->m_param, u"QXCovers", text, &found) != HR_OK || !found) return FALSE;
  lstrcpynW(keyword, found, 80);
  LocalFree(found);
  return TRUE;
}

int CPaperMediaPage::GetShownSectionType(TabPageContext*) {
  // With Different Paper unchecked, the Other Pages type is always shown.
  if (!Checked(Control(id::kDifferentPaper))) return m_sections[kOtherPages].type;
  WCHAR label[256];
  int section = SelectedSectionLabel(label) < 0 ? -1 : FindSectionIndex(label);
  // A label of no known section shows the Other Pages choice.
  return m_sections[section < 0 ? kOtherPages : section].type;
}

// ---- Filling the lists ----

void CPaperMediaPage::RefillSourceAndTypeLists(TabPageContext* context) {
  HWND source = Control(id::kSource);
  SendMessageW(source, CB_RESETCONTENT, 0, 0);
  // The first device bin leads the source list.
  if (context->settings && context->settings->binCount) {
    SendMessageW(source, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(context->settings->binNames));
  }
  if (POPTITEM item = PubItem(context, DMPUB_DEFSOURCE)) {
    for (WORD i = 0; i < item->pOptType->Count; ++i) {
      LPCWSTR text = OptionText(item, i);
      if (!text || (item->pOptType->pOptParam[i].Flags & (OPTPF_HIDE | OPTPF_OVERLAY_WARNING_ICON))) continue;
      // The first bin stands first already (its option may carry the same name as text).
      if (i == 0 && context->settings && context->settings->binCount &&
          lstrcmpW(text, context->settings->binNames) == 0) {
        continue;
      }
      SendMessageW(source, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
  }
  // With the pop-up type list, a missing MediaType printer value is first created as 0.
  if (m_mediaTypePopup) {
    DWORD type = 0, size = 0, value = 0;
    if (GetPrinterDataW(Printer(context), const_cast<LPWSTR>(u"MediaType"), &type, reinterpret_cast<BYTE*>(&value),
                        sizeof(value), &size) != ERROR_SUCCESS) {
      value = 0;
      SetPrinterDataW(Printer(context), const_cast<LPWSTR>(u"MediaType"), REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
    }
    FillMediaTypePopupList(Control(id::kType), context);
  } else {
    // Otherwise the loaded roll media is marked before the model fills the type combo.
    MarkLoadedRollMedia(context);
    Model(context)->BindFeatureToComboBox(DMPUB_MEDIATYPE, nullptr, Control(id::kType), nullptr, kDocMode, BIND_FILL,
                                          0, 0, nullptr);
  }
}

void CPaperMediaPage::RefillBackFeederLists(TabPageContext* context) {
  HWND source = Control(id::kSource);
  SendMessageW(source, CB_RESETCONTENT, 0, 0);
  // The back feeder's sources come from its own feature, not from the default-source item.
  Model(context)->BindFeatureToComboBox(0, u"Back_Cover_from_Feeder_InputBin", source, nullptr, kDocMode, BIND_FILL, 0,
                                        0, nullptr);
  if (m_mediaTypePopup) {
    FillMediaTypePopupList(Control(id::kType), context);
  } else {
    Model(context)->BindFeatureToComboBox(DMPUB_MEDIATYPE, nullptr, Control(id::kType), nullptr, kDocMode, BIND_FILL,
                                          0, 0, nullptr);
  }
  // Borderless paper in a feeder section selects option 1 of QXBorderLessPhoto.
  if (Model(context)->IsBorderlessPaper()) Select(context, u"QXBorderLessPhoto", 1);
}

void CPaperMediaPage::RefillFrontFeederLists(TabPageContext* context) {
  // The front feeder path leaves the source list empty here.
  SendMessageW(Control(id::kSource), CB_RESETCONTENT, 0, 0);
  if (m_mediaTypePopup) {
    FillMediaTypePopupList(Control(id::kType), context);
  } else {
    Model(context)->BindFeatureToComboBox(DMPUB_MEDIATYPE, nullptr, Control(id::kType), nullptr, kDocMode, BIND_FILL,
                                          0, 0, nullptr);
  }
  if (Model(context)->IsBorderlessPaper()) Select(context, u"QXBorderLessPhoto", 1);
}

void CPaperMediaPage::FillSectionSourceList(TabPageContext* context) {
  POPTITEM item = PubItem(context, DMPUB_DEFSOURCE);
  HWND list = Control(id::kSource);
  BYTE* work = Work(context);
  const SheetSettings* s = context->settings;
  auto addBins = [&]() {
    if (s && s->binCount) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s->binNames));
    if (!item) return;
    for (WORD i = 0; i < item->pOptType->Count; ++i) {
      LPCWSTR text = OptionText(item, i);
      if (!text || (item->pOptType->pOptParam[i].Flags & (OPTPF_HIDE | OPTPF_OVERLAY_WARNING_ICON))) continue;
      if (i == 0 && s && s->binCount && lstrcmpW(text, s->binNames) == 0) continue;
      SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
  };
  // The list is emptied only when a source item exists; otherwise old entries remain.
  if (item) SendMessageW(list, CB_RESETCONTENT, 0, 0);
  int section = kOtherPages;
  if (Checked(Control(id::kDifferentPaper))) {
    WCHAR label[256];
    SelectedSectionLabel(label);
    section = GetSectionIndex(label, nullptr);
    // Sections up to Front Cover use the default-source options. A stored source whose option now
    // carries the warning icon falls back to 0.
    if (section <= kFrontCover) {
      addBins();
      int stored = m_sections[section].source;
      if (item && stored >= 0 && stored < item->pOptType->Count &&
          (item->pOptType->pOptParam[stored].Flags & OPTPF_OVERLAY_WARNING_ICON)) {
        m_sections[section].source = 0;
      }
    } else {
      LPCWSTR feeder = FeederFeature(section);
      Model(context)->BindFeatureToComboBox(0, feeder, list, nullptr, kDocMode, BIND_FILL, 0, 0, nullptr);
      // The feeder's first entry is removed. A feeder source of 0 in the working copy is replaced
      // by option 2, both in the sections and in the model.
      SendMessageW(list, CB_DELETESTRING, 0, 0);
      if (Get<DWORD>(work, kSections[section].source) == 0) {
        m_sections[section].source = 2;
        Put<DWORD>(work, kSections[section].source, 2);
        Select(context, feeder, 2);
        Select(context, feeder, 2);
      }
      WCHAR option[256];
      WCHAR* name = nullptr;
      // The list shows the feeder option currently set in the model. Feeder sections return here,
      // before the stored-index selection below.
      if (ReadOption(context, feeder, option) &&
          Model(context)->OptionKeywordToName(Param(context), feeder, option, &name) == HR_OK && name) {
        LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
        if (at != CB_ERR) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
      }
      LocalFree(name);
      return;
    }
  } else {
    addBins();
  }
  // s_sourceFromRules is a one-shot flag: once cleared, the rules' input-bin index picks the
  // entry. Index 0 or an index with no matching entry selects entry 0.
  if (s_sourceFromRules) {
    s_sourceFromRules = 0;
    DWORD index = context->rules ? context->rules->m_inputBinIndex : 0;
    LPCWSTR text = item && index ? OptionText(item, static_cast<LONG>(index)) : nullptr;
    LRESULT at = text ? SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text))
                      : CB_ERR;
    SendMessageW(list, CB_SETCURSEL, at == CB_ERR ? 0 : static_cast<WPARAM>(at), 0);
    return;
  }
  int source = m_sections[section].source;
  // A source of -1 selects the first entry. Source 0 is shown by the first bin's name, and other
  // sources by their option text.
  if (source == -1) {
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    return;
  }
  LPCWSTR text = source == 0 && s && s->binCount ? s->binNames : OptionText(item, source);
  LRESULT at = text ? SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text))
                    : CB_ERR;
  if (at != CB_ERR) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

void CPaperMediaPage::SelectSourceAndType(TabPageContext* context, int source, int type, BOOL useSelectedSection) {
  int section = -1;
  if (useSelectedSection) {
    WCHAR label[256];
    if (SelectedSectionLabel(label) >= 0) section = GetSectionIndex(label, nullptr);
  }
  HWND list = Control(id::kSource);
  // With useSelectedSection false, section stays -1 and the ordinary source path is always taken.
  if (section >= kBackCoverFromFeeder) {
    WCHAR option[256];
    WCHAR* name = nullptr;
    LPCWSTR feeder = FeederFeature(section);
    if (ReadOption(context, feeder, option) &&
        Model(context)->OptionKeywordToName(Param(context), feeder, option, &name) == HR_OK && name) {
      LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
      if (at != CB_ERR) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    LocalFree(name);
  } else if (POPTITEM item = PubItem(context, DMPUB_DEFSOURCE); item && source != -1) {
    const SheetSettings* s = context->settings;
    LPCWSTR text = source == 0 && s && s->binCount ? s->binNames : OptionText(item, source);
    LRESULT at = text ? SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text))
                      : CB_ERR;
    if (at != CB_ERR) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  POPTITEM media = PubItem(context, DMPUB_MEDIATYPE);
  if (media && type != -1) {
    LPCWSTR text = OptionText(media, type);
    HWND types = Control(id::kType);
    int count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
    WCHAR entry[256];
    // Every type entry whose text equals the option's text is selected in turn, so the last match
    // stays selected. A type of -1 leaves the list alone.
    for (int i = 0; text && i < count; ++i) {
      if (ListText(types, i, entry) && lstrcmpW(entry, text) == 0) SendMessageW(types, CB_SETCURSEL, i, 0);
    }
  }
}

void CPaperMediaPage::StoreCurrentSection(TabPageContext* context) {
  BYTE* work = Work(context);
  // Both list selections are mapped to option indexes; a -1 keeps the section's stored value.
  int source = FindComboOptionIndex(context, nullptr, DMPUB_DEFSOURCE, Control(id::kSource), Selection(Control(id::kSource)));
  int type = FindComboOptionIndex(context, nullptr, DMPUB_MEDIATYPE, Control(id::kType), Selection(Control(id::kType)));
  if (Checked(Control(id::kDifferentPaper))) {
    WCHAR label[256];
    SelectedSectionLabel(label);
    int section = GetSectionIndex(label, nullptr);
    if (section <= kFrontCover) {
      if (source >= 0) m_sections[section].source = source;
      if (type >= 0) m_sections[section].type = type;
      m_sections[section].mediaId = TypeIndexToMediaId(m_sections[section].type, context);
      Put<DWORD>(work, kSections[section].type, m_sections[section].mediaId);
      // The working copy stores device ids: the media id for the type and the bin id from
      // SourceIndexToBinId for the source.
      Put<DWORD>(work, kSections[section].source, SourceIndexToBinId(m_sections[section].source, context));
    } else {
      int position = 0;
      // Feeder sections store the feeder option's position as their source, not a bin id. Their
      // media id is written back unchanged.
      if (Model(context)->GetFeatureOptionPosition(Param(context), FeederFeature(section), &position) == HR_OK) {
        m_sections[section].source = position;
      }
      Put<DWORD>(work, kSections[section].source, static_cast<DWORD>(m_sections[section].source));
      Put<DWORD>(work, kSections[section].type, m_sections[section].mediaId);
    }
    return;
  }
  // With Different Paper unchecked, First, Other and Last Page all receive the same choice.
  for (int s : {kFirstPage, kOtherPages, kLastPage}) {
    if (source >= 0) m_sections[s].source = source;
    if (type >= 0) m_sections[s].type = type;
    m_sections[s].mediaId = TypeIndexToMediaId(m_sections[s].type, context);
    Put<DWORD>(work, kSections[s].type, m_sections[s].mediaId);
    Put<DWORD>(work, kSections[s].source, SourceIndexToBinId(m_sections[s].source, context));
  }
}

// ---- Appliers ----

void CPaperMediaPage::ApplyOtherPagesSource(TabPageContext* context) {
  int source = m_sections[kOtherPages].source;
  // Only source indexes below the device's bin count reach the model.
  if (context->settings && source >= 0 && static_cast<DWORD>(source) < context->settings->binCount) {
    Model(context)->SelectOptionByDMPubID(Param(context), DMPUB_DEFSOURCE, -1, source);
  }
}

void CPaperMediaPage::ApplyOtherPagesType(TabPageContext* context) {
  Model(context)->SelectOptionByDMPubID(Param(context), DMPUB_MEDIATYPE, -1, m_sections[kOtherPages].type);
}

void CPaperMediaPage::ApplyOtherPagesSelection(TabPageContext* context) {
  // The media id is saved before the lists are refilled and mapped back to an index afterwards, so
  // the type survives a change in list order.
  DWORD mediaId = TypeIndexToMediaId(m_sections[kOtherPages].type, context);
  RefillSourceAndTypeLists(context);
  m_sections[kOtherPages].type = MediaIdToTypeIndex(mediaId, context);
  SelectSourceAndType(context, m_sections[kOtherPages].source, m_sections[kOtherPages].type, FALSE);
}

void CPaperMediaPage::ApplySectionSelection(TabPageContext* context, int section) {
  int keptSource = m_sections[kOtherPages].source;
  // ApplyOtherPagesSource reads the Other Pages entry. The section's source is placed there for
  // that call and restored afterwards.
  m_sections[kOtherPages].source = m_sections[section].source;
  Model(context)->SelectOptionByDMPubID(Param(context), DMPUB_MEDIATYPE, -1, m_sections[section].type);
  ApplyOtherPagesSource(context);
  if (section == kBackCoverFromFeeder) {
    RefillBackFeederLists(context);
  } else if (section == kFrontCoverFromFeeder) {
    RefillFrontFeederLists(context);
  } else {
    RefillSourceAndTypeLists(context);
  }
  SelectSourceAndType(context, m_sections[section].source, m_sections[section].type, TRUE);
  m_sections[kOtherPages].source = keptSource;
  // After showing the back cover, the Other Pages type and source are applied to the model again.
  if (section == kBackCover) {
    ApplyOtherPagesType(context);
    ApplyOtherPagesSource(context);
  }
}

void CPaperMediaPage::ResetSections(TabPageContext* context) {
  BYTE* work = Work(context);
  int defaultSource = BinIdToSourceIndex(Get<DWORD>(work, kOffPairSource), context);
  DWORD defaultMedia = Get<DWORD>(work, kOffPairMedia);
  int defaultType = MediaIdToTypeIndex(defaultMedia, context);
  // Only the back and front covers take the pair's default source; the feeder sources keep theirs.
  // All four covers take the default type.
  m_sections[kBackCover].source = m_sections[kFrontCover].source = defaultSource;
  for (int s : {kBackCover, kFrontCover, kBackCoverFromFeeder, kFrontCoverFromFeeder}) {
    m_sections[s].type = defaultType;
    m_sections[s].mediaId = TypeIndexToMediaId(defaultType, context);
  }
  Check(Control(id::kSectionCover), false);
  // Other and Last Page copy First Page's source and type.
  for (int s : {kOtherPages, kLastPage}) {
    m_sections[s].source = m_sections[kFirstPage].source;
    m_sections[s].type = m_sections[kFirstPage].type;
    m_sections[s].mediaId = TypeIndexToMediaId(m_sections[s].type, context);
  }
  m_sections[kFirstPage].mediaId = TypeIndexToMediaId(m_sections[kFirstPage].type, context);
}

// ---- Loading the sections from the working copy ----

void CPaperMediaPage::LoadSectionsFromModel(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  for (int s = kFirstPage; s <= kFrontCover; ++s) {
    // Non-feeder sources are stored as bin ids. Feeder sources are stored as raw option positions
    // and are read unchanged.
    m_sections[s].source = BinIdToSourceIndex(Get<DWORD>(work, kSections[s].source), context);
  }
  for (int s : {kBackCoverFromFeeder, kFrontCoverFromFeeder}) {
    m_sections[s].source = static_cast<int>(Get<DWORD>(work, kSections[s].source));
  }
  for (int s = kFirstPage; s <= kBackCover; ++s) {
    m_sections[s].type = MediaIdToTypeIndex(Get<DWORD>(work, kSections[s].type), context);
  }
  for (int s = kOtherPages; s <= kBackCover; ++s) m_sections[s].mediaId = TypeIndexToMediaId(m_sections[s].type, context);
  // When the Other Pages type does not map back to the stored media id, the model is set to that
  // type.
  if (m_sections[kOtherPages].mediaId != Get<DWORD>(work, kSections[kOtherPages].type)) ApplyOtherPagesType(context);

  int defaultSource = BinIdToSourceIndex(Get<DWORD>(work, kOffPairSource), context);
  int defaultType = MediaIdToTypeIndex(Get<DWORD>(work, kOffPairMedia), context);
  // A cleared cover flag makes the cover take the pair defaults. A set flag applies the cover to
  // the controls and reloads its type from the working copy.
  if (Get<DWORD>(work, kOffBackCover) == 0) {
    Check(Control(id::kSectionCover), false);
    m_sections[kBackCover].source = defaultSource;
    m_sections[kBackCover].type = defaultType;
  } else {
    Check(Control(id::kSectionCover), true);
    ApplySectionSelection(context, kBackCover);
    m_sections[kBackCover].type = MediaIdToTypeIndex(Get<DWORD>(work, 3100), context);
    RefillSourceAndTypeLists(context);
  }
  // Only the values 1 and 0 change the Extended Margins check box; any other value leaves it as it
  // is.
  int margin = model->m_selectionBaseline[36];
  if (margin == 1) Check(Control(id::kExtendedMargins), true);
  if (margin == 0) Check(Control(id::kExtendedMargins), false);
  if (Get<DWORD>(work, 5660) == 0) {
    m_sections[kFrontCover].source = defaultSource;
    m_sections[kFrontCover].type = defaultType;
  } else {
    ApplySectionSelection(context, kFrontCover);
    m_sections[kFrontCover].type = MediaIdToTypeIndex(Get<DWORD>(work, 5636), context);
    RefillSourceAndTypeLists(context);
  }
  m_sections[kFrontCover].mediaId = TypeIndexToMediaId(m_sections[kFrontCover].type, context);
  for (int s : {kBackCoverFromFeeder, kFrontCoverFromFeeder}) {
    if (Get<DWORD>(work, kSections[s].flag) == 0) {
      m_sections[s].type = defaultType;
    } else {
      ApplySectionSelection(context, s);
      m_sections[s].type = MediaIdToTypeIndex(Get<DWORD>(work, kSections[s].type), context);
    }
    m_sections[s].mediaId = TypeIndexToMediaId(m_sections[s].type, context);
  }
  // When different first page is off, the feeders go back to option 0 and First Page copies Other
  // Pages. When it is on, the front cover from feeder is shown if its flag is set, and the front
  // cover otherwise.
  if (Get<DWORD>(work, kOffDiffFirstPage) == 0) {
    Check(Control(id::kDifferentPaper), false);
    EnableWindow(Control(id::kSectionList), FALSE);
    SelectSourceAndType(context, m_sections[kOtherPages].source, m_sections[kOtherPages].type, FALSE);
    Select(context, u"Back_Cover_from_Feeder_InputBin", 0);
    Select(context, u"Front_Cover_from_Feeder_InputBin", 0);
    m_sections[kFirstPage].source = m_sections[kOtherPages].source;
    m_sections[kFirstPage].type = m_sections[kOtherPages].type;
  } else {
    Check(Control(id::kDifferentPaper), true);
    EnableWindow(Control(id::kSectionList), TRUE);
    int shown = Get<DWORD>(work, 5664) ? kFrontCoverFromFeeder : kFrontCover;
    SelectSourceAndType(context, m_sections[shown].source, m_sections[shown].type, FALSE);
  }
  m_sections[kFirstPage].mediaId = TypeIndexToMediaId(m_sections[kFirstPage].type, context);
}

// ---- The section list ----

void CPaperMediaPage::ClearSectionList() { SendMessageW(Control(id::kSectionList), LB_RESETCONTENT, 0, 0); }

void CPaperMediaPage::FillCoverList(CFeatureModel* model, int refresh) {
  BYTE* work = model->m_workingDevmode;
  // While different first page is off, all four cover flags and their preview states are cleared,
  // and the list is left unchanged.
  if (Get<DWORD>(work, kOffDiffFirstPage) == 0) {
    for (size_t off : {kOffBackCover, size_t(5656), size_t(5660), size_t(5664)}) Put<DWORD>(work, off, 0);
    m_previewState.bBackCover = m_previewState.bFrontCover = m_previewState.bBackCoverFromFeeder =
        m_previewState.bFrontCoverFromFeeder = 0;
    return;
  }
  HWND list = Control(id::kSectionList);
  // refresh 0 rewrites only the selected entry in place; any other value rebuilds the list from
  // the visible QXCovers options.
  if (refresh == 0) {
    WCHAR label[256];
    int entry = Selection(list, true);
    if (entry >= 0 && ListText(list, entry, label, true)) AddSectionEntry(model, FALSE, label, entry);
    return;
  }
  POPTITEM covers = nullptr;
  if (model->FindOptItemByKeyword(model->m_param, u"QXCovers", &covers) != HR_OK || !covers || !covers->pOptType) {
    return;
  }
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (WORD i = 0; i < covers->pOptType->Count; ++i) {
    LPCWSTR text = OptionText(covers, i);
    if (!text || (covers->pOptType->pOptParam[i].Flags & (OPTPF_HIDE | OPTPF_OVERLAY_WARNING_ICON))) continue;
    AddSectionEntry(model, TRUE, text, -1);
  }
}

void CPaperMediaPage::AddSectionEntry(CFeatureModel* model, BOOL append, LPCWSTR label, int selectedIndex) {
  BYTE* work = model->m_workingDevmode;
  int section = GetSectionIndex(label, model);
  // The preview's cover states are refreshed from the working copy on every call, before the list
  // changes.
  m_previewState.bBackCover = Get<DWORD>(work, kOffBackCover) ? 1 : 0;
  m_previewState.bFrontCover = Get<DWORD>(work, 5660) ? 1 : 0;
  m_previewState.bBackCoverFromFeeder = Get<DWORD>(work, 5656) ? 1 : 0;
  m_previewState.bFrontCoverFromFeeder = Get<DWORD>(work, 5664) ? 1 : 0;
  HWND list = Control(id::kSectionList);
  if (!append) {
    // The entry is deleted and inserted again at the same index, then reselected, so the
    // owner-drawn row is drawn anew.
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(selectedIndex), 0);
    SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(selectedIndex), reinterpret_cast<LPARAM>(label));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selectedIndex), 0);
    return;
  }
  // With booklet on, Last Page is never listed, and the back cover and back feeder cover are
  // listed only when their flags are set.
  if (Get<DWORD>(work, kOffBooklet) != 0) {
    if (section == kLastPage) return;
    if (section == kBackCover && !m_previewState.bBackCover) return;
    if (section == kBackCoverFromFeeder && !m_previewState.bBackCoverFromFeeder) return;
  }
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
}

void CPaperMediaPage::UpdateSectionChangeFlags(TabPageContext* context) {
  if (!Checked(Control(id::kDifferentPaper))) return;
  WCHAR label[256];
  SelectedSectionLabel(label);
  int shown = GetSectionIndex(label, nullptr);
  // Nothing is recomputed while a feeder section is shown.
  if (shown == kBackCoverFromFeeder || shown == kFrontCoverFromFeeder) return;
  BYTE* work = Work(context);
  int defaultSource = BinIdToSourceIndex(Get<DWORD>(work, kOffPairSource), context);
  int defaultType = MediaIdToTypeIndex(Get<DWORD>(work, kOffPairMedia), context);
  for (int s : {kFirstPage, kOtherPages, kLastPage}) {
    // A page section is marked as differing when its source or type differs from the pair
    // defaults.
    m_sectionDiffers[s] = m_sections[s].source != defaultSource || m_sections[s].type != defaultType;
  }
}

void CPaperMediaPage::LoadSectionControls(TabPageContext* context) {
  WCHAR label[256];
  if (SelectedSectionLabel(label) < 0) return;
  int section = GetSectionIndex(label, nullptr);
  // Other Pages is applied straight to the model. Every other section goes through
  // ApplySectionSelection, which restores Other Pages afterwards.
  if (section == kOtherPages) {
    Model(context)->SelectOptionByDMPubID(Param(context), DMPUB_DEFSOURCE, -1, m_sections[kOtherPages].source);
    ApplyOtherPagesType(context);
    RefillSourceAndTypeLists(context);
    SelectSourceAndType(context, m_sections[kOtherPages].source, m_sections[kOtherPages].type, TRUE);
  } else {
    ApplySectionSelection(context, section);
  }
  POPTITEM media = PubItem(context, DMPUB_MEDIATYPE);
  if (LPCWSTR text = OptionText(media, m_sections[section].type)) AddRecentMediaType(context, text);
  // The MediaType feature follows the section only when its type differs from Other Pages.
  if (m_sections[section].type != m_sections[kOtherPages].type) Select(context, u"MediaType", m_sections[section].type);
}

void CPaperMediaPage::SetSectionCoverCheck(TabPageContext* context, DWORD on) {
  if (!Checked(Control(id::kDifferentPaper))) return;
  WCHAR label[256];
  SelectedSectionLabel(label);
  int section = GetSectionIndex(label, nullptr);
  // Only rows with a nonzero flag offset store the check; page sections ignore it.
  if (kSections[section].flag) Put<DWORD>(Work(context), kSections[section].flag, on);
}

void CPaperMediaPage::SelectDefaultSection(TabPageContext* context, HWND) {
  HWND list = Control(id::kSectionList);
  if (!Checked(Control(id::kDifferentPaper)) || !list) return;
  SetFocus(list);
  int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  // For example, 5 entries select entry 1, 6 or more select entry 2, and any other count selects
  // entry 0.
  int entry = count == 5 ? 1 : count < 6 ? 0 : 2;
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  LoadSectionControls(context);
}

void CPaperMediaPage::SyncDifferentPaperCheck(TabPageContext* context) {
  if (Get<DWORD>(Work(context), kOffDiffFirstPage) == 0) {
    Check(Control(id::kDifferentPaper), false);
    Select(context, u"Back_Cover_from_Feeder_InputBin", 0);
    Select(context, u"Front_Cover_from_Feeder_InputBin", 0);
  } else {
    Check(Control(id::kDifferentPaper), true);
  }
  // The section list is always rebuilt in full.
  FillCoverList(Model(context), 1);
}

BOOL CPaperMediaPage::DrawSectionItem(LPCWSTR keyword, const DRAWITEMSTRUCT* draw, HWND list, CFeatureModel* model) {
  POPTITEM covers = nullptr;
  if (model->FindOptItemByKeyword(model->m_param, keyword, &covers) != HR_OK || !covers || !draw ||
      draw->itemID == static_cast<UINT>(-1)) {
    return FALSE;
  }
  HDC dc = draw->hDC;
  RECT rc = draw->rcItem;
  bool selected = draw->itemState & ODS_SELECTED;
  // The brush is created and deleted for each item.
  HBRUSH brush = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  SetBkMode(dc, TRANSPARENT);
  WCHAR text[256];
  if (ListText(list, static_cast<int>(draw->itemID), text, true)) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The text is indented past the 32-pixel icon. For example, a horizontal base unit of 8 gives
    // 2 * 2 + 27 = 31 pixels.
    int x = 2 * (LOWORD(GetDialogBaseUnits()) / 4) + 27;
    int y = rc.top + ((rc.bottom - rc.top) - tm.tmHeight) / 2;
    TextOutW(dc, rc.left + x, y, text, lstrlenW(text));
    BYTE* work = model->m_workingDevmode;
    // The labels are compared with their English names. The page sections use their differ flags,
    // and the covers use their working-copy flags.
    bool icon = (lstrcmpW(text, u"First Page") == 0 && m_sectionDiffers[kFirstPage]) ||
                (lstrcmpW(text, u"Other Pages") == 0 && m_sectionDiffers[kOtherPages]) ||
                (lstrcmpW(text, u"Last Page") == 0 && m_sectionDiffers[kLastPage]) ||
                (lstrcmpW(text, u"Back Cover") == 0 && Get<DWORD>(work, kOffBackCover)) ||
                (lstrcmpW(text, u"Front Cover") == 0 && Get<DWORD>(work, 5660)) ||
                (lstrcmpW(text, u"Back Cover from Feeder") == 0 && Get<DWORD>(work, 5656)) ||
                (lstrcmpW(text, u"Front Cover from Feeder") == 0 && Get<DWORD>(work, 5664));
    if (icon) {
      // The icon is loaded once on first need and kept in m_icon for later items.
      if (!m_icon) m_icon = LoadIconW(g_module, MAKEINTRESOURCEW(226));
      if (m_icon) DrawIconEx(dc, rc.left, rc.top, m_icon, 32, 32, 0, nullptr, DI_NORMAL);
    }
  }
  // The focus frame goes last: the background, text and icon would otherwise cover it.
  if (draw->itemState & ODS_FOCUS) DrawFocusRect(dc, &rc);
  return TRUE;
}
