// Small helpers that jobprompts' tests and promptsdemo share: request text fields filled from a
// string, the manual-duplex and warning requests, a window's text, a record's bytes, a wait for a
// condition, and the path of a test picture.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DisplayDialogRequest.h"
#include "WarningDialogRequest.h"
#include "platform/Platform.h"
#include "platform/Windowing.h"
#include "platform/testing/Snapshot.h"
#include "resource_ids.h"

namespace jobpromptstest {

// Fills a fixed text field of a request: the text cut to the field, the rest zero.
template <size_t N>
void Put(WCHAR (&field)[N], const std::u16string& text) {
  std::memset(field, 0, sizeof(field));
  std::memcpy(field, text.data(), std::min(text.size(), N - 1) * sizeof(WCHAR));
}

// A manual-duplex request with the driver's modules in C:\qxdriver and the three steps' pictures;
// the texts of steps 2 and 3 are given (an id the module lacks shows the fallback).
inline DisplayDialogRequest DuplexRequest(DWORD modal, HANDLE printer, DWORD stepText2, DWORD stepText3) {
  DisplayDialogRequest r{};
  Put(r.wszStatusModulePath, u"C:\\qxdriver\\statres.dll");
  Put(r.wszHelpPath, u"C:\\qxdriver\\help.chm");
  Put(r.wszUiModulePath, u"C:\\qxdriver\\uitexts.dll");
  r.dwStepBitmap1 = IDB_STEP1;
  r.dwStepText1 = IDS_JP_REMOVE_STACK;
  r.dwStepBitmap2 = IDB_STEP2;
  r.dwStepText2 = stepText2;
  r.dwStepBitmap3 = IDB_STEP3;
  r.dwStepText3 = stepText3;
  r.dwModal = modal;
  r.hPrinter = printer;
  return r;
}

// A pending warning with the status module in C:\qxdriver, shown in `mode`.
inline WarningDialogRequest WarningRequest(DWORD mode, const std::u16string& text, DWORD ok, DWORD cancel, DWORD third,
                                           DWORD checkBox) {
  WarningDialogRequest r{};
  r.pending = 1;
  r.captionId = IDS_JP_WARNING_TITLE;
  r.mode = mode;
  Put(r.text, text);
  r.okButtonId = ok;
  r.cancelButtonId = cancel;
  r.thirdButtonId = third;
  r.checkBox = checkBox;
  Put(r.statusModulePath, u"C:\\qxdriver\\statres.dll");
  return r;
}

// A window's text (up to 1099 characters: long enough for the longest warning text).
inline std::u16string Text(HWND window) {
  WCHAR buffer[1100] = {};
  GetWindowTextW(window, buffer, 1100);
  return buffer;
}

// A request record as the bytes the channel carries.
template <typename Record>
std::vector<BYTE> Bytes(const Record& record) {
  std::vector<BYTE> bytes(sizeof(Record));
  std::memcpy(bytes.data(), &record, sizeof(Record));
  return bytes;
}

// Polls `condition` every `poll` until it holds (true) or `limit` has passed (false).
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(60),
               std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(poll);
  }
  return true;
}

// The path of a test's picture in the test picture folder.
inline std::string Picture(const std::string& name) { return platform::testing::PictureFolder() + "/" + name + ".png"; }

}  // namespace jobpromptstest
