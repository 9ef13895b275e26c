// CFeatureModel: the roll paper of large-format printers: the plug-in's roll items of the Device
// Settings tree, their device values (per-user store and printer data), the range check of custom
// widths and the real width of the roll a job prints on.
#include <cstdio>
#include <cstring>
#include <string>

#include "CFeatureModel.h"
#include "CHelperXmlRules.h"
#include "CPagePreview.h"
#include "FeatureModelUtil.h"

using featuremodel::IsText;
using featuremodel::Put32;
using featuremodel::TextToDouble;

namespace {

// Section of the per-user store under which the roll values are kept.
constexpr LPCWSTR kDeviceValues = u"QXBIDIInfo";
// String resource ids; each use falls back to English text when loading fails.
constexpr DWORD kUnknownType = 4921, kUnknownCustom = 5089, kUnknownName = 5091, kCustomText = 5088,
                kInchesText = 3333;
constexpr BYTE kNoItem = 255;

// "%1.2lf" of a number into a text of 256 units.
void FormatInches(double value, WCHAR* text) {
  char narrow[64];
  std::snprintf(narrow, sizeof(narrow), "%1.2lf", value);
  size_t i = 0;
  // Widening byte by byte works because "%1.2lf" output is plain ASCII, for example 36 becomes
  // "36.00". The caller's buffer must hold 256 units.
  for (; narrow[i] && i < 255; ++i) text[i] = static_cast<WCHAR>(narrow[i]);
  text[i] = 0;
}

// True when a roll width in inches can be taken at all: not negative, and whole inches that the
// devmode's signed 32-bit field can hold (a NaN or an infinity fails one of the comparisons). A
// device answer outside that is not a width.
bool IsRollWidth(double inches) { return inches >= 0.0 && inches < 2147483648.0; }

// The helper XML's first element of a data-section list (a new reference), or null.
IXMLDOMNode* FirstNode(IXMLDOMNodeList* list) {
  IXMLDOMNode* node = nullptr;
  if (!list || list->get_item(0, &node) != S_OK) return nullptr;
  return node;
}

// The five roll page limits of the helper XML; all null when it has none.
struct RollLimits {
  WCHAR* text[5] = {};
  ~RollLimits() {
    for (WCHAR* t : text) LocalFree(t);
  }
  // Succeeds only when the minimum and maximum texts are present; whatever was read is freed by
  // the destructor either way.
  bool Read(CHelperXmlRules* rules) {
    if (!rules || !rules->m_loaded) return false;
    IXMLDOMNode* sheet = FirstNode(rules->m_rollSheetData);
    if (!sheet) return false;
    int ok = rules->GetRollPageLimits(sheet, &text[0], &text[1], &text[2], &text[3], &text[4]);
    sheet->Release();
    return ok && text[0] && text[1];
  }
};

}  // namespace

// CustomWidth is 105/106, Width 107/108, Name 109/110 and Type 111/112, with roll 2 adding one;
// for example (2, "Name") gives 110. Any other roll or attribute gives 255.
BYTE CFeatureModel::GetRollItemId(int roll, LPCWSTR attribute) {
  if (!attribute || (roll != 1 && roll != 2)) return kNoItem;
  const std::pair<LPCWSTR, BYTE> rows[] = {{u"CustomWidth", 105}, {u"Width", 107}, {u"Name", 109}, {u"Type", 111}};
  for (const auto& [name, id] : rows) {
    if (_wcsicmp(attribute, name) == 0) return static_cast<BYTE>(id + (roll - 1));
  }
  return kNoItem;
}

namespace {

// A stored device value of the rolls (at most 255 characters; a missing terminator ends it);
// empty when there is none.
std::u16string ReadDeviceValue(CTabData& store, HANDLE printer, LPCWSTR name, bool* found = nullptr) {
  BYTE* data = nullptr;
  DWORD size = 0;
  std::u16string value;
  // found reports whether the read succeeded, so a stored empty text counts as found, while a
  // failed read also returns empty.
  bool read = store.ReadUserSetting(printer, kDeviceValues, name, &data, &size) && data;
  if (read) {
    auto* text = reinterpret_cast<const WCHAR*>(data);
    for (size_t i = 0; i < size / 2 && i < 255 && text[i]; ++i) value.push_back(text[i]);
  }
  LocalFree(data);
  if (found) *found = read;
  return value;
}

}  // namespace

