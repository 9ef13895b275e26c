// Jobs and documents: the job path with its spool file, job records, and the job functions.
#include <dirent.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>

#include "SpoolerHandles.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/internal/Paths.h"
#include "platform/internal/RegistryEdit.h"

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
  for (auto& stage : m_stages) {
    DWORD err = stage->Start(m_ticket);
    if (err != ERROR_SUCCESS) return err;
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
  if (result != ERROR_SUCCESS || !g_portStages) return result;
  // Hand the finished spool file to the port's stages.
  auto port = g_portStages(m_ticket);
  if (port.empty()) return ERROR_SUCCESS;
  for (auto& stage : port) {
    DWORD err = stage->Start(m_ticket);
    if (err != ERROR_SUCCESS) return err;
  }
  HANDLE f = CreateFileW(m_ticket.spoolFile.c_str(), 0x80000000u /*GENERIC_READ*/, FILE_SHARE_READ, nullptr,
                         3 /*OPEN_EXISTING*/, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return GetLastError();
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
// Job records: one text file FP<id>.SHD beside the spool file FP<id>.SPL.

namespace {

struct JobRecord {
  DWORD id = 0;
  std::u16string printer, machine, user, document, datatype, processor, parameters, driver, port, outputFile;
  DWORD status = 0, priority = 1, totalPages = 0, pagesPrinted = 0;
  ULONGLONG size = 0;
  SYSTEMTIME submitted{};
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

void SaveJob(const JobRecord& j) {
  std::filesystem::path path;
  if (!HostPath(JobFileName(j.id, u"SHD"), &path)) return;
  // The record is written beside the file and renamed over it once whole, so neither a failure
  // while writing nor a process killed meanwhile leaves a cut record (the old one stays).
  static std::atomic<unsigned> s_serial{0};
  std::string temporary = path.native() + ".~" + std::to_string(::getpid()) + "." + std::to_string(++s_serial);
  std::ostringstream out;
  auto s = [&](const char* k, const std::u16string& v) { out << k << '=' << Utf16ToUtf8(v) << '\n'; };
  auto n = [&](const char* k, ULONGLONG v) { out << k << '=' << v << '\n'; };
  n("JobId", j.id);
  s("Printer", j.printer);
  s("Machine", j.machine);
  s("User", j.user);
  s("Document", j.document);
  s("Datatype", j.datatype);
  s("PrintProcessor", j.processor);
  s("Parameters", j.parameters);
  s("Driver", j.driver);
  s("Port", j.port);
  s("OutputFile", j.outputFile);
  n("Status", j.status);
  n("Priority", j.priority);
  n("TotalPages", j.totalPages);
  n("PagesPrinted", j.pagesPrinted);
  n("Size", j.size);
  FILETIME ft{};
  SystemTimeToFileTime(&j.submitted, &ft);
  n("Submitted", (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  // A string stream that runs out of memory keeps what it had and marks itself bad instead of
  // throwing: a cut record must not replace the whole one. The call fails as out of memory before
  // the file is touched.
  if (!out) throw std::bad_alloc();
  std::string bytes = out.str();
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return;
  bool whole = true;
  for (size_t done = 0; whole && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += size_t(n);
    else if (n < 0 && errno == EINTR) continue;
    else whole = false;
  }
  whole = ::close(fd) == 0 && whole;
  if (!whole || ::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

bool LoadJob(const std::filesystem::path& path, JobRecord* j) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string line;
  std::map<std::string, std::string> v;
  while (std::getline(file, line) && v.size() < 64) {
    size_t eq = line.find('=');
    if (eq != std::string::npos && line.size() < 4096) v[line.substr(0, eq)] = line.substr(eq + 1);
  }
  auto s = [&](const char* k) { return Utf8ToUtf16(v[k]); };
  auto n = [&](const char* k) -> ULONGLONG { return std::strtoull(v[k].c_str(), nullptr, 10); };
  j->id = static_cast<DWORD>(n("JobId"));
  if (!j->id) return false;
  j->printer = s("Printer");
  j->machine = s("Machine");
  j->user = s("User");
  j->document = s("Document");
  j->datatype = s("Datatype");
  j->processor = s("PrintProcessor");
  j->parameters = s("Parameters");
  j->driver = s("Driver");
  j->port = s("Port");
  j->outputFile = s("OutputFile");
  j->status = static_cast<DWORD>(n("Status"));
  j->priority = static_cast<DWORD>(n("Priority"));
  j->totalPages = static_cast<DWORD>(n("TotalPages"));
  j->pagesPrinted = static_cast<DWORD>(n("PagesPrinted"));
  j->size = n("Size");
  ULONGLONG t = n("Submitted");
  FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
  FileTimeToSystemTime(&ft, &j->submitted);
  return true;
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
    std::filesystem::path file = dir / entry->d_name;
    if (file.extension() != ".SHD") continue;
    JobRecord j;
    if (LoadJob(file, &j) && CompareNoCase(j.printer, printer) == 0 && !(j.status & JOB_STATUS_DELETED)) {
      jobs.push_back(std::move(j));
    }
  }
  std::sort(jobs.begin(), jobs.end(), [](const JobRecord& a, const JobRecord& b) { return a.id < b.id; });
  return jobs;
}

DWORD NextJobId() {
  DWORD id = 0;
  registry::EditMachineValue(kPrintKey, u"NextJobId", [&](bool* exists, DWORD* type, std::string* data) -> LONG {
    DWORD next = 1;
    if (*exists && *type == REG_DWORD && data->size() == 4) std::memcpy(&next, data->data(), 4);
    if (next == 0 || next > 99999) next = 1;
    id = next;
    ++next;
    *exists = true;
    *type = REG_DWORD;
    data->assign(reinterpret_cast<const char*>(&next), 4);
    return ERROR_SUCCESS;
  });
  return id;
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

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The job a handle is writing: its record is kept beside the path.
std::mutex g_jobsLock;
std::map<DWORD, JobRecord>& OpenJobs() {
  static auto* jobs = new std::map<DWORD, JobRecord>();
  return *jobs;
}

}  // namespace

bool JobDeleting(DWORD jobId) {
  std::filesystem::path path;
  JobRecord j;
  return HostPath(JobFileName(jobId, u"SHD"), &path) && LoadJob(path, &j) && (j.status & JOB_STATUS_DELETING);
}

DWORD JobCount(const std::u16string& printerName) { return static_cast<DWORD>(JobsOf(printerName).size()); }

void DeleteJobsOf(const std::u16string& printerName) {
  for (auto& j : JobsOf(printerName)) {
    j.status |= JOB_STATUS_DELETED;
    SaveJob(j);
  }
}

}  // namespace platform::spooler

using namespace platform::spooler;

PLATFORM_API DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  return platform::Guarded<DWORD>(0, [&]() -> DWORD {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return 0;
    if (h->server) return Fail(ERROR_INVALID_HANDLE);
    if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
    auto* doc = reinterpret_cast<DOC_INFO_1W*>(pDocInfo);
    if (!doc) return Fail(ERROR_INVALID_PARAMETER);
    if (h->job) return Fail(ERROR_INVALID_PARAMETER);
    PrinterRecord r;
    if (!LoadPrinter(h->printerName, &r)) return Fail(ERROR_INVALID_PRINTER_NAME);
    std::u16string datatype = doc->pDatatype && *doc->pDatatype ? doc->pDatatype : r.datatype;
    std::vector<std::u16string> types;
    PrintProcessorDatatypes(r.printProcessor, &types);
    bool known = std::any_of(types.begin(), types.end(),
                             [&](const std::u16string& t) { return platform::CompareNoCase(t, datatype) == 0; });
    if (!known) return Fail(ERROR_INVALID_DATATYPE);
    DWORD id = NextJobId();
    if (!id) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    JobRecord j;
    j.id = id;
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
    JobTicket t;
    t.jobId = id;
    t.printerName = r.name;
    t.portName = r.portName;
    t.documentName = j.document;
    t.datatype = datatype;
    t.outputFile = j.outputFile;
    t.userName = j.user;
    t.spoolFile = JobFileName(id, u"SPL");
    auto path = std::make_unique<JobPath>(t);
    DWORD err = path->Start();
    if (err != ERROR_SUCCESS) return Fail(err);
    SaveJob(j);
    h->job = std::move(path);
    std::lock_guard<std::mutex> lock(g_jobsLock);
    OpenJobs()[id] = j;
    return id;
  });
}

PLATFORM_API BOOL StartPagePrinter(HANDLE hPrinter) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (!h->job) return Fail(ERROR_SPL_NO_STARTDOC);
    std::lock_guard<std::mutex> lock(g_jobsLock);
    OpenJobs()[h->job->Ticket().jobId].totalPages++;
    return TRUE;
  });
}

PLATFORM_API BOOL EndPagePrinter(HANDLE hPrinter) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (!h->job) return Fail(ERROR_SPL_NO_STARTDOC);
    return TRUE;
  });
}

