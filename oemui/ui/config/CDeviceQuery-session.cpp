// The device query session over the QXBIDIInfo store: placeholders, the request to the device
// through the status components, the decoding of its answers and the printer-data cache.
#include "CDeviceQuery.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include "CHelperXmlRules.h"
#include "DeviceValueOids.h"
#include "StatusComponentIds.h"
#include "platform/Platform.h"

namespace {

// Key of the per-user value store that every read and write in this file goes through.
// WriteListToStore in the list appliers spells the same key as a literal, so a rename has to
// change both.
constexpr WCHAR kSessionStoreKey[] = u"QXBIDIInfo";
// Printer-data key that holds the cached answers. CopyBidiCache copies each table row between this
// key and the plain printer data, in one direction or the other.
constexpr WCHAR kSessionCacheKey[] = u"PrinterDriverData\\BidiCache";
// Same dotted text as the hrMemorySize row of the table. SendRequestBatches compares it character
// by character with each entry's OID text, so OidText must keep producing exactly this form.
constexpr WCHAR kSessionMemoryOid[] = u"1.3.6.1.2.1.25.2.2.0";
// The device's whole memory table, asked when its first row is not answered.
constexpr WCHAR kSessionMemoryTableOid[] = u"1.3.6.1.2.1.25.2.2";
// Each Get carries at most this many OIDs. For example, 45 entries go out as batches of 20, 20 and
// 5.
constexpr DWORD kSessionBatchSize = 20;
// OidText stops adding arcs once the text is within four characters of this length. Since one arc
// adds at most a dot and three digits, the text never passes 255 characters.
constexpr DWORD kSessionOidTextLimit = 255;
// The number written back for an unanswered prtMediaPathType2. ReadAnsweredNumber treats a stored
// 6400 as "not answered", and ApplyTrayCapacities writes the same number as its placeholder.
constexpr DWORD kSessionPlaceholderNumber = 6400;

// A row of `prefixCount` arcs of `prefix` followed by `arcs`.
constexpr OidTableEntry OidRowOf(const WCHAR* name, const unsigned char* prefix, DWORD prefixCount,
                                 std::initializer_list<int> arcs) {
  // The row starts zeroed, and arcCount counts the prefix and the given arcs together. Each arc is
  // truncated to a byte, so every arc must be below 256, and all arcs must fit the entry's arcs
  // array.
  OidTableEntry row{};
  for (DWORD i = 0; i < prefixCount; ++i) row.arcs[row.arcCount++] = prefix[i];
  for (int arc : arcs) row.arcs[row.arcCount++] = BYTE(arc);
  row.name = name;
  return row;
}

// A row of the maker's private device subtree (given after the prefix).
constexpr OidTableEntry MakerOidRow(const WCHAR* name, std::initializer_list<int> arcs) {
  // The prefix count is sizeof kMakerOidPrefix, which equals the number of arcs only while the
  // prefix is an array of one-byte elements.
  return OidRowOf(name, kMakerOidPrefix, sizeof kMakerOidPrefix, arcs);
}

// A row under a standard MIB, given whole.
constexpr OidTableEntry MibOidRow(const WCHAR* name, std::initializer_list<int> arcs) {
  // With a count of 0 the prefix loop never runs, so the null prefix is never read.
  return OidRowOf(name, nullptr, 0, arcs);
}

}  // namespace

