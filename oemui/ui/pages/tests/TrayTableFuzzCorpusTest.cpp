// Runs the seed corpus of the tray-table fuzzer as a test, and the table's reading on a few tables.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "CDocCentricPage.h"
#include "TrayTableFuzzEntry.h"

namespace {

// Feeds each file of the corpus directory to the fuzz entry once, as raw bytes; counting the seeds
// keeps an empty directory from passing without running anything.
TEST(TrayTableFuzzCorpusTest, EverySeedPasses) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QX_TRAY_TABLE_FUZZ_CORPUS)) {
    std::ifstream f(entry.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    TrayTableFuzzOne(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
}

// Builds one record as the rows below lay it out: the UTF-16 name with its terminator, then the id
// as four bytes in host order. "Tray 1" gives (6 + 1) * 2 = 14 name bytes plus 4, so 18.
std::string Record(const std::u16string& name, DWORD id) {
  std::string out(reinterpret_cast<const char*>(name.c_str()), (name.size() + 1) * 2);
  out.append(reinterpret_cast<const char*>(&id), 4);
  return out;
}

TEST(TrayTableFuzzCorpusTest, OnlyTheBytesReadAreWalked) {
  const std::string table = Record(u"Tray 1", 7) + Record(u"Tray 2", 8) + Record(u"Manual Feed", 260);
  // The three records take 18 + 18 + 28 = 64 bytes. Size cuts that table: 63 drops the last byte
  // of id 260, and 6 leaves the three units "Tra" with no terminator. Count limits which records
  // the index may reach.
  const struct {
    const char* name;
    size_t size;
    DWORD count, index;
    BOOL found;
    DWORD id;
  } rows[] = {
      {"first", table.size(), 3, 0, TRUE, 7},
      {"last", table.size(), 3, 2, TRUE, 260},
      {"index not counted", table.size(), 2, 2, FALSE, 0},
      {"count larger than the table", table.size(), 1000, 3, FALSE, 0},
      {"last id cut short", table.size() - 1, 3, 2, FALSE, 0},
      {"name without its end", 6, 1, 0, FALSE, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string bytes = table.substr(0, row.size);
    DWORD id = 0;
    EXPECT_EQ(FindTrayIdInTable(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                                row.count, row.index, &id),
              row.found);
    if (row.found) {
      EXPECT_EQ(id, row.id);
    }
  }
}

}  // namespace
