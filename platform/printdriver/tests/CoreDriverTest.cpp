// The core driver host without a plug-in: devmodes, DeviceCapabilities, option trees and constraints.
#include <gtest/gtest.h>

#include <cstring>

#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "platform/Platform.h"
#include "platform/internal/PrintDriverHost.h"
#include "platform/CommonControls.h"
#include "platform/PropertySheets.h"
#include "platform/Windowing.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

using namespace platform::printdriver;

namespace {

// Each test gets fresh Inkjet and Laser printers from SetUp; the tests then work through the
// spooler calls, DriverSession and CoreDriverTree, and close every handle they open.
class CoreDriverTest : public ::testing::Test {
 protected:
  // Both printers sit on the same LPT1: port. A failed install stops the test here, with the
  // reason from `why`.
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Inkjet", qxtest::PrinterModel::InkJet, &why, u"LPT1:", false)) << why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Laser", qxtest::PrinterModel::Laser, &why, u"LPT1:", false)) << why;
  }
  // Opens with default access only. DeviceSettingsStartWithTheFormToTrayItems opens its own handle
  // with PRINTER_ALL_ACCESS instead, because it must write printer data.
  HANDLE Open(const char16_t* name) {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &h, nullptr));
    return h;
  }
  // As a member, it is built before SetUp runs and destroyed after the test body, so it spans both
  // printer installs and every call a test makes.
  platform::testing::TempMachine machine_;
};

TEST_F(CoreDriverTest, DocumentPropertiesMergesCheckedFields) {
  HANDLE h = Open(u"Inkjet");
  // With a null output devmode and no flags, the call returns the full devmode size. That size is
  // the public DEVMODEW plus CorePrivate as driver extra.
  LONG size = DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(size, LONG(sizeof(DEVMODEW) + sizeof(CorePrivate)));
  std::vector<BYTE> out(static_cast<size_t>(size));
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  // DM_OUT_BUFFER alone fills `dm` with the printer's defaults: Letter at 600 dpi.
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, nullptr, dm, nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(dm->dmPrintQuality, 600);
  EXPECT_EQ(std::u16string(dm->dmFormName), u"Letter") << "the name comes from the driver's resources";

  // Only the public part is copied. With dmDriverExtra set to 0 below, the merge can read public
  // fields only.
  DEVMODEW in = *dm;
  // Only fields flagged in dmFields are merged. Fields left unflagged keep the default values that
  // `dm` already holds.
  in.dmFields = DM_PAPERSIZE | DM_DUPLEX | DM_COPIES | DM_DEFAULTSOURCE;
  in.dmPaperSize = DMPAPER_A4;
  in.dmDuplex = DMDUP_VERTICAL;
  in.dmCopies = 3;
  in.dmDefaultSource = 4242;  // no such bin: ignored
  in.dmDriverExtra = 0;
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, nullptr, dm, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
  // dmPaperWidth is in tenths of a millimetre, so A4's 210 mm is 2100. The driver fills the width
  // in from the paper size.
  EXPECT_EQ(dm->dmPaperWidth, 2100);
  EXPECT_EQ(dm->dmDuplex, DMDUP_VERTICAL);
  EXPECT_EQ(dm->dmCopies, 3);
  // The unknown bin 4242 is not kept; the merge leaves the default source, DMBIN_AUTO.
  EXPECT_EQ(dm->dmDefaultSource, DMBIN_AUTO);

  // A devmode whose sizes do not add up is not read: the defaults stand.
  in.dmSize = 4000;
  // dmSize 4000 does not match the buffer, so the whole input is skipped and the output returns to
  // Letter.
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, nullptr, dm, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_LETTER);
  ClosePrinter(h);
}

using qxtest::ChooseOption;

