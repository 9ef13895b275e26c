// CDocCentricPage: the write-back of a task row's choice into the core driver's items and the
// feature model's working devmode, one routine per feature, and the published tray table.
#include <cstring>
#include <vector>

#include "../PaperMediaUtil.h"
#include "CDocCentricPage.h"
#include "CEffectsPage.h"

using namespace pq;
using namespace ShortcutFields;
namespace sid = ShortcutIds;

namespace {

// Byte offsets into the working devmode, written next to the tracked source, the tracked media and
// the back-cover field.
constexpr size_t kDcOffSectionSource2 = 5624, kDcOffSectionMedia2 = 5628, kDcOffBackCoverFlag2 = 5656;

// A decimal text as a number, with the non-number rule of the edits (0 for none).
int DcTextNumber(LPCWSTR text) {
  // Null text gives 0.
  if (!text) return 0;
  double v = wcstod16(text, nullptr);
  // Only values strictly between -100000 and 100000 count, truncated toward zero. For example,
  // "150" gives 150, "12.7" gives 12 and "250000" gives 0; NaN fails both comparisons and gives 0.
  return v > -100000.0 && v < 100000.0 ? static_cast<int>(v) : 0;
}

}  // namespace

// Walks a packed table to the record at index and copies its id; each record is a null-terminated
// UTF-16 name followed by a 4-byte id. It returns FALSE when an argument is null, when index is
// not below count, or when the bytes end before the id. Example: a first name "A" takes 4 bytes,
// so its id sits at offset 4 and the next name starts at offset 8.
BOOL FindTrayIdInTable(const BYTE* data, DWORD size, DWORD count, DWORD index, DWORD* id) {
  if (!data || !id || index >= count) return FALSE;
  size_t at = 0;
  for (DWORD record = 0; record <= index; ++record) {
    // The name: UTF-16 units up to and with its terminator, all within the bytes read.
    for (;;) {
      if (at + 2 > size) return FALSE;
      WCHAR unit;
      // memcpy reads each unit and the id without assuming any alignment of the buffer.
      std::memcpy(&unit, data + at, 2);
      at += 2;
      if (unit == 0) break;
    }
    if (at + 4 > size) return FALSE;
    if (record == index) {
      std::memcpy(id, data + at, 4);
      return TRUE;
    }
    at += 4;
  }
  return FALSE;
}

// Fills name, 256 units long, with the row's choice: the live control's selected text, or
// otherwise the record's current display name. FALSE leaves name empty.
BOOL CDocCentricPage::ChosenName(DocFeatureRecord* record, int controlId, WCHAR* name) {
  name[0] = 0;
  if (m_bLiveControls) {
    HWND list = GetDlgItem(m_dialog, controlId);
    return list && SelectedText(list, name) && name[0];
  }
  if (!record || !record->ppszOptionNames || record->nCurrent < 0 || record->nCurrent >= record->nOptionCount ||
      !record->ppszOptionNames[record->nCurrent]) {
    return FALSE;
  }
  lstrcpynW(name, record->ppszOptionNames[record->nCurrent], 256);
  return TRUE;
}

// Writes back one row according to its control kind and feature; rows of other kinds or features
// do nothing here. The controls are refreshed only when live.
void CDocCentricPage::ApplyFeatureRow(TabPageContext* context, int row) {
  DocFeatureRecord* r = Record(row);
  if (!r) return;
  const int control = static_cast<int>(r->nControlId);
  auto is = [&](LPCWSTR feature) { return _wcsicmp(r->szFeature, feature) == 0; };
  if (r->nKind == 0) {
    if (is(u"InputBin")) ApplyInputBin(context, row, control);
    else if (is(u"MediaType")) ApplyMediaType(context, row, control);
    else if (is(u"PaperSize")) {
      // A custom setup keeps its paper; only a setup that matched the task applies the row's paper
      // size.
      if (!Get<DWORD>(Work(context), kOffShortcutCustom)) ApplyPaperSize(context, row, control);
    } else if (is(u"PrintQuality")) ApplyPrintQuality(context, row, control);
    else if (is(u"Orientation")) ApplyOrientation(context, row, control);
    else if (is(u"QXPrintInGrayScale")) ApplyGrayScale(context, row, control);
    else if (is(u"Duplex")) ApplyDuplex(context, row, control);
    else if (is(u"PagesPerSheet")) ApplyPagesPerSheet(context, row, control);
    else if (is(u"PosterPrinting")) ApplyPosterPrinting(context, row, control);
  } else if (r->nKind == 1) {
    if (is(u"BorderlessAutoFit")) ApplyBorderlessAutoFit(context, row, control);
    else if (is(u"Collate")) ApplyCopiesCollate(u"Collate", context, control);
  } else if (r->nKind == 5) {
    // Scaling reads its own record and edit, so the row and the control are not passed.
    if (is(u"Scaling")) ApplyScaling(context, FALSE);
    else if (is(u"Copies")) ApplyCopiesCollate(u"Copies", context, sid::kCopiesEdit);
  }
  // The row's picture control, when it has one, is redrawn after any change.
  if (m_bLiveControls && m_dialog) {
    if (r->nPictureId) InvalidateRect(GetDlgItem(m_dialog, static_cast<int>(r->nPictureId)), nullptr, TRUE);
    // The paper picture depends on the orientation, so it is redrawn too.
    if (is(u"Orientation")) RedrawPaperSizePicture(context);
  }
}

