// The machine object: root folders, the stored profile and the process's current machine.
#include "platform/Machine.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Text.h"
#include "platform/internal/MachineListeners.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// The folders every machine has from its first start.
const char* const kStandardFolders[] = {
    "WINDOWS",
    "WINDOWS/system32",
    "WINDOWS/system32/spool",
    "WINDOWS/system32/spool/drivers",
    "WINDOWS/system32/spool/drivers/w32x86",
    "WINDOWS/system32/spool/PRINTERS",
    "WINDOWS/Temp",
    "WINDOWS/inf",
    "Program Files",
    "Program Files/Common Files",
};

// Profile text and host paths are UTF-8, while the machine hands out UTF-16 strings, so every
// crossing between the two goes through these two helpers.
std::string Narrow(const std::u16string& s) { return Utf16ToUtf8(s); }
std::u16string Widen(const std::string& s) { return Utf8ToUtf16(s); }

// Accepts decimal, or hexadecimal after a 0x or 0X prefix, which is the form Hex4 writes. The
// whole string must be consumed and the value must be at most max. For example, "0x0409" is read
// in base 16, while "0x" alone is read as decimal, stops at the x and is rejected.
bool ParseUnsigned(const std::string& s, unsigned long long max, unsigned long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  int base = (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? 16 : 10;
  unsigned long long v = std::strtoull(s.c_str(), &end, base);
  // A leading minus is refused outright, since strtoull would otherwise accept it and wrap the
  // value to a large unsigned number.
  if (errno != 0 || *end != '\0' || v > max || s[0] == '-') return false;
  out = v;
  return true;
}

// Decimal only, and the whole string must be consumed; errno catches values outside the range of
// long long.
bool ParseSigned(const std::string& s, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

// Only these lower-case spellings are accepted, so "True" or "YES" is a bad value.
bool ParseBool(const std::string& s, bool& out) {
  if (s == "1" || s == "true" || s == "yes") return out = true, true;
  if (s == "0" || s == "false" || s == "no") return out = false, true;
  return false;
}

// Writes at least four upper-case hex digits after 0x: 0x409 becomes "0x0409", and wider values
// keep all their digits, so 0x10409 gives "0x10409".
std::string Hex4(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// A callback that SetCurrentMachine calls, passing the stored context, after each change of the
// current machine.
struct Listener {
  void (*fn)(void*);
  void* context;
};

// Process-wide state behind CurrentMachine. The lock guards the other three fields.
// triedEnvironment makes the environment lookup happen at most once, even when that lookup fails.
struct CurrentState {
  std::mutex lock;
  std::shared_ptr<Machine> machine;
  bool triedEnvironment = false;
  std::vector<Listener> listeners;
};

CurrentState& State() {
  static CurrentState* state = new CurrentState;  // never destroyed: used from exit handlers
  return *state;
}

// Moves after every change of a profile and of the current machine (MachineListeners.h).
std::atomic<uint64_t> g_profileGeneration{0};

// The acq_rel increment pairs with the acquire load in ProfileGeneration, so a reader that sees
// the new count also sees the writes made before it.
void ProfileChanged() { g_profileGeneration.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace

// A child forked while another thread holds the current-machine lock or the current machine's
// profile lock would wait for them forever. Both are leaves apart from their own order (the
// state lock, then a machine's lock, as CurrentMachine opens a machine), so they are taken last
// before a fork: the handlers are registered before every ordinary static initialiser runs
// (constructor priority), and the prepare handlers registered first run last.
class MachineForkGuard {
 public:
  // Takes the state lock and then the current machine's lock, the same order CurrentMachine uses.
  // The machine cannot be freed before After runs, because State().machine holds its shared_ptr
  // and only changes under the state lock, which is now held.
  static void Prepare() {
    State().lock.lock();
    s_locked = State().machine.get();
    if (s_locked) s_locked->m_lock.lock();
  }
  // Runs in both the parent and the child and releases in the reverse order, so each process
  // continues with both locks free.
  static void After() {
    if (s_locked) s_locked->m_lock.unlock();
    s_locked = nullptr;
    State().lock.unlock();
  }

 private:
  // Remembers the machine that Prepare locked, so After unlocks that same object; it is null when
  // there was no current machine.
  static inline Machine* s_locked = nullptr;
};

namespace {

// After serves as both the parent and the child handler, since in either process it only has to
// release what Prepare took.
__attribute__((constructor(101))) void RegisterForkHandlers() {
  ::pthread_atfork(&MachineForkGuard::Prepare, &MachineForkGuard::After, &MachineForkGuard::After);
}

}  // namespace

// Stores the root as given; Open only ever passes a canonical path.
Machine::Machine(fs::path root) : m_root(std::move(root)) {}

// The order of steps matters here. The root must exist before canonical can resolve it, and the
// state folder must exist before the profile is read or written. An existing profile is loaded;
// otherwise the default MachineProfile is written out. Only after that are the user and temp
// folders created, because their names come from the profile's version and user name.
std::shared_ptr<Machine> Machine::Open(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) throw std::runtime_error("cannot create machine root " + root.string() + ": " + ec.message());
  // canonical makes the root absolute and free of links and dot segments, so Root() and every
  // DriveRoot built from it are too.
  fs::path absolute = fs::canonical(root, ec);
  if (ec) throw std::runtime_error("cannot resolve machine root " + root.string() + ": " + ec.message());
  std::shared_ptr<Machine> machine(new Machine(absolute));
  fs::create_directories(machine->StateDir(), ec);
  if (ec) throw std::runtime_error("cannot create machine state folder: " + ec.message());
  // Its files are opened without following links; the folder itself must not lead elsewhere.
  if (fs::is_symlink(machine->StateDir(), ec)) throw std::runtime_error("machine state folder is a link");
  for (const char* folder : kStandardFolders) {
    // Each standard folder goes under drive_c, for example root/drive_c/WINDOWS/system32.
    fs::create_directories(machine->DriveRoot('C') / folder, ec);
    if (ec) throw std::runtime_error(std::string("cannot create machine folder ") + folder + ": " + ec.message());
  }
  if (fs::exists(machine->StateDir() / "profile")) {
    machine->LoadProfile();
  } else {
    machine->StoreProfile();
  }
  // The user's own folders follow the profile.
  std::u16string userDir = machine->UserProfileDirectory();  // "C:\..."
  std::string rel = Narrow(userDir.substr(3));
  for (char& c : rel) if (c == '\\') c = '/';
  fs::create_directories(machine->DriveRoot('C') / rel, ec);
  std::u16string tempDir = machine->TempDirectory();
  std::string relTemp = Narrow(tempDir.substr(3));
  for (char& c : relTemp) if (c == '\\') c = '/';
  fs::create_directories(machine->DriveRoot('C') / relTemp, ec);
  return machine;
}

// Only A to Z are lower-cased, so 'C' and 'c' both give root/drive_c; any other character is used
// unchanged.
fs::path Machine::DriveRoot(char letter) const {
  char lower = (letter >= 'A' && letter <= 'Z') ? char(letter - 'A' + 'a') : letter;
  return m_root / (std::string("drive_") + lower);
}

// Returns a copy taken under the lock, so a caller never sees a profile that SetProfile or
// LoadProfile is halfway through assigning.
MachineProfile Machine::Profile() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_profile;
}

// The lock is released before StoreProfile and UserProfileDirectory run, because both call
// Profile, which would block on the same non-recursive mutex. The new profile is in memory and the
// generation has moved before the write, so a failing store throws after the change has already
// taken effect.
void Machine::SetProfile(const MachineProfile& profile) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_profile = profile;
  }
  ProfileChanged();
  StoreProfile();
  std::error_code ec;
  std::u16string userDir = UserProfileDirectory();
  std::string rel = Narrow(userDir.substr(3));
  for (char& c : rel) if (c == '\\') c = '/';
  fs::create_directories(DriveRoot('C') / rel, ec);
  std::string relTemp = Narrow(TempDirectory().substr(3));
  for (char& c : relTemp) if (c == '\\') c = '/';
  fs::create_directories(DriveRoot('C') / relTemp, ec);
}

