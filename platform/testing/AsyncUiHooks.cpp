// Test hooks of the asynchronous print UI channel's host.
#include "platform/internal/AsyncUiHost.h"
#include "platform/testing/AsyncUI.h"

namespace platform::testing {

// Builds a separate vector of AsyncUiRequest from the host's log entries, in log order, field by
// field.
std::vector<AsyncUiRequest> AsyncUiRequests() {
  std::vector<AsyncUiRequest> requests;
  for (const auto& r : asyncui::RequestLog()) {
    requests.push_back({r.printer, r.xml, r.record, r.dll, r.entryPoint, r.reply, r.closedWithoutData, r.sendFailed, r.recordSize});
  }
  return requests;
}

void ClearAsyncUiRequests() { asyncui::ClearRequestLog(); }

// Passes count and timeout straight to the host's log wait and returns its result.
bool WaitAsyncUiRequests(size_t count, DWORD timeoutMs) { return asyncui::WaitRequestLog(count, timeoutMs); }

bool WaitAsyncUiIdle(DWORD timeoutMs) { return asyncui::WaitHostsIdle(timeoutMs); }

void ScriptAsyncUiAnswers(const std::vector<AsyncUiScript>& scripts) {
  for (const auto& s : scripts) {
    // Reply maps to Text and CloseWithoutData maps to itself. Any other kind falls through to
    // FailSend.
    asyncui::ScriptKind kind = s.kind == AsyncUiScript::Reply              ? asyncui::ScriptKind::Text
                               : s.kind == AsyncUiScript::CloseWithoutData ? asyncui::ScriptKind::CloseWithoutData
                                                                           : asyncui::ScriptKind::FailSend;
    // Scripts are pushed in the vector's order, one PushScript call each.
    asyncui::PushScript({kind, s.text});
  }
}

void ClearAsyncUiScripts() { asyncui::ClearScripts(); }

void SetAsyncUiChannelAvailable(bool available) { asyncui::SetChannelAvailable(available); }

std::u16string AsyncUiReplyText(const std::u16string& reply) { return asyncui::ReplyText(reply); }

}  // namespace platform::testing
