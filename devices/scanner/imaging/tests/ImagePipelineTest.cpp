// Tests of the pipeline core: set-up calls, the conversion loop, its buffers and chains of transforms.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's runtime: the bytes the program has allocated and not freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "ImagePipeline.h"
#include "PipelineDriver.h"
#include "XformCommon.h"

using namespace imaging_test;

namespace {

// ---- A transform of the test's own: copies whole packets of bytes, like a decoder of blocks ----

struct ProbeConfig {
  DWORD dwHeader = 0;           // header bytes before the formats are known
  DWORD dwPacket = 5;           // bytes converted at once; a shorter rest waits for more input
  bool bNeverConsume = false;   // takes nothing, ever
  bool bNeverFinish = false;    // its flush never ends
  bool bNewPageSecond = false;  // reports a new page with its second output
  bool bRefuseInput = false;    // as a later transform: takes no data
  int nRepeat = 1;              // hands every packet out this many times, one per call
  DWORD dwSkip = 0;             // bytes skipped after every packet (it asks for the position behind them)
  DWORD dwOutGap = 0;           // its output position jumps by this much after every packet
  int nNewPages = 0;            // NewPage calls it received
  int nPeeks = 0;
  IP_IMAGE_FORMAT seen = {};    // the input format it was given
};
ProbeConfig g_probe;

struct ProbeInst {
  IP_IMAGE_FORMAT fmt;
  DWORD dwInPos, dwOutPos;
  int nOut;
  int nRepeatsOwed;  // times the latest packet is still to be handed out
  BYTE abLast[64];
};

WORD prOpen(IP_XFORM_HANDLE* p) {
  auto* g = static_cast<ProbeInst*>(calloc(1, sizeof(ProbeInst)));
  *p = g;
  return IP_DONE;
}
WORD prSetInputFormat(IP_XFORM_HANDLE h, PIP_IMAGE_FORMAT f) {
  static_cast<ProbeInst*>(h)->fmt = *f;
  g_probe.seen = *f;
  return IP_DONE;
}
WORD prSetOptions(IP_XFORM_HANDLE, DWORD_OR_PVOID*) { return IP_DONE; }
WORD prGetHeaderSize(IP_XFORM_HANDLE, PDWORD p) {
  *p = g_probe.dwHeader;
  return IP_DONE;
}
WORD prGetOutputFormat(IP_XFORM_HANDLE h, DWORD avail, PBYTE, PDWORD used, PDWORD next, PIP_IMAGE_FORMAT in,
                       PIP_IMAGE_FORMAT out) {
  auto* g = static_cast<ProbeInst*>(h);
  *used = 0;
  *next = 0;
  if (g_probe.dwHeader > 0) {
    if (avail < g_probe.dwHeader) return 0;  // the header is not complete yet
    *used = *next = g->dwInPos = g_probe.dwHeader;
  }
  *in = g->fmt;
  *out = g->fmt;
  out->iPixelsPerRow = (int32_t)g_probe.dwPacket;
  out->iBitsPerPixel = 8;
  out->iComponentsPerPixel = 1;
  return IP_DONE | IP_READY_FOR_DATA;
}
WORD prGetBufferSizes(IP_XFORM_HANDLE, PDWORD in, PDWORD out) {
  *in = 1;  // any bytes may come: a packet is taken only when it is whole
  *out = g_probe.dwPacket;
  return IP_DONE;
}
WORD prConvert(IP_XFORM_HANDLE h, DWORD avail, PBYTE pbIn, PDWORD used, PDWORD next, DWORD room, PBYTE pbOut,
               PDWORD produced, PDWORD outPos) {
  auto* g = static_cast<ProbeInst*>(h);
  *used = *produced = 0;
  *next = g->dwInPos;
  *outPos = g->dwOutPos;
  if (pbIn == nullptr) return g_probe.bNeverFinish ? 0 : IP_DONE;  // its input has ended
  if (g->nRepeatsOwed > 0) {
    if (room < g_probe.dwPacket) return IP_FATAL_ERROR;
    memcpy(pbOut, g->abLast, g_probe.dwPacket);
    *produced = g_probe.dwPacket;
    g->dwOutPos += g_probe.dwPacket;
    return IP_PRODUCED_ROW | (--g->nRepeatsOwed == 0 ? IP_READY_FOR_DATA : 0);
  }
  if (g_probe.bNeverConsume || g_probe.bRefuseInput || avail < g_probe.dwPacket) return IP_READY_FOR_DATA;
  if (room < g_probe.dwPacket) return IP_FATAL_ERROR;
  for (DWORD k = 0; k < g_probe.dwPacket; k++) pbOut[k] = (BYTE)(pbIn[k] + 1);
  *used = *produced = g_probe.dwPacket;
  g->dwInPos += g_probe.dwPacket + g_probe.dwSkip;
  *outPos = g->dwOutPos;
  g->dwOutPos += g_probe.dwPacket + g_probe.dwOutGap;
  *next = g->dwInPos;
  memcpy(g->abLast, pbOut, g_probe.dwPacket);
  g->nRepeatsOwed = g_probe.nRepeat - 1;
  WORD r = IP_CONSUMED_ROW | IP_PRODUCED_ROW | (g->nRepeatsOwed == 0 ? IP_READY_FOR_DATA : 0);
  if (++g->nOut == 2 && g_probe.bNewPageSecond) r |= IP_NEW_OUTPUT_PAGE;
  return r;
}
WORD prNewPage(IP_XFORM_HANDLE) {
  g_probe.nNewPages++;
  return IP_DONE;
}
WORD prInsertData(IP_XFORM_HANDLE, DWORD) { return IP_FATAL_ERROR; }
WORD prClose(IP_XFORM_HANDLE h) {
  free(h);
  return IP_DONE;
}

IP_XFORM_FUNCS g_probeFuncs = {prOpen,    prSetInputFormat, prSetOptions, prGetHeaderSize, prGetOutputFormat,
                               prGetBufferSizes, prConvert, prNewPage,    prInsertData,    prClose};

IP_XFORM_ITEM ProbeItem() {
  IP_XFORM_ITEM item = Item(9999);  // the table is given: the number is not looked at
  item.pXform = &g_probeFuncs;
  return item;
}

// A pipeline of the probe alone, its input format set (five 8-bit pixels per row); null when a
// set-up call failed.
IP_HANDLE StartProbePipeline() {
  IP_XFORM_ITEM item = ProbeItem();
  IP_HANDLE h = nullptr;
  IP_IMAGE_FORMAT fmt = Format(5, 8, 1);
  if (ipCreate(1, &item, 0, &h) != IP_DONE || ipSetInputFormat(h, &fmt) != IP_DONE) {
    ADD_FAILURE() << "the probe's pipeline did not start";
    if (h != nullptr) ipDestroy(h);
    return nullptr;
  }
  return h;
}

class ImagePipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { g_probe = ProbeConfig(); }
};