// Index of the text matching the stored value, case ignored; it returns 0, the same as the first
// entry, when nothing is stored or nothing matches.
int CFeatureModel::FindRollValueIndex(LPCWSTR valueName, WCHAR** texts, DWORD count) {
  if (!m_param || !texts) return 0;
  bool found = false;
  std::u16string value = ReadDeviceValue(*this, m_param->hPrinter, valueName, &found);
  for (DWORD i = 0; found && i < count; ++i) {
    if (texts[i] && _wcsicmp(texts[i], value.c_str()) == 0) return static_cast<int>(i);
  }
  return 0;
}

namespace {

// A zeroed block of the OEM heap.
template <class T>
T* HeapBlock(HANDLE heap, size_t count = 1) {
  return heap ? static_cast<T*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(T) * count)) : nullptr;
}

}  // namespace

// Sets up a level-2, expanded group header with a resource name or the fallback; if the heap
// allocation fails the item keeps its old name.
void CFeatureModel::AddRollGroupItem(DWORD index, DWORD stringId, DWORD helpIndex, POIEXT oiExt) {
  if (!m_param || !m_param->pOEMOptItems || index >= m_param->cOEMOptItems) return;
  OPTITEM& item = m_param->pOEMOptItems[index];
  item.cbSize = sizeof(OPTITEM);
  item.Level = 2;
  item.Flags &= ~static_cast<DWORD>(OPTIF_COLLAPSE);
  if (auto* name = HeapBlock<WCHAR>(m_param->hOEMHeap, 256)) {
    if (!LoadStringById(stringId, name)) lstrcpynW(name, u"Paper Loaded on Roll 1", 256);
    item.pName = name;
  }
  item.Sel = 0;
  item.pOptType = nullptr;
  item.HelpIndex = helpIndex;
  item.DMPubID = 0;
  item.pOIExt = oiExt;
  item.Flags |= OPTIF_HAS_POIEXT;
}

namespace {

// The common part of the roll items: level 3 with a callback, the id, help and name.
bool FillRollItem(CDriverHelper& helper, POEMCUIPPARAM param, DWORD index, DWORD stringId, DWORD helpIndex,
                  POIEXT oiExt, BYTE itemId, LPCWSTR fallback) {
  // Needs the OEM heap. A false return leaves the item untouched.
  if (!param || !param->pOEMOptItems || index >= param->cOEMOptItems || !param->hOEMHeap) return false;
  OPTITEM& item = param->pOEMOptItems[index];
  item.cbSize = sizeof(OPTITEM);
  item.Level = 3;
  item.Flags |= OPTIF_CALLBACK | OPTIF_HAS_POIEXT;
  item.DMPubID = itemId;
  item.HelpIndex = helpIndex;
  item.pOIExt = oiExt;
  if (auto* name = HeapBlock<WCHAR>(param->hOEMHeap, 256)) {
    if (!helper.LoadStringById(stringId, name)) lstrcpynW(name, fallback, 256);
    item.pName = name;
  }
  return true;
}

}  // namespace

