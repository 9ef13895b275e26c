// The simulated printer's reading of jobs: PML set requests decoded strictly, the frames that do not
// add up recorded as malformed, ESC E and the universal exit, and every other byte kept.
#include <gtest/gtest.h>

#include <string>

#include "PclJobReader.h"

namespace {

using qxsim::PclItemKind;

// A PML frame with payload `payload` and the count `n` as written.
std::string Frame(const std::string& payload, int n) { return "\x1B&b" + std::to_string(n) + "W" + payload; }
std::string Frame(const std::string& payload) { return Frame(payload, static_cast<int>(payload.size())); }

const std::string kSetMinus60("PML \x04\x00\x07\x01\x04\x01\x05\x03\x02\x05\x08\x01\xC4", 17);

// The kinds of a job's items, one letter each: S set, M malformed, E reset, U universal exit, O other.
std::string Kinds(const std::string& job) {
  std::string kinds;
  for (const auto& item : qxsim::ReadPclJob(job)) {
    kinds += item.kind == PclItemKind::PmlSet      ? 'S'
             : item.kind == PclItemKind::Malformed ? 'M'
             : item.kind == PclItemKind::Reset     ? 'E'
             : item.kind == PclItemKind::UniversalExit ? 'U'
                                                   : 'O';
  }
  return kinds;
}

TEST(PclJobReaderTest, FramesResetsExitsAndOtherBytes) {
  std::string job = "text" + Frame(kSetMinus60) + "\x1B" "E" + "\x1B*p10X" + Frame("PJL junk") + "\x1B%-12345X";
  auto items = qxsim::ReadPclJob(job);
  EXPECT_EQ(Kinds(job), "OSEOU");
  EXPECT_EQ(items[0].bytes, "text");
  EXPECT_EQ(items[1].object, "1.4.1.5.3.2.5");
  EXPECT_EQ(items[1].type, 2);
  EXPECT_EQ(items[1].value, -60);
  EXPECT_EQ(items[3].bytes, "\x1B*p10X" + Frame("PJL junk")) << "other escapes and frames without PML are kept";
  std::string all;
  for (const auto& item : items) all += item.bytes;
  EXPECT_EQ(all, job) << "nothing lost";
  // An enumeration is unsigned; no value byte is 0.
  auto enumeration = qxsim::ReadPclJob(Frame(std::string("PML \x04\x00\x01\x07\x04\x01\xC8", 11)));
  EXPECT_EQ(enumeration.at(0).value, 200);
  auto zero = qxsim::ReadPclJob(Frame(std::string("PML \x04\x00\x01\x07\x08\x00", 10)));
  EXPECT_EQ(zero.at(0).value, 0);
  EXPECT_EQ(zero.at(0).valueBytes, 0);
}

TEST(PclJobReaderTest, FramesThatDoNotAddUpAreMalformed) {
  struct Row {
    const char* name;
    std::string job;
    std::string kinds;
  } rows[] = {
      {"CountPastTheEnd", Frame(kSetMinus60, 19), "M"},
      {"CountShortOfTheValue", Frame(kSetMinus60.substr(0, 16), 16) + "\x1B" "E", "ME"},
      {"ValueBytesMissing", Frame(kSetMinus60.substr(0, 16) + std::string("\x00", 1), 17).substr(0, 22), "M"},
      {"NotASetRequest", Frame(std::string("PML \x05\x00\x01\x07\x08\x00", 10)), "M"},
      {"NotAnIdentifier", Frame(std::string("PML \x04\x04\x01\x07\x08\x00", 10)), "M"},
      {"ValueTypeThree", Frame(std::string("PML \x04\x00\x01\x07\x0C\x00", 10)), "M"},
      {"IdentifierPastThePayload", Frame(std::string("PML \x04\x00\x09\x07\x08\x00", 10)), "M"},
      {"TrailingByte", Frame(std::string("PML \x04\x00\x01\x07\x08\x00\x00", 11)), "M"},
      {"TwoValueBytesThenReset", Frame(std::string("PML \x04\x00\x01\x07\x08\x02", 10), 12) + "\x64\x64" "\x1B" "E", "SE"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Kinds(r.job), r.kinds);
  }
  EXPECT_EQ(qxsim::ReadPclJob(rows[8].job).at(0).value, 0x6464);
}

}  // namespace
