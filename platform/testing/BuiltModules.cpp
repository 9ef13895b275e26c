// Test hooks for the modules the build produced.
#include "platform/testing/BuiltModules.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Text.h"
#include "platform/internal/Paths.h"

namespace platform::testing {

// Reads QX_MODULE_DIR on every call. When it is unset the result is an empty path, which
// InstallBuiltModule reports as ERROR_FILE_NOT_FOUND.
std::filesystem::path BuiltModuleDirectory() {
  const char* fromEnvironment = std::getenv("QX_MODULE_DIR");
  return fromEnvironment ? std::filesystem::path(fromEnvironment) : std::filesystem::path();
}

bool InstallBuiltModule(std::u16string_view fileName, std::u16string_view platformFolder) {
  namespace fs = std::filesystem;
  return Guarded(false, [&]() {
    // Rejects names that contain a separator or a colon, so the name stays one path component both
    // under the module directory and in the target folder.
    if (fileName.empty() || fileName.find_first_of(u"\\/:") != std::u16string_view::npos) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    fs::path source = BuiltModuleDirectory() / Utf16ToUtf8(fileName);
    std::error_code ec;
    if (BuiltModuleDirectory().empty() || !fs::is_regular_file(source, ec)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
    DWORD error = 0;
    std::u16string folder = FullPlatformPath(platformFolder, &error);
    fs::path hostFolder;
    if (folder.empty() || !HostPathFromPlatform(folder, hostFolder, &error)) {
      // Reports the error that FullPlatformPath or HostPathFromPlatform stored, or
      // ERROR_PATH_NOT_FOUND when neither set one.
      SetLastError(error ? error : ERROR_PATH_NOT_FOUND);
      return false;
    }
    // A failure here leaves ec set, and the check on the next step turns that into
    // ERROR_PATH_NOT_FOUND.
    fs::create_directories(hostFolder, ec);
    fs::path target;
    if (ec || !HostPathFromPlatform(folder + u"\\" + std::u16string(fileName), target, &error)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    // A loaded copy keeps its own file: the new one is written beside it and renamed over it.
    fs::path temporary = target;
    temporary += ".installing";
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temporary, target, ec);
    // Whether the copy or the rename failed, the temporary file is removed and the error reported
    // is always ERROR_ACCESS_DENIED, not the filesystem's own error.
    if (ec) {
      fs::remove(temporary, ec);
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    return true;
  });
}

}  // namespace platform::testing
