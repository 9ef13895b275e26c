// Test hooks for the platform's own dialogs: scripted answers and the record of calls.
#include "platform/testing/UiScript.h"

namespace platform::testing {

void ScriptAnswer(const std::string& kind, int result, const std::u16string& text) {
  QueueUiAnswer(kind, UiAnswer{result, text});
}

std::vector<UiCall> UiCalls() { return RecordedUiCalls(); }

void ResetUiScript() { ClearUiScript(); }

}  // namespace platform::testing
