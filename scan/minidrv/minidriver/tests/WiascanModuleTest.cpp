// wiascan.dll loads on its own: the engine and the profiles find every service they need inside it.
#include <gtest/gtest.h>

#include "platform/Base.h"
#include "platform/Modules.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

TEST(WiascanModule, LoadsAndUnloads) {
  platform::testing::TempMachine machine;
  constexpr const char16_t* kFolder = u"C:\\Windows\\System32";
  ASSERT_TRUE(platform::testing::InstallBuiltModule(u"wiascan.dll", kFolder));
  HMODULE module = LoadLibraryW(u"C:\\Windows\\System32\\wiascan.dll");
  ASSERT_NE(module, nullptr) << GetLastError();
  EXPECT_NE(GetProcAddress(module, "DllMain"), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}