// Returns the index of the driver item's option whose text equals name, compared case-sensitively.
// Failing that it returns the first option that has text and is neither hidden nor disabled, and
// otherwise -1. A non-zero pubId chooses the item; otherwise the feature keyword does.
int CDocCentricPage::FindItemOptionIndex(TabPageContext* context, LPCWSTR feature, BYTE pubId, LPCWSTR name) {
  POPTITEM item = pubId ? PubItem(context, pubId) : (feature ? Item(context, feature) : nullptr);
  if (!item) return -1;
  const bool source = pubId == DMPUB_DEFSOURCE || (feature && lstrcmpW(feature, u"InputBin") == 0);
  auto textOf = [&](LONG i) -> LPCWSTR {
    // For the paper source item, option 0 reads as the sheet's bin names text when bins are known,
    // so a name taken from that text matches option 0.
    if (source && i == 0 && context->settings && context->settings->binNames && context->settings->binCount) {
      return context->settings->binNames;
    }
    return OptionText(item, i);
  };
  const LONG count = item->pOptType->Count;
  for (LONG i = 0; name && i < count; ++i) {
    if (LPCWSTR text = textOf(i); text && lstrcmpW(text, name) == 0) return static_cast<int>(i);
  }
  for (LONG i = 0; i < count; ++i) {
    const OPTPARAM& option = item->pOptType->pOptParam[i];
    if (textOf(i) && !(option.Flags & (OPTPF_HIDE | OPTPF_DISABLED))) return static_cast<int>(i);
  }
  return -1;
}

// Returns the tray id for the source option at index, read from the printer's tray table. Any
// failure, a negative index or an index not below the stored count gives the first known bin id,
// or 0 when there are no bins.
DWORD CDocCentricPage::GetTrayId(TabPageContext* context, int index) {
  const SheetSettings* settings = context->settings;
  DWORD fallback = settings && settings->bins && settings->binCount ? settings->bins[0] : 0;
  HANDLE printer = Printer(context);
  if (!printer || index < 0) return fallback;
  DWORD count = 0, type = 0, needed = 0;
  // The count must be a value of exactly 4 bytes.
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"QXTrayCount"), &type, reinterpret_cast<LPBYTE>(&count),
                      sizeof(count), &needed) != ERROR_SUCCESS ||
      needed != sizeof(count) || count <= static_cast<DWORD>(index)) {
    return fallback;
  }
  // The table is read as it is stored; only the bytes read are walked, whatever the count claims.
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"QXTRAYINFOREGDATA"), &type, nullptr, 0, &needed) !=
          ERROR_MORE_DATA ||
      needed == 0 || needed > (1u << 20)) {
    return fallback;
  }
  std::vector<BYTE> table(needed, 0);
  DWORD read = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"QXTRAYINFOREGDATA"), &type, table.data(), needed, &read) !=
      ERROR_SUCCESS) {
    return fallback;
  }
  DWORD id = 0;
  // Example: with count 3, index 1 takes the id of the second record, provided the bytes read
  // reach it.
  return FindTrayIdInTable(table.data(), read, count, static_cast<DWORD>(index), &id) ? id : fallback;
}

