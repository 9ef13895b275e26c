// The model names that decide the enhanced-PCL5 page value (private devmode offset 6220) of a
// printer whose device description offers EnhancedPCL5Enable.
#pragma once

#include "platform/Platform.h"

// Fragments of the device's upper-case model name. A name holding one of the models keeps the
// value 2 (no Color page); otherwise a name holding one of the families gives 1.
inline constexpr LPCWSTR kEnhancedPcl5Models[] = {u"QX COLORJET 3500", u"QX COLORJET 3700", u"QX LASERPRO 2550",
                                                  u"QX LASERPRO 4650", u"QX LASERPRO 5550"};
inline constexpr LPCWSTR kEnhancedPcl5Families[] = {u"COLOR", u"COLORJET", u"OFFICEJET", u"BUSINESS INKJET"};

// The value for an upper-case model name: 2 for a listed model, 1 for a listed family, else 2.
inline DWORD EnhancedPcl5TabValue(LPCWSTR model) {
  for (LPCWSTR m : kEnhancedPcl5Models) {
    if (wcsstr16(model, m)) return 2;
  }
  for (LPCWSTR f : kEnhancedPcl5Families) {
    if (wcsstr16(model, f)) return 1;
  }
  return 2;
}
