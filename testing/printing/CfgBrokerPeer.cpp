// cfgbroker.DLL test peer: the configuration library's 18 entry points and the ticket manager's
// three exports in one module. It serves two trees read from a text file, writes the pairs an
// export accepts, records every call with its arguments and answers what the tests switched on
// (CfgBrokerPeer.h describes the file, the switches and the record).
#include "CfgBrokerPeer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Set in DllMain; ModuleFolder uses it to find the configuration files and the default export file
// beside the module.
HMODULE g_cfgPeerModule = nullptr;

// One item of a tree: an optional value, its attributes in file order, and the sub-items it owns.
struct PeerNode {
  std::u16string name;
  std::u16string value;
  bool hasValue = false;
  std::vector<std::pair<std::u16string, std::u16string>> attributes;
  std::vector<std::unique_ptr<PeerNode>> children;

  // Case-insensitive search of the direct children only; with create true a missing child is
  // appended, so the first spelling read is kept as its name. Returns nullptr only when create is
  // false and nothing matches.
  PeerNode* Child(const std::u16string& childName, bool create) {
    for (auto& child : children) {
      if (lstrcmpiW(child->name.c_str(), childName.c_str()) == 0) return child.get();
    }
    if (!create) return nullptr;
    children.push_back(std::make_unique<PeerNode>());
    children.back()->name = childName;
    return children.back().get();
  }
};

// The session's trees, its context and the room of its token buffers (260 in a ticket session);
// values and attributes always have 256.
PeerNode g_peerRoot;
// Points into g_peerRoot's nodes, so it is reset whenever ParseTrees or DMCEndConfig destroys
// them.
PeerNode* g_peerContext = nullptr;
size_t g_peerTextRoom = 256;
constexpr size_t kPeerValueRoom = 256;
// Empty outside an export session; AppendExportLine writes nothing while it is empty.
std::u16string g_peerExportFile;

// Widens ASCII digits unit by unit, which is enough for std::to_string output.
std::u16string PeerNumber(const std::string& digits) { return std::u16string(digits.begin(), digits.end()); }

// Null arguments show as "(null)" in the call record.
std::u16string PeerText(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(u"(null)"); }

// Rereads the whole record from the registry and writes it back with the line appended, so the
// record grows with every call until cfgpeer::Reset.
void RecordPeerCall(const std::u16string& line) {
  std::u16string calls = cfgpeer::Calls() + line + u"\n";
  cfgpeer::SetText(u"Calls", calls);
}

// The folder without a trailing backslash; empty when the path holds no backslash, as when
// GetModuleFileNameW leaves the buffer empty.
std::u16string ModuleFolder() {
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(g_cfgPeerModule, path, MAX_PATH);
  std::u16string folder = path;
  size_t slash = folder.find_last_of(u'\\');
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash);
}

