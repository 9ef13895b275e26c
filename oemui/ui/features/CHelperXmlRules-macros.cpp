// CHelperXmlRules: macros run against the core driver's items, their pop-ups (message box or the
// warning dialog of jobprompts) and the built-in presets.
#include <cstdlib>
#include <string_view>

#include "CDriverIniFile.h"
#include "CHelperXmlRules.h"
#include "CHelperXmlWalk.h"
#include "CQueryMemo.h"
#include "doceventdlg/JobPromptsExports.h"

namespace {

// Compares case-insensitively over the prefix's length only, so "MACRO_pop_up_Tray" matches the
// prefix "macro_POP_UP", and any longer name that shares that start matches too.
bool StartsWithNoCase(LPCWSTR text, LPCWSTR prefix) { return _wcsnicmp(text, prefix, wcslen16(prefix)) == 0; }

// Lowers the macro nesting counter on every exit of a macro run.
class NestingExit {
 public:
  // The guard only decrements. RunMacro increments the counter itself and builds the guard only
  // after the depth check passes, so each accepted run lowers the counter exactly once, on every
  // return path.
  explicit NestingExit(WORD& counter) : m_counter(counter) {}
  ~NestingExit() { --m_counter; }
  NestingExit(const NestingExit&) = delete;
  NestingExit& operator=(const NestingExit&) = delete;

 private:
  WORD& m_counter;
};

}  // namespace

// Clears option first so callers see an empty string on failure. Returns 1 only when
// GetFeatureOption gives HR_OK and a non-empty text, which is copied cut to kXmlValueChars; the
// helper's buffer is released on every path. Several callers use the result only as a gate and
// never read option.
int CHelperXmlRules::ReadCurrentOption(POEMCUIPPARAM param, LPCWSTR feature, WCHAR* option) {
  option[0] = 0;
  WCHAR* current = nullptr;
  int ok = m_helper.GetFeatureOption(param, feature, &current) == HR_OK && current && current[0];
  if (ok) lstrcpynW(option, current, kXmlValueChars);
  LocalFree(current);
  return ok ? 1 : 0;
}

// Looks the feature up in m_featuresList and runs each macro_name child's text through RunMacro in
// document order; the first unreadable or empty entry ends the list. The option argument is not
// used, and the result is always 0.
int CHelperXmlRules::RunFeatureMacros(LPCWSTR feature, LPCWSTR, POEMCUIPPARAM param) {
  XmlRef<IXMLDOMNode> element;
  if (!FindNodeByName(m_featuresList, feature, &element)) return 0;
  XmlRef<IXMLDOMNodeList> macros;
  if (FAILED(SelectList(element.Get(), u"macro_name", &macros)) || !macros) return 0;
  LONG length = 0;
  macros->get_length(&length);
  WCHAR name[kXmlTextChars];
  for (LONG i = 0; i < length; ++i) {
    XmlRef<IXMLDOMNode> macro;
    if (macros->get_item(i, &macro) != S_OK || !ReadNodeText(macro.Get(), name, kXmlTextChars) || !name[0]) break;
    RunMacro(name, param);
  }
  return 0;
}

