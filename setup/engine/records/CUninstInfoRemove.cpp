// CUninstInfo: removing what a history key lists, and carrying one history into another.
#include <cstring>
#include <string>
#include <unordered_set>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CLog.h"
#include "CRegistry.h"
#include "CUninstInfo.h"
#include "HistoryKinds.h"
#include "SetupFiles.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Registry.h"

namespace {

constexpr DWORD kForceDelete = 0x0001;  // SUIOIF_FORCE_DELETE
// Room for the longest text Record stores (16383 characters) plus a terminator.
constexpr size_t kEntryRoom = 16384;


struct RootName {
  const char* name;
  HKEY root;
};
const RootName kRoots[] = {{"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                               {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                               {"HKEY_USERS", HKEY_USERS},                   {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
                               {"HKEY_DYN_DATA", HKEY_DYN_DATA}};

// Null for a name that is no root. A value entry is then skipped, while a key entry falls back to
// HKEY_LOCAL_MACHINE.
HKEY RootOf(std::string_view name) {
  for (const RootName& r : kRoots) {
    if (EqualNoCaseAnsi(name, r.name)) return r.root;
  }
  return nullptr;
}

// The entries of one kind of a history key, read from the key opened once.
class History {
 public:
  explicit History(const char* key) {
    // The key is opened under HKEY_LOCAL_MACHINE for reading only. When that fails, or the name is
    // empty, m_key stays null and every read below returns false.
    if (key && *key) RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &m_key);
  }
  ~History() {
    if (m_key) RegCloseKey(m_key);
  }
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // True only for a REG_DWORD counter; count means something only then.
  bool Counter(int kind, DWORD& count) const {
    DWORD type = 0, size = sizeof count;
    return m_key &&
           RegQueryValueExA(m_key, kHistoryKinds[kind].counter, nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD;
  }
  // Entry n of the kind; the text may come with or without its NUL.
  bool Entry(int kind, DWORD n, std::string& out) const {
    std::string name = FormatAnsi("%s%u", kHistoryKinds[kind].prefix, static_cast<unsigned>(n));
    char text[kEntryRoom] = {};
    // One byte less than the buffer is offered, so the last byte stays zero even when the stored
    // text lacks its terminator. strnlen then stops at the terminator if there is one.
    DWORD type = 0, size = sizeof text - 1;
    if (!m_key || RegQueryValueExA(m_key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
                      ERROR_SUCCESS ||
        type != REG_SZ) {
      return false;
    }
    out.assign(text, strnlen(text, size));
    return true;
  }

 private:
  HKEY m_key = nullptr;
};

// Walks the entries of a kind from the counter down to 0 (missing ones skipped); false when the
// counter cannot be read.
template <class F>
bool WalkNewestFirst(const char* key, int kind, F&& remove) {
  History history(key);
  DWORD count = 0;
  if (!history.Counter(kind, count)) return false;
  // From count down to 0: a counter of 3 visits 3, 2, 1 and 0.
  for (DWORD n = count + 1; n-- > 0;) {
    std::string entry;
    if (history.Entry(kind, n, entry)) remove(entry);
  }
  return true;
}

std::string WithoutSlash(std::string_view text) {
  while (!text.empty() && text.back() == '\\') text.remove_suffix(1);
  return std::string(text);
}

// How two entries that name one thing compare: without regard to case or a closing "\\".
std::string EntryIdentity(std::string_view entry) { return ToUpperAnsi(WithoutSlash(entry)); }

// Appends the source's entries of a kind to the target, each thing once: an entry the target lists
// already (a repair did again what the installation did) is not added again.
bool CopyKind(const char* source, const char* target, int kind) {
  History history(source);
  DWORD count = 0;
  if (!history.Counter(kind, count)) return false;
  // listed holds the target's identities and each one copied so far, so a duplicate within the
  // source is also copied only once.
  std::unordered_set<std::string> listed;
  {
    // The target's reading handle is closed at the end of this block, before Record opens that key
    // to write.
    History existing(target);
    DWORD have = 0;
    if (existing.Counter(kind, have)) {
      for (DWORD n = 0; n < have; ++n) {
        std::string entry;
        if (existing.Entry(kind, n, entry)) listed.insert(EntryIdentity(entry));
      }
    }
  }
  for (DWORD n = 0; n < count; ++n) {
    std::string entry;
    // With "C:\App\" in the target, a source entry "c:\app" has the same identity "C:\APP" and is
    // skipped. A null or empty target opens nothing, so nothing counts as listed and Record writes
    // to its default key.
    if (history.Entry(kind, n, entry) && listed.insert(EntryIdentity(entry)).second) {
      CUninstInfo::Record(entry.c_str(), kind, target);
    }
  }
  return true;
}

// A shortcut file, then its folder and each parent while they can be removed.
void RemoveShortcutFile(const std::string& path) {
  DeleteOneFile(path.c_str());
  std::string folder = path;
  // Each round cuts the path at its last backslash and removes that folder; a folder that is not
  // empty or cannot go ends the climb. For "C:\Menu\App\Link.lnk" it tries "C:\Menu\App", then
  // "C:\Menu", then stops, as the slash after "C:" is not past index 2.
  for (size_t slash = folder.rfind('\\'); slash != std::string::npos && slash > 2; slash = folder.rfind('\\')) {
    folder.resize(slash);
    if (!RemoveDirectoryA(folder.c_str())) break;
  }
}

}  // namespace

bool IsInfFile(const char* path) {
  std::string_view text = path ? path : "";
  // Only the text after the last dot counts, without regard to case. "setup.INF" is an INF file,
  // but "inf" and "a.inf.bak" are not.
  size_t dot = text.rfind('.');
  return dot != std::string_view::npos && EqualNoCaseAnsi(text.substr(dot + 1), "inf");
}

CUninstInfo::CUninstInfo() {
  // Setupapi is loaded once per object and freed by the destructor. RemoveFiles checks the
  // function pointer before the INF step.
  m_hSetupApi = LoadLibraryA("Setupapi.dll");
  if (m_hSetupApi) {
    m_pfnUninstallOEMInf =
        reinterpret_cast<PFN_SETUPUNINSTALLOEMINFA>(GetProcAddress(m_hSetupApi, "SetupUninstallOEMInfA"));
  }
}

CUninstInfo::~CUninstInfo() {
  if (m_hSetupApi) FreeLibrary(m_hSetupApi);
}

bool CUninstInfo::HasEntry(const char* text, int kind, const char* historyKey) {
  if (kind < 0 || kind > HISTORY_DEST_DIR || !text) return false;
  std::string key = historyKey && *historyKey ? std::string(historyKey)
                                              : std::string(GetRegRootInfo().m_cstrInstallingHistory);
  History history(key.c_str());
  DWORD count = 0;
  if (!history.Counter(kind, count)) return false;
  // Entries compare without regard to case or closing backslashes, so "C:\App\" matches "c:\app".
  // The default key is the one Record uses.
  std::string wanted = WithoutSlash(text);
  for (DWORD n = 0; n < count; ++n) {
    std::string entry;
    if (history.Entry(kind, n, entry) && EqualNoCaseAnsi(WithoutSlash(entry), wanted)) return true;
  }
  return false;
}

bool CUninstInfo::Uninstall(const char* historyKey, bool deleteSelf) {
  if (!historyKey || !*historyKey) return false;
  // Values and files go before the keys and folders that may hold them. Each step's result is not
  // looked at.
  RemoveValues(historyKey);
  RemoveKeys(historyKey);
  RemoveFiles(historyKey);
  RemoveDestDirs(historyKey);
  RemoveDirs(historyKey);
  RemoveShortcuts(historyKey);
  if (deleteSelf) {
    char self[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    // GetModuleFileNameA returns MAX_PATH when the path was cut, so only a whole path (0 < n <
    // MAX_PATH) is deleted.
    if (n > 0 && n < MAX_PATH) DeleteOneFile(self);
  }
  return true;
}

bool CUninstInfo::RemoveValues(const char* historyKey) {
  return WalkNewestFirst(historyKey, HISTORY_VALUE, [](const std::string& entry) {
    size_t first = entry.find('\\'), last = entry.rfind('\\');
    // The entry needs two backslashes and a known root. "HKEY_CURRENT_USER\Software\App\Mode"
    // deletes value "Mode" of key "Software\App".
    if (first == std::string::npos || first == last) return;
    HKEY root = RootOf(std::string_view(entry).substr(0, first));
    if (!root) return;
    std::string key = entry.substr(first + 1, last - first - 1);
    CRegistry::DeleteValue(key.c_str(), entry.c_str() + last + 1, root);
  });
}

bool CUninstInfo::RemoveKeys(const char* historyKey) {
  return WalkNewestFirst(historyKey, HISTORY_KEY, [](const std::string& entry) {
    size_t first = entry.find('\\');
    if (first == std::string::npos) return;
    HKEY root = RootOf(std::string_view(entry).substr(0, first));
    // An entry with no backslash is skipped. With an unknown root, the rest of the path is a key
    // under HKEY_LOCAL_MACHINE.
    CRegistry::DeleteKey(entry.c_str() + first + 1, true, root ? root : HKEY_LOCAL_MACHINE);
  });
}

bool CUninstInfo::RemoveFiles(const char* historyKey) {
  return WalkNewestFirst(historyKey, HISTORY_FILE, [this](const std::string& path) {
    if (m_pfnUninstallOEMInf && IsInfFile(path.c_str())) {
      // Only the file name goes to SetupUninstallOEMInfA. The file itself is deleted whatever that
      // call returned.
      std::string name = path.substr(path.rfind('\\') + 1);
      if (m_pfnUninstallOEMInf(name.c_str(), kForceDelete, nullptr)) {
        GetLog().WriteLog("%s file uninstalled", path.c_str());
      } else {
        GetLog().WriteError(GetLastError(), "%s", name.c_str());
      }
    }
    DeleteOneFile(path.c_str());
  });
}

bool CUninstInfo::RemoveDestDirs(const char* historyKey) {
  return WalkNewestFirst(historyKey, HISTORY_DEST_DIR,
                         [](const std::string& path) { DeleteDirectory(path.c_str(), true); });
}

bool CUninstInfo::RemoveDirs(const char* historyKey) {
  return WalkNewestFirst(historyKey, HISTORY_DIR, [](const std::string& path) { DeleteDirectory(path.c_str(), false); });
}

bool CUninstInfo::RemoveShortcuts(const char* historyKey) {
  return WalkNewestFirst(historyKey, HISTORY_SHORTCUT, RemoveShortcutFile);
}

bool CUninstInfo::CopyValues(const char* source, const char* target) { return CopyKind(source, target, HISTORY_VALUE); }
bool CUninstInfo::CopyKeys(const char* source, const char* target) { return CopyKind(source, target, HISTORY_KEY); }
bool CUninstInfo::CopyFiles(const char* source, const char* target) { return CopyKind(source, target, HISTORY_FILE); }
bool CUninstInfo::CopyDirs(const char* source, const char* target) { return CopyKind(source, target, HISTORY_DIR); }
bool CUninstInfo::CopyDestDirs(const char* source, const char* target) {
  return CopyKind(source, target, HISTORY_DEST_DIR);
}
bool CUninstInfo::CopyShortcuts(const char* source, const char* target) {
  return CopyKind(source, target, HISTORY_SHORTCUT);
}

bool CUninstInfo::RemoveAll(const char* source, const char* target) {
  // Kinds are carried in this order, each result ignored. The source key is deleted only when it
  // is named.
  CopyValues(source, target);
  CopyKeys(source, target);
  CopyFiles(source, target);
  CopyDirs(source, target);
  CopyDestDirs(source, target);
  CopyShortcuts(source, target);
  if (source && *source) CRegistry::DeleteKey(source, false);
  return true;
}