TEST_F(CoreDriverTest, AdvancedDialogWithoutPluginEditsTheDevmode) {
  HANDLE h = Open(u"Inkjet");
  std::vector<BYTE> out(static_cast<size_t>(DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0)));
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  // Written by the second hook and checked after the call returns, since the hook runs inside the
  // modal loop.
  int pages = 0;
  // The Advanced dialog alone: the tree with its own OK and Cancel, no tabs.
  platform::testing::SetModalHook([&](HWND dialog) {
    // No tab control means a plain dialog rather than a property sheet.
    EXPECT_EQ(PropSheet_GetTabControl(dialog), nullptr);
    // OK, Cancel and the two driver controls 1503 and 1504 must all exist on the dialog.
    for (int id : {IDOK, IDCANCEL, 1503, 1504}) EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
    // Option index 1 of the duplex item becomes DMDUP_VERTICAL, as checked after the dialog
    // closes.
    EXPECT_TRUE(ChooseOption(dialog, u"Print on Both Sides", 1));
    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  });
  // The call returns 1 when the dialog ends with OK, and writes the edited devmode back into `dm`.
  EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, h, nullptr, dm, nullptr), 1);
  EXPECT_EQ(dm->dmDuplex, DMDUP_VERTICAL);
  // Printing preferences of a driver without a plug-in: the Advanced page alone; Cancel answers
  // IDCANCEL with the devmode the sheet started from.
  platform::testing::SetModalHook([&](HWND sheet) {
    // Counts the sheet's tabs. A driver without a plug-in is expected to show exactly one page.
    pages = int(SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETITEMCOUNT, 0, 0));
    ChooseOption(PropSheet_GetCurrentPageHwnd(sheet), u"Paper Size", 2);
    SendMessageW(GetDlgItem(sheet, IDCANCEL), BM_CLICK, 0, 0);
  });
  // `dm` is both input and output. On Cancel the output is the input devmode, so the duplex
  // setting from the Advanced dialog survives and the paper choice does not.
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, nullptr, dm, dm, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER), IDCANCEL);
  platform::testing::SetModalHook(nullptr);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(dm->dmDuplex, DMDUP_VERTICAL) << "the input devmode is what the sheet started from";
  ClosePrinter(h);
}

TEST_F(CoreDriverTest, AChangedFeatureFileIsReadAgain) {
  // Two identical calls must agree before the file changes. The later count of 1 then shows the
  // new file was read.
  EXPECT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_PAPERS, nullptr, nullptr), 7);
  EXPECT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_PAPERS, nullptr, nullptr), 7);
  HANDLE h = Open(u"Inkjet");
  DWORD needed = 0;
  // The first call only reports the needed size; the second fills DRIVER_INFO_3W, whose pDataFile
  // is the feature file overwritten below.
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, info.data(), needed, &needed));
  ClosePrinter(h);
  // A minimal feature file with a single PaperSize option, A4, so DC_PAPERS should drop from 7 to
  // 1.
  const char text[] =
      "*GPDFileVersion: \"1.0\"\n*Feature: PaperSize\n{\n*DefaultOption: A4\n*Option: A4\n{\n*PaperSizeID: 9\n"
      "*PageDimensions: PAIR(210000, 297000)\n}\n}\n";
  HANDLE f = CreateFileW(reinterpret_cast<DRIVER_INFO_3W*>(info.data())->pDataFile, 0x40000000u /*GENERIC_WRITE*/, 0,
                         nullptr, 2 /*CREATE_ALWAYS*/, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  // sizeof minus 1 leaves out the string's terminating NUL from the file.
  ASSERT_TRUE(WriteFile(f, text, sizeof(text) - 1, &written, nullptr));
  CloseHandle(f);
  EXPECT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_PAPERS, nullptr, nullptr), 1);
}

TEST_F(CoreDriverTest, DeviceCapabilitiesFromTheFeatureFile) {
  EXPECT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_PAPERS, nullptr, nullptr), 7);
  // The array is sized to the count the previous call returned. DC_PAPERS writes one WORD per
  // paper, so `papers` is passed through a cast.
  WORD papers[7];
  ASSERT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_PAPERS, reinterpret_cast<LPWSTR>(papers), nullptr), 7);
  EXPECT_EQ(papers[2], DMPAPER_A4);
  // DC_BINNAMES writes fixed 24-character entries, and DC_MEDIATYPENAMES (below) fixed
  // 64-character entries, so the buffers are 2-D arrays.
  WCHAR bins[5][24];
  ASSERT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_BINNAMES, bins[0], nullptr), 5);
  EXPECT_EQ(std::u16string(bins[3]), u"Manual Feed");
  WCHAR media[5][64];
  ASSERT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_MEDIATYPENAMES, media[0], nullptr), 5);
  EXPECT_EQ(std::u16string(media[1]), u"Photo paper");
  EXPECT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_DUPLEX, nullptr, nullptr), 1);
  // -1 covers both a capability the Laser file does not offer and a printer that does not exist.
  EXPECT_EQ(DeviceCapabilitiesW(u"Laser", u"LPT1:", DC_MEDIATYPES, nullptr, nullptr), -1);
  EXPECT_EQ(DeviceCapabilitiesW(u"Nobody", u"LPT1:", DC_PAPERS, nullptr, nullptr), -1);
}

