// The plug-in object's DeviceCapabilities answers: bins and bin names from the tray-to-form table
// and the published tables, media offered as bins, user-defined media names, quality levels for
// resolutions, and print rates from printer data.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/SpoolerDrivers.h"
#include "BinMediaTables.h"
#include "CAppIdentifier.h"
#include "CUIPlugin.h"

namespace {

// A printer-data value's bytes; false when it cannot be read.
bool ReadCapsValue(HANDLE printer, LPCWSTR name, std::vector<BYTE>* data) {
  DWORD type = 0, needed = 0;
  // The first call passes no buffer and only learns the size. Either ERROR_MORE_DATA or success
  // counts as readable; any other status, such as a missing value, fails.
  DWORD status = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed);
  if (status != ERROR_MORE_DATA && status != ERROR_SUCCESS) return false;
  data->assign(needed, 0);
  // A zero-length value counts as read and leaves the vector empty, so callers must accept an
  // empty buffer.
  if (needed == 0) return true;
  return GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, data->data(), needed, &needed) == ERROR_SUCCESS;
}

// Succeeds only when the call returns success and exactly four bytes were reported, so *value
// should only be used when true comes back.
bool ReadCapsDword(HANDLE printer, LPCWSTR name, DWORD* value) {
  DWORD type = 0, needed = 0;
  return GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(value), sizeof(DWORD),
                         &needed) == ERROR_SUCCESS &&
         needed == sizeof(DWORD);
}

// A table value of exactly (count + 1) records; false when the count or the value cannot be read.
bool ReadPublishedTable(HANDLE printer, LPCWSTR countName, LPCWSTR valueName, size_t recordBytes, size_t nameChars,
                        size_t keepChars, std::vector<bintables::TableRecord>* records) {
  DWORD count = 0;
  std::vector<BYTE> value;
  // The count and the table value must both be present; if either is missing the whole table is
  // unusable.
  if (!ReadCapsDword(printer, countName, &count) || !ReadCapsValue(printer, valueName, &value)) return false;
  // The reader's buffer holds (count + 1) records: nothing beyond it, nor beyond the value, is read.
  size_t bytes = std::min(value.size(), (static_cast<size_t>(count) + 1) * recordBytes);
  *records = bintables::DecodeTable(value.data(), bytes, count, nameChars, keepChars);
  // Success only means both values were read. For example, count 3 with 100-byte records allows
  // 400 bytes, but a 250-byte value passes just those 250 to DecodeTable.
  return true;
}

void PutBinName(WCHAR* slot, const std::u16string& name, bool leadingBlank) {
  // The whole slot is zeroed first, so the copied name is padded with zeros. Names are cut to 23
  // units, or 22 after the leading blank, so name and blank together take at most 23 units.
  std::memset(slot, 0, bintables::kTrayNameChars * sizeof(WCHAR));
  size_t at = 0;
  if (leadingBlank) slot[at++] = u' ';
  size_t chars = std::min(name.size(), leadingBlank ? size_t(22) : size_t(23));
  std::memcpy(slot + at, name.data(), chars * sizeof(WCHAR));
}

}  // namespace

BOOL CUIPlugin::ReadInstallationComplete(HANDLE hPrinter) {
  DWORD value = 1;
  // The default of 1 makes a missing or unreadable value count as not complete; only a stored 0
  // means the installation finished.
  return ReadCapsDword(hPrinter, u"InstallationComplete", &value) && value == 0;
}

BOOL CUIPlugin::ReadCombinedMedia(HANDLE hPrinter, bintables::CombinedMedia* media) {
  DWORD status = 0;
  std::vector<bintables::TableRecord> records;
  // TRUE needs CombinedMediaStatus to be present and nonzero and the media table to read.
  // User-defined names are optional, and a failed read simply adds none.
  if (!ReadCapsDword(hPrinter, u"CombinedMediaStatus", &status) || status == 0 ||
      !ReadPublishedTable(hPrinter, u"QXMediaCount", u"QXMEDIAINFOREGDATA", bintables::kMediaRecordBytes,
                          bintables::kMediaNameChars, 23, &records)) {
    return FALSE;
  }
  std::vector<std::u16string> userNames;
  WCHAR* list = nullptr;
  DWORD count = 0;
  if (m_featureModel.ReadUserDefinedMedia(hPrinter, &list, &count) && list) {
    const WCHAR* at = list;
    for (DWORD i = 0; i < count; ++i) {
      userNames.emplace_back(at);
      // The list holds count zero-terminated strings back to back; each step skips a string and
      // its terminator.
      at += lstrlenW(at) + 1;
    }
  }
  // Runs on every path, including when the read failed and list is still null.
  LocalFree(list);
  *media = bintables::CombineMedia(records, userNames);
  return TRUE;
}

