// The tree callbacks: the document tree's rules, the slider behind the Change buttons, Apply and
// page activation; the Device Settings tree's device query ("Update Now", also unattended), the
// cartridge and roll items, the hardware auto-off job and the stored roll settings.
#include "TreeCallbacks.h"

#include <cstdio>
#include <cstring>

#include "CDeviceQuery.h"
#include "CFeatureModel.h"
#include "CHelperXmlRules.h"
#include "CPagePreview.h"
#include "CTreeViewSlider.h"
#include "CUIPlugin.h"
#include "DocumentTreeContext.h"
#include "FeatureModelUtil.h"
#include "ProcessMarks.h"
#include "platform/Boundary.h"

using featuremodel::kDocumentMode;
using featuremodel::kPrinterMode;

namespace {

using namespace PrivateDevmode;

// String ids read through LoadText; each call site passes the English fallback used when the id
// cannot be loaded.
constexpr DWORD kUpdateNowText = 3888, kUnknownText = 5089, kUnloadedText = 5092, kInchesText = 3333;
// Window property set on the Device Settings page while an unattended update runs; RunDeviceQuery
// checks it to skip the communication error box.
constexpr LPCWSTR kUpdateProperty = u"TalvInUpdateNow";

// The keyword of a core driver item (its USERDATA), narrow; empty without one.
const char* ItemKeyword(const OPTITEM* item) {
  // USERDATA is read only when UserData is set and IsText says it is a pointer rather than a small
  // id; otherwise the keyword is "", so IsKeyword is false for any real keyword.
  if (!item || !item->UserData) return "";
  auto* ud = reinterpret_cast<const USERDATA*>(item->UserData);
  return featuremodel::IsText(ud) && ud->pKeyWordName ? ud->pKeyWordName : "";
}

bool IsKeyword(const OPTITEM* item, const char* keyword) { return std::strcmp(ItemKeyword(item), keyword) == 0; }

// A REG_DWORD printer-data value; 0 when it cannot be read.
DWORD PrinterDword(HANDLE printer, LPCWSTR name) {
  DWORD value = 0, type = 0, size = sizeof(value);
  // The read counts only if the call succeeds and the stored type is REG_DWORD, so a value of
  // another type or size answers 0 rather than partial bytes.
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&value), sizeof(value),
                      &size) != ERROR_SUCCESS || type != REG_DWORD) {
    return 0;
  }
  return value;
}

// True when the feature's current option can be read.
bool IsReadable(CFeatureModel& model, LPCWSTR feature, WCHAR** option = nullptr) {
  // When the caller asks for the option text it takes ownership and must LocalFree it; otherwise
  // the text is freed here.
  WCHAR* value = nullptr;
  bool readable = model.GetFeatureOption(model.m_param, feature, &value) == HR_OK;
  if (option) {
    *option = value;
  } else {
    LocalFree(value);
  }
  return readable;
}

// The text of string `id`, or the fallback.
void LoadText(CDriverHelper& helper, DWORD id, LPCWSTR fallback, WCHAR* text) {
  // lstrcpynW cuts the fallback to 256 units, the size every caller's buffer has.
  if (!helper.LoadStringById(id, text)) lstrcpynW(text, fallback, 256);
}

// ---- Document tree ----

