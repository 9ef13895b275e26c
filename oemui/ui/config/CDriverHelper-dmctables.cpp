// The vocabulary of the driver-data stores: the tables between the stored texts and the core
// driver's option keywords or the private devmode's numbers, their lookups and the classification
// of stored items.
#include "CDriverHelper.h"
#include "DmcValueMap.h"

#include <initializer_list>
#include <iterator>

namespace {

// Takes the row count from the array's type at compile time, so each option and device entry stays
// in step with its rows; kOnOffRows, for example, yields 2.
template <size_t N>
constexpr int DmcRowCount(const DmcValueMapRow (&)[N]) {
  return static_cast<int>(N);
}

// ---- Option items (map tables: stored text -> option keyword) ----
constexpr DmcValueMapRow kOnOffRows[] = {{u"ON", u"TRUE", 0}, {u"OFF", u"FALSE", 0}};
// Stored rasterization choices on the left, the core driver's option keywords on the right;
// lookups compare either side without regard to case.
constexpr DmcValueMapRow kRasterizationRows[] = {{u"RasterizationAuto", u"Automatic", 0},
                                                 {u"RasterizationVector", u"QXGL2MODE", 0},
                                                 {u"RasterizationGRaster", u"RASTERMODE", 0},
                                                 {u"RasterizationRaster", u"Send Page as Raster", 0}};
// Shared by PaperSize and TargetSizeChoice, forwards only. Stored "B4" becomes "B4_ISO" while
// stored "B4_JIS" becomes "B4", so the same text means different sizes on the two sides.
constexpr DmcValueMapRow kPaperRows[] = {{u"DBL_JAPANESE_POSTCARD", u"DBL_JAPANESE_POSTCARD_ROTATED", 0},
                                         {u"B4", u"B4_ISO", 0},
                                         {u"B4_JIS", u"B4", 0},
                                         {u"B5", u"B5_ISO", 0},
                                         {u"B5_JIS", u"B5", 0},
                                         {u"A6_CARD", u"A6", 0},
                                         {u"A4_BANNER", u"QX_BANNER_A4", 0},
                                         {u"LETTER_BANNER", u"QX_BANNER_LETTER", 0},
                                         {u"CUSTOMIZE", u"Custom", 0}};
// The stored page order becomes the option text "0" or "1".
constexpr DmcValueMapRow kPageOrderRows[] = {{u"FrontToBack", u"0", 0}, {u"BackToFront", u"1", 0}};
// Read both ways. Each target appears once, so a round trip returns the stored text: "Top" gives
// "Upper", and "Upper" gives "Top" again.
constexpr DmcValueMapRow kOutputBinRows[] = {
    {u"Auto", u"Auto", 0},         {u"Top", u"Upper", 0},           {u"Left", u"Left", 0},
    {u"Mailbox1", u"OutputBin1", 0}, {u"Mailbox2", u"OutputBin2", 0}, {u"Mailbox3", u"OutputBin3", 0},
    {u"Mailbox4", u"OutputBin4", 0}, {u"Mailbox5", u"OutputBin5", 0}, {u"Mailbox6", u"OutputBin6", 0},
    {u"Mailbox7", u"OutputBin7", 0}, {u"Mailbox8", u"OutputBin8", 0}, {u"Stapler", u"Stapler", 0},
    {u"Stacker", u"Stacker", 0},   {u"Collator", u"Collator", 0},   {u"Separator", u"Seperator", 0},
    {u"Stacker-Stapled", u"StackerStapled", 0}};
// Both sides are identical, so the table only checks a value. Text outside the list leaves the
// output untouched and the lookup fails.
constexpr DmcValueMapRow kDryTimeRows[] = {{u"-15", u"-15", 0}, {u"-10", u"-10", 0}, {u"-5", u"-5", 0},
                                           {u"0", u"0", 0},     {u"5", u"5", 0},     {u"10", u"10", 0},
                                           {u"15", u"15", 0},   {u"20", u"20", 0},   {u"25", u"25", 0},
                                           {u"30", u"30", 0}};
// Identical on both sides as well; it accepts only these five volumes, in either direction.
constexpr DmcValueMapRow kInkVolumeRows[] = {{u"Heavier", u"Heavier", 0},
                                             {u"Heavy", u"Heavy", 0},
                                             {u"Normal", u"Normal", 0},
                                             {u"Light", u"Light", 0},
                                             {u"Lighter", u"Lighter", 0}};
// The only stored media type with its own keyword; any other stored media text has no mapping
// here.
constexpr DmcValueMapRow kMediaTypeRows[] = {{u"QX_PREMIUM_PAPER", u"QX_PREM_INKJET_PAPER", 0}};
// Two stored trays share each target, so a backwards lookup returns the first of them: "Tray3"
// becomes "Tray3_500", never "Tray3_1500".
constexpr DmcValueMapRow kInputBinRows[] = {{u"Tray3_500", u"Tray3", 0}, {u"Tray3_1500", u"Tray3", 0},
                                            {u"Tray4_500", u"Tray4", 0}, {u"Tray4_1500", u"Tray4", 0},
                                            {u"Tray5_500", u"Tray5", 0}, {u"Tray5_1500", u"Tray5", 0}};
// DuplexEdge's rows, read backwards for the stored Duplex item (their targets are "NULL").
constexpr DmcValueMapRow kDuplexEdgeRows[] = {{u"OFF", u"NULL", 1}, {u"LongEdge", u"NULL", 2}, {u"ShortEdge", u"NULL", 3}};

// Binds a stored item name to its rows and to the directions allowed on them.
struct DmcItemTable {
  const char16_t* item;
  const DmcValueMapRow* rows;
  int count;
  // forwards permits text-to-keyword lookups (MapDriverDataValue, SetDeviceDefaults); backwards
  // permits keyword-to-text lookups (UnmapDriverDataValue, ExportDeviceValue).
  bool forwards;
  bool backwards;
};

// Searched by item name without regard to case; the first entry that matches wins. Duplex is the
// only item that can be read backwards but not forwards.
constexpr DmcItemTable kOptionItemTables[] = {
    {u"RetChoice", kOnOffRows, DmcRowCount(kOnOffRows), true, false},
    {u"MetChoice", kOnOffRows, DmcRowCount(kOnOffRows), true, false},
    {u"RasterizationChoice", kRasterizationRows, DmcRowCount(kRasterizationRows), true, false},
    {u"PaperSize", kPaperRows, DmcRowCount(kPaperRows), true, false},
    {u"TargetSizeChoice", kPaperRows, DmcRowCount(kPaperRows), true, false},
    {u"PageOrder", kPageOrderRows, DmcRowCount(kPageOrderRows), true, false},
    {u"OutputBin", kOutputBinRows, DmcRowCount(kOutputBinRows), true, true},
    {u"DryTime", kDryTimeRows, DmcRowCount(kDryTimeRows), true, true},
    {u"InkVolume", kInkVolumeRows, DmcRowCount(kInkVolumeRows), true, true},
    {u"MediaType", kMediaTypeRows, DmcRowCount(kMediaTypeRows), true, false},
    {u"InputBin", kInputBinRows, DmcRowCount(kInputBinRows), true, true},
    {u"Duplex", kDuplexEdgeRows, DmcRowCount(kDuplexEdgeRows), false, true},
};

// ---- Device items (the Physical store) ----
constexpr DmcValueMapRow kInstalledUnitRows[] = {{u"NotInstalled", u"FALSE", 0}, {u"Installed", u"TRUE", 0}};
// The stored Enabled/Disabled maps onto the device keywords Installed/NotInstalled; the order is
// the reverse of kInstalledUnitRows.
constexpr DmcValueMapRow kJobRetentionDeviceRows[] = {{u"Enabled", u"Installed", 0}, {u"Disabled", u"NotInstalled", 0}};
// Here the stored side holds FALSE/TRUE and the device side holds NotInstalled/Installed.
constexpr DmcValueMapRow kScaleFromLargeRows[] = {{u"FALSE", u"NotInstalled", 0}, {u"TRUE", u"Installed", 0}};
// The stored Enabled/Disabled becomes "True"/"False".
constexpr DmcValueMapRow kManualDuplexDeviceRows[] = {{u"Enabled", u"True", 0}, {u"Disabled", u"False", 0}};
// Forwards only: "Enable"/"Disable" become "True"/"False".
constexpr DmcValueMapRow kDocUITabRows[] = {{u"Enable", u"True", 0}, {u"Disable", u"False", 0}};

// The four accessory items share kAccessoryRows with the literal count 21. That count must stay
// equal to the array's declared size, because the array is defined below, outside this namespace.
constexpr DmcItemTable kDeviceItemTables[] = {
    {u"BinderUnit", kInstalledUnitRows, DmcRowCount(kInstalledUnitRows), true, true},
    {u"ScannerChoice", kInstalledUnitRows, DmcRowCount(kInstalledUnitRows), true, true},
    {u"CollationUnit", kInstalledUnitRows, DmcRowCount(kInstalledUnitRows), true, true},
    {u"JobRetention", kJobRetentionDeviceRows, DmcRowCount(kJobRetentionDeviceRows), true, true},
    {u"ScaleFromLargePaper", kScaleFromLargeRows, DmcRowCount(kScaleFromLargeRows), true, true},
    {u"ManualDuplex", kManualDuplexDeviceRows, DmcRowCount(kManualDuplexDeviceRows), true, true},
    {u"QXDisplayDocUITab", kDocUITabRows, DmcRowCount(kDocUITabRows), true, false},
    {u"AccessoryOutputBins", kAccessoryRows, 21, true, false},
    {u"QXPunchUnitType", kAccessoryRows, 21, true, false},
    {u"QXPostInsertionKit", kAccessoryRows, 21, true, false},
    {u"OptionalPaperSources", kAccessoryRows, 21, true, false},
};

// Linear search without regard to case, returning the first match. A null item, or one not in the
// list, gives nullptr.
const DmcItemTable* DmcFindItemTable(const DmcItemTable* tables, size_t count, LPCWSTR item) {
  if (!item) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    if (_wcsicmp(tables[i].item, item) == 0) return &tables[i];
  }
  return nullptr;
}

