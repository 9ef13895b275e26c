// The administrator's preconfiguration of the document settings: the watermark of the
// administrator's store written into the private devmode and kept as a pool watermark.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../../core/tests/DrvpanelTestSupport.h"
#include "DevmodeFields.h"
#include "PrinterFixture.h"
#include "platform/Text.h"
#include "platform/testing/PrintDriver.h"

namespace {

using platform::testing::CoreDriverTree;

class AdminPreconfig : public DrvpanelFixture {
 protected:
  void DevModeItem(const char16_t* name, const std::u16string& text) {
    ASSERT_EQ(SetPrinterDataExW(printer_, u"DMCDriverData\\Printing\\DevModeItems", name, REG_SZ,
                                reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                                static_cast<DWORD>((text.size() + 1) * 2)),
              DWORD(ERROR_SUCCESS));
  }
  void MarkImported() {
    const char16_t exist[] = u"True";
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(u"DMCExist"), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(exist)), sizeof(exist)),
              DWORD(ERROR_SUCCESS));
  }
  // The pool value of a slot, empty when missing.
  std::vector<BYTE> PoolValue(int slot) {
    WCHAR name[40];
    wsprintfW(name, u"WatermarkPool:%d", slot);
    std::vector<BYTE> data(4096);
    DWORD type = 0, needed = 0;
    if (GetPrinterDataExW(printer_, u"QXPresetRoot\\WatermarkPoolData", name, &type, data.data(),
                          static_cast<DWORD>(data.size()), &needed) != ERROR_SUCCESS) {
      return {};
    }
    EXPECT_EQ(type, DWORD(REG_BINARY));
    data.resize(needed);
    return data;
  }
};

// The stored form in its field order: name, text and font (UTF-16, terminator, one pad byte), angle
// and size (four bytes each, as the pool's own entries), escapement kind, shade, style, 0x00C0C0C0,
// colour, 0x00C0C0C0, zeros up to 1568 bytes.
std::vector<BYTE> GoldenPoolValue(const char* hexStart) {
  std::vector<BYTE> block(1568, 0);
  for (size_t i = 0; hexStart[2 * i] && hexStart[2 * i + 1]; ++i) {
    block[i] = static_cast<BYTE>(std::stoi(std::string(hexStart + 2 * i, 2), nullptr, 16));
  }
  return block;
}

struct PresetRow {
  const char* name;
  const char16_t* stored;
  int slot;
  const char16_t* watermarkName;
  const char* golden;  // the block's start
  LANGID language = 0x0409;  // the user's UI language: German texts lack the watermark names
};

void PrintTo(const PresetRow& row, std::ostream* os) { *os << row.name; }

class WatermarkPreset : public AdminPreconfig, public ::testing::WithParamInterface<PresetRow> {};

TEST_P(WatermarkPreset, IsWrittenIntoTheDevmodeAndItsPoolSlot) {
  const PresetRow& row = GetParam();
  platform::MachineProfile profile = machine_->Profile();
  profile.uiLanguage = row.language;
  machine_.SetProfile(profile);
  MarkImported();
  DevModeItem(u"Watermarks", row.stored);
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  const auto* pdm = static_cast<const BYTE*>(tree.Param()->pOEMDM);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pdm + 236)), row.watermarkName);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(pdm + 748)), row.watermarkName);
  EXPECT_EQ(PoolValue(row.slot), GoldenPoolValue(row.golden));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WatermarkPreset,
    ::testing::Values(
        PresetRow{"Draft", u"Draft", 2, u"Draft",
                  "44007200610066007400000000"                 // "Draft"
                  "44007200610066007400000000"                 // the same as the text
                  "41007200690061006c00000000"                 // the font "Arial"
                  "3400000050000000"                           // angle 52, size 80
                  "000100c0c0c00000000000c0c0c000"},           // kind, shade, style, 0xC0C0C0, colour 0, 0xC0C0C0
        PresetRow{"OwnText", u"Internal Use", 4, u"Internal Use",
                  "49006e007400650072006e0061006c002000550073006500000000"
                  "49006e007400650072006e0061006c002000550073006500000000"
                  "41007200690061006c00000000"
                  "3400000050000000"
                  "000100c0c0c00000000000c0c0c000"},
        // String 878 missing from the user's language: the none name in the none slot.
        PresetRow{"DraftWithoutItsText", u"Draft", 0, u" [none]",
                  "20005b006e006f006e0065005d00000000"         // " [none]"
                  "20005b006e006f006e0065005d00000000"
                  "41007200690061006c00000000"
                  "3400000050000000"
                  "000100c0c0c00000000000c0c0c000",
                  0x0407}),
    [](const auto& info) { return std::string(info.param.name); });


// The administrator's PrintQuality runs the helper XML's "DMCInstallTime" rule of the inkjet model:
// Best maps quality group 3 at 1200 dpi; a case that maps no group (Draft, the default case) leaves
// the group and the resolution as they are.
struct QualityRow {
  const char* name;
  const char16_t* stored;
  const char* group;
  const char* resolution;
};

void PrintTo(const QualityRow& row, std::ostream* os) { *os << row.name; }

class QualityPreset : public AdminPreconfig, public ::testing::WithParamInterface<QualityRow> {};

// The quality groups under the names the inkjet model's rule selects.
void RenameQualityGroups(HANDLE printer) {
  for (const char* group : {"1", "2", "3"}) {
    ASSERT_TRUE(qxtest::EditFeatureFile(printer, std::string("*Option: Group") + group,
                                        std::string("*Option: PQGroup_") + group));
  }
  ASSERT_TRUE(qxtest::EditFeatureFile(printer, "*DefaultOption: Group2", "*DefaultOption: PQGroup_2"));
}

