// The watermark list as printing preferences leave it, opened through DocumentPropertiesW on the
// inkjet test printer: the printer-wide pool an administrator's sheet stores, the " [none]" name
// of another language in an application's devmode, the legacy values an installer's run removes,
// and a restricted user's sheet, which writes no printer data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DrvpanelTestSupport.h"
#include "PrivateDevmode.h"
#include "SheetDriving.h"
#include "platform/testing/WindowTesting.h"

namespace {

constexpr const char16_t* kPoolKeyName = u"QXPresetRoot\\WatermarkPoolData";

// One stored watermark as the stored form lays it out: three strings (UTF-16LE, terminator, pad
// byte), angle and size in 32-bit slots, three bytes, the reserved C0 C0 C0 00, the colour, the
// reserved again, zeros to 1568 bytes.
std::vector<BYTE> PoolValueBytes(std::u16string_view name, std::u16string_view font, DWORD angle, DWORD size,
                                 BYTE style) {
  std::vector<BYTE> out;
  auto text = [&](std::u16string_view s) {
    for (char16_t c : s) {
      out.push_back(BYTE(c & 0xFF));
      out.push_back(BYTE(c >> 8));
    }
    out.insert(out.end(), {0, 0, 0});
  };
  auto dword = [&](DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(BYTE(v >> (8 * i)));
  };
  text(name);
  text(name);  // the built-ins print their name
  text(font);
  dword(angle);
  dword(size);
  out.insert(out.end(), {0 /* diagonal */, 1 /* shade */, style});
  dword(0x00C0C0C0);
  dword(0 /* grey */);
  dword(0x00C0C0C0);
  out.resize(1568, 0);
  return out;
}

class WatermarkPreferences : public DrvpanelFixture {
 protected:
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    if (user_) ClosePrinter(user_);
    DrvpanelFixture::TearDown();
  }
  // Opens printing preferences on `printer` over `in` (the printer's devmode when empty) and ends
  // the sheet with `button`; the devmode it answers lands in `out`.
  LONG OpenPreferences(HANDLE printer, int button, std::vector<BYTE>* out, std::vector<BYTE> in = {}) {
    platform::testing::SetModalHook([button](HWND sheet) { qxtest::Press(sheet, button); });
    out->assign(DefaultDevmode().size(), 0);
    DWORD mode = DM_IN_PROMPT | DM_OUT_BUFFER | (in.empty() ? 0 : DM_IN_BUFFER);
    LONG answer = DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(out->data()),
                                      in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()), mode);
    platform::testing::SetModalHook(nullptr);
    return answer;
  }
  std::vector<BYTE> PoolValue(const char16_t* name) {
    std::vector<BYTE> data(4096);
    DWORD type = 0, needed = 0;
    if (GetPrinterDataExW(printer_, kPoolKeyName, name, &type, data.data(), DWORD(data.size()), &needed) !=
        ERROR_SUCCESS) {
      return {};
    }
    EXPECT_EQ(type, DWORD(REG_BINARY)) << std::string(name, name + std::char_traits<char16_t>::length(name));
    data.resize(needed);
    return data;
  }
  bool HasPrinterValue(const char16_t* name) {
    DWORD type = 0, needed = 0;
    return GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed) != ERROR_FILE_NOT_FOUND;
  }
  // Every value of the printer's data, by key and name, with type and bytes.
  std::map<std::u16string, std::vector<BYTE>> AllPrinterData() {
    std::map<std::u16string, std::vector<BYTE>> all;
    std::function<void(const std::u16string&)> walk = [&](const std::u16string& key) {
      if (!key.empty()) {
        DWORD needed = 0, count = 0;
        if (EnumPrinterDataExW(printer_, key.c_str(), nullptr, 0, &needed, &count) == ERROR_MORE_DATA) {
          std::vector<BYTE> buffer(needed);
          EnumPrinterDataExW(printer_, key.c_str(), buffer.data(), needed, &needed, &count);
          const auto* values = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(buffer.data());
          for (DWORD i = 0; i < count; ++i) {
            std::vector<BYTE> bytes(values[i].pData, values[i].pData + values[i].cbData);
            bytes.push_back(BYTE(values[i].dwType));
            all[key + u"|" + values[i].pValueName] = bytes;
          }
        }
      }
      DWORD size = 0;
      if (EnumPrinterKeyW(printer_, key.c_str(), nullptr, 0, &size) != ERROR_MORE_DATA) return;
      std::vector<char16_t> list(size / 2 + 1, 0);
      if (EnumPrinterKeyW(printer_, key.c_str(), list.data(), size, &size) != ERROR_SUCCESS) return;
      for (const char16_t* sub = list.data(); *sub; sub += std::char_traits<char16_t>::length(sub) + 1) {
        walk(key.empty() ? std::u16string(sub) : key + u"\\" + sub);
      }
    };
    walk(u"");
    return all;
  }
  // A restricted user's handle on the printer (the machine's profile says so from now on).
  HANDLE RestrictedUser() {
    platform::MachineProfile p = machine_->Profile();
    p.isAdministrator = false;
    p.isRestricted = true;
    machine_.SetProfile(p);
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Inkjet"), &user_, &use));
    return user_;
  }

  HANDLE user_ = nullptr;
};

