// CNormalDlg: a page made only of its skin's objects; when shown its printer lists refill.
#pragma once

#include "CBaseDlg.h"
#include "SetupResource.h"

class CNormalDlg : public CBaseDlg {
 public:
  explicit CNormalDlg(CWnd* parent) : CBaseDlg(IDD_NORMAL, parent) {}
  BOOL OnShowDlg(const char* parameter) override;
};
