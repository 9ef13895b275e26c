// CTabData: the bin and media tables published in printer data, and the install date.
#include <vector>

#include "BinMediaTables.h"
#include "CTabData.h"

namespace {

// Writes the count as REG_DWORD under `countName` and the encoded records as REG_BINARY under
// `valueName`. Neither SetPrinterDataW result is checked, so a refused write is not reported.
void WriteTableValues(HANDLE printer, LPCWSTR countName, LPCWSTR valueName, const std::vector<BYTE>& value,
                      DWORD count) {
  SetPrinterDataW(printer, const_cast<LPWSTR>(countName), REG_DWORD, reinterpret_cast<LPBYTE>(&count), sizeof(count));
  SetPrinterDataW(printer, const_cast<LPWSTR>(valueName), REG_BINARY, const_cast<LPBYTE>(value.data()),
                  static_cast<DWORD>(value.size()));
}

// Runs `publish` with the printer opened for writing its data; nothing when it cannot be opened.
template <typename Publish>
void WithTablePrinter(LPCWSTR printerName, Publish&& publish) {
  // Full access is requested because writing printer data needs administer rights. When the open
  // is refused, `publish` is never run and nothing is written.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) return;
  publish(printer);
  ClosePrinter(printer);
}

}  // namespace

// Pairs the printer's bin ids with its bin names by index and publishes them as one table plus a
// count. Nothing is written when either query fails, returns a null buffer, or the two counts
// differ. A count of zero still passes these checks and publishes an empty table.
void CTabData::PublishTrayTable(LPCWSTR printerName) {
  WithTablePrinter(printerName, [&](HANDLE printer) {
    DWORD binCount = 0, nameCount = 0;
    WORD* bins = nullptr;
    WCHAR* names = nullptr;
    if (GetBins(printerName, u"LPT1:", nullptr, &binCount, &bins) &&
        GetBinNames(printerName, u"LPT1:", nullptr, &nameCount, &names) && bins && names && binCount == nameCount) {
      std::vector<bintables::TableRecord> records;
      for (DWORD i = 0; i < binCount; ++i) {
        // Names sit in fixed slots of kTrayNameChars units. The scan stops at the first zero or at
        // the slot's end, so a name that fills its whole slot without a terminator is still read
        // in full.
        const WCHAR* slot = names + i * bintables::kTrayNameChars;
        size_t chars = 0;
        while (chars < bintables::kTrayNameChars && slot[chars]) ++chars;
        std::u16string name(slot, chars);
        // Only one leading blank is removed: " Tray 1" becomes "Tray 1", and "  Tray 1" keeps one
        // blank.
        if (!name.empty() && name[0] == u' ') name.erase(0, 1);  // the core driver's leading blank
        records.push_back({name, bins[i]});
      }
      WriteTableValues(printer, u"QXTrayCount", u"QXTRAYINFOREGDATA",
                       bintables::EncodeTable(records, bintables::kTrayRecordBytes, bintables::kTrayNameChars),
                       binCount);
    }
    // LocalFree accepts null, so both buffers are freed whether or not the queries succeeded.
    LocalFree(bins);
    LocalFree(names);
  });
}

// Same pairing as the tray table, but the counts must also be nonzero, because records.back()
// below needs at least one entry.
void CTabData::PublishMediaTable(LPCWSTR printerName) {
  WithTablePrinter(printerName, [&](HANDLE printer) {
    DWORD typeCount = 0, nameCount = 0;
    DWORD* types = nullptr;
    WCHAR* names = nullptr;
    if (GetMediaTypes(printerName, u"LPT1:", nullptr, &typeCount, &types) &&
        GetMediaTypeNames(printerName, u"LPT1:", nullptr, &nameCount, &names) && types && names &&
        typeCount == nameCount && typeCount > 0) {
      std::vector<bintables::TableRecord> records;
      for (DWORD i = 0; i < typeCount; ++i) {
        const WCHAR* slot = names + i * bintables::kMediaNameChars;
        size_t chars = 0;
        while (chars < bintables::kMediaNameChars && slot[chars]) ++chars;
        records.push_back({std::u16string(slot, chars), types[i]});
      }
      // Only the last entry is checked. When it is dropped, the published count follows the
      // records, so 12 types ending in a "HelpIndex" entry publish 11.
      if (records.back().name.find(u"HelpIndex") != std::u16string::npos) records.pop_back();
      WriteTableValues(printer, u"QXMediaCount", u"QXMEDIAINFOREGDATA",
                       bintables::EncodeTable(records, bintables::kMediaRecordBytes, bintables::kMediaNameChars),
                       static_cast<DWORD>(records.size()));
    }
    LocalFree(types);
    LocalFree(names);
  });
}

// FALSE only when the printer cannot be opened; the result of the write itself is not checked. The
// time is UTC from GetSystemTime, written month first.
BOOL CTabData::WriteInstallDate(LPCWSTR printerName) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!printerName || !OpenPrinterW(const_cast<LPWSTR>(printerName), &printer, &defaults)) return FALSE;
  SYSTEMTIME now{};
  GetSystemTime(&now);
  WCHAR text[256];
  wnsprintfW(text, std::size(text), u"%02d/%02d/%04d:%02d:%02d:%02d", now.wMonth, now.wDay, now.wYear, now.wHour,
             now.wMinute, now.wSecond);
  // The size is in bytes and includes the terminator: the 19-character text gives (19 + 1) * 2 =
  // 40.
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"InstallDate"), REG_SZ, reinterpret_cast<LPBYTE>(text),
                  static_cast<DWORD>((lstrlenW(text) + 1) * 2));
  ClosePrinter(printer);
  return TRUE;
}
