// CPaperMediaPage: the size and type lists with their tree pop-ups and recent choices, the option
// lookups by display text, the paper-size rules, the dimensions text and the Paper Options layout.
#include <cmath>

#include "CPaperMediaPage.h"
#include "PaperMediaUtil.h"
#include "platform/Errors.h"
#include "platform/Shell.h"

using namespace pq;

namespace {

// Byte offsets into the working copy returned by Work(). RecentType addresses one of the three
// type slots from kRecentTypes.
constexpr size_t kRecentSizes = 116;        // three DMPUB_FORMNAME option indexes, most recent first
constexpr size_t kRecentTypes = 3664;       // three display names of 50 characters, oldest first
// Each recent-type slot is 100 bytes, that is 50 WCHARs, so slot 2 starts at kRecentTypes + 200
// and the three slots span 300 bytes.
constexpr size_t kRecentTypeBytes = 100;
// Offset of the unit flag; UpdatePaperDimensionsText passes it on, and a nonzero value makes
// FormatPaperDimensions write millimetres instead of inches.
constexpr size_t kUnits = 3964;

WCHAR* RecentType(BYTE* work, int slot) { return reinterpret_cast<WCHAR*>(work + kRecentTypes + slot * kRecentTypeBytes); }

// The text of the tree's selected item (at most 50 characters); false without one.
bool SelectedTreeText(HWND tree, WCHAR* text) {
  // TVGN_CARET asks for the selected item; a null handle means nothing is selected.
  auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item) return false;
  TVITEMW tv{};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = text;
  // The limit of 50 keeps the copied text within one recent-type slot, even though the callers'
  // buffers hold 64 characters.
  tv.cchTextMax = 50;
  // Cleared first, so a failed TVM_GETITEMW or an item with empty text both give false.
  text[0] = 0;
  return SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)) && text[0];
}

// The help file path is read from the private devmode at kOffHelpPath; without that devmode no
// help is shown. The ids array is the WinHelp table of control-id and help-id pairs, ended by a
// zero pair.
void PopupHelp(HWND window, TabPageContext* context, UINT command, const DWORD* ids) {
  BYTE* pdm = Pdm(context);
  if (!pdm) return;
  WinHelpW(window, reinterpret_cast<LPCWSTR>(pdm + kOffHelpPath), command, reinterpret_cast<ULONG_PTR>(ids));
}

// A pop-up's WM_HELP (the control asked about) or WM_CONTEXTMENU (the control clicked) with its ids.
void AnswerPopupHelp(UINT msg, WPARAM wParam, LPARAM lParam, TabPageContext* context, const DWORD* ids) {
  // For WM_HELP the target control comes from HELPINFO; a null HELPINFO shows nothing. For
  // WM_CONTEXTMENU the clicked window arrives in wParam.
  if (msg == WM_HELP) {
    auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    if (info) PopupHelp(static_cast<HWND>(info->hItemHandle), context, HELP_WM_HELP, ids);
  } else {
    PopupHelp(reinterpret_cast<HWND>(wParam), context, HELP_CONTEXTMENU, ids);
  }
}

}  // namespace

// ---- Pop-ups ----

INT_PTR CALLBACK MediaTypeTreeviewPopupDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Both plain procedures forward unchanged to the class procedures below.
  return CPaperMediaPage::MediaTypeTreeviewPopupDlgProc(dialog, msg, wParam, lParam);
}

INT_PTR CALLBACK PaperSizeTreeviewPopupDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CPaperMediaPage::PaperSizeTreeviewPopupDlgProc(dialog, msg, wParam, lParam);
}

INT_PTR CALLBACK CPaperMediaPage::MediaTypeTreeviewPopupDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Guarded is given FALSE as the result to fall back on, so the dialog manager sees "not handled"
  // in that case.
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    if (msg == WM_INITDIALOG) {
      auto* context = reinterpret_cast<TabPageContext*>(lParam);
      // WM_INITDIALOG carries the page context as lParam. Without a context, its page or its rules
      // the tree is left empty and ERROR_INVALID_DATA is set as the last error.
      if (!context || !context->tab || !context->rules) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      auto* page = static_cast<CPaperMediaPage*>(context->tab);
      // Button and title texts are set before the tree is filled. Each text comes from its
      // resource id, with the English text as the fallback.
      page->SetMediaTypePopupTexts(dialog);
      context->rules->FillPaperTypeGroups(GetDlgItem(dialog, id::kMediaTypeTree), Param(context));
      // The context is kept in DWLP_USER. Every later message finds it again through
      // CTabData::PageContextOf; messages that arrive before this point find none and return
      // FALSE.
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
      // Returning FALSE from WM_INITDIALOG leaves focus where the dialog manager put it.
      return FALSE;
    }
    // Only commands and the two help messages are handled; everything else goes to the default
    // dialog handling.
    if (msg != WM_COMMAND && msg != WM_HELP && msg != WM_CONTEXTMENU) return FALSE;
    TabPageContext* context = CTabData::PageContextOf(dialog, CTabData::kNeedSheet);
    if (!context) return FALSE;
    auto* page = static_cast<CPaperMediaPage*>(context->tab);
    if (msg == WM_COMMAND) {
      // A nonzero high word is a control notification other than a click, so it is ignored.
      if (HIWORD(wParam) != 0) return FALSE;
      if (LOWORD(wParam) == IDOK) {
        WCHAR text[64];
        // The recent-type list changes only when a tree item is selected and its text names a
        // media-type option. OK always closes the dialog, even when nothing was chosen.
        if (SelectedTreeText(GetDlgItem(dialog, id::kMediaTypeTree), text) && page->SelectMediaTypeByName(context, text)) {
          page->AddRecentMediaType(context, text);
        }
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    // Both kinds of context help answer with the tree's help.
    DWORD ids[4] = {};
    // Both help messages use the same table: the tree's control id paired with the media-type
    // feature's help id.
    page->GetMediaTypePopupHelpIds(dialog, ids, context);
    AnswerPopupHelp(msg, wParam, lParam, context, ids);
    return TRUE;
  });
}