void CFeatureModel::AddRollEditItems(DWORD index, DWORD stringId, DWORD helpIndex, POIEXT oiExt, BYTE itemId,
                                     LPCWSTR valueName, BOOL disabled) {
  if (!FillRollItem(*this, m_param, index, stringId, helpIndex, oiExt, itemId, u"Edit Box")) return;
  OPTITEM& item = m_param->pOEMOptItems[index];
  if (disabled) item.Flags |= OPTIF_DISABLED;
  HANDLE heap = m_param->hOEMHeap;
  // The edit buffer holds 256 units: a longer stored value is cut at 255 characters.
  auto* edit = HeapBlock<WCHAR>(heap, 256);
  if (!edit) return;
  bool found = false;
  std::u16string value = ReadDeviceValue(*this, m_param->hPrinter, valueName, &found);
  WCHAR unknown[256] = {};
  if (!LoadStringById(kUnknownName, unknown)) lstrcpynW(unknown, u"Unknown", 256);
  lstrcpynW(edit, found ? value.c_str() : unknown, 256);
  item.pSel = edit;
  auto* type = HeapBlock<OPTTYPE>(heap);
  auto* params = HeapBlock<OPTPARAM>(heap, 2);
  // If either allocation fails, the item keeps its pSel but gets no pOptType.
  if (!type || !params) return;
  type->cbSize = sizeof(OPTTYPE);
  type->Type = TVOT_EDITBOX;
  type->Count = 2;
  type->pOptParam = params;
  params[0].cbSize = params[1].cbSize = sizeof(OPTPARAM);
  params[1].IconID = 256;
  // For an edit box, the first OPTPARAM's pData is the text shown after the box and the second's
  // IconID is the buffer length (256, matching the edit buffer). The inches label is added only to
  // custom-width items (105/106) whose stored value is real rather than an Unknown text.
  if ((itemId == 105 || itemId == 106) && found) {
    WCHAR unknownType[256] = {};
    if (!LoadStringById(kUnknownType, unknownType)) lstrcpynW(unknownType, u"Unknown", 256);
    if (_wcsicmp(value.c_str(), unknown) != 0 && _wcsicmp(value.c_str(), unknownType) != 0) {
      if (auto* units = HeapBlock<WCHAR>(heap, 256)) {
        if (!LoadStringById(kInchesText, units)) lstrcpynW(units, u"inches", 256);
        params[0].pData = units;
      }
    }
  }
  item.pOptType = type;
}

void CFeatureModel::AddRollComboItems(DWORD index, DWORD stringId, DWORD helpIndex, POIEXT oiExt, WCHAR** texts,
                                      DWORD count, BYTE itemId, LPCWSTR valueName) {
  if (!FillRollItem(*this, m_param, index, stringId, helpIndex, oiExt, itemId, u"Combo Box")) return;
  OPTITEM& item = m_param->pOEMOptItems[index];
  HANDLE heap = m_param->hOEMHeap;
  // The selection comes from the stored value, so an unknown value selects the first entry.
  item.Sel = FindRollValueIndex(valueName, texts, count);
  auto* type = HeapBlock<OPTTYPE>(heap);
  auto* params = HeapBlock<OPTPARAM>(heap, count ? count : 1);
  // OPTTYPE's Count is a WORD, so more than 0xFFFF entries leave the item without a type.
  if (!type || !params || count > 0xFFFF) return;
  type->cbSize = sizeof(OPTTYPE);
  type->Type = TVOT_COMBOBOX;
  type->Count = static_cast<WORD>(count);
  type->pOptParam = params;
  for (DWORD i = 0; i < count; ++i) {
    params[i].cbSize = sizeof(OPTPARAM);
    auto* text = HeapBlock<WCHAR>(heap, 256);
    // Each entry is copied onto the OEM heap, cut at 255 characters; a null source leaves an empty
    // text.
    if (text && texts && texts[i]) lstrcpynW(text, texts[i], 256);
    params[i].pData = text;
  }
  item.pOptType = type;
}

namespace {

// The number of rolls InstalledRolls gives; 0 without the item.
int RollCount(CDriverHelper& helper, POEMCUIPPARAM param) {
  POPTITEM rolls = nullptr;
  if (helper.FindOptItemByKeyword(param, u"InstalledRolls", &rolls) != HR_OK) return 0;
  // Selection 0 of InstalledRolls means 2 rolls, any other selection 3.
  return rolls->Sel == 0 ? 2 : 3;
}

bool IsLastOption(const OPTITEM* item) {
  // Selecting the last Width option is what the roll code treats as choosing a custom width.
  return item->pOptType && item->pOptType->Count > 0 && item->Sel == item->pOptType->Count - 1;
}

}  // namespace

// When the width is outside [minimum, maximum], overwrites it with the formatted maximum and
// returns TRUE. With limits 10 and 42, "50" becomes "42.00". It returns FALSE, changing nothing,
// when the width is in range or the limits can't be read.
BOOL CFeatureModel::CheckRollWidthRange(CHelperXmlRules* rules, WCHAR* width) {
  if (!width) return FALSE;
  double value = TextToDouble(width);
  RollLimits limits;
  if (!limits.Read(rules)) return FALSE;
  double minimum = TextToDouble(limits.text[0]), maximum = TextToDouble(limits.text[1]);
  if (value >= minimum && value <= maximum) return FALSE;
  FormatInches(maximum, width);
  return TRUE;
}

