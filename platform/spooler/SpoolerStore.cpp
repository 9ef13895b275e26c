// The spooler's store: registry values as the system, printer records, paths and record building.
#include "SpoolerStore.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "RecordText.h"
#include "SpoolerHandles.h"
#include "SpoolerLock.h"
#include "platform/Base.h"
#include "platform/Errors.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/internal/RegistryRead.h"
#include "platform/internal/SystemScope.h"

namespace platform::spooler {

// The Print key itself holds the PendingPrinterChange journal value; each printer is one subkey of
// kPrintersKey, named as the printer is stored.
const char16_t kPrintKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print";
const char16_t kPrintersKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
const char16_t kFormsKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";
const char16_t kMonitorsKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
// The subkey that WritePrinterValues creates under every printer's key, even when the printer has
// no data.
const char16_t kDefaultDataKey[] = u"PrinterDriverData";

namespace {

// Copies a view into an owned string, so that c_str() gives a terminated pointer for the registry
// calls.
std::u16string Z(std::u16string_view s) { return std::u16string(s); }

// An open key that closes itself.
struct Key {
  // Stays null until OpenKey succeeds; only a non-null key is closed.
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};

// With create, a missing key is made; without it, a missing key fails with the registry's error.
// Both ask for KEY_ALL_ACCESS.
LONG OpenKey(HKEY root, std::u16string_view path, bool create, Key* key) {
  std::u16string p = Z(path);
  if (create) {
    return RegCreateKeyExW(root, p.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key->h, nullptr);
  }
  return RegOpenKeyExW(root, p.c_str(), 0, KEY_ALL_ACCESS, &key->h);
}

}  // namespace

// Reads one value under SystemScope. On failure `value` is left as it was and the registry error
// is returned, so ERROR_FILE_NOT_FOUND reaches callers such as LoadPrinter, which test for it.
LONG StoreRead(std::u16string_view path, std::u16string_view name, StoredValue* value, HKEY root) {
  SystemScope system;
  DWORD type = 0;
  std::string data;
  LONG err = registry::ReadValueAsSystem(root, path, name, &type, &data);
  if (err != ERROR_SUCCESS) return err;
  value->name = Z(name);
  value->type = type;
  value->data.assign(data.begin(), data.end());
  return ERROR_SUCCESS;
}

// Creates the key when it is missing, so the first write of a new printer's value also makes its
// key.
LONG StoreWrite(std::u16string_view path, std::u16string_view name, DWORD type, const void* data, size_t size,
                HKEY root) {
  SystemScope system;
  Key key;
  LONG err = OpenKey(root, path, true, &key);
  if (err != ERROR_SUCCESS) return err;
  std::u16string n = Z(name);
  return RegSetValueExW(key.h, n.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
}

// A missing key fails at the open and a missing value fails at the delete; callers that only want
// the value gone treat ERROR_FILE_NOT_FOUND as done.
LONG StoreDeleteValue(std::u16string_view path, std::u16string_view name, HKEY root) {
  SystemScope system;
  Key key;
  LONG err = OpenKey(root, path, false, &key);
  if (err != ERROR_SUCCESS) return err;
  std::u16string n = Z(name);
  return RegDeleteValueW(key.h, n.c_str());
}

// Removes the key with all its values and subkeys (a printer's data included).
LONG StoreDeleteTree(std::u16string_view path, HKEY root) {
  SystemScope system;
  std::u16string p = Z(path);
  return RegDeleteTreeW(root, p.c_str());
}

// Each index is read twice: first with no data buffer to learn the size, then into a buffer of
// that size. The list is cleared first, so on a failure it holds only the values read before it.
LONG StoreValues(std::u16string_view path, std::vector<StoredValue>* values, HKEY root) {
  SystemScope system;
  values->clear();
  Key key;
  LONG err = OpenKey(root, path, false, &key);
  if (err != ERROR_SUCCESS) return err;
  for (DWORD i = 0;; ++i) {
    WCHAR name[16384];
    DWORD cch = 16384, type = 0, size = 0;
    err = RegEnumValueW(key.h, i, name, &cch, nullptr, &type, nullptr, &size);
    if (err == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (err != ERROR_SUCCESS) return err;
    StoredValue v;
    v.name.assign(name, cch);
    v.type = type;
    v.data.assign(size, 0);
    // The first call replaced cch with the name's length, so the buffer size is given again.
    cch = 16384;
    err = RegEnumValueW(key.h, i, name, &cch, nullptr, &type, v.data.data(), &size);
    if (err != ERROR_SUCCESS) return err;
    values->push_back(std::move(v));
  }
}

// Names are read into a 256-character buffer; a longer name fails the enumeration with its error,
// and the list keeps the names read before it.
LONG StoreSubkeys(std::u16string_view path, std::vector<std::u16string>* names, HKEY root) {
  SystemScope system;
  names->clear();
  Key key;
  LONG err = OpenKey(root, path, false, &key);
  if (err != ERROR_SUCCESS) return err;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD cch = 256;
    err = RegEnumKeyExW(key.h, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (err == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (err != ERROR_SUCCESS) return err;
    names->emplace_back(name, cch);
  }
}

// A key counts as existing when it can be opened with full access under SystemScope.
bool StoreKeyExists(std::u16string_view path, HKEY root) {
  SystemScope system;
  Key key;
  return OpenKey(root, path, false, &key) == ERROR_SUCCESS;
}

// Only REG_SZ and REG_EXPAND_SZ are read. The bytes are taken as UTF-16 and cut at the first NUL,
// so a stored "LPT1:" of 12 bytes gives 6 characters and then "LPT1:". A missing value, another
// type and a stored empty string all give an empty result.
std::u16string StoreString(std::u16string_view path, std::u16string_view name) {
  StoredValue v;
  if (StoreRead(path, name, &v) != ERROR_SUCCESS) return {};
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return {};
  std::u16string s(reinterpret_cast<const char16_t*>(v.data.data()), v.data.size() / 2);
  size_t end = s.find(u'\0');
  if (end != std::u16string::npos) s.resize(end);
  return s;
}

// The type is not checked; any 4-byte value is read as a number, and any other size gives the
// fallback.
DWORD StoreDword(std::u16string_view path, std::u16string_view name, DWORD fallback) {
  StoredValue v;
  if (StoreRead(path, name, &v) != ERROR_SUCCESS || v.data.size() != 4) return fallback;
  DWORD d;
  std::memcpy(&d, v.data.data(), 4);
  return d;
}

// Writes the terminator too: (size + 1) * 2 bytes, so "COM1:" takes 12 bytes.
LONG StoreWriteString(std::u16string_view path, std::u16string_view name, std::u16string_view text, DWORD type) {
  std::u16string t = Z(text);
  return StoreWrite(path, name, type, t.c_str(), (t.size() + 1) * 2);
}

LONG StoreWriteDword(std::u16string_view path, std::u16string_view name, DWORD value) {
  return StoreWrite(path, name, REG_DWORD, &value, 4);
}

// Stops at the first empty item (a double NUL) or at maxChars, whichever comes first, and never
// reads past maxChars. "a\0bc\0\0" gives {"a", "bc"}. An empty item in the middle ends the list,
// so the items after it are not returned.
std::vector<std::u16string> SplitMultiString(const WCHAR* text, size_t maxChars) {
  std::vector<std::u16string> items;
  if (!text) return items;
  size_t i = 0;
  while (i < maxChars && text[i]) {
    size_t start = i;
    while (i < maxChars && text[i]) ++i;
    items.emplace_back(text + start, i - start);
    // Steps over the NUL that ended the item.
    ++i;
  }
  return items;
}

std::vector<std::u16string> StoreMultiString(std::u16string_view path, std::u16string_view name) {
  StoredValue v;
  if (StoreRead(path, name, &v) != ERROR_SUCCESS || v.type != REG_MULTI_SZ) return {};
  return SplitMultiString(reinterpret_cast<const WCHAR*>(v.data.data()), v.data.size() / 2);
}

// Each item is followed by a NUL and one more NUL ends the list: {"a", "bc"} gives "a\0bc\0\0" (7
// characters), and an empty list gives a single NUL.
std::u16string JoinMultiString(const std::vector<std::u16string>& items) {
  std::u16string out;
  for (const auto& item : items) {
    out += item;
    out += u'\0';
  }
  out += u'\0';
  return out;
}

// A missing machine counts as 32-bit.
std::u16string MachineEnvironment() {
  auto machine = CurrentMachine();
  return machine && machine->Profile().is64Bit ? u"Windows x64" : u"Windows NT x86";
}

std::u16string DriverDirectory() {
  auto machine = CurrentMachine();
  bool x64 = machine && machine->Profile().is64Bit;
  // The directory follows the same 64-bit choice as MachineEnvironment, so a driver's files and
  // its key name the same architecture.
  return u"C:\\WINDOWS\\system32\\spool\\drivers\\" + std::u16string(x64 ? u"x64" : u"w32x86");
}

// The version 3 directory, matching the Version-3 key that DriverKey names.
std::u16string DriverVersionDirectory() { return DriverDirectory() + u"\\3"; }

std::u16string SpoolDirectory() { return u"C:\\WINDOWS\\system32\\spool\\PRINTERS"; }

std::u16string DriverKey(std::u16string_view driverName) {
  return std::u16string(kPrintKey) + u"\\Environments\\" + MachineEnvironment() + u"\\Drivers\\Version-3\\" +
         Z(driverName);
}

// The name is appended as it is. ReadPrinter passes the stored spelling, and DecodeChange has
// checked the journal's names for a backslash.
std::u16string PrinterKey(std::u16string_view name) { return std::u16string(kPrintersKey) + u"\\" + Z(name); }

// Enumeration errors are ignored, so a missing Printers key gives an empty list.
std::vector<std::u16string> PrinterNames() {
  std::vector<std::u16string> names;
  StoreSubkeys(kPrintersKey, &names);
  return names;
}

namespace {

// The journal of the printer change being made (a value of the Print key).
const char16_t kPendingChange[] = u"PendingPrinterChange";

// Printer records as last read whole under the spooler lock, by upper-cased name, with the
// registry's write stamp they were read at. While the stamp stays the same no process has written
// to the registry since, so the record is what a new read would give; any write (this process's,
// another's, a printer change's journal) moves the stamp and the records are read again.
struct LoadedPrinters {
  std::mutex lock;
  registry::WriteStamp stamp;
  std::unordered_map<std::u16string, PrinterRecord> records;
};

// When this many records are kept, the whole map is cleared before the next one is added, rather
// than one entry being dropped.
constexpr size_t kMaxLoadedPrinters = 64;

// Built once and never freed. The fork handlers lock the map before fork and unlock it in both
// parent and child, so a child never inherits the mutex held by a thread it does not have.
LoadedPrinters& Loaded() {
  static LoadedPrinters* loaded = [] {
    auto* created = new LoadedPrinters;  // never destroyed: printers are read at exit
    // A leaf lock: a child is not forked while another thread holds it.
    ::pthread_atfork([] { Loaded().lock.lock(); }, [] { Loaded().lock.unlock(); }, [] { Loaded().lock.unlock(); });
    return created;
  }();
  return *loaded;
}

// The fields LoadPrinter fills: all but a record's previous name and server, which are the caller's.
void CopyLoadedFields(const PrinterRecord& from, PrinterRecord* to) {
  // Saves the two caller-owned fields, copies everything else over them, then puts them back. A
  // cache hit therefore never replaces the caller's server name, and a kept entry never takes on
  // the caller's previous name.
  std::u16string previousName = std::move(to->previousName);
  std::u16string serverName = std::move(to->serverName);
  *to = from;
  to->previousName = std::move(previousName);
  to->serverName = std::move(serverName);
}

// Runs without the spooler lock. It is a hit only when the registry's current stamp can be read
// and equals the stamp the map was filled at; otherwise it is a miss and the caller reads from the
// store.
bool FindLoadedPrinter(const std::u16string& fold, PrinterRecord* r) {
  registry::WriteStamp now;
  if (!registry::CurrentWriteStamp(&now)) return false;
  LoadedPrinters& loaded = Loaded();
  std::lock_guard<std::mutex> guard(loaded.lock);
  if (!(loaded.stamp == now)) return false;
  auto it = loaded.records.find(fold);
  if (it == loaded.records.end()) return false;
  CopyLoadedFields(it->second, r);
  return true;
}

// A record read at a different stamp clears every entry first, so the map only ever holds records
// read at one stamp.
void KeepLoadedPrinter(const registry::WriteStamp& stamp, const std::u16string& fold, const PrinterRecord& r) {
  LoadedPrinters& loaded = Loaded();
  std::lock_guard<std::mutex> guard(loaded.lock);
  if (!(loaded.stamp == stamp) || loaded.records.size() >= kMaxLoadedPrinters) loaded.records.clear();
  loaded.stamp = stamp;
  CopyLoadedFields(r, &loaded.records[fold]);
}

// Reads the printer's record from the store (the spooler lock held).
bool ReadPrinter(std::u16string_view name, PrinterRecord* r) {
  std::u16string stored;
  for (const auto& n : PrinterNames()) {
    if (CompareNoCase(n, name) == 0) stored = n;
  }
  if (stored.empty()) return false;
  std::u16string key = PrinterKey(stored);
  r->name = stored;
  r->shareName = StoreString(key, u"Share Name");
  r->portName = StoreString(key, u"Port");
  r->driverName = StoreString(key, u"Printer Driver");
  r->comment = StoreString(key, u"Description");
  r->location = StoreString(key, u"Location");
  r->sepFile = StoreString(key, u"Separator File");
  r->printProcessor = StoreString(key, u"Print Processor");
  r->datatype = StoreString(key, u"Datatype");
  r->parameters = StoreString(key, u"Parameters");
  r->attributes = StoreDword(key, u"Attributes");
  r->priority = StoreDword(key, u"Priority", 1);
  r->defaultPriority = StoreDword(key, u"Default Priority");
  r->startTime = StoreDword(key, u"StartTime");
  r->untilTime = StoreDword(key, u"UntilTime");
  r->status = StoreDword(key, u"Status");
  StoredValue dm;
  r->devmode.clear();
  // A stored devmode whose own sizes overrun its bytes is dropped, and the record reports none.
  if (StoreRead(key, u"Default DevMode", &dm) == ERROR_SUCCESS && DevmodeSizesValid(dm.data.data(), dm.data.size())) {
    r->devmode = dm.data;
  }
  r->administrators = StoreMultiString(key, u"Administrators");
  return true;
}

}  // namespace

// Names that are empty, longer than 220 characters or hold a backslash are refused, so a name
// always stays one subkey of Printers. A cache hit takes no lock; a miss reads under the spooler
// lock, whose constructor finishes any journaled change first.
bool LoadPrinter(std::u16string_view name, PrinterRecord* r) {
  if (name.empty() || name.size() > 220 || name.find(u'\\') != std::u16string_view::npos) return false;
  std::u16string fold = ToUpper(name);
  if (FindLoadedPrinter(fold, r)) return true;
  SpoolerLock lock;
  registry::WriteStamp before, after;
  bool stamped = registry::CurrentWriteStamp(&before);
  if (!ReadPrinter(name, r)) return false;
  // Kept only when nothing was written meanwhile and no change is pending in the journal (the next
  // holder of the lock would apply it first).
  StoredValue pending;
  // Reading the journal writes nothing, so it does not move the stamp compared below.
  if (stamped && StoreRead(kPrintKey, kPendingChange, &pending) == ERROR_FILE_NOT_FOUND &&
      registry::CurrentWriteStamp(&after) && after == before) {
    KeepLoadedPrinter(before, fold, *r);
  }
  return true;
}

namespace {

// Armed by KillDuringNextPrinterChange; exchange disarms it, so each arming kills the process
// once.
std::atomic<bool> g_killDuringChange{false};  // platform/testing/KillPoints.h

// Ends the process as a kill would, halfway through a change, when a test asked for it.
void KillPoint() {
  if (g_killDuringChange.exchange(false)) ::kill(::getpid(), SIGKILL);
}

// Writes every value of the printer's key; the first failure is returned.
LONG WritePrinterValues(const PrinterRecord& r) {
  // err chains the writes: after the first failure the text and number helpers skip the rest, and
  // that error is returned. Name is written first, then the text and number values, the devmode,
  // the administrators and the data key.
  std::u16string key = PrinterKey(r.name);
  LONG err = StoreWriteString(key, u"Name", r.name);
  auto text = [&](const char16_t* name, const std::u16string& value) {
    if (err == ERROR_SUCCESS) err = StoreWriteString(key, name, value);
  };
  auto number = [&](const char16_t* name, DWORD value) {
    if (err == ERROR_SUCCESS) err = StoreWriteDword(key, name, value);
  };
  text(u"Share Name", r.shareName);
  // A kill here leaves a key with Name and Share Name new and the rest old, the state the journal
  // is there to repair.
  KillPoint();
  text(u"Port", r.portName);
  text(u"Printer Driver", r.driverName);
  text(u"Description", r.comment);
  text(u"Location", r.location);
  text(u"Separator File", r.sepFile);
  text(u"Print Processor", r.printProcessor);
  text(u"Datatype", r.datatype);
  text(u"Parameters", r.parameters);
  number(u"Attributes", r.attributes);
  number(u"Priority", r.priority);
  number(u"Default Priority", r.defaultPriority);
  number(u"StartTime", r.startTime);
  number(u"UntilTime", r.untilTime);
  number(u"Status", r.status);
  if (err != ERROR_SUCCESS) return err;
  if (r.devmode.empty()) {
    err = StoreDeleteValue(key, u"Default DevMode");
    // A devmode value that is already missing counts as removed.
    if (err == ERROR_FILE_NOT_FOUND) err = ERROR_SUCCESS;
  } else {
    err = StoreWrite(key, u"Default DevMode", REG_BINARY, r.devmode.data(), r.devmode.size());
  }
  if (err != ERROR_SUCCESS) return err;
  std::u16string administrators = JoinMultiString(r.administrators);
  // The size covers every NUL JoinMultiString added; an empty list writes 2 bytes, a single NUL.
  err = StoreWrite(key, u"Administrators", REG_MULTI_SZ, administrators.data(), administrators.size() * 2);
  if (err != ERROR_SUCCESS) return err;
  // Every printer has its default data key.
  Key data;
  // This open goes past the Store helpers, so it takes SystemScope itself.
  SystemScope system;
  return OpenKey(HKEY_LOCAL_MACHINE, key + u"\\" + kDefaultDataKey, true, &data);
}

// The journal holds the change's kind and every field the change writes, as RecordText lines. The
// devmode goes in as raw bytes and the administrators as one NUL-joined text; RecordText escapes
// their control bytes, so neither can end a line. serverName is not journaled.
std::string EncodeChange(PrinterChange change, const PrinterRecord& r) {
  RecordText t;
  t.Add("Change", change == PrinterChange::Save ? "Save" : change == PrinterChange::Rename ? "Rename" : "Delete");
  t.AddText("Name", r.name);
  t.AddText("PreviousName", r.previousName);
  t.AddText("ShareName", r.shareName);
  t.AddText("Port", r.portName);
  t.AddText("Driver", r.driverName);
  t.AddText("Comment", r.comment);
  t.AddText("Location", r.location);
  t.AddText("SeparatorFile", r.sepFile);
  t.AddText("PrintProcessor", r.printProcessor);
  t.AddText("Datatype", r.datatype);
  t.AddText("Parameters", r.parameters);
  t.AddNumber("Attributes", r.attributes);
  t.AddNumber("Priority", r.priority);
  t.AddNumber("DefaultPriority", r.defaultPriority);
  t.AddNumber("StartTime", r.startTime);
  t.AddNumber("UntilTime", r.untilTime);
  t.AddNumber("Status", r.status);
  t.Add("DevMode", std::string_view(reinterpret_cast<const char*>(r.devmode.data()), r.devmode.size()));
  t.AddText("Administrators", JoinMultiString(r.administrators));
  return t.Encoded();
}

// Refuses an unknown kind and any name that LoadPrinter would refuse; previousName is checked only
// for Rename. A missing number decodes as 0 (a missing Priority gives 0, not ReadPrinter's 1), and
// numbers are cut to 32 bits by the cast.
bool DecodeChange(const std::string& text, PrinterChange* change, PrinterRecord* r) {
  RecordText t;
  if (!t.Parse(text)) return false;
  std::string kind = t.Bytes("Change");
  if (kind != "Save" && kind != "Delete" && kind != "Rename") return false;
  *change = kind == "Save" ? PrinterChange::Save : kind == "Rename" ? PrinterChange::Rename : PrinterChange::Delete;
  r->name = t.Text("Name");
  if (r->name.empty() || r->name.size() > 220 || r->name.find(u'\\') != std::u16string::npos) return false;
  r->previousName = t.Text("PreviousName");
  if (*change == PrinterChange::Rename &&
      (r->previousName.empty() || r->previousName.size() > 220 || r->previousName.find(u'\\') != std::u16string::npos)) {
    return false;
  }
  r->shareName = t.Text("ShareName");
  r->portName = t.Text("Port");
  r->driverName = t.Text("Driver");
  r->comment = t.Text("Comment");
  r->location = t.Text("Location");
  r->sepFile = t.Text("SeparatorFile");
  r->printProcessor = t.Text("PrintProcessor");
  r->datatype = t.Text("Datatype");
  r->parameters = t.Text("Parameters");
  r->attributes = static_cast<DWORD>(t.Number("Attributes"));
  r->priority = static_cast<DWORD>(t.Number("Priority"));
  r->defaultPriority = static_cast<DWORD>(t.Number("DefaultPriority"));
  r->startTime = static_cast<DWORD>(t.Number("StartTime"));
  r->untilTime = static_cast<DWORD>(t.Number("UntilTime"));
  r->status = static_cast<DWORD>(t.Number("Status"));
  std::string devmode = t.Bytes("DevMode");
  r->devmode.assign(devmode.begin(), devmode.end());
  std::u16string administrators = t.Text("Administrators");
  // Undoes EncodeChange's join; the list stops at its first empty item.
  r->administrators = SplitMultiString(administrators.c_str(), administrators.size());
  return true;
}

// Copies a key with its values and subkeys (the printer's data) to another path.
LONG CopyTree(const std::u16string& from, const std::u16string& to) {
  std::vector<StoredValue> values;
  LONG err = StoreValues(from, &values);
  if (err != ERROR_SUCCESS) return err;
  for (const StoredValue& v : values) {
    err = StoreWrite(to, v.name, v.type, v.data.data(), v.data.size());
    if (err != ERROR_SUCCESS) return err;
  }
  std::vector<std::u16string> subkeys;
  err = StoreSubkeys(from, &subkeys);
  if (err != ERROR_SUCCESS) return err;
  for (const std::u16string& k : subkeys) {
    err = CopyTree(from + u"\\" + k, to + u"\\" + k);
    if (err != ERROR_SUCCESS) return err;
  }
  return ERROR_SUCCESS;
}

// Applies a change written to the journal; the journal is cleared once it is applied whole.
LONG ApplyChange(PrinterChange change, const PrinterRecord& r) {
  LONG err = ERROR_SUCCESS;
  if (change == PrinterChange::Rename) {
    // The old key goes only once its copy is whole; a second application finds it gone.
    std::u16string oldKey = PrinterKey(r.previousName), newKey = PrinterKey(r.name);
    if (StoreKeyExists(oldKey)) {
      // Registry keys ignore case, so for a rename that only changes case both paths name one key;
      // deleting it or, later, the old key would remove the printer itself. Otherwise this clears
      // a partial copy left by an interrupted attempt.
      if (CompareNoCase(r.previousName, r.name) != 0) StoreDeleteTree(newKey);
      err = CopyTree(oldKey, newKey);
      if (err == ERROR_SUCCESS) err = WritePrinterValues(r);
      KillPoint();
      if (err == ERROR_SUCCESS && CompareNoCase(r.previousName, r.name) != 0) err = StoreDeleteTree(oldKey);
    } else {
      err = WritePrinterValues(r);
    }
  } else if (change == PrinterChange::Save) {
    err = WritePrinterValues(r);
  } else {
    // Jobs go before the key, so a kill between the two leaves the key and the journal, and the
    // delete is repeated.
    DeleteJobsOf(r.name);
    KillPoint();
    err = StoreDeleteTree(PrinterKey(r.name));
    if (err == ERROR_FILE_NOT_FOUND) err = ERROR_SUCCESS;  // applied once already
  }
  if (err != ERROR_SUCCESS) return err;
  err = StoreDeleteValue(kPrintKey, kPendingChange);
  return err == ERROR_FILE_NOT_FOUND ? LONG(ERROR_SUCCESS) : err;
}

}  // namespace

// Under the spooler lock the journal is written before any printer value, so a kill at any later
// point leaves a journal that the next lock holder replays. Journals over kMaxRecordBytes are
// refused before being written, because Parse refuses such a record whole and it could never be
// replayed.
LONG ChangePrinter(PrinterChange change, const PrinterRecord& r) {
  SpoolerLock lock;
  std::string journal = EncodeChange(change, r);
  if (journal.size() > kMaxRecordBytes) return ERROR_INVALID_PARAMETER;
  LONG err = StoreWrite(kPrintKey, kPendingChange, REG_BINARY, journal.data(), journal.size());
  if (err != ERROR_SUCCESS) return err;
  return ApplyChange(change, r);
}

// Called by SpoolerLock's constructor with the lock just taken and the thread's depth already
// counted, so any SpoolerLock taken during the replay does not wait.
void FinishPendingPrinterChange() {
  StoredValue pending;
  if (StoreRead(kPrintKey, kPendingChange, &pending) != ERROR_SUCCESS) return;
  PrinterChange change;
  PrinterRecord r;
  std::string text(pending.data.begin(), pending.data.end());
  if (DecodeChange(text, &change, &r)) {
    ApplyChange(change, r);  // a failure leaves the journal for the next holder
  } else {
    StoreDeleteValue(kPrintKey, kPendingChange);  // nothing that can be applied
  }
}

}  // namespace platform::spooler

namespace platform::testing {

// Arms one kill at the next KillPoint reached, either after Share Name in WritePrinterValues, or
// in ApplyChange before a rename deletes its old key or a delete removes its key.
void KillDuringNextPrinterChange() { spooler::g_killDuringChange = true; }

}  // namespace platform::testing

namespace platform::spooler {

// Both fields are added as size_t, so the sum cannot wrap.
size_t DevmodeTotalSize(const DEVMODEW* dm) { return size_t(dm->dmSize) + dm->dmDriverExtra; }

// dmSize and dmDriverExtra come before dmFields, so at least that many bytes are needed to read
// them. Only those two fields of head are used; the copy is capped at what the caller has. With
// dmSize 220 and 100 driver bytes, 300 available bytes fail because 320 > 300.
bool DevmodeSizesValid(const void* devmode, size_t available) {
  if (!devmode || available < offsetof(DEVMODEW, dmFields)) return false;
  DEVMODEW head;
  std::memcpy(&head, devmode, std::min(available, sizeof(head)));
  // The public part must at least reach dmFields and lie within what the caller has.
  if (head.dmSize < offsetof(DEVMODEW, dmFormName) || head.dmSize > sizeof(DEVMODEW)) return false;
  return size_t(head.dmSize) + head.dmDriverExtra <= available;
}

// Starts with `count` zeroed structs; strings and blobs are appended after them. Each fixup pairs
// a pointer field's offset with its data's offset.
RecordBuilder::RecordBuilder(size_t structSize, size_t count)
    : m_structSize(structSize), m_bytes(structSize * count, 0) {}

void RecordBuilder::SetDword(size_t index, size_t offset, DWORD value) {
  std::memcpy(At(index) + offset, &value, 4);
}

// Rounds the current end up to `align` and pads with zeros: a 13-byte buffer with align 8 puts the
// data at 16. Returns the data's offset.
size_t RecordBuilder::Append(const void* data, size_t size, size_t align) {
  size_t pos = (m_bytes.size() + align - 1) / align * align;
  m_bytes.resize(pos + size, 0);
  if (size) std::memcpy(m_bytes.data() + pos, data, size);
  return pos;
}

// A missing text leaves the pointer field zero (null); an empty text still gets its terminator and
// a non-null pointer.
void RecordBuilder::SetString(size_t index, size_t offset, const std::optional<std::u16string>& text) {
  if (!text) return;
  size_t pos = Append(text->c_str(), (text->size() + 1) * 2, 2);
  m_fixups.emplace_back(index * m_structSize + offset, pos);
}

// Always writes, so an empty list still gets one NUL and a non-null pointer.
void RecordBuilder::SetMultiString(size_t index, size_t offset, const std::vector<std::u16string>& items) {
  std::u16string joined = JoinMultiString(items);
  size_t pos = Append(joined.data(), joined.size() * 2, 2);
  m_fixups.emplace_back(index * m_structSize + offset, pos);
}

// Null or empty data leaves the field null. Blobs are 8-aligned within the record, and Deliver
// keeps that alignment in the caller's buffer.
void RecordBuilder::SetBlob(size_t index, size_t offset, const void* data, size_t size) {
  if (!data || !size) return;
  size_t pos = Append(data, size, 8);
  m_fixups.emplace_back(index * m_structSize + offset, pos);
}

// A buffer that is too small is reported as ERROR_INSUFFICIENT_BUFFER through the last error; the
// needed size is set in every case.
BOOL RecordBuilder::Deliver(LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
  DWORD status = DeliverStatus(buffer, cbBuf, pcbNeeded);
  if (status == ERROR_MORE_DATA) status = ERROR_INSUFFICIENT_BUFFER;
  if (status != ERROR_SUCCESS) {
    SetLastError(status);
    return FALSE;
  }
  return TRUE;
}

// With pointers, 8 extra bytes are asked for, so that the shift below always fits: two 40-byte
// structs with data up to 130 bytes need 138. A result of zero means no structs and no data.
DWORD RecordBuilder::DeliverStatus(LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded) {
  // Room for the worst alignment of the caller's buffer.
  size_t needed = m_bytes.size() + (m_fixups.empty() ? 0 : 8);
  if (pcbNeeded) *pcbNeeded = static_cast<DWORD>(needed);
  if (needed == 0) return ERROR_SUCCESS;  // an empty list needs no buffer
  if (!buffer || cbBuf < needed) return ERROR_MORE_DATA;
  // Zeroes everything delivered, including the padding and the gap the shift leaves.
  std::memset(buffer, 0, cbBuf < needed ? cbBuf : needed);
  // Blobs need 8-byte alignment relative to the buffer: shift the data area when the buffer is not.
  size_t shift = (8 - (reinterpret_cast<uintptr_t>(buffer) % 8)) % 8;
  // The structs end where the lowest-placed data begins; without pointers the whole record is
  // copied as it is.
  size_t structs = m_fixups.empty() ? m_bytes.size() : 0;
  if (!m_fixups.empty()) {
    structs = m_bytes.size();
    for (const auto& f : m_fixups) structs = std::min(structs, f.second);
  }
  std::memcpy(buffer, m_bytes.data(), structs);
  // The data area moves by shift (0 to 7) so that offsets that are multiples of 8 land on
  // 8-aligned addresses. A buffer at an address ending in 3 gets a shift of 5, and at most needed
  // bytes are written.
  std::memcpy(buffer + structs + shift, m_bytes.data() + structs, m_bytes.size() - structs);
  // Each pointer field gets the absolute address of its data; memcpy is used because the field's
  // address may not be aligned.
  for (const auto& f : m_fixups) {
    BYTE* target = buffer + f.second + shift;
    std::memcpy(buffer + f.first, &target, sizeof(target));
  }
  return ERROR_SUCCESS;
}

}  // namespace platform::spooler