// Candidate keywords of the stored items, tried in row order.
struct DmcKeywordRow {
  // The core driver keyword to try for the item.
  const char16_t* keyword;
  // The stored item name that this candidate keyword serves.
  const char16_t* item;
};
// MapItemToKeyword scans this list in order and keeps the first keyword whose option item exists.
// Order is therefore the preference: item "Option" tries "QXPrintInGrayScale" before
// "JCLQXPrintInGrayScale". Item "Stapling" has two candidates, "Stapling" and then
// "StapleLocation".
constexpr DmcKeywordRow kItemKeywordRows[] = {
    {u"QXTintwise_Text_NeutralGrays", u"QXTintwise_Text_NeutralGrays"},
    {u"QXTintwise_Text_Halftone", u"QXTintwise_Text_Halftone"},
    {u"QXTintwise_Graphics_Halftone", u"QXTintwise_Graphics_Halftone"},
    {u"QXTintwise_Graphics_NeutralGrays", u"QXTintwise_Graphics_NeutralGrays"},
    {u"QXTintwise_Photo_Halftone", u"QXTintwise_Photo_Halftone"},
    {u"QXTintwise_Photo_NeutralGrays", u"QXTintwise_Photo_NeutralGrays"},
    {u"QXTintwise_ColorOptions_EdgeControl", u"QXTintwise_ColorOptions_EdgeControl"},
    {u"QXTintwise_Photo_RGBColor", u"QXTintwise_Photo_SRGBColor"},
    {u"QXTintwise_Text_RGBColor", u"QXTintwise_Text_SRGBColor"},
    {u"QXTintwise_Graphics_RGBColor", u"QXTintwise_Graphics_SRGBColor"},
    {u"ColorMode", u"PrintColorAsGray"},
    {u"QXPrintInGrayScale", u"Option"},
    {u"JCLQXPrintInGrayScale", u"Option"},
    {u"RETChoice", u"RetChoice"},
    {u"JCLRETChoice", u"RetChoice"},
    {u"PrintAllTextAsBlack", u"TextAsBlack"},
    {u"TTAsBitmapsSetting", u"TTAsBitmapSetting"},
    {u"MEt", u"MetChoice"},
    {u"GraphicsMode", u"RasterizationChoice"},
    {u"Stapling", u"StaplerChoice"},
    {u"Stapling", u"Stapling"},
    {u"StapleLocation", u"Stapling"},
    {u"Mirrored Output", u"MirrorPrint"},
    {u"Economode", u"EconoMode"},
    {u"JCLEconomode", u"EconoMode"},
    {u"QXEmulateBrevistoMargins", u"QXEmulateBXMargins"},
    {u"QXSymmetricMargins", u"QXSymmetricalMargins"},
    {u"QXDryTime", u"DryTime"},
    {u"JCLQXDryTime", u"DryTime"},
    {u"QXInkVolume", u"InkVolume"},
    {u"JCLQXInkVolume", u"InkVolume"},
};
// Pins the list at 31 rows, so any row added or removed must be counted here too.
static_assert(sizeof(kItemKeywordRows) / sizeof(kItemKeywordRows[0]) == 31);