// Exactly 168 rows. BuildStoreRequestList and CopyBidiCache walk them in this order, so requests
// and cache copies follow it too. Each name is also the store value name that the appliers read
// and write, and only PHD2 and PHD3 have NUMBER-OF-OPTIONS rows.
constexpr OidTableEntry kDeviceOidTable[168] = {
    MakerOidRow(u"MODEL_NAME", {1, 3, 2, 0}),
    MakerOidRow(u"SERIAL_NUMBER", {1, 3, 3, 0}),
    MibOidRow(u"prtMediaPathType2", {1, 3, 6, 1, 2, 1, 43, 13, 4, 1, 9, 1, 2}),
    MakerOidRow(u"HOST-APPLICATION-AVAILABLE-MEMORY", {1, 2, 59, 0}),
    MakerOidRow(u"MOPY_MODE", {2, 4, 1, 1, 0}),
    MakerOidRow(u"PRINT_ENGINE_REVISION", {4, 1, 2, 26, 0}),
    MakerOidRow(u"HELD-JOB-ENABLE", {1, 6, 7, 2, 4, 0}),
    MibOidRow(u"hrDiskStorageMedia2", {1, 3, 6, 1, 2, 1, 25, 3, 6, 1, 2, 2}),
    MibOidRow(u"hrDiskStorageMedia3", {1, 3, 6, 1, 2, 1, 25, 3, 6, 1, 2, 3}),
    MibOidRow(u"hrDiskStorageMedia4", {1, 3, 6, 1, 2, 1, 25, 3, 6, 1, 2, 4}),
    MibOidRow(u"hrMemorySize", {1, 3, 6, 1, 2, 1, 25, 2, 2, 0}),
    MakerOidRow(u"PHD1-MODEL", {1, 4, 5, 1, 1, 0}),
    MakerOidRow(u"PHD2-MODEL", {1, 4, 5, 2, 1, 0}),
    MakerOidRow(u"PHD3-MODEL", {1, 4, 5, 3, 1, 0}),
    MakerOidRow(u"PHD4-MODEL", {1, 4, 5, 4, 1, 0}),
    MakerOidRow(u"PHD5-MODEL", {1, 4, 5, 5, 1, 0}),
    MakerOidRow(u"PHD6-MODEL", {1, 4, 5, 6, 1, 0}),
    MakerOidRow(u"PHD1-TYPE", {1, 4, 5, 1, 3, 0}),
    MakerOidRow(u"PHD2-TYPE", {1, 4, 5, 2, 3, 0}),
    MakerOidRow(u"PHD3-TYPE", {1, 4, 5, 3, 3, 0}),
    MakerOidRow(u"PHD4-TYPE", {1, 4, 5, 4, 3, 0}),
    MakerOidRow(u"PHD5-TYPE", {1, 4, 5, 5, 3, 0}),
    MakerOidRow(u"PHD6-TYPE", {1, 4, 5, 6, 3, 0}),
    MakerOidRow(u"PHD2-NUMBER-OF-OPTIONS", {1, 4, 5, 2, 5, 0}),
    MakerOidRow(u"PHD3-NUMBER-OF-OPTIONS", {1, 4, 5, 3, 5, 0}),
    MakerOidRow(u"PHD2-OPTIONS-MODEL-1", {1, 4, 5, 2, 6, 1, 0}),
    MakerOidRow(u"PHD2-OPTIONS-MODEL-2", {1, 4, 5, 2, 6, 2, 0}),
    MakerOidRow(u"PHD2-OPTIONS-MODEL-3", {1, 4, 5, 2, 6, 3, 0}),
    MakerOidRow(u"PHD2-OPTIONS-MODEL-4", {1, 4, 5, 2, 6, 4, 0}),
    MakerOidRow(u"PHD2-OPTIONS-MODEL-5", {1, 4, 5, 2, 6, 5, 0}),
    MakerOidRow(u"PHD2-OPTIONS-MODEL-6", {1, 4, 5, 2, 6, 6, 0}),
    MakerOidRow(u"PHD3-OPTIONS-MODEL-1", {1, 4, 5, 3, 6, 1, 0}),
    MakerOidRow(u"PHD3-OPTIONS-MODEL-2", {1, 4, 5, 3, 6, 2, 0}),
    MakerOidRow(u"PHD3-OPTIONS-MODEL-3", {1, 4, 5, 3, 6, 3, 0}),
    MakerOidRow(u"PHD3-OPTIONS-MODEL-4", {1, 4, 5, 3, 6, 4, 0}),
    MakerOidRow(u"PHD3-OPTIONS-MODEL-5", {1, 4, 5, 3, 6, 5, 0}),
    MakerOidRow(u"PHD3-OPTIONS-MODEL-6", {1, 4, 5, 3, 6, 6, 0}),
    MakerOidRow(u"PHD1-DEVICE-MEMORY", {4, 1, 7, 3, 1, 4, 0}),
    MakerOidRow(u"PHD2-DEVICE-MEMORY", {4, 1, 7, 3, 2, 4, 0}),
    MakerOidRow(u"PHD3-DEVICE-MEMORY", {4, 1, 7, 3, 3, 4, 0}),
    MakerOidRow(u"PHD4-DEVICE-MEMORY", {4, 1, 7, 3, 4, 4, 0}),
    MakerOidRow(u"PHD5-DEVICE-MEMORY", {4, 1, 7, 3, 5, 4, 0}),
    MakerOidRow(u"PHD6-DEVICE-MEMORY", {4, 1, 7, 3, 6, 4, 0}),
    MakerOidRow(u"TRAY1-INSTALLED", {4, 1, 3, 3, 1, 16, 0}),
    MakerOidRow(u"TRAY2-INSTALLED", {4, 1, 3, 3, 2, 16, 0}),
    MakerOidRow(u"TRAY3-INSTALLED", {4, 1, 3, 3, 3, 16, 0}),
    MakerOidRow(u"TRAY1-MEDIA-SIZE-LOADED", {4, 1, 3, 3, 1, 1, 0}),
    MakerOidRow(u"TRAY2-MEDIA-SIZE-LOADED", {4, 1, 3, 3, 2, 1, 0}),
    MakerOidRow(u"TRAY3-MEDIA-SIZE-LOADED", {4, 1, 3, 3, 3, 1, 0}),
    MakerOidRow(u"TRAY1-MEDIA-VENDOR", {4, 1, 3, 3, 1, 14, 0}),
    MakerOidRow(u"TRAY2-MEDIA-VENDOR", {4, 1, 3, 3, 2, 14, 0}),
    MakerOidRow(u"TRAY3-MEDIA-VENDOR", {4, 1, 3, 3, 3, 14, 0}),
    MakerOidRow(u"TRAY1-MEDIA-NAME", {4, 1, 3, 3, 1, 4, 0}),
    MakerOidRow(u"TRAY2-MEDIA-NAME", {4, 1, 3, 3, 2, 4, 0}),
    MakerOidRow(u"TRAY3-MEDIA-NAME", {4, 1, 3, 3, 3, 4, 0}),
    MakerOidRow(u"TRAY1-MEDIA-TYPE", {4, 1, 3, 3, 1, 6, 0}),
    MakerOidRow(u"TRAY2-MEDIA-TYPE", {4, 1, 3, 3, 2, 6, 0}),
    MakerOidRow(u"TRAY3-MEDIA-TYPE", {4, 1, 3, 3, 3, 6, 0}),
    MakerOidRow(u"TRAY1-CUSTOM-MEDIA-WIDTH", {4, 1, 3, 3, 1, 10, 0}),
    MakerOidRow(u"TRAY2-CUSTOM-MEDIA-WIDTH", {4, 1, 3, 3, 2, 10, 0}),
    MakerOidRow(u"TRAY3-CUSTOM-MEDIA-WIDTH", {4, 1, 3, 3, 3, 10, 0}),
    MakerOidRow(u"MEDIA13-NAME", {4, 1, 8, 3, 13, 1, 0}),
    MakerOidRow(u"MEDIA14-NAME", {4, 1, 8, 3, 14, 1, 0}),
    MakerOidRow(u"MEDIA15-NAME", {4, 1, 8, 3, 15, 1, 0}),
    MakerOidRow(u"MEDIA16-NAME", {4, 1, 8, 3, 16, 1, 0}),
    MakerOidRow(u"MEDIA17-NAME", {4, 1, 8, 3, 17, 1, 0}),
    MakerOidRow(u"MEDIA18-NAME", {4, 1, 8, 3, 18, 1, 0}),
    MakerOidRow(u"MEDIA19-NAME", {4, 1, 8, 3, 19, 1, 0}),
    MakerOidRow(u"MEDIA20-NAME", {4, 1, 8, 3, 20, 1, 0}),
    MakerOidRow(u"MEDIA21-NAME", {4, 1, 8, 3, 21, 1, 0}),
    MakerOidRow(u"MEDIA22-NAME", {4, 1, 8, 3, 22, 1, 0}),
    MakerOidRow(u"MEDIA23-NAME", {4, 1, 8, 3, 23, 1, 0}),
    MakerOidRow(u"MEDIA24-NAME", {4, 1, 8, 3, 24, 1, 0}),
    MakerOidRow(u"MEDIA25-NAME", {4, 1, 8, 3, 25, 1, 0}),
    MakerOidRow(u"MEDIA26-NAME", {4, 1, 8, 3, 26, 1, 0}),
    MibOidRow(u"prtInputMaxCapacity1", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 1}),
    MibOidRow(u"prtInputMaxCapacity2", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 2}),
    MibOidRow(u"prtInputMaxCapacity3", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 3}),
    MibOidRow(u"prtInputMaxCapacity4", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 4}),
    MibOidRow(u"prtInputMaxCapacity5", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 5}),
    MibOidRow(u"prtInputMaxCapacity6", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 6}),
    MibOidRow(u"prtInputMaxCapacity7", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 7}),
    MibOidRow(u"prtInputMaxCapacity8", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 8}),
    MibOidRow(u"prtInputMaxCapacity9", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 9}),
    MibOidRow(u"prtInputMaxCapacity10", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 10}),
    MibOidRow(u"prtInputMaxCapacity11", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 11}),
    MibOidRow(u"prtInputMaxCapacity12", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 12}),
    MibOidRow(u"prtInputMaxCapacity13", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 13}),
    MibOidRow(u"prtInputMaxCapacity14", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 14}),
    MibOidRow(u"prtInputMaxCapacity15", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 9, 1, 15}),
    MibOidRow(u"prtInputModel1", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 1}),
    MibOidRow(u"prtInputModel2", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 2}),
    MibOidRow(u"prtInputModel3", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 3}),
    MibOidRow(u"prtInputModel4", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 4}),
    MibOidRow(u"prtInputModel5", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 5}),
    MibOidRow(u"prtInputModel6", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 6}),
    MibOidRow(u"prtInputModel7", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 7}),
    MibOidRow(u"prtInputModel8", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 8}),
    MibOidRow(u"prtInputModel9", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 9}),
    MibOidRow(u"prtInputModel10", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 10}),
    MibOidRow(u"prtInputModel11", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 11}),
    MibOidRow(u"prtInputModel12", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 12}),
    MibOidRow(u"prtInputModel13", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 13}),
    MibOidRow(u"prtInputModel14", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 14}),
    MibOidRow(u"prtInputModel15", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 15, 1, 15}),
    MibOidRow(u"prtInputName1", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 1}),
    MibOidRow(u"prtInputName2", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 2}),
    MibOidRow(u"prtInputName3", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 3}),
    MibOidRow(u"prtInputName4", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 4}),
    MibOidRow(u"prtInputName5", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 5}),
    MibOidRow(u"prtInputName6", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 6}),
    MibOidRow(u"prtInputName7", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 7}),
    MibOidRow(u"prtInputName8", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 8}),
    MibOidRow(u"prtInputName9", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 9}),
    MibOidRow(u"prtInputName10", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 10}),
    MibOidRow(u"prtInputName11", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 11}),
    MibOidRow(u"prtInputName12", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 12}),
    MibOidRow(u"prtInputName13", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 13}),
    MibOidRow(u"prtInputName14", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 14}),
    MibOidRow(u"prtInputName15", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13, 1, 15}),
    MibOidRow(u"prtInputDescription1", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 1}),
    MibOidRow(u"prtInputDescription2", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 2}),
    MibOidRow(u"prtInputDescription3", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 3}),
    MibOidRow(u"prtInputDescription4", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 4}),
    MibOidRow(u"prtInputDescription5", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 5}),
    MibOidRow(u"prtInputDescription6", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 6}),
    MibOidRow(u"prtInputDescription7", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 7}),
    MibOidRow(u"prtInputDescription8", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 8}),
    MibOidRow(u"prtInputDescription9", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 9}),
    MibOidRow(u"prtInputDescription10", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 10}),
    MibOidRow(u"prtInputDescription11", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 11}),
    MibOidRow(u"prtInputDescription12", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 12}),
    MibOidRow(u"prtInputDescription13", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 13}),
    MibOidRow(u"prtInputDescription14", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 14}),
    MibOidRow(u"prtInputDescription15", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 18, 1, 15}),
    MibOidRow(u"prtInputType1", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 1}),
    MibOidRow(u"prtInputType2", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 2}),
    MibOidRow(u"prtInputType3", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 3}),
    MibOidRow(u"prtInputType4", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 4}),
    MibOidRow(u"prtInputType5", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 5}),
    MibOidRow(u"prtInputType6", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 6}),
    MibOidRow(u"prtInputType7", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 7}),
    MibOidRow(u"prtInputType8", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 8}),
    MibOidRow(u"prtInputType9", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 9}),
    MibOidRow(u"prtInputType10", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 10}),
    MibOidRow(u"prtInputType11", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 11}),
    MibOidRow(u"prtInputType12", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 12}),
    MibOidRow(u"prtInputType13", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 13}),
    MibOidRow(u"prtInputType14", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 14}),
    MibOidRow(u"prtInputType15", {1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 2, 1, 15}),
    MibOidRow(u"prtOutputName1", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 1}),
    MibOidRow(u"prtOutputName2", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 2}),
    MibOidRow(u"prtOutputName3", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 3}),
    MibOidRow(u"prtOutputName4", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 4}),
    MibOidRow(u"prtOutputName5", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 5}),
    MibOidRow(u"prtOutputName6", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 6}),
    MibOidRow(u"prtOutputName7", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 7}),
    MibOidRow(u"prtOutputName8", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 8}),
    MibOidRow(u"prtOutputName9", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 9}),
    MibOidRow(u"prtOutputName10", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 10}),
    MibOidRow(u"prtOutputName11", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 11}),
    MibOidRow(u"prtOutputName12", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 12}),
    MibOidRow(u"prtOutputName13", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 13}),
    MibOidRow(u"prtOutputName14", {1, 3, 6, 1, 2, 1, 43, 9, 2, 1, 7, 1, 14}),
    MibOidRow(u"prtConsoleLocalization", {1, 3, 6, 1, 2, 1, 43, 5, 1, 1, 10, 1}),
    MakerOidRow(u"MEDIA-NAMES-AVAILABLE", {4, 1, 8, 1, 1, 0}),
    MakerOidRow(u"COLLATE-ORIGINALS-SUPPORT", {1, 2, 42, 0}),
    MakerOidRow(u"DEFAULT-DUPLEX-MODE", {4, 1, 1, 4, 0}),
};

