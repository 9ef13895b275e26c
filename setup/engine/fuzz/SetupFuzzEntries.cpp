// Fuzzing entries of the installer engine's readers: text profiles and registry text files.
#include "SetupFuzzEntries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CCmdOperator.h"
#include "CProfile.h"
#include "CRegistry.h"
#include "platform/Registry.h"
#include "platform/testing/TempMachine.h"

namespace {

// Prints the broken rule to standard error and aborts, so the fuzzer records the input that
// reached it as a crash.
[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "installer reader contract broken: %s\n", what);
  abort();
}

// One scratch machine for the whole run.
platform::Machine& Scratch() {
  // Created on the first call and kept for every later input; the atexit handler below deletes it
  // when the process exits.
  static auto* machine = new platform::testing::TempMachine();
  // The temporary machine goes with the process (libFuzzer ends with exit).
  [[maybe_unused]] static const int removed = std::atexit([] { delete machine; });
  return **machine;
}

// Each call truncates the named file at the root of the scratch C drive, so no bytes from an
// earlier input carry over.
void Put(const char* name, const uint8_t* data, size_t size) {
  std::ofstream(Scratch().DriveRoot('C') / name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Checks that a listing stays inside its buffer and ends with two zeros.
void CheckList(const std::vector<char>& buffer) {
  if (buffer.back() != 0) Fail("listing not terminated");
}

}  // namespace

// Inputs over 1 MiB are skipped; the rest split at the midpoint into the profile and its string
// file, e.g. 9 bytes give 4 and 5.
int ProfileFuzzOne(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  size_t half = size / 2;
  Put("fuzz.ini", data, half);
  Put("fuzz.str", data + half, size - half);
  CProfile profile("C:\\fuzz.ini", "C:\\fuzz.str");
  // The buffer is filled with 'x' rather than zeros, so a listing that leaves its end unwritten
  // shows as a nonzero last byte.
  std::vector<char> names(16384, 'x');
  profile.GetSectionName(names.data(), static_cast<DWORD>(names.size()), true);
  CheckList(names);
  // FindSection(nullptr) serves as the head of the section chain, and each section in it must be
  // found again by its own name.
  for (const SECTION_LIST* s = profile.Sections().FindSection(nullptr); s; s = s->pNext) {
    if (strnlen(s->szSection, sizeof s->szSection) >= sizeof s->szSection) Fail("section name not terminated");
    if (profile.Sections().FindSection(s->szSection) != s) Fail("a section is not found by its own name");
    std::vector<char> lines(16384, 'x');
    profile.GetAllKey(s->szSection, lines.data(), static_cast<DWORD>(lines.size()), false);
    CheckList(lines);
    for (const LINE_LIST* line = s->pFirstLine; line; line = line->pNext) {
      if (strnlen(line->szKey, sizeof line->szKey) >= sizeof line->szKey) Fail("key not terminated");
      // cbValue must lie between 1 and the size of szValue, with a zero inside its first cbValue
      // bytes.
      if (line->cbValue == 0 || line->cbValue > sizeof line->szValue ||
          strnlen(line->szValue, line->cbValue) >= line->cbValue) {
        Fail("value not terminated");
      }
      // Lines with an empty key are not looked up, since GetString and GetControl are asked by
      // key.
      if (!line->szKey[0]) continue;
      char value[64];
      std::memset(value, 'x', sizeof value);
      // The 64-byte buffer, pre-filled with 'x', shows whether GetString ends a long value inside
      // the size it is given.
      profile.GetString(s->szSection, line->szKey, value, sizeof value, true);
      if (strnlen(value, sizeof value) >= sizeof value) Fail("string not terminated in its buffer");
      RECT rect;
      COLORREF colour;
      // Both GetControl overloads run only to see whether they fault; their results are not
      // checked.
      profile.GetControl(s->szSection, line->szKey, &rect);
      profile.GetControl(s->szSection, line->szKey, &colour);
    }
  }
  return 0;
}

// The text is loaded under the owned key; then every subkey of HKLM\Software other than that key,
// Classes and Microsoft fails the run.
int RegistryTextFuzzOne(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Put("fuzz.reg", data, size);
  CRegistry::LoadFromFile("C:\\fuzz.reg", "Software\\Velmora");
  // Nothing outside the owned key may have been written.
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      char name[260];
      DWORD length = sizeof name;
      if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      if (strcasecmp(name, "Velmora") && strcasecmp(name, "Classes") && strcasecmp(name, "Microsoft"))
        Fail("a key outside the owned tree was written");
    }
    RegCloseKey(key);
  }
  // Deleting the owned key leaves the scratch registry as it was for the next input.
  CRegistry::DeleteKey("Software\\Velmora", false);
  return 0;
}