// Scanned by AliasItemKeyword, which maps a stored item name to the keyword in the row's first
// field.
constexpr DmcKeywordRow kAliasRows[] = {{u"MailboxModes", u"MailboxModes"}};

// A keyword and its public devmode id. Every id listed is nonzero, so 0 means "no public id".
struct DmcPubIdRow {
  const char16_t* keyword;
  BYTE pubId;
};
// Matched against the final keyword with a comparison that respects case, unlike the other lookups
// in this file.
constexpr DmcPubIdRow kKeywordPubIds[] = {{u"PaperSize", 9}, {u"NUpChoice", 16}, {u"PageOrder", 17}, {u"Duplex", 7},
                                          {u"MediaType", 12}, {u"InputBin", 4},  {u"Copies", 3}};

// Membership test without regard to case; a null item is never listed.
bool DmcIsListedItem(LPCWSTR item, std::initializer_list<const char16_t*> names) {
  if (!item) return false;
  for (const char16_t* n : names) {
    if (_wcsicmp(n, item) == 0) return true;
  }
  return false;
}

}  // namespace

// NotInstalled, then the accessories by part number and by the names the devices report.
const DmcValueMapRow kAccessoryRows[21] = {
    {u"NotInstalled", u"NotInstalled", 0},
    {u"QX-MB500A", u"MailboxUnitA", 0},
    {u"QX-MB500B", u"MailboxUnitB", 0},
    {u"QX-MB800C", u"MailboxUnitC", 0},
    {u"QX-MB800D", u"MailboxUnitD", 0},
    {u"QX-ST300A", u"StaplerUnitA", 0},
    {u"QX-SS200", u"OtherUnit", 0},
    {u"QX-PH2", u"QX2HolePunch", 0},
    {u"QX-PH3", u"QX3HolePunch", 0},
    {u"QX-PH4", u"QX4HolePunch", 0},
    {u"QX-PI100", u"Installed", 0},
    {u"QX-PF500", u"Tray3", 0},
    {u"QX-PF500D", u"Tray3Tray4", 0},
    {u"QX-HC2000", u"HighCapacity", 0},
    {u"QX-MB500A2", u"MailboxUnitA", 0},
    {u"QX-ST300B", u"StaplerUnitA", 0},
    {u"QX-PH2E", u"QX2HolePunch", 0},
    {u"QX-PH4S", u"QX4HolePunch", 0},
    {u"Mailbox Unit", u"MailboxUnitA", 0},
    {u"Stapler Stacker", u"StaplerUnitA", 0},
    {u"Hole Punch Unit", u"QX3HolePunch", 0},
};