PLATFORM_API BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (!pcWritten || (!pBuf && cbBuf)) return Fail(ERROR_INVALID_PARAMETER);
    *pcWritten = 0;
    if (!h->job) return Fail(ERROR_SPL_NO_STARTDOC);
    DWORD err = h->job->Write(static_cast<const BYTE*>(pBuf), cbBuf, pcWritten);
    return err == ERROR_SUCCESS ? TRUE : Fail(err);
  });
}

PLATFORM_API BOOL EndDocPrinter(HANDLE hPrinter) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (!h->job) return Fail(ERROR_SPL_NO_STARTDOC);
    std::unique_ptr<JobPath> path = std::move(h->job);
    DWORD id = path->Ticket().jobId;
    JobRecord j;
    {
      std::lock_guard<std::mutex> lock(g_jobsLock);
      j = OpenJobs()[id];
      OpenJobs().erase(id);
    }
    j.size = path->BytesWritten();
    // While the port's monitors take the job it is printing; they may mark it meanwhile (deleted,
    // last page ejected), so the record is read again afterwards.
    j.status = JOB_STATUS_PRINTING;
    SaveJob(j);
    DWORD err = path->End();
    std::filesystem::path file;
    JobRecord now;
    DWORD marks = HostPath(JobFileName(id, u"SHD"), &file) && LoadJob(file, &now) ? now.status : 0;
    if (marks & JOB_STATUS_DELETING) {
      j.status = JOB_STATUS_DELETED;
      SaveJob(j);
      return TRUE;
    }
    j.status = err == ERROR_SUCCESS ? JOB_STATUS_COMPLETE : JOB_STATUS_ERROR;
    if (err == ERROR_SUCCESS && (!j.outputFile.empty() || (marks & JOB_STATUS_PRINTED))) j.status |= JOB_STATUS_PRINTED;
    SaveJob(j);
    return err == ERROR_SUCCESS ? TRUE : Fail(err);
  });
}

