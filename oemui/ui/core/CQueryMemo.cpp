// The per-call memo of spooler answers.
#include "CQueryMemo.h"

#include <cstring>

namespace {

thread_local CQueryMemo* t_openQueryMemo = nullptr;

// A pointer of the record moved from the block at `from` to the copy at `to`; one that does not
// point into the block stays as it is.
template <class T>
void MoveIntoCopy(T*& field, const BYTE* from, BYTE* to, size_t size) {
  auto* at = reinterpret_cast<const BYTE*>(field);
  if (at >= from && at < from + size) field = reinterpret_cast<T*>(to + (at - from));
}

}  // namespace

CQueryMemo::CQueryMemo() {
  if (!t_openQueryMemo) {
    t_openQueryMemo = this;
    m_outer = true;
  }
}

CQueryMemo::~CQueryMemo() {
  if (m_outer) t_openQueryMemo = nullptr;
}

CQueryMemo* CQueryMemo::Current() { return t_openQueryMemo; }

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