void CFeatureModel::ValidateRollCustomWidths(CHelperXmlRules* rules) {
  int rolls = RollCount(*this, m_param);
  for (int roll = 1; roll <= rolls; ++roll) {
    POPTITEM width = nullptr, custom = nullptr;
    if (FindOemOptItemByDMPubID(m_param, GetRollItemId(roll, u"Width"), &width) != HR_OK || !IsLastOption(width) ||
        FindOemOptItemByDMPubID(m_param, GetRollItemId(roll, u"CustomWidth"), &custom) != HR_OK || !custom->pSel) {
      continue;
    }
    // Forces a terminator at the last unit of the 256-unit edit buffer before the text is parsed.
    custom->pSel[255] = 0;
    if (CheckRollWidthRange(rules, custom->pSel)) custom->Flags |= OPTIF_CHANGED;
    // A text that isn't plain decimal is rewritten from its parsed value.
    if (!IsDecimalText(custom->pSel)) FormatInches(TextToDouble(custom->pSel), custom->pSel);
  }
}

// For each roll, stores the selected width, the custom width ("Unknown" unless the last width
// option is chosen), the name and the type. Each value goes both to the per-user store and to
// printer data under Roll<n>... names.
void CFeatureModel::SaveRollSettings() {
  if (!m_param) return;
  auto store = [&](LPCWSTR format, int roll, LPCWSTR text) {
    WCHAR name[64];
    wnsprintfW(name, std::size(name), format, roll);
    // Byte size includes the terminator, at two bytes per unit.
    DWORD bytes = (static_cast<DWORD>(lstrlenW(text)) + 1) * 2;
    WriteUserSetting(m_param->hPrinter, TRUE, kDeviceValues, name, reinterpret_cast<const BYTE*>(text), bytes, REG_SZ);
    SetPrinterDataW(m_param->hPrinter, name, REG_SZ, reinterpret_cast<LPBYTE>(const_cast<LPWSTR>(text)), bytes);
  };
  auto selected = [](const OPTITEM* item) -> LPCWSTR {
    if (!item->pOptType || item->Sel < 0 || item->Sel >= item->pOptType->Count) return nullptr;
    LPCWSTR text = item->pOptType->pOptParam[item->Sel].pData;
    return IsText(text) ? text : nullptr;
  };
  WCHAR unknownCustom[256] = {}, unknownName[256] = {};
  if (!LoadStringById(kUnknownCustom, unknownCustom)) lstrcpynW(unknownCustom, u"Unknown", 256);
  if (!LoadStringById(kUnknownName, unknownName)) lstrcpynW(unknownName, u"Unknown", 256);
  int rolls = RollCount(*this, m_param);
  for (int roll = 1; roll <= rolls; ++roll) {
    POPTITEM width = nullptr, custom = nullptr, name = nullptr, type = nullptr;
    if (FindOemOptItemByDMPubID(m_param, GetRollItemId(roll, u"Width"), &width) == HR_OK) {
      if (LPCWSTR text = selected(width)) store(u"Roll%dWidth", roll, text);
      if (!IsLastOption(width)) {
        store(u"Roll%dCustomWidth", roll, unknownCustom);
      } else if (FindOemOptItemByDMPubID(m_param, GetRollItemId(roll, u"CustomWidth"), &custom) == HR_OK) {
        store(u"Roll%dCustomWidth", roll, custom->pSel && custom->pSel[0] ? custom->pSel : unknownCustom);
      }
    }
    if (FindOemOptItemByDMPubID(m_param, GetRollItemId(roll, u"Name"), &name) == HR_OK) {
      store(u"Roll%dName", roll, name->pSel && name->pSel[0] ? name->pSel : unknownName);
    }
    if (FindOemOptItemByDMPubID(m_param, GetRollItemId(roll, u"Type"), &type) == HR_OK) {
      if (LPCWSTR text = selected(type)) store(u"Roll%dType", roll, text);
    }
  }
}