INT_PTR CALLBACK CPaperMediaPage::PaperSizeTreeviewPopupDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  return platform::Guarded<INT_PTR>(FALSE, [&]() -> INT_PTR {
    // Fills the tree for the unit now chosen and then scrolls it to the top. It is used both on
    // open and after a unit switch.
    auto fillTree = [&](TabPageContext* context) {
      HWND tree = GetDlgItem(dialog, id::kPaperSizeTree);
      context->rules->FillPaperSizeGroups(tree, Param(context));
      SendMessageW(tree, WM_VSCROLL, SB_TOP, 0);
    };
    if (msg == WM_INITDIALOG) {
      auto* context = reinterpret_cast<TabPageContext*>(lParam);
      if (!context || !context->tab || !context->rules) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
      }
      auto* page = static_cast<CPaperMediaPage*>(context->tab);
      page->SetWindowTextById(849, GetDlgItem(dialog, IDOK), u"OK");
      page->SetWindowTextById(850, GetDlgItem(dialog, IDCANCEL), u"Cancel");
      page->SetWindowTextById(5059, dialog, u"Size is:");
      page->SetWindowTextById(5048, GetDlgItem(dialog, id::kMetric), u"Metric");
      page->SetWindowTextById(5049, GetDlgItem(dialog, id::kEnglish), u"English");
      page->SetWindowTextById(5078, GetDlgItem(dialog, id::kDisplayIs), u"Display only :");
      // The radio buttons follow the current option of the QXPaperSizeTreeviewPopup item. If that
      // option's text is neither "English" nor "Metric", both buttons keep their template state.
      if (POPTITEM unit = Item(context, u"QXPaperSizeTreeviewPopup")) {
        LPCWSTR text = OptionText(unit, unit->Sel);
        if (text && lstrcmpW(text, u"English") == 0) {
          Check(GetDlgItem(dialog, id::kEnglish), true);
          Check(GetDlgItem(dialog, id::kMetric), false);
        } else if (text && lstrcmpW(text, u"Metric") == 0) {
          Check(GetDlgItem(dialog, id::kMetric), true);
          Check(GetDlgItem(dialog, id::kEnglish), false);
        }
      }
      fillTree(context);
      SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
      return FALSE;
    }
    if (msg != WM_COMMAND && msg != WM_HELP && msg != WM_CONTEXTMENU) return FALSE;
    TabPageContext* context = CTabData::PageContextOf(dialog, CTabData::kNeedSheet);
    if (!context) return FALSE;
    auto* page = static_cast<CPaperMediaPage*>(context->tab);
    if (msg == WM_COMMAND) {
      if (HIWORD(wParam) != 0) return FALSE;
      WORD control = LOWORD(wParam);
      if (control == id::kMetric || control == id::kEnglish) {
        // The handler does nothing unless the clicked button is now checked. This keeps the tree
        // from being refilled without a change of unit.
        if (!Checked(GetDlgItem(dialog, control))) return TRUE;
        LPCWSTR wanted = control == id::kMetric ? u"Metric" : u"English";
        if (POPTITEM unit = Item(context, u"QXPaperSizeTreeviewPopup")) {
          int index = -1;
          // The loop stops at the first option whose text equals the wanted unit; index stays at
          // -1 when no option has that text.
          for (WORD i = 0; i < unit->pOptType->Count && index < 0; ++i) {
            LPCWSTR text = OptionText(unit, i);
            if (text && lstrcmpW(text, wanted) == 0) index = i;
          }
          // Without such an option the selection refuses the index.
          Select(context, u"QXPaperSizeTreeviewPopup", index);
        }
        // The whole tree is removed before refilling, because fillTree only adds items; otherwise
        // both unit groups would be listed.
        SendMessageW(GetDlgItem(dialog, id::kPaperSizeTree), TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        fillTree(context);
        return TRUE;
      }
      if (control == IDOK) {
        WCHAR text[64];
        // The return value is not checked here: OK closes the dialog whether or not the text
        // matched a paper-size option.
        if (SelectedTreeText(GetDlgItem(dialog, id::kPaperSizeTree), text)) page->SelectPaperSizeByName(context, text);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (control == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    DWORD ids[4] = {};
    page->GetPaperSizePopupHelpIds(dialog, ids, context);
    AnswerPopupHelp(msg, wParam, lParam, context, ids);
    return TRUE;
  });
}

// Sets the localized OK, Cancel and title texts of the media-type pop-up, with the English text as
// the fallback.
void CPaperMediaPage::SetMediaTypePopupTexts(HWND popup) {
  SetWindowTextById(849, GetDlgItem(popup, IDOK), u"OK");
  SetWindowTextById(850, GetDlgItem(popup, IDCANCEL), u"Cancel");
  SetWindowTextById(3152, popup, u"Type is:");
}

void CPaperMediaPage::GetMediaTypePopupHelpIds(HWND, DWORD* ids, TabPageContext* context) {
  int help = -1;
  // BIND_PROBE with no controls is used only to get the feature's help id. The id stays at -1 if
  // the probe does not write one.
  Model(context)->BindFeatureToComboBox(DMPUB_MEDIATYPE, nullptr, nullptr, nullptr, kDocMode, BIND_PROBE, 0, 0, &help);
  ids[0] = id::kMediaTypeTree;
  ids[1] = static_cast<DWORD>(help);
  // The two trailing zeros end the WinHelp id table.
  ids[2] = ids[3] = 0;
}

void CPaperMediaPage::GetPaperSizePopupHelpIds(HWND, DWORD* ids, TabPageContext* context) {
  int help = -1;
  Model(context)->BindFeatureToComboBox(DMPUB_FORMNAME, nullptr, nullptr, nullptr, kDocMode, BIND_PROBE, 0, 0, &help);
  ids[0] = id::kPaperSizeTree;
  ids[1] = static_cast<DWORD>(help);
  ids[2] = ids[3] = 0;
}

// ---- Lookups by display text and the short lists ----

namespace {

// Finds the option whose display text equals text exactly (case-sensitive), makes it the item's
// selection and calls report. It returns 1 on a match and 0 on no match or missing input.
int SelectItemByName(CFeatureModel* model, POEMCUIPPARAM param, POPTITEM item, LPCWSTR text,
                     const std::function<void(POPTITEM, LONG, int)>& report) {
  if (!param || !param->poemuiobj || !item || !text) return 0;
  (void)model;
  for (WORD i = 0; i < item->pOptType->Count; ++i) {
    LPCWSTR option = OptionText(item, i);
    if (!option || lstrcmpW(option, text) != 0) continue;
    BYTE& flags = item->pOptType->pOptParam[i].Flags;
    bool disabled = flags & OPTPF_DISABLED;
    // A disabled option has its OPTPF_DISABLED flag cleared only for the duration of the report,
    // so the change is accepted; the flag is then set again. The option stays disabled, but it is
    // now selected.
    if (disabled) flags &= static_cast<BYTE>(~OPTPF_DISABLED);
    item->Sel = i;
    report(item, 0, i);
    if (disabled) flags |= OPTPF_DISABLED;
    return 1;
  }
  return 0;
}

}  // namespace

int CPaperMediaPage::SelectMediaTypeByName(TabPageContext* context, LPCWSTR text) {
  return SelectItemByName(Model(context), Param(context), PubItem(context, DMPUB_MEDIATYPE), text,
                          [&](POPTITEM item, LONG previous, int option) {
                            ReportChange(Param(context), item, previous, kDocMode, option, false);
                          });
}

int CPaperMediaPage::SelectPaperSizeByName(TabPageContext* context, LPCWSTR text) {
  return SelectItemByName(Model(context), Param(context), PubItem(context, DMPUB_FORMNAME), text,
                          [&](POPTITEM item, LONG previous, int option) {
                            ReportChange(Param(context), item, previous, kDocMode, option, false);
                          });
}

void CPaperMediaPage::AddRecentMediaType(TabPageContext* context, LPCWSTR text) {
  // This runs only when the media-type list is the pop-up kind. Empty or null text is ignored.
  if (!m_mediaTypePopup || !text || !text[0]) return;
  BYTE* work = Work(context);
  HWND list = Control(id::kType);
  int count = list ? static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0)) : 0;
  bool known = false;
  WCHAR entry[256];
  // The last list entry is "More...", which FillMediaTypePopupList appends, so it is skipped. A
  // text already in the list or already in a slot adds nothing new, but the list is still rebuilt
  // and reselected.
  for (int i = 0; i + 1 < count && !known; ++i) known = ListText(list, i, entry) && lstrcmpW(entry, text) == 0;
  for (int s = 0; s < 3 && !known; ++s) known = lstrcmpW(RecentType(work, s), text) == 0;
  if (!known) {
    int slot = -1;
    // A new text goes into the first empty slot. When all three slots are full, slots 1 and 2 move
    // down to 0 and 1, which drops the oldest entry, and the text goes into slot 2.
    for (int s = 0; s < 3 && slot < 0; ++s) {
      if (!RecentType(work, s)[0]) slot = s;
    }
    if (slot < 0) {
      std::memmove(RecentType(work, 0), RecentType(work, 1), 2 * kRecentTypeBytes);
      slot = 2;
    }
    // The slot is zeroed before the copy so that no bytes of the old name remain after the new
    // terminator.
    std::memset(RecentType(work, slot), 0, kRecentTypeBytes);
    lstrcpynW(RecentType(work, slot), text, 50);
  }
  FillMediaTypePopupList(list, context);
  LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
  // If the text is not in the rebuilt list, the first entry is selected instead.
  SendMessageW(list, CB_SETCURSEL, at == CB_ERR ? 0 : static_cast<WPARAM>(at), 0);
}

