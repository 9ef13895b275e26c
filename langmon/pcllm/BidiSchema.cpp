// Bidirectional schema answers: the schema list, single values read from the device at the time
// of the request, and the alerts of GetAll, built in the router's response containers.
#include <algorithm>
#include <cstring>

#include "MonitorPort.h"
#include "platform/Base.h"
#include "platform/Boundary.h"
#include "platform/Errors.h"

namespace {

// SchemaIndex returns positions in this array and SendRecvBidi switches on them, so the order must
// stay fixed.
const WCHAR* const kSchema[] = {u"/Printer/Installableoption/Duplexunit", u"/Capability/MultiChannel",
                                u"/Communication/Version",                u"/Communication/BidiProtocol",
                                u"/Printer/BlackInk1/Level",              u"/Printer/PenStatus",
                                u"/Printer/Alerts",                       u"/Printer/InputBin"};
// Must equal the array's length: it sizes the EnumSchema container and bounds SchemaIndex.
constexpr DWORD kSchemaCount = 8;

using AllocContainer = PBIDI_RESPONSE_CONTAINER (*)(DWORD);
using AllocMem = LPVOID (*)(size_t);

// A copy of a text in router memory, at most 255 characters.
LPWSTR CopyText(AllocMem alloc, LPCWSTR text) {
  // A longer text is cut: 300 characters give 255 plus the terminator. Null is returned when
  // router memory runs out, and it stays in the response entry.
  int length = std::min(lstrlenW(text), 255);
  auto* copy = static_cast<LPWSTR>(alloc(size_t(length + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  std::memcpy(copy, text, size_t(length) * sizeof(WCHAR));
  copy[length] = 0;
  return copy;
}

// Case-insensitive match against the schema list; -1 for a null or unlisted path.
int SchemaIndex(LPCWSTR path) {
  if (!path) return -1;
  for (DWORD i = 0; i < kSchemaCount; ++i) {
    if (lstrcmpiW(path, kSchema[i]) == 0) return int(i);
  }
  return -1;
}

// The device's status record read now, through the same device-ID path as the status watch;
// false when the device cannot be read or reports no status.
bool ReadStatusRecord(MonitorPort* port, DeviceStatusRecord* record) {
  BYTE text[kDeviceIdBufferSize];
  DWORD n = 0;
  // False both when the port monitor cannot read and when the device sent no bytes.
  if (!QueryDeviceId(port, nullptr, 0, text, &n) || n == 0) return false;
  char* status = ParseDeviceId(reinterpret_cast<char*>(text));
  if (!status) return false;
  DecodeStatus(status, record);
  return true;
}

// Each query reads the device again; -1 when no status record can be read.
LONG QueryDuplexUnit(MonitorPort* port) {
  DeviceStatusRecord r{};
  return ReadStatusRecord(port, &r) ? DuplexUnitOf(r) : -1;
}

LONG QueryInputBin(MonitorPort* port) {
  DeviceStatusRecord r{};
  return ReadStatusRecord(port, &r) ? InputBinOf(r) : -1;
}

LONG QueryPenStatus(MonitorPort* port) {
  DeviceStatusRecord r{};
  return ReadStatusRecord(port, &r) ? PenStatusOf(r) : -1;
}

bool IsAction(LPCWSTR action, LPCWSTR name) {
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, action, -1, name, -1) == CSTR_EQUAL;
}

}  // namespace

namespace {

// Every path returns 0; the only result is the container in *ppResData, which stays null on any
// failure.
DWORD SendRecvBidi(HANDLE hPort, LPCWSTR pAction, PBIDI_REQUEST_CONTAINER pReqData,
                   PBIDI_RESPONSE_CONTAINER* ppResData) {
  if (!ppResData) return 0;
  *ppResData = nullptr;
  auto* port = static_cast<MonitorPort*>(hPort);
  if (!port || port->dwSignature != kMonitorPortSignature || !pAction) return 0;
  // RouterProc is called under g_csMonitor, as it requires.
  EnterCriticalSection(&g_csMonitor);
  auto allocContainer = reinterpret_cast<AllocContainer>(RouterProc("RouterAllocBidiResponseContainer"));
  auto allocMem = reinterpret_cast<AllocMem>(RouterProc("RouterAllocBidiMem"));
  LeaveCriticalSection(&g_csMonitor);
  if (!allocContainer || !allocMem) return 0;
  // EnumSchema ignores the request data and lists every schema path.
  if (IsAction(pAction, BIDI_ACTION_ENUM_SCHEMA)) {
    PBIDI_RESPONSE_CONTAINER c = allocContainer(kSchemaCount);
    if (!c) return 0;
    c->Version = 1;
    c->Count = kSchemaCount;
    for (DWORD i = 0; i < kSchemaCount; ++i) {
      c->aData[i].data.dwBidiType = BIDI_TEXT;
      c->aData[i].data.u.sData = CopyText(allocMem, kSchema[i]);
    }
    *ppResData = c;
    return 0;
  }
  // A null request container counts as zero requests, giving an empty container.
  DWORD requests = pReqData ? pReqData->Count : 0;
  if (IsAction(pAction, BIDI_ACTION_GET)) {
    PBIDI_RESPONSE_CONTAINER c = allocContainer(requests);
    if (!c) return 0;
    c->Version = 1;
    c->Count = requests;
    // Each entry keeps its request's index in dwReqNumber. Schemas with no case here (indexes 3, 4
    // and 6) and unlisted paths get E_FAIL, with no data and no schema copy.
    for (DWORD i = 0; i < requests; ++i) {
      BIDI_RESPONSE_DATA& e = c->aData[i];
      e.dwReqNumber = i;
      int index = SchemaIndex(pReqData->aData[i].pSchema);
      switch (index) {
        case 0: e.data.dwBidiType = BIDI_INT; e.data.u.iData = QueryDuplexUnit(port); break;
        // MultiChannel and Version are fixed answers; the device is not read for them.
        case 1: e.data.dwBidiType = BIDI_BOOL; e.data.u.bData = FALSE; break;
        case 2: e.data.dwBidiType = BIDI_INT; e.data.u.iData = 1; break;
        case 5: e.data.dwBidiType = BIDI_INT; e.data.u.iData = QueryPenStatus(port); break;
        case 7: e.data.dwBidiType = BIDI_INT; e.data.u.iData = QueryInputBin(port); break;
        default: e.dwResult = DWORD(E_FAIL); continue;
      }
      e.pSchema = CopyText(allocMem, kSchema[index]);
    }
    *ppResData = c;
    return 0;
  }
  if (IsAction(pAction, BIDI_ACTION_GET_ALL)) {
    DWORD entries = 0;
    // The container is sized before filling, so this first pass counts three entries per Alerts
    // request and one per other: requests [Alerts, PenStatus] give 4.
    for (DWORD i = 0; i < requests; ++i) entries += SchemaIndex(pReqData->aData[i].pSchema) == 6 ? 3 : 1;
    PBIDI_RESPONSE_CONTAINER c = allocContainer(entries);
    if (!c) return 0;
    c->Version = 1;
    DWORD at = 0;
    for (DWORD i = 0; i < requests; ++i) {
      if (SchemaIndex(pReqData->aData[i].pSchema) == 6) {
        for (int k = 0; k < 3; ++k, ++at) {
          BIDI_RESPONSE_DATA& e = c->aData[at];
          e.dwReqNumber = i;
          e.pSchema = CopyText(allocMem, u"/Printer/Alerts/1/Name");
          e.data.dwBidiType = BIDI_ENUM;
          e.data.u.sData = CopyText(allocMem, u"CoverOpen");
        }
      } else {
        c->aData[at].dwReqNumber = i;
        c->aData[at].dwResult = DWORD(E_FAIL);
        ++at;
      }
    }
    // The count comes from the entries filled, which match the first pass's total.
    c->Count = at;
    *ppResData = c;
    return 0;
  }
  return 0;
}

}  // namespace

// The access bit is not used.
DWORD LmSendRecvBidiDataFromPort(HANDLE hPort, DWORD /*dwAccessBit*/, LPCWSTR pAction,
                                 PBIDI_REQUEST_CONTAINER pReqData, PBIDI_RESPONSE_CONTAINER* ppResData) {
  // The entry's result is always 0; a failure leaves the caller without a container.
  platform::GuardedStatus([&]() -> LONG { return LONG(SendRecvBidi(hPort, pAction, pReqData, ppResData)); });
  return 0;
}
