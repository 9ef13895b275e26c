// CEffectsPage: the resizing options: Actual Size, Print Document On with the destination paper
// list and Scale to Fit, % of Normal Size with its edit and scroll bar, the PostScript twins, the
// refresh of the tab from the model and the read-back into it.
#include <cmath>

#include "EffectsUtil.h"

using namespace fx;

namespace {

// This QXPSAutoScaling option is never listed by name. It marks that the spooler's custom forms
// should be appended to the list.
constexpr LPCWSTR kCustomPaper = u"QXCustomPaperSize";

// Fit scales need the settings block together with its paper-id array and its paper-size array.
bool HasPaperSizes(TabPageContext* c) { return c->settings && c->settings->papers && c->settings->paperSizes; }

}  // namespace

// ---- Paper names and ids ----

WORD CEffectsPage::PaperIdFromIndex(int count, int index, const WORD* ids) {
  // pPaperNames holds fixed 64-WCHAR slots parallel to `ids`, and the combo entry's text is
  // matched against them. Without a name table the first id is returned. Without readable text, or
  // with no match, 0 is returned.
  if (!ids || count <= 0) return 0;
  if (!pPaperNames) return ids[0];
  WCHAR text[256];
  if (!ListText(hwndDestPaper, index, text)) return 0;
  for (int i = 0; i < count && i < nPaperNameCount; ++i) {
    if (lstrcmpW(pPaperNames + static_cast<size_t>(i) * 64, text) == 0) return ids[i];
  }
  return 0;
}

int CEffectsPage::IndexFromPaperId(int count, const WORD* ids, WORD id) {
  // Only the first slot whose id matches is tried. The result is -1 when that name is not in the
  // combo, for example after FillDestPaperList filtered it out.
  if (!ids || !pPaperNames) return -1;
  for (int i = 0; i < count && i < nPaperNameCount; ++i) {
    if (ids[i] != id) continue;
    LRESULT at = SendMessageW(hwndDestPaper, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>(pPaperNames + static_cast<size_t>(i) * 64));
    return at == CB_ERR ? -1 : static_cast<int>(at);
  }
  return -1;
}

WORD CEffectsPage::DestPaperId(TabPageContext* context) {
  const SheetSettings* s = context->settings;
  if (!s) return 0;
  // With no selection, ListText fails and the id is 0.
  return PaperIdFromIndex(static_cast<int>(s->paperCount), Selection(hwndDestPaper), s->papers);
}

// Gives 0 when no devmode is held. 0 then fails the paper lookups, and the scale falls back to
// 100% or 1.0.
WORD CEffectsPage::DocumentPaperId() const { return m_devmode ? static_cast<WORD>(m_devmode->dmPaperSize) : 0; }

