// Test hooks for the core printer driver host: an option tree of a printer's driver with its
// plug-in, as the plug-in's CommonUIProp and tree code see it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/PrintOemUI.h"
#include "platform/Spooler.h"

namespace platform::testing {

class CoreDriverTree {
 public:
  // Opens the printer's driver and builds the document (OEMCUIP_DOCPROP) or Device Settings
  // (OEMCUIP_PRNPROP) tree over the printer's default devmode.
  CoreDriverTree(HANDLE hPrinter, DWORD mode);
  ~CoreDriverTree();
  bool Ok() const;
  OEMCUIPPARAM* Param();
  // The plug-in the host loaded (null without one).
  IPrintOemUI2* Plugin();
  // The driver's item of a feature keyword, or null.
  POPTITEM Item(const char* keyword);
  // The current option keyword of a feature, as DrvGetDriverSetting answers it.
  std::string Setting(const char* feature);
  // Selects an option as if the devmode said so (also for features that have no item).
  bool Select(const char* feature, const char* option);
  // Every DrvUpdateUISetting call so far (feature keyword, previous selection).
  const std::vector<std::pair<std::string, LONG>>& Updates();
  void ClearUpdates();
  HRESULT CallCommonUIProp();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace platform::testing
