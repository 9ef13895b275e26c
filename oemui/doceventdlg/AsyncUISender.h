// Sending a request on the spooler's asynchronous UI channel and waiting for its reply.
#pragma once

#include "platform/Platform.h"

// Where the sender's two pauses are set: HKEY_LOCAL_MACHINE, this key, DWORD values in
// milliseconds; a missing value keeps the default.
inline constexpr WCHAR kAsyncUISettingsKey[] = u"SOFTWARE\\Corvane\\jobprompts";
inline constexpr WCHAR kReleaseDelayValue[] = u"ReleaseDelayMs";  // default 50000
inline constexpr WCHAR kReplyPauseValue[] = u"ReplyPauseMs";      // default 50

// Sends `size` bytes of `request` for printer `printerName` as an asynchronous UI notification
// (per user, bidirectional) and waits for the reply: TRUE when a positive reply arrived. FALSE
// without waiting when winspool.drv, CreatePrintAsyncNotifyChannel or a channel is missing or
// SendNotification fails; a channel closed without data before any reply ends the wait as a
// negative reply. `callerValue` (or null) belongs to the sender from the call on: a reply through
// OnEventNotify hands it to ReleaseModuleLater.
BOOL SendAsyncUIRequest(const WCHAR* printerName, const BYTE* request, DWORD size, HMODULE callerValue);

// Thread procedure: waits the release delay, then frees the module and ends the thread.
DWORD WINAPI ReleaseModuleLater(LPVOID module);
// Thread procedure for this module's own reference: waits the release delay, at least long enough
// for the caller of the last Release to have left this module's code, then frees it.
DWORD WINAPI ReleaseSelfLater(LPVOID module);
