// CMyPrinter: the installer's local printers — the printers this installation finishes (default,
// share, port, final name, INF into the system's store) and the spooler lists the pages read.
#pragma once

#include "platform/Types.h"

constexpr size_t kPrinterText = 16384;
constexpr int kMaxPrinterSettings = 10;

// One printer to finish.
struct PRINTER_SETTING {
  char szDriverName[kPrinterText];   // the name the printer has right after its INF installed it
  char szPrinterName[kPrinterText];  // the name it carries in the end
  char szShareName[kPrinterText];
  char szInfPath[kPrinterText];      // the item's target INF
  char szPortName[kPrinterText];
  BYTE bDefault;
  BYTE bShare;
  BYTE bInstalled;
  BYTE bSetPort;
  int nIndex;
  int nItemIndex;
};

// Clears a record (texts empty, flags 0, both numbers -1); false for null.
bool ClearPrinterSetting(PRINTER_SETTING* setting);

class CMyPrinter {
 public:
  // Clears the table and reads the system's default printer into szOrgDefaultPrinter.
  CMyPrinter();
  virtual ~CMyPrinter();
  CMyPrinter(const CMyPrinter&) = delete;
  CMyPrinter& operator=(const CMyPrinter&) = delete;

  bool ResetPrinterSettings();
  // Appends a copy (its nIndex set to its place); false when the table is full or for null.
  bool AddPrinterSetting(PRINTER_SETTING* setting);
  // Copies record n out; n above 9 fills the output with zeros and answers false.
  bool GetPrinterSetting(int n, PRINTER_SETTING* out) const;
  // Copies the record over the slot its nIndex names.
  bool SetPrinterSetting(const PRINTER_SETTING* setting);
  bool SetAllPrinterPort(const char* port, bool setPort);
  void ResetSettingFlag();
  bool MarkPrinterInstalled(const char* driverName);
  // szPrinterName of the first default-marked record, else empty.
  const char* GetMarkedSettingText() const;
  // szDriverName of the first default-marked record, else szPrinterName of record 0.
  void GetDefaultPrinterName(char* buffer, size_t size) const;
  bool ComparePrinterName(const char* oldName, const char* newName);
  bool GetItemPort(int itemIndex, char* buffer, size_t size) const;
  // The final names of the installed records, each with its terminator, into a 16384-byte buffer;
  // the count, or -1 when a name would reach the buffer's end.
  int MyGetInstalledPrinter(char* buffer) const;
  int GetCount() const { return m_nCount; }

  bool SetDefaultPrinter(const char* name);
  bool SetPrinterPort(const char* printer, const char* port);
  bool RenamePrinter(const char* oldName, const char* newName);
  bool SharePrinter(const char* printer, const char* shareName);
  bool CopyOEMInf(const char* infPath);
  // The port names without "COM", upper-cased, each with its terminator, into a 16384-byte
  // buffer (names that would not fit are left out).
  bool EnumPortNames(char* buffer, int* count);
  int MyGetPrinterInPC(char* buffer);
  bool MyGetDefaultPrinter(char* buffer, size_t size);
  bool FindPrinterInPC(const char* name, const char* exceptName);

  bool ApplyDefaultPrinter(bool useFinalName);
  bool SharePrinters();
  bool SetPrinterPorts();
  bool RenamePrinters();
  bool DiagnosePrinters();

  char szOrgDefaultPrinter[260] = {};

 private:
  PRINTER_SETTING* m_pSettings;  // kMaxPrinterSettings records
  int m_nCount = 0;
};
