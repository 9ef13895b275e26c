// Runs one set of device answers through the list appliers of the device query on the large-format
// printer and checks what they wrote against the slots of the lists.
#include "DeviceListsFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CDeviceQuery.h"
#include "CHelperXmlRules.h"
#include "MultiSzWalk.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace {

// Writes the broken rule to stderr and aborts, so the fuzzer records the current input as a crash.
[[noreturn]] void ListsContractBroken(const char* what) {
  fprintf(stderr, "device-list contract broken: %s\n", what);
  abort();
}

// The name under which the printer is installed and opened, and which the query is later given as
// its printer name.
constexpr char16_t kFuzzPrinter[] = u"FuzzLists";

// State built once per process by ListsInstalled and shared by every input: the temporary machine,
// the open printer handle, the registry path of the user's QXBIDIInfo store, and the loaded
// helper-XML rules.
struct ListsPrinter {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
  std::u16string storeKey;
  CHelperXmlRules rules;
  // The names an input can give a value to, by its index byte.
  std::vector<std::u16string> names;
};

// Joins prefix, decimal n and suffix; for example Numbered(u"PHD", 3, u"-TYPE") gives
// u"PHD3-TYPE". The digits are ASCII, so widening each char is enough.
std::u16string Numbered(const char16_t* prefix, int n, const char16_t* suffix = u"") {
  std::string digits = std::to_string(n);
  return prefix + std::u16string(digits.begin(), digits.end()) + suffix;
}

// Any setup failure aborts, because no input can run without the printer. The static pointer is
// never deleted; only its machine is reset at exit.
ListsPrinter& ListsInstalled() {
  static ListsPrinter* installed = [] {
    auto* p = new ListsPrinter();
    p->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!qxtest::InstallPrinter(kFuzzPrinter, qxtest::PrinterModel::LargeFormat, &why)) ListsContractBroken(why.c_str());
    if (!OpenPrinterW(const_cast<LPWSTR>(kFuzzPrinter), &p->printer, &all)) ListsContractBroken("no printer");
    qxtest::PinDriverModules(kFuzzPrinter);
    CTabData store;
    store.EnsureUserStoreGuid(kFuzzPrinter);
    WCHAR guid[260] = {};
    DWORD type = 0, size = 0;
    // Reads the GUID that EnsureUserStoreGuid stored. Passing two bytes less than the buffer keeps
    // its last unit zero from the initializer, so the GUID stays terminated when it is appended to
    // the store key.
    if (GetPrinterDataExW(p->printer, u"QXPresetRoot", u"QXRestrictedUserGuid", &type, reinterpret_cast<LPBYTE>(guid),
                          sizeof guid - 2, &size) != ERROR_SUCCESS) {
      ListsContractBroken("no store");
    }
    p->storeKey = std::u16string(u"Software\\Corvane\\") + guid + u"\\QXBIDIInfo";
    WCHAR* xml = nullptr;
    // The rules must load with result 1. The file path that GetDriverFilePath returns is released
    // with LocalFree.
    if (!store.GetDriverFilePath(p->printer, &xml, u"qxlarge.xml") || p->rules.Load(xml) != 1) {
      ListsContractBroken("no helper XML");
    }
    LocalFree(xml);
    // Builds the table in a fixed order: 75 input names, 12 PHD names, 14 media names, the media
    // list, 14 output bins and 18 tray names, 134 in all. An index byte picks names[byte % 134].
    for (int n = 1; n <= 15; ++n) {
      for (const char16_t* prefix :
           {u"prtInputType", u"prtInputName", u"prtInputDescription", u"prtInputModel", u"prtInputMaxCapacity"}) {
        p->names.push_back(Numbered(prefix, n));
      }
    }
    for (int n = 1; n <= 6; ++n) {
      p->names.push_back(Numbered(u"PHD", n, u"-TYPE"));
      p->names.push_back(Numbered(u"PHD", n, u"-MODEL"));
    }
    // MEDIA13-NAME through MEDIA26-NAME, the range that the default "13-26" selection covers.
    for (int e = 13; e <= 26; ++e) p->names.push_back(Numbered(u"MEDIA", e, u"-NAME"));
    p->names.push_back(u"MEDIA-NAMES-AVAILABLE");
    for (int f = 1; f <= 14; ++f) p->names.push_back(Numbered(u"prtOutputName", f));
    for (int n = 1; n <= 3; ++n) {
      for (const char16_t* suffix : {u"-INSTALLED", u"-MEDIA-SIZE-LOADED", u"-MEDIA-VENDOR", u"-MEDIA-NAME",
                                     u"-MEDIA-TYPE", u"-CUSTOM-MEDIA-WIDTH"}) {
        p->names.push_back(Numbered(u"TRAY", n, suffix));
      }
    }
    return p;
  }();
  // The temporary machine goes with the process (libFuzzer ends with exit).
  [[maybe_unused]] static const int removed = std::atexit([] { installed->machine.reset(); });
  return *installed;
}

