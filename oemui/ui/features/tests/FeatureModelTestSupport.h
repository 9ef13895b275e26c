// A fresh machine with one of the test printers installed, a core driver tree over its default
// devmode and a feature model on that tree, for the feature model's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CFeatureModel.h"
#include "PrinterFixture.h"
#include "platform/Platform.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/PrintDriver.h"
#include "platform/testing/TempMachine.h"

class FeatureModelFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    model_.reset();
    tree_.reset();
    if (printer_) ClosePrinter(printer_);
    if (strings_) FreeLibrary(strings_);
  }
  // Installs the model as printer "Printer" and opens it with all access.
  void Install(qxtest::PrinterModel model) {
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Printer", model, &why)) << why;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Printer"), &printer_, &defaults));
    strings_ = LoadLibraryExW(u"C:\\qxdriver\\statres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(strings_, nullptr);
  }
  // A core driver tree of `mode` and a new feature model on it (its private devmode the tree's).
  void Open(DWORD mode) {
    model_.reset();
    tree_ = std::make_unique<platform::testing::CoreDriverTree>(printer_, mode);
    ASSERT_TRUE(tree_->Ok());
    NewModel();
  }
  void NewModel() {
    model_ = std::make_unique<CFeatureModel>();
    model_->SetStringModule(strings_);
    model_->m_param = tree_->Param();
    model_->m_privateDevmode = Oem();
  }
  BYTE* Oem() { return static_cast<BYTE*>(tree_->Param()->pOEMDM); }
  DWORD OemDword(size_t offset) {
    DWORD v;
    std::memcpy(&v, Oem() + offset, 4);
    return v;
  }
  void SetOemDword(size_t offset, DWORD v) { std::memcpy(Oem() + offset, &v, 4); }
  void SetPrinterDword(const char16_t* name, DWORD value) {
    ASSERT_EQ(SetPrinterDataW(printer_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), 4),
              DWORD(ERROR_SUCCESS));
  }
  std::vector<BYTE> PrinterData(const char16_t* name, DWORD* type = nullptr) {
    DWORD t = 0, needed = 0;
    GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &t, nullptr, 0, &needed);
    std::vector<BYTE> data(needed);
    if (needed && GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &t, data.data(), needed, &needed) != 0) {
      data.clear();
    }
    if (type) *type = t;
    return data;
  }
  // The item at `position` of the tree.
  OPTITEM& ItemAt(size_t position) { return tree_->Param()->pDrvOptItems[position]; }
  static std::u16string Text(LPCWSTR text) { return reinterpret_cast<ULONG_PTR>(text) >= 0x10000 ? text : u"<id>"; }

  platform::testing::TempMachine machine_;
  HANDLE printer_ = nullptr;
  HMODULE strings_ = nullptr;
  std::unique_ptr<platform::testing::CoreDriverTree> tree_;
  std::unique_ptr<CFeatureModel> model_;
};
