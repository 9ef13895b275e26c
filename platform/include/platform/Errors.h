// Win32 error codes and HRESULT values with their message texts, defined once in one list each.
#pragma once

#include "platform/Types.h"

// Win32 error codes: (name, value, message text as FormatMessage gives it, without the line end).
// Add a code here (in value order) when a component returns, shows or logs it.
#define PLATFORM_WIN32_ERRORS(X)                                                                   \
  X(ERROR_SUCCESS, 0, "The operation completed successfully.")                                     \
  X(ERROR_INVALID_FUNCTION, 1, "Incorrect function.")                                              \
  X(ERROR_FILE_NOT_FOUND, 2, "The system cannot find the file specified.")                         \
  X(ERROR_PATH_NOT_FOUND, 3, "The system cannot find the path specified.")                         \
  X(ERROR_TOO_MANY_OPEN_FILES, 4, "The system cannot open the file.")                              \
  X(ERROR_ACCESS_DENIED, 5, "Access is denied.")                                                   \
  X(ERROR_INVALID_HANDLE, 6, "The handle is invalid.")                                             \
  X(ERROR_NOT_ENOUGH_MEMORY, 8, "Not enough storage is available to process this command.")        \
  X(ERROR_BAD_FORMAT, 11, "An attempt was made to load a program with an incorrect format.")       \
  X(ERROR_INVALID_DATA, 13, "The data is invalid.")                                                \
  X(ERROR_OUTOFMEMORY, 14, "Not enough storage is available to complete this operation.")          \
  X(ERROR_INVALID_DRIVE, 15, "The system cannot find the drive specified.")                        \
  X(ERROR_NOT_SAME_DEVICE, 17, "The system cannot move the file to a different disk drive.")       \
  X(ERROR_NO_MORE_FILES, 18, "There are no more files.")                                           \
  X(ERROR_WRITE_PROTECT, 19, "The media is write protected.")                                      \
  X(ERROR_NOT_READY, 21, "The device is not ready.")                                               \
  X(ERROR_BAD_LENGTH, 24, "The program issued a command but the command length is incorrect.")     \
  X(ERROR_WRITE_FAULT, 29, "The system cannot write to the specified device.")                     \
  X(ERROR_READ_FAULT, 30, "The system cannot read from the specified device.")                     \
  X(ERROR_GEN_FAILURE, 31, "A device attached to the system is not functioning.")                  \
  X(ERROR_SHARING_VIOLATION, 32,                                                                   \
    "The process cannot access the file because it is being used by another process.")             \
  X(ERROR_HANDLE_EOF, 38, "Reached the end of the file.")                                          \
  X(ERROR_NOT_SUPPORTED, 50, "The request is not supported.")                                      \
  X(ERROR_PRINT_CANCELLED, 63, "Your file waiting to be printed was deleted.")                     \
  X(ERROR_BAD_NETPATH, 53, "The network path was not found.")                                   \
  X(ERROR_FILE_EXISTS, 80, "The file exists.")                                                     \
  X(ERROR_INVALID_PARAMETER, 87, "The parameter is incorrect.")                                    \
  X(ERROR_BROKEN_PIPE, 109, "The pipe has been ended.")                                            \
  X(ERROR_OPEN_FAILED, 110, "The system cannot open the device or file specified.")                \
  X(ERROR_BUFFER_OVERFLOW, 111, "The file name is too long.")                                    \
  X(ERROR_DISK_FULL, 112, "There is not enough space on the disk.")                                \
  X(ERROR_CALL_NOT_IMPLEMENTED, 120, "This function is not supported on this system.")             \
  X(ERROR_SEM_TIMEOUT, 121, "The semaphore timeout period has expired.")                           \
  X(ERROR_INSUFFICIENT_BUFFER, 122, "The data area passed to a system call is too small.")         \
  X(ERROR_INVALID_NAME, 123, "The filename, directory name, or volume label syntax is incorrect.")  \
  X(ERROR_MOD_NOT_FOUND, 126, "The specified module could not be found.")                          \
  X(ERROR_PROC_NOT_FOUND, 127, "The specified procedure could not be found.")                      \
  X(ERROR_NEGATIVE_SEEK, 131,                                                                    \
    "An attempt was made to move the file pointer before the beginning of the file.")               \
  X(ERROR_DIR_NOT_EMPTY, 145, "The directory is not empty.")                                       \
  X(ERROR_DISCARDED, 157, "The segment is already discarded and cannot be locked.")                \
  X(ERROR_NOT_LOCKED, 158, "The segment is already unlocked.")                                     \
  X(ERROR_BAD_PATHNAME, 161, "The specified path is invalid.")                                     \
  X(ERROR_BUSY, 170, "The requested resource is in use.")                                          \
  X(ERROR_BAD_EXE_FORMAT, 193, "%1 is not a valid Win32 application.")                             \
  X(ERROR_ALREADY_EXISTS, 183, "Cannot create a file when that file already exists.")              \
  X(ERROR_ENVVAR_NOT_FOUND, 203, "The system could not find the environment option that was entered.") \
  X(ERROR_FILENAME_EXCED_RANGE, 206, "The filename or extension is too long.")                     \
  X(ERROR_MORE_DATA, 234, "More data is available.")                                               \
  X(WAIT_TIMEOUT, 258, "The wait operation timed out.")                                      \
  X(ERROR_NO_MORE_ITEMS, 259, "No more data is available.")                                        \
  X(ERROR_DIRECTORY, 267, "The directory name is invalid.")                                        \
  X(ERROR_NOT_OWNER, 288, "Attempt to release mutex not owned by caller.")                         \
  X(ERROR_TOO_MANY_POSTS, 298, "Too many posts were made to a semaphore.")                         \
  X(ERROR_MR_MID_NOT_FOUND, 317,                                                                   \
    "The system cannot find message text for message number 0x%1 in the message file for %2.")     \
  X(ERROR_INVALID_ADDRESS, 487, "Attempt to access invalid address.")                              \
  X(ERROR_ARITHMETIC_OVERFLOW, 534, "Arithmetic result exceeded 32 bits.")                         \
  X(ERROR_OPERATION_ABORTED, 995,                                                                  \
    "The I/O operation has been aborted because of either a thread exit or an application request.") \
  X(ERROR_IO_INCOMPLETE, 996, "Overlapped I/O event is not in a signaled state.")                  \
  X(ERROR_IO_PENDING, 997, "Overlapped I/O operation is in progress.")                             \
  X(ERROR_NOACCESS, 998, "Invalid access to memory location.")                                     \
  X(ERROR_CANTOPEN, 1011, "The configuration registry key could not be opened.")                   \
  X(ERROR_CANTREAD, 1012, "The configuration registry key could not be read.")                     \
  X(ERROR_CANTWRITE, 1013, "The configuration registry key could not be written.")                 \
  X(ERROR_REGISTRY_CORRUPT, 1015, "The registry is corrupted.")                                    \
  X(ERROR_KEY_DELETED, 1018, "Illegal operation attempted on a registry key that has been marked for deletion.") \
  X(ERROR_KEY_HAS_CHILDREN, 1020, "Cannot create a symbolic link in a registry key that already has subkeys or values.") \
  X(ERROR_DLL_INIT_FAILED, 1114, "A dynamic link library (DLL) initialization routine failed.")    \
  X(ERROR_NO_UNICODE_TRANSLATION, 1113,                                                            \
    "No mapping for the Unicode character exists in the target multi-byte code page.")             \
  X(ERROR_INVALID_FLAGS, 1004, "Invalid flags.")                                                   \
  X(ERROR_RESOURCE_DATA_NOT_FOUND, 1812, "The specified image file did not contain a resource section.") \
  X(ERROR_RESOURCE_TYPE_NOT_FOUND, 1813, "The specified resource type cannot be found in the image file.") \
  X(ERROR_RESOURCE_NAME_NOT_FOUND, 1814, "The specified resource name cannot be found in the image file.") \
  X(ERROR_SXS_CANT_GEN_ACTCTX, 14001,                                                              \
    "The application has failed to start because its side-by-side configuration is incorrect.")    \
  X(ERROR_RESOURCE_LANG_NOT_FOUND, 1815,                                                           \
    "The specified resource language ID cannot be found in the image file.")                       \
  X(ERROR_CANCELLED, 1223, "The operation was canceled by the user.")                              \
  X(ERROR_UNKNOWN_REVISION, 1305, "The revision level is unknown.")                              \
  X(ERROR_PRIVILEGE_NOT_HELD, 1314, "A required privilege is not held by the client.")             \
  X(ERROR_INVALID_WINDOW_HANDLE, 1400, "Invalid window handle.")                                   \
  X(ERROR_CAN_NOT_COMPLETE, 1003, "Cannot complete this function.")                                \
  X(ERROR_CANNOT_FIND_WND_CLASS, 1407, "Cannot find window class.")                                \
  X(ERROR_WINDOW_OF_OTHER_THREAD, 1408, "Invalid window; it belongs to other thread.")             \
  X(ERROR_CLASS_ALREADY_EXISTS, 1410, "Class already exists.")                                     \
  X(ERROR_CLASS_DOES_NOT_EXIST, 1411, "Class does not exist.")                                     \
  X(ERROR_CLASS_HAS_WINDOWS, 1412, "Class still has open windows.")                                \
  X(ERROR_INVALID_INDEX, 1413, "Invalid index.")                                                   \
  X(ERROR_INVALID_MENU_HANDLE, 1401, "Invalid menu handle.")                                       \
  X(ERROR_CONTROL_ID_NOT_FOUND, 1421, "Control ID not found.")                                     \
  X(ERROR_INVALID_THREAD_ID, 1444, "Invalid thread identifier.")                                   \
  X(ERROR_TIMEOUT, 1460, "This operation returned because the timeout period expired.")            \
  X(ERROR_DATATYPE_MISMATCH, 1629, "The data supplied is of wrong type.")                          \
  X(ERROR_UNSUPPORTED_TYPE, 1630, "Data of this type is not supported.")                           \
  X(ERROR_INVALID_PRINTER_NAME, 1801, "The printer name is invalid.")                              \
  X(ERROR_UNKNOWN_PRINTER_DRIVER, 1797, "The printer driver is unknown.")                          \
  X(ERROR_INVALID_PRINTER_COMMAND, 1803, "The printer command is invalid.")                        \
  X(ERROR_UNKNOWN_PORT, 1796, "The specified port is unknown.")                                    \
  X(ERROR_UNKNOWN_PRINTPROCESSOR, 1798, "The print processor is unknown.")                          \
  X(ERROR_PRINTER_ALREADY_EXISTS, 1802, "The printer already exists.")                             \
  X(ERROR_INVALID_DATATYPE, 1804, "The specified datatype is invalid.")                            \
  X(ERROR_INVALID_ENVIRONMENT, 1805, "The environment specified is invalid.")                       \
  X(ERROR_INVALID_FORM_NAME, 1902, "The specified form name is invalid.")                          \
  X(ERROR_INVALID_FORM_SIZE, 1903, "The specified form size is invalid.")                          \
  X(ERROR_SPL_NO_STARTDOC, 3003, "No StartDocPrinter call was issued.")                           \
  X(ERROR_PRINT_MONITOR_ALREADY_INSTALLED, 3006, "The specified print monitor has already been installed.") \
  X(ERROR_INVALID_PRINT_MONITOR, 3007, "The specified print monitor does not have the required functions.") \
  X(ERROR_INVALID_LEVEL, 124, "The system call level is not correct.")                             \
  X(ERROR_NO_ASSOCIATION, 1155, "No application is associated with the specified file for this operation.") \
  X(ERROR_DDE_FAIL, 1156, "An error occurred in sending the command to the application.")           \
  X(ERROR_DLL_NOT_FOUND, 1157, "One of the library files needed to run this application cannot be found.") \
  X(ERROR_NOT_FOUND, 1168, "Element not found.")                                                   \
  X(ERROR_INVALID_STATE, 5023, "The group or resource is not in the correct state to perform the requested operation.") \
  X(ERROR_BAD_DEV_TYPE, 66, "The network resource type is not correct.")                         \
  X(ERROR_BAD_NET_NAME, 67, "The network name cannot be found.")                                   \
  X(ERROR_ALREADY_ASSIGNED, 85, "The local device name is already in use.")                        \
  X(ERROR_INVALID_SERVICE_CONTROL, 1052, "The requested control is not valid for this service.")  \
  X(ERROR_SERVICE_ALREADY_RUNNING, 1056, "An instance of the service is already running.")        \
  X(ERROR_SERVICE_DOES_NOT_EXIST, 1060, "The specified service does not exist as an installed service.") \
  X(ERROR_SERVICE_NOT_ACTIVE, 1062, "The service has not been started.")                           \
  X(ERROR_NO_TOKEN, 1008, "An attempt was made to reference a token that does not exist.")        \
  X(ERROR_NO_IMPERSONATION_TOKEN, 1309, "An attempt has been made to operate on an impersonation token by a thread that is not currently impersonating a client.") \
  X(ERROR_INVALID_SECURITY_DESCR, 1338, "The security descriptor structure is invalid.")           \
  X(ERROR_GENERIC_NOT_MAPPED, 1360, "Generic access types were contained in an access mask which should already be mapped to nongeneric types.") \
  X(ERROR_RESOURCE_ENUM_USER_STOP, 15106, "User stopped resource enumeration.")                   \
  X(ERROR_INTERNET_DISCONNECTED, 12163, "The Internet connection has been lost.")