// With a root, the value is read from that registry key; with a null root it is read from the
// printer's data. The buffer is 64 KiB. On success size holds the bytes returned; on any failure
// the result is empty.
std::vector<BYTE> ReadListValue(HKEY root, const std::u16string& key, const char16_t* name, HANDLE printer) {
  std::vector<BYTE> data(1 << 16);
  DWORD size = static_cast<DWORD>(data.size()), type = 0;
  bool read = false;
  if (root) {
    HKEY opened = nullptr;
    read = RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS &&
           RegQueryValueExW(opened, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
    if (opened) RegCloseKey(opened);
  } else {
    read = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, data.data(), size, &size) == ERROR_SUCCESS;
  }
  data.resize(read ? size : 0);
  return data;
}

// A written list: at most `entries` entries of at most `chars` characters, closed by its terminator.
void CheckList(const std::vector<BYTE>& value, size_t entries, size_t chars, const char* what) {
  // A missing value is not a broken rule.
  if (value.empty()) return;
  // A list must be whole UTF-16 units, at least two units long, and end in a zero unit.
  if (value.size() % 2 || value.size() < 4 || value[value.size() - 1] || value[value.size() - 2]) {
    ListsContractBroken(what);
  }
  featuremodel::MultiSzWalk walk(value.data(), value.size());
  std::u16string_view entry;
  size_t n = 0;
  // Aborts on an empty entry, on an entry longer than chars units, or on more entries than the
  // list allows.
  while (walk.Next(&entry)) {
    if (++n > entries || entry.size() > chars || entry.empty()) ListsContractBroken(what);
  }
}

}  // namespace

