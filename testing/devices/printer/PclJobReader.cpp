// The simulated printer's PCL and PML reader.
#include "PclJobReader.h"

#include <cctype>

namespace qxsim {

namespace {

constexpr char kEsc = '\x1B';
constexpr std::string_view kUniversalExit = "\x1B%-12345X";
constexpr std::string_view kPmlTag = "PML ";

// Builds a Malformed item whose `object` holds the reason and whose bytes are the whole frame data
// as given.
PclItem MalformedFrame(std::string_view bytes, const char* why) {
  PclItem item;
  item.kind = PclItemKind::Malformed;
  item.object = why;
  item.bytes = std::string(bytes);
  return item;
}

// Extends the last item when it is already Other and otherwise starts a new default (Other) item,
// which is how adjacent other bytes merge into one item. An empty run adds nothing, so no empty
// Other item appears.
void AppendOther(std::vector<PclItem>& items, std::string_view bytes) {
  if (bytes.empty()) return;
  if (items.empty() || items.back().kind != PclItemKind::Other) items.push_back(PclItem{});
  items.back().bytes.append(bytes);
}

}  // namespace

PclItem DecodePmlFrame(std::string_view data) {
  // Data shorter than the tag, or not starting with it, comes back as an Other item holding the
  // data unchanged.
  if (data.substr(0, kPmlTag.size()) != kPmlTag) {
    PclItem other;
    other.bytes = std::string(data);
    return other;
  }
  std::string_view p = data.substr(kPmlTag.size());
  // Set request, identifier type 0, identifier length and bytes, value type, value length, value.
  if (p.size() < 3) return MalformedFrame(data, "short header");
  if (static_cast<unsigned char>(p[0]) != 0x04) return MalformedFrame(data, "not a set request");
  if (static_cast<unsigned char>(p[1]) != 0x00) return MalformedFrame(data, "not an object identifier");
  size_t idLength = static_cast<unsigned char>(p[2]);
  // After the three header bytes come idLength identifier bytes plus the value type and value
  // length bytes, so with idLength 6 p must hold at least 11 bytes.
  if (p.size() < 3 + idLength + 2) return MalformedFrame(data, "short identifier");
  PclItem item;
  item.kind = PclItemKind::PmlSet;
  for (size_t i = 0; i < idLength; ++i) {
    if (i) item.object += '.';
    item.object += std::to_string(static_cast<unsigned char>(p[3 + i]));
  }
  unsigned typeByte = static_cast<unsigned char>(p[3 + idLength]);
  if (typeByte != 0x04 && typeByte != 0x08) return MalformedFrame(data, "value type");
  item.type = static_cast<int>(typeByte >> 2);
  size_t valueLength = static_cast<unsigned char>(p[4 + idLength]);
  if (valueLength > 8) return MalformedFrame(data, "value length");
  // The frame must end exactly at the value, so trailing bytes are malformed just as missing ones
  // are.
  if (p.size() != 5 + idLength + valueLength) return MalformedFrame(data, "length does not add up");
  uint64_t v = 0;
  // The value is big-endian: bytes 0x01 0x2C give 300, and a value length of 0 leaves it 0.
  for (size_t i = 0; i < valueLength; ++i) v = (v << 8) | static_cast<unsigned char>(p[5 + idLength + i]);
  // Only signed values shorter than 8 bytes need extending. For type 2, a single byte 0xFF gets
  // every higher bit set and reads as -1.
  if (item.type == 2 && valueLength > 0 && valueLength < 8 && (static_cast<unsigned char>(p[5 + idLength]) & 0x80)) {
    v |= ~uint64_t(0) << (8 * valueLength);  // sign extension
  }
  item.value = static_cast<int64_t>(v);
  item.valueBytes = static_cast<int>(valueLength);
  item.bytes = std::string(data);
  return item;
}

std::vector<PclItem> ReadPclJob(std::string_view job) {
  std::vector<PclItem> items;
  // otherStart marks where the pending run of other bytes began, and that run is flushed before
  // each recognised item.
  size_t pos = 0, otherStart = 0;
  auto flushOther = [&](size_t upTo) { AppendOther(items, job.substr(otherStart, upTo - otherStart)); };
  while (pos < job.size()) {
    if (job[pos] != kEsc) {
      ++pos;
      continue;
    }
    if (job.substr(pos, kUniversalExit.size()) == kUniversalExit) {
      flushOther(pos);
      items.push_back(PclItem{PclItemKind::UniversalExit, {}, 0, 0, 0, std::string(kUniversalExit)});
      pos += kUniversalExit.size();
      otherStart = pos;
      continue;
    }
    if (pos + 1 < job.size() && job[pos + 1] == 'E') {
      flushOther(pos);
      items.push_back(PclItem{PclItemKind::Reset, {}, 0, 0, 0, std::string(job.substr(pos, 2))});
      pos += 2;
      otherStart = pos;
      continue;
    }
    if (job.substr(pos + 1, 2) == "&b") {
      // ESC & b, the decimal count (at most 5 digits), W, then that many bytes of data.
      size_t digits = pos + 3, n = 0, end = digits;
      // At most five digits are read, so n is at most 99999. A sixth digit makes the 'W' test
      // fail, and the escape then stays with the other bytes.
      while (end < job.size() && end - digits < 5 && std::isdigit(static_cast<unsigned char>(job[end]))) {
        n = n * 10 + static_cast<size_t>(job[end] - '0');
        ++end;
      }
      if (end > digits && end < job.size() && job[end] == 'W') {
        flushOther(pos);
        size_t dataStart = end + 1;
        std::string_view head = job.substr(pos, dataStart - pos);
        if (job.size() - dataStart < n) {
          // The count runs past the job's end: the frame does not add up.
          PclItem item = MalformedFrame(job.substr(pos), "count beyond the end of the job");
          // The item stays Malformed only when the bytes after W agree with the start of "PML "
          // (or there are none). Otherwise the rest of the job is kept as Other bytes.
          if (job.substr(dataStart, kPmlTag.size()) != kPmlTag.substr(0, job.size() - dataStart)) {
            item.kind = PclItemKind::Other;
            item.object.clear();
          }
          items.push_back(std::move(item));
          pos = otherStart = job.size();
          break;
        }
        PclItem item = DecodePmlFrame(job.substr(dataStart, n));
        // With the ESC&b<n>W head in front, `bytes` holds the whole frame. For an Other result,
        // AppendOther joins it to the run just flushed: ESC&b5WHELLO merges with the text before
        // it.
        item.bytes = std::string(head) + item.bytes;
        if (item.kind == PclItemKind::Other) {
          AppendOther(items, item.bytes);
        } else {
          items.push_back(std::move(item));
        }
        pos = otherStart = dataStart + n;
        continue;
      }
    }
    ++pos;  // any other escape stays with the other bytes
  }
  flushOther(job.size());
  return items;
}

}  // namespace qxsim