TEST_F(CoreDriverTest, PostScriptDevmodeCarriesItsSignature) {
  HANDLE h = Open(u"Laser");
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode;
  ASSERT_NE(dm, nullptr);
  DWORD signature = 0;
  // Reads the 4 bytes right after the public part, at offset dmSize, where the driver-extra data
  // begins.
  std::memcpy(&signature, reinterpret_cast<const BYTE*>(dm) + dm->dmSize, 4);
  EXPECT_EQ(signature, 0x56495250u);
  ClosePrinter(h);
}

TEST_F(CoreDriverTest, UpdateMarksConflictsAndAnswersSettings) {
  HANDLE h = Open(u"Inkjet");
  DWORD error = 0;
  // On failure the session is null and `error` holds the reason, which is printed with the
  // assertion.
  auto session = DriverSession::Open(h, &error);
  ASSERT_NE(session, nullptr) << error;
  auto tree = session->BuildTree(OEMCUIP_DOCPROP, {});
  OEMCUIPPARAM* p = &tree->param;
  POPTITEM paper = nullptr, duplex = nullptr;
  // Looks up items by the feature keyword in their USERDATA. Items without user data, such as
  // copies and collate, are skipped.
  for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
    auto* ud = reinterpret_cast<USERDATA*>(p->pDrvOptItems[i].UserData);
    if (ud && std::string(ud->pKeyWordName) == "PaperSize") paper = &p->pDrvOptItems[i];
    if (ud && std::string(ud->pKeyWordName) == "Duplex") duplex = &p->pDrvOptItems[i];
    if (ud) {
      EXPECT_NE(std::string(ud->pKeyWordName), "QXInputColorSpace") << "concealed features have no item";
    }
  }
  ASSERT_TRUE(paper && duplex);
  // Copies and collate is expected as the final item, after all the feature items.
  EXPECT_EQ(p->pDrvOptItems[p->cDrvOptItems - 1].DMPubID, DMPUB_COPIES_COLLATE);

  char option[64];
  DWORD size = 0, count = 0;
  // A 2-byte buffer is too small, so the call fails but still reports in `size` the 7 bytes the
  // PaperSize setting needs.
  EXPECT_FALSE(p->poemuiobj->pOemUIProcs->DrvGetDriverSetting(p->poemuiobj, "PaperSize", option, 2, &size, &count));
  EXPECT_EQ(size, 7u);
  ASSERT_TRUE(p->poemuiobj->pOemUIProcs->DrvGetDriverSetting(p->poemuiobj, "QXICCProfileName", option, 64, &size,
                                                              &count));
  EXPECT_STREQ(option, "sRGB_0Color_1icm");

  // Envelope #10 conflicts with duplex: once it is selected the duplex options carry the warning.
  LONG old = paper->Sel;
  // Index 4 is Envelope #10, which reads back as "ENV_10" below.
  paper->Sel = 4;
  // The driver is told both the new Sel and the old one. It then re-evaluates constraints, updates
  // its settings and rewrites the tree's devmode.
  ASSERT_TRUE(p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, paper, static_cast<DWORD>(old), 1));
  // Only the option that conflicts (duplex option 1) gets the warning overlay. Option 0 stays
  // clear.
  EXPECT_TRUE(duplex->pOptType->pOptParam[1].Flags & OPTPF_OVERLAY_WARNING_ICON);
  EXPECT_FALSE(duplex->pOptType->pOptParam[0].Flags & OPTPF_OVERLAY_WARNING_ICON);
  EXPECT_TRUE(paper->pOptType->pOptParam[4].Flags == 0) << "no conflict while duplex is off";
  ASSERT_TRUE(p->poemuiobj->pOemUIProcs->DrvGetDriverSetting(p->poemuiobj, "PaperSize", option, 64, &size, &count));
  EXPECT_STREQ(option, "ENV_10");
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(tree->devmode.data())->dmPaperSize, DMPAPER_ENV_10);
  // An item that does not belong to the tree is refused.
  OPTITEM stranger{};
  EXPECT_FALSE(p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, &stranger, 0, 1));
  ClosePrinter(h);
}

