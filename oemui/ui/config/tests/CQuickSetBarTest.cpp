// The quick-set bar driven as a person drives it: a window carrying the bar's group box, combo box
// and buttons (483, 485, 489, 490) as every tab does, the name dialog, the messages, the stores
// behind them, and a pick applied to the settings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "CDriverHelper.h"
#include "CFeatureModel.h"
#include "CUIPlugin.h"
#include "CWaterMarkManager.h"
#include "QuickSetTestSupport.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/Spooler.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace {

using platform::testing::ScriptAnswer;
using platform::testing::UiCalls;

class QuickSetBarTest : public QuickSetFixture {
 protected:
  void SetUp() override {
    Install();
    platform::testing::ResetUiScript();
  }
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    if (window_) DestroyWindow(window_);
    QuickSetFixture::TearDown();
  }
  // The bar as a tab carries it, and the manager's texts on it.
  void MakeBar(CQuickSetManager* m) {
    if (window_) DestroyWindow(window_);
    window_ = CreateWindowExW(0, u"STATIC", u"Tab", WS_OVERLAPPEDWINDOW, 0, 0, 420, 120, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(window_, nullptr);
    auto child = [this](LPCWSTR cls, DWORD style, int id, int x, int y, int w, int h) {
      return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, window_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    };
    child(u"BUTTON", BS_GROUPBOX, IDC_GB_PRE_SETS, 4, 4, 400, 60);
    child(u"COMBOBOX", CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL | WS_VSCROLL, IDC_CBO_PRESET, 12, 24, 220, 200);
    child(u"BUTTON", BS_PUSHBUTTON, IDC_BTN_SAVE_PRESET, 240, 24, 70, 24);
    child(u"BUTTON", BS_PUSHBUTTON, IDC_BTN_DELETE_PRESET, 316, 24, 70, 24);
    m->SetBarTexts(window_, &group_, &combo_, &save_, &delete_);
    m->FillComboBox(combo_, save_, delete_);
  }
  std::vector<std::u16string> Listed() {
    std::vector<std::u16string> out;
    LRESULT n = SendMessageW(combo_, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[256] = {};
      SendMessageW(combo_, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  std::u16string Text(HWND w) {
    WCHAR text[256] = {};
    GetWindowTextW(w, text, 256);
    return text;
  }
  std::u16string Selected() {
    LRESULT at = SendMessageW(combo_, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR) return u"<none>";
    WCHAR text[256] = {};
    SendMessageW(combo_, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text));
    return text;
  }
  void Pick(const std::u16string& name) {
    LRESULT at = SendMessageW(combo_, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str()));
    ASSERT_NE(at, CB_ERR) << "not listed";
    SendMessageW(combo_, CB_SETCURSEL, WPARAM(at), 0);
  }
  // Types a name into the combo box's edit as a person does, then the tab passes the edit change.
  void TypeName(CQuickSetManager* m, const std::u16string& name) {
    SetWindowTextW(combo_, name.c_str());
    m->OnNameEdited(combo_, save_, delete_);
  }
  void Save(CQuickSetManager* m) { m->OnSave(window_, combo_, save_, delete_, Oem(), 0); }
  // The last message box shown: its text id's English text and its type.
  platform::testing::UiCall LastMessage() {
    auto calls = UiCalls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->kind == "MessageBox") return *it;
    }
    return {};
  }
  size_t Messages() {
    size_t n = 0;
    for (const auto& c : UiCalls()) n += c.kind == "MessageBox";
    return n;
  }

  HWND window_ = nullptr;
  HWND group_ = nullptr, combo_ = nullptr, save_ = nullptr, delete_ = nullptr;
};

TEST_F(QuickSetBarTest, TheBarListsThePoolAndStartsOnTheDefault) {
  CQuickSetManager* m = Started();
  MakeBar(m);
  EXPECT_EQ(Text(group_), u"&Print Task Quick Sets");
  EXPECT_EQ(Text(save_), u"&Save");
  EXPECT_EQ(Text(delete_), u"&Delete");
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u" Default Print Settings", u"Everyday Printing", u"Photo"}));
  EXPECT_EQ(Selected(), u" Default Print Settings");
  EXPECT_EQ(std::u16string(m->ShownName()), u" Default Print Settings");
  EXPECT_EQ(m->m_selected, 1u);
  EXPECT_FALSE(IsWindowEnabled(save_)) << "a fixed quick set is neither saved over nor deleted";
  EXPECT_FALSE(IsWindowEnabled(delete_));
  // A name of blanks is no name.
  TypeName(m, u"   ");
  EXPECT_FALSE(IsWindowEnabled(save_));
  EXPECT_FALSE(IsWindowEnabled(delete_));
  EXPECT_EQ(std::u16string(m->ShownName()), u"");
  TypeName(m, u"Mine");
  EXPECT_TRUE(IsWindowEnabled(save_));
  EXPECT_EQ(m->m_selected, 0u);
  // The bar filled again (its tab shown again) shows the name in effect: a name no quick set has
  // can be saved, no name cannot; a name a quick set has is that quick set, picked.
  SetWindowTextW(combo_, u"");
  m->FillComboBox(combo_, save_, delete_);
  EXPECT_EQ(Text(combo_), u"Mine");
  EXPECT_EQ(m->m_selected, 0u);
  EXPECT_TRUE(IsWindowEnabled(save_));
  EXPECT_FALSE(IsWindowEnabled(delete_));
  TypeName(m, u"   ");
  m->FillComboBox(combo_, save_, delete_);
  EXPECT_FALSE(IsWindowEnabled(save_));
  TypeName(m, u"Photo");
  m->UpdateBarButtons(save_, delete_);
  EXPECT_TRUE(IsWindowEnabled(save_)) << "typed, not yet picked";
  m->FillComboBox(combo_, save_, delete_);
  EXPECT_EQ(m->m_selected, 1u);
  EXPECT_FALSE(IsWindowEnabled(save_));
}