std::vector<std::u16string> CUIPlugin::ReadTrayFormTrays(HANDLE hPrinter, bool postScript, bool* read) {
  std::vector<BYTE> table;
  *read = ReadCapsValue(hPrinter, u"TrayFormTable", &table);
  if (!*read) return {};
  return bintables::TrayFormTrays(table.data(), table.size(), postScript);
}

DWORD CUIPlugin::OnDeviceCapabilities(HANDLE hPrinter, WORD capability, PVOID output, PDEVMODEW pPublicDM, PVOID pOEMDM,
                                      DWORD dwOld) {
  switch (capability) {
    case DC_BINS:
    case DC_BINNAMES: {
      // Nothing changes without the plug-in's private devmode, and bin names also need the devmode
      // helper.
      if (!pOEMDM || (capability == DC_BINNAMES && !m_devmodeHelper)) return dwOld;
      CAppIdentifier host;
      // When this quirk bit is set for the host process, the core driver's answer is returned
      // unchanged.
      if (host.GetQuirkBits() & 0x40000) return dwOld;
      if (!ReadInstallationComplete(hPrinter)) return dwOld;
      // The PostScript driver's devmode (its core block behind the public part) carries the lead word.
      PRINTER_INFO_2W withDevmode{};
      withDevmode.pDevMode = pPublicDM;
      // With a public devmode, that devmode is checked; without one, the local helper decides from
      // the printer handle.
      const bool postScript = pPublicDM ? CDriverHelper::IsPostScriptPrivateDevmode(&withDevmode) != 0
                                        : m_localHelper.IsPostScriptDevmode(hPrinter) != 0;
      bool tableRead = false;
      std::vector<std::u16string> trays = ReadTrayFormTrays(hPrinter, postScript, &tableRead);
      bintables::CombinedMedia media;
      const bool combined = ReadCombinedMedia(hPrinter, &media) != FALSE;
      // For example, 4 trays and 3 combined media answer 7 to a count query.
      const DWORD countQuery = static_cast<DWORD>(trays.size()) + (combined ? media.count : 0);
      // A count query (null output) is answered before the table check, so with no tray table it
      // counts only the combined media.
      if (!output) return countQuery;
      // The caller's buffer holds what the count query answered, and never less than the core
      // driver's own count: nothing is written past that.
      const size_t room = std::max(countQuery, dwOld);
      // With no tray table, the buffer stays as the core driver filled it.
      if (!tableRead) return dwOld;
      if (capability == DC_BINS) {
        return FillBins(hPrinter, trays, combined ? &media : nullptr, static_cast<WORD*>(output), room, dwOld);
      }
      const DWORD n = static_cast<DWORD>(trays.size());
      // Fewer core entries than trays means the buffer may be too small, so the core answer
      // stands.
      if (dwOld < n) return dwOld;
      auto* slots = static_cast<WCHAR*>(output);
      std::u16string first(slots, slots + bintables::kTrayNameChars);
      first.resize(std::min(first.find(u'\0'), first.size()));
      // Slot 0 keeps the core driver's first name, cut at its terminator and rewritten with a
      // leading blank; each slot i from 1 then takes trays[i-1].
      PutBinName(slots, first, true);
      for (DWORD i = 1; i < n; ++i) PutBinName(slots + i * bintables::kTrayNameChars, trays[i - 1], true);
      DWORD written = 0;
      if (combined) {
        for (const auto& m : media.offered) {
          // Media names follow the trays without a blank and stop at room. For example, room 7
          // with n 4 leaves space for 3.
          if (n + written >= room) break;
          PutBinName(slots + (n + written) * bintables::kTrayNameChars, m.name, false);
          ++written;
        }
      } else {
        // Without combined media, the core driver's entries past the trays are cleared (two bytes
        // per WCHAR).
        for (DWORD i = n; i < dwOld; ++i) std::memset(slots + i * bintables::kTrayNameChars, 0, bintables::kTrayNameChars * 2);
      }
      // The answer counts the tray slots plus the media names actually written.
      return n + written;
    }
    case DC_ENUMRESOLUTIONS: {
      DWORD report = 0;
      // Only when the printer asks to report print quality to applications does this case change
      // anything.
      if (!ReadCapsDword(hPrinter, u"ReportPQToApplication", &report) || report != 1) return dwOld;
      // More than three core entries gives -1, which DeviceCapabilities uses to signal failure.
      if (dwOld > 3) return static_cast<DWORD>(-1);
      if (!output) return dwOld;
      CAppIdentifier host;
      host.Identify();
      // The spooler process itself gets -1 rather than quality levels.
      if (host.GetAnsiFileName() && std::strcmp(host.GetAnsiFileName(), "spoolsv.exe") == 0) {
        return static_cast<DWORD>(-1);
      }
      if (dwOld < 2) return dwOld;
      auto* pairs = static_cast<LONG*>(output);
      const LONG levels[] = {DMRES_HIGH, DMRES_MEDIUM, DMRES_LOW};
      // dwOld is 2 or 3 here, so levels is never overrun. Both halves of each pair get the same
      // level, so dwOld 2 gives {HIGH,HIGH},{MEDIUM,MEDIUM}.
      for (DWORD i = 0; i < dwOld; ++i) pairs[i * 2] = pairs[i * 2 + 1] = levels[i];
      return dwOld;
    }
    case DC_PRINTRATE:
    case DC_PRINTRATEPPM: {
      DWORD update = 0, rate = 0;
      // Only count-style calls with no output buffer are answered, and only when updatePPM is 1.
      if (output || !ReadCapsDword(hPrinter, u"updatePPM", &update) || update != 1) return dwOld;
      // If the rate value is missing, the call falls back to the core answer.
      return ReadCapsDword(hPrinter, capability == DC_PRINTRATE ? u"printRate" : u"printPagesPerMinute", &rate)
                 ? rate
                 : dwOld;
    }
    case DC_MEDIATYPENAMES: {
      if (!output || !ReadInstallationComplete(hPrinter)) return dwOld;
      WCHAR* list = nullptr;
      DWORD count = 0;
      if (m_featureModel.ReadUserDefinedMedia(hPrinter, &list, &count) && list) {
        const WCHAR* next = list;
        DWORD used = 0;
        auto* slots = static_cast<WCHAR*>(output);
        for (DWORD i = 0; i < dwOld && used < count; ++i) {
          WCHAR* slot = slots + i * bintables::kMediaNameChars;
          // Only a slot holding exactly one blank counts as free. Free slots are filled in order
          // until either the slots or the user names run out.
          if (slot[0] != u' ' || slot[1] != 0) continue;
          lstrcpynW(slot, next, static_cast<int>(bintables::kMediaNameChars));
          next += lstrlenW(next) + 1;
          ++used;
        }
      }
      LocalFree(list);
      // The count stays the core driver's, because user names only replace blank entries.
      return dwOld;
    }
    default: break;
  }
  return dwOld;
}

