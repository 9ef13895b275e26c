// CDeviceQuery: the device-query object: COM and printer set-up for a query, the status
// components among the driver's files and their registration for a session, the
// automatic-configuration status, the change stamps of
// the device's media and output-bin lists and the communication-error message. The query session
// itself and the turning of its results into options answer "no answer" here.
#pragma once

#include "CFeatureModel.h"

class CHelperXmlRules;

class CDeviceQuery : public CFeatureModel {
 public:
  CDeviceQuery();
  CDeviceQuery(CHelperXmlRules* rules, HMODULE stringModule);
  ~CDeviceQuery();

  // Enters COM for the thread (multithreaded; an apartment of either mode already entered is
  // accepted), sets the process's COM security (no authentication, identify) and opens the printer
  // named in m_printerName with all access into m_hPrinter. FALSE, with COM as it was, when COM
  // cannot be entered or the printer cannot be opened.
  BOOL Open();
  // Leaves COM when Open entered it (S_OK or S_FALSE) and closes the printer handle Open made.
  void Close();

  // Whether the status components are among the driver's dependent files: FALSE only when both the
  // program and the library of the status server, or of the device-object server, are missing.
  // `paths` (seven buffers of 256 characters, or null) receives the found entries in list order.
  BOOL FindStatusComponents(WCHAR (*paths)[256]);
  // TRUE only when the four classes of the status components can be created (and are released).
  BOOL AreComClassesAvailable();
  // The first of the seven found paths that contains `name` (both upper-cased), copied to `path`
  // (256 characters). FALSE when none does.
  BOOL FindComponentPath(WCHAR (*paths)[256], LPCWSTR name, WCHAR* path);

  // Registers the classes of the status components that cannot be created yet, from the found
  // paths: the status server (its proxy/stub, then its program or library), the device-query
  // library, the device-object server (its proxy/stub, then its program or library). `mask` gets a
  // bit for each server whose class can now be created (kStatusServerRegistered ...) and a bit for
  // every file registered (ComponentFileBit of its index; a program once it started), also when a
  // later step fails. FALSE at
  // the first step that fails: a file that does not register, a program that cannot be started or
  // does not end within m_registrationWaitMs, a class still not creatable.
  BOOL RegisterComponents(WCHAR (*paths)[256], DWORD* mask);
  // Unregisters every file whose bit `mask` holds, in the order of registration, going on past a
  // file that fails, and frees `paths` (one LocalAlloc block of seven buffers; may be null).
  void UnregisterComponents(WCHAR (*paths)[256], DWORD mask);
  // A library's own (un)registration export; TRUE when it loads, has the export and it answers S_OK.
  BOOL RegisterDll(LPCWSTR path);
  BOOL UnregisterDll(LPCWSTR path);
  // Runs the program at `path` with "-RegServer" / "-UnregServer" (the path quoted) and waits for
  // it to end, at most m_registrationWaitMs. FALSE when the command line does not fit its 256
  // characters, the program does not start or does not end in time (its exit code is not looked at).
  BOOL RegisterExe(LPCWSTR path);
  BOOL UnregisterExe(LPCWSTR path);

  static constexpr DWORD kStatusServerRegistered = 1;
  static constexpr DWORD kDeviceQueryRegistered = 2;
  static constexpr DWORD kDeviceObjectServerRegistered = 4;
  // The mask bit of a component file registered in a session (index in the component list).
  static constexpr DWORD ComponentFileBit(int index) { return 0x100u << index; }
  // TRUE when a dependent file of the printer's driver contains `name` (both upper-cased); the
  // upper-cased entry goes to `path` (256 characters) when given.
  BOOL IsDependentFile(WCHAR* path, LPCWSTR name);

  // The device query through the status components: these components are outside modules that the
  // system does not deliver, so the session reports no answer (0) and stores nothing.
  int RunQuerySession(DWORD install);
  void ReadInstallableKeywords();
  void ApplyQueryResults();
  void UpdateRollMedia();
  void ApplyJobRetention();

  // Write printer data NotifyDate (the current UTC time) when the device's user-defined media list,
  // or its output-bin name list, changed: counts differ, or equal non-zero counts with an entry
  // that differs without case. Lists are multi-strings of at most `count` entries.
  void StampMediaNotifyDate(const WCHAR* oldNames, const WCHAR* newNames, DWORD oldCount, DWORD newCount);
  void StampOutputBinNotifyDate(const WCHAR* oldNames, const WCHAR* newNames, DWORD oldCount, DWORD newCount);
  // The message box of a printer communication error (texts 3890 and 3889 of the status text
  // module, English without it); FALSE, showing nothing, when the module does not load.
  BOOL ShowCommunicationError();
  // Writes QXBIDIInfo\EACStatus (32-bit) in the user's store of the printer. TRUE when written.
  BOOL WriteEacStatus(DWORD value, HANDLE hPrinter);

  HANDLE m_hPrinter = nullptr;
  // How long a component program may take to register or unregister its classes.
  DWORD m_registrationWaitMs = 60000;
  IPrintOemDriverUI* m_driverUi = nullptr;
  // 0 status components missing, 1 session started, 2 no answer, 3 answered.
  int m_queryState = 0;

 private:
  // Runs the program with the option; `started` (may be null) tells whether it started at all.
  BOOL RunComponentProgram(LPCWSTR path, LPCWSTR option, BOOL* started);
  BOOL CallComponentExport(LPCWSTR path, const char* exportName);
  // Registers component `index` of the list (library or program) and records it in `mask`.
  BOOL RegisterComponentFile(WCHAR (*paths)[256], int index, DWORD* mask);
  void StampNotifyDate(const WCHAR* oldNames, const WCHAR* newNames, DWORD oldCount, DWORD newCount);

  // Whether Open entered COM (so Close leaves it) and opened the printer handle.
  DWORD m_comEntered = 0;
  DWORD m_printerOpened = 0;
};