void CPaperMediaPage::UpdateRecentPaperSizes(TabPageContext* context) {
  BYTE* work = Work(context);
  POPTITEM form = PubItem(context, DMPUB_FORMNAME);
  if (!form) return;
  int slots[3];
  for (int s = 0; s < 3; ++s) slots[s] = Get<int>(work, kRecentSizes + 4 * s);
  // Entries that no longer name an option are dropped; the later ones move forward.
  int kept[3] = {-1, -1, -1}, n = 0;
  for (int s = 0; s < 3; ++s) {
    // A slot holding -1 is less than Count and so is also kept; only indexes at or above the
    // option count are removed.
    if (slots[s] < form->pOptType->Count) kept[n++] = slots[s];
  }
  HWND list = Control(id::kSize);
  // Reordering happens only when the size list already has entries. On the first fill only the
  // pruning is saved.
  if (list && SendMessageW(list, CB_GETCOUNT, 0, 0) > 0) {
    int current = static_cast<int>(form->Sel);
    LPCWSTR text = OptionText(form, form->Sel);
    bool inList = text && SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(text)) != CB_ERR;
    // If the current paper is not listed, it goes to the front and the oldest slot falls off. For
    // example, {4, 7, 9} with current 12 becomes {12, 4, 7}.
    if (!inList) {
      kept[2] = kept[1];
      kept[1] = kept[0];
      kept[0] = current;
    } else {
      // If the current paper is listed, it moves to the front. For example, {4, 7, 9} with current
      // 9 becomes {9, 4, 7}. When current is not among the slots, at stays 0 and the order is
      // unchanged.
      int at = 0;
      for (int s = 0; s < 3; ++s) {
        if (kept[s] == current) {
          at = s;
          break;
        }
      }
      int moved = kept[at];
      for (int s = at; s > 0; --s) kept[s] = kept[s - 1];
      kept[0] = moved;
    }
  }
  for (int s = 0; s < 3; ++s) Put<int>(work, kRecentSizes + 4 * s, kept[s]);
}