int CHelperXmlRules::RunMacro(LPCWSTR name, POEMCUIPPARAM param) {
  // Increments first and undoes the step on overflow, so a refused call leaves the counter as it
  // found it. This bounds recursion through call statements, feature macros and macro_HideMaxDpi.
  if (++m_nesting > kMaxMacroNesting) {
    --m_nesting;
    return 0;
  }
  // The guard is built before the name lookup, so the early return below still lowers the counter.
  NestingExit exit(m_nesting);
  XmlRef<IXMLDOMNode> macro;
  if (!name || !FindNodeByName(m_macroList, name, &macro)) return 0;
  // A pop-up is pending from the start only for macro_POP_UP names; a macro_POP_UP call inside the
  // body can raise it too. ShowMacroPopup runs after the body, so both routes lead to the pop-up
  // statements of this same element.
  m_popup.pending = StartsWithNoCase(name, u"macro_POP_UP") ? 1 : 0;
  ExecuteMacroBody(macro.Get(), param);
  if (m_popup.pending) ShowMacroPopup(macro.Get(), param ? param->hPrinter : nullptr);

  // The call pass.
  WCHAR childName[kXmlNameChars];
  WCHAR text[kXmlTextChars];
  // A second walk over the same children. ExecuteMacroBody has already handled the call statements
  // it knows, and this pass adds macro_HideMaxDpi calls and feature-named calls. An empty or
  // unreadable call text ends this whole pass, not just that entry.
  for (ChildWalk child(macro.Get()); child; child.Next()) {
    if (!ReadNodeName(child.Get(), childName, kXmlNameChars) || !Is(childName, u"call")) continue;
    if (!ReadNodeText(child.Get(), text, kXmlTextChars) || !text[0]) break;
    // HideMaxDpi calls recurse straight into RunMacro and are bounded by the nesting check.
    if (StartsWithNoCase(text, u"macro_HideMaxDpi")) {
      RunMacro(text, param);
      continue;
    }
    // macro_<Feature>_...: the feature's macros, when its current option can be read.
    std::u16string_view all(text);
    // The feature is the text between the first and second underscore: "macro_MediaType_Plain"
    // gives "MediaType", "macro_Foo" gives "Foo", and a text with no underscore is skipped. A call
    // such as "macro_QXOptimizeFor_X" is run as a macro by RunMacroCallStatement and also triggers
    // the QXOptimizeFor feature macros here.
    size_t first = all.find(u'_');
    if (first == std::u16string_view::npos) continue;
    std::u16string_view part = all.substr(first + 1);
    part = part.substr(0, part.find(u'_'));
    WCHAR feature[kXmlOptionChars];
    CopyView(part, feature, kXmlOptionChars);
    WCHAR option[kXmlValueChars];
    // The current option is read only as a gate; RunFeatureMacros ignores it and runs all of the
    // feature's macros.
    if (feature[0] && ReadCurrentOption(param, feature, option)) RunFeatureMacros(feature, option, param);
  }
  return 0;
}

// Runs every MediaType feature macro, but only when the current MediaType option can be read.
void CHelperXmlRules::RunMediaTypeMacros(POEMCUIPPARAM param) {
  WCHAR option[kXmlValueChars];
  if (ReadCurrentOption(param, u"MediaType", option)) RunFeatureMacros(u"MediaType", option, param);
}

// Does nothing when the UI callback table or DrvUpdateUISetting is absent. An overlayOption of -1
// skips the overlay handling; any other value must index an existing option of item, and only in
// that case is the item dereferenced here.
void CHelperXmlRules::Report(POEMCUIPPARAM param, POPTITEM item, LONG selection, int overlayOption) {
  if (!param || !param->poemuiobj || !param->poemuiobj->pOemUIProcs ||
      !param->poemuiobj->pOemUIProcs->DrvUpdateUISetting) {
    return;
  }
  BYTE* flags = nullptr;
  if (overlayOption >= 0 && item->pOptType && overlayOption < item->pOptType->Count) {
    flags = &item->pOptType->pOptParam[overlayOption].Flags;
  }
  // The warning-overlay bit of that option is cleared for the duration of the callback and set
  // again afterwards, and only when it was set before, so the stored flags come back unchanged.
  bool marked = flags && (*flags & OPTPF_OVERLAY_WARNING_ICON);
  if (marked) *flags &= static_cast<BYTE>(~OPTPF_OVERLAY_WARNING_ICON);
  param->poemuiobj->pOemUIProcs->DrvUpdateUISetting(param->poemuiobj, item, static_cast<DWORD>(selection),
                                                    OEMCUIP_DOCPROP);
  if (marked) *flags |= OPTPF_OVERLAY_WARNING_ICON;
}

