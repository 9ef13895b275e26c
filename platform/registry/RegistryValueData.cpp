// Value data handed to callers: the size protocol and RegGetValue's type rules.
#include "RegistryValueData.h"

#include <cstring>

#include "platform/Base.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Registry.h"

namespace platform::registry {

// The type is reported before anything else, so it reaches the caller even when lpcbData is null.
// In that case the function returns at once and copies nothing, even if lpData is set. The size
// check comes before the copy, so a buffer that is too small is left untouched.
LONG CopyValueData(DWORD type, const std::string& data, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData,
                   bool terminateIfRoom) {
  if (lpType) *lpType = type;
  if (!lpcbData) return ERROR_SUCCESS;
  DWORD size = DWORD(data.size());
  if (lpData) {
    if (*lpcbData < size) {
      *lpcbData = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(lpData, data.data(), size);
    // The added zero byte sits just past the data and is left out of *lpcbData. For example, "abc"
    // stored as 3 bytes and read into a 4-byte buffer gives "abc\0" with a reported size of 3. No
    // zero is added when the data already ends in a zero byte or when the buffer is exactly the
    // data's size.
    if (terminateIfRoom && IsStringType(type) && size < *lpcbData && (size == 0 || data.back() != '\0'))
      lpData[size] = 0;
  }
  *lpcbData = size;
  return ERROR_SUCCESS;
}

// Non-string types go through with their data untouched. String data is first cut to whole UTF-16
// units so that the terminator checks below look at aligned byte pairs.
LONG PrepareGetValue(DWORD flags, DWORD* type, std::string* data) {
  if (!IsStringType(*type)) return ERROR_SUCCESS;
  if (data->size() % 2) data->pop_back();  // a torn last unit is not text
  // Tells whether the unit `fromEnd` places from the end is zero. It is false whenever the data is
  // too short to have that unit, so empty data gets one terminator as REG_SZ and two as
  // REG_MULTI_SZ.
  auto lastUnitIsNul = [&](size_t fromEnd) {
    size_t n = data->size();
    return n >= 2 * fromEnd && (*data)[n - 2 * fromEnd] == '\0' && (*data)[n - 2 * fromEnd + 1] == '\0';
  };
  if (!lastUnitIsNul(1)) data->append(2, '\0');
  // Worked example: "x\0y\0" is 8 bytes. Its last unit is zero, but the unit before it is 'y', so
  // two more zero bytes are added and the value ends "y\0\0".
  if (*type == REG_MULTI_SZ && !lastUnitIsNul(2)) data->append(2, '\0');
  if (*type != REG_EXPAND_SZ || (flags & RRF_NOEXPAND)) return ERROR_SUCCESS;
  // The text up to its first terminator, expanded: the platform's RegGetValue reports it as REG_SZ.
  std::u16string text(data->size() / 2, u'\0');
  std::memcpy(text.data(), data->data(), text.size() * 2);
  text.resize(text.find(u'\0'));
  // The call with a null buffer only reports the length needed, counted in characters. A result of
  // 0 is treated as failure, and the thread's last error is returned as the function's result.
  DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (needed == 0) return LONG(GetLastError());
  std::u16string expanded(needed, u'\0');
  // The second call must return exactly the count the first one gave; any other count ends the
  // read with ERROR_GEN_FAILURE.
  if (ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed) != needed) return ERROR_GEN_FAILURE;
  data->assign(reinterpret_cast<const char*>(expanded.data()), expanded.size() * 2);  // with its terminator
  *type = REG_SZ;
  return ERROR_SUCCESS;
}

// The REG_EXPAND_SZ to REG_SZ mapping follows the same RRF_NOEXPAND test as PrepareGetValue, so
// both must be given the same flags for the type they report to agree.
LONG CheckGetValueType(DWORD flags, DWORD type, size_t size) {
  DWORD restriction = flags & RRF_RT_ANY;
  DWORD effective = type;
  if (type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) effective = REG_SZ;  // expanded text is plain text
  DWORD mask = 0;
  switch (effective) {
    case REG_NONE: mask = RRF_RT_REG_NONE; break;
    case REG_SZ: mask = RRF_RT_REG_SZ; break;
    case REG_EXPAND_SZ: mask = RRF_RT_REG_EXPAND_SZ; break;
    case REG_BINARY: mask = RRF_RT_REG_BINARY; break;
    case REG_DWORD: mask = RRF_RT_REG_DWORD; break;
    case REG_MULTI_SZ: mask = RRF_RT_REG_MULTI_SZ; break;
    case REG_QWORD: mask = RRF_RT_REG_QWORD; break;
    // A type outside the list gets an empty mask, so it passes only when the restriction is
    // exactly RRF_RT_ANY.
    default: mask = 0; break;
  }
  // Any restriction other than RRF_RT_ANY must share a bit with the value's mask. For example, a
  // REG_SZ value asked for with RRF_RT_REG_DWORD has no common bit and is refused.
  if (restriction != RRF_RT_ANY && !(restriction & mask)) return ERROR_UNSUPPORTED_TYPE;
  if (effective == REG_DWORD && size != 4) return ERROR_DATATYPE_MISMATCH;
  if (effective == REG_QWORD && size != 8) return ERROR_DATATYPE_MISMATCH;
  // Binary data can stand in for a DWORD or QWORD request only at exactly 4 or 8 bytes. This holds
  // only when the restriction is exactly that combined flag; a 3-byte binary read with RRF_RT_ANY
  // still passes.
  if (effective == REG_BINARY) {
    if (restriction == RRF_RT_DWORD && size != 4) return ERROR_DATATYPE_MISMATCH;
    if (restriction == RRF_RT_QWORD && size != 8) return ERROR_DATATYPE_MISMATCH;
  }
  return ERROR_SUCCESS;
}

}  // namespace platform::registry
