// The fuzzing entries that keep a temporary machine for their whole process remove it when the
// process ends (libFuzzer ends with exit): each runs one input in a child of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "AboutStatusFuzzEntry.h"
#include "DeviceListsFuzzEntry.h"
#include "DevmodeFuzzEntry.h"
#include "EffectsDevmodeFuzzEntry.h"
#include "HelperXmlFuzzEntry.h"
#include "JobRecordFuzzEntry.h"
#include "LayoutFuzzEntry.h"
#include "PreviewFuzzEntry.h"
#include "QuickSetFuzzEntry.h"
#include "SetupFuzzEntries.h"
#include "TrayFormFuzzEntry.h"
#include "WizardFuzzEntry.h"
#include "platform/testing/TempMachine.h"

namespace {

namespace fs = std::filesystem;

struct EntryRow {
  const char* name;
  void (*run)(const uint8_t*, size_t);
};

template <int (*Entry)(const uint8_t*, size_t)>
void Returning(const uint8_t* data, size_t size) {
  Entry(data, size);
}

const EntryRow kEntries[] = {
    {"WatermarkPools", &WatermarkPoolFuzzOne},       {"PreviewState", &PreviewStateFuzzOne},
    {"EffectsDevmode", &EffectsDevmodeFuzzOne},      {"DeviceLists", &DeviceListsFuzzOne},
    {"QuickSet", &QuickSetFuzzOne},                  {"Devmode", &DevmodeFuzzOne},
    {"HelperXml", &HelperXmlFuzzOne},                {"TrayForm", &TrayFormFuzzOne},
    {"AboutStatus", &AboutStatusFuzzOne},            {"PrintPreview", &Returning<PreviewFuzzOne>},
    {"JobRecord", &Returning<JobRecordFuzzOne>},     {"SetupProfile", &Returning<ProfileFuzzOne>},
    {"SkinProfile", &Returning<SkinProfileFuzzOne>},
};

class FuzzEntryMachines : public ::testing::TestWithParam<EntryRow> {};

TEST_P(FuzzEntryMachines, RemovedWhenTheProcessEnds) {
  const char* base = std::getenv("QX_TEST_TMP");
  fs::path folder = fs::path(base && *base ? base : fs::temp_directory_path().c_str()) /
                    (std::string("entry-machines-") + GetParam().name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  // The child's machines go into a folder of their own; 3 when the entry made none there.
  const int status = platform::testing::RunInChild([&]() -> int {
    setenv("QX_TEST_TMP", folder.c_str(), 1);
    const uint8_t input[] = {1, 0, 0, 0};
    GetParam().run(input, sizeof(input));
    std::exit(fs::is_empty(folder) ? 3 : 0);
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::is_empty(folder)) << "a machine is left in " << folder;
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(FuzzEntry, FuzzEntryMachines, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<EntryRow>& info) { return std::string(info.param.name); });

}  // namespace
