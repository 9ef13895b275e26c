// The simulated printer's reading of a job as PCL: PML set requests in ESC&b<n>W frames (decoded
// strictly), the printer reset ESC E, the universal exit ESC%-12345X, and every other byte kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qxsim {

// What one part of a job is.
enum class PclItemKind {
  PmlSet,         // a well-formed PML set request
  Malformed,      // an ESC&b<n>W frame with "PML " that does not decode, or runs past the job's end
  Reset,          // ESC E
  UniversalExit,  // ESC%-12345X
  Other,          // any other bytes, kept as they came (other escapes, text, frames without "PML ")
};

struct PclItem {
  PclItemKind kind = PclItemKind::Other;
  // PmlSet: the object identifier in dotted form ("1.4.1.5.1.1"), the value type (1 enumeration,
  // 2 signed integer), the value (enumerations unsigned, signed integers sign-extended) and its
  // number of bytes on the wire. Malformed: the reason in `object`.
  std::string object;
  int type = 0;
  int64_t value = 0;
  int valueBytes = 0;
  // The item's bytes as they stood in the job.
  std::string bytes;
};

// Reads a whole job. Adjacent other bytes form one item.
std::vector<PclItem> ReadPclJob(std::string_view job);

// Decodes the frame data of ESC&b<n>W (the n bytes after "W"): a PmlSet item, a Malformed one when
// it starts with "PML " and does not add up, or an Other item without "PML ".
PclItem DecodePmlFrame(std::string_view data);

}  // namespace qxsim
