// The registry store: opening the database, cached reads and transactional writes.
#include "RegistryStore.h"

#include "platform/internal/ForkOrder.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

#include "platform/Errors.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/internal/MachineListeners.h"

namespace platform::registry {

namespace {

// Keys cached per process before the cache starts over.
constexpr size_t kMaxCachedKeys = 8192;
// How long a writer waits for another process's transaction.
constexpr int kBusyTimeoutMs = 30000;

// FILETIME of 1970-01-01 in 100 ns units since 1601-01-01.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;

// The process's store, reset when the current machine changes and reopened in a forked child
// (an SQLite connection must not be used across fork).
struct Global {
  std::mutex lock;
  std::shared_ptr<RegistryStore> store;
  uint64_t storeForkGeneration = 0;
  bool listening = false;
  // Connections inherited over fork are left alone (closing them could disturb the parent's).
  std::vector<std::shared_ptr<RegistryStore>> abandoned;
};

Global& TheGlobal() {
  static Global* global = new Global;  // never destroyed: registry calls may run at exit
  return *global;
}

std::atomic<uint64_t> g_forkGeneration{0};
std::atomic<uint64_t> g_machineSerial{1};

// Held by every use of SQLite in this process: each registry call, opening and closing a store.
// Fork takes it too, so a child is never made while a thread is inside a transaction or a call:
// SQLite keeps the locks of a process's connections in the process's memory, and a child that
// inherited a transaction's locks there would wait for them as long as its busy timeout.
std::mutex& SqliteGate() {
  static std::mutex* gate = new std::mutex;  // never destroyed: fork handlers and exit paths use it
  return *gate;
}

void OnMachineChanged(void*) {
  std::shared_ptr<RegistryStore> dropped;  // closed outside the lock
  Global& g = TheGlobal();
  std::lock_guard<std::mutex> guard(g.lock);
  g_machineSerial.fetch_add(1);
  if (g.store && g.storeForkGeneration != g_forkGeneration.load()) g.abandoned.push_back(std::move(g.store));
  dropped = std::move(g.store);
}

void RegisterForkHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Lock order: the SQLite gate, then the store pointer's lock.
    ::pthread_atfork(
        [] {
          SqliteGate().lock();
          TheGlobal().lock.lock();
        },
        [] {
          TheGlobal().lock.unlock();
          SqliteGate().unlock();
        },
        [] {
          g_forkGeneration.fetch_add(1);
          TheGlobal().lock.unlock();
          SqliteGate().unlock();
        });
  });
}

LONG MapSqlError(int rc, LONG fallback) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return ERROR_SUCCESS;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_REGISTRY_CORRUPT;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return ERROR_ACCESS_DENIED;
    case SQLITE_TOOBIG:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return fallback;
  }
}

// Names are stored as UTF-16LE blobs; folded names as UTF-16BE blobs so that SQLite's byte order
// is the order of UTF-16 code units.
std::string FoldBlob(std::u16string_view fold) {
  std::string out(fold.size() * 2, '\0');
  for (size_t i = 0; i < fold.size(); ++i) {
    out[2 * i] = char(fold[i] >> 8);
    out[2 * i + 1] = char(fold[i] & 0xFF);
  }
  return out;
}

void BindBlob(sqlite3_stmt* st, int index, const void* data, size_t size) {
  if (size == 0) sqlite3_bind_zeroblob(st, index, 0);  // a null pointer would bind SQL NULL
  else sqlite3_bind_blob64(st, index, data, size, SQLITE_TRANSIENT);
}

void BindName(sqlite3_stmt* st, int index, std::u16string_view name) {
  BindBlob(st, index, name.data(), name.size() * sizeof(char16_t));
}

void BindFold(sqlite3_stmt* st, int index, std::u16string_view fold) {
  std::string blob = FoldBlob(fold);
  BindBlob(st, index, blob.data(), blob.size());
}

std::u16string ColumnName(sqlite3_stmt* st, int column) {
  const void* p = sqlite3_column_blob(st, column);
  int bytes = sqlite3_column_bytes(st, column);
  std::u16string out(size_t(bytes) / 2, u'\0');
  if (p && bytes >= 2) std::memcpy(out.data(), p, out.size() * 2);
  return out;
}

