// Jobs and documents: the job path with its spool file, job records, and the job functions.
#include <dirent.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "RecordText.h"
#include "SpoolerHandles.h"
#include "SpoolerLock.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/internal/Paths.h"
#include "platform/internal/RegistryEdit.h"

using platform::FailBool;

namespace platform::spooler {

namespace {

PortStageFactory g_portStages = nullptr;

// Writes the job's data into a file through the platform's file functions.
class FileStage : public JobStage {
 public:
  explicit FileStage(std::u16string path) : m_path(std::move(path)) {}
  ~FileStage() override { Close(); }
  DWORD Start(const JobTicket&) override {
    m_file = CreateFileW(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    return m_file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  DWORD Write(const BYTE* data, DWORD size, DWORD* written) override {
    *written = 0;
    if (m_file == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    return WriteFile(m_file, data, size, written, nullptr) ? ERROR_SUCCESS : GetLastError();
  }
  DWORD End() override {
    Close();
    return ERROR_SUCCESS;
  }
  void Abort() override { Close(); }

 private:
  void Close() {
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
  }
  std::u16string m_path;
  HANDLE m_file = INVALID_HANDLE_VALUE;
};

void CreateFolders(const std::u16string& path) {
  for (size_t i = 3; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  }
}

}  // namespace

void SetPortStageFactory(PortStageFactory factory) { g_portStages = factory; }

JobPath::JobPath(JobTicket ticket) : m_ticket(std::move(ticket)) {
  m_stages.push_back(std::make_unique<FileStage>(m_ticket.spoolFile));
  if (!m_ticket.outputFile.empty()) m_stages.push_back(std::make_unique<FileStage>(m_ticket.outputFile));
}

JobPath::~JobPath() {
  if (m_started) Abort();
}

DWORD JobPath::Start() {
  CreateFolders(SpoolDirectory());
  for (size_t i = 0; i < m_stages.size(); ++i) {
    DWORD err = m_stages[i]->Start(m_ticket);
    if (err != ERROR_SUCCESS) {
      // The stages already started are stopped again: none is left running for a job that failed.
      while (i-- > 0) m_stages[i]->Abort();
      return err;
    }
  }
  m_started = true;
  return ERROR_SUCCESS;
}

DWORD JobPath::Write(const BYTE* data, DWORD size, DWORD* written) {
  *written = 0;
  for (auto& stage : m_stages) {
    DWORD done = 0;
    DWORD err = stage->Write(data, size, &done);
    if (err != ERROR_SUCCESS) return err;
    if (done != size) return ERROR_WRITE_FAULT;
  }
  *written = size;
  m_bytes += size;
  return ERROR_SUCCESS;
}

DWORD JobPath::End() {
  DWORD result = ERROR_SUCCESS;
  for (auto& stage : m_stages) {
    DWORD err = stage->End();
    if (result == ERROR_SUCCESS) result = err;
  }
  m_started = false;
  return result;
}

DWORD DeliverToPort(const JobTicket& ticket) {
  if (!g_portStages) return ERROR_SUCCESS;
  auto port = g_portStages(ticket);
  if (port.empty()) return ERROR_SUCCESS;
  for (size_t i = 0; i < port.size(); ++i) {
    DWORD err = port[i]->Start(ticket);
    if (err != ERROR_SUCCESS) {
      while (i-- > 0) port[i]->Abort();  // the stages started before the one that failed stop again
      return err;
    }
  }
  HANDLE f = CreateFileW(ticket.spoolFile.c_str(), 0x80000000u /*GENERIC_READ*/, FILE_SHARE_READ, nullptr,
                         3 /*OPEN_EXISTING*/, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    for (auto& stage : port) stage->Abort();
    return err;
  }
  DWORD result = ERROR_SUCCESS;
  BYTE buf[65536];
  DWORD got = 0;
  while (result == ERROR_SUCCESS && ReadFile(f, buf, sizeof(buf), &got, nullptr) && got) {
    for (auto& stage : port) {
      DWORD done = 0;
      result = stage->Write(buf, got, &done);
      if (result != ERROR_SUCCESS) break;
    }
  }
  CloseHandle(f);
  for (auto& stage : port) {
    if (result == ERROR_SUCCESS) {
      result = stage->End();
    } else {
      stage->Abort();
    }
  }
  return result;
}

void JobPath::Abort() {
  for (auto& stage : m_stages) stage->Abort();
  m_started = false;
}

// ---------------------------------------------------------------------------------------------
// Job records: one text record FP<id>.SHD beside the spool file FP<id>.SPL. The stored record is
// the truth: every change reads it, changes it and writes it back under the spooler lock.

namespace {

constexpr DWORD kMaxJobId = 99999;

struct JobRecord {
  DWORD id = 0;
  std::u16string printer, machine, user, document, datatype, processor, parameters, driver, port, outputFile;
  DWORD status = 0, priority = 1, totalPages = 0, pagesPrinted = 0;
  ULONGLONG size = 0;
  SYSTEMTIME submitted{};
  // The process that spools or delivers the job (host process id and start time): a job whose
  // process is gone is not left spooling or printing.
  DWORD writerPid = 0;
  ULONGLONG writerStart = 0;
};

std::u16string JobFileName(DWORD id, const char16_t* ext) {
  char name[32];
  std::snprintf(name, sizeof(name), "\\FP%05u.", static_cast<unsigned>(id));
  return SpoolDirectory() + Utf8ToUtf16(name) + ext;
}

bool HostPath(const std::u16string& platformPath, std::filesystem::path* out) {
  DWORD error = 0;
  return HostPathFromPlatform(platformPath, *out, &error);
}

std::filesystem::path RecordPathIn(const std::filesystem::path& dir, DWORD id) {
  char name[32];
  std::snprintf(name, sizeof(name), "FP%05u.SHD", static_cast<unsigned>(id));
  return dir / name;
}

// The job id a record's file name carries (FP<5 digits>.SHD), 0 for any other name.
DWORD RecordFileId(const char* name) {
  if (std::strlen(name) != 11 || std::strncmp(name, "FP", 2) != 0 || std::strcmp(name + 7, ".SHD") != 0) return 0;
  DWORD id = 0;
  for (int i = 2; i < 7; ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    id = id * 10 + DWORD(name[i] - '0');
  }
  return id;
}

// When the host process started (clock ticks since boot), 0 when it is gone or a zombie.
ULONGLONG ProcessStartTime(DWORD pid) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/%u/stat", static_cast<unsigned>(pid));
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[1024];
  ssize_t n = ::read(fd, text, sizeof(text) - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = 0;
  // Fields after the command name (which may hold anything): state is the first, the start time
  // the twentieth.
  const char* p = std::strrchr(text, ')');
  if (!p || p[1] != ' ') return 0;
  p += 2;
  if (*p == 'Z' || *p == 'X' || *p == 'x') return 0;
  for (int field = 0; field < 19; ++field) {
    p = std::strchr(p, ' ');
    if (!p) return 0;
    ++p;
  }
  return std::strtoull(p, nullptr, 10);
}

void StampWriter(JobRecord* j) {
  j->writerPid = static_cast<DWORD>(::getpid());
  j->writerStart = ProcessStartTime(j->writerPid);
}

bool WriterGone(const JobRecord& j) {
  return j.writerPid != 0 && ProcessStartTime(j.writerPid) != j.writerStart;
}

std::string EncodeJob(const JobRecord& j) {
  RecordText r;
  r.AddNumber("JobId", j.id);
  r.AddText("Printer", j.printer);
  r.AddText("Machine", j.machine);
  r.AddText("User", j.user);
  r.AddText("Document", j.document);
  r.AddText("Datatype", j.datatype);
  r.AddText("PrintProcessor", j.processor);
  r.AddText("Parameters", j.parameters);
  r.AddText("Driver", j.driver);
  r.AddText("Port", j.port);
  r.AddText("OutputFile", j.outputFile);
  r.AddNumber("Status", j.status);
  r.AddNumber("Priority", j.priority);
  r.AddNumber("TotalPages", j.totalPages);
  r.AddNumber("PagesPrinted", j.pagesPrinted);
  r.AddNumber("Size", j.size);
  FILETIME ft{};
  SystemTimeToFileTime(&j.submitted, &ft);
  r.AddNumber("Submitted", (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  r.AddNumber("WriterProcess", j.writerPid);
  r.AddNumber("WriterStart", j.writerStart);
  return r.Encoded();
}

// Writes the record. ERROR_INVALID_PARAMETER when its texts make it larger than a record may be;
// a file error is returned and leaves the old record.
DWORD SaveJob(const JobRecord& j) {
  std::string bytes = EncodeJob(j);
  if (bytes.size() > kMaxRecordBytes) return ERROR_INVALID_PARAMETER;
  std::filesystem::path path;
  if (!HostPath(JobFileName(j.id, u"SHD"), &path)) return ERROR_PATH_NOT_FOUND;
  // The record is written beside the file and renamed over it once whole, so neither a failure
  // while writing nor a process killed meanwhile leaves a cut record (the old one stays).
  static std::atomic<unsigned> s_serial{0};
  std::string temporary = path.native() + ".~" + std::to_string(::getpid()) + "." + std::to_string(++s_serial);
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return ERROR_WRITE_FAULT;
  bool whole = true;
  for (size_t done = 0; whole && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += size_t(n);
    else if (n < 0 && errno == EINTR) continue;
    else whole = false;
  }
  whole = ::close(fd) == 0 && whole;
  if (!whole || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

// Reads the record of job `id` from the spool folder `dir`. A record that is unreadable, larger
// than a record may be, malformed, or names another job is no record.
bool LoadJobAt(const std::filesystem::path& dir, DWORD id, JobRecord* j) {
  int fd = ::open(RecordPathIn(dir, id).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::string text;
  char buffer[16384];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (text.size() + size_t(n) > kMaxRecordBytes) {
      ok = false;
      break;
    }
    try {
      text.append(buffer, size_t(n));
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  ::close(fd);
  RecordText r;
  if (!ok || !r.Parse(text) || r.Number("JobId") != id) return false;
  j->id = id;
  j->printer = r.Text("Printer");
  j->machine = r.Text("Machine");
  j->user = r.Text("User");
  j->document = r.Text("Document");
  j->datatype = r.Text("Datatype");
  j->processor = r.Text("PrintProcessor");
  j->parameters = r.Text("Parameters");
  j->driver = r.Text("Driver");
  j->port = r.Text("Port");
  j->outputFile = r.Text("OutputFile");
  j->status = static_cast<DWORD>(r.Number("Status"));
  j->priority = static_cast<DWORD>(r.Number("Priority"));
  j->totalPages = static_cast<DWORD>(r.Number("TotalPages"));
  j->pagesPrinted = static_cast<DWORD>(r.Number("PagesPrinted"));
  j->size = r.Number("Size");
  ULONGLONG t = r.Number("Submitted");
  FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
  FileTimeToSystemTime(&ft, &j->submitted);
  j->writerPid = static_cast<DWORD>(r.Number("WriterProcess"));
  j->writerStart = r.Number("WriterStart");
  return true;
}

bool LoadJob(DWORD id, JobRecord* j) {
  std::filesystem::path dir;
  return id && id <= kMaxJobId && HostPath(SpoolDirectory(), &dir) && LoadJobAt(dir, id, j);
}

// A job whose process died while it spooled the job ends deleted (its document never ended); one
// whose process died while it delivered the job ends in error. With the spooler lock held.
void SettleOrphan(JobRecord* j) {
  if (!(j->status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING)) || !WriterGone(*j)) return;
  if (j->status & JOB_STATUS_SPOOLING) {
    j->status = JOB_STATUS_DELETED;
  } else {
    j->status = (j->status & ~DWORD(JOB_STATUS_PRINTING | JOB_STATUS_DELETING)) | JOB_STATUS_ERROR;
  }
  SaveJob(*j);
}

// The printer's jobs in the order of their ids.
std::vector<JobRecord> JobsOf(const std::u16string& printer) {
  std::vector<JobRecord> jobs;
  std::filesystem::path dir;
  if (!HostPath(SpoolDirectory(), &dir)) return jobs;
  // Listed with the host's own calls: the standard library's directory iterator allocates inside
  // noexcept code, so running out of memory there would end the process instead of failing the call.
  std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(dir.c_str()), ::closedir);
  if (!entries) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return jobs;  // no spool folder yet: no jobs
  }
  while (const dirent* entry = ::readdir(entries.get())) {
    DWORD id = RecordFileId(entry->d_name);
    JobRecord j;
    if (!id || !LoadJobAt(dir, id, &j) || CompareNoCase(j.printer, printer) != 0) continue;
    if ((j.status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING)) && WriterGone(j)) {
      SpoolerLock lock;
      if (!LoadJobAt(dir, id, &j)) continue;
      SettleOrphan(&j);
    }
    if (!(j.status & JOB_STATUS_DELETED)) jobs.push_back(std::move(j));
  }
  std::sort(jobs.begin(), jobs.end(), [](const JobRecord& a, const JobRecord& b) { return a.id < b.id; });
  return jobs;
}

// Takes the id the counter's value names, passing over ids whose jobs are still queued, and moves
// the counter on; ERROR_NO_MORE_ITEMS when every id is queued. It is the registry edit of
// NextJobId and runs inside the registry's transaction, so nothing leaves it by an exception.
LONG TakeJobId(const std::filesystem::path& dir, bool* exists, DWORD* type, std::string* data, DWORD* id) try {
  DWORD next = 1;
  if (*exists && *type == REG_DWORD && data->size() == 4) std::memcpy(&next, data->data(), 4);
  if (next == 0 || next > kMaxJobId) next = 1;
  *id = 0;
  for (DWORD tries = 0; tries < kMaxJobId && !*id; ++tries) {
    DWORD candidate = next;
    next = next % kMaxJobId + 1;
    JobRecord queued;
    if (!LoadJobAt(dir, candidate, &queued) || (queued.status & JOB_STATUS_DELETED)) *id = candidate;
  }
  if (!*id) return ERROR_NO_MORE_ITEMS;
  *exists = true;
  *type = REG_DWORD;
  data->assign(reinterpret_cast<const char*>(&next), 4);
  return ERROR_SUCCESS;
} catch (...) {
  *id = 0;
  return ERROR_NOT_ENOUGH_MEMORY;
}

// The next job id of the machine-wide counter (0 when none can be taken). With the spooler lock
// held, so no other process takes the id before its record is written.
DWORD NextJobId() {
  std::filesystem::path dir;
  if (!HostPath(SpoolDirectory(), &dir)) return 0;
  DWORD id = 0;
  LONG err = registry::EditMachineValue(kPrintKey, u"NextJobId", [&](bool* exists, DWORD* type, std::string* data) {
    return TakeJobId(dir, exists, type, data, &id);
  });
  return err == ERROR_SUCCESS ? id : 0;
}

void FillJob(RecordBuilder& b, size_t i, DWORD level, const JobRecord& j, DWORD position) {
  if (level == 1) {
    auto* r = reinterpret_cast<JOB_INFO_1W*>(b.At(i));
    r->JobId = j.id;
    r->Status = j.status;
    r->Priority = j.priority;
    r->Position = position;
    r->TotalPages = j.totalPages;
    r->PagesPrinted = j.pagesPrinted;
    r->Submitted = j.submitted;
    b.SetString(i, offsetof(JOB_INFO_1W, pPrinterName), j.printer);
    b.SetString(i, offsetof(JOB_INFO_1W, pMachineName), j.machine);
    b.SetString(i, offsetof(JOB_INFO_1W, pUserName), j.user);
    b.SetString(i, offsetof(JOB_INFO_1W, pDocument), j.document);
    b.SetString(i, offsetof(JOB_INFO_1W, pDatatype), j.datatype);
  } else {
    auto* r = reinterpret_cast<JOB_INFO_2W*>(b.At(i));
    r->JobId = j.id;
    r->Status = j.status;
    r->Priority = j.priority;
    r->Position = position;
    r->TotalPages = j.totalPages;
    r->PagesPrinted = j.pagesPrinted;
    r->Size = static_cast<DWORD>(std::min<ULONGLONG>(j.size, 0xFFFFFFFFu));
    r->Submitted = j.submitted;
    b.SetString(i, offsetof(JOB_INFO_2W, pPrinterName), j.printer);
    b.SetString(i, offsetof(JOB_INFO_2W, pMachineName), j.machine);
    b.SetString(i, offsetof(JOB_INFO_2W, pUserName), j.user);
    b.SetString(i, offsetof(JOB_INFO_2W, pDocument), j.document);
    b.SetString(i, offsetof(JOB_INFO_2W, pNotifyName), j.user);
    b.SetString(i, offsetof(JOB_INFO_2W, pDatatype), j.datatype);
    b.SetString(i, offsetof(JOB_INFO_2W, pPrintProcessor), j.processor);
    b.SetString(i, offsetof(JOB_INFO_2W, pParameters), j.parameters);
    b.SetString(i, offsetof(JOB_INFO_2W, pDriverName), j.driver);
  }
}

// Pages started through this process's handles, by job, until the document ends.
std::mutex g_jobsLock;
std::map<DWORD, DWORD>& OpenJobPages() {
  static auto* pages = new std::map<DWORD, DWORD>();
  return *pages;
}

DWORD TakeOpenJobPages(DWORD id) {
  std::lock_guard<std::mutex> lock(g_jobsLock);
  auto it = OpenJobPages().find(id);
  if (it == OpenJobPages().end()) return 0;
  DWORD pages = it->second;
  OpenJobPages().erase(it);
  return pages;
}

// Marks a stored job deleted (the document was given up).
void DeleteStoredJob(DWORD id) {
  SpoolerLock lock;
  JobRecord j;
  if (!LoadJob(id, &j)) return;
  j.status = JOB_STATUS_DELETED;
  SaveJob(j);
}

// Hands a whole spooled job (marked printing by this process) to its port, then records how it
// ended; what SetJobW did meanwhile (deleted, paused, printed) is honoured.
DWORD DeliverJob(const JobRecord& job) {
  JobTicket t;
  t.jobId = job.id;
  t.printerName = job.printer;
  t.portName = job.port;
  t.documentName = job.document;
  t.datatype = job.datatype;
  t.outputFile = job.outputFile;
  t.userName = job.user;
  t.spoolFile = JobFileName(job.id, u"SPL");
  DWORD err = DeliverToPort(t);
  SpoolerLock lock;
  JobRecord now;
  if (!LoadJob(job.id, &now)) return err;
  if (now.status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) {
    now.status = JOB_STATUS_DELETED;
    SaveJob(now);
    return ERROR_SUCCESS;
  }
  DWORD marks = now.status;
  now.status = (err == ERROR_SUCCESS ? JOB_STATUS_COMPLETE : JOB_STATUS_ERROR) | (marks & JOB_STATUS_PAUSED);
  if (err == ERROR_SUCCESS && (!now.outputFile.empty() || (marks & JOB_STATUS_PRINTED))) now.status |= JOB_STATUS_PRINTED;
  SaveJob(now);
  return err;
}

}  // namespace

bool JobDeleting(DWORD jobId) {
  JobRecord j;
  return LoadJob(jobId, &j) && (j.status & JOB_STATUS_DELETING);
}

DWORD JobCount(const std::u16string& printerName) { return static_cast<DWORD>(JobsOf(printerName).size()); }

void DeleteJobsOf(const std::u16string& printerName) {
  SpoolerLock lock;
  for (auto& j : JobsOf(printerName)) {
    j.status |= JOB_STATUS_DELETED;
    SaveJob(j);
  }
}

void AbandonJob(JobPath& path) {
  path.Abort();
  DWORD id = path.Ticket().jobId;
  TakeOpenJobPages(id);
  DeleteStoredJob(id);
}

}  // namespace platform::spooler

using namespace platform::spooler;

PLATFORM_API DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  return platform::Guarded<DWORD>(0, [&]() -> DWORD {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return 0;
    if (h->server) return FailBool(ERROR_INVALID_HANDLE);
    if (Level != 1) return FailBool(ERROR_INVALID_LEVEL);
    auto* doc = reinterpret_cast<DOC_INFO_1W*>(pDocInfo);
    if (!doc) return FailBool(ERROR_INVALID_PARAMETER);
    if (h->job) return FailBool(ERROR_INVALID_PARAMETER);
    PrinterRecord r;
    if (!LoadPrinter(h->printerName, &r)) return FailBool(ERROR_INVALID_PRINTER_NAME);
    std::u16string datatype = doc->pDatatype && *doc->pDatatype ? doc->pDatatype : r.datatype;
    std::vector<std::u16string> types;
    PrintProcessorDatatypes(r.printProcessor, &types);
    bool known = std::any_of(types.begin(), types.end(),
                             [&](const std::u16string& t) { return platform::CompareNoCase(t, datatype) == 0; });
    if (!known) return FailBool(ERROR_INVALID_DATATYPE);
    JobRecord j;
    j.printer = r.name;
    j.machine = u"\\\\" + (platform::CurrentMachine() ? platform::CurrentMachine()->Profile().computerName : u"");
    j.user = CurrentUserName();
    j.document = doc->pDocName ? doc->pDocName : u"";
    j.datatype = datatype;
    j.processor = r.printProcessor;
    j.driver = r.driverName;
    j.port = r.portName;
    j.outputFile = doc->pOutputFile ? doc->pOutputFile : u"";
    j.status = JOB_STATUS_SPOOLING;
    j.priority = r.defaultPriority ? r.defaultPriority : 1;
    GetSystemTime(&j.submitted);
    StampWriter(&j);
    SpoolerLock lock;
    j.id = NextJobId();
    if (!j.id) return FailBool(ERROR_NOT_ENOUGH_MEMORY);
    JobTicket t;
    t.jobId = j.id;
    t.printerName = r.name;
    t.portName = r.portName;
    t.documentName = j.document;
    t.datatype = datatype;
    t.outputFile = j.outputFile;
    t.userName = j.user;
    t.spoolFile = JobFileName(j.id, u"SPL");
    auto path = std::make_unique<JobPath>(t);
    DWORD err = path->Start();
    if (err == ERROR_SUCCESS) err = SaveJob(j);
    if (err != ERROR_SUCCESS) return FailBool(err);
    {
      std::lock_guard<std::mutex> guard(g_jobsLock);
      OpenJobPages()[j.id] = 0;
    }
    h->job = std::move(path);
    return j.id;
  });
}

PLATFORM_API BOOL StartPagePrinter(HANDLE hPrinter) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (!h->job) return FailBool(ERROR_SPL_NO_STARTDOC);
    std::lock_guard<std::mutex> lock(g_jobsLock);
    OpenJobPages()[h->job->Ticket().jobId]++;
    return TRUE;
  });
}

PLATFORM_API BOOL EndPagePrinter(HANDLE hPrinter) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (!h->job) return FailBool(ERROR_SPL_NO_STARTDOC);
    return TRUE;
  });
}

