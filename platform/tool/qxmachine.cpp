// qxmachine: creates a machine, shows and sets its profile, dumps and loads its registry, restarts it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Base.h"
#include "platform/Modules.h"
#include "platform/Windowing.h"
#include "platform/internal/RegistryText.h"
#include "platform/testing/AviClips.h"
#include "platform/testing/WindowTesting.h"

namespace {

namespace fs = std::filesystem;

// main returns these values directly as the process exit status, next to 0 for success, and the
// tool tests compare against 1 and 2.
constexpr int kFailed = 1;  // the command could not do its job
constexpr int kMisuse = 2;  // the command line is wrong

// Printed unchanged by the help command; keep it in step with the command names in main and with
// each command's argument checks.
const char kUsage[] =
    "usage: qxmachine <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  create <root>                    create a machine in folder <root> (or open the one there)\n"
    "  profile <root>                   print the machine's profile\n"
    "  profile <root> set Key=Value...  change profile entries (keys as printed by 'profile')\n"
    "  reg-dump <root> <key>            print a registry key tree as registry text, e.g.\n"
    "                                   'HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion'\n"
    "  reg-load <root> <file>           load a registry text file (REGEDIT4 or version 5.00)\n"
    "  restart <root>                   restart the machine: carry out the file moves and deletions\n"
    "                                   recorded for its next start, and list them\n"
    "  show-dialog <root> <module> <id> <out.png>\n"
    "                                   draw dialog <id> (a number or a name) of <module> (a file on\n"
    "                                   this host, copied into the machine) as a person would see it\n"
    "                                   after it opens, and write the picture to <out.png>\n"
    "  search-clip <out.avi>            write the installation media's search clip (the file\n"
    "                                   testing/media/data/Search.avi holds)\n"
    "  help                             print this text\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 wrong usage.\n";

// Writes the message and a pointer to the usage text to stderr and returns kMisuse, so a command
// can end with a single `return Misuse(...)`.
int Misuse(const std::string& message) {
  std::cerr << "qxmachine: " << message << "\n" << "Run 'qxmachine help' for usage.\n";
  return kMisuse;
}

// Used once the command line has been accepted and the work itself fails, so it gives no usage
// hint.
int Fail(const std::string& message) {
  std::cerr << "qxmachine: " << message << "\n";
  return kFailed;
}

// Looks the code up in a table built from the PLATFORM_WIN32_ERRORS list and gives "text (NAME)",
// as in the restart test's "The system cannot find the file specified. (ERROR_FILE_NOT_FOUND)". A
// code that is not in the table comes out as "error N".
std::string ErrorText(LONG code) {
  struct Entry {
    DWORD value;
    const char* name;
    const char* text;
  };
  // A function-local static, so the table is built on the first call; each list entry expands to
  // {value, "NAME", text}.
  static const Entry kErrors[] = {
#define PLATFORM_ERROR_ENTRY(name, value, text) {value, #name, text},
      PLATFORM_WIN32_ERRORS(PLATFORM_ERROR_ENTRY)
#undef PLATFORM_ERROR_ENTRY
  };
  // The search is linear and the first match wins; the LONG code is compared as a DWORD to match
  // the table's value type.
  for (const Entry& e : kErrors)
    if (e.value == DWORD(code)) return std::string(e.text) + " (" + e.name + ")";
  return "error " + std::to_string(code);
}

// Opens the machine at `root` and makes it the process's machine. With `mustExist`, a folder that
// holds no machine yet is refused instead of being made one.
std::shared_ptr<platform::Machine> OpenMachine(const std::string& root, bool mustExist, std::string* error) {
  // The profile file inside .machine is what marks a folder as a machine. Only create passes
  // mustExist=false, so only create turns an empty folder into a machine.
  if (mustExist && !fs::exists(fs::path(root) / ".machine" / "profile")) {
    *error = "no machine at " + root + " (make one with 'qxmachine create " + root + "')";
    return nullptr;
  }
  // Machine::Open reports failure by throwing, and the message becomes the caller's kFailed text.
  try {
    std::shared_ptr<platform::Machine> machine = platform::Machine::Open(root);
    // Every later registry and file call in the process acts on the current machine, so it must be
    // set before any of them.
    platform::SetCurrentMachine(machine);
    return machine;
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
}

// The first registry open of a machine creates its store and standard keys.
LONG TouchRegistry() {
  HKEY key = nullptr;
  // Opening HKLM\SOFTWARE for reading is enough to bring the store into being; the handle is
  // closed only when the open succeeded.
  LONG err = RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key);
  if (err == ERROR_SUCCESS) RegCloseKey(key);
  return err;
}

// Opens or makes the machine, then touches the registry so its store exists on disk; the test
// checks .machine/registry.db right after create.
int Create(const std::vector<std::string>& args) {
  if (args.size() != 1) return Misuse("create takes one argument: the machine's folder");
  std::string error;
  auto machine = OpenMachine(args[0], false, &error);
  if (!machine) return Fail(error);
  LONG err = TouchRegistry();
  if (err != ERROR_SUCCESS) return Fail("cannot open the registry: " + ErrorText(err));
  std::cout << "machine ready at " << machine->Root().string() << "\n";
  return 0;
}

// Accepted shapes: [root] prints the profile, and [root, "set", pairs...] changes it. [root,
// other] and [root, "set"] are usage errors. These checks come before the machine is opened, so
// they give exit 2 even when the folder holds no machine.
int Profile(const std::vector<std::string>& args) {
  if (args.empty()) return Misuse("profile needs the machine's folder");
  if (args.size() >= 2 && args[1] != "set")
    return Misuse("unexpected argument '" + args[1] + "' (did you mean 'set'?)");
  if (args.size() == 2) return Misuse("profile set needs at least one Key=Value");
  std::string error;
  auto machine = OpenMachine(args[0], true, &error);
  if (!machine) return Fail(error);
  if (args.size() > 2) {
    // The pairs are added after the current profile's text, so keys that are not named keep their
    // values. The test shows an added MajorVersion=6 winning over the stored 5.
    std::string text = platform::Machine::ProfileToText(machine->Profile());
    for (size_t i = 2; i < args.size(); ++i) {
      // A pair without '=' is refused. So is one holding a newline, which would add a line of its
      // own to the text.
      if (args[i].find('=') == std::string::npos || args[i].find('\n') != std::string::npos)
        return Misuse("expected Key=Value, got '" + args[i] + "'");
      text += args[i] + "\n";
    }
    platform::MachineProfile profile;
    if (!platform::Machine::ProfileFromText(text, profile, error)) {
      // Line numbers of the combined text mean nothing to the user; the reason does.
      size_t colon = error.find(": ");
      // For an error of the form "where: reason", everything up to and including the first ": " is
      // dropped, which leaves for example "unknown key Colour". An error without ": " is shown
      // whole.
      return Misuse(colon == std::string::npos ? error : error.substr(colon + 2));
    }
    // The profile is stored only after the whole text has parsed, so one bad pair leaves the
    // stored profile unchanged. The last check of the misuse test relies on this.
    machine->SetProfile(profile);
    LONG err = TouchRegistry();  // the registry's version values follow the profile
    if (err != ERROR_SUCCESS) return Fail("cannot open the registry: " + ErrorText(err));
  }
  // Prints the profile as stored, after any change.
  std::cout << platform::Machine::ProfileToText(machine->Profile());
  return 0;
}

int RegDump(const std::vector<std::string>& args) {
  if (args.size() != 2) return Misuse("reg-dump takes two arguments: the machine's folder and a key path");
  std::u16string path = platform::Utf8ToUtf16(args[1]);
  HKEY root = nullptr;
  std::u16string rootName, subKey;
  // The key path is checked before the machine is opened, so an unknown root key is a usage error
  // (exit 2) even for a folder without a machine.
  if (!platform::registry::ParseKeyPath(path, &root, &rootName, &subKey))
    return Misuse("'" + args[1] + "' does not start with HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, "
                  "HKEY_CLASSES_ROOT or HKEY_USERS");
  std::string error;
  if (!OpenMachine(args[0], true, &error)) return Fail(error);
  std::u16string text;
  LONG err = platform::registry::ExportRegistryText(path, &text);
  // A missing key gets its own message; every other error is reported with ErrorText.
  if (err == ERROR_FILE_NOT_FOUND) return Fail("no such key: " + args[1]);
  if (err != ERROR_SUCCESS) return Fail("cannot read " + args[1] + ": " + ErrorText(err));
  std::string out = platform::Utf16ToUtf8(text);
  std::string lines;
  lines.reserve(out.size());
  // Drops each CR that comes right before an LF, so CRLF line ends print as LF and a lone CR is
  // kept. For example "[K]\r\n\r\n" becomes "[K]\n\n", which gives the dump's trailing blank line.
  for (size_t i = 0; i < out.size(); ++i)
    if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) lines.push_back(out[i]);
  std::cout << lines;
  return 0;
}