DWORD CUIPlugin::FillBins(HANDLE hPrinter, const std::vector<std::u16string>& trays,
                          const bintables::CombinedMedia* media, WORD* words, size_t room, DWORD dwOld) {
  std::vector<bintables::TableRecord> records;
  // Bin ids come from the published tray table; without it nothing is written and the core answer
  // is returned.
  if (!ReadPublishedTable(hPrinter, u"QXTrayCount", u"QXTRAYINFOREGDATA", bintables::kTrayRecordBytes,
                          bintables::kTrayNameChars, 23, &records)) {
    return dwOld;
  }
  std::vector<BYTE> map, names;
  // The map and the display names are optional; if either is missing, DisplayNameOfTray gets an
  // empty buffer.
  ReadCapsValue(hPrinter, u"QXMInputSlotHCIMap", &map);
  ReadCapsValue(hPrinter, u"InputSlotDisplayNames", &names);
  size_t at = 0;
  // put writes and advances only while at is below room; later words are dropped.
  auto put = [&](DWORD word) {
    if (at < room) words[at++] = static_cast<WORD>(word);
  };
  // The first bin word is always the first record's id.
  if (!records.empty()) put(records[0].id);
  DWORD count = 0;
  for (const std::u16string& tray : trays) {
    std::u16string shown = bintables::DisplayNameOfTray(tray, map.data(), map.size(), names.data(), names.size());
    if (!shown.empty()) {
      auto hit = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.name == shown; });
      if (hit != records.end()) put(hit->id);
    }
    // count grows for every tray, even when no display name or record matched, so count and at can
    // differ.
    ++count;
  }
  // at is reset to count, capped at room, so media ids start at index count whatever was written
  // before.
  at = std::min<size_t>(count, room);
  DWORD written = 0;
  if (media) {
    for (const auto& m : media->offered) {
      if (at >= room) break;
      // Media bin ids are offset by 1000, so media id 5 becomes bin 1005.
      put(1000 + m.id);
      ++written;
    }
  } else {
    // Without media, the words from count up to the record count are zeroed, still within room.
    for (size_t i = count; i < records.size() && at < room; ++i) put(0);
  }
  return count + written;
}
