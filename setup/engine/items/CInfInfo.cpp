// CInfInfo: reading class, models and the Unidrv dependency of a device INF through SetupAPI.
#include "CInfInfo.h"

#include <cstring>
#include <string>

#include "AnsiText.h"
#include "CLog.h"
#include "platform/Base.h"

namespace {

// Size of every text buffer read here; it equals the member arrays.
constexpr DWORD kInfTextChars = 260;


// Runs a step; any fault inside is logged with its text and counts as a failure.
template <class F>
bool Caught(const char* what, F&& body) {
  try {
    return body();
  } catch (...) {
    GetLog().WriteLog("%s", what);
    return false;
  }
}

}  // namespace

CInfInfo::CInfInfo() { Clear(); }

void CInfInfo::Clear() {
  m_szClass[0] = m_szDriverName[0] = m_szManufacturer[0] = m_szModelSection[0] = 0;
  m_bUniDrv = false;
  m_nDriverIndex = 0;
}

// SetupGetLineCount answers -1 for a missing section, so a section with no lines also counts as
// missing.
bool CInfInfo::HasSection(HINF inf, const char* section) { return SetupGetLineCountA(inf, section) > 0; }

// line is a zero-based index into the section. Field 0 is the line's key and fields 1 onward are
// its values. Fails when the text does not fit size.
bool CInfInfo::GetField(HINF inf, const char* section, DWORD line, DWORD field, char* out, DWORD size) {
  INFCONTEXT context{};
  if (!SetupGetLineByIndexA(inf, section, line, &context)) return false;
  return SetupGetStringFieldA(&context, field, out, size, nullptr) != FALSE;
}

bool CInfInfo::GetLineText(HINF inf, const char* section, const char* key, char* out, DWORD size) {
  return SetupGetLineTextA(nullptr, inf, section, key, out, size, nullptr) != FALSE;
}

// Opens the INF with no class filter, for Win4-style files only, and closes it after the one read.
// A Class longer than size-1 characters fails rather than being cut.
bool CInfInfo::GetClass(const char* path, char* out, DWORD size) {
  return Caught("GPF in  CInfInfo::GetClass()", [&] {
    if (IsEmptyText(path) || !out || size == 0) return false;
    UINT line = 0;
    HINF inf = SetupOpenInfFileA(path, nullptr, INF_STYLE_WIN4, &line);
    if (inf == INVALID_HANDLE_VALUE) {
      GetLog().WriteError(GetLastError(), "SetupOpenInfFile(%s)", path);
      return false;
    }
    char text[kInfTextChars] = {};
    bool ok = GetLineText(inf, "Version", "Class", text, kInfTextChars) && std::strlen(text) < size;
    if (ok) CopyBounded(out, size, text);
    SetupCloseInfFile(inf);
    return ok;
  });
}

// The INF is opened twice: GetClass reads the class, then the file is reopened with that class as
// the filter for GetInfo. The handle is closed outside Caught, so a fault inside GetInfo still
// closes it.
bool CInfInfo::Init(const char* path, int driverIndex, const char* driverName) {
  HINF inf = INVALID_HANDLE_VALUE;
  bool result = Caught(FormatAnsi("GPF in  CInfInfo::Init(%s)", path ? path : "").c_str(), [&] {
    if (IsEmptyText(path)) return false;
    m_szClass[0] = 0;
    if (!GetClass(path, m_szClass, kInfTextChars)) return false;
    if (!EqualNoCaseAnsi(m_szClass, "Printer") && !EqualNoCaseAnsi(m_szClass, "Image")) return true;
    UINT line = 0;
    inf = SetupOpenInfFileA(path, m_szClass, INF_STYLE_WIN4, &line);
    if (inf == INVALID_HANDLE_VALUE) return false;
    return GetInfo(inf, driverIndex, driverName);
  });
  if (inf != INVALID_HANDLE_VALUE) SetupCloseInfFile(inf);
  return result;
}