// hide, disable and enable act on a whole item named by the text. The *_option statements split
// the text into a feature and option pair through SplitFeatureOption; option is only filled and
// read on that second route.
void CHelperXmlRules::ApplyItemStatement(LPCWSTR statement, LPCWSTR text, POEMCUIPPARAM param) {
  bool itemForm = IsStatement(statement, u"hide") || IsStatement(statement, u"disable") ||
                  IsStatement(statement, u"enable");
  WCHAR feature[kXmlOptionChars];
  WCHAR option[kXmlOptionChars];
  if (itemForm) {
    lstrcpynW(feature, text, kXmlOptionChars);
  } else {
    SplitFeatureOption(text, feature, option);
  }
  POPTITEM item = nullptr;
  if (m_helper.FindOptItemByKeyword(param, feature, &item) != HR_OK || !item) return;
  // hide is skipped only when the item is already hidden, disable when it is hidden or disabled,
  // and enable clears both bits when either is set. Each change marks the item OPTIF_CHANGED and
  // reports its current selection.
  const DWORD hidden = OPTIF_HIDE | OPTIF_DISABLED;
  if (IsStatement(statement, u"disable")) {
    if (item->Flags & hidden) return;
    item->Flags |= OPTIF_DISABLED | OPTIF_CHANGED;
    Report(param, item, item->Sel, -1);
    return;
  }
  if (IsStatement(statement, u"hide")) {
    if (item->Flags & OPTIF_HIDE) return;
    item->Flags |= OPTIF_HIDE | OPTIF_CHANGED;
    Report(param, item, item->Sel, -1);
    return;
  }
  if (IsStatement(statement, u"enable")) {
    if (!(item->Flags & hidden)) return;
    item->Flags = (item->Flags & ~hidden) | OPTIF_CHANGED;
    Report(param, item, item->Sel, -1);
    return;
  }
  // Option statements need an option type, a non-empty option name and a position from
  // ProbeOptionPosition inside 0..Count-1; anything else is ignored.
  if (!item->pOptType || !option[0]) return;
  int index = m_helper.ProbeOptionPosition(param, option, feature, item);
  if (index < 0 || index >= item->pOptType->Count) return;
  BYTE& flags = item->pOptType->pOptParam[index].Flags;
  const BYTE off = OPTPF_HIDE | OPTPF_DISABLED;
  if (IsStatement(statement, u"disable_option")) {
    if (flags & OPTPF_DISABLED) return;
    flags |= OPTPF_DISABLED;
    item->Flags |= OPTIF_CHANGED;
    Report(param, item, index, -1);
  } else if (IsStatement(statement, u"hide_option")) {
    if (flags & OPTPF_HIDE) return;
    flags |= OPTPF_HIDE;
    item->Flags |= OPTIF_CHANGED;
    Report(param, item, index, -1);
  } else if (IsStatement(statement, u"enable_option")) {
    // enable_option clears both the hide and disable bits and reports with the option as overlay
    // index, so the callback sees it without the warning icon.
    if (!(flags & off)) return;
    flags &= static_cast<BYTE>(~off);
    item->Flags |= OPTIF_CHANGED;
    Report(param, item, index, index);
  } else if (IsStatement(statement, u"select_option")) {
    // For InputBin the position is remembered before the selection changes. A hidden or disabled
    // option is first unhidden and reported, then selected and reported again; the second report
    // happens even when the option was already selected.
    if (_wcsicmp(feature, u"InputBin") == 0) m_inputBinIndex = static_cast<DWORD>(index);
    if (flags & off) {
      flags &= static_cast<BYTE>(~off);
      item->Flags |= OPTIF_CHANGED;
      Report(param, item, index, -1);
    }
    item->Sel = index;
    item->Flags |= OPTIF_CHANGED;
    Report(param, item, index, index);
  }
}

