// The front end's property builder, capability list and item accessor against the service's item
// store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CWiaCapabilityList.h"
#include "CWiaItemProps.h"
#include "CWiaPropertySet.h"
#include "platform/Base.h"
#include "platform/testing/TempMachine.h"

namespace {

// Each constant pairs an access flag with the kind of valid values the property gets. kRead has no
// valid-value set, so a property added with it has only a current value.
constexpr ULONG kRwRange = WIA_PROP_RW | WIA_PROP_RANGE, kRwList = WIA_PROP_RW | WIA_PROP_LIST,
                kRwFlag = WIA_PROP_RW | WIA_PROP_FLAG, kRead = WIA_PROP_READ | WIA_PROP_NONE;
// kFormatA and kFormatB differ only in their last byte, which is enough for the GUID list tests to
// tell them apart.
DEFINE_GUID(kFormatA, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01);
DEFINE_GUID(kFormatB, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02);

// Each test gets a fresh TempMachine and one root item created in the service's store. The item's
// pointer doubles as the context that every wias* call and every Commit in these tests takes.
class WiaPropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names are BSTRs because wiasCreateDrvItem takes BSTR arguments; they are freed as soon
    // as the call returns.
    BSTR name = SysAllocString(u"\\Top"), full = SysAllocString(u"0000\\Root\\Top");
    ASSERT_EQ(wiasCreateDrvItem(WiaItemTypeImage | WiaItemTypeFile, name, full, nullptr, 0, nullptr, &item), S_OK);
    SysFreeString(name);
    SysFreeString(full);
    context = reinterpret_cast<BYTE*>(item);  // the service's item is its own context
    BYTE* check = nullptr;
    // Asking the store for the root of the new item must give the item itself, which proves it was
    // created as a root and the context cast is usable.
    ASSERT_EQ(wiasGetRootItem(context, &check), S_OK);
    ASSERT_EQ(check, context);
  }
  void TearDown() override { item->Release(); }

  // The write is checked with EXPECT, so a failed write is recorded but validation of that single
  // property still runs. A rejected value has already been written to the store by the time
  // validation reports on it.
  HRESULT Accepts(PROPID id, LONG value) {
    EXPECT_EQ(wiasWritePropLong(context, id, value), S_OK);
    PROPSPEC spec{};
    spec.ulKind = PRSPEC_PROPID;
    spec.propid = id;
    return wiasValidateItemProperties(context, 1, &spec);
  }
  LONG Long(PROPID id) {
    LONG v = -12345;
    EXPECT_EQ(wiasReadPropLong(context, id, &v, nullptr, TRUE), S_OK);
    return v;
  }

  platform::testing::TempMachine machine;
  IWiaDrvItem* item = nullptr;
  BYTE* context = nullptr;
};

