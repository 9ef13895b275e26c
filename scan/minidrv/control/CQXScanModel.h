// The concrete session object: model rules for resolutions, gamma tables and the profile name.
#pragma once

#include "CQXScan.h"

class CQXScanModel : public CQXScan {
 public:
  explicit CQXScanModel(IScanner* scanner);
  ~CQXScanModel() override;

  HRESULT isGammaTableSupported(bool* out) override;
  HRESULT initGeom(ScanGeometry* geometry, DWORD raise, bool* raised, bool* highResolution) override;
  HRESULT getGeomControl(ScanGeomControl* out) override;
  HRESULT getDefaultResolution(bool xpa, bool adf, DWORD* out) override;
  HRESULT hasModelGeometry(bool* out) override;
  HRESULT loadScanAttrib(const char* data, DWORD size) override;

  // The model tables: whether a model snaps deep scans up to 4800, reports high resolution above
  // 900 dpi, and which profile model name and forced suffix it loads (null: its own, none).
  static bool IsWideResolutionModel(const char* model);
  static bool IsHighResolutionModel(const char* model);
  static bool ProfileMapping(const char* model, const char** profileModel, bool* forceSuffixT, int* group);

 private:
  CTraceLog* m_pModelTrace = nullptr;
};

// Makes the session object for `scanner`; null when memory is short. The caller deletes it.
CQXScan* QXScanClassFactory(IScanner* scanner);
