// The protocol session of one open scanner: command encoding, inquiries and replies, the value
// cache, the transport, the device services and the scan read loop.
#pragma once

#include <memory>

#include "CWIAScannerDevice.h"
#include "ImagePipeline.h"
#include "SclCommands.h"
#include "trace/CTraceLog.h"

// Session status codes.
enum : int32_t {
  SL_SUCCESS = 0,
  SL_NOACCESS = 1,
  SL_BADACCESS = 2,
  SL_NOTVALID = 3,
  SL_BADRESPONSE = 4,
  SL_NULLRESPONSE = 5,
  SL_ACCESSDENIED = 6,
  SL_INVALIDARG = 10,
  SL_PIPELINE_FAILED = 11,
  SL_SCAN_FAILED = 17,
  SL_PAGE_DONE = 24,
  SL_OUT_OF_MEMORY = 25,
  SL_ERROR_STACK_UNREADABLE = 61,
  SL_DEVICE_CANCEL = 502,
};

enum : int32_t { SL_UNKNOWN = 0, SL_MODEL_CODE_BASE = 64 };

// Block header flags of packetized data.
#define DTF_END_PAGE_MASK 0x1A
#define DTF_ABORT_STREAM 0x20

struct SCL_CACHE {
  uint32_t dwValid;  // 1 minimum, 2 present value, 4 maximum known
  int32_t sl_min;
  int32_t sl_nom;
  int32_t sl_max;
};

// The six model-identification strings of model codes 70 down to 65 (configuration of the device
// family); the default build knows none, so only the base model is identified.
void SetSclModelStrings(const char* const strings[6]);

class QXVNWIA_SCL {
 public:
  QXVNWIA_SCL();
  virtual ~QXVNWIA_SCL();
  QXVNWIA_SCL(const QXVNWIA_SCL&) = delete;
  QXVNWIA_SCL& operator=(const QXVNWIA_SCL&) = delete;

  // Encoding.
  int32_t BuildCommand(char* out, int32_t id, int32_t value);
  int32_t BuildInquire(char* out, int32_t id, char kind);
  static void FormatSclNumber(char* out, int32_t value);

  // Commands and inquiries.
  int32_t SendCommand(int32_t id, int32_t value);
  int32_t InquireNumber(int32_t id, char kind, int32_t* value);
  // The buffer holds size + 1 bytes; *length takes the announced length (-1 after a failure).
  int32_t InquireString(int32_t id, char* buffer, int32_t size, int32_t* length);
  int32_t ReceiveResponse(const char* inquiry, int32_t* value, char terminator);

  // The value cache.
  void EnableCache(int32_t flag) { m_nCacheEnable = flag == 1 ? 1 : 0; }
  int32_t CacheLookup(int32_t id, char kind, int32_t* value);
  void Cache_Scl_Val_Update(int32_t id, char kind, int32_t value);

  // Transport and byte I/O.
  int32_t InitIO(const char* devName, DWORD ioType);
  // Takes over a transport the caller made and opened; 3 when the session has one already.
  int32_t AttachIO(std::unique_ptr<CWIAScannerDevice> device);
  int32_t ConnectIO();
  int32_t DisconnectIO();
  int32_t RecFromScanner(BYTE* buffer, int32_t length, int32_t terminator);
  int32_t SendToScanner(const BYTE* buffer, int32_t length);
  int32_t SetScannerTimeouts(DWORD read, DWORD write, DWORD flush);
  int32_t GetScannerTimeouts(DWORD* read, DWORD* write, DWORD* flush);

  // Device services.
  int32_t InquireModel(int32_t* model);
  int32_t InquireOldestError();
  int32_t LockScanner(int32_t timeout);
  int32_t UnLockScanner();
  int32_t SetDeviceTimeout(int32_t timeout);
  int32_t DownloadClrMap(int32_t type, const BYTE* data);
  int32_t Reset();

