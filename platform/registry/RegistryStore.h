// The registry store of one machine: SQLite database, per-process cache and seeding.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ChangeCounter.h"
#include "platform/Machine.h"
#include "platform/Types.h"
#include "platform/internal/RegistryEdit.h"

namespace platform::registry {

using KeyId = int64_t;
constexpr KeyId kNoKey = 0;
constexpr KeyId kMachineRoot = 1;  // HKEY_LOCAL_MACHINE
constexpr KeyId kUsersRoot = 2;    // HKEY_USERS

// Name limits of the platform, in UTF-16 units.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
// Levels of keys below HKEY_LOCAL_MACHINE or HKEY_USERS.
constexpr size_t kMaxKeyDepth = 512;

struct ValueEntry {
  std::u16string name;  // as created
  std::u16string fold;  // upper-cased, for comparison
  DWORD type = 0;
  std::string data;  // the bytes as stored
};

struct SubkeyEntry {
  KeyId id = kNoKey;
  std::u16string name;
  std::u16string fold;
  std::u16string keyClass;
  uint64_t written = 0;  // FILETIME of the last change
};

// An index by folded name that is searched with a view of one (no string made per lookup).
struct FoldHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view fold) const { return std::hash<std::u16string_view>()(fold); }
};
using FoldIndex = std::unordered_map<std::u16string, size_t, FoldHash, std::equal_to<>>;

// A key as the cache holds it. Values are kept in creation order, subkeys sorted by folded name.
struct KeyNode {
  KeyId id = kNoKey;
  KeyId parent = kNoKey;
  std::u16string name;
  std::u16string keyClass;
  uint64_t written = 0;
  bool valuesLoaded = false;
  std::vector<ValueEntry> values;
  FoldIndex valueIndex;  // fold -> position in values
  bool subkeysLoaded = false;
  std::vector<SubkeyEntry> subkeys;
  FoldIndex subkeyIndex;  // fold -> position in subkeys
};

// Upper-cases a name the way the registry compares names.
std::u16string FoldName(std::u16string_view name);
// The same into `fold`, reusing its storage.
void FoldNameInto(std::u16string_view name, std::u16string* fold);

// Serial number of the current machine (changes whenever the process's machine changes); key
// handles opened on an earlier machine are invalid.
uint64_t CurrentMachineSerial();

// One process's connection to a machine's registry database (<root>/.machine/registry.db).
//
// Every change is one transaction made under the machine-wide writer lock of ChangeCounter, so
// two processes writing at once lose nothing and a process killed mid-write leaves either the
// whole change or none of it. Reads go through a cache that is dropped whenever the shared change
// counter moved because of another process's write, so a cached read costs a lock, an atomic load
// and a hash lookup. This process's own writes drop only the keys they changed (and the parents
// whose subkey listings name them), as long as no other write came in between.
//
// Callers hold Lock() for the whole of one registry call. Pointers handed out by the read
// functions stay valid until the next write or the next BeginCall.
class RegistryStore {
 public:
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // The store of the current machine, opened (and created and seeded) on first use in this
  // process. Null with *error set when there is no machine or the store cannot be opened.
  static std::shared_ptr<RegistryStore> Current(LONG* error);

  const std::shared_ptr<Machine>& MachineRef() const { return m_machine; }
  // The lock of one registry call: one for every store of the process (fork waits for it).
  std::mutex& Mutex();

  // Starts one registry call (with Mutex() held): drops the cache if another write happened.
  void BeginCall();
  // The machine-wide change counter's word as of now (ChangeCounter::Load).
  uint64_t ChangeWord() const { return m_counter.Load(); }

  // Reads. Each returns ERROR_SUCCESS or the error of the database; a missing key or value
  // gives a null pointer (or kNoKey) with ERROR_SUCCESS.
  LONG Node(KeyId id, const KeyNode** node);
  LONG Values(KeyId id, const KeyNode** node);   // the node with its values loaded
  LONG Subkeys(KeyId id, const KeyNode** node);  // the node with its subkeys loaded
  LONG Child(KeyId parent, std::u16string_view fold, KeyId* child);
  LONG Value(KeyId id, std::u16string_view fold, const ValueEntry** value);

