// The fuzzing entries of the page picture and the watermark pools.
#include "LayoutFuzzEntry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CPagePreview.h"
#include "CWaterMarkManager.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

namespace {

// Reports the broken contract and aborts so the fuzzer keeps the input.
[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "layout contract broken: %s\n", what);
  abort();
}

// The dialog and its two buttons stay null until the first PreviewStateFuzzOne call creates them.
struct Machine {
  std::unique_ptr<platform::testing::TempMachine> machine;
  HANDLE printer = nullptr;
  HMODULE strings = nullptr;
  std::unique_ptr<platform::testing::CoreDriverTree> tree;
  HWND dialog = nullptr, port = nullptr, land = nullptr;
};

Machine& Ready() {
  static Machine* m = [] {
    auto* p = new Machine();
    p->machine = std::make_unique<platform::testing::TempMachine>();
    std::string why;
    if (!qxtest::InstallPrinter(u"FuzzInk", qxtest::PrinterModel::InkJet, &why)) Fail(why.c_str());
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<LPWSTR>(u"FuzzInk"), &p->printer, &all)) Fail("the printer does not open");
    // A temporary CTabData sets up the printer's user store identifier once, before any user
    // setting is written.
    CTabData().EnsureUserStoreGuid(u"FuzzInk");
    p->strings = LoadLibraryExW(u"C:\\qxdriver\\statres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    p->tree = std::make_unique<platform::testing::CoreDriverTree>(p->printer, OEMCUIP_DOCPROP);
    if (!p->tree->Ok()) Fail("no driver tree");
    return p;
  }();
  // The temporary machine goes with the process (libFuzzer ends with exit).
  [[maybe_unused]] static const int removed = std::atexit([] { m->machine.reset(); });
  return *m;
}

// Takes a two-byte little-endian length, then that many bytes, clamped to what is left. Example:
// 05 00 61 62 gives length 5, clamped to 2, so the part is 61 62 and size becomes 0. Fewer than 2
// bytes sets size to 0, which ends the caller's loop.
std::vector<BYTE> Part(const uint8_t*& data, size_t& size) {
  if (size < 2) {
    size = 0;
    return {};
  }
  size_t length = data[0] | (static_cast<size_t>(data[1]) << 8);
  data += 2;
  size -= 2;
  length = std::min(length, size);
  std::vector<BYTE> part(data, data + length);
  data += length;
  size -= length;
  return part;
}

// Checks the limits every loaded list must keep. Hidden entries may share a name with others;
// visible ones may not.
void CheckList(CWaterMarkManager& m) {
  if (m.CountEntries() > kWatermarkListLimit) Fail("more than 31 entries listed");
  std::set<std::u16string> visible;
  for (WatermarkEntry* e = m.m_pHead; e; e = e->pNext) {
    if (std::char_traits<char16_t>::length(e->szName) > 255) Fail("a name past its field");
    if (!(e->dwFlags & WMENTRY_HIDDEN) && !visible.insert(e->szName).second) Fail("a visible name twice");
  }
}

void OneValue(const uint8_t* data, size_t size) {
  // An empty input passes nullptr rather than a pointer to no storage.
  std::vector<BYTE> value(data, data + size);  // a copy exactly as large, for the sanitizers
  CWaterMarkManager m;
  WatermarkEntry read{};
  if (!m.ParseEntry(value.empty() ? nullptr : value.data(), DWORD(value.size()), &read)) return;
  BYTE* stored = nullptr;
  if (!m.SerializeEntry(&stored, &read)) Fail("a read entry does not serialise");
  WatermarkEntry again{};
  // A serialised entry always occupies kWatermarkPoolValueSize bytes, so it is read back at that
  // size.
  if (!m.ParseEntry(stored, kWatermarkPoolValueSize, &again)) Fail("a written entry does not read");
  LocalFree(stored);
  // Angle, size and colour are compared on their low 16 bits only, since the round trip does not
  // keep more.
  bool same = std::memcmp(read.szName, again.szName, sizeof(read.szName)) == 0 &&
              std::memcmp(read.szText, again.szText, sizeof(read.szText)) == 0 &&
              std::memcmp(read.szFontName, again.szFontName, sizeof(read.szFontName)) == 0 &&
              (read.nAngle & 0xFFFF) == again.nAngle && (read.nSize & 0xFFFF) == again.nSize &&
              read.nAngleKind == again.nAngleKind && read.nShade == again.nShade && read.nStyle == again.nStyle &&
              (read.nColor & 0xFFFF) == again.nColor;
  if (!same) Fail("a round trip changed the entry");
}

