// CServicesMaint and CServicesMaintEx: the two maintenance classes of the services object; they add
// no members, only replace virtual operations. ServicesInit creates CServicesMaintEx.
#pragma once

#include "CServicesBase.h"

class CServicesMaint : public CServicesBase {
 public:
  using CServicesBase::CServicesBase;
  ~CServicesMaint() override;
  int RunAlignWizard(HWND owner) override;
  INT_PTR AlignDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL PrintAlignmentPage() override;
  BOOL SendAlignSelections() override;
  BOOL StartClean() override;
  BOOL StartPrime() override;
};

class CServicesMaintEx : public CServicesMaint {
 public:
  using CServicesMaint::CServicesMaint;
  ~CServicesMaintEx() override;
  int RunAlignWizard(HWND owner) override;
  int RunCleanWizard(HWND owner) override;
  int CalibrateColor(HWND owner) override;
  INT_PTR AlignDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  INT_PTR CalColorDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL PrintAlignmentPage() override;
  BOOL SendAlignSelections() override;
  // Sends the clean jobs of `level` (0, 1 or 2) and then the clean test job; the test job's result.
  BOOL RunCleanLevel(int level);
  // The two calibration bytes sent after job 16 for values A and B (each 0..20).
  static void CalibrationBytes(int a, int b, BYTE* first, BYTE* second);
};
