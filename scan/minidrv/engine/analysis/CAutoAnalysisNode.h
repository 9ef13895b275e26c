// Base of the automatic exposure and colour nodes: pending analysis requests, the central
// statistics rectangle, counting the pixels of a page into the analyser and analysing once the
// whole page has passed; the analyser's curves are applied to every band.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "CHistogramAnalyzer.h"
#include "CPixelTransformNode.h"

class CAutoAnalysisNode : public CPixelTransformNode {
 public:
  explicit CAutoAnalysisNode(AttributeBus* bus);
  ~CAutoAnalysisNode() override;

  // The level and hue ids the node owns (see GetLevel).
  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;

  // The analyser's alternative analysis; setting it true is remembered until the levels are reset.
  virtual bool IsAlternativeAnalysis() const;
  virtual void SetAlternativeAnalysis(bool flag);

  bool ExposurePending() const { return m_exposurePending; }
  bool ColourPending() const { return m_colourPending; }
  bool RectangleGiven() const { return m_rectGiven; }
  bool Inverted() const { return m_inverted; }
  bool AlternativeSet() const { return m_alternativeSet; }
  int32_t LinesSeen() const { return m_linesSeen; }
  const ScanRect& StatisticsRect() const { return m_statsRect; }

  // The rectangle shrunk by an eighth of its width on the left and right and of its height at the
  // top and bottom (a side never passes its opposite one).
  static ScanRect Deflate(const ScanRect& r);

 protected:
  virtual CHistogramAnalyzer* Analyser() const = 0;

  // Registers the owned ids, then listens to the reset events and the data type, and (hearing their
  // present values at once) to the rectangle, the analysis requests and the invert switch.
  void AttachAnalysisIds(std::initializer_list<int32_t> owned);

  // Reads of the level and hue ids (highlight 20017/20329, shadow 20019/20330, midtone
  // 20021/20331, hue 20053/20054) with the swap of an inverted page; false for other ids.
  bool GetLevel(int32_t id, int64_t& value) const;
  bool SetLevel(int32_t id, int64_t value);
  // The analysis rectangle of the bus: an empty one (or none) clears the given rectangle.
  void TakeRectangle();
  // Without a given rectangle, the statistics cover the centre of the whole input page.
  void UsePageRectangle();
  void TakeInverted();
  // Counts the lines of a 16-bit RGB or gray band that fall into the statistics rectangle.
  void CountBand(int32_t count, const CLineBand* band);
  // Builds the analyser's curves and copies them into the node's maps (gray into the common map
  // when given). 2 when a curve is missing.
  PipelineStatus FetchCurves(const CToneMap* gray);
  // Analyses a page that passed whole: restores casts when colour is pending, analyses in mode 0,
  // 1 or 2, clears the flags and notifies exposureIds and the hue ids. A short pass keeps the flags.
  void CloseAnalysis(bool needLines, std::initializer_list<int32_t> exposureIds);
  void Notify(std::initializer_list<int32_t> ids);

  int32_t m_linesSeen = 0;
  bool m_rectGiven = false;
  bool m_exposurePending = false;
  bool m_colourPending = false;
  ScanRect m_givenRect{0, 0, 0, 0};
  ScanRect m_statsRect{0, 0, 0, 0};
  int32_t m_lineIndex = 0;
  bool m_grayPage = false;
  bool m_inverted = false;
  bool m_alternativeSet = false;
};