PLATFORM_API BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (!pcWritten || (!pBuf && cbBuf)) return FailBool(ERROR_INVALID_PARAMETER);
    *pcWritten = 0;
    if (!h->job) return FailBool(ERROR_SPL_NO_STARTDOC);
    DWORD err = h->job->Write(static_cast<const BYTE*>(pBuf), cbBuf, pcWritten);
    return err == ERROR_SUCCESS ? TRUE : FailBool(err);
  });
}

PLATFORM_API BOOL EndDocPrinter(HANDLE hPrinter) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (!h->job) return FailBool(ERROR_SPL_NO_STARTDOC);
    std::unique_ptr<JobPath> path = std::move(h->job);
    DWORD id = path->Ticket().jobId;
    DWORD pages = TakeOpenJobPages(id);
    DWORD err = path->End();
    JobRecord j;
    {
      // The stored record holds what happened while the job spooled: deleted, paused, renamed.
      SpoolerLock lock;
      if (!LoadJob(id, &j)) return TRUE;  // the record is gone: nothing is left to print
      j.size = path->BytesWritten();
      j.totalPages = pages;
      if (j.status & (JOB_STATUS_DELETED | JOB_STATUS_DELETING)) {
        j.status = JOB_STATUS_DELETED;
        SaveJob(j);
        return TRUE;
      }
      if (err != ERROR_SUCCESS) {
        j.status = JOB_STATUS_ERROR;
        SaveJob(j);
        return FailBool(err);
      }
      if (j.status & JOB_STATUS_PAUSED) {
        // Whole and paused: it waits in the queue and is delivered when it is resumed.
        j.status = JOB_STATUS_PAUSED;
        SaveJob(j);
        return TRUE;
      }
      // While the port's monitors take the job it is printing; they may mark it meanwhile.
      j.status = JOB_STATUS_PRINTING;
      StampWriter(&j);
      SaveJob(j);
    }
    err = DeliverJob(j);
    return err == ERROR_SUCCESS ? TRUE : FailBool(err);
  });
}