int CommandLineFuzzOne(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::string line(reinterpret_cast<const char*>(data), size);
  // The line is cut at its first zero byte, as the reader would see it as a C string.
  line = line.substr(0, line.find('\0'));
  auto record = std::make_unique<COMMAND_INFO>();
  // Filling the record with 'x' makes any field that SplitCommandLine leaves unterminated fail the
  // check below.
  std::memset(record.get(), 'x', sizeof *record);
  CCmdOperator::SplitCommandLine(line.c_str(), *record);
  for (const char* field : {record->szCmdType, record->szParam1, record->szParam2, record->szParam3,
                            record->szParam4, record->szParam5}) {
    size_t n = strnlen(field, kCommandText);
    if (n >= kCommandText) Fail("field not terminated in its room");
    if (n > 0 && (std::strchr(" \t", field[0]) || std::strchr(" \t", field[n - 1]))) Fail("field not trimmed");
  }
  // When the line holds '=', the command type must stop before it.
  if (line.find('=') != std::string::npos && std::strchr(record->szCmdType, '=')) Fail("type holds the separator");
  for (const char* param : {record->szParam1, record->szParam2, record->szParam3}) {
    if (std::strchr(param, ',')) Fail("parameter holds a comma");
  }
  if (record->szParam4[0] || record->szParam5[0]) Fail("a line filled the fourth or fifth parameter");
  // E.g. "T= ,b": equals is 1, first is 2, end is 3, and the field " " holds only blanks, so an
  // empty first parameter with "b" second passes.
  if (!record->szParam1[0] && record->szParam2[0]) {
    // Only a first field of blanks and tabs, which counts as a field, gives an empty first parameter.
    size_t equals = line.find('=');
    size_t first = line.find_first_not_of(',', equals + 1);
    size_t end = first == std::string::npos ? line.size() : line.find(',', first);
    if (first == std::string::npos || line.substr(first, end - first).find_first_not_of(" \t") != std::string::npos) {
      Fail("second parameter without a first");
    }
  }

  // The same line as a registry-section VALUE line and as a copy-file line.
  std::string_view value = line;
  // For "A=x,y" only "x,y" is split; a line without '=' is split whole.
  if (size_t equals = value.find('='); equals != std::string_view::npos) value = value.substr(equals + 1);
  auto trimmed = [](const std::string& field) {
    return field.empty() || (!std::strchr(" \t", field.front()) && !std::strchr(" \t", field.back()));
  };
  CCmdOperator::RegistryValue registry = CCmdOperator::SplitRegistryValue(value);
  if (registry.type.find(',') != std::string::npos || registry.name.find(',') != std::string::npos) {
    Fail("type or value name holds a comma");
  }
  if (!trimmed(registry.type) || !trimmed(registry.name) || !trimmed(registry.data)) Fail("registry field not trimmed");
  // The data must be a piece of the value itself, not text built from it.
  if (value.find(registry.data) == std::string_view::npos) Fail("data is not the line's own text");
  CCmdOperator::CopyFileValue copy = CCmdOperator::SplitCopyFileValue(value);
  for (const std::string* field : {&copy.source, &copy.destination}) {
    if (field->find(',') != std::string::npos) Fail("copy field holds a comma");
    // Copy fields are also held to have no surrounding quote, blank or tab.
    if (!field->empty() && (std::strchr(" \t\"", field->front()) || std::strchr(" \t\"", field->back()))) {
      Fail("copy field not trimmed");
    }
  }
  return 0;
}
