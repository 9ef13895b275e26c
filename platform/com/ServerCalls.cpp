// Registry and module-loader calls of the COM area. Until those areas exist no class is
// registered and no module loads.
#include "ServerCalls.h"

namespace platform::com {

bool ReadClassesRootDefault(const std::u16string&, std::u16string&) { return false; }

HMODULE LoadServerModule(const std::u16string&) { return nullptr; }

void* ServerExport(HMODULE, const char*) { return nullptr; }

void FreeServerModule(HMODULE) {}

}  // namespace platform::com