// The text is "name.value", so "min_width.850" sets minWidth to 850. Without a dot the whole text
// is the name and the value is 0, and a value atol cannot read also gives 0.
void CHelperXmlRules::ApplyOptionName(LPCWSTR text) {
  std::u16string_view all(text);
  size_t dot = all.find(u'.');
  WCHAR name[kXmlOptionChars];
  CopyView(all.substr(0, dot), name, kXmlOptionChars);
  LONG value = 0;
  if (dot != std::u16string_view::npos) {
    CHAR* narrow = nullptr;
    if (CDriverHelper::WideToNarrow(text + dot + 1, &narrow, CP_ACP)) value = atol(narrow);
    LocalFree(narrow);
  }
  // The four inputbin names fill m_inputBinLimits[0..3] in this order and do not need
  // m_customSizeOwner.
  static const LPCWSTR kInputBinNames[4] = {u"inputbin_min_width", u"inputbin_max_width", u"inputbin_min_length",
                                           u"inputbin_max_length"};
  for (int i = 0; i < 4; ++i) {
    if (_wcsicmp(name, kInputBinNames[i]) == 0) {
      m_inputBinLimits[i] = static_cast<DWORD>(value);
      return;
    }
  }
  // The four size names each set one field of m_customSizeOwner, and any other name resets the
  // whole CustomSizeLimits to its default value.
  if (!m_customSizeOwner) return;
  if (_wcsicmp(name, u"min_width") == 0) {
    m_customSizeOwner->minWidth = value;
  } else if (_wcsicmp(name, u"max_width") == 0) {
    m_customSizeOwner->maxWidth = value;
  } else if (_wcsicmp(name, u"min_length") == 0) {
    m_customSizeOwner->minLength = value;
  } else if (_wcsicmp(name, u"max_length") == 0) {
    m_customSizeOwner->maxLength = value;
  } else {
    *m_customSizeOwner = CustomSizeLimits{};
  }
}

// Statements run in document order, and the first unreadable statement or failed switch stops the
// rest of the body; unknown statement names are skipped. Only the first three resource_id
// statements of one body are stored, in slots 0..2; later ones are dropped, and slots this body
// does not reach keep their earlier values.
void CHelperXmlRules::ExecuteMacroBody(IXMLDOMNode* element, POEMCUIPPARAM param) {
  WCHAR name[kXmlNameChars];
  WCHAR text[kXmlTextChars];
  int resourceIds = 0;
  for (ChildWalk child(element); child; child.Next()) {
    if (!ReadStatement(child.Get(), name, text)) return;
    if (IsStatement(name, u"switch")) {
      if (!RunMacroSwitch(child.Get(), param)) return;
    } else if (IsStatement(name, u"call")) {
      RunMacroCallStatement(text, param);
    } else if (IsStatement(name, u"option_name")) {
      ApplyOptionName(text);
    } else if (IsStatement(name, u"resource_id")) {
      if (resourceIds < 3) m_macroResourceIds[resourceIds++] = static_cast<DWORD>(_wtol(text));
    } else if (IsStatement(name, u"hide") || IsStatement(name, u"disable") || IsStatement(name, u"enable") ||
               IsStatement(name, u"hide_option") || IsStatement(name, u"disable_option") ||
               IsStatement(name, u"enable_option") || IsStatement(name, u"select_option")) {
      ApplyItemStatement(name, text, param);
    }
  }
}

