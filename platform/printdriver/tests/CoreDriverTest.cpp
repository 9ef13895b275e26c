// The core driver host without a plug-in: devmodes, DeviceCapabilities, option trees and constraints.
#include <gtest/gtest.h>

#include <cstring>

#include "PrinterFixture.h"
#include "SheetDriving.h"
#include "platform/Platform.h"
#include "platform/internal/PrintDriverHost.h"
#include "platform/PropertySheets.h"
#include "platform/Windowing.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

using namespace platform::printdriver;

namespace {

class CoreDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Inkjet", qxtest::PrinterModel::InkJet, &why, u"LPT1:", false)) << why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Laser", qxtest::PrinterModel::Laser, &why, u"LPT1:", false)) << why;
  }
  HANDLE Open(const char16_t* name) {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &h, nullptr));
    return h;
  }
  platform::testing::TempMachine machine_;
};

TEST_F(CoreDriverTest, DocumentPropertiesMergesCheckedFields) {
  HANDLE h = Open(u"Inkjet");
  LONG size = DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0);
  ASSERT_EQ(size, LONG(sizeof(DEVMODEW) + sizeof(CorePrivate)));
  std::vector<BYTE> out(static_cast<size_t>(size));
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, nullptr, dm, nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(dm->dmPrintQuality, 600);
  EXPECT_EQ(std::u16string(dm->dmFormName), u"Letter") << "the name comes from the driver's resources";

  DEVMODEW in = *dm;
  in.dmFields = DM_PAPERSIZE | DM_DUPLEX | DM_COPIES | DM_DEFAULTSOURCE;
  in.dmPaperSize = DMPAPER_A4;
  in.dmDuplex = DMDUP_VERTICAL;
  in.dmCopies = 3;
  in.dmDefaultSource = 4242;  // no such bin: ignored
  in.dmDriverExtra = 0;
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, nullptr, dm, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(dm->dmPaperWidth, 2100);
  EXPECT_EQ(dm->dmDuplex, DMDUP_VERTICAL);
  EXPECT_EQ(dm->dmCopies, 3);
  EXPECT_EQ(dm->dmDefaultSource, DMBIN_AUTO);

  // A devmode whose sizes do not add up is not read: the defaults stand.
  in.dmSize = 4000;
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, nullptr, dm, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_LETTER);
  ClosePrinter(h);
}

using qxtest::ChooseOption;

TEST_F(CoreDriverTest, AdvancedDialogWithoutPluginEditsTheDevmode) {
  HANDLE h = Open(u"Inkjet");
  std::vector<BYTE> out(static_cast<size_t>(DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0)));
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  int pages = 0;
  platform::testing::SetModalHook([&](HWND sheet) {
    pages = int(SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETITEMCOUNT, 0, 0));
    EXPECT_TRUE(ChooseOption(PropSheet_GetCurrentPageHwnd(sheet), u"Print on Both Sides", 1));
    SendMessageW(GetDlgItem(sheet, IDOK), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(AdvancedDocumentPropertiesW(nullptr, h, nullptr, dm, nullptr), 1);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(dm->dmDuplex, DMDUP_VERTICAL);
  // Printing preferences of a driver without a plug-in: the Advanced page alone; Cancel answers
  // IDCANCEL with the devmode the sheet started from.
  platform::testing::SetModalHook([&](HWND sheet) {
    pages = int(SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETITEMCOUNT, 0, 0));
    ChooseOption(PropSheet_GetCurrentPageHwnd(sheet), u"Paper Size", 2);
    SendMessageW(GetDlgItem(sheet, IDCANCEL), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, nullptr, dm, dm, DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER), IDCANCEL);
  platform::testing::SetModalHook(nullptr);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(dm->dmDuplex, DMDUP_VERTICAL) << "the input devmode is what the sheet started from";
  ClosePrinter(h);
}

TEST_F(CoreDriverTest, AChangedFeatureFileIsReadAgain) {
  EXPECT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_PAPERS, nullptr, nullptr), 7);
  EXPECT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_PAPERS, nullptr, nullptr), 7);
  HANDLE h = Open(u"Inkjet");
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, info.data(), needed, &needed));
  ClosePrinter(h);
  const char text[] =
      "*GPDFileVersion: \"1.0\"\n*Feature: PaperSize\n{\n*DefaultOption: A4\n*Option: A4\n{\n*PaperSizeID: 9\n"
      "*PageDimensions: PAIR(210000, 297000)\n}\n}\n";
  HANDLE f = CreateFileW(reinterpret_cast<DRIVER_INFO_3W*>(info.data())->pDataFile, 0x40000000u /*GENERIC_WRITE*/, 0,
                         nullptr, 2 /*CREATE_ALWAYS*/, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(f, text, sizeof(text) - 1, &written, nullptr));
  CloseHandle(f);
  EXPECT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_PAPERS, nullptr, nullptr), 1);
}