// Sets the tracked source to the tray of the chosen bin. The first-page and second-section sources
// follow only when the first page does not use a different source. The public source item takes
// the same option index, and the record is synced to the chosen name.
BOOL CDocCentricPage::ApplyInputBin(TabPageContext* context, int row, int controlId) {
  WCHAR name[256];
  ChosenName(Record(row), controlId, name);
  BYTE* work = Work(context);
  int index = FindItemOptionIndex(context, nullptr, DMPUB_DEFSOURCE, name);
  DWORD tray = GetTrayId(context, index);
  Put<DWORD>(work, kOffTrackedSource, tray);
  if (Get<DWORD>(work, kOffDiffFirstPage) == 0) {
    Put<DWORD>(work, kOffFirstPageSource, tray);
    Put<DWORD>(work, kDcOffSectionSource2, tray);
  }
  Model(context)->SelectOptionByDMPubID(Param(context), DMPUB_DEFSOURCE, -1, index);
  SelectRecordOptionByName(u"InputBin", name, context);
  return TRUE;
}

// Works as ApplyInputBin does, but for media: the media type index is converted to a media id
// through the paper and media tab, and becomes 0 without that tab.
BOOL CDocCentricPage::ApplyMediaType(TabPageContext* context, int row, int controlId) {
  WCHAR name[256];
  ChosenName(Record(row), controlId, name);
  BYTE* work = Work(context);
  int index = FindItemOptionIndex(context, nullptr, DMPUB_MEDIATYPE, name);
  CUIPlugin* plugin = context->plugin;
  DWORD media = plugin && plugin->PaperMediaTab() ? plugin->PaperMediaTab()->TypeIndexToMediaId(index, plugin->PaperMediaContext())
                                                  : 0;
  Put<DWORD>(work, kOffTrackedMedia, media);
  if (Get<DWORD>(work, kOffDiffFirstPage) == 0) {
    Put<DWORD>(work, kOffFirstPageMedia, media);
    Put<DWORD>(work, kDcOffSectionMedia2, media);
  }
  Model(context)->SelectOptionByDMPubID(Param(context), DMPUB_MEDIATYPE, -1, index);
  SelectRecordOptionByName(u"MediaType", name, context);
  return TRUE;
}

// Selects the chosen form by name in the core driver's form item. On success the record, the paper
// size rules and, unless fitting to another paper, the fit paper follow. The input bin row is
// re-applied either way, and the result is FALSE without a form item or when the selection fails.
BOOL CDocCentricPage::ApplyPaperSize(TabPageContext* context, int row, int controlId) {
  POPTITEM form = PubItem(context, DMPUB_FORMNAME);
  if (!form) return FALSE;
  WCHAR name[256];
  ChosenName(Record(row), controlId, name);
  BOOL result = FALSE;
  if (Model(context)->SelectOptionByName(Param(context), form, name, kDocMode) == HR_OK) {
    SelectRecordOptionByName(u"PaperSize", name, context);
    CUIPlugin* plugin = context->plugin;
    if (plugin && plugin->PaperMediaTab()) plugin->PaperMediaTab()->ApplyPaperSizeRules(plugin->PaperMediaContext());
    BYTE* work = Work(context);
    if (Get<DWORD>(work, kOffFitToOther) == 0 && m_devmode) {
      // The fit paper takes the public devmode's paper size after the rules have run.
      Put<DWORD>(work, kOffFitPaper, static_cast<DWORD>(m_devmode->dmPaperSize));
    }
    result = TRUE;
  }
  // The tray follows the new paper.
  int bin = -1;
  if (FindFeatureRecord(u"InputBin", &bin)) {
    DocFeatureRecord* r = Record(bin);
    if (m_bLiveControls && r->nControlId) FillInputBinRow(context, r, static_cast<int>(r->nControlId));
    // Re-applying the bin row runs ApplyInputBin, which does not call back here. When live, the
    // bin list is refilled first so that its choice reflects the new paper.
    ApplyFeatureRow(context, bin);
  }
  return result;
}