// Turns every entry of PLATFORM_WIN32_ERRORS into a named constant of an unnamed enum whose
// underlying type is DWORD. Because the enum is unscoped and unnamed, the names work as plain
// integer constants in the enclosing scope and convert to DWORD without a cast. Two entries with
// the same name would not compile, as each would define the same enumerator twice. Two entries
// with the same value are accepted.
enum : DWORD {
// The helper keeps only the name and value of each entry, so X(ERROR_ACCESS_DENIED, 5, "Access is
// denied.") becomes "ERROR_ACCESS_DENIED = 5,". The message text is dropped here. The comma after
// the last entry is allowed in an enumerator list.
#define PLATFORM_DEFINE_WIN32_ERROR(name, value, text) name = value,
  // The list macro calls whatever X it is given once per entry. Another X can therefore build
  // other things from the same entries, such as a value-to-text lookup, without repeating the
  // table. The helper is undefined right after this use so that its name does not leak to
  // includers.
  PLATFORM_WIN32_ERRORS(PLATFORM_DEFINE_WIN32_ERROR)
#undef PLATFORM_DEFINE_WIN32_ERROR
};
// This is a long literal, not an enumerator, so it stays a separate macro with its own type. It
// compares equal to ERROR_SUCCESS, since both are zero.
#define NO_ERROR 0L