// An application's devmode names the watermark " [kein]": the sheet answers the current
// language's " [none]", and the printer-wide pool holds " [none]" and the three built-ins.
TEST_F(WatermarkPreferences, AdministratorsSheetStoresTheBuiltInsAndRenamesNone) {
  SetPrinterDword(u"InstallationComplete", 0);
  DeletePrinterKeyW(printer_, kPoolKeyName);
  std::vector<BYTE> in = DefaultDevmode();
  std::memset(in.data() + kOemOffset + PrivateDevmode::kOffWatermarkName, 0, 2 * 256);
  std::memcpy(in.data() + kOemOffset + PrivateDevmode::kOffWatermarkName, u" [kein]", 7 * 2);
  std::vector<BYTE> out;
  ASSERT_EQ(OpenPreferences(printer_, IDOK, &out, in), IDOK);
  auto field = [&](size_t offset) {
    return std::u16string(reinterpret_cast<const char16_t*>(out.data() + kOemOffset + offset));
  };
  EXPECT_EQ(field(PrivateDevmode::kOffWatermarkName), u" [none]");
  EXPECT_EQ(field(PrivateDevmode::kOffWatermarkText), u" [none]");
  // English sizes: Confidential 90, Draft 220, SAMPLE 140; " [none]" 80 in regular style.
  EXPECT_EQ(PoolValue(u"WatermarkPool:0"), PoolValueBytes(u" [none]", u"Arial", 52, 80, 0));
  EXPECT_EQ(PoolValue(u"WatermarkPool:1"), PoolValueBytes(u"Confidential", u"Arial", 52, 90, 1));
  EXPECT_EQ(PoolValue(u"WatermarkPool:2"), PoolValueBytes(u"Draft", u"Arial", 52, 220, 1));
  EXPECT_EQ(PoolValue(u"WatermarkPool:3"), PoolValueBytes(u"SAMPLE", u"Arial", 52, 140, 1));
  EXPECT_TRUE(PoolValue(u"WatermarkPool:4").empty());
}

TEST_F(WatermarkPreferences, InstallersRunRemovesTheLegacyValues) {
  SetPrinterDword(u"InstallationComplete", 1);
  SetPrinterDword(u"QXWMREGDATA", 3);
  for (const char16_t* name : {u"QXWATERMARKDATA0", u"QXWATERMARKDATA1", u"QXWATERMARKDATA2", u"QXWATERMARKDATA3"}) {
    SetPrinterDword(name, 7);
  }
  std::vector<BYTE> out;
  OpenPreferences(printer_, IDOK, &out);
  EXPECT_FALSE(HasPrinterValue(u"QXWMREGDATA"));
  EXPECT_FALSE(HasPrinterValue(u"QXWATERMARKDATA0"));
  EXPECT_FALSE(HasPrinterValue(u"QXWATERMARKDATA2"));
  EXPECT_TRUE(HasPrinterValue(u"QXWATERMARKDATA3")) << "past the stored count";
  // The list was built twice in this run: the pool still holds each watermark once.
  EXPECT_EQ(PoolValue(u"WatermarkPool:0"), PoolValueBytes(u" [none]", u"Arial", 52, 80, 0));
  EXPECT_EQ(PoolValue(u"WatermarkPool:3"), PoolValueBytes(u"SAMPLE", u"Arial", 52, 140, 1));
  EXPECT_TRUE(PoolValue(u"WatermarkPool:4").empty());
}

TEST_F(WatermarkPreferences, RestrictedUsersSheetWritesNoPrinterData) {
  SetPrinterDword(u"InstallationComplete", 0);
  // An administrator's pool without the built-ins, and a legacy count.
  std::vector<BYTE> company = PoolValueBytes(u"Company", u"Arial", 45, 100, 1);
  ASSERT_EQ(SetPrinterDataExW(printer_, kPoolKeyName, u"WatermarkPool:0", REG_BINARY, company.data(),
                              DWORD(company.size())),
            DWORD(ERROR_SUCCESS));
  SetPrinterDword(u"QXWMREGDATA", 1);
  const auto before = AllPrinterData();
  ASSERT_NE(before.count(std::u16string(kPoolKeyName) + u"|WatermarkPool:0"), 0u);
  HANDLE user = RestrictedUser();
  std::vector<BYTE> out;
  ASSERT_EQ(OpenPreferences(user, IDOK, &out), IDOK);
  EXPECT_EQ(AllPrinterData(), before);
}

}  // namespace