PLATFORM_API BOOL AbortPrinter(HANDLE hPrinter) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (!h->job) return Fail(ERROR_SPL_NO_STARTDOC);
    std::unique_ptr<JobPath> path = std::move(h->job);
    path->Abort();
    DWORD id = path->Ticket().jobId;
    JobRecord j;
    {
      std::lock_guard<std::mutex> lock(g_jobsLock);
      j = OpenJobs()[id];
      OpenJobs().erase(id);
    }
    j.status = JOB_STATUS_DELETED;
    SaveJob(j);
    return TRUE;
  });
}

PLATFORM_API BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (Level != 1 && Level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (!pcbNeeded || h->server) return Fail(ERROR_INVALID_PARAMETER);
    auto jobs = JobsOf(h->printerName);
    for (size_t i = 0; i < jobs.size(); ++i) {
      if (jobs[i].id != JobId) continue;
      RecordBuilder b(Level == 1 ? sizeof(JOB_INFO_1W) : sizeof(JOB_INFO_2W));
      FillJob(b, 0, Level, jobs[i], static_cast<DWORD>(i + 1));
      return b.Deliver(pJob, cbBuf, pcbNeeded);
    }
    return Fail(ERROR_INVALID_PARAMETER);
  });
}

PLATFORM_API BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                            LPDWORD pcbNeeded, LPDWORD pcReturned) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    PrinterHandle* h = FindHandle(hPrinter);
    if (!h) return FALSE;
    if (Level != 1 && Level != 2) return Fail(ERROR_INVALID_LEVEL);
    if (!pcbNeeded || !pcReturned || h->server) return Fail(ERROR_INVALID_PARAMETER);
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
    if (h->server) return Fail(ERROR_INVALID_HANDLE);
    auto jobs = JobsOf(h->printerName);
    auto it = std::find_if(jobs.begin(), jobs.end(), [&](const JobRecord& j) { return j.id == JobId; });
    if (it == jobs.end()) return Fail(ERROR_INVALID_PARAMETER);
    JobRecord& j = *it;
    if (platform::CompareNoCase(j.user, CurrentUserName()) != 0 && !(h->access & PRINTER_ACCESS_ADMINISTER)) {
      return Fail(ERROR_ACCESS_DENIED);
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
        default: return Fail(ERROR_INVALID_PARAMETER);
      }
    } else if (Level == 1 || Level == 2) {
      if (!pJob) return Fail(ERROR_INVALID_PARAMETER);
      LPWSTR document = Level == 1 ? reinterpret_cast<JOB_INFO_1W*>(pJob)->pDocument
                                   : reinterpret_cast<JOB_INFO_2W*>(pJob)->pDocument;
      DWORD priority = Level == 1 ? reinterpret_cast<JOB_INFO_1W*>(pJob)->Priority
                                  : reinterpret_cast<JOB_INFO_2W*>(pJob)->Priority;
      if (priority < 1 || priority > 99) return Fail(ERROR_INVALID_PARAMETER);
      if (document) j.document = document;
      j.priority = priority;
    } else {
      return Fail(ERROR_INVALID_LEVEL);
    }
    SaveJob(j);
    return TRUE;
  });
}
