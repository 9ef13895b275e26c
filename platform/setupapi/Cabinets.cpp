// SetupIterateCabinetW over libmspack: the files of a cabinet offered to the caller's handler one by
// one and extracted where it says.
#include <mspack.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/Boundary.h"
#include "platform/Cabinets.h"
#include "platform/Platform.h"
#include "platform/internal/Paths.h"

namespace {

// Deleter for the unique_ptr that holds the decompressor, so libmspack destroys it on every return
// path, including the ones taken after the cabinet is opened.
struct CabDecompressorCloser {
  void operator()(mscab_decompressor* d) const { mspack_destroy_cab_decompressor(d); }
};

// The name a cabinet gives a file: UTF-8 when the file's attributes say so, else the ANSI code page.
std::u16string CabinetFileName(const mscabd_file* file) {
  UINT codePage = (file->attribs & MSCAB_ATTRIB_UTF_NAME) ? CP_UTF8 : CP_ACP;
  // The first call, with a null buffer and -1 as the length, asks for the size including the
  // terminator. The name is written into that room and the terminator is cut off afterwards, so
  // "a.txt" gives n = 6 and a 5-character result.
  int n = MultiByteToWideChar(codePage, 0, file->filename, -1, nullptr, 0);
  // A name the code page cannot convert becomes an empty name rather than a failure.
  if (n <= 0) return u"";
  std::u16string name(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(codePage, 0, file->filename, -1, name.data(), n);
  name.resize(static_cast<size_t>(n - 1));
  return name;
}

// Maps libmspack's extraction result to the Win32 code the handler receives in FILEPATHS_W. Any
// code not listed becomes ERROR_INVALID_DATA.
DWORD ExtractionError(int mspackError) {
  switch (mspackError) {
    case MSPACK_ERR_OK: return ERROR_SUCCESS;
    case MSPACK_ERR_OPEN: return ERROR_PATH_NOT_FOUND;
    case MSPACK_ERR_WRITE: return ERROR_WRITE_FAULT;
    case MSPACK_ERR_NOMEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_DATA;
  }
}

}  // namespace

PLATFORM_API BOOL SetupIterateCabinetW(PCWSTR CabinetFile, DWORD, PSP_FILE_CALLBACK_W MsgHandler, PVOID Context) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!CabinetFile || !MsgHandler) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::u16string cabinetPath = platform::FullPlatformPath(CabinetFile, nullptr);
    std::filesystem::path host;
    DWORD error = ERROR_SUCCESS;
    // An empty full path, or one with no host counterpart, fails with the mapping's own error, or
    // with ERROR_PATH_NOT_FOUND when the mapping gave none.
    if (cabinetPath.empty() || !platform::HostPathFromPlatform(cabinetPath, host, &error)) {
      SetLastError(error ? error : ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(host, ec)) {
      // A missing cabinet inside an existing folder is reported as ERROR_FILE_NOT_FOUND, and a
      // missing folder as ERROR_PATH_NOT_FOUND.
      SetLastError(std::filesystem::exists(host.parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    std::unique_ptr<mscab_decompressor, CabDecompressorCloser> cabd(mspack_create_cab_decompressor(nullptr));
    if (!cabd) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    std::string hostName = host.string();
    mscabd_cabinet* cab = cabd->open(cabd.get(), hostName.c_str());
    if (!cab) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    // Declared after cabd, so it is destroyed first: on every return the cabinet is closed before
    // the decompressor that opened it is destroyed.
    struct CabinetCloser {
      mscab_decompressor* d;
      mscabd_cabinet* c;
      ~CabinetCloser() { d->close(d, c); }
    } closer{cabd.get(), cab};

    // With no backslash, rfind gives npos and npos + 1 wraps to 0, so the folder is empty and the
    // file name is the whole path.
    size_t slash = cabinetPath.rfind(u'\\');
    std::u16string folder = cabinetPath.substr(0, slash + 1);
    std::u16string fileName = cabinetPath.substr(slash + 1);
    CABINET_INFO_W info{folder.c_str(), fileName.c_str(), u"", static_cast<USHORT>(cab->set_id),
                        static_cast<USHORT>(cab->set_index)};
    MsgHandler(Context, SPFILENOTIFY_CABINETINFO, reinterpret_cast<UINT_PTR>(&info), 0);

    for (mscabd_file* file = cab->files; file; file = file->next) {
      std::u16string name = CabinetFileName(file);
      FILE_IN_CABINET_INFO_W in{};
      in.NameInCabinet = name.c_str();
      in.FileSize = file->length;
      // DOS date packing puts years since 1980 in bits 9-15, the month in bits 5-8 and the day in
      // bits 0-4.
      in.DosDate = static_cast<WORD>(((file->date_y - 1980) << 9) | (file->date_m << 5) | file->date_d);
      // DOS time keeps seconds in 2-second units in bits 0-4, so 13:45:30 gives (13 << 11) | (45
      // << 5) | 15 = 0x6DAF.
      in.DosTime = static_cast<WORD>((file->time_h << 11) | (file->time_m << 5) | (file->time_s / 2));
      // The UTF-name flag describes how the cabinet stores the name, so it is cleared before the
      // handler sees the attributes.
      in.DosAttribs = static_cast<WORD>(file->attribs & ~MSCAB_ATTRIB_UTF_NAME);
      // Cleared so that a handler which refuses a file without setting an error can be told apart
      // below and reported as ERROR_CANCELLED.
      SetLastError(ERROR_SUCCESS);
      UINT answer = MsgHandler(Context, SPFILENOTIFY_FILEINCABINET, reinterpret_cast<UINT_PTR>(&in),
                               reinterpret_cast<UINT_PTR>(cabinetPath.c_str()));
      // FILEOP_SKIP passes over this file. Any answer other than FILEOP_DOIT ends the iteration
      // with FALSE.
      if (answer == FILEOP_SKIP) continue;
      if (answer != FILEOP_DOIT) {
        if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_CANCELLED);
        return FALSE;
      }
      // The handler fills FullTargetName, and a terminator forced into its last slot keeps the
      // copy below inside the array.
      in.FullTargetName[MAX_PATH - 1] = 0;
      std::u16string target = in.FullTargetName;
      std::filesystem::path targetHost;
      DWORD extractError = ERROR_SUCCESS;
      // A target that cannot be mapped, or whose folder does not exist, is not extracted. The
      // error goes to the handler in FILEPATHS_W instead of ending the iteration.
      if (!platform::HostPathFromPlatform(target, targetHost, &extractError)) {
        if (!extractError) extractError = ERROR_PATH_NOT_FOUND;
      } else if (!std::filesystem::is_directory(targetHost.parent_path(), ec)) {
        extractError = ERROR_PATH_NOT_FOUND;
      } else {
        std::string out = targetHost.string();
        extractError = ExtractionError(cabd->extract(cabd.get(), file, out.c_str()));
      }
      FILEPATHS_W paths{target.c_str(), cabinetPath.c_str(), extractError, 0};
      // The handler sees each extraction's result and decides what happens next: any return other
      // than NO_ERROR ends the iteration with that code as the last error.
      UINT status = MsgHandler(Context, SPFILENOTIFY_FILEEXTRACTED, reinterpret_cast<UINT_PTR>(&paths), 0);
      if (status != NO_ERROR) {
        SetLastError(status);
        return FALSE;
      }
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  });
}