// Always returns 1, whether or not the text matched. When it did not match, out keeps whatever it
// held before.
int CDriverHelper::TranslateValue(LPCWSTR text, WCHAR* out, const DmcValueMapRow* table, int count) {
  LookupValue(out, text, table, count);
  return 1;
}

// Finds the first row whose source equals the text. The target is copied as at most 80 characters
// plus a terminator, so out must hold 81 WCHARs. Null arguments, or no match, return FALSE and
// leave out unchanged.
BOOL CDriverHelper::LookupValue(WCHAR* out, LPCWSTR text, const DmcValueMapRow* table, int count) {
  if (!out || !text || !table) return FALSE;
  for (int i = 0; i < count; ++i) {
    if (_wcsicmp(table[i].source, text) == 0) {
      lstrcpynW(out, table[i].target, 81);
      return TRUE;
    }
  }
  return FALSE;
}

// The reverse of LookupValue: it finds the first row whose target equals the option and copies
// that row's source, with the same 81-WCHAR limit on out.
BOOL CDriverHelper::LookupSourceValue(WCHAR* out, LPCWSTR option, const DmcValueMapRow* table, int count) {
  if (!out || !option || !table) return FALSE;
  for (int i = 0; i < count; ++i) {
    if (_wcsicmp(table[i].target, option) == 0) {
      lstrcpynW(out, table[i].source, 81);
      return TRUE;
    }
  }
  return FALSE;
}