// Selects the chosen quality in PrintQualityGroup, runs the rules' macros for the option it ended
// on, and stores that option's index. The record follows the name even when the selection failed.
BOOL CDocCentricPage::ApplyPrintQuality(TabPageContext* context, int row, int controlId) {
  WCHAR name[256];
  ChosenName(Record(row), controlId, name);
  BOOL result = FALSE;
  POPTITEM group = Item(context, u"PrintQualityGroup");
  if (group && Model(context)->SelectOptionByName(Param(context), group, name, kDocMode) == HR_OK) {
    if (RulesLoaded(context)) {
      WCHAR option[256];
      if (ReadOption(context, u"PrintQualityGroup", option)) {
        context->rules->RunFeatureMacros(u"PrintQualityGroup", option, Param(context));
      }
      // "Maximum dpi" also runs the rules' warning macro.
      if (_wcsicmp(name, u"Maximum dpi") == 0) context->rules->RunMacro(u"macro_pop_up_4800_1200_warning", Param(context));
    }
    Put<DWORD>(Work(context), kOffQualitySel,
               static_cast<DWORD>(FindItemOptionIndex(context, u"PrintQualityGroup", 0, name)));
    result = TRUE;
  }
  SelectRecordOptionByName(u"PrintQuality", name, context);
  int photo = -1;
  // When live, the photography control is disabled for PQGroup_3 and PQGroup_4 and enabled for any
  // other option, including when no option could be read.
  if (m_bLiveControls && FindFeatureRecord(u"DigitalPhotography", &photo) && Record(photo)->nControlId) {
    WCHAR option[256] = {};
    ReadOption(context, u"PrintQualityGroup", option);
    EnableWindow(GetDlgItem(m_dialog, static_cast<int>(Record(photo)->nControlId)),
                 _wcsicmp(option, u"PQGroup_3") != 0 && _wcsicmp(option, u"PQGroup_4") != 0);
  }
  return result;
}

// The record is synced from the name first, so the keyword read next is the live choice. Portrait
// writes orientation 1, and any other keyword or none writes 2; the driver items take option 0 or
// 1 to match.
BOOL CDocCentricPage::ApplyOrientation(TabPageContext* context, int row, int controlId) {
  WCHAR name[256];
  ChosenName(Record(row), controlId, name);
  SelectRecordOptionByName(u"Orientation", name, context);
  LPCWSTR keyword = ChosenKeyword(Record(row));
  const bool portrait = keyword && _wcsicmp(keyword, u"Portrait") == 0;
  Put<short>(Work(context), kOffOrientation, portrait ? 1 : 2);
  POPTITEM oem = nullptr;
  // The OEM item found by public ID 103 takes the same 0 or 1 selection and is marked changed.
  if (Model(context)->FindOemOptItemByDMPubID(Param(context), 103, &oem) == HR_OK && oem) {
    oem->Sel = portrait ? 0 : 1;
    oem->Flags |= OPTIF_CHANGED;
  }
  Model(context)->SelectOptionByDMPubID(Param(context), DMPUB_ORIENTATION, -1, portrait ? 0 : 1);
  // A booklet row applied before this one set flip pages up for the orientation it found.
  CFeatureModel::AlignBookletFlipUp(Work(context));
  return TRUE;
}

// Sepia turns gray and the gray twin option off. Otherwise sepia is off, and gray is on for any
// keyword except "FALSE", including no keyword. The color item, ColorMode and QXColorasGray then
// follow the gray flag.
BOOL CDocCentricPage::ApplyGrayScale(TabPageContext* context, int row, int controlId) {
  WCHAR name[256];
  ChosenName(Record(row), controlId, name);
  SelectRecordOptionByName(u"QXPrintInGrayScale", name, context);
  LPCWSTR keyword = ChosenKeyword(Record(row));
  BYTE* work = Work(context);
  if (keyword && _wcsicmp(keyword, u"QXPrintInSepia") == 0) {
    Put<DWORD>(work, kOffSepia, 1);
    Put<DWORD>(work, kOffPrintColorAsGray, 0);
    Select(context, u"QXPrintInSepia", 1);
    Select(context, Twin(context, u"QXPrintInGrayScale"), 0);
  } else {
    Put<DWORD>(work, kOffSepia, 0);
    Put<DWORD>(work, kOffPrintColorAsGray, keyword && _wcsicmp(keyword, u"FALSE") == 0 ? 0 : 1);
    if (keyword) SelectKeyword(context, Twin(context, u"QXPrintInGrayScale"), keyword);
    Select(context, u"QXPrintInSepia", 0);
  }
  const bool gray = Get<DWORD>(work, kOffPrintColorAsGray) != 0;
  // Gray selects color option 0; color selects option 1.
  Model(context)->SelectOptionByDMPubID(Param(context), DMPUB_COLOR, -1, gray ? 0 : 1);
  Select(context, u"ColorMode", gray ? 0 : 1);
  Select(context, u"QXColorasGray", gray ? 1 : 0);
  return TRUE;
}

