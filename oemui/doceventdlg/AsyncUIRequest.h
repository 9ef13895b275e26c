// AsyncUIRequest: the asyncPrintUIRequest text that names jobprompts' library and entry point,
// followed by the request record and 20 zero bytes, as handed to the asynchronous UI channel.
#pragma once

#include <cstddef>

#include "platform/Platform.h"

enum class AsyncUIRequestKind { ManualDuplexModal, ManualDuplexModeless, Warning };

// The library named when the driver INI names none that may stand in the text.
inline constexpr WCHAR kJobPromptsDefaultName[] = u"jobprompts.DLL";
// Zero bytes after the record.
inline constexpr size_t kAsyncUIRequestTrailer = 20;

// The request text for `kind` naming `libraryName`, in a LocalAlloc block sized for the text and
// its terminator; `libraryName` must be a plain file name (IsPlainFileName), else the default
// name stands in the text. Null when the allocation fails.
WCHAR* BuildAsyncUIText(AsyncUIRequestKind kind, const WCHAR* libraryName);

// The request buffer (text, terminator, `recordSize` bytes of `record`, 20 zero bytes) in a
// LocalAlloc block; its size in `size`. Null when an allocation fails.
BYTE* BuildAsyncUIRequest(AsyncUIRequestKind kind, const WCHAR* libraryName, const void* record, size_t recordSize,
                          DWORD* size);
