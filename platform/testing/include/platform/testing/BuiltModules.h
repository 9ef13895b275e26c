// Test hooks for the modules the build produced: copying them into a machine's folders.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform::testing {

// Where the build put its modules: QX_MODULE_DIR from the environment (empty when unset).
std::filesystem::path BuiltModuleDirectory();

// Copies the built module `fileName` (for example u"drvpanel.dll") into the machine folder
// `platformFolder` (created when missing), replacing a file of that name. A loaded copy stays
// intact (the new file is written beside it and renamed over it). False with the last error set
// when the module was not built or the folder cannot be written.
bool InstallBuiltModule(std::u16string_view fileName, std::u16string_view platformFolder);

}  // namespace platform::testing
