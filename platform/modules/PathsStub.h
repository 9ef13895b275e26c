// Temporary stand-ins for the files area's path functions, until that area lands.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::stub {

bool HostPathFromPlatform(std::u16string_view platformPath, std::filesystem::path& host);
std::u16string CurrentDirectory();

}  // namespace platform::stub
