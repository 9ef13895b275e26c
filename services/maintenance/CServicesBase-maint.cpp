// CServicesBase: what the maintenance procedures share: their dialogs (finding the object again,
// running a template, the single-page step procedure and its texts), message boxes, the
// print-cartridge choice, the maintenance job module and its jobs sent as raw documents.
#include <cstring>
#include <iterator>

#include "CDriverIniFile.h"
#include "CQueryMemo.h"
#include "CleaningJobText.h"
#include "CRawJob.h"
#include "CServicesMaint.h"
#include "SrvChain.h"

namespace {

// Resource type under which the job module stores the raw maintenance jobs that LoadJobResource
// finds by id.
constexpr WORD kJobResourceType = 275;
// StepDlgProc paints each step dialog's bitmap into this control on WM_PAINT and WM_NOTIFY.
constexpr int kPictureControl = 903;
// This combo box in dialog 289 lists the cartridge options; closing 289 applies the choice, and
// 440 is the configuration-page dialog.
constexpr int kCartridgeCombo = 356;
constexpr int kCartridgeDialog = 289;
constexpr int kConfigDialog = 440;
// FillCartridgeList and ApplyCartridgeSelection look this keyword up in the driver's option items;
// GetCartridgeType reads the same setting by its narrow name.
const WCHAR kCartridgeFeature[] = u"QXConfigureCartridgeOption";

// Maintenance dialogs and their twins for right-to-left user interfaces.
const struct {
  // The template id a caller asks for; MaintTemplateFor runs twin instead when the interface is
  // mirrored.
  int id;
  int twin;
} kMaintTwins[] = {{219, 403}, {220, 404}, {221, 405}, {222, 406}, {227, 400}, {228, 401}, {229, 402},
                   {230, 410}, {236, 411}, {289, 408}, {440, 442}, {459, 489}, {476, 490}};

// Texts set when a step dialog opens: dialog, control (0: the dialog's title), string, fallback.
struct StepText {
  // A row applies only when this equals the running dialog's m_nDialogId, so one table serves
  // every step dialog.
  int dialog;
  int control;
  // SetItemText looks up this string id and shows fallback when the string cannot be had.
  int stringId;
  const WCHAR* fallback;
};
// Each WM_INITDIALOG scans the rows in full, and each matching row sets one control. Dialog 227
// has no rows here because StepDlgProc takes its rows from one of the two tables below.
const StepText kStepTexts[] = {
    {229, 0, 38, u"Align Print Cartridges"},
    {229, 223, 47, u"A page is printing with two aligned patterns: a square and a cross.  The lines in these patterns "
                   u"should be straight, like the example on the left."},
    {229, 224, 48, u"If the patterns look like the example on the left, click Done.  Otherwise click Align to repeat the "
                   u"alignment."},
    {456, 0, 173, u"Calibrate the Device"},
    {456, 397, 179, u"A page is printing as a part of calibration process. When the page has finished printing, device "
                    u"calibration is complete."},
    {456, 226, 41, u"A&lign"},
    {230, 0, 146, u"Clean Print Cartridges"},
    {230, 214, 59, u"If your document looks similar to the example on the left, the print cartridges need to be cleaned.  "
                   u"This takes about 2 minutes and uses 1 sheet of paper."},
    {230, 215, 60, u"Click Clean to clean the print cartridges now."},
    {230, 216, 152, u"C&lean"},
    {236, 0, 146, u"Clean Print Cartridges"},
    {236, 237, 65, u"A page is printing that shows the results of the intermediate clean."},
    {236, 238, 66, u"Examine the text and color boxes.  If the print quality looks good, click Done. Otherwise, click Prime "
                   u"to prime the print cartridges."},
    {236, 239, 67, u"Priming uses a lot of ink.  Unless the print cartridges are new, do not proceed with the Prime."},
    {236, 240, 68, u"This takes about two minutes and uses one sheet of paper."},
    {236, 216, 152, u"C&lean"},
    {222, 0, 146, u"Clean Print Cartridges"},
    {222, 342, 69, u"If your printed output is streaked like the example on the left, the printheads need to be cleaned.  "
                   u"This takes about one minute and uses one sheet of paper."},
    {222, 343, 70, u"Click Clean to clean the printheads now."},
    {222, 216, 152, u"C&lean"},
    {220, 0, 146, u"Clean Print Cartridges"},
    {220, 344, 55, u"A page is printing that shows the results of the initial cleaning."},
    {220, 345, 56, u"If the print quality looks good, click Done."},
    {220, 346, 57, u"Otherwise, click Intermediate Clean to do a more thorough cleaning.  This takes about one minute and "
                   u"uses one sheet of paper."},
    {220, 216, 58, u"Intermediate C&lean"},
    {221, 0, 146, u"Clean Print Cartridges"},
    {221, 348, 62, u"A page is printing that shows the results of the intermediate cleaning."},
    {221, 349, 63, u"If the print quality looks good, click Done."},
    {221, 350, 64, u"Otherwise, click Prime to prime the printheads. This takes about two minutes, uses one sheet of paper, "
                   u"and uses a lot of ink."},
    {219, 0, 146, u"Clean Print Cartridges"},
    {219, 354, 51, u"A page is printing that shows the results of the priming."},
    {219, 351, 52, u"If the print quality looks good, click Done."},
    {219, 352, 53, u"Otherwise, click Clean Again to clean the printheads again.  If this does not fix the problem, "
                   u"replace the printheads."},
    {219, 200, 54, u"&Clean Again"},
    {289, 0, 38, u"Align Print Cartridges"},
    {289, 362, 77, u"Specify the type of print cartridges installed in your printer"},
    {289, 200, 21, u"Con&tinue"},
    {440, 0, 228, u"Print Configuration Page"},
    {440, 379, 229, u"Print a configuration page to obtain hardware and firmware information about the device. Information "
                    u"on network settings may also be shown if the device is connected to the network"},
    {440, 380, 230, u"Click Print Page to print the configuration page.."},
    {440, 381, 160, u"&Print Page"},
};
// Dialog 227 in its two forms: the device's automatic calibration and the manual alignment.
const StepText kAutoAlignTexts[] = {
    {227, 0, 173, u"Calibrate the Device"},
    {227, 217, 176, u"This procedure calibrates the Device to give you the best possible print quality."},
    {227, 218, 178, u"Click Calibrate to Calibrate the device now.  This takes about two minute and uses one sheets of "
                    u"paper."},
    {227, 219, 177, u"Your device does an automatic calibration when a print cartridge is installed.If you notice "
                    u"misalignment, however ,you should calibrate the device"},
    {227, 226, 174, u"C&alibrate"},
};
// Used for 227 whenever m_szAlignKey is anything but AutomaticAlign (compared without case),
// including when it is empty.
const StepText kAlignTexts[] = {
    {227, 0, 173, u"Calibrate the Device"},
    {227, 217, 39, u"This procedure aligns the printheads to give you the best possible print quality.."},
    {227, 219, 40, u"Click Align to align the printheads now.  This takes about one minute and uses two sheets of paper."},
    {227, 226, 41, u"A&lign"},
};

// Pictures of the UI text module drawn into control 903: dialog, bitmap.
const struct {
  // Only the first row whose dialog matches is used; a dialog with no row gets no picture.
  int dialog;
  int bitmap;
} kStepPictures[] = {{227, 282}, {229, 279}, {456, 260}, {230, 281}, {222, 281},
                     {220, 256}, {221, 256}, {219, 256}, {440, 259}};

// Print-cartridge option keywords and their codes.
const struct {
  // Compared without case against the driver's setting; the code is what GetCartridgeType returns,
  // e.g. PhotoTriColorCartridge gives 5 and anything unlisted gives 0.
  const WCHAR* keyword;
  int code;
} kCartridgeCodes[] = {{u"TriColorCartridge", 1},
                       {u"BlackColorCartridge", 2},
                       {u"PhotoColorCartridge", 3},
                       {u"BlackTriColorCartridge", 4},
                       {u"PhotoTriColorCartridge", 5}};

// Cancel and failure are the two results that stop a procedure; every other result, button ids
// included, lets it go on.
bool IsEndingResult(int result) { return result == kMaintCancel || result == kMaintFailed; }

// Slots 11, 13, 14, 15 and 16 go to their own handlers; 18, like any other slot, reaches
// CalColorDlgProc.
INT_PTR CallMaintSlot(CServicesBase* object, int slot, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (slot) {
    case 11: return object->DefaultDlgProc(window, msg, wParam, lParam);
    case 13: return object->AlignDlgProc(window, msg, wParam, lParam);
    case 14: return object->AlignCheckDlgProc(window, msg, wParam, lParam);
    case 15: return object->CleanDlgProc(window, msg, wParam, lParam);
    case 16: return object->CleanResultDlgProc(window, msg, wParam, lParam);
    default: return object->CalColorDlgProc(window, msg, wParam, lParam);
  }
}

// The dialog procedure of one slot: binds the dialog to its object's chain node at WM_INITDIALOG
// and passes every message to the object's slot.
template <int Slot>
INT_PTR CALLBACK MaintDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Exceptions are caught here so none crosses the Windows callback; the dialog is closed as
  // cancelled instead.
  try {
    if (msg == WM_INITDIALOG) {
      // RunDialogTemplate passes the object as the init parameter of DialogBoxIndirectParamW, so
      // only WM_INITDIALOG carries it; later messages reach the object through the node bound to
      // this window.
      auto* object = reinterpret_cast<CServicesBase*>(lParam);
      if (!object || !object->IsReady() || !SrvChain::BindDialog(object, window)) {
        EndDialog(window, IDCANCEL);
        return FALSE;
      }
    }
    // A window with no bound node, or a node without an object, gets FALSE so Windows applies its
    // default handling.
    SrvChainNode* node = SrvChain::FindByDialog(window);
    if (!node || !node->object) return FALSE;
    return CallMaintSlot(node->object, Slot, window, msg, wParam, lParam);
  } catch (...) {
    EndDialog(window, IDCANCEL);
    return FALSE;
  }
}