int RegLoad(const std::vector<std::string>& args) {
  if (args.size() != 2) return Misuse("reg-load takes two arguments: the machine's folder and a file");
  std::string error;
  if (!OpenMachine(args[0], true, &error)) return Fail(error);
  // The machine is checked first, so a missing machine is reported ahead of a missing file.
  if (!fs::is_regular_file(args[1])) return Fail("cannot read " + args[1]);
  platform::registry::RegistryTextError where;
  LONG err = platform::registry::ImportRegistryFile(args[1], &where);
  if (err == ERROR_SUCCESS) return 0;
  std::string place = args[1] + (where.line ? ":" + std::to_string(where.line) : std::string());
  // ERROR_INVALID_DATA is the parse-error case and gets no ErrorText suffix; any other code keeps
  // the message and adds the error's name.
  if (err == ERROR_INVALID_DATA) return Fail(place + ": " + where.message + "; nothing was loaded");
  return Fail(place + ": " + where.message + ": " + ErrorText(err));
}

// Returns TRUE only for WM_INITDIALOG, so the dialog manager sets the initial focus and handles
// every other message by default.
INT_PTR CALLBACK ShowProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Unlike the other machine commands, this one opens the machine without checking that it exists,
// so a folder without one is made into one here.
int ShowDialog(const std::vector<std::string>& args) {
  if (args.size() != 4) return Misuse("show-dialog needs <root> <module> <id> <out.png>");
  std::shared_ptr<platform::Machine> machine;
  try {
    machine = platform::Machine::Open(args[0]);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  platform::SetCurrentMachine(machine);
  fs::path module(args[1]);
  std::error_code ec;
  // The host file is copied to C:\qxshow on the machine so that LoadLibraryExW can reach it by a
  // machine path; overwriting lets a rerun replace an earlier copy.
  fs::path folder = machine->DriveRoot('C') / "qxshow";
  fs::create_directories(folder, ec);
  fs::copy_file(module, folder / module.filename(), fs::copy_options::overwrite_existing, ec);
  if (ec) return Fail("cannot copy " + args[1] + ": " + ec.message());
  std::string name = module.filename().string();
  // Each byte of the host file name becomes one UTF-16 unit of the machine path.
  std::u16string platformPath = u"C:\\qxshow\\" + std::u16string(name.begin(), name.end());
  // LOAD_LIBRARY_AS_DATAFILE maps the module only for its resources; none of its code runs.
  HMODULE h = LoadLibraryExW(platformPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!h) return Fail("cannot load " + args[1] + ": " + ErrorText(LONG(GetLastError())));
  const std::string& id = args[2];
  // All digits, as in "100", makes a numeric resource id kept to its low 16 bits. Anything else,
  // including an empty id, is used as a resource name.
  bool numeric = !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
  std::u16string idName(id.begin(), id.end());
  LPCWSTR which = numeric ? MAKEINTRESOURCEW(std::stoul(id) & 0xFFFF) : idName.c_str();
  HWND dlg = CreateDialogParamW(h, which, nullptr, &ShowProc, 0);
  if (!dlg) return Fail("cannot create dialog " + id + ": " + ErrorText(LONG(GetLastError())));
  // The dialog is shown before the snapshot, and it is destroyed before its module is freed.
  ShowWindow(dlg, SW_SHOW);
  bool ok = platform::testing::SnapshotWindow(dlg, args[3]);
  DestroyWindow(dlg);
  FreeLibrary(h);
  if (!ok) return Fail("cannot write " + args[3]);
  std::cout << args[3] << "\n";
  return 0;
}

// Needs no machine: it builds the clip bytes from the spec and writes them in binary. The stream
// check after the write also catches a file that could not be opened.
int SearchClip(const std::vector<std::string>& args) {
  if (args.size() != 1) return Misuse("search-clip takes one argument: the file to write");
  std::vector<BYTE> clip = platform::testing::MakeAviClip(platform::testing::SearchClipSpec());
  std::ofstream out(args[0], std::ios::binary);
  out.write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
  if (!out) return Fail("cannot write " + args[0]);
  std::cout << args[0] << "\n";
  return 0;
}

int Restart(const std::vector<std::string>& args) {
  if (args.size() != 1) return Misuse("restart takes one argument: the machine's folder");
  std::string error;
  if (!OpenMachine(args[0], true, &error)) return Fail(error);
  std::vector<platform::PendingFileOperation> done;
  // Fills done with every pending operation in recorded order and returns how many of them failed.
  int failed = platform::SimulateRestart(&done);
  for (const platform::PendingFileOperation& op : done) {
    std::string source = platform::Utf16ToUtf8(op.source);
    // An empty target means a deletion; otherwise the replace flag chooses between "replace" and
    // "move".
    std::string line = op.target.empty() ? "delete " + source
                                          : (op.replace ? "replace " : "move ") + source + " -> " +
                                                platform::Utf16ToUtf8(op.target);
    if (op.result != ERROR_SUCCESS) line += ": failed, " + ErrorText(LONG(op.result));
    std::cout << line << "\n";
  }
  // Done minus failed; the restart test records 3 operations, 1 of which fails, and gets "2 of 3".
  // The exit status is 0 even when some operations failed.
  std::cout << "restarted: " << done.size() - size_t(failed) << " of " << done.size()
            << " pending file operations carried out\n";
  return 0;
}

}  // namespace

// argv[1] names the command and the remaining arguments go to it unchanged; "help", "--help" and
// "-h" work without any machine.
int main(int argc, char** argv) {
  if (argc < 2) return Misuse("no command given");
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "help" || command == "--help" || command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "create") return Create(args);
  if (command == "profile") return Profile(args);
  if (command == "reg-dump") return RegDump(args);
  if (command == "reg-load") return RegLoad(args);
  if (command == "restart") return Restart(args);
  if (command == "show-dialog") return ShowDialog(args);
  if (command == "search-clip") return SearchClip(args);
  return Misuse("unknown command '" + command + "'");
}