void WholeStores(const uint8_t* data, size_t size) {
  Machine& machine = Ready();
  POEMCUIPPARAM param = machine.tree->Param();
  // Both stored pools are removed first, so each input starts from only the values it writes.
  DeletePrinterKeyW(machine.printer, u"QXPresetRoot\\WatermarkPoolData");
  CWaterMarkManager writer;
  writer.DeleteStoredPool(TRUE, machine.printer);
  bool user = false;
  int index = 0;
  // At most 48 parts are written. The first empty part switches to the user's pool and restarts
  // numbering at 0. Later empty parts are written as empty values.
  for (int parts = 0; size > 0 && parts < 48; ++parts) {
    std::vector<BYTE> value = Part(data, size);
    if (value.empty() && !user) {
      user = true;
      index = 0;
      continue;
    }
    WCHAR name[40];
    wsprintfW(name, u"WatermarkPool:%d", index++);
    writer.WriteUserSetting(machine.printer, user, u"QXPresetRoot\\WatermarkPoolData", name, value.data(),
                            DWORD(value.size()), REG_BINARY);
  }
  for (BOOL perUser : {FALSE, TRUE}) {
    CWaterMarkManager m;
    m.SetStringModule(machine.strings);
    m.LoadStoredEntries(param, perUser);
    CheckList(m);
    m.ReloadNoneEntry(param->hPrinter, param->pPrinterName, param->pPublicDM);
    CheckList(m);
  }
  // After BuildList, a fresh manager reads the stored printer-wide entries again, so anything
  // BuildList left in the store is checked as well.
  CWaterMarkManager built;
  built.SetStringModule(machine.strings);
  built.BuildList(param, FALSE);
  CheckList(built);
  CWaterMarkManager reread;
  reread.SetStringModule(machine.strings);
  reread.LoadStoredEntries(param, FALSE);
  CheckList(reread);
}

}  // namespace

void WatermarkPoolFuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return;
  // Bit 0 of the first byte selects the single-value round trip or the whole-store path.
  if (data[0] % 2 == 0) {
    OneValue(data + 1, size - 1);
  } else {
    WholeStores(data + 1, size - 1);
  }
}

void PreviewStateFuzzOne(const uint8_t* data, size_t size) {
  Machine& machine = Ready();
  // Statics, because the captureless window procedure can reach only static storage, not locals.
  static CPagePreview* preview = new CPagePreview();
  static PreviewState state;
  static LRESULT (*paint)(HWND, UINT, WPARAM, LPARAM) = [](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      preview->SetPreviewState(&state);
      preview->Paint();
      return 0;
    }
    return DefWindowProcW(h, msg, w, l);
  };
  // The window class and windows are made once; later inputs reuse them.
  if (!machine.dialog) {
    WNDCLASSW c{};
    c.lpfnWndProc = paint;
    c.lpszClassName = u"QxPreviewFuzzTab";
    RegisterClassW(&c);
    machine.dialog = CreateWindowExW(0, u"QxPreviewFuzzTab", u"", WS_POPUP | WS_VISIBLE, 0, 0, 190, 180, nullptr,
                                     nullptr, nullptr, nullptr);
    machine.port = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 20, 20, 150, 140,
                                   machine.dialog, reinterpret_cast<HMENU>(intptr_t(442)), nullptr, nullptr);
    machine.land = CreateWindowExW(0, u"Button", u"", WS_CHILD | BS_OWNERDRAW, 20, 20, 150, 140, machine.dialog,
                                   reinterpret_cast<HMENU>(intptr_t(441)), nullptr, nullptr);
  }
  std::memset(&state, 0, sizeof(state));
  std::memcpy(&state, data, std::min(size, sizeof(state)));
  // The fuzzed handle bytes are replaced by real windows, and both strings get a terminator at
  // their last unit.
  state.hwndPreviewPort = machine.port;
  state.hwndPreviewLand = machine.land;
  state.szWatermarkText[511] = 0;
  state.szWatermarkFont[511] = 0;
  for (INT* paper : {&state.nDocPaperWidth, &state.nDocPaperHeight, &state.nDestPaperWidth, &state.nDestPaperHeight}) {
    *paper = std::clamp(*paper, -100000, 100000);
  }
  state.nWatermarkSize = std::clamp(state.nWatermarkSize, 0, 999);
  if (size > sizeof(state)) {
    // The rest of the input names the roll limits.
    std::u16string text(reinterpret_cast<const char*>(data) + sizeof(state),
                        reinterpret_cast<const char*>(data) + std::min(size, sizeof(state) + 40));
    // Fewer than 40 bytes leave the later limits empty.
    text.resize(40, u'\0');
    preview->SetRollSizes(text.substr(0, 8).c_str(), text.substr(8, 8).c_str(), text.substr(16, 8).c_str(), u"", u"");
  }
  // RDW_UPDATENOW delivers WM_PAINT before RedrawWindow returns, so the paint runs within this
  // call.
  RedrawWindow(machine.dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}