// Example: item "OutputBin" with text "Top" writes "Upper". Items that are missing or
// backwards-only, such as Duplex, fail without touching out.
BOOL CDriverHelper::MapDriverDataValue(LPCWSTR item, LPCWSTR text, WCHAR* out) {
  const DmcItemTable* t = DmcFindItemTable(kOptionItemTables, std::size(kOptionItemTables), item);
  return t && t->forwards ? LookupValue(out, text, t->rows, t->count) : FALSE;
}

// Example: item "InputBin" with option "Tray4" writes "Tray4_500", the first stored tray with that
// target. Forward-only items fail.
BOOL CDriverHelper::UnmapDriverDataValue(LPCWSTR item, LPCWSTR option, WCHAR* out) {
  const DmcItemTable* t = DmcFindItemTable(kOptionItemTables, std::size(kOptionItemTables), item);
  return t && t->backwards ? LookupSourceValue(out, option, t->rows, t->count) : FALSE;
}

// Acts only while out holds exactly "DeviceVal" (the comparison respects case). It then replaces
// that with the device keyword for the text. An unknown keyword or text leaves "DeviceVal" in
// place, and the method always returns 1.
int CDriverHelper::SetDeviceDefaults(LPCWSTR keyword, LPCWSTR text, WCHAR* out) {
  if (!out || lstrcmpW(out, u"DeviceVal") != 0) return 1;
  if (const DmcItemTable* t = DmcFindItemTable(kDeviceItemTables, std::size(kDeviceItemTables), keyword)) {
    LookupValue(out, text, t->rows, t->count);
  }
  return 1;
}

// Example: keyword "JobRetention" with option "Installed" writes "Enabled". The accessory items
// and QXDisplayDocUITab are forward-only, so they fail here.
BOOL CDriverHelper::ExportDeviceValue(LPCWSTR keyword, LPCWSTR option, WCHAR* out) {
  const DmcItemTable* t = DmcFindItemTable(kDeviceItemTables, std::size(kDeviceItemTables), keyword);
  return t && t->backwards ? FindSourceByTarget(option, t->rows, t->count, out) : FALSE;
}

BOOL CDriverHelper::FindSourceByTarget(LPCWSTR option, const DmcValueMapRow* table, int count, WCHAR* out) {
  return LookupSourceValue(out, option, table, count);
}

BOOL CDriverHelper::FindNotInstalledSource(WCHAR* text, int start, int* row) {
  return FindSourceFrom(text, start, row);
}