void CPaperMediaPage::FillPaperSizePopupList(HWND list, TabPageContext* context) {
  POPTITEM form = PubItem(context, DMPUB_FORMNAME);
  if (!list || !form) return;
  CFeatureModel* model = Model(context);
  // The keyword is looked up under this page's twin of the PaperSize feature. The display name
  // that OptionKeywordToName allocates is freed at the end.
  LPCWSTR keyword = Twin(context, u"PaperSize");
  WCHAR initial[256] = {};
  model->GetInitialOptionText(context->plugin, keyword, initial);
  // Outside installation there is no starting option: the current one heads the list, so that the
  // short list always shows the paper in force.
  if (!initial[0]) ReadOption(context, keyword, initial);
  WCHAR* initialName = nullptr;
  bool found = initial[0] && model->OptionKeywordToName(Param(context), keyword, initial, &initialName) == HR_OK &&
               initialName;
  LPCWSTR current = OptionText(form, form->Sel);
  // The recent sizes are updated only when the starting paper differs from the current selection,
  // which puts the current paper at the front of the slots.
  if (found && (!current || lstrcmpW(initialName, current) != 0)) UpdateRecentPaperSizes(context);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  if (found) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(initialName));
  // The starting paper's option index, so that a recent slot naming the same option is not listed
  // a second time. It is -1 when there is no starting text.
  int initialIndex = initial[0] ? model->ProbeOptionPosition(Param(context), initial, keyword, form) : -1;
  BYTE* work = Work(context);
  for (int s = 0; s < 3; ++s) {
    int slot = Get<int>(work, kRecentSizes + 4 * s);
    // Out-of-range slots are cleared to -1 in the working copy as well, so they are dropped for
    // good.
    if (slot >= form->pOptType->Count) {
      slot = -1;
      Put<int>(work, kRecentSizes + 4 * s, -1);
    }
    if (slot != -1 && slot != initialIndex) {
      if (LPCWSTR text = OptionText(form, slot)) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
  }
  current = OptionText(form, form->Sel);
  LRESULT at = current ? SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(current))
                       : CB_ERR;
  // The current paper is selected; if it is not among the entries, the first entry (the starting
  // paper) is selected.
  SendMessageW(list, CB_SETCURSEL, at == CB_ERR ? 0 : static_cast<WPARAM>(at), 0);
  WCHAR more[256];
  Text(this, 3119, u"More...", more);
  // "More..." is always appended last. Other code relies on it being the final entry.
  SendMessageW(list, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(more));
  LocalFree(initialName);
}