// A quick set the device cannot print (two-sided, without a way to print on both sides) is neither
// listed nor the name a sheet opens on.
TEST_F(QuickSetBarTest, AHiddenQuickSetIsNeitherListedNorShown) {
  ASSERT_TRUE(tree_->Select("DuplexUnit", "NOT_INSTALLED"));
  ASSERT_TRUE(tree_->Select("ManualDuplex", "NOT_INSTALLED"));
  Started();
  BlobBuilder twoSided;  // its settings fill makes its duplex word other than one-sided
  twoSided.name = u"Both Sides";
  StoreValue(5, twoSided.WithPairs({{u"PaperSize", u"A4"}}).Bytes());
  const std::u16string name = twoSided.name;
  std::memcpy(Oem() + 5240, name.c_str(), (name.size() + 1) * 2);
  CQuickSetManager* m = Started();
  ASSERT_NE(Find(m, name), nullptr);
  ASSERT_NE(Find(m, name)->flags & QUICKSET_HIDDEN, 0u);
  EXPECT_EQ(std::u16string(m->ShownName()), u"Type new Quick Set name here");
  EXPECT_EQ(m->m_selected, 0u);
  MakeBar(m);
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u" Default Print Settings", u"Everyday Printing", u"Photo"}));
  EXPECT_EQ(Text(combo_), u"Type new Quick Set name here");
}

