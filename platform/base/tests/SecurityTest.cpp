// Tests of the descriptor text conversion (the self-relative layout, refused texts) and the error mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Base.h"

namespace {

using Bytes = std::vector<BYTE>;

// Reads a little-endian WORD from descriptor bytes; bytes 04 80 give 0x8004.
WORD Word(const BYTE* p) { return WORD(p[0] | p[1] << 8); }
// The top byte is widened to DWORD before its shift because p[3] would otherwise promote to int,
// which cannot hold a byte of 0x80 or more shifted by 24.
DWORD Dword(const BYTE* p) { return DWORD(p[0] | p[1] << 8 | p[2] << 16 | DWORD(p[3]) << 24); }

// The text form of the binary SID at `p` (authority below 2^32).
std::string SidText(const BYTE* p) {
  // The SID's 6-byte authority is big-endian at p[2..7]; only its low four bytes are read, so p[2]
  // and p[3] are taken as zero.
  DWORD authority = DWORD(p[4]) << 24 | DWORD(p[5]) << 16 | DWORD(p[6]) << 8 | p[7];
  std::string text = "S-" + std::to_string(p[0]) + "-" + std::to_string(authority);
  // p[1] is the subauthority count, and each subauthority is a little-endian DWORD from offset 8;
  // bytes 01 02 00 00 00 00 00 05 20 00 00 00 20 02 00 00 give S-1-5-32-544.
  for (int i = 0; i < p[1]; ++i) text += "-" + std::to_string(Dword(p + 8 + 4 * i));
  return text;
}

// One decoded entry; the defaulted equality lets whole vectors of entries be compared in a single
// EXPECT_EQ.
struct Ace {
  BYTE type, flags;
  DWORD mask;
  std::string sid;
  bool operator==(const Ace&) const = default;
};

// Walks the ACL at `offset`: revision 2 at byte 0, entry count at byte 4, and entries starting
// after the 8-byte header.
std::vector<Ace> Aces(const BYTE* sd, DWORD offset) {
  std::vector<Ace> out;
  const BYTE* acl = sd + offset;
  EXPECT_EQ(2, acl[0]);
  const BYTE* p = acl + 8;
  for (int i = 0; i < Word(acl + 4); ++i) {
    out.push_back({p[0], p[1], Dword(p + 4), SidText(p + 8)});
    // An entry's size is a 4-byte header, a 4-byte mask and its SID, which is 8 bytes plus 4 per
    // subauthority; p[9] is that SID's count. S-1-5-32-544 gives 8 + 8 + 4 * 2 = 24.
    EXPECT_EQ(Word(p + 2), 8u + 8u + 4u * p[9]);
    p += Word(p + 2);
  }
  // The bytes walked must equal the ACL size stored at byte 2, so no padding or trailing space is
  // allowed.
  EXPECT_EQ(size_t(p - acl), Word(acl + 2));
  return out;
}

TEST(SecurityTest, AccessListForEveryLocalAccountBecomesASelfRelativeDescriptor) {
  const char* text =
      "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GA;;;IU)(A;OICI;GA;;;AU)(A;OICI;GA;;;RD)(A;OICI;GA;;;PU)"
      "(A;OICI;GA;;;BU)(A;OICI;GA;;;LS)";
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(text, SDDL_REVISION_1, &sd, &size));
  ASSERT_NE(nullptr, sd);
  // The reported size equals the LocalAlloc block's size.
  EXPECT_EQ(LocalSize(sd), size);
  const BYTE* b = static_cast<const BYTE*>(sd);
  EXPECT_EQ(1, b[0]);
  EXPECT_EQ(0x8004, Word(b + 2));  // self-relative, DACL present
  EXPECT_EQ(0u, Dword(b + 4));     // no owner, group or SACL
  EXPECT_EQ(0u, Dword(b + 8));
  EXPECT_EQ(0u, Dword(b + 12));
  // With no owner, group or SACL, the DACL starts right after the 20-byte header.
  ASSERT_EQ(20u, Dword(b + 16));
  const char* sids[] = {"S-1-5-18", "S-1-5-32-544", "S-1-5-4", "S-1-5-11", "S-1-5-32-555", "S-1-5-32-547",
                        "S-1-5-32-545", "S-1-5-19"};
  std::vector<Ace> expected;
  // Each entry is type 0 (allowed), flags 3 (OI 0x01 | CI 0x02) and mask 0x10000000 for GA.
  for (const char* sid : sids) expected.push_back({0, 3, 0x10000000, sid});
  EXPECT_EQ(expected, Aces(b, 20));
  EXPECT_EQ(nullptr, LocalFree(sd));
}

