// Case-blind name lookup in host folders through a per-folder index of folded names, kept current
// by inotify.
#include "FolderIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/Text.h"
#include "platform/internal/ForkOrder.h"

namespace platform::files {

namespace {

// Folders indexed at once; the least recently used one is dropped beyond this.
constexpr size_t kMaxFolders = 64;
constexpr uint32_t kWatched =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

using Names = std::unordered_map<std::u16string, std::string>;  // folded name -> the name on disk

struct FolderKey {
  dev_t dev;
  ino_t ino;
  bool operator==(const FolderKey& o) const { return dev == o.dev && ino == o.ino; }
};

struct FolderKeyHash {
  size_t operator()(const FolderKey& k) const {
    return std::hash<uint64_t>()(uint64_t(k.dev) * 1000003u ^ uint64_t(k.ino));
  }
};

struct Folder {
  int watch = -1;
  Names names;
  std::list<FolderKey>::iterator use;  // place in the use order
};

struct Index {
  std::mutex lock;
  int notify = -1;         // the inotify descriptor; -1 before the first use or when none is had
  bool unavailable = false;
  std::unordered_map<FolderKey, Folder, FolderKeyHash> folders;
  std::unordered_map<int, FolderKey> byWatch;
  std::list<FolderKey> useOrder;  // most recently used first

  void Clear() {
    folders.clear();
    byWatch.clear();
    useOrder.clear();
  }
};

Index& TheIndex();

// A child must neither inherit the lock half-held nor share the parent's notifications: it starts
// without an index.
void AfterForkInChild() {
  Index& index = TheIndex();
  if (index.notify >= 0) ::close(index.notify);
  index.notify = -1;
  index.unavailable = false;
  index.Clear();
  index.lock.unlock();
}

Index& TheIndex() {
  static Index* index = [] {
    auto* i = new Index;  // never destroyed: used from exit handlers
    ::pthread_atfork([] { TheIndex().lock.lock(); }, [] { TheIndex().lock.unlock(); }, &AfterForkInChild);
    return i;
  }();
  return *index;
}

std::u16string Folded(std::u16string_view name) { return ToUpper(name); }

bool IsDotEntry(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// Reads the folder's entries; false when it cannot be read.
bool ReadNames(int dirFd, Names& names) {
  int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::fdopendir(fd), ::closedir);  // closed on every way out
  if (!d) {
    ::close(fd);
    return false;
  }
  names.clear();
  while (struct dirent* e = ::readdir(d.get())) {
    if (IsDotEntry(e->d_name)) continue;
    names.emplace(Folded(Utf8ToUtf16(e->d_name)), e->d_name);  // the first of equal names stays
  }
  return true;
}

// The old lookup: the folder read through for one name.
std::string ScanFor(int dirFd, std::u16string_view name) {
  Names names;
  if (!ReadNames(dirFd, names)) return {};
  auto it = names.find(Folded(name));
  return it == names.end() ? std::string() : it->second;
}

void Drop(Index& index, std::unordered_map<FolderKey, Folder, FolderKeyHash>::iterator it) {
  if (it->second.watch >= 0) {
    ::inotify_rm_watch(index.notify, it->second.watch);
    index.byWatch.erase(it->second.watch);
  }
  index.useOrder.erase(it->second.use);
  index.folders.erase(it);
}

void RemoveName(Names& names, const std::string& leaf) {
  auto it = names.find(Folded(Utf8ToUtf16(leaf)));
  if (it != names.end() && it->second == leaf) names.erase(it);
  // Another entry of the same folded name may remain on disk: found by the next reading.
}

// Applies every change notified since the last call; when notifications were lost, every index is
// dropped, to be read again.
void Catch(Index& index) {
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    ssize_t n = ::read(index.notify, buffer, sizeof buffer);
    if (n <= 0) return;  // EAGAIN: nothing more
    for (ssize_t at = 0; at < n;) {
      auto* e = reinterpret_cast<struct inotify_event*>(buffer + at);
      at += ssize_t(sizeof(struct inotify_event) + e->len);
      if (e->mask & IN_Q_OVERFLOW) {
        for (auto& [key, folder] : index.folders) ::inotify_rm_watch(index.notify, folder.watch);
        index.Clear();
        continue;
      }
      auto w = index.byWatch.find(e->wd);
      if (w == index.byWatch.end()) continue;
      auto f = index.folders.find(w->second);
      if (f == index.folders.end()) continue;
      if (e->mask & IN_IGNORED) {
        // The kernel removed the watch itself (the folder is gone): nothing to remove any more.
        f->second.watch = -1;
        index.byWatch.erase(w);
        Drop(index, f);
        continue;
      }
      if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        Drop(index, f);
        continue;
      }
      std::string leaf = e->len ? std::string(e->name) : std::string();
      if (leaf.empty()) continue;
      if (e->mask & (IN_CREATE | IN_MOVED_TO)) f->second.names.emplace(Folded(Utf8ToUtf16(leaf)), leaf);
      if (e->mask & (IN_DELETE | IN_MOVED_FROM)) RemoveName(f->second.names, leaf);
    }
  }
}

bool EnsureNotify(Index& index) {
  if (index.notify >= 0) return true;
  if (index.unavailable) return false;
  index.notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (index.notify < 0) index.unavailable = true;  // too many instances: the folders are read each time
  return index.notify >= 0;
}

// The folder's index, made when it has none; null when it cannot be had.
Folder* FolderOf(Index& index, int dirFd, const struct stat& st) {
  FolderKey key{st.st_dev, st.st_ino};
  auto it = index.folders.find(key);
  if (it != index.folders.end()) {
    index.useOrder.splice(index.useOrder.begin(), index.useOrder, it->second.use);
    return &it->second;
  }
  if (index.folders.size() >= kMaxFolders) Drop(index, index.folders.find(index.useOrder.back()));
  // Watched first, read second: a change between the two is both read and notified, and applying
  // it twice does no harm.
  std::string self = "/proc/self/fd/" + std::to_string(dirFd);
  int watch = ::inotify_add_watch(index.notify, self.c_str(), kWatched);
  if (watch < 0) return nullptr;
  Folder folder;
  folder.watch = watch;
  if (!ReadNames(dirFd, folder.names)) {
    ::inotify_rm_watch(index.notify, watch);
    return nullptr;
  }
  // One watch per inode: a folder reached again by another descriptor shares it.
  if (auto old = index.byWatch.find(watch); old != index.byWatch.end()) {
    auto stale = index.folders.find(old->second);
    if (stale != index.folders.end()) {
      stale->second.watch = -1;
      Drop(index, stale);
    }
  }
  index.useOrder.push_front(key);
  folder.use = index.useOrder.begin();
  index.byWatch[watch] = key;
  return &index.folders.emplace(key, std::move(folder)).first->second;
}

}  // namespace

std::string FindFolderEntry(int dirFd, std::u16string_view name) {
  std::string exact = Utf16ToUtf8(name);
  struct stat st;
  if (::fstatat(dirFd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
  if (::fstat(dirFd, &st) != 0) return {};
  Index& index = TheIndex();
  std::lock_guard<std::mutex> guard(index.lock);
  if (!EnsureNotify(index)) return ScanFor(dirFd, name);
  Catch(index);
  Folder* folder = FolderOf(index, dirFd, st);
  if (!folder) return ScanFor(dirFd, name);
  auto found = folder->names.find(Folded(name));
  return found == folder->names.end() ? std::string() : found->second;
}

}  // namespace platform::files

namespace platform {
void RegisterFolderIndexForkHandlers() { files::TheIndex(); }
}  // namespace platform