TEST_F(QuickSetBarTest, SavingWithoutANameAsksForOne) {
  CQuickSetManager* m = Started();
  MakeBar(m);
  m->ResetBar(combo_, save_, delete_);
  EXPECT_EQ(Text(combo_), u"Type new Quick Set name here");
  EXPECT_TRUE(IsWindowEnabled(save_));
  bool blanksRefused = false, okAfterName = false;
  std::u16string caption, prompt;
  platform::testing::SetModalHook([&](HWND dialog) {
    HWND edit = GetDlgItem(dialog, IDC_TXT_PRESET_NAME);
    HWND ok = GetDlgItem(dialog, IDOK);
    caption = Text(dialog);
    prompt = Text(GetDlgItem(dialog, IDC_STA_PRESET_NAME));
    platform::testing::TypeText(u"   ", edit);
    platform::testing::PumpMessages(dialog);
    blanksRefused = !IsWindowEnabled(ok);
    SendMessageW(ok, BM_CLICK, 0, 0);  // a disabled button does nothing
    SetWindowTextW(edit, u"");
    platform::testing::TypeText(u"Mine", edit);
    platform::testing::PumpMessages(dialog);
    okAfterName = IsWindowEnabled(ok) != FALSE;
    EXPECT_TRUE(platform::testing::SnapshotWindow(dialog, platform::testing::PictureFolder() + "/quickset_name.png"));
    SendMessageW(ok, BM_CLICK, 0, 0);
  });
  Save(m);
  EXPECT_EQ(caption, u"Print Task Quicksets");
  EXPECT_EQ(prompt, u"Please type a name for the new Print Task Quick Set:");
  EXPECT_TRUE(blanksRefused);
  EXPECT_TRUE(okAfterName);
  ASSERT_NE(Find(m, u"Mine"), nullptr);
  EXPECT_EQ(Find(m, u"Mine")->flags, QUICKSET_USER);
  EXPECT_EQ(Selected(), u"Mine");
  EXPECT_EQ(m->m_selected, 1u);
  EXPECT_FALSE(IsWindowEnabled(save_));
  EXPECT_TRUE(IsWindowEnabled(delete_));
  EXPECT_EQ(m->EntryCount(), 4);
  EXPECT_EQ(StoredValues().count(u"PresetPool:3"), 1u);
  // Cancel keeps the placeholder and stores nothing.
  m->ResetBar(combo_, save_, delete_);
  platform::testing::SetModalHook([](HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
  Save(m);
  EXPECT_EQ(m->m_selected, 0u);
  EXPECT_EQ(StoredValues().size(), 4u);
  // The right-to-left twin.
  platform::testing::SetModalHook([](HWND dialog) {
    EXPECT_TRUE(
        platform::testing::SnapshotWindow(dialog, platform::testing::PictureFolder() + "/quickset_name_rtl.png"));
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  });
  m->OnSave(window_, combo_, save_, delete_, Oem(), 1);
  EXPECT_EQ(StoredValues().size(), 4u);
}

TEST_F(QuickSetBarTest, MessagesOfSaveAndDelete) {
  CQuickSetManager* m = Started();
  MakeBar(m);
  // The default quick set cannot be saved over.
  TypeName(m, u" Default Print Settings");
  Save(m);
  EXPECT_EQ(LastMessage().text,
            u"A Print Task Quick Set with that name already exists and cannot be renamed. Please use another name.");
  EXPECT_EQ(LastMessage().flags, UINT(MB_ICONERROR));
  EXPECT_EQ(LastMessage().title, u"Print Task Quicksets");
  // Its name in another language, and the placeholder in any, are reserved.
  for (const char16_t* name : {u" Standard-Druckeinstellungen", u"Tapez ici le nom du nouveau raccourci"}) {
    TypeName(m, name);
    Save(m);
    EXPECT_EQ(LastMessage().text,
              u"This name can not be saved because the name is either reserved, in use or zero-length.");
    EXPECT_EQ(LastMessage().flags, UINT(MB_ICONWARNING));
    EXPECT_EQ(m->m_selected, 0u);
  }
  EXPECT_EQ(m->EntryCount(), 3);
  // A new name is saved; saving it again asks to replace it.
  TypeName(m, u"Mine");
  Save(m);
  ASSERT_NE(Find(m, u"Mine"), nullptr);
  const size_t before = Messages();
  TypeName(m, u"Mine");
  ScriptAnswer("MessageBox", IDNO);
  Save(m);
  EXPECT_EQ(Messages(), before + 1);
  EXPECT_EQ(LastMessage().text,
            u"A Print Task Quick Set with that name already exists. Do you want to replace it with the current "
            u"settings?");
  EXPECT_EQ(LastMessage().flags, UINT(MB_ICONQUESTION | MB_YESNO));
  EXPECT_EQ(Text(combo_), u"Type new Quick Set name here") << "No leaves the placeholder";
  EXPECT_TRUE(IsWindowEnabled(save_));
  // Yes replaces it with the settings of now.
  SetOemField<DWORD>(1852, 5);
  TypeName(m, u"Mine");
  ScriptAnswer("MessageBox", IDYES);
  Save(m);
  DWORD word = 0;
  std::memcpy(&word, Find(m, u"Mine")->header.settings.bytes + 44, 4);
  EXPECT_EQ(word, 5u);
  auto stored = StoredValues();
  ASSERT_EQ(stored.count(u"PresetPool:3"), 1u);
  std::memcpy(&word, stored[u"PresetPool:3"].data() + 180 + 44, 4);
  EXPECT_EQ(word, 5u) << "replaced under its own index";
  EXPECT_EQ(m->EntryCount(), 4);
  // Delete asks; Cancel keeps it, OK removes it from the store and the list.
  Pick(u"Mine");
  ScriptAnswer("MessageBox", IDCANCEL);
  m->OnDelete(window_, combo_, save_, delete_);
  EXPECT_EQ(LastMessage().text, u"Are you sure you want to delete the selected item?");
  EXPECT_EQ(LastMessage().flags, UINT(MB_ICONWARNING | MB_OKCANCEL));
  EXPECT_NE(Find(m, u"Mine"), nullptr);
  EXPECT_EQ(m->m_selected, 1u);
  ScriptAnswer("MessageBox", IDOK);
  m->OnDelete(window_, combo_, save_, delete_);
  EXPECT_EQ(Find(m, u"Mine"), nullptr);
  EXPECT_EQ(StoredValues().count(u"PresetPool:3"), 0u);
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u" Default Print Settings", u"Everyday Printing", u"Photo"}));
  EXPECT_EQ(Text(combo_), u"Type new Quick Set name here");
  EXPECT_EQ(m->EntryCount(), 3);
  // Indexes are not reused.
  TypeName(m, u"Again");
  Save(m);
  EXPECT_EQ(Find(m, u"Again")->poolIndex, 4);
}

