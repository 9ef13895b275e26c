// Histograms of synthetic pages for the analyser tests: levels and how many pixels hold them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "AttributeBus.h"
#include "CAnalysisBase.h"
#include "CAttributeClient.h"
#include "PixelTestSupport.h"
#include "ScanPictures.h"

namespace analysistest {

// A run of pixels of one colour.
struct Patch {
  uint16_t red, green, blue;
  uint32_t count;
};

// Counts the patches into the analyser's three histograms as the feeding nodes do (bin v >> 4).
inline void Count(CAnalysisBase& analyser, const std::vector<Patch>& patches) {
  for (const Patch& p : patches)
    for (uint32_t i = 0; i < p.count; ++i) {
      analyser.Histogram(0)->AddValue(p.red >> 4);
      analyser.Histogram(1)->AddValue(p.green >> 4);
      analyser.Histogram(2)->AddValue(p.blue >> 4);
    }
}

inline Patch Gray(uint16_t v, uint32_t count) { return Patch{v, v, v, count}; }

// Owns the settings the analysers and their nodes read (input stage, automatic levels and colour,
// invert, feeder, analysis requests and rectangle) and notifies their listeners when one changes.
class SettingsOwner : public CAttributeClient {
 public:
  SettingsOwner(AttributeBus* bus, std::initializer_list<int32_t> ids) : CAttributeClient(bus) {
    for (const int32_t id : ids) RegisterAttribute(this, id);
  }
  // With the values it answers from the start (listeners hear each id as it is registered).
  SettingsOwner(AttributeBus* bus, std::map<int32_t, int64_t> initial) : CAttributeClient(bus), values(std::move(initial)) {
    for (const auto& [id, value] : values) RegisterAttribute(this, id);
  }
  int64_t GetAttribute(int32_t id) override {
    const auto it = values.find(id);
    return it == values.end() ? 0 : it->second;
  }
  void SetAttribute(int32_t id, int64_t value) override { values[id] = value; }
  // Stores and notifies, as the owner of a setting does when it changes.
  void Change(int32_t id, int64_t value) {
    values[id] = value;
    NotifyAttribute(this, id);
  }
  // The rectangle is handed out by address, as the analysis-control node does.
  void ChangeRect(const ScanRect& r) {
    rect = r;
    Change(20036, reinterpret_cast<int64_t>(&rect));
  }
  std::map<int32_t, int64_t> values;
  ScanRect rect{0, 0, 0, 0};
};

// Records the ids it hears, in order.
class Listener : public CAttributeClient {
 public:
  Listener(AttributeBus* bus, std::initializer_list<int32_t> ids) : CAttributeClient(bus) {
    for (const int32_t id : ids) Subscribe(this, id);
  }
  void OnAttributeChanged(int32_t id) override { heard.push_back(id); }
  std::vector<int32_t> heard;
};

// A page of 16-bit RGB pixels of one colour.
inline std::vector<uint16_t> FlatPage(int32_t width, int32_t lines, uint16_t r, uint16_t g, uint16_t b) {
  std::vector<uint16_t> px(static_cast<size_t>(width) * lines * 3);
  for (size_t i = 0; i < px.size(); i += 3) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
  }
  return px;
}

// Writes pages of 16-bit RGB (width x lines each) side by side, left to right, as an 8-bit PNG in
// the test output folder.
inline bool WritePanels(const std::string& name, std::initializer_list<const std::vector<uint16_t>*> pages, int32_t width,
                        int32_t lines) {
  const size_t count = pages.size();
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * count * lines * 3);
  size_t p = 0;
  for (const std::vector<uint16_t>* page : pages) {
    if (page->size() < static_cast<size_t>(width) * lines * 3) return false;
    for (int32_t y = 0; y < lines; ++y)
      for (int32_t x = 0; x < width; ++x)
        for (int32_t ch = 0; ch < 3; ++ch)
          rgb[((static_cast<size_t>(y) * count + p) * width + x) * 3 + ch] =
              static_cast<uint8_t>((*page)[(static_cast<size_t>(y) * width + x) * 3 + ch] >> 8);
    ++p;
  }
  return qxsim::WriteRgbPng((pixeltest::OutputFolder() / name).string(), rgb, static_cast<int>(width * count), lines);
}

}  // namespace analysistest
