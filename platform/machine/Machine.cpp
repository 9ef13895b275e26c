// The machine object: root folders, the stored profile and the process's current machine.
#include "platform/Machine.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/Text.h"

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

std::string Narrow(const std::u16string& s) { return Utf16ToUtf8(s); }
std::u16string Widen(const std::string& s) { return Utf8ToUtf16(s); }

bool ParseUnsigned(const std::string& s, unsigned long long max, unsigned long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  int base = (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) ? 16 : 10;
  unsigned long long v = std::strtoull(s.c_str(), &end, base);
  if (errno != 0 || *end != '\0' || v > max || s[0] == '-') return false;
  out = v;
  return true;
}

bool ParseSigned(const std::string& s, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

bool ParseBool(const std::string& s, bool& out) {
  if (s == "1" || s == "true" || s == "yes") return out = true, true;
  if (s == "0" || s == "false" || s == "no") return out = false, true;
  return false;
}

std::string Hex4(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

struct Listener {
  int id;
  void (*fn)(void*);
  void* context;
};

struct CurrentState {
  std::mutex lock;
  std::shared_ptr<Machine> machine;
  bool triedEnvironment = false;
  std::vector<Listener> listeners;
  int nextId = 1;
};

CurrentState& State() {
  static CurrentState* state = new CurrentState;  // never destroyed: used from exit handlers
  return *state;
}

}  // namespace

// A child forked while another thread holds the current-machine lock or the current machine's
// profile lock would wait for them forever. Both are leaves apart from their own order (the
// state lock, then a machine's lock, as CurrentMachine opens a machine), so they are taken last
// before a fork: the handlers are registered before every ordinary static initialiser runs
// (constructor priority), and the prepare handlers registered first run last.
class MachineForkGuard {
 public:
  static void Prepare() {
    State().lock.lock();
    s_locked = State().machine.get();
    if (s_locked) s_locked->m_lock.lock();
  }
  static void After() {
    if (s_locked) s_locked->m_lock.unlock();
    s_locked = nullptr;
    State().lock.unlock();
  }

 private:
  static inline Machine* s_locked = nullptr;
};

namespace {

__attribute__((constructor(101))) void RegisterForkHandlers() {
  ::pthread_atfork(&MachineForkGuard::Prepare, &MachineForkGuard::After, &MachineForkGuard::After);
}

}  // namespace

Machine::Machine(fs::path root) : m_root(std::move(root)) {}

std::shared_ptr<Machine> Machine::Open(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) throw std::runtime_error("cannot create machine root " + root.string() + ": " + ec.message());
  fs::path absolute = fs::canonical(root, ec);
  if (ec) throw std::runtime_error("cannot resolve machine root " + root.string() + ": " + ec.message());
  std::shared_ptr<Machine> machine(new Machine(absolute));
  fs::create_directories(machine->StateDir(), ec);
  if (ec) throw std::runtime_error("cannot create machine state folder: " + ec.message());
  for (const char* folder : kStandardFolders) {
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

fs::path Machine::DriveRoot(char letter) const {
  char lower = (letter >= 'A' && letter <= 'Z') ? char(letter - 'A' + 'a') : letter;
  return m_root / (std::string("drive_") + lower);
}

MachineProfile Machine::Profile() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_profile;
}

void Machine::SetProfile(const MachineProfile& profile) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_profile = profile;
  }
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

std::u16string Machine::UserProfileDirectory() const {
  MachineProfile p = Profile();
  const char16_t* base = p.dwMajorVersion >= 6 ? u"C:\\Users\\" : u"C:\\Documents and Settings\\";
  return base + p.userName;
}

std::u16string Machine::TempDirectory() const {
  MachineProfile p = Profile();
  if (p.dwMajorVersion >= 6) return UserProfileDirectory() + u"\\AppData\\Local\\Temp";
  return UserProfileDirectory() + u"\\Local Settings\\Temp";
}

