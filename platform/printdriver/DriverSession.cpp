// A session on one printer's core driver: feature description, resources, the plug-in and devmodes.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "FeatureFile.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Modules.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "TreePage.h"
#include "../spooler/SpoolerHandles.h"
#include "../spooler/SpoolerLock.h"
#include "platform/internal/PrintDriverHost.h"

namespace platform::printdriver {

namespace {

// Opens driver sessions for a printer or a bare driver. A session reads the driver record, gets
// its feature description from a process-wide cache checked against file stamps and UI language,
// loads the plug-in named in the driver's INI file, and publishes a CoreServices object to it.
// CoreServices answers the plug-in's questions about features, options and constraints over a
// devmode or the defaults, records every SetOptions call in a process-wide list, and without a
// devmode stores printer-wide options in the spooler's devmode. The two procedures in g_procs
// serve UI callbacks and accept only trees registered through RegisterTree, whose set this mutex
// guards.
std::mutex g_treesLock;

std::mutex g_coreOptionsCallsLock;
// Allocated once and never freed, so it stays usable during static destruction. It is only touched
// under g_coreOptionsCallsLock.
std::vector<CoreOptionsCall>& CoreOptionsCallList() {
  static auto* calls = new std::vector<CoreOptionsCall>();
  return *calls;
}

void RecordCoreOptionsCall(CoreOptionsCall call) {
  std::lock_guard<std::mutex> lock(g_coreOptionsCallsLock);
  CoreOptionsCallList().push_back(std::move(call));
}

// Addresses of the UiTrees currently registered. TreeFromDriverObject uses it to vet a driver
// object before casting it.
std::set<const void*>& LiveTrees() {
  static auto* trees = new std::set<const void*>();
  return *trees;
}

// Reads in 64 KiB chunks and stops once the data passes kMaxFeatureFileBytes, so at most one chunk
// more than the limit is kept. ok becomes true whenever the file opened, and a read error ends the
// loop with the data read so far.
std::string ReadWholeFile(const std::u16string& path, bool* ok) {
  *ok = false;
  HANDLE f = CreateFileW(path.c_str(), 0x80000000u /*GENERIC_READ*/, FILE_SHARE_READ, nullptr, 3 /*OPEN_EXISTING*/,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  std::string data;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof(buf), &got, nullptr) && got) {
    data.append(buf, got);
    if (data.size() > kMaxFeatureFileBytes) break;
  }
  CloseHandle(f);
  *ok = true;
  return data;
}

// The core driver's services the plug-in receives through PublishDriverInterface.
class CoreServices final : public IPrintOemDriverUI, public IPrintCoreHelper {
 public:
  // The session is not owned here, and the object starts with one reference held by whoever
  // creates it.
  explicit CoreServices(DriverSession* session) : m_session(session) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IUnknown is answered with the IPrintOemDriverUI base, so every IUnknown query yields the
    // same pointer.
    if (riid == IID_IUnknown || riid == IID_IPrintOemDriverUI) {
      *ppv = static_cast<IPrintOemDriverUI*>(this);
    } else if (riid == IID_IPrintCoreHelper) {
      *ppv = static_cast<IPrintCoreHelper*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG n = InterlockedDecrement(&m_refs);
    // The object deletes itself when the last reference goes.
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  STDMETHODIMP DrvGetDriverSetting(PVOID pci, PCSTR Feature, PVOID pOutput, DWORD cbSize, PDWORD pcbNeeded,
                                   PDWORD pdwOptionsReturned) override;
  STDMETHODIMP DrvUpgradeRegistrySetting(HANDLE, PCSTR, PCSTR) override { return E_NOTIMPL; }
  STDMETHODIMP DrvUpdateUISetting(PVOID pci, PVOID pOptItem, DWORD dwPreviousSelection, DWORD dwMode) override;

  STDMETHODIMP GetOption(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR feature, PCSTR* ppszOption) override {
    if (!feature || !ppszOption) return E_POINTER;
    // Without a devmode of at least the driver's size, the default devmode's selections are used.
    auto sel = Selections(pDevmode, cbSize);
    int f = m_session->Features().FindFeature(feature);
    if (f < 0) return E_INVALIDARG;
    *ppszOption = m_session->Features().features[size_t(f)].options[sel[size_t(f)]].keyword.c_str();
    return S_OK;
  }
  STDMETHODIMP SetOptions(PDEVMODEW pDevmode, DWORD cbSize, BOOL resolve, const PRINT_FEATURE_OPTION* pairs,
                          DWORD cPairs, PDWORD pcPairsWritten, PDWORD pdwResult) override {
    return platform::GuardedHr([&]() -> HRESULT {
      return RecordedSetOptions(pDevmode, cbSize, resolve, pairs, cPairs, pcPairsWritten, pdwResult);
    });
  }
  // The call is recorded with its printer, whether a devmode was given, the resolve flag and at
  // most kMaxRecordedPairs pairs, with null strings recorded as empty. The result and conflict
  // state are filled in after the work is done. The output counters are written even when the call
  // fails.
  HRESULT RecordedSetOptions(PDEVMODEW pDevmode, DWORD cbSize, BOOL resolve, const PRINT_FEATURE_OPTION* pairs,
                             DWORD cPairs, PDWORD pcPairsWritten, PDWORD pdwResult) {
    CoreOptionsCall call;
    call.printer = m_session->PrinterName();
    call.devmode = pDevmode != nullptr;
    call.resolve = resolve != FALSE;
    for (DWORD i = 0; pairs && i < cPairs && i < kMaxRecordedPairs; ++i) {
      call.pairs.emplace_back(pairs[i].pszFeature ? pairs[i].pszFeature : "",
                              pairs[i].pszOption ? pairs[i].pszOption : "");
    }
    DWORD written = 0, conflicts = SETOPTIONS_RESULT_NO_CONFLICT;
    HRESULT hr = SetOptionsOf(pDevmode, cbSize, resolve, pairs, cPairs, &written, &conflicts);
    call.result = hr;
    call.conflicts = conflicts;
    if (pcPairsWritten) *pcPairsWritten = written;
    if (pdwResult) *pdwResult = conflicts;
    RecordCoreOptionsCall(std::move(call));
    return hr;
  }
  STDMETHODIMP EnumConstrainedOptions(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR feature, PCSTR** list,
                                      DWORD* count) override {
    if (!feature || !list || !count) return E_POINTER;
    auto sel = Selections(pDevmode, cbSize);
    const FeatureSet& fs = m_session->Features();
    int f = fs.FindFeature(feature);
    if (f < 0) return E_INVALIDARG;
    // The list returned points into m_strings, so it is valid only until the next call of this
    // method on this object.
    m_strings.clear();
    for (size_t o = 0; o < fs.features[size_t(f)].options.size(); ++o) {
      if (Conflicts(fs, sel, f, static_cast<int>(o))) m_strings.push_back(fs.features[size_t(f)].options[o].keyword.c_str());
    }
    *list = m_strings.data();
    *count = static_cast<DWORD>(m_strings.size());
    // E_FAIL signals that no option of the feature is constrained under the current selections.
    return m_strings.empty() ? E_FAIL : S_OK;
  }
  // Each constraint is checked in both directions. Whenever the given option sits on one side and
  // the other side's option is currently selected, that other feature and option are reported.
  // With no such pair the method still returns S_OK with a count of zero.
  STDMETHODIMP WhyConstrained(const DEVMODEW* pDevmode, DWORD cbSize, PCSTR feature, PCSTR option,
                              const PRINT_FEATURE_OPTION** pairs, DWORD* count) override {
    if (!feature || !option || !pairs || !count) return E_POINTER;
    auto sel = Selections(pDevmode, cbSize);
    const FeatureSet& fs = m_session->Features();
    int f = fs.FindFeature(feature);
    int o = fs.FindOption(f, option);
    if (o < 0) return E_INVALIDARG;
    m_pairs.clear();
    for (const auto& c : fs.constraints) {
      for (int side = 0; side < 2; ++side) {
        const FeatureOptionRef& me = side ? c.second : c.first;
        const FeatureOptionRef& other = side ? c.first : c.second;
        if (me.feature == f && me.option == o && sel[size_t(other.feature)] == other.option) {
          const FeatureDef& of = fs.features[size_t(other.feature)];
          m_pairs.push_back({of.keyword.c_str(), of.options[size_t(other.option)].keyword.c_str()});
        }
      }
    }
    *pairs = m_pairs.data();
    *count = static_cast<DWORD>(m_pairs.size());
    return S_OK;
  }
  STDMETHODIMP EnumFeatures(PCSTR** list, DWORD* count) override {
    if (!list || !count) return E_POINTER;
    // Each of these list methods reuses its own array, so a list stays valid only until the next
    // call of the same method.
    m_features.clear();
    for (const auto& f : m_session->Features().features) m_features.push_back(f.keyword.c_str());
    *list = m_features.data();
    *count = static_cast<DWORD>(m_features.size());
    return S_OK;
  }
  STDMETHODIMP EnumOptions(PCSTR feature, PCSTR** list, DWORD* count) override {
    if (!feature || !list || !count) return E_POINTER;
    int f = m_session->Features().FindFeature(feature);
    if (f < 0) return E_INVALIDARG;
    m_options.clear();
    for (const auto& o : m_session->Features().features[size_t(f)].options) m_options.push_back(o.keyword.c_str());
    *list = m_options.data();
    *count = static_cast<DWORD>(m_options.size());
    return S_OK;
  }
  STDMETHODIMP GetFontSubstitution(PCWSTR, PCWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SetFontSubstitution(PCWSTR, PCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP CreateInstanceOfMSXMLObject(REFCLSID, IUnknown*, DWORD, REFIID, LPVOID* ppv) override {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
  }

  // Option o of feature f conflicts if a constraint pairs it with an option now selected in
  // another feature, or if an invalid combination names it while all its other entries are
  // selected. For a combination {(A,1),(B,2)} with B at 2, option 1 of A conflicts; with B at 0 it
  // does not. An entry naming f with a different option also clears the match.
  static bool Conflicts(const FeatureSet& fs, const std::vector<WORD>& sel, int f, int o) {
    for (const auto& c : fs.constraints) {
      if (c.first.feature == f && c.first.option == o && sel[size_t(c.second.feature)] == c.second.option) return true;
      if (c.second.feature == f && c.second.option == o && sel[size_t(c.first.feature)] == c.first.option) return true;
    }
    for (const auto& combo : fs.invalidCombinations) {
      bool mine = false, others = true;
      for (const auto& r : combo) {
        if (r.feature == f) {
          mine = mine || r.option == o;
          if (r.option != o) others = false;
        } else if (sel[size_t(r.feature)] != r.option) {
          others = false;
        }
      }
      if (mine && others) return true;
    }
    return false;
  }

 private:
  static constexpr DWORD kMaxRecordedPairs = 256;

  // With a devmode, it works on a copy of the first DevmodeSize() bytes. Pairs with a null string
  // or an unknown feature or option are skipped. No constraint check is made, so the conflict
  // state stays at no conflict. E_INVALIDARG reports that some pair was skipped, even though the
  // others were still written.
  HRESULT SetOptionsOf(PDEVMODEW pDevmode, DWORD cbSize, BOOL resolve, const PRINT_FEATURE_OPTION* pairs, DWORD cPairs,
                       DWORD* written, DWORD* conflicts) {
    if (!pairs) return E_POINTER;
    // Without a devmode: the printer's own installable options.
    if (!pDevmode) {
      // The printer-wide path takes no devmode and so accepts no size.
      if (cbSize != 0) return E_INVALIDARG;
      return m_session->SetPrinterOptions(resolve, pairs, cPairs, written, conflicts);
    }
    if (cbSize < m_session->DevmodeSize()) return E_INVALIDARG;
    BYTE* bytes = reinterpret_cast<BYTE*>(pDevmode);
    std::vector<BYTE> dm(bytes, bytes + m_session->DevmodeSize());
    auto sel = m_session->SelectionsOf(dm);
    for (DWORD i = 0; i < cPairs; ++i) {
      if (!pairs[i].pszFeature || !pairs[i].pszOption) continue;
      int f = m_session->Features().FindFeature(pairs[i].pszFeature);
      int o = m_session->Features().FindOption(f, pairs[i].pszOption);
      if (o < 0) continue;
      sel[size_t(f)] = static_cast<WORD>(o);
      ++*written;
    }
    m_session->PutSelections(&dm, sel);
    // The whole driver-sized devmode is written back, with its public fields re-synced to the new
    // selections.
    std::memcpy(pDevmode, dm.data(), dm.size());
    return *written == cPairs ? S_OK : E_INVALIDARG;
  }

  std::vector<WORD> Selections(const DEVMODEW* dm, DWORD cbSize) {
    if (dm && cbSize >= m_session->DevmodeSize()) {
      const BYTE* p = reinterpret_cast<const BYTE*>(dm);
      return m_session->SelectionsOf(std::vector<BYTE>(p, p + m_session->DevmodeSize()));
    }
    // Building the defaults also runs the plug-in's OEMDM_DEFAULT step when a plug-in block
    // exists.
    return m_session->SelectionsOf(m_session->DefaultDevmode());
  }

  LONG m_refs = 1;
  DriverSession* m_session;
  // Backing arrays for the pointer lists handed out by the enumeration methods.
  std::vector<PCSTR> m_strings, m_features, m_options;
  std::vector<PRINT_FEATURE_OPTION> m_pairs;
};

BOOL APIENTRY ProcGetDriverSetting(PVOID pdriverobj, PCSTR Feature, PVOID pOutput, DWORD cbSize, PDWORD pcbNeeded,
                                   PDWORD pdwOptionsReturned);
BOOL APIENTRY ProcUpdateUISetting(PVOID pdriverobj, PVOID pOptItem, DWORD dwPreviousSelection, DWORD dwMode);
// Handed to the plug-in through each session's m_devmodeObj, so the plug-in can call back into the
// host.
OEMUIPROCS g_procs = {ProcGetDriverSetting, ProcUpdateUISetting};

// The driver object must be a registered tree, and an empty setting counts as an unknown feature.
// pcbNeeded is set before the buffer check so a caller can size a retry. For example, the option
// "A4" needs 3 bytes including the terminator.
BOOL APIENTRY ProcGetDriverSetting(PVOID pdriverobj, PCSTR Feature, PVOID pOutput, DWORD cbSize, PDWORD pcbNeeded,
                                   PDWORD pdwOptionsReturned) {
  UiTree* tree = TreeFromDriverObject(pdriverobj);
  if (!tree || !Feature || !pcbNeeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string option = tree->Setting(Feature);
  if (option.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD needed = static_cast<DWORD>(option.size() + 1);
  *pcbNeeded = needed;
  if (!pOutput || cbSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(pOutput, option.c_str(), needed);
  if (pdwOptionsReturned) *pdwOptionsReturned = 1;
  return TRUE;
}

BOOL APIENTRY ProcUpdateUISetting(PVOID pdriverobj, PVOID pOptItem, DWORD dwPreviousSelection, DWORD /*dwMode*/) {
  UiTree* tree = TreeFromDriverObject(pdriverobj);
  if (!tree || !pOptItem) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto* item = static_cast<OPTITEM*>(pOptItem);
  std::string keyword;
  // An item counts as the tree's own only if its address lies inside the items array. A plug-in
  // item must lie within the first cOEMOptItems entries of oemItems.
  bool own = !tree->items.empty() && item >= tree->items.data() && item < tree->items.data() + tree->items.size();
  bool plugin = !tree->oemItems.empty() && item >= tree->oemItems.data() &&
                item < tree->oemItems.data() + std::min<size_t>(tree->oemItems.size(), tree->param.cOEMOptItems);
  if (!own && !plugin) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (own) {
    int f = tree->itemFeature[static_cast<size_t>(item - tree->items.data())];
    // A non-negative index names a feature. The marker values name the tray table and page order,
    // and any other value names copies.
    keyword = f >= 0 ? tree->session->Features().features[size_t(f)].keyword
              : f == UiTree::kTrayItem ? "TrayFormTable"
              : f == UiTree::kPageOrderItem ? "PageOrder"
                                            : "Copies";
    tree->ItemChanged(item);
  } else {
    // Plug-in items carry no keyword, and their change only re-evaluates the constraints.
    tree->EvaluateConstraints();
  }
  tree->updates.emplace_back(keyword, static_cast<LONG>(dwPreviousSelection));
  // A report from a tab page may still reach the tree callback; one made while the plug-in's
  // CommonUIProp or one of its tree callbacks runs only re-evaluates the constraints.
  if (tree->inCommonUIProp || tree->callbackDepth > 0) return TRUE;
  SendTreeCallback(tree, nullptr, CPSUICB_REASON_SEL_CHANGED, item, static_cast<LONG>(dwPreviousSelection));
  return TRUE;
}

STDMETHODIMP CoreServices::DrvGetDriverSetting(PVOID pci, PCSTR Feature, PVOID pOutput, DWORD cbSize, PDWORD pcbNeeded,
                                               PDWORD pdwOptionsReturned) {
  // These wrappers map the procedures' FALSE to E_FAIL for the COM interface.
  return ProcGetDriverSetting(pci, Feature, pOutput, cbSize, pcbNeeded, pdwOptionsReturned) ? S_OK : E_FAIL;
}

STDMETHODIMP CoreServices::DrvUpdateUISetting(PVOID pci, PVOID pOptItem, DWORD prev, DWORD mode) {
  return ProcUpdateUISetting(pci, pOptItem, prev, mode) ? S_OK : E_FAIL;
}

std::u16string DirectoryOf(const std::u16string& path) {
  // Returns everything before the last backslash, so "C:\d\x.dll" gives "C:\d". A path without a
  // backslash gives an empty string.
  size_t cut = path.rfind(u'\\');
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

// A file name from the driver's INI: a bare name, so that it stays in the driver directory.
bool BareFileName(const std::u16string& name) {
  // Rejects an empty name, one of MAX_PATH or more characters, any backslash, slash or colon, and
  // "." or "..".
  return !name.empty() && name.size() < MAX_PATH && name.find_first_of(u"\\/:") == std::u16string::npos &&
         name != u"." && name != u"..";
}

// What identifies the contents of a file that was read: its size and times.
struct FileStamp {
  bool exists = false;
  DWORD sizeLow = 0, sizeHigh = 0;
  FILETIME created{}, written{};
  bool operator==(const FileStamp& o) const {
    // Two missing files compare equal, since all their other fields stay zero.
    return exists == o.exists && sizeLow == o.sizeLow && sizeHigh == o.sizeHigh &&
           created.dwLowDateTime == o.created.dwLowDateTime && created.dwHighDateTime == o.created.dwHighDateTime &&
           written.dwLowDateTime == o.written.dwLowDateTime && written.dwHighDateTime == o.written.dwHighDateTime;
  }
};

// An empty path or a failed query gives a stamp with exists false and all fields zero.
FileStamp StampOf(const std::u16string& path) {
  FileStamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!path.empty() && GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    stamp.exists = true;
    stamp.sizeLow = data.nFileSizeLow;
    stamp.sizeHigh = data.nFileSizeHigh;
    stamp.created = data.ftCreationTime;
    stamp.written = data.ftLastWriteTime;
  }
  return stamp;
}

// A driver's feature description with its display names resolved, kept for the next session on
// the same driver until its file, its resource module or the user's language changes.
struct CachedFeatures {
  std::u16string dataFile, resourcePath;
  FileStamp dataStamp, resourceStamp;
  LANGID language = 0;
  std::shared_ptr<const FeatureSet> features;
};
// The cache keeps at most this many drivers, and the oldest entry at the front is dropped first.
constexpr size_t kCachedDrivers = 16;
std::mutex g_cacheLock;
std::vector<CachedFeatures>& FeatureCache() {
  static auto* cache = new std::vector<CachedFeatures>();
  return *cache;
}

// A file that cannot be opened or that fails to parse yields null with ERROR_INVALID_DATA. The
// resource path is reported even when the module fails to load, so the cache still stamps it.
std::shared_ptr<const FeatureSet> ReadFeatureSet(const std::u16string& dataFile, const std::u16string& dir,
                                                 std::u16string* resourcePath, DWORD* error) {
  auto features = std::make_shared<FeatureSet>();
  bool ok = false;
  std::string text = ReadWholeFile(dataFile, &ok);
  std::string why;
  if (!ok || !ParseFeatureFile(text, features.get(), &why)) {
    OutputDebugStringA(("core driver: feature file refused: " + why + "\n").c_str());
    *error = ERROR_INVALID_DATA;
    return nullptr;
  }
  // Display names that the feature file leaves to the driver's resources.
  if (!features->resourceDll.empty() && BareFileName(features->resourceDll)) {
    *resourcePath = dir + u"\\" + features->resourceDll;
    HMODULE res = LoadLibraryExW(resourcePath->c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (res) {
      auto load = [&](DWORD id, std::u16string* out) {
        WCHAR buf[256];
        // Only names the feature file left empty and that carry a nonzero string id are loaded.
        // LoadStringW truncates a longer string to fit the 256-character buffer.
        if (out->empty() && id && LoadStringW(res, id, buf, 256) > 0) *out = buf;
      };
      for (auto& f : features->features) {
        load(f.nameId, &f.name);
        for (auto& o : f.options) load(o.nameId, &o.name);
      }
      FreeLibrary(res);
    }
  }
  // Any name still empty falls back to the keyword converted to UTF-16.
  for (auto& f : features->features) {
    if (f.name.empty()) f.name = Utf8ToUtf16(f.keyword);
    for (auto& o : f.options) {
      if (o.name.empty()) o.name = Utf8ToUtf16(o.keyword);
    }
  }
  return features;
}

// The key is the upper-cased path, so paths differing only in case share an entry. A hit needs the
// same data stamp and UI language, and an unchanged resource module when there is one.
std::shared_ptr<const FeatureSet> CachedFeatureSet(const std::u16string& dataFile, const std::u16string& dir,
                                                   DWORD* error) {
  FileStamp stamp = StampOf(dataFile);
  LANGID language = GetUserDefaultUILanguage();
  std::u16string key = ToUpper(dataFile);
  {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    for (const auto& c : FeatureCache()) {
      if (c.dataFile == key && c.dataStamp == stamp && c.language == language &&
          (c.resourcePath.empty() || c.resourceStamp == StampOf(c.resourcePath))) {
        return c.features;
      }
    }
  }
  CachedFeatures entry;
  // The file is read outside the lock, so two sessions may read it at once. The later insert
  // replaces the earlier one through the erase below.
  entry.features = ReadFeatureSet(dataFile, dir, &entry.resourcePath, error);
  // A data file whose stamp shows it missing is returned uncached.
  if (!entry.features || !stamp.exists) return entry.features;
  entry.dataFile = key;
  entry.dataStamp = stamp;
  entry.language = language;
  if (!entry.resourcePath.empty()) entry.resourceStamp = StampOf(entry.resourcePath);
  std::lock_guard<std::mutex> lock(g_cacheLock);
  auto& cache = FeatureCache();
  cache.erase(std::remove_if(cache.begin(), cache.end(), [&](const CachedFeatures& c) { return c.dataFile == key; }),
              cache.end());
  if (cache.size() >= kCachedDrivers) cache.erase(cache.begin());
  cache.push_back(entry);
  return entry.features;
}

}  // namespace

std::vector<CoreOptionsCall> CoreOptionsCalls() {
  std::lock_guard<std::mutex> lock(g_coreOptionsCallsLock);
  // Returns a copy, so callers can read it without holding the lock.
  return CoreOptionsCallList();
}

void ClearCoreOptionsCalls() {
  std::lock_guard<std::mutex> lock(g_coreOptionsCallsLock);
  CoreOptionsCallList().clear();
}

// Needs a local printer handle that has a name. The working devmode is the default merged with the
// spooler's stored devmode, and only features marked printerProperty are taken from the pairs.
HRESULT DriverSession::SetPrinterOptions(BOOL resolve, const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                                         DWORD* result) {
  *written = 0;
  *result = SETOPTIONS_RESULT_NO_CONFLICT;
  spooler::PrinterHandle* handle = spooler::FindHandle(m_printer);
  if (!handle || handle->server || handle->remote || handle->printerName.empty()) return E_FAIL;
  const std::u16string stored = handle->printerName;
  spooler::PrinterRecord printer;
  if (!spooler::LoadPrinter(stored, &printer)) return E_FAIL;
  std::vector<BYTE> dm = DefaultDevmode();
  if (!printer.devmode.empty()) dm = MergeDevmode(std::move(dm), printer.devmode.data(), printer.devmode.size());
  const FeatureSet& fs = Features();
  std::vector<WORD> sel = SelectionsOf(dm);
  std::vector<bool> set(sel.size());
  for (DWORD i = 0; i < count; ++i) {
    if (!pairs[i].pszFeature || !pairs[i].pszOption) continue;
    int f = fs.FindFeature(pairs[i].pszFeature);
    int o = fs.FindOption(f, pairs[i].pszOption);
    if (o < 0 || !fs.features[size_t(f)].printerProperty) continue;
    sel[size_t(f)] = static_cast<WORD>(o);
    set[size_t(f)] = true;
    ++*written;
  }
  bool resolved = false, remained = false;
  // Features set in this call, and features not in conflict, are kept. Any other feature in
  // conflict moves, when resolve is set, to its first option that does not conflict, or else
  // leaves the conflict standing. Features are visited in order, so a feature resolved earlier
  // changes what later ones conflict with.
  for (size_t f = 0; f < sel.size(); ++f) {
    if (set[f] || !CoreServices::Conflicts(fs, sel, static_cast<int>(f), sel[f])) continue;
    size_t o = 0;
    while (resolve && o < fs.features[f].options.size() &&
           CoreServices::Conflicts(fs, sel, static_cast<int>(f), static_cast<int>(o))) {
      ++o;
    }
    if (resolve && o < fs.features[f].options.size()) {
      sel[f] = static_cast<WORD>(o);
      resolved = true;
    } else {
      remained = true;
    }
  }
  *result = remained ? SETOPTIONS_RESULT_CONFLICT_REMAINED
            : resolved ? SETOPTIONS_RESULT_CONFLICT_RESOLVED
                       : SETOPTIONS_RESULT_NO_CONFLICT;
  PutSelections(&dm, sel);
  // Stored as the spooler keeps a printer's own devmode, whatever the handle may change.
  spooler::SpoolerLock lock;
  // The printer is reloaded under the spooler lock and only its devmode is replaced, so changes to
  // other parts of the record made in the meantime are kept.
  if (!spooler::LoadPrinter(stored, &printer)) return E_FAIL;
  printer.devmode = std::move(dm);
  if (spooler::ChangePrinter(spooler::PrinterChange::Save, printer) != ERROR_SUCCESS) return E_FAIL;
  return *written == count ? S_OK : E_INVALIDARG;
}

OEMUIPROCS* HostProcs() { return &g_procs; }

// The lookup happens under the lock. A pointer that is not registered yields null and is never
// cast.
UiTree* TreeFromDriverObject(PVOID pdriverobj) {
  std::lock_guard<std::mutex> lock(g_treesLock);
  return LiveTrees().count(pdriverobj) ? static_cast<UiTree*>(pdriverobj) : nullptr;
}

void RegisterTree(UiTree* tree, bool live) {
  std::lock_guard<std::mutex> lock(g_treesLock);
  if (live) {
    LiveTrees().insert(tree);
  } else {
    LiveTrees().erase(tree);
  }
}

// Each query is sized with a first call and then made again with 16 bytes of slack. A plug-in that
// fails to load does not fail the session, which then runs without one.
std::unique_ptr<DriverSession> DriverSession::Open(HANDLE hPrinter, DWORD* error) {
  std::unique_ptr<DriverSession> s(new DriverSession());
  s->m_printer = hPrinter;
  // Level 4: the name without the devmode, which the spooler may ask this host for.
  DWORD needed = 0;
  GetPrinterW(hPrinter, 4, nullptr, 0, &needed);
  std::vector<BYTE> p4(needed + 16);
  if (!GetPrinterW(hPrinter, 4, p4.data(), static_cast<DWORD>(p4.size()), &needed)) {
    *error = GetLastError();
    return nullptr;
  }
  s->m_printerName = reinterpret_cast<PRINTER_INFO_4W*>(p4.data())->pPrinterName;
  GetPrinterDriverW(hPrinter, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> d3(needed + 16);
  if (!GetPrinterDriverW(hPrinter, nullptr, 3, d3.data(), static_cast<DWORD>(d3.size()), &needed)) {
    *error = GetLastError();
    return nullptr;
  }
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(d3.data());
  std::u16string dir = DirectoryOf(info->pDriverPath ? info->pDriverPath : u"");
  s->m_features = CachedFeatureSet(info->pDataFile ? info->pDataFile : u"", dir, error);
  if (!s->m_features) return nullptr;
  s->m_devmodeObj = OEMUIOBJ{sizeof(OEMUIOBJ), &g_procs};
  std::vector<std::u16string> deps;
  // The dependent files form a list of strings ended by an empty one.
  for (const WCHAR* f = info->pDependentFiles; f && *f; f += std::u16string_view(f).size() + 1) deps.emplace_back(f);
  s->LoadPlugin(dir, deps);
  return s;
}

// The session has no printer handle. If several records carry the name, the last one is used.
// Here, unlike Open, the plug-in is required.
std::unique_ptr<DriverSession> DriverSession::OpenDriver(const std::u16string& driverName,
                                                         std::vector<BYTE>* driverInfo) {
  // The driver's record as EnumPrinterDriversW gives it (level 3).
  DWORD needed = 0, count = 0;
  EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
  std::vector<BYTE> all(needed + 16);
  if (!EnumPrinterDriversW(nullptr, nullptr, 3, all.data(), static_cast<DWORD>(all.size()), &needed, &count)) {
    return nullptr;
  }
  const auto* records = reinterpret_cast<const DRIVER_INFO_3W*>(all.data());
  const DRIVER_INFO_3W* info = nullptr;
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].pName && driverName == records[i].pName) info = &records[i];
  }
  if (!info) return nullptr;
  std::unique_ptr<DriverSession> s(new DriverSession());
  std::u16string dir = DirectoryOf(info->pDriverPath ? info->pDriverPath : u"");
  DWORD error = 0;
  s->m_features = CachedFeatureSet(info->pDataFile ? info->pDataFile : u"", dir, &error);
  if (!s->m_features) return nullptr;
  s->m_devmodeObj = OEMUIOBJ{sizeof(OEMUIOBJ), &g_procs};
  std::vector<std::u16string> deps;
  for (const WCHAR* f = info->pDependentFiles; f && *f; f += std::u16string_view(f).size() + 1) deps.emplace_back(f);
  if (!s->LoadPlugin(dir, deps)) return nullptr;
  // The record handed to the plug-in is the buffer itself (its texts lie behind the structures).
  *driverInfo = std::move(all);
  size_t index = static_cast<size_t>(info - records);
  if (index) std::memcpy(driverInfo->data(), driverInfo->data() + index * sizeof(DRIVER_INFO_3W), sizeof(DRIVER_INFO_3W));
  return s;
}

// The INI file is the first dependent file whose upper-cased name contains ".INI", and its
// OEMFiles/OEMConfigFile1 entry must be a bare name inside the driver directory.
bool DriverSession::LoadPlugin(const std::u16string& dir, const std::vector<std::u16string>& deps) {
  std::u16string ini;
  for (const auto& f : deps) {
    if (ToUpper(f).find(u".INI") != std::u16string::npos) {
      ini = f;
      break;
    }
  }
  if (ini.empty()) return false;
  WCHAR name[MAX_PATH] = {};
  GetPrivateProfileStringW(u"OEMFiles", u"OEMConfigFile1", u"", name, MAX_PATH, ini.c_str());
  if (!BareFileName(name)) return false;
  m_module = LoadLibraryExW((dir + u"\\" + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!m_module) return false;
  auto getClass = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(m_module, "DllGetClassObject"));
  IClassFactory* factory = nullptr;
  if (!getClass || FAILED(getClass(CLSID_OEMUI, IID_IClassFactory, reinterpret_cast<void**>(&factory))) || !factory) {
    return false;
  }
  IUnknown* object = nullptr;
  HRESULT hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
  factory->Release();
  if (FAILED(hr) || !object) return false;
  // The plug-in must support IPrintOemUI2, and its reference is kept in m_plugin.
  hr = object->QueryInterface(IID_IPrintOemUI2, reinterpret_cast<void**>(&m_plugin));
  object->Release();
  if (FAILED(hr)) {
    m_plugin = nullptr;
    return false;
  }
  auto* services = new CoreServices(this);
  m_services = static_cast<IPrintOemDriverUI*>(services);
  m_plugin->PublishDriverInterface(m_services);
  DWORD wanted = 0, needed = 0;
  // The same services object is published a second time when the plug-in asks for the core helper
  // interface.
  if (SUCCEEDED(m_plugin->GetInfo(OEMGI_GETREQUESTEDHELPERINTERFACES, &wanted, sizeof(wanted), &needed)) &&
      (wanted & OEMPUBLISH_IPRINTCOREHELPER)) {
    m_plugin->PublishDriverInterface(m_services);
  }
  OEMDMPARAM p{};
  p.cbSize = sizeof(p);
  p.pdriverobj = &m_devmodeObj;
  p.hPrinter = m_printer;
  p.hModule = m_module;
  // A size outside the range from the header size to 0xF000 is not taken. m_oemSize then keeps its
  // value, and CallDevMode does nothing while it is zero. The plug-in still counts as loaded.
  if (SUCCEEDED(m_plugin->DevMode(OEMDM_SIZE, &p)) && p.cbBufSize >= sizeof(OEM_DMEXTRAHEADER) &&
      p.cbBufSize <= 0xF000) {
    m_oemSize = p.cbBufSize;
  }
  return true;
}

DriverSession::~DriverSession() {
  // The module is freed last, after the plug-in object it provides has been released.
  if (m_plugin) m_plugin->Release();
  if (m_services) m_services->Release();
  if (m_module) FreeLibrary(m_module);
}

// The call has no effect and returns S_OK without a plug-in or a plug-in block. The plug-in writes
// its block right behind the core block of out, within m_oemSize bytes.
HRESULT DriverSession::CallDevMode(DWORD mode, std::vector<BYTE>* out, const BYTE* oemIn, const DEVMODEW* publicIn) {
  if (!m_plugin || !m_oemSize) return S_OK;
  auto* pub = reinterpret_cast<DEVMODEW*>(out->data());
  // The input's public part heads a whole devmode of this driver, as the plug-in may read on.
  std::vector<BYTE> inCopy(*out);
  auto* inDm = reinterpret_cast<DEVMODEW*>(inCopy.data());
  if (publicIn) {
    WORD extra = inDm->dmDriverExtra;
    *inDm = *publicIn;
    inDm->dmSize = sizeof(DEVMODEW);
    inDm->dmDriverExtra = extra;
  }
  DEVMODEW& in = *inDm;
  OEMDMPARAM p{};
  p.cbSize = sizeof(p);
  p.pdriverobj = &m_devmodeObj;
  p.hPrinter = m_printer;
  p.hModule = m_module;
  p.pPublicDMIn = &in;
  p.pPublicDMOut = pub;
  p.pOEMDMIn = const_cast<BYTE*>(oemIn);
  p.pOEMDMOut = out->data() + sizeof(DEVMODEW) + sizeof(CorePrivate);
  p.cbBufSize = static_cast<DWORD>(m_oemSize);
  HRESULT hr = m_plugin->DevMode(mode, &p);
  // The plug-in may have changed the public fields of the input it was given (resolution, media).
  if (SUCCEEDED(hr) && publicIn) {
    // Only the print quality and the Y resolution from the plug-in's input copy are carried into
    // the output.
    pub->dmPrintQuality = in.dmPrintQuality;
    pub->dmYResolution = in.dmYResolution;
  }
  return hr;
}

}  // namespace platform::printdriver
