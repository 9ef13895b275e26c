// A simulated scanner reached over loopback TCP by an SCL session, for the server's tests.
#pragma once

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "QXVNWIA_SCL.h"
#include "ScanPictures.h"
#include "SimScanner.h"
#include "platform/Registry.h"
#include "platform/testing/TempMachine.h"

namespace scantest {

// Points the network transport's port index 0 at `port` (the setting tests use instead of 9290).
inline void UseScanPort(int port) { qxsim::UseScanPort(port); }

// libjpeg-turbo's decoding of a stream to RGB rows.
inline std::vector<uint8_t> Decode(const std::vector<uint8_t>& stream, int& width, int& height) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, stream.data(), stream.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  d.do_fancy_upsampling = FALSE;  // replicated chroma, as the pipeline's decoder upsamples
  jpeg_start_decompress(&d);
  width = int(d.output_width);
  height = int(d.output_height);
  std::vector<uint8_t> out(size_t(width) * height * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out.data() + size_t(d.output_scanline) * width * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

inline void WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  ASSERT_TRUE(qxsim::WriteRgbPng(path, rgb, width, height)) << path;
}

// The folder tests write their pictures into.
inline std::string TestOutputFolder() {
  const char* dir = std::getenv("QX_TEST_TMP");
  if (!dir) dir = std::getenv("QX_BUILD_DIR");
  return dir ? dir : ".";
}

// Writes a device key under the imaging class key as the device installer leaves it: the key
// `index` with CreateFileName and DriverDesc, and DeviceData with the given 32-bit and string values.
inline void InstallImagingDevice(const char* index, const char* createFileName,
                                 const std::vector<std::pair<const char*, DWORD>>& numbers,
                                 const std::vector<std::pair<const char*, const char*>>& strings = {}) {
  std::string base = std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\") + index;
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, base.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &key, nullptr));
  RegSetValueExA(key, "CreateFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(createFileName),
                 DWORD(std::strlen(createFileName) + 1));
  const char* desc = "Lumivex scanner";
  RegSetValueExA(key, "DriverDesc", 0, REG_SZ, reinterpret_cast<const BYTE*>(desc), DWORD(std::strlen(desc) + 1));
  HKEY data = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExA(key, "DeviceData", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &data, nullptr));
  for (const auto& [name, value] : numbers)
    RegSetValueExA(data, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  for (const auto& [name, value] : strings)
    RegSetValueExA(data, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(std::strlen(value) + 1));
  RegCloseKey(data);
  RegCloseKey(key);
}

// A DeviceData value of an installed device: 32-bit (-1 when missing) or string.
inline long DeviceDataNumber(const char* index, const char* name) {
  std::string path = std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\") + index + "\\DeviceData";
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD value = 0, size = sizeof value;
  LSTATUS s = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return s == ERROR_SUCCESS ? long(value) : -1;
}
inline std::string DeviceDataString(const char* index, const char* name) {
  std::string path = std::string("SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\") + index + "\\DeviceData";
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char value[300] = {};
  DWORD size = sizeof value - 1;
  RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return value;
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