LONG DocumentSelChanged(CFeatureModel& model, PCPSUICBPARAM cb, const DocumentTreeContext& ctx) {
  POEMCUIPPARAM param = model.m_param;
  auto* plugin = static_cast<CUIPlugin*>(ctx.plugin);
  // The constraint refresh gives the default answer; the keyword cases below may replace it with
  // CPSUICB_ACTION_OPTIF_CHANGED.
  LONG result = model.RefreshConstraints(cb);
  if (model.m_pdl == PDL_PCL6) model.ApplyTextAsBlackRule(ctx.settings);
  if (cb->pCurItem && cb->pCurItem->DMPubID == DMPUB_FORMNAME) model.ApplyManualDuplexRules();
  POPTITEM order = nullptr;
  // Page order selection 1 counts as back-to-front; a missing page order item counts as
  // front-to-back.
  bool backToFront = model.FindOptItemByDMPubID(param, DMPUB_PAGEORDER, -1, &order) == HR_OK && order->Sel == 1;
  // Borderless auto-fit is applied to banner paper only when pages do not print back-to-front.
  if (model.IsBannerPaper() && !backToFront) model.ApplyBorderlessAutoFit(plugin, ctx.rules);
  WCHAR* poster = nullptr;
  // When poster printing is on and QXPosterPrinting reads "TRUE", page order is forced back to its
  // first choice.
  if (model.IsPosterPrintingOn() && IsReadable(model, u"QXPosterPrinting", &poster) && lstrcmpW(poster, u"TRUE") == 0) {
    model.SelectPageOrder(0);
  }
  LocalFree(poster);
  POPTITEM item = cb->pCurItem;
  if (item && item->UserData) {
    // These three options each have a slider behind a Change button; selection 1 clears
    // OPTIF_EXT_HIDE so the item's extended button shows, and any other selection hides it.
    if (IsKeyword(item, "QXDryTimeOption") || IsKeyword(item, "QXInkVolumeOption") ||
        IsKeyword(item, "QXOverSprayOption")) {
      item->Flags |= OPTIF_CHANGED;
      if (item->Sel == 1) {
        item->Flags &= ~static_cast<DWORD>(OPTIF_EXT_HIDE);
      } else {
        item->Flags |= OPTIF_EXT_HIDE;
      }
      result = CPSUICB_ACTION_OPTIF_CHANGED;
    } else if (IsKeyword(item, "QXSendJobAsBitmap")) {
      model.ApplyBitmapTransverseRule();
      result = CPSUICB_ACTION_OPTIF_CHANGED;
    }
    // Runs for every item that carries USERDATA, not only the slider options.
    model.ResetSliderValues(plugin);
  }
  WCHAR* optimize = nullptr;
  // The QXOptimizeFor macro runs only when both features can be read and rules are loaded; the
  // option text is fetched only to be freed.
  if (IsReadable(model, u"QXReducedResolution") && IsReadable(model, u"QXOptimizeFor", &optimize) && ctx.rules) {
    ctx.rules->RunMacro(u"macro_QXOptimizeFor", param);
  }
  LocalFree(optimize);
  model.UpdateSendAsBitmapFlag();
  return result;
}

LONG DocumentExtPush(CFeatureModel& model, PCPSUICBPARAM cb, const DocumentTreeContext& ctx) {
  CFeatureModel* pluginModel = ctx.model;
  const char* keyword = ItemKeyword(cb->pCurItem);
  bool postScript = model.m_pdl == PDL_PS;
  LPCWSTR option = nullptr, value = nullptr;
  // Each slider option maps to a value feature; PostScript uses the JCL-prefixed value for dry
  // time and ink volume, while overspray uses one name for both.
  if (std::strcmp(keyword, "QXDryTimeOption") == 0) {
    option = u"QXDryTimeOption", value = postScript ? u"JCLQXDryTime" : u"QXDryTime";
  } else if (std::strcmp(keyword, "QXInkVolumeOption") == 0) {
    option = u"QXInkVolumeOption", value = postScript ? u"JCLQXInkVolume" : u"QXInkVolume";
  } else if (std::strcmp(keyword, "QXOverSprayOption") == 0) {
    option = u"QXOverSprayOption", value = u"QXOverSpray";
  } else {
    return CPSUICB_ACTION_NONE;
  }
  CTreeViewSlider* slider = pluginModel->m_treeViewSlider;
  if (!slider) return CPSUICB_ACTION_NONE;
  // The slider borrows the plug-in model's string module, sheet parameters and heap cell before
  // the dialog opens.
  slider->SetStringModule(pluginModel->StringModule());
  slider->m_sheetParams = pluginModel->m_sheetParams;
  slider->m_heapCell = pluginModel->m_heapCell;
  // The start parameters live on this stack frame, which stays valid because DialogBoxParamW is
  // modal and returns only after the slider closes.
  SliderDialogParams start{slider, pluginModel, value, cb, ctx.settings};
  DialogBoxParamW(static_cast<HINSTANCE>(model.m_param->hModule),
                  MAKEINTRESOURCEW(pluginModel->m_rightToLeft ? IDD_DLG_TREEVIEWSLIDER_RTL : IDD_DLG_TREEVIEWSLIDER),
                  cb->hDlg, &CTreeViewSlider::DialogProc, reinterpret_cast<LPARAM>(&start));
  // After the dialog, ResetSliderOption decides whether the tree must be redrawn.
  return model.ResetSliderOption(static_cast<CUIPlugin*>(ctx.plugin), option, value) ? CPSUICB_ACTION_OPTIF_CHANGED
                                                                                      : CPSUICB_ACTION_NONE;
}