TEST_F(QuickSetBarTest, ABuiltInIsFixedForARestrictedUser) {
  Started();
  Open(true);
  CQuickSetManager* m = Started();
  MakeBar(m);
  TypeName(m, u"Photo");
  Save(m);
  EXPECT_EQ(LastMessage().text,
            u"A Print Task Quick Set with that name already exists and cannot be renamed. Please use another name.");
  // The user's own quick set goes to the user's store.
  TypeName(m, u"Mine");
  Save(m);
  ASSERT_NE(Find(m, u"Mine"), nullptr);
  EXPECT_EQ(StoredValues().size(), 3u);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, UserKey(u"QXPresetRoot\\PresetPoolData").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, u"PresetPool:0", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(QuickSetBarTest, TwentyFiveQuickSetsAreTheMost) {
  for (int i = 0; i < 22; ++i) {
    BlobBuilder b;
    b.name = u"Q" + Number(i);
    StoreValue(10 + i, b.WithPairs({{u"PaperSize", u"A4"}}).Bytes());
  }
  CQuickSetManager* m = Started();
  ASSERT_EQ(m->EntryCount(), 25);
  MakeBar(m);
  TypeName(m, u"One More");
  Save(m);
  EXPECT_EQ(LastMessage().text,
            u"The maximum number of Print Task Quick Sets has been saved on your computer.  You must delete some "
            u"before more can be saved.");
  EXPECT_EQ(Find(m, u"One More"), nullptr);
  // Replacing one still works.
  TypeName(m, u"Q3");
  ScriptAnswer("MessageBox", IDYES);
  Save(m);
  EXPECT_EQ(m->m_selected, 1u);
  EXPECT_EQ(m->EntryCount(), 25);
  EXPECT_EQ(StoredValues().size(), 25u);
}

TEST_F(QuickSetBarTest, AFailedStoreChangesNothing) {
  CQuickSetManager* m = Started();
  MakeBar(m);
  TypeName(m, u"Mine");
  Save(m);
  ASSERT_NE(Find(m, u"Mine"), nullptr);
  const auto before = StoredValues();
  const std::vector<std::u16string> listed = Listed();
  // A new quick set that cannot be written is not added.
  {
    platform::testing::FailPrinterDataWrites failing(u"Printer", 1, ERROR_DISK_FULL);
    TypeName(m, u"Lost");
    Save(m);
  }
  EXPECT_EQ(LastMessage().flags, UINT(MB_ICONERROR));
  EXPECT_EQ(Find(m, u"Lost"), nullptr);
  EXPECT_EQ(Listed(), listed);
  EXPECT_EQ(Text(combo_), u"Type new Quick Set name here");
  EXPECT_TRUE(IsWindowEnabled(save_));
  EXPECT_EQ(m->m_selected, 0u);
  EXPECT_EQ(m->EntryCount(), 4);
  EXPECT_EQ(StoredValues(), before);
  // A replacement that cannot be written leaves the quick set as stored.
  const QuickSetSettings kept = Find(m, u"Mine")->header.settings;
  SetOemField<DWORD>(1852, 9);
  {
    platform::testing::FailPrinterDataWrites failing(u"Printer", 1, ERROR_DISK_FULL);
    TypeName(m, u"Mine");
    ScriptAnswer("MessageBox", IDYES);
    Save(m);
  }
  EXPECT_EQ(std::memcmp(Find(m, u"Mine")->header.settings.bytes, kept.bytes, sizeof kept.bytes), 0);
  EXPECT_EQ(StoredValues(), before);
  EXPECT_EQ(Text(combo_), u"Type new Quick Set name here");
  // A delete that fails keeps it.
  m->FillComboBox(combo_, save_, delete_);
  Pick(u"Mine");
  {
    platform::testing::FailPrinterDataDeletes failing(u"Printer", 1, ERROR_ACCESS_DENIED);
    ScriptAnswer("MessageBox", IDOK);
    m->OnDelete(window_, combo_, save_, delete_);
  }
  EXPECT_NE(Find(m, u"Mine"), nullptr);
  EXPECT_EQ(Listed(), listed);
  EXPECT_EQ(StoredValues(), before);
  EXPECT_EQ(m->EntryCount(), 4);
}

TEST_F(QuickSetBarTest, FailureMessagesComeFromTheTextModule) {
  platform::MachineProfile p = machine_->Profile();
  p.uiLanguage = 0x0407;
  machine_.SetProfile(p);
  CQuickSetManager* m = Started();
  MakeBar(m);
  {
    platform::testing::FailPrinterDataWrites failing(u"Printer", 1, ERROR_DISK_FULL);
    TypeName(m, u"Meine");
    Save(m);
  }
  EXPECT_EQ(LastMessage().text, u"Die Schnelleinstellung konnte nicht gespeichert werden.");
  EXPECT_EQ(LastMessage().title, u"Druckaufgaben-Schnelleinstellungen");
  EXPECT_EQ(LastMessage().flags, UINT(MB_ICONERROR));
  TypeName(m, u"Meine");
  Save(m);
  ASSERT_NE(Find(m, u"Meine"), nullptr);
  Pick(u"Meine");
  {
    platform::testing::FailPrinterDataDeletes failing(u"Printer", 1, ERROR_ACCESS_DENIED);
    ScriptAnswer("MessageBox", IDOK);
    m->OnDelete(window_, combo_, save_, delete_);
  }
  EXPECT_EQ(LastMessage().text, u"Die Schnelleinstellung konnte nicht gelöscht werden.");
  EXPECT_EQ(LastMessage().flags, UINT(MB_ICONERROR));
}

// Two sheets open on one printer, each with the pool as it was when it opened.
TEST_F(QuickSetBarTest, TwoSheetsKeepEachOthersQuickSets) {
  CQuickSetManager* first = Started();
  CQuickSetManager* second = Started();
  CQuickSetManager* third = Started();
  MakeBar(first);
  TypeName(first, u"First");
  Save(first);
  MakeBar(second);
  TypeName(second, u"Second");
  Save(second);
  EXPECT_EQ(ValuesNamed(u"First").size(), 1u);
  EXPECT_EQ(ValuesNamed(u"Second").size(), 1u);
  // Saving again, and deleting, in one sheet leave the other sheet's quick set alone.
  MakeBar(first);
  SetOemField<DWORD>(1852, 5);
  TypeName(first, u"First");
  ScriptAnswer("MessageBox", IDYES);
  Save(first);
  ASSERT_EQ(ValuesNamed(u"First").size(), 1u);
  DWORD word = 0;
  std::memcpy(&word, StoredValues()[ValuesNamed(u"First")[0]].data() + 180 + 44, 4);
  EXPECT_EQ(word, 5u);
  EXPECT_EQ(ValuesNamed(u"Second").size(), 1u);
  Pick(u"First");
  ScriptAnswer("MessageBox", IDOK);
  first->OnDelete(window_, combo_, save_, delete_);
  EXPECT_TRUE(ValuesNamed(u"First").empty());
  EXPECT_EQ(ValuesNamed(u"Second").size(), 1u);
  // A sheet that opened before all this takes the next index of the store, not the one freed.
  MakeBar(third);
  TypeName(third, u"Third");
  Save(third);
  EXPECT_EQ(ValuesNamed(u"Third"), (std::vector<std::u16string>{u"PresetPool:5"}));
  EXPECT_EQ(Names(Started()), (std::vector<std::u16string>{u" Default Print Settings", u"Everyday Printing", u"Photo",
                                                           u"Second", u"Third"}));
}

// What another sheet or an earlier version left in the store: a value name with leading zeros, and
// values that hold another quick set than the one this sheet read from them.
TEST_F(QuickSetBarTest, SaveAndDeleteTouchOnlyTheValueTheQuickSetCameFrom) {
  Started();
  auto blob = [](const std::u16string& name) {
    BlobBuilder b;
    b.name = name;
    return b.WithPairs({{u"PaperSize", u"A4"}}).Bytes();
  };
  StoreValueAs(u"PresetPool:007", blob(u"Seven"));
  StoreValue(8, blob(u"Eight"));
  StoreValue(9, blob(u"Nine"));
  CQuickSetManager* m = Started();
  MakeBar(m);
  // Meanwhile another sheet stored its own quick sets where Eight and Nine were.
  StoreValue(8, blob(u"Other"));
  StoreValue(9, blob(u"Another"));
  TypeName(m, u"Eight");
  ScriptAnswer("MessageBox", IDYES);
  Save(m);
  EXPECT_EQ(StoredNames()[u"PresetPool:8"], u"Other");
  ASSERT_EQ(ValuesNamed(u"Eight").size(), 1u) << "stored anew";
  EXPECT_EQ(ValuesNamed(u"Eight")[0], u"PresetPool:" + Number(Find(m, u"Eight")->poolIndex));
  Pick(u"Nine");
  ScriptAnswer("MessageBox", IDOK);
  m->OnDelete(window_, combo_, save_, delete_);
  EXPECT_EQ(Find(m, u"Nine"), nullptr);
  EXPECT_EQ(StoredNames()[u"PresetPool:9"], u"Another");
  // The value read is the one written and deleted.
  TypeName(m, u"Seven");
  ScriptAnswer("MessageBox", IDYES);
  Save(m);
  EXPECT_EQ(ValuesNamed(u"Seven"), (std::vector<std::u16string>{u"PresetPool:007"}));
  m->FillComboBox(combo_, save_, delete_);
  Pick(u"Seven");
  ScriptAnswer("MessageBox", IDOK);
  m->OnDelete(window_, combo_, save_, delete_);
  EXPECT_TRUE(ValuesNamed(u"Seven").empty());
  EXPECT_EQ(Find(Started(), u"Seven"), nullptr);
}

TEST_F(QuickSetBarTest, IndexesWrapPastTheBuiltIns) {
  Started();
  const auto builtIns = StoredValues();
  ASSERT_EQ(builtIns.size(), 3u);
  BYTE last[4] = {0xFF, 0xFF, 0, 0};
  ASSERT_EQ(SetPrinterDataExW(printer_, u"QXPresetRoot", u"PresetPoolMaxIndexCount", REG_BINARY, last, 4),
            DWORD(ERROR_SUCCESS));
  CQuickSetManager* m = Started();
  MakeBar(m);
  TypeName(m, u"Last");
  Save(m);
  EXPECT_EQ(ValuesNamed(u"Last"), (std::vector<std::u16string>{u"PresetPool:65535"}));
  // The counter is kept as 16 bits: the next sheet starts at 0 again, where the built-ins are.
  m = Started();
  MakeBar(m);
  TypeName(m, u"Wrapped");
  Save(m);
  EXPECT_EQ(ValuesNamed(u"Wrapped"), (std::vector<std::u16string>{u"PresetPool:3"}));
  auto stored = StoredValues();
  for (const auto& [name, data] : builtIns) EXPECT_EQ(stored[name], data) << std::string(name.begin(), name.end());
  EXPECT_EQ(ValuesNamed(u"Last").size(), 1u);
}

TEST_F(QuickSetBarTest, TwoProcessesSavingAtOnceKeepBoth) {
  // A sheet open since before the rounds, and the quick set it saves: each round's two processes
  // start from a copy of it and store it under a name of their own at the same moment.
  CQuickSetManager* m = Started();
  QuickSetEntry e{};
  m->ApplyStoredSettings(Oem(), &e.header.settings, 0);
  e.header.version = 21;
  e.header.nameLength = 82;
  e.header.settingsLength = 1948;
  e.flags = QUICKSET_USER;
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    const std::u16string names[2] = {u"A" + Number(round), u"B" + Number(round)};
    auto saving = [&](const std::u16string& name) {
      return [&] {
        lstrcpynW(e.header.name, name.c_str(), 82);
        return m->WriteToStore(&e, FALSE) ? 0 : 1;
      };
    };
    EXPECT_EQ(RunAtOnce({saving(names[0]), saving(names[1])}), (std::vector<int>{0, 0}));
    for (const auto& name : names) {
      std::vector<std::u16string> values = ValuesNamed(name);
      EXPECT_EQ(values.size(), 1u) << "round " << round << ": " << std::string(name.begin(), name.end());
    }
  }
}