void CPaperMediaPage::FillMediaTypePopupList(HWND list, TabPageContext* context) {
  if (!m_mediaTypePopup || !list) return;
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  POPTITEM media = PubItem(context, DMPUB_MEDIATYPE);
  if (!media) return;
  BYTE* work = Work(context);
  DWORD mediaId = Get<DWORD>(work, kOffPairMedia);
  int position = -1;
  if (context->settings) {
    // The pair's media id is looked up in the device's media-type list; when an id appears more
    // than once, the last matching position is used.
    for (DWORD i = 0; i < context->settings->mediaTypeCount; ++i) {
      if (context->settings->mediaTypes[i] == mediaId) position = static_cast<int>(i);
    }
  }
  // The pair's type heads the list. When it has no position or no text, option 0 heads it instead.
  LPCWSTR first = OptionText(media, position >= 0 ? position : 0);
  if (!first) first = OptionText(media, 0);
  if (first) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(first));
  // Recent types are added in option order, not in recency order. An option matches if its text
  // equals any non-empty slot.
  for (WORD i = 0; i < media->pOptType->Count; ++i) {
    LPCWSTR text = OptionText(media, i);
    if (!text) continue;
    for (int s = 0; s < 3; ++s) {
      if (RecentType(work, s)[0] && lstrcmpW(RecentType(work, s), text) == 0) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        break;
      }
    }
  }
  WCHAR more[256];
  Text(this, 3119, u"More...", more);
  SendMessageW(list, CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(more));
  SelectCurrentMediaTypeInList(list, context);
}

void CPaperMediaPage::SelectCurrentMediaTypeInList(HWND list, TabPageContext* context) {
  if (!m_mediaTypePopup || !list) return;
  POPTITEM media = PubItem(context, DMPUB_MEDIATYPE);
  LPCWSTR current = media ? OptionText(media, media->Sel) : nullptr;
  LRESULT at = current ? SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(current))
                       : CB_ERR;
  SendMessageW(list, CB_SETCURSEL, at == CB_ERR ? 0 : static_cast<WPARAM>(at), 0);
}

// Maps a combo entry back to an option index of the item, looked up by DMPUB id when one is given
// and otherwise by feature keyword. It returns -1 when the item or the entry text is missing, or
// when no option fits.
int CPaperMediaPage::FindComboOptionIndex(TabPageContext* context, LPCWSTR feature, BYTE pubId, HWND list, int entry) {
  POPTITEM item = pubId ? PubItem(context, pubId) : Item(context, feature);
  WCHAR text[256];
  if (!item || !ListText(list, entry, text)) return -1;
  bool source = pubId == DMPUB_DEFSOURCE || (feature && lstrcmpW(feature, u"InputBin") == 0);
  // For the input source, the first bin's name maps to option 0, since that is how the source
  // lists show option 0.
  if (source && context->settings && context->settings->binCount && lstrcmpW(text, context->settings->binNames) == 0) {
    return 0;
  }
  for (WORD i = 0; i < item->pOptType->Count; ++i) {
    LPCWSTR option = OptionText(item, i);
    if (option && lstrcmpW(option, text) == 0) return i;
  }
  // When no option has the entry's text (for example "More..."), the first option that has text
  // and is neither disabled nor hidden is used.
  for (WORD i = 0; i < item->pOptType->Count; ++i) {
    if (OptionText(item, i) && !(item->pOptType->pOptParam[i].Flags & (OPTPF_DISABLED | OPTPF_HIDE))) return i;
  }
  return -1;
}

// ---- Paper-size selection and rules ----

