// scanlib.dll's class for the shared server glue (module/ComServerModule): the scanner class, its
// names in the registry and the nine interfaces marshalled through its type library.
#include <iterator>

#include "ComServerModule.h"
#include "scanlib.h"

namespace {

// Returns true whenever scanlib::LiveObjects() is non-zero; it goes into the class record below as
// the aliveness check the shared glue calls.
bool ScannersAlive() { return scanlib::LiveObjects() != 0; }

// Each row pairs an interface's IID with the name it is registered under; the row count is not
// written anywhere, so adding or removing a row needs no other edit.
const ComServerInterface kInterfaces[] = {{&IID_IScanner, u"IScanner"},         {&IID_IADF, u"IADF"},
                                          {&IID_IADF2, u"IADF2"},               {&IID_IADF3, u"IADF3"},
                                          {&IID_ICompression, u"ICompression"}, {&IID_IHWProperty, u"IHWProperty"},
                                          {&IID_IControlPanel, u"IControlPanel"}, {&IID_IReserve, u"IReserve"},
                                          {&IID_ISPF, u"ISPF"}};

// Field order follows ComServerClass: class and type library ids, the two ProgIDs, the two
// descriptions, the factory, the aliveness check, then the interface table and its length from
// std::size.
const ComServerClass kScannerClass = {&CLSID_scanner,
                                      &LIBID_DRIVERLib,
                                      kScannerProgId,
                                      kScannerVersionIndependentProgId,
                                      u"scanner Class",
                                      u"scanlib 1.0 Type Library",
                                      &scanlib::Create,
                                      &ScannersAlive,
                                      kInterfaces,
                                      std::size(kInterfaces)};

}  // namespace

// Returns a reference to the namespace-scope record, so the reference stays valid for as long as
// the module is loaded.
const ComServerClass& ServedClass() { return kScannerClass; }