TEST_F(QuickSetBarTest, APickAppliesTheQuickSet) {
  CUIPlugin plugin;
  CQuickSetManager& m = plugin.QuickSets();
  m.SetSheet(tree_->Param(), strings_);
  m.SetWorkingDevmode(Oem());
  m.FirstRunSetup(&rules_, Oem());
  MakeBar(&m);
  Pick(u"Photo");
  m.OnSelect(window_, combo_, save_, delete_, &plugin);
  DWORD glossy = 0;
  ASSERT_TRUE(m.MediaKeywordToId(tree_->Param(), u"PHOTO_GLOSSY", &glossy));
  EXPECT_EQ(OemField<DWORD>(3108), glossy);
  EXPECT_EQ(tree_->Setting("MediaType"), "PHOTO_GLOSSY");
  EXPECT_EQ(tree_->Setting("PrintQuality"), "BEST");
  EXPECT_EQ(tree_->Setting("PrintQualityGroup"), "Group3");
  EXPECT_EQ(std::u16string(m.ShownName()), u"Photo");
  EXPECT_EQ(m.m_selected, 1u);
  EXPECT_EQ(Selected(), u"Photo");
  // The name in effect goes into the devmode at commit, and the next opening starts on it.
  WCHAR name[82];
  m.CopyCurrentName(name);
  EXPECT_EQ(std::u16string(name), u"Photo");
  std::memcpy(Oem() + 5240, name, sizeof name);
  CQuickSetManager* again = Started();
  EXPECT_EQ(std::u16string(again->ShownName()), u"Photo");
  EXPECT_EQ(again->m_selected, 1u);
  // A setting changed on a tab leaves the quick set; the bar shows the placeholder.
  ASSERT_TRUE(tree_->Select("MediaType", "PLAIN"));
  m.SyncSelection(Oem(), combo_, save_, delete_, QSPAGE_PAPER);
  EXPECT_EQ(Text(combo_), u"Type new Quick Set name here");
  EXPECT_EQ(m.m_selected, 0u);
  m.CopyCurrentName(name);
  EXPECT_EQ(std::u16string(name), u"Type new Quick Set name here");
  // Without a combo box the default quick set is applied; its name is in effect.
  m.OnSelect(window_, nullptr, nullptr, nullptr, &plugin);
  EXPECT_EQ(tree_->Setting("MediaType"), "PLAIN");
  m.m_selected = 0;
  m.CopyCurrentName(name);
  EXPECT_EQ(std::u16string(name), u" Default Print Settings");
  // Not once one of its features differs.
  ASSERT_TRUE(tree_->Select("PrintQuality", "DRAFT"));
  m.CopyCurrentName(name);
  EXPECT_EQ(std::u16string(name), u"Type new Quick Set name here");
}

