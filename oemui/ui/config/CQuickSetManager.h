// CQuickSetManager: Print Task Quick Sets: the pool of named document settings (built-in ones from
// the helper XML's presets, " Default Print Settings" and the user's own), their stored form in the
// printer's data or the per-user store, the comparisons with the current settings, the hiding of
// quick sets the device cannot print, the installed-cartridge option, and the quick-set bar every
// document tab carries (combo box 485, Save 489, Delete 490, group 483) with its name dialog.
#pragma once

#include <functional>

#include "../core/DialogIds.h"
#include "../features/CFeatureModel.h"
#include "platform/Platform.h"
#include "platform/PrintOemUI.h"

class CHelperXmlRules;
class CUIPlugin;
class CWaterMarkManager;

// Entry flags.
constexpr DWORD QUICKSET_USER = 0x10000;    // saved by the user; can be deleted and replaced
constexpr DWORD QUICKSET_FIXED = 0x20000;   // built-in, default, or not the user's to change
constexpr DWORD QUICKSET_HIDDEN = 0x40000;  // not listed in the bar

// Page kinds of the comparisons.
enum QuickSetPageKind : int {
  QSPAGE_COLOR = 1,
  QSPAGE_JOB_STORAGE = 2,
  QSPAGE_FINISHING = 5,
  QSPAGE_EFFECTS = 6,
  QSPAGE_PAPER = 7,
  QSPAGE_ACCOUNTING = 11,
};

namespace QuickSetFormat {
constexpr DWORD kVersion = 21;
constexpr DWORD kNameLength = 82;        // UTF-16 units of the name field
constexpr DWORD kSettingsLength = 1948;  // bytes of QuickSetSettings
constexpr DWORD kHeaderSize = 2132;      // the header as it stands in the entry, pair count included
constexpr DWORD kMaxPairText = 255;      // characters of a feature or option keyword
constexpr int kPoolLimit = 25;           // quick sets a pool holds
constexpr int kIndexCount = 0x10000;     // pool indexes are kept as 16 bits: 0 to 65535
constexpr DWORD kValueNameChars = 32;    // "PresetPool:" and at most 20 digits, terminated
// Offsets in the value.
constexpr DWORD kOffTotal = 0, kOffVersion = 4, kOffNameLength = 8, kOffName = 12, kOffSettingsLength = 176,
                kOffSettings = 180, kOffPairCount = 2128, kOffPairs = 2132;
// Offsets in QuickSetSettings.
constexpr DWORD kRecDuplex = 0, kRecOrientation = 2, kRecLayoutWord = 4, kRecSectionWords = 8,
                kRecSectionMedia = 28, kRecFinishing = 44, kRecWatermarkName = 88, kRecEffects = 600,
                kRecJobStorage = 628, kRecJobPin = 632, kRecJobUserName = 636, kRecJobName = 1150,
                kRecRetention = 1664, kRecJobWords = 1668, kRecColorWord = 1684, kRecPrintColorAsGray = 1688,
                kRecColorWords = 1692, kRecColorWords2 = 1708, kRecPosterTiles = 1736, kRecSectionWords2 = 1836,
                kRecAccountId = 1880;
// One field of the projection: record offset, private-devmode offset, bytes.
struct Field {
  DWORD record;
  DWORD devmode;
  DWORD bytes;
  DWORD textUnits;  // nonzero for a string: its capacity in UTF-16 units (terminator included)
};
extern const Field kFields[];
extern const size_t kFieldCount;
}  // namespace QuickSetFormat

// The settings record a quick set carries: a fixed projection of private-devmode fields.
struct QuickSetSettings {
  BYTE bytes[QuickSetFormat::kSettingsLength];
};

// One feature/option pair of a quick set's feature list (heap strings of at most 255 characters).
struct FeatureOptionPair {
  WCHAR* feature;
  WCHAR* option;
  FeatureOptionPair* next;
};

// The stored header of a quick set; WriteBlob writes it as it stands.
struct QuickSetBlob {
  DWORD totalSize;
  DWORD version;
  DWORD nameLength;
  WCHAR name[QuickSetFormat::kNameLength];
  DWORD settingsLength;
  QuickSetSettings settings;
  DWORD pairCount;
};
static_assert(sizeof(QuickSetBlob) == QuickSetFormat::kHeaderSize, "the stored header is 2132 bytes");