TEST_F(WiaPropertiesTest, CommitWritesNamesValuesAndValidValues) {
  CWiaPropertySet set;
  const BYTE blob[] = {9, 8, 7, 6};
  set.AddLong(100, u"Plain", kRead, 7);
  // The valid bits are 0x5, so 0x4 is accepted below while 0x2 has a bit outside the mask and is
  // rejected.
  set.AddFlag(101, u"Flags", kRwFlag, 0x1, 0x5);
  // Arguments are value 300, nominal 150, min 75, max 1200, step 25. 1175 passes because (1175 -
  // 75) / 25 = 44 exactly. 1180 leaves a remainder of 5, and 50 is below the minimum.
  set.AddRange(102, u"Range", kRwRange, 300, 150, 75, 1200, 25);
  // The current value is 2 and the list is {1, 2, 4}; validation later accepts 4 and rejects 3,
  // which is not in the list.
  set.AddList(103, u"List", kRwList, 2, 1, {1, 2, 4});
  set.AddString(104, u"Text", kRead, u"scanner");
  set.AddGuid(105, u"Guid", kRead, kFormatA);
  // Current and nominal are both kFormatA and the list holds both formats. Reading 106 gives
  // kFormatA, and writing kFormatB still validates.
  set.AddGuidList(106, u"Formats", kRwList, kFormatA, kFormatA, {kFormatA, kFormatB});
  set.AddBinary(107, u"Bytes", kRead, sizeof(blob), blob);
  // GetHResult gathers every earlier Add failure, so S_OK here means all eight properties were
  // recorded before anything is written.
  ASSERT_EQ(set.GetHResult(), S_OK);
  ASSERT_EQ(set.Commit(context), S_OK);

  EXPECT_EQ(Long(100), 7);
  EXPECT_EQ(Long(102), 300);
  BSTR text = nullptr;
  ASSERT_EQ(wiasReadPropStr(context, 104, &text, nullptr, TRUE), S_OK);
  EXPECT_EQ(std::u16string(text), u"scanner");
  SysFreeString(text);
  GUID guid{};
  ASSERT_EQ(wiasReadPropGuid(context, 106, &guid, nullptr, TRUE), S_OK);
  EXPECT_TRUE(IsEqualGUID(guid, kFormatA));
  // Names reach the store: a property can be named instead of numbered.
  PROPSPEC byName{};
  byName.ulKind = PRSPEC_LPWSTR;
  byName.lpwstr = const_cast<LPOLESTR>(u"Range");
  PROPVARIANT value;
  ASSERT_EQ(wiasReadMultiple(context, 1, &byName, &value, nullptr), S_OK);
  // The read by name returns the range's current value 300, not its nominal 150.
  EXPECT_EQ(value.lVal, 300);
  // This releases whatever wiasReadMultiple placed in the PROPVARIANT.
  PropVariantClear(&value);

  // Valid values reach the store: the service's validation follows them.
  EXPECT_EQ(Accepts(101, 0x4), S_OK);
  EXPECT_EQ(Accepts(101, 0x2), E_INVALIDARG);
  EXPECT_EQ(Accepts(102, 1175), S_OK);
  EXPECT_EQ(Accepts(102, 1180), E_INVALIDARG);
  EXPECT_EQ(Accepts(102, 50), E_INVALIDARG);
  EXPECT_EQ(Accepts(103, 4), S_OK);
  EXPECT_EQ(Accepts(103, 3), E_INVALIDARG);
  GUID other = kFormatB;
  ASSERT_EQ(wiasWritePropGuid(context, 106, other), S_OK);
  PROPSPEC formats{};
  formats.ulKind = PRSPEC_PROPID;
  formats.propid = 106;
  EXPECT_EQ(wiasValidateItemProperties(context, 1, &formats), S_OK);
}

// AddRange on id 100 replaces the earlier AddLong, so the set counts two properties, not three.
// The stored value is the range's 10, and 21 fails because the range's maximum of 20 came along
// with it.
TEST_F(WiaPropertiesTest, TheLastAddOfAnIdWins) {
  CWiaPropertySet set;
  set.AddLong(100, u"First", kRead, 1);
  set.AddLong(101, u"Other", kRead, 5);
  set.AddRange(100, u"Second", kRwRange, 10, 10, 0, 20, 1);
  EXPECT_EQ(set.Count(), 2u);
  ASSERT_EQ(set.Commit(context), S_OK);
  EXPECT_EQ(Long(100), 10);
  EXPECT_EQ(Accepts(100, 21), E_INVALIDARG);
}

// The fields follow AddRange's argument order; added says whether the set should keep the
// property.
struct RangeCase {
  const char* name;
  LONG value, nominal, min, max, step;
  bool added;
};

class WiaPropertyRange : public WiaPropertiesTest, public ::testing::WithParamInterface<RangeCase> {};

// A rejected range never sets an error, so only Count shows whether it was kept.
TEST_P(WiaPropertyRange, AnInconsistentRangeIsLeftOutWithoutAnError) {
  const RangeCase& c = GetParam();
  CWiaPropertySet set;
  set.AddRange(200, u"Range", kRwRange, c.value, c.nominal, c.min, c.max, c.step);
  EXPECT_EQ(set.GetHResult(), S_OK);
  EXPECT_EQ(set.Count(), c.added ? 1u : 0u);
}