// HRESULT values: (name, value, message text).
#define PLATFORM_HRESULTS(X)                                                                       \
  X(S_OK, 0x00000000, "The operation completed successfully.")                                     \
  X(S_FALSE, 0x00000001, "Incorrect function.")                                                    \
  X(E_NOTIMPL, 0x80004001, "Not implemented")                                                      \
  X(E_NOINTERFACE, 0x80004002, "No such interface supported")                                      \
  X(E_POINTER, 0x80004003, "Invalid pointer")                                                      \
  X(E_ABORT, 0x80004004, "Operation aborted")                                                      \
  X(E_FAIL, 0x80004005, "Unspecified error")                                                       \
  X(E_UNEXPECTED, 0x8000FFFF, "Catastrophic failure")                                              \
  X(E_ACCESSDENIED, 0x80070005, "Access is denied.")                                               \
  X(E_HANDLE, 0x80070006, "The handle is invalid.")                                                \
  X(E_OUTOFMEMORY, 0x8007000E, "Not enough storage is available to complete this operation.")      \
  X(E_INVALIDARG, 0x80070057, "The parameter is incorrect.")                                       \
  X(CLASS_E_NOAGGREGATION, 0x80040110, "Class does not support aggregation (or class object is remote)") \
  X(CLASS_E_CLASSNOTAVAILABLE, 0x80040111, "ClassFactory cannot supply requested class")           \
  X(CLASS_E_NOTLICENSED, 0x80040112, "Class is not licensed for use")                              \
  X(REGDB_E_READREGDB, 0x80040150, "Could not read key from registry")                             \
  X(REGDB_E_WRITEREGDB, 0x80040151, "Could not write key to registry")                             \
  X(REGDB_E_KEYMISSING, 0x80040152, "Could not find the key in the registry")                      \
  X(REGDB_E_INVALIDVALUE, 0x80040153, "Invalid value for registry")                                \
  X(REGDB_E_CLASSNOTREG, 0x80040154, "Class not registered")                                       \
  X(REGDB_E_IIDNOTREG, 0x80040155, "Interface not registered")                                     \
  X(CO_E_NOTINITIALIZED, 0x800401F0, "CoInitialize has not been called.")                          \
  X(CO_E_ALREADYINITIALIZED, 0x800401F1, "CoInitialize has already been called.")                  \
  X(CO_E_CLASSSTRING, 0x800401F3, "Invalid class string")                                          \
  X(CO_E_IIDSTRING, 0x800401F4, "Invalid interface string")                                       \
  X(CO_E_DLLNOTFOUND, 0x800401F8, "DLL for class not found")                                       \
  X(CO_E_ERRORINDLL, 0x800401F9, "Error in the DLL")                                               \
  X(RPC_E_CHANGED_MODE, 0x80010106, "Cannot change thread mode after it is set.")                  \
  X(RPC_E_TOO_LATE, 0x80010119, "Security must be initialized before any interfaces are marshalled or unmarshalled. It cannot be changed once initialized.") \
  X(STG_E_INVALIDFUNCTION, 0x80030001, "Unable to perform requested operation.")                   \
  X(STG_E_INVALIDPOINTER, 0x80030009, "Invalid pointer error.")                                    \
  X(STG_E_SEEKERROR, 0x80030019, "An error occurred during a seek operation.")                    \
  X(STG_E_INVALIDPARAMETER, 0x80030057, "Invalid parameter error.")                              \
  X(STG_E_MEDIUMFULL, 0x80030070, "There is insufficient disk space to complete operation.")       \
  X(DISP_E_TYPEMISMATCH, 0x80020005, "Type mismatch.")                                             \
  X(DISP_E_BADVARTYPE, 0x80020008, "Bad variable type.")                                          \
  X(DISP_E_OVERFLOW, 0x8002000A, "Out of present range.")