// Applies a duplex keyword. "None" gives one-sided (1), "Automatically" and "Manually" give the
// direction for the current layout, and the binding keywords give a booklet (1 left, 2 right) with
// two pages per sheet and duplex 3. An unknown keyword changes no duplex field but still stores
// the booklet and the page order.
BOOL CDocCentricPage::ApplyDuplex(TabPageContext* context, int row, int controlId) {
  WCHAR name[256];
  ChosenName(Record(row), controlId, name);
  SelectRecordOptionByName(u"Duplex", name, context);
  LPCWSTR keyword = ChosenKeyword(Record(row));
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  // The direction depends on pages per sheet, orientation, flip-up and booklet, so it is computed
  // when called, after those fields are set.
  auto direction = [&]() {
    return static_cast<short>(GetDuplexDirection(Get<int>(work, kOffPagesPerSheet), Get<short>(work, kOffOrientation),
                                                 Get<int>(work, kOffFlipUp), static_cast<int>(m_booklet)));
  };
  // Ends a booklet by setting one page per sheet; the fit and scale choices are reset unless the
  // paper lies outside the custom range.
  auto bookletOff = [&]() {
    if (!m_booklet) return;
    m_booklet = 0;
    Put<DWORD>(work, kOffPagesPerSheet, 1);
    if (!model->IsPaperOutsideCustomRange(context->settings)) {
      Put<DWORD>(work, kOffFitToOther, 0);
      Put<DWORD>(work, kOffScaleChoice, 0);
    }
  };
  if (keyword && _wcsicmp(keyword, u"None") == 0) {
    Put<short>(work, kOffDuplex, 1);
    bookletOff();
    model->SetDuplexItem(1);
    Select(context, u"QXMinimizeMargins", 0);
    // The auto duplex unit is turned off only for a row the user changed.
    if (m_bUserChangedRow) SelectKeyword(context, u"QXUseAutoDuplexUnit", u"FALSE");
    model->ApplyManualDuplexRules();
  } else if (keyword && _wcsicmp(keyword, u"Automatically") == 0) {
    Put<short>(work, kOffDuplex, direction());
    model->SetDuplexItem(Get<short>(work, kOffDuplex));
    SelectKeyword(context, u"QXUseAutoDuplexUnit", u"TRUE");
    Select(context, u"QXAutoDuplexScaling", 1);
    model->m_duplexScaling = 0;
    Select(context, u"QXMinimizeMargins", 0);
    model->ApplyManualDuplexRules();
    model->ApplyManualDuplexRangeRule();
  } else if (keyword && _wcsicmp(keyword, u"Manually") == 0) {
    bookletOff();
    Put<short>(work, kOffDuplex, direction());
    // Manual duplex keeps the driver's duplex item one-sided while the devmode holds the
    // direction.
    model->SetDuplexItem(1);
    SelectKeyword(context, u"QXUseAutoDuplexUnit", u"FALSE");
    Select(context, u"QXAutoDuplexScaling", 1);
    model->m_duplexScaling = 0;
    model->ApplyManualDuplexRules();
  } else if (keyword && (_wcsicmp(keyword, u"LeftEdgeBinding") == 0 || _wcsicmp(keyword, u"RightEdgeBinding") == 0)) {
    m_booklet = _wcsicmp(keyword, u"LeftEdgeBinding") == 0 ? 1 : 2;
    Put<DWORD>(work, kOffPagesPerSheet, 2);
    if (Get<DWORD>(work, kOffFitToOther)) Put<DWORD>(work, kOffScaleChoice, 1);
    Put<DWORD>(work, kOffScalePercent, 100);
    Put<DWORD>(work, kOffBackCover, 0);
    Put<DWORD>(work, kDcOffBackCoverFlag2, 0);
    // The flip-up is computed after pages per sheet is set to 2, and duplex 3 marks the booklet.
    Put<DWORD>(work, kOffFlipUp, CFeatureModel::BookletFlipsPagesUp(work) ? 1 : 0);
    Put<short>(work, kOffDuplex, 3);
    model->ApplyPagesPerSheetRule(context->settings);
  }
  // A pending duplex scaling is reset when manual duplex is on.
  if (model->m_duplexScaling && Get<DWORD>(work, kOffManualDuplex) == 1) {
    Select(context, u"QXAutoDuplexScaling", 1);
    model->m_duplexScaling = 0;
  }
  Put<DWORD>(work, kOffBooklet, m_booklet);
  // For PCL3 output the page order follows duplex: 1 for duplex 2 or 3, otherwise 0.
  if (Get<DWORD>(Pdm(context), kOffPdl) == PDL_PCL3) {
    const short duplex = Get<short>(work, kOffDuplex);
    model->SelectPageOrder(duplex == 2 || duplex == 3 ? 1 : 0);
  }
  return TRUE;
}

