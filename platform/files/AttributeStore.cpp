// File attributes and creation times that the host file system cannot hold, kept per machine.
#include "AttributeStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>

#include "FileSupport.h"
#include "platform/Files.h"

namespace platform::files {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kStorableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The last store read by this process, reused while the file is unchanged.
struct Cache {
  std::mutex lock;
  std::string file;
  ino_t ino = 0;
  struct timespec mtime {};
  off_t size = -1;
  std::map<std::string, AttributeStore::Entry> entries;
};

Cache& TheCache() {
  static Cache* cache = new Cache;  // never destroyed: used from exit handlers
  return *cache;
}

bool IsBelow(const std::string& key, const std::string& folder) {
  return key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0 && key[folder.size()] == '/';
}

}  // namespace

AttributeStore::AttributeStore(const Machine& machine)
    : m_root(machine.Root()),
      m_file(machine.StateDir() / "attributes"),
      m_lockFile(machine.StateDir() / "attributes.lock") {}

std::string AttributeStore::Key(const fs::path& host) const {
  return host.lexically_normal().lexically_relative(m_root).generic_string();
}

AttributeStore::Map AttributeStore::Load() const {
  Cache& cache = TheCache();
  struct stat st;
  if (::lstat(m_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::lock_guard<std::mutex> guard(cache.lock);
  if (cache.file == m_file.native() && cache.ino == st.st_ino && cache.size == st.st_size &&
      cache.mtime.tv_sec == st.st_mtim.tv_sec && cache.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return cache.entries;
  Map entries;
  std::string text;
  int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  char buffer[8192];
  ssize_t n = 0;
  while (fd >= 0 && ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
    if (n > 0) text.append(buffer, size_t(n));
  if (fd >= 0) ::close(fd);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // "<attributes in hex> <creation time> <relative path>"
    std::istringstream fields(line);
    unsigned long attributes = 0;
    unsigned long long creation = 0;
    if (!(fields >> std::hex >> attributes >> std::dec >> creation)) continue;
    if (fields.get() != ' ') continue;
    std::string key;
    std::getline(fields, key);
    if (fields.bad()) throw std::bad_alloc();
    if (key.empty()) continue;
    entries[key] = Entry{DWORD(attributes) & kStorableAttributes, creation};
  }
  // A string stream that runs out of memory stops and marks itself bad instead of throwing: a
  // partial map must not be cached, nor written back as the whole store.
  if (in.bad()) throw std::bad_alloc();
  cache.file = m_file.native();
  cache.ino = st.st_ino;
  cache.size = st.st_size;
  cache.mtime = st.st_mtim;
  cache.entries = entries;
  return entries;
}

bool AttributeStore::Lookup(const fs::path& host, Entry& out) const {
  Map entries = Load();
  auto it = entries.find(Key(host));
  if (it == entries.end()) return false;
  out = it->second;
  return true;
}

template <class F>
void AttributeStore::Update(F change) {
  LockFileScope forks;  // no fork while the locked file is open
  int lockFd = ::open(m_lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (lockFd < 0) return;
  FdCloser closer(lockFd);  // and its lock released
  while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  Map entries = Load();
  change(entries);
  std::ostringstream text;
  for (const auto& [key, entry] : entries)
    text << std::hex << entry.attributes << std::dec << ' ' << entry.creationTime << ' ' << key << '\n';
  std::ostringstream tempName;
  tempName << m_file.native() << ".tmp." << ::getpid() << '.' << std::this_thread::get_id();
  // Either text may have been cut short by a failed allocation (see Load): writing it would put a
  // partial store under a partial name, anywhere along the machine's host path.
  if (!text || !tempName) throw std::bad_alloc();
  std::string bytes = text.str();
  int out = ::open(tempName.str().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  bool written = out >= 0;
  for (size_t done = 0; written && done < bytes.size();) {
    ssize_t n = ::write(out, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += size_t(n);
    else written = n < 0 && errno == EINTR;
  }
  if (out >= 0 && ::close(out) != 0) written = false;
  // A store that could not be written whole (a full disk) leaves the old one in place.
  std::error_code ec;
  if (written) fs::rename(tempName.str(), m_file, ec);
  if (!written || ec) fs::remove(tempName.str(), ec);
}

DWORD AttributeStore::AttributesOf(const fs::path& host, const struct stat& st) const {
  bool isDirectory = S_ISDIR(st.st_mode);
  Entry entry;
  DWORD attributes = Lookup(host, entry) ? entry.attributes : (isDirectory ? 0 : FILE_ATTRIBUTE_ARCHIVE);
  if (isDirectory) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

FILETIME AttributeStore::CreationTimeOf(const fs::path& host, const struct stat& st) const {
  Entry entry;
  if (Lookup(host, entry) && entry.creationTime) return FileTimeFromQuad(entry.creationTime);
  return HostCreationTime(host.native(), st);
}

void AttributeStore::SetAttributes(const fs::path& host, bool isDirectory, DWORD attributes) {
  DWORD stored = attributes & kStorableAttributes;
  DWORD defaults = isDirectory ? 0 : FILE_ATTRIBUTE_ARCHIVE;
  std::string key = Key(host);
  {
    // Most files keep the default attributes: skip the rewrite when nothing changes.
    Map current = Load();
    auto it = current.find(key);
    if (it == current.end() ? stored == defaults : (it->second.attributes == stored)) return;
  }
  Update([&](Map& entries) {
    auto it = entries.find(key);
    ULONGLONG creation = it == entries.end() ? 0 : it->second.creationTime;
    if (stored == defaults && creation == 0) {
      if (it != entries.end()) entries.erase(it);
    } else {
      entries[key] = Entry{stored, creation};
    }
  });
}

void AttributeStore::SetCreationTime(const fs::path& host, ULONGLONG creationTime) {
  struct stat st;
  bool isDirectory = ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  std::string key = Key(host);
  Update([&](Map& entries) {
    auto it = entries.find(key);
    if (it == entries.end()) {
      entries[key] = Entry{isDirectory ? 0 : FILE_ATTRIBUTE_ARCHIVE, creationTime};
    } else {
      it->second.creationTime = creationTime;
    }
  });
}

void AttributeStore::Remove(const fs::path& host) {
  std::string key = Key(host);
  auto covered = [&](const std::string& k) { return k == key || IsBelow(k, key); };
  // Most paths have no entry: skip the rewrite then.
  bool any = false;
  for (const auto& item : Load()) any = any || covered(item.first);
  if (!any) return;
  Update([&](Map& entries) {
    for (auto it = entries.begin(); it != entries.end();) {
      if (covered(it->first)) it = entries.erase(it);
      else ++it;
    }
  });
}

void AttributeStore::Move(const fs::path& from, const fs::path& to) {
  std::string fromKey = Key(from);
  std::string toKey = Key(to);
  bool any = false;
  for (const auto& item : Load()) {
    const std::string& k = item.first;
    any = any || k == fromKey || IsBelow(k, fromKey) || k == toKey || IsBelow(k, toKey);
  }
  if (!any) return;
  Update([&](Map& entries) {
    // Whatever the target held before is gone: it was replaced.
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->first == toKey || IsBelow(it->first, toKey)) it = entries.erase(it);
      else ++it;
    }
    Map moved;
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->first == fromKey || IsBelow(it->first, fromKey)) {
        moved[toKey + it->first.substr(fromKey.size())] = it->second;
        it = entries.erase(it);
      } else {
        ++it;
      }
    }
    entries.insert(moved.begin(), moved.end());
  });
}

}  // namespace platform::files
