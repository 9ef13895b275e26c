// The reading functions shared by the registry's UTF-16 and ANSI exports.
#include "RegistryQueries.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "RegistryCall.h"
#include "RegistryValueData.h"
#include "platform/Text.h"

namespace platform::registry {
namespace {

// Each helper below picks the ANSI conversion at compile time with this flag, so the UTF-16 form
// carries no conversion code.
template <class Char>
constexpr bool kAnsi = std::is_same_v<Char, char>;

// A stored name or class in the caller's characters.
template <class Char>
std::basic_string<Char> CallerText(std::u16string_view text) {
  if constexpr (kAnsi<Char>) return Utf16ToAnsi(text);
  else return std::u16string(text);
}

// Copies a name into a caller's buffer of *count characters (terminator included); on success
// *count receives the length without the terminator.
template <class Char>
LONG CopyName(std::basic_string_view<Char> name, Char* buffer, LPDWORD count) {
  // Room for the terminator is required: a 5-character name needs *count of at least 6. On failure
  // nothing is written and *count keeps the caller's size.
  if (name.size() + 1 > *count) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = Char(0);
  *count = DWORD(name.size());
  return ERROR_SUCCESS;
}

// The bytes of string data (UTF-16 as stored) in the ANSI code page; other data unchanged.
std::string AnsiData(DWORD type, const std::string& data) {
  if (!IsStringType(type)) return data;
  // Stored string data is UTF-16 in bytes; an odd trailing byte is dropped (7 bytes give 3 units)
  // before the units are converted.
  std::u16string units(data.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data.data(), units.size() * 2);
  return Utf16ToAnsi(units);
}

template <class Char>
LONG CopyData(const ValueEntry& value, LPDWORD type, LPBYTE data, LPDWORD size) {
  // The ANSI form hands CopyValueData the converted bytes, so sizes it reports are of the ANSI
  // data, not of the stored data.
  if constexpr (kAnsi<Char>) return CopyValueData(value.type, AnsiData(value.type, value.data), type, data, size, true);
  else return CopyValueData(value.type, value.data, type, data, size, false);
}

// Splits the 64-bit write time into FILETIME halves, e.g. 0x0000000100000002 gives low 2 and high
// 1; a null out means the caller did not ask for it.
void SetFileTime64(PFILETIME out, uint64_t value) {
  if (!out) return;
  out->dwLowDateTime = DWORD(value & 0xFFFFFFFFu);
  out->dwHighDateTime = DWORD(value >> 32);
}

}  // namespace

template <class Char>
LONG QueryValue(HKEY key, std::u16string_view name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  // A data buffer is useless without its size, so that pairing is refused before the registry is
  // touched.
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  return OnKey(key, [&](RegistryCall& call, const KeyRef& ref) -> LONG {
    const ValueEntry* value = nullptr;
    LONG err = call.FindValue(ref, name, &value);
    return err != ERROR_SUCCESS ? err : CopyData<Char>(*value, type, data, size);
  });
}

template <class Char>
LONG EnumKey(HKEY key, DWORD index, Char* name, LPDWORD nameCount, LPDWORD reserved, Char* keyClass,
             LPDWORD classCount, PFILETIME lastWrite) {
  // The name buffer and its count are required here; a class buffer is optional but needs its
  // count.
  if (!name || !nameCount || reserved || (keyClass && !classCount)) return ERROR_INVALID_PARAMETER;
  return OnKey(key, [&](RegistryCall& call, const KeyRef& ref) -> LONG {
    const SubkeyEntry* subkey = nullptr;
    LONG err = call.SubkeyAt(ref, index, &subkey);
    if (err != ERROR_SUCCESS) return err;
    std::basic_string<Char> subkeyName = CallerText<Char>(subkey->name);
    std::basic_string<Char> subkeyClass = CallerText<Char>(subkey->keyClass);
    // The class is checked before the name is copied, so a too-small class buffer fails without
    // writing the name or changing *nameCount; the later class copy then cannot fail.
    if (keyClass && subkeyClass.size() + 1 > *classCount) return ERROR_MORE_DATA;
    if ((err = CopyName<Char>(subkeyName, name, nameCount)) != ERROR_SUCCESS) return err;
    if (keyClass) CopyName<Char>(subkeyClass, keyClass, classCount);
    else if (classCount) *classCount = DWORD(subkeyClass.size());
    // The time comes from the subkey's own entry, not from the key being enumerated.
    SetFileTime64(lastWrite, subkey->written);
    return ERROR_SUCCESS;
  });
}

template <class Char>
LONG EnumValue(HKEY key, DWORD index, Char* name, LPDWORD nameCount, LPDWORD reserved, LPDWORD type, LPBYTE data,
               LPDWORD size) {
  if (!name || !nameCount || reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  return OnKey(key, [&](RegistryCall& call, const KeyRef& ref) -> LONG {
    const ValueEntry* value = nullptr;
    LONG err = call.ValueAt(ref, index, &value);
    if (err != ERROR_SUCCESS) return err;
    // The name goes first; when it does not fit, the data buffer and *size are left untouched.
    if ((err = CopyName<Char>(CallerText<Char>(value->name), name, nameCount)) != ERROR_SUCCESS) return err;
    return CopyData<Char>(*value, type, data, size);
  });
}

template <class Char>
LONG QueryInfoKey(HKEY key, Char* keyClass, LPDWORD classCount, LPDWORD reserved, LPDWORD subkeys,
                  LPDWORD maxSubkeyName, LPDWORD maxSubkeyClass, LPDWORD values, LPDWORD maxValueName,
                  LPDWORD maxValueData, LPDWORD securityDescriptor, PFILETIME lastWrite) {
  // Every output but the class pair is optional; a null pointer just skips that field.
  if (reserved || (keyClass && !classCount)) return ERROR_INVALID_PARAMETER;
  return OnKey(key, [&](RegistryCall& call, const KeyRef& ref) -> LONG {
    KeySummary summary;
    LONG err = call.Summarize(ref, &summary);
    if (err != ERROR_SUCCESS) return err;
    std::basic_string<Char> className = CallerText<Char>(summary.keyClass);
    if (keyClass) {
      // On failure CopyName leaves *classCount unchanged, so the needed length (without
      // terminator) is stored here, letting the caller size the buffer and retry.
      if ((err = CopyName<Char>(className, keyClass, classCount)) != ERROR_SUCCESS) {
        *classCount = DWORD(className.size());
        return err;
      }
    } else if (classCount) {
      *classCount = DWORD(className.size());
    }
    // Lengths are counted in UTF-16 units in both forms, which is the ANSI length for single-byte
    // code pages.
    if (subkeys) *subkeys = summary.subkeys;
    if (maxSubkeyName) *maxSubkeyName = summary.maxSubkeyName;
    if (maxSubkeyClass) *maxSubkeyClass = summary.maxSubkeyClass;
    if (values) *values = summary.values;
    if (maxValueName) *maxValueName = summary.maxValueName;
    if (maxValueData) *maxValueData = summary.maxValueData;
    if (securityDescriptor) *securityDescriptor = 0;  // security descriptors are not kept
    SetFileTime64(lastWrite, summary.written);
    return ERROR_SUCCESS;
  });
}

// Instantiates the four functions for both character types in this file, so the header only needs
// to declare them; any new query added to the header must also be listed here.
#define QX_REGISTRY_QUERIES(Char)                                                                            \
  template LONG QueryValue<Char>(HKEY, std::u16string_view, LPDWORD, LPDWORD, LPBYTE, LPDWORD);              \
  template LONG EnumKey<Char>(HKEY, DWORD, Char*, LPDWORD, LPDWORD, Char*, LPDWORD, PFILETIME);              \
  template LONG EnumValue<Char>(HKEY, DWORD, Char*, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD);             \
  template LONG QueryInfoKey<Char>(HKEY, Char*, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, \
                                   LPDWORD, LPDWORD, PFILETIME);
QX_REGISTRY_QUERIES(char16_t)
QX_REGISTRY_QUERIES(char)
#undef QX_REGISTRY_QUERIES

}  // namespace platform::registry