  // Writes, each one transaction. `parent` must exist (else ERROR_KEY_DELETED).
  // Creates the missing keys of `names` below `parent`; *created tells whether the last one was new.
  // ERROR_INVALID_PARAMETER when the last one would lie deeper than kMaxKeyDepth.
  LONG CreateKeys(KeyId parent, const std::vector<std::u16string>& names, std::u16string_view keyClass,
                  KeyId* id, bool* created);
  LONG SetValue(KeyId id, std::u16string_view name, DWORD type, const BYTE* data, size_t size);
  // ERROR_FILE_NOT_FOUND when there is no such value.
  LONG DeleteValue(KeyId id, std::u16string_view name);
  // Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
  LONG DeleteKey(KeyId id);
  // Deletes everything below `id`, and the key itself when `self` is set.
  LONG DeleteTree(KeyId id, bool self);
  // Reads value `name` of key `id` from the database and writes what `edit` makes of it, in one
  // transaction (see platform/internal/RegistryEdit.h for `edit`'s part).
  LONG EditValue(KeyId id, std::u16string_view name, const ValueEdit& edit);
  // Makes committed changes durable (a WAL checkpoint).
  LONG Flush();

  // The hive key HKEY_USERS\<sid>, created with its standard keys when missing.
  LONG UserHive(std::u16string_view sid, KeyId* hive);

  // FILETIME of "now" by the machine's time source.
  uint64_t Now() const;

 private:
  enum StatementId : int;
  explicit RegistryStore(std::shared_ptr<Machine> machine);
  LONG Open();
  LONG OpenLocked();
  bool IsSeeded(const MachineProfile& profile);
  LONG SeedInTransaction(const MachineProfile& profile);
  LONG SeedUserHive(std::u16string_view sid, KeyId* hive);

  // Runs `body` as one transaction under the writer lock. Afterwards the keys the body noted as
  // changed leave the cache; the whole cache goes when another process wrote since it was read.
  // `refresh`, when given, brings the cached keys the body changed up to date in place after a
  // successful write (false: it could not, and they leave the cache).
  LONG Write(const std::function<LONG()>& body, const std::function<bool()>& refresh = {});
  // The same with the writer lock already held.
  LONG WriteLocked(const std::function<LONG()>& body, const std::function<bool()>& refresh = {});
  // Inside a transaction: creates one key (or finds it) without touching the cache.
  LONG PutKey(KeyId parent, std::u16string_view name, std::u16string_view keyClass, uint64_t now, KeyId* id,
              bool* created);
  LONG PutValue(KeyId id, std::u16string_view name, DWORD type, const void* data, size_t size);
  LONG RemoveValue(KeyId id, std::u16string_view name, bool* removed);
  LONG Touch(KeyId id, uint64_t now);
  // Inside a transaction: the parent of key `id` (ERROR_KEY_DELETED when the key is gone).
  LONG ParentOf(KeyId id, KeyId* parent);
  LONG Exec(const char* sql);
  // A prepared statement of the fixed set below, reset and with its bindings cleared.
  sqlite3_stmt* Statement(StatementId id, LONG* error);

  KeyNode* LoadNode(KeyId id, LONG* error);
  void DropCache();
  // Inside a transaction: key `id` changes (its values, subkeys or write time), and so does the
  // listing of its parent, which carries the key's write time.
  void NoteChanged(KeyId id) { m_changed.push_back(id); }

  std::shared_ptr<Machine> m_machine;
  sqlite3* m_db = nullptr;
  ChangeCounter m_counter;
  std::vector<sqlite3_stmt*> m_statements;
  std::unordered_map<KeyId, std::unique_ptr<KeyNode>> m_cache;  // null entry: the key does not exist
  uint64_t m_cacheWord = 0;
  bool m_cacheValid = false;
  // Keys the running write changed; m_changedAll when it may have changed any key (seeding).
  std::vector<KeyId> m_changed;
  bool m_changedAll = false;
};

}  // namespace platform::registry
