// CPaperMediaPage: the resolution texts, the optimise-for macro, the black-only reaction, the
// borderless pairing, the margin controls, the dimensions link, the tooltips and, for roll
// printers, the page-size limits, the roll status and the loaded-media marks.
#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "CPaperMediaPage.h"
#include "PaperMediaUtil.h"

using namespace pq;

// Returns 0 without touching any control when the PQDPI feature is absent, and 1 otherwise. Each
// value line is the localized colon followed by the string behind the rules' macro resource id for
// that slot. When no rules are loaded or the id is 0, the value stays empty and the control shows
// only the colon.
int CPaperMediaPage::UpdateQualityTexts(TabPageContext* context) {
  if (!HasFeature(context, u"PQDPI")) return 0;
  SetWindowTextById(3991, Control(id::kRenderCaption), u"Black render dpi");
  SetWindowTextById(3992, Control(id::kColorInputCaption), u"Color input dpi");
  SetWindowTextById(3993, Control(id::kColorOutputCaption), u"Color output");
  WCHAR colon[256];
  Text(this, 3994, u":", colon);
  const int values[3] = {id::kRenderValue, id::kColorInputValue, id::kColorOutputValue};
  for (int i = 0; i < 3; ++i) {
    WCHAR value[256] = {};
    if (context->rules && context->rules->m_macroResourceIds[i]) LoadStringById(context->rules->m_macroResourceIds[i], value);
    WCHAR text[512];
    wnsprintfW(text, std::size(text), u"%s%s", colon, value);
    SetWindowTextW(Control(values[i]), text);
  }
  return 1;
}

// The option read only checks that QXOptimizeFor can be read. The macro runs only when rules are
// loaded and that read succeeds.
void CPaperMediaPage::RunOptimizeForMacro(TabPageContext* context) {
  WCHAR option[256];
  if (RulesLoaded(context) && ReadOption(context, u"QXOptimizeFor", option)) {
    context->rules->RunMacro(u"macro_QXOptimizeFor", Param(context));
  }
}

void CPaperMediaPage::ApplyBlackOnlyRule(TabPageContext* context) {
  // PostScript drivers keep the grayscale choice under the JCL-prefixed keyword, so the feature
  // name has to match the PDL before the option is tested.
  LPCWSTR feature = PostScript(context) ? u"JCLQXPrintInGrayScale" : u"QXPrintInGrayScale";
  // The high-quality option is selected only when both are true: the work devmode asks to print
  // colour as gray, and the grayscale option is currently BlackOnly.
  if (Get<DWORD>(Work(context), kOffPrintColorAsGray) && OptionIs(context, feature, u"BlackOnly")) {
    Model(context)->SelectHighQualityOption(feature);
  }
}

BOOL CPaperMediaPage::GetBorderlessPairedPaper(TabPageContext* context, WCHAR* paper) {
  WCHAR current[256];
  CHelperXmlRules* rules = context->rules;
  // Fails when the twinned PaperSize option cannot be read, when no rules are loaded, or when
  // there is no borderless list.
  if (!ReadOption(context, Twin(context, u"PaperSize"), current) || !RulesLoaded(context) || !rules->m_borderlessList) {
    return FALSE;
  }
  // The list is reset so that its first node is always the one consulted. Only that single node is
  // checked for a pairing with the current paper.
  rules->m_borderlessList->reset();
  IXMLDOMNode* node = nullptr;
  if (rules->m_borderlessList->nextNode(&node) != S_OK || !node) return FALSE;
  WCHAR other[256] = {};
  float l = 0, r = 0, t = 0, b = 0;
  // A pairing counts only if the overspray lookup succeeds and also names a non-empty paper. The
  // overspray margins are read but not used here.
  BOOL found = rules->GetBorderlessOverspray(node, current, other, &l, &r, &t, &b) && other[0];
  node->Release();
  if (!found) return FALSE;
  // A null buffer turns the call into a pure test, which is how HasPaperSizeText uses it.
  if (paper) lstrcpynW(paper, other, 256);
  return TRUE;
}

BOOL CPaperMediaPage::HasPaperSizeText(TabPageContext* context) { return GetBorderlessPairedPaper(context, nullptr); }

