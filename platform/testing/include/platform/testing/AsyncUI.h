// Test hooks for the asynchronous print UI channel: what its host in the user's session was asked
// and answered, scripted answers in the entry point's place, and a machine without the channel.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform::testing {

// One request the host took: the printer, the XML text, the record bytes after the text's
// terminator, the library and entry point it names, and the text sent back through OnEventNotify
// (empty when the channel was closed without data).
struct AsyncUiRequest {
  std::u16string printer;
  std::u16string xml;
  std::vector<BYTE> record;  // its first 64 KiB at most
  std::u16string dll;
  std::u16string entryPoint;
  std::u16string reply;
  bool closedWithoutData = false;
  bool sendFailed = false;  // SendNotification failed as scripted; nothing reached the host
  size_t recordSize = 0;    // the record's whole size
};
// The log keeps the latest 256 requests; WaitAsyncUiRequests counts every one since the last clear.
std::vector<AsyncUiRequest> AsyncUiRequests();
void ClearAsyncUiRequests();
// Waits until at least `count` requests were answered; false after timeoutMs.
bool WaitAsyncUiRequests(size_t count, DWORD timeoutMs = 20000);
// Waits until no host thread is at work any more (its last call into a callback returned), so
// that the module holding the callback may be unloaded; false after timeoutMs.
bool WaitAsyncUiIdle(DWORD timeoutMs = 20000);

// The next requests are answered in order by these scripts instead of their entry points: a reply
// text sent as it stands, a close without data, or a failing SendNotification.
struct AsyncUiScript {
  enum Kind { Reply, CloseWithoutData, FailSend } kind = Reply;
  std::u16string text;
};
void ScriptAsyncUiAnswers(const std::vector<AsyncUiScript>& scripts);
void ClearAsyncUiScripts();

// false: CreatePrintAsyncNotifyChannel fails and hands out no channel.
void SetAsyncUiChannelAvailable(bool available);

// The reply text the host sends for an entry point's reply.
std::u16string AsyncUiReplyText(const std::u16string& reply);

}  // namespace platform::testing