TEST(SecurityTest, OwnerGroupListsFlagsAndRights) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
      "O:BAG:S-1-5-21-1-2-3D:PAI(D;CIIO;0x1F0003;;;WD)(A;;FRWD;;;S-1-5-32-545)S:AR(AU;SAFA;KA;;;AU)", 1, &sd,
      nullptr));
  const BYTE* b = static_cast<const BYTE*>(sd);
  // The control word combines self-relative, DACL present and SACL present with the bits for P, AI
  // and AR.
  EXPECT_EQ(0x8000 | 0x0004 | 0x0010 | 0x1000 | 0x0400 | 0x0200, Word(b + 2));
  EXPECT_EQ("S-1-5-32-544", SidText(b + Dword(b + 4)));
  EXPECT_EQ("S-1-5-21-1-2-3", SidText(b + Dword(b + 8)));
  // The audit entry has type 2, flags 0xC0 (SA 0x40 | FA 0x80), and KA gives mask 0xF003F.
  EXPECT_EQ((std::vector<Ace>{{2, 0xC0, 0xF003F, "S-1-5-11"}}), Aces(b, Dword(b + 12)));
  // The deny entry has type 1 and flags CI 0x02 | IO 0x08; FR and WD combine into 0x120089 |
  // 0x40000.
  EXPECT_EQ((std::vector<Ace>{{1, 0x0A, 0x1F0003, "S-1-1-0"}, {0, 0, 0x00120089 | 0x00040000, "S-1-5-32-545"}}),
            Aces(b, Dword(b + 16)));
  LocalFree(sd);

  // A null DACL is present without a list; an empty DACL has a list without entries.
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:NO_ACCESS_CONTROL", 1, &sd, nullptr));
  b = static_cast<const BYTE*>(sd);
  EXPECT_EQ(0x8004, Word(b + 2));
  // A null DACL sets the present bit but stores offset 0.
  EXPECT_EQ(0u, Dword(b + 16));
  LocalFree(sd);
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:", 1, &sd, nullptr));
  b = static_cast<const BYTE*>(sd);
  // An empty DACL has a nonzero offset to a list whose count is 0.
  EXPECT_TRUE(Aces(b, Dword(b + 16)).empty());
  LocalFree(sd);
}

struct Refused {
  const char* name;
  const char* text;
  DWORD revision;
  DWORD error;
};
void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }

class RefusedTextTest : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedTextTest, FailsWithoutADescriptor) {
  // The non-null start value shows that a refused call writes null to the output.
  PSECURITY_DESCRIPTOR sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(1);
  SetLastError(0);
  EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorA(GetParam().text, GetParam().revision, &sd, nullptr));
  EXPECT_EQ(GetParam().error, GetLastError());
  EXPECT_EQ(nullptr, sd);
}

// Each row's name becomes the test's suffix through the lambda, so names must be unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedTextTest,
    ::testing::Values(Refused{"UnknownRevision", "D:(A;;GA;;;SY)", 2, ERROR_UNKNOWN_REVISION},
                      Refused{"UnclosedAce", "D:(A;;GA;;;SY", 1, ERROR_INVALID_PARAMETER},
                      Refused{"FiveFields", "D:(A;;GA;;SY)", 1, ERROR_INVALID_PARAMETER},
                      Refused{"ConditionalField", "D:(A;;GA;;;SY;(x))", 1, ERROR_INVALID_PARAMETER},
                      Refused{"UnknownAlias", "D:(A;;GA;;;ZZ)", 1, ERROR_INVALID_PARAMETER},
                      Refused{"DomainAlias", "D:(A;;GA;;;DA)", 1, ERROR_INVALID_PARAMETER},
                      Refused{"UnknownRight", "D:(A;;GQ;;;SY)", 1, ERROR_INVALID_PARAMETER},
                      Refused{"OddRight", "D:(A;;GAG;;;SY)", 1, ERROR_INVALID_PARAMETER},
                      Refused{"MaskTooLarge", "D:(A;;0x100000000;;;SY)", 1, ERROR_INVALID_PARAMETER},
                      Refused{"UnknownFlag", "D:(A;XX;GA;;;SY)", 1, ERROR_INVALID_PARAMETER},
                      Refused{"AuditInDacl", "D:(AU;;GA;;;SY)", 1, ERROR_INVALID_PARAMETER},
                      Refused{"ObjectAce", "D:(A;;GA;bf967aba-0de6-11d0-a285-00aa003049e2;;SY)", 1,
                              ERROR_INVALID_PARAMETER},
                      Refused{"TwoDacls", "D:(A;;GA;;;SY)D:(A;;GA;;;BA)", 1, ERROR_INVALID_PARAMETER},
                      Refused{"UnknownPart", "X:(A;;GA;;;SY)", 1, ERROR_INVALID_PARAMETER},
                      Refused{"TextBetweenAces", "D:(A;;GA;;;SY) (A;;GA;;;BA)", 1, ERROR_INVALID_PARAMETER},
                      Refused{"BadSidText", "O:S-1-5-x", 1, ERROR_INVALID_PARAMETER},
                      Refused{"SidWithSixteenParts", "O:S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", 1,
                              ERROR_INVALID_PARAMETER},
                      Refused{"EmptyOwner", "O:G:BA", 1, ERROR_INVALID_PARAMETER},
                      Refused{"NoAccessControlWithAces", "D:NO_ACCESS_CONTROL(A;;GA;;;SY)", 1,
                              ERROR_INVALID_PARAMETER}),
    [](const ::testing::TestParamInfo<Refused>& info) { return info.param.name; });

TEST(SecurityTest, NullArgumentsAndTheErrorMode) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  // A null text and a null output pointer are each refused with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorA(nullptr, 1, &sd, nullptr));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:", 1, nullptr, nullptr));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());

  UINT before = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // SetErrorMode returns the mode it replaces, so the second call restores `before` and reports
  // the mode just set, and the third confirms the restore.
  EXPECT_EQ(UINT(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX), SetErrorMode(before));
  EXPECT_EQ(before, SetErrorMode(before));
}

}  // namespace
