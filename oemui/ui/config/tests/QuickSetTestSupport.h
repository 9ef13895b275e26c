// A fresh machine with one of the test printers, a document tree over its default devmode, its
// helper XML loaded, and quick-set managers on that tree; stored quick sets written and read as a
// person's earlier sessions (or another program) left them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CHelperXmlRules.h"
#include "CQuickSetManager.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

class QuickSetFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    managers_.clear();
    tree_.reset();
    if (user_) ClosePrinter(user_);
    if (printer_) ClosePrinter(printer_);
    if (strings_) FreeLibrary(strings_);
  }
  void Install(qxtest::PrinterModel model = qxtest::PrinterModel::InkJet, DWORD osMajor = 6) {
    platform::MachineProfile p = machine_->Profile();
    p.dwMajorVersion = osMajor;
    p.dwMinorVersion = osMajor == 5 ? 1 : 0;
    machine_.SetProfile(p);
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Printer", model, &why)) << why;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Printer"), &printer_, &all));
    strings_ = LoadLibraryExW(u"C:\\qxdriver\\statres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(strings_, nullptr);
    const char16_t* xml = model == qxtest::PrinterModel::InkJet  ? u"qxinkjet.xml"
                          : model == qxtest::PrinterModel::Laser ? u"qxlaser.xml"
                                                                 : u"qxlarge.xml";
    WCHAR* path = nullptr;
    ASSERT_TRUE(rules_.m_helper.GetDriverFilePath(printer_, &path, xml));
    rules_.m_helper.LoadStatusResourceModule(printer_);
    ASSERT_EQ(rules_.Load(path), 1);
    LocalFree(path);
    SetPrinterDword(u"InstallationComplete", 0);
    CTabData().EnsureUserStoreGuid(u"Printer");
    Open();
  }
  // A document tree over the printer's devmode, through the administrator's handle or, for a
  // restricted user, a handle of use access only (the user's store GUID made first).
  void Open(bool restricted = false) {
    managers_.clear();
    tree_.reset();
    HANDLE h = printer_;
    if (restricted) {
      if (!user_) {
        platform::MachineProfile p = machine_->Profile();
        p.isAdministrator = false;
        machine_.SetProfile(p);
        PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Printer"), &user_, &use));
      }
      h = user_;
    }
    tree_ = std::make_unique<platform::testing::CoreDriverTree>(h, OEMCUIP_DOCPROP);
    ASSERT_TRUE(tree_->Ok());
  }
  CQuickSetManager* NewManager() {
    managers_.push_back(std::make_unique<CQuickSetManager>());
    CQuickSetManager* m = managers_.back().get();
    m->SetSheet(tree_->Param(), strings_);
    m->SetWorkingDevmode(Oem());
    return m;
  }
  // A manager started as a sheet starts it.
  CQuickSetManager* Started() {
    CQuickSetManager* m = NewManager();
    m->FirstRunSetup(&rules_, Oem());
    return m;
  }
  BYTE* Oem() { return static_cast<BYTE*>(tree_->Param()->pOEMDM); }
  // The core driver's item of `feature` names a feature the driver does not know, as an item whose
  // current option cannot be read (DrvGetDriverSetting fails for it).
  void MakeOptionUnreadable(const char* feature) {
    POPTITEM item = tree_->Item(feature);
    ASSERT_NE(item, nullptr) << feature;
    unreadable_ = *reinterpret_cast<const USERDATA*>(item->UserData);
    unreadable_.pKeyWordName = const_cast<PSTR>("QXNoSuchFeature");
    item->UserData = reinterpret_cast<ULONG_PTR>(&unreadable_);
  }
  template <typename T>
  T OemField(size_t offset) {
    T v;
    std::memcpy(&v, Oem() + offset, sizeof(T));
    return v;
  }
  template <typename T>
  void SetOemField(size_t offset, T v) {
    std::memcpy(Oem() + offset, &v, sizeof(T));
  }
  void SetPrinterDword(const char16_t* name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
              DWORD(ERROR_SUCCESS));
  }
  void SetPrinterText(const char16_t* key, const char16_t* name, const std::u16string& text) {
    ASSERT_EQ(SetPrinterDataExW(printer_, key, name, REG_SZ, reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                                DWORD((text.size() + 1) * 2)),
              DWORD(ERROR_SUCCESS));
  }
  // The stored quick sets of the printer's data, by value name.
  std::map<std::u16string, std::vector<BYTE>> StoredValues() {
    std::map<std::u16string, std::vector<BYTE>> out;
    DWORD needed = 0, count = 0;
    if (EnumPrinterDataExW(printer_, u"QXPresetRoot\\PresetPoolData", nullptr, 0, &needed, &count) != ERROR_MORE_DATA) {
      return out;
    }
    std::vector<BYTE> buffer(needed);
    if (EnumPrinterDataExW(printer_, u"QXPresetRoot\\PresetPoolData", buffer.data(), needed, &needed, &count) !=
        ERROR_SUCCESS) {
      return out;
    }
    auto* v = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) out[v[i].pValueName].assign(v[i].pData, v[i].pData + v[i].cbData);
    return out;
  }
  void StoreValue(int index, const std::vector<BYTE>& blob) { StoreValueAs(u"PresetPool:" + Number(index), blob); }
  void StoreValueAs(const std::u16string& name, const std::vector<BYTE>& blob) {
    ASSERT_EQ(SetPrinterDataExW(printer_, u"QXPresetRoot\\PresetPoolData", name.c_str(), REG_BINARY,
                                const_cast<BYTE*>(blob.data()), DWORD(blob.size())),
              DWORD(ERROR_SUCCESS));
  }
  // The name of the quick set each value of the printer's data holds, by value name.
  std::map<std::u16string, std::u16string> StoredNames() {
    std::map<std::u16string, std::u16string> out;
    for (const auto& [value, data] : StoredValues()) {
      std::u16string name;
      for (size_t at = 12; at + 1 < data.size() && at < 12 + 164; at += 2) {
        char16_t c = char16_t(data[at] | (data[at + 1] << 8));
        if (!c) break;
        name.push_back(c);
      }
      out[value] = name;
    }
    return out;
  }
  // The value names of the printer's data holding a quick set of that name.
  std::vector<std::u16string> ValuesNamed(const std::u16string& name) {
    std::vector<std::u16string> out;
    for (const auto& [value, stored] : StoredNames()) {
      if (stored == name) out.push_back(value);
    }
    return out;
  }
  // The per-user key of the printer's store ("Software\Corvane\<GUID>" plus `sub`).
  std::u16string UserKey(const std::u16string& sub = u"") {
    WCHAR guid[260] = {};
    DWORD type = 0, size = 0;
    GetPrinterDataExW(printer_, u"QXPresetRoot", u"QXRestrictedUserGuid", &type, reinterpret_cast<LPBYTE>(guid),
                      sizeof guid - 2, &size);
    return u"Software\\Corvane\\" + std::u16string(guid) + (sub.empty() ? u"" : u"\\" + sub);
  }
  // Runs each body in a child process of its own, all let go at one moment once every child is
  // ready; the children's exit statuses in order.
  static std::vector<int> RunAtOnce(const std::vector<std::function<int()>>& bodies) {
    std::vector<int> statuses;
    int ready[2], go[2];
    if (::pipe(ready) != 0) return statuses;
    if (::pipe(go) != 0) {
      for (int fd : ready) ::close(fd);
      return statuses;
    }
    std::vector<int> children;
    for (const auto& body : bodies) {
      children.push_back(platform::testing::StartChild([&] {
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) return 2;
        return body();
      }));
    }
    size_t started = 0;
    for (int pid : children) {
      char byte = 0;
      if (pid > 0 && ::read(ready[0], &byte, 1) == 1) ++started;
    }
    const std::string bytes(started, '\1');
    if (::write(go[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) ADD_FAILURE();
    for (int pid : children) statuses.push_back(pid > 0 ? platform::testing::WaitChild(pid) : -1);
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    return statuses;
  }
  static std::u16string Number(int n) {
    std::string d = std::to_string(n);
    return std::u16string(d.begin(), d.end());
  }
  static std::vector<std::u16string> Names(const CQuickSetManager* m, DWORD without = 0) {
    std::vector<std::u16string> names;
    for (const QuickSetEntry* e = m->Entries(); e; e = e->next) {
      if (!(e->flags & without)) names.push_back(e->header.name);
    }
    return names;
  }
  static const QuickSetEntry* Find(const CQuickSetManager* m, const std::u16string& name) {
    for (const QuickSetEntry* e = m->Entries(); e; e = e->next) {
      if (name == e->header.name) return e;
    }
    return nullptr;
  }
  static std::u16string Option(const QuickSetEntry* e, const char16_t* feature) {
    WCHAR option[256] = u"<none>";
    if (e) CQuickSetManager::FindFeatureOption(e->features, feature, option);
    return option;
  }

  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
  HANDLE user_ = nullptr;
  HMODULE strings_ = nullptr;
  CHelperXmlRules rules_;
  std::unique_ptr<platform::testing::CoreDriverTree> tree_;
  std::vector<std::unique_ptr<CQuickSetManager>> managers_;
  USERDATA unreadable_{};
};

