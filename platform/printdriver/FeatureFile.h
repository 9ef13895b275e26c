// The printer's feature description: the GPD-style text file of the raster driver and the
// PPD-style file of the PostScript driver, read into one model of features, options and rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Types.h"

namespace platform::printdriver {

// Limits of what a feature file may hold; a file beyond them is refused.
constexpr size_t kMaxFeatureFileBytes = 1 << 20;
constexpr size_t kMaxLineLength = 4096;
constexpr size_t kMaxFeatures = 256;
constexpr size_t kMaxOptions = 256;
constexpr size_t kMaxKeywordLength = 64;
constexpr size_t kMaxNameLength = 255;
constexpr size_t kMaxRules = 4096;
constexpr size_t kMaxRuleMembers = 8;

struct OptionDef {
  std::string keyword;
  std::u16string name;  // display name; empty when it comes from the driver's resources
  DWORD nameId = 0;     // string id in the driver's resource module
  int paperId = 0;      // DMPAPER value of a paper option
  LONG width = 0, height = 0;  // paper size in thousandths of a millimetre
  int binId = 0;        // DMBIN value of an input bin
  int mediaId = 0;      // DMMEDIA value of a media type
  int dpiX = 0, dpiY = 0;
};

struct FeatureDef {
  std::string keyword;
  std::u16string name;
  DWORD nameId = 0;
  std::string defaultOption;
  size_t defaultIndex = 0;
  bool printerProperty = false;  // a Device Settings item (installable options) rather than a document one
  bool concealed = false;        // answered through DrvGetDriverSetting but shown in no tree
  BYTE dmPubId = 0;              // the public devmode field the feature stands for
  std::vector<OptionDef> options;
};

// One option of one feature, by index.
struct FeatureOptionRef {
  int feature = -1;
  int option = -1;
  bool operator==(const FeatureOptionRef&) const = default;
};

struct FeatureSet {
  bool postScript = false;
  std::u16string modelName;
  std::u16string resourceDll;  // module holding the display names (*ResourceDLL)
  std::vector<FeatureDef> features;
  // Pairs that exclude each other (both directions are checked).
  std::vector<std::pair<FeatureOptionRef, FeatureOptionRef>> constraints;
  // Sets of options that may not all be selected together.
  std::vector<std::vector<FeatureOptionRef>> invalidCombinations;

  int FindFeature(std::string_view keyword) const;
  int FindOption(int feature, std::string_view keyword) const;
};

// Parses a feature file. PostScript descriptions are recognised by their first line
// ("*PPD-Adobe:"). Returns false with a reason (and the line) for input beyond the limits or
// malformed beyond recovery; unknown statements are skipped.
bool ParseFeatureFile(std::string_view text, FeatureSet* out, std::string* error);

}  // namespace platform::printdriver
