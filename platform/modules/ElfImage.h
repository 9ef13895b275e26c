// Reads what the loader needs from a module file's ELF headers without mapping or running it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "platform/internal/HostDescriptor.h"

namespace platform {

class ElfImage {
 public:
  struct Section {
    uint64_t fileOffset = 0;
    uint64_t size = 0;
    uint64_t address = 0;  // virtual address relative to the load base
    bool mapped = false;   // part of the loaded image (SHF_ALLOC)
  };

  // Reads the section headers of a 64-bit little-endian ELF file open as `fd`, which the image
  // reads through from then on (the caller keeps it open while the image is used). False with
  // `error`: ERROR_FILE_NOT_FOUND when it is not a regular file, ERROR_BAD_EXE_FORMAT when it is
  // not such a file or its headers point outside it.
  bool Open(int fd, DWORD& error);
  // The same for a host file of the process's own (the program, /proc/self/exe), which the image
  // opens and keeps open.
  bool OpenHost(const std::filesystem::path& file, DWORD& error);

  std::optional<Section> FindSection(const std::string& name) const;
  // The file names of the DT_NEEDED entries, in order.
  const std::vector<std::string>& NeededLibraries() const { return m_needed; }
  // Whether the dynamic symbol table defines a function other than the toolchain's _init and
  // _fini: code a caller could reach by name.
  bool ExportsFunctions() const { return m_exportsFunctions; }
  // Reads a section's bytes from the file (SHT_NOBITS sections read as nothing).
  bool ReadSection(const Section& section, std::vector<uint8_t>& bytes) const;

 private:
  bool ReadAt(uint64_t offset, void* buffer, uint64_t size) const;

  int m_fd = -1;
  HostDescriptor m_owned;  // the file OpenHost opened
  uint64_t m_fileSize = 0;
  struct Header {
    std::string name;
    uint32_t type = 0;
    Section section;
    uint32_t link = 0;
  };
  std::vector<Header> m_sections;
  std::vector<std::string> m_needed;
  bool m_exportsFunctions = false;
};

}  // namespace platform
