// CRegRootInfo: the Installing, Installed and UninstallInfo keys of the product.
#include "CRegRootInfo.h"

#include "AnsiText.h"

bool CRegRootInfo::Build(const CProgramInfo* program) {
  if (!program) return false;
  const char* mfg = program->m_cstrMFG.c_str();
  const char* name = program->m_cstrProgramName.c_str();
  // With MFG M and program name P the keys are Software\M\P\Installing and its InstHistory subkey,
  // and likewise Installed and UninstallInfo. They are copies, so Build must run again if either
  // value changes.
  m_cstrInstalling = FormatAnsi("Software\\%s\\%s\\Installing", mfg, name);
  m_cstrInstallingHistory = FormatAnsi("Software\\%s\\%s\\Installing\\InstHistory", mfg, name);
  m_cstrInstalled = FormatAnsi("Software\\%s\\%s\\Installed", mfg, name);
  m_cstrInstalledHistory = FormatAnsi("Software\\%s\\%s\\Installed\\InstHistory", mfg, name);
  m_cstrUninstallInfo = FormatAnsi("Software\\%s\\%s\\UninstallInfo", mfg, name);
  return true;
}