// The cases show the range rules: value and nominal must lie within [min, max], the extremes
// included, max must be strictly above min, and step must be nonzero. The fifth argument turns
// each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(Cases, WiaPropertyRange,
                         ::testing::Values(RangeCase{"Consistent", 5, 5, 0, 10, 1, true},
                                           RangeCase{"ValueAtLimits", 10, 0, 0, 10, 5, true},
                                           RangeCase{"MaxNotAboveMin", 0, 0, 0, 0, 1, false},
                                           RangeCase{"NominalOutside", 5, 11, 0, 10, 1, false},
                                           RangeCase{"ValueOutside", -1, 5, 0, 10, 1, false},
                                           RangeCase{"StepZero", 5, 5, 0, 10, 0, false}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST_F(WiaPropertiesTest, AFailedAddBlocksItsCommitAndClearStartsClean) {
  CWiaPropertySet set;
  set.AddLong(100, u"Before", kRead, 1);
  // The null name makes this Add fail with E_INVALIDARG, and that error stays in the set.
  set.AddLong(101, nullptr, kRead, 2);  // no name
  set.AddLong(102, u"After", kRead, 3);
  EXPECT_EQ(set.GetHResult(), E_INVALIDARG);
  EXPECT_EQ(set.Count(), 1u) << "nothing is added after the failure";
  EXPECT_EQ(set.Commit(context), E_INVALIDARG);
  LONG v = 0;
  EXPECT_EQ(wiasReadPropLong(context, 100, &v, nullptr, FALSE), S_FALSE) << "nothing was written";

  // The next build of the same set is not held back by the earlier failure.
  set.Clear();
  EXPECT_EQ(set.GetHResult(), S_OK);
  set.AddLong(100, u"Before", kRead, 1);
  ASSERT_EQ(set.Commit(context), S_OK);
  EXPECT_EQ(Long(100), 1);

  // The unary + turns each capture-less lambda into a plain function pointer, so the braced list
  // has one element type to iterate. The cases are an empty list, a null string, null bytes with a
  // nonzero count, and an empty GUID list.
  for (auto add : {+[](CWiaPropertySet& s) { s.AddList(1, u"L", kRwList, 0, 0, {}); },
                   +[](CWiaPropertySet& s) { s.AddString(1, u"S", kRead, nullptr); },
                   +[](CWiaPropertySet& s) { s.AddBinary(1, u"B", kRead, 4, nullptr); },
                   +[](CWiaPropertySet& s) { s.AddGuidList(1, u"G", kRwList, kFormatA, kFormatA, {}); }}) {
    set.Clear();
    add(set);
    EXPECT_EQ(set.GetHResult(), E_INVALIDARG);
  }
  set.Clear();
  EXPECT_EQ(set.Commit(context), S_OK) << "an empty set commits nothing";
  // An empty set commits with S_OK, but a null context is rejected even then.
  EXPECT_EQ(set.Commit(nullptr), E_INVALIDARG);
}

// Records with no event flag count as commands and the rest as events. GetAll merges them with the
// events first, in the order they were added, then the commands.
TEST(WiaCapabilityList, EventsComeFirstAndRecordsAreKeptOnce) {
  platform::testing::TempMachine machine;
  CWiaCapabilityList list;
  ASSERT_EQ(list.Add(kFormatA, u"Synchronize", u"Synchronize", 0, u"sti.dll,-2000"), S_OK);
  ASSERT_EQ(list.Add(kFormatB, u"Device connected", u"Device connected", WIA_NOTIFICATION_EVENT, u"sti.dll,-1001"),
            S_OK);
  ASSERT_EQ(list.Add(kFormatB, u"Button", u"Button", WIA_NOTIFICATION_EVENT | WIA_ACTION_EVENT, u"sti.dll,-1001"),
            S_OK);
  // A null name is rejected and not counted, so the totals below stay at one command and two
  // events.
  EXPECT_EQ(list.Add(kFormatA, nullptr, u"x", 0, u"y"), E_INVALIDARG);
  EXPECT_EQ(list.GetCommandCount(), 1);
  EXPECT_EQ(list.GetEventCount(), 2);
  EXPECT_EQ(list.GetCount(), 3);
  WIA_DEV_CAP_DRV* all = list.GetAll();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(std::u16string(all[0].wszName), u"Device connected");
  EXPECT_EQ(std::u16string(all[1].wszName), u"Button");
  EXPECT_EQ(std::u16string(all[2].wszName), u"Synchronize");
  EXPECT_EQ(all[1].ulFlags, ULONG(WIA_NOTIFICATION_EVENT | WIA_ACTION_EVENT));
  // Asked again, the merged array is the same; a new record rebuilds it.
  EXPECT_EQ(list.GetAll(), all);
  ASSERT_EQ(list.Add(kFormatA, u"Build", u"Build", 0, u"i"), S_OK);
  // GetCount reports the size of the last merged array, not the number of records. The new command
  // shows up only after GetAll rebuilds the array.
  EXPECT_EQ(list.GetCount(), 3) << "the merged array is rebuilt on demand";
  all = list.GetAll();
  EXPECT_EQ(list.GetCount(), 4);
  // Build lands at index 3, after both events and after Synchronize, the earlier command.
  EXPECT_EQ(std::u16string(all[3].wszName), u"Build");
}

TEST_F(WiaPropertiesTest, ItemPropsReadsWritesAndGuardsTheDestination) {
  CWiaItemProps props;
  LONG v = 0;
  // Before SetItem, reads and writes fail with E_POINTER. A null item or a null output pointer
  // gives E_INVALIDARG instead.
  EXPECT_EQ(props.ReadLong(100, &v), E_POINTER);
  EXPECT_EQ(props.WriteLong(100, 1), E_POINTER);
  EXPECT_EQ(props.SetItem(nullptr), E_INVALIDARG);
  ASSERT_EQ(props.SetItem(context), S_OK);
  EXPECT_EQ(props.ReadLong(100, nullptr), E_INVALIDARG);

  CWiaPropertySet set;
  const BYTE blob[] = {1, 2, 3, 4};
  // Only this property is writable, because it carries WIA_PROP_RW.
  set.AddLong(100, u"Long", WIA_PROP_RW | WIA_PROP_NONE, 5);
  set.AddBinary(101, u"Bytes", kRead, sizeof(blob), blob);
  set.AddGuid(102, u"Guid", kRead, kFormatA);
  ASSERT_EQ(set.Commit(context), S_OK);

  EXPECT_EQ(props.WriteLong(100, 42), S_OK);
  EXPECT_EQ(props.ReadLong(100, &v), S_OK);
  EXPECT_EQ(v, 42);
  // A string write to a long property still returns S_OK, yet the long keeps 42, as the next line
  // checks.
  EXPECT_EQ(props.WriteString(100, u"ignored"), S_OK);
  EXPECT_EQ(Long(100), 42);
  ASSERT_EQ(props.WriteGuid(102, kFormatB), S_OK);
  GUID g{};
  ASSERT_EQ(props.ReadGuid(102, &g), S_OK);
  EXPECT_TRUE(IsEqualGUID(g, kFormatB));

  // The 0xEE filler shows exactly which bytes ReadBinary touched: three were asked for, so three
  // change.
  BYTE out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(props.ReadBinary(101, 3, out), S_OK);
  EXPECT_EQ(std::vector<BYTE>(out, out + 6), std::vector<BYTE>({1, 2, 3, 0xEE, 0xEE, 0xEE})) << "exactly the count";
  BYTE untouched[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(props.ReadBinary(101, 6, untouched), E_INVALIDARG) << "the property holds fewer bytes";
  EXPECT_EQ(props.ReadBinary(999, 4, untouched), E_INVALIDARG) << "no such property";
  EXPECT_EQ(std::vector<BYTE>(untouched, untouched + 6), std::vector<BYTE>(6, 0xEE));
}

}  // namespace
