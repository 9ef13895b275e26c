// Apartment state of the calling thread and the process, shared by the COM functions.
#pragma once

namespace platform::com {

// True when the calling thread may use COM: it has entered an apartment, or the process has a
// multithreaded apartment, which a thread without COM joins implicitly.
bool ThreadHasCom();

}  // namespace platform::com
