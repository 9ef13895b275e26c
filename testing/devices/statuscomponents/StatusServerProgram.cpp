// statsrv.exe peer: registers or unregisters the classes of statsrv.dll beside it on "-RegServer" /
// "-UnregServer" and records its command line.
#include "StatusComponentPeer.h"

int main(int argc, char** argv) { return qxpeer::RunRegistrationProgram(argc, argv, u"statsrv.dll"); }