// One quick set in memory.
struct QuickSetEntry {
  QuickSetBlob header;
  FeatureOptionPair* features;
  DWORD flags;
  int poolIndex;  // the number in the value name "PresetPool:<n>"
  // The value name the quick set was read from or last written to, as it stands in the store
  // ("PresetPool:007" stays so); empty while it is not stored.
  WCHAR valueName[QuickSetFormat::kValueNameChars];
  // The settings came from, or went to, the printer's data, which stores the job-storage PIN as 0:
  // applying and comparing leave the PIN out.
  DWORD pinOmitted;
  QuickSetEntry* next;
  QuickSetEntry* prev;
};

class CQuickSetManager : public CFeatureModel {
 public:
  CQuickSetManager();
  ~CQuickSetManager();
  CQuickSetManager(const CQuickSetManager&) = delete;
  CQuickSetManager& operator=(const CQuickSetManager&) = delete;

  // ---- Sheet binding (the plug-in object) ----
  // Takes the tree parameters and the string module of the document sheet.
  void SetSheet(POEMCUIPPARAM param, HMODULE stringModule);
  // The feature model's working copy of the private devmode: a pick applies to it.
  void SetWorkingDevmode(BYTE* workingDevmode) { m_work = workingDevmode; }

  // ---- Pool, stored format and loading ----
  // Prepares the pool for a sheet or a CommonUIProp call: restricted or not, the rebuild decision,
  // the stores loaded, the hiding checks, the shown name from the devmode's quick-set name.
  void FirstRunSetup(CHelperXmlRules* rules, BYTE* pdm);
  // Rewrites the printer-data store from the built-in presets and the stored values.
  void RebuildPool(CHelperXmlRules* rules);
  // The entry list from the presets and the printer-data values; the number of entries.
  int LoadPool(CHelperXmlRules* rules);
  // The entry list from the stores (a normal start).
  void EnumerateStore();
  // Stores one entry as "PresetPool:<n>" under the store's lock. Replacing writes over the value
  // the entry came from while that value still holds a quick set of the entry's name; otherwise
  // (and for a new entry) the entry takes the first index from the store's counter that no value
  // uses, and the counter moves past it. A value of another quick set is never written over. TRUE
  // when the store took it; the entry's index and value name are then the ones written.
  BOOL WriteToStore(QuickSetEntry* entry, BOOL replace);
  // Deletes the entry's value from the store in use, under the store's lock, when that value still
  // holds a quick set of the entry's name. TRUE when no value of the entry is left.
  BOOL DeleteFromStore(const QuickSetEntry* entry);
  // "PresetPoolMaxIndexCount" of the store in use (written as the low 16 bits and two zero bytes).
  BOOL WriteMaxIndex();
  void ReadMaxIndex();
  // A new buffer (delete[]) holding the entry's value; its size is the entry's total. 1, or 0.
  int WriteBlob(BYTE** out, QuickSetEntry* entry);
  // Fills an entry from a stored value; 1 when accepted, else 0 (the entry is then left empty).
  int ReadBlob(const BYTE* data, DWORD size, QuickSetEntry* entry);
  // Direction 0 captures the devmode into the record, 1 applies the record to the devmode and the
  // core driver's items (`keepPin`: the devmode's job-storage PIN is left as it is).
  void ApplyStoredSettings(BYTE* pdm, QuickSetSettings* settings, int direction, BOOL keepPin = FALSE);
  // The pairs applied to the core driver's items (the public features by their own rules).
  void ApplyFeatureList(const FeatureOptionPair* list);
  // The three most recent media-type names of the devmode (bytes 3664, 3764, 3864) after a pick;
  // `mediaIds` is the published media table in the order of the media-type item's options.
  void UpdateMediaTypeHistory(BYTE* pdm, const DWORD* mediaIds, DWORD mediaCount);
  // A built-in quick set from one helper-XML preset (the entry's name already set).
  void BuildFromPreset(QuickSetEntry* entry, WCHAR** presets, DWORD count);
  QuickSetEntry* FindByName(LPCWSTR name) const;
  // The pairs as two arrays of heap strings (FreeStringArray) and the bytes they take.
  static BOOL SplitFeatureList(const FeatureOptionPair* list, WCHAR*** features, WCHAR*** options, DWORD* count,
                               DWORD* bytes);
  static BOOL AddFeatureOption(FeatureOptionPair** list, LPCWSTR feature, LPCWSTR option);
  static BOOL SetFeatureOption(FeatureOptionPair* list, LPCWSTR feature, LPCWSTR option);
  static void FreeFeatureList(FeatureOptionPair** list);
  BOOL IsDefaultName(LPCWSTR name) const;
  BOOL IsPlaceholderName(LPCWSTR name) const;

