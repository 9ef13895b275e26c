// The asynchronous print UI channel's host in the user's session: how it reads a request, and
// what it did, for the spooler's test hooks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace platform::asyncui {

// An asyncPrintUIRequest as the host reads it: the XML text up to its terminator and the
// customData attributes of v1/requestOpen; `record` points into the request bytes after the
// terminator.
struct ParsedRequest {
  std::u16string xml;
  std::u16string dll;
  std::u16string entryPoint;
  std::u16string bidi;
  const BYTE* record = nullptr;
  size_t recordSize = 0;
};

// Reads a request of `size` bytes: false when the text has no terminator within the bytes, is
// longer than kMaxRequestTextUnits, holds a declaration ("<!"), does not parse, or lacks the
// elements and attributes named above (the root in the version-1 request namespace).
bool ReadRequest(const BYTE* data, size_t size, ParsedRequest* out);
inline constexpr size_t kMaxRequestTextUnits = 16384;

// A library name the host loads: a bare file name (no folder, drive or stream part, not "." or
// ".."), at most 259 characters.
bool IsBareFileName(std::u16string_view name);

// The reply text the host sends back for an entry point's reply (escaped for XML).
std::u16string ReplyText(std::u16string_view reply);

// One request the host took, as the test hooks see it.
struct RequestRecord {
  std::u16string printer;
  std::u16string xml;
  std::vector<BYTE> record;  // the request's record, at most its first kLoggedRecordBytes
  size_t recordSize = 0;     // the record's whole size
  std::u16string dll;
  std::u16string entryPoint;
  std::u16string reply;     // the text sent through OnEventNotify; empty when none was sent
  bool closedWithoutData = false;
  bool sendFailed = false;
};

enum class ScriptKind { Text, CloseWithoutData, FailSend };
struct Script {
  ScriptKind kind = ScriptKind::Text;
  std::u16string text;
};

// What the host served, the latest kLoggedRequests requests; a request's own bytes are freed when
// it has been answered, the log keeps only the start of its record.
constexpr size_t kLoggedRecordBytes = 64 * 1024;
constexpr size_t kLoggedRequests = 256;
std::vector<RequestRecord> RequestLog();
void ClearRequestLog();
bool WaitRequestLog(size_t count, DWORD timeoutMs);
// Waits until every host thread has finished with its channel and callback.
bool WaitHostsIdle(DWORD timeoutMs);
// Scripts answer the next requests in order, in place of the entry point.
void PushScript(const Script& script);
void ClearScripts();
// Without a channel CreatePrintAsyncNotifyChannel fails and hands out none.
void SetChannelAvailable(bool available);

}  // namespace platform::asyncui
