// The processing chains: node ownership, the source of each scan, the chain tables, the pass hooks.
#include "CScanPipeline.h"

#include <initializer_list>
#include <new>

#include "AttributeIds.h"
#include "CAutoColorNode.h"
#include "CAutoExposureNode.h"
#include "CAutoLevelsNode.h"
#include "CBmpSourceNode.h"
#include "CCoefficientNodes.h"
#include "CCropNodes.h"
#include "CFilmNodes.h"
#include "CMatrixNodes.h"
#include "COutputGammaNodes.h"
#include "CPaletteNodes.h"
#include "CReshapeNodes.h"
#include "CRotateNode.h"
#include "CThresholdNode.h"
#include "SharpenFilters.h"

namespace {

// The pointer is set to null so that a later Make rebuilds the node and the destructor's Drop does
// nothing.
template <class T>
void Drop(T*& node) {
  delete node;
  node = nullptr;
}

// A node, or none when memory runs out while it is made (its own tables included).
template <class T>
T* New(AttributeBus* bus) {
  // Only bad_alloc is caught; any other exception propagates.
  try {
    return new T(bus);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

template <class T>
void Make(T*& node, AttributeBus* bus) {
  if (!node) node = New<T>(bus);
}

// Links the nodes one behind the other behind n; none when n or any of them is missing, so a
// chain is whole or absent.
CTransformNode* Link(CTransformNode* n, std::initializer_list<CTransformNode*> nodes) {
  // Every node is checked before any source is changed. For example, Link(m, {a, nullptr}) answers
  // null and leaves a's source untouched.
  if (!n) return nullptr;
  for (CTransformNode* node : nodes)
    if (!node) return nullptr;
  for (CTransformNode* node : nodes) {
    node->SetSource(n);
    n = node;
  }
  return n;
}

}  // namespace

// CInputStage is a virtual base, so this class constructs it directly, and the CInputStage
// initializer in CPipelinePump is not used here. The auto-exposure, auto-color, saturation and
// slide matrix nodes are not made here; PrepareNodes makes them per chain. A node that fails to
// allocate stays null, and any chain that needs it fails.
CScanPipeline::CScanPipeline(AttributeBus* bus) : CInputStage(bus), CPipelinePump(bus) {
  colorMatrixNode = New<CColorMatrixNode>(bus);
  mirrorNode = New<CMirrorNode>(bus);
  rotateNode = New<CRotateNode>(bus);
  preFilterNode = New<CPreFilterNode>(bus);
  grayChannelNode = New<CGrayChannelNode>(bus);
  channelCoeffsNode = New<CChannelCoeffsNode>(bus);
  autoLevelsNode = New<CAutoLevelsNode>(bus);
  gamma18Node = New<CGamma18Node>(bus);
  curveNode = New<CCurveNode>(bus);
  negCoeffsNode = New<CNegCoeffsNode>(bus);
  negativeFilmNode = New<CNegativeFilmNode>(bus);
  slideCoeffsNode = New<CSlideCoeffsNode>(bus);
  analysisControlNode = New<CAnalysisControlNode>(bus);
  areaClipNode = New<CAreaClipNode>(bus);
  thresholdNode = New<CThresholdNode>(bus);
  toneCurveNode = New<CToneCurveNode>(bus);
  invertNode = New<CInvertNode>(bus);
  // The port has only get and set handlers, with no event handler, and answers the three ids
  // registered below.
  pipelinePort = new (std::nothrow) CAttributeMemberPort<CScanPipeline>(bus, this, nullptr, &CScanPipeline::PipelineGet,
                                                                         &CScanPipeline::PipelineSet);
  sharpenNode = New<CSharpenFilter>(bus);
  if (pipelinePort) {
    pipelinePort->RegisterAttribute(DV_ATTR_CURVE_SWITCH);
    pipelinePort->RegisterAttribute(DV_ATTR_THRESHOLD_STATS_SWITCH);
    pipelinePort->RegisterAttribute(DV_ATTR_PIPELINE_FLAG);
  }
}

CScanPipeline::~CScanPipeline() {
  Drop(pipelinePort);
  // The pump's sink may end at one of these nodes; it is deleted after them and never read again.
  Drop(grayChannelNode);
  Drop(colorMatrixNode);
  Drop(channelCoeffsNode);
  Drop(negCoeffsNode);
  Drop(autoColorNode);
  Drop(saturationMatrixNode);
  Drop(negativeFilmNode);
  Drop(slideCoeffsNode);
  Drop(autoExposureNode);
  Drop(slideMatrixNode);
  Drop(gamma18Node);
  Drop(curveNode);
  Drop(analysisControlNode);
  Drop(areaClipNode);
  Drop(mirrorNode);
  Drop(rotateNode);
  Drop(preFilterNode);
  Drop(autoLevelsNode);
  Drop(sharpenNode);
  Drop(thresholdNode);
  Drop(toneCurveNode);
  Drop(invertNode);
}

int64_t CScanPipeline::PipelineGet(int32_t id) {
  switch (id) {
    // Each switch answers 0 or 1; unknown ids answer 0.
    case DV_ATTR_CURVE_SWITCH: return curveSwitch ? 1 : 0;
    case DV_ATTR_THRESHOLD_STATS_SWITCH: return thresholdSwitch ? 1 : 0;
    case DV_ATTR_PIPELINE_FLAG: return pipelineFlag ? 1 : 0;
    default: return 0;
  }
}

void CScanPipeline::PipelineSet(int32_t id, int64_t value) {
  // Only the curve and threshold-stats switches take values; other ids leave the state unchanged.
  if (id == DV_ATTR_CURVE_SWITCH) curveSwitch = value != 0;
  else if (id == DV_ATTR_THRESHOLD_STATS_SWITCH) thresholdSwitch = value != 0;
}

// Only the enables whose switch is on are raised, while SwitchesOffHook clears both of them
// unconditionally.
int32_t CScanPipeline::SwitchesOnHook() {
  if (!pipelinePort) return 0;
  if (curveSwitch) pipelinePort->SetAttributeLong(DV_ATTR_CURVE_ENABLE, 1);
  if (thresholdSwitch) pipelinePort->SetAttributeLong(DV_ATTR_THRESHOLD_STATS, 1);
  return 0;
}

int32_t CScanPipeline::SwitchesOffHook() {
  if (!pipelinePort) return 0;
  pipelinePort->SetAttributeLong(DV_ATTR_CURVE_ENABLE, 0);
  pipelinePort->SetAttributeLong(DV_ATTR_THRESHOLD_STATS, 0);
  return 0;
}

PipelineStatus CScanPipeline::BeforePass() {
  // With keepClip set, the clip attributes and the saved flags stay as they are.
  if (keepClip || !pipelinePort) return 0;
  // Each clip that is on is remembered and turned off; AfterPass turns back on only the ones
  // remembered here.
  savedClipWhite = pipelinePort->GetAttributeLong(DV_ATTR_CLIP_WHITE) != 0;
  if (savedClipWhite) pipelinePort->SetAttributeLong(DV_ATTR_CLIP_WHITE, 0);
  savedClipBlack = pipelinePort->GetAttributeLong(DV_ATTR_CLIP_BLACK) != 0;
  if (savedClipBlack) pipelinePort->SetAttributeLong(DV_ATTR_CLIP_BLACK, 0);
  return 0;
}

PipelineStatus CScanPipeline::AfterPass() {
  if (!pipelinePort) return 0;
  if (savedClipWhite) pipelinePort->SetAttributeLong(DV_ATTR_CLIP_WHITE, 1);
  if (savedClipBlack) pipelinePort->SetAttributeLong(DV_ATTR_CLIP_BLACK, 1);
  return 0;
}

CImageSourceNode* CScanPipeline::CreateSource() {
  CImageSourceNode* node = CSourceNodeFactory(m_pBus).Create();
  if (!pipelinePort) return node;
  // A missing source is recorded as error 14, yet the sharpen replacement below still runs.
  if (!node) pipelinePort->SetAttributeLong(DV_ATTR_ERROR, 14);
  // The kernel, default flag and level are read before the old node is dropped, then written back
  // so the new smoothing filter starts with the same settings. The default flag is normalised to 0
  // or 1. If the new node cannot be made, sharpenNode stays null and any chain with the sharpen
  // flag set fails in LinkHead.
  if (pipelinePort->GetAttributeLong(DV_ATTR_SHARP_SMOOTH2_1) != 0) {
    const int64_t kernel = pipelinePort->GetAttributeLong(DV_ATTR_SHARPEN_KERNEL);
    const int64_t useDefault = pipelinePort->GetAttributeLong(DV_ATTR_SHARPEN_USE_DEFAULT);
    const int64_t level = pipelinePort->GetAttributeLong(DV_ATTR_SHARPEN_LEVEL);
    // The old node leaves the bus first, giving up the sharpen ids the new one takes.
    Drop(sharpenNode);
    sharpenNode = New<CSharpenSmoothFilter>(m_pBus);
    pipelinePort->SetAttributeLong(DV_ATTR_SHARPEN_KERNEL, kernel);
    pipelinePort->SetAttributeLong(DV_ATTR_SHARPEN_USE_DEFAULT, useDefault != 0 ? 1 : 0);
    pipelinePort->SetAttributeLong(DV_ATTR_SHARPEN_LEVEL, level);
  }
  return node;
}

void CScanPipeline::PrepareNodes(Chain chain) {
  // Nodes leave before others are made: a node leaving the bus clears the owner of its ids, also
  // where a node made before it has taken them.
  switch (chain) {
    // Each chain drops the nodes it does not use and makes the ones it needs; Make keeps nodes
    // that already exist.
    case Chain::kReflective:
      Drop(autoExposureNode);
      Drop(autoColorNode);
      Drop(saturationMatrixNode);
      Drop(slideMatrixNode);
      Make(colorMatrixNode, m_pBus);
      Make(autoLevelsNode, m_pBus);
      Make(gamma18Node, m_pBus);
      break;
    case Chain::kSlide:
      Drop(colorMatrixNode);
      Drop(autoColorNode);
      Drop(saturationMatrixNode);
      Drop(autoLevelsNode);
      Make(autoExposureNode, m_pBus);
      Make(slideMatrixNode, m_pBus);
      Make(curveNode, m_pBus);
      break;
    case Chain::kNegative:
      Drop(autoLevelsNode);
      Drop(slideMatrixNode);
      Drop(autoExposureNode);
      Drop(colorMatrixNode);
      Make(autoColorNode, m_pBus);
      Make(saturationMatrixNode, m_pBus);
      Make(curveNode, m_pBus);
      break;
  }
}

// Mirror and rotate are required. Unless k is set, the prefilter comes first, followed by the
// sharpen node when s is set; the mirror node is what the chain continues from.
CTransformNode* CScanPipeline::LinkHead(CTransformNode* n, bool s, bool k) {
  if (!n || !mirrorNode || !rotateNode) return nullptr;
  if (!k) {
    n = Link(n, {preFilterNode});
    if (s) n = Link(n, {sharpenNode});
    if (!n) return nullptr;
  }
  mirrorNode->SetSource(n);
  // Linked first, so the mirror node's downstream ends on the chain's next node; never read.
  rotateNode->SetSource(mirrorNode);
  return mirrorNode;
}

CTransformNode* CScanPipeline::BuildChain(CTransformNode* n) {
  if (!n || !pipelinePort) return nullptr;
  auto read = [this](int32_t id) { return pipelinePort->GetAttributeLong(id); };
  // A transparency value of 0 selects the reflective chain; otherwise the negative-film attribute
  // chooses between the negative and slide chains.
  const Chain chain = read(DV_ATTR_TRANSPARENCY) == 0  ? Chain::kReflective
                      : read(DV_ATTR_NEGATIVE_FILM) != 0 ? Chain::kNegative
                                                         : Chain::kSlide;
  const bool s = read(DV_ATTR_SHARP_SMOOTH2_1) != 0;
  const bool k = read(DV_ATTR_SKIP_PREFILTER) != 0;
  const int64_t d = read(DV_ATTR_DATA_TYPE);
  PrepareNodes(chain);
  CTransformNode* m = LinkHead(n, s, k);
  if (!m) return nullptr;
  // The late sharpen place: behind the gray channel when the sharpen node does not stand early.
  auto gray = [&](CTransformNode* at) {
    at = Link(at, {grayChannelNode});
    return s || k ? at : Link(at, {sharpenNode});
  };
  CTransformNode* t = nullptr;
  switch (chain) {
    case Chain::kReflective:
      // Data types 0 and 1 get the short chain that ends in the threshold node.
      if (d == 0 || d == 1) {
        t = Link(gray(Link(m, {colorMatrixNode})), {thresholdNode});
      } else {
        t = gray(Link(m, {channelCoeffsNode, colorMatrixNode, autoLevelsNode, analysisControlNode, gamma18Node,
                          curveNode}));
        if (d == 3 || d == 4) {
          // A non-null t means autoLevelsNode was linked, so it is not null here.
          if (t) autoLevelsNode->SetAlternativeAnalysis(read(DV_ATTR_AUTO_LEVELS) != 0);
          t = Link(t, {toneCurveNode});
        }
      }
      break;
    case Chain::kSlide:
      // Data type 0 ends in the threshold node. Types 3 and 4 add the slide matrix and the tone
      // curve; the other types leave out both.
      if (d == 0) {
        t = Link(gray(Link(m, {slideCoeffsNode, slideMatrixNode})), {thresholdNode});
      } else if (d == 3 || d == 4) {
        t = gray(Link(m, {slideCoeffsNode, slideMatrixNode, autoExposureNode, analysisControlNode, gamma18Node,
                          curveNode}));
        // A non-null t means autoExposureNode was linked, so it is not null here.
        if (t) autoExposureNode->SetAlternativeAnalysis(read(DV_ATTR_AUTO_LEVELS) != 0);
        t = Link(t, {toneCurveNode});
      } else {
        t = gray(Link(m, {slideCoeffsNode, autoExposureNode, analysisControlNode, gamma18Node, curveNode}));
      }
      break;
    case Chain::kNegative:
      if (d == 0) {
        // For data type 0, the analysis control node stands before the negative-film node; the
        // other types place it after the saturation matrix.
        t = Link(gray(Link(m, {negCoeffsNode, autoColorNode, analysisControlNode, negativeFilmNode, saturationMatrixNode})),
                 {thresholdNode});
      } else {
        t = gray(Link(m, {negCoeffsNode, autoColorNode, negativeFilmNode, saturationMatrixNode, analysisControlNode, gamma18Node,
                          curveNode}));
        if (d == 3 || d == 4) t = Link(t, {toneCurveNode});
      }
      break;
  }
  // The invert node ends every chain. A null t at any step answers null here, so the chain is
  // whole or absent and OnInputStart fails the page.
  return Link(t, {invertNode});
}
