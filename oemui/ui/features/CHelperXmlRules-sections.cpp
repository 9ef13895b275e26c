// CHelperXmlRules: readers of the helper XML's data sections — tasks, the paper trees, keyed
// lists, borderless pairs, roll options and limits, device settings and PML objects. Every text is
// cut to the output it goes to.
#include <string_view>
#include <vector>

#include "CHelperXmlRules.h"
#include "CHelperXmlWalk.h"

namespace {

// Longest text a reader copies into a string it allocates.
constexpr int kCopyChars = 256;

// A LocalAlloc copy of a text (cut to kCopyChars - 1 characters); null when out of memory.
WCHAR* CopyText(LPCWSTR text) {
  size_t n = wcslen16(text);
  // A 300-character text is copied as its first 255 characters plus the terminator, into 256
  // WCHARs.
  if (n > kCopyChars - 1) n = kCopyChars - 1;
  auto* copy = static_cast<WCHAR*>(LocalAlloc(LPTR, (n + 1) * sizeof(WCHAR)));
  if (copy) lstrcpynW(copy, text, static_cast<int>(n + 1));
  return copy;
}

// The child's text read as a decimal number (0 when absent), truncated to an integer; a value that
// is not a number or lies outside the int range counts as 0.
DWORD ChildNumber(IXMLDOMNode* node, LPCWSTR path) {
  WCHAR text[kXmlNameChars];
  if (!CHelperXmlDocument::ReadChildText(node, path, text, kXmlNameChars)) return 0;
  double value = wcstod16(text, nullptr);
  // "3.9" gives 3, and "-2.5" gives -2, returned as the DWORD 4294967294; a NaN fails both
  // comparisons and gives 0.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
  return static_cast<DWORD>(static_cast<LONG>(value));
}

// Unlike ChildNumber there is no range check; a missing child gives 0.0f.
float ChildFloat(IXMLDOMNode* node, LPCWSTR path) {
  WCHAR text[kXmlNameChars];
  if (!CHelperXmlDocument::ReadChildText(node, path, text, kXmlNameChars)) return 0.0f;
  return static_cast<float>(wcstod16(text, nullptr));
}

template <class T>
T** AllocArray(LONG count) {
  // The array is zero-filled and never sized below one slot, so an empty list still yields a
  // non-null array, which the caller frees.
  return static_cast<T**>(LocalAlloc(LPTR, sizeof(T*) * static_cast<size_t>(count > 0 ? count : 1)));
}

template <class T>
T* AllocValue(T value) {
  // Makes a single heap copy per value; null when out of memory.
  auto* p = static_cast<T*>(LocalAlloc(LPTR, sizeof(T)));
  if (p) *p = value;
  return p;
}

void Expand(HWND tree, HTREEITEM item) {
  // A null item, meaning no heading was inserted, is skipped.
  if (item) SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
}

}  // namespace

