// Export and import of registry key trees in the registry text format (tests and the machine tool).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace platform::registry {

// Splits a full key path ("HKEY_LOCAL_MACHINE\SOFTWARE\Example") into its predefined root key,
// the root's name as written in registry text and the subkey path. Root names are
// HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT and HKEY_USERS (any case).
// Returns false when the path starts with no such name.
bool ParseKeyPath(std::u16string_view path, HKEY* root, std::u16string* rootName, std::u16string* subKey);

// Writes the tree of `keyPath` (the key, then each subkey in enumeration order) as registry text
// of version 5.00 with CRLF line ends into *text. Returns ERROR_SUCCESS, ERROR_BAD_PATHNAME for an
// unknown root, or the registry's error (ERROR_FILE_NOT_FOUND for a missing key).
LONG ExportRegistryText(std::u16string_view keyPath, std::u16string* text);
// The bytes of a registry file holding `text`: UTF-16LE after a byte-order mark.
std::string EncodeRegistryFile(std::u16string_view text);

// Where and why an import stopped.
struct RegistryTextError {
  size_t line = 0;  // 1-based line of the file; 0 when the failure has no line
  std::string message;
};

// Imports registry text from the bytes of a file: "Windows Registry Editor Version 5.00" files
// in UTF-16LE with a byte-order mark (or UTF-8), and "REGEDIT4" files in the machine's ANSI
// code page. Understands [key] and [-key] lines, "name"= and @= values (strings with \\ and \"
// escapes, dword:, hex:, hex(n): with line continuations), "name"=- deletions and ; comments.
// The whole text is checked first: a malformed file gives ERROR_INVALID_DATA and changes nothing.
// Otherwise the lines are applied in order through the registry functions; the first failing
// call stops the import and its error is returned (with *error describing it when given).
LONG ImportRegistryText(std::string_view bytes, RegistryTextError* error);
LONG ImportRegistryFile(const std::filesystem::path& file, RegistryTextError* error);

}  // namespace platform::registry
