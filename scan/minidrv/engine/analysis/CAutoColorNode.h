// Automatic exposure and colour of negative film: applies the colour-balance search's three
// channel curves, counts the negative while an analysis is pending (the central part fully, a ring
// around it sparsely) and analyses when a whole page has passed.
#pragma once

#include <memory>

#include "CColorBalanceSearch.h"
#include "CPixelTransformNode.h"

class CAutoColorNode : public CPixelTransformNode {
 public:
  explicit CAutoColorNode(AttributeBus* bus);
  ~CAutoColorNode() override;

  int64_t GetAttribute(int32_t id) override;
  void SetAttribute(int32_t id, int64_t value) override;
  void OnAttributeChanged(int32_t id) override;
  PipelineStatus PreOpen() override;
  PipelineStatus OnOpen() override;
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override;
  PipelineStatus OnClose() override;

  virtual bool IsGrayPage() const { return grayPage; }
  virtual bool IsAlternativeAnalysis() const { return search && search->IsAlternative(); }
  virtual void SetAlternativeAnalysis(bool flag);
  // The search's curves as this node's maps; false when one is missing.
  virtual bool FetchCurves();
  virtual void CountBand(int32_t count, const CLineBand& band);
  // (red + 2 x green + blue) / 4 into all three channels of each 16-bit RGB pixel.
  virtual void MixToGray(int32_t count, CLineBand& band);

  CColorBalanceSearch* Search() const { return search.get(); }
  bool ExposurePending() const { return exposurePending; }
  bool ColorPending() const { return colorPending; }
  const ScanRect& OuterRect() const { return outerRect; }
  const ScanRect& InnerRect() const { return innerRect; }
  bool RectangleGiven() const { return rectangleGiven; }

 private:
  void NotifyLevels();

  std::unique_ptr<CColorBalanceSearch> search;
  int32_t linesSeen = 0;
  bool exposurePending = false;
  bool colorPending = false;
  bool rectangleGiven = false;
  bool alternativeSet = false;
  ScanRect outerRect{0, 0, 0, 0};
  ScanRect innerRect{0, 0, 0, 0};
  int32_t lineIndex = 0;
  bool grayPage = false;
  bool inverted = false;
};
