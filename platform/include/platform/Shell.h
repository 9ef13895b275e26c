// Setup-and-shell area of the platform stand-in: programs started for real inside the machine, the
// command line a started program was given, shell execution of programs, documents, folders and
// addresses, the printer test page of the printer commands, and the compiled-help viewer.
#pragma once

#include "platform/Errors.h"
#include "platform/Threads.h"
#include "platform/Types.h"

// Processes --------------------------------------------------------------------------------------

// Creation flags that change nothing on this machine (no consoles, no scheduling classes, and
// environment blocks are refused anyway); every other flag is refused.
#define CREATE_NEW_CONSOLE 0x00000010u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define BELOW_NORMAL_PRIORITY_CLASS 0x00004000u
#define ABOVE_NORMAL_PRIORITY_CLASS 0x00008000u
#define CREATE_NO_WINDOW 0x08000000u
#define DETACHED_PROCESS 0x00000008u

// STARTUPINFOW.dwFlags and wShowWindow are recorded by nobody: the machine has no console and no
// desktop for a started program, so only cb is checked.
#define STARTF_USESHOWWINDOW 0x00000001u
typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Starts a program of the machine: a host executable that lies in the machine's files. Without
// lpApplicationName the program is the command line's first token: a quoted name, or else the
// unquoted text up to each blank in turn, left to right, until one names a file (".exe" is added
// to a name without extension; a bare name is looked for in the application folder, the current
// folder, the system folder and the Windows folder). The program gets the whole command line
// (GetCommandLineW), its arguments split by the run-time's rules as its host argv, and belongs to
// the caller's machine. Writes process and main-thread handles (signalled when the program ends)
// and their ids (host ids). Fails with ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_BAD_EXE_FORMAT (a file that is not a host executable), ERROR_INVALID_PARAMETER (inherited
// handles, an environment block, a current folder, CREATE_SUSPENDED or an unknown flag).
PLATFORM_API BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                                 LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                 LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                 DWORD dwCreationFlags, LPVOID lpEnvironment,
                                 LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                                 LPPROCESS_INFORMATION lpProcessInformation);
// The exit code of a started process, STILL_ACTIVE while it runs.
PLATFORM_API BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
// The command line the process was started with by CreateProcessW; for a program started on the
// host, its host arguments joined with blanks (quoted when they hold one).
PLATFORM_API LPWSTR GetCommandLineW();

// Shell execution --------------------------------------------------------------------------------

// Results of ShellExecuteW of 32 or less are failures: these, or the error codes 0, 2, 3, 11.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31
#define SE_ERR_DLLNOTFOUND 32

// Opens lpFile with the verb lpOperation (null: the default verb) in the application the machine
// associates with it: a document (an existing file), a folder, or an address ("scheme:..."; a
// relative lpFile lies in lpDirectory when one is given). The machine has no desktop: the call is
// kept in the UI call record and answered as a person's machine would answer it. Returns a value
// above 32 on success; otherwise SE_ERR_FNF (a missing file, last error ERROR_FILE_NOT_FOUND),
// SE_ERR_PNF (a missing folder on the way), SE_ERR_ACCESSDENIED, SE_ERR_NOASSOC
// (ERROR_NO_ASSOCIATION) or SE_ERR_OOM, with the last error set. A program
// (".exe", ".com") of the machine is started with CreateProcessW (quoted path, a blank, the
// parameters; lpDirectory is not given to it) and answers 42, or SE_ERR_* for CreateProcessW's error.
PLATFORM_API HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                     LPCWSTR lpDirectory, INT nShowCmd);

// ANSI form of ShellExecuteW (texts in the machine's ANSI code page).
PLATFORM_API HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                                     LPCSTR lpDirectory, INT nShowCmd);

// fMask of ShellExecuteEx: keep the started program's process handle in hProcess; the DDE and UI
// flags change nothing on this machine (no DDE, no error boxes of the shell's own).
#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_FLAG_DDEWAIT 0x00000100u
#define SEE_MASK_NOASYNC 0x00000100u
#define SEE_MASK_FLAG_NO_UI 0x00000400u

