// Test hooks for the core printer driver host (platform/testing/PrintDriver.h).
#include "platform/testing/PrintDriver.h"

#include <cstring>

#include "../printdriver/FeatureFile.h"
#include "platform/internal/PrintDriverHost.h"

namespace platform::testing {

struct CoreDriverTree::State {
  std::unique_ptr<printdriver::DriverSession> session;
  std::unique_ptr<printdriver::UiTree> tree;
};

CoreDriverTree::CoreDriverTree(HANDLE hPrinter, DWORD mode) : m_state(std::make_unique<State>()) {
  DWORD error = 0;
  m_state->session = printdriver::DriverSession::Open(hPrinter, &error);
  if (m_state->session) m_state->tree = m_state->session->BuildTree(mode, {});
}

CoreDriverTree::~CoreDriverTree() {
  m_state->tree.reset();
  m_state->session.reset();
}

bool CoreDriverTree::Ok() const { return m_state->tree != nullptr; }
OEMCUIPPARAM* CoreDriverTree::Param() { return &m_state->tree->param; }
IPrintOemUI2* CoreDriverTree::Plugin() { return m_state->session ? m_state->session->Plugin() : nullptr; }

POPTITEM CoreDriverTree::Item(const char* keyword) {
  for (auto& item : m_state->tree->items) {
    auto* ud = reinterpret_cast<USERDATA*>(item.UserData);
    if (ud && std::strcmp(ud->pKeyWordName, keyword) == 0) return &item;
  }
  return nullptr;
}

bool CoreDriverTree::Select(const char* feature, const char* option) {
  const auto& fs = m_state->session->Features();
  int f = fs.FindFeature(feature);
  int o = fs.FindOption(f, option);
  if (o < 0) return false;
  m_state->tree->selections[static_cast<size_t>(f)] = static_cast<WORD>(o);
  for (size_t i = 0; i < m_state->tree->items.size(); ++i) {
    if (m_state->tree->itemFeature[i] == f) m_state->tree->items[i].Sel = o;
  }
  m_state->tree->EvaluateConstraints();
  m_state->tree->StoreSelections();
  return true;
}

std::string CoreDriverTree::Setting(const char* feature) { return m_state->tree->Setting(feature); }
const std::vector<std::pair<std::string, LONG>>& CoreDriverTree::Updates() { return m_state->tree->updates; }
void CoreDriverTree::ClearUpdates() { m_state->tree->updates.clear(); }
HRESULT CoreDriverTree::CallCommonUIProp() { return m_state->tree->CallCommonUIProp(); }

}  // namespace platform::testing
