// Runs one input through the input-slot and tray-form rules on the inkjet (Unidrv table) or the
// laser (PostScript table) printer.
#include "TrayFormFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CFeatureModel.h"
#include "FeatureModelUtil.h"
#include "MultiSzWalk.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace {

// Aborting makes libFuzzer record the current input as a crash, with the broken contract named on
// standard error.
[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "tray-form contract broken: %s\n", what);
  abort();
}

// One printer of each table kind, shared by every input of the process.
struct Printers {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE inkjet = nullptr;
  HANDLE laser = nullptr;
};

// Runs once per process. Because of the short-circuit, why holds the reason of the first install
// that failed. Both printers are opened with full access, since each input writes and deletes
// their printer data, and both get a per-user store GUID for the WriteUserSetting call at the end.
Printers& Installed() {
  static Printers* printers = [] {
    auto* p = new Printers();
    p->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!qxtest::InstallPrinter(u"FuzzInk", qxtest::PrinterModel::InkJet, &why) ||
        !qxtest::InstallPrinter(u"FuzzLaser", qxtest::PrinterModel::Laser, &why)) {
      Fail(why.c_str());
    }
    if (!OpenPrinterW(const_cast<LPWSTR>(u"FuzzInk"), &p->inkjet, &all) ||
        !OpenPrinterW(const_cast<LPWSTR>(u"FuzzLaser"), &p->laser, &all)) {
      Fail("the printers do not open");
    }
    CTabData store;
    store.EnsureUserStoreGuid(u"FuzzInk");
    store.EnsureUserStoreGuid(u"FuzzLaser");
    return p;
  }();
  // The temporary machine goes with the process (libFuzzer ends with exit).
  [[maybe_unused]] static const int removed = std::atexit([] { printers->machine.reset(); });
  return *printers;
}

// The next length-prefixed part of the input.
std::vector<BYTE> Part(const uint8_t*& data, size_t& size) {
  // With fewer than 2 bytes left, size is set to 0, so this part and every later one come back
  // empty.
  if (size < 2) {
    size = 0;
    return {};
  }
  // Little-endian 16-bit length: the bytes 05 01 give 0x0105, that is 261 bytes.
  size_t length = data[0] | (static_cast<size_t>(data[1]) << 8);
  data += 2;
  size -= 2;
  // A length beyond the input's end is cut to the bytes that remain.
  if (length > size) length = size;
  std::vector<BYTE> part(data, data + length);
  data += length;
  size -= length;
  return part;
}

void Put(HANDLE printer, const char16_t* name, DWORD type, const std::vector<BYTE>& value) {
  // An empty part deletes the value, so a value from an earlier input does not remain for this
  // one.
  if (value.empty()) {
    DeletePrinterDataW(printer, const_cast<LPWSTR>(name));
    return;
  }
  SetPrinterDataW(printer, const_cast<LPWSTR>(name), type, const_cast<BYTE*>(value.data()),
                  static_cast<DWORD>(value.size()));
}

std::vector<BYTE> Get(HANDLE printer, const char16_t* name) {
  DWORD type = 0, needed = 0;
  // The first call only asks for the size; a missing value leaves needed at 0 and gives an empty
  // vector.
  GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed);
  std::vector<BYTE> value(needed);
  // A second read that fails also gives an empty vector, so the callers treat it the same as a
  // missing value.
  if (needed && GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, value.data(), needed, &needed) != 0) {
    value.clear();
  }
  return value;
}

// Connects the model to the tree's parameters, its OEM devmode and the caller's heap before
// ReadPdlType. The caller owns both the model and the heap, and the heap must outlive the model.
CFeatureModel* NewModel(platform::testing::CoreDriverTree& tree, HANDLE heap) {
  auto* model = new CFeatureModel();
  model->m_param = tree.Param();
  model->m_privateDevmode = static_cast<BYTE*>(tree.Param()->pOEMDM);
  tree.Param()->hOEMHeap = heap;
  model->ReadPdlType();
  return model;
}

}  // namespace

