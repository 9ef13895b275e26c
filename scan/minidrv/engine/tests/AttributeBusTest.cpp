// Attribute bus: ownership, listeners, notifications and fixed point, driven as participants use it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AttributeBus.h"
#include "CAttributeCallbackPort.h"
#include "CAttributeMemberPort.h"
#include "CAttributePort.h"
#include "SpfRecords.h"

namespace {

// A participant that records every call it receives as "name:op:id".
class Recorder : public CAttributePort {
 public:
  // Every call is appended to the shared log, so a test can compare the exact order in which the
  // bus reached its participants.
  Recorder(AttributeBus* bus, std::string name, std::vector<std::string>* log)
      : CAttributePort(bus), m_name(std::move(name)), m_log(log) {}
  // Answers the same stored value for any id.
  int64_t GetAttribute(int32_t id) override {
    m_log->push_back(m_name + ":get:" + std::to_string(id));
    return value;
  }
  void SetAttribute(int32_t id, int64_t v) override {
    m_log->push_back(m_name + ":set:" + std::to_string(id));
    value = v;
  }
  // The onChanged hook lets a test act from inside a notification, which the reentrancy test
  // relies on.
  void OnAttributeChanged(int32_t id) override {
    m_log->push_back(m_name + ":changed:" + std::to_string(id));
    if (onChanged) onChanged(id);
  }
  int64_t value = 0;
  std::function<void(int32_t)> onChanged;

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
};

// The three recorders share one bus and one log; owner, a and b are only names, since ownership
// comes from RegisterAttribute.
class AttributeBusTest : public ::testing::Test {
 protected:
  AttributeBus bus;
  std::vector<std::string> log;
  Recorder owner{&bus, "owner", &log};
  Recorder a{&bus, "a", &log};
  Recorder b{&bus, "b", &log};
};

// A set on an id with no node returns false. Once b's subscription creates a node without an
// owner, the set returns true but still calls nobody, and a get returns 0.
TEST_F(AttributeBusTest, SetWithoutNodeOrOwnerCallsNobody) {
  EXPECT_FALSE(a.SetAttributeLong(20100, 5));
  b.Subscribe(20100);
  EXPECT_TRUE(a.SetAttributeLong(20100, 5));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(a.GetAttributeLong(20100), 0);
}

// The log shows the owner's set, then change calls to owner, b and a in that order.
TEST_F(AttributeBusTest, SetReachesOwnerThenListenersNewestFirstNeverTheOwner) {
  owner.RegisterAttribute(1);
  a.Subscribe(1);
  b.Subscribe(1);
  owner.Subscribe(1);
  log.clear();
  EXPECT_TRUE(a.SetAttributeLong(1, 42));
  EXPECT_EQ(log, (std::vector<std::string>{"owner:set:1", "owner:changed:1", "b:changed:1", "a:changed:1"}));
  EXPECT_EQ(a.GetAttributeLong(1), 42);
}

// One Unsubscribe drops both of a's entries. The owner, which is not subscribed here, gets only
// the set call.
TEST_F(AttributeBusTest, DuplicateSubscriptionsAreCalledTwiceAndRemovedTogether) {
  owner.RegisterAttribute(7);
  a.Subscribe(7);
  a.Subscribe(7);
  log.clear();
  b.SetAttributeLong(7, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"owner:set:7", "a:changed:7", "a:changed:7"}));
  a.Unsubscribe(7);
  log.clear();
  b.SetAttributeLong(7, 2);
  EXPECT_EQ(log, (std::vector<std::string>{"owner:set:7"}));
}

// Only b's SubscribeAndFire produces a call. The owner firing its own id calls nobody.
TEST_F(AttributeBusTest, SubscribeAndFireCallsOtherClientsOnceButNotTheOwner) {
  a.SubscribeAndFire(3);  // no owner yet: nobody is called
  owner.RegisterAttribute(3);
  log.clear();
  owner.SubscribeAndFire(3);
  EXPECT_TRUE(log.empty());
  b.SubscribeAndFire(3);  // value never set, still fired once
  EXPECT_EQ(log, (std::vector<std::string>{"b:changed:3"}));
}

