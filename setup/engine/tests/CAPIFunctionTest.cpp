// Tests of the optional system functions: binding by name and the failure values of missing ones.
#include <gtest/gtest.h>

#include <filesystem>

#include "CAPIFunction.h"
#include "SetupTestSupport.h"

using platform::testing::TempMachine;

namespace {

TEST(CAPIFunctionTest, MissingFunctionsAnswerTheirFailureValues) {
  TempMachine machine;
  CAPIFunction functions;
  EXPECT_EQ(functions.MoveFileEx("C:\\a", "C:\\b", 0), 0);  // before binding
  EXPECT_EQ(functions.CMP_WaitNoPendingInstallEvents(0), 0xFFFFFFFFu);
  ASSERT_TRUE(functions.LoadFunctions());
  ASSERT_TRUE(functions.LoadFunctions());
  EXPECT_TRUE(functions.IsBound("MoveFileExA"));
  EXPECT_TRUE(functions.IsBound("GradientFill"));  // the drawing area provides it
  EXPECT_TRUE(functions.IsBound("RegisterDeviceNotificationA"));  // the windows area provides it
  EXPECT_EQ(functions.RegisterDeviceNotification(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(functions.InitializeSecurityDescriptor(nullptr, 1), 0);
  setuptest::WriteFile(machine->DriveRoot('C') / "a.txt", "x");
  EXPECT_NE(functions.MoveFileEx("C:\\a.txt", "C:\\b.txt", 0), 0);
  EXPECT_TRUE(std::filesystem::exists(machine->DriveRoot('C') / "b.txt"));
}

}  // namespace