// Builds the HRESULT names the same way from PLATFORM_HRESULTS, with HRESULT as the underlying
// type. The SUCCEEDED and FAILED macros below classify a value by its sign.
enum : HRESULT {
// The cast is required, not cosmetic. In an enum with a fixed underlying type, each initializer
// must convert to that type without narrowing. A literal such as 0x80004005 is unsigned and does
// not fit a signed 32-bit type, so without the cast it would not compile. With a signed 32-bit
// HRESULT the cast wraps it: 0x80004005 (2147500037) becomes 2147500037 - 4294967296 =
// -2147467259, which FAILED then reports as a failure.
#define PLATFORM_DEFINE_HRESULT(name, value, text) name = (HRESULT)(value),
  // Each entry's text is dropped here, as in the Win32 list. S_OK and S_FALSE keep the small
  // non-negative values 0 and 1.
  PLATFORM_HRESULTS(PLATFORM_DEFINE_HRESULT)
#undef PLATFORM_DEFINE_HRESULT
};

// Only the sign bit decides, so S_FALSE (1) counts as success just like S_OK (0). The cast lets a
// DWORD or unsigned value holding a pattern like 0x80070005 be judged by that bit instead of
// always reading as non-negative.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
// This is the exact complement of SUCCEEDED: any value with the top bit set, such as E_FAIL or
// E_ACCESSDENIED, is negative after the cast.
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// This is the facility number that HRESULT_FROM_WIN32 places in bits 16 to 28. For example,
// E_ACCESSDENIED is 0x80070005, whose facility field holds this 7.
#define FACILITY_WIN32 7
// Keeps the low 16 bits. For a facility-7 value, this gives back the Win32 code it was made from:
// E_INVALIDARG 0x80070057 gives 0x57 = 87 = ERROR_INVALID_PARAMETER, and E_OUTOFMEMORY 0x8007000E
// gives 14 = ERROR_OUTOFMEMORY. For other facilities the result is just the low bits, for example
// E_FAIL 0x80004005 gives 0x4005, which is not a Win32 code.
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
// Shifts the facility field down and masks its 13 bits (0x1fff). The mask also removes any sign
// bits that a right shift of a negative HRESULT copies in. Examples: 0x80070057 gives 7,
// RPC_E_CHANGED_MODE 0x80010106 gives 1, and E_FAIL 0x80004005 gives 0.
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)
// Puts sev at bit 31, fac at bit 16 and code at bit 0, then casts the result to HRESULT. For
// example, MAKE_HRESULT(1, FACILITY_WIN32, 5) = 0x80000000 | 0x70000 | 5 = 0x80070005, the same
// bits as E_ACCESSDENIED. Nothing masks the arguments, so callers must keep code below 0x10000 and
// fac below 0x2000, or the extra bits spill into the neighbouring fields.
#define MAKE_HRESULT(sev, fac, code) \
  ((HRESULT)(((unsigned long)(sev) << 31) | ((unsigned long)(fac) << 16) | ((unsigned long)(code))))

// Maps a Win32 error code to an HRESULT as the platform does (0 stays S_OK).
inline constexpr HRESULT HRESULT_FROM_WIN32(unsigned long x) {
  // A value that reads as zero or negative once cast to HRESULT is returned unchanged. Zero
  // becomes S_OK, and a value that already has the top bit set, like an HRESULT passed in by
  // mistake, is not wrapped a second time. Any positive code keeps its low 16 bits and gains
  // facility 7 and the severity bit: 5 becomes 0x80070005 (E_ACCESSDENIED), 87 becomes 0x80070057
  // (E_INVALIDARG), and 14 becomes 0x8007000E (E_OUTOFMEMORY). Every code in the Win32 list is
  // below 0x10000, so the mask keeps each of them whole, and HRESULT_CODE recovers it. Because the
  // function is constexpr, its result can serve as a constant, for example as a case label.
  return (HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)(((x)&0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000);
}