namespace {

// ---- Printer data of the session ----

DWORD SessionPrinterNumber(HANDLE printer, LPCWSTR name, DWORD fallback) {
  // Falls back when there is no printer or the read fails. A value larger than a DWORD makes
  // GetPrinterDataW fail, and one shorter than a DWORD leaves needed too small, so both of those
  // fall back as well.
  DWORD value = 0, type = 0, needed = 0;
  if (!printer || GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&value),
                                  sizeof value, &needed) != ERROR_SUCCESS ||
      needed < sizeof value) {
    return fallback;
  }
  return value;
}

// Does nothing without a printer handle; the result of SetPrinterDataW is not checked.
void WriteSessionPrinterNumber(HANDLE printer, LPCWSTR name, DWORD value) {
  if (printer) {
    SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value);
  }
}

// A text of at most 128 characters; FALSE when it cannot be read.
bool SessionPrinterText(HANDLE printer, LPCWSTR name, WCHAR (&text)[129]) {
  // The buffer is zeroed and the read is limited to 128 characters, so a value stored without a
  // terminator still ends at text[128]. A longer value makes GetPrinterDataW fail, and then this
  // returns false.
  std::memset(text, 0, sizeof text);
  DWORD type = 0, needed = 0;
  if (!printer || GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(text),
                                  128 * sizeof(WCHAR), &needed) != ERROR_SUCCESS) {
    return false;
  }
  text[128] = 0;
  return true;
}

// ---- Request lists ----

