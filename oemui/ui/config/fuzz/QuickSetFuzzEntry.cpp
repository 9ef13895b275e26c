// Reads one input as a stored quick set and applies an accepted one, checking that everything read
// stays within its fields.
#include "QuickSetFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "CHelperXmlRules.h"
#include "CQuickSetManager.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace {

// Writes the broken rule to stderr and aborts, so the fuzzer records the input as a crash.
[[noreturn]] void QuickSetContractBroken(const char* what) {
  fprintf(stderr, "quick-set contract broken: %s\n", what);
  abort();
}

// Built once per process and reused by every input. The two managers differ only in whether the
// pool of built-in quick sets was loaded.
struct QuickSetPrinter {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
  HMODULE strings = nullptr;
  CHelperXmlRules rules;
  std::unique_ptr<platform::testing::CoreDriverTree> tree;
  std::unique_ptr<CQuickSetManager> withDefault;
  std::unique_ptr<CQuickSetManager> withoutDefault;
  std::vector<DWORD> mediaIds;
};

QuickSetPrinter& QuickSetInstalled() {
  static QuickSetPrinter* installed = [] {
    auto* p = new QuickSetPrinter();
    p->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"FuzzQuickSets", qxtest::PrinterModel::InkJet, &why)) {
      QuickSetContractBroken(why.c_str());
    }
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(u"FuzzQuickSets"), &p->printer, &all)) QuickSetContractBroken("no printer");
    // Loaded as a data file only. The handle is passed unchecked to each manager's SetSheet.
    p->strings = LoadLibraryExW(u"C:\\qxdriver\\statres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    WCHAR* xml = nullptr;
    if (!p->rules.m_helper.GetDriverFilePath(p->printer, &xml, u"qxinkjet.xml") || p->rules.Load(xml) != 1) {
      QuickSetContractBroken("no helper XML");
    }
    LocalFree(xml);
    DWORD zero = 0;
    SetPrinterDataW(p->printer, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD, reinterpret_cast<BYTE*>(&zero),
                    4);
    p->tree = std::make_unique<platform::testing::CoreDriverTree>(p->printer, OEMCUIP_DOCPROP);
    if (!p->tree->Ok()) QuickSetContractBroken("no document tree");
    for (auto* m : {&p->withDefault, &p->withoutDefault}) {
      *m = std::make_unique<CQuickSetManager>();
      (*m)->SetSheet(p->tree->Param(), p->strings);
    }
    // Only withDefault loads the pool from the rules, so only it knows the default quick set. At
    // least one built-in quick set is required.
    if (p->withDefault->LoadPool(&p->rules) < 1) QuickSetContractBroken("no built-in quick sets");
    // A media table longer than the media-type item's option list.
    for (DWORD id = 0; id < 40; ++id) p->mediaIds.push_back(id < 20 ? 256 + id : id);
    return p;
  }();
  // The temporary machine goes with the process (libFuzzer ends with exit).
  [[maybe_unused]] static const int removed = std::atexit([] { installed->machine.reset(); });
  return *installed;
}

// Counts units up to the first zero but never past capacity, so an unterminated field returns
// capacity instead of reading on; a full 82-unit name returns 82.
size_t TextUnits(const WCHAR* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return n;
}

}  // namespace

void QuickSetFuzzOne(const uint8_t* data, size_t size) {
  QuickSetPrinter& p = QuickSetInstalled();
  if (size < 1) return;
  // Bit 0 of the first byte picks the manager; the remaining bytes are the stored value.
  CQuickSetManager* m = (data[0] & 1) ? p.withDefault.get() : p.withoutDefault.get();
  // The value as the store hands it out: its own copy of exactly its size.
  std::vector<BYTE> value(data + 1, data + size);
  QuickSetEntry entry{};
  // A refused value must leave no feature list behind.
  if (!m->ReadBlob(value.empty() ? nullptr : value.data(), DWORD(value.size()), &entry)) {
    if (entry.features) QuickSetContractBroken("a refused value left pairs");
    return;
  }
  if (TextUnits(entry.header.name, 82) >= 82) QuickSetContractBroken("name without terminator in its field");
  // Whatever header the input had, an accepted entry carries settings length 1948 and version 21.
  if (entry.header.settingsLength != 1948 || entry.header.version != 21) QuickSetContractBroken("header not current");
  DWORD pairs = 0;
  // Counts the linked pairs while checking that each keyword fits in 255 units.
  for (const FeatureOptionPair* f = entry.features; f; f = f->next, ++pairs) {
    if (TextUnits(f->feature, 256) > 255 || TextUnits(f->option, 256) > 255) QuickSetContractBroken("keyword over 255");
  }
  if (pairs != entry.header.pairCount) QuickSetContractBroken("pair count differs from the list");
  // Applied as a pick applies it, to a copy of the tree's private devmode.
  std::vector<BYTE> work(static_cast<BYTE*>(p.tree->Param()->pOEMDM),
                         static_cast<BYTE*>(p.tree->Param()->pOEMDM) + PrivateDevmode::kSize);
  // The tree's own devmode stays untouched between inputs.
  m->SetWorkingDevmode(work.data());
  m->ApplyStoredSettings(work.data(), &entry.header.settings, 1, entry.pinOmitted);
  // Scanning up to 257 units lets a text longer than 16 be caught whether or not it is terminated.
  if (TextUnits(reinterpret_cast<const WCHAR*>(work.data() + 1928), 257) > 16 ||
      TextUnits(reinterpret_cast<const WCHAR*>(work.data() + 2442), 257) > 16) {
    QuickSetContractBroken("job names longer than 16");
  }
  m->ApplyFeatureList(entry.features);
  // The three 50-unit history names must each stay terminated within their field.
  m->UpdateMediaTypeHistory(work.data(), p.mediaIds.data(), DWORD(p.mediaIds.size()));
  for (size_t at : {3664, 3764, 3864}) {
    if (TextUnits(reinterpret_cast<const WCHAR*>(work.data() + at), 50) >= 50) QuickSetContractBroken("history name");
  }
  // Written again, it reads back the same.
  BYTE* blob = nullptr;
  // Round trip: WriteBlob allocates the blob, which is freed with delete[], and totalSize gives
  // its length.
  if (!m->WriteBlob(&blob, &entry)) QuickSetContractBroken("not written");
  QuickSetEntry again{};
  if (!m->ReadBlob(blob, entry.header.totalSize, &again)) QuickSetContractBroken("own value refused");
  if (again.header.pairCount != entry.header.pairCount ||
      std::memcmp(again.header.settings.bytes, entry.header.settings.bytes, 1948) != 0) {
    QuickSetContractBroken("own value reads back different");
  }
  delete[] blob;
  CQuickSetManager::FreeFeatureList(&again.features);
  CQuickSetManager::FreeFeatureList(&entry.features);
  // The manager is shared across inputs, while work is freed on return.
  m->SetWorkingDevmode(nullptr);
}