// Sets each row whose dialog matches; control 0 targets the dialog window itself (its title), and
// a control missing from the template is skipped.
void SetStepTexts(CServicesBase* object, HWND window, const StepText* texts, size_t count, int dialog) {
  for (size_t i = 0; i < count; ++i) {
    if (texts[i].dialog != dialog) continue;
    HWND target = texts[i].control ? GetDlgItem(window, texts[i].control) : window;
    if (target) object->SetItemText(texts[i].stringId, target, texts[i].fallback);
  }
}

}  // namespace

// Maps a slot to its instantiated procedure; an unknown slot gives nullptr, which
// RunDialogTemplate answers with kMaintCancel without showing anything.
DLGPROC MaintDialogProcedure(int slot) {
  switch (slot) {
    case 11: return MaintDlgProc<11>;
    case 13: return MaintDlgProc<13>;
    case 14: return MaintDlgProc<14>;
    case 15: return MaintDlgProc<15>;
    case 16: return MaintDlgProc<16>;
    case 18: return MaintDlgProc<18>;
    default: return nullptr;
  }
}

// Without mirroring the id is returned as is; mirrored, a listed id gives its twin, e.g. 227
// becomes 400, and an unlisted one such as 456 stays itself.
int CServicesBase::MaintTemplateFor(int id) const {
  if (!m_bMirrored) return id;
  for (const auto& t : kMaintTwins) {
    if (t.id == id) return t.twin;
  }
  return id;
}