BOOL CPaperMediaPage::ApplyPaperSizeFromList(TabPageContext* context) {
  WCHAR paired[256];
  if (!GetBorderlessPairedPaper(context, paired)) return FALSE;
  LPCWSTR keyword = Twin(context, u"PaperSize");
  HWND list = Control(id::kSize);
  CFeatureModel* model = Model(context);
  // There are two ways to select the paired size. Without a popup, the code walks the combo items
  // and converts each display name to a keyword until one equals the paired keyword. With a popup,
  // it converts the keyword to a display name and adds that name to the combo directly.
  if (!m_paperSizePopup) {
    int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      WCHAR text[256];
      WCHAR* option = nullptr;
      if (!ListText(list, i, text) || model->OptionNameToKeyword(Param(context), keyword, text, &option) != HR_OK) {
        continue;
      }
      bool match = option && lstrcmpW(option, paired) == 0;
      LocalFree(option);
      if (!match) continue;
      // After a successful selection, the chosen size is applied first and the rules run on it
      // afterwards, so the rules see the new size.
      if (SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0) == CB_ERR) return FALSE;
      ApplyPaperSizeSelection(context);
      ApplyPaperSizeRules(context);
      return TRUE;
    }
    return FALSE;
  }
  WCHAR* name = nullptr;
  if (model->OptionKeywordToName(Param(context), keyword, paired, &name) != HR_OK || !name) return FALSE;
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // If the added name cannot be found again, item 0 is selected instead. The popup list is then
  // refilled so that it matches the combo.
  LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
  SendMessageW(list, CB_SETCURSEL, at == CB_ERR ? 0 : static_cast<WPARAM>(at), 0);
  LocalFree(name);
  ApplyPaperSizeSelection(context);
  ApplyPaperSizeRules(context);
  FillPaperSizePopupList(list, context);
  return TRUE;
}

int CPaperMediaPage::ShowMarginControls(TabPageContext* context) {
  bool button = false, check = false;
  WCHAR paper[256];
  CHelperXmlRules* rules = context->rules;
  if (RulesLoaded(context) && ReadOption(context, Twin(context, u"PaperSize"), paper)) {
    IXMLDOMNode* node = nullptr;
    WCHAR** first = nullptr;
    WCHAR** second = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The QXMarginType group gives two lists: entries in the first show the margins button, and
    // entries in the second show the extended-margins check box.
    if (rules->FindGroupByKey(u"QXMarginType", &node) && node && rules->ReadGroupLists(node, &first, &second, &n1, &n2)) {
      auto begins = [&](WCHAR** list, DWORD n) {
        for (DWORD i = 0; i < n; ++i) {
          // This is a prefix test on the list entry: paper "A4" matches an entry "A4Borderless".
          // The second list is searched only when the first has no match, so at most one control
          // is shown from the rules.
          if (list[i] && wcsncmp16(list[i], paper, static_cast<size_t>(lstrlenW(paper))) == 0) return true;
        }
        return false;
      };
      button = begins(first, n1);
      check = !button && begins(second, n2);
    }
    // The arrays and the node are released even when the group lookup or the list read failed
    // partway.
    FreeStringArray(first, n1);
    FreeStringArray(second, n2);
    if (node) node->Release();
  }
  // For large-format HP-GL/2-style output, the margins button is also shown when the selected size
  // is a user-defined form from the custom paper dialog.
  if (!button && LargeFormat(context) && Get<DWORD>(Pdm(context), kOffPdl) == PDL_QXGL2) {
    WCHAR text[256];
    int user = 0;
    if (SelectedText(Control(id::kSize), text) && m_customPaperDlg.FindForm(text, &user) && user) button = true;
  }
  Show(Control(id::kMargins), button);
  Show(Control(id::kExtendedMargins), check);
  return button || check ? 1 : 0;
}

