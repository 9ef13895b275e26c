// The scanner profile text of one model, from the profile file, the module's resource or the
// device, and keyword look-ups on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CTraceLog;

constexpr uint32_t kProfileTextSize = 10000;

class CScannerProfile {
 public:
  // Loads the text: resource, then file, then device text, each replacing the one before when it
  // is present, unpacked in full and of VERSION 0 or more. Never fails; at worst the text is empty.
  // profileName names the resource and the file (letters, digits, '_' and '-' only for the file);
  // deviceText is the device's plain text of deviceTextSize bytes (cut to 9999), or null.
  CScannerProfile(const char* profileName, const char* deviceText, uint32_t deviceTextSize);
  virtual ~CScannerProfile();
  CScannerProfile(const CScannerProfile&) = delete;
  CScannerProfile& operator=(const CScannerProfile&) = delete;

  // Looks KEYWORD or KEYWORD_SUFFIX up (without regard to case) and reads count values from the
  // lines after the key line. True when the key was found and count values were read.
  bool GetValues(const char* keyword, const char* suffix, double* values, uint16_t count) const;
  static bool GetValues(const char* keyword, const char* suffix, double* values, uint16_t count, const char* text);

  const char* Text() const { return m_pText.get(); }

  // Whether a path component may be used: letters, digits, '_' and '-' only, not empty.
  static bool IsSafePathPart(const std::string& part);

 private:
  void Trace(uint32_t level, const char* format, ...) const;

  std::unique_ptr<CTraceLog> m_pTraceLog;
  std::unique_ptr<char[]> m_pText;
};