WCHAR* CopySessionText(LPCWSTR text) {
  // Copies the text together with its terminator into zeroed LocalAlloc memory. It returns null
  // when allocation fails, and AppendRequestEntry counts that as a failure.
  size_t bytes = (size_t(lstrlenW(text)) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<WCHAR*>(LocalAlloc(LPTR, bytes));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

// Appends an entry owning `name` and `oid` (LocalAlloc texts); frees them when it cannot.
bool AppendRequestEntry(DeviceQueryRequestEntry*** tail, WCHAR* name, WCHAR* oid) {
  // The entry is zeroed, so its next is null until a later append fills it. Whenever any of the
  // three pointers is null, all three are freed, so the caller gives up ownership of name and oid
  // even when the append fails.
  auto* entry = static_cast<DeviceQueryRequestEntry*>(LocalAlloc(LPTR, sizeof(DeviceQueryRequestEntry)));
  if (!entry || !name || !oid) {
    LocalFree(entry);
    LocalFree(name);
    LocalFree(oid);
    return false;
  }
  entry->name = name;
  entry->oid = oid;
  **tail = entry;
  *tail = &entry->next;
  return true;
}

// Frees each entry together with its two texts; a null list does nothing.
void FreeRequestEntries(DeviceQueryRequestEntry* list) {
  while (list) {
    DeviceQueryRequestEntry* next = list->next;
    LocalFree(list->name);
    LocalFree(list->oid);
    LocalFree(list);
    list = next;
  }
}

// ---- Talking to the device ----

// How a list of requests reaches the device.
struct RequestRoute {
  // QueryAll sets the first two flags and QueryPmlOids the third. QueryOptionCounts passes none,
  // which opens by name and leaves the console localization untouched.
  bool byAddressWhenOverridden = false;  // else by the printer's name only
  bool consoleLocalization = false;      // run the list with the console localization set to 1
  bool mediaPathPlaceholder = false;     // an unanswered prtMediaPathType2 gets its placeholder back
};

// Returns null when CoCreateInstance fails; otherwise the caller owns one reference and must
// Release it.
template <class T>
T* CreateStatusComponentObject(REFCLSID clsid, REFIID iid) {
  T* object = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, reinterpret_cast<void**>(&object)))) return nullptr;
  return object;
}

// The answer at `index` of the request stored under `name`.
void StoreRequestResult(CDeviceQuery& query, IDeviceQueryRequest* request, LONG index, LPCWSTR name) {
  // GetResult hands back CoTaskMem memory, which is freed whether or not the call succeeded. A
  // null or empty answer is passed on with length 0, which DecodeAnswer turns into an empty text
  // for text type codes.
  BYTE type = 0;
  BYTE* data = nullptr;
  LONG length = 0;
  if (SUCCEEDED(request->GetResult(index, &type, &data, &length))) {
    query.StoreValue(name, query.m_hPrinter, data, data && length > 0 ? DWORD(length) : 0, type);
  }
  CoTaskMemFree(data);
}

LONG RequestStatus(IDeviceQueryRequest* request, LONG index) {
  // Gives -1 when the status cannot be read. Callers treat only 0 as answered.
  LONG status = -1;
  if (FAILED(request->GetStatus(index, &status))) return -1;
  return status;
}

// The list in batches of at most 20, in list order; TRUE when the first unanswered entry of
// the memory table asks for the retry.
bool SendRequestBatches(CDeviceQuery& query, IDeviceQuerySession* session, IDeviceQueryRequest* request,
                        DeviceQueryRequestEntry* list, const RequestRoute& route) {
  // Set when any failed entry carries the memory OID, no matter where it sits in the list.
  bool memoryRetry = false;
  // After the fill loop, entry points at the first entry not sent, and batch = entry at the end
  // moves on to the next chunk. A null entry ends the walk.
  for (DeviceQueryRequestEntry* batch = list; batch;) {
    // Clearing drops the previous batch's OIDs, so indices restart at 0 and match count.
    request->Clear();
    DeviceQueryRequestEntry* entry = batch;
    LONG count = 0;
    for (; entry && DWORD(count) < kSessionBatchSize; entry = entry->next, ++count) request->AddOid(count, entry->oid);
    // The return of Get is ignored; each index's status decides whether its answer is kept.
    session->Get(request);
    entry = batch;
    // The second walk covers the same count entries from batch, so index i lines up with the OID
    // added at index i.
    for (LONG i = 0; i < count; ++i, entry = entry->next) {
      if (RequestStatus(request, i) == 0) {
        StoreRequestResult(query, request, i, entry->name);
        continue;
      }
      if (lstrcmpW(entry->oid, kSessionMemoryOid) == 0) memoryRetry = true;
      // The session leaves the number placeholder in the store for this name, so
      // ReadAnsweredNumber later reads it as unanswered instead of finding the " " text
      // MarkPmlOidValues wrote.
      if (route.mediaPathPlaceholder && lstrcmpW(entry->name, u"prtMediaPathType2") == 0) {
        query.WriteStoreNumber(u"prtMediaPathType2", kSessionPlaceholderNumber);
      }
    }
    batch = entry;
  }
  return memoryRetry;
}