LONG DocumentApplyNow(CFeatureModel& model, PCPSUICBPARAM cb, const DocumentTreeContext& ctx, BOOL calvet,
                      BOOL convert) {
  auto* plugin = static_cast<CUIPlugin*>(ctx.plugin);
  LONG result = 0;
  model.UpdateSendAsBitmapFlag();
  // Tree values are stored on every apply except one made during calvet processing without devmode
  // conversion.
  if (!calvet || convert) result = model.StoreTreeValues(cb, ctx.settings);
  // This runs when no tab page is recorded (position -1) or when converting.
  if ((ctx.model->m_pagePosition == -1 || convert) && plugin) {
    // No tab page commits: the tree keeps the settings and the quick-set name itself.
    plugin->ExportDriverConfiguration(u"Printing/");
    WCHAR name[83] = {};
    plugin->QuickSets().CopyCurrentName(name);
    // The name is cut to 81 units. Zeroing all 82 units of the devmode field first means the copy,
    // which carries no terminator, still ends in one. For example, a 90-unit name keeps 81 units
    // plus a zero.
    name[81] = 0;
    auto* pdm = static_cast<BYTE*>(model.m_param->pOEMDM);
    std::memset(pdm + kOffQuickSetName, 0, 82 * sizeof(WCHAR));
    std::memcpy(pdm + kOffQuickSetName, name, static_cast<size_t>(lstrlenW(name)) * sizeof(WCHAR));
  }
  if (model.m_pdl == PDL_PCL6) model.ApplyTextAsBlackRule(ctx.settings);
  // Records the current item selections on the plug-in model after every apply.
  ctx.model->SnapshotItemSelections(1, 0);
  return result;
}

LONG DocumentSetActive(CFeatureModel& model, PCPSUICBPARAM cb, const DocumentTreeContext& ctx) {
  // The grayscale step's answer is not kept; the page answers OPTIF_CHANGED, or REINIT_ITEMS when
  // PostScript's face-up page order rule reports a change.
  LONG result = model.ApplyGrayscaleOnActivate(cb);
  // Copies the recorded color choice back to the plug-in model, because this model lasts only for
  // this callback.
  ctx.model->m_recorded.color = model.m_recorded.color;
  if (ctx.rules && ctx.rules->m_loaded) model.StoreMediaAndQualityNames(ctx.rules);
  model.AutoCloseSheet(cb->hDlg, model.m_param->hPrinter, 1);
  if (model.m_pdl == PDL_PCL6) model.ApplyTextAsBlackRule(ctx.settings);
  model.UpdateChangeButtons();
  result = CPSUICB_ACTION_OPTIF_CHANGED;
  if (model.m_pdl == PDL_PS && model.ApplyFaceUpPageOrderRule()) result = CPSUICB_ACTION_REINIT_ITEMS;
  WCHAR* poster = nullptr;
  if (model.IsPosterPrintingOn() && IsReadable(model, u"QXPosterPrinting", &poster) && lstrcmpW(poster, u"TRUE") == 0) {
    model.SelectPageOrder(0);
  }
  LocalFree(poster);
  return result;
}

