// Test hooks for the core printer driver host (platform/testing/PrintDriver.h).
#include "platform/testing/PrintDriver.h"

#include <algorithm>
#include <cstring>

#include "../printdriver/FeatureFile.h"
#include "../printdriver/TreePage.h"
#include "platform/internal/PrintDriverHost.h"
#include "platform/internal/RenderSide.h"

namespace platform::testing {

// Holds the driver session and the UI tree built from it. The tree is only built after the session
// opened, so a null session always goes with a null tree.
struct CoreDriverTree::State {
  std::unique_ptr<printdriver::DriverSession> session;
  std::unique_ptr<printdriver::UiTree> tree;
};

// Delegates with an empty devmode vector.
CoreDriverTree::CoreDriverTree(HANDLE hPrinter, DWORD mode) : CoreDriverTree(hPrinter, mode, {}) {}

// Opens a driver session for the printer and, only if that succeeds, builds the UI tree in the
// given mode. The open error is not kept; Ok() reports whether a tree exists.
CoreDriverTree::CoreDriverTree(HANDLE hPrinter, DWORD mode, const std::vector<BYTE>& devmode)
    : m_state(std::make_unique<State>()) {
  DWORD error = 0;
  m_state->session = printdriver::DriverSession::Open(hPrinter, &error);
  if (m_state->session) m_state->tree = m_state->session->BuildTree(mode, devmode);
}

// The tree is released before the session that built it.
CoreDriverTree::~CoreDriverTree() {
  m_state->tree.reset();
  m_state->session.reset();
}

void SetPrinterInitializeOnInstall(bool on) { platform::printdriver::SetInitializeOnInstall(on); }

bool CoreDriverTree::Ok() const { return m_state->tree != nullptr; }
// Call only when Ok() is true: the tree is used without a null check.
OEMCUIPPARAM* CoreDriverTree::Param() { return &m_state->tree->param; }
IPrintOemUI2* CoreDriverTree::Plugin() { return m_state->session ? m_state->session->Plugin() : nullptr; }
IUnknown* CoreDriverTree::DriverServices() { return m_state->session ? m_state->session->Services() : nullptr; }


// Needs a built tree. It looks up the feature and option indices by name, and a negative option
// index returns false with nothing changed. Otherwise it records the option in selections and sets
// Sel on every item bound to that feature.
bool CoreDriverTree::Select(const char* feature, const char* option) {
  const auto& fs = m_state->session->Features();
  int f = fs.FindFeature(feature);
  int o = fs.FindOption(f, option);
  if (o < 0) return false;
  m_state->tree->selections[static_cast<size_t>(f)] = static_cast<WORD>(o);
  for (size_t i = 0; i < m_state->tree->items.size(); ++i) {
    if (m_state->tree->itemFeature[i] == f) m_state->tree->items[i].Sel = o;
  }
  // Constraints are evaluated only after all the feature's items carry the new selection, and
  // before the selections are stored.
  m_state->tree->EvaluateConstraints();
  m_state->tree->StoreSelections();
  return true;
}

std::string CoreDriverTree::Setting(const char* feature) { return m_state->tree->Setting(feature); }
const std::vector<std::pair<std::string, LONG>>& CoreDriverTree::Updates() { return m_state->tree->updates; }
void CoreDriverTree::ClearUpdates() { m_state->tree->updates.clear(); }
HRESULT CoreDriverTree::CallCommonUIProp() { return m_state->tree->CallCommonUIProp(); }

namespace {

// Linear search for the first item whose USERDATA keyword matches exactly. Items without user data
// are skipped, and null is returned if nothing matches.
POPTITEM ItemOf(printdriver::UiTree* tree, const char* keyword) {
  for (auto& item : tree->items) {
    auto* ud = reinterpret_cast<USERDATA*>(item.UserData);
    if (ud && std::strcmp(ud->pKeyWordName, keyword) == 0) return &item;
  }
  return nullptr;
}

// Scans only the first min(oemItems.size(), cOEMOptItems) entries and skips those with a zero
// cbSize. For example, with 5 prepared items and cOEMOptItems set to 3, only indices 0 to 2 are
// searched.
POPTITEM OemItemOf(printdriver::UiTree* tree, BYTE dmPubId) {
  for (size_t i = 0; i < std::min<size_t>(tree->oemItems.size(), tree->param.cOEMOptItems); ++i) {
    if (tree->oemItems[i].cbSize && tree->oemItems[i].DMPubID == dmPubId) return &tree->oemItems[i];
  }
  return nullptr;
}

// Maps a property page window to the tree its host carries, or null when the page has no host.
printdriver::UiTree* PageTree(HWND page) {
  printdriver::TreePageHost* host = printdriver::TreePageOf(page);
  return host ? host->tree : nullptr;
}

}  // namespace

// Replaces the OEM items with count zeroed OPTITEMs, each with cbSize set so OemItemOf will
// consider it, and points the param at them. With count 0 the pointer is null. assign invalidates
// any earlier pointers into oemItems.
void CoreDriverTree::PrepareOemItems(DWORD count) {
  printdriver::UiTree* tree = m_state->tree.get();
  tree->oemItems.assign(count, OPTITEM{});
  for (auto& item : tree->oemItems) item.cbSize = sizeof(OPTITEM);
  tree->param.pOEMOptItems = tree->oemItems.empty() ? nullptr : tree->oemItems.data();
  tree->param.cOEMOptItems = count;
}

POPTITEM CoreDriverTree::OemItem(BYTE dmPubId) { return OemItemOf(m_state->tree.get(), dmPubId); }

// Routes the callback through this object's own tree, with dialog passed as the window.
LONG CoreDriverTree::SendCallback(WORD reason, POPTITEM item, LONG oldSel, HWND dialog) {
  return printdriver::SendTreeCallback(m_state->tree.get(), dialog, reason, item, oldSel);
}

const std::vector<std::pair<WORD, LONG>>& CoreDriverTree::Callbacks() { return m_state->tree->callbacks; }

// The Page* methods act on whatever tree the page is bound to, which need not be this object's
// tree. Each returns null, or CPSUICB_ACTION_NONE, when the page has none.
OEMCUIPPARAM* CoreDriverTree::PageParam(HWND page) {
  printdriver::UiTree* tree = PageTree(page);
  return tree ? &tree->param : nullptr;
}

POPTITEM CoreDriverTree::PageItem(HWND page, const char* keyword) {
  printdriver::UiTree* tree = PageTree(page);
  return tree ? ItemOf(tree, keyword) : nullptr;
}

POPTITEM CoreDriverTree::PageOemItem(HWND page, BYTE dmPubId) {
  printdriver::UiTree* tree = PageTree(page);
  return tree ? OemItemOf(tree, dmPubId) : nullptr;
}

LONG CoreDriverTree::SendPageCallback(HWND page, WORD reason, POPTITEM item, LONG oldSel) {
  printdriver::UiTree* tree = PageTree(page);
  return tree ? printdriver::SendTreeCallback(tree, page, reason, item, oldSel) : CPSUICB_ACTION_NONE;
}

POPTITEM CoreDriverTree::Item(const char* keyword) { return ItemOf(m_state->tree.get(), keyword); }

const std::vector<std::pair<WORD, LONG>>* CoreDriverTree::PageCallbacks(HWND page) {
  printdriver::UiTree* tree = PageTree(page);
  return tree ? &tree->callbacks : nullptr;
}

void SetRenderJobRecord(const std::u16string& printerName, const std::vector<BYTE>& record) {
  printdriver::SetRenderJobRecord(printerName, record);
}

// Copies the driver's record of font installer runs into the test-facing type, field by field.
std::vector<FontInstallerRun> FontInstallerRuns() {
  std::vector<FontInstallerRun> runs;
  for (const auto& r : printdriver::FontInstallerRuns()) runs.push_back({r.flags, r.dialog, r.update});
  return runs;
}

void ClearFontInstallerRuns() { printdriver::ClearFontInstallerRuns(); }

// Same field-by-field copy for the recorded core options calls.
std::vector<CoreOptionsCall> CoreOptionsCalls() {
  std::vector<CoreOptionsCall> calls;
  for (const auto& c : printdriver::CoreOptionsCalls()) {
    calls.push_back({c.printer, c.devmode, c.resolve, c.pairs, c.result, c.conflicts});
  }
  return calls;
}

void ClearCoreOptionsCalls() { printdriver::ClearCoreOptionsCalls(); }

}  // namespace platform::testing