void Machine::LoadProfile() {
  std::ifstream in(StateDir() / "profile", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  MachineProfile profile;
  std::string error;
  if (!ProfileFromText(text.str(), profile, error))
    throw std::runtime_error("machine profile of " + m_root.string() + " is invalid: " + error);
  std::lock_guard<std::mutex> guard(m_lock);
  m_profile = profile;
}

void Machine::StoreProfile() const {
  std::string text = ProfileToText(Profile());
  fs::path target = StateDir() / "profile";
  fs::path temp = StateDir() / ("profile.tmp." + std::to_string(::getpid()));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write machine profile");
  }
  fs::rename(temp, target);  // atomic replace: a reader sees the old or the new profile
}

std::string Machine::ProfileToText(const MachineProfile& p) {
  std::ostringstream o;
  o << "# machine profile\n";
  o << "PlatformId=" << p.dwPlatformId << "\n";
  o << "MajorVersion=" << p.dwMajorVersion << "\n";
  o << "MinorVersion=" << p.dwMinorVersion << "\n";
  o << "BuildNumber=" << p.dwBuildNumber << "\n";
  o << "CSDVersion=" << Narrow(p.szCSDVersion) << "\n";
  o << "ServicePackMajor=" << p.wServicePackMajor << "\n";
  o << "ServicePackMinor=" << p.wServicePackMinor << "\n";
  o << "ProductType=" << unsigned(p.wProductType) << "\n";
  o << "Is64Bit=" << (p.is64Bit ? 1 : 0) << "\n";
  o << "UILanguage=" << Hex4(p.uiLanguage) << "\n";
  o << "UserLocale=" << Hex4(p.userLocale) << "\n";
  o << "SystemLocale=" << Hex4(p.systemLocale) << "\n";
  o << "AnsiCodePage=" << p.ansiCodePage << "\n";
  o << "OemCodePage=" << p.oemCodePage << "\n";
  o << "UserName=" << Narrow(p.userName) << "\n";
  o << "UserSid=" << Narrow(p.userSid) << "\n";
  o << "IsAdministrator=" << (p.isAdministrator ? 1 : 0) << "\n";
  o << "IsRestricted=" << (p.isRestricted ? 1 : 0) << "\n";
  o << "ComputerName=" << Narrow(p.computerName) << "\n";
  o << "TimeSource=" << (p.timeSource == TimeSource::Fixed ? "fixed" : "system") << "\n";
  o << "FixedTimeUnixMs=" << p.fixedTimeUnixMs << "\n";
  o << "TimeZoneBiasMinutes=" << p.timeZoneBiasMinutes << "\n";
  o << "ScreenWidth=" << p.screenWidth << "\n";
  o << "ScreenHeight=" << p.screenHeight << "\n";
  o << "ScreenDpi=" << p.screenDpi << "\n";
  return o.str();
}