// Both trees' callbacks run through here: a fresh CFeatureModel is built over the context's
// working devmode, borrowing the string module, rules and reading direction from the plug-in
// model.
LONG RunDocumentTreeCallback(PCPSUICBPARAM cb, POEMCUIPPARAM param) {
  if (!param || !param->pOEMDM || !param->pPublicDM) return CPSUICB_ACTION_NONE;
  auto* ctx = static_cast<DocumentTreeContext*>(param->pOEMUserData);
  if (!cb || !ctx || !ctx->model) return CPSUICB_ACTION_NONE;
  CFeatureModel* pluginModel = ctx->model;
  CFeatureModel model;
  model.SetStringModule(pluginModel->StringModule());
  model.m_param = param;
  model.m_privateDevmode = ctx->workingDevmode;
  model.m_rules = ctx->rules;
  model.m_rightToLeft = pluginModel->m_rightToLeft;
  model.ReadPdlType();
  CPagePreview preview;

  // The flag is cleared first, so the sheet is closed only once.
  if (pluginModel->m_startOnStandardPage) {
    // The sheet was opened on the standard page only to be closed again, without applying.
    pluginModel->m_startOnStandardPage = 0;
    // Sends PSN_KILLACTIVE to the page before the sheet is hidden, moved to the bottom and sent
    // WM_CLOSE.
    NMHDR header{nullptr, 0, static_cast<UINT>(PSN_KILLACTIVE)};
    SendMessageW(cb->hDlg, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    HWND sheet = GetParent(cb->hDlg);
    SetWindowPos(sheet, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW | SWP_NOACTIVATE);
    SendMessageW(sheet, WM_CLOSE, 0, 0);
    return CPSUICB_ACTION_NO_APPLY_EXIT;
  }
  // Read once per callback and handed to the reason handlers.
  BOOL calvet = IsProcessingCalvet(), convert = IsProcessingConvertDevmode();
  LONG result = CPSUICB_ACTION_NONE;
  switch (cb->Reason) {
    case CPSUICB_REASON_SEL_CHANGED: result = DocumentSelChanged(model, cb, *ctx); break;
    case CPSUICB_REASON_EXTPUSH: result = DocumentExtPush(model, cb, *ctx); break;
    case CPSUICB_REASON_APPLYNOW: result = DocumentApplyNow(model, cb, *ctx, calvet, convert); break;
    // The version is added to the dialog title once per plug-in model, on the first item focus.
    case CPSUICB_REASON_OPTITEM_SETFOCUS:
      if (!pluginModel->m_titleMarked) {
        model.AppendVersionToTitle(cb->hDlg);
        pluginModel->m_titleMarked = 1;
      }
      model.AutoCloseSheet(cb->hDlg, param->hPrinter, 0);
      break;
    case CPSUICB_REASON_ITEMS_REVERTED:
      result = model.RestoreSelections();
      model.UpdateChangeButtons();
      model.ResetSliderValues(static_cast<CUIPlugin*>(ctx->plugin));
      break;
    case CPSUICB_REASON_SETACTIVE: result = DocumentSetActive(model, cb, *ctx); break;
    case CPSUICB_REASON_KILLACTIVE:
      model.SyncSettingsOnKillActive();
      if (!calvet) model.ApplyPagesPerSheetRule(ctx->settings);
      // Writes -1 into the start page field of the private devmode whenever the page loses
      // activation.
      featuremodel::Put32(static_cast<BYTE*>(param->pOEMDM), kOffStartPage, static_cast<DWORD>(-1));
      if (auto* plugin = static_cast<CUIPlugin*>(ctx->plugin)) plugin->QuickSets().ConfirmSelection();
      break;
    // Unhandled reasons return at once and skip the shared steps below.
    default: return CPSUICB_ACTION_NONE;
  }
  // These steps run after every handled reason: hiding dialog buttons and tab-owned items, plus
  // for PCL3 the port color rule and color depth.
  model.HideAdvancedDialogButtons(cb);
  model.HideTabOwnedItems(ctx->settings);
  if (model.m_pdl == PDL_PCL3) {
    model.ApplyPortColorRule(ctx->settings);
    model.SetColorDepthForQualityGroup();
  }
  return result;
}

// ---- Device Settings tree ----

// The device query behind "Update Now".
void RunDeviceQuery(CFeatureModel& model, PCPSUICBPARAM cb, const DeviceTreeContext* ctx, bool forced) {
  POEMCUIPPARAM param = model.m_param;
  CUIPlugin* plugin = ctx ? ctx->plugin : nullptr;
  // Without a context the query is built with no helper XML and no string module.
  CDeviceQuery query(plugin ? &plugin->HelperXml() : nullptr, ctx ? ctx->stringModule : nullptr);
  query.m_hPrinter = param->hPrinter;
  if (param->pPrinterName) lstrcpynW(query.m_printerName, param->pPrinterName, 256);
  query.m_param = param;
  DWORD pdl = 0;
  // QXPDLType is matched against six PDL entries; without a match the query keeps its own PDL.
  if (query.FindEnumOption(u"QXPDLType", FeatureEnums::kPdls, 6, &pdl)) query.m_pdl = pdl;
  // The user media and output bin names are read before the query so the notify-date steps can
  // compare old and new lists.
  WCHAR *oldMedia = nullptr, *oldBins = nullptr;
  DWORD oldMediaCount = 0, oldBinCount = 0;
  model.ReadUserDefinedMedia(param->hPrinter, &oldMedia, &oldMediaCount);
  model.ReadOutputBinNames(param->hPrinter, &oldBins, &oldBinCount);
  bool opened = query.Open();
  // A device answer needs both a successful Open and a nonzero session result.
  bool answered = opened && query.RunQuerySession(0) != 0;
  CFeatureModel* pluginModel = ctx ? ctx->model : nullptr;
  // A forced update (TalvUpdateNow) applies the results even when the device did not answer.
  if (answered || forced) {
    query.ApplyQueryResults();
    query.UpdateRollMedia();
    query.ApplyJobRetention();
    if (pluginModel) pluginModel->CheckInstallationGates(pluginModel, 0);
    WCHAR *newMedia = nullptr, *newBins = nullptr;
    DWORD newMediaCount = 0, newBinCount = 0;
    model.ReadUserDefinedMedia(param->hPrinter, &newMedia, &newMediaCount);
    model.ReadOutputBinNames(param->hPrinter, &newBins, &newBinCount);
    query.StampMediaNotifyDate(oldMedia, newMedia, oldMediaCount, newMediaCount);
    query.StampOutputBinNotifyDate(oldBins, newBins, oldBinCount, newBinCount);
    LocalFree(newMedia);
    LocalFree(newBins);
    model.SaveTrayFormTable(param->hPrinter);
    model.ApplyInputSlotMap();
  } else if (!IsReadable(model, u"QXEnableDeviceIDEAC")) {
    // An unattended update stays silent.
    if (!GetPropW(cb->hDlg, kUpdateProperty)) query.ShowCommunicationError();
  } else if (model.AutoConfigureFromDeviceId()) {
    query.WriteEacStatus(3, param->hPrinter);
  } else {
    query.ShowCommunicationError();
  }
  LocalFree(oldMedia);
  LocalFree(oldBins);
  // AutoConfiguration goes back to the selection it had before this change, so the Update Now
  // choice does not stay selected.
  model.SelectOptionByIndex(param, u"AutoConfiguration", cb->OldSel, kPrinterMode);
  query.Close();
}

// A roll's custom width as typed: limits, number format and its unit label.
void CheckCustomWidth(CFeatureModel& model, POPTITEM item, CHelperXmlRules* rules) {
  POEMCUIPPARAM param = model.m_param;
  // The item needs a selection text and at least one option parameter, which holds the unit label.
  if (!item->pSel || !item->pOptType || !item->pOptType->pOptParam || item->pOptType->Count < 1) return;
  WCHAR unknown[256], unloaded[256];
  LoadText(model, kUnknownText, u"Unknown", unknown);
  LoadText(model, kUnloadedText, u"Unloaded", unloaded);
  WCHAR* text = item->pSel;
  // The typed text is cut at 255 units before it is compared and rewritten.
  text[255] = 0;
  OPTPARAM& units = item->pOptType->pOptParam[0];
  if (lstrcmpW(text, unknown) != 0 && lstrcmpW(text, unloaded) != 0) {
    model.CheckRollWidthRange(rules, text);
    // Text that is not plain decimal is rewritten with two decimals from what strtod reads: text
    // read as 12.5 becomes "12.50", and text with no number becomes "0.00".
    if (!CFeatureModel::IsDecimalText(text)) {
      char narrow[64];
      std::snprintf(narrow, sizeof(narrow), "%1.2lf", featuremodel::TextToDouble(text));
      size_t i = 0;
      for (; narrow[i] && i < 255; ++i) text[i] = static_cast<WCHAR>(narrow[i]);
      text[i] = 0;
    }
    // The unit label comes from the OEM heap, 256 zeroed units; without a heap the label is left
    // unchanged.
    auto* label = param->hOEMHeap ? static_cast<WCHAR*>(HeapAlloc(param->hOEMHeap, HEAP_ZERO_MEMORY, 256 * sizeof(WCHAR)))
                                  : nullptr;
    if (label) {
      LoadText(model, kInchesText, u"inches", label);
      units.pData = label;
    }
  }
  // The Unknown text clears the unit label; Unloaded keeps whatever label is already set.
  if (lstrcmpW(text, unknown) == 0) units.pData = nullptr;
}

// A roll's width list: its custom-width item is usable only with the custom (last) width.
void ApplyWidthChoice(CFeatureModel& model, POPTITEM width) {
  POPTITEM custom = nullptr;
  // The custom width item's DMPubID is two below its width list's: list 107 pairs with 105, and
  // 108 with 106.
  if (model.FindOemOptItemByDMPubID(model.m_param, static_cast<BYTE>(width->DMPubID - 2), &custom) != HR_OK) return;
  // Only the last option counts as custom: with 5 widths, selection 4 enables the item.
  bool last = width->pOptType && width->pOptType->Count > 0 && width->Sel == width->pOptType->Count - 1;
  custom->Flags |= OPTIF_CHANGED;
  if (last) {
    custom->Flags &= ~static_cast<DWORD>(OPTIF_DISABLED);
    return;
  }
  // Any other width disables the custom item, resets its text to Unknown and clears its unit
  // label.
  custom->Flags |= OPTIF_DISABLED;
  if (custom->pSel) LoadText(model, kUnknownText, u"Unknown", custom->pSel);
  if (custom->pOptType && custom->pOptType->pOptParam && custom->pOptType->Count >= 1) {
    custom->pOptType->pOptParam[0].pData = nullptr;
  }
}

LONG DeviceSelChanged(CFeatureModel& model, PCPSUICBPARAM cb, const DeviceTreeContext* ctx) {
  POEMCUIPPARAM param = model.m_param;
  CFeatureModel* pluginModel = ctx ? ctx->model : nullptr;
  CHelperXmlRules* rules = ctx && ctx->plugin ? &ctx->plugin->HelperXml() : nullptr;
  LONG result = CPSUICB_ACTION_OPTIF_CHANGED;
  POPTITEM current = cb->pCurItem;
  // A nonzero TalvUpdateNow printer value forces an update: AutoConfiguration is set to option 1
  // and handled as the current item.
  bool forced = PrinterDword(param->hPrinter, u"TalvUpdateNow") != 0;
  bool due = false;
  if (forced) {
    model.SelectOptionByIndex(param, u"AutoConfiguration", 1, kPrinterMode);
    POPTITEM autoConfiguration = nullptr;
    if (model.FindOptItemByKeyword(param, u"AutoConfiguration", &autoConfiguration) == HR_OK) current = autoConfiguration;
    due = true;
  } else {
    due = IsKeyword(current, "AutoConfiguration") && current->Sel == 1;
  }
  if (IsKeyword(current, "QXHardwareAutoOff") && pluginModel) pluginModel->m_hardwareAutoOffChanged = 1;
  if (due && current && current->pOptType && current->Sel >= 0 && current->Sel < current->pOptType->Count) {
    // The query runs only when the selected option's text, if it is a pointer, equals the loaded
    // "Update Now" string.
    LPCWSTR shown = current->pOptType->pOptParam[current->Sel].pData;
    WCHAR updateNow[256];
    LoadText(model, kUpdateNowText, u"Update Now", updateNow);
    if (featuremodel::IsText(shown) && lstrcmpW(shown, updateNow) == 0) RunDeviceQuery(model, cb, ctx, forced);
  }
  POPTITEM cartridge = nullptr;
  if (model.FindOptItemByKeyword(param, u"QXConfigureCartridge", &cartridge) == HR_OK &&
      IsReadable(model, u"QXConfigureCartridge")) {
    int status = model.ConfigureCartridges(param->pPrinterName);
    // These cartridge status results disable QXConfigureCartridge; any other status leaves it as
    // it is.
    if (status == -1 || status == 0 || status == 6 || status == 7 || status == 8) {
      model.DisableOptItem(param, u"QXConfigureCartridge", kPrinterMode);
    }
  }
  model.ApplyMailboxModesRule();
  if (model.IsDiskOrMemoryItem(cb, pluginModel) && pluginModel) pluginModel->CheckInstallationGates(pluginModel, 0);
  model.HideOversizeTrayForms();
  POPTITEM item = cb->pCurItem;
  if (item && featuremodel::IsText(item->pName)) {
    BYTE id = item->DMPubID;
    bool widthList = lstrcmpW(item->pName, u"Width") == 0;
    // Items not named "Width" with ids 105 or 106 are custom widths and are checked as typed;
    // these and 109 or 110 answer CPSUICB_ACTION_NONE.
    if (!widthList && (id == 105 || id == 106)) CheckCustomWidth(model, item, rules);
    if (!widthList && (id == 105 || id == 106 || id == 109 || id == 110)) result = CPSUICB_ACTION_NONE;
    // Items named "Width" with ids 107 or 108 are width lists that enable or disable their custom
    // item.
    if (widthList && (id == 107 || id == 108)) ApplyWidthChoice(model, item);
  }
  return result;
}

LONG DeviceApplyNow(CFeatureModel& model, const DeviceTreeContext* ctx) {
  POEMCUIPPARAM param = model.m_param;
  CFeatureModel* pluginModel = ctx ? ctx->model : nullptr;
  model.PublishEwsAddress(param);
  // Once installation is complete, the hardware auto-off job is sent even when the option was not
  // changed.
  if (PrinterDword(param->hPrinter, u"InstallationComplete") == 1 && pluginModel) {
    pluginModel->m_hardwareAutoOffChanged = 1;
  }
  model.SendHardwareAutoOffJob(param->hPrinter, pluginModel ? pluginModel->m_hardwareAutoOffChanged : 0);
  model.PublishCombinedMediaStatus();
  if (pluginModel) pluginModel->StampNotifyDate(param->hPrinter);
  // Custom widths are validated before the roll settings are saved.
  model.ValidateRollCustomWidths(ctx && ctx->plugin ? &ctx->plugin->HelperXml() : nullptr);
  model.SaveRollSettings();
  if (ctx && ctx->plugin) ctx->plugin->ExportDriverConfiguration(u"Physical/");
  return CPSUICB_ACTION_NONE;
}

LONG DeviceSetActive(CFeatureModel& model, PCPSUICBPARAM cb, const DeviceTreeContext* ctx) {
  POEMCUIPPARAM param = model.m_param;
  CFeatureModel* pluginModel = ctx ? ctx->model : nullptr;
  bool unattended = false;
  model.IsDuplexUnitAvailable(1);
  // For a forced update, the tray-to-form table is restored and AutoConfiguration set to option 1
  // before the query.
  if (PrinterDword(param->hPrinter, u"TalvUpdateNow") != 0) {
    model.RestoreTrayFormTable(param->hPrinter);
    model.SelectOptionByIndex(param, u"AutoConfiguration", 1, kPrinterMode);
    // The property is set once per page and marks the update as unattended; the callback re-enters
    // itself as a selection change, and the reason is restored afterward.
    if (!GetPropW(cb->hDlg, kUpdateProperty)) {
      SetPropW(cb->hDlg, kUpdateProperty, param->hPrinter);
      cb->Reason = CPSUICB_REASON_SEL_CHANGED;
      DeviceSettingsTreeCallback(cb, param);
      cb->Reason = CPSUICB_REASON_SETACTIVE;
      unattended = true;
      // The sheet is hidden and moved off-screen while the unattended update finishes.
      SetWindowPos(GetParent(cb->hDlg), HWND_BOTTOM, -500, -500, 500, 500, SWP_HIDEWINDOW | SWP_NOACTIVATE);
    }
  }
  LONG result = model.ApplyMailboxModesRule();
  model.PublishCustomRange();
  BYTE* data = nullptr;
  DWORD size = 0;
  if (model.ReadUserSetting(param->hPrinter, u"QXBIDIInfo", u"DevSetUpdate", &data, &size) && pluginModel) {
    result = model.CheckInstallationGates(pluginModel, 1);
  }
  LocalFree(data);
  model.AutoCloseSheet(cb->hDlg, param->hPrinter, 1);
  if (pluginModel) pluginModel->CheckInstallDate(param->hPrinter, 1);
  if (unattended) {
    RemovePropW(cb->hDlg, kUpdateProperty);
    result = CPSUICB_ACTION_OPTIF_CHANGED;
    SetActiveWindow(cb->hDlg);
    SetForegroundWindow(cb->hDlg);
    // The property is removed, then Return is posted to the page with repeat count 1 and scan code
    // 28 in lParam.
    PostMessageW(cb->hDlg, WM_KEYDOWN, VK_RETURN, static_cast<LPARAM>(1 | (28 << 16)));
  }
  return result;
}

// The context may be missing; the model then works with no string module, printer name or rules.
LONG RunDeviceSettingsTreeCallback(PCPSUICBPARAM cb, POEMCUIPPARAM param) {
  if (!param || !cb) return CPSUICB_ACTION_NONE;
  auto* ctx = static_cast<const DeviceTreeContext*>(param->pOEMUserData);
  CFeatureModel model;
  if (ctx) {
    model.SetStringModule(ctx->stringModule);
    lstrcpynW(model.m_printerName, ctx->printerName, 256);
  }
  model.m_param = param;
  // Unlike the document tree, this model works on the callback's own private devmode.
  model.m_privateDevmode = static_cast<BYTE*>(param->pOEMDM);
  if (ctx && ctx->plugin) model.m_rules = &ctx->plugin->HelperXml();
  model.ReadPdlType();
  LONG result = CPSUICB_ACTION_NONE;
  switch (cb->Reason) {
    case CPSUICB_REASON_SEL_CHANGED: result = DeviceSelChanged(model, cb, ctx); break;
    case CPSUICB_REASON_APPLYNOW: result = DeviceApplyNow(model, ctx); break;
    case CPSUICB_REASON_OPTITEM_SETFOCUS: model.AutoCloseSheet(cb->hDlg, param->hPrinter, 0); break;
    case CPSUICB_REASON_SETACTIVE: result = DeviceSetActive(model, cb, ctx); break;
    default: break;
  }
  // The string module belongs to the plug-in object.
  model.SetStringModule(nullptr);
  return result;
}

}  // namespace

LONG APIENTRY DocumentTreeCallback(PCPSUICBPARAM callback, POEMCUIPPARAM param) {
  return platform::Guarded<LONG>(CPSUICB_ACTION_NONE, [&] { return RunDocumentTreeCallback(callback, param); });
}

LONG APIENTRY DeviceSettingsTreeCallback(PCPSUICBPARAM callback, POEMCUIPPARAM param) {
  return platform::Guarded<LONG>(CPSUICB_ACTION_NONE, [&] { return RunDeviceSettingsTreeCallback(callback, param); });
}