// text is both the target being searched for and the output buffer, which needs 81 WCHARs. start
// lets a caller resume after a hit by passing row+1. For "MailboxUnitA": start 0 finds "QX-MB500A"
// at row 1, start 2 finds "QX-MB500A2" at row 14, start 15 finds "Mailbox Unit" at row 18, and
// start 19 fails.
BOOL CDriverHelper::FindSourceFrom(WCHAR* text, int start, int* row) {
  if (!text || start < 0) return FALSE;
  for (int i = start; i < 21; ++i) {
    if (_wcsicmp(kAccessoryRows[i].target, text) == 0) {
      lstrcpynW(text, kAccessoryRows[i].source, 81);
      if (row) *row = i;
      return TRUE;
    }
  }
  return FALSE;
}

// The keyword starts as the item name itself and is replaced only by a candidate that
// FindOptItemByKeyword finds. The public id is then looked up for the final keyword, and the
// method returns TRUE only for a nonzero id. "PageOrder" keeps its name and yields 17. "DryTime"
// yields id 0 and FALSE whichever candidate wins. Bad arguments return HR_BAD_ARGUMENT instead.
int CDriverHelper::MapItemToKeyword(POEMCUIPPARAM param, LPCWSTR item, WCHAR* keyword, BYTE* pubId) {
  if (!param || !param->poemuiobj || !item || !keyword) return HR_BAD_ARGUMENT;
  lstrcpynW(keyword, item, 256);
  for (const DmcKeywordRow& row : kItemKeywordRows) {
    if (_wcsicmp(row.item, item) != 0) continue;
    POPTITEM found = nullptr;
    // A candidate counts only when its option item exists in the current UI, so the same item can
    // map to different keywords on different drivers.
    if (FindOptItemByKeyword(param, row.keyword, &found) == HR_OK && found) {
      lstrcpynW(keyword, row.keyword, 256);
      break;
    }
  }
  BYTE id = 0;
  for (const DmcPubIdRow& row : kKeywordPubIds) {
    // The loop has no break, so the last matching row would win; the keywords in the list are
    // distinct, so at most one matches.
    if (lstrcmpW(row.keyword, keyword) == 0) id = row.pubId;
  }
  if (pubId) *pubId = id;
  return id != 0 ? TRUE : FALSE;
}

// Copies the first matching alias, up to 255 characters, into keyword; FALSE when the item is null
// or not listed.
BOOL CDriverHelper::AliasItemKeyword(LPCWSTR item, WCHAR* keyword) {
  if (!item || !keyword) return FALSE;
  for (const DmcKeywordRow& row : kAliasRows) {
    if (_wcsicmp(row.item, item) == 0) {
      lstrcpynW(keyword, row.keyword, 256);
      return TRUE;
    }
  }
  return FALSE;
}

// A fixed list of stored item names, compared without regard to case.
BOOL CDriverHelper::IsDevModeItem(LPCWSTR item) {
  return DmcIsListedItem(item, {u"Watermarks", u"WMColor", u"WMShadeLevel", u"WMFontStyle", u"WMFontEscapement",
                             u"WMCustomAngle", u"WMFont", u"WMFontSize", u"NUpBordersChoice", u"NUpPageOrderChoice",
                             u"JobRetentionModeChoice", u"FitToOtherSizeChoice", u"ScalePageChoice", u"ScaleChoice",
                             u"UseDiffFirstPageChoice", u"BackCoverChoice", u"BookletPrintingChoice", u"QXTintwise",
                             u"WMFirstPageOnly", u"Orientation", u"DuplexEdge", u"NUpChoice", u"PrintColorAsGray"});
}

// Another fixed list compared without regard to case. MediaType and TargetSizeChoice also have
// rows in kOptionItemTables.
BOOL CDriverHelper::IsSpecialItem(LPCWSTR item) {
  return DmcIsListedItem(item, {u"MediaType", u"MediaTypeRest", u"InputBin", u"InputBinRest", u"BackCoverTrayChoice",
                             u"BackCoverMediaTypeSetting", u"MirrorPrint", u"NegativePrint", u"TargetSizeChoice",
                             u"LanguageLevel", u"PrintQuality"});
}