// Asks the device for every entry of `list` (a session of its own); FALSE when the session or the
// request cannot be made or opened.
BOOL RunDeviceRequests(CDeviceQuery& query, DeviceQueryRequestEntry* list, LPCWSTR consoleOid,
                       const RequestRoute& route) {
  // Opens the session by the route. With byAddressWhenOverridden, OpenDeviceSession picks address
  // or name; otherwise only the name from PRINTER_INFO_2 is used. Either failure returns FALSE
  // with everything released.
  auto* session = CreateStatusComponentObject<IDeviceQuerySession>(CLSID_DeviceQuerySession, IID_IDeviceQuerySession);
  if (!session) return FALSE;
  BOOL opened = FALSE;
  if (route.byAddressWhenOverridden) {
    opened = query.OpenDeviceSession(session);
  } else {
    PRINTER_INFO_2W* info = nullptr;
    if (query.GetPrinterInfo2(query.m_hPrinter, query.m_printerName, nullptr, &info) && info->pPrinterName) {
      opened = SUCCEEDED(session->OpenByName(info->pPrinterName));
    }
    LocalFree(info);
  }
  if (!opened) {
    session->Release();
    return FALSE;
  }
  session->SetOptions(0, 0, 1, -1, -1, -1, -1);
  auto* request = CreateStatusComponentObject<IDeviceQueryRequest>(CLSID_DeviceQueryRequest, IID_IDeviceQueryRequest);
  if (!request) {
    session->Release();
    return FALSE;
  }

  // The whole query runs with the device's console localization set to 1.
  bool localizationChanged = false;
  // Defaults to 1, so when the current value cannot be read nothing is changed and nothing is
  // restored.
  DWORD localization = 1;
  // Only QueryAll asks for this, and consoleOid is set only when the store held a
  // prtConsoleLocalization value while the list was built.
  if (route.consoleLocalization && consoleOid) {
    request->Clear();
    request->AddOid(0, consoleOid);
    WriteSessionPrinterNumber(query.m_hPrinter, u"BidiState", 2);
    session->Get(request);
    BYTE type = 0;
    BYTE* data = nullptr;
    LONG length = 0;
    // Only the first byte of the answer is kept as the old value. For example, an answer starting
    // with 3 leads to a set to 1 now and a restore of 3 at the end.
    if (SUCCEEDED(request->GetResult(0, &type, &data, &length)) && data && length > 0) localization = data[0];
    CoTaskMemFree(data);
    if (localization != 1) {
      DWORD one = 1;
      request->SetValue(0, 2, &one, sizeof one);
      session->Set(request);
      RequestStatus(request, 0);
      localizationChanged = true;
    }
  }

  // When the memory row went unanswered, the whole memory table is asked once and its answer is
  // stored under the hrMemorySize name.
  if (SendRequestBatches(query, session, request, list, route)) {
    request->Clear();
    request->AddOid(0, kSessionMemoryTableOid);
    if (SUCCEEDED(session->Get(request)) && RequestStatus(request, 0) == 0) {
      StoreRequestResult(query, request, 0, u"hrMemorySize");
    }
  }

  // Restores the value read before the query, using the same OID and value type as the earlier
  // set.
  if (localizationChanged) {
    request->Clear();
    request->AddOid(0, consoleOid);
    request->SetValue(0, 2, &localization, sizeof localization);
    session->Set(request);
    RequestStatus(request, 0);
  }
  // Returns TRUE once the session opened, even if every request failed; whether values were
  // answered is judged later by reading the store.
  session->Close();
  request->Clear();
  request->Release();
  session->Release();
  return TRUE;
}

// A list of the table's rows whose value the store holds (a placeholder asks for it), limited to
// the names `only` gives when it is not null; the console localization's OID goes to `consoleOid`.
bool BuildStoreRequestList(CDeviceQuery& query, DeviceQueryRequestEntry** list, const LPCWSTR* only, DWORD onlyCount,
                           WCHAR** consoleOid) {
  *list = nullptr;
  // tail always points at the next pointer to fill, so entries keep table order. On an append
  // failure this returns false with the partial list left in *list, which the callers still free.
  DeviceQueryRequestEntry** tail = list;
  // A row is asked only when the store already holds a value of its name. Writing the placeholders
  // first is what puts rows into the request.
  for (const OidTableEntry& row : kDeviceOidTable) {
    if (only) {
      bool wanted = false;
      for (DWORD i = 0; i < onlyCount && !wanted; ++i) wanted = lstrcmpW(only[i], row.name) == 0;
      if (!wanted) continue;
    }
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!query.ReadStoredValue(row.name, &data, &size)) continue;
    LocalFree(data);
    std::u16string oid = CDeviceQuery::OidText(row);
    if (!AppendRequestEntry(&tail, CopySessionText(row.name), CopySessionText(oid.c_str()))) return false;
    // The console localization OID is copied separately, because the list and its texts are freed
    // independently of it.
    if (consoleOid && lstrcmpW(row.name, u"prtConsoleLocalization") == 0) {
      LocalFree(*consoleOid);
      *consoleOid = CopySessionText(oid.c_str());
    }
  }
  return true;
}

// ---- Decoding ----

bool IsPrintableAnswerByte(BYTE c) { return c >= 0x20 && c <= 0x7E; }

// Bytes [from, n) all printable, the last one allowed to be NUL.
bool IsPrintableAnswer(const BYTE* data, DWORD from, DWORD n) {
  // An empty range counts as printable. For example, "AB\0" is printable, while "A\0B" is not
  // because its NUL is not the last byte.
  for (DWORD i = from; i < n; ++i) {
    if (!IsPrintableAnswerByte(data[i]) && !(i + 1 == n && data[i] == 0)) return false;
  }
  return true;
}

// A text up to its first NUL, with its terminator, as REG_SZ bytes.
void SetAnswerText(DecodedDeviceAnswer& answer, const char16_t* units, size_t count) {
  // Stops at the first NUL within count and stores length + 1 units, zero-filled, so the REG_SZ
  // always ends with a terminator. For example, count 5 with a NUL at index 3 gives 8 bytes.
  size_t length = 0;
  while (length < count && units[length]) ++length;
  answer.store = true;
  answer.result = TRUE;
  answer.type = REG_SZ;
  answer.bytes.assign((length + 1) * sizeof(char16_t), 0);
  if (length) std::memcpy(answer.bytes.data(), units, length * sizeof(char16_t));
}

// Bytes widened one to one into a text.
void SetWidenedAnswerText(DecodedDeviceAnswer& answer, const BYTE* data, DWORD count) {
  // Each byte becomes one code unit of the same value, with no code-page conversion.
  std::u16string text(data, data + count);
  SetAnswerText(answer, text.data(), text.size());
}

// Keeps the bytes exactly as answered, under the given registry type.
void SetAnswerBytes(DecodedDeviceAnswer& answer, DWORD type, const BYTE* data, DWORD count) {
  answer.store = true;
  answer.result = TRUE;
  answer.type = type;
  answer.bytes.assign(data, data + count);
}

}  // namespace

// Builds dotted decimal from at most 20 arcs; for example, arcs {1, 3, 6} give "1.3.6". The text
// must match kSessionMemoryOid exactly for the memory retry to trigger.
std::u16string CDeviceQuery::OidText(const OidTableEntry& row) {
  std::u16string text;
  DWORD count = row.arcCount < 20 ? row.arcCount : 20;
  for (DWORD i = 0; i < count; ++i) {
    if (i) text += u'.';
    std::string arc = std::to_string(unsigned(row.arcs[i]));
    text.append(arc.begin(), arc.end());
    if (text.size() + 4 > kSessionOidTextLimit) break;
  }
  return text;
}

