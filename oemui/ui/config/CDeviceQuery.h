// CDeviceQuery: the device-query object: COM and printer set-up for a query, the status
// components among the driver's files and their registration for a session, the
// automatic-configuration status, the query session over the QXBIDIInfo store, the appliers that
// turn its answers into installable options and device lists, the change stamps of the device's
// media and output-bin lists and the communication-error message.
#pragma once

#include <string>
#include <vector>

#include "CFeatureModel.h"

class CHelperXmlRules;
class IDeviceQuerySession;

// One value asked of the device in a session: its name in the QXBIDIInfo store and its OID text.
struct DeviceQueryRequestEntry {
  WCHAR* name = nullptr;
  WCHAR* oid = nullptr;
  DeviceQueryRequestEntry* next = nullptr;
};

// A row of the table of device values: the OID's arcs (one byte an arc, zero after the last), the
// value's name in the QXBIDIInfo store and the number of arcs used (28 bytes on a 32-bit build).
struct OidTableEntry {
  BYTE arcs[20];
  const WCHAR* name;
  DWORD arcCount;
};
static_assert(sizeof(void*) != 4 || sizeof(OidTableEntry) == 28);

// The 168 device values a session may ask, in the order they are asked.
extern const OidTableEntry kDeviceOidTable[168];

// How one answer of the device is kept: `store` says whether anything is written (as `type` with
// `bytes`); when nothing is, `result` is what storing reports.
struct DecodedDeviceAnswer {
  bool store = false;
  BOOL result = FALSE;
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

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

  // ---- The query session and the stored device values ----
  // One session: placeholders written for every value wanted, the device asked for those rows
  // of the OID table, answers stored over the placeholders (or the printer-data cache restored).
  // `componentsChecked`: the caller already found (and registered) the status components itself.
  // TRUE when new values were stored and DevSetUpdate written, or the cache was restored.
  BOOL RunQuerySession(BOOL componentsChecked);
  // The table path and the helper-XML path of the request.
  BOOL QueryAll();
  BOOL QueryPmlOids(DeviceQueryRequestEntry* list);
  // The helper XML's list of value names and OIDs (document order); FALSE without a document.
  BOOL UsePmlOidList(DeviceQueryRequestEntry** list);
  // write: " " under every entry's name; check: TRUE when the model name was answered.
  BOOL MarkPmlOidValues(DeviceQueryRequestEntry* list, BOOL check);
  // The placeholder side of every applier, in the session's order. TRUE.
  BOOL WritePlaceholders();
  // Decodes one answer (type code and bytes) and stores it in the QXBIDIInfo store under `name`.
  BOOL StoreValue(LPCWSTR name, HANDLE hPrinter, const BYTE* data, DWORD length, BYTE typeCode);
  // The decoding alone: integers (codes 1, 2, 8) of exactly 4 bytes, octet strings (0, 4, 5) by
  // their symbol-set prefix or as printable text or raw bytes; `storedAsText`: the value now under
  // `name` is a text; `utf8Prefix`: the 0xFD 0xE8 prefix marks UTF-8 text (readers without it take
  // such bytes as any other). Never reads beyond `length` bytes of `data`.
  static DecodedDeviceAnswer DecodeAnswer(LPCWSTR name, const BYTE* data, DWORD length, BYTE typeCode,
                                          bool storedAsText, bool utf8Prefix = true);
  // The dotted text of a row's OID.
  static std::u16string OidText(const OidTableEntry& row);
  // The copy of the device values in PrinterDriverData\BidiCache (write after a session, read
  // before one). TRUE when at least one value was copied.
  BOOL CopyBidiCache(BOOL write);
  // Opens the device-query session by address (override for this port) or by printer name.
  BOOL OpenDeviceSession(IDeviceQuerySession* session);
  BOOL IsAddressOverridden();
  // 0 no printer information or no status server, 1 not served, 2 served.
  int IsPrinterServed();
  // PHDn-NUMBER-OF-OPTIONS placeholders, asked from the device at once (placeholder phase only).
  BOOL QueryOptionCounts();

