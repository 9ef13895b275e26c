// ELF section headers and dynamic dependencies of module files, read with bounds checks.
#include "ElfImage.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Errors.h"

namespace platform {

namespace {

// Upper bound, 64 MiB, for any string table or section read into memory, so header values alone
// cannot make Open allocate without limit.
constexpr uint64_t kMaxStringTable = 64ull << 20;
// At most 65536 section headers. This also keeps count * sizeof(Elf64_Shdr) far from overflow.
constexpr uint64_t kMaxSections = 1 << 16;

}  // namespace

bool ElfImage::ReadAt(uint64_t offset, void* buffer, uint64_t size) const {
  // Checking offset first and then comparing size with m_fileSize - offset avoids the sum offset +
  // size. For example, offset 10 with size UINT64_MAX - 5 is rejected instead of wrapping around.
  if (m_fd < 0 || offset > m_fileSize || size > m_fileSize - offset) return false;
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = ::pread(m_fd, out, size, static_cast<off_t>(offset));
    // A read interrupted by a signal is retried. A read of 0 bytes (the file ended early) fails
    // instead of looping.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += uint64_t(n);
    size -= uint64_t(n);
  }
  return true;
}

bool ElfImage::OpenHost(const std::filesystem::path& file, DWORD& error) {
  // m_owned keeps the descriptor open for the image's lifetime; Open only borrows its number.
  m_owned = HostDescriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!m_owned.Valid()) {
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  return Open(m_owned.Get(), error);
}

bool ElfImage::Open(int fd, DWORD& error) {
  m_fd = fd;
  // Results of an earlier Open are cleared first, so a failed Open never leaves the previous
  // file's sections, dependencies or export flag behind.
  m_sections.clear();
  m_needed.clear();
  m_exportsFunctions = false;
  struct stat st {};
  if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  m_fileSize = uint64_t(st.st_size);
  // From here on, every failure reports a bad format.
  error = ERROR_BAD_EXE_FORMAT;
  Elf64_Ehdr eh;
  if (!ReadAt(0, &eh, sizeof eh)) return false;
  if (eh.e_ident[EI_MAG0] != ELFMAG0 || eh.e_ident[EI_MAG1] != ELFMAG1 || eh.e_ident[EI_MAG2] != ELFMAG2 ||
      eh.e_ident[EI_MAG3] != ELFMAG3 || eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB)
    return false;
  if (eh.e_type != ET_DYN && eh.e_type != ET_EXEC) return false;
  if (eh.e_shoff == 0) return true;  // no section headers: no resources, no dependencies known
  if (eh.e_shentsize != sizeof(Elf64_Shdr)) return false;

  uint64_t count = eh.e_shnum;
  uint32_t namesIndex = eh.e_shstrndx;
  Elf64_Shdr first;
  if (!ReadAt(eh.e_shoff, &first, sizeof first)) return false;
  // Extended numbering: when e_shnum is 0, section 0's sh_size holds the count. When e_shstrndx is
  // SHN_XINDEX, section 0's sh_link holds the names index.
  if (count == 0) count = first.sh_size;  // more sections than e_shnum holds
  if (namesIndex == SHN_XINDEX) namesIndex = first.sh_link;
  if (count > kMaxSections || namesIndex >= count) return false;
  std::vector<Elf64_Shdr> raw(count);
  if (!ReadAt(eh.e_shoff, raw.data(), count * sizeof(Elf64_Shdr))) return false;

  const Elf64_Shdr& namesHeader = raw[namesIndex];
  if (namesHeader.sh_size > kMaxStringTable) return false;
  std::string names(namesHeader.sh_size, '\0');
  if (!ReadAt(namesHeader.sh_offset, names.data(), names.size())) return false;

  for (const Elf64_Shdr& s : raw) {
    Header h;
    // An out-of-range name offset rejects the whole file. Reading through c_str() stops at the
    // std::string's own terminator, even when the table lacks one.
    if (s.sh_name >= names.size()) return false;
    h.name = names.c_str() + s.sh_name;
    h.type = s.sh_type;
    h.link = s.sh_link;
    h.section.fileOffset = s.sh_offset;
    h.section.size = s.sh_size;
    h.section.address = s.sh_addr;
    h.section.mapped = (s.sh_flags & SHF_ALLOC) != 0 && s.sh_addr != 0;
    // SHT_NOBITS sections have no bytes in the file; every other section must lie entirely inside
    // it.
    if (s.sh_type != SHT_NOBITS && (s.sh_offset > m_fileSize || s.sh_size > m_fileSize - s.sh_offset)) return false;
    m_sections.push_back(std::move(h));
  }

  // DT_NEEDED names from the dynamic section and the string table it links to.
  for (const Header& h : m_sections) {
    if (h.type != SHT_DYNAMIC) continue;
    if (h.link >= m_sections.size()) return false;
    const Header& strings = m_sections[h.link];
    if (strings.section.size > kMaxStringTable || h.section.size > kMaxStringTable) return false;
    std::string text(strings.section.size, '\0');
    if (!ReadAt(strings.section.fileOffset, text.data(), text.size())) return false;
    // The count rounds down, so trailing bytes too few for a whole entry are ignored.
    std::vector<Elf64_Dyn> dyn(h.section.size / sizeof(Elf64_Dyn));
    if (!ReadAt(h.section.fileOffset, dyn.data(), dyn.size() * sizeof(Elf64_Dyn))) return false;
    for (const Elf64_Dyn& d : dyn) {
      if (d.d_tag == DT_NULL) break;
      if (d.d_tag != DT_NEEDED) continue;
      // The name offset is checked against the linked string table before its text is taken.
      if (d.d_un.d_val >= text.size()) return false;
      m_needed.emplace_back(text.c_str() + d.d_un.d_val);
    }
    // Only the first dynamic section is read.
    break;
  }

  // Defined functions of the dynamic symbol table.
  for (const Header& h : m_sections) {
    if (h.type != SHT_DYNSYM) continue;
    if (h.link >= m_sections.size()) return false;
    const Header& strings = m_sections[h.link];
    if (strings.section.size > kMaxStringTable || h.section.size > kMaxStringTable) return false;
    std::string text(strings.section.size, '\0');
    if (!ReadAt(strings.section.fileOffset, text.data(), text.size())) return false;
    std::vector<Elf64_Sym> symbols(h.section.size / sizeof(Elf64_Sym));
    if (!ReadAt(h.section.fileOffset, symbols.data(), symbols.size() * sizeof(Elf64_Sym))) return false;
    for (const Elf64_Sym& sym : symbols) {
      int type = ELF64_ST_TYPE(sym.st_info);
      // Only functions this file defines count; undefined imports are skipped.
      if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_shndx == SHN_UNDEF) continue;
      if (sym.st_name >= text.size()) return false;
      std::string name = text.c_str() + sym.st_name;
      // A table that defines nothing but _init and _fini leaves the flag false.
      if (name != "_init" && name != "_fini") m_exportsFunctions = true;
    }
    break;
  }
  return true;
}

std::optional<ElfImage::Section> ElfImage::FindSection(const std::string& name) const {
  for (const Header& h : m_sections) {
    // Returns the first section with this name; NOBITS sections are skipped.
    if (h.name == name && h.type != SHT_NOBITS) return h.section;
  }
  return std::nullopt;
}

bool ElfImage::ReadSection(const Section& section, std::vector<uint8_t>& bytes) const {
  // bytes is resized before the read; on failure it keeps that size with partly read contents.
  bytes.resize(section.size);
  return ReadAt(section.fileOffset, bytes.data(), section.size);
}

}  // namespace platform