// Before the settings are committed the name in effect is looked at once more: it stays while it
// names a quick set the settings still are and no setting conflicts with another.
TEST_F(QuickSetBarTest, TheNameInEffectIsCheckedBeforeTheCommit) {
  CQuickSetManager* m = Started();
  MakeBar(m);
  auto pickPhoto = [&] {
    Pick(u"Photo");
    m->OnSelect(window_, combo_, save_, delete_, nullptr);
  };
  auto shown = [&] { return std::u16string(m->ShownName()) + (m->m_selected ? u" (selected)" : u""); };
  pickPhoto();
  m->ConfirmSelection();
  m->ResetPendingName();
  EXPECT_EQ(shown(), u"Photo (selected)");
  // A setting changed since.
  ASSERT_TRUE(tree_->Select("PrintQuality", "DRAFT"));
  m->ConfirmSelection();
  EXPECT_EQ(shown(), u"Type new Quick Set name here");
  // A name typed, not picked, is left to the person typing it.
  TypeName(m, u"Photo");
  m->SyncSelection(Oem(), combo_, save_, delete_, QSPAGE_PAPER);
  EXPECT_EQ(shown(), u"Photo");
  // A name that no quick set has.
  TypeName(m, u"Mine");
  m->ConfirmSelection();
  EXPECT_EQ(shown(), u"Mine");
  m->m_selected = 1;
  m->ConfirmSelection();
  EXPECT_EQ(shown(), u"Type new Quick Set name here");
  // A setting in conflict with another.
  pickPhoto();
  EXPECT_EQ(shown(), u"Photo (selected)");
  EXPECT_FALSE(IsWindowEnabled(save_)) << "a built-in quick set picked";
  ASSERT_TRUE(tree_->Select("Duplex", "VERTICAL"));
  ASSERT_TRUE(tree_->Select("MediaType", "TRANSPARENCY"));
  ASSERT_TRUE(m->HasWarningItem(tree_->Param()));
  m->ResetPendingName();
  EXPECT_EQ(shown(), u"Type new Quick Set name here");
}

