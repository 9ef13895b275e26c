// The address check of a network scanner at its first open, and the network values of its keys.
#pragma once

#include "NetRed.h"
#include "platform/Modules.h"
#include "platform/Registry.h"
#include "trace/CTraceLog.h"

// Results of the check: 0 and the positive values are successes.
#define REDISCOVERY_SAME_IP ((HRESULT)0)
#define REDISCOVERY_NOT_SAVED ((HRESULT)256)
#define REDISCOVERY_REDISCOVERED ((HRESULT)257)
#define REDISCOVERY_HOSTNAME ((HRESULT)258)
#define REDISCOVERY_STATIC_IP ((HRESULT)259)
#define REDISCOVERY_E_MUTEX ((HRESULT)0x8004FFFCL)
#define REDISCOVERY_E_DLL ((HRESULT)0x8004FFFDL)
#define REDISCOVERY_E_OFFLINE ((HRESULT)0x8004FFFEL)
#define REDISCOVERY_E_NO_DATA ((HRESULT)0x8004FFFFL)

// Size of the buffers the network values are read into.
constexpr DWORD kNetValueSize = 80;

// Where a device's network values live: the device key (`classKey`\`devicePath`, the device's
// DeviceData key) and its settings key (`settingsKey`\`settingsSubkey`, per user).
struct NetworkKeys {
  HKEY classKey;
  const char* devicePath;
  HKEY settingsKey;
  const char* settingsSubkey;
};

// Checks that the network device still answers at its stored address and finds it again when it
// does not: through the rediscovery service when it is installed, else through Netprobe.dll under
// the machine-wide rediscovery mutex. The address to connect to is written to `address` (at most
// `length` - 1 characters and a NUL). `resolve` asks the service for the current address,
// `notify` lets it know when that fails. Returns one of the REDISCOVERY_ results or the failing
// HRESULT.
HRESULT GetNetworkPortID(HKEY classKey, const char* devicePath, HKEY settingsKey, const char* settingsSubkey,
                         char* address, DWORD length, BOOL resolve, BOOL notify, CTraceLog* log);

// Writes the result's text: the (OK) texts at level 0x40, the others at 0x80000000.
void LogRediscoveryResult(HRESULT result, CTraceLog* log);
// Writes the system's message text of `code` (without its line end) at the failure level.
void TraceSystemText(DWORD code, CTraceLog* log);

// Whether the rediscovery service can be created.
bool IsNRSAvailable(CTraceLog* log);

// The service, the device's id at the service (entered there when the service does not know it
// yet) and its stored PortID (80 characters each).
HRESULT SetupForRediscoveryCheck(const NetworkKeys& keys, char* portId, BOOL* foundInSettings, INetRed** service,
                                 char* deviceId, CTraceLog* log);
// The id of the device known by its GUID, MAC or address, entering it as a legacy device when the
// service does not know it.
HRESULT FindOrCreateNRSDevID(INetRed* service, const char* guid, const char* mac, const char* portId, char* deviceId,
                             DWORD size, CTraceLog* log);
// Stores `portId` where PortID was found: 0, REDISCOVERY_NOT_SAVED or E_INVALIDARG.
HRESULT UpdateParameters(const NetworkKeys& keys, const char* portId, BOOL foundInSettings, CTraceLog* log);

// The check without the service; `address` as for GetNetworkPortID.
HRESULT CheckNetworkPortIDExLegacy(const NetworkKeys& keys, char* address, DWORD length, CTraceLog* log);
// Asks Netprobe.dll whether the device (by GUID, else by MAC) is at `address` (80 characters) and
// searches for it when it is not; a found address replaces `address`.
HRESULT CheckNetworkPortID(const char* guid, const char* mac, char* address, CTraceLog* log);

// The mutex named `name` ("Global\" in front from NT 5), inheritable, not owned, open to the local
// accounts and the services; null when it cannot be created.
HANDLE CreateGlobalMutex(const char* name);
// Loads the library at `path` with its folder as the current directory and without error boxes;
// both are restored afterwards.
HMODULE LoadLibraryInOwnDir(const char* path);
// The procedure `name` of the library at `path` (loaded as LoadLibraryInOwnDir does); the library
// is released again when it has no such procedure. `module` gets the library to free.
FARPROC LoadProcInOwnDir(const char* path, const char* name, HMODULE* module);

// Registry values. Each returns S_OK or E_FAIL; text read is NUL-terminated within `size`.
HRESULT GetRegistryData(HKEY root, const char* path, const char* name, void* buffer, DWORD size, CTraceLog* log);
// A text value into `buffer`; one that fills it without a NUL is cut to size - 1 characters, and
// a longer one is missing (E_FAIL, empty text).
HRESULT GetRegistryText(HKEY root, const char* path, const char* name, char* buffer, DWORD size, CTraceLog* log);
// A text value from the settings key when it is there and not empty, else from the device key.
HRESULT GetRegistryDataWithFallback(const NetworkKeys& keys, const char* name, char* buffer, DWORD size,
                                    BOOL* foundInSettings, CTraceLog* log);
// StaticIP of the device key: a string is flag 1 with its text, a DWORD the flag without text.
HRESULT GetStaticIP(const NetworkKeys& keys, DWORD* flag, char* text, DWORD size, CTraceLog* log);
// Writes a REG_SZ value, creating the key when it is missing.
HRESULT SetRegistryString(HKEY root, const char* path, const char* name, const char* text);
// Whether `text` holds nothing but decimal digits and dots (an empty text does).
bool IsDigitsAndDots(const char* text);
// Copies `text` into `buffer` of `size` bytes, cut to size - 1 characters, always with a NUL.
void CopyBounded(char* buffer, DWORD size, const char* text);