PLATFORM_API BOOL AbortPrinter(HANDLE hPrinter) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (!h->job) return FailBool(ERROR_SPL_NO_STARTDOC);
    std::unique_ptr<JobPath> path = std::move(h->job);
    AbandonJob(*path);
    return TRUE;
  });
}

PLATFORM_API BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (Level != 1 && Level != 2) return FailBool(ERROR_INVALID_LEVEL);
    if (!pcbNeeded || h->server) return FailBool(ERROR_INVALID_PARAMETER);
    auto jobs = JobsOf(h->printerName);
    for (size_t i = 0; i < jobs.size(); ++i) {
      if (jobs[i].id != JobId) continue;
      RecordBuilder b(Level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W));
      FillJob(b, 0, Level, jobs[i], static_cast<DWORD>(i + 1));
      return b.Deliver(pJob, cbBuf, pcbNeeded);
    }
    return FailBool(ERROR_INVALID_PARAMETER);
  });
}

PLATFORM_API BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                            LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (Level != 1 && Level != 2) return FailBool(ERROR_INVALID_LEVEL);
    if (!pcbNeeded || !pcReturned || h->server) return FailBool(ERROR_INVALID_PARAMETER);
    *pcReturned = 0;
    auto jobs = JobsOf(h->printerName);
    size_t first = std::min<size_t>(FirstJob, jobs.size());
    size_t count = std::min<size_t>(NoJobs, jobs.size() - first);
    RecordBuilder b(Level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W), count);
    for (size_t i = 0; i < count; ++i) FillJob(b, i, Level, jobs[first + i], static_cast<DWORD>(first + i + 1));
    if (!b.Deliver(pJob, cbBuf, pcbNeeded)) return FALSE;
    *pcReturned = static_cast<DWORD>(count);
    return TRUE;
  });
}

