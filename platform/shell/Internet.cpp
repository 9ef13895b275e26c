// wininet.dll's connection check: the machine profile says whether the Internet is reachable.
#include "platform/Boundary.h"
#include "platform/Machine.h"
#include "platform/Shell.h"
#include "platform/internal/UiScript.h"

// Without a current machine, a default MachineProfile gives the answer. The answer is recorded as
// the call's error and is also returned.
PLATFORM_API DWORD InternetAttemptConnect(DWORD dwReserved) try {
  auto machine = platform::CurrentMachine();
  bool connected = machine ? machine->Profile().internetConnected : platform::MachineProfile{}.internetConnected;
  DWORD answer = connected ? ERROR_SUCCESS : ERROR_INTERNET_DISCONNECTED;
  platform::UiCall call;
  call.kind = "InternetAttemptConnect";
  call.flags = dwReserved;
  call.error = answer;
  platform::RecordUiCall(std::move(call));
  return answer;
} catch (...) {
  // Any exception, for example from recording the call, is reported as this error.
  return ERROR_NOT_ENOUGH_MEMORY;
}