int CServicesBase::RunStep(HWND owner, int id, int slot) {
  // Recorded before the dialog runs because StepDlgProc and its text and picture tables key on
  // m_nDialogId, not on the template actually loaded.
  m_nDialogId = static_cast<DWORD>(id);
  return RunDialog(owner, id, MaintDialogProcedure(slot));
}

// A warning (caption 155, text 85) is shown only when m_bWarnFirst is set. TRUE lets the procedure
// go on; FALSE stores the box's ending answer in *answer for the caller to return.
BOOL CServicesBase::PassWarning(HWND owner, int* answer) {
  if (!m_bWarnFirst) return TRUE;
  int warned = ShowMessage(155, 85, MB_ICONWARNING, owner);
  if (!IsEndingResult(warned)) return TRUE;
  *answer = warned;
  return FALSE;
}

// Returns the MessageBoxW answer, or kMaintFailed when the object is not ready, memory cannot be
// locked, either string is empty or missing, or anything throws.
int CServicesBase::ShowMessage(int captionId, int textId, UINT style, HWND owner) {
  try {
    if (!IsReady()) return kMaintFailed;
    // Each block holds 256 WCHARs, the size passed to GetString.
    CMemBlock textBlock(256 * sizeof(WCHAR), 5), captionBlock(256 * sizeof(WCHAR), 5);
    auto* text = static_cast<WCHAR*>(textBlock.Lock());
    auto* caption = static_cast<WCHAR*>(captionBlock.Lock());
    if (!text || !caption) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return kMaintFailed;
    }
    int result = kMaintFailed;
    if (m_pModule->GetString(textId, text, 256) > 0 && m_pModule->GetString(captionId, caption, 256) > 0) {
      result = MessageBoxW(owner, text, caption, style);
    }
    textBlock.Unlock();
    captionBlock.Unlock();
    return result;
  } catch (...) {
    return kMaintFailed;
  }
}