std::string ColumnBytes(sqlite3_stmt* st, int column) {
  const void* p = sqlite3_column_blob(st, column);
  int bytes = sqlite3_column_bytes(st, column);
  return p && bytes > 0 ? std::string(static_cast<const char*>(p), size_t(bytes)) : std::string();
}

}  // namespace

// The fixed set of statements; every value enters SQL as a bound parameter.
enum RegistryStore::StatementId : int {
  kSelectKey,
  kSelectValues,
  kSelectSubkeys,
  kSelectChild,
  kKeyExists,
  kHasSubkeys,
  kInsertKey,
  kTouchKey,
  kUpsertValue,
  kDeleteValue,
  kDeleteKeyValues,
  kDeleteKeyRow,
  kSelectTree,
  kSelectValue,
  kKeyDepth,
  kStatementCount
};

namespace {

const char* const kStatementText[] = {
    "SELECT parent, name, class, written FROM keys WHERE id = ?1",
    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id",
    "SELECT id, name, class, written FROM keys WHERE parent = ?1 ORDER BY fold",
    "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2",
    "SELECT 1 FROM keys WHERE id = ?1",
    "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1",
    "INSERT INTO keys(parent, name, fold, class, written) VALUES(?1, ?2, ?3, ?4, ?5)",
    "UPDATE keys SET written = ?2 WHERE id = ?1",
    "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM vals WHERE key = ?1 AND fold = ?2",
    "DELETE FROM vals WHERE key = ?1",
    "DELETE FROM keys WHERE id = ?1",
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
    "SELECT id FROM tree",
    "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2",
    "WITH RECURSIVE up(id, depth) AS (SELECT ?1, 0 UNION ALL SELECT keys.parent, up.depth + 1 FROM keys "
    "JOIN up ON keys.id = up.id WHERE keys.parent <> 0) SELECT max(depth) FROM up",
};

// Resets a statement when a read or write is done with it.
struct ResetOnExit {
  sqlite3_stmt* st;
  ~ResetOnExit() {
    if (st) {
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
  }
};

}  // namespace

std::u16string FoldName(std::u16string_view name) { return ToUpper(name); }

void FoldNameInto(std::u16string_view name, std::u16string* fold) {
  fold->resize(name.size());
  for (size_t i = 0; i < name.size(); ++i) (*fold)[i] = UpperChar(name[i]);
}

uint64_t CurrentMachineSerial() { return g_machineSerial.load(std::memory_order_relaxed); }

RegistryStore::RegistryStore(std::shared_ptr<Machine> machine) : m_machine(std::move(machine)) {
  static_assert(std::size(kStatementText) == kStatementCount, "one text per statement");
  m_statements.assign(kStatementCount, nullptr);
}

RegistryStore::~RegistryStore() {
  std::lock_guard<std::mutex> gate(SqliteGate());
  for (sqlite3_stmt* st : m_statements) sqlite3_finalize(st);
  if (m_db) sqlite3_close_v2(m_db);
}

std::mutex& RegistryStore::Mutex() { return SqliteGate(); }

std::shared_ptr<RegistryStore> RegistryStore::Current(LONG* error) {
  RegisterForkHandlers();
  Global& g = TheGlobal();
  std::unique_lock<std::mutex> guard(g.lock);
  uint64_t generation = g_forkGeneration.load();
  if (g.store && g.storeForkGeneration != generation) g.abandoned.push_back(std::move(g.store));
  if (g.store) return g.store;
  if (!g.listening) {
    g.listening = true;
    RegisterMachineListener(&OnMachineChanged, nullptr);
  }
  guard.unlock();  // CurrentMachine may open the machine; do not hold our lock meanwhile
  std::shared_ptr<Machine> machine = CurrentMachine();
  if (!machine) {
    *error = ERROR_NOT_READY;
    return nullptr;
  }
  std::shared_ptr<RegistryStore> store(new RegistryStore(machine));
  LONG rc = store->Open();
  if (rc != ERROR_SUCCESS) {
    *error = rc;
    return nullptr;
  }
  guard.lock();
  if (g.store && g.storeForkGeneration == g_forkGeneration.load()) {
    // Another thread won; ours closes outside the lock (closing takes the SQLite gate).
    std::shared_ptr<RegistryStore> winner = g.store;
    guard.unlock();
    return winner;
  }
  g.store = store;
  g.storeForkGeneration = g_forkGeneration.load();
  return store;
}

LONG RegistryStore::Open() {
  std::lock_guard<std::mutex> gate(SqliteGate());
  std::filesystem::path dir = m_machine->StateDir();
  {
    // No fork while the counter file is being set up: a child must not inherit its setup lock.
    std::lock_guard<std::mutex> forks(TheGlobal().lock);
    if (!m_counter.Open(dir / "registry.seq")) return ERROR_CANTOPEN;
  }
  std::string path = (dir / "registry.db").string();
  int rc = sqlite3_open_v2(path.c_str(), &m_db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                           nullptr);
  if (rc != SQLITE_OK) return MapSqlError(rc, ERROR_CANTOPEN);
  sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(m_db, 0);
  // Processes opening a new machine at once take turns: switching the journal mode does not
  // wait for other connections, and the schema and standard keys are made once.
  if (!m_counter.Lock()) return ERROR_CANTOPEN;
  LONG err = OpenLocked();
  m_counter.Unlock();
  return err;
}

LONG RegistryStore::OpenLocked() {
  // WAL: readers never wait for a writer; NORMAL syncing keeps every committed transaction
  // through a crash of the process (RegFlushKey adds a checkpoint for durability on disk).
  bool wal = false;
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt < 100 && !wal; ++attempt) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(m_db, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    wal = rc == SQLITE_ROW && sqlite3_column_text(st, 0) &&
          std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal") == 0;
    sqlite3_finalize(st);
    if (!wal && rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    if (!wal) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a reader outside our lock
  }
  if (!wal) return rc == SQLITE_ROW ? LONG(ERROR_CANTOPEN) : MapSqlError(rc, ERROR_CANTOPEN);
  LONG err = Exec("PRAGMA synchronous=NORMAL");
  if (err != ERROR_SUCCESS) return err;
  // Values deleted or overwritten (a stored password among them) are zeroed in the file, whatever
  // the SQLite build's default.
  err = Exec("PRAGMA secure_delete=ON");
  if (err != ERROR_SUCCESS) return err;
  MachineProfile profile = m_machine->Profile();
  if (IsSeeded(profile)) return ERROR_SUCCESS;
  return WriteLocked([&] { return SeedInTransaction(profile); });
}

LONG RegistryStore::Exec(const char* sql) {
  int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? LONG(ERROR_SUCCESS) : MapSqlError(rc, ERROR_CANTWRITE);
}

sqlite3_stmt* RegistryStore::Statement(StatementId id, LONG* error) {
  sqlite3_stmt*& st = m_statements[size_t(id)];
  if (!st) {
    int rc = sqlite3_prepare_v3(m_db, kStatementText[id], -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
      st = nullptr;
      *error = MapSqlError(rc, ERROR_CANTREAD);
      return nullptr;
    }
  }
  return st;
}

uint64_t RegistryStore::Now() const {
  MachineProfile p = m_machine->Profile();
  int64_t ms = 0;
  if (p.timeSource == TimeSource::Fixed) {
    ms = p.fixedTimeUnixMs;
  } else {
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
             .count();
  }
  return kUnixEpochFileTime + uint64_t(ms) * 10000u;
}

void RegistryStore::DropCache() { m_cache.clear(); }

void RegistryStore::BeginCall() {
  uint64_t word = m_counter.Load();
  // No write of this process is under way (callers hold the SQLite gate), so a pending mark with a free
  // writer lock was left by a writer that died.
  if ((word & ChangeCounter::kPending) && m_counter.ClearAbandonedMark()) word = m_counter.Load();
  if (!m_cacheValid || word != m_cacheWord || m_cache.size() > kMaxCachedKeys) DropCache();
  m_cacheWord = word;
  // While a write is pending anywhere, nothing read now may be trusted by a later call.
  m_cacheValid = (word & ChangeCounter::kPending) == 0;
}

KeyNode* RegistryStore::LoadNode(KeyId id, LONG* error) {
  *error = ERROR_SUCCESS;
  auto it = m_cache.find(id);
  if (it != m_cache.end()) return it->second.get();
  sqlite3_stmt* st = Statement(kSelectKey, error);
  if (!st) return nullptr;
  ResetOnExit reset{st};
  sqlite3_bind_int64(st, 1, id);
  int rc = sqlite3_step(st);
  std::unique_ptr<KeyNode> node;
  if (rc == SQLITE_ROW) {
    node = std::make_unique<KeyNode>();
    node->id = id;
    node->parent = sqlite3_column_int64(st, 0);
    node->name = ColumnName(st, 1);
    node->keyClass = ColumnName(st, 2);
    node->written = uint64_t(sqlite3_column_int64(st, 3));
  } else if (rc != SQLITE_DONE) {
    *error = MapSqlError(rc, ERROR_CANTREAD);
    return nullptr;
  }
  KeyNode* raw = node.get();
  m_cache.emplace(id, std::move(node));
  return raw;
}

LONG RegistryStore::Node(KeyId id, const KeyNode** node) {
  LONG err = ERROR_SUCCESS;
  *node = LoadNode(id, &err);
  return err;
}

namespace {

// Runs a listing statement for key `id`, reading each row with `readRow` into `entries` and
// indexing the entries by folded name. On a read error `entries` and `index` are left as they were.
template <class Entry, class ReadRow>
LONG ReadListing(sqlite3_stmt* st, KeyId id, std::vector<Entry>& entries,
                 FoldIndex& index, ReadRow readRow) {
  ResetOnExit reset{st};
  sqlite3_bind_int64(st, 1, id);
  std::vector<Entry> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) rows.push_back(readRow(st));
  if (rc != SQLITE_DONE) return MapSqlError(rc, ERROR_CANTREAD);
  entries = std::move(rows);
  index.clear();
  for (size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].fold, i);
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegistryStore::Values(KeyId id, const KeyNode** out) {
  LONG err = ERROR_SUCCESS;
  KeyNode* node = LoadNode(id, &err);
  *out = nullptr;
  if (!node) return err;
  if (!node->valuesLoaded) {
    sqlite3_stmt* st = Statement(kSelectValues, &err);
    if (!st) return err;
    err = ReadListing(st, id, node->values, node->valueIndex, [](sqlite3_stmt* row) {
      ValueEntry v;
      v.name = ColumnName(row, 0);
      v.fold = FoldName(v.name);
      v.type = DWORD(sqlite3_column_int64(row, 1));
      v.data = ColumnBytes(row, 2);
      return v;
    });
    if (err != ERROR_SUCCESS) return err;
    node->valuesLoaded = true;
  }
  *out = node;
  return ERROR_SUCCESS;
}

LONG RegistryStore::Subkeys(KeyId id, const KeyNode** out) {
  LONG err = ERROR_SUCCESS;
  KeyNode* node = LoadNode(id, &err);
  *out = nullptr;
  if (!node) return err;
  if (!node->subkeysLoaded) {
    sqlite3_stmt* st = Statement(kSelectSubkeys, &err);
    if (!st) return err;
    err = ReadListing(st, id, node->subkeys, node->subkeyIndex, [](sqlite3_stmt* row) {
      SubkeyEntry e;
      e.id = sqlite3_column_int64(row, 0);
      e.name = ColumnName(row, 1);
      e.fold = FoldName(e.name);
      e.keyClass = ColumnName(row, 2);
      e.written = uint64_t(sqlite3_column_int64(row, 3));
      return e;
    });
    if (err != ERROR_SUCCESS) return err;
    node->subkeysLoaded = true;
  }
  *out = node;
  return ERROR_SUCCESS;
}

LONG RegistryStore::Child(KeyId parent, std::u16string_view fold, KeyId* child) {
  *child = kNoKey;
  const KeyNode* node = nullptr;
  LONG err = Subkeys(parent, &node);
  if (err != ERROR_SUCCESS || !node) return err;
  auto it = node->subkeyIndex.find(fold);
  if (it != node->subkeyIndex.end()) *child = node->subkeys[it->second].id;
  return ERROR_SUCCESS;
}

LONG RegistryStore::Value(KeyId id, std::u16string_view fold, const ValueEntry** value) {
  *value = nullptr;
  const KeyNode* node = nullptr;
  LONG err = Values(id, &node);
  if (err != ERROR_SUCCESS || !node) return err;
  auto it = node->valueIndex.find(fold);
  if (it != node->valueIndex.end()) *value = &node->values[it->second];
  return ERROR_SUCCESS;
}

LONG RegistryStore::Write(const std::function<LONG()>& body, const std::function<bool()>& refresh) {
  if (!m_counter.Lock()) return ERROR_CANTWRITE;
  LONG err;
  try {
    err = WriteLocked(body, refresh);
  } catch (...) {
    m_counter.Unlock();  // an edit that threw leaves the writer lock to others
    throw;
  }
  m_counter.Unlock();
  return err;
}

LONG RegistryStore::WriteLocked(const std::function<LONG()>& body, const std::function<bool()>& refresh) {
  // With the writer lock held nobody else writes until it is released: when the word is still the
  // one the cache was read under, only this write will have changed the database since.
  uint64_t before = m_counter.Load();
  bool coherent = m_cacheValid && before == m_cacheWord;
  m_changed.clear();
  m_changedAll = false;
  m_counter.MarkPending();
  LONG err = Exec("BEGIN IMMEDIATE");
  if (err == ERROR_SUCCESS) {
    try {
      err = body();
    } catch (...) {
      // An edit that throws (out of memory) is undone whole and leaves no transaction open.
      Exec("ROLLBACK");
      m_counter.CountWrite();
      DropCache();
      m_cacheValid = false;
      m_changed.clear();
      throw;
    }
    if (err == ERROR_SUCCESS) err = Exec("COMMIT");
    if (err != ERROR_SUCCESS) Exec("ROLLBACK");
  }
  m_counter.CountWrite();
  if (coherent && !m_changedAll) {
    bool refreshed = err == ERROR_SUCCESS && refresh && refresh();
    for (KeyId id : refreshed ? std::vector<KeyId>() : m_changed) {
      auto it = m_cache.find(id);
      if (it == m_cache.end()) continue;
      KeyId parent = it->second ? it->second->parent : kNoKey;
      m_cache.erase(it);
      if (parent != kNoKey) m_cache.erase(parent);
    }
    m_cacheWord = m_counter.Load();
    m_cacheValid = (m_cacheWord & ChangeCounter::kPending) == 0;
  } else {
    DropCache();
    m_cacheValid = false;
  }
  m_changed.clear();
  return err;
}

LONG RegistryStore::Touch(KeyId id, uint64_t now) {
  LONG err = ERROR_SUCCESS;
  // The parent's listing carries the write time too.
  NoteChanged(id);
  auto cached = m_cache.find(id);
  KeyId parent = kNoKey;
  if (cached != m_cache.end() && cached->second) {
    parent = cached->second->parent;
  } else if ((err = ParentOf(id, &parent)) != ERROR_SUCCESS) {
    return err;
  }
  if (parent != kNoKey) NoteChanged(parent);
  sqlite3_stmt* st = Statement(kTouchKey, &err);
  if (!st) return err;
  ResetOnExit reset{st};
  sqlite3_bind_int64(st, 1, id);
  sqlite3_bind_int64(st, 2, int64_t(now));
  int rc = sqlite3_step(st);
  return rc == SQLITE_DONE ? LONG(ERROR_SUCCESS) : MapSqlError(rc, ERROR_CANTWRITE);
}

namespace {

// Inside a transaction: does key `id` exist?
LONG RowExists(sqlite3_stmt* st, KeyId id, bool* exists) {
  ResetOnExit reset{st};
  sqlite3_bind_int64(st, 1, id);
  int rc = sqlite3_step(st);
  *exists = rc == SQLITE_ROW;
  return (rc == SQLITE_ROW || rc == SQLITE_DONE) ? LONG(ERROR_SUCCESS) : MapSqlError(rc, ERROR_CANTREAD);
}

}  // namespace

LONG RegistryStore::PutKey(KeyId parent, std::u16string_view name, std::u16string_view keyClass, uint64_t now,
                           KeyId* id, bool* created) {
  std::u16string fold = FoldName(name);
  LONG err = ERROR_SUCCESS;
  sqlite3_stmt* find = Statement(kSelectChild, &err);
  if (!find) return err;
  {
    ResetOnExit reset{find};
    sqlite3_bind_int64(find, 1, parent);
    BindFold(find, 2, fold);
    int rc = sqlite3_step(find);
    if (rc == SQLITE_ROW) {
      *id = sqlite3_column_int64(find, 0);
      *created = false;
      return ERROR_SUCCESS;
    }
    if (rc != SQLITE_DONE) return MapSqlError(rc, ERROR_CANTREAD);
  }
  sqlite3_stmt* insert = Statement(kInsertKey, &err);
  if (!insert) return err;
  {
    ResetOnExit reset{insert};
    sqlite3_bind_int64(insert, 1, parent);
    BindName(insert, 2, name);
    BindFold(insert, 3, fold);
    BindName(insert, 4, keyClass);
    sqlite3_bind_int64(insert, 5, int64_t(now));
    int rc = sqlite3_step(insert);
    if (rc != SQLITE_DONE) return MapSqlError(rc, ERROR_CANTWRITE);
  }
  *id = sqlite3_last_insert_rowid(m_db);
  *created = true;
  return Touch(parent, now);
}

LONG RegistryStore::PutValue(KeyId id, std::u16string_view name, DWORD type, const void* data, size_t size) {
  LONG err = ERROR_SUCCESS;
  sqlite3_stmt* st = Statement(kUpsertValue, &err);
  if (!st) return err;
  ResetOnExit reset{st};
  NoteChanged(id);
  sqlite3_bind_int64(st, 1, id);
  BindName(st, 2, name);
  BindFold(st, 3, FoldName(name));
  sqlite3_bind_int64(st, 4, type);
  BindBlob(st, 5, data, size);
  int rc = sqlite3_step(st);
  return rc == SQLITE_DONE ? LONG(ERROR_SUCCESS) : MapSqlError(rc, ERROR_CANTWRITE);
}

LONG RegistryStore::RemoveValue(KeyId id, std::u16string_view name, bool* removed) {
  LONG err = ERROR_SUCCESS;
  sqlite3_stmt* st = Statement(kDeleteValue, &err);
  if (!st) return err;
  ResetOnExit reset{st};
  NoteChanged(id);
  sqlite3_bind_int64(st, 1, id);
  BindFold(st, 2, FoldName(name));
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE) return MapSqlError(rc, ERROR_CANTWRITE);
  *removed = sqlite3_changes(m_db) > 0;
  return ERROR_SUCCESS;
}