  // ---- Comparison, validity and installed cartridges (nonzero: a difference) ----
  int CompareWithSettings(const QuickSetEntry* entry);
  int CompareOrientationDuplex(const BYTE* pdm, const QuickSetEntry* entry) const;
  int CompareColor(const BYTE* pdm, const QuickSetEntry* entry) const;
  int CompareJobStorage(const BYTE* pdm, const QuickSetEntry* entry) const;
  int CompareFinishing(const BYTE* pdm, const QuickSetEntry* entry) const;
  int CompareEffects(const BYTE* pdm, const QuickSetEntry* entry);
  int ComparePaper(const BYTE* pdm, const QuickSetEntry* entry);
  int CompareAccountId(const BYTE* pdm, const QuickSetEntry* entry) const;
  // One page kind's comparison with `entry` (the private devmode's use-different-paper word taken
  // first), then orientation/duplex and the feature list.
  int ComparePageKind(const BYTE* pdm, const QuickSetEntry* entry, int pageKind);
  // Against the pending default: one page kind's comparison, then orientation/duplex and the
  // feature list.
  DWORD IsModifiedOnSubPage(const BYTE* pdm, int pageKind);
  // Against the pending default, every page.
  DWORD IsModified(const BYTE* pdm);
  BOOL MatchesAllPages(const BYTE* pdm, const QuickSetEntry* entry);
  // Flags the entry hidden when the device options or the administrator's locks forbid it.
  void DropForbiddenSettings(QuickSetEntry* entry);
  // The first entry named with a default name of any language, or none.
  const QuickSetEntry* FindPredefinedQuickSet() const;
  // The option (at most 255 characters, into `option` when given) of the first pair of that
  // feature (any case); the pair or none.
  static const FeatureOptionPair* FindFeatureOption(const FeatureOptionPair* list, LPCWSTR feature, WCHAR* option);
  void FindFeatureOption(const QuickSetEntry* entry, LPCWSTR feature, WCHAR* option) const;
  void CopyDefaultToPending();
  void ApplyQuickSetToSettings(BYTE* pdm);
  // Brings QXInstalledPrintCartridges in line with the device; 0 when the device gave nothing.
  int UpdateInstalledCartridges();

  // ---- The bar (window handles of the calling tab's controls) ----
  void SetBarTexts(HWND dialog, HWND* group, HWND* combo, HWND* save, HWND* del);
  void FillComboBox(HWND combo, HWND save, HWND del);
  void UpdateBarButtons(HWND save, HWND del);
  void OnNameEdited(HWND combo, HWND save, HWND del);
  void OnSave(HWND parent, HWND combo, HWND save, HWND del, BYTE* pdm, DWORD rightToLeft);
  void OnDelete(HWND parent, HWND combo, HWND save, HWND del);
  // Applies the quick set picked in the combo (the default quick set without a combo).
  void OnSelect(HWND dialog, HWND combo, HWND save, HWND del, CUIPlugin* plugin);
  // A tab's quick-set pick: OnSelect; with `between`, that step (the media-type macros the quick
  // set's paper starts) and OnSelect again, so that the quick set's own values stand. The margin
  // choices every tab shares then start over from the quick set's settings.
  void ApplyPick(HWND dialog, HWND combo, HWND save, HWND del, CUIPlugin* plugin,
                 const std::function<void()>& between = {});
  // After a tab changed a setting: resets the bar when the settings left the shown quick set.
  void SyncSelection(const BYTE* pdm, HWND combo, HWND save, HWND del, int pageKind);
  void ResetBar(HWND combo, HWND save, HWND del);
  // PSM_CHANGED to the page's sheet and the settings-changed flag; 1.
  int MarkSettingsChanged(HWND page);
  void ResetPendingName();
  void ConfirmSelection();
  // The quick-set name in effect (82 units) into `name`.
  void CopyCurrentName(WCHAR* name);
  // The watermark step of applying: the devmode's watermark from the pool, else " [none]".
  void ApplyWatermark(CWaterMarkManager* watermarks, BYTE* pdm);
  static INT_PTR CALLBACK NameDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

