// The network transport: a TCP connection to the scanner's scan port and its connection status,
// and the network device name that names a network scanner.
#pragma once

#include "CWIAScannerDevice.h"
#include "platform/Winsock.h"

typedef struct _NET_DEVICE_ID {
  char szName[260];      // host name or dotted IPv4 address
  unsigned short wPort;  // port index
  char szMacAddr[24];
  char szGuid[80];
} NET_DEVICE_ID;

// Splits "name:<host>\port:<index>\macaddr:<mac>\guid:<guid>" (fields in any order, keys without
// regard to case, unknown fields ignored) into `id`; E_FAIL when either is missing or the text is empty.
HRESULT ParseNetDeviceName(const char* pszText, NET_DEVICE_ID* id);

// TCP port of a port index (0 and 1: 9290, 2: 9291, 3: 9292), or 0 for any other index. The
// DWORD value ScanPortBase of HKLM Software\Corvane\Lumivex\Ardel moves the three ports (tests
// reach a simulated scanner on ports they choose).
unsigned short NetScanPort(unsigned short portIndex);

class QXVNIO_NET : public CWIAScannerDevice {
 public:
  QXVNIO_NET();
  ~QXVNIO_NET() override;

  HRESULT OpenIO(const char* pszDevName) override;
  HRESULT ConnectToIO() override;
  HRESULT ReadData(BYTE* pBuffer, DWORD* pdwBytes, OVERLAPPED* pOverlapped) override;
  HRESULT WriteData(const BYTE* pBuffer, DWORD dwBytes, DWORD* pdwWritten, OVERLAPPED* pOverlapped) override;
  HRESULT Escape(DWORD dwFunction, void* pInBuffer, DWORD dwInSize, void* pOutBuffer, DWORD dwOutSize,
                 DWORD* pdwReturned) override;
  HRESULT DisConnectFromIO() override;
  HRESULT CloseIO() override;

  HRESULT CreateNetlanceSocket(SOCKET* pSocket, int family);
  HRESULT MakeSocketAddress(int family, unsigned short port, sockaddr_in* address);
  HRESULT ConnectNetlanceSocket(int family, unsigned short portIndex);
  HRESULT CloseNetlanceSocket();
  HRESULT MakeSocketConnection();

  const NET_DEVICE_ID& DeviceId() const { return m_DeviceId; }

 private:
  DWORD m_ulReadTimeout = 30000;
  DWORD m_ulWriteTimeout = 30000;
  DWORD m_ulFlushTimeout = 30000;
  SOCKET m_Socket = INVALID_SOCKET;
  LONG m_lConnectionState = -1;
  BOOL m_bWinSockStarted = FALSE;
  NET_DEVICE_ID m_DeviceId{};
};
