// Device services of the SCL session: model, error stack, device lock, colour maps and reset.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "QXVNWIA_SCL.h"

namespace {

// Guards g_modelStrings, which every session shares: SetSclModelStrings writes them and
// InquireModel reads them.
std::mutex g_modelLock;
// An empty slot never matches a model text, so with all slots empty only the base model can be
// identified.
std::string g_modelStrings[6];  // codes 70, 69, 68, 67, 66, 65

// Reads the decimal number at the start of a text (0 when there is none).
int32_t LeadingNumber(const char* text) {
  // Accumulates in 64 bits and stops at INT32_MAX, so a long digit run saturates instead of
  // wrapping: "12ab" gives 12, and "99999999999" gives INT32_MAX.
  int64_t v = 0;
  for (const char* p = text; *p >= '0' && *p <= '9' && v < INT32_MAX; ++p) v = v * 10 + (*p - '0');
  return v > INT32_MAX ? INT32_MAX : int32_t(v);
}

// Translates numbers from the device's error stack into session codes. Numbers 500 to 505 and 1027
// pass through unchanged, so 502 arrives as SL_DEVICE_CANCEL. Any unlisted number, such as 9,
// becomes 17 (SL_SCAN_FAILED).
int32_t MapDeviceError(int32_t error) {
  switch (error) {
    case 0: return 7;
    case 1: return 8;
    case 2: return 10;
    case 3: return 9;
    case 4: return 11;
    case 5: return 12;
    case 6: return 13;
    case 7: return 14;
    case 8: return 18;
    case 10: return 20;
    case 1024: return 15;
    case 1025: return 16;
    case 1026: return 19;
    case 1027: return 1027;
    case 500:
    case 501:
    case 502:
    case 503:
    case 504:
    case 505: return error;
    default: return 17;
  }
}

}  // namespace

void SetSclModelStrings(const char* const strings[6]) {
  std::lock_guard<std::mutex> guard(g_modelLock);
  // A null array or a null entry stores an empty string, which switches that slot off for
  // matching.
  for (int i = 0; i < 6; ++i) g_modelStrings[i] = strings && strings[i] ? strings[i] : "";
}

// On a match through SL_MODEL_21, the code goes into the cache and caching is turned off. When
// only the base inquiry answers, the code is SL_MODEL_CODE_BASE and caching is turned on. If the
// text reads fine but matches no slot, *model stays SL_UNKNOWN and the call still returns
// SL_SUCCESS.
int32_t QXVNWIA_SCL::InquireModel(int32_t* model) {
  if (!model) return -1;
  *model = SL_UNKNOWN;
  // Counts attempts since the last successful identification and is reset to 0 on each success.
  ++m_nModelInquiries;
  // Cleared first, so a failed or short read leaves no text behind from an earlier inquiry.
  std::memset(m_szModel, 0, sizeof m_szModel);
  m_pTraceLog->Trace(8, " QXVNWIA_SCL::InquireModel prior to inquirestring pModel %d", *model);
  int32_t length = 0;
  int32_t status = InquireString(SL_MODEL_21, m_szModel, 255, &length);
  if (status == SL_SUCCESS) {
    std::lock_guard<std::mutex> guard(g_modelLock);
    for (int i = 0; i < 6; ++i) {
      // For example, a text equal to slot 2 gives model code 70 - 2 = 68.
      if (g_modelStrings[i].empty() || g_modelStrings[i] != m_szModel) continue;
      *model = 70 - i;
      m_nModelInquiries = 0;
      m_Cache[SL_MODEL_21].sl_nom = *model;
      m_Cache[SL_MODEL_21].dwValid |= 2;
      EnableCache(0);
      break;
    }
  } else if (status == SL_BADACCESS) {
    m_nModel = *model;
    return SL_BADACCESS;
  } else {
    // Any other failure of the first inquiry falls back to the base model's string.
    status = InquireString(SL_MODEL_BASE, m_szModel, 255, &length);
    if (status == SL_SUCCESS) {
      *model = SL_MODEL_CODE_BASE;
      m_nModelInquiries = 0;
      m_Cache[SL_MODEL_BASE].sl_nom = SL_MODEL_CODE_BASE;
      m_Cache[SL_MODEL_BASE].dwValid |= 2;
      EnableCache(1);
    }
  }
  // Recorded even when the model is unidentified, so m_nModel then holds SL_UNKNOWN.
  m_nModel = *model;
  return status;
}