// Decides the width of the roll the job's source slot uses and writes it, in whole inches, to the
// private devmode. It also hands the limits to the preview. Returns TRUE only when a width was
// written.
BOOL CFeatureModel::ApplyRollWidth(CPagePreview* preview, CHelperXmlRules* rules) {
  if (!m_param || !m_privateDevmode || !rules || !rules->m_loaded || !IsLargeFormatPrinter()) return FALSE;
  RollLimits limits;
  bool haveLimits = limits.Read(rules);
  // The roll widths of the helper XML: texts and inches.
  DWORD** ids = nullptr;
  float** values = nullptr;
  DWORD count = 0;
  if (IXMLDOMNode* widths = FirstNode(rules->m_rollWidthList)) {
    rules->ReadRollSheetOptions(widths, &ids, &values, &count);
    widths->Release();
  }
  WCHAR** texts = nullptr;
  LoadStringList(ids, count, &texts);
  // Defaults to the third limit text, used when the source is not a roll or nothing usable is
  // stored.
  std::u16string width = limits.text[2] ? limits.text[2] : u"";
  bool haveWidth = limits.text[2] != nullptr;
  WCHAR* source = nullptr;
  LPCWSTR feature = featuremodel::Get32(m_privateDevmode, PrivateDevmode::kOffPdl) == PrivateDevmode::PDL_PS
                        ? u"InputSlot"
                        : u"InputBin";
  if (GetFeatureOption(m_param, feature, &source) == HR_OK) {
    // Only the Roll1 and Roll2 sources select a roll; any other source leaves roll 0 and the
    // default width.
    int roll = _wcsicmp(source, u"Roll1") == 0 ? 1 : _wcsicmp(source, u"Roll2") == 0 ? 2 : 0;
    WCHAR custom[256] = {};
    if (!LoadStringById(kCustomText, custom)) lstrcpynW(custom, u"Custom", 256);
    WCHAR name[64];
    wnsprintfW(name, std::size(name), u"Roll%dWidth", roll);
    bool stored = false;
    std::u16string chosen = roll ? ReadDeviceValue(*this, m_param->hPrinter, name, &stored) : u"";
    // A stored named width (not "Custom") is looked up in the helper XML list, and an unmatched
    // name falls back to entry 0. A zero width is taken for roll 1 but ignored for roll 2.
    if (roll && stored && _wcsicmp(chosen.c_str(), custom) != 0 && count > 0) {
      DWORD match = 0;
      for (DWORD i = 0; i < count; ++i) {
        if (texts && texts[i] && _wcsicmp(texts[i], chosen.c_str()) == 0) {
          match = i;
          break;
        }
      }
      double inches = values[match] ? *values[match] : 0.0;
      if (roll == 1 || inches != 0.0) {
        WCHAR text[256];
        FormatInches(inches, text);
        width = text;
        haveWidth = true;
      }
    } else if (roll && stored) {
      wnsprintfW(name, std::size(name), u"Roll%dCustomWidth", roll);
      bool kept = false;
      std::u16string customWidth = ReadDeviceValue(*this, m_param->hPrinter, name, &kept);
      if (kept && IsRollWidth(TextToDouble(customWidth.c_str()))) {
        width = customWidth;
        haveWidth = true;
      }
    }
    LocalFree(source);
  }
  bool written = false;
  if (const double inches = haveWidth ? TextToDouble(width.c_str()) : 0.0; haveWidth && IsRollWidth(inches)) {
    // Truncated to whole inches: 36.75 is written as 36.
    Put32(m_privateDevmode, PrivateDevmode::kOffRollWidth, static_cast<DWORD>(static_cast<LONG>(inches)));
    written = true;
  }
  if (haveLimits && preview) {
    // The preview receives the width text even when it was not accepted for the devmode.
    preview->SetRollSizes(limits.text[0], limits.text[1], width.c_str(), limits.text[3], limits.text[4]);
  }
  for (DWORD i = 0; i < count; ++i) {
    if (texts) LocalFree(texts[i]);
    LocalFree(ids[i]);
    LocalFree(values[i]);
  }
  LocalFree(texts);
  LocalFree(ids);
  LocalFree(values);
  return written ? TRUE : FALSE;
}
