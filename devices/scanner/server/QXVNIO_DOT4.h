// The IEEE 1284.4 (DOT4) transports: QXVNIO_DOT4MS moves the scanner's bytes through a DOT4 socket
// and channel of the driver's device file; QXVNIO_DOT4QX reads and writes the device file itself.
#pragma once

#include <cstdint>

#include "CWIAScannerDevice.h"

// Records of the driver's DOT4 requests (little-endian, packed as the driver reads them).
struct Dot4Command {
  uint32_t channel;
  uint32_t size;
  uint32_t offset;
  uint32_t timeout;  // ms, 0xFFFFFFFF = no limit
};
static_assert(sizeof(Dot4Command) == 16);

#pragma pack(push, 1)
struct Dot4CreateSocketRecord {
  uint8_t bPsid;
  char serviceName[41];
  uint8_t channelType;
  uint8_t reserved1;
  uint32_t readBufferSize;
  uint16_t maxHostToPeripheral;
  uint16_t maxPeripheralToHost;
  uint8_t bHsid;
  uint8_t reserved2[3];
};
static_assert(sizeof(Dot4CreateSocketRecord) == 56);

struct Dot4OpenChannelRecord {
  uint8_t bHsid;
  uint8_t flag;
  uint8_t reserved[2];
  uint32_t channel;
};
static_assert(sizeof(Dot4OpenChannelRecord) == 8);
#pragma pack(pop)

#define IOCTL_DOT4_CREATE_SOCKET 0x3A2022
#define IOCTL_DOT4_OPEN_CHANNEL 0x3A2006
#define IOCTL_DOT4_READ 0x3A200E
#define IOCTL_DOT4_WRITE 0x3A2011
#define IOCTL_DOT4_CLOSE_CHANNEL 0x3A2008
#define IOCTL_DOT4_DESTROY_SOCKET 0x3A202A

// Fields and shared slots of both DOT4 transports.
class QXVNIO_DOT4 : public CWIAScannerDevice {
 public:
  HRESULT Escape(DWORD dwFunction, void* pInBuffer, DWORD dwInSize, void* pOutBuffer, DWORD dwOutSize,
                 DWORD* pdwReturned) override;

  DWORD Channel() const { return m_hChannel; }
  BYTE SocketId() const { return m_bSocketId; }

 protected:
  bool Usable() const { return m_DeviceDefaultDataHandle && m_DeviceDefaultDataHandle != INVALID_HANDLE_VALUE; }
  // Stores a copy of the name on the first call; E_INVALIDARG when there is none.
  HRESULT KeepName(const char* pszDevName);
  // Opens the device file; the HRESULT form of the last error on failure.
  HRESULT OpenDeviceFile();
  void CloseDeviceFile();

  DWORD m_hChannel = 0;
  BYTE m_bSocketId = 0;
  BYTE m_bChannelType = 1;
  DWORD m_ulReadBufferSize = 128000;
  DWORD m_ulReadTimeout = 30000;
  DWORD m_ulWriteTimeout = 30000;
  DWORD m_ulFlushTimeout = 500;
};

// Data through a DOT4 socket and channel (platform version 5.1 and later).
class QXVNIO_DOT4MS : public QXVNIO_DOT4 {
 public:
  QXVNIO_DOT4MS();
  ~QXVNIO_DOT4MS() override;

  HRESULT OpenIO(const char* pszDevName) override;
  HRESULT ConnectToIO() override;
  HRESULT ReadData(BYTE* pBuffer, DWORD* pdwBytes, OVERLAPPED* pOverlapped) override;
  HRESULT WriteData(const BYTE* pBuffer, DWORD dwBytes, DWORD* pdwWritten, OVERLAPPED* pOverlapped) override;
  HRESULT DisConnectFromIO() override { return CloseDOT4Channel(); }
  HRESULT CloseIO() override;

  HRESULT DOT4CreateSocket(BYTE psid, const char* serviceName, BYTE channelType, DWORD readBufferSize,
                           WORD hostToPeripheral, WORD peripheralToHost, BYTE* socketId);
  HRESULT DOT4OpenChannel(BYTE socketId, DWORD* channel);
  HRESULT DOT4Read(DWORD channel, BYTE* buffer, DWORD wanted, DWORD* read, DWORD timeout);
  HRESULT DOT4Write(DWORD channel, const BYTE* buffer, DWORD count, DWORD* written, DWORD timeout);
  HRESULT DOT4CloseChannel(DWORD channel);
  HRESULT DOT4DestroySocket(BYTE socketId);

  HRESULT OpenDot4();
  HRESULT ConnectToDOT4();
  HRESULT CloseDOT4Channel();
  HRESULT EnterCloseDOT4();
  HRESULT ReConnectToDOT4(int attempts);

 private:
  // The completion status of the last read or write request (0, or the HRESULT of its failure).
  HRESULT m_lastStatus = 0;
};

// The device file alone (platform versions before 5.1): the scanner's byte stream is read and
// written on it within the read and write time-outs.
class QXVNIO_DOT4QX : public QXVNIO_DOT4 {
 public:
  QXVNIO_DOT4QX() = default;
  ~QXVNIO_DOT4QX() override;

  HRESULT OpenIO(const char* pszDevName) override;
  HRESULT ConnectToIO() override;
  HRESULT ReadData(BYTE* pBuffer, DWORD* pdwBytes, OVERLAPPED* pOverlapped) override;
  HRESULT WriteData(const BYTE* pBuffer, DWORD dwBytes, DWORD* pdwWritten, OVERLAPPED* pOverlapped) override;
  HRESULT DisConnectFromIO() override;
  HRESULT CloseIO() override;
};