std::vector<BYTE> Ramp(size_t n) {
  std::vector<BYTE> v(n);
  for (size_t k = 0; k < n; k++) v[k] = (BYTE)(k * 7 + 3);
  return v;
}

// ---- Set-up calls ----

TEST_F(ImagePipelineTest, CreateRefusals) {
  IP_XFORM_ITEM items[9];
  for (auto& it : items) it = Item(X_TONEMAP, {1});
  IP_HANDLE h = reinterpret_cast<IP_HANDLE>(0x1);
  EXPECT_EQ(ipCreate(0, items, 0, &h), IP_FATAL_ERROR);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(ipCreate(9, items, 0, &h), IP_FATAL_ERROR);  // eight items at most
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(ipCreate(1, nullptr, 0, &h), IP_FATAL_ERROR);
  EXPECT_EQ(ipCreate(1, items, -1, &h), IP_FATAL_ERROR);
  EXPECT_EQ(ipCreate(1, items, 0, nullptr), IP_FATAL_ERROR);

  // Numbers outside 0 to 19 and numbers without a table: the instance was handed out and is freed
  // by ipDestroy.
  for (int32_t number : {20, -1, 5, 0, 19, 0x7FFFFFFF}) {
    IP_XFORM_ITEM bad[2] = {Item(X_TONEMAP, {1}), Item(number)};
    h = nullptr;
    EXPECT_EQ(ipCreate(2, bad, 0, &h), IP_FATAL_ERROR) << number;
    ASSERT_NE(h, nullptr) << number;
    EXPECT_EQ(ipDestroy(h), IP_DONE);
  }

  // Eight items work, client data included.
  ASSERT_EQ(ipCreate(8, items, 64, &h), IP_DONE);
  IP_IMAGE_FORMAT fmt = Format(3, 8, 1, 2);
  ASSERT_EQ(ipSetInputFormat(h, &fmt), IP_DONE);
  BYTE in[6] = {1, 2, 3, 4, 5, 6}, out[6] = {};
  DWORD used, next, produced, pos;
  EXPECT_EQ(ipConvert(h, 6, in, &used, &next, 6, out, &produced, &pos), 0);
  EXPECT_EQ(ipConvert(h, 0, nullptr, &used, &next, 6, out, &produced, &pos), IP_DONE);
  EXPECT_EQ(ipDestroy(h), IP_DONE);
}