// Sets pages per sheet from the row's position, which is the record's index or, when live, the
// list's selection (the record is synced then too). Positions 1 to 5 map through ShiftCodeUp, and
// any other position maps to code 1.
BOOL CDocCentricPage::ApplyPagesPerSheet(TabPageContext* context, int row, int controlId) {
  DocFeatureRecord* r = Record(row);
  int position = r ? r->nCurrent : 0;
  if (m_bLiveControls) {
    WCHAR name[256];
    position = Selection(GetDlgItem(m_dialog, controlId));
    if (ChosenName(r, controlId, name)) SelectRecordOptionByName(u"PagesPerSheet", name, context);
  }
  const int code = position >= 1 && position <= 5 ? ShiftCodeUp(position) : 1;
  BYTE* work = Work(context);
  CFeatureModel* model = Model(context);
  // Only code 2 keeps a booklet, and any code other than 1 ends fitting and resets scaling to 100.
  if (code != 2) m_booklet = 0;
  if (code != 1) {
    Put<DWORD>(work, kOffFitToOther, 0);
    Put<DWORD>(work, kOffScaleChoice, 0);
    Put<DWORD>(work, kOffScalePercent, 100);
  }
  Put<DWORD>(work, kOffPagesPerSheet, static_cast<DWORD>(code));
  Put<DWORD>(work, kOffBooklet, m_booklet);
  // Two-sided printing takes a new direction for the new code. The manual duplex rules apply when
  // manual duplex is available; otherwise the driver's duplex item is set.
  if (Get<short>(work, kOffDuplex) != 1) {
    Put<short>(work, kOffDuplex,
               static_cast<short>(GetDuplexDirection(code, Get<short>(work, kOffOrientation), Get<int>(work, kOffFlipUp),
                                                     static_cast<int>(m_booklet))));
    if (model->IsManualDuplexAvailable()) model->ApplyManualDuplexRules();
    else model->SetDuplexItem(Get<short>(work, kOffDuplex));
  }
  model->ApplyPagesPerSheetRule(context->settings);
  return TRUE;
}

