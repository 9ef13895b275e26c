// The engine's processing graph: owns every processing node, makes the source node of each scan
// and links the processing chain behind the input chain, chosen by document source, film type and
// data type. Owns the curve and threshold-statistics switches and the pipeline flag.
#pragma once

#include "CAttributeMemberPort.h"
#include "CPipelinePump.h"

class CGrayChannelNode;
class CColorMatrixNode;
class CChannelCoeffsNode;
class CNegCoeffsNode;
class CSaturationMatrixNode;
class CNegativeFilmNode;
class CSlideCoeffsNode;
class CSlideMatrixNode;
class CGamma18Node;
class CCurveNode;
class CAnalysisControlNode;
class CAreaClipNode;
class CMirrorNode;
class CRotateNode;
class CPreFilterNode;
class CSharpenFilterBase;
class CThresholdNode;
class CToneCurveNode;
class CInvertNode;
class CAutoColorNode;
class CAutoExposureNode;
class CAutoLevelsNode;

class CScanPipeline : public CPipelinePump {
 public:
  explicit CScanPipeline(AttributeBus* bus);
  ~CScanPipeline() override;

  // Clears the area-clip switches for the page (remembering them) unless the clip is kept.
  PipelineStatus BeforePass() override;
  // Sets the area-clip switches back where BeforePass found them set.
  PipelineStatus AfterPass() override;
  int32_t SwitchesOnHook() override;
  int32_t SwitchesOffHook() override;
  int32_t PassStartHook() override { return BeforePass(); }
  int32_t PassEndHook() override { return AfterPass(); }
  CImageSourceNode* CreateSource() override;
  // Links the chain of the current source, film and data type behind `node` and answers its last
  // node; none (a status 2 for the pump) when a node it needs could not be made.
  CTransformNode* BuildChain(CTransformNode* node) override;

  // Members as the chains use them (tests walk the chain through these).
  CGrayChannelNode* grayChannelNode = nullptr;
  CColorMatrixNode* colorMatrixNode = nullptr;
  CChannelCoeffsNode* channelCoeffsNode = nullptr;
  CNegCoeffsNode* negCoeffsNode = nullptr;
  CAutoColorNode* autoColorNode = nullptr;
  CSaturationMatrixNode* saturationMatrixNode = nullptr;
  CNegativeFilmNode* negativeFilmNode = nullptr;
  CSlideCoeffsNode* slideCoeffsNode = nullptr;
  CAutoExposureNode* autoExposureNode = nullptr;
  CSlideMatrixNode* slideMatrixNode = nullptr;
  CGamma18Node* gamma18Node = nullptr;
  CCurveNode* curveNode = nullptr;
  CAnalysisControlNode* analysisControlNode = nullptr;
  CAreaClipNode* areaClipNode = nullptr;
  CMirrorNode* mirrorNode = nullptr;
  CRotateNode* rotateNode = nullptr;
  CPreFilterNode* preFilterNode = nullptr;
  CAutoLevelsNode* autoLevelsNode = nullptr;
  CSharpenFilterBase* sharpenNode = nullptr;
  CThresholdNode* thresholdNode = nullptr;
  CToneCurveNode* toneCurveNode = nullptr;
  CInvertNode* invertNode = nullptr;

 private:
  enum class Chain { kReflective, kSlide, kNegative };
  // The switches and the flag the pipeline owns on the bus (through pipelinePort).
  int64_t PipelineGet(int32_t id);
  void PipelineSet(int32_t id, int64_t value);
  // Deletes the nodes the chain does not use and makes those it needs that are missing.
  void PrepareNodes(Chain chain);
  CTransformNode* LinkHead(CTransformNode* node, bool s, bool k);

  CAttributeMemberPort<CScanPipeline>* pipelinePort = nullptr;
  bool curveSwitch = false;
  bool thresholdSwitch = false;
  bool savedClipWhite = false;
  bool savedClipBlack = false;
  bool pipelineFlag = true;
  bool keepClip = false;
};
