// The pipeline pump: chain building at the start of an image, pulls sized by the stream, page end.
#include "CPipelinePump.h"

#include <algorithm>
#include <climits>
#include <new>

#include "AttributeIds.h"
#include "CFormatConverter.h"
#include "COutputSinkNode.h"
#include "CImageSourceNode.h"
#include "FrontEndServices.h"

// The converter and the port are allocated without throwing. A missing converter makes each page
// start fail with status 2, and without the port no input events arrive.
CPipelinePump::CPipelinePump(AttributeBus* bus) : CInputStage(bus), pumpBus(bus) {
  formatConverter = new (std::nothrow) CFormatConverter(bus);
  pumpPort = new (std::nothrow) CAttributeMemberPort<CPipelinePump>(bus, this, &CPipelinePump::OnPumpEvent, nullptr, nullptr);
  if (pumpPort) {
    pumpPort->Subscribe(DV_EVT_INPUT_DATA);
    pumpPort->Subscribe(DV_EVT_INPUT_START);
    pumpPort->Subscribe(DV_EVT_INPUT_END);
  }
}

CPipelinePump::~CPipelinePump() {
  // The tail may point at the sink, so it is cleared before the sink is freed.
  if (tail == sink) tail = nullptr;
  delete formatConverter;
  formatConverter = nullptr;
  delete sink;
  sink = nullptr;
  delete pumpPort;
  pumpPort = nullptr;
}

void CPipelinePump::OnPumpEvent(int32_t id) {
  if (id == DV_EVT_INPUT_START) OnInputStart();
  else if (id == DV_EVT_INPUT_DATA) OnInputData();
  else if (id == DV_EVT_INPUT_END) OnInputEnd();
}

PipelineStatus CPipelinePump::FailStart(PipelineStatus status) {
  passOpen = false;
  if (pumpPort) pumpPort->SetAttributeLong(DV_ATTR_ERROR, status);
  return status;
}

// The order is chain, then converter, then sink. The sink must exist first because the converter's
// layout is taken from what the sink requests.
void CPipelinePump::AttachOutput(CTransformNode* node) {
  formatConverter->SetSource(node);
  sink->SetSource(formatConverter);
  tail = sink;
  formatConverter->SetLayout(sink->GetRequestedLayout());
}

PipelineStatus CPipelinePump::OnInputStart() {
  passOpen = false;
  // Each page gets a fresh sink. The tail is dropped first if it pointed at the old one.
  if (tail == sink) tail = nullptr;
  delete sink;
  sink = new (std::nothrow) COutputSinkNode(pumpBus);
  if (!sink || !formatConverter) return FailStart(2);
  sink->SetEnabled(true);
  PipelineStatus status = BeforePass();
  if (status != 0) return FailStart(status);
  CTransformNode* n = BuildChain(BuildInputChainWithCrop());
  // Status 14 means no source node could be made; status 2 covers any other missing node.
  if (!n) return FailStart(sourceNode ? 2 : 14);
  AttachOutput(n);
  status = tail->Open();
  if (status != 0) return FailStart(status);  // the page's end closes the chain
  // The tail's output format is copied into chainFormat, which lays out the pull band's lines;
  // linesTotal comes from that format.
  chainFormat = *tail->GetOutputFormat();
  linesTotal = chainFormat.lines;
  linesDelivered = 0;
  passOpen = true;
  return 0;
}

void CPipelinePump::OnInputData() {
  if (!passOpen || !pumpPort) return;
  // The stream pointer travels on the bus as a long attribute.
  auto* stream = reinterpret_cast<IStream*>(pumpPort->GetAttributeLong(DV_ATTR_IMAGE_SOURCE));
  if (!stream || !sourceNode) return;
  void* found = nullptr;
  if (FAILED(stream->QueryInterface(IID_IImageStreamCounters, &found)) || !found) return;
  auto* counters = static_cast<CImageStreamCounters*>(found);
  const uint32_t written = counters->BytesWritten();
  const uint32_t read = counters->BytesRead();
  counters->Release();

  // The length of one stored row of the page bitmap, by the source's width (a crop makes the
  // chain's narrower).
  const int64_t bpp = pumpPort->GetAttributeLong(DV_ATTR_SOURCE_BITS_PER_PIXEL);
  const int64_t width = sourceNode->outputFormat.width;
  // Rows are padded to a 4-byte boundary. For example, width 1001 at 24 bpp gives (24024+31)/32*4
  // = 3004 bytes.
  const int64_t stride = (width * bpp + 31) / 32 * 4;
  if (stride <= 0) return;
  // This counts the whole rows written but not yet read.
  int64_t n = written > read ? (written - read) / stride : 0;
  if (n < 1) {
    if (linesDelivered >= linesTotal) return;
    // With nothing unread, rows already read but not yet delivered are pulled instead. For
    // example, 30040 bytes read is 10 rows; with 6 delivered, this pulls 4.
    n = read / stride - linesDelivered;
    if (n < 1) return;
  }
  // The first pull of a page is halved when it covers more than one row but not the whole page.
  // For example, 40 of 100 rows becomes 20.
  if (linesDelivered == 0 && n < linesTotal && n > 1) n /= 2;
  int32_t count = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
  const PipelineStatus status = PullLines(count);
  // A failed pull is recorded as the page's error on the bus.
  if (status != 0) pumpPort->SetAttributeLong(DV_ATTR_ERROR, status);
}

void CPipelinePump::OnInputEnd() {
  // End of page is announced before the pass is closed.
  if (pumpPort) pumpPort->NotifyAttribute(DV_EVT_END_OF_PAGE);
  passOpen = false;
  ClosePass();
}