// From the first Manufacturer line, field 0 is the manufacturer, field 1 the models section (the
// manufacturer name when absent) and field 2 the first decoration. The undecorated section is
// tried first, then section.decoration. Example: Acme=AcmeModels,NTx86 with no [AcmeModels] uses
// [AcmeModels.NTx86].
bool CInfInfo::GetInfo(HINF inf, int driverIndex, const char* driverName) {
  return Caught("GPF in  CInfInfo::GetInfo()", [&] {
    if (!inf || inf == INVALID_HANDLE_VALUE) return false;
    if (!GetField(inf, "Manufacturer", 0, 0, m_szManufacturer, kInfTextChars)) return false;
    char candidate[kInfTextChars] = {}, decoration[kInfTextChars] = {};
    if (!GetField(inf, "Manufacturer", 0, 1, candidate, kInfTextChars)) CopyBounded(candidate, kInfTextChars, m_szManufacturer);
    GetField(inf, "Manufacturer", 0, 2, decoration, kInfTextChars);
    std::string section = candidate;
    if (!HasSection(inf, section.c_str())) {
      if (!decoration[0]) return false;
      section += std::string(".") + decoration;
      if (section.size() >= kInfTextChars || !HasSection(inf, section.c_str())) return false;
    }
    CopyBounded(m_szModelSection, kInfTextChars, section);
    // A printer needs its driver line found, but a missing Unidrv dependency only leaves m_bUniDrv
    // false. Other classes (Image) take the key of the first model line.
    if (EqualNoCaseAnsi(m_szClass, "Printer")) {
      if (!CheckDriverNameAndIndex(inf, m_szModelSection, driverIndex, driverName)) return false;
      if (CheckUniDrv(inf)) m_bUniDrv = true;
      return true;
    }
    if (!GetField(inf, m_szModelSection, 0, 0, m_szDriverName, kInfTextChars)) {
      GetLog().WriteLog("Can not find driver name");
      return false;
    }
    return true;
  });
}

// Without a name, the key of line driverIndex is taken, and a negative index fails. With a name,
// lines are compared in order, ignoring case. The first match sets the index, and the stored name
// keeps the caller's spelling. A missing section yields count -1, so the loop does not run.
bool CInfInfo::CheckDriverNameAndIndex(HINF inf, const char* section, int driverIndex, const char* driverName) {
  return Caught("GPF in  CInfInfo::CheckDriverNameAndIndex()", [&] {
    if (!inf || inf == INVALID_HANDLE_VALUE || IsEmptyText(section)) return false;
    if (IsEmptyText(driverName)) {
      if (driverIndex >= 0 && GetField(inf, section, static_cast<DWORD>(driverIndex), 0, m_szDriverName, kInfTextChars)) {
        m_nDriverIndex = driverIndex;
        return true;
      }
      GetLog().WriteLog("Can not find driver name using index [%d]", driverIndex);
      return false;
    }
    LONG count = SetupGetLineCountA(inf, section);
    for (LONG i = 0; i < count; ++i) {
      char name[kInfTextChars] = {};
      if (GetField(inf, section, static_cast<DWORD>(i), 0, name, kInfTextChars) && EqualNoCaseAnsi(name, driverName)) {
        m_nDriverIndex = i;
        CopyBounded(m_szDriverName, kInfTextChars, driverName);
        return true;
      }
    }
    GetLog().WriteLog("Can not find driver name in this inf [%s]", driverName);
    return false;
  });
}

// Relies on m_szModelSection and m_nDriverIndex set earlier by GetInfo and
// CheckDriverNameAndIndex. Field 1 of the driver's model line names its install section. That
// section's Include must be exactly ntprint.inf (a list with other files fails), and its Needs
// must be non-empty.
bool CInfInfo::CheckUniDrv(HINF inf) {
  return Caught("GPF in  CInfInfo::CheckUniDrv()", [&] {
    char install[kInfTextChars] = {};
    if (!GetField(inf, m_szModelSection, static_cast<DWORD>(m_nDriverIndex), 1, install, kInfTextChars)) {
      GetLog().WriteLog("Can not find DDInstall Section using index [%d]", m_nDriverIndex);
      return false;
    }
    char include[kInfTextChars] = {}, needs[kInfTextChars] = {};
    if (!GetLineText(inf, install, "Include", include, kInfTextChars) || !EqualNoCaseAnsi(include, "ntprint.inf")) return false;
    return GetLineText(inf, install, "Needs", needs, kInfTextChars) && needs[0] != 0;
  });
}
