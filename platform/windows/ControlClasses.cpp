// Registration of the standard controls' classes.
#include "WindowState.h"

namespace platform::win {

void RegisterButtonAndStatic();
void RegisterEdit();
void RegisterLists();
void RegisterTabControl();
void RegisterCommonControls();

void RegisterControlClasses() {
  RegisterButtonAndStatic();
  RegisterEdit();
  RegisterLists();
  RegisterTabControl();
  RegisterCommonControls();
}

}  // namespace platform::win