// A count of 0 returns success without clearing. Otherwise only the oldest error is mapped and
// returned, and the whole stack is then cleared, so newer errors are dropped. If either inquiry
// fails, pending input is flushed, the stack is cleared and 61 is returned.
int32_t QXVNWIA_SCL::InquireOldestError() {
  int32_t count = 0;
  if (InquireNumber(SL_ERROR_COUNT, 'R', &count) == SL_SUCCESS) {
    if (count == 0) return SL_SUCCESS;
    int32_t error = 0;
    if (InquireNumber(SL_OLDEST_ERROR, 'R', &error) == SL_SUCCESS) {
      int32_t mapped = MapDeviceError(error);
      SendCommand(SL_CLEAR_ERRORS, 0);
      return mapped;
    }
  }
  FlushTheScanner();
  SendCommand(SL_CLEAR_ERRORS, 0);
  return SL_ERROR_STACK_UNREADABLE;
}

// Checks the error stack first, then requests the lock, then reads the lock id; an id of 0 means
// no lock was granted. On success it returns the InquireOldestError result, so a mapped device
// error can come back even though the lock is held.
int32_t QXVNWIA_SCL::LockScanner(int32_t timeout) {
  m_pTraceLog->Trace(2, "QXVNWIA_SCL::LockScanner entered: desired timeout: %d", timeout);
  int32_t r = InquireOldestError();
  if (r == SL_BADACCESS || r == SL_BADRESPONSE || r == SL_NULLRESPONSE) return SL_BADACCESS;
  if (r == SL_DEVICE_CANCEL) return SL_DEVICE_CANCEL;
  if (SendCommand(SL_DEVLOCK, 1) != SL_SUCCESS) {
    m_pTraceLog->Trace(0x80000000, "QXVNWIA_SCL::SetDevLock(SL_DEVLOCK_ID) Failed");
    return SL_BADRESPONSE;
  }
  char id[257] = {};
  int32_t length = 0;
  if (InquireString(SL_DEVLOCK_ID, id, 255, &length) != SL_SUCCESS) {
    m_pTraceLog->Trace(0x80000000, "QXVNWIA_SCL::InquireString(SL_DEVLOCK_ID) Failed");
    return SL_BADRESPONSE;
  }
  int32_t lockId = LeadingNumber(id);
  m_pTraceLog->Trace(8, "QXVNWIA_SCL::AcquireScanEngine Returned LockID = %s", id);
  if (lockId == 0) {
    // The flag is set briefly so that UnLockScanner actually sends the release commands; note that
    // UnLockScanner also disconnects the transport.
    m_bDevLockHeld = 1;
    UnLockScanner();
    m_bDevLockHeld = 0;
    m_pTraceLog->Trace(0x40, "QXVNWIA_SCL::LockScanner released lock request ");
    return SL_ACCESSDENIED;
  }
  m_bDevLockHeld = 1;
  m_pTraceLog->Trace(0x40, "QXVNWIA_SCL::LockScanner we have a lock ");
  // A failed timeout setting is only traced, and the lock stays held.
  if (SendCommand(SL_DEVLOCK_TIMEOUT, timeout) != SL_SUCCESS)
    m_pTraceLog->Trace(0x80000000, "QXVNWIA_SCL::LockScanner error setting lock timeout");
  return r;
}

