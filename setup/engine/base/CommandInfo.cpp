// COMMAND_INFO: filling a record.
#include "CommandInfo.h"

#include <cstring>

#include "AnsiText.h"

void FillCommandInfo(COMMAND_INFO& record, const char* type, const char* p1, const char* p2, const char* p3,
                     const char* p4, const char* p5) {
  // Zeroing the whole record first leaves each parameter passed as null an empty string, because
  // the loop below copies only the non-null ones; a null type is copied as empty.
  std::memset(&record, 0, sizeof record);
  CopyBounded(record.szCmdType, kCommandText, type ? type : "");
  char* fields[5] = {record.szParam1, record.szParam2, record.szParam3, record.szParam4, record.szParam5};
  const char* params[5] = {p1, p2, p3, p4, p5};
  for (int i = 0; i < 5; ++i) {
    if (params[i]) CopyBounded(fields[i], kCommandText, params[i]);
  }
}