// This is a subclass procedure for the dimensions link. DrawFocusRect draws with XOR, so drawing
// it again on WM_KILLFOCUS erases the rectangle that DrawDimensionsFocus drew. Every message is
// then passed on to the saved procedure, or to DefWindowProcW when none was saved.
LRESULT CALLBACK CPaperMediaPage::DimensionsLinkWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KILLFOCUS) {
    RECT r{};
    GetClientRect(window, &r);
    InflateRect(&r, 1, 1);
    HDC dc = GetDC(window);
    DrawFocusRect(dc, &r);
    ReleaseDC(window, dc);
  } else if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN) {
    // The cursor turns into a hand over the link. The invalidate repaints the link without erasing
    // its background.
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    InvalidateRect(window, nullptr, FALSE);
  }
  return s_dimensionsProc ? CallWindowProcW(s_dimensionsProc, window, msg, wParam, lParam)
                          : DefWindowProcW(window, msg, wParam, lParam);
}

// The rectangle is inflated by one pixel on each side, as in the WM_KILLFOCUS branch. Both calls
// must cover the same pixels, or the XOR erase would leave traces.
void CPaperMediaPage::DrawDimensionsFocus() {
  HWND link = Control(id::kDimensions);
  if (!link) return;
  RECT r{};
  GetClientRect(link, &r);
  InflateRect(&r, 1, 1);
  HDC dc = GetDC(link);
  DrawFocusRect(dc, &r);
  ReleaseDC(link, dc);
}

