// The core printer driver's render side, as far as the stand-in gives it: the driver escapes that a
// printer device context hands to the driver (ExtEscape), answered per printer.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform::printdriver {

// The render side's job escape (3900): the job record of the printer's current job.
constexpr int kJobRecordEscape = 3900;
constexpr size_t kJobRecordSize = 1668;

// Answers escape `escape` of a context on printer `printerName`: for the job escape it copies the
// printer's job record (zeros when none is set) into `out` (at most `cbOut` bytes) and answers 1;
// any other escape is not supported (0).
int RenderEscape(const std::u16string& printerName, int escape, ULONG cbIn, const void* in, ULONG cbOut, void* out);

// The job record the render side answers for a printer from now on (empty: zeros). Process-wide,
// as the render side runs in the process that prints.
void SetRenderJobRecord(const std::u16string& printerName, std::vector<BYTE> record);

}  // namespace platform::printdriver