DecodedDeviceAnswer CDeviceQuery::DecodeAnswer(LPCWSTR name, const BYTE* data, DWORD length, BYTE typeCode,
                                               bool storedAsText, bool utf8Prefix) {
  DecodedDeviceAnswer answer;
  // A null data pointer is read as an empty answer, whatever length says.
  const DWORD n = data ? length : 0;
  switch (typeCode) {
    // Integer type codes are stored as REG_DWORD only when the answer has exactly four bytes. Any
    // other length leaves store unset, so StoreValue writes nothing.
    case 1:
    case 2:
    case 8:
      // An integer of another length is not kept: the placeholder stays.
      if (n == sizeof(DWORD)) SetAnswerBytes(answer, REG_DWORD, data, n);
      return answer;
    case 0:
    case 4:
    case 5: break;
    // Other type codes store nothing but are reported as success.
    default: answer.result = TRUE; return answer;
  }
  if (n == 0) {
    SetAnswerText(answer, u"", 0);
  } else if (n >= 2 && data[0] == 0x01 && (data[1] == 0x15 || data[1] == 0x0B) && IsPrintableAnswer(data, 2, n)) {
    SetWidenedAnswerText(answer, data + 2, n - 2);
  } else if (n >= 2 && data[0] == 0x02 && data[1] == 0x4E) {
    // Little-endian UTF-16 after the code: only the whole units the answer holds.
    std::u16string text(n / 2 - 1, u'\0');
    // n / 2 - 1 units are read from byte 2 on, so an odd trailing byte is dropped. For example, n
    // = 7 gives two units from bytes 2 to 5.
    for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
    SetAnswerText(answer, text.data(), text.size());
  } else if (utf8Prefix && n >= 2 && data[0] == 0xFD && data[1] == 0xE8) {
    auto utf8 = reinterpret_cast<LPCSTR>(data + 2);
    // The first call measures the length and the second converts. A failure of either leaves store
    // unset, so nothing is written.
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8, int(n - 2), nullptr, 0);
    if (units <= 0) return answer;  // nothing stored, a failure
    std::u16string text(size_t(units), u'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, utf8, int(n - 2), text.data(), units) != units) return answer;
    SetAnswerText(answer, text.data(), text.size());
  } else if (IsPrintableAnswer(data, 0, n) || storedAsText) {
    // Kept as binary even when printable, because ApplyMediaNames reads this value as a big-endian
    // bit set.
    if (name && lstrcmpiW(name, u"MEDIA-NAMES-AVAILABLE") == 0) {
      SetAnswerBytes(answer, REG_BINARY, data, n);
    } else {
      SetWidenedAnswerText(answer, data, n);
    }
  } else {
    SetAnswerBytes(answer, REG_BINARY, data, n);
  }
  return answer;
}

BOOL CDeviceQuery::StoreValue(LPCWSTR name, HANDLE hPrinter, const BYTE* data, DWORD length, BYTE typeCode) {
  // A null name or printer handle stores nothing and returns FALSE.
  if (!name || !hPrinter) return FALSE;
  // The type of what is stored now (the placeholder's) decides for bytes that are not all printable.
  bool storedAsText = false;
  WCHAR guid[260];
  if (ReadStoreGuid(hPrinter, guid)) {
    // The type is checked directly in the current user's registry, under a path built from the
    // printer's store GUID and kSessionStoreKey. If the key cannot be opened, storedAsText stays
    // false.
    std::u16string path = std::u16string(u"Software\\Corvane\\") + guid + u"\\" + kSessionStoreKey;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      DWORD type = REG_NONE, size = 0;
      // Only REG_SZ counts. Text placeholders written by WriteStoreText are REG_SZ, so under such
      // a placeholder even unprintable bytes are stored as widened text.
      storedAsText = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
      RegCloseKey(key);
    }
  }
  DecodedDeviceAnswer answer = DecodeAnswer(name, data, length, typeCode, storedAsText);
  if (!answer.store) return answer.result;
  // WriteUserSetting signals success with 1.
  return WriteUserSetting(hPrinter, TRUE, kSessionStoreKey, name, answer.bytes.data(), DWORD(answer.bytes.size()),
                          answer.type) == 1;
}

BOOL CDeviceQuery::RunQuerySession(BOOL componentsChecked) {
  // BidiState is set to 1 on entry; the cache path and a completed session set it to 3 before
  // returning.
  WriteSessionPrinterNumber(m_hPrinter, u"BidiState", 1);
  using Paths = WCHAR (*)[256];
  Paths paths = nullptr;
  DWORD mask = 0;
  // Without componentsChecked, a cached answer set is tried first, and only if none is copied are
  // the status components located and registered. The located paths fill seven slots of 256
  // characters.
  if (!componentsChecked) {
    if (CopyBidiCache(FALSE)) {
      WriteSessionPrinterNumber(m_hPrinter, u"BidiState", 3);
      return TRUE;
    }
    paths = static_cast<Paths>(LocalAlloc(LPTR, 7 * sizeof(*paths)));
    if (!paths) {
      // m_queryState takes 0 when the components are not found, 1 for the other setup failures, 2
      // when the query or its answers fail, and 3 on success.
      m_queryState = 1;
      return FALSE;
    }
    if (!FindStatusComponents(paths)) {
      m_queryState = 0;
      LocalFree(paths);
      return FALSE;
    }
    if (!RegisterComponents(paths, &mask)) {
      m_queryState = 1;
      // The components recorded in mask are unregistered even though registration failed.
      UnregisterComponents(paths, mask);
      return FALSE;
    }
  }
  m_queryState = 1;
  // The query proceeds only when the address override applies or the status server reports the
  // printer as served (IsPrinterServed returns 2).
  if (!IsAddressOverridden() && IsPrinterServed() != 2) {
    if (!componentsChecked) UnregisterComponents(paths, mask);
    // Every value then reads as not answered.
    if (SessionPrinterNumber(m_hPrinter, u"TalvUpdateNow", 0)) WritePlaceholders();
    return FALSE;
  }

  DeviceQueryRequestEntry* pmlList = nullptr;
  bool helperList = false;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // Only on a Windows major version below 6 is the helper XML's OID list tried, and it is used
  // only when it gives at least one entry. Otherwise the whole table is queried.
  if (GetVersionExW(&version) && version.dwMajorVersion < 6) {
    helperList = UsePmlOidList(&pmlList) && pmlList;
  }
  // The placeholders must come before the query: BuildStoreRequestList asks only for rows whose
  // names already have a stored value, and the placeholder stays wherever the device gives no
  // usable answer.
  BOOL written = helperList ? MarkPmlOidValues(pmlList, FALSE) : WritePlaceholders();
  BOOL result = FALSE;
  if (written) {
    // A failed query only marks state 2; the answers that did arrive are still checked.
    if (!(helperList ? QueryPmlOids(pmlList) : QueryAll())) m_queryState = 2;
    BOOL answered = helperList ? MarkPmlOidValues(pmlList, TRUE) : ApplyModelName(1, nullptr);
    if (answered) {
      // The session's result is the outcome of writing DevSetUpdate.
      result = WriteStoreNumber(u"DevSetUpdate", 1);
      m_queryState = 3;
    } else {
      m_queryState = 2;
    }
    // The answers are copied to the cache whenever the placeholders were written, whether or not
    // the check passed.
    CopyBidiCache(TRUE);
  }
  // The helper list is freed here on every path past the setup, including when it was never used.
  FreeRequestEntries(pmlList);
  if (!componentsChecked) UnregisterComponents(paths, mask);
  WriteSessionPrinterNumber(m_hPrinter, u"BidiState", 3);
  return result;
}

