// Access tokens of the machine's user and AccessCheck against self-relative security descriptors.
#include <cstring>
#include <memory>
#include <string>

#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"
#include "platform/Machine.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/internal/Handles.h"

using platform::FailBool;

namespace {

// The object behind a token handle. Impersonation is set only on tokens made by DuplicateToken,
// and AccessCheck refuses tokens without it.
class TokenObject : public platform::KernelObject {
 public:
  explicit TokenObject(bool impersonation) : impersonation(impersonation) {}
  const char* TypeName() const override { return "Token"; }
  bool impersonation;
};

// These are the control-word bits and ACE type bytes read below; kGenericBits covers the four
// generic rights that MapGeneric turns into specific ones.
constexpr WORD kSelfRelative = 0x8000;
constexpr WORD kDaclPresent = 0x0004;
constexpr BYTE kAllowAce = 0, kDenyAce = 1;
constexpr DWORD kGenericBits = 0xF0000000u;

// Copying through memcpy lets descriptor fields be read at any alignment, in host byte order.
DWORD Read32(const BYTE* p) {
  DWORD v;
  std::memcpy(&v, p, 4);
  return v;
}

WORD Read16(const BYTE* p) {
  WORD v;
  std::memcpy(&v, p, 2);
  return v;
}

// The text form of the SID at `p` with `room` bytes; empty when it does not fit or is malformed.
std::string SidText(const BYTE* p, size_t room) {
  // The SID needs revision 1, at most 15 subauthorities, and an 8-byte header plus 4 bytes per
  // subauthority. The six authority bytes read big-endian and each subauthority in host order. For
  // example, 01 01 00 00 00 00 00 01 followed by a zero DWORD gives "S-1-1-0".
  if (room < 8 || p[0] != 1 || p[1] > 15 || room < 8 + 4u * p[1]) return "";
  unsigned long long authority = 0;
  for (int i = 2; i < 8; ++i) authority = authority << 8 | p[i];
  std::string text = "S-1-";
  text += std::to_string(authority);
  for (int i = 0; i < p[1]; ++i) {
    text += '-';
    text += std::to_string(Read32(p + 8 + 4 * i));
  }
  return text;
}

// Whether the machine's user holds the SID.
bool UserHolds(const std::string& sid) {
  auto machine = platform::CurrentMachine();
  // Without a current machine no SID is held, so every ACE is passed over.
  if (!machine) return false;
  const platform::MachineProfile& profile = machine->Profile();
  // These four SIDs count as held by any user. The next one counts only for an administrator
  // profile that is not restricted.
  if (sid == "S-1-1-0" || sid == "S-1-5-11" || sid == "S-1-5-4" || sid == "S-1-5-32-545") return true;
  if (sid == "S-1-5-32-544") return profile.isAdministrator && !profile.isRestricted;
  return sid == platform::Utf16ToUtf8(profile.userSid);
}

// Each generic bit that is set adds the mapping's rights for it, and then all generic bits are
// cleared. With GenericRead 0x0001, a mask of 0x80000001 becomes 0x0001.
DWORD MapGeneric(DWORD mask, const GENERIC_MAPPING& mapping) {
  if (mask & 0x80000000u) mask |= mapping.GenericRead;
  if (mask & 0x40000000u) mask |= mapping.GenericWrite;
  if (mask & 0x20000000u) mask |= mapping.GenericExecute;
  if (mask & 0x10000000u) mask |= mapping.GenericAll;
  return mask & ~kGenericBits;
}

BOOL NewToken(bool impersonation, PHANDLE out) {
  if (!out) return FailBool(ERROR_INVALID_PARAMETER);
  *out = platform::InsertHandle(std::make_shared<TokenObject>(impersonation));
  return TRUE;
}

}  // namespace

PLATFORM_API BOOL OpenProcessToken(HANDLE /*ProcessHandle*/, DWORD /*DesiredAccess*/, PHANDLE TokenHandle) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL { return NewToken(false, TokenHandle); });
}

PLATFORM_API BOOL OpenThreadToken(HANDLE /*ThreadHandle*/, DWORD /*DesiredAccess*/, BOOL /*OpenAsSelf*/,
                                  PHANDLE TokenHandle) {
  // Every call fails with ERROR_NO_TOKEN, after clearing the out handle when one is given.
  if (TokenHandle) *TokenHandle = nullptr;
  return FailBool(ERROR_NO_TOKEN);
}

PLATFORM_API BOOL DuplicateToken(HANDLE ExistingTokenHandle, SECURITY_IMPERSONATION_LEVEL /*ImpersonationLevel*/,
                                 PHANDLE DuplicateTokenHandle) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    // The new handle is always an impersonation token, whatever level is asked for. Only an
    // existing token handle is accepted as the source.
    if (!platform::LookupHandleAs<TokenObject>(ExistingTokenHandle)) return FailBool(ERROR_INVALID_HANDLE);
    return NewToken(true, DuplicateTokenHandle);
  });
}

