// CProgramInfo: the PROGRAM_INFO identity of the product.
#include "CProgramInfo.h"

#include "CInstallEnvParts.h"

bool CProgramInfo::Load(CInstallProfile& profile) {
  CString value;
  // All four keys are read even when one is missing, so the values found are kept. A missing
  // PROGRAM_NAME keeps the built-in name and does not change the result.
  bool mfg = profile.GetString("PROGRAM_INFO", "MFG", value);
  if (mfg) m_cstrMFG = CutPath(value);
  bool mdl = profile.GetString("PROGRAM_INFO", "MDL", value);
  if (mdl) m_cstrMDL = CutPath(value);
  bool vidpid = profile.GetString("PROGRAM_INFO", "VIDPID", value);
  if (vidpid) m_cstrVIDPID = CutPath(value);
  if (profile.GetString("PROGRAM_INFO", "PROGRAM_NAME", value)) m_cstrProgramName = CutPath(value);
  return mfg && mdl && vidpid;
}

