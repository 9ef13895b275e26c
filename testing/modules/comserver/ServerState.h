// State of the test COM server module: its handle and what keeps it from unloading.
#pragma once

#include <atomic>

#include "platform/Types.h"

namespace comserver {

extern HMODULE g_module;
extern std::atomic<LONG> g_liveObjects;  // CTestCounter objects not yet destroyed
extern std::atomic<LONG> g_serverLocks;  // IClassFactory::LockServer(TRUE) not yet undone

}  // namespace comserver
