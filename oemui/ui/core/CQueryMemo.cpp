// The per-call memo of spooler answers.
#include "CQueryMemo.h"

#include <cstring>

namespace {

// The memo open on this thread, kept in a platform TLS slot rather than a thread_local: this module
// is loaded and unloaded at run time, and a dynamic TLS block left behind by an unloaded module
// trips the leak checker's thread scan at exit.
class QueryMemoSlot {
 public:
  QueryMemoSlot() : m_index(TlsAlloc()) {}
  ~QueryMemoSlot() {
    if (m_index != TLS_OUT_OF_INDEXES) TlsFree(m_index);
  }
  // Leaves the thread's last error as it was: callers look memos up between a call and its check.
  CQueryMemo* Get() const {
    if (m_index == TLS_OUT_OF_INDEXES) return nullptr;
    const DWORD lastError = GetLastError();
    auto* memo = static_cast<CQueryMemo*>(TlsGetValue(m_index));
    SetLastError(lastError);
    return memo;
  }
  bool Set(CQueryMemo* memo) const { return m_index != TLS_OUT_OF_INDEXES && TlsSetValue(m_index, memo); }

 private:
  DWORD m_index;
};

const QueryMemoSlot& OpenQueryMemo() {
  static const QueryMemoSlot slot;
  return slot;
}

// A pointer of the record moved from the block at `from` to the copy at `to`; one that does not
// point into the block stays as it is.
template <class T>
void MoveIntoCopy(T*& field, const BYTE* from, BYTE* to, size_t size) {
  auto* at = reinterpret_cast<const BYTE*>(field);
  if (at >= from && at < from + size) field = reinterpret_cast<T*>(to + (at - from));
}

}  // namespace

CQueryMemo::CQueryMemo() {
  if (!OpenQueryMemo().Get()) m_outer = OpenQueryMemo().Set(this);
}

CQueryMemo::~CQueryMemo() {
  if (m_outer) OpenQueryMemo().Set(nullptr);
}

CQueryMemo* CQueryMemo::Current() { return OpenQueryMemo().Get(); }

DRIVER_INFO_3W* CQueryMemo::CopyDriverRecord(HANDLE hPrinter) const {
  for (const DriverRecord& r : m_records) {
    if (r.printer != hPrinter) continue;
    auto* copy = static_cast<BYTE*>(LocalAlloc(LPTR, r.block.size()));
    if (!copy) return nullptr;
    std::memcpy(copy, r.block.data(), r.block.size());
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(copy);
    for (LPWSTR* field : {&info->pName, &info->pEnvironment, &info->pDriverPath, &info->pDataFile, &info->pConfigFile,
                          &info->pHelpFile, &info->pDependentFiles, &info->pMonitorName, &info->pDefaultDataType}) {
      MoveIntoCopy(*field, r.base, copy, r.block.size());
    }
    return info;
  }
  return nullptr;
}

void CQueryMemo::KeepDriverRecord(HANDLE hPrinter, const DRIVER_INFO_3W* info, SIZE_T size) {
  if (!info || size < sizeof(DRIVER_INFO_3W)) return;
  auto* bytes = reinterpret_cast<const BYTE*>(info);
  m_records.push_back(DriverRecord{hPrinter, bytes, std::vector<BYTE>(bytes, bytes + size)});
}

const std::u16string* CQueryMemo::FindComponentName(HANDLE hPrinter, LPCWSTR key, LPCWSTR defaultName) const {
  if (!key || !defaultName) return nullptr;
  for (const ComponentName& n : m_names) {
    if (n.printer == hPrinter && n.key == key && n.defaultName == defaultName) return &n.name;
  }
  return nullptr;
}

void CQueryMemo::KeepComponentName(HANDLE hPrinter, LPCWSTR key, LPCWSTR defaultName, LPCWSTR name) {
  if (!key || !defaultName || !name) return;
  m_names.push_back(ComponentName{hPrinter, key, defaultName, name});
}
