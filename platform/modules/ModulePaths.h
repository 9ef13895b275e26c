// Platform-path handling of the module loader: names, folders, full paths, host files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/internal/HostDescriptor.h"

namespace platform {

// A module name as the loader uses it: '/' becomes '\', a file part without an extension gets
// ".dll" and a trailing '.' (meaning "no extension") is dropped.
std::u16string NormalizeModuleName(std::u16string_view name);
// Whether a name names a folder too (has a '\' or a drive).
bool HasFolder(std::u16string_view path);
// The part behind the last '\' (or drive colon), and the part before it.
std::u16string FilePart(std::u16string_view path);
std::u16string FolderPart(std::u16string_view path);
// The process's current folder.
std::u16string CurrentFolder();
// Opens the file of a platform path when it exists as a regular file, through the files area's
// walk (no link followed, close-on-exec); invalid otherwise. `host` receives the host file the
// descriptor reaches, with every link resolved (what tells two loads of one file apart).
HostDescriptor OpenModuleFile(const std::u16string& platformPath, std::filesystem::path& host);

}  // namespace platform