TEST_F(ImagePipelineTest, WrongHandleIsRefusedEverywhere) {
  std::vector<BYTE> fake(1 << 16, 0);  // zeroed memory: no tag
  IP_HANDLE h = fake.data();
  IP_IMAGE_FORMAT fmt = Format(3, 8, 1);
  DWORD used, next, produced, pos;
  EXPECT_EQ(ipSetInputFormat(h, &fmt), IP_FATAL_ERROR);
  EXPECT_EQ(ipConvert(h, 0, nullptr, &used, &next, 0, nullptr, &produced, &pos), IP_FATAL_ERROR);
  EXPECT_EQ(ipSetXformOption(0, 0, 1, h), IP_FATAL_ERROR);
  EXPECT_EQ(ipApplyXformOptions(0, h), IP_FATAL_ERROR);
  EXPECT_EQ(ipDestroy(h), IP_FATAL_ERROR);
  EXPECT_EQ(ipDestroy(nullptr), IP_FATAL_ERROR);
}

TEST_F(ImagePipelineTest, InputFormatResolutionsAndTiming) {
  IP_XFORM_ITEM item = ProbeItem();
  IP_HANDLE h = nullptr;
  ASSERT_EQ(ipCreate(1, &item, 0, &h), IP_DONE);
  IP_IMAGE_FORMAT fmt = Format(5, 8, 1);
  fmt.lHorizDPI = 300;
  fmt.lVertDPI = 300 << 16;
  ASSERT_EQ(ipSetInputFormat(h, &fmt), IP_DONE);
  BYTE in[5] = {};
  BYTE out[16];
  DWORD used, next, produced, pos;
  EXPECT_EQ(ipConvert(h, 5, in, &used, &next, sizeof(out), out, &produced, &pos), 0);
  EXPECT_EQ(g_probe.seen.lHorizDPI, 300 << 16);
  EXPECT_EQ(g_probe.seen.lVertDPI, 300 << 16);
  EXPECT_EQ(ipSetInputFormat(h, &fmt), IP_FATAL_ERROR);  // the first transform has started
  EXPECT_EQ(ipDestroy(h), IP_DONE);
}