// The switch's first child names the feature, and FindCaseByValue picks the case that matches its
// current option, else the case_default. Returning false (no feature text, or neither a matching
// case nor a default) makes ExecuteMacroBody stop the enclosing body.
bool CHelperXmlRules::RunMacroSwitch(IXMLDOMNode* switchElement, POEMCUIPPARAM param) {
  XmlRef<IXMLDOMNode> first;
  WCHAR feature[kXmlTextChars];
  if (switchElement->get_firstChild(&first) != S_OK || !ReadNodeText(first.Get(), feature, kXmlTextChars) ||
      !feature[0]) {
    return false;
  }
  XmlRef<IXMLDOMNode> chosen;
  WCHAR option[kXmlValueChars];
  // Without a readable option no case can match: only the default case may run.
  if (ReadCurrentOption(param, feature, option)) FindCaseByValue(switchElement, u"case", option, &chosen);
  if (!chosen) FindCaseByValue(switchElement, u"case_default", nullptr, &chosen);
  if (!chosen) return false;
  ExecuteMacroBody(chosen.Get(), param);
  // A pop-up raised inside the chosen case is shown from the case's own statements.
  if (m_popup.pending) ShowMacroPopup(chosen.Get(), param ? param->hPrinter : nullptr);
  return true;
}

// Each known call runs as a macro only when a related feature's current option can be read; the
// option's value is never compared. macro_POP_UP calls only raise the pending flag, and names not
// listed here do nothing in this pass.
void CHelperXmlRules::RunMacroCallStatement(LPCWSTR text, POEMCUIPPARAM param) {
  WCHAR option[kXmlValueChars];
  if (StartsWithNoCase(text, u"macro_PrintQualityGroup_PQGroup")) {
    if (ReadCurrentOption(param, u"MediaType", option)) RunMacro(text, param);
  } else if (StartsWithNoCase(text, u"macro_QXOptimizeFor")) {
    if (ReadCurrentOption(param, u"QXOptimizeFor", option)) RunMacro(text, param);
  } else if (StartsWithNoCase(text, u"macro_POP_UP")) {
    m_popup.pending = 1;
  } else if (_wcsicmp(text, u"macro_FaceControl_to_PaperSize") == 0) {
    // This call needs the devmode; without it the last error is set and nothing runs. PostScript
    // devmodes use the PageSize keyword, others PaperSize.
    if (!param || !param->pOEMDM) {
      SetLastError(ERROR_INVALID_DATA);
      return;
    }
    LPCWSTR feature = m_helper.IsPostScriptDevmode(param->hPrinter) ? u"PageSize" : u"PaperSize";
    if (ReadCurrentOption(param, feature, option)) RunMacro(text, param);
  } else if (_wcsicmp(text, u"macro_FaceControl_to_MediaType") == 0) {
    if (ReadCurrentOption(param, u"MediaType", option)) RunMacro(text, param);
  } else if (_wcsicmp(text, u"macro_InstalledPenSet_Premium") == 0 ||
             _wcsicmp(text, u"macro_InstalledPenSet_PremiumHighGloss") == 0 ||
             _wcsicmp(text, u"macro_InstalledPenSet_PremiumPlusPhoto") == 0) {
    if (ReadCurrentOption(param, u"QXInstalledPrintCartridges", option)) RunMacro(text, param);
  }
}

// ---- Pop-ups ----

int CHelperXmlRules::ParsePopupKeyword(LPCWSTR text, DWORD* value, int* mode) {
  // The MB_ values equal the Win32 MessageBox constants (48 is MB_ICONWARNING, 64 is
  // MB_ICONINFORMATION). The mode keywords choose how DisplayPopup shows the pop-up: 0 a message
  // box, 1 and 2 the warning dialog.
  static const struct {
    LPCWSTR keyword;
    int value;
    int mode;
  } kKeywords[] = {{u"MB_OK", 0, -1},          {u"MB_OKCANCEL", 1, -1},        {u"MB_YESNO", 4, -1},
                   {u"MB_ICONWARNING", 48, -1}, {u"MB_ICONINFORMATION", 64, -1}, {u"TRUE", 1, -1},
                   {u"MSG_BOX", -1, 0},         {u"MODAL_DLG", -1, 1},          {u"MODELESS_DLG", -1, 2}};
  // A mode keyword sets *mode and returns 0 without touching *value. A value keyword writes *value
  // and returns 1. An unknown text returns 0, leaves *value untouched and leaves *mode at -1.
  // Matching ignores case.
  if (mode) *mode = -1;
  for (const auto& k : kKeywords) {
    if (_wcsicmp(text, k.keyword) != 0) continue;
    if (k.mode >= 0) {
      if (mode) *mode = k.mode;
      return 0;
    }
    *value = static_cast<DWORD>(k.value);
    return 1;
  }
  return 0;
}

