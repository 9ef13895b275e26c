// Host-application identification: quirk bits of the table by the host program's name.
#include <gtest/gtest.h>

#include "CAppIdentifier.h"
#include "platform/testing/TempMachine.h"

namespace {

// Each case gives the program path to set before identifying and the whole quirk word expected.
struct Host {
  const char* name;
  const char16_t* path;
  DWORD quirks;
};

class CAppIdentifierTest : public ::testing::TestWithParam<Host> {
 protected:
  platform::testing::TempMachine machine_;
};

TEST_P(CAppIdentifierTest, QuirkBitsOfTheHost) {
  // Identify reads the path set here, so it must be set before the object identifies.
  platform::SetApplicationPath(GetParam().path);
  CAppIdentifier app;
  app.Identify();
  EXPECT_EQ(app.GetQuirkBits(), GetParam().quirks);
  // The default path is put back so the host of this case does not carry over.
  platform::SetApplicationPath(u"C:\\WINDOWS\\system32\\test.exe");
}

// A path without ".exe" matches nothing, even though GetQuirkBitsForName accepts a bare name.
INSTANTIATE_TEST_SUITE_P(
    Hosts, CAppIdentifierTest,
    ::testing::Values(Host{"Excel", u"C:\\Office\\excel.exe", 0x80008000}, Host{"Photoshop", u"C:\\Adobe\\Photoshop.exe", 0x200B0001},
                      Host{"ImageReady", u"C:\\Adobe\\ImageReady.exe", 0x00010000},
                      Host{"IllustratorRow22", u"C:\\Adobe\\ILLUSTRA.EXE", 0x00010021},
                      Host{"NotepadWithBoundsNeverMatches", u"C:\\WINDOWS\\notepad.exe", 0},
                      Host{"NoExtension", u"C:\\apps\\excel", 0}, Host{"Unknown", u"C:\\apps\\editor.exe", 0}),
    [](const ::testing::TestParamInfo<Host>& i) { return std::string(i.param.name); });

// Name lookup ignores case and the extension. Without Identify there is no host name.
TEST(CAppIdentifierNameTest, LooksUpAnAnsiName) {
  platform::testing::TempMachine machine;
  CAppIdentifier app;
  EXPECT_EQ(app.GetQuirkBitsForName("OUTLOOK.EXE"), 0x40000000u);
  EXPECT_EQ(app.GetQuirkBitsForName("outlook"), 0x40000000u);
  EXPECT_EQ(app.GetQuirkBitsForName("nothing.exe"), 0u);
  EXPECT_EQ(app.GetHostExeName(), nullptr);
}

}  // namespace