TEST_F(ImagePipelineTest, OptionIndexBounds) {
  IP_XFORM_ITEM items[2] = {Item(X_TONEMAP, {1}), Item(X_TONEMAP, {1})};
  IP_HANDLE h = nullptr;
  ASSERT_EQ(ipCreate(2, items, 0, &h), IP_DONE);
  EXPECT_EQ(ipSetXformOption(1, 7, 5, h), IP_DONE);
  EXPECT_EQ(ipSetXformOption(1, 8, 5, h), IP_FATAL_ERROR);
  EXPECT_EQ(ipSetXformOption(1, -1, 5, h), IP_FATAL_ERROR);
  EXPECT_EQ(ipSetXformOption(2, 0, 5, h), IP_FATAL_ERROR);
  EXPECT_EQ(ipSetXformOption(-1, 0, 5, h), IP_FATAL_ERROR);
  EXPECT_EQ(ipApplyXformOptions(1, h), IP_DONE);  // not started yet: taken at the start
  EXPECT_EQ(ipApplyXformOptions(2, h), IP_FATAL_ERROR);
  EXPECT_EQ(ipApplyXformOptions(-1, h), IP_FATAL_ERROR);
  EXPECT_EQ(ipDestroy(h), IP_DONE);
}

// ---- The conversion loop ----