// Outputs are cleared first so every failure leaves defined values; the caller owns all three
// arrays and their entries. On a failed allocation *count still counts only complete entries, and
// the first unreadable option ends the list.
int CHelperXmlRules::ReadDocUISettings(IXMLDOMNode* task, WCHAR* name, DWORD* resourceId, DWORD* helpId,
                                       WCHAR* defaultOption, DWORD* defaultIndex, DWORD* count, WCHAR*** optionNames,
                                       DWORD*** bitmapIds, DWORD*** resourceIds) {
  *resourceId = *helpId = *defaultIndex = *count = 0;
  *optionNames = nullptr;
  *bitmapIds = *resourceIds = nullptr;
  name[0] = defaultOption[0] = 0;
  if (!m_loaded || !task) return 0;
  ReadChildText(task, u"name", name, kXmlValueChars);
  *resourceId = ChildNumber(task, u"resource_id");
  *helpId = ChildNumber(task, u"help_id");
  XmlRef<IXMLDOMNode> select;
  XmlRef<IXMLDOMNode> switchElement;
  if (SelectSingle(task, u"select_option", &select) == S_OK && select) {
    ReadNodeText(select.Get(), defaultOption, kXmlValueChars);
  } else if (SelectSingle(task, u"switch", &switchElement) == S_OK && switchElement) {
    m_captureSelectOption = 1;
    m_capturedSelectOption[0] = 0;
    EvaluateFeatureSwitch(switchElement.Get());
    m_captureSelectOption = 0;
    if (m_capturedSelectOption[0]) lstrcpynW(defaultOption, m_capturedSelectOption, kXmlValueChars);
  }
  XmlRef<IXMLDOMNodeList> options;
  if (FAILED(SelectList(task, u"DocOption", &options)) || !options) return 0;
  LONG length = 0;
  options->get_length(&length);
  *optionNames = AllocArray<WCHAR>(length);
  *bitmapIds = AllocArray<DWORD>(length);
  *resourceIds = AllocArray<DWORD>(length);
  if (!*optionNames || !*bitmapIds || !*resourceIds) return 0;
  WCHAR optionName[kXmlValueChars];
  for (LONG i = 0; i < length; ++i) {
    XmlRef<IXMLDOMNode> option;
    if (options->get_item(i, &option) != S_OK || !option) break;
    ReadChildText(option.Get(), u"name", optionName, kXmlValueChars);
    (*optionNames)[i] = CopyText(optionName);
    (*bitmapIds)[i] = AllocValue(ChildNumber(option.Get(), u"bitmap_id"));
    (*resourceIds)[i] = AllocValue(ChildNumber(option.Get(), u"resource_id"));
    if (!(*optionNames)[i] || !(*bitmapIds)[i] || !(*resourceIds)[i]) return 0;
    *count = static_cast<DWORD>(i + 1);
    // The match ignores case, and the last matching option wins. With no match *defaultIndex stays
    // 0, the same as a match on the first option.
    if (defaultOption[0] && _wcsicmp(optionName, defaultOption) == 0) *defaultIndex = static_cast<DWORD>(i);
  }
  return 1;
}

// Keywords and display names are paired by index, so they are used only when both lists have the
// same length; the first keyword equal to keyword, ignoring case, gives the name. Both lists are
// freed on every path.
int CHelperXmlRules::OptionDisplayName(POEMCUIPPARAM param, LPCWSTR feature, LPCWSTR keyword, WCHAR* name) {
  name[0] = 0;
  WCHAR** keywords = nullptr;
  WCHAR** names = nullptr;
  DWORD keywordCount = 0, nameCount = 0;
  int found = 0;
  if (m_helper.GetFeatureOptionKeywords(param, feature, &keywords, &keywordCount, 0) == HR_OK &&
      m_helper.GetFeatureOptionNames(param, feature, &names, &nameCount) == HR_OK && keywordCount == nameCount) {
    for (DWORD i = 0; i < keywordCount; ++i) {
      if (keywords[i] && names[i] && _wcsicmp(keywords[i], keyword) == 0) {
        lstrcpynW(name, names[i], kXmlValueChars);
        found = 1;
        break;
      }
    }
  }
  CDriverHelper::FreeStringArray(keywords, keywordCount);
  CDriverHelper::FreeStringArray(names, nameCount);
  return found;
}

