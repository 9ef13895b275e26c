// Input: one byte choosing the item (a known item, or for 0xFF a name up to the first zero code
// unit of the rest), four bytes for the fields that steer the writer (watermark on, colour,
// pages per sheet, booklet), then the text as UTF-16 code units (any length).
#include "DevModeItemFuzzEntry.h"

#include <cstring>
#include <string>
#include <vector>

#include "CDriverHelper.h"
#include "DevmodeFields.h"
#include "PrivateDevmode.h"

namespace {

constexpr const char16_t* kFuzzItems[] = {
    u"Collate",          u"Orientation",     u"WMFirstPageOnly",   u"Watermarks",        u"WMColor",
    u"WMShadeLevel",     u"WMFontStyle",     u"WMFontEscapement",  u"WMCustomAngle",     u"WMFont",
    u"WMFontSize",       u"DuplexEdge",      u"NUpChoice",         u"NUpBordersChoice",  u"NUpPageOrderChoice",
    u"PageOrder",        u"JobRetentionModeChoice", u"EconoMode",  u"ColorMode",         u"PrintColorAsGray",
    u"UseDiffFirstPageChoice", u"BackCoverChoice", u"QXTintwise",  u"FitToOtherSizeChoice", u"ScalePageChoice",
    u"ScaleChoice",      u"BookletPrintingChoice", u"Duplex",      u"InkVolume"};
constexpr size_t kFuzzItemCount = sizeof(kFuzzItems) / sizeof(kFuzzItems[0]);

std::u16string FuzzUnits(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  return text.substr(0, text.find(u'\0'));
}

}  // namespace

void DevModeItemFuzzOne(const uint8_t* data, size_t size) {
  if (size < 5) return;
  std::vector<BYTE> pdm(PrivateDevmode::kSize, 0);
  SetField<DWORD>(pdm.data(), 1812, data[1] & 1);
  SetField<SHORT>(pdm.data(), 60, static_cast<SHORT>(1 + (data[2] & 1)));
  SetField<DWORD>(pdm.data(), 1876, data[3] % 8);
  SetField<DWORD>(pdm.data(), 1872, data[4] % 4);
  std::u16string item, text;
  if (data[0] < kFuzzItemCount) {
    item = kFuzzItems[data[0]];
    text = FuzzUnits(data + 5, size - 5);
  } else {
    // A name of its own, then the text after its terminator.
    std::u16string rest(size > 5 ? (size - 5) / 2 : 0, u'\0');
    if (!rest.empty()) std::memcpy(rest.data(), data + 5, rest.size() * 2);
    size_t end = rest.find(u'\0');
    item = rest.substr(0, end);
    text = end == std::u16string::npos ? std::u16string() : rest.substr(end + 1);
    text = text.substr(0, text.find(u'\0'));
  }
  CDriverHelper::ApplyDevModeItem(pdm.data(), item.c_str(), text.c_str());

  DEVMODEW dm{};
  dm.dmOrientation = static_cast<short>(data[1] >> 4);
  dm.dmCollate = static_cast<short>(data[2] >> 4);
  OEMCUIPPARAM param{};
  param.pOEMDM = pdm.data();
  param.pPublicDM = &dm;
  CLocalHelper helper;
  WCHAR out[256];
  helper.ReadDevModeItemValue(&param, item.c_str(), out);
  for (const char16_t* known : kFuzzItems) helper.ReadDevModeItemValue(&param, known, out);
}