// An invalid combination marks a member once every other member is chosen, whether or not the
// member itself is, and nothing while two are missing; the marks follow each change.
TEST_F(CoreDriverTest, InvalidCombinationMarksTheMemberItCompletes) {
  HANDLE h = Open(u"Inkjet");
  DWORD error = 0;
  auto session = DriverSession::Open(h, &error);
  ASSERT_NE(session, nullptr) << error;
  auto tree = session->BuildTree(OEMCUIP_DOCPROP, {});
  OEMCUIPPARAM* p = &tree->param;
  // One member of the three-feature invalid combination, paired with an option of the same feature
  // that lies outside it.
  struct Member {
    const char* feature;
    const char* member;  // the option in the combination, and its index
    LONG memberIndex;
    const char* other;   // an option outside it
    LONG otherIndex;
  };
  const Member members[] = {{"MediaType", "PHOTO_GLOSSY", 1, "PLAIN", 0},
                            {"PrintQuality", "DRAFT", 0, "NORMAL", 1},
                            {"ColorMode", "Mono", 0, "Color", 1}};
  // Returns the first item whose keyword matches, or null when the tree has none.
  auto itemOf = [&](const char* keyword) -> POPTITEM {
    for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
      auto* ud = reinterpret_cast<USERDATA*>(p->pDrvOptItems[i].UserData);
      if (ud && std::strcmp(ud->pKeyWordName, keyword) == 0) return &p->pDrvOptItems[i];
    }
    return nullptr;
  };
  // Sets Sel, reports the change with the old Sel, then reads the setting back. This ensures the
  // driver took the choice before any marks are checked.
  auto choose = [&](const char* feature, LONG option, const char* keyword) {
    POPTITEM item = itemOf(feature);
    ASSERT_NE(item, nullptr) << feature;
    LONG old = item->Sel;
    item->Sel = option;
    ASSERT_TRUE(p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, item, static_cast<DWORD>(old), 1));
    char setting[64] = {};
    DWORD size = 0, count = 0;
    ASSERT_TRUE(p->poemuiobj->pOemUIProcs->DrvGetDriverSetting(p->poemuiobj, feature, setting, 64, &size, &count));
    ASSERT_STREQ(setting, keyword);
  };
  // Bit k of `chosen` picks members[k]'s member option. The sequence climbs to 7 and falls back to
  // 0, so marks must appear and also be cleared.
  for (int chosen : {0, 1, 2, 4, 3, 5, 6, 7, 6, 0}) {
    for (int k = 0; k < 3; ++k) {
      const Member& m = members[k];
      // For example, chosen 3 (binary 011) picks PHOTO_GLOSSY and DRAFT, together with Color.
      bool in = (chosen >> k) & 1;
      choose(m.feature, in ? m.memberIndex : m.otherIndex, in ? m.member : m.other);
    }
    for (int k = 0; k < 3; ++k) {
      const Member& m = members[k];
      POPTITEM item = itemOf(m.feature);
      bool marked = item->pOptType->pOptParam[m.memberIndex].Flags & OPTPF_OVERLAY_WARNING_ICON;
      // A member is marked when every other member is chosen. With chosen 3, only ColorMode's Mono
      // is marked, since 3|4 == 7. MediaType's member is not, since 3|1 == 3. With chosen 7, all
      // three are marked.
      EXPECT_EQ(marked, (chosen | (1 << k)) == 7) << "chosen " << chosen << ", member " << m.member;
      // Options outside the combination are never marked, whatever else is chosen.
      EXPECT_FALSE(item->pOptType->pOptParam[m.otherIndex].Flags & OPTPF_OVERLAY_WARNING_ICON)
          << "chosen " << chosen << ", option " << m.other;
    }
  }
  ClosePrinter(h);
}

// The tray-form table as printer data: (tray, form, "0") triplets and a closing zero, behind a
// 16-bit size word for the PostScript driver.
std::u16string TrayTable(HANDLE h, DWORD* type, bool postScript) {
  // The first call only reports the needed byte count.
  DWORD needed = 0;
  GetPrinterDataW(h, const_cast<LPWSTR>(u"TrayFormTable"), type, nullptr, 0, &needed);
  std::vector<BYTE> data(needed);
  // "?" marks a failed read, so any comparison with the expected table fails and shows it.
  if (GetPrinterDataW(h, const_cast<LPWSTR>(u"TrayFormTable"), type, data.data(), needed, &needed) != 0) return u"?";
  // The bytes are reinterpreted as UTF-16 code units. An odd trailing byte would be dropped.
  std::u16string text(data.size() / 2, u'\0');
  std::memcpy(text.data(), data.data(), text.size() * 2);
  DWORD size = 0;
  // TrayFormSize is read as a 4-byte DWORD. It must equal the table's size in bytes, including the
  // size word when there is one.
  GetPrinterDataW(h, const_cast<LPWSTR>(u"TrayFormSize"), nullptr, reinterpret_cast<LPBYTE>(&size), 4, &needed);
  EXPECT_EQ(size, data.size());
  if (postScript) {
    // For PostScript, the first unit is the 16-bit size word and must equal the byte count. It is
    // removed so both drivers compare as the same triplet text.
    EXPECT_EQ(text[0], char16_t(data.size()));
    text.erase(0, 1);
  }
  return text;
}

