// Bodies of the maintenance operations until the maintenance procedures, dialogs and raw jobs are
// built: every procedure runs nothing and answers Cancel, every job answers FALSE, and no job
// module is loaded. The file goes away as a whole when the real operations arrive.
#include "CServicesMaint.h"

// No slot has a procedure, so nothing here can open a maintenance dialog.
DLGPROC MaintDialogProcedure(int) { return nullptr; }
void CServicesBase::LoadJobModule(POEMUIPSPARAM) {}
// With Cancel from both ShowMessage and RunDialog, the base align and clean wizards end at their
// first warning or dialog and return 2.
int CServicesBase::ShowMessage(int, int, UINT, HWND) { return kMaintCancel; }
int CServicesBase::RunDialog(HWND, int, DLGPROC) { return kMaintCancel; }
// Sets the window's text from ServiceText, which falls back to `fallback` when services text `id`
// is missing; the text is at most 256 characters including its terminator.
void CServicesBase::SetItemText(int id, HWND window, LPCWSTR fallback) {
  WCHAR text[256];
  SetWindowTextW(window, ServiceText(id, fallback, text, 256));
}
int CServicesBase::PrintConfigurationPage(HWND) { return kMaintCancel; }
// The base answers 0 here, while CServicesMaintEx answers Cancel.
int CServicesBase::CalibrateColor(HWND) { return 0; }
INT_PTR CServicesBase::DialogHook(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
// The align check, clean and clean result procedures all come here, so an override of StepDlgProc
// reaches each of them.
INT_PTR CServicesBase::DefaultDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return StepDlgProc(window, msg, wParam, lParam);
}
INT_PTR CServicesBase::AlignCheckDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefaultDlgProc(window, msg, wParam, lParam);
}
INT_PTR CServicesBase::CleanDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefaultDlgProc(window, msg, wParam, lParam);
}
INT_PTR CServicesBase::CleanResultDlgProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefaultDlgProc(window, msg, wParam, lParam);
}
INT_PTR CServicesBase::StepDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
INT_PTR CServicesBase::CalColorDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
BOOL CServicesBase::PrintAlignmentPage() { return FALSE; }
BOOL CServicesBase::PrintAlignCheckPage() { return FALSE; }
BOOL CServicesBase::StartClean() { return FALSE; }
BOOL CServicesBase::StartPrime() { return FALSE; }
// The print page operation reports success without sending anything.
BOOL CServicesBase::OnPrintPage() { return TRUE; }

// Defaulted destructors leave the releasing to ~CServicesBase, which calls ReleaseAll.
CServicesMaint::~CServicesMaint() = default;
int CServicesMaint::RunAlignWizard(HWND) { return kMaintCancel; }
INT_PTR CServicesMaint::AlignDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
BOOL CServicesMaint::PrintAlignmentPage() { return FALSE; }
BOOL CServicesMaint::SendAlignSelections() { return FALSE; }
BOOL CServicesMaint::StartClean() { return FALSE; }
BOOL CServicesMaint::StartPrime() { return FALSE; }

CServicesMaintEx::~CServicesMaintEx() = default;
// These overrides return Cancel at once, without the warning the base wizards show first.
int CServicesMaintEx::RunAlignWizard(HWND) { return kMaintCancel; }
int CServicesMaintEx::RunCleanWizard(HWND) { return kMaintCancel; }
int CServicesMaintEx::CalibrateColor(HWND) { return kMaintCancel; }
INT_PTR CServicesMaintEx::AlignDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
INT_PTR CServicesMaintEx::CalColorDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
BOOL CServicesMaintEx::PrintAlignmentPage() { return FALSE; }
BOOL CServicesMaintEx::SendAlignSelections() { return FALSE; }