BOOL CDeviceQuery::QueryAll() {
  DeviceQueryRequestEntry* list = nullptr;
  WCHAR* consoleOid = nullptr;
  BOOL result = FALSE;
  // The list is freed even when building failed partway, since the partial list is still linked.
  if (BuildStoreRequestList(*this, &list, nullptr, 0, &consoleOid)) {
    RequestRoute route;
    route.byAddressWhenOverridden = true;
    route.consoleLocalization = true;
    result = RunDeviceRequests(*this, list, consoleOid, route);
  }
  FreeRequestEntries(list);
  LocalFree(consoleOid);
  return result;
}

// The caller keeps ownership of the list; this opens by name and applies the media-path
// placeholder rule.
BOOL CDeviceQuery::QueryPmlOids(DeviceQueryRequestEntry* list) {
  RequestRoute route;
  route.mediaPathPlaceholder = true;
  return RunDeviceRequests(*this, list, nullptr, route);
}

BOOL CDeviceQuery::UsePmlOidList(DeviceQueryRequestEntry** list) {
  if (!list) return FALSE;
  *list = nullptr;
  // FALSE means no list could be used. TRUE with a null list happens when the node list is
  // missing, and RunQuerySession then falls back to the whole table.
  if (!m_rules || !m_rules->m_loaded) return FALSE;
  IXMLDOMNodeList* nodes = m_rules->m_pmlObjectList;
  LONG count = 0;
  if (!nodes || FAILED(nodes->get_length(&count))) return TRUE;
  DeviceQueryRequestEntry** tail = list;
  for (LONG i = 0; i < count; ++i) {
    IXMLDOMNode* node = nullptr;
    if (FAILED(nodes->get_item(i, &node)) || !node) continue;
    WCHAR *name = nullptr, *oid = nullptr;
    // A node whose OIDs cannot be read is skipped, and whatever texts it produced are freed.
    int read = m_rules->ReadPmlOids(node, &name, &oid);
    node->Release();
    if (!read) {
      LocalFree(name);
      LocalFree(oid);
      continue;
    }
    // If the append fails, that entry is dropped and its texts freed while the walk goes on.
    AppendRequestEntry(&tail, name, oid);
  }
  return TRUE;
}

BOOL CDeviceQuery::MarkPmlOidValues(DeviceQueryRequestEntry* list, BOOL check) {
  // With check FALSE, every listed name gets the " " text placeholder, and the result is TRUE only
  // if every write succeeded.
  if (!check) {
    BOOL all = TRUE;
    for (DeviceQueryRequestEntry* e = list; e; e = e->next) {
      if (!WriteStoreText(e->name, u" ")) all = FALSE;
    }
    return all;
  }
  for (DeviceQueryRequestEntry* e = list; e; e = e->next) {
    BYTE* data = nullptr;
    DWORD size = 0;
    // While checking, an entry before MODEL_NAME whose value cannot be read fails the check. A
    // list without MODEL_NAME passes once every value reads.
    if (!ReadStoredValue(e->name, &data, &size)) return FALSE;
    // Blank means " " as UTF-16LE (0x20, 0x00), optionally followed by a NUL unit. So {0x20, 0, 0,
    // 0} is blank and {0x20, 0, 'A', 0} is not.
    bool blank = size >= 2 && data[0] == u' ' && data[1] == 0 && (size < 4 || (data[2] == 0 && data[3] == 0));
    LocalFree(data);
    if (lstrcmpW(e->name, u"MODEL_NAME") == 0) return blank ? FALSE : TRUE;
  }
  return TRUE;
}

BOOL CDeviceQuery::WritePlaceholders() {
  // Each applier in mode 0 writes its placeholders. QueryOptionCounts runs a small session of its
  // own at this point, before ApplyFinisherOptions(0). This always returns TRUE.
  ApplyModelName(0, nullptr);
  ApplySerialNumber(0);
  ApplyMemory(0);
  ApplyDuplexUnit(0);
  ApplyHardDisk(0);
  ApplyPaperHandlingDevices(0);
  QueryOptionCounts();
  ApplyFinisherOptions(0);
  ApplyInputModels(0);
  ApplyTrayCapacities(0);
  ApplyMediaNames(0);
  ApplyOutputBinNames(0);
  ApplyTrayMedia();
  ApplyCollation(0);
  return TRUE;
}

BOOL CDeviceQuery::CopyBidiCache(BOOL write) {
  // Nothing is copied unless BidiCache is nonzero. Reading additionally needs a nonzero
  // BidiReadCache, which is cleared after the copy.
  if (!m_hPrinter || !SessionPrinterNumber(m_hPrinter, u"BidiCache", 0)) return FALSE;
  if (!write) {
    if (!SessionPrinterNumber(m_hPrinter, u"BidiReadCache", 0)) return FALSE;
    WriteSessionPrinterNumber(m_hPrinter, u"BidiState", 2);
  }
  // The buffer starts at 512 bytes, and on ERROR_MORE_DATA it grows to needed + 128 and stays
  // grown for the later rows.
  std::vector<BYTE> buffer(512);
  DWORD copied = 0;
  for (const OidTableEntry& row : kDeviceOidTable) {
    DWORD type = 0, needed = 0;
    auto read = [&]() {
      return write ? GetPrinterDataW(m_hPrinter, const_cast<LPWSTR>(row.name), &type, buffer.data(),
                                     DWORD(buffer.size()), &needed)
                   : GetPrinterDataExW(m_hPrinter, kSessionCacheKey, row.name, &type, buffer.data(), DWORD(buffer.size()),
                                       &needed);
    };
    DWORD r = read();
    if (r == ERROR_MORE_DATA) {
      buffer.resize(size_t(needed) + 128);
      r = read();
    }
    // Rows missing on the source side are skipped.
    if (r != ERROR_SUCCESS || needed > buffer.size()) continue;
    DWORD w = write ? SetPrinterDataExW(m_hPrinter, kSessionCacheKey, row.name, type, buffer.data(), needed)
                    : SetPrinterDataW(m_hPrinter, const_cast<LPWSTR>(row.name), type, buffer.data(), needed);
    if (w == ERROR_SUCCESS) ++copied;
  }
  if (write) {
    if (SessionPrinterNumber(m_hPrinter, u"TalvUpdateNow", 0)) WriteSessionPrinterNumber(m_hPrinter, u"DevSetUpdate", 1);
  } else {
    WriteSessionPrinterNumber(m_hPrinter, u"BidiReadCache", 0);
    WriteSessionPrinterNumber(m_hPrinter, u"DevSetUpdate", 1);
    // After a read, state 3 and DevSetUpdate are set even if no row was copied. The return is
    // FALSE in that case, so RunQuerySession goes on to a live query.
    m_queryState = 3;
  }
  return copied != 0;
}