// Always returns 1. A group whose groupname is not PaperSize is abandoned at that child, and
// finding any PaperSize group enables the custom-form section below.
int CHelperXmlRules::FillPaperSizeGroups(HWND tree, POEMCUIPPARAM param) {
  if (!m_loaded || !m_groupsList) return 1;
  LONG groups = 0;
  m_groupsList->get_length(&groups);
  bool paperSizeGroup = false;
  WCHAR childName[kXmlNameChars];
  WCHAR text[kXmlTextChars];
  WCHAR heading[kXmlValueChars];
  WCHAR display[kXmlValueChars];
  WCHAR current[kXmlValueChars];
  for (LONG g = 0; g < groups; ++g) {
    XmlRef<IXMLDOMNode> group;
    if (m_groupsList->get_item(g, &group) != S_OK || !group) break;
    for (ChildWalk child(group.Get()); child; child.Next()) {
      if (!ReadNodeName(child.Get(), childName, kXmlNameChars)) break;
      if (Is(childName, u"groupname")) {
        ReadNodeText(child.Get(), text, kXmlTextChars);
        if (!Is(text, u"PaperSize")) break;
        paperSizeGroup = true;
      } else if (Is(childName, u"subgroup")) {
        // The current option decides which entries show; on failure current is empty.
        ReadCurrentOption(param, u"QXPaperSizeTreeviewPopup", current);
        heading[0] = 0;
        HTREEITEM headingItem = nullptr;
        bool inserted = false;
        for (ChildWalk entry(child.Get()); entry; entry.Next()) {
          if (!ReadNodeName(entry.Get(), childName, kXmlNameChars)) break;
          if (Is(childName, u"resource_id")) {
            ReadNodeText(entry.Get(), text, kXmlTextChars);
            LoadStatusString(static_cast<DWORD>(_wtol(text)), heading, kXmlValueChars);
            // A new heading resets inserted, so its item is added lazily, just before the first
            // visible entry under it; a heading with no visible entry never appears.
            inserted = false;
            continue;
          }
          if (!Is(childName, u"name")) continue;
          XmlRef<IXMLDOMNamedNodeMap> attributes;
          XmlRef<IXMLDOMNode> type;
          WCHAR typeText[kXmlValueChars] = {};
          if (entry.Get()->get_attributes(&attributes) != S_OK || !attributes) continue;
          // getNamedItem takes a BSTR, which is built here and freed at once.
          BSTR typeName = SysAllocString(u"type");
          HRESULT hr = typeName ? attributes->getNamedItem(typeName, &type) : E_OUTOFMEMORY;
          SysFreeString(typeName);
          if (hr != S_OK || !ReadNodeText(type.Get(), typeText, kXmlValueChars)) continue;
          // Entries typed All always show; other types show only when they equal the current
          // option.
          if (!Is(typeText, u"All") && !Is(typeText, current)) continue;
          ReadNodeText(entry.Get(), text, kXmlTextChars);
          if (!OptionDisplayName(param, u"PaperSize", text, display)) continue;
          if (!inserted) {
            headingItem = CTabData::InsertTreeItem(tree, heading, 1);
            inserted = true;
          }
          CTabData::InsertTreeItem(tree, display, 2);
        }
        // Only the last heading inserted in this subgroup is expanded.
        Expand(tree, headingItem);
      }
    }
  }
  if (!paperSizeGroup) return 1;

  // The printer's custom forms under their own heading.
  LoadStatusString(1018, heading, kXmlValueChars);
  WCHAR** names = nullptr;
  DWORD count = 0;
  HTREEITEM headingItem = nullptr;
  HANDLE printer = param ? param->hPrinter : nullptr;
  if (m_helper.GetOptionNamesByDMPubID(param, DMPUB_FORMNAME, 0, &names, &count) == HR_OK) {
    // The spooler's forms, enumerated once for all the names: a name is a custom form when the
    // first form of that name (in any case) is a user's form.
    DWORD needed = 0, formCount = 0;
    // The first call only asks for the buffer size. With no printer or no names, needed stays 0
    // and no form counts as a user's form.
    if (printer && count) EnumFormsW(printer, 1, nullptr, 0, &needed, &formCount);
    std::vector<BYTE> forms(needed);
    if (needed == 0 || !EnumFormsW(printer, 1, forms.data(), needed, &needed, &formCount)) formCount = 0;
    auto* list = reinterpret_cast<const FORM_INFO_1W*>(forms.data());
    auto userForm = [&](LPCWSTR name) {
      for (DWORD f = 0; f < formCount; ++f)
        if (list[f].pName && _wcsicmp(list[f].pName, name) == 0) return list[f].Flags == FORM_USER;
      return false;
    };
    // The heading is inserted just before the first custom form, so it never appears without one.
    for (DWORD i = 0; i < count; ++i) {
      if (!names[i] || !userForm(names[i])) continue;
      if (!headingItem) headingItem = CTabData::InsertTreeItem(tree, heading, 1);
      CTabData::InsertTreeItem(tree, names[i], 2);
    }
  }
  // Freed on every path; a failed call leaves names null and count 0.
  CDriverHelper::FreeStringArray(names, count);
  Expand(tree, headingItem);
  return 1;
}

