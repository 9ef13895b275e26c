// Corrects each line along its direction against a five-tap smoothed copy in a square-root domain,
// on one detection channel, optionally rebuilding the other channels from local means.
#pragma once

#include <memory>
#include <string>

#include "CKernelFilterNode.h"

// The two settings of the settings file "streak.ini" (section "Streak"), with their fallbacks.
struct DestreakSettings {
  int32_t restrictionRule = 2;  // "Use Restrictions": 0 to 5
  int32_t meanSize = 5;         // "Destreak kernel size": 3 or 5
};

// Reads the settings from the given file; a missing file, key or a value out of range gives the
// fallback.
DestreakSettings ReadDestreakSettings(const std::u16string& file);
// "streak.ini" in the folder of the module that holds this code (empty when it cannot be told).
std::u16string DestreakSettingsFile();

class CDestreakFilter : public CKernelFilterNode {
 public:
  explicit CDestreakFilter(AttributeBus* bus);
  ~CDestreakFilter() override;

  void OnAttributeChanged(int32_t id) override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;
  int32_t FilterLine(uint8_t* out, const uint8_t* line0, const uint8_t* line1, const uint8_t* line2,
                     const uint8_t* line3, const uint8_t* line4) override;

  double weights[5] = {};
  std::unique_ptr<double[]> smoothed;
  std::unique_ptr<uint16_t[]> rootLine;
  std::unique_ptr<uint16_t[]> squareTable;
  std::unique_ptr<uint16_t[]> rootTable;
  int32_t transparencyMode = 0;
  int32_t reflectiveMode = 0;
  int32_t step = 0;
  double strength = 2.0;
  bool enabled = true;
  int32_t channel = 1;
  bool restrict = false;
  int32_t reference = 2;
  int32_t meanThreshold = 0;
  int32_t darkLevel = 0;
  int32_t restrictionRule = 2;
  int32_t meanSize = 5;

 private:
  void Smooth(const uint16_t* v, int32_t stride, int32_t w);
  double Correction(const uint16_t* v, int32_t stride, int32_t x) const;
  void FilterGray(uint16_t* out, const uint16_t* centre);
  void FilterColor(uint16_t* out, const uint8_t* const* lines);
};