TEST_F(CoreDriverTest, ATreeDestroysItsOwnHeapNotTheOneInItsParameter) {
  // Callers that give the plug-in a heap of their own put it in the tree's parameter: the tree
  // still destroys the heap it made, and leaves theirs alone.
  HANDLE h = Open(u"Inkjet");
  // Growable private heap with no options, standing in for a caller's own heap.
  HANDLE callers = HeapCreate(0, 0, 0);
  ASSERT_NE(callers, nullptr);
  HANDLE own = nullptr;
  {
    // The inner scope makes the tree's destructor run at the closing brace, before the heaps are
    // checked.
    platform::testing::CoreDriverTree tree(h, OEMCUIP_DOCPROP);
    ASSERT_TRUE(tree.Ok());
    own = tree.Param()->hOEMHeap;
    ASSERT_NE(own, nullptr);
    // Swaps the caller's heap into the parameter after the tree has recorded its own.
    tree.Param()->hOEMHeap = callers;
  }
  EXPECT_NE(HeapAlloc(callers, 0, 16), nullptr) << "the caller's heap outlives the tree";
  EXPECT_TRUE(HeapDestroy(callers));
  // Destroying an already destroyed heap fails, which shows the tree freed `own`.
  EXPECT_FALSE(HeapDestroy(own)) << "the tree's own heap went with it";
  ClosePrinter(h);
}

TEST_F(CoreDriverTest, DeviceSettingsStartWithTheFormToTrayItems) {
  struct Row {
    const char16_t* printer;
    bool postScript;
    std::vector<std::u16string> trays;
  };
  const Row rows[] = {{u"Inkjet", false, {u"Tray 1", u"Tray 2", u"Manual Feed", u"Roll 1"}},
                      {u"Laser", true, {u"Tray 1", u"Tray 2", u"Tray 3"}}};
  for (const Row& row : rows) {
    // The table is printer data: the handle needs administer access to write it.
    HANDLE h = nullptr;
    // The tray-form table is written through this handle, so it needs full access instead of
    // Open's defaults.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(row.printer), &h, &all));
    DWORD error = 0;
    auto session = DriverSession::Open(h, &error);
    ASSERT_NE(session, nullptr) << error;
    // The printer-properties tree, not the document tree, carries the form-to-tray items.
    auto tree = session->BuildTree(OEMCUIP_PRNPROP, {});
    OEMCUIPPARAM* p = &tree->param;
    // Item 0 is the heading, so there must be more items than trays.
    ASSERT_GT(p->cDrvOptItems, row.trays.size());
    EXPECT_EQ(std::u16string(p->pDrvOptItems[0].pName), u"Form To Tray Assignment");
    // The heading has no option type, so there is nothing to choose on it.
    EXPECT_EQ(p->pDrvOptItems[0].pOptType, nullptr);
    std::u16string expected;
    for (size_t i = 0; i < row.trays.size(); ++i) {
      // Tray i is item i + 1, after the heading.
      OPTITEM& item = p->pDrvOptItems[i + 1];
      EXPECT_EQ(std::u16string(item.pName), row.trays[i]);
      EXPECT_EQ(item.UserData, 0u) << "no feature keyword";
      ASSERT_GT(item.pOptType->Count, 10) << "the spooler's forms";
      EXPECT_EQ(std::u16string(item.pOptType->pOptParam[item.Sel].pData), u"Letter");
      // Each tray adds a NUL-terminated (tray, form, "0") triplet. For example, "Tray 1\0Letter\0"
      // "0\0" is followed by the next tray, and the final extra NUL below closes the table.
      expected += row.trays[i] + u'\0' + u"Letter" + u'\0' + u"0" + u'\0';
    }
    expected += u'\0';
    DWORD type = 0;
    EXPECT_EQ(TrayTable(h, &type, row.postScript), expected) << "written when the printer had none";
    // The PostScript driver stores the table as binary because of its size word; the other driver
    // stores it as REG_MULTI_SZ.
    EXPECT_EQ(type, DWORD(row.postScript ? REG_BINARY : REG_MULTI_SZ));

    // A choice goes to the table and comes back in the next tree.
    OPTITEM& second = p->pDrvOptItems[2];
    // Searches the second tray's form list for A4 by display name; it stays -1 if absent.
    int a4 = -1;
    for (WORD o = 0; o < second.pOptType->Count; ++o) {
      if (std::u16string(second.pOptType->pOptParam[o].pData) == u"A4") a4 = o;
    }
    ASSERT_GE(a4, 0);
    LONG old = second.Sel;
    second.Sel = a4;
    // The PRNPROP mode makes the driver write the changed tray into the printer data table.
    ASSERT_TRUE(p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, &second, DWORD(old), OEMCUIP_PRNPROP));
    EXPECT_NE(TrayTable(h, &type, row.postScript).find(row.trays[1] + u'\0' + u"A4" + u'\0'), std::u16string::npos);
    auto again = session->BuildTree(OEMCUIP_PRNPROP, {});
    // The next tree reads the table back: tray 2 now shows A4, while tray 1 keeps its earlier
    // form.
    EXPECT_EQ(again->param.pDrvOptItems[2].Sel, a4);
    EXPECT_EQ(again->param.pDrvOptItems[1].Sel, old);
    // The document tree has no tray items; its paper source starts with a choice named by id.
    auto document = session->BuildTree(OEMCUIP_DOCPROP, {});
    for (DWORD i = 0; i < document->param.cDrvOptItems; ++i) {
      OPTITEM& item = document->param.pDrvOptItems[i];
      // Every document item either has a feature keyword or is one of the two public items without
      // one.
      EXPECT_TRUE(item.UserData || item.DMPubID == DMPUB_COPIES_COLLATE || item.DMPubID == DMPUB_PAGEORDER) << i;
      if (item.DMPubID == DMPUB_DEFSOURCE) {
        // Here pData holds an id, not a string pointer, so it is compared as an integer.
        EXPECT_EQ(reinterpret_cast<ULONG_PTR>(item.pOptType->pOptParam[0].pData), 10020u);
      }
    }
    ClosePrinter(h);
  }
}

}  // namespace