void DeviceListsFuzzOne(const uint8_t* data, size_t size) {
  ListsPrinter& lists = ListsInstalled();
  if (size == 0) return;
  // Bit 0 selects the mailbox output-bin unit and bit 1 the reversed "20-15" media range. The
  // remaining bytes are the answer records.
  const bool mailbox = data[0] & 1, reversedRange = (data[0] & 2) != 0;
  ++data;
  --size;

  // A fresh tree is built for each input, and its two selections steer what the appliers build.
  platform::testing::CoreDriverTree tree(lists.printer, OEMCUIP_PRNPROP);
  if (!tree.Ok()) ListsContractBroken("no Device Settings tree");
  tree.Select("AccessoryOutputBins", mailbox ? "MailboxUnitB" : "None");
  tree.Select("QXMediaPMLRange", reversedRange ? "20-15" : "13-26");
  // The plug-in's items live on the tree's own heap, which goes with the tree.
  tree.PrepareOemItems(10);
  // The query borrows the shared rules and the tree's parameters. Both are cleared at the end,
  // before the query's destructor runs.
  CDeviceQuery query(&lists.rules, nullptr);
  query.m_hPrinter = lists.printer;
  lstrcpynW(query.m_printerName, kFuzzPrinter, 256);
  query.m_param = tree.Param();
  WCHAR* widths[] = {const_cast<WCHAR*>(u"24 in."), const_cast<WCHAR*>(u"Custom")};
  for (int roll = 1; roll <= 2; ++roll) {
    // Roll 1 uses item positions 1, 3 and 4, and roll 2 uses 6, 8 and 9.
    DWORD base = roll == 1 ? 0 : 5;
    query.AddRollEditItems(base + 1, 4924, 0, nullptr, CFeatureModel::GetRollItemId(roll, u"Name"), u"RollName", FALSE);
    query.AddRollComboItems(base + 3, 4926, 0, nullptr, widths, 2, CFeatureModel::GetRollItemId(roll, u"Width"),
                            u"RollWidth");
    query.AddRollEditItems(base + 4, 4983, 0, nullptr, CFeatureModel::GetRollItemId(roll, u"CustomWidth"),
                           u"RollCustomWidth", TRUE);
  }

  // Every value asked, then the answers: records of a name index, a kind, a 16-bit length and bytes.
  query.ApplyInputModels(0);
  query.ApplyTrayCapacities(0);
  query.ApplyMediaNames(0);
  query.ApplyOutputBinNames(0);
  query.ApplyTrayMedia();
  // Removes the two stored lists so that the values checked at the end come from this input's run
  // only, not from an earlier input.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, lists.storeKey.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, u"UserDefinedMedia");
    RegDeleteValueW(key, u"OutputBinNames");
    RegCloseKey(key);
  }
  // Record layout: byte 0 is the name index, byte 1 selects the kind (byte % 3: text, number,
  // binary), and bytes 2-3 give a little-endian length. For example, 05 01 04 00 followed by four
  // bytes writes a DWORD under prtInputType2. Fewer than four trailing bytes are ignored.
  while (size >= 4) {
    const std::u16string& name = lists.names[data[0] % lists.names.size()];
    static const DWORD kinds[3] = {REG_SZ, REG_DWORD, REG_BINARY};
    DWORD kind = kinds[data[1] % 3];
    size_t length = data[2] | (static_cast<size_t>(data[3]) << 8);
    data += 4;
    size -= 4;
    // If a record claims more bytes than remain, only the rest is written: a length of 0x0100 with
    // 10 bytes left writes 10.
    if (length > size) length = size;
    query.WriteUserSetting(lists.printer, TRUE, u"QXBIDIInfo", name.c_str(), data, static_cast<DWORD>(length), kind);
    data += length;
    size -= length;
  }

  // With argument 1 the appliers turn the stored answers into lists.
  query.ApplyInputModels(1);
  query.ApplyTrayCapacities(1);
  query.ApplyMediaNames(1);
  query.ApplyOutputBinNames(1);
  query.UpdateRollMedia();
  for (WCHAR* model : query.m_inputModels) {
    if (model && lstrlenW(model) > 255) ListsContractBroken("an input model beyond its slot");
  }
  query.FreeDeviceLists();

  // Limits: InputSlot up to 23 entries of 16 units, the slot map 16 of 255, user media 12 of 63,
  // output bins 14 of 17.
  CheckList(ReadListValue(nullptr, u"", u"InputSlot", lists.printer), 2 + 15 + 6, 16, "InputSlot");
  CheckList(ReadListValue(nullptr, u"", u"QXMInputSlotHCIMap", lists.printer), 16, 255, "QXMInputSlotHCIMap");
  CheckList(ReadListValue(HKEY_CURRENT_USER, lists.storeKey, u"UserDefinedMedia", nullptr), 12, 63,
            "UserDefinedMedia");
  CheckList(ReadListValue(HKEY_CURRENT_USER, lists.storeKey, u"OutputBinNames", nullptr), 14, 17, "OutputBinNames");
  for (int roll = 1; roll <= 2; ++roll) {
    for (const char16_t* part : {u"Name", u"CustomWidth"}) {
      // The roll name and custom-width texts must each fit in 255 units.
      POPTITEM item = tree.OemItem(CFeatureModel::GetRollItemId(roll, part));
      if (item && item->pSel && lstrlenW(item->pSel) > 255) ListsContractBroken("a roll text beyond its item");
    }
  }
  query.m_param = nullptr;
  query.m_rules = nullptr;
}
