// The spooler's bidirectional classes (CLSID_BidiSpl, CLSID_BidiRequest), served by the platform
// itself in-process.
#pragma once

#include "platform/Bidi.h"

namespace platform::bidi {

// Create a bidi session (IBidiSpl) or a bidi request (IBidiRequest); no aggregation.
HRESULT CreateBidiSpl(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateBidiRequest(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace platform::bidi