  // Reading the store back: TRUE when the value is there and answered, i.e. not missing, not its
  // placeholder (6400, the text " " or the empty text) and, as a number, not 32 (" " read as a
  // number). `value` gets the first four bytes.
  BOOL ReadAnsweredNumber(LPCWSTR name, DWORD* value);
  // An answered text (neither empty nor " "); the stored characters up to their terminator.
  BOOL ReadAnsweredText(LPCWSTR name, std::u16string* text);
  // The raw stored bytes of a value (LocalAlloc block freed by the caller); FALSE when missing.
  BOOL ReadStoredValue(LPCWSTR name, BYTE** data, DWORD* size);
  // Writes a placeholder (or any value) in the QXBIDIInfo store. TRUE when written.
  BOOL WriteStoreText(LPCWSTR name, LPCWSTR text);
  BOOL WriteStoreNumber(LPCWSTR name, DWORD value);
  BOOL WriteStoreBytes(LPCWSTR name, const BYTE* data, DWORD size);

  // ---- Device values to installable options (the Device Settings tree) ----
  // Appliers take a mode: 0 writes their placeholders, 1 applies the stored answers.
  BOOL ApplyModelName(int mode, WCHAR** copy);
  void ApplySerialNumber(int mode);
  void ApplyMemory(int mode);
  void ApplyDuplexUnit(int mode);
  void ApplyHardDisk(int mode);
  void ApplyPaperHandlingDevices(int mode);
  void ApplyFinisherOptions(int mode);
  void ApplyCollation(int mode);
  // Runs the apply sides when new values are pending (DevSetUpdate 1, or a forced update).
  void ApplyQueryResults();
  void SelectMemoryOption(DWORD memoryKb);
  void SetInstalledFlag(LPCWSTR feature, BOOL installed);
  int SelectTreeOption(POEMCUIPPARAM param, LPCWSTR feature, DWORD index, DWORD mode);
  void ApplyAccessoryOutputBins(WCHAR** phdModels);
  BOOL ApplyOutputAccessories(WCHAR** phdModels, LPCWSTR accessory);
  void ApplyMailboxMode(int mode);
  void ApplyPunchAndInserter(WCHAR** optionModels, DWORD count);
  BOOL ApplyFinisher(WCHAR** optionModels, LPCWSTR option, DWORD count);
  // Frees the session texts (PHD, option and input models; LocalAlloc blocks of 256 characters).
  void FreeDeviceLists();
  void ApplyJobRetention();
  void CycleEnabledOptions(POPTITEM item);
  void HideHelperFeatures();
  // The current option's display name of `feature` split at every "-" (multi-string, LocalAlloc),
  // or null.
  WCHAR* SplitOptionList(LPCWSTR feature);
  // MODEL_NAME with inner blanks as "_" and a trailing blank dropped (`text`: 256 characters).
  BOOL GetModelKeyword(WCHAR* text);

 private:
  // Writes SplitOptionList of QXMOutputBinHCOMap as the printer's REG_MULTI_SZ value `valueName`.
  void WriteOutputBinMap(LPCWSTR valueName);

 public:

  // ---- Input slots, media and output-bin lists, rolls ----
  void ApplyInputModels(int mode);
  void ApplyTrayCapacities(int mode);
  void ApplyInputTrays();
  // The placeholder side (0) and the apply side (1) of the device's media and output-bin names.
  void ApplyMediaNames(int mode);
  void ApplyOutputBinNames(int mode);
  // Placeholders of the rolls' tray values (placeholder side only).
  void ApplyTrayMedia();
  BOOL UpdateRollMedia();
  void ApplyInstalledRolls();
  void ApplyRolls();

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
  BOOL StoreEacStatus(DWORD value, HANDLE hPrinter) { return WriteEacStatus(value, hPrinter); }

  HANDLE m_hPrinter = nullptr;
  // How long a component program may take to register or unregister its classes.
  DWORD m_registrationWaitMs = 60000;
  IPrintOemDriverUI* m_driverUi = nullptr;
  // 0 status components missing, 1 session started, 2 no answer, 3 answered.
  int m_queryState = 0;
  // The session texts (256 characters each, null until an applier fills them) and capacities.
  WCHAR* m_phdModels[6] = {};
  WCHAR* m_optionModels[6] = {};
  WCHAR* m_inputModels[15] = {};
  DWORD m_inputCapacities[15] = {};
  // Finishing units found by an earlier device's pass of one run (1 punch unit, 2 inserter).
  DWORD m_finisherMatches = 0;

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
