// The application side of the image-acquisition service, for tests and tools: open a device by its
// key under the imaging class key, read its items' properties, write them as an application does
// (validate, then keep or roll back).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ImageAcquisition.h"

namespace platform::testing {

// The imaging class key under HKEY_LOCAL_MACHINE; a device key is a subkey of it ("0000", ...).
inline constexpr char16_t kImagingClassKey[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";

// One property of an item as the service stores it: value and attributes.
struct AcquisitionProperty {
  PROPID id = 0;
  std::u16string name;
  VARTYPE vt = VT_EMPTY;
  LONG value = 0;                 // VT_I4
  std::u16string text;            // VT_BSTR
  GUID guid{};                    // VT_CLSID
  std::vector<BYTE> bytes;        // VT_VECTOR | VT_UI1
  bool hasAttributes = false;
  ULONG access = 0;
  LONG min = 0, nominal = 0, max = 0, step = 0, validBits = 0;
  std::vector<LONG> list;
  std::vector<GUID> guidList;
};

// One of the driver's events or commands as drvGetCapabilities hands it out.
struct AcquisitionCapability {
  GUID guid{};
  ULONG flags = 0;
  std::u16string name, description, icon;
};

// One property as a line of text: id, name, type and value, access flags and valid values, e.g.
// "6147 Horizontal Resolution I4 300 access=0x23 list=[75 100 200 300 600] nom=300".
std::string DescribeProperty(const AcquisitionProperty& property);

// How the application acquires: to a file the service creates, or by callback through the
// service's transfer buffer of `bufferSize` bytes. The callback answers S_FALSE (cancel) to the data
// message numbered `cancelAtData` (0 the first, -1 never). `readFile` false leaves the file's bytes
// out of the result (a benchmark's page).
struct AcquireOptions {
  LONG tymed = TYMED_FILE;
  std::u16string file;
  LONG bufferSize = 65536;
  int cancelAtData = -1;
  bool readFile = true;
};

// What reached the application: the file's bytes, or for a callback transfer each page's bytes
// placed at the offsets the driver gave; the messages in order (reason, status, percent, offset,
// length); the page count of each end-of-page notice.
struct AcquireResult {
  std::vector<BYTE> file;
  std::vector<std::vector<BYTE>> pages;
  struct Message {
    LONG reason, status, percent, offset, length;
  };
  std::vector<Message> messages;
  std::vector<LONG> endOfPage;
  LONG deviceError = 0;
};

class AcquisitionDevice {
 public:
  // Opens the device key `instance` under the imaging class key, creates the minidriver class
  // named by its string value "UsdClass" (braced CLSID) through CoCreateInstance and calls
  // IStiUSD::Initialize with a device control that answers the port name (the key's string value
  // "CreateFileName") and the open key. `*initializeResult` gets Initialize's result; the device is
  // returned whenever the minidriver was created, so a test can look at a failed initialisation.
  static HRESULT Open(std::u16string_view instance, std::unique_ptr<AcquisitionDevice>* device,
                      HRESULT* initializeResult);
  // The same over a minidriver object the caller made (it is asked for IStiUSD and IWiaMiniDrv).
  static HRESULT OpenWith(IUnknown* miniDriver, std::u16string_view instance,
                          std::unique_ptr<AcquisitionDevice>* device, HRESULT* initializeResult);
  ~AcquisitionDevice();
  AcquisitionDevice(const AcquisitionDevice&) = delete;
  AcquisitionDevice& operator=(const AcquisitionDevice&) = delete;

  // drvInitializeWia with the device id and root item name the service makes from the instance,
  // then drvInitItemProperties for the root and each item beneath it. Each call is one
  // initialisation the destructor undoes with drvUnInitializeWia.
  HRESULT InitializeWia();
  LONG LastDeviceError() const { return m_deviceError; }

  IStiUSD* Usd() const { return m_usd; }
  IWiaMiniDrv* MiniDriver() const { return m_miniDriver; }
  // The root's item context (null before InitializeWia or when the minidriver gave no root), and
  // the context of the item with that item name beneath it (null when there is none).
  BYTE* Root() const;
  BYTE* Item(std::u16string_view itemName) const;

  // Reads as an application does: drvReadItemProperties for the ids first, then the stored values.
  HRESULT ReadLong(BYTE* item, PROPID id, LONG* value);
  std::vector<AcquisitionProperty> Properties(BYTE* item) const;
  // The driver's capabilities (WIA_DEVICE_COMMANDS, WIA_DEVICE_EVENTS or both), copied.
  HRESULT Capabilities(LONG flags, std::vector<AcquisitionCapability>* capabilities);
  // drvDeviceCommand on the root. The items the host holds stay valid: after a synchronize the
  // driver's new tree is the driver's own, the host keeps the item it was given.
  HRESULT Command(REFGUID command);
  // drvGetDeviceErrorStr: the text of a device error (`*present` false when the driver gave none).
  HRESULT ErrorText(LONG deviceError, std::u16string* text, bool* present);

  // Acquires from `item` as the service does: a transfer record of its own size, the item's
  // properties committed with drvWriteItemProperties, then drvAcquireItemData; drvAcquireItemData's
  // result (or the first failure before it).
  HRESULT Acquire(BYTE* item, const AcquireOptions& options, AcquireResult* result);

  // Writes as an application does: refuses unknown ids (E_INVALIDARG) and ones without write
  // access (E_ACCESSDENIED), stores the values, asks drvValidateItemProperties and keeps them only
  // when it succeeds; otherwise the old values are back and its result is returned.
  HRESULT Write(BYTE* item, const std::vector<std::pair<PROPID, LONG>>& values);

 private:
  AcquisitionDevice() = default;
  static HRESULT Start(IUnknown* miniDriver, std::u16string_view instance, std::unique_ptr<AcquisitionDevice>* device,
                       HRESULT* initializeResult);

  std::u16string m_instance;
  IStiUSD* m_usd = nullptr;
  IWiaMiniDrv* m_miniDriver = nullptr;
  IStiDeviceControl* m_control = nullptr;
  IWiaDrvItem* m_serviceItem = nullptr;  // the context the service passes before a tree exists
  IWiaDrvItem* m_root = nullptr;         // as the minidriver returned it (no reference held)
  int m_initializations = 0;
  LONG m_deviceError = 0;
};

}  // namespace platform::testing