TEST_F(CoreDriverTest, DeviceCapabilitiesFromTheFeatureFile) {
  EXPECT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_PAPERS, nullptr, nullptr), 7);
  WORD papers[7];
  ASSERT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_PAPERS, reinterpret_cast<LPWSTR>(papers), nullptr), 7);
  EXPECT_EQ(papers[2], DMPAPER_A4);
  WCHAR bins[5][24];
  ASSERT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_BINNAMES, bins[0], nullptr), 5);
  EXPECT_EQ(std::u16string(bins[3]), u"Manual Feed");
  WCHAR media[5][64];
  ASSERT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_MEDIATYPENAMES, media[0], nullptr), 5);
  EXPECT_EQ(std::u16string(media[1]), u"Photo paper");
  EXPECT_EQ(DeviceCapabilitiesW(u"Inkjet", u"LPT1:", DC_DUPLEX, nullptr, nullptr), 1);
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
  std::memcpy(&signature, reinterpret_cast<const BYTE*>(dm) + dm->dmSize, 4);
  EXPECT_EQ(signature, 0x56495250u);
  ClosePrinter(h);
}

TEST_F(CoreDriverTest, UpdateMarksConflictsAndAnswersSettings) {
  HANDLE h = Open(u"Inkjet");
  DWORD error = 0;
  auto session = DriverSession::Open(h, &error);
  ASSERT_NE(session, nullptr) << error;
  auto tree = session->BuildTree(OEMCUIP_DOCPROP, {});
  OEMCUIPPARAM* p = &tree->param;
  POPTITEM paper = nullptr, duplex = nullptr;
  for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
    auto* ud = reinterpret_cast<USERDATA*>(p->pDrvOptItems[i].UserData);
    if (ud && std::string(ud->pKeyWordName) == "PaperSize") paper = &p->pDrvOptItems[i];
    if (ud && std::string(ud->pKeyWordName) == "Duplex") duplex = &p->pDrvOptItems[i];
    if (ud) {
      EXPECT_NE(std::string(ud->pKeyWordName), "QXInputColorSpace") << "concealed features have no item";
    }
  }
  ASSERT_TRUE(paper && duplex);
  EXPECT_EQ(p->pDrvOptItems[p->cDrvOptItems - 1].DMPubID, DMPUB_COPIES_COLLATE);

  char option[64];
  DWORD size = 0, count = 0;
  EXPECT_FALSE(p->poemuiobj->pOemUIProcs->DrvGetDriverSetting(p->poemuiobj, "PaperSize", option, 2, &size, &count));
  EXPECT_EQ(size, 7u);
  ASSERT_TRUE(p->poemuiobj->pOemUIProcs->DrvGetDriverSetting(p->poemuiobj, "QXICCProfileName", option, 64, &size,
                                                              &count));
  EXPECT_STREQ(option, "sRGB_0Color_1icm");

  // Envelope #10 conflicts with duplex: once it is selected the duplex options carry the warning.
  LONG old = paper->Sel;
  paper->Sel = 4;
  ASSERT_TRUE(p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, paper, static_cast<DWORD>(old), 1));
  EXPECT_TRUE(duplex->pOptType->pOptParam[1].Flags & OPTPF_OVERLAY_WARNING_ICON);
  EXPECT_FALSE(duplex->pOptType->pOptParam[0].Flags & OPTPF_OVERLAY_WARNING_ICON);
  EXPECT_TRUE(paper->pOptType->pOptParam[4].Flags == 0) << "no conflict while duplex is off";
  ASSERT_TRUE(p->poemuiobj->pOemUIProcs->DrvGetDriverSetting(p->poemuiobj, "PaperSize", option, 64, &size, &count));
  EXPECT_STREQ(option, "ENV_10");
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(tree->devmode.data())->dmPaperSize, DMPAPER_ENV_10);
  OPTITEM stranger{};
  EXPECT_FALSE(p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, &stranger, 0, 1));
  ClosePrinter(h);
}

}  // namespace