BOOL CDeviceQuery::OpenDeviceSession(IDeviceQuerySession* session) {
  if (!session) return FALSE;
  PRINTER_INFO_2W* info = nullptr;
  GetPrinterInfo2(m_hPrinter, m_printerName, nullptr, &info);
  if (info && IsAddressOverridden()) {
    // The port number defaults to 9100 and the port type to 0 when they are not stored.
    DWORD port = SessionPrinterNumber(m_hPrinter, u"BIDIPortNumber", 9100);
    DWORD portType = SessionPrinterNumber(m_hPrinter, u"BIDIPortType", 0);
    WCHAR address[129];
    // When the address cannot be read or opened, this falls through to opening by name.
    if (SessionPrinterText(m_hPrinter, u"BIDIDeviceAddress", address) &&
        SUCCEEDED(session->OpenByAddress(0, LONG(portType), address, LONG(port)))) {
      LocalFree(info);
      return TRUE;
    }
  }
  // Uses the name from the printer info when there is one, else the stored printer name.
  LPCWSTR name = info && info->pPrinterName ? info->pPrinterName : m_printerName;
  BOOL opened = SUCCEEDED(session->OpenByName(name));
  LocalFree(info);
  return opened;
}

BOOL CDeviceQuery::IsAddressOverridden() {
  // Applies only when the override flag is exactly 1, and only for the port the override names,
  // compared case-sensitively with the printer's current port.
  if (SessionPrinterNumber(m_hPrinter, u"BIDIDeviceAddressOverride", 0) != 1) return FALSE;
  WCHAR port[129];
  if (!SessionPrinterText(m_hPrinter, u"BIDICurrentPort", port)) return FALSE;
  PRINTER_INFO_2W* info = nullptr;
  if (!GetPrinterInfo2(m_hPrinter, m_printerName, nullptr, &info)) return FALSE;
  // The override holds for the port it was made for, exactly as written.
  BOOL same = info->pPortName && lstrcmpW(info->pPortName, port) == 0;
  LocalFree(info);
  return same;
}

int CDeviceQuery::IsPrinterServed() {
  PRINTER_INFO_2W* info = nullptr;
  if (!GetPrinterInfo2(m_hPrinter, m_printerName, nullptr, &info)) return 0;
  // Gives 0 when the printer info or the status server is unavailable, 2 when the server reports
  // the printer as served, and 1 otherwise. The second output is not used.
  auto* server = CreateStatusComponentObject<IStatusServer>(CLSID_StatusServer, IID_IStatusServer);
  if (!server) {
    LocalFree(info);
    return 0;
  }
  LONG served = 0, second = 0;
  HRESULT hr = server->IsPrinterServed(info->pPrinterName ? info->pPrinterName : u"",
                                       info->pPortName ? info->pPortName : u"", &served, &second);
  server->Release();
  LocalFree(info);
  return SUCCEEDED(hr) && served ? 2 : 1;
}

BOOL CDeviceQuery::QueryOptionCounts() {
  static const LPCWSTR kCounts[6] = {u"PHD1-NUMBER-OF-OPTIONS", u"PHD2-NUMBER-OF-OPTIONS", u"PHD3-NUMBER-OF-OPTIONS",
                                     u"PHD4-NUMBER-OF-OPTIONS", u"PHD5-NUMBER-OF-OPTIONS", u"PHD6-NUMBER-OF-OPTIONS"};
  // All six counts are zeroed first, so a device that does not answer leaves them at 0.
  for (LPCWSTR name : kCounts) WriteStoreNumber(name, 0);
  // Asked at once, for those that have a row of the table.
  DeviceQueryRequestEntry* list = nullptr;
  BOOL result = FALSE;
  // Only PHD2 and PHD3 have table rows, so at most those two are asked. With no row found, the
  // list is empty and this returns FALSE.
  if (BuildStoreRequestList(*this, &list, kCounts, 6, nullptr) && list) {
    result = RunDeviceRequests(*this, list, nullptr, RequestRoute{});
  }
  FreeRequestEntries(list);
  return result;
}

BOOL CDeviceQuery::ReadStoredValue(LPCWSTR name, BYTE** data, DWORD* size) {
  *data = nullptr;
  *size = 0;
  // ReadUserSetting signals success with 1. Empty data counts as failure. On success the caller
  // owns *data and frees it with LocalFree.
  if (ReadUserSetting(m_hPrinter, kSessionStoreKey, name, data, size) != 1 || !*data) {
    LocalFree(*data);
    *data = nullptr;
    *size = 0;
    return FALSE;
  }
  return TRUE;
}

BOOL CDeviceQuery::ReadAnsweredNumber(LPCWSTR name, DWORD* value) {
  BYTE* data = nullptr;
  DWORD size = 0;
  if (!ReadStoredValue(name, &data, &size)) return FALSE;
  DWORD number = 0;
  bool whole = size >= sizeof number;
  if (whole) std::memcpy(&number, data, sizeof number);
  LocalFree(data);
  // Reads the first four bytes. The 6400 placeholder and the number 32 both count as not answered,
  // and value may be null to test only.
  if (!whole || number == 6400 || number == 32) return FALSE;
  if (value) *value = number;
  return TRUE;
}

BOOL CDeviceQuery::ReadAnsweredText(LPCWSTR name, std::u16string* text) {
  BYTE* data = nullptr;
  DWORD size = 0;
  if (!ReadStoredValue(name, &data, &size)) return FALSE;
  std::u16string read;
  // Reads UTF-16LE units up to a NUL or the end; an odd last byte is ignored. An empty text or the
  // " " placeholder counts as not answered.
  for (DWORD i = 0; i + 1 < size; i += 2) {
    char16_t c = char16_t(data[i] | (data[i + 1] << 8));
    if (!c) break;
    read += c;
  }
  LocalFree(data);
  if (read.empty() || read == u" ") return FALSE;
  if (text) *text = read;
  return TRUE;
}

BOOL CDeviceQuery::WriteStoreText(LPCWSTR name, LPCWSTR text) {
  // The size includes the terminator; " " is stored as 4 bytes.
  DWORD size = DWORD(lstrlenW(text) + 1) * sizeof(WCHAR);
  return WriteUserSetting(m_hPrinter, TRUE, kSessionStoreKey, name, reinterpret_cast<const BYTE*>(text), size, REG_SZ) == 1;
}

BOOL CDeviceQuery::WriteStoreNumber(LPCWSTR name, DWORD value) {
  return WriteUserSetting(m_hPrinter, TRUE, kSessionStoreKey, name, reinterpret_cast<const BYTE*>(&value), sizeof value,
                          REG_DWORD) == 1;
}

BOOL CDeviceQuery::WriteStoreBytes(LPCWSTR name, const BYTE* data, DWORD size) {
  return WriteUserSetting(m_hPrinter, TRUE, kSessionStoreKey, name, data, size, REG_BINARY) == 1;
}