// A second RegisterAttribute moves ownership to a. Listener b is told, the earlier owner is not,
// and later gets go to a.
TEST_F(AttributeBusTest, RegisterMovesOwnershipAndTellsListenersButNotTheEarlierOwner) {
  owner.RegisterAttribute(9);
  b.Subscribe(9);
  log.clear();
  a.RegisterAttribute(9);
  EXPECT_EQ(log, (std::vector<std::string>{"b:changed:9"}));
  log.clear();
  b.GetAttributeLong(9);
  EXPECT_EQ(log, (std::vector<std::string>{"a:get:9"}));
  // After the unregister, the get returns 0 and leaves out at 77, the real read gives 0.0, and
  // nobody is called.
  b.UnregisterAttribute(9);  // not the owner, still clears it
  log.clear();
  int64_t out = 77;
  EXPECT_EQ(b.GetAttributeLong(9, &out), 0);
  EXPECT_EQ(out, 77);
  EXPECT_EQ(b.GetAttributeReal(9), 0.0);
  EXPECT_TRUE(log.empty());
}

// Notify reaches listeners newest first even without an owner. Once an owner exists, the owner is
// called before them.
TEST_F(AttributeBusTest, NotifyReachesOwnerThenListenersAlsoWithoutOwner) {
  a.Subscribe(20069);
  b.Subscribe(20069);
  owner.NotifyAttribute(20069);
  EXPECT_EQ(log, (std::vector<std::string>{"b:changed:20069", "a:changed:20069"}));
  log.clear();
  owner.RegisterAttribute(20069);
  log.clear();
  a.NotifyAttribute(20069);
  EXPECT_EQ(log, (std::vector<std::string>{"owner:changed:20069", "b:changed:20069", "a:changed:20069"}));
}

// An owner answering 0 leaves the rectangle untouched. An owner answering a pointer gets the
// rectangle copied from it, so top is 10 and right is 40.
TEST_F(AttributeBusTest, RectOfOwnerAnsweringZeroLeavesOutputAlone) {
  owner.RegisterAttribute(20354);
  ScanRect out{1, 2, 3, 4};
  a.GetAttributeRect(20354, &out);
  EXPECT_EQ(out.bottom, 3);
  ScanRect stored{10, 20, 30, 40};
  owner.value = reinterpret_cast<int64_t>(&stored);
  a.GetAttributeRect(20354, &out);
  EXPECT_EQ(out.top, 10);
  EXPECT_EQ(out.right, 40);
}

// A record is copied at the reader's size: a 72-byte matrix kept on its own is read whole and
// nothing past it; the 144-byte record still comes whole. Out stays as it was without an answer.
TEST_F(AttributeBusTest, RecordsAreCopiedAtTheirOwnSize) {
  owner.RegisterAttribute(20186);
  SpfMatrix3x3 out{{7, 7, 7, 7, 7, 7, 7, 7, 7}};
  // The out pointer is returned even when the owner's 0 answer leaves the record as it was.
  EXPECT_EQ(GetAttributeRecord(&a, 20186, &out), &out);
  EXPECT_EQ(out.s[8], 7.0);
  auto matrix = std::make_unique<SpfMatrix3x3>(SpfMatrix3x3{{1, 2, 3, 4, 5, 6, 7, 8, 9}});
  owner.value = reinterpret_cast<int64_t>(matrix.get());
  GetAttributeRecord(&a, 20186, &out);
  EXPECT_EQ(std::memcmp(&out, matrix.get(), sizeof out), 0);
  auto film = std::make_unique<SpfNegMatrix6x3>();
  for (int i = 0; i < 18; ++i) film->s[i] = i + 0.5;
  owner.value = reinterpret_cast<int64_t>(film.get());
  SpfNegMatrix6x3 read{};
  // The value s[17] = 17.5 shows that all 18 doubles of the larger record came across.
  GetAttributeRecord(&a, 20186, &read);
  EXPECT_EQ(read.s[17], 17.5);
}

// Destroying a client clears the owner of the node it registered and removes its subscriptions.
// The node for id 11 stays, so a set on it still returns true.
TEST_F(AttributeBusTest, DestroyedClientLeavesNodesWithoutOwnerOrEntries) {
  auto gone = std::make_unique<Recorder>(&bus, "gone", &log);
  gone->RegisterAttribute(11);
  gone->Subscribe(12);
  owner.RegisterAttribute(12);
  gone.reset();
  log.clear();
  EXPECT_TRUE(a.SetAttributeLong(11, 1));
  a.SetAttributeLong(12, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"owner:set:12"}));
  ASSERT_NE(FindAttributeNode(&bus, 11), nullptr);
  EXPECT_EQ(FindAttributeNode(&bus, 11)->owner, nullptr);
}