// Always returns 1. A group's resource_id adds a level-1 heading, and its direct name entries
// become level-2 MediaType names; a subgroup adds a level-2 heading with level-3 names under it. A
// groupname other than PaperType ends that group at that child.
int CHelperXmlRules::FillPaperTypeGroups(HWND tree, POEMCUIPPARAM param) {
  if (!m_loaded || !m_groupsList) return 1;
  LONG groups = 0;
  m_groupsList->get_length(&groups);
  WCHAR childName[kXmlNameChars];
  WCHAR text[kXmlTextChars];
  WCHAR display[kXmlValueChars];
  for (LONG g = 0; g < groups; ++g) {
    XmlRef<IXMLDOMNode> group;
    if (m_groupsList->get_item(g, &group) != S_OK || !group) break;
    HTREEITEM level1 = nullptr;
    for (ChildWalk child(group.Get()); child; child.Next()) {
      if (!ReadNodeName(child.Get(), childName, kXmlNameChars)) break;
      if (Is(childName, u"groupname")) {
        ReadNodeText(child.Get(), text, kXmlTextChars);
        if (!Is(text, u"PaperType")) break;
      } else if (Is(childName, u"resource_id")) {
        ReadNodeText(child.Get(), text, kXmlTextChars);
        LoadStatusString(static_cast<DWORD>(_wtol(text)), display, kXmlValueChars);
        level1 = CTabData::InsertTreeItem(tree, display, 1);
      } else if (Is(childName, u"name")) {
        ReadNodeText(child.Get(), text, kXmlTextChars);
        if (OptionDisplayName(param, u"MediaType", text, display)) CTabData::InsertTreeItem(tree, display, 2);
      } else if (Is(childName, u"subgroup")) {
        HTREEITEM level2 = nullptr;
        for (ChildWalk entry(child.Get()); entry; entry.Next()) {
          if (!ReadNodeName(entry.Get(), childName, kXmlNameChars)) break;
          // The text is read before the name is checked, since both branches need it.
          ReadNodeText(entry.Get(), text, kXmlTextChars);
          if (Is(childName, u"resource_id")) {
            LoadStatusString(static_cast<DWORD>(_wtol(text)), display, kXmlValueChars);
            level2 = CTabData::InsertTreeItem(tree, display, 2);
          } else if (Is(childName, u"name") && OptionDisplayName(param, u"MediaType", text, display)) {
            CTabData::InsertTreeItem(tree, display, 3);
          }
        }
        Expand(tree, level2);
      }
      // Once level1 exists, it is expanded after every child of the group.
      Expand(tree, level1);
    }
  }
  return 1;
}

// Compares the text of each group's first child with key, ignoring case. The first match returns
// that first child, not the group, with a reference the caller must release.
int CHelperXmlRules::FindGroupByKey(LPCWSTR key, IXMLDOMNode** node) {
  *node = nullptr;
  if (!m_loaded || !m_groupsList || !key) return 0;
  LONG groups = 0;
  m_groupsList->get_length(&groups);
  WCHAR text[kXmlTextChars];
  for (LONG g = 0; g < groups; ++g) {
    XmlRef<IXMLDOMNode> group;
    if (m_groupsList->get_item(g, &group) != S_OK || !group) break;
    XmlRef<IXMLDOMNode> first;
    if (group->get_firstChild(&first) != S_OK || !ReadNodeText(first.Get(), text, kXmlTextChars)) continue;
    if (_wcsicmp(text, key) == 0) {
      *node = first.Get();
      (*node)->AddRef();
      return 1;
    }
  }
  return 0;
}

