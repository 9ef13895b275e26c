// Fuzzing entries: a transport that answers with the fuzzer's bytes and then times out.
#include "ScanFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "QXVNWIA_SCL.h"

namespace {

// Printing and then aborting makes libFuzzer keep the current input as a crashing case, so each
// broken postcondition below becomes a finding.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "scan server contract broken: %s\n", what);
  std::abort();
}

// A device whose every read takes the next bytes of the input; at the end it times out.
class InputDevice : public CWIAScannerDevice {
 public:
  // The input is copied into the device's own vector, and reads walk it with m_pos.
  InputDevice(const uint8_t* data, size_t size) : m_data(data, data + size) {}
  HRESULT ReadData(BYTE* buffer, DWORD* count, OVERLAPPED*) override {
    DWORD wanted = *count;
    // n is the smaller of the request and the bytes left: with 10 bytes left and 16 asked, 10 are
    // copied and the read returns IO_STATUS_TIMEOUT; the next read copies 0 and times out again.
    DWORD n = DWORD(std::min<size_t>(wanted, m_data.size() - m_pos));
    // Each read gets a copy of exactly the bytes it asked for, so that the sanitizers see over-reads.
    if (n) std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    *count = n;
    return n < wanted ? IO_STATUS_TIMEOUT : 0;
  }
  // Every write reports all its bytes as written and succeeds, so commands sent by the code under
  // test never fail at this step.
  HRESULT WriteData(const BYTE*, DWORD bytes, DWORD* written, OVERLAPPED*) override {
    *written = bytes;
    return 0;
  }
  // Escape functions go to TimeoutEscape with this device's own timeout fields; its return is
  // ignored, so the caller gets whatever hr it left, starting from 0.
  HRESULT Escape(DWORD function, void* in, DWORD inSize, void*, DWORD, DWORD*) override {
    HRESULT hr = 0;
    TimeoutEscape(function, in, inSize, m_read, m_write, m_flush, hr);
    return hr;
  }

 private:
  std::vector<uint8_t> m_data;
  size_t m_pos = 0;
  DWORD m_read = 1, m_write = 1, m_flush = 1;
};

std::unique_ptr<QXVNWIA_SCL> Session(const uint8_t* data, size_t size) {
  auto scl = std::make_unique<QXVNWIA_SCL>();
  if (scl->AttachIO(std::make_unique<InputDevice>(data, size)) != SL_SUCCESS) Fail("attach");
  return scl;
}

}  // namespace

int SclReplyFuzzOne(const uint8_t* data, size_t size) {
  auto scl = Session(data, size);
  static const struct {
    int32_t id;
    char kind;
  } inquiries[] = {{SL_X_RESOLUTION, 'R'},      {SL_X_RESOLUTION_FLAT, 'H'}, {SL_Y_RESOLUTION_FLAT, 'H'},
                   {SL_ERROR_COUNT, 'R'},       {SL_OLDEST_ERROR, 'R'},      {SL_PIXELS_PER_LINE, 'R'},
                   {SL_LINES_PER_SCAN, 'R'},    {SL_BYTES_PER_LINE, 'R'},    {SL_YEXT_PIXEL, 'R'},
                   {SL_X_RESOLUTION, 'L'}};
  for (const auto& q : inquiries) {
    int32_t value = 0;
    int32_t status = scl->InquireNumber(q.id, q.kind, &value);
    // A failed numeric inquiry must leave the value at the 0 it started with.
    if (status != SL_SUCCESS && value != 0) Fail("a failed inquiry left a value");
    char text[256];
    int32_t length = 0;
    // Odd ids ask for SL_MODEL_21 and even ids for SL_DEVLOCK_ID, with a limit of 200 into a
    // 256-byte buffer.
    status = scl->InquireString(q.id % 2 ? SL_MODEL_21 : SL_DEVLOCK_ID, text, 200, &length);
    // A reply that announces -1 bytes is an empty text, answered with the length -1.
    if (status == SL_SUCCESS && (length < -1 || std::strlen(text) > 200)) Fail("string reply out of bounds");
    if (status == SL_SUCCESS && length == -1 && text[0] != 0) Fail("an empty string reply left text");
    if (status != SL_SUCCESS && (length != -1 || text[0] != 0)) Fail("a failed string inquiry left text");
  }
  int32_t model = 0;
  scl->InquireModel(&model);
  scl->LockScanner(600);
  scl->InquireOldestError();
  return 0;
}

int PacketFuzzOne(const uint8_t* data, size_t size) {
  auto scl = Session(data, size);
  if (scl->SendCommand(SL_SCAN_TRANSFER_TYPE, SL_PACKETIZED2) != SL_SUCCESS) Fail("transfer type");
  std::vector<BYTE> buffer(7000);
  int32_t phase = 2;
  // The first call passes phase 2 and each later one phase 3; the 10000-call cap bounds the loop
  // for inputs that never end a page.
  for (int calls = 0; calls < 10000; ++calls, phase = 3) {
    DWORD count = 0;
    int32_t eop = 0;
    int32_t status = scl->ReadUnPkg(phase, buffer.data(), DWORD(buffer.size()), &count, &eop);
    if (count > buffer.size()) Fail("delivered more than asked");
    if (status != SL_SUCCESS || eop || count == 0) break;
  }
  int32_t abort = 0;
  DWORD rows = 0, cmy = 0;
  scl->GetEndPageInfo(&abort, &rows, &cmy);
  scl->FlushTheScanner();
  // After the loop, end-of-page info, a flush and a phase-4 call with null pointers run on
  // whatever input is left, their results ignored.
  scl->ReadUnPkg(4, nullptr, 0, nullptr, nullptr);
  return 0;
}