// b is the newest listener on id 1. Inside its change call it sets id 2, whose whole notification
// runs nested before the outer one continues. It then removes itself and destroys the victim, so
// the victim is never called and the second set reaches only the owner.
TEST_F(AttributeBusTest, ReentrantNotificationsNestAndMayUnsubscribeOrDestroyListeners) {
  owner.RegisterAttribute(1);
  owner.RegisterAttribute(2);
  auto victim = std::make_unique<Recorder>(&bus, "victim", &log);
  victim->Subscribe(1);
  a.Subscribe(2);
  b.Subscribe(1);  // newest: called first, sets id 2 and removes the victim
  b.onChanged = [&](int32_t id) {
    if (id != 1) return;
    b.SetAttributeLong(2, 5);
    b.Unsubscribe(1);
    victim.reset();
  };
  log.clear();
  a.SetAttributeLong(1, 3);
  EXPECT_EQ(log, (std::vector<std::string>{"owner:set:1", "b:changed:1", "owner:set:2", "a:changed:2"}));
  log.clear();
  a.SetAttributeLong(1, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"owner:set:1"}));
}

struct FixedCase {
  const char* name;
  double real;
  int32_t fixed;
};
class FixedPoint : public ::testing::TestWithParam<FixedCase> {};
// Values are 16.16 fixed point, so 2.5 * 65536 = 163840. Note that -1.0 gives -65535, not -65536.
// Values of 40000 and above exceed INT32_MAX and saturate, as the negative ones do at INT32_MIN.
TEST_P(FixedPoint, RoundsAndSaturates) {
  EXPECT_EQ(RealToFixed(GetParam().real), GetParam().fixed);
}
INSTANTIATE_TEST_SUITE_P(Values, FixedPoint,
                         ::testing::Values(FixedCase{"one", 1.0, 65536}, FixedCase{"half", 0.5, 32768},
                                           FixedCase{"minus_one", -1.0, -65535}, FixedCase{"two_and_half", 2.5, 163840},
                                           FixedCase{"too_large", 40000.0, INT32_MAX},
                                           FixedCase{"too_small", -40000.0, INT32_MIN},
                                           FixedCase{"huge", 1e300, INT32_MAX}),
                         [](const auto& info) { return std::string(info.param.name); });

// The real value lands in the owner's 64-bit value as the sign-extended fixed value -65535.
// Reading it back divides by 65536, giving -65535 / 65536 rather than -1.0.
TEST_F(AttributeBusTest, SetRealStoresSignExtendedFixedPoint) {
  owner.RegisterAttribute(5);
  a.SetAttributeLong(5, 0);
  SetAttributeReal(&a, 5, -1.0);
  EXPECT_EQ(owner.value, -65535);
  EXPECT_DOUBLE_EQ(a.GetAttributeReal(5), -65535.0 / 65536.0);
}

// The callback and member ports forward to their functions and fall back to 0 / nothing.
struct Target {
  // Doubling the id makes the forwarded get recognisable, so id 40 reads back as 80.
  int64_t Get(int32_t id) { return id * 2; }
  void Set(int32_t, int64_t v) { stored = v; }
  void Changed(int32_t id) { changed = id; }
  int64_t stored = 0;
  int32_t changed = 0;
};

TEST_F(AttributeBusTest, CallbackAndMemberPortsForwardOrFallBack) {
  Target t;
  CAttributeMemberPort<Target> member(&bus, &t, &Target::Changed, &Target::Get, &Target::Set);
  member.RegisterAttribute(40);
  a.Subscribe(41);
  member.Subscribe(41);
  a.SetAttributeLong(40, 9);
  a.NotifyAttribute(41);
  EXPECT_EQ(t.stored, 9);
  EXPECT_EQ(t.changed, 41);
  EXPECT_EQ(a.GetAttributeLong(40), 80);

  // With all callbacks null, a get gives 0 and a set still returns true.
  CAttributeCallbackPort empty(&bus, nullptr, nullptr, nullptr, nullptr);
  empty.RegisterAttribute(42);
  EXPECT_EQ(a.GetAttributeLong(42), 0);
  EXPECT_TRUE(a.SetAttributeLong(42, 1));

  // The lambdas must convert to plain function pointers and so cannot capture; a static is what
  // the set callback can reach.
  static int64_t seen = 0;
  CAttributeCallbackPort port(&bus, &t, [](void*, int32_t) {}, [](void*, int32_t id) -> int64_t { return id + 1; },
                              [](void*, int32_t, int64_t v) { seen = v; });
  port.RegisterAttribute(43);
  a.SetAttributeLong(43, 12);
  EXPECT_EQ(seen, 12);
  // The get callback answers id + 1, so id 43 reads 44.
  EXPECT_EQ(a.GetAttributeLong(43), 44);
}

}  // namespace
