// What the modules area tells the other areas about loaded modules.
#pragma once

#include <memory>

#include "platform/Types.h"

namespace platform {

class ResourceDirectory;

// The resources of a loaded module (null handle: the program). The result keeps the directory
// alive; its bytes stay valid until the module is freed. Null with `error` set:
// ERROR_RESOURCE_DATA_NOT_FOUND when the module has no resources, ERROR_INVALID_HANDLE when the
// handle is not a loaded module.
std::shared_ptr<const ResourceDirectory> ModuleResources(HMODULE module, DWORD& error);

}  // namespace platform