// A position of 0 or below turns posters off. Any other position sets up poster printing:
// finishing flags reset, no borders, no fitting or scaling, one-sided output, one page per sheet,
// margin options off, and the row's keyword as the poster option.
BOOL CDocCentricPage::ApplyPosterPrinting(TabPageContext* context, int row, int controlId) {
  DocFeatureRecord* r = Record(row);
  int position = r ? r->nCurrent : 0;
  if (m_bLiveControls) {
    WCHAR name[256];
    position = Selection(GetDlgItem(m_dialog, controlId));
    if (ChosenName(r, controlId, name)) SelectRecordOptionByName(u"PosterPrinting", name, context);
  }
  BYTE* work = Work(context);
  CFeatureModel* model = Model(context);
  if (position <= 0) {
    Select(context, u"QXPosterPrinting", 0);
  } else {
    // All 25 finishing flag slots are set to 1.
    for (int i = 0; i < 25; ++i) Put<DWORD>(work, kOffFinishingFlags + 4 * i, 1);
    Put<DWORD>(work, kOffPageBorders, 0);
    Put<DWORD>(work, kOffFitToOther, 0);
    Put<DWORD>(work, kOffScaleChoice, 0);
    Put<DWORD>(work, kOffScalePercent, 100);
    // Poster printing forces one-sided output and ends any booklet.
    if (Get<short>(work, kOffDuplex) != 1) {
      Put<short>(work, kOffDuplex, 1);
      m_booklet = 0;
      model->ApplyManualDuplexRules();
      model->SetDuplexItem(1);
    }
    WCHAR none[256];
    Text(this, 874, u" [none]", none);
    model->SetPosterPrinting(TRUE, none, context->plugin);
    Put<DWORD>(work, kOffPagesPerSheet, 1);
    Put<DWORD>(work, kOffBooklet, m_booklet);
    for (LPCWSTR f : {u"QXEmulateBrevistoMargins", u"QXSymmetricMargins", u"QXMinimizeMargins"}) Select(context, f, 0);
    Select(context, u"QXPosterPrinting", 1);
    // The option the row shows; its keyword names the poster option.
    LPCWSTR keyword = ChosenKeyword(r);
    if (keyword) SelectKeyword(context, u"QXPosterPrintingOption", keyword);
    model->ApplyPagesPerSheetRule(context->settings);
  }
  int code = 0;
  // The quick set's poster size follows whatever poster option the model reports, also after
  // posters were turned off.
  if (model->IsPosterPrintingSelected(&code) && context->plugin) {
    context->plugin->QuickSets().m_posterSize = CFeatureModel::GetPosterTiles(code);
  }
  return TRUE;
}

// When live, the check box state picks the record's "Enabled" or "Disabled" option, the last match
// if one repeats. The chosen keyword then sets the borderless fit flag, which is 1 only for
// "Enabled".
BOOL CDocCentricPage::ApplyBorderlessAutoFit(TabPageContext* context, int row, int controlId) {
  DocFeatureRecord* r = Record(row);
  if (m_bLiveControls && r) {
    const bool on = SendMessageW(GetDlgItem(m_dialog, controlId), BM_GETCHECK, 0, 0) == BST_CHECKED;
    for (int i = 0; r->ppszOptionKeywords && i < r->nOptionCount; ++i) {
      if (r->ppszOptionKeywords[i] && _wcsicmp(r->ppszOptionKeywords[i], on ? u"Enabled" : u"Disabled") == 0) {
        r->nCurrent = i;
      }
    }
  }
  LPCWSTR keyword = ChosenKeyword(r);
  m_borderlessAutoFit = keyword && _wcsicmp(keyword, u"Enabled") == 0 ? 1 : 0;
  Select(context, u"QXBorderLessAutoFit", static_cast<int>(m_borderlessAutoFit));
  return TRUE;
}

// Writes a scale percent. When live it comes from the edit, clamped to 25..400 (keepText leaves
// the edit text as typed); otherwise the first keyword's number is used as is, or 100 when there
// is no such record or keyword.
BOOL CDocCentricPage::ApplyScaling(TabPageContext* context, BOOL keepText) {
  int index = -1;
  // The index stays -1 when there is no Scaling record.
  FindFeatureRecord(u"Scaling", &index);
  DocFeatureRecord* r = Record(index);
  int value = 100;
  if (m_bLiveControls) {
    WCHAR text[257] = {};
    GetWindowTextW(m_hwndScalingEdit, text, 257);
    // Non-digit text is replaced by "100", with the caret placed after it.
    if (text[0] && !IsAllDigits(text)) {
      SetWindowTextW(m_hwndScalingEdit, u"100");
      SendMessageW(m_hwndScalingEdit, EM_SETSEL, 3, 3);
    }
    BOOL ok = FALSE;
    value = static_cast<int>(GetDlgItemInt(m_dialog, sid::kScalingEdit, &ok, TRUE));
    // Example: 10 becomes 25 and 500 becomes 400.
    const int clamped = value < 25 ? 25 : value > 400 ? 400 : value;
    if (!keepText && clamped != value) SetDlgItemInt(m_dialog, sid::kScalingEdit, static_cast<UINT>(clamped), TRUE);
    value = clamped;
  } else if (r && r->ppszOptionKeywords && r->nOptionCount > 0) {
    value = DcTextNumber(r->ppszOptionKeywords[0]);
  }
  BYTE* work = Work(context);
  Put<DWORD>(work, kOffScalePercent, static_cast<DWORD>(value));
  // A scale always ends fitting to another paper. Only a scale other than 100 is a resize: then the
  // Effects tab's whole resize reset also ends booklets, several pages per sheet and posters and
  // keeps the borderless fit rule; at 100 the layout rows the task applied before this one stand.
  if (Get<DWORD>(work, kOffFitToOther)) {
    Put<DWORD>(work, kOffFitToOther, 0);
    Put<DWORD>(work, kOffScalePercent, 100);
  }
  if (CUIPlugin* plugin = context->plugin; value != 100 && plugin && plugin->EffectsContext()->tab) {
    TabPageContext* effects = plugin->EffectsContext();
    static_cast<CEffectsPage*>(effects->tab)->ResetScaling(effects);
    // The rows applied after this one carry the booklet the reset left.
    m_booklet = Get<DWORD>(work, kOffBooklet);
  }
  // Without fitting, the fit paper tracks the public devmode's paper size.
  if (Get<DWORD>(work, kOffFitToOther) == 0 && m_devmode) {
    Put<DWORD>(work, kOffFitPaper, static_cast<DWORD>(m_devmode->dmPaperSize));
  }
  return TRUE;
}

