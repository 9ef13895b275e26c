// Indexed colour: the error-diffusion base with its inverse colour map, the palette node that
// switches it on, and the analysis-control node that holds the analysis requests and rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CFilterNode.h"
#include "PaletteTable.h"

#pragma pack(push, 1)
// Packed so the struct is exactly 4100 bytes, as the static_assert checks. Its address is handed
// out through DV_ATTR_COLOR_MAP. index is keyed by (r << 8 | g << 4 | b) over 4-bit channel cells.
struct InverseColorMap {
  uint16_t zero;
  uint16_t cells;  // 4096
  uint8_t index[4096];
};
#pragma pack(pop)
static_assert(sizeof(InverseColorMap) == 4100);

class CHistogramNode : public CFilterNode {
 public:
  explicit CHistogramNode(AttributeBus* bus);
  ~CHistogramNode() override;
  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus Open() override;
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override;
  PipelineStatus FormatChanged() override;
  PipelineStatus OnOpen() override;
  PipelineStatus OnClose() override;

  virtual void SetupPalette() {}
  virtual bool HasCustomPalette() const { return false; }
  // Rebuilds the palette by index from the given palette (count held to 256, indexes from 256 up
  // skipped).
  virtual void IndexPalette(const PaletteTable& source);
  virtual void BuildColorMap();
  virtual void BuildGrayMap();
  virtual void BuildInverseColorMap();
  virtual void FillColorMapGaps(int16_t* cells);
  virtual void DitherGrayBand(const CLineBand& in, CLineBand& out, int32_t lines);
  virtual void DitherColorBand(const CLineBand& in, CLineBand& out, int32_t lines);
  virtual void PackIndices(CLineBand& band, int32_t lines);

  // This format code is applied in FormatChanged when not bypassed. Code 22 also attaches the
  // palette pointer.
  uint32_t outputCode = 9;
  int32_t paletteType = 1;
  PaletteTable palette{};
  // Slot i holds the palette entry whose index field is i, so a dithered index looks up its colour
  // directly.
  PaletteTable paletteByIndex{};
  bool serpentine = true;
  // 2 alternates line direction and 1 runs every line forward. OnOpen sets it from serpentine.
  int32_t directions = 2;
  uint16_t noiseMask = 0;
  uint16_t noise = 12354;
  InverseColorMap map{};
  // Set when the palette changes. GetAttribute and OnOpen clear it after rebuilding.
  bool mapStale = true;
  bool Bypassed() const { return bypass; }

 protected:
  void DitherColorLine(const uint16_t* src, uint8_t* dst, bool backward);
  uint16_t NextNoise();

  // Holds the upstream 16-bit lines before they are dithered into the caller's band.
  CLineBand m_inputBand;
  // Error handed down to the next line: three values per column for RGB, one for gray.
  std::vector<int16_t> m_errorLine;
  // Error moving along the current line to the next pixel, one value per channel.
  int16_t m_carried[3] = {0, 0, 0};
  uint8_t m_grayMap[256] = {};
};

class CAnalysisControlNode : public CFilterNode {
 public:
  explicit CAnalysisControlNode(AttributeBus* bus);
  ~CAnalysisControlNode() override;
  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus OnClose() override;

  bool exposureRequested = false;
  bool colourRequested = false;
  bool rectSet = false;
  ScanRect rect{0, 0, 0, 0};
  uint8_t curveStatistics = 0;
  uint8_t filmType = 0;
  bool transparency = false;
  bool gamma18 = false;
};

class CToneCurveNode : public CHistogramNode {
 public:
  explicit CToneCurveNode(AttributeBus* bus);
  ~CToneCurveNode() override;
  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus OnOpen() override;
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override;
  PipelineStatus OnClose() override;
  void SetupPalette() override;

  PaletteTable optimised{};
  PaletteTable custom{};
  // Set by DV_EVT_COLLECT_PALETTE. Cleared only after a close that saw the whole image.
  bool collect = false;
  int32_t coloursFound = 0;

 private:
  void RebuildOptimisedPalette();

  // 4096 colour-cell counters, where zero means the cell is unused. RebuildOptimisedPalette counts
  // the nonzero ones.
  std::vector<uint32_t> m_cells;
  // Lines seen while collecting, compared with the image's line count at close.
  int32_t m_lines = 0;
};
