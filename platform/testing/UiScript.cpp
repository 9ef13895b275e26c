// Test hooks for the platform's own dialogs: scripted answers and the record of calls.
#include "platform/testing/UiScript.h"

#include "platform/internal/UiScript.h"

namespace platform::testing {

void ScriptAnswer(const std::string& kind, int result, const std::u16string& text) {
  QueueUiAnswer(kind, platform::UiAnswer{result, text});
}

std::vector<UiCall> UiCalls() {
  std::vector<UiCall> calls;
  for (auto& c : RecordedUiCalls()) calls.push_back(UiCall{c.kind, c.owner, c.title, c.text, c.flags, c.detail, c.error});
  return calls;
}

void ResetUiScript() { ClearUiScript(); }

}  // namespace platform::testing
