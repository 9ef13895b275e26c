// wiascan.dll's class for the shared server glue (devices/scanner/server/module/ComServerModule):
// the minidriver class and its names in the registry. The module is busy while a minidriver object
// or an image stream it handed out is alive.
#include "CImageStream.h"
#include "CQXwiaMiniDrv.h"
#include "ComServerModule.h"

namespace {

bool MiniDrvObjectsAlive() { return CQXwiaMiniDrv::ObjectCount() != 0 || CImageStream::LiveCount() != 0; }

const ComServerClass kMiniDrvClass = {&CLSID_MiniDrv,
                                      &LIBID_QXCWSCANLib,
                                      u"wiascan.MiniDrv.1",
                                      u"wiascan.MiniDrv",
                                      u"MiniDrv Class",
                                      u"wiascan 1.0 Type Library",
                                      &CQXwiaMiniDrv::Create,
                                      &MiniDrvObjectsAlive,
                                      nullptr,
                                      0};

}  // namespace

const ComServerClass& ServedClass() { return kMiniDrvClass; }
