// The input side of every chain: the source node and the fixed clean-up nodes behind it, the
// counters of the current pass, the pull from the chain's end, and the stage-level ids.
#pragma once

#include <cstdint>

#include "AttributeBus.h"
#include "CLineBand.h"
#include "ImageFormat.h"
#include "PipelineStatus.h"

class CAttributeCallbackPort;
class CTransformNode;
class CImageSourceNode;
class CInputToneNode;
class CLineSharpenFilter;
class CKernelFilterNode;
class CDestreakFilter;
class CBlurFilter;
class CAreaFilter;
class CCropNode;

class CInputStage {
 public:
  explicit CInputStage(AttributeBus* bus);
  virtual ~CInputStage();
  CInputStage(const CInputStage&) = delete;
  CInputStage& operator=(const CInputStage&) = delete;

  // Makes the source and wires the chain for a scan; stops when no source can be made.
  virtual void OnBeginScan();
  // Deletes the source node; the next scan makes a new one.
  virtual void OnEndScan();
  virtual int32_t SwitchesOnHook() { return 0; }
  virtual int32_t SwitchesOffHook() { return 0; }
  virtual int32_t PassStartHook() { return 0; }
  virtual int32_t PassEndHook() { return 0; }
  virtual int32_t SpareHook() { return 0; }
  // Passes over a stored image; nothing in the system starts one.
  virtual PipelineStatus RunStoredPass() { return 0; }
  virtual PipelineStatus AbortStoredPass() { return 0; }
  virtual void OnDataTypeChanged();
  virtual void SubscribeChainIds() {}
  // The chain's source node for the current image source; none when there is no usable image.
  virtual CImageSourceNode* CreateSource() = 0;
  // source, input tone, line sharpen, noise coring (or smoothing), destreak, blur, area filter;
  // none without a source node.
  virtual CTransformNode* BuildInputChain();
  // The same with the crop node at its end.
  virtual CTransformNode* BuildInputChainWithCrop();
  // Appends the processing nodes behind `node`; answers the new last node.
  virtual CTransformNode* BuildChain(CTransformNode* node) = 0;
  virtual CTransformNode* FinishChain(CTransformNode* node) { return node; }
  virtual CTransformNode* PassThrough(CTransformNode* node) { return node; }
  virtual int32_t TransformProbe() { return 0; }
  virtual void OnAttributeChanged(int32_t id);
  virtual int64_t GetAttribute(int32_t id);
  virtual void SetAttribute(int32_t id, int64_t value);

  // Asks the tail for up to `count` lines into the pull band (shrunk until it fits in memory);
  // count becomes the lines delivered. 2 when not even one line fits, 1 while cancelled.
  PipelineStatus PullLines(int32_t& count);
  // Ends the pass: counters back to 0, the band emptied, the tail closed.
  PipelineStatus ClosePass();
  int32_t PercentDone() const;

  CTransformNode* Tail() const { return tail; }
  CImageSourceNode* Source() const { return sourceNode; }
  CKernelFilterNode* NoiseFilter() const { return noiseFilter; }
  const CLineBand& PullBand() const { return pullBand; }
  int32_t LinesDelivered() const { return linesDelivered; }
  int32_t LinesTotal() const { return linesTotal; }

 protected:
  CTransformNode* tail = nullptr;
  int32_t linesDelivered = 0;
  int32_t linesTotal = 1;
  CImageSourceNode* sourceNode = nullptr;
  CInputToneNode* inputToneNode = nullptr;
  CLineSharpenFilter* lineSharpenFilter = nullptr;
  CKernelFilterNode* noiseFilter = nullptr;
  CDestreakFilter* destreakFilter = nullptr;
  CBlurFilter* blurFilter = nullptr;
  CAreaFilter* areaFilter = nullptr;
  CCropNode* cropNode = nullptr;
  ImageFormat chainFormat;
  CLineBand pullBand{&chainFormat};
  int32_t resBase = 300;
  int32_t resX = 200;
  int32_t resY = 200;
  bool switchA = false;
  bool switchB = false;
  bool autoExposure = false;
  bool autoColor = false;
  bool switchC = false;
  bool autoThreshold = false;
  bool saturationBoost = false;
  bool autoLevels = false;
  CAttributeCallbackPort* port = nullptr;
  AttributeBus* m_pBus;
};