PLATFORM_API BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (h->server) return FailBool(ERROR_INVALID_HANDLE);
    JobRecord j;
    {
      SpoolerLock lock;
      auto jobs = JobsOf(h->printerName);
      auto it = std::find_if(jobs.begin(), jobs.end(), [&](const JobRecord& job) { return job.id == JobId; });
      if (it == jobs.end()) return FailBool(ERROR_INVALID_PARAMETER);
      j = *it;
      if (platform::CompareNoCase(j.user, CurrentUserName()) != 0 && !(h->access & PRINTER_ACCESS_ADMINISTER)) {
        return FailBool(ERROR_ACCESS_DENIED);
      }
      if (Level == 0) {
        switch (Command) {
          case JOB_CONTROL_PAUSE: j.status |= JOB_STATUS_PAUSED; break;
          case JOB_CONTROL_RESUME: j.status &= ~DWORD(JOB_STATUS_PAUSED); break;
          case JOB_CONTROL_RESTART: j.status &= ~DWORD(JOB_STATUS_ERROR | JOB_STATUS_PRINTED); break;
          case JOB_CONTROL_CANCEL:
          case JOB_CONTROL_DELETE:
            // A job that is printing is deleted when its port stages have stopped.
            j.status |= (j.status & JOB_STATUS_PRINTING) ? JOB_STATUS_DELETING : JOB_STATUS_DELETED;
            break;
          case JOB_CONTROL_SENT_TO_PRINTER:
          case JOB_CONTROL_LAST_PAGE_EJECTED: j.status |= JOB_STATUS_PRINTED; break;
          default: return FailBool(ERROR_INVALID_PARAMETER);
        }
      } else if (Level == 1 || Level == 2) {
        if (!pJob) return FailBool(ERROR_INVALID_PARAMETER);
        LPWSTR document = Level == 1 ? reinterpret_cast<JOB_INFO_1W*>(pJob)->pDocument
                                     : reinterpret_cast<JOB_INFO_2W*>(pJob)->pDocument;
        DWORD priority = Level == 1 ? reinterpret_cast<JOB_INFO_1W*>(pJob)->Priority
                                    : reinterpret_cast<JOB_INFO_2W*>(pJob)->Priority;
        if (priority < 1 || priority > 99) return FailBool(ERROR_INVALID_PARAMETER);
        if (document) j.document = document;
        j.priority = priority;
      } else {
        return FailBool(ERROR_INVALID_LEVEL);
      }
      // A whole job that waited paused in the queue is delivered now that it is resumed.
      bool deliver = Level == 0 && Command == JOB_CONTROL_RESUME && j.status == 0;
      if (deliver) {
        j.status = JOB_STATUS_PRINTING;
        StampWriter(&j);
      }
      DWORD err = SaveJob(j);
      if (err != ERROR_SUCCESS) return FailBool(err);
      if (!deliver) return TRUE;
    }
    DWORD err = DeliverJob(j);
    return err == ERROR_SUCCESS ? TRUE : FailBool(err);
  });
}
