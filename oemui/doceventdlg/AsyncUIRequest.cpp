// The asyncPrintUIRequest texts of jobprompts' requests and the request buffer.
#include "AsyncUIRequest.h"

#include <cstring>

#include "DriverComponents.h"

namespace {

// kHead ends right after the opening quote of the dll attribute, so the library name is copied
// straight after it. Each tail then begins by closing that quote.
constexpr WCHAR kHead[] = u"<?xml version=\"1.0\" ?><asyncPrintUIRequest xmlns=\"" ASYNC_PRINT_UI_REQUEST_NAMESPACE_V1
    u"\"><v1><requestOpen><customData dll=\"";
constexpr WCHAR kModal[] =
    u"\" entrypoint=\"EvtDlgAsyncUIEntryPointManualDuplexModal\" bidi=\"true\"></customData></requestOpen></v1>"
    u"</asyncPrintUIRequest>";
constexpr WCHAR kModeless[] =
    u"\" entrypoint=\"EvtDlgAsyncUIEntryPointManualDuplexModeless\" bidi=\"true\"></customData></requestOpen></v1>"
    u"</asyncPrintUIRequest>";
constexpr WCHAR kWarning[] =
    u"\" entrypoint=\"EvtDlgAsyncUIEntryPointJobUI\" bidi=\"true\"></customData></requestOpen></v1>"
    u"</asyncPrintUIRequest>";
// These asserts fix the unit counts, without terminators, that the length arithmetic below relies
// on: 144 for the head, 122 for the modal tail and 125 for the modeless tail.
static_assert(sizeof(kHead) / sizeof(WCHAR) - 1 == 144);
static_assert(sizeof(kModal) / sizeof(WCHAR) - 1 == 122);
static_assert(sizeof(kModeless) / sizeof(WCHAR) - 1 == 125);

// Any value outside the three enumerators leaves the switch and gets the warning tail.
const WCHAR* Tail(AsyncUIRequestKind kind) {
  switch (kind) {
    case AsyncUIRequestKind::ManualDuplexModal: return kModal;
    case AsyncUIRequestKind::ManualDuplexModeless: return kModeless;
    case AsyncUIRequestKind::Warning: return kWarning;
  }
  return kWarning;
}

}  // namespace

// The block holds head + name + tail + 1 units. For example, the default name "jobprompts.DLL" (14
// units) with the modal tail gives 144 + 14 + 122 + 1 = 281 units, or 562 bytes. The tail is
// copied together with its terminator, so the text ends in exactly one zero unit.
WCHAR* BuildAsyncUIText(AsyncUIRequestKind kind, const WCHAR* libraryName) {
  // A name that fails IsPlainFileName never reaches the dll attribute; the default name takes its
  // place.
  const WCHAR* name = IsPlainFileName(libraryName) ? libraryName : kJobPromptsDefaultName;
  const WCHAR* tail = Tail(kind);
  size_t head = sizeof(kHead) / sizeof(WCHAR) - 1, nameLength = static_cast<size_t>(lstrlenW(name)),
         tailLength = static_cast<size_t>(lstrlenW(tail));
  auto* text = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (head + nameLength + tailLength + 1) * sizeof(WCHAR)));
  if (!text) return nullptr;
  std::memcpy(text, kHead, head * sizeof(WCHAR));
  std::memcpy(text + head, name, nameLength * sizeof(WCHAR));
  std::memcpy(text + head + nameLength, tail, (tailLength + 1) * sizeof(WCHAR));
  return text;
}

// *size is zeroed first, so every failure leaves it at 0. LMEM_ZEROINIT makes the 20 trailer bytes
// zero without a separate write, and a zero recordSize skips the record copy, leaving text
// followed directly by the trailer.
BYTE* BuildAsyncUIRequest(AsyncUIRequestKind kind, const WCHAR* libraryName, const void* record, size_t recordSize,
                          DWORD* size) {
  *size = 0;
  WCHAR* text = BuildAsyncUIText(kind, libraryName);
  if (!text) return nullptr;
  // textBytes includes the terminator, so the record starts right after the text's zero unit.
  size_t textBytes = (static_cast<size_t>(lstrlenW(text)) + 1) * sizeof(WCHAR);
  size_t total = textBytes + recordSize + kAsyncUIRequestTrailer;
  auto* buffer = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, total));
  if (buffer) {
    std::memcpy(buffer, text, textBytes);
    if (recordSize) std::memcpy(buffer + textBytes, record, recordSize);
    *size = static_cast<DWORD>(total);
  }
  // The text is freed on both paths; the returned buffer belongs to the caller.
  LocalFree(text);
  return buffer;
}