PLATFORM_API BOOL AccessCheck(PSECURITY_DESCRIPTOR pSecurityDescriptor, HANDLE ClientToken, DWORD DesiredAccess,
                              PGENERIC_MAPPING GenericMapping, PPRIVILEGE_SET PrivilegeSet,
                              LPDWORD PrivilegeSetLength, LPDWORD GrantedAccess, LPBOOL AccessStatus) {
  return platform::Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!pSecurityDescriptor || !GenericMapping || !PrivilegeSetLength || !GrantedAccess || !AccessStatus) {
      return FailBool(ERROR_INVALID_PARAMETER);
    }
    auto token = platform::LookupHandleAs<TokenObject>(ClientToken);
    if (!token) return FailBool(ERROR_INVALID_HANDLE);
    if (!token->impersonation) return FailBool(ERROR_NO_IMPERSONATION_TOKEN);
    // The caller must map generic rights before the check; only the ACE masks are mapped here.
    if (DesiredAccess & kGenericBits) return FailBool(ERROR_GENERIC_NOT_MAPPED);
    // A length below one PRIVILEGE_SET reports the size needed and fails. The set itself is only
    // zeroed, because no privileges are ever granted.
    if (*PrivilegeSetLength < sizeof(PRIVILEGE_SET)) {
      *PrivilegeSetLength = sizeof(PRIVILEGE_SET);
      return FailBool(ERROR_INSUFFICIENT_BUFFER);
    }
    if (PrivilegeSet) std::memset(PrivilegeSet, 0, sizeof(PRIVILEGE_SET));
    const BYTE* sd = static_cast<const BYTE*>(pSecurityDescriptor);
    WORD control = Read16(sd + 2);
    // Only revision-1 self-relative descriptors are read, so the DACL offset is counted from sd
    // itself.
    if (sd[0] != 1 || !(control & kSelfRelative)) return FailBool(ERROR_INVALID_SECURITY_DESCR);
    // All is the full access of the mapping plus whatever is asked for. It is granted whole when
    // there is no DACL.
    DWORD all = MapGeneric(0x10000000u, *GenericMapping) | DesiredAccess;
    DWORD daclOffset = Read32(sd + 16);
    DWORD granted = 0, denied = 0;
    if (!(control & kDaclPresent) || daclOffset == 0) {
      granted = all;
    } else {
      // The descriptor's size is not passed; its ACL says how far it reaches (bounded by 64 KiB).
      const BYTE* acl = sd + daclOffset;
      WORD aclSize = Read16(acl + 2), count = Read16(acl + 4);
      if (aclSize < 8) return FailBool(ERROR_INVALID_SECURITY_DESCR);
      size_t at = 8;
      // Each ACE has a 4-byte header (type, flags, size), a 4-byte mask, then its SID. Both the
      // header and the whole ACE must end within aclSize, or the descriptor is rejected.
      for (WORD i = 0; i < count; ++i) {
        if (at + 8 > aclSize) return FailBool(ERROR_INVALID_SECURITY_DESCR);
        BYTE type = acl[at];
        WORD size = Read16(acl + at + 2);
        if (size < 8 || at + size > aclSize) return FailBool(ERROR_INVALID_SECURITY_DESCR);
        DWORD mask = MapGeneric(Read32(acl + at + 4), *GenericMapping);
        // A malformed SID yields an empty text, so its ACE is skipped while the walk goes on.
        std::string sid = SidText(acl + at + 8, size - 8);
        if (!sid.empty() && UserHolds(sid)) {
          // The first ACE that decides a bit wins. Deny 0x2 and then allow 0x3 grant only 0x1. In
          // the reverse order, 0x3 is granted and the deny changes nothing.
          if (type == kDenyAce) denied |= mask & ~granted;
          if (type == kAllowAce) granted |= mask & ~denied;
        }
        at += size;
      }
    }
    // MAXIMUM_ALLOWED takes whatever was granted; any other request needs every one of its bits.
    // Asking 0x3 with 0x1 granted gives 0, and a grant of 0 always denies. A denial still returns
    // TRUE, with ERROR_ACCESS_DENIED as the last error.
    DWORD wanted = DesiredAccess == MAXIMUM_ALLOWED ? granted : DesiredAccess;
    *GrantedAccess = (granted & wanted) == wanted && wanted != 0 ? wanted : 0;
    *AccessStatus = *GrantedAccess != 0;
    if (!*AccessStatus) SetLastError(ERROR_ACCESS_DENIED);
    return TRUE;
  });
}