TEST_F(ImagePipelineTest, NoOutputBufferDiscardsTheOutput) {
  IP_XFORM_ITEM items[2] = {Item(X_TONEMAP, {1}), Item(X_ROW_REVERSE, {1, 1, 4})};
  IP_HANDLE h = nullptr;
  ASSERT_EQ(ipCreate(2, items, 0, &h), IP_DONE);
  IP_IMAGE_FORMAT fmt = Format(3, 8, 1, 4);
  ASSERT_EQ(ipSetInputFormat(h, &fmt), IP_DONE);
  std::vector<BYTE> in = Ramp(12);
  DWORD used = 0, next = 0;
  EXPECT_EQ(ipConvert(h, 12, in.data(), &used, &next, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(used, 12u);
  EXPECT_EQ(next, 12u);
  EXPECT_EQ(ipConvert(h, 0, nullptr, &used, &next, 0, nullptr, nullptr, nullptr), IP_DONE);
  // Missing counters are refused when an output buffer is given.
  BYTE out[4];
  EXPECT_EQ(ipConvert(h, 0, nullptr, &used, &next, 4, out, nullptr, nullptr), IP_FATAL_ERROR);
  EXPECT_EQ(ipConvert(h, 0, nullptr, nullptr, &next, 0, nullptr, nullptr, nullptr), IP_FATAL_ERROR);
  EXPECT_EQ(ipDestroy(h), IP_DONE);
}

TEST_F(ImagePipelineTest, FlushAtTheEndAndAfterDone) {
  IP_XFORM_ITEM item = Item(X_TONEMAP, {4});
  IP_HANDLE h = nullptr;
  ASSERT_EQ(ipCreate(1, &item, 0, &h), IP_DONE);
  IP_IMAGE_FORMAT fmt = Format(2, 8, 1, 2);
  ASSERT_EQ(ipSetInputFormat(h, &fmt), IP_DONE);
  BYTE in[4] = {0x01, 0x02, 0x80, 0xF0}, out[8] = {};
  DWORD used, next, produced, pos;
  EXPECT_EQ(ipConvert(h, 4, in, &used, &next, 8, out, &produced, &pos), 0);
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(produced, 4u);
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(std::vector<BYTE>(out, out + 4), (std::vector<BYTE>{0x80, 0x40, 0x01, 0x0F}));
  EXPECT_EQ(ipConvert(h, 0, nullptr, &used, &next, 8, out, &produced, &pos), IP_DONE);
  EXPECT_EQ(produced, 0u);
  EXPECT_EQ(pos, 4u);
  // Once every transform has finished, further input is taken and dropped.
  EXPECT_EQ(ipConvert(h, 4, in, &used, &next, 8, out, &produced, &pos), IP_DONE);
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(produced, 0u);
  EXPECT_EQ(ipDestroy(h), IP_DONE);
}

TEST_F(ImagePipelineTest, OutputBufferSmallerThanARow) {
  IP_XFORM_ITEM item = Item(X_TONEMAP, {1});
  IP_HANDLE h = nullptr;
  ASSERT_EQ(ipCreate(1, &item, 0, &h), IP_DONE);
  IP_IMAGE_FORMAT fmt = Format(10, 8, 1, 2);
  ASSERT_EQ(ipSetInputFormat(h, &fmt), IP_DONE);
  std::vector<BYTE> in = Ramp(20);
  BYTE out[4];
  DWORD used, next, produced, pos;
  EXPECT_EQ(ipConvert(h, 20, in.data(), &used, &next, 4, out, &produced, &pos), 0);
  EXPECT_EQ(produced, 4u);  // filled
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(std::vector<BYTE>(out, out + 4), std::vector<BYTE>(in.begin(), in.begin() + 4));
  std::vector<BYTE> all(out, out + 4);
  for (int i = 0; i < 20 && all.size() < 20; i++) {
    const WORD r = ipConvert(h, 0, in.data(), &used, &next, 4, out, &produced, &pos);  // no new bytes
    EXPECT_EQ(r, 0);
    EXPECT_EQ(pos, all.size());  // the rest of the row comes first, in order
    all.insert(all.end(), out, out + produced);
  }
  EXPECT_EQ(all, in);
  EXPECT_EQ(ipConvert(h, 0, nullptr, &used, &next, 4, out, &produced, &pos), IP_DONE);
  EXPECT_EQ(ipDestroy(h), IP_DONE);
}

// ---- A transform that makes no progress ----

TEST_F(ImagePipelineTest, PartialPacketsWaitForInputAndTheRestIsDroppedAtTheEnd) {
  // 23 bytes: four whole packets of 5 and 3 bytes that never complete.
  const std::vector<BYTE> in = Ramp(23);
  std::vector<BYTE> whole;
  EXPECT_TRUE(OutputIndependentOfChunking({ProbeItem()}, Format(5, 8, 1), in, {1, 3, 4096}, &whole));
  std::vector<BYTE> expect;
  for (size_t k = 0; k < 20; k++) expect.push_back((BYTE)(in[k] + 1));
  EXPECT_EQ(whole, expect);

  // One byte at a time: the call returns 0 with the byte taken while a packet is incomplete.
  IP_HANDLE h = StartProbePipeline();
  ASSERT_NE(h, nullptr);
  BYTE out[16];
  DWORD used, next, produced, pos;
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(ipConvert(h, 1, const_cast<BYTE*>(&in[k]), &used, &next, 16, out, &produced, &pos), 0);
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(produced, 0u);
  }
  EXPECT_EQ(ipConvert(h, 1, const_cast<BYTE*>(&in[4]), &used, &next, 16, out, &produced, &pos), 0);
  EXPECT_EQ(produced, 5u);
  EXPECT_EQ(ipDestroy(h), IP_DONE);
}

TEST_F(ImagePipelineTest, TransformsThatCannotProgressEndTheCall) {
  // A first transform that takes nothing: its buffer fills, then the call fails instead of looping.
  g_probe.bNeverConsume = true;
  DriveResult r = DrivePipeline({ProbeItem()}, Format(5, 8, 1), Ramp(5000));
  EXPECT_TRUE(r.Fatal()) << r.error;
  EXPECT_EQ(r.eFatalReason, IP_FAIL_INPUT_STALL) << ipFatalReasonText(r.eFatalReason);

  // With less input than its buffer holds the calls return 0 and the end of the data flushes it.
  r = DrivePipeline({ProbeItem()}, Format(5, 8, 1), Ramp(300));
  EXPECT_TRUE(r.Done()) << r.error;
  EXPECT_TRUE(r.output.empty());

  // A flush that never ends fails.
  g_probe = ProbeConfig();
  g_probe.bNeverFinish = true;
  r = DrivePipeline({ProbeItem()}, Format(5, 8, 1), Ramp(10));
  EXPECT_TRUE(r.Fatal()) << r.error;
  EXPECT_EQ(r.eFatalReason, IP_FAIL_STALL) << ipFatalReasonText(r.eFatalReason);

  // A later transform that leaves its data waiting fails.
  g_probe = ProbeConfig();
  g_probe.bRefuseInput = true;
  r = DrivePipeline({Item(X_TONEMAP, {1}), ProbeItem()}, Format(5, 8, 1), Ramp(10));
  EXPECT_TRUE(r.Fatal()) << r.error;
  EXPECT_EQ(r.eFatalReason, IP_FAIL_STALL) << ipFatalReasonText(r.eFatalReason);

  // A header that never completes fails at the end of the data.
  g_probe = ProbeConfig();
  g_probe.dwHeader = 8;
  r = DrivePipeline({ProbeItem()}, Format(5, 8, 1), Ramp(6));
  EXPECT_TRUE(r.Fatal()) << r.error;
  EXPECT_EQ(r.eFatalReason, IP_FAIL_STALL) << ipFatalReasonText(r.eFatalReason);
  r = DrivePipeline({ProbeItem()}, Format(5, 8, 1), Ramp(18));  // header, two packets
  EXPECT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(r.output.size(), 10u);
}

// A later transform with output still to give is called again with the current work buffer and
// a count of 0; a call without an input buffer would tell it that its input has ended.
TEST_F(ImagePipelineTest, LaterTransformWithOutputToGiveKeepsItsInput) {
  g_probe.nRepeat = 3;
  const std::vector<BYTE> in = Ramp(20);
  std::vector<BYTE> whole;
  EXPECT_TRUE(OutputIndependentOfChunking({Item(X_TONEMAP, {IP_TONEMAP_IDENTITY}), ProbeItem()}, Format(5, 8, 1, 4),
                                          in, {5, 4096}, &whole));
  std::vector<BYTE> expect;
  for (size_t row = 0; row < 4; row++)
    for (int n = 0; n < 3; n++)
      for (size_t k = 0; k < 5; k++) expect.push_back((BYTE)(in[row * 5 + k] + 1));
  EXPECT_EQ(whole, expect);
}

// The first transform asks for the input position behind bytes it skips: the pipeline drops what it
// holds, reports that position as the next one, and takes no more of this call's bytes.
TEST_F(ImagePipelineTest, FirstTransformRepositionsItsInput) {
  g_probe.dwSkip = 3;
  const std::vector<BYTE> in = Ramp(8 * 400);  // more than the gather buffer holds
  std::vector<BYTE> whole;
  EXPECT_TRUE(OutputIndependentOfChunking({ProbeItem()}, Format(5, 8, 1), in, {7, 4096}, &whole, {1, 8, 1000, 5000}));
  std::vector<BYTE> expect;
  for (size_t at = 0; at + 5 <= in.size(); at += 8)
    for (size_t k = 0; k < 5; k++) expect.push_back((BYTE)(in[at + k] + 1));
  EXPECT_EQ(whole, expect);

  IP_HANDLE h = StartProbePipeline();
  ASSERT_NE(h, nullptr);
  BYTE out[64];
  DWORD used, next, produced, pos;
  EXPECT_EQ(ipConvert(h, 12, const_cast<BYTE*>(in.data()), &used, &next, sizeof(out), out, &produced, &pos), 0);
  EXPECT_EQ(produced, 5u);
  EXPECT_EQ(next, 8u);  // behind the skipped bytes, not behind the bytes given
  EXPECT_EQ(ipConvert(h, 5, const_cast<BYTE*>(in.data() + 8), &used, &next, sizeof(out), out, &produced, &pos), 0);
  EXPECT_EQ(produced, 5u);
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(out[0], (BYTE)(in[8] + 1));
  EXPECT_EQ(next, 16u);
  EXPECT_EQ(ipDestroy(h), IP_DONE);
}

// A jump of the output position ends the call before the bytes behind the jump; the next call
// hands them out with their own position. With a small output buffer the output waits in the
// pipeline's gather buffer; with a large one it is written straight into the caller's.
TEST_F(ImagePipelineTest, OutputPositionJumpEndsTheCall) {
  for (DWORD room : {64u, 4096u}) {
    g_probe = ProbeConfig();
    g_probe.dwOutGap = 100;
    IP_HANDLE h = StartProbePipeline();
    ASSERT_NE(h, nullptr);
    const std::vector<BYTE> in = Ramp(15);
    std::vector<BYTE> out(room);
    DWORD used, next, produced, pos;
    EXPECT_EQ(ipConvert(h, 15, const_cast<BYTE*>(in.data()), &used, &next, room, out.data(), &produced, &pos), 0);
    EXPECT_EQ(produced, 5u) << room;
    EXPECT_EQ(pos, 0u) << room;
    EXPECT_EQ(out[0], (BYTE)(in[0] + 1)) << room;
    for (DWORD k = 1; k < 3; k++) {
      EXPECT_EQ(ipConvert(h, 0, const_cast<BYTE*>(in.data()), &used, &next, room, out.data(), &produced, &pos), 0);
      EXPECT_EQ(produced, 5u) << room;
      EXPECT_EQ(pos, 105u * k) << room;
      EXPECT_EQ(out[0], (BYTE)(in[5 * k] + 1)) << room;
    }
    EXPECT_EQ(ipConvert(h, 0, nullptr, &used, &next, room, out.data(), &produced, &pos), IP_DONE);
    EXPECT_EQ(produced, 0u) << room;
    EXPECT_EQ(ipDestroy(h), IP_DONE);
  }
}

TEST_F(ImagePipelineTest, LaterTransformWithAHeaderIsRefused) {
  g_probe.dwHeader = 4;
  const DriveResult r = DrivePipeline({Item(X_TONEMAP, {1}), ProbeItem()}, Format(5, 8, 1), Ramp(10));
  EXPECT_TRUE(r.Fatal()) << r.error;
  EXPECT_EQ(r.eFatalReason, IP_FAIL_LATER_HEADER) << ipFatalReasonText(r.eFatalReason);
}

// ---- Callbacks and pages ----

WORD CountingPeek(IP_HANDLE, PIP_IMAGE_FORMAT, DWORD dwBytes, PBYTE, DWORD, PVOID pUserData) {
  *static_cast<size_t*>(pUserData) += dwBytes;
  return 0;
}
WORD ThrowingPeek(IP_HANDLE, PIP_IMAGE_FORMAT, DWORD, PBYTE, DWORD, PVOID) { throw std::runtime_error("peek"); }

TEST_F(ImagePipelineTest, PeekCallbacksAndNewPage) {
  size_t seenIn = 0, seenOut = 0;
  IP_XFORM_ITEM first = Item(X_TONEMAP, {1});
  first.pfReadPeek = CountingPeek;
  first.pUserData = &seenIn;
  IP_XFORM_ITEM last = Item(X_SCALE, {1u << 24, 2u << 24, 1});
  last.pfWritePeek = CountingPeek;
  last.pUserData = &seenOut;
  DriveOptions opt;
  opt.inChunks = {5};
  opt.outRoom = 7;
  DriveResult r = DrivePipeline({first, last}, Format(4, 8, 1, 3), Ramp(12), opt);
  ASSERT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(seenIn, 12u);
  EXPECT_EQ(seenOut, 24u);
  EXPECT_EQ(r.output.size(), 24u);

  first.pfReadPeek = ThrowingPeek;
  r = DrivePipeline({first}, Format(4, 8, 1, 3), Ramp(12));
  EXPECT_TRUE(r.Fatal()) << r.error;
  EXPECT_EQ(r.eFatalReason, IP_FAIL_PEEK) << ipFatalReasonText(r.eFatalReason);

  g_probe.bNewPageSecond = true;
  r = DrivePipeline({ProbeItem(), ProbeItem(), ProbeItem()}, Format(5, 8, 1), Ramp(15));
  ASSERT_TRUE(r.Done()) << r.error;
  EXPECT_EQ(g_probe.nNewPages, 2);  // the second transform heard of the first's new page, and told the third
}

// ---- Chains ----

std::vector<BYTE> RunAlone(const IP_XFORM_ITEM& item, const IP_IMAGE_FORMAT& fmt, const std::vector<BYTE>& in) {
  const DriveResult r = DrivePipeline({item}, fmt, in);
  EXPECT_TRUE(r.Done()) << r.error;
  return r.output;
}

TEST_F(ImagePipelineTest, ChainEqualsItsTransformsOneAfterAnother) {
  static BYTE curve[256];
  for (int i = 0; i < 256; i++) curve[i] = (BYTE)(255 - i / 2);
  IP_XFORM_ITEM tone = Item(X_TONEMAP, {0});
  tone.aXformInfo[1].pvoid = curve;
  const IP_XFORM_ITEM color = Item(X_CNV_COLOR_SPACE, {2});
  const IP_XFORM_ITEM scale = Item(X_SCALE, {(uint64_t)(16777216 * 1.5), 2u << 24, 1});
  const IP_XFORM_ITEM reverse = Item(X_ROW_REVERSE, {1, 1, 10});

  const int nPix = 6, nRows = 5;
  const std::vector<BYTE> in = Ramp((size_t)nPix * 3 * nRows);
  const IP_IMAGE_FORMAT fmt = Format(nPix, 24, 3, nRows);
  std::vector<BYTE> step = RunAlone(tone, fmt, in);
  step = RunAlone(color, fmt, step);
  step = RunAlone(scale, fmt, step);
  step = RunAlone(reverse, Format(9, 24, 3, 10), step);
  ASSERT_EQ(step.size(), 9u * 3 * 10);

  std::vector<BYTE> chained;
  EXPECT_TRUE(OutputIndependentOfChunking({tone, color, scale, reverse}, fmt, in, {1, 26, 4096}, &chained));
  EXPECT_EQ(chained, step);
}

// Bytes the process has allocated now.
size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

TEST_F(ImagePipelineTest, StreamingHoldsRowsNotThePage) {
  // An A4 page at 300 dpi, grey, tone-mapped and scaled to 600 dpi, fed and taken in 64 KB pieces.
  const int nPix = 2550, nRows = 3508;
  const size_t rowIn = nPix, pageOut = (size_t)nPix * 2 * nRows * 2;
  std::vector<BYTE> chunk(1 << 16), out(1 << 16);
  const size_t base = AllocatedBytes();
  size_t peak = 0;

  IP_XFORM_ITEM items[3] = {Item(X_TONEMAP, {2, 2 * 65536}), Item(X_SCALE, {2u << 24, 2u << 24, 1}),
                            Item(X_CNV_COLOR_SPACE, {2})};
  IP_HANDLE h = nullptr;
  ASSERT_EQ(ipCreate(3, items, 0, &h), IP_DONE);
  IP_IMAGE_FORMAT fmt = Format(nPix, 8, 1, nRows);
  ASSERT_EQ(ipSetInputFormat(h, &fmt), IP_DONE);
  size_t fed = 0, total = 0;
  WORD r = 0;
  while (!(r & (IP_DONE | IP_FATAL_ERROR))) {
    const size_t n = std::min(chunk.size(), rowIn * nRows - fed);
    for (size_t k = 0; k < n; k++) chunk[k] = (BYTE)((fed + k) % rowIn);
    DWORD used = 0, next, produced = 0, pos;
    r = ipConvert(h, (DWORD)n, n ? chunk.data() : nullptr, &used, &next, (DWORD)out.size(), out.data(), &produced,
                  &pos);
    fed += used;
    total += produced;
    peak = std::max(peak, AllocatedBytes() - base);
  }
  EXPECT_EQ(r, IP_DONE);
  EXPECT_EQ(total, pageOut);
  EXPECT_EQ(ipDestroy(h), IP_DONE);
  // A few rows of 5100 bytes, against a page of 35 MB.
  EXPECT_LT(peak, 100u * 1024) << "peak " << peak;
  RecordProperty("PeakPipelineBytes", std::to_string(peak));
}

}  // namespace