// A stored quick set as written by another program: the header fields as given, the pairs as raw
// bytes, the total as given (the value's size when `total` is 0).
struct BlobBuilder {
  DWORD version = 21;
  DWORD nameLength = 82;
  std::u16string name = u"Mine";
  DWORD settingsLength = 1948;
  DWORD settingsStored = 0xFFFFFFFF;  // bytes of settings actually written (the length when all ones)
  BYTE settingsFill = 0x11;
  DWORD pairCount = 0;
  std::string pairs;  // raw bytes after the pair count (the trailing two zero bytes included)
  DWORD total = 0;

  // A keyword as stored: its UTF-16 units, then three zero bytes.
  static std::string Keyword(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
      out.push_back(char(c & 0xFF));
      out.push_back(char(c >> 8));
    }
    out.append(3, '\0');
    return out;
  }
  static std::string Pair(const std::u16string& feature, const std::u16string& option) {
    return Keyword(feature) + "." + Keyword(option) + "^";
  }
  BlobBuilder& WithPairs(std::initializer_list<std::pair<std::u16string, std::u16string>> list) {
    pairs.clear();
    pairCount = 0;
    for (const auto& [f, o] : list) {
      pairs += Pair(f, o);
      ++pairCount;
    }
    pairs.append(2, '\0');
    return *this;
  }
  std::vector<BYTE> Bytes() const {
    std::vector<BYTE> out;
    auto dword = [&out](DWORD v) {
      for (int i = 0; i < 4; ++i) out.push_back(BYTE(v >> (8 * i)));
    };
    dword(0);
    dword(version);
    dword(nameLength);
    for (DWORD i = 0; i < nameLength && i < 200; ++i) {  // a huge length is stored as its field only
      char16_t c = i < name.size() ? name[i] : 0;
      out.push_back(BYTE(c & 0xFF));
      out.push_back(BYTE(c >> 8));
    }
    dword(settingsLength);
    out.insert(out.end(), settingsStored == 0xFFFFFFFF ? settingsLength : settingsStored, settingsFill);
    dword(pairCount);
    out.insert(out.end(), pairs.begin(), pairs.end());
    if (pairs.empty()) out.insert(out.end(), 2, 0);
    DWORD t = total ? total : DWORD(out.size());
    std::memcpy(out.data(), &t, 4);
    return out;
  }
};
