// Binding of the configuration library's entry points and the check of the texts it fills.
#include "DmcEntryPoints.h"

#include <cstring>

namespace {

// Stores the address, null when the module has no such export, and reports whether it was found.
template <typename Proc>
bool BindDmcEntry(HMODULE module, const char* name, Proc* slot) {
  *slot = reinterpret_cast<Proc>(GetProcAddress(module, name));
  return *slot != nullptr;
}

}  // namespace

BOOL BindConfigLibrary(DmcEntryPoints* table, HMODULE module) {
  if (!table) return FALSE;
  // The table is cleared first, so a null module also leaves every slot null.
  std::memset(table, 0, sizeof(*table));
  if (!module) return FALSE;
  // Each lookup runs even after one fails, as &= does not short-circuit.
  bool all = true;
  all &= BindDmcEntry(module, "DMCStartConfig", &table->pDMCStartConfig);
  all &= BindDmcEntry(module, "DllRegisterServer", &table->pDllRegisterServer);
  all &= BindDmcEntry(module, "DllUnregisterServer", &table->pDllUnregisterServer);
  all &= BindDmcEntry(module, "DMCSetContext", &table->pDMCSetContext);
  all &= BindDmcEntry(module, "DMCEnumListToken", &table->pDMCEnumListToken);
  all &= BindDmcEntry(module, "DMCGet", &table->pDMCGet);
  all &= BindDmcEntry(module, "DMCEnumFeatures", &table->pDMCEnumFeatures);
  all &= BindDmcEntry(module, "DMCGetContext", &table->pDMCGetContext);
  all &= BindDmcEntry(module, "DMCGetNamedFeatureAttribute", &table->pDMCGetNamedFeatureAttribute);
  all &= BindDmcEntry(module, "DMCStartExport", &table->pDMCStartExport);
  all &= BindDmcEntry(module, "DMCSet", &table->pDMCSet);
  all &= BindDmcEntry(module, "DMCSetExport", &table->pDMCSetExport);
  all &= BindDmcEntry(module, "DMCEndExport", &table->pDMCEndExport);
  all &= BindDmcEntry(module, "DMCGetLastCOMError", &table->pDMCGetLastCOMError);
  all &= BindDmcEntry(module, "DMCGetContextPRV", &table->pDMCGetContextPRV);
  all &= BindDmcEntry(module, "DMCSetContextPRV", &table->pDMCSetContextPRV);
  all &= BindDmcEntry(module, "DMCSetContextRelative", &table->pDMCSetContextRelative);
  all &= BindDmcEntry(module, "DMCEndConfig", &table->pDMCEndConfig);
  // A partial binding is undone, so no table is left half set.
  if (!all) std::memset(table, 0, sizeof(*table));
  return all ? TRUE : FALSE;
}

BOOL DmcTextFits(LPWSTR buffer, int chars) {
  if (!buffer || chars <= 0) return FALSE;
  // The buffer was zeroed first, so a zero in its last unit means the text ended inside: with 256
  // units, a 255-character text leaves unit 255 zero.
  if (buffer[chars - 1] == 0) return TRUE;
  // Cuts the text in place so that it stays terminated within the buffer.
  buffer[chars - 1] = 0;
  return FALSE;
}