// The two siblings after first are the lists, and each list's first child is skipped: a list with
// 4 children gives an array of 3 texts and a count of 3. A list with fewer than 2 children stays
// null, and a missing second sibling ends the loop. Returns 1 when any text was copied, 4 on an
// allocation failure, else 0.
int CHelperXmlRules::ReadGroupLists(IXMLDOMNode* first, WCHAR*** list1, WCHAR*** list2, DWORD* count1,
                                    DWORD* count2) {
  *list1 = *list2 = nullptr;
  *count1 = *count2 = 0;
  if (!first) return 0;
  XmlRef<IXMLDOMNode> lists[2];
  if (first->get_nextSibling(&lists[0]) != S_OK || !lists[0]) return 0;
  lists[0]->get_nextSibling(&lists[1]);
  WCHAR*** outs[2] = {list1, list2};
  DWORD* counts[2] = {count1, count2};
  int result = 0;
  WCHAR text[kXmlTextChars];
  for (int l = 0; l < 2 && lists[l]; ++l) {
    XmlRef<IXMLDOMNodeList> children;
    if (lists[l]->get_childNodes(&children) != S_OK || !children) continue;
    LONG length = 0;
    children->get_length(&length);
    if (length < 2) continue;
    *outs[l] = AllocArray<WCHAR>(length - 1);
    if (!*outs[l]) return 4;
    for (LONG i = 1; i < length; ++i) {
      XmlRef<IXMLDOMNode> item;
      if (children->get_item(i, &item) != S_OK || !item) break;
      ReadNodeText(item.Get(), text, kXmlTextChars);
      (*outs[l])[i - 1] = CopyText(text);
      if (!(*outs[l])[i - 1]) return 4;
      *counts[l] = static_cast<DWORD>(i);
      result = 1;
    }
  }
  return result;
}

int CHelperXmlRules::GetBorderlessOverspray(IXMLDOMNode* first, LPCWSTR paper, WCHAR* other, float* left,
                                            float* right, float* top, float* bottom) {
  *left = *right = *top = *bottom = 0.0f;
  if (!m_loaded || !first || !paper || !paper[0]) return 0;
  XmlRef<IXMLDOMNode> walk;
  // AddRef before Adopt gives walk its own reference, so releasing it does not take the caller's.
  first->AddRef();
  walk.Adopt(first);
  WCHAR borderless[kXmlValueChars];
  WCHAR bordered[kXmlValueChars];
  WCHAR childName[kXmlNameChars];
  while (walk) {
    IXMLDOMNode* current = walk.Get();
    // An unnamed node ends the search with 0, as does reaching the end of the siblings.
    if (!ReadNodeName(current, childName, kXmlNameChars)) return 0;
    // Each Borderless element names a borderless paper and its bordered twin, and paper may match
    // either. When it matches both, the borderless branch wins. other receives the twin's name,
    // and it is left untouched when a borderless match has no bordered name.
    if (Is(childName, u"Borderless")) {
      ReadChildText(current, u"Borderless_Paper", borderless, kXmlValueChars);
      ReadChildText(current, u"Paper", bordered, kXmlValueChars);
      bool isBorderless = borderless[0] && _wcsicmp(borderless, paper) == 0;
      bool isBordered = bordered[0] && _wcsicmp(bordered, paper) == 0;
      if (isBorderless || isBordered) {
        if (isBorderless) {
          if (bordered[0]) lstrcpynW(other, bordered, kXmlValueChars);
        } else {
          lstrcpynW(other, borderless, kXmlValueChars);
        }
        *left = ChildFloat(current, u"Overspray_Left");
        *top = ChildFloat(current, u"Overspray_Top");
        *right = ChildFloat(current, u"Overspray_Right");
        *bottom = ChildFloat(current, u"Overspray_Bottom");
        return 1;
      }
    }
    XmlRef<IXMLDOMNode> next;
    if (current->get_nextSibling(&next) != S_OK) break;
    walk.Take(next);
  }
  return 0;
}

// Fills two parallel arrays with one heap value per option; *count counts entries filled
// completely, and the caller frees both arrays.
int CHelperXmlRules::ReadRollSheetOptions(IXMLDOMNode* roll, DWORD*** resourceIds, float*** bidiValues, DWORD* count) {
  *resourceIds = nullptr;
  *bidiValues = nullptr;
  *count = 0;
  if (!m_loaded || !roll) return 0;
  XmlRef<IXMLDOMNodeList> options;
  if (FAILED(SelectList(roll, u"Option", &options)) || !options) return 0;
  LONG length = 0;
  options->get_length(&length);
  *resourceIds = AllocArray<DWORD>(length);
  *bidiValues = AllocArray<float>(length);
  if (!*resourceIds || !*bidiValues) return 0;
  for (LONG i = 0; i < length; ++i) {
    XmlRef<IXMLDOMNode> option;
    if (options->get_item(i, &option) != S_OK || !option) break;
    (*resourceIds)[i] = AllocValue(ChildNumber(option.Get(), u"resource_id"));
    (*bidiValues)[i] = AllocValue(ChildFloat(option.Get(), u"bidi_value"));
    if (!(*resourceIds)[i] || !(*bidiValues)[i]) return 0;
    *count = static_cast<DWORD>(i + 1);
  }
  return 1;
}