// ---- The tree page ----

// A stand-in for the plug-in's tree callback: every call it gets, and the answer it gives.
struct CallbackRecord {
  // The callback's reason code, as received from the driver.
  WORD reason;
  // The page the call came from, or null when the report did not come from a page.
  HWND dialog;
  POPTITEM item;
  LONG oldSel;
};
// Shared by RecordingCallback and the tests. It is cleared before each sheet so indexes like
// `before` count only new calls.
std::vector<CallbackRecord> g_calls;
// Returned to the driver on every call, so each test step chooses how the page reacts.
LONG g_answer = CPSUICB_ACTION_NONE;
// When set, the callback reports this item to the driver while it is still inside the callback.
POPTITEM g_reportFromInside = nullptr;  // reported to the driver from inside the callback

// Records the call, optionally makes a reentrant report, then returns g_answer. The tree test
// expects that report not to produce a second recorded call.
LONG APIENTRY RecordingCallback(PCPSUICBPARAM cb, POEMCUIPPARAM param) {
  g_calls.push_back({cb->Reason, cb->hDlg, cb->pCurItem, cb->OldSel});
  if (g_reportFromInside) {
    // Passes the item's current Sel as the old selection.
    param->poemuiobj->pOemUIProcs->DrvUpdateUISetting(param->poemuiobj, g_reportFromInside,
                                                      DWORD(g_reportFromInside->Sel), OEMCUIP_DOCPROP);
  }
  return g_answer;
}

std::u16string Name(POPTITEM item) {
  // pName values below 0x10000 are not read as text, so those items get an empty name.
  return item && reinterpret_cast<ULONG_PTR>(item->pName) >= 0x10000 ? item->pName : u"";
}

// The tree view of a driver page, and the image its item named `label` shows.
HWND TreeView(HWND page) { return GetDlgItem(GetDlgItem(page, 1511), 1500); }
// Walks the tree view depth first, using a stack of first children, and follows each sibling
// chain. It returns the image of the first item whose text begins with `label` and a colon, or -1
// if none does.
int ImageOf(HWND page, const std::u16string& label) {
  HWND tree = TreeView(page);
  std::vector<HTREEITEM> pending{reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))};
  while (!pending.empty()) {
    HTREEITEM item = pending.back();
    pending.pop_back();
    for (; item; item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(item)))) {
      WCHAR text[256] = {};
      TVITEMW tv{};
      tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE;
      tv.hItem = item;
      tv.pszText = text;
      tv.cchTextMax = 256;
      SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
      // Matching on the prefix and colon lets "Paper Size" find "Paper Size: Legal" whatever the
      // current value is.
      if (std::u16string(text).rfind(label + u":", 0) == 0) return tv.iImage;
      // Each item's first child is pushed even when null. A null entry just makes the inner loop
      // end at once.
      pending.push_back(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item))));
    }
  }
  return -1;
}

