// CWaterMarkManager: construction, the default watermark font and the list operations the plug-in
// core calls (the list and its stored pool come with the Effects tab).
#include "CWaterMarkManager.h"

CWaterMarkManager::CWaterMarkManager() = default;
CWaterMarkManager::~CWaterMarkManager() = default;

void CWaterMarkManager::GetDefaultFontName(WCHAR* out) {
  if (!out) return;
  LANGID language = GetUserDefaultLangID();
  DWORD primary = language & 0x3FF;
  if (language != 0 && (primary == 4 || primary == 18 || primary == 30)) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
      lstrcpynW(out, metrics.lfMessageFont.lfFaceName, 256);
      return;
    }
  } else if (language != 0 && primary == 17) {
    lstrcpynW(out, u"MS UI Gothic", 256);
    return;
  }
  WCHAR text[256] = {};
  if (LoadStringById(881, text)) {
    lstrcpynW(out, text, 256);
  } else {
    lstrcpynW(out, u"Arial", 256);
  }
}

void CWaterMarkManager::NormalizeNoneName(BYTE*) {}
void CWaterMarkManager::BuildList(POEMCUIPPARAM, DWORD) {}
void CWaterMarkManager::RemoveLegacyWatermarks(POEMCUIPPARAM) {}
void CWaterMarkManager::SyncUserPool(POEMCUIPPARAM) {}