// Major version 6 and later use C:\Users\<name>; earlier versions use C:\Documents and
// Settings\<name>.
std::u16string Machine::UserProfileDirectory() const {
  MachineProfile p = Profile();
  const char16_t* base = p.dwMajorVersion >= 6 ? u"C:\\Users\\" : u"C:\\Documents and Settings\\";
  return base + p.userName;
}

// Builds on UserProfileDirectory: with major version 5 the result is "C:\Documents and
// Settings\<name>\Local Settings\Temp".
std::u16string Machine::TempDirectory() const {
  MachineProfile p = Profile();
  if (p.dwMajorVersion >= 6) return UserProfileDirectory() + u"\\AppData\\Local\\Temp";
  return UserProfileDirectory() + u"\\Local Settings\\Temp";
}

// Reads the whole file, retrying reads that a signal interrupted, and stops at end of file or on
// another error. On a parse error the profile in memory is left as it was, and the runtime_error
// carries the line and the reason.
void Machine::LoadProfile() {
  std::string text;
  int fd = ::open((StateDir() / "profile").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  char buffer[4096];
  ssize_t n = 0;
  while (fd >= 0 && ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
    if (n > 0) text.append(buffer, size_t(n));
  if (fd >= 0) ::close(fd);
  MachineProfile profile;
  std::string error;
  if (!ProfileFromText(text, profile, error))
    throw std::runtime_error("machine profile of " + m_root.string() + " is invalid: " + error);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_profile = profile;
  }
  ProfileChanged();
}

// Writes the text to a temporary file and renames it over the profile. The process id in the
// temporary name keeps two processes that share one root from writing the same temporary file. A
// short write continues from where it stopped, and EINTR retries.
void Machine::StoreProfile() const {
  std::string text = ProfileToText(Profile());
  fs::path target = StateDir() / "profile";
  fs::path temp = StateDir() / ("profile.tmp." + std::to_string(::getpid()));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  size_t done = 0;
  while (fd >= 0 && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += size_t(n);
    else if (n < 0 && errno != EINTR) break;
  }
  // Throws if the open failed, close reported an error or not every byte was written; the rename
  // is then skipped, so the previous profile stays on disk.
  if (fd < 0 || ::close(fd) != 0 || done < text.size()) throw std::runtime_error("cannot write machine profile");
  fs::rename(temp, target);  // atomic replace: a reader sees the old or the new profile
}

namespace {

// One key of the profile text: how it is written and how it is read back. The one list of keys
// serves both directions, in the order they are written.
struct ProfileKey {
  // The text before '=', which ProfileFromText matches exactly, with case mattering.
  const char* name;
  std::string (*write)(const MachineProfile& p);
  bool (*read)(const std::string& value, MachineProfile& p);  // false: a bad value
};

template <auto Member>
std::string WriteNumber(const MachineProfile& p) {
  // Unary plus promotes a member narrower than int, bool included, so to_string receives an
  // integer type.
  return std::to_string(+(p.*Member));
}

template <auto Member>
std::string WriteHex(const MachineProfile& p) {
  return Hex4(unsigned(p.*Member));
}

template <auto Member, unsigned long long Max>
bool ReadUnsigned(const std::string& value, MachineProfile& p) {
  unsigned long long u = 0;
  if (!ParseUnsigned(value, Max, u)) return false;
  // Max has already rejected larger values before this cast to the member's own type; for example,
  // ServicePackMajor accepts at most 0xFFFF.
  p.*Member = std::remove_reference_t<decltype(p.*Member)>(u);
  return true;
}

template <auto Member>
std::string WriteBool(const MachineProfile& p) {
  // Writes "1" or "0", while reading also accepts true/false and yes/no.
  return p.*Member ? "1" : "0";
}

template <auto Member>
bool ReadBool(const std::string& value, MachineProfile& p) {
  return ParseBool(value, p.*Member);
}

template <auto Member>
std::string WriteText(const MachineProfile& p) {
  // Written as UTF-8 and read back through Widen; any value, even an empty one, is accepted.
  return Narrow(p.*Member);
}

template <auto Member>
bool ReadText(const std::string& value, MachineProfile& p) {
  p.*Member = Widen(value);
  return true;
}

template <auto Member, unsigned long long Max>
constexpr ProfileKey Unsigned(const char* name) {
  return {name, &WriteNumber<Member>, &ReadUnsigned<Member, Max>};
}

// An unsigned value that must lie within [Min, Max].
template <auto Member, unsigned long long Min, unsigned long long Max>
constexpr ProfileKey Between(const char* name) {
  // Values above Max are rejected inside ParseUnsigned and values below Min afterwards, so
  // ScreenWidth accepts 320 through 16384 inclusive.
  return {name, &WriteNumber<Member>, [](const std::string& value, MachineProfile& p) {
            unsigned long long u = 0;
            if (!ParseUnsigned(value, Max, u) || u < Min) return false;
            p.*Member = std::remove_reference_t<decltype(p.*Member)>(u);
            return true;
          }};
}

template <auto Member, unsigned long long Max>
constexpr ProfileKey Hex(const char* name) {
  // Written as Hex4 text but read by the same ParseUnsigned, so "1033" and "0x0409" load the same
  // value.
  return {name, &WriteHex<Member>, &ReadUnsigned<Member, Max>};
}

template <auto Member>
constexpr ProfileKey Flag(const char* name) {
  return {name, &WriteBool<Member>, &ReadBool<Member>};
}

template <auto Member>
constexpr ProfileKey Text(const char* name) {
  return {name, &WriteText<Member>, &ReadText<Member>};
}

using P = MachineProfile;

// Keys are written in this order. On reading, order does not matter, a later line overrides an
// earlier one for the same key, and any key missing from the text keeps the MachineProfile
// default.
const ProfileKey kProfileKeys[] = {
    Unsigned<&P::dwPlatformId, 0xFFFFFFFF>("PlatformId"),
    Unsigned<&P::dwMajorVersion, 0xFFFFFFFF>("MajorVersion"),
    Unsigned<&P::dwMinorVersion, 0xFFFFFFFF>("MinorVersion"),
    Unsigned<&P::dwBuildNumber, 0xFFFFFFFF>("BuildNumber"),
    Text<&P::szCSDVersion>("CSDVersion"),
    Unsigned<&P::wServicePackMajor, 0xFFFF>("ServicePackMajor"),
    Unsigned<&P::wServicePackMinor, 0xFFFF>("ServicePackMinor"),
    Unsigned<&P::wProductType, 0xFF>("ProductType"),
    Flag<&P::is64Bit>("Is64Bit"),
    Hex<&P::uiLanguage, 0xFFFF>("UILanguage"),
    Hex<&P::userLocale, 0xFFFFFFFF>("UserLocale"),
    Hex<&P::systemLocale, 0xFFFFFFFF>("SystemLocale"),
    Unsigned<&P::ansiCodePage, 0xFFFF>("AnsiCodePage"),
    Unsigned<&P::oemCodePage, 0xFFFF>("OemCodePage"),
    {"UserName", &WriteText<&P::userName>,
     [](const std::string& value, P& p) {
       // The name becomes a folder under drive_c through UserProfileDirectory. It must therefore
       // be non-empty and free of path separators and the other characters listed here.
       if (value.empty() || value.find_first_of("\\/:*?\"<>|") != std::string::npos) return false;
       p.userName = Widen(value);
       return true;
     }},
    Text<&P::userSid>("UserSid"),
    Flag<&P::isAdministrator>("IsAdministrator"),
    Flag<&P::isRestricted>("IsRestricted"),
    Flag<&P::internetConnected>("InternetConnected"),
    {"ComputerName", &WriteText<&P::computerName>,
     [](const std::string& value, P& p) {
       if (value.empty()) return false;
       p.computerName = Widen(value);
       return true;
     }},
    {"TimeSource", [](const P& p) { return std::string(p.timeSource == TimeSource::Fixed ? "fixed" : "system"); },
     [](const std::string& value, P& p) {
       // Only these exact lower-case words are accepted. The writer emits "fixed" for
       // TimeSource::Fixed and "system" for any other value.
       if (value != "fixed" && value != "system") return false;
       p.timeSource = value == "fixed" ? TimeSource::Fixed : TimeSource::System;
       return true;
     }},
    {"FixedTimeUnixMs", &WriteNumber<&P::fixedTimeUnixMs>,
     [](const std::string& value, P& p) {
       long long s = 0;
       if (!ParseSigned(value, s)) return false;
       // The value is signed, so times before the Unix epoch are accepted.
       p.fixedTimeUnixMs = s;
       return true;
     }},
    {"TimeZoneBiasMinutes", &WriteNumber<&P::timeZoneBiasMinutes>,
     [](const std::string& value, P& p) {
       long long s = 0;
       // Both bounds are exclusive, so the accepted range is -1439 through 1439 minutes.
       if (!ParseSigned(value, s) || s <= -1440 || s >= 1440) return false;
       p.timeZoneBiasMinutes = LONG(s);
       return true;
     }},
    Between<&P::screenWidth, 320, 16384>("ScreenWidth"),
    Between<&P::screenHeight, 200, 16384>("ScreenHeight"),
    Between<&P::screenDpi, 48, 960>("ScreenDpi"),
    {"ScreenBitsPerPixel", &WriteNumber<&P::screenBitsPerPixel>,
     [](const std::string& value, P& p) {
       unsigned long long u = 0;
       // ParseUnsigned caps the value at 32 first; after that only the listed depths pass, so 2 or
       // 15 is rejected.
       if (!ParseUnsigned(value, 32, u) || (u != 1 && u != 4 && u != 8 && u != 16 && u != 24 && u != 32)) return false;
       p.screenBitsPerPixel = LONG(u);
       return true;
     }},
};

}  // namespace

// Starts with a comment line, which ProfileFromText skips, followed by one name=value line for
// each key.
std::string Machine::ProfileToText(const MachineProfile& p) {
  std::string text = "# machine profile\n";
  for (const ProfileKey& key : kProfileKeys) text += std::string(key.name) + "=" + key.write(p) + "\n";
  return text;
}

// Parses into a local profile and copies it to out only on success, so out is untouched when false
// is returned. The error message names the failing line, counting from 1.
bool Machine::ProfileFromText(const std::string& text, MachineProfile& out, std::string& error) {
  MachineProfile p;  // keys not given keep their defaults
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Drops a single trailing CR, so files with CRLF line endings parse the same way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    // Skips blank lines and lines whose first non-blank character is '#' or ';'.
    if (first == std::string::npos || line[first] == '#' || line[first] == ';') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      error = "line " + std::to_string(lineNo) + ": expected key=value";
      return false;
    }
    // Blanks around the name are trimmed, but the value after '=' is passed on untrimmed. So
    // "Is64Bit = 1" fails, because " 1" is not an accepted spelling.
    std::string name = line.substr(first, eq - first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    const ProfileKey* key = nullptr;
    for (const ProfileKey& k : kProfileKeys)
      if (name == k.name) key = &k;
    if (!key) {
      error = "line " + std::to_string(lineNo) + ": unknown key " + name;
      return false;
    }
    if (!key->read(line.substr(eq + 1), p)) {
      error = "line " + std::to_string(lineNo) + ": bad value for " + name;
      return false;
    }
  }
  out = p;
  return true;
}