TEST_F(QuickSetBarTest, InitialOptionsComeFromTheDefaultQuickSet) {
  CUIPlugin plugin;
  CQuickSetManager& m = plugin.QuickSets();
  m.SetSheet(tree_->Param(), strings_);
  m.FirstRunSetup(&rules_, Oem());
  ASSERT_TRUE(tree_->Select("PrintQuality", "DRAFT"));
  CFeatureModel model;
  model.SetStringModule(strings_);
  model.m_param = tree_->Param();
  WCHAR text[256] = u"untouched";
  model.GetInitialOptionText(&plugin, u"PrintQuality", text);
  EXPECT_EQ(std::u16string(text), u"NORMAL") << "the default quick set's option, not the current one";
}

TEST_F(QuickSetBarTest, FeatureListAndWatermarkSteps) {
  CQuickSetManager* m = Started();
  POPTITEM copies = nullptr;
  ASSERT_EQ(m->FindOptItemByDMPubID(tree_->Param(), DMPUB_COPIES_COLLATE, -1, &copies), HR_OK);
  FeatureOptionPair* list = nullptr;
  CQuickSetManager::AddFeatureOption(&list, u"Copies", u"3");
  CQuickSetManager::AddFeatureOption(&list, u"Collate", u"ON");
  CQuickSetManager::AddFeatureOption(&list, u"MediaType", u"PHOTO_GLOSSY");
  CQuickSetManager::AddFeatureOption(&list, u"Duplex", u"VERTICAL");
  const std::string duplex = tree_->Setting("Duplex");
  m->ApplyFeatureList(list);
  EXPECT_EQ(copies->Sel, 3);
  EXPECT_NE(copies->Flags & OPTIF_ECB_CHECKED, 0u);
  EXPECT_EQ(tree_->Setting("MediaType"), "PHOTO_GLOSSY");
  EXPECT_EQ(tree_->Setting("Duplex"), duplex) << "the settings record carries duplex";
  CQuickSetManager::FreeFeatureList(&list);
  CQuickSetManager::AddFeatureOption(&list, u"Collate", u"OFF");
  m->ApplyFeatureList(list);
  EXPECT_EQ(copies->Sel, 3) << "collation leaves the copy count";
  EXPECT_EQ(copies->Flags & OPTIF_ECB_CHECKED, 0u);
  CQuickSetManager::FreeFeatureList(&list);
  // A watermark deleted from the pool falls back to the none entry.
  CWaterMarkManager watermarks;
  watermarks.SetStringModule(strings_);
  watermarks.LoadNoneText();
  std::memset(Oem() + 236, 0, 512);
  std::memcpy(Oem() + 236, u"Gone", 8);
  SetOemField<DWORD>(1812, 1);
  m->ApplyWatermark(&watermarks, Oem());
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(Oem() + 236)), u" [none]");
  EXPECT_EQ(OemField<DWORD>(1812), 0u);
}