// An id whose string cannot be loaded yields an empty string; the text is cut to capacity.
void CHelperXmlRules::LoadStatusString(DWORD id, WCHAR* buffer, int capacity) {
  WCHAR text[256] = {};
  if (!m_helper.LoadStringById(id, text)) text[0] = 0;
  lstrcpynW(buffer, text, capacity);
}

// The text is an id followed by colon parts: "1234:N:T" loads string 1234 and appends a newline
// and then a tab, and any other letter gives a space. The first string replaces the pop-up text
// and later ones append to it, all cut to 1024 characters; the loaded string itself is limited to
// 256.
void CHelperXmlRules::AppendPopupText(HANDLE, LPCWSTR text, int ordinal) {
  std::u16string_view all(text);
  size_t colon = all.find(u':');
  WCHAR idText[kXmlNameChars];
  CopyView(all.substr(0, colon), idText, kXmlNameChars);
  WCHAR buffer[1024];
  LoadStatusString(static_cast<DWORD>(_wtol(idText)), buffer, 256);
  std::u16string line(buffer);
  // Every part after a colon adds one separator.
  for (size_t at = colon; at != std::u16string_view::npos && line.size() < 1024; at = all.find(u':', at + 1)) {
    WCHAR first = at + 1 < all.size() ? all[at + 1] : 0;
    line += first == u'N' ? u'\n' : first == u'T' ? u'\t' : u' ';
  }
  std::u16string message = ordinal <= 1 ? std::u16string() : std::u16string(m_popup.text);
  message += line;
  CopyView(message, m_popup.text, 1024);
}

// Button ids, check box and text start fresh for each pop-up element, while caption, dialog id,
// icon, button style and mode keep the values left by an earlier pop-up. Statements apply in
// order, so showpopup displays only what came before it. A call statement re-enters through
// RunPopupMacro, which resets those fields again.
void CHelperXmlRules::ShowMacroPopup(IXMLDOMNode* element, HANDLE hPrinter) {
  // Each pop-up shown asks for the driver's record and its ComponentFiles names (jobprompts and
  // the status texts), and a pop-up calls the next: the spooler answers them once per pop-up run.
  CQueryMemo memo;
  m_popup.thirdButtonId = 0;
  m_popup.checkBox = 0;
  m_popup.okButtonId = 0;
  m_popup.cancelButtonId = 0;
  m_popup.text[0] = 0;
  WCHAR name[kXmlNameChars];
  WCHAR text[kXmlTextChars];
  DWORD icon = 0;
  DWORD lastValue = 0;
  int strings = 0;
  for (ChildWalk child(element); child; child.Next()) {
    if (!ReadStatement(child.Get(), name, text)) return;
    int mode = -1;
    if (IsStatement(name, u"title")) {
      m_popup.captionId = static_cast<DWORD>(_wtol(text));
    } else if (IsStatement(name, u"help_id")) {
      m_popup.thirdButtonId = static_cast<DWORD>(_wtol(text));
    } else if (IsStatement(name, u"butt1")) {
      m_popup.okButtonId = static_cast<DWORD>(_wtol(text));
    } else if (IsStatement(name, u"butt2")) {
      m_popup.cancelButtonId = static_cast<DWORD>(_wtol(text));
    } else if (IsStatement(name, u"dialog_id")) {
      m_popup.dialogId = static_cast<DWORD>(_wtol(text));
    } else if (IsStatement(name, u"icon")) {
      // A mode keyword here leaves icon at its previous value (0 unless set earlier in this
      // element) and changes only the mode.
      ParsePopupKeyword(text, &icon, &mode);
      m_popup.iconStyle = icon;
      if (mode >= 0) m_popup.mode = static_cast<DWORD>(mode);
    } else if (IsStatement(name, u"message_type")) {
      ParsePopupKeyword(text, &lastValue, &mode);
      if (mode >= 0) m_popup.mode = static_cast<DWORD>(mode);
      // An unknown keyword leaves lastValue as written by the last recognised keyword, so the
      // button style then repeats that value.
      m_popup.buttonStyle = lastValue;
    } else if (IsStatement(name, u"checkbox_present")) {
      // Only a value keyword counts: "TRUE" gives 1, and an unknown text gives 0.
      m_popup.checkBox = ParsePopupKeyword(text, &lastValue) ? lastValue : 0;
    } else if (IsStatement(name, u"string_id")) {
      // The counter makes the first string_id of this element replace the text left by a previous
      // pop-up.
      AppendPopupText(hPrinter, text, ++strings);
    } else if (IsStatement(name, u"showpopup")) {
      ParsePopupKeyword(text, &lastValue, &mode);
      if (mode >= 0) m_popup.mode = static_cast<DWORD>(mode);
      // The pop-up is shown at this point, with the state gathered so far, and only if one is
      // pending.
      DisplayPopup(hPrinter);
    } else if (IsStatement(name, u"call")) {
      m_popup.pending = 1;
      RunPopupMacro(text, hPrinter);
    }
  }
}

