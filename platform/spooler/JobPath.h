// The way of a job's data from the application to the device.
//
// WritePrinter hands the data to the job's path: a chain of stages, the first of which keeps the
// spool file. When the document ends, the job is handed on to the stages of the printer's port
// (a port monitor, with a language monitor stacked on it). Nothing here knows what the stages are,
// so monitors are added as further stages without changing the path.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform::spooler {

// What a stage knows about the job it carries.
struct JobTicket {
  DWORD jobId = 0;
  std::u16string printerName, portName, documentName, datatype, outputFile, userName;
  std::u16string spoolFile;  // platform path of the job's spool file
};

// One stage. Results are Win32 error codes; a stage that fails stops the job.
class JobStage {
 public:
  virtual ~JobStage() = default;
  virtual DWORD Start(const JobTicket& ticket) = 0;
  virtual DWORD Write(const BYTE* data, DWORD size, DWORD* written) = 0;
  virtual DWORD End() = 0;
  virtual void Abort() = 0;
};

// Makes the stages that deliver a finished job to its port (none while no monitor serves the
// port: the job then stays complete in the queue with its spool file).
using PortStageFactory = std::vector<std::unique_ptr<JobStage>> (*)(const JobTicket& ticket);
void SetPortStageFactory(PortStageFactory factory);

// Hands a finished spool file to the port's stages (none for a port no monitor serves).
DWORD DeliverToPort(const JobTicket& ticket);

// The path of one document: the spool stage and what follows it.
class JobPath {
 public:
  explicit JobPath(JobTicket ticket);
  ~JobPath();
  const JobTicket& Ticket() const { return m_ticket; }
  DWORD Start();
  DWORD Write(const BYTE* data, DWORD size, DWORD* written);
  // Ends the document: the spool file (and the output file) are whole.
  DWORD End();
  void Abort();
  ULONGLONG BytesWritten() const { return m_bytes; }

 private:
  JobTicket m_ticket;
  std::vector<std::unique_ptr<JobStage>> m_stages;
  ULONGLONG m_bytes = 0;
  bool m_started = false;
};

}  // namespace platform::spooler