void TrayFormFuzzOne(const uint8_t* data, size_t size) {
  Printers& printers = Installed();
  // An empty input does nothing. Flag byte 0x03 selects the laser printer with an update pending;
  // 0x02 selects the inkjet printer with an update pending.
  if (size == 0) return;
  const bool postScript = data[0] & 1, update = (data[0] & 2) != 0;
  ++data;
  --size;
  HANDLE printer = postScript ? printers.laser : printers.inkjet;
  // The PostScript printer's tables are stored as binary, the inkjet printer's tables as
  // multi-strings.
  const DWORD tableType = postScript ? REG_BINARY : REG_MULTI_SZ;
  // The seven parts are taken in this order; parts missing at the end of the input are empty, so
  // Put deletes their values.
  auto slots = Part(data, size), map = Part(data, size), table = Part(data, size), names = Part(data, size),
       ends = Part(data, size), saved = Part(data, size), media = Part(data, size);
  Put(printer, u"InputSlot", REG_MULTI_SZ, slots);
  Put(printer, u"QXMInputSlotHCIMap", REG_MULTI_SZ, map);
  Put(printer, u"TrayFormTable", tableType, table);
  Put(printer, u"InputSlotDisplayNames", REG_MULTI_SZ, names);
  Put(printer, u"TrayFormFirstAndLastTrays", REG_MULTI_SZ, ends);
  Put(printer, u"TrayFormTableQX", tableType, saved);
  // The saved copy's size is written as a DWORD next to it; it is 0 when the saved part is empty.
  DWORD savedSize = static_cast<DWORD>(saved.size());
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"TrayFormSizeQX"), REG_DWORD, reinterpret_cast<LPBYTE>(&savedSize), 4);
  // The default and size values are removed, so only the input's values drive this run.
  for (const char16_t* name : {u"TrayFormTableDefault", u"TrayFormSizeDefault", u"TrayFormSize"}) {
    DeletePrinterDataW(printer, const_cast<LPWSTR>(name));
  }
  // Bit 1 of the flag byte becomes the update-pending DWORD: 1 or 0.
  DWORD pending = update ? 1 : 0;
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"TalvUpdateNow"), REG_DWORD, reinterpret_cast<LPBYTE>(&pending), 4);

  HANDLE heap = HeapCreate(0, 0, 0);
  {
    // The document tree: the installed slots probed and renamed, the table rebuilt.
    platform::testing::CoreDriverTree tree(printer, OEMCUIP_DOCPROP);
    if (!tree.Ok()) Fail("no document tree");
    std::unique_ptr<CFeatureModel> model(NewModel(tree, heap));
    // The source item is named InputSlot on the PostScript printer and InputBin on the inkjet
    // printer.
    POPTITEM item = tree.Item(postScript ? "InputSlot" : "InputBin");
    if (!item) Fail("no source item");
    model->UpdateInstalledInputSlots(item);
    size_t options = item->pOptType->Count;
    // After the probe, Sel must still index an existing option of the source item.
    if (item->Sel < 0 || static_cast<size_t>(item->Sel) >= options) Fail("selection beyond the options");
    // The written values are checked only when an update is pending and the input gave a map.
    if (update && !map.empty()) {
      auto written = Get(printer, u"InputSlotDisplayNames");
      // The bound is options*256+2 characters of 2 bytes each: 4 options allow (1024+2)*2 = 2052
      // bytes.
      if (written.size() > (options * 256 + 2) * 2) Fail("display names beyond their buffer");
      auto indexes = Get(printer, u"InputSlotIndicies");
      // Indexes are read as 16-bit little-endian pairs; a trailing odd byte is ignored, and 0xFFFF
      // is exempt from the range check.
      for (size_t i = 0; i + 1 < indexes.size(); i += 2) {
        unsigned index = indexes[i] | (indexes[i + 1] << 8);
        if (index != 0xFFFF && index >= options) Fail("an index beyond the options");
      }
      // Only a table the product wrote is its own: without a TrayFormTable (or when it stops
      // earlier) it leaves the input's saved copy as it was.
      auto rebuilt = Get(printer, u"TrayFormTableQX");
      if (!rebuilt.empty() && rebuilt != saved) {
        auto entries = featuremodel::ReadTrayFormTable(rebuilt.data(), rebuilt.size(), postScript);
        // The rebuilt table may keep at most two more entries than the map has strings.
        if (entries.size() > featuremodel::MultiSzWalk::Count(map.data(), map.size()) + 2) {
          Fail("more trays kept than the map allows");
        }
      }
    }
  }
  {
    // The Device Settings tree: tray items renamed and hidden, the copies saved and restored.
    platform::testing::CoreDriverTree tree(printer, OEMCUIP_PRNPROP);
    if (!tree.Ok()) Fail("no Device Settings tree");
    std::unique_ptr<CFeatureModel> model(NewModel(tree, heap));
    model->ApplyInputSlotMap();
    // Saves and then restores the table copies; the count returned by the copy that follows is not
    // checked.
    model->SaveTrayFormTable(printer);
    model->RestoreTrayFormTable(printer);
    DWORD copied = 0;
    model->CopyTrayFormValues(printer, u"TrayFormTable", u"TrayFormSize", &copied, u"TrayFormTableQX",
                              u"TrayFormSizeQX");
    // Every tray item name that is text must stay under 65536 characters after the renaming.
    for (DWORD i = 0; i < tree.Param()->cDrvOptItems; ++i) {
      LPCWSTR name = tree.Param()->pDrvOptItems[i].pName;
      if (featuremodel::IsText(name) && wcslen16(name) > 65535) Fail("an unbounded tray name");
    }
  }
  // Both models were destroyed in their scopes above, so the heap they were given can be destroyed
  // now.
  HeapDestroy(heap);

  // The device lists of the per-user store.
  if (media.empty()) return;
  CTabData store;
  // The media part is stored as a multi-string under the per-user store before the reader sees it.
  store.WriteUserSetting(printer, TRUE, u"QXBIDIInfo", u"UserDefinedMedia", media.data(),
                         static_cast<DWORD>(media.size()), REG_MULTI_SZ);
  CFeatureModel reader;
  WCHAR* list = nullptr;
  DWORD count = 0;
  if (reader.ReadUserDefinedMedia(printer, &list, &count)) {
    // The count read back must equal the number of strings a walk over the stored bytes finds.
    if (count != featuremodel::MultiSzWalk::Count(media.data(), media.size())) Fail("media count");
    // The list must hold a zero right after the input's characters: 6 bytes are 3 characters, so
    // the zero must be at index 3; 7 bytes give index 4.
    if (list[(media.size() + 1) / 2] != 0) Fail("an unclosed media list");
  }
  // Also runs when the read failed, on the list pointer that was initialised to null.
  LocalFree(list);
}