// Opens the machine named by QX_MACHINE_ROOT on the first call only. If opening throws, the result
// stays null, and because triedEnvironment is already set, later calls do not try again. The open
// runs under the state lock, so concurrent first callers wait and then share one machine.
std::shared_ptr<Machine> CurrentMachine() {
  CurrentState& st = State();
  std::lock_guard<std::mutex> guard(st.lock);
  if (!st.machine && !st.triedEnvironment) {
    st.triedEnvironment = true;
    const char* root = std::getenv("QX_MACHINE_ROOT");
    if (root && *root) {
      try {
        st.machine = Machine::Open(root);
      } catch (const std::exception&) {
        st.machine = nullptr;
      }
      // The generation moves whenever the variable was set, whether or not the open succeeded.
      ProfileChanged();
    }
  }
  return st.machine;
}

// Marks the environment as tried, so CurrentMachine never falls back to the variable afterwards,
// even when the new machine is null. QX_MACHINE_ROOT is set to the new root or removed, so it
// always matches the current machine. Listeners are copied under the lock and called after it is
// released, so a listener may call CurrentMachine without blocking on the non-recursive lock.
void SetCurrentMachine(std::shared_ptr<Machine> machine) {
  std::vector<Listener> listeners;
  {
    CurrentState& st = State();
    std::lock_guard<std::mutex> guard(st.lock);
    st.machine = std::move(machine);
    st.triedEnvironment = true;
    if (st.machine) ::setenv("QX_MACHINE_ROOT", st.machine->Root().c_str(), 1);
    else ::unsetenv("QX_MACHINE_ROOT");
    listeners = st.listeners;
  }
  ProfileChanged();
  for (const Listener& l : listeners) l.fn(l.context);
}

// Listeners are never removed. Only SetCurrentMachine calls them, not SetProfile, and a listener
// registered twice is called twice.
void RegisterMachineListener(void (*onChange)(void*), void* context) {
  CurrentState& st = State();
  std::lock_guard<std::mutex> guard(st.lock);
  st.listeners.push_back({onChange, context});
}

uint64_t ProfileGeneration() { return g_profileGeneration.load(std::memory_order_acquire); }

}  // namespace platform