LONG RegistryStore::CreateKeys(KeyId parent, const std::vector<std::u16string>& names,
                               std::u16string_view keyClass, KeyId* id, bool* created) {
  return Write([&]() -> LONG {
    LONG err = ERROR_SUCCESS;
    sqlite3_stmt* exists = Statement(kKeyExists, &err);
    if (!exists) return err;
    bool present = false;
    if ((err = RowExists(exists, parent, &present)) != ERROR_SUCCESS) return err;
    if (!present) return ERROR_KEY_DELETED;
    if (!names.empty()) {
      sqlite3_stmt* depth = Statement(kKeyDepth, &err);
      if (!depth) return err;
      ResetOnExit reset{depth};
      sqlite3_bind_int64(depth, 1, parent);
      int rc = sqlite3_step(depth);
      if (rc != SQLITE_ROW) return MapSqlError(rc, ERROR_CANTREAD);
      if (size_t(sqlite3_column_int64(depth, 0)) + names.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    }
    uint64_t now = Now();
    KeyId current = parent;
    bool made = false;
    for (size_t i = 0; i < names.size(); ++i) {
      // Only the key that was asked for gets the class; the levels on the way get none.
      std::u16string_view cls = i + 1 == names.size() ? keyClass : std::u16string_view();
      err = PutKey(current, names[i], cls, now, &current, &made);
      if (err != ERROR_SUCCESS) return err;
    }
    *id = current;
    *created = made;
    return ERROR_SUCCESS;
  });
}

LONG RegistryStore::SetValue(KeyId id, std::u16string_view name, DWORD type, const BYTE* data, size_t size) {
  uint64_t now = Now();
  auto body = [&]() -> LONG {
    LONG err = ERROR_SUCCESS;
    sqlite3_stmt* exists = Statement(kKeyExists, &err);
    if (!exists) return err;
    bool present = false;
    if ((err = RowExists(exists, id, &present)) != ERROR_SUCCESS) return err;
    if (!present) return ERROR_KEY_DELETED;
    if ((err = PutValue(id, name, type, data, size)) != ERROR_SUCCESS) return err;
    return Touch(id, now);
  };
  // The key's cached values, its write time and its entry in the parent's cached listing take the
  // change as the database did, so that writing values one by one does not read the key again.
  auto refresh = [&]() -> bool {
    auto cached = m_cache.find(id);
    if (cached == m_cache.end() || !cached->second) return false;
    KeyNode& node = *cached->second;
    node.written = now;
    if (node.valuesLoaded) {
      std::u16string fold = FoldName(name);
      std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
      auto at = node.valueIndex.find(fold);
      if (at != node.valueIndex.end()) {
        node.values[at->second].type = type;  // an existing value keeps its name as created
        node.values[at->second].data = std::move(bytes);
      } else {
        node.values.push_back(ValueEntry{std::u16string(name), fold, type, std::move(bytes)});
        node.valueIndex.emplace(std::move(fold), node.values.size() - 1);
      }
    }
    auto parent = m_cache.find(node.parent);
    if (parent != m_cache.end() && parent->second && parent->second->subkeysLoaded) {
      KeyNode& listing = *parent->second;
      auto entry = listing.subkeyIndex.find(FoldName(node.name));
      if (entry == listing.subkeyIndex.end() || listing.subkeys[entry->second].id != id) return false;
      listing.subkeys[entry->second].written = now;
    }
    return true;
  };
  return Write(body, refresh);
}

LONG RegistryStore::EditValue(KeyId id, std::u16string_view name, const ValueEdit& edit) {
  return Write([&]() -> LONG {
    LONG err = ERROR_SUCCESS;
    sqlite3_stmt* exists = Statement(kKeyExists, &err);
    if (!exists) return err;
    bool present = false;
    if ((err = RowExists(exists, id, &present)) != ERROR_SUCCESS) return err;
    if (!present) return ERROR_KEY_DELETED;
    // The value as stored now, not as this process's cache remembers it.
    bool had = false;
    DWORD type = REG_NONE;
    std::string data;
    sqlite3_stmt* select = Statement(kSelectValue, &err);
    if (!select) return err;
    {
      ResetOnExit reset{select};
      sqlite3_bind_int64(select, 1, id);
      BindFold(select, 2, FoldName(name));
      int rc = sqlite3_step(select);
      if (rc == SQLITE_ROW) {
        had = true;
        type = DWORD(sqlite3_column_int64(select, 0));
        data = ColumnBytes(select, 1);
      } else if (rc != SQLITE_DONE) {
        return MapSqlError(rc, ERROR_CANTREAD);
      }
    }
    bool keep = had;
    if ((err = edit(&keep, &type, &data)) != ERROR_SUCCESS) return err;
    if (keep) {
      err = PutValue(id, name, type, data.data(), data.size());
    } else if (had) {
      bool removed = false;
      err = RemoveValue(id, name, &removed);
    } else {
      return ERROR_SUCCESS;  // nothing was there and nothing is to be
    }
    return err != ERROR_SUCCESS ? err : Touch(id, Now());
  });
}

LONG RegistryStore::DeleteValue(KeyId id, std::u16string_view name) {
  return Write([&]() -> LONG {
    LONG err = ERROR_SUCCESS;
    sqlite3_stmt* exists = Statement(kKeyExists, &err);
    if (!exists) return err;
    bool present = false;
    if ((err = RowExists(exists, id, &present)) != ERROR_SUCCESS) return err;
    if (!present) return ERROR_KEY_DELETED;
    bool removed = false;
    if ((err = RemoveValue(id, name, &removed)) != ERROR_SUCCESS) return err;
    if (!removed) return ERROR_FILE_NOT_FOUND;
    return Touch(id, Now());
  });
}

LONG RegistryStore::ParentOf(KeyId id, KeyId* parent) {
  LONG err = ERROR_SUCCESS;
  sqlite3_stmt* select = Statement(kSelectKey, &err);
  if (!select) return err;
  ResetOnExit reset{select};
  sqlite3_bind_int64(select, 1, id);
  int rc = sqlite3_step(select);
  if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (rc != SQLITE_ROW) return MapSqlError(rc, ERROR_CANTREAD);
  *parent = sqlite3_column_int64(select, 0);
  return ERROR_SUCCESS;
}

LONG RegistryStore::DeleteKey(KeyId id) {
  if (id == kMachineRoot || id == kUsersRoot) return ERROR_ACCESS_DENIED;
  return Write([&]() -> LONG {
    KeyId parent = kNoKey;
    LONG err = ParentOf(id, &parent);
    if (err != ERROR_SUCCESS) return err;
    sqlite3_stmt* children = Statement(kHasSubkeys, &err);
    if (!children) return err;
    bool hasChildren = false;
    if ((err = RowExists(children, id, &hasChildren)) != ERROR_SUCCESS) return err;
    if (hasChildren) return ERROR_ACCESS_DENIED;
    NoteChanged(id);
    for (StatementId which : {kDeleteKeyValues, kDeleteKeyRow}) {
      sqlite3_stmt* st = Statement(which, &err);
      if (!st) return err;
      ResetOnExit reset{st};
      sqlite3_bind_int64(st, 1, id);
      int rc = sqlite3_step(st);
      if (rc != SQLITE_DONE) return MapSqlError(rc, ERROR_CANTWRITE);
    }
    return Touch(parent, Now());
  });
}

LONG RegistryStore::DeleteTree(KeyId id, bool self) {
  if (self && (id == kMachineRoot || id == kUsersRoot)) return ERROR_ACCESS_DENIED;
  return Write([&]() -> LONG {
    KeyId parent = kNoKey;
    LONG err = ParentOf(id, &parent);
    if (err != ERROR_SUCCESS) return err;
    std::vector<KeyId> tree;
    sqlite3_stmt* walk = Statement(kSelectTree, &err);
    if (!walk) return err;
    {
      ResetOnExit reset{walk};
      sqlite3_bind_int64(walk, 1, id);
      int rc;
      while ((rc = sqlite3_step(walk)) == SQLITE_ROW) tree.push_back(sqlite3_column_int64(walk, 0));
      if (rc != SQLITE_DONE) return MapSqlError(rc, ERROR_CANTREAD);
    }
    for (KeyId k : tree) {
      NoteChanged(k);
      for (StatementId which : {kDeleteKeyValues, kDeleteKeyRow}) {
        if (which == kDeleteKeyRow && k == id && !self) continue;
        sqlite3_stmt* st = Statement(which, &err);
        if (!st) return err;
        ResetOnExit reset{st};
        sqlite3_bind_int64(st, 1, k);
        int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) return MapSqlError(rc, ERROR_CANTWRITE);
      }
    }
    return Touch(self ? parent : id, Now());
  });
}

LONG RegistryStore::Flush() {
  int logFrames = 0, checkpointed = 0;
  int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &checkpointed);
  return rc == SQLITE_OK ? LONG(ERROR_SUCCESS) : MapSqlError(rc, ERROR_CANTWRITE);
}

LONG RegistryStore::UserHive(std::u16string_view sid, KeyId* hive) {
  LONG err = Child(kUsersRoot, FoldName(sid), hive);
  if (err != ERROR_SUCCESS || *hive != kNoKey) return err;
  return Write([&]() -> LONG { return SeedUserHive(sid, hive); });
}

}  // namespace platform::registry

namespace platform {
void RegisterRegistryForkHandlers() { registry::RegisterForkHandlers(); }
}  // namespace platform
