// What the engine asks of the minidriver front end that hosts it.
#pragma once

#include <cstdint>

#include "platform/Com.h"
#include "platform/Types.h"

// The processed-image dump file, created anew, when the front end's dump switch is on; else none
// (null or INVALID_HANDLE_VALUE).
HANDLE GetCookedDumpFile();
// Sets the file position to offset from the start (64 bits); a Win32 error code, 0 on success.
DWORD SeekFile(HANDLE file, uint64_t offset);

// The front end's accessor of one WIA item's properties, handed to the engine for each property
// exchange. Every operation answers E_POINTER when no item is bound and E_INVALIDARG when its result
// pointer is missing. ReadBinary copies exactly `size` bytes on success and leaves the destination
// unchanged on failure (also when the property holds fewer bytes). The engine uses ReadLong,
// ReadBinary and WriteLong.
class IWiaItemProps {
 public:
  virtual ~IWiaItemProps() = default;
  virtual HRESULT ReadLong(DWORD id, LONG* value) = 0;
  virtual HRESULT ReadString(DWORD id, BSTR* value) = 0;
  virtual HRESULT ReadGuid(DWORD id, GUID* value) = 0;
  virtual HRESULT ReadBinary(DWORD id, DWORD size, BYTE* destination) = 0;
  virtual HRESULT WriteLong(DWORD id, LONG value) = 0;
  virtual HRESULT WriteString(DWORD id, LPCWSTR value) = 0;
  virtual HRESULT WriteGuid(DWORD id, REFGUID value) = 0;
};

// The counters of the front end's image stream, which the engine's pump reads to know how many
// whole rows have arrived. The front end's image stream derives from this type and answers its
// interface id from QueryInterface; the engine never assumes the layout of any other stream.
DEFINE_GUID(IID_IImageStreamCounters, 0x6F1C2A40, 0x3B7D, 0x4E51, 0x9A, 0x12, 0x5C, 0x7E, 0x20, 0x44, 0x81, 0x3D);
class CImageStreamCounters : public IStream {
 public:
  // Bytes appended since the page began and bytes taken by reads.
  uint32_t BytesWritten() const { return m_bytesWritten; }
  uint32_t BytesRead() const { return m_bytesRead; }

 protected:
  uint32_t m_bytesWritten = 0;
  uint32_t m_bytesRead = 0;
};
