// CLog: the installer's log file in the temporary folder, one time-stamped line per entry.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/Types.h"

// The program name the banner shows (the environment's default; the log exists before profiles).
inline constexpr const char* kDefaultProgramName = "Velmora Printer Installer Program";

class CLog {
 public:
  // Creates a new log file (CreateLogFile(-1)) and writes the banner.
  CLog();
  // A log that writes nothing (no file).
  struct NoFile {};
  explicit CLog(NoFile);
  virtual ~CLog();
  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

  // Opens "<temp><program file name>.log", or with n >= 0 "<temp><program file name><n>.log",
  // taking the next number while the name exists. False only when the program's file name cannot
  // be read; another failure leaves the run without a log.
  bool CreateLogFile(int n);
  void WriteBanner();
  // One line: the text as printf formats it, cut to 4095 characters.
  void WriteLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Like WriteLog; with a code other than 0 a second line "Error Code = %d :%s " gives the
  // system's text for the code.
  void WriteError(DWORD code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void WriteLine(const char* text);

  // A text that must never reach the file (a password): every occurrence in a line is written
  // as asterisks. Empty texts are ignored.
  void AddSecret(const std::string& secret);
  // Platform path of the open file (empty without one).
  const std::string& FileName() const { return m_fileName; }

 private:
  void WriteLocked(const std::string& text);

  HANDLE m_hFile;
  // Lines from several threads are written one after another, none is dropped.
  std::mutex m_lock;
  std::vector<std::string> m_secrets;
  std::string m_fileName;
};

// The application's log (a log without file until the application binds one).
CLog& GetLog();
// Binds the application's log; null returns to the log without file.
void BindLog(CLog* log);
