// The import walk fed by harness entry points that serve a fuzzed tree.
#include "ConfigImportFuzzEntry.h"

#include <cstdlib>
#include <cstring>

#include "CConfigImportWalk.h"

namespace {

// The bytes being served, and the place of the next answer.
const uint8_t* g_importFuzzData = nullptr;
size_t g_importFuzzSize = 0;
size_t g_importFuzzAt = 0;

bool HaveImportFuzzBytes() { return g_importFuzzAt < g_importFuzzSize; }

uint8_t NextImportFuzzByte() { return HaveImportFuzzBytes() ? g_importFuzzData[g_importFuzzAt++] : 0; }

// A call's answer: 0 once the bytes are spent, else mostly 1.
int ImportFuzzAnswer() {
  if (!HaveImportFuzzBytes()) return 0;
  uint8_t b = NextImportFuzzByte();
  return (b & 7) == 0 ? 0 : (b & 7) == 1 ? 2 : 1;
}

// Writes the next text into a buffer of `room` units: a length byte (times 5 units, so texts
// reach past every buffer), then that many UTF-16 units from the bytes; a terminator only when the
// text is shorter than the buffer.
void ImportFuzzText(LPWSTR out, size_t room) {
  if (!out) return;
  size_t units = static_cast<size_t>(NextImportFuzzByte()) * 5;
  size_t i = 0;
  for (; i < units && i < room && g_importFuzzAt + 1 < g_importFuzzSize; ++i) {
    out[i] = static_cast<WCHAR>(g_importFuzzData[g_importFuzzAt] | (g_importFuzzData[g_importFuzzAt + 1] << 8));
    g_importFuzzAt += 2;
  }
  if (i < room) out[i] = 0;
}

// The library's sizes as the walk passes them.
constexpr size_t kFuzzTextRoom = kDmcTextChars;
constexpr size_t kFuzzListRoom = kDmcListChars;

int WINAPI FuzzSetContext(LPWSTR) { return ImportFuzzAnswer(); }
int WINAPI FuzzSetContextRelative(LPWSTR) { return ImportFuzzAnswer(); }
int WINAPI FuzzEnumFeatures(LPWSTR, LPWSTR list) {
  int answer = ImportFuzzAnswer();
  if (NextImportFuzzByte() % 4 == 0) {
    lstrcpyW(list, u"]@[");
  } else {
    ImportFuzzText(list, kFuzzListRoom);
  }
  return answer;
}
int WINAPI FuzzEnumListToken(LPWSTR token, LPWSTR) {
  int answer = ImportFuzzAnswer();
  ImportFuzzText(token, kFuzzTextRoom);
  return answer;
}
int WINAPI FuzzGet(LPWSTR, LPWSTR value) {
  int answer = ImportFuzzAnswer();
  ImportFuzzText(value, kFuzzTextRoom);
  return answer;
}
int WINAPI FuzzGetAttribute(LPWSTR, LPWSTR, LPWSTR value) {
  int answer = ImportFuzzAnswer();
  if (NextImportFuzzByte() % 2 == 0) {
    lstrcpyW(value, u"True");
  } else {
    ImportFuzzText(value, kFuzzTextRoom);
  }
  return answer;
}

// Checks that every text the walk stores ends within the library's buffer size.
class CFuzzImportStore final : public IConfigImportStore {
 public:
  BOOL StoreValue(LPCWSTR tree, LPCWSTR item, LPCWSTR value) override {
    CheckText(tree);
    CheckText(item);
    CheckText(value);
    return TRUE;
  }
  BOOL StoreLock(LPCWSTR tree, LPCWSTR item) override {
    CheckText(tree);
    CheckText(item);
    return TRUE;
  }

 private:
  static void CheckText(LPCWSTR text) {
    if (!text) std::abort();
    size_t n = 0;
    while (n < kDmcTextChars && text[n]) ++n;
    if (n == kDmcTextChars) std::abort();
  }
};

}  // namespace

void ConfigImportFuzzOne(const uint8_t* data, size_t size) {
  g_importFuzzData = data;
  g_importFuzzSize = size;
  g_importFuzzAt = 0;
  DmcEntryPoints table{};
  table.pDMCSetContext = FuzzSetContext;
  table.pDMCSetContextRelative = FuzzSetContextRelative;
  table.pDMCEnumFeatures = FuzzEnumFeatures;
  table.pDMCEnumListToken = FuzzEnumListToken;
  table.pDMCGet = FuzzGet;
  table.pDMCGetNamedFeatureAttribute = FuzzGetAttribute;
  CFuzzImportStore store;
  CConfigImportWalk walk(table, store);
  walk.Run();
  g_importFuzzData = nullptr;
}