int CHelperXmlRules::RunPopupMacro(LPCWSTR name, HANDLE hPrinter) {
  // A chain of pop-up calls (a ring in the file included) stops at the macro nesting depth.
  if (m_popupDepth >= kMaxMacroNesting) return 0;
  DepthGuard depth(m_popupDepth);
  XmlRef<IXMLDOMNode> macro;
  if (!name || !FindNodeByName(m_macroList, name, &macro)) return 0;
  // Names that are not POP_UP keep whatever pending value is current; ShowMacroPopup runs either
  // way, and DisplayPopup checks the flag.
  if (StartsWithNoCase(name, u"macro_POP_UP")) m_popup.pending = 1;
  ShowMacroPopup(macro.Get(), hPrinter);
  return 0;
}

// Returns 1 only when a driver file path was produced; callers release path with LocalFree on both
// outcomes.
int CHelperXmlRules::ComponentPath(HANDLE hPrinter, LPCWSTR key, LPCWSTR fallback, WCHAR** path) {
  WCHAR fileName[30] = {};
  ReadComponentFileName(hPrinter, key, fallback, fileName);
  return m_helper.GetDriverFilePath(hPrinter, path, fileName) && *path ? 1 : 0;
}

// Mode 0 shows a message box on the foreground window and then resets the button style, so the
// next box falls back to MB_OK unless the style is set again. Modes 1 and 2 go through the warning
// dialog of the loaded module, and any other mode shows nothing. The answer lands in
// m_popupAnswer.
void CHelperXmlRules::DisplayPopup(HANDLE hPrinter) {
  if (!m_popup.pending) return;
  WCHAR caption[256];
  LoadStatusString(m_popup.captionId, caption, 256);
  if (m_popup.mode == 0) {
    m_popupAnswer = static_cast<DWORD>(
        MessageBoxW(GetForegroundWindow(), m_popup.text, caption, m_popup.iconStyle | m_popup.buttonStyle));
    m_popup.buttonStyle = 0;
    return;
  }
  if (m_popup.mode != 1 && m_popup.mode != 2) return;
  WCHAR* path = nullptr;
  if (!ComponentPath(hPrinter, u"Component_F_E", u"jobprompts.DLL", &path)) {
    LocalFree(path);
    return;
  }
  HMODULE module = LoadLibraryW(path);
  // The path is needed only for the load, so it is freed before the dialog runs; the library stays
  // loaded until the dialog call returns.
  LocalFree(path);
  if (!module) return;
  CallShowWarningDialog(hPrinter, module);
  FreeLibrary(module);
}