  // Scan read loop.
  int32_t Scan(int32_t phase, BYTE* out, DWORD outSize, DWORD* outCount);
  int32_t ReadUnPkg(int32_t phase, BYTE* buffer, DWORD length, DWORD* count, int32_t* endOfPage);
  int32_t GetEndPageInfo(int32_t* abortState, DWORD* rows, DWORD* rowsCMY);
  DWORD FlushTheScanner();

  // Read access for the interface methods and tests.
  int32_t ModelCode() const { return m_nModel; }
  bool Upscaling() const { return m_bUpscaling != 0; }
  int32_t MaxXResolution() const { return m_nMaxXRes; }
  int32_t MaxYResolution() const { return m_nMaxYRes; }
  int32_t DeviceYResolution() const { return m_nDeviceYRes; }
  int32_t RequestedXResolution() const { return m_nRequestedXRes; }
  int32_t RequestedYResolution() const { return m_nRequestedYRes; }
  int32_t TransferType() const { return m_nTransferType; }
  bool CacheEnabled() const { return m_nCacheEnable != 0; }
  bool DeviceLockHeld() const { return m_bDevLockHeld != 0; }
  CWIAScannerDevice* Transport() const { return m_pDevice.get(); }
  CTraceLog& Log() { return *m_pTraceLog; }

  // Largest packetized block body the reader takes (bytes); a larger block is refused.
  static constexpr DWORD kMaxBlockBody = 4u << 20;
  static constexpr DWORD kBufferSize = 62000;

 private:
  int32_t ReadBlock(int32_t& status);
  int32_t NextRecord(int32_t& status);

  int32_t m_nModel = SL_UNKNOWN;
  int32_t m_nModelInquiries = 0;
  int32_t m_bUpscaling = 0;
  int32_t m_nMaxXRes = 600;
  int32_t m_nMaxYRes = 2400;
  int32_t m_nDeviceYRes = 300;
  int32_t m_nDevicePixelsPerLine = 0;
  int32_t m_nBitsPerPixel = 24;
  int32_t m_nRequestedXRes = 300;
  int32_t m_nRequestedYRes = 300;
  int32_t m_nUpscaledPixelsPerLine = 0;
  char m_szModel[256] = {};
  int32_t m_nTransferType = SL_RAW;
  int32_t m_nCacheEnable = 0;
  SCL_CACHE m_Cache[SCL_COMMAND_COUNT] = {};
  int32_t m_bDevLockHeld = 0;

  // Packet reader.
  std::unique_ptr<BYTE[]> m_pPacket;
  DWORD m_dwPacketSize = 0;
  DWORD m_dwPacketValid = 0;
  DWORD m_dwPacketPos = 0;
  int32_t m_bHitEOP = 0;
  DWORD m_dwDataStart = 0;
  DWORD m_dwDataEnd = 0;
  DWORD m_dwRecordPos = 0;
  DWORD m_dwBodyLength = 0;
  int32_t m_nCurrentRecord = -1;  // type of the current record, -1 none
  DWORD m_dwCurrentRecordSize = 0;
  BYTE m_BlockHeader[8] = {};
  BYTE m_EndPage[12];
  BYTE m_StartPage[36];

  std::unique_ptr<CWIAScannerDevice> m_pDevice;

  // Read loop.
  IP_HANDLE m_hPipeline = nullptr;
  std::unique_ptr<BYTE[]> m_pInput;
  DWORD m_dwInputSize = 0;
  DWORD m_dwInputValid = 0;
  DWORD m_dwInputPos = 0;
  int64_t m_nRawExpected = 0;
  int32_t m_bHitEOD = 0;
  int32_t m_bDone = 0;
  int32_t m_nRowReverseIndex = -1;
  int32_t m_nDuplexMode = 0;
  DWORD m_dwEndOfDataTime = 0;

  std::unique_ptr<CTraceLog> m_pTraceLog;
};