// Maps the id to its mirrored twin first; RunDialogTemplate on its own runs a template id as
// given.
int CServicesBase::RunDialog(HWND owner, int id, DLGPROC procedure) {
  return RunDialogTemplate(owner, MaintTemplateFor(id), procedure);
}

int CServicesBase::RunDialogTemplate(HWND owner, int templateId, DLGPROC procedure) {
  try {
    if (!IsReady()) return kMaintFailed;
    // The template comes from m_pModule; a missing template, like a null procedure, counts as a
    // cancel rather than a failure.
    LPCDLGTEMPLATEW dialogTemplate = m_pModule->LoadDialogTemplate(static_cast<WORD>(templateId));
    if (!procedure || !dialogTemplate) return kMaintCancel;
    // If SrvChain::ClearDialog fails, the run stops as kMaintFailed before any window exists.
    if (!SrvChain::ClearDialog(this)) return kMaintFailed;
    INT_PTR result =
        DialogBoxIndirectParamW(m_hInstance, dialogTemplate, owner, procedure, reinterpret_cast<LPARAM>(this));
    // A dialog that could not run was not answered: the procedure stops as if it were cancelled.
    return result == -1 ? kMaintCancel : static_cast<int>(result);
  } catch (...) {
    return kMaintFailed;
  }
}

// Sets the window's text to what ServiceText writes for the id and fallback, within the
// 256-character buffer.
void CServicesBase::SetItemText(int id, HWND window, LPCWSTR fallback) {
  WCHAR text[256];
  SetWindowTextW(window, ServiceText(id, fallback, text, 256));
}

INT_PTR CServicesBase::DialogHook(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Slot 11's handler; the align-check, clean and clean-result handlers below also end up here
// unless a derived class replaces them.
INT_PTR CServicesBase::DefaultDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return StepDlgProc(window, msg, wParam, lParam);
}
INT_PTR CServicesBase::AlignCheckDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefaultDlgProc(window, msg, wParam, lParam);
}
INT_PTR CServicesBase::CleanDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefaultDlgProc(window, msg, wParam, lParam);
}
INT_PTR CServicesBase::CleanResultDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefaultDlgProc(window, msg, wParam, lParam);
}
// The base class handles no colour-calibration message; FALSE leaves every message to Windows.
INT_PTR CServicesBase::CalColorDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
BOOL CServicesBase::OnPrintPage() { return TRUE; }

