// Rotate node: quarter and half turns pixel for pixel, its temporary page store, and the angle
// events.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AttributeIds.h"
#include "CRotateNode.h"
#include "FilterTestSupport.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "platform/testing/TempMachine.h"

namespace {

// The page turned clockwise by `angle`, computed pixel by pixel from the definition.
std::vector<uint16_t> Turned(const std::vector<uint16_t>& page, int32_t w, int32_t h, int32_t ch, int32_t angle) {
  // For quarter turns the output is h wide and w high; for a half turn the sizes stay the same.
  std::vector<uint16_t> out(page.size());
  const int32_t ow = angle == 180 ? w : h, oh = angle == 180 ? h : w;
  for (int32_t u = 0; u < oh; ++u)
    for (int32_t j = 0; j < ow; ++j) {
      int32_t x, y;
      // At 90 degrees, output row u is source column u read from the bottom up. In the 4 × 3 test,
      // row 0 takes 20, 10 and 0.
      if (angle == 90) x = u, y = h - 1 - j;
      else if (angle == 270) x = w - 1 - u, y = j;
      else x = w - 1 - j, y = h - 1 - u;
      for (int32_t k = 0; k < ch; ++k)
        out[(static_cast<size_t>(u) * ow + j) * ch + k] = page[(static_cast<size_t>(y) * w + x) * ch + k];
    }
  return out;
}

struct TurnCase {
  const char* name;
  bool colour;
  int32_t angle;
};
class Turns : public ::testing::TestWithParam<TurnCase> {};
TEST_P(Turns, NonSquarePagePixelForPixel) {
  const TurnCase& c = GetParam();
  platform::testing::TempMachine machine;
  const int32_t w = 13, h = 7, ch = c.colour ? 3 : 1;
  // The angle is folded into 0..359, so 450 gives 90 and −90 gives 270.
  const int32_t turn = (c.angle % 360 + 360) % 360;
  std::vector<uint16_t> page(static_cast<size_t>(w) * h * ch);
  // Each sample gets a distinct value (at most 1912 here), so any pixel out of place shows.
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint16_t>(i * 7 + 1);
  for (int32_t band : {1, 3, 40}) {
    AttributeBus bus;
    PageSource source(c.colour, w, h, page);
    CRotateNode node(&bus);
    node.SetAttribute(DV_ATTR_ROTATION, c.angle);
    node.SetSource(&source);
    // The temporary machine is needed because the node keeps the page in a temporary store file.
    NodeRun run = RunNode(node, band);
    ASSERT_EQ(run.openStatus, kStatusOk);
    EXPECT_EQ(run.lines, turn == 180 ? h : w);
    EXPECT_EQ(run.samples, Turned(page, w, h, ch, turn)) << "band " << band;
    // The output format reports the swapped sizes for quarter turns.
    EXPECT_EQ(node.outputFormat.width, turn == 180 ? w : h);
    EXPECT_EQ(node.outputFormat.lines, turn == 180 ? h : w);
  }
}
INSTANTIATE_TEST_SUITE_P(Angles, Turns,
                         ::testing::Values(TurnCase{"gray_90", false, 90}, TurnCase{"gray_180", false, 180},
                                           TurnCase{"gray_450_is_90", false, 450},
                                           TurnCase{"gray_minus_90_is_270", false, -90},
                                           TurnCase{"gray_270", false, 270}, TurnCase{"colour_90", true, 90},
                                           TurnCase{"colour_180", true, 180}, TurnCase{"colour_270", true, 270}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page of 600 columns: they come from the store in three strips (256, 256 and 88 columns).
TEST(CRotateNode, WidePageTurnsAcrossStrips) {
  platform::testing::TempMachine machine;
  const int32_t w = 600, h = 5;
  std::vector<uint16_t> page(static_cast<size_t>(w) * h * 3);
  // The values are scrambled from the index, so a column taken from the wrong strip shows up.
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  for (int32_t angle : {90, 270}) {
    AttributeBus bus;
    PageSource source(true, w, h, page);
    CRotateNode node(&bus);
    node.SetAttribute(DV_ATTR_ROTATION, angle);
    node.SetSource(&source);
    NodeRun run = RunNode(node, 40);
    ASSERT_EQ(run.lines, w);
    // The comparison is a plain bool, so a failure prints only the angle, not two vectors of 9000
    // samples.
    EXPECT_TRUE(run.samples == Turned(page, w, h, 3, angle)) << angle;
  }
}

TEST(CRotateNode, FourByThreeGrayTurnsIntoColumns) {
  platform::testing::TempMachine machine;
  const std::vector<uint16_t> page = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
  // The first output line of each turn is traced by hand: at 90 it is source column 0 bottom up,
  // and at 270 it is column 3 top down.
  for (auto [angle, first] : {std::pair{90, std::vector<uint16_t>{20, 10, 0}}, std::pair{270, std::vector<uint16_t>{3, 13, 23}}}) {
    AttributeBus bus;
    PageSource source(false, 4, 3, page);
    CRotateNode node(&bus);
    node.SetAttribute(DV_ATTR_ROTATION, angle);
    node.SetSource(&source);
    NodeRun run = RunNode(node, 1);
    ASSERT_EQ(run.lines, 4);
    EXPECT_EQ(std::vector<uint16_t>(run.samples.begin(), run.samples.begin() + 3), first);
  }
}

TEST(CRotateNode, ZeroAngleAndSmallPages) {
  platform::testing::TempMachine machine;
  AttributeBus bus;
  std::vector<uint16_t> page = RandomSamples(5 * 4, 1);
  PageSource source(false, 5, 4, page);
  CRotateNode node(&bus);
  // No rotation is set, so the page passes as it came and no store is opened.
  node.SetSource(&source);
  NodeRun run = RunNode(node, 3);
  EXPECT_EQ(run.samples, page);
  EXPECT_FALSE(node.StoreOpen());
  PageSource twoLines(false, 5, 2, RandomSamples(10, 2));
  node.SetAttribute(DV_ATTR_ROTATION, 90);
  node.SetSource(&twoLines);
  // A quarter turn of a page with only two lines is refused at Open, and Close is still called
  // afterwards.
  EXPECT_EQ(node.Open(), kStatusBadArgument);
  node.Close();
}

// A source that fails after its first lines, as a scan that breaks off.
class FailingSource : public PageSource {
 public:
  FailingSource() : PageSource(false, 6, 200, std::vector<uint16_t>(1200, 9)) {}
  PipelineStatus ReadLines(int32_t& count, CLineBand* band) override {
    // Only the first call delivers lines; every later call fails.
    if (++reads > 1) return kStatusSourceReadFailed;
    return PageSource::ReadLines(count, band);
  }
  int reads = 0;
};

bool Exists(const std::u16string& name) { return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(CRotateNode, PageStoreIsPrivateUniqueAndGoneAfterTheScan) {
  platform::testing::TempMachine machine;
  WCHAR temp[MAX_PATH];
  // GetTempPathW returns the length it wrote, and that length sizes the string.
  const std::u16string tempFolder(temp, GetTempPathW(MAX_PATH, temp));
  AttributeBus bus;
  PageSource a(false, 6, 5, RandomSamples(30, 3)), b(false, 6, 5, RandomSamples(30, 4));
  CRotateNode first(&bus), second(&bus);
  first.SetAttribute(DV_ATTR_ROTATION, 90);
  second.SetAttribute(DV_ATTR_ROTATION, 180);
  first.SetSource(&a);
  second.SetSource(&b);
  ASSERT_EQ(first.Open(), kStatusOk);
  ASSERT_EQ(second.Open(), kStatusOk);
  const std::u16string name = first.StoreName();
  EXPECT_EQ(name.substr(0, tempFolder.size()), tempFolder);
  // The test expects the store file to start with this prefix inside the temporary folder.
  EXPECT_EQ(name.substr(tempFolder.size(), 3), u"qxg");
  EXPECT_NE(name, second.StoreName());
  EXPECT_TRUE(Exists(name));
  // Nobody else can open the store while the node holds it.
  HANDLE other = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  // The test passes every share flag, so the open can fail only because the node's own handle
  // refuses sharing.
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  first.Close();
  EXPECT_FALSE(Exists(name));
  const std::u16string secondName = second.StoreName();
  // A node destroyed while open leaves no store behind.
  auto third = std::make_unique<CRotateNode>(&bus);
  PageSource c(false, 6, 5, RandomSamples(30, 5));
  third->SetAttribute(DV_ATTR_ROTATION, 270);
  third->SetSource(&c);
  ASSERT_EQ(third->Open(), kStatusOk);
  const std::u16string thirdName = third->StoreName();
  EXPECT_TRUE(Exists(thirdName));
  second.Close();
  EXPECT_FALSE(Exists(secondName));
  // Destroying the node without Close must also remove its store.
  third.reset();
  EXPECT_FALSE(Exists(thirdName));
}

TEST(CRotateNode, FailedScanStillDeletesTheStore) {
  platform::testing::TempMachine machine;
  AttributeBus bus;
  FailingSource source;
  CRotateNode node(&bus);
  node.SetAttribute(DV_ATTR_ROTATION, 90);
  node.SetSource(&source);
  ASSERT_EQ(node.Open(), kStatusOk);
  const std::u16string name = node.StoreName();
  CLineBand band(node.GetOutputFormat());
  band.Resize(3);
  int32_t n = 3;
  // The node reads the source again after the first band, so the failure reaches this read while
  // the store file is still open.
  EXPECT_EQ(node.ReadLines(n, &band), kStatusSourceReadFailed);
  EXPECT_TRUE(Exists(name));
  node.Close();
  EXPECT_FALSE(Exists(name));
}

// Angle events: a listener counts the notifications.
struct AngleWatcher : CAttributeClient {
  explicit AngleWatcher(AttributeBus* bus) : CAttributeClient(bus) {
    Subscribe(this, DV_ATTR_ROTATION);
    Subscribe(this, DV_EVT_ROTATION_ROUNDED);
  }
  ~AngleWatcher() override {
    Unsubscribe(this, DV_ATTR_ROTATION);
    Unsubscribe(this, DV_EVT_ROTATION_ROUNDED);
  }
  // Any notification other than the rotation id is counted as a rounded event.
  void OnAttributeChanged(int32_t id) override { (id == DV_ATTR_ROTATION ? rotation : rounded) += 1; }
  int rotation = 0, rounded = 0;
};

TEST(CRotateNode, AngleEvents) {
  AttributeBus bus;
  SettingsOwner settings(&bus);
  // The feeder id is registered before the node exists; switching it to 1 later changes the angle.
  settings.Set(DV_ATTR_FEEDER, 0);
  CRotateNode node(&bus);
  AngleWatcher watch(&bus);
  SetAttributeLong(&watch, DV_ATTR_ROTATION_REQUEST, 450);
  NotifyAttribute(&watch, DV_EVT_ROTATE_REQUEST);
  // The requested 450 is kept as given and raises no rounded event.
  EXPECT_EQ(node.angle, 450);
  EXPECT_EQ(watch.rounded, 0);
  const int before = watch.rotation;
  settings.Set(DV_ATTR_FEEDER, 1);
  // Switching the feeder turns 450 into 90 and sends one rotation notification.
  EXPECT_EQ(node.angle, 90);
  EXPECT_EQ(watch.rotation, before + 1);
  SetAttributeLong(&watch, DV_ATTR_ROTATION_REQUEST, 100);
  NotifyAttribute(&watch, DV_EVT_ROTATE_REQUEST);
  // A request of 100 leaves the angle at 90 and counts one rounded event; the later request of 0
  // counts a second one.
  EXPECT_EQ(node.angle, 90);
  EXPECT_EQ(watch.rounded, 1);
  SetAttributeLong(&watch, DV_ATTR_ROTATION_REQUEST, 0);
  NotifyAttribute(&watch, DV_EVT_ROTATE_REQUEST_2);
  EXPECT_EQ(node.angle, 0);
  EXPECT_EQ(watch.rounded, 2);
  NotifyAttribute(&watch, DV_EVT_ROTATE_270);
  NotifyAttribute(&watch, DV_EVT_ROTATE_RIGHT);
  // The 270 event followed by the right-turn event leaves the angle at 0.
  EXPECT_EQ(node.angle, 0);
  NotifyAttribute(&watch, DV_EVT_ROTATE_LEFT);
  EXPECT_EQ(node.angle, 270);
  NotifyAttribute(&watch, DV_EVT_MIRROR_TOGGLED);
  // A mirror toggle at 270 gives 90.
  EXPECT_EQ(node.angle, 90);
  NotifyAttribute(&watch, DV_EVT_ROTATE_180);
  const int rotations = watch.rotation;
  NotifyAttribute(&watch, DV_EVT_MIRROR_TOGGLED);
  EXPECT_EQ(node.angle, 180);
  // At 180 a mirror toggle keeps the angle and sends no rotation notification.
  EXPECT_EQ(watch.rotation, rotations);
  // TransformColor with a null argument returns 0.
  EXPECT_EQ(node.TransformColor(nullptr), 0);
}

}  // namespace
