// A fresh machine with the inkjet test printer installed (drvpanel as its plug-in), for the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"

class DrvpanelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Inkjet", qxtest::PrinterModel::InkJet, &why)) << why;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Inkjet"), &printer_, &defaults));
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
  }
  // The printer's default devmode through DocumentProperties.
  std::vector<BYTE> DefaultDevmode() {
    LONG size = DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0);
    std::vector<BYTE> dm(static_cast<size_t>(size > 0 ? size : 0));
    EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr,
                                  DM_OUT_BUFFER),
              IDOK);
    return dm;
  }
  void SetProfile(bool administrator, LANGID language = 0x0409) {
    platform::MachineProfile p = machine_->Profile();
    p.isAdministrator = administrator;
    p.uiLanguage = language;
    machine_.SetProfile(p);
  }
  void SetPrinterDword(const char16_t* name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
              DWORD(ERROR_SUCCESS));
  }

  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
};

// The plug-in's block inside a full devmode of the inkjet printer.
constexpr size_t kOemOffset = 220 + 524;