void CPaperMediaPage::ApplyPaperSizeSelection(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  POPTITEM form = PubItem(context, DMPUB_FORMNAME);
  HWND list = Control(id::kSize);
  int entry = Selection(list);
  // An empty list or a missing form item skips the selection, but the fit-to-paper bookkeeping
  // below still runs.
  if (form && entry >= 0) {
    int option = FindComboItemOption(entry, list, form);
    if (option != -1) {
      LONG previous = form->Sel;
      form->Sel = option;
      BYTE& flags = form->pOptType->pOptParam[option].Flags;
      bool disabled = flags & OPTPF_DISABLED;
      // As in SelectItemByName, OPTPF_DISABLED is lifted only while ReportChange runs, so a
      // disabled size can still be chosen from the list.
      if (disabled) flags &= static_cast<BYTE>(~OPTPF_DISABLED);
      ReportChange(Param(context), form, previous, kDocMode, option);
      if (disabled) flags |= OPTPF_DISABLED;
    }
  }
  BYTE* work = Work(context);
  // This runs only while fitting to another paper is off. A paper outside the custom range is
  // mapped to a spooler form; otherwise, for bordered paper, the devmode's paper size is stored as
  // the paper to fit to.
  if (Get<DWORD>(work, kOffFitToOther) == 0) {
    if (model->IsPaperOutsideCustomRange(context->settings)) {
      model->FindSpoolerFormForPaper();
    } else if (!model->IsBorderlessPaper() && m_devmode) {
      Put<DWORD>(work, kOffFitPaper, static_cast<DWORD>(m_devmode->dmPaperSize));
    }
  }
}

void CPaperMediaPage::ApplyBorderlessCompanions(TabPageContext* context, bool banner) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  WCHAR paper[256];
  ReadOption(context, Twin(context, u"PaperSize"), paper);
  // The working-copy resets on this line apply only when the paper keyword does not contain
  // HAGAKI: booklet is cleared, duplex is set to 1 and pages per sheet to 1. The settings below
  // are reset for every paper.
  if (!wcsstr16(paper, u"HAGAKI")) {
    if (Get<DWORD>(work, kOffBooklet)) Put<DWORD>(work, kOffBooklet, 0);
    Put<short>(work, kOffDuplex, 1);
    Put<DWORD>(work, kOffPagesPerSheet, 1);
  }
  Put<DWORD>(work, kOffFitToOther, 0);
  Put<DWORD>(work, kOffScaleChoice, 0);
  Put<DWORD>(work, kOffScalePercent, 100);
  // Poster printing is turned off and its control on the finishing page is disabled, when that
  // page's plug-in exists.
  Select(context, u"QXPosterPrinting", 0);
  if (context->plugin) EnableWindow(context->plugin->Finishing().m_posterControl, FALSE);
  model->SelectOptionByDMPubID(Param(context), DMPUB_DUPLEX, -1, 0);
  model->ApplyManualDuplexRules();
  // Page order 1 is forced only for banner paper.
  if (banner) model->SelectPageOrder(1);
}

void CPaperMediaPage::ApplyPaperSizeRules(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  if (!PubItem(context, DMPUB_FORMNAME)) return;
  BYTE* work = Work(context);
  // Paper outside the custom range switches on fit-to-other and scale choice 1. Pages per sheet is
  // set to 1 unless booklet is on.
  if (model->IsPaperOutsideCustomRange(context->settings)) {
    model->FindSpoolerFormForPaper();
    Put<DWORD>(work, kOffFitToOther, 1);
    Put<DWORD>(work, kOffScaleChoice, 1);
    if (Get<DWORD>(work, kOffBooklet) == 0) Put<DWORD>(work, kOffPagesPerSheet, 1);
    Select(context, u"QXPosterPrinting", 0);
    if (context->plugin) EnableWindow(context->plugin->Finishing().m_posterControl, FALSE);
  }
  bool banner = model->IsBannerPaper() != 0;
  // ApplyBorderlessCompanions runs after the range rule and sets kOffFitToOther back to 0. For
  // banner or borderless paper, that reset is what takes effect.
  if (banner || model->IsBorderlessPaper()) ApplyBorderlessCompanions(context, banner);
}

// ---- The Paper Options group ----

void CPaperMediaPage::EnableSectionTypeControls(TabPageContext*) {
  // With Different Paper unchecked, the type controls keep whatever state they had.
  if (!Checked(Control(id::kDifferentPaper))) return;
  WCHAR label[256];
  SelectedSectionLabel(label);
  int section = GetSectionIndex(label, nullptr);
  // Type controls are off for the two feeder cover sections and whenever the type is locked. A
  // label of no known section counts as First Page.
  bool on = section != kBackCoverFromFeeder && section != kFrontCoverFromFeeder && !m_typeLocked;
  EnableWindow(Control(id::kType), on);
  EnableWindow(Control(id::kTypeLabel), on);
}

