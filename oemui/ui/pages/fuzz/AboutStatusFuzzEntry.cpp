// Writes one set of fuzzed values where the About tab reads them, builds its status list and
// checks the list's bounds; formats the fuzzed dates on their own too.
#include "AboutStatusFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CAboutPage.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"

namespace {

[[noreturn]] void StatusContractBroken(const char* what) {
  fprintf(stderr, "About status contract broken: %s\n", what);
  abort();
}

constexpr char16_t kFuzzPrinter[] = u"FuzzAbout";

struct AboutPrinter {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
  std::u16string guid;
  HWND list = nullptr;
};

AboutPrinter& AboutInstalled() {
  static AboutPrinter* installed = [] {
    auto* p = new AboutPrinter();
    p->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!qxtest::InstallPrinter(kFuzzPrinter, qxtest::PrinterModel::InkJet, &why)) StatusContractBroken(why.c_str());
    if (!OpenPrinterW(const_cast<LPWSTR>(kFuzzPrinter), &p->printer, &all)) StatusContractBroken("no printer");
    // The driver's modules stay loaded: an instrumented module unloaded after an input would leave
    // the fuzzer reading coverage counters that are no longer mapped.
    qxtest::PinDriverModules(kFuzzPrinter);
    CTabData store;
    store.EnsureUserStoreGuid(kFuzzPrinter);
    WCHAR guid[260] = {};
    if (!CDriverHelper::ReadStoreGuid(p->printer, guid)) StatusContractBroken("no store");
    p->guid = guid;
    p->list = CreateWindowExW(0, u"LISTBOX", u"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    if (!p->list) StatusContractBroken("no list box");
    return p;
  }();
  // The temporary machine goes with the process (libFuzzer ends with exit).
  [[maybe_unused]] static const int removed = std::atexit([] { installed->machine.reset(); });
  return *installed;
}

// The next field: a 16-bit length and as many bytes as there are; false when the input is used up.
bool NextField(const uint8_t*& data, size_t& size, std::vector<BYTE>* field) {
  field->clear();
  if (size < 2) return false;
  size_t length = data[0] | (data[1] << 8);
  data += 2;
  size -= 2;
  if (length > size) length = size;
  field->assign(data, data + length);
  data += length;
  size -= length;
  return true;
}

void WriteKeyValue(HKEY root, const std::u16string& path, const std::vector<BYTE>& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
  RegSetValueExW(key, u"EACStatus", 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
  RegCloseKey(key);
}

void CheckDate(const std::vector<BYTE>& stored) {
  std::u16string text(stored.size() / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), stored.data(), text.size() * 2);
  WCHAR out[256];
  std::memset(out, 0x5A, sizeof out);
  CAboutPage::FormatStoredDate(text.c_str(), out);
  if (lstrlenW(out) > 255) StatusContractBroken("date text unbounded");
}

}  // namespace

void AboutStatusFuzzOne(const uint8_t* data, size_t size) {
  AboutPrinter& about = AboutInstalled();
  if (size == 0) return;
  // Where EACStatus goes (user store, default user's store, printer data) and whether the store
  // name is the fuzzed one.
  const uint8_t where = data[0];
  ++data;
  --size;
  std::vector<BYTE> install, notify, dmc, eac, guid;
  NextField(data, size, &install);
  NextField(data, size, &notify);
  NextField(data, size, &dmc);
  NextField(data, size, &eac);
  NextField(data, size, &guid);

  HANDLE printer = about.printer;
  for (const char16_t* name : {u"InstallDate", u"NotifyDate", u"DMCStatus", u"EACStatus", u"PrnPropChng"}) {
    DeletePrinterDataW(printer, const_cast<LPWSTR>(name));
  }
  const std::u16string store = u"Software\\Corvane\\" + about.guid + u"\\QXBIDIInfo";
  RegDeleteTreeW(HKEY_CURRENT_USER, store.c_str());
  RegDeleteTreeW(HKEY_USERS, u".DEFAULT\\Software\\Corvane");
  auto set = [&](const char16_t* name, const std::vector<BYTE>& value) {
    if (!value.empty()) {
      SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_BINARY, const_cast<BYTE*>(value.data()),
                      static_cast<DWORD>(value.size()));
    }
  };
  set(u"InstallDate", install);
  set(u"NotifyDate", notify);
  set(u"DMCStatus", dmc);
  set(u"PrnPropChng", dmc);
  if (where & 1) WriteKeyValue(HKEY_CURRENT_USER, store, eac);
  if (where & 2) WriteKeyValue(HKEY_USERS, u".DEFAULT\\" + store, eac);
  if (where & 4) set(u"EACStatus", eac);
  if (where & 8) {
    SetPrinterDataExW(printer, u"QXPresetRoot", u"QXRestrictedUserGuid", REG_BINARY, guid.data(),
                      static_cast<DWORD>(guid.size()));
  } else {
    SetPrinterDataExW(printer, u"QXPresetRoot", u"QXRestrictedUserGuid", REG_SZ,
                      reinterpret_cast<LPBYTE>(const_cast<char16_t*>(about.guid.c_str())),
                      static_cast<DWORD>((about.guid.size() + 1) * 2));
  }

  OEMUIPSPARAM sheet{};
  sheet.cbSize = sizeof(sheet);
  sheet.hPrinter = printer;
  CAboutPage page;
  page.m_sheetParams = &sheet;
  page.m_statusList = about.list;
  page.FillConfigurationStatus();
  // At most one automatic-configuration line, one administrator line and the two of the last change.
  LRESULT lines = SendMessageW(about.list, LB_GETCOUNT, 0, 0);
  if (lines < 2 || lines > 4) StatusContractBroken("status line count");
  for (LRESULT i = 0; i < lines; ++i) {
    if (SendMessageW(about.list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= 512) StatusContractBroken("line length");
  }
  CheckDate(install);
  CheckDate(notify);
}
