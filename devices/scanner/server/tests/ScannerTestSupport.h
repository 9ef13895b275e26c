// A simulated scanner reached over loopback TCP by an SCL session, for the server's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QXVNWIA_SCL.h"
#include "SimScanner.h"
#include "platform/Registry.h"
#include "platform/testing/TempMachine.h"

namespace scantest {

// Points the network transport's port index 0 at `port` (the setting tests use instead of 9290).
inline void UseScanPort(int port) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Lumivex\\Ardel", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  DWORD value = DWORD(port);
  RegSetValueExA(key, "ScanPortBase", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

class SimSession : public ::testing::Test {
 protected:
  void Start(qxsim::Identity identity = {}) {
    sim = std::make_unique<qxsim::SimScanner>(identity);
    int port = sim->ListenTcp();
    ASSERT_NE(0, port);
    UseScanPort(port);
    scl = std::make_unique<QXVNWIA_SCL>();
    ASSERT_EQ(SL_SUCCESS, scl->InitIO("name:127.0.0.1\\port:0", 5));
    ASSERT_EQ(SL_SUCCESS, scl->ConnectIO());
    scl->SetScannerTimeouts(3000, 3000, 100);
  }
  void TearDown() override {
    scl.reset();
    if (sim) sim->Stop();
  }
  // The commands the device received since the last call; waits for `expected` of them first
  // (set commands have no reply, so the device may still be reading them).
  std::vector<std::string> Sent(size_t expected = 0) {
    sim->WaitTranscript(expected);
    auto t = sim->Transcript();
    sim->ClearTranscript();
    return t;
  }

  platform::testing::TempMachine machine;
  std::unique_ptr<qxsim::SimScanner> sim;
  std::unique_ptr<QXVNWIA_SCL> scl;
};

}  // namespace scantest
