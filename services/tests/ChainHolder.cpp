// qxchainholder.exe: takes the services chain's mutex in a second process, tells the test through
// the event "QxChainHeld", and lets go when "QxChainRelease" is set.
#include "platform/Machine.h"
#include "platform/Platform.h"

int main() {
  if (!platform::CurrentMachine()) return 90;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"SHRMUT_SrvChain");
  HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"QxChainHeld");
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, u"QxChainRelease");
  if (!mutex || !held || !release) return 91;
  if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 92;
  SetEvent(held);
  WaitForSingleObject(release, INFINITE);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  CloseHandle(held);
  CloseHandle(release);
  return 0;
}
