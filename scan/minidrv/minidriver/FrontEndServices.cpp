// The services the scan image engine asks of the minidriver front end.
#include "FrontEndServices.h"

#include "platform/Base.h"
#include "platform/Files.h"

// The processed-image dump belongs to the front end's debug settings, which the front end brings
// with it; until then no dump file is made.
HANDLE GetCookedDumpFile() { return nullptr; }

DWORD SeekFile(HANDLE file, DWORD offset) {
  SetLastError(0);
  if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == 0xFFFFFFFFu &&
      GetLastError() != 0)
    return GetLastError();
  return 0;
}