// The shared step procedure: WM_INITDIALOG fills texts, WM_COMMAND ends the dialog with the
// button's id as result, and WM_PAINT or WM_NOTIFY draws the dialog's picture.
INT_PTR CServicesBase::StepDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM) {
  if (!IsReady()) {
    EndDialog(window, IDCANCEL);
    return FALSE;
  }
  // This is the id RunStep recorded, not necessarily the template running, so a mirrored twin
  // still finds the rows of its original id.
  int dialog = static_cast<int>(m_nDialogId);
  switch (msg) {
    case WM_INITDIALOG: {
      // Dialog 227 takes the automatic-calibration texts when the align key is AutomaticAlign
      // (compared without case) and the manual alignment texts otherwise.
      if (dialog == 227) {
        if (lstrcmpiW(m_szAlignKey, u"AutomaticAlign") == 0) {
          SetStepTexts(this, window, kAutoAlignTexts, std::size(kAutoAlignTexts), dialog);
        } else {
          SetStepTexts(this, window, kAlignTexts, std::size(kAlignTexts), dialog);
        }
      } else {
        SetStepTexts(this, window, kStepTexts, std::size(kStepTexts), dialog);
      }
      // Common buttons are labelled on every step dialog that has them, after the per-dialog rows.
      if (HWND c = GetDlgItem(window, IDCANCEL)) SetItemText(42, c, u"&Cancel");
      if (HWND c = GetDlgItem(window, 241)) SetItemText(154, c, u"P&rime");
      if (HWND c = GetDlgItem(window, 225)) SetItemText(49, c, u"&Done");
      // Dialog 289 gets its combo box filled from the driver's cartridge option before it shows.
      if (dialog == kCartridgeDialog) FillCartridgeList(window);
      // Returning FALSE from WM_INITDIALOG tells Windows not to set the default focus.
      return FALSE;
    }
    case WM_COMMAND: {
      // Only notification code 0, such as a button click or menu choice, is handled.
      if (HIWORD(wParam) != 0) return FALSE;
      int id = LOWORD(wParam);
      // These ids end the dialog and become RunDialog's result; e.g. 381 (Print Page) is what
      // PrintConfigurationPage checks before sending job 17. Other commands are ignored.
      if (id == 2 || id == 200 || id == 216 || id == 225 || id == 226 || id == 241 || id == 381) {
        // The combination chosen applies whichever button (Cancel and the close box too) ends 289.
        if (dialog == kCartridgeDialog && id != 381) m_nCartridgeType = ApplyCartridgeSelection(window);
        EndDialog(window, id);
      }
      return FALSE;
    }
    case WM_PAINT:
    case WM_NOTIFY: {
      // The bitmap is reloaded from the string module on each message, copied at its own size to
      // the picture's top left corner, then freed.
      HWND picture = GetDlgItem(window, kPictureControl);
      int bitmapId = 0;
      for (const auto& p : kStepPictures) {
        if (p.dialog == dialog) {
          bitmapId = p.bitmap;
          break;
        }
      }
      // Nothing is drawn when the dialog has no picture control, no kStepPictures row, or no
      // string module loaded.
      if (picture && bitmapId && m_helper.StringModule()) {
        HBITMAP bitmap = LoadBitmapW(m_helper.StringModule(), MAKEINTRESOURCEW(bitmapId));
        if (bitmap) {
          BITMAP info{};
          GetObjectW(bitmap, sizeof info, &info);
          PAINTSTRUCT ps;
          HDC dc = BeginPaint(picture, &ps);
          HDC source = CreateCompatibleDC(dc);
          HGDIOBJ old = SelectObject(source, bitmap);
          BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
          SelectObject(source, old);
          DeleteDC(source);
          EndPaint(picture, &ps);
          DeleteObject(bitmap);
        }
      }
      // WM_NOTIFY reports TRUE as handled; WM_PAINT returns FALSE so the default dialog handling
      // still runs.
      return msg == WM_NOTIFY ? TRUE : FALSE;
    }
    default:
      return FALSE;
  }
}

