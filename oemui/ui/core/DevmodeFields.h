// Unaligned fields of the private devmode by offset, and a 4-byte printer data value.
#pragma once

#include <cstring>

#include "platform/Platform.h"

template <typename T>
T Field(const BYTE* pdm, size_t offset) {
  T v;
  std::memcpy(&v, pdm + offset, sizeof(T));
  return v;
}

template <typename T>
void SetField(BYTE* pdm, size_t offset, T v) {
  std::memcpy(pdm + offset, &v, sizeof(T));
}

// A 4-byte printer data value; false (and `value` unchanged) when it cannot be read.
inline bool ReadPrinterDword(HANDLE hPrinter, LPCWSTR name, DWORD* value) {
  DWORD type = 0, needed = 0, v = 0;
  if (GetPrinterDataW(hPrinter, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&v), sizeof(v), &needed) !=
      ERROR_SUCCESS) {
    return false;
  }
  *value = v;
  return true;
}
