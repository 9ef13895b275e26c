// SetupAPI area of the platform stand-in: reading INF files (sections, lines, fields, strings).
#pragma once

#include "platform/Com.h"
#include "platform/Errors.h"
#include "platform/Registry.h"
#include "platform/Types.h"

typedef PVOID HINF;
typedef UINT* PUINT;
typedef INT* PINT;
typedef CHAR* PSTR;
typedef const CHAR* PCSTR;

// A position in an open INF file: which section and which line of it.
typedef struct _INFCONTEXT {
  PVOID Inf;
  PVOID CurrentInf;
  UINT Section;
  UINT Line;
} INFCONTEXT, *PINFCONTEXT;

// What SetupGetInfInformation returns: the style, the number of files and their version data
// (read with SetupQueryInfVersionInformation).
typedef struct _SP_INF_INFORMATION {
  DWORD InfStyle;
  DWORD InfCount;
  BYTE VersionData[1];
} SP_INF_INFORMATION, *PSP_INF_INFORMATION;

#define INF_STYLE_NONE 0x00000000u
#define INF_STYLE_OLDNT 0x00000001u
#define INF_STYLE_WIN4 0x00000002u

#define INFINFO_INF_SPEC_IS_HINF 1
#define INFINFO_INF_NAME_IS_ABSOLUTE 2
#define INFINFO_DEFAULT_SEARCH 3
#define INFINFO_REVERSE_DEFAULT_SEARCH 4
#define INFINFO_INF_PATH_LIST_SEARCH 5

// SetupAPI's own error codes (customer bit and error severity set).
#define ERROR_EXPECTED_SECTION_NAME 0xE0000000u
#define ERROR_BAD_SECTION_NAME_LINE 0xE0000001u
#define ERROR_SECTION_NAME_TOO_LONG 0xE0000002u
#define ERROR_GENERAL_SYNTAX 0xE0000003u
#define ERROR_WRONG_INF_STYLE 0xE0000100u
#define ERROR_SECTION_NOT_FOUND 0xE0000101u
#define ERROR_LINE_NOT_FOUND 0xE0000102u
#define ERROR_CLASS_MISMATCH 0xE0000203u

// Limits of the reader: a section name holds at most 255 characters, a line (after joining its
// continuations) and each field at most 4095; a file larger than 16 MiB is refused.
#define MAX_SECT_NAME_LEN 255
#define MAX_INF_STRING_LENGTH 4096

// Opens an INF file. A name without a folder is looked for in the Windows INF folder. With
// INF_STYLE_WIN4 the file needs a [Version] section with a Signature of "$Windows NT$",
// "$Chicago$" or "$Windows 95$" (else ERROR_WRONG_INF_STYLE); a non-null InfClass must equal its
// Class (ERROR_CLASS_MISMATCH). Syntax errors give ERROR_GENERAL_SYNTAX (or the section-name
// errors) with the 1-based line number in *ErrorLine. INVALID_HANDLE_VALUE on failure.
PLATFORM_API HINF SetupOpenInfFileW(PCWSTR FileName, PCWSTR InfClass, DWORD InfStyle, PUINT ErrorLine);
PLATFORM_API HINF SetupOpenInfFileA(PCSTR FileName, PCSTR InfClass, DWORD InfStyle, PUINT ErrorLine);
PLATFORM_API void SetupCloseInfFile(HINF InfHandle);

// Lines: a null Key finds the first line of the section; keys compare without regard to case.
// ERROR_SECTION_NOT_FOUND / ERROR_LINE_NOT_FOUND when there is none.
PLATFORM_API BOOL SetupFindFirstLineW(HINF InfHandle, PCWSTR Section, PCWSTR Key, PINFCONTEXT Context);
PLATFORM_API BOOL SetupFindFirstLineA(HINF InfHandle, PCSTR Section, PCSTR Key, PINFCONTEXT Context);
PLATFORM_API BOOL SetupFindNextLine(const INFCONTEXT* ContextIn, PINFCONTEXT ContextOut);
PLATFORM_API BOOL SetupFindNextMatchLineW(const INFCONTEXT* ContextIn, PCWSTR Key, PINFCONTEXT ContextOut);
PLATFORM_API BOOL SetupFindNextMatchLineA(const INFCONTEXT* ContextIn, PCSTR Key, PINFCONTEXT ContextOut);
// Number of lines of a section; -1 with ERROR_SECTION_NOT_FOUND when the file has no such section.
PLATFORM_API LONG SetupGetLineCountW(HINF InfHandle, PCWSTR Section);
PLATFORM_API LONG SetupGetLineCountA(HINF InfHandle, PCSTR Section);
PLATFORM_API BOOL SetupGetLineByIndexW(HINF InfHandle, PCWSTR Section, DWORD Index, PINFCONTEXT Context);
PLATFORM_API BOOL SetupGetLineByIndexA(HINF InfHandle, PCSTR Section, DWORD Index, PINFCONTEXT Context);

// Fields of a line: field 0 is the key (the first field of a line without key), fields 1 to
// SetupGetFieldCount the values. Size protocol: *RequiredSize gets the size with the terminator;
// a null buffer only asks for it; a buffer too small gives ERROR_INSUFFICIENT_BUFFER.
PLATFORM_API DWORD SetupGetFieldCount(const INFCONTEXT* Context);
PLATFORM_API BOOL SetupGetStringFieldW(const INFCONTEXT* Context, DWORD FieldIndex, PWSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize);
PLATFORM_API BOOL SetupGetStringFieldA(const INFCONTEXT* Context, DWORD FieldIndex, PSTR ReturnBuffer,
                                       DWORD ReturnBufferSize, PDWORD RequiredSize);