void CPaperMediaPage::CreateLargeFormatTooltips(TabPageContext*) {
  INITCOMMONCONTROLSEX init{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&init);
  m_tooltip = CreateWindowExW(WS_EX_TOPMOST, u"tooltips_class32", nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, g_module,
                              nullptr);
  if (!m_tooltip) return;
  auto addTool = [&](HWND combo, DWORD stringId) {
    HWND drop = combo;
    static WCHAR texts[2][512];
    // Each string id gets its own static buffer, so loading the second tool's text does not
    // overwrite the first. Id 5027 uses slot 0 and any other id uses slot 1.
    WCHAR* text = texts[stringId == 5027 ? 0 : 1];
    // When the resource is missing or empty, a built-in English sentence is used instead.
    if (!LoadLongStringById(stringId, text) || !text[0]) {
      lstrcpynW(text,
                stringId == 5027 ? u"The original document size is better selected in the application Page Setup dialog."
                                 : u"The selected media type may not be loaded at the time the job starts to print.",
                512);
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = drop;
    tool.hinst = g_module;
    tool.lpszText = text;
    if (drop) GetClientRect(drop, &tool.rect);
    SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // Setting a maximum tip width makes the tooltip wrap long text onto several lines.
    SendMessageW(m_tooltip, TTM_SETMAXTIPWIDTH, 0, 270);
  };
  addTool(Control(id::kSize), 5027);
  // The tooltip window is kept topmost so that it appears above the property sheet.
  SetWindowPos(m_tooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageW(m_tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 13568);
  addTool(Control(id::kType), 5028);
}

int CPaperMediaPage::ApplyRollPaperSize(TabPageContext* context) {
  // Returns 1 on every path, including when the context, the feature model, the parameters or the
  // devmode are missing.
  if (!context || !context->featureModel || !Param(context)) return 1;
  CFeatureModel* model = Model(context);
  BYTE* pdm = Pdm(context);
  BYTE* work = Work(context);
  if (!pdm) return 1;
  WCHAR slot[256];
  // The input is treated as a roll when the slot option (InputSlot for PostScript, InputBin
  // otherwise) can be read and its name does not contain "Sheet".
  bool roll = ReadOption(context, PostScript(context) ? u"InputSlot" : u"InputBin", slot) && !wcsstr16(slot, u"Sheet");
  if (roll) {
    // The model leaves the roll's width in whole inches in its own devmode (the working copy while
    // the sheet is open), and only when the width is known: the maximum width becomes that many
    // inches in tenths of a millimetre. Otherwise it keeps the tenths it has, converted before.
    if (model->ApplyRollWidth(context->preview, context->rules)) {
      // Example: a 44-inch roll gives 44 * 254 = 11176 tenths. The clamp keeps the result within a
      // LONG if the model reports a huge width.
      long long tenths = static_cast<long long>(Get<LONG>(model->m_privateDevmode, 3120)) * 254;
      tenths = std::clamp<long long>(tenths, INT32_MIN, INT32_MAX);
      Put<LONG>(pdm, 3120, static_cast<LONG>(tenths));
    }
    Put<LONG>(pdm, 3124, 899922);
    // The work devmode takes the same maximum width as the printer devmode, either freshly
    // converted or the one left from before.
    Put<LONG>(work, 3120, Get<LONG>(pdm, 3120));
    Put<LONG>(work, 3124, 899922);
    Put<LONG>(work, 3128, 2100);
    Put<LONG>(work, 3132, 2100);
    return 1;
  }
  if (!LargeFormat(context)) return 1;
  // These defaults stay in place when there are no rules, no roll-sheet node, or no limits on that
  // node.
  LONG limits[4] = {10668, 14478, 2794, 2794};  // maximum width, height, minimum width, height
  CHelperXmlRules* rules = context->rules;
  if (RulesLoaded(context) && rules->m_rollSheetData) {
    rules->m_rollSheetData->reset();
    IXMLDOMNode* node = nullptr;
    if (rules->m_rollSheetData->nextNode(&node) == S_OK && node) {
      WCHAR *minW = nullptr, *maxW = nullptr, *real = nullptr, *minH = nullptr, *maxH = nullptr;
      if (rules->GetRollPageLimits(node, &minW, &maxW, &real, &minH, &maxH)) {
        // A limit string is a decimal number of inches: "42.5" becomes 42.5 * 254 = 10795 tenths.
        // Each limit that is null keeps its own default.
        auto tenths = [](WCHAR* inches, LONG fallback) {
          return inches ? static_cast<LONG>(wcstod16(inches, nullptr) * 254.0) : fallback;
        };
        limits[0] = tenths(maxW, limits[0]);
        limits[1] = tenths(maxH, limits[1]);
        limits[2] = tenths(minW, limits[2]);
        limits[3] = tenths(minH, limits[3]);
      }
      // All five strings are freed whether or not the limit read succeeded. LocalFree accepts
      // null.
      for (WCHAR* p : {minW, maxW, real, minH, maxH}) LocalFree(p);
      node->Release();
    }
  }
  // Both devmodes receive the same four limits, in the order maximum width, maximum height,
  // minimum width, minimum height.
  for (BYTE* dm : {work, pdm}) {
    Put<LONG>(dm, 3120, limits[0]);
    Put<LONG>(dm, 3124, limits[1]);
    Put<LONG>(dm, 3128, limits[2]);
    Put<LONG>(dm, 3132, limits[3]);
  }
  return 1;
}

BOOL CPaperMediaPage::IsUnknownRollValue(LPCWSTR text) {
  if (!text) return FALSE;
  // The text is compared without case against four localized strings, each falling back to
  // "Unknown".
  for (DWORD stringId : {4920u, 5089u, 5090u, 5091u}) {
    WCHAR unknown[256];
    Text(this, stringId, u"Unknown", unknown);
    if (_wcsicmp(text, unknown) == 0) return TRUE;
  }
  return FALSE;
}

BOOL CPaperMediaPage::IsUnloadedRollValue(LPCWSTR text) {
  if (!text) return FALSE;
  // The text is compared without case against two localized strings, each falling back to
  // "Unloaded".
  for (DWORD stringId : {4921u, 5092u}) {
    WCHAR unloaded[256];
    Text(this, stringId, u"Unloaded", unloaded);
    if (_wcsicmp(text, unloaded) == 0) return TRUE;
  }
  return FALSE;
}

namespace {

// A roll value of the device's answers (256 characters); false when it cannot be read.
bool ReadRollValue(CTabData* tab, HANDLE printer, LPCWSTR format, int roll, WCHAR* out) {
  WCHAR name[32];
  wnsprintfW(name, std::size(name), format, roll);
  BYTE* data = nullptr;
  DWORD size = 0;
  out[0] = 0;
  // The setting name is the format with the roll number filled in, for example "Roll%dName" with 2
  // gives "Roll2Name". It is read from the QXBIDIInfo key.
  if (!tab->ReadUserSetting(printer, u"QXBIDIInfo", name, &data, &size) || !data) return false;
  // The size is in bytes. A 600-byte value gives 300 characters, which is cut to 255 so the string
  // and its terminator fit in 256.
  DWORD chars = size / 2;
  if (chars > 255) chars = 255;
  std::memcpy(out, data, chars * 2);
  out[chars] = 0;
  LocalFree(data);
  return true;
}

void Append(WCHAR* text, LPCWSTR part) {
  int used = lstrlenW(text);
  // The space left in the 256-character buffer is counted with room for the terminator. With 250
  // characters already used, only 5 more are copied, and a full buffer is left as it is.
  if (used < 255) lstrcpynW(text + used, part, 256 - used);
}

}  // namespace

void CPaperMediaPage::BuildRollStatusText(TabPageContext* context, WCHAR* text, bool* roll1Empty, bool* roll2Empty) {
  text[0] = 0;
  HANDLE printer = Printer(context);
  // Two rolls are reported only when InstalledRolls is 2Rolls. Any other value gives three.
  int rolls = OptionIs(context, u"InstalledRolls", u"2Rolls") ? 2 : 3;
  WCHAR colon[256], comma[256], inches[256], custom[256], unknown[256], unloaded[256];
  Text(this, 3994, u":", colon);
  Text(this, 4984, u",", comma);
  Text(this, 3333, u"inches", inches);
  Text(this, 5088, u"Custom", custom);
  Text(this, 4920, u"Unknown", unknown);
  Text(this, 5092, u"Unloaded", unloaded);
  for (int roll = 1; roll <= rolls; ++roll) {
    WCHAR label[256];
    if (roll == 1) {
      Text(this, 4912, u"Roll 1", label);
    } else if (roll == 2) {
      Text(this, 4913, u"Roll 2", label);
    } else {
      // Only the first two rolls have a label string of their own.
      wnsprintfW(label, 256, u"Roll %d", roll);
    }
    Append(label, colon);
    WCHAR name[256], type[256], width[256];
    bool hasName = ReadRollValue(this, printer, u"Roll%dName", roll, name);
    // A name counts as unknown when it cannot be read or when it matches an unknown text.
    bool nameUnknown = !hasName || IsUnknownRollValue(name), nameUnloaded = hasName && IsUnloadedRollValue(name);
    bool typeShown = false;
    // The name is preferred. The media type is shown only when there is no usable name, and
    // typeShown records that the line already has a label.
    if (hasName && !IsUnknownRollValue(name) && !nameUnloaded) {
      Append(text, label), Append(text, u" "), Append(text, name);
    } else if (ReadRollValue(this, printer, u"Roll%dType", roll, type) && !IsUnknownRollValue(type) &&
               !IsUnloadedRollValue(type)) {
      Append(text, label), Append(text, u" "), Append(text, type);
      typeShown = true;
    }
    bool widthUnknown = true, widthUnloaded = false;
    if (ReadRollValue(this, printer, u"Roll%dWidth", roll, width)) {
      if (_wcsicmp(width, custom) == 0) {
        WCHAR customWidth[256];
        ReadRollValue(this, printer, u"Roll%dCustomWidth", roll, customWidth);
        wnsprintfW(width, 256, u"%s %s", customWidth, inches);
      }
      widthUnknown = IsUnknownRollValue(width) != 0;
      widthUnloaded = IsUnloadedRollValue(width) != 0;
      if (!widthUnknown && !widthUnloaded) {
        // The width starts the line with its label when neither a name nor a type was shown.
        // Otherwise it is added after a comma.
        if ((nameUnknown || nameUnloaded) && !typeShown) {
          Append(text, label), Append(text, u" "), Append(text, width);
        } else {
          Append(text, comma), Append(text, u" "), Append(text, width);
        }
      }
    }
    // A placeholder is written only when both the name and the width are unknown, or both are
    // unloaded. Example: name "Unloaded" with width "Unknown" adds nothing beyond the newline.
    if (nameUnknown && widthUnknown && !typeShown) {
      Append(text, label), Append(text, u" "), Append(text, unknown);
    } else if (nameUnloaded && widthUnloaded && !typeShown) {
      Append(text, label), Append(text, u" "), Append(text, unloaded);
    }
    Append(text, u"\n");
    if (roll <= 2) {
      // A width that cannot be read counts as not empty. Only the literal English words Unknown or
      // Unloaded mark the roll as empty.
      bool empty = !ReadRollValue(this, printer, u"Roll%dWidth", roll, width) ? false
                   : _wcsicmp(width, u"Unknown") == 0 || _wcsicmp(width, u"Unloaded") == 0;
      (roll == 1 ? *roll1Empty : *roll2Empty) = empty;
    }
  }
}

void CPaperMediaPage::DrawRollStatus(TabPageContext* context) {
  if (!LargeFormat(context)) return;
  HWND loaded = Control(id::kCurrentlyLoaded);
  if (loaded) {
    HDC dc = GetDC(loaded);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    // The caption uses an 8-point font with weight 700 in the menu font's face. At 96 dpi,
    // MulDiv(8, 96, 72) gives 11, passed as -11 to request the character height.
    HFONT font = CreateFontW(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, 700, 0, 0, 0, DEFAULT_CHARSET,
                             OUT_TT_PRECIS, 0, 0, 0, metrics.lfMenuFont.lfFaceName);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    WCHAR caption[256];
    Text(this, 4982, u"Currently loaded paper:", caption);
    TextOutW(dc, 0, 0, caption, lstrlenW(caption));
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(loaded, dc);
  }
  ShowWindow(Control(id::kRollInfo), SW_SHOW);
  ShowWindow(loaded, SW_SHOW);
  WCHAR text[256];
  bool roll1Empty = false, roll2Empty = false;
  // The text buffer here has 256 characters, which matches the limit that Append keeps.
  BuildRollStatusText(context, text, &roll1Empty, &roll2Empty);
  SetWindowTextW(Control(id::kRollInfo), text);
  HWND autorotate = Control(id::kAutorotate);
  // Autorotate is disabled when the job is sent as a 24-bpp bitmap and the advanced mode is not 3,
  // or when both rolls report as empty.
  if ((OptionIs(context, u"QXSendJobAsBitmap", u"GlidorMode24bpp") && Get<DWORD>(Pdm(context), kOffAdvancedMode) != 3) ||
      (roll1Empty && roll2Empty)) {
    EnableWindow(autorotate, FALSE);
    return;
  }
  // When a default-source item exists, autorotate is enabled only while its first option is
  // selected.
  if (POPTITEM source = PubItem(context, DMPUB_DEFSOURCE)) {
    EnableWindow(autorotate, source->Sel == 0);
    return;
  }
  WCHAR slot[256];
  ReadOption(context, PostScript(context) ? u"InputSlot" : u"InputBin", slot);
  // Otherwise autorotate is disabled only when the selected slot is Roll1 or Roll2 and that roll
  // is empty.
  bool off = (lstrcmpW(slot, u"Roll1") == 0 && roll1Empty) || (lstrcmpW(slot, u"Roll2") == 0 && roll2Empty);
  EnableWindow(autorotate, !off);
}

void CPaperMediaPage::MarkLoadedRollMedia(TabPageContext* context) {
  if (!LargeFormat(context)) return;
  POPTITEM media = PubItem(context, DMPUB_MEDIATYPE);
  POEMCUIPPARAM param = Param(context);
  if (!media || !param || !param->hOEMHeap) return;
  int rolls = OptionIs(context, u"InstalledRolls", u"2Rolls") ? 2 : 3;
  WCHAR mark[256];
  Text(this, 4951, u"(loaded on printer)", mark);
  for (int roll = 1; roll <= rolls; ++roll) {
    WCHAR type[256];
    if (!ReadRollValue(this, Printer(context), u"Roll%dType", roll, type) || !type[0]) continue;
    // Only the first media option whose text matches the roll's type without case is marked. A
    // failed allocation leaves that option's text unchanged.
    for (WORD i = 0; i < media->pOptType->Count; ++i) {
      LPCWSTR text = OptionText(media, i);
      if (!text || _wcsicmp(text, type) != 0) continue;
      // The new text is allocated from the OEM heap given in the parameters. It replaces the
      // option's display data with "type (loaded on printer)".
      auto* marked = static_cast<WCHAR*>(HeapAlloc(param->hOEMHeap, HEAP_ZERO_MEMORY, 256 * sizeof(WCHAR)));
      if (marked) {
        wnsprintfW(marked, 256, u"%s %s", type, mark);
        media->pOptType->pOptParam[i].pData = marked;
      }
      break;
    }
  }
}
