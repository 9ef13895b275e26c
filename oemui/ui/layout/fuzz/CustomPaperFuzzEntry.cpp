// Fuzzing entry of the custom paper size dialog: size texts under any limits and unit, form names.
#include "CustomPaperFuzzEntry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "CCustomPaperDlg.h"
#include "platform/testing/TempMachine.h"

namespace {

[[noreturn]] void ContractBroken(const char* what) {
  std::fprintf(stderr, "custom paper fuzz contract broken: %s\n", what);
  std::abort();
}

LONG ReadLimit(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return static_cast<LONG>(static_cast<int32_t>(v));
}

// One field check as the dialog runs it when the field loses the focus or OK is pressed.
void CheckField(const std::u16string& typed, int metric, LONG minimum, LONG maximum) {
  WCHAR text[256] = {};
  lstrcpynW(text, typed.c_str(), 256);
  const int corrected = CCustomPaperDlg::CheckSizeText(text, metric, minimum, maximum);
  if (text[255] != 0) ContractBroken("the checked text lost its terminator");
  const double factor = metric ? 1000.0 : 25400.0;
  const double value = CCustomPaperDlg::ParseSize(text) * factor;
  if (std::isnan(value)) ContractBroken("a checked text reads as no number");
  // A corrected value is its limit written with two decimals: within half a hundredth of the unit.
  const double slack = 0.005 * factor + 1.0;
  if (corrected && minimum <= maximum && (value < minimum - slack || value > maximum + slack)) {
    ContractBroken("a corrected size left its limits");
  }
  // The form size of a save: the value truncated, within the range of a size.
  const LONG form = CCustomPaperDlg::FormDimension(text, metric);
  const double truncated = std::trunc(value);
  if (truncated >= -2147483648.0 && truncated <= 2147483647.0 && form != static_cast<LONG>(truncated)) {
    ContractBroken("the form size is not the truncated value");
  }
  // The raw text as a save would read it without the check: a size all the same.
  (void)CCustomPaperDlg::FormDimension(typed.c_str(), metric);
  (void)CCustomPaperDlg::IsPlainNumber(typed.c_str());
}

void CheckName(const std::u16string& typed) {
  static const char16_t kSuffix[] = u" - oversize";
  WCHAR name[256] = {}, base[256] = {};
  lstrcpynW(name, typed.c_str(), 256);
  const int twin = CCustomPaperDlg::CutTwinSuffix(name, kSuffix, base);
  const std::u16string n(name), b(base), s(kSuffix);
  const bool ends = n.size() >= s.size() && n.compare(n.size() - s.size(), s.size(), s) == 0;
  if (twin != (ends ? 1 : 0)) ContractBroken("a twin is a name that ends with the suffix");
  if (twin && b + s != n) ContractBroken("the twin's form is the name without its ending suffix");
  if (!twin && b != n) ContractBroken("a name that is no twin stays as it is");
  (void)IsBorderlessForm(name);
}

}  // namespace

void CustomPaperFuzzOne(const uint8_t* data, size_t size) {
  // The borderless marks live in the registry of a machine made once for the run.
  static std::unique_ptr<platform::testing::TempMachine> machine = std::make_unique<platform::testing::TempMachine>();
  if (size < 17) return;
  const int metric = data[0] & 1;
  const LONG limits[4] = {ReadLimit(data + 1), ReadLimit(data + 5), ReadLimit(data + 9), ReadLimit(data + 13)};
  std::u16string size_text, name;
  std::u16string* out = &size_text;
  for (size_t i = 17; i + 1 < size; i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0 && out == &size_text) {
      out = &name;
      continue;
    }
    if (c != 0) out->push_back(c);
  }
  CheckField(size_text, metric, limits[0], limits[1]);
  CheckField(size_text, metric, limits[2], limits[3]);
  CheckName(name);
}
