// Reads one input as a feature file and checks what a reader may rely on afterwards.
#include "FeatureFileFuzzEntry.h"

#include <cstdlib>
#include <string_view>

#include "FeatureFile.h"

using namespace platform::printdriver;

void FeatureFileFuzzOne(const uint8_t* data, size_t size) {
  FeatureSet fs;
  std::string why;
  if (!ParseFeatureFile(std::string_view(reinterpret_cast<const char*>(data), size), &fs, &why)) return;
  // Every index the set hands out lies inside it.
  if (fs.features.size() > kMaxFeatures) std::abort();
  for (const auto& f : fs.features) {
    if (f.options.empty() || f.options.size() > kMaxOptions || f.defaultIndex >= f.options.size()) std::abort();
  }
  auto valid = [&](const FeatureOptionRef& r) {
    return r.feature >= 0 && size_t(r.feature) < fs.features.size() && r.option >= 0 &&
           size_t(r.option) < fs.features[size_t(r.feature)].options.size();
  };
  for (const auto& c : fs.constraints) {
    if (!valid(c.first) || !valid(c.second)) std::abort();
  }
  for (const auto& combo : fs.invalidCombinations) {
    for (const auto& r : combo) {
      if (!valid(r)) std::abort();
    }
  }
}