int CHelperXmlRules::MapRollBidiValue(IXMLDOMNode* roll, float value, DWORD* resourceId) {
  if (!m_loaded || !roll) return 0;
  XmlRef<IXMLDOMNodeList> options;
  if (FAILED(SelectList(roll, u"Option", &options)) || !options) return 0;
  LONG length = 0;
  options->get_length(&length);
  for (LONG i = 0; i < length; ++i) {
    XmlRef<IXMLDOMNode> option;
    if (options->get_item(i, &option) != S_OK || !option) break;
    // Uses exact float equality with the parsed bidi_value, so value must be the same float that
    // the XML text parses to. The first match wins, and *resourceId is untouched when none
    // matches.
    if (ChildFloat(option.Get(), u"bidi_value") == value) {
      *resourceId = ChildNumber(option.Get(), u"resource_id");
      return 1;
    }
  }
  return 0;
}

// Outputs follow the order of kNames. A missing child leaves its output null and still returns 1,
// while an allocation failure returns 0 with the earlier copies already handed out.
int CHelperXmlRules::GetRollPageLimits(IXMLDOMNode* rollSheet, WCHAR** minWidth, WCHAR** maxWidth, WCHAR** realWidth,
                                       WCHAR** minHeight, WCHAR** maxHeight) {
  WCHAR** outs[5] = {minWidth, maxWidth, realWidth, minHeight, maxHeight};
  static const LPCWSTR kNames[5] = {u"MinJobPageWidth", u"MaxJobPageWidth", u"RollRealWidth", u"MinJobPageHeight",
                                    u"MaxJobPageHeight"};
  for (WCHAR** out : outs) *out = nullptr;
  if (!m_loaded || !rollSheet) return 0;
  WCHAR text[kXmlTextChars];
  for (int i = 0; i < 5; ++i) {
    XmlRef<IXMLDOMNode> child;
    if (SelectSingle(rollSheet, kNames[i], &child) != S_OK || !child) continue;
    ReadNodeText(child.Get(), text, kXmlTextChars);
    *outs[i] = CopyText(text);
    if (!*outs[i]) return 0;
  }
  return 1;
}

// Each setting's text is copied; the caller frees the array and its entries, and *count counts the
// entries filled.
int CHelperXmlRules::ReadDeviceSettings(IXMLDOMNode* settings, WCHAR*** values, DWORD* count) {
  *values = nullptr;
  *count = 0;
  if (!m_loaded || !settings) return 0;
  XmlRef<IXMLDOMNodeList> list;
  if (FAILED(SelectList(settings, u"setting", &list)) || !list) return 0;
  LONG length = 0;
  list->get_length(&length);
  *values = AllocArray<WCHAR>(length);
  if (!*values) return 0;
  WCHAR text[kXmlTextChars];
  for (LONG i = 0; i < length; ++i) {
    XmlRef<IXMLDOMNode> setting;
    if (list->get_item(i, &setting) != S_OK || !setting) break;
    ReadNodeText(setting.Get(), text, kXmlTextChars);
    (*values)[i] = CopyText(text);
    if (!(*values)[i]) return 0;
    *count = static_cast<DWORD>(i + 1);
  }
  return 1;
}

// Returns 1 only when both copies were allocated; when one fails, the other stays in its output
// for the caller to free.
int CHelperXmlRules::ReadPmlOids(IXMLDOMNode* pmlData, WCHAR** name, WCHAR** oid) {
  *name = *oid = nullptr;
  if (!m_loaded || !pmlData) return 0;
  WCHAR text[kXmlTextChars];
  ReadChildText(pmlData, u"pmlname", text, kXmlTextChars);
  *name = CopyText(text);
  ReadChildText(pmlData, u"oidvalue", text, kXmlTextChars);
  *oid = CopyText(text);
  return *name && *oid ? 1 : 0;
}
