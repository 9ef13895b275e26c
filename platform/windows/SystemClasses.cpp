// The window area's own classes: registered once, on first use of a class name.
#include <mutex>

#include "WindowState.h"

namespace platform::win {

void RegisterDialogClass();
void RegisterControlClasses();

void EnsureSystemClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterDialogClass();
    RegisterControlClasses();
  });
}

}  // namespace platform::win
