// The fixture of pagepeek's window tests: a machine with the inkjet printer, pagepeek loaded, and a
// frame opened the way the export opens it, with a document attached.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CPreviewFrame.h"
#include "PreviewModule.h"
#include "PreviewResources.h"
#include "PreviewSupport.h"
#include "PrinterFixture.h"
#include "platform/CommonControls.h"
#include "platform/Platform.h"
#include "platform/testing/TempMachine.h"
#include "platform/testing/UiScript.h"
#include "platform/testing/WindowTesting.h"

namespace pptest {

// Builds the snapshot path for `name`: the platform picture folder, then the name with ".png"
// appended.
inline std::string Picture(const std::string& name) { return platform::testing::PictureFolder() + "/" + name + ".png"; }

class PreviewWindowTest : public ::testing::Test {
 protected:
  // The printer is installed before pagepeek is loaded. A failed ASSERT ends SetUp early, and
  // gtest still runs TearDown, which copes with a null module. Resetting the UI script keeps
  // dialog calls recorded by earlier tests out of Calls.
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(qxtest::InstallPrinter(u"Inkjet", qxtest::PrinterModel::InkJet, &why)) << why;
    module_ = LoadLibraryW(u"C:\\qxdriver\\pagepeek.dll");
    ASSERT_NE(module_, nullptr);
    platform::testing::ResetUiScript();
  }
  void TearDown() override {
    // Close runs first, so the window, frame and document are gone before either library is freed.
    Close();
    if (g_hTextModule) FreeLibrary(g_hTextModule);
    g_hTextModule = nullptr;
    if (module_) FreeLibrary(module_);
  }
  // Only the UI language of the temporary machine's profile changes. The rest of the profile is
  // written back as read.
  void SetLanguage(LANGID language) {
    platform::MachineProfile p = machine_->Profile();
    p.uiLanguage = language;
    machine_.SetProfile(p);
  }
  // Opens a frame the way the export does (its texts from statres.dll) with `job`'s document
  // attached, unless `attach` is false.
  void Open(qxtest::PreviewJob& job, bool attach = true, int width = 900, int height = 700) {
    // statres.dll is loaded as a data file only once per test and kept in the global
    // g_hTextModule. TearDown frees it and clears the global, so the next test loads it again. The
    // title starts with a default text that LoadResString may overwrite.
    if (!g_hTextModule) g_hTextModule = LoadLibraryExW(u"C:\\qxdriver\\statres.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    WCHAR title[256] = u"qx preview";
    LoadResString(4339, title, 256);
    frame_ = std::make_unique<CPreviewFrame>(module_);
    HMENU menu = LoadMenuW(module_, MAKEINTRESOURCEW(IDM_PREVIEW_MENU));
    window_ = frame_->Create(0, u"Preview", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height, nullptr, menu,
                             module_);
    ASSERT_NE(window_, nullptr);
    if (attach) {
      // Build works on a copy of the job's request, so the job's own record stays unchanged.
      // AttachDocument is expected to return null when the attach succeeds.
      document_ = Build(job);
      ASSERT_TRUE(document_);
      EXPECT_EQ(frame_->AttachDocument(document_.get(), document_->pJob->wszPrinterName, module_), nullptr);
    }
    // Pumping lets the new window handle its creation and paint messages before the test inspects
    // or snapshots it.
    platform::testing::PumpMessages();
  }
  void Close() {
    // IsWindow covers a test that already destroyed the window, for example through a close
    // command. Messages are pumped while the frame still exists, so destruction messages reach a
    // live object.
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    window_ = nullptr;
    platform::testing::PumpMessages();
    frame_.reset();
    document_.reset();
  }
  void Command(UINT command) {
    // SendMessageW handles the command synchronously. The pump then runs whatever the handler
    // posted.
    SendMessageW(window_, WM_COMMAND, command, 0);
    platform::testing::PumpMessages();
  }
  bool ButtonEnabled(int command) {
    // Asks the frame's toolbar directly; a nonzero reply means the button is enabled.
    return SendMessageW(frame_->hToolbar, TB_ISBUTTONENABLED, WPARAM(command), 0) != 0;
  }
  void Snapshot(const std::string& name) { EXPECT_TRUE(platform::testing::SnapshotWindow(window_, Picture(name))); }
  // The recorded calls of one kind of platform dialog.
  std::vector<platform::testing::UiCall> Calls(const std::string& kind) {
    // Scans every call recorded since the last ResetUiScript and keeps them in recorded order.
    std::vector<platform::testing::UiCall> out;
    for (auto& call : platform::testing::UiCalls())
      if (call.kind == kind) out.push_back(call);
    return out;
  }

  platform::testing::TempMachine machine_;
  HMODULE module_ = nullptr;
  std::unique_ptr<CPreviewFrame> frame_;
  std::unique_ptr<CPreviewDocument> document_;
  HWND window_ = nullptr;
};

}  // namespace pptest
