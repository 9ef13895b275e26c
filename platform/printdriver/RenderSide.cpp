// The render side's answers to the driver escapes of printer device contexts.
#include "platform/internal/RenderSide.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>


namespace platform::printdriver {

namespace {

// The mutex and map are function-local statics, built on first use and shared by every caller; the
// mutex guards each read and write of the map.
std::mutex& RecordsLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::u16string, std::vector<BYTE>>& JobRecords() {
  static std::map<std::u16string, std::vector<BYTE>> records;
  return records;
}

// Only ASCII a to z are upper-cased, so "Laser" and "LASER" share one record while other
// characters stay as they are.
std::u16string RecordKey(const std::u16string& printerName) {
  std::u16string key = printerName;
  for (auto& ch : key) ch = (ch >= u'a' && ch <= u'z') ? char16_t(ch - 32) : ch;
  return key;
}

}  // namespace

// Answers 0 for any other escape and -1 without an output buffer; otherwise 1, with kJobRecordSize
// bytes taken from the stored record (zero-filled past its end or when none is stored) and cut to
// cbOut.
int RenderEscape(const std::u16string& printerName, int escape, ULONG, const void*, ULONG cbOut, void* out) {
  if (escape != kJobRecordEscape) return 0;
  if (!out) return -1;
  std::vector<BYTE> record(kJobRecordSize, 0);
  {
    std::lock_guard<std::mutex> guard(RecordsLock());
    auto it = JobRecords().find(RecordKey(printerName));
    if (it != JobRecords().end()) std::copy_n(it->second.begin(), std::min(it->second.size(), record.size()), record.begin());
  }
  std::memcpy(out, record.data(), std::min<size_t>(cbOut, record.size()));
  return 1;
}

void SetRenderJobRecord(const std::u16string& printerName, std::vector<BYTE> record) {
  std::lock_guard<std::mutex> guard(RecordsLock());
  // An empty record removes the printer's entry, so later escapes read all zeros.
  if (record.empty()) {
    JobRecords().erase(RecordKey(printerName));
  } else {
    JobRecords()[RecordKey(printerName)] = std::move(record);
  }
}

}  // namespace platform::printdriver