// Entries of a ';'-separated switch text.
bool SwitchLists(const char16_t* name, const std::u16string& entry) {
  std::u16string list = cfgpeer::GetText(name);
  size_t at = 0;
  // Runs while at <= size so the last entry is checked; end > at skips empty entries such as those
  // of ";;". Example: list "a;b=1" and entry "B=1": "a" fails, at moves to 2, and "b=1" matches
  // case-insensitively.
  while (at <= list.size()) {
    size_t end = list.find(u';', at);
    if (end == std::u16string::npos) end = list.size();
    if (end > at && lstrcmpiW(list.substr(at, end - at).c_str(), entry.c_str()) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Writes a text for `item` into a buffer of `room` units: terminated within it, or, when the tests
// asked so for that item, filling it without a terminator.
void PutPeerText(LPWSTR out, size_t room, const std::u16string& text, const std::u16string& item) {
  if (!out || room == 0) return;
  if (SwitchLists(u"Unterminated", item)) {
    // Fills all room units, padding with 'x' after the text and writing no 0; a text of room or
    // more units is cut at room.
    for (size_t i = 0; i < room; ++i) out[i] = i < text.size() ? text[i] : u'x';
    return;
  }
  // Otherwise keeps room-1 units so the terminator fits: room 256 and a 300-unit text give 255
  // units and a 0 at index 255.
  size_t n = std::min(text.size(), room - 1);
  for (size_t i = 0; i < n; ++i) out[i] = text[i];
  out[n] = 0;
}

std::u16string ReadFileText(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  // The buffer takes the low part of the file size, then shrinks to what was read; a failed read
  // leaves an empty text.
  std::string bytes(GetFileSize(f, nullptr), '\0');
  DWORD read = 0;
  if (!ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
  CloseHandle(f);
  bytes.resize(read);
  // The first call measures and the second converts; empty input gives 0 units and an empty text.
  int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string text(static_cast<size_t>(std::max(units, 0)), u'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), units);
  return text;
}

void ParseTrees(const std::u16string& text) {
  // Discards the previous trees; the Printing and Physical roots exist even when the file is empty
  // or missing.
  g_peerRoot = PeerNode{};
  g_peerRoot.Child(u"Printing", true);
  g_peerRoot.Child(u"Physical", true);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(u'\n', at);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(at, end - at);
    at = end + 1;
    // Accepts CRLF line ends as well as LF.
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    size_t equals = line.find(u'=');
    // Skips blank lines, '#' comments and lines without '='; the value is everything after the
    // first '=', so it may itself hold '='.
    if (line.empty() || line[0] == u'#' || equals == std::u16string::npos) continue;
    std::u16string path = line.substr(0, equals), value = line.substr(equals + 1);
    std::u16string attribute;
    // "Printing/Watermarks@Lock=True" gives the path "Printing/Watermarks" and the attribute
    // "Lock".
    size_t mark = path.find(u'@');
    if (mark != std::u16string::npos) {
      attribute = path.substr(mark + 1);
      path.resize(mark);
    }
    PeerNode* node = &g_peerRoot;
    size_t from = 0;
    // Creates each missing segment; empty segments from a leading, doubled or trailing '/' are
    // skipped.
    while (from <= path.size()) {
      size_t slash = path.find(u'/', from);
      if (slash == std::u16string::npos) slash = path.size();
      if (slash > from) node = node->Child(path.substr(from, slash - from), true);
      from = slash + 1;
    }
    // A path with no segment, such as "=x" or "/=x", sets nothing.
    if (node == &g_peerRoot) continue;
    if (attribute.empty()) {
      // A later line for the same item replaces its value, but attributes are appended, so a
      // repeated attribute answers with its first line.
      node->value = value;
      node->hasValue = true;
    } else {
      node->attributes.emplace_back(attribute, value);
    }
  }
}

// The configuration of a session: the named file when it exists, else the first "*.cfg" beside
// the module.
std::u16string FindConfiguration(LPCWSTR name) {
  // A name that exists as a path is used as is; otherwise the search beside the module decides.
  if (name && *name && GetFileAttributesW(name) != INVALID_FILE_ATTRIBUTES) return name;
  std::u16string folder = ModuleFolder();
  // An export-only printer has its ".exp" file instead.
  for (const char16_t* pattern : {u"\\*.cfg", u"\\*.exp"}) {
    WIN32_FIND_DATAW found{};
    // First match in FindFirstFileW order, ".exp" only when no ".cfg" exists; with neither the
    // result is empty, the read fails, and only the two empty roots remain.
    HANDLE search = FindFirstFileW((folder + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    FindClose(search);
    return folder + u"\\" + found.cFileName;
  }
  return {};
}

// Walks from the root, case-insensitively, without creating nodes; nullptr for a missing segment,
// and for a path naming no segment, so the root never becomes the context.
PeerNode* ResolvePath(LPCWSTR path) {
  if (!path) return nullptr;
  std::u16string text = path;
  PeerNode* node = &g_peerRoot;
  size_t from = 0;
  while (from <= text.size() && node) {
    size_t slash = text.find(u'/', from);
    if (slash == std::u16string::npos) slash = text.size();
    if (slash > from) node = node->Child(text.substr(from, slash - from), false);
    from = slash + 1;
  }
  return node == &g_peerRoot ? nullptr : node;
}

// Looks one level below the context only; nullptr until a DMCSetContext or DMCSetContextPRV call
// succeeds.
PeerNode* ContextChild(LPCWSTR name) {
  if (!g_peerContext || !name) return nullptr;
  return g_peerContext->Child(name, false);
}

// The raw DMCSetContextPRV argument, e.g. "current/Printing/"; DMCSetExport derives the line
// prefix from it.
std::u16string g_peerExportContext;

void AppendExportLine(const std::u16string& line) {
  if (g_peerExportFile.empty()) return;
  // Opened per line and written at the end; OPEN_ALWAYS creates the file when it is missing.
  HANDLE f = CreateFileW(g_peerExportFile.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  SetFilePointer(f, 0, nullptr, FILE_END);
  // Written as UTF-8 like the files ParseTrees reads, so an export file can be read back as a
  // configuration.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(std::max(bytes, 0)), '\0');
  if (bytes > 0) {
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(), bytes, nullptr, nullptr);
  }
  DWORD written = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
}

}  // namespace

extern "C" PLATFORM_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_cfgPeerModule = instance;
  return TRUE;
}

extern "C" PLATFORM_EXPORT HRESULT WINAPI DllRegisterServer() {
  RecordPeerCall(u"DllRegisterServer()");
  // A missing key or switch reads as 0, so registration succeeds unless the tests set
  // RegisterFails.
  return cfgpeer::GetNumber(u"RegisterFails", 0) ? E_FAIL : S_OK;
}

extern "C" PLATFORM_EXPORT HRESULT WINAPI DllUnregisterServer() {
  RecordPeerCall(u"DllUnregisterServer()");
  return S_OK;
}

extern "C" PLATFORM_EXPORT int WINAPI DMCStartConfig(LPWSTR name, int mode, LPWSTR buffer, int reserved) {
  // Records the buffer's length, not its text.
  RecordPeerCall(u"DMCStartConfig(" + PeerText(name) + u"," + PeerNumber(std::to_string(mode)) + u"," +
                 (buffer ? PeerNumber(std::to_string(lstrlenW(buffer))) : u"(null)") + u"," +
                 PeerNumber(std::to_string(reserved)) + u")");
  // An answer of 0 returns before any reading, leaving the previous trees and context as they
  // were; any nonzero answer is returned unchanged after loading.
  int answer = static_cast<int>(cfgpeer::GetNumber(u"StartAnswer", 1));
  if (!answer) return 0;
  // Mode 4 selects the 260-unit token room; every other mode uses 256.
  g_peerTextRoom = mode == 4 ? 260 : 256;
  ParseTrees(ReadFileText(FindConfiguration(name)));
  g_peerContext = nullptr;
  return answer;
}

extern "C" PLATFORM_EXPORT int WINAPI DMCSetContext(LPWSTR path) {
  RecordPeerCall(u"DMCSetContext(" + PeerText(path) + u")");
  // An unresolved path answers 0 and keeps the previous context.
  PeerNode* node = ResolvePath(path);
  if (!node) return 0;
  g_peerContext = node;
  return 1;
}

extern "C" PLATFORM_EXPORT int WINAPI DMCSetContextRelative(LPWSTR name) {
  RecordPeerCall(u"DMCSetContextRelative(" + PeerText(name) + u")");
  PeerNode* node = ContextChild(name);
  if (!node) return 0;
  g_peerContext = node;
  return 1;
}

// The list of a node's children: their names joined by ';', or "]@[" for none.
extern "C" PLATFORM_EXPORT int WINAPI DMCEnumFeatures(LPWSTR name, LPWSTR list) {
  RecordPeerCall(u"DMCEnumFeatures(" + PeerText(name) + u")");
  // An empty or null name lists the context's own children, otherwise those of one child; the
  // Unterminated entry is "list:" plus the name, so "list:" alone names the context's own list.
  PeerNode* node = name && *name ? ContextChild(name) : g_peerContext;
  if (!node || !list) return 0;
  std::u16string text;
  for (auto& child : node->children) text += (text.empty() ? u"" : u";") + child->name;
  // The caller's list buffer is taken to hold 1024 units.
  PutPeerText(list, 1024, text.empty() ? u"]@[" : text, u"list:" + std::u16string(name ? name : u""));
  return 1;
}

// Takes the first token off the list (the list text is the peer's to change).
extern "C" PLATFORM_EXPORT int WINAPI DMCEnumListToken(LPWSTR token, LPWSTR list) {
  RecordPeerCall(u"DMCEnumListToken()");
  // An empty list, or the "]@[" of a list without items, ends the enumeration with 0.
  if (!token || !list || !*list || lstrcmpW(list, u"]@[") == 0) return 0;
  std::u16string rest = list;
  size_t end = rest.find(u';');
  std::u16string first = rest.substr(0, end);
  rest = end == std::u16string::npos ? std::u16string() : rest.substr(end + 1);
  // The rest is copied back into the caller's list in place and is never longer than the list.
  // Example: "A;B;C" gives token "A" and list "B;C"; "C" gives token "C" and an empty list, and
  // the next call answers 0.
  lstrcpyW(list, rest.c_str());
  PutPeerText(token, g_peerTextRoom, first, u"token:" + first);
  return 1;
}

extern "C" PLATFORM_EXPORT int WINAPI DMCGet(LPWSTR name, LPWSTR value) {
  RecordPeerCall(u"DMCGet(" + PeerText(name) + u")");
  PeerNode* node = ContextChild(name);
  // Items without a value line, holding only attributes or children, answer 0 and leave the buffer
  // untouched.
  if (!node || !node->hasValue || !value) return 0;
  PutPeerText(value, kPeerValueRoom, node->value, node->name);
  return 1;
}

extern "C" PLATFORM_EXPORT int WINAPI DMCGetNamedFeatureAttribute(LPWSTR name, LPWSTR attribute, LPWSTR value) {
  RecordPeerCall(u"DMCGetNamedFeatureAttribute(" + PeerText(name) + u"," + PeerText(attribute) + u")");
  PeerNode* node = ContextChild(name);
  if (!node || !attribute || !value) return 0;
  // The first attribute matching case-insensitively; its Unterminated entry is the item's name, as
  // for the item's value.
  for (auto& [key, text] : node->attributes) {
    if (lstrcmpiW(key.c_str(), attribute) == 0) {
      PutPeerText(value, kPeerValueRoom, text, node->name);
      return 1;
    }
  }
  // A known item without that attribute gets an empty value; an unknown item answers 0 without
  // touching the buffer.
  value[0] = 0;
  return 0;
}

extern "C" PLATFORM_EXPORT int WINAPI DMCEndConfig() {
  RecordPeerCall(u"DMCEndConfig()");
  // Frees every node; the context is cleared because it pointed into them.
  g_peerRoot = PeerNode{};
  g_peerContext = nullptr;
  return 1;
}

extern "C" PLATFORM_EXPORT int WINAPI DMCStartExport(LPWSTR printer, LPWSTR kind, int flag) {
  RecordPeerCall(u"DMCStartExport(" + PeerText(printer) + u"," + PeerText(kind) + u"," +
                 PeerNumber(std::to_string(flag)) + u")");
  // The previous file name is dropped first, so when the printer lookup fails the default file
  // below is used.
  g_peerExportFile.clear();
  HANDLE handle = nullptr;
  if (printer && OpenPrinterW(printer, &handle, nullptr)) {
    // The location in the system's ANSI code page, without a terminator.
    CHAR location[MAX_PATH] = {};
    DWORD type = 0, needed = 0;
    // Leaves the last byte of the zeroed buffer unwritten; needed gives the stored byte count, and
    // exactly that many bytes are converted, so the data needs no terminator.
    if (GetPrinterDataW(handle, const_cast<LPWSTR>(u"ExportTicketLocation"), &type, reinterpret_cast<LPBYTE>(location),
                        sizeof(location) - 1, &needed) == ERROR_SUCCESS &&
        needed > 0) {
      WCHAR wide[MAX_PATH] = {};
      if (MultiByteToWideChar(CP_ACP, 0, location, static_cast<int>(needed), wide, MAX_PATH - 1) > 0) {
        g_peerExportFile = wide;
      }
    }
    ClosePrinter(handle);
  }
  if (g_peerExportFile.empty()) g_peerExportFile = ModuleFolder() + u"\\cfgbroker-export.txt";
  // CREATE_ALWAYS empties the export file at the start of each session; accepted pairs are then
  // appended to it.
  HANDLE f = CreateFileW(g_peerExportFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  g_peerExportContext.clear();
  // The export lists the features the configuration holds.
  ParseTrees(ReadFileText(FindConfiguration(nullptr)));
  // The export session starts without a context until DMCSetContextPRV picks a tree.
  g_peerContext = nullptr;
  return 1;
}

extern "C" PLATFORM_EXPORT int WINAPI DMCSetContextPRV(LPWSTR path) {
  RecordPeerCall(u"DMCSetContextPRV(" + PeerText(path) + u")");
  g_peerExportContext = path ? path : u"";
  // "factory/physical/" and "current/Printing/" name the tree whose features are listed next.
  size_t slash = g_peerExportContext.find(u'/');
  // Takes the text after the first '/' without a trailing '/': "factory/physical/" gives
  // "physical", respelled "Physical". Only a bare tree name matches a root; anything else leaves
  // the context nullptr.
  std::u16string tree = slash == std::u16string::npos ? std::u16string() : g_peerExportContext.substr(slash + 1);
  if (!tree.empty() && tree.back() == u'/') tree.pop_back();
  if (lstrcmpiW(tree.c_str(), u"physical") == 0) tree = u"Physical";
  if (lstrcmpiW(tree.c_str(), u"printing") == 0) tree = u"Printing";
  g_peerContext = g_peerRoot.Child(tree, false);
  return 1;
}

extern "C" PLATFORM_EXPORT int WINAPI DMCSetExport(LPWSTR name, LPWSTR value) {
  RecordPeerCall(u"DMCSetExport(" + PeerText(name) + u"," + PeerText(value) + u")");
  if (!name || !value) return 0;
  // A listed bare name refuses every value, a listed "name=value" only that pair; refused calls
  // are still recorded.
  if (SwitchLists(u"RefuseExport", name) || SwitchLists(u"RefuseExport", std::u16string(name) + u"=" + value)) return 0;
  // "current/Printing/" → "Printing/name=value"; a factory context's pairs become comments.
  std::u16string context = g_peerExportContext;
  // Pairs of a "factory/" context get the "#factory " prefix, which ParseTrees skips as a comment.
  // Example: context "factory/physical/" and Duplex=On write "#factory Physical/Duplex=On".
  bool factory = context.rfind(u"factory/", 0) == 0;
  size_t slash = context.find(u'/');
  std::u16string tree = slash == std::u16string::npos ? context : context.substr(slash + 1);
  if (!tree.empty() && tree.back() == u'/') tree.pop_back();
  // Only "physical" is respelled here; any other tree text is written as the caller spelled it.
  if (lstrcmpiW(tree.c_str(), u"physical") == 0) tree = u"Physical";
  AppendExportLine(std::u16string(factory ? u"#factory " : u"") + tree + u"/" + name + u"=" + value + u"\n");
  return 1;
}

extern "C" PLATFORM_EXPORT int WINAPI DMCEndExport() {
  RecordPeerCall(u"DMCEndExport()");
  // DMCSetExport calls after this write nothing until the next DMCStartExport.
  g_peerExportFile.clear();
  return 1;
}

// Bound by the plug-in, never called: recorded all the same.
extern "C" PLATFORM_EXPORT int WINAPI DMCGetContext(LPWSTR path) {
  RecordPeerCall(u"DMCGetContext()");
  // Answers an empty path and 0.
  if (path) path[0] = 0;
  return 0;
}

extern "C" PLATFORM_EXPORT int WINAPI DMCSet(LPWSTR name, LPWSTR value) {
  RecordPeerCall(u"DMCSet(" + PeerText(name) + u"," + PeerText(value) + u")");
  // Records the pair and refuses it; nothing is stored.
  return 0;
}

extern "C" PLATFORM_EXPORT int WINAPI DMCGetLastCOMError() {
  RecordPeerCall(u"DMCGetLastCOMError()");
  return 0;
}

extern "C" PLATFORM_EXPORT int WINAPI DMCGetContextPRV(LPWSTR path) {
  RecordPeerCall(u"DMCGetContextPRV()");
  if (path) path[0] = 0;
  return 0;
}

// ---- The ticket manager's exports ----

extern "C" PLATFORM_EXPORT int WINAPI StartAnnotation(LPCWSTR ticketPath, LPCWSTR printerName) {
  // The ticket manager's exports only record their arguments and answer 1.
  RecordPeerCall(u"StartAnnotation(" + PeerText(ticketPath) + u"," + PeerText(printerName) + u")");
  return 1;
}

extern "C" PLATFORM_EXPORT int WINAPI EndAnnotation(LPCWSTR ticketPath) {
  RecordPeerCall(u"EndAnnotation(" + PeerText(ticketPath) + u")");
  return 1;
}

extern "C" PLATFORM_EXPORT int WINAPI Annotate(LPCWSTR item, LPCWSTR value, int result) {
  RecordPeerCall(u"Annotate(" + PeerText(item) + u"," + PeerText(value) + u"," +
                 PeerNumber(std::to_string(result)) + u")");
  return 1;
}
