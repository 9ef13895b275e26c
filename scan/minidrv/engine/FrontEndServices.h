// What the engine asks of the minidriver front end that hosts it.
#pragma once

#include "platform/Com.h"
#include "platform/Types.h"

// The processed-image dump file, created anew, when the front end's dump switch is on; else none
// (null or INVALID_HANDLE_VALUE).
HANDLE GetCookedDumpFile();
// Sets the file position to offset from the start; a Win32 error code, 0 on success.
DWORD SeekFile(HANDLE file, DWORD offset);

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
