// The debug image dumps: a registry switch under which the raw scan and the processed image are
// written to files, and the file position helper the dumps and the transfer file share.
#pragma once

#include <string>

#include "FrontEndServices.h"
#include "platform/Types.h"

// The switch key under HKEY_LOCAL_MACHINE.
inline constexpr char kDebugDumpKey[] = "Software\\Corvane\\Lumivex\\Dorvine";

struct DebugDumpSettings {
  DWORD enabled = 0;
  std::u16string rawFile, cookedFile, segFile;
};

enum DumpType { kDumpRaw = 0, kDumpCooked = 1, kDumpSegmentation = 2 };

// Reads the switch afresh: disabled and no names unless "Enabled" is a non-zero 4-byte value; then
// "RawFile", "CookedFile" and "SegFile" (8-bit strings of at most 260 bytes; longer ones are left
// empty).
DebugDumpSettings ReadDebugDumpSettings();
// The temporary folder (as GetTempPath gives it, with its backslash) and "\scanraw.bmp",
// "\scancooked.bmp" or "\scanseg.bmp".
std::u16string GetDumpFilePath(int type);
// The dump file of a type, created anew for reading and writing without sharing, when dumps are
// on; null when they are off, INVALID_HANDLE_VALUE when the file cannot be created. The caller
// closes it.
HANDLE GetDebugDumpFile(int type);
HANDLE GetRawDumpFile();