TEST_F(CoreDriverTest, TreePageShowsItemsAndCallsTheCallbackForAPerson) {
  using platform::testing::CoreDriverTree;
  HANDLE h = Open(u"Inkjet");
  std::vector<BYTE> out(static_cast<size_t>(DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0)));
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  g_calls.clear();
  g_answer = CPSUICB_ACTION_NONE;
  // Help file that the F1 step later expects HtmlHelp to receive.
  OIEXT help{sizeof(OIEXT), 0, nullptr, const_cast<LPWSTR>(u"C:\\help\\driver.chm"), {}};
  // Push-button data whose title "Change..." must appear on control 1510.
  EXTPUSH push{sizeof(EXTPUSH), 0, const_cast<LPWSTR>(u"Change..."), 0, 0, 0, {}};
  std::vector<std::u16string> texts;
  std::u16string mediaName;
  // Runs inside the modal sheet. All checks that need the live page happen here.
  platform::testing::SetModalHook([&](HWND sheet) {
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    OEMCUIPPARAM* param = CoreDriverTree::PageParam(page);
    ASSERT_NE(param, nullptr);
    // Putting the callback into the page's own parameter routes every later driver callback to
    // RecordingCallback.
    param->OEMCUIPCallback = &RecordingCallback;
    POPTITEM paper = CoreDriverTree::PageItem(page, "PaperSize");
    POPTITEM media = CoreDriverTree::PageItem(page, "MediaType");
    POPTITEM borderless = CoreDriverTree::PageItem(page, "Borderless");
    POPTITEM duplex = CoreDriverTree::PageItem(page, "Duplex");
    ASSERT_TRUE(paper && media && borderless && duplex);
    mediaName = Name(media);

    // A person's choice: the driver's constraints, then SEL_CHANGED with the page and the old choice.
    ASSERT_TRUE(qxtest::ChooseOption(page, Name(borderless), 1));
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls.back().reason, CPSUICB_REASON_SEL_CHANGED);
    EXPECT_EQ(g_calls.back().dialog, page);
    EXPECT_EQ(g_calls.back().item, borderless);
    // oldSel is 0, the borderless option that was chosen before the click.
    EXPECT_EQ(g_calls.back().oldSel, 0);
    // The image before the conflict, to compare against the warning overlay once Legal is chosen.
    int plain = ImageOf(page, Name(paper));
    ASSERT_TRUE(qxtest::ChooseOption(page, Name(paper), 1));  // Legal conflicts with borderless printing
    EXPECT_EQ(qxtest::OptionText(page, Name(paper)), u"Legal");
    EXPECT_NE(ImageOf(page, Name(paper)), plain) << "the warning overlay";
    // Choosing an item tells the callback too.
    ASSERT_TRUE(qxtest::SelectItem(page, Name(media)));
    EXPECT_EQ(g_calls.back().reason, CPSUICB_REASON_OPTITEM_SETFOCUS);

    // The callback's answers: items redrawn (hidden item, hidden option, grey item, push button),
    // re-read, and a report from inside it that calls it no more.
    media->Flags |= OPTIF_HIDE;
    duplex->pOptType->pOptParam[2].Flags |= OPTPF_HIDE;
    paper->Flags |= OPTIF_DISABLED;
    borderless->Flags |= OPTIF_EXT_IS_EXTPUSH | OPTIF_HAS_POIEXT;
    borderless->pExtChkBox = &push;
    borderless->pOIExt = &help;
    borderless->HelpIndex = 4711;
    g_answer = CPSUICB_ACTION_OPTIF_CHANGED;
    g_reportFromInside = duplex;
    size_t before = g_calls.size();
    // SendPageCallback returns 1 here. The single new record shows the reentrant duplex report did
    // not call the callback again.
    EXPECT_EQ(CoreDriverTree::SendPageCallback(page, CPSUICB_REASON_ITEMS_REVERTED, nullptr), 1);
    g_reportFromInside = nullptr;
    EXPECT_EQ(g_calls.size(), before + 1);
    EXPECT_EQ(g_calls.back().reason, CPSUICB_REASON_ITEMS_REVERTED);
    texts = qxtest::TreeTexts(page);
    ASSERT_TRUE(qxtest::SelectItem(page, Name(paper)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1506))) << "a disabled item's list";
    ASSERT_TRUE(qxtest::SelectItem(page, Name(duplex)));
    // The list shows one entry fewer than Count because duplex option 2 was hidden.
    EXPECT_EQ(SendDlgItemMessageW(page, 1506, LB_GETCOUNT, 0, 0), LRESULT(duplex->pOptType->Count - 1));
    ASSERT_TRUE(qxtest::SelectItem(page, Name(borderless)));
    WCHAR title[32] = {};
    GetDlgItemTextW(page, 1510, title, 32);
    EXPECT_EQ(std::u16string(title), u"Change...");
    EXPECT_TRUE(platform::testing::SnapshotWindow(sheet, platform::testing::PictureFolder() + "/driver_tree_page.png"));
    g_answer = CPSUICB_ACTION_NONE;
    EXPECT_TRUE(qxtest::PushItemButton(page, Name(borderless)));
    EXPECT_EQ(g_calls.back().reason, CPSUICB_REASON_EXTPUSH);
    EXPECT_EQ(g_calls.back().item, borderless);
    // F1 opens the item's help file at its topic.
    platform::testing::ResetUiScript();
    platform::testing::PressKey(VK_F1, TreeView(page));
    platform::testing::PumpMessages();
    auto calls = platform::testing::UiCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().kind, "HtmlHelp");
    EXPECT_EQ(calls.back().title, u"C:\\help\\driver.chm");
    // The detail pairs the tree view's control id with the HelpIndex 4711 set above.
    EXPECT_EQ(calls.back().detail, u"1500=4711");
    borderless->Flags |= OPTIF_EXT_HIDE;
    // REINIT_ITEMS makes the page re-read the items, which picks up OPTIF_EXT_HIDE and hides
    // control 1510.
    g_answer = CPSUICB_ACTION_REINIT_ITEMS;
    CoreDriverTree::SendPageCallback(page, CPSUICB_REASON_SEL_CHANGED, borderless);
    ASSERT_TRUE(qxtest::SelectItem(page, Name(borderless)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1510))) << "OPTIF_EXT_HIDE";
    // A report from outside the callback (a tab page's) reaches it.
    g_answer = CPSUICB_ACTION_NONE;
    before = g_calls.size();
    // A report made outside any callback still reaches the callback, this time with no dialog.
    param->poemuiobj->pOemUIProcs->DrvUpdateUISetting(param->poemuiobj, duplex, 0, OEMCUIP_DOCPROP);
    ASSERT_EQ(g_calls.size(), before + 1);
    EXPECT_EQ(g_calls.back().reason, CPSUICB_REASON_SEL_CHANGED);
    EXPECT_EQ(g_calls.back().dialog, nullptr);
    // OK: the page is left and applied, each with the page as hDlg.
    before = g_calls.size();
    SendMessageW(GetDlgItem(sheet, IDOK), BM_CLICK, 0, 0);
    // At least two calls are expected: KILLACTIVE first and APPLYNOW last, both from the page.
    ASSERT_GE(g_calls.size(), before + 2);
    EXPECT_EQ(g_calls[before].reason, CPSUICB_REASON_KILLACTIVE);
    EXPECT_EQ(g_calls.back().reason, CPSUICB_REASON_APPLYNOW);
    EXPECT_EQ(g_calls.back().dialog, page);
  });
  // DM_IN_PROMPT without DM_IN_BUFFER starts from the defaults. The result holds the Legal chosen
  // in the hook.
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, nullptr, dm, nullptr, DM_IN_PROMPT | DM_OUT_BUFFER), IDOK);
  platform::testing::SetModalHook(nullptr);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_LEGAL);
  // Hidden items are left out; the page's own items show with their values.
  bool mediaShown = false, pageOrder = false;
  // Hidden items must be missing from the captured texts, while the page's own Page Order item
  // still shows.
  for (const auto& t : texts) {
    mediaShown = mediaShown || t.rfind(mediaName + u":", 0) == 0;
    pageOrder = pageOrder || t == u"Page Order: Front to Back";
  }
  EXPECT_FALSE(mediaShown);
  EXPECT_TRUE(pageOrder);

  // An answer that closes the sheet without applying.
  g_calls.clear();
  // Returned on the first callback, triggered by the paper choice. It closes the sheet without
  // applying the choice.
  g_answer = CPSUICB_ACTION_NO_APPLY_EXIT;
  platform::testing::SetModalHook([&](HWND sheet) {
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    CoreDriverTree::PageParam(page)->OEMCUIPCallback = &RecordingCallback;
    qxtest::ChooseOption(page, Name(CoreDriverTree::PageItem(page, "PaperSize")), 3);
    platform::testing::PumpMessages();
  });
  // A copy of `out`, which holds Legal. The input `dm` is also Legal, so Legal in the output means
  // option 3 was never applied.
  std::vector<BYTE> again = out;
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, nullptr, reinterpret_cast<DEVMODEW*>(again.data()), dm,
                                DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER),
            IDCANCEL);
  platform::testing::SetModalHook(nullptr);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(again.data())->dmPaperSize, DMPAPER_LEGAL);
  // g_answer is global, so it is reset to keep this answer from reaching later tests.
  g_answer = CPSUICB_ACTION_NONE;
  ClosePrinter(h);
}