// statusModulePath keeps its earlier content when the status module path cannot be found. If the
// export is missing, m_popupAnswer keeps its previous value.
void CHelperXmlRules::CallShowWarningDialog(HANDLE hPrinter, HMODULE jobprompts) {
  WCHAR* path = nullptr;
  if (ComponentPath(hPrinter, u"Component_R_B", u"statres.DLL", &path)) {
    lstrcpynW(m_popup.statusModulePath, path, 256);
  }
  LocalFree(path);
  auto show = reinterpret_cast<PFN_IShowWarningDialog>(GetProcAddress(jobprompts, "IShowWarningDialog"));
  if (!show) return;
  m_popupAnswer = static_cast<DWORD>(show(hPrinter, m_popup, nullptr));
}

// ---- Presets ----

namespace {

// The display name of a preset: the status string of its resource_id, else its name text.
int PresetDisplayName(CHelperXmlRules& rules, IXMLDOMNode* preset, WCHAR* text, int capacity) {
  WCHAR name[kXmlTextChars];
  // Returns 0 when the preset has no non-empty name; a resource_id string is used only when it
  // loads and is non-empty.
  if (!CHelperXmlDocument::ReadChildText(preset, u"name", name, kXmlTextChars) || !name[0]) return 0;
  WCHAR idText[kXmlNameChars];
  WCHAR loaded[256] = {};
  if (CHelperXmlDocument::ReadChildText(preset, u"resource_id", idText, kXmlNameChars) &&
      rules.m_helper.LoadStringById(static_cast<DWORD>(_wtol(idText)), loaded) && loaded[0]) {
    lstrcpynW(text, loaded, capacity);
  } else {
    lstrcpynW(text, name, capacity);
  }
  return 1;
}

}  // namespace

// name takes up to 82 characters. The settings array is zero-filled and sized for every setting
// node, so unreadable or empty settings leave null slots that *count still includes, and zero
// settings return 1 with a null array. On an allocation failure 0 is returned after *settings and
// *count were set, with the earlier strings already in the array.
int CHelperXmlRules::ReadPresets(IXMLDOMNode* preset, WCHAR* name, WCHAR*** settings, DWORD* count) {
  *settings = nullptr;
  *count = 0;
  if (!preset || !PresetDisplayName(*this, preset, name, 82)) return 0;
  XmlRef<IXMLDOMNodeList> list;
  if (FAILED(SelectList(preset, u"setting", &list)) || !list) return 0;
  LONG length = 0;
  list->get_length(&length);
  if (length <= 0) return 1;
  auto** array = static_cast<WCHAR**>(LocalAlloc(LPTR, sizeof(WCHAR*) * static_cast<size_t>(length)));
  if (!array) return 0;
  *settings = array;
  *count = static_cast<DWORD>(length);
  WCHAR text[82];
  for (LONG i = 0; i < length; ++i) {
    XmlRef<IXMLDOMNode> setting;
    if (list->get_item(i, &setting) != S_OK || !ReadNodeText(setting.Get(), text, 82) || !text[0]) continue;
    // text was read with a cap of 82, so length + 1 never exceeds the copy limit below.
    array[i] = static_cast<WCHAR*>(LocalAlloc(LPTR, (wcslen16(text) + 1) * sizeof(WCHAR)));
    if (!array[i]) return 0;
    lstrcpynW(array[i], text, 82);
  }
  return 1;
}

// Uses the same name rule as ReadPresets, with room for 256 characters.
int CHelperXmlRules::GetPresetDisplayInfo(IXMLDOMNode* preset, WCHAR* text) {
  if (!preset) return 0;
  return PresetDisplayName(*this, preset, text, 256);
}