bool Machine::ProfileFromText(const std::string& text, MachineProfile& out, std::string& error) {
  MachineProfile p;  // keys not given keep their defaults
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#' || line[first] == ';') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      error = "line " + std::to_string(lineNo) + ": expected key=value";
      return false;
    }
    std::string key = line.substr(first, eq - first);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    std::string value = line.substr(eq + 1);
    unsigned long long u = 0;
    long long s = 0;
    bool b = false;
    bool ok = true;
    if (key == "PlatformId") ok = ParseUnsigned(value, 0xFFFFFFFF, u) && ((p.dwPlatformId = DWORD(u)), true);
    else if (key == "MajorVersion") ok = ParseUnsigned(value, 0xFFFFFFFF, u) && ((p.dwMajorVersion = DWORD(u)), true);
    else if (key == "MinorVersion") ok = ParseUnsigned(value, 0xFFFFFFFF, u) && ((p.dwMinorVersion = DWORD(u)), true);
    else if (key == "BuildNumber") ok = ParseUnsigned(value, 0xFFFFFFFF, u) && ((p.dwBuildNumber = DWORD(u)), true);
    else if (key == "CSDVersion") p.szCSDVersion = Widen(value);
    else if (key == "ServicePackMajor") ok = ParseUnsigned(value, 0xFFFF, u) && ((p.wServicePackMajor = WORD(u)), true);
    else if (key == "ServicePackMinor") ok = ParseUnsigned(value, 0xFFFF, u) && ((p.wServicePackMinor = WORD(u)), true);
    else if (key == "ProductType") ok = ParseUnsigned(value, 0xFF, u) && ((p.wProductType = BYTE(u)), true);
    else if (key == "Is64Bit") ok = ParseBool(value, b) && ((p.is64Bit = b), true);
    else if (key == "UILanguage") ok = ParseUnsigned(value, 0xFFFF, u) && ((p.uiLanguage = LANGID(u)), true);
    else if (key == "UserLocale") ok = ParseUnsigned(value, 0xFFFFFFFF, u) && ((p.userLocale = LCID(u)), true);
    else if (key == "SystemLocale") ok = ParseUnsigned(value, 0xFFFFFFFF, u) && ((p.systemLocale = LCID(u)), true);
    else if (key == "AnsiCodePage") ok = ParseUnsigned(value, 0xFFFF, u) && ((p.ansiCodePage = UINT(u)), true);
    else if (key == "OemCodePage") ok = ParseUnsigned(value, 0xFFFF, u) && ((p.oemCodePage = UINT(u)), true);
    else if (key == "UserName") ok = !value.empty() && value.find_first_of("\\/:*?\"<>|") == std::string::npos && ((p.userName = Widen(value)), true);
    else if (key == "UserSid") p.userSid = Widen(value);
    else if (key == "IsAdministrator") ok = ParseBool(value, b) && ((p.isAdministrator = b), true);
    else if (key == "IsRestricted") ok = ParseBool(value, b) && ((p.isRestricted = b), true);
    else if (key == "ComputerName") ok = !value.empty() && ((p.computerName = Widen(value)), true);
    else if (key == "TimeSource") {
      if (value == "fixed") p.timeSource = TimeSource::Fixed;
      else if (value == "system") p.timeSource = TimeSource::System;
      else ok = false;
    } else if (key == "FixedTimeUnixMs") ok = ParseSigned(value, s) && ((p.fixedTimeUnixMs = s), true);
    else if (key == "ScreenWidth") ok = ParseUnsigned(value, 16384, u) && u >= 320 && ((p.screenWidth = LONG(u)), true);
    else if (key == "ScreenHeight") ok = ParseUnsigned(value, 16384, u) && u >= 200 && ((p.screenHeight = LONG(u)), true);
    else if (key == "ScreenDpi") ok = ParseUnsigned(value, 960, u) && u >= 48 && ((p.screenDpi = LONG(u)), true);
    else if (key == "TimeZoneBiasMinutes") ok = ParseSigned(value, s) && s > -1440 && s < 1440 && ((p.timeZoneBiasMinutes = LONG(s)), true);
    else {
      error = "line " + std::to_string(lineNo) + ": unknown key " + key;
      return false;
    }
    if (!ok) {
      error = "line " + std::to_string(lineNo) + ": bad value for " + key;
      return false;
    }
  }
  out = p;
  return true;
}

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
    }
  }
  return st.machine;
}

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
  for (const Listener& l : listeners) l.fn(l.context);
}

int RegisterMachineListener(void (*onChange)(void*), void* context) {
  CurrentState& st = State();
  std::lock_guard<std::mutex> guard(st.lock);
  int id = st.nextId++;
  st.listeners.push_back({id, onChange, context});
  return id;
}

void UnregisterMachineListener(int id) {
  CurrentState& st = State();
  std::lock_guard<std::mutex> guard(st.lock);
  for (auto it = st.listeners.begin(); it != st.listeners.end(); ++it) {
    if (it->id == id) {
      st.listeners.erase(it);
      return;
    }
  }
}

}  // namespace platform