void CPaperMediaPage::SetSectionCoverFlag(TabPageContext* context, DWORD value) {
  WCHAR label[256];
  SelectedSectionLabel(label);
  BYTE* work = Work(context);
  switch (GetSectionIndex(label, nullptr)) {
    case kFirstPage:
    case kOtherPages:
    // The three page sections keep their flag in the member array; the four cover sections store
    // it in the working copy at the flag offsets of kSections.
    case kLastPage: m_sectionDiffers[GetSectionIndex(label, nullptr)] = value; break;
    case kBackCover: Put<DWORD>(work, kOffBackCover, value); break;
    case kFrontCover: Put<DWORD>(work, 5660, value); break;
    case kBackCoverFromFeeder: Put<DWORD>(work, 5656, value); break;
    case kFrontCoverFromFeeder: Put<DWORD>(work, 5664, value); break;
    default: break;
  }
}

void CPaperMediaPage::ArrangePaperControls(TabPageContext* context) {
  CFeatureModel* model = Model(context);
  BYTE* work = Work(context);
  double y = 0;
  // place moves a recorded control to the given top and advances the cursor y to 4 pixels below
  // it. Controls that were never recorded are skipped and leave y unchanged.
  auto place = [&](int control, double top) {
    const Rect& r = m_rects[control];
    if (!r.recorded) return;
    MoveControl(Control(control), &r.rect, r.width, r.height, top);
    y = top + r.height + 4;
  };
  auto atRecorded = [&](int control) { place(control, m_rects[control].rect.top); };
  // The section controls appear only when the different-first-page feature is installed and the
  // devmode's advanced mode is 3.
  bool sections = model->IsDifferentFirstPageInstalled() && Get<DWORD>(Pdm(context), kOffAdvancedMode) == 3;
  auto present = [&](LPCWSTR f) { return HasFeature(context, f); };
  WCHAR option[256];
  HANDLE writer = nullptr;
  int reopened = 0;
  bool custom = ReadOption(context, u"QXConsumerCustomPaper", option) &&
                IsPrinterWriteDenied(Printer(context), nullptr, nullptr, &writer, &reopened) == 0;
  bool sourceShown = model->HasManyPaperSources() != 0;
  bool typeShown = PubItem(context, DMPUB_MEDIATYPE) != nullptr;

  // The flow starts 4 pixels below the size list. When the margin controls are shown, it restarts
  // below them, overriding the custom control's placement.
  y = m_rects[id::kSize].rect.bottom + 4;
  if (custom) {
    Show(Control(id::kCustom), true);
    atRecorded(id::kCustom);
  } else {
    Show(Control(id::kCustom), false);
  }
  if (ShowMarginControls(context) == 1) y = m_rects[id::kMargins].rect.bottom + 4;
  bool borderless = present(u"QXBorderLessPhoto");
  if (borderless) {
    ShowWindow(Control(id::kBorderless), SW_SHOW);
    atRecorded(id::kBorderless);
  } else {
    Show(Control(id::kBorderless), false);
  }
  Show(Control(id::kQuietPrinting), present(u"QXQuietPrinting"));
  if (present(u"QXBorderLessAutoFit")) {
    ShowWindow(Control(id::kBorderlessAutoFit), SW_SHOW);
    // Auto-fit is placed 2 pixels below the borderless control's recorded bottom, not at the
    // running cursor.
    place(id::kBorderlessAutoFit, m_rects[id::kBorderless].rect.bottom + 2);
  } else {
    Show(Control(id::kBorderlessAutoFit), false);
  }
  bool different = Checked(Control(id::kDifferentPaper));
  if (!sections) {
    Show(Control(id::kDifferentPaper), false);
    Show(Control(id::kSectionList), false);
  } else {
    Show(Control(id::kDifferentPaper), true);
    place(id::kDifferentPaper, y);
    if (different) {
      Show(Control(id::kSectionList), true);
      // y - 4 + 2 puts the list 2 pixels below the check box. For example, a check box at top 100
      // with height 10 leaves y at 114, and the list goes to 112.
      place(id::kSectionList, y - 4 + 2);
    } else {
      Show(Control(id::kSectionList), false);
    }
  }
  WCHAR label[256];
  SelectedSectionLabel(label);
  int section = different ? GetSectionIndex(label, nullptr) : kOtherPages;
  // Only the four cover sections show the cover check box. Its state is read from that cover's
  // flag, and an unchecked cover hides the source and type pairs.
  bool cover = different && section >= kBackCover && section <= kFrontCoverFromFeeder;
  if (cover) {
    // The order follows the sections from kBackCover onward, matching the flag column of
    // kSections.
    static const size_t kFlag[4] = {kOffBackCover, 5660, 5656, 5664};
    bool on = Get<DWORD>(work, kFlag[section - kBackCover]) != 0;
    Show(Control(id::kSectionCover), true);
    Check(Control(id::kSectionCover), on);
    place(id::kSectionCover, y);
    sourceShown = sourceShown && on;
    typeShown = typeShown && on;
  } else {
    Show(Control(id::kSectionCover), false);
  }
  if (LargeFormat(context)) {
    Show(Control(id::kRollInfo), true);
    place(id::kCurrentlyLoaded, y);
    place(id::kRollInfo, y);
  } else {
    Show(Control(id::kRollInfo), false);
  }
  // Shows a label and its list, enabled unless locked. The label goes at the cursor and the list 2
  // pixels below the label.
  auto pair = [&](int labelId, int listId, bool shown, DWORD locked) {
    if (!shown) {
      Show(Control(labelId), false);
      Show(Control(listId), false);
      return;
    }
    ShowWindow(Control(labelId), SW_SHOW);
    ShowWindow(Control(listId), SW_SHOW);
    EnableWindow(Control(labelId), !locked);
    EnableWindow(Control(listId), !locked);
    place(labelId, y);
    place(listId, y - 4 + 2);
  };
  pair(id::kSourceLabel, id::kSource, sourceShown, m_sourceLocked);
  for (auto [control, feature] : {std::pair{id::kSaveRollPaper, u"QXSaveRollPaper"},
                                  std::pair{id::kDisableAutoCutter, u"QXDisableAutoCutter"},
                                  std::pair{id::kAutorotate, u"QXAutorotate"}}) {
    if (present(feature)) {
      ShowWindow(Control(control), SW_SHOW);
      place(control, y);
    } else {
      Show(Control(control), false);
    }
  }
  Show(Control(id::kPreviewDimensions), LargeFormat(context));
  POPTITEM backCover = Item(context, u"QXNBackCover");
  if (backCover && backCover->pOptType->Count >= 1) {
    // The check box caption depends on whether the device offers any QXNBackCover option.
    SetWindowTextById(828, Control(id::kDifferentPaper), u"&Use Different Paper");
  } else {
    SetWindowTextById(3998, Control(id::kDifferentPaper), u"&Use Different Paper/Covers");
  }
  // The type pair is placed last, below every other control.
  pair(id::kTypeLabel, id::kType, typeShown, m_typeLocked);
}