BOOL CEffectsPage::SelectDestPaper(TabPageContext* context, WORD paperId) {
  const SheetSettings* s = context->settings;
  int at = s ? IndexFromPaperId(static_cast<int>(s->paperCount), s->papers, paperId) : -1;
  // When the paper is missing from the list, the current selection is left alone so callers can
  // fall back.
  if (at < 0) return FALSE;
  SendMessageW(hwndDestPaper, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  return TRUE;
}

void CEffectsPage::SetPercent(int value) { SetNumber(hwndPercentEdit, value); }
int CEffectsPage::PercentValue() { return Number(hwndPercentEdit); }

void CEffectsPage::SetScroll(int position) {
  if (!hwndPercentScroll) return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = nMinScale;
  // With a page of 10, the thumb's last position is nMax - nPage + 1, which equals nMaxScale. For
  // example, nMaxScale 400 gives a range ending at 409 with the thumb stopping at 400.
  info.nMax = nMaxScale + 9;
  info.nPage = 10;
  info.nPos = position;
  SetScrollInfo(hwndPercentScroll, SB_CTL, &info, TRUE);
}

// ---- Scale ----

int CEffectsPage::ComputeFitScale(TabPageContext* context) {
  // In % of Normal mode the stored percent is used. In every other mode the percent is the
  // destination-to-document fit, and it falls back to 100 when sizes are missing.
  if (nResizeMode == 2) return static_cast<int>(W32(context, kOffScalePercent));
  if (!HasPaperSizes(context)) return 100;
  LONG dw = 0, dh = 0, sw = 0, sh = 0;
  if (!LookupPaperDimensions(DestPaperId(context), &dw, &dh, context->settings) ||
      !LookupPaperDimensions(DocumentPaperId(), &sw, &sh, context->settings)) {
    return 100;
  }
  // The aspects are compared by cross-multiplying in 64 bits. For example, destination 2100×2970
  // against document 2970×4200 gives 8,820,000 against 8,820,900, so the width ratio is used:
  // 2100/2970 ≈ 0.707, truncated to 70.
  float ratio = static_cast<long long>(dw) * sh > static_cast<long long>(dh) * sw
                    ? static_cast<float>(dh) / static_cast<float>(sh)
                    : static_cast<float>(dw) / static_cast<float>(sw);
  return static_cast<int>(ratio * 100.0f);
}

void CEffectsPage::UpdateScaleFactor(TabPageContext* context) {
  BYTE* work = Work(context);
  DWORD percent = W32(context, kOffScalePercent);
  // An explicit percent wins. For example, 150 gives a factor of 1.5.
  if (percent != 100) {
    Put<float>(work, kOffScaleFactor, static_cast<float>(percent) / 100.0f);
    return;
  }
  // Fitting with Scale to Fit off prints at the document's own size.
  if (W32(context, kOffFitToOther) == 1 && W32(context, kOffScaleChoice) == 0) {
    Put<float>(work, kOffScaleFactor, 1.0f);
    return;
  }
  // Without paper tables, the stored factor is left unchanged.
  if (!HasPaperSizes(context)) return;
  LONG dw = 0, dh = 0, sw = 0, sh = 0;
  if (!LookupPaperDimensions(DocumentPaperId(), &sw, &sh, context->settings)) {
    Put<float>(work, kOffScaleFactor, 1.0f);
    return;
  }
  if (!LookupPaperDimensions(DestPaperId(context), &dw, &dh, context->settings)) {
    // No fit scale without the destination's size: the document prints at its own.
    Put<float>(work, kOffScaleFactor, 1.0f);
    return;
  }
  // The factor is the same ratio as in ComputeFitScale, kept as an untruncated float. It is also
  // computed when fit-to-other is off and the percent is 100.
  float ratio = static_cast<long long>(dw) * sh > static_cast<long long>(dh) * sw
                    ? static_cast<float>(dh) / static_cast<float>(sh)
                    : static_cast<float>(dw) / static_cast<float>(sw);
  Put<float>(work, kOffScaleFactor, ratio);
}

// ---- Destination list ----

void CEffectsPage::FillDestPaperList(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  POEMCUIPPARAM param = Param(context);
  if (!param || !param->pPublicDM || !hwndDestPaper) return;
  // The PostScript list comes from QXPSAutoScaling, starting at option 1. Text-less, hidden and
  // warning-marked options are skipped. Custom forms go last, after the named sizes.
  if (POPTITEM scaling = Item(context, u"QXPSAutoScaling")) {
    SendMessageW(hwndDestPaper, CB_RESETCONTENT, 0, 0);
    bool customFollows = false;
    for (LONG o = 1; o < scaling->pOptType->Count; ++o) {
      const OPTPARAM& option = scaling->pOptType->pOptParam[o];
      if (!featuremodel::IsText(option.pData) || (option.Flags & (OPTPF_HIDE | OPTPF_OVERLAY_WARNING_ICON))) continue;
      if (_wcsicmp(option.pData, kCustomPaper) == 0) {
        customFollows = true;
        continue;
      }
      SendMessageW(hwndDestPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(option.pData));
    }
    WCHAR** forms = nullptr;
    DWORD count = 0;
    if (customFollows && CollectCustomForms(context, &forms, &count)) {
      for (DWORD i = 0; i < count; ++i) SendMessageW(hwndDestPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(forms[i]));
    }
    // This runs even when collecting failed, in which case the array is null and the count is 0.
    FreeStringArray(forms, count);
    return;
  }
  POPTITEM form = PubItem(context, DMPUB_FORMNAME);
  if (!form) return;
  DWORD maxWidth = 0, maxLength = 0;
  // The custom range limits, divided by 100, are compared with the settings' paper sizes when
  // scale-from-large paper is installed.
  model->ParseActualCustomRange(&maxWidth, &maxLength);
  bool scaleFromLarge = model->IsScaleFromLargePaperInstalled() != 0;
  WCHAR** keywords = nullptr;
  DWORD keywordCount = 0;
  // The keywords are indexed like the form options. They filter out banner and borderless forms by
  // prefix, where 9 and 13 are the lengths of "QX_BANNER" and "QX_BORDERLESS".
  model->GetFeatureOptionKeywords(param, Twin(context, u"PaperSize"), &keywords, &keywordCount, kDocMode);
  SendMessageW(hwndDestPaper, CB_RESETCONTENT, 0, 0);
  const SheetSettings* s = context->settings;
  auto usable = [&](LONG o) {
    const OPTPARAM& option = form->pOptType->pOptParam[o];
    return featuremodel::IsText(option.pData) && !(option.Flags & (OPTPF_HIDE | OPTPF_OVERLAY_WARNING_ICON));
  };
  // With a name table, the list keeps the table's order. A name is offered only if a usable,
  // non-banner, non-borderless form option has the same text.
  if (pPaperNames) {
    for (int i = 0; i < nPaperNameCount; ++i) {
      LPCWSTR name = pPaperNames + static_cast<size_t>(i) * 64;
      bool offered = false;
      for (LONG o = 0; o < form->pOptType->Count && !offered; ++o) {
        if (!usable(o) || lstrcmpW(form->pOptType->pOptParam[o].pData, name) != 0) continue;
        LPCWSTR keyword = keywords && static_cast<DWORD>(o) < keywordCount ? keywords[o] : nullptr;
        if (keyword && (_wcsnicmp(keyword, u"QX_BANNER", 9) == 0 || _wcsnicmp(keyword, u"QX_BORDERLESS", 13) == 0)) {
          continue;
        }
        if (IsBorderlessForm(name)) {
          continue;
        }
        offered = true;
      }
      // Scale-from-large paper further keeps only sizes within the custom range. A negative width
      // or height is excluded.
      if (offered && scaleFromLarge && s && static_cast<DWORD>(i) < s->paperCount && s->paperSizes) {
        LONG w = s->paperSizes[2 * i], h = s->paperSizes[2 * i + 1];
        offered = w >= 0 && h >= 0 && static_cast<DWORD>(w) <= maxWidth / 100 && static_cast<DWORD>(h) <= maxLength / 100;
      }
      if (offered) SendMessageW(hwndDestPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
  } else {
    for (LONG o = 0; o < form->pOptType->Count; ++o) {
      if (usable(o)) SendMessageW(hwndDestPaper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(form->pOptType->pOptParam[o].pData));
    }
  }
  FreeStringArray(keywords, keywordCount);
}

BOOL CEffectsPage::CollectCustomForms(TabPageContext* context, WCHAR*** list, DWORD* count) {
  *list = nullptr;
  *count = 0;
  CHelperXmlRules* rules = context->rules;
  CPaperMediaPage* paper = context->plugin ? context->plugin->PaperMediaTab() : nullptr;
  if (!rules || !paper) return FALSE;
  CustomSizeLimits range{};
  // The CustomSize macros write their limits through m_customSizeOwner, so it is pointed at the
  // local range only for that run and then restored. The local range goes away when this function
  // returns.
  CustomSizeLimits* kept = rules->m_customSizeOwner;
  rules->m_customSizeOwner = &range;
  // When the rules are not loaded, the limits stay zero, so only forms of size 0×0 would pass.
  if (rules->m_loaded == 1) rules->RunFeatureMacros(u"CustomSize", nullptr, Param(context));
  rules->m_customSizeOwner = kept;
  DWORD formCount = 0;
  FORM_INFO_1W* forms = CFeatureModel::EnumSpoolerForms(Printer(context), 1, &formCount);
  if (!forms) return FALSE;
  // One slot more than the form count, and zeroed, so the array always ends in a null pointer. The
  // caller frees it with FreeStringArray.
  auto* out = static_cast<WCHAR**>(LocalAlloc(LPTR, (formCount + 1) * sizeof(WCHAR*)));
  DWORD n = 0;
  for (DWORD i = 0; out && i < formCount; ++i) {
    const FORM_INFO_1W& f = forms[i];
    // Only forms whose flags are exactly FORM_USER and that have a name are considered.
    if (f.Flags != FORM_USER || !f.pName) continue;
    // The helper XML's limits and the form's size are both in thousandths of a millimetre.
    auto inRange = [](LONG size, LONG low, LONG high) { return size >= low && size <= high; };
    if (!inRange(f.Size.cx, range.minWidth, range.maxWidth) || !inRange(f.Size.cy, range.minLength, range.maxLength)) {
      continue;
    }
    size_t length = static_cast<size_t>(lstrlenW(f.pName)) + 1;
    auto* name = static_cast<WCHAR*>(LocalAlloc(LPTR, length * sizeof(WCHAR)));
    // A failed name allocation ends the scan but keeps the names already collected. The result is
    // TRUE whenever the array itself was allocated, even if it holds no names.
    if (!name) break;
    lstrcpynW(name, f.pName, static_cast<int>(length));
    out[n++] = name;
  }
  LocalFree(forms);
  *list = out;
  *count = n;
  return out != nullptr;
}

void CEffectsPage::SelectDestPaperForLargeSource(TabPageContext* context) {
  // The fallbacks run in order: the stored fit paper, the document's paper, "LETTER", then the
  // first entry. nDestPaperIndex records the result.
  if (!SelectDestPaper(context, static_cast<WORD>(W32(context, kOffFitPaper))) &&
      !SelectDestPaper(context, DocumentPaperId())) {
    LRESULT at = SendMessageW(hwndDestPaper, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"LETTER"));
    SendMessageW(hwndDestPaper, CB_SETCURSEL, at == CB_ERR ? 0 : static_cast<WPARAM>(at), 0);
  }
  nDestPaperIndex = Selection(hwndDestPaper);
}

// ---- PostScript twins, borderless photo, reset ----

void CEffectsPage::SyncPostScriptScaling(TabPageContext* context) {
  // The PostScript option is 1 for Print Document On, 2 for % of Normal at any percent other than
  // 100, and 0 otherwise. % of Normal at 100 maps to 0.
  int option = nResizeMode == 1 ? 1 : nResizeMode == 2 && W32(context, kOffScalePercent) != 100 ? 2 : 0;
  // When fitting is not allowed but fit-to-other is set, the stored scale choice is forced to 1.
  if (!bFitAllowed && W32(context, kOffFitToOther)) P32(context, kOffScaleChoice, 1);
  if (!SelectOk(context, u"QXPSDocumentOptions", option)) return;
  if (option != 1) {
    Select(context, u"QXPSAutoScaling", 0);
    return;
  }
  // Only a bind result of 3 goes on to the custom-paper path. Any other result leaves the bind's
  // stored option in place.
  if (Model(context)->BindFeatureToComboBox(0, u"QXPSAutoScaling", hwndDestPaper, nullptr, kDocMode, BIND_STORE, 0, 0,
                                            nullptr) != 3) {
    return;
  }
  if (Model(context)->SelectOptionByKeyword(Param(context), u"QXPSAutoScaling", kCustomPaper, kDocMode) != HR_OK) return;
  WCHAR name[256];
  if (!SelectedText(hwndDestPaper, name)) return;
  DWORD needed = 0;
  // The first GetFormW call only asks for the buffer size. The second call fills the buffer, and
  // the form's size is copied into the custom width and height fields.
  GetFormW(Printer(context), name, 1, nullptr, 0, &needed);
  if (!needed) return;
  auto* info = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (info && GetFormW(Printer(context), name, 1, info, needed, &needed)) {
    auto* form = reinterpret_cast<FORM_INFO_1W*>(info);
    P32(context, kOffCustomFormWidth, static_cast<DWORD>(form->Size.cx));
    P32(context, kOffCustomFormHeight, static_cast<DWORD>(form->Size.cy));
  }
  LocalFree(info);
}

void CEffectsPage::ForceActualSize(TabPageContext* context) {
  nResizeMode = 0;
  Check(hwndActualSize, true);
  Check(hwndPrintDocOn, false);
  P32(context, kOffFitToOther, 0);
  P32(context, kOffScalePercent, 100);
  SetPercent(100);
  Enable(hwndDestPaper, false);
  Enable(hwndScaleToFit, false);
  // The stored scale choice becomes 1 even though Scale to Fit is left disabled here.
  P32(context, kOffScaleChoice, 1);
}

void CEffectsPage::ApplyBorderlessPhoto(TabPageContext* context) {
  // Does nothing unless borderless photo is "TRUE". When it is, actual size is forced and
  // centering and all margin features are switched off.
  if (!OptionIs(context, u"QXBorderLessPhoto", u"TRUE")) return;
  ForceActualSize(context);
  Check(hwndScaling, false);
  Check(hwndCenterOnPage, false);
  for (LPCWSTR f : {u"QXCenterOnPage", u"QXEmulateBrevistoMargins", u"QXSymmetricMargins", u"QXMinimizeMargins"}) {
    if (HasFeature(context, f)) Select(context, f, 0);
  }
}

void CEffectsPage::EndPoster(TabPageContext* context) {
  P32(context, kOffPagesPerSheet, 1);
  P32(context, kOffPageOrder, 0);
  // Poster printing is turned off only when it is on and the model accepts option 0. Only then are
  // the poster row and tile selection cleared.
  if (Model(context)->IsPosterPrintingOn() && SelectOk(context, u"QXPosterPrinting", 0)) {
    ClearPosterRow(context);
    DisableSelectTiles(context);
  }
}

void CEffectsPage::ResetScaling(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  // Fitting is dropped. Booklet and multi-page layouts are undone, and special or oversize paper
  // is refit.
  if (W32(context, kOffFitToOther)) {
    P32(context, kOffFitToOther, 0);
    P32(context, kOffScalePercent, 100);
    SetPercent(100);
  }
  P32(context, kOffBooklet, 0);
  if (W32(context, kOffPagesPerSheet) != 1 || PosterRowSelected(context) == 1) EndPoster(context);
  if (model->IsBannerPaper() || model->IsPaperOutsideCustomRange(context->settings) || model->IsBorderlessPaper()) {
    model->ApplyBorderlessAutoFit(context->plugin, context->rules);
  }
}

// ---- Clicks and edits ----

void CEffectsPage::OnActualSize(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  nResizeMode = 0;
  P32(context, kOffFitToOther, 0);
  P32(context, kOffDuplexBlocked, 0);
  if (model->IsPaperOutsideCustomRange(context->settings)) model->ApplyBorderlessAutoFit(context->plugin, context->rules);
  // The destination is moved to the document's paper, or to the first entry, before the duplex
  // probe and before kOffFitPaper is stored, so both use that paper.
  if (!SelectDestPaper(context, DocumentPaperId())) SendMessageW(hwndDestPaper, CB_SETCURSEL, 0, 0);
  if (W32(context, kOffBooklet)) P32(context, kOffBooklet, 0);
  ProbeDestPaperDuplex(context);
  P32(context, kOffFitPaper, DestPaperId(context));
  SyncPostScriptScaling(context);
  for (HWND w : {hwndDestPaper, hwndScaleToFit, hwndPercentEdit, hwndPercentScroll}) Enable(w, false);
  P32(context, kOffScalePercent, 100);
  SetPercent(100);
}

void CEffectsPage::ProbeDestPaperDuplex(TabPageContext* context) {
  POPTITEM form = PubItem(context, DMPUB_FORMNAME);
  if (!form || !context->plugin) return;
  // The form item is pointed at the destination paper only long enough for the core driver to
  // update the duplex warnings. The original selection is reported back at the end. With no
  // matching text, option 0 is probed.
  LONG kept = form->Sel;
  WCHAR text[256];
  LONG pick = 0;
  if (SelectedText(hwndDestPaper, text)) {
    for (LONG o = 0; o < form->pOptType->Count; ++o) {
      LPCWSTR t = OptionText(form, o);
      if (t && lstrcmpW(t, text) == 0) {
        pick = o;
        break;
      }
    }
  }
  POEMCUIPPARAM param = Param(context);
  auto report = [&](LONG sel) {
    form->Sel = sel;
    form->Flags |= OPTIF_CHANGED;
    if (param && param->poemuiobj && param->poemuiobj->pOemUIProcs &&
        param->poemuiobj->pOemUIProcs->DrvUpdateUISetting) {
      param->poemuiobj->pOemUIProcs->DrvUpdateUISetting(param->poemuiobj, form, 0, OEMCUIP_DOCPROP);
    }
  };
  report(pick);
  POPTITEM duplex = PubItem(context, DMPUB_DUPLEX);
  // Skipped when duplex is already off. Options 1 and 2 are probed, and any warning on them blocks
  // duplex and switches to manual duplex.
  if (Get<short>(Work(context), kOffDuplex) != 1 && duplex) {
    bool blocked = false;
    for (LONG o = 1; o <= 2 && o < duplex->pOptType->Count; ++o) {
      if (duplex->pOptType->pOptParam[o].Flags & OPTPF_OVERLAY_WARNING_ICON) blocked = true;
    }
    P32(context, kOffDuplexBlocked, blocked ? 1 : 0);
    if (blocked) P32(context, kOffManualDuplex, 1);
  }
  report(kept);
}

void CEffectsPage::OnPrintDocOn(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  nResizeMode = 1;
  // Poster printing is ended unless no poster row is selected and either one page per sheet or
  // booklet is in use.
  if (!(PosterRowSelected(context) == 0 && (W32(context, kOffPagesPerSheet) == 1 || W32(context, kOffBooklet)))) {
    EndPoster(context);
  }
  // Stored before any special-paper reselection, so it records the destination that was selected
  // before this click.
  P32(context, kOffFitPaper, DestPaperId(context));
  if (model->IsBannerPaper() || model->IsBorderlessPaper()) {
    model->ApplyBorderlessAutoFit(context->plugin, context->rules);
    if (!SelectDestPaper(context, DocumentPaperId())) SendMessageW(hwndDestPaper, CB_SETCURSEL, 0, 0);
    SyncPostScriptScaling(context);
  }
  Enable(hwndDestPaper, true);
  // Booklet forces Scale to Fit checked and locked. Without booklet, the box follows bFitAllowed.
  if (W32(context, kOffBooklet)) {
    Check(hwndScaleToFit, true);
    Enable(hwndScaleToFit, false);
    P32(context, kOffScaleChoice, 1);
  } else {
    Enable(hwndScaleToFit, bFitAllowed != 0);
  }
  P32(context, kOffFitToOther, 1);
  Enable(hwndPercentEdit, false);
  Enable(hwndPercentScroll, false);
  // The edit shows the fit scale when the scale choice is 1, and 100 otherwise. Centering is
  // cleared because it conflicts with fitting to another paper.
  SetPercent(W32(context, kOffScaleChoice) == 1 ? ComputeFitScale(context) : 100);
  if (HasFeature(context, u"QXCenterOnPage")) Select(context, u"QXCenterOnPage", 0);
  Check(hwndCenterOnPage, false);
}

void CEffectsPage::OnScaling(TabPageContext* context) {
  nResizeMode = 2;
  ResetScaling(context);
  if (!SelectDestPaper(context, DocumentPaperId())) SendMessageW(hwndDestPaper, CB_SETCURSEL, 0, 0);
  P32(context, kOffFitPaper, DestPaperId(context));
  SyncPostScriptScaling(context);
  Enable(hwndDestPaper, false);
  Enable(hwndScaleToFit, false);
  Enable(hwndPercentEdit, true);
  Enable(hwndPercentScroll, true);
  // A percent above the maximum is clamped before it is stored and before the scroll bar is
  // synced.
  if (PercentValue() > nMaxScale) SetPercent(nMaxScale);
  P32(context, kOffScalePercent, static_cast<DWORD>(PercentValue()));
  SetScroll(PercentValue());
}

void CEffectsPage::OnScaleToFit(TabPageContext* context) {
  if (Checked(hwndScaleToFit)) {
    SetPercent(ComputeFitScale(context));
    P32(context, kOffScaleChoice, 1);
  } else {
    SetPercent(100);
    P32(context, kOffScaleChoice, 0);
  }
  CheckChanged(hwndPage, context);
  ShowCaption(context);
  RepaintPreview(true);
}

void CEffectsPage::OnDestPaperChanged(TabPageContext* context) {
  // The fit scale, the duplex probe and the stored fit paper follow the new paper only while Scale
  // to Fit is checked.
  if (Checked(hwndScaleToFit)) {
    SetPercent(ComputeFitScale(context));
    ProbeDestPaperDuplex(context);
    P32(context, kOffFitPaper, DestPaperId(context));
  }
  // A custom form in the PostScript list is stored by selecting the custom-paper keyword, the same
  // way SyncPostScriptScaling does.
  if (HasFeature(context, u"QXPSAutoScaling") &&
      Model(context)->BindFeatureToComboBox(0, u"QXPSAutoScaling", hwndDestPaper, nullptr, kDocMode, BIND_STORE, 0, 0,
                                            nullptr) == 3) {
    Model(context)->SelectOptionByKeyword(Param(context), u"QXPSAutoScaling", kCustomPaper, kDocMode);
  }
  UpdateDiagonalAngle(context);
  CheckChanged(hwndPage, context);
  ShowCaption(context);
  RepaintPreview(true);
}

void CEffectsPage::OnPercentChanged(TabPageContext* context) {
  // A disabled edit is not read, which also ignores text set while the percent controls are off.
  if (!Enabled(hwndPercentEdit)) return;
  WCHAR text[16] = {};
  GetWindowTextW(hwndPercentEdit, text, 16);
  // Non-digit text is replaced with 100, and the caret goes to nPercentDigits. Empty text is not
  // replaced here.
  if (text[0] && !IsAllDigits(text)) {
    SetPercent(100);
    SendMessageW(hwndPercentEdit, EM_SETSEL, static_cast<WPARAM>(nPercentDigits), nPercentDigits);
    return;  // the replacement's own change stores it
  }
  int value = PercentValue();
  // Clamping re-sets the text. That change runs this handler again, and the second run stores the
  // clamped value.
  if (value > nMaxScale) {
    SetPercent(nMaxScale);
    return;
  }
  SetScroll(value);
  P32(context, kOffScalePercent, static_cast<DWORD>(value));
  CheckChanged(hwndPage, context);
  ShowCaption(context);
  RepaintPreview(false);
}

void CEffectsPage::OnPercentLeft(TabPageContext* context) {
  // The lower bound is checked only when focus leaves, so partial entries such as "1" on the way
  // to "150" can be typed. Empty text becomes 100.
  if (GetWindowTextLengthW(hwndPercentEdit) == 0) {
    SetPercent(100);
  } else if (PercentValue() < nMinScale) {
    SetPercent(nMinScale);
  }
  CheckChanged(hwndPage, context);
  ShowCaption(context);
  RepaintPreview(false);
}

void CEffectsPage::OnScroll(TabPageContext* context, WPARAM wParam) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  GetScrollInfo(hwndPercentScroll, SB_CTL, &info);
  int position = info.nPos;
  const int low = nMinScale, high = nMaxScale + 9;
  switch (LOWORD(wParam)) {
    case SB_LINELEFT: position -= 1; break;
    case SB_LINERIGHT: position += 1; break;
    case SB_PAGELEFT: position -= 10; break;
    case SB_PAGERIGHT: position += 10; break;
    case SB_THUMBPOSITION:
    // The thumb position comes from HIWORD, read as a signed short.
    case SB_THUMBTRACK: position = static_cast<short>(HIWORD(wParam)); break;
    case SB_LEFT: position = low; break;
    case SB_RIGHT: position = high; break;
    default: break;
  }
  // The clamp uses the same bounds as the range set by SetScroll. The percent is not stored here:
  // the edit's change handler stores it.
  position = std::max(low, std::min(position, high));
  SetPercent(position);
  SetScroll(position);
  CheckChanged(hwndPage, context);
  ShowCaption(context);
  RepaintPreview(true, true);
}

// ---- Refresh and read-back ----

void CEffectsPage::RefreshFromModel(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  // The resize mode is derived from the stored fit-to-other and percent fields, not from the radio
  // boxes.
  nResizeMode = CFeatureModel::GetScalingMode(W32(context, kOffFitToOther), W32(context, kOffScalePercent));
  bool scaleFromLarge = false;
  WCHAR option[256];
  if (ReadOption(context, u"ScaleFromLargePaper", option) &&
      (_wcsicmp(option, u"INSTALLED") == 0 || _wcsicmp(option, u"TRUE") == 0)) {
    scaleFromLarge = true;
    WCHAR* text = nullptr;
    if (model->GetCurrentOptionTextByDMPubID(Param(context), DMPUB_FORMNAME, &text) == HR_OK && text) {
      lstrcpynW(szCurrentFormName, text, 256);
    }
    LocalFree(text);
  }
  SetScroll(static_cast<int>(W32(context, kOffScalePercent)));
  bool outside = model->IsPaperOutsideCustomRange(context->settings) != 0;
  if (W32(context, kOffFitToOther)) {
    Enable(hwndDestPaper, true);
    // For large source paper outside the custom range, the fallback chain runs through
    // SelectDestPaperForLargeSource. Otherwise the same chain is written out inline.
    if (scaleFromLarge && outside) {
      SelectDestPaperForLargeSource(context);
    } else if (!SelectDestPaper(context, static_cast<WORD>(W32(context, kOffFitPaper))) &&
               !SelectDestPaper(context, DocumentPaperId())) {
      LRESULT at = SendMessageW(hwndDestPaper, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"LETTER"));
      SendMessageW(hwndDestPaper, CB_SETCURSEL, at == CB_ERR ? 0 : static_cast<WPARAM>(at), 0);
    }
    nDestPaperIndex = Selection(hwndDestPaper);
    Enable(hwndScaleToFit, bFitAllowed != 0);
    Enable(hwndPercentEdit, false);
    Enable(hwndPercentScroll, false);
  } else if (scaleFromLarge && outside) {
    Enable(hwndDestPaper, true);
    SelectDestPaperForLargeSource(context);
    Enable(hwndScaleToFit, bFitAllowed != 0);
    Enable(hwndPercentEdit, false);
  } else {
    Enable(hwndDestPaper, false);
    // The destination is shown but disabled. When the document's paper is missing from the list,
    // banner paper looks for its matched size name, borderless paper looks for "LETTER", and all
    // else takes the first entry.
    if (!SelectDestPaper(context, DocumentPaperId())) {
      int at = 0;
      if (model->IsBannerPaper()) {
        WCHAR* name = model->MatchPaperSizeName();
        LRESULT found = name ? SendMessageW(hwndDestPaper, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(name))
                             : CB_ERR;
        if (found != CB_ERR) at = static_cast<int>(found);
      } else if (model->IsBorderlessPaper()) {
        LRESULT found = SendMessageW(hwndDestPaper, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"LETTER"));
        if (found != CB_ERR) at = static_cast<int>(found);
      }
      SendMessageW(hwndDestPaper, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
    Enable(hwndScaleToFit, false);
  }
  Check(hwndScaleToFit, W32(context, kOffScaleChoice) != 0);
  // With the percent edit disabled and fit-with-scale on, the edit shows the computed fit rather
  // than the stored percent.
  if (!Enabled(hwndPercentEdit) && W32(context, kOffScaleChoice) == 1 && W32(context, kOffFitToOther)) {
    SetPercent(ComputeFitScale(context));
  } else {
    SetPercent(static_cast<int>(W32(context, kOffScalePercent)));
  }
  if (outside) ClearPosterRow(context);
  Check(hwndCenterOnPage, OptionIs(context, u"QXCenterOnPage", u"TRUE"));
  Check(hwndFirstPageOnly, W32(context, kOffWatermarkFirstPage) != 0);
  SelectWorkingWatermark(context);
  Enable(hwndFirstPageOnly, W32(context, kOffWatermarkOn) != 0);
  (void)work;
  // The mode controls run before the margin refresh, so the margin boxes see the final paper and
  // mode state.
  ApplyModeControls(context);
  RefreshMarginControls(context);
}

void CEffectsPage::ApplyModeControls(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  bool special = model->IsBannerPaper() || model->IsBorderlessPaper();
  if (special || PosterRowSelected(context) == 1 || W32(context, kOffPagesPerSheet) != 1) Check(hwndActualSize, true);
  // Banner and borderless paper force Minimize off, both in the box and in the model.
  if (special) {
    Check(hwndMinimizeMargins, false);
    Enable(hwndMinimizeMargins, false);
    if (HasFeature(context, u"QXMinimizeMargins")) Select(context, u"QXMinimizeMargins", 0);
  }
  if (!bFitAllowed) Show(hwndScaleToFit, false);
  Show(hwndPreviewDimensions, LargeFormat(context));
  // All three radio boxes and the related controls are set from nResizeMode. Mode 0 also stores
  // 100 as the percent.
  switch (nResizeMode) {
    case 0:
      Check(hwndActualSize, true);
      Check(hwndPrintDocOn, false);
      Check(hwndScaling, false);
      Enable(hwndDestPaper, false);
      Enable(hwndScaleToFit, false);
      SetScroll(100);
      Enable(hwndPercentEdit, false);
      SetPercent(100);
      P32(context, kOffScalePercent, 100);
      Enable(hwndPercentScroll, false);
      break;
    case 1:
      Check(hwndPrintDocOn, true);
      Check(hwndActualSize, false);
      Check(hwndScaling, false);
      Enable(hwndDestPaper, true);
      Enable(hwndScaleToFit, W32(context, kOffBooklet) ? false : bFitAllowed != 0);
      SetScroll(100);
      Enable(hwndPercentEdit, false);
      Enable(hwndPercentScroll, false);
      break;
    default:
      Check(hwndScaling, true);
      Check(hwndActualSize, false);
      Check(hwndPrintDocOn, false);
      Enable(hwndDestPaper, false);
      Enable(hwndScaleToFit, false);
      Enable(hwndPercentEdit, true);
      Enable(hwndPercentScroll, true);
      break;
  }
  if (model->IsWatermarkInstalled()) {
    Show(hwndWatermarkCombo, true);
    ShowWindow(hwndFirstPageOnly, SW_SHOW);
    Show(hwndWatermarkGroup, true);
    // Edit Watermark is shown for local printers, or when the host program is Explorer.exe. The
    // host name is the text after the last backslash or comma in the module path.
    bool edit = model->IsLocalPrinter(Printer(context)) != 0;
    if (!edit) {
      WCHAR path[260] = {};
      GetModuleFileNameW(nullptr, path, 260);
      LPCWSTR last = path;
      for (LPCWSTR p = path; *p; ++p) {
        if (*p == u'\\' || *p == u',') last = p + 1;
      }
      edit = _wcsicmp(last, u"Explorer.exe") == 0;
    }
    Show(hwndEditWatermark, edit);
    m_watermarkListChanged = edit ? 1 : 0;
  } else {
    for (HWND w : {hwndWatermarkCombo, hwndFirstPageOnly, hwndWatermarkGroup, hwndEditWatermark}) Show(w, false);
    m_watermarkListChanged = 0;
  }
}

void CEffectsPage::ReadControlsToModel(HWND, TabPageContext* context) {
  BYTE* work = Work(context);
  // Print Document On stores fitting, the destination id, the watermark index and the scale
  // choice, and clears the poster row when the model accepts option 0 for QXPosterPrinting.
  if (Checked(hwndPrintDocOn)) {
    P32(context, kOffFitToOther, 1);
    P32(context, kOffFitPaper, DestPaperId(context));
    P32(context, kOffWatermarkIndex, static_cast<DWORD>(Selection(hwndWatermarkCombo)));
    if (SelectOk(context, u"QXPosterPrinting", 0)) ClearPosterRow(context);
    P32(context, kOffScaleChoice, Checked(hwndScaleToFit) ? 1 : 0);
  } else if (Checked(hwndScaling)) {
    P32(context, kOffFitToOther, 0);
    if (SelectOk(context, u"QXPosterPrinting", 0)) ClearPosterRow(context);
  } else {
    P32(context, kOffFitToOther, 0);
  }
  int percent = PercentValue();
  // The percent is stored only while the edit is enabled, and never below nMinScale. A disabled
  // edit stores 100.
  P32(context, kOffScalePercent, Enabled(hwndPercentEdit) ? static_cast<DWORD>(std::max(percent, nMinScale)) : 100u);
  if (Model(context)->IsWatermarkInstalled()) {
    P32(context, kOffWatermarkOn,
        lstrcmpW(reinterpret_cast<LPCWSTR>(work + kOffWatermarkName), m_watermarks.m_szNone) != 0 ? 1 : 0);
  }
  P32(context, kOffWatermarkFirstPage, Checked(hwndFirstPageOnly) ? 1 : 0);
  // The short scale reads the raw edit value, with 0 mapped to 100, and is not raised to
  // nMinScale.
  Put<short>(work, kOffScale, static_cast<short>(percent == 0 ? 100 : percent));
  UpdateScaleFactor(context);
  if (W32(context, kOffAngleKind) == 0) P32(context, kOffWatermarkAngle, static_cast<DWORD>(GetPaperDiagonalAngle(context->settings)));
  // More than one page per sheet resets the percent to 100. Unless booklet is on, it also drops
  // fitting and sets the fit paper to the document's paper.
  if (W32(context, kOffPagesPerSheet) != 1) {
    P32(context, kOffScalePercent, 100);
    if (!W32(context, kOffBooklet)) {
      P32(context, kOffFitToOther, 0);
      P32(context, kOffFitPaper, DocumentPaperId());
    }
  }
  Model(context)->ResetConstrainedPaper();
  // The margin rules and the PostScript twins run after every field above is written, because both
  // read those fields.
  ApplyMarginRules(context);
  SyncPostScriptScaling(context);
  Put<DWORD>(Pdm(context), kOffStartPage, kTitleId);
}

void CEffectsPage::ApplySendAsBitmapRule(TabPageContext* context, bool setActive) {
  const SheetSettings* s = context->settings;
  // Applies only to direct printing to a large-format printer using the PDL_QXGL2 language.
  if (!s || !(s->attributes & PRINTER_ATTRIBUTE_DIRECT) || !LargeFormat(context) ||
      Get<DWORD>(Pdm(context), kOffPdl) != PDL_QXGL2) {
    return;
  }
  WCHAR option[256];
  bool bitmap = ReadOption(context, u"QXSendJobAsBitmap", option) && _wcsicmp(option, u"GlidorMode24bpp") == 0;
  if (!bitmap) {
    Enable(hwndPrintDocOn, true);
    Enable(hwndScaling, true);
    if (!setActive) Enable(hwndScaleToFit, true);
    return;
  }
  // BM_CLICK runs the normal Actual Size click handling. When setActive is true, the resize
  // controls are then locked.
  SendMessageW(hwndActualSize, BM_CLICK, 0, 0);
  if (setActive) {
    for (HWND w : {hwndPrintDocOn, hwndDestPaper, hwndScaleToFit, hwndScaling, hwndPercentEdit, hwndPercentScroll}) {
      Enable(w, false);
    }
  }
}