// Writes copies or collate into the core driver's copies/collate item and passes the item to the
// driver UI. Copies come from the live edit (1..9999, otherwise 1, written back) or from the first
// keyword's number, and become the item's selection. Collate sets or clears the item's check-box
// flag. Without the item nothing is written and the result is TRUE.
BOOL CDocCentricPage::ApplyCopiesCollate(LPCWSTR feature, TabPageContext* context, int controlId) {
  POPTITEM item = PubItem(context, DMPUB_COPIES_COLLATE);
  if (!item) return TRUE;
  LONG selection = item->Sel;
  int index = -1;
  FindFeatureRecord(feature, &index);
  DocFeatureRecord* r = Record(index);
  if (lstrcmpW(feature, u"Copies") == 0) {
    int value = 1;
    if (m_bLiveControls) {
      WCHAR text[257] = {};
      GetWindowTextW(m_hwndCopiesEdit, text, 257);
      if (text[0] && !IsAllDigits(text)) {
        SetWindowTextW(m_hwndCopiesEdit, u"1");
        SendMessageW(m_hwndCopiesEdit, EM_SETSEL, 3, 3);
      }
      BOOL ok = FALSE;
      value = static_cast<int>(GetDlgItemInt(m_dialog, sid::kCopiesEdit, &ok, TRUE));
      if (value < 1 || value > 9999) {
        value = 1;
        SetDlgItemInt(m_dialog, sid::kCopiesEdit, 1, TRUE);
      }
    } else if (r && r->ppszOptionKeywords && r->nOptionCount > 0) {
      value = DcTextNumber(r->ppszOptionKeywords[0]);
    }
    // Both the selection passed on and the item's Sel take the copies count.
    selection = value;
    item->Sel = value;
  } else {
    bool on = false;
    if (m_bLiveControls) {
      on = SendMessageW(GetDlgItem(m_dialog, controlId), BM_GETCHECK, 0, 0) == BST_CHECKED;
      // When live, the record's current option follows the check box, as in
      // ApplyBorderlessAutoFit.
      for (int i = 0; r && r->ppszOptionKeywords && i < r->nOptionCount; ++i) {
        if (r->ppszOptionKeywords[i] && _wcsicmp(r->ppszOptionKeywords[i], on ? u"Enabled" : u"Disabled") == 0) {
          r->nCurrent = i;
        }
      }
    } else {
      LPCWSTR keyword = ChosenKeyword(r);
      on = keyword && _wcsicmp(keyword, u"Enabled") == 0;
    }
    if (on) item->Flags |= OPTIF_ECB_CHECKED;
    else item->Flags &= ~static_cast<DWORD>(OPTIF_ECB_CHECKED);
  }
  item->Flags |= OPTIF_CHANGED;
  // For collate, the selection passed is the item's selection from before this call, unchanged.
  if (context->driverUI) context->driverUI->DrvUpdateUISetting(Param(context), item, static_cast<DWORD>(selection), OEMCUIP_DOCPROP);
  return TRUE;
}