// Reads the cartridge setting as narrow text and forces a terminator in the last byte in case the
// read filled the buffer. It then widens the text with the ANSI code page and maps the keyword to
// its code; a failed read or conversion, or an unlisted keyword, gives 0.
int CServicesBase::GetCartridgeType() {
  CHAR narrow[50] = {};
  if (!GetDriverSetting("QXConfigureCartridgeOption", narrow, sizeof narrow)) return 0;
  narrow[sizeof narrow - 1] = 0;
  WCHAR keyword[50] = {};
  if (!MultiByteToWideChar(CP_ACP, 0, narrow, -1, keyword, 50)) return 0;
  for (const auto& c : kCartridgeCodes) {
    if (lstrcmpiW(keyword, c.keyword) == 0) return c.code;
  }
  return 0;
}

// Options whose data is a resource id rather than a string are not added, so combo positions can
// differ from option indexes; that is why the current selection is found in the combo by its text.
void CServicesBase::FillCartridgeList(HWND dialog) {
  CDriverHelper helper;
  POPTITEM item = nullptr;
  // A missing feature or option type leaves the combo box empty.
  if (helper.FindOptItemByKeyword(m_pDriverParam, kCartridgeFeature, &item) != 0 || !item || !item->pOptType) return;
  HWND combo = GetDlgItem(dialog, kCartridgeCombo);
  POPTTYPE type = item->pOptType;
  // A null option-parameter array stops the loop at once.
  for (WORD i = 0; i < type->Count && type->pOptParam; ++i) {
    LPWSTR text = type->pOptParam[i].pData;
    if (IS_INTRESOURCE(text)) continue;
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  // The selection is made only when Sel is a valid index to a string option whose text is in the
  // list.
  if (item->Sel >= 0 && item->Sel < type->Count && type->pOptParam && !IS_INTRESOURCE(type->pOptParam[item->Sel].pData)) {
    int entry = CDriverHelper::FindComboItemByText(type->pOptParam[item->Sel].pData, combo);
    if (entry >= 0) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  }
}

// Maps the combo's current entry back to its option index, selects that option in the driver
// parameters and returns the code GetCartridgeType then reads; no feature or no selection gives 0.
int CServicesBase::ApplyCartridgeSelection(HWND dialog) {
  CDriverHelper helper;
  POPTITEM item = nullptr;
  if (helper.FindOptItemByKeyword(m_pDriverParam, kCartridgeFeature, &item) != 0 || !item) return 0;
  HWND combo = GetDlgItem(dialog, kCartridgeCombo);
  LRESULT entry = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (entry == CB_ERR) return 0;
  int option = CDriverHelper::FindComboItemOption(static_cast<int>(entry), combo, item);
  if (option >= 0) helper.SelectOptionByIndex(m_pDriverParam, kCartridgeFeature, option, 2);
  return GetCartridgeType();
}

// Loads the job module at most once: when a module is already held, or the sheet is null, it
// returns at once.
void CServicesBase::LoadJobModule(POEMUIPSPARAM sheet) {
  if (m_hJobModule || !sheet) return;
  // The INI file, the driver's files and the module's path all come from the driver's record.
  CQueryMemo memo;
  WCHAR name[31] = {};
  // The file name holds at most 30 characters plus its terminator.
  ReadComponentFileName(sheet->hPrinter, u"Component_R_E", u"svcjobs.DLL", name);
  CDriverHelper helper;
  // Only a file the driver installed is loaded.
  if (!name[0] || !helper.IsDependentFile(sheet->hPrinter, name)) return;
  WCHAR* path = nullptr;
  if (!helper.GetDriverFilePath(sheet->hPrinter, &path, name) || !path) return;
  // A failed load leaves m_hJobModule null, so LoadJobResource finds no jobs; the path is freed
  // whether or not the load worked.
  m_hJobModule = LoadLibraryW(path);
  LocalFree(path);
}

// Finds a job of type 275 and language 0 by id in the job module. *size is 0 whenever nothing is
// found, and the bytes belong to the module, so they stay valid only while it is loaded.
const BYTE* CServicesBase::LoadJobResource(int id, DWORD* size) {
  static const BYTE kEmptyJob[1] = {0};
  *size = 0;
  if (!m_hJobModule) return nullptr;
  HRSRC found =
      FindResourceExW(m_hJobModule, MAKEINTRESOURCEW(kJobResourceType), MAKEINTRESOURCEW(static_cast<WORD>(id)), 0);
  if (!found) return nullptr;
  *size = SizeofResource(m_hJobModule, found);
  HGLOBAL loaded = LoadResource(m_hJobModule, found);
  const BYTE* bytes = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  // A job of no bytes is still a job: it is sent as an empty document.
  if (!bytes && *size == 0 && loaded) return kEmptyJob;
  return bytes;
}

// The name buffer must hold 64 WCHARs. It is filled from the string id, or, when there is no
// module or the string is empty, from the fallback cut to 63 characters.
void CServicesBase::JobName(int id, LPCWSTR fallback, WCHAR* name) {
  name[0] = 0;
  if (!m_pModule || m_pModule->GetString(id, name, 64) <= 0) lstrcpynW(name, fallback, 64);
}

// Sends one job resource as a raw print document named by nameId, or by string 88 (fallback
// Maintenance) when that string is empty. Returns FALSE when the object is not ready, the job is
// missing, the document cannot start or the write fails.
BOOL CServicesBase::SendJobResource(int jobId, int nameId) {
  try {
    if (!IsReady()) return FALSE;
    WCHAR name[64] = {};
    if (m_pModule->GetString(nameId, name, 64) <= 0) JobName(88, u"Maintenance", name);
    DWORD size = 0;
    const BYTE* bytes = LoadJobResource(jobId, &size);
    if (!bytes) return FALSE;
    CRawJob job;
    if (!job.Start(m_pszPrinterName, name)) return FALSE;
    return job.Write(bytes, size);
  } catch (...) {
    return FALSE;  // the job's destructor ended the page and the document and closed the printer
  }
}

// Each maintenance page pairs a job resource with a string for its document name, e.g. the
// alignment page is job 12 named by string 149.
BOOL CServicesBase::PrintAlignmentPage() { return SendJobResource(12, 149); }
BOOL CServicesBase::PrintAlignCheckPage() { return SendJobResource(13, 90); }
BOOL CServicesBase::StartClean() { return SendJobResource(234, 61); }
BOOL CServicesBase::StartPrime() { return SendJobResource(242, 91); }

// Shows the warning, then dialog 440 on slot 15, which reaches StepDlgProc; any result other than
// cancel or failure is returned as the answer.
int CServicesBase::PrintConfigurationPage(HWND owner) {
  try {
    int answer = 0;
    if (!PassWarning(owner, &answer)) return answer;
    int result = RunStep(owner, kConfigDialog, 15);
    if (IsEndingResult(result)) return result;
    // The page goes out only for Print Page; the answer is the dialog's whatever the job did.
    if (result == 381) SendJobResource(17, 227);
    return result;
  } catch (...) {
    return kMaintFailed;
  }
}

// The base class has no colour calibration and returns 0 without showing any dialog.
int CServicesBase::CalibrateColor(HWND) { return 0; }

// Reads the four option names of QXCleaningFilesData: the first gives the single test job, and
// each of the next three gives the three jobs of one cleaning level. The ids are zeroed first, so
// a failed read leaves every job id 0.
BOOL CServicesBase::ReadCleaningJobs() {
  m_nCleanTestJob = 0;
  std::memset(m_nCleanJobs, 0, sizeof m_nCleanJobs);
  CDriverHelper helper;
  WCHAR** names = nullptr;
  DWORD count = 0;
  if (helper.GetFeatureOptionNames(m_pDriverParam, u"QXCleaningFilesData", &names, &count) != 0 || !names) return FALSE;
  // The names are freed on this path as on success.
  if (count != 4) {
    CDriverHelper::FreeStringArray(names, count);
    return FALSE;
  }
  ReadCleaningJobText(names[0], &m_nCleanTestJob, 1, true);
  for (DWORD t = 1; t < 4; ++t) ReadCleaningJobText(names[t], m_nCleanJobs[t - 1], 3, false);
  CDriverHelper::FreeStringArray(names, count);
  return TRUE;
}