  // ---- Reads for the tabs and tests ----
  const QuickSetEntry* Entries() const { return m_head; }
  LPCWSTR ShownName() const { return m_shownName; }
  LPCWSTR DefaultName() const { return m_defaultName; }
  LPCWSTR PlaceholderText() const { return m_placeholder; }
  int EntryCount() const { return m_entryCount; }
  BOOL IsRestricted() const { return m_restricted; }

  // ---- State the tabs read and write ----
  DWORD m_selected = 0;         // the shown name denotes a stored quick set
  DWORD m_settingsChanged = 0;  // set by MarkSettingsChanged; the tabs clear it
  DWORD m_useDifferentPaper = 0;
  DWORD m_cartridgeChosen = 0;  // the Color tab's pick of the cartridge option in this sheet
  int m_posterSize = 2;         // tiles per side the finishing comparison looks at

 private:
  QuickSetEntry* m_head = nullptr;
  QuickSetEntry* m_tail = nullptr;
  QuickSetEntry* m_storedHead = nullptr;
  QuickSetEntry* m_storedTail = nullptr;
  QuickSetEntry* m_defaultEntry = nullptr;
  QuickSetEntry m_pending{};
  int m_entryCount = 0;
  WCHAR m_placeholder[82] = {};
  WCHAR m_caption[256] = {};
  WCHAR m_shownName[82] = {};
  int m_printerIndex = 0;
  int m_userIndex = 0;
  WCHAR m_defaultName[82] = {};
  BOOL m_restricted = FALSE;
  HANDLE m_ownPrinter = nullptr;
  int m_ownPrinterOwned = 0;
  HWND m_nameEdit = nullptr, m_namePrompt = nullptr, m_nameGroup = nullptr, m_nameOk = nullptr,
       m_nameCancel = nullptr;
  BYTE* m_work = nullptr;
  // The default and placeholder names of the 25 UI languages, read once per string module.
  WCHAR** m_defaultNames = nullptr;
  WCHAR** m_placeholderNames = nullptr;
  DWORD m_nameTablesLoaded = 0;
  // The published media table and the colour-adjustment list of the plug-in's feature model, for a
  // pick.
  const DWORD* m_mediaIds = nullptr;
  DWORD m_mediaCount = 0;

  // The printer handle of the printer-data store (the one the access test handed back).
  HANDLE StoreHandle() const;
  void LoadText(DWORD id, LPCWSTR fallback, WCHAR* out, int capacity);
  void LoadNameTables() const;
  void FreeNameTables();
  // The core driver's keyword items with their options, then the public items.
  BOOL FillCurrentFeatures(FeatureOptionPair** list, DWORD* pairCount);
  // Reads the stored values of one store into a list (at most `limit`); the names read.
  int ReadPrinterValues(QuickSetEntry** head, QuickSetEntry** tail, int limit, BOOL stopAtOldVersion,
                        DWORD* valueCount = nullptr);
  BOOL ReadPrinterDwordValue(LPCWSTR name, DWORD* value);
  BOOL OpenUserKey(LPCWSTR subKey, HKEY* key, BOOL create) const;
  // The stored "PresetPoolMaxIndexCount" of the printer's data or of the per-user store; FALSE
  // when it cannot be read.
  BOOL ReadStoreCounter(BOOL perUser, int* index) const;
  // The first index from `start` (wrapping past 65535) that no value of the store in use takes;
  // -1 when none is free or the store cannot be listed.
  int FindFreeIndex(int start) const;
  // Whether the store's value `valueName` holds a quick set named `name`: 1 yes, 0 no (another
  // quick set, or no value), -1 when the store cannot tell.
  int StoredValueHolds(LPCWSTR valueName, LPCWSTR name) const;
  // Shows a message of the bar (string id, English text, MB_ flags); its answer.
  int ShowMessage(HWND parent, DWORD id, LPCWSTR fallback, UINT flags);
  void SetShownName(LPCWSTR name);
};