// A decimal or 0x-hexadecimal number, with an optional sign; ERROR_INVALID_DATA otherwise.
PLATFORM_API BOOL SetupGetIntField(const INFCONTEXT* Context, DWORD FieldIndex, PINT IntegerValue);
// The fields from FieldIndex to the end as a list of zero-terminated strings with a final zero.
PLATFORM_API BOOL SetupGetMultiSzFieldW(const INFCONTEXT* Context, DWORD FieldIndex, PWSTR ReturnBuffer,
                                        DWORD ReturnBufferSize, LPDWORD RequiredSize);
PLATFORM_API BOOL SetupGetMultiSzFieldA(const INFCONTEXT* Context, DWORD FieldIndex, PSTR ReturnBuffer,
                                        DWORD ReturnBufferSize, LPDWORD RequiredSize);
// The values of a line joined by commas: the line of Context, or else the first line with Key in
// Section of InfHandle.
PLATFORM_API BOOL SetupGetLineTextW(const INFCONTEXT* Context, HINF InfHandle, PCWSTR Section, PCWSTR Key,
                                    PWSTR ReturnBuffer, DWORD ReturnBufferSize, PDWORD RequiredSize);
PLATFORM_API BOOL SetupGetLineTextA(const INFCONTEXT* Context, HINF InfHandle, PCSTR Section, PCSTR Key,
                                    PSTR ReturnBuffer, DWORD ReturnBufferSize, PDWORD RequiredSize);

// The [Version] information of an open INF (INFINFO_INF_SPEC_IS_HINF) or of an INF file (the other
// search values; a bare name is looked for in the INF folder). Size protocol in bytes.
PLATFORM_API BOOL SetupGetInfInformationW(LPCVOID InfSpec, DWORD SearchControl, PSP_INF_INFORMATION ReturnBuffer,
                                          DWORD ReturnBufferSize, PDWORD RequiredSize);
// One value of that information's [Version] section (a null Key lists the key names).
PLATFORM_API BOOL SetupQueryInfVersionInformationW(PSP_INF_INFORMATION InfInformation, UINT InfIndex, PCWSTR Key,
                                                   PWSTR ReturnBuffer, DWORD ReturnBufferSize, PDWORD RequiredSize);

// The decorated models section for this machine of the [Manufacturer] line at Context: of the
// decorations in fields 2 and on (NT[x86|amd64|ia64][.major[.minor[.productType]]]), the one that
// fits the machine most closely, appended to field 1 with a point; field 1 alone when none fits.
PLATFORM_API BOOL SetupDiGetActualModelsSectionW(const INFCONTEXT* Context, PVOID AlternatePlatformInfo,
                                                 PWSTR InfSectionWithExt, DWORD InfSectionWithExtSize,
                                                 PDWORD RequiredSize, PVOID Reserved);

// Setup classes of devices.
DEFINE_GUID(GUID_DEVCLASS_IMAGE, 0x6BDD1FC6, 0x810F, 0x11D0, 0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F);

// Opens the class key HKLM\SYSTEM\CurrentControlSet\Control\Class\{ClassGuid} (the Class key
// itself for a null ClassGuid) with the access asked. INVALID_HANDLE_VALUE with the registry's
// error as last error (ERROR_FILE_NOT_FOUND when the class has no key, ERROR_ACCESS_DENIED) when it
// cannot; close the key with RegCloseKey.
PLATFORM_API HKEY SetupDiOpenClassRegKey(const GUID* ClassGuid, REGSAM samDesired);

// ---------------------------------------------------------------------------------------------
// Driver packages in the INF store and pending Plug and Play installations

#define SPOST_NONE 0
#define SPOST_PATH 1
#define SPOST_URL 2
#define SP_COPY_NOOVERWRITE 0x0000008
#define SUOI_FORCEDELETE 0x00000001

// Copies an INF into C:\WINDOWS\inf as oem<n>.inf (the lowest free n) and answers its full name
// (size protocol in characters). An INF whose bytes are already in the store answers that name;
// with SP_COPY_NOOVERWRITE it then fails with ERROR_FILE_EXISTS.
PLATFORM_API BOOL SetupCopyOEMInfW(PCWSTR SourceInfFileName, PCWSTR OEMSourceMediaLocation, DWORD OEMSourceMediaType,
                                   DWORD CopyStyle, PWSTR DestinationInfFileName, DWORD DestinationInfFileNameSize,
                                   PDWORD RequiredSize, PWSTR* DestinationInfFileNameComponent);
PLATFORM_API BOOL SetupCopyOEMInfA(PCSTR SourceInfFileName, PCSTR OEMSourceMediaLocation, DWORD OEMSourceMediaType,
                                   DWORD CopyStyle, PSTR DestinationInfFileName, DWORD DestinationInfFileNameSize,
                                   PDWORD RequiredSize, PSTR* DestinationInfFileNameComponent);
// Removes oem<n>.inf (a bare file name of the store) from the store.
PLATFORM_API BOOL SetupUninstallOEMInfW(PCWSTR InfFileName, DWORD Flags, PVOID Reserved);
PLATFORM_API BOOL SetupUninstallOEMInfA(PCSTR InfFileName, DWORD Flags, PVOID Reserved);
// WAIT_OBJECT_0 once no device installation is pending, WAIT_TIMEOUT when one still is after
// dwTimeout. The queue keeps its own time: a wait spends its time-out on it without sleeping.
PLATFORM_API DWORD CMP_WaitNoPendingInstallEvents(DWORD dwTimeout);