typedef struct _SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;

typedef struct _SHELLEXECUTEINFOA {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpFile;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFOA, *LPSHELLEXECUTEINFOA;

// ShellExecuteW with a record: hInstApp gets ShellExecuteW's answer; with SEE_MASK_NOCLOSEPROCESS
// hProcess gets the started program's process handle (null for a document, folder or address).
// FALSE with the last error set on a failure; ERROR_INVALID_PARAMETER for a null record, a wrong
// cbSize or flags other than the SEE_MASK_ values above.
PLATFORM_API BOOL ShellExecuteExW(LPSHELLEXECUTEINFOW pExecInfo);
PLATFORM_API BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA pExecInfo);

// Printer commands -------------------------------------------------------------------------------

#define PRINTACTION_TESTPAGE 4u

// printui.dll's entry: of its commands the machine carries "/k" (print a test page) with the
// printer named by "/n" (quoted or not): a RAW job "Test Page" goes into that printer's queue.
// Answers ERROR_SUCCESS, ERROR_INVALID_PRINTER_NAME for a printer the spooler does not have,
// ERROR_INVALID_PARAMETER without "/n" or a null line, ERROR_NOT_SUPPORTED for other commands.
PLATFORM_API DWORD PrintUIEntryW(HWND hwnd, HINSTANCE hinst, LPCWSTR pszCmdLine, int nCmdShow);
// shell32.dll's printer command: PRINTACTION_TESTPAGE puts the same test-page job into the queue
// of the printer lpBuf1 names. FALSE with the last error for a missing printer, a null name or
// another action (ERROR_NOT_SUPPORTED).
PLATFORM_API BOOL SHInvokePrinterCommandA(HWND hwnd, UINT uAction, LPCSTR lpBuf1, LPCSTR lpBuf2, BOOL fModal);

// Compiled help ----------------------------------------------------------------------------------

#define HH_DISPLAY_TOPIC 0x0000u
#define HH_HELP_CONTEXT 0x000Fu
#define HH_TP_HELP_CONTEXTMENU 0x0010u
#define HH_TP_HELP_WM_HELP 0x0011u
#define HH_CLOSE_ALL 0x0012u

// The headless help viewer. HH_TP_HELP_WM_HELP and HH_TP_HELP_CONTEXTMENU (dwData: pairs of
// control id and help context id ended by 0, 0) show the pop-up topic of the control
// hwndCaller (its id looked up in the pairs) in a pop-up window, closing the previous one, and
// return that window; a help file (the part of pszFile before "::") that does not exist gives
// null. HH_CLOSE_ALL closes the pop-up and returns null. Other commands are recorded and give null.
PLATFORM_API HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);

#define HELP_CONTEXT 0x0001u
#define HELP_QUIT 0x0002u
#define HELP_CONTEXTMENU 0x000Au
#define HELP_WM_HELP 0x000Cu

// The headless viewer of the older help files. HELP_WM_HELP and HELP_CONTEXTMENU (hWndMain: the
// control asked about; dwData: pairs of control id and help id ended by 0, 0) and HELP_CONTEXT
// (dwData: the topic number) show the topic in the pop-up window HtmlHelpW uses, closing the
// previous one; HELP_QUIT closes it. FALSE with ERROR_INVALID_PARAMETER for a null file or a list
// without its closing pair, ERROR_FILE_NOT_FOUND for a help file (the part of lpszHelp before ">")
// that does not exist, ERROR_NOT_SUPPORTED for other commands. Recorded as UI calls of kind "WinHelp".
PLATFORM_API BOOL WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);

// wininet.dll: whether the machine reaches the Internet. ERROR_SUCCESS, or
// ERROR_INTERNET_DISCONNECTED when the machine profile says it is not connected. Recorded as UI calls
// of kind "InternetAttemptConnect" (flags the reserved value, error the answer).
PLATFORM_API DWORD InternetAttemptConnect(DWORD dwReserved);