TEST_P(QualityPreset, SelectsTheRulesQualityItems) {
  const QualityRow& row = GetParam();
  RenameQualityGroups(printer_);
  MarkImported();
  DevModeItem(u"PrintQuality", row.stored);
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  EXPECT_EQ(tree.Setting("PrintQualityGroup"), row.group);
  EXPECT_EQ(tree.Setting("Resolution"), row.resolution);
}

INSTANTIATE_TEST_SUITE_P(Rows, QualityPreset,
                         ::testing::Values(QualityRow{"Draft", u"Draft", "PQGroup_2", "600dpi"},
                                           QualityRow{"Best", u"Best", "PQGroup_3", "1200dpi"},
                                           QualityRow{"Other", u"Normal", "PQGroup_2", "600dpi"}),
                         [](const auto& info) { return std::string(info.param.name); });


// A rule's case may hide quality groups and disable turbo mode and photo-paper printing (disabled
// unless the case enables it): the preconfiguration carries those marks into the tree, a disabled
// item on its first option.
struct QualityMarksRow {
  const char* name;
  const char16_t* stored;
  bool marked;
};

void PrintTo(const QualityMarksRow& row, std::ostream* os) { *os << row.name; }

class QualityMarks : public AdminPreconfig, public ::testing::WithParamInterface<QualityMarksRow> {};

std::string TwoOptionFeature(const char* name, const char* first, const char* second) {
  return std::string("*Feature: ") + name + "\n{\n    *Name: \"" + name + "\"\n    *DefaultOption: " + second +
         "\n    *Option: " + first + "\n    {\n        *Name: \"" + first + "\"\n    }\n    *Option: " + second +
         "\n    {\n        *Name: \"" + second + "\"\n    }\n}\n";
}

TEST_P(QualityMarks, AreCarriedIntoTheQualityItems) {
  const QualityMarksRow& row = GetParam();
  RenameQualityGroups(printer_);
  ASSERT_TRUE(qxtest::AppendToFeatureFile(printer_, TwoOptionFeature("QXTurboMode", "Off", "On") +
                                                        TwoOptionFeature("QXPhotoPaperPrinting", "Off", "Dotweave")));
  // The Draft case of the model's rule gains the marks.
  const std::u16string xml = qxtest::PrinterDriverFile(u"Inkjet", u"qxinkjet.xml");
  HANDLE f = CreateFileW(xml.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  std::string text(GetFileSize(f, nullptr), '\0');
  DWORD moved = 0;
  ReadFile(f, text.data(), static_cast<DWORD>(text.size()), &moved, nullptr);
  CloseHandle(f);
  // Draft: turbo mode disabled (as the model has it), a quality group hidden, photo-paper printing
  // disabled as it is unless a case enables it. Best enables it.
  for (const auto& [after, marks] :
       {std::pair<std::string, std::string>{"<disable>QXTurboMode</disable>",
                                            "<hide_option>PrintQualityGroup.PQGroup_3</hide_option>"},
        std::pair<std::string, std::string>{"<map_option>PQGroup_3</map_option>",
                                            "<enable>QXPhotoPaperPrinting</enable>"}}) {
    const size_t at = text.find(after);
    ASSERT_NE(at, std::string::npos) << after;
    text.insert(at + after.size(), marks);
  }
  f = CreateFileW(xml.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &moved, nullptr);
  CloseHandle(f);

  MarkImported();
  DevModeItem(u"PrintQuality", row.stored);
  CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
  ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
  POPTITEM group = tree.Item("PrintQualityGroup");
  ASSERT_TRUE(group && group->pOptType && group->pOptType->Count == 3);
  EXPECT_EQ((group->pOptType->pOptParam[2].Flags & OPTPF_HIDE) != 0, row.marked);
  EXPECT_EQ(group->pOptType->pOptParam[0].Flags & OPTPF_HIDE, 0u);
  EXPECT_EQ(group->pOptType->pOptParam[1].Flags & OPTPF_HIDE, 0u);
  for (const char* keyword : {"QXTurboMode", "QXPhotoPaperPrinting"}) {
    POPTITEM item = tree.Item(keyword);
    ASSERT_NE(item, nullptr) << keyword;
    EXPECT_EQ((item->Flags & OPTIF_DISABLED) != 0, row.marked) << keyword;
    if (row.marked) {
      EXPECT_EQ(item->Sel, 0) << keyword;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, QualityMarks,
                         ::testing::Values(QualityMarksRow{"Draft", u"Draft", true},
                                           QualityMarksRow{"Best", u"Best", false}),
                         [](const auto& info) { return std::string(info.param.name); });


// A ticket conversion takes the quality from the ticket's data in the per-process key.
TEST_F(AdminPreconfig, ATicketsPrintQualityRunsTheSameRule) {
  RenameQualityGroups(printer_);
  WCHAR path[80];
  wsprintfW(path, u"Software\\Corvane\\QXProcID%lu", static_cast<unsigned long>(GetCurrentProcessId()));
  auto put = [&](const std::u16string& sub, const char16_t* name, const std::u16string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::u16string(path) + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              LONG(ERROR_SUCCESS));
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(key);
  };
  put(u"", u"ProcessingCalvet", u"TRUE");
  put(u"\\CalvetDriverData\\Printing\\DevModeItems", u"PrintQuality", u"Best");
  {
    CoreDriverTree tree(printer_, OEMCUIP_DOCPROP);
    ASSERT_EQ(tree.CallCommonUIProp(), S_OK);
    EXPECT_EQ(tree.Setting("PrintQualityGroup"), "PQGroup_3");
    EXPECT_EQ(tree.Setting("Resolution"), "1200dpi");
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, path);
}

}  // namespace
