// The image-acquisition service: driver items and their tree, the property store with valid
// values, and the application side writing through the minidriver's validation with roll-back.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/Base.h"
#include "platform/ImageAcquisition.h"
#include "platform/Registry.h"
#include "platform/testing/ImageAcquisition.h"
#include "platform/testing/TempMachine.h"

namespace {

using platform::testing::AcquisitionDevice;

// Property ids for the image item, registered in this order. Only kConnect also goes on the root.
// kNone is writable and has no valid-value constraint, so the read test can store binary data
// under it.
constexpr PROPID kRange = 5000, kList = 5001, kFlag = 5002, kReadOnly = 5003, kConnect = 5004, kNone = 5005;

// Allocates a BSTR from a UTF-16 literal and frees it when the object leaves scope. Strings handed
// to wiasCreateDrvItem therefore live only for the block that builds them.
struct Bstr {
  explicit Bstr(const char16_t* s) : value(SysAllocString(s)) {}
  ~Bstr() { SysFreeString(value); }
  BSTR value;
};

// A small minidriver: a root folder with one image item, a few properties of each kind of valid
// values on the item, validation by the service's helper.
class TestMiniDriver final : public IStiUSD, public IWiaMiniDrv {
 public:
  // Filled by Initialize from the device control's port name. The first test compares it with the
  // CreateFileName that SetUp wrote.
  std::u16string port;
  DWORD subType = 0;
  // Raised by drvInitializeWia and lowered by drvUnInitializeWia, so a test can see that resetting
  // the device undoes the one initialization.
  int initializations = 0;
  // Created on the first drvInitializeWia and returned again on later calls; the driver owns the
  // reference that wiasCreateDrvItem returned.
  IWiaDrvItem* root = nullptr;

  // Unlinking before the release detaches the tree, so the child held by the root folder goes with
  // it, as the item-tree test shows for an unlinked folder.
  ~TestMiniDriver() {
    if (root) {
      root->UnlinkItemTree(WiaItemTypeDisconnected);
      root->Release();
    }
  }
  // IUnknown is answered with the IStiUSD pointer, so both interfaces share one identity and the
  // one counter in m_refs.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IStiUSD)) *ppv = static_cast<IStiUSD*>(this);
    else if (IsEqualIID(riid, IID_IWiaMiniDrv)) *ppv = static_cast<IWiaMiniDrv*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --m_refs;
    // The object deletes itself when the last reference of either interface is released.
    if (!left) delete this;
    return left;
  }

