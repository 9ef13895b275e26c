// Root of every processing node: the pull protocol and the requests that travel along a chain.
#include "CTransformNode.h"

// The output starts as a copy of the default input: code 12, width 0.
CTransformNode::CTransformNode(AttributeBus* bus) : CAttributeClient(bus) { outputFormat = inputFormat; }

CTransformNode::~CTransformNode() = default;

PipelineStatus CTransformNode::SetSource(CTransformNode* node) {
  upstream = node;
  // A null node makes this node the head of a chain.
  if (node) node->downstream = this;
  return kStatusOk;
}

PipelineStatus CTransformNode::Open() {
  // PreOpen runs before the upstream node opens, so the nodes open from the source downward. The
  // formats are copied even when the upstream open failed, but OnOpen then does not run.
  PipelineStatus status = PreOpen();
  if (upstream && status == kStatusOk) {
    status = upstream->Open();
    // The copy comes after the upstream open, so OnOpen sees the final upstream format.
    inputFormat = *upstream->GetOutputFormat();
    outputFormat = inputFormat;
  }
  return status != kStatusOk ? status : OnOpen();
}

PipelineStatus CTransformNode::ReadLines(int32_t& count, CLineBand* band) {
  if (count < 0) return kStatusBadArgument;
  // Upstream fills the same band, and ProcessLines then works on it in place with the count
  // upstream left.
  PipelineStatus status = PreRead(count, band);
  if (status != kStatusOk) return status;
  if (upstream) {
    status = upstream->ReadLines(count, band);
    if (status != kStatusOk) return status;
  }
  return ProcessLines(count, band);
}

PipelineStatus CTransformNode::Close() {
  PipelineStatus status = PreClose();
  if (upstream) {
    // A failed PreClose still closes the nodes upstream; their status is then ignored.
    PipelineStatus upstreamStatus = upstream->Close();
    if (status == kStatusOk) {
      status = upstreamStatus;
      inputFormat = *upstream->GetOutputFormat();
      // Only the line count is taken from upstream, and the other output fields stay as this node
      // set them.
      if (inputFormat.lines != outputFormat.lines) outputFormat.SetLines(inputFormat.lines);
    }
  }
  // OnClose always runs. Its status is reported only when everything before it succeeded.
  PipelineStatus closed = OnClose();
  return status != kStatusOk ? status : closed;
}

const ImageFormat* CTransformNode::GetOutputFormat() { return &outputFormat; }
// The defaults answer 2, so a node that does not handle these requests reports them as failed.
PipelineStatus CTransformNode::QueryFormat(void*) { return kStatusOutOfMemory; }
PipelineStatus CTransformNode::ComposeToneMap(void*) { return kStatusOutOfMemory; }

PipelineStatus CTransformNode::FormatChanged() {
  if (upstream) {
    inputFormat = *upstream->GetOutputFormat();
    outputFormat = inputFormat;
  }
  return downstream ? downstream->FormatChanged() : kStatusOk;
}

// These requests climb the chain until a node handles them, and the head answers 0.
PipelineStatus CTransformNode::UpstreamRequest1() { return upstream ? upstream->UpstreamRequest1() : 0; }
PipelineStatus CTransformNode::UpstreamRequest2() { return upstream ? upstream->UpstreamRequest2() : 0; }
PipelineStatus CTransformNode::TransformColor(ColorRecord* record) { return upstream ? upstream->TransformColor(record) : 0; }
// Sample-table requests go down the chain instead, and the last node answers 0.
PipelineStatus CTransformNode::UnmapSampleTable(SampleTable** table) { return downstream ? downstream->UnmapSampleTable(table) : 0; }
PipelineStatus CTransformNode::MapSampleTable(SampleTable* table) { return downstream ? downstream->MapSampleTable(table) : 0; }
// The default hooks do nothing and succeed.
void CTransformNode::AttachAttributes() {}
void CTransformNode::DetachAttributes() {}
PipelineStatus CTransformNode::PreOpen() { return kStatusOk; }
PipelineStatus CTransformNode::OnOpen() { return kStatusOk; }
PipelineStatus CTransformNode::PreRead(int32_t&, CLineBand*) { return kStatusOk; }
PipelineStatus CTransformNode::ProcessLines(int32_t&, CLineBand*) { return kStatusOk; }
PipelineStatus CTransformNode::PreClose() { return kStatusOk; }
PipelineStatus CTransformNode::OnClose() { return kStatusOk; }