void CPaperMediaPage::FormatPaperDimensions(LONG width, LONG height, bool widthFirst, DWORD millimetres,
                                            WCHAR* text) {
  WCHAR unit[256];
  if (millimetres) {
    // Sizes are in tenths of a millimetre (254 tenths make an inch). For example, 2106 rounds to
    // 211 and 2105 to 210.
    Text(this, 3334, u"mm", unit);
    // Whole millimetres; an exact half rounds down.
    auto round = [](LONG tenths) { return static_cast<int>(tenths / 10 + (tenths % 10 > 5 ? 1 : 0)); };
    // widthFirst decides which side is written first, giving for example "210 × 297 mm".
    int a = round(widthFirst ? width : height), b = round(widthFirst ? height : width);
    WCHAR numbers[128];
    wnsprintfW(numbers, 128, u"%d \u00d7 %d", a, b);
    wnsprintfW(text, 256, u"%s %s", numbers, unit);
    return;
  }
  Text(this, 3333, u"inches", unit);
  WCHAR* first = nullptr;
  WCHAR* second = nullptr;
  // For example, 2970 tenths gives 11.69… inches. FormatLocaleNumber allocates the strings, which
  // are freed below; a failed format writes an empty number.
  FormatLocaleNumber((widthFirst ? width : height) / 254.0, &first);
  FormatLocaleNumber((widthFirst ? height : width) / 254.0, &second);
  WCHAR numbers[128];
  wnsprintfW(numbers, 128, u"%s \u00d7 %s", first ? first : u"", second ? second : u"");
  wnsprintfW(text, 256, u"%s %s", numbers, unit);
  LocalFree(first);
  LocalFree(second);
}

void CPaperMediaPage::UpdatePaperDimensionsText(TabPageContext* context) {
  if (!m_devmode) return;
  LONG width = 0, height = 0;
  // Nothing is shown when the devmode paper size has no known dimensions; the previous text stays.
  if (!LookupPaperDimensions(static_cast<WORD>(m_devmode->dmPaperSize), &width, &height, context->settings)) return;
  BYTE* work = Work(context);
  short orientation = Get<short>(work, kOffOrientation);
  bool widthFirst;
  if (!LargeFormat(context)) {
    // Outside large format, width comes first only for orientation 1.
    widthFirst = orientation == 1;
  } else {
    bool normal = !(orientation == 2 && Get<DWORD>(Pdm(context), kOffPdl) == PDL_QXGL2);
    // In large format the order is the usual one, except with orientation 2 under the QXGL2 PDL. A
    // nonzero value at offset 1860 reverses the result.
    widthFirst = Get<DWORD>(work, 1860) == 0 ? normal : !normal;
  }
  FormatPaperDimensions(width, height, widthFirst, Get<DWORD>(work, kUnits), m_dimensionsText);
  SetWindowTextW(Control(id::kDimensions), m_dimensionsText);
}