  // IStiUSD
  STDMETHODIMP Initialize(PSTIDEVICECONTROL control, DWORD, HKEY key) override {
    // The port name is copied through a fixed 260-character buffer; a failure from the device
    // control is passed straight back.
    char16_t name[260] = {};
    HRESULT hr = control->GetMyDevicePortName(name, 260);
    if (FAILED(hr)) return hr;
    port = name;
    DWORD size = sizeof(subType);
    // key is the device key the service opened; SetUp stores 3 there, which the first test reads
    // back as subType.
    RegQueryValueExW(key, u"DeviceSubType", nullptr, nullptr, reinterpret_cast<BYTE*>(&subType), &size);
    return S_OK;
  }
  STDMETHODIMP GetCapabilities(PSTI_USD_CAPS) override { return S_OK; }
  STDMETHODIMP GetStatus(PSTI_DEVICE_STATUS) override { return S_OK; }
  STDMETHODIMP DeviceReset() override { return S_OK; }
  STDMETHODIMP Diagnostic(LPSTI_DIAG) override { return S_OK; }
  STDMETHODIMP Escape(STI_RAW_CONTROL_CODE, LPVOID, DWORD, LPVOID, DWORD, LPDWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetLastError(LPDWORD) override { return S_OK; }
  STDMETHODIMP LockDevice() override { return S_OK; }
  STDMETHODIMP UnLockDevice() override { return S_OK; }
  STDMETHODIMP RawReadData(LPVOID, LPDWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
  STDMETHODIMP RawWriteData(LPVOID, DWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
  STDMETHODIMP RawReadCommand(LPVOID, LPDWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
  STDMETHODIMP RawWriteCommand(LPVOID, DWORD, LPOVERLAPPED) override { return E_NOTIMPL; }
  STDMETHODIMP SetNotificationHandle(HANDLE) override { return S_OK; }
  STDMETHODIMP GetNotificationData(LPSTINOTIFY) override { return E_NOTIMPL; }
  STDMETHODIMP GetLastErrorInfo(STI_ERROR_INFO*) override { return S_OK; }

  // IWiaMiniDrv
  STDMETHODIMP drvInitializeWia(BYTE* context, LONG, BSTR, BSTR rootName, IUnknown*, IUnknown*, IWiaDrvItem** ppRoot,
                                IUnknown**, LONG* error) override {
    if (!context || !error) return E_INVALIDARG;
    *error = 0;
    // Counted before the tree is built, so a creation failure below still leaves the count raised.
    ++initializations;
    // The tree is built once; a second initialization returns the same root without adding another
    // child.
    if (!root) {
      Bstr rootItem(u"Root");
      HRESULT hr = wiasCreateDrvItem(WiaItemTypeRoot | WiaItemTypeFolder | WiaItemTypeDevice, rootItem.value,
                                     rootName, this, 0, nullptr, &root);
      if (FAILED(hr)) return hr;
      // The child's full name is the root's full name plus "\\Top", the same pattern as
      // "0000\\Root" and "0000\\Root\\Top" in the item tests.
      std::u16string full = std::u16string(rootName) + u"\\Top";
      Bstr topItem(u"\\Top"), topFull(full.c_str());
      IWiaDrvItem* top = nullptr;
      hr = wiasCreateDrvItem(WiaItemTypeImage | WiaItemTypeFile | WiaItemTypeDevice, topItem.value, topFull.value,
                             this, 0, nullptr, &top);
      if (FAILED(hr)) return hr;
      // The folder takes its own reference to the child, so the creation reference is released
      // right after, whether or not the add succeeded.
      hr = top->AddItemToFolder(root);
      top->Release();
      if (FAILED(hr)) return hr;
    }
    *ppRoot = root;
    return S_OK;
  }
  STDMETHODIMP drvAcquireItemData(BYTE*, LONG, PMINIDRV_TRANSFER_CONTEXT, LONG*) override { return E_NOTIMPL; }
  // Called for each item context. The root gets only kConnect, and any other item (here only Top)
  // gets all six properties.
  STDMETHODIMP drvInitItemProperties(BYTE* context, LONG, LONG* error) override {
    *error = 0;
    LONG type = 0;
    HRESULT hr = wiasGetItemType(context, &type);
    if (FAILED(hr)) return hr;
    PROPID ids[] = {kRange, kList, kFlag, kReadOnly, kConnect, kNone};
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"Range"), const_cast<LPOLESTR>(u"List"), const_cast<LPOLESTR>(u"Flag"),
                        const_cast<LPOLESTR>(u"Read only"), const_cast<LPOLESTR>(u"Connect"),
                        const_cast<LPOLESTR>(u"Free")};
    // PropVariantInit zeroes the value, so kConnect starts at 0 on the root. It is readable only
    // and has no valid values.
    if (type & WiaItemTypeRoot) {
      PROPSPEC spec{};
      spec.ulKind = PRSPEC_PROPID;
      spec.propid = kConnect;
      PROPVARIANT value;
      PropVariantInit(&value);
      value.vt = VT_I4;
      WIA_PROPERTY_INFO info{};
      info.lAccessFlags = WIA_PROP_READ | WIA_PROP_NONE;
      info.vt = VT_I4;
      // ids[4] and names[4] are kConnect and "Connect".
      if (FAILED(hr = wiasSetItemPropNames(context, 1, &ids[4], &names[4]))) return hr;
      if (FAILED(hr = wiasWriteMultiple(context, 1, &spec, &value))) return hr;
      return wiasSetItemPropAttribs(context, 1, &spec, &info);
    }
    if (FAILED(hr = wiasSetItemPropNames(context, 6, ids, names))) return hr;
    PROPSPEC specs[6];
    PROPVARIANT values[6];
    // Initial values follow the order of ids: 300, 2, 0x1, 7, 0, 11. A refused write must leave
    // Range, List and Flag at 300, 2 and 1.
    LONG initial[] = {300, 2, 0x1, 7, 0, 11};
    for (int i = 0; i < 6; ++i) {
      specs[i].ulKind = PRSPEC_PROPID;
      specs[i].propid = ids[i];
      PropVariantInit(&values[i]);
      values[i].vt = VT_I4;
      values[i].lVal = initial[i];
    }
    if (FAILED(hr = wiasWriteMultiple(context, 6, specs, values))) return hr;
    // Kept static because ValidVal.List stores only a pointer to these entries, which must stay
    // valid after this method returns.
    static LONG list[] = {1, 2, 4};
    WIA_PROPERTY_INFO infos[6] = {};
    for (auto& info : infos) info.vt = VT_I4;
    infos[0].lAccessFlags = WIA_PROP_RW | WIA_PROP_RANGE;
    // The range is min 75, nominal 300, max 1200, step 25, so the valid values are 75 + 25k. For
    // example, 600 = 75 + 21·25 passes, 610 is off-step, 50 is below the minimum and 1225 is above
    // the maximum.
    infos[0].ValidVal.Range = {75, 300, 1200, 25};
    infos[1].lAccessFlags = WIA_PROP_RW | WIA_PROP_LIST;
    // The list has 3 entries with nominal 2: writing 4 is accepted and 3 is refused.
    infos[1].ValidVal.List = {3, 2, reinterpret_cast<BYTE*>(list)};
    infos[2].lAccessFlags = WIA_PROP_RW | WIA_PROP_FLAG;
    // Nominal 0x1 with valid bits 0x5: 0x5 is accepted, while 0x2 and 0x8 set bits outside 0x5 and
    // are refused.
    infos[2].ValidVal.Flag = {0x1, 0x5};
    // Readable only, so the write cases expect E_ACCESSDENIED when kReadOnly is written.
    infos[3].lAccessFlags = WIA_PROP_READ | WIA_PROP_NONE;
    infos[4].lAccessFlags = WIA_PROP_READ | WIA_PROP_NONE;
    infos[5].lAccessFlags = WIA_PROP_RW | WIA_PROP_NONE;
    return wiasSetItemPropAttribs(context, 6, specs, infos);
  }
  // Checks each named property against the valid values set in drvInitItemProperties. When it
  // fails, the write cases expect every value in the batch to be rolled back.
  STDMETHODIMP drvValidateItemProperties(BYTE* context, LONG, ULONG n, const PROPSPEC* specs, LONG* error) override {
    *error = 0;
    return wiasValidateItemProperties(context, n, specs);
  }
  STDMETHODIMP drvWriteItemProperties(BYTE*, LONG, PMINIDRV_TRANSFER_CONTEXT, LONG*) override { return S_OK; }
  // Stops at the first request for kConnect and stores 1 there. That is how a read of the root's
  // kConnect yields 1 even though initialization stored 0.
  STDMETHODIMP drvReadItemProperties(BYTE* context, LONG, ULONG n, const PROPSPEC* specs, LONG* error) override {
    *error = 0;
    for (ULONG i = 0; i < n; ++i)
      if (specs[i].propid == kConnect) return wiasWritePropLong(context, kConnect, 1);
    return S_OK;
  }
  STDMETHODIMP drvLockWiaDevice(BYTE*, LONG, LONG*) override { return S_OK; }
  STDMETHODIMP drvUnLockWiaDevice(BYTE*, LONG, LONG*) override { return S_OK; }
  STDMETHODIMP drvAnalyzeItem(BYTE*, LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP drvGetDeviceErrorStr(LONG, LONG, LPOLESTR*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP drvDeviceCommand(BYTE*, LONG, const GUID*, IWiaDrvItem**, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP drvGetCapabilities(BYTE*, LONG, LONG*, WIA_DEV_CAP_DRV**, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP drvDeleteItem(BYTE*, LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP drvFreeDrvItemContext(LONG, BYTE*, LONG*) override { return S_OK; }
  STDMETHODIMP drvGetWiaFormatInfo(BYTE*, LONG, LONG*, WIA_FORMAT_INFO**, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP drvNotifyPnPEvent(const GUID*, BSTR, ULONG) override { return S_OK; }
  STDMETHODIMP drvUnInitializeWia(BYTE*) override {
    --initializations;
    return S_OK;
  }

 private:
  // Starts at one; SetUp's fixture holds that first reference and releases it in TearDown.
  std::atomic<ULONG> m_refs{1};
};

// Creates the device's subkey under the imaging class key and stores the port and subtype that
// Initialize later reads.
void WriteDeviceKey(const std::u16string& instance, const std::u16string& port, DWORD subType) {
  std::u16string path = std::u16string(platform::testing::kImagingClassKey) + u"\\" + instance;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size counts the terminating null. For example, "USB" takes (3 + 1) · 2 = 8 bytes.
  RegSetValueExW(key, u"CreateFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                 DWORD((port.size() + 1) * sizeof(char16_t)));
  RegSetValueExW(key, u"DeviceSubType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&subType), sizeof(subType));
  RegCloseKey(key);
}

// Each test gets device "0000" opened with TestMiniDriver, initialized, and the context of its
// "\\Top" item in top.
class ImageAcquisitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteDeviceKey(u"0000", u"\\\\.\\Usbscan0", 3);
    // The fixture keeps the driver's initial reference for the whole test.
    driver = new TestMiniDriver;
    HRESULT init = E_FAIL;
    // OpenWith reports the driver's Initialize result through init, separately from its own
    // result.
    ASSERT_EQ(AcquisitionDevice::OpenWith(static_cast<IStiUSD*>(driver), u"0000", &device, &init), S_OK);
    ASSERT_EQ(init, S_OK);
    ASSERT_EQ(device->InitializeWia(), S_OK);
    top = device->Item(u"\\Top");
    ASSERT_NE(top, nullptr);
  }
  // The device is reset first, which drops the service's use of the driver and runs
  // drvUnInitializeWia. Only then does the fixture release its own reference.
  void TearDown() override {
    device.reset();
    if (driver) static_cast<IStiUSD*>(driver)->Release();
  }
  // Returns -1 when the read fails, alongside the recorded expectation failure.
  LONG Value(PROPID id) {
    LONG v = -1;
    // TRUE marks the property as required, so a missing id is an error rather than S_FALSE, as the
    // read test shows.
    EXPECT_EQ(wiasReadPropLong(top, id, &v, nullptr, TRUE), S_OK);
    return v;
  }

  // Declared first, so it is destroyed after the device and driver members.
  platform::testing::TempMachine machine;
  TestMiniDriver* driver = nullptr;
  std::unique_ptr<AcquisitionDevice> device;
  BYTE* top = nullptr;
};

TEST_F(ImageAcquisitionTest, InitializeGetsThePortNameAndTheOpenDeviceKey) {
  EXPECT_EQ(driver->port, u"\\\\.\\Usbscan0");
  EXPECT_EQ(driver->subType, 3u);
  EXPECT_EQ(driver->initializations, 1);
  ASSERT_NE(device->Root(), nullptr);
  LONG connected = 0;
  // drvInitItemProperties stored 0 here, so reading 1 shows that drvReadItemProperties ran before
  // the value was returned.
  EXPECT_EQ(device->ReadLong(device->Root(), kConnect, &connected), S_OK);
  EXPECT_EQ(connected, 1);
  // Resetting the device uninitializes the driver once, bringing the count back to zero.
  device.reset();
  EXPECT_EQ(driver->initializations, 0);
}

// One batch of id/value pairs written together, the expected result, and the three values expected
// afterwards.
struct WriteCase {
  const char* name;
  std::vector<std::pair<PROPID, LONG>> values;
  HRESULT expected;
  LONG rangeAfter, listAfter, flagAfter;
};

class ImageAcquisitionWrite : public ImageAcquisitionTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ImageAcquisitionWrite, ValidatesThenKeepsOrRollsBack) {
  const WriteCase& c = GetParam();
  // The whole batch goes through drvValidateItemProperties and is either kept or rolled back as a
  // unit.
  EXPECT_EQ(device->Write(top, c.values), c.expected);
  EXPECT_EQ(Value(kRange), c.rangeAfter);
  EXPECT_EQ(Value(kList), c.listAfter);
  EXPECT_EQ(Value(kFlag), c.flagAfter);
  // No old value is left behind: the old value reads as the current one.
  LONG current = 0, old = 0;
  // Passing a pointer for the old value as well checks that a kept or refused write leaves no
  // separate old value behind.
  ASSERT_EQ(wiasReadPropLong(top, kRange, &current, &old, TRUE), S_OK);
  EXPECT_EQ(current, old);
}

// The name field becomes each case's test name. In OneBadValueRollsBackAll, 600 and 4 are valid
// but 0x8 lies outside 0x5, so all three keep 300, 2 and 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageAcquisitionWrite,
    ::testing::Values(
        WriteCase{"RangeOnStep", {{kRange, 600}}, S_OK, 600, 2, 1},
        WriteCase{"RangeLimits", {{kRange, 1200}}, S_OK, 1200, 2, 1},
        WriteCase{"RangeOffStep", {{kRange, 610}}, E_INVALIDARG, 300, 2, 1},
        WriteCase{"RangeBelowMin", {{kRange, 50}}, E_INVALIDARG, 300, 2, 1},
        WriteCase{"RangeAboveMax", {{kRange, 1225}}, E_INVALIDARG, 300, 2, 1},
        WriteCase{"ListMember", {{kList, 4}}, S_OK, 300, 4, 1},
        WriteCase{"ListNonMember", {{kList, 3}}, E_INVALIDARG, 300, 2, 1},
        WriteCase{"FlagValidBits", {{kFlag, 0x5}}, S_OK, 300, 2, 5},
        WriteCase{"FlagOtherBit", {{kFlag, 0x2}}, E_INVALIDARG, 300, 2, 1},
        WriteCase{"OneBadValueRollsBackAll", {{kRange, 600}, {kList, 4}, {kFlag, 0x8}}, E_INVALIDARG, 300, 2, 1},
        WriteCase{"ReadOnlyRefused", {{kRange, 600}, {kReadOnly, 1}}, E_ACCESSDENIED, 300, 2, 1},
        WriteCase{"UnknownRefused", {{kRange, 600}, {9999, 1}}, E_INVALIDARG, 300, 2, 1}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(ImageAcquisitionTest, StoreKeepsNamesAccessAndValidValues) {
  auto props = device->Properties(top);
  // The six properties appear in the order drvInitItemProperties registered them.
  ASSERT_EQ(props.size(), 6u);
  EXPECT_EQ(props[0].name, u"Range");
  EXPECT_EQ(props[0].access, ULONG(WIA_PROP_RW | WIA_PROP_RANGE));
  EXPECT_EQ(props[0].min, 75);
  EXPECT_EQ(props[0].nominal, 300);
  EXPECT_EQ(props[0].max, 1200);
  EXPECT_EQ(props[0].step, 25);
  EXPECT_EQ(props[1].list, (std::vector<LONG>{1, 2, 4}));
  EXPECT_EQ(props[2].validBits, 0x5);
  EXPECT_EQ(props[5].vt, VT_I4);
  EXPECT_EQ(props[5].value, 11);
  // Naming an existing id again renames it and keeps its place and value.
  PROPID id = kRange;
  LPOLESTR name = const_cast<LPOLESTR>(u"Renamed");
  // The id is already present, so this renames it rather than adding a seventh entry.
  ASSERT_EQ(wiasSetItemPropNames(top, 1, &id, &name), S_OK);
  props = device->Properties(top);
  EXPECT_EQ(props[0].name, u"Renamed");
  EXPECT_EQ(props[0].value, 300);
}

TEST_F(ImageAcquisitionTest, ReadsRefuseMissingAndMistypedProperties) {
  LONG v = 42;
  // kRange is not involved here; 9999 is unknown. When required it gives E_INVALIDARG, otherwise
  // S_FALSE, and v stays 42 either way.
  EXPECT_EQ(wiasReadPropLong(top, 9999, &v, nullptr, TRUE), E_INVALIDARG);
  EXPECT_EQ(wiasReadPropLong(top, 9999, &v, nullptr, FALSE), S_FALSE);
  EXPECT_EQ(v, 42);
  BYTE* bytes = nullptr;
  // kRange holds VT_I4, so reading it as binary is refused and the out pointer stays null.
  EXPECT_EQ(wiasReadPropBin(top, kRange, &bytes, nullptr, TRUE), E_INVALIDARG);
  EXPECT_EQ(bytes, nullptr);
  BYTE data[] = {1, 2, 3};
  // kNone is writable with no valid-value constraint. The bytes read back are allocated for the
  // caller, who frees them with CoTaskMemFree.
  ASSERT_EQ(wiasWritePropBin(top, kNone, 3, data), S_OK);
  ASSERT_EQ(wiasReadPropBin(top, kNone, &bytes, nullptr, TRUE), S_OK);
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 3), std::vector<BYTE>({1, 2, 3}));
  CoTaskMemFree(bytes);
  EXPECT_EQ(wiasWritePropLong(top, 9999, 1), E_INVALIDARG);
  // A context that is no item of the service is refused, not followed.
  BYTE bogus[64] = {};
  // A zeroed buffer that was never created by wiasCreateDrvItem, and likewise a null context, are
  // both refused.
  EXPECT_EQ(wiasReadPropLong(bogus, kRange, &v, nullptr, TRUE), E_INVALIDARG);
  EXPECT_EQ(wiasWritePropLong(nullptr, kRange, 1), E_INVALIDARG);
}

TEST(ImageAcquisitionItems, TreeLinksFindsAndUnlinks) {
  platform::testing::TempMachine machine;
  Bstr rootName(u"Root"), rootFull(u"0000\\Root"), childName(u"\\Top"), childFull(u"0000\\Root\\Top");
  IWiaDrvItem* root = nullptr;
  IWiaDrvItem* child = nullptr;
  ASSERT_EQ(wiasCreateDrvItem(WiaItemTypeRoot | WiaItemTypeFolder, rootName.value, rootFull.value, nullptr, 0,
                              nullptr, &root), S_OK);
  ASSERT_EQ(wiasCreateDrvItem(WiaItemTypeImage | WiaItemTypeFile, childName.value, childFull.value, nullptr, 8,
                              nullptr, &child), S_OK);
  // The receiver is the item being added and the argument is the folder, so this tries to put the
  // root into an image item.
  EXPECT_EQ(root->AddItemToFolder(child), E_INVALIDARG) << "an image item is no folder";
  ASSERT_EQ(child->AddItemToFolder(root), S_OK);
  // An item already in a folder cannot be added again, even to the same folder.
  EXPECT_EQ(child->AddItemToFolder(root), E_INVALIDARG) << "already in a folder";
  IWiaDrvItem* found = nullptr;
  ASSERT_EQ(root->FindItemByName(0, childFull.value, &found), S_OK);
  EXPECT_EQ(found, child);
  found->Release();
  BYTE* childContext = nullptr;
  // A driver item pointer is used directly as the context for the name lookup.
  ASSERT_EQ(wiasGetContextFromName(reinterpret_cast<BYTE*>(root), 0, childFull.value, &childContext), S_OK);
  BYTE* rootContext = nullptr;
  ASSERT_EQ(wiasGetRootItem(childContext, &rootContext), S_OK);
  IWiaDrvItem* parent = nullptr;
  EXPECT_EQ(child->GetParentItem(&parent), S_OK);
  EXPECT_EQ(parent, root);
  // This drops the creation reference; the folder's reference keeps the child alive until the
  // unlink.
  child->Release();  // the folder keeps it

  // The unlink marks the root disconnected and drops the folder's reference to its child.
  ASSERT_EQ(root->UnlinkItemTree(WiaItemTypeDisconnected), S_OK);
  LONG flags = 0;
  ASSERT_EQ(root->GetItemFlags(&flags), S_OK);
  EXPECT_TRUE(flags & WiaItemTypeDisconnected);
  EXPECT_EQ(root->GetFirstChildItem(&found), S_FALSE);
  // The child is gone with its folder's reference: its context is refused.
  LONG type = 0;
  EXPECT_EQ(wiasGetItemType(childContext, &type), E_INVALIDARG);
  root->Release();
  // Releasing the root's last reference makes its context invalid too.
  EXPECT_EQ(wiasGetItemType(rootContext, &type), E_INVALIDARG);
}

TEST(ImageAcquisitionItems, AChildHeldElsewhereOutlivesItsFolder) {
  platform::testing::TempMachine machine;
  Bstr rootName(u"Root"), rootFull(u"0000\\Root"), childName(u"\\Top"), childFull(u"0000\\Root\\Top");
  IWiaDrvItem* root = nullptr;
  IWiaDrvItem* child = nullptr;
  ASSERT_EQ(wiasCreateDrvItem(WiaItemTypeRoot | WiaItemTypeFolder, rootName.value, rootFull.value, nullptr, 0,
                              nullptr, &root), S_OK);
  ASSERT_EQ(wiasCreateDrvItem(WiaItemTypeImage, childName.value, childFull.value, nullptr, 0, nullptr, &child), S_OK);
  ASSERT_EQ(child->AddItemToFolder(root), S_OK);
  // The child's parent link does not keep the root alive.
  root->Release();  // freed without an unlink; the child keeps our reference
  // Preset to the root so the test can see the call clear it to null.
  IWiaDrvItem* parent = root;
  EXPECT_EQ(child->GetParentItem(&parent), S_FALSE);
  EXPECT_EQ(parent, nullptr);
  BYTE* top = nullptr;
  // With no parent, the child is its own root.
  EXPECT_EQ(wiasGetRootItem(reinterpret_cast<BYTE*>(child), &top), S_OK);
  EXPECT_EQ(top, reinterpret_cast<BYTE*>(child));
  child->Release();
}

struct OpenCase {
  const char* name;
  const char16_t* usdClass;  // null: no device key at all
  HRESULT expected;
};

class ImageAcquisitionOpen : public ::testing::TestWithParam<OpenCase> {};

// Each case fails before the minidriver's Initialize runs, so init keeps its S_FALSE preset and no
// device is returned.
TEST_P(ImageAcquisitionOpen, RefusesWhatNamesNoMinidriver) {
  platform::testing::TempMachine machine;
  // COM is initialized around Open for each case and uninitialized at the end.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  const OpenCase& c = GetParam();
  if (c.usdClass) {
    WriteDeviceKey(u"0001", u"USB", 1);
    std::u16string path = std::u16string(platform::testing::kImagingClassKey) + u"\\0001";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_WRITE, &key), ERROR_SUCCESS);
    std::u16string text = c.usdClass;
    RegSetValueExW(key, u"UsdClass", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  std::unique_ptr<AcquisitionDevice> device;
  HRESULT init = S_FALSE;
  EXPECT_EQ(AcquisitionDevice::Open(u"0001", &device, &init), c.expected);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(init, S_FALSE) << "Initialize was not reached";
  CoUninitialize();
}

// NoDeviceKey writes nothing, so the device-key lookup fails with file-not-found.
// UnregisteredClass names a class with no registration and gets REGDB_E_CLASSNOTREG.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageAcquisitionOpen,
    ::testing::Values(OpenCase{"NoDeviceKey", nullptr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
                      OpenCase{"UnregisteredClass", u"{0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}", REGDB_E_CLASSNOTREG}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

}  // namespace
