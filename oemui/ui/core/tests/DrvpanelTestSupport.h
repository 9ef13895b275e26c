// A fresh machine with the inkjet test printer installed (drvpanel as its plug-in), for the tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/WindowTesting.h"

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

// A fresh machine on which a test installs the printer it opens printing preferences of, for the
// suites that drive the document tabs as a person does.
class PreferencesSheetFixture : public ::testing::Test {
 protected:
  // Installs a printer of the model under the machine's UI language and makes it the one opened.
  void Install(qxtest::PrinterModel model, const std::u16string& name = u"Printer", LANGID language = 0x0409) {
    platform::MachineProfile p = machine_->Profile();
    p.uiLanguage = language;
    machine_.SetProfile(p);
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(name, model, &why)) << why;
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &printer_, &defaults));
  }
  void TearDown() override {
    platform::testing::SetModalHook(nullptr);
    if (printer_) ClosePrinter(printer_);
  }
  std::vector<BYTE> DefaultDevmode() {
    LONG size = DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0);
    std::vector<BYTE> dm(static_cast<size_t>(size > 0 ? size : 0));
    DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_OUT_BUFFER);
    return dm;
  }
  // Opens printing preferences over `in` (the printer's devmode when empty); `drive` runs on the
  // open sheet. The answer of DocumentPropertiesW; `out` gets the devmode it returned. `in` is a
  // copy, so a test may pass the devmode it gets back.
  LONG Open(std::function<void(HWND)> drive, std::vector<BYTE>* out, std::vector<BYTE> in = {}) {
    platform::testing::SetModalHook([drive](HWND sheet) { drive(sheet); });
    std::vector<BYTE> base = DefaultDevmode();
    out->assign(base.size(), 0);
    LONG r = in.empty() ? DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out->data()),
                                              nullptr, DM_IN_PROMPT | DM_OUT_BUFFER)
                        : DocumentPropertiesW(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(out->data()),
                                              reinterpret_cast<DEVMODEW*>(in.data()),
                                              DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
    platform::testing::SetModalHook(nullptr);
    return r;
  }

  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
};

// The plug-in's block inside a full devmode of the inkjet printer.
constexpr size_t kOemOffset = 220 + 524;