TEST_F(QuickSetBarTest, TheRecordsDuplexSelectsTheDuplexOption) {
  struct Row {
    const char* name;
    SHORT duplex;  // the quick set's
    bool unit;     // a duplex unit is installed
    const char* option;
    SHORT word;  // the devmode's duplex afterwards
  };
  const Row rows[] = {
      {"None", 1, true, "NONE", 1},
      {"LongEdge", 2, true, "VERTICAL", 2},
      {"ShortEdge", 3, true, "HORIZONTAL", 3},
      {"WithoutAUnit", 3, false, "NONE", 1},
  };
  ASSERT_TRUE(tree_->Select("ManualDuplex", "NOT_INSTALLED"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(tree_->Select("DuplexUnit", row.unit ? "INSTALLED" : "NOT_INSTALLED"));
    ASSERT_TRUE(tree_->Select("Duplex", "NONE"));
    CQuickSetManager* m = NewManager();
    QuickSetSettings record{};
    m->ApplyStoredSettings(Oem(), &record, 0);
    std::memcpy(record.bytes + QuickSetFormat::kRecDuplex, &row.duplex, 2);
    m->ApplyStoredSettings(Oem(), &record, 1);
    EXPECT_EQ(tree_->Setting("Duplex"), row.option);
    EXPECT_EQ(OemField<SHORT>(50), row.word);
  }
}

// A quick set stored with a booklet whose flip pages up does not match its orientation (as a sheet
// turned after the booklet once stored them) comes back with the flip its orientation gives; without
// a booklet the stored flip is the user's and stays.
TEST_F(QuickSetBarTest, AQuickSetsBookletFlipsUpByItsOrientation) {
  struct Row {
    const char* name;
    DWORD booklet;
    SHORT orientation;
    DWORD storedFlip;
    DWORD flip;  // the devmode's afterwards
  };
  const Row rows[] = {
      {"PortraitBookletStoredFlipped", 1, 1, 1, 0},
      {"LandscapeBookletStoredUnflipped", 1, 2, 0, 1},
      {"NoBookletKeepsTheFlip", 0, 1, 1, 1},
      {"NoBookletKeepsNoFlip", 0, 2, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CQuickSetManager* m = NewManager();
    SetOemField<DWORD>(1872, row.booklet);
    SetOemField<SHORT>(48, row.orientation);
    SetOemField<DWORD>(1884, row.storedFlip);
    QuickSetSettings record{};
    m->ApplyStoredSettings(Oem(), &record, 0);
    SetOemField<DWORD>(1884, 7);
    m->ApplyStoredSettings(Oem(), &record, 1);
    EXPECT_EQ(OemField<SHORT>(48), row.orientation);
    EXPECT_EQ(OemField<DWORD>(1872), row.booklet);
    EXPECT_EQ(OemField<DWORD>(1884), row.flip);
  }
}

TEST_F(QuickSetBarTest, MediaTypeHistory) {
  CQuickSetManager* m = NewManager();
  POPTITEM media = nullptr;
  ASSERT_EQ(m->FindOptItemByDMPubID(tree_->Param(), DMPUB_MEDIATYPE, -1, &media), HR_OK);
  ASSERT_GE(media->pOptType->Count, 2);
  std::vector<DWORD> ids;
  for (WORD i = 0; i < media->pOptType->Count; ++i) ids.push_back(1000 + i);
  auto history = [&] {
    std::vector<std::u16string> h;
    for (size_t at : {3664, 3764, 3864}) h.push_back(reinterpret_cast<const char16_t*>(Oem() + at));
    return h;
  };
  auto name = [&](int i) { return std::u16string(media->pOptType->pOptParam[i].pData); };
  for (size_t at : {3664, 3764, 3864}) std::memset(Oem() + at, 0, 100);
  SetOemField<DWORD>(3064, 0);
  SetOemField<DWORD>(3108, 1001);
  m->UpdateMediaTypeHistory(Oem(), ids.data(), DWORD(ids.size()));
  EXPECT_EQ(history(), (std::vector<std::u16string>{name(1), u"", u""}));
  EXPECT_EQ(media->Sel, 1);
  // Full: the oldest goes.
  std::memcpy(Oem() + 3764, u"B", 4);
  std::memcpy(Oem() + 3864, u"C", 4);
  SetOemField<DWORD>(3108, 1000);
  m->UpdateMediaTypeHistory(Oem(), ids.data(), DWORD(ids.size()));
  EXPECT_EQ(history(), (std::vector<std::u16string>{u"B", u"C", name(0)}));
  // Already among them: the order stays.
  SetOemField<DWORD>(3108, 1000);
  m->UpdateMediaTypeHistory(Oem(), ids.data(), DWORD(ids.size()));
  EXPECT_EQ(history(), (std::vector<std::u16string>{u"B", u"C", name(0)}));
  // A position beyond the item's options names nothing.
  ids.push_back(5000);
  SetOemField<DWORD>(3108, 5000);
  m->UpdateMediaTypeHistory(Oem(), ids.data(), DWORD(ids.size()));
  EXPECT_EQ(history(), (std::vector<std::u16string>{u"B", u"C", name(0)}));
  // The same media as the pair's: nothing.
  SetOemField<DWORD>(3064, 1001);
  SetOemField<DWORD>(3108, 1001);
  m->UpdateMediaTypeHistory(Oem(), ids.data(), DWORD(ids.size()));
  EXPECT_EQ(history(), (std::vector<std::u16string>{u"B", u"C", name(0)}));
}

// The slider's Automatic with a default quick set: its own value is Automatic, another stays Manual.
class QuickSetSliderTest : public QuickSetFixture {
 protected:
  void SetUp() override { Install(qxtest::PrinterModel::LargeFormat); }
};

TEST_F(QuickSetSliderTest, TheDefaultQuickSetsValueIsAutomatic) {
  ASSERT_TRUE(tree_->Select("QXDryTime", "DRY_60"));
  CUIPlugin plugin;
  CQuickSetManager& m = plugin.QuickSets();
  m.SetSheet(tree_->Param(), strings_);
  m.FirstRunSetup(&rules_, Oem());
  ASSERT_NE(m.FindPredefinedQuickSet(), nullptr);
  CFeatureModel model;
  model.SetStringModule(strings_);
  model.m_param = tree_->Param();
  ASSERT_TRUE(tree_->Select("QXDryTimeOption", "Manual"));
  ASSERT_TRUE(tree_->Select("QXDryTime", "DRY_0"));
  EXPECT_EQ(model.ResetSliderOption(&plugin, u"QXDryTimeOption", u"QXDryTime"), 0);
  EXPECT_EQ(tree_->Setting("QXDryTimeOption"), "Manual");
  ASSERT_TRUE(tree_->Select("QXDryTime", "DRY_60"));
  EXPECT_EQ(model.ResetSliderOption(&plugin, u"QXDryTimeOption", u"QXDryTime"), 1);
  EXPECT_EQ(tree_->Setting("QXDryTimeOption"), "Automatic");
}

}  // namespace