// Sends the timeout reset and then the release, but only while a lock is held. If the release
// fails, the flag stays set so a later call retries. DisconnectIO runs in every case.
int32_t QXVNWIA_SCL::UnLockScanner() {
  int32_t status = SL_SUCCESS;
  if (m_bDevLockHeld) {
    SendCommand(SL_DEVLOCK_TIMEOUT, 0);
    status = SendCommand(SL_DEVLOCK, 0);
    if (status == SL_SUCCESS) {
      m_bDevLockHeld = 0;
      m_pTraceLog->Trace(0x40, "QXVNWIA_SCL::UnLockScanner called as had a lock ");
    } else {
      m_pTraceLog->Trace(0x80000000, "QXVNWIA_SCL::UnLockScanner failed ");
    }
  }
  DisconnectIO();
  return status;
}

int32_t QXVNWIA_SCL::SetDeviceTimeout(int32_t timeout) {
  m_pTraceLog->Trace(2, "QXVNWIA_SCL::SetDeviceTimeout entered: desired timeout: %d", timeout);
  char id[257] = {};
  int32_t length = 0;
  if (InquireString(SL_DEVLOCK_ID, id, 255, &length) != SL_SUCCESS) {
    m_pTraceLog->Trace(0x80000000, "QXVNWIA_SCL::SetDeviceTimeout InquireString(SL_DEVLOCK_ID) failed");
    return SL_BADRESPONSE;
  }
  // A lock id of 0 means the session holds no lock, so no timeout is sent and success is reported.
  if (LeadingNumber(id) == 0) {
    m_pTraceLog->Trace(0x40, "QXVNWIA_SCL::SetDeviceTimeout doesn't have a lock ");
    return SL_SUCCESS;
  }
  int32_t status = SendCommand(SL_DEVLOCK_TIMEOUT, timeout);
  if (status != SL_SUCCESS) m_pTraceLog->Trace(0x80000000, "QXVNWIA_SCL::SetDeviceTimeout failed ");
  return status;
}

// The byte count follows from the type. Types 31 and 32 take the length of data as nul-terminated
// text, so a null data gives count 0 and a zero-byte download.
int32_t QXVNWIA_SCL::DownloadClrMap(int32_t type, const BYTE* data) {
  int32_t count = 0;
  switch (type) {
    case 0: count = 64; break;
    case 1:
    case 5: count = 256; break;
    case 2:
    case 9: count = 18; break;
    case 3:
    case 7: count = 192; break;
    case 4: count = 3; break;
    case 6: count = 1024; break;
    case 8:
    case 12: count = 6; break;
    case 10: count = 774; break;
    case 11: count = 258; break;
    case 15: count = 18411; break;
    case 31:
    case 32: count = data ? int32_t(std::strlen(reinterpret_cast<const char*>(data))) : 0; break;
    default: return SL_NOTVALID;
  }
  if (!data && count) return SL_INVALIDARG;
  // Types 2 and 15 need the model; type 15 is skipped with success for models 67 to 70.
  if (type == 2 || type == 15) {
    int32_t model = 0;
    if (InquireModel(&model) != SL_SUCCESS) return SL_BADACCESS;
    if (type == 15 && model >= 67 && model <= 70) {
      m_pTraceLog->Trace(8, "QXVNWIA_SCL::Scan Download CLRMAP: Model %d skip", model);
      return SL_SUCCESS;
    }
  }
  m_pTraceLog->Trace(8, "QXVNWIA_SCL::Scan Download CLRMAP (Type: %d, count %d:) Model %d", type, count, m_nModel);
  // Sends type, then length, then the bytes, stopping at the first step that fails.
  int32_t status = SendCommand(SL_DOWNLOAD_TYPE, type);
  if (status != SL_SUCCESS) return status;
  status = SendCommand(SL_DOWNLOAD_LENGTH, count);
  if (status != SL_SUCCESS) return status;
  // A short write is reported as bad access.
  if (SendToScanner(data, count) != count) return SL_BADACCESS;
  return SL_SUCCESS;
}

// Goes through SendCommand. When the send succeeds, Cache_Scl_Val_Update resets the upscaling
// state and forgets the window values.
int32_t QXVNWIA_SCL::Reset() { return SendCommand(SL_RESET, 0); }
