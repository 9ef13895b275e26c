// CObjectInfo: reading object sections of the configure profile.
#include "CObjectInfo.h"

#include <cstring>
#include <vector>

#include "AnsiText.h"
#include "CInstallEnv.h"
#include "CWnd.h"
#include "SetupGlobals.h"

CObjectInfo::CObjectInfo() { Init(); }
// Destroys the control's window only while it still exists.
CObjectInfo::~CObjectInfo() {
  if (m_pControl && m_pControl->IsWindow()) m_pControl->DestroyWindow();
}

void CObjectInfo::Init() {
  m_cstrSection.clear();
  m_cstrName.clear();
  m_ptPos = POINT{0, 0};
  m_Size = SIZE{0, 0};
  m_pCommand = std::make_unique<COMMAND_INFO>();
  // Zeroing leaves every command field an empty string, so an object with no command passes
  // IsCommandTargetPresent.
  std::memset(m_pCommand.get(), 0, sizeof(COMMAND_INFO));
  m_cstrTooltip.clear();
  m_cstrScript.clear();
  m_bColorGiven = m_bTransColorGiven = m_bBackColorGiven = false;
  m_crHiColor = m_crColor = m_crDisColor = RGB(0, 0, 0);
  // The transparent colour keeps this default until TRANS_COLOR is read.
  m_crTransColor = RGB(198, 195, 198);
  // The back colour defaults to the system button face, read when Init runs.
  m_crBackColor = GetSysColor(COLOR_BTNFACE);
  m_bUseBitmapIcon = false;
  m_cstrOnBitmap.clear();
  m_cstrOffBitmap.clear();
  m_cstrClickedBitmap.clear();
  m_bFontGiven = false;
  m_LogFont = LOGFONTW{};
  m_bEnable = m_bShow = true;
  m_cstrUnsupportedOS.clear();
  m_cstrDataSection.clear();
  m_cstrAviFile.clear();
  m_bDefaultButton = false;
  m_cstrTextFile.clear();
  m_bTextAlignCenter = false;
}

// Each call starts a fresh chain, so separate objects may share the same base.
bool CObjectInfo::GetObjectInfo(const char* section) {
  std::set<std::string> chain;
  return ReadSection(section, chain);
}

bool CObjectInfo::ReadSection(const char* section, std::set<std::string>& chain) {
  if (!section || !*section) return false;
  // A BASE_ON chain that comes back to a section already in it stops there; so does one deeper
  // than any skin needs (each level is a nested read).
  if (chain.size() >= kMaxBaseDepth || !chain.insert(ToUpperAnsi(section)).second) return false;
  CInstallProfile& profile = GetConfigureProfile();
  CString base;
  // The base is read first and its result is ignored, so the section's own keys then override the
  // base's values field by field.
  if (profile.GetString(section, "BASE_ON", base) && !base.IsEmpty()) ReadSection(base.c_str(), chain);
  // Set after the base read, because the nested read left the base section here and SetProperty
  // reads from this name.
  m_cstrSection = section;
  std::vector<CString> lines;
  // A section with no keys gives false even when its base was read.
  if (!profile.GetAllKey(section, lines) || lines.empty()) return false;
  for (const CString& line : lines) {
    size_t eq = line.find('=');
    // Lines without '=' are skipped; the key is taken before the first '=', trimmed of spaces,
    // tabs and quotes.
    if (eq == std::string::npos) continue;
    std::string key(TrimChars(std::string_view(line).substr(0, eq), " \t\""));
    SetProperty(key.c_str());
  }
  // The result is checked against the command built up from the base and the section together.
  return IsCommandTargetPresent(*m_pCommand);
}

namespace {

bool Flag(const char* section, const char* key, bool& out) {
  DWORD value = 0;
  // A missing key leaves `out` as it was and returns false.
  if (!GetConfigureProfile().GetDword(section, key, &value)) return false;
  out = value != 0;
  return true;
}

void Text(const char* section, const char* key, CString& out) {
  CString value;
  if (GetConfigureProfile().GetString(section, key, value)) out = value;
}

void CommandText(const char* section, const char* key, char* field) {
  CString value;
  // The value is copied into the field with the kCommandText bound; a missing key leaves the field
  // unchanged.
  if (GetConfigureProfile().GetString(section, key, value)) CopyBounded(field, kCommandText, value);
}

bool Colour(const char* section, const char* key, COLORREF& out) {
  COLORREF value = 0;
  if (!GetConfigureProfile().GetDwordList(section, key, &value)) return false;
  out = value;
  return true;
}

}  // namespace

void CObjectInfo::SetProperty(const char* rawKey) {
  // Keys are matched in upper case, and a null key matches nothing.
  std::string key = ToUpperAnsi(rawKey ? rawKey : "");
  const char* s = m_cstrSection.c_str();
  CInstallProfile& profile = GetConfigureProfile();
  // IsWow64 decides whether the .64 forms of CMD_PARAMn count.
  const bool wide = IsWow64();
  if (key == "POSITION") {
    POINT p;
    if (profile.GetPoint(s, key.c_str(), &p)) m_ptPos = p;
  } else if (key == "NAME") {
    Text(s, "NAME", m_cstrName);
  } else if (key == "ENABLE") {
    Flag(s, "ENABLE", m_bEnable);
  } else if (key == "SHOW") {
    Flag(s, "SHOW", m_bShow);
  } else if (key == "SIZE") {
    SIZE z;
    if (profile.GetSize(s, "SIZE", &z)) m_Size = z;
  } else if (key == "FONT") {
    CString font;
    if (profile.GetString(s, "FONT", font)) {
      m_bFontGiven = true;
      GetFont(font.c_str());
    }
  } else if (key == "COLOR") {
    // The flag is set as soon as the key appears, even when its value fails to read and the colour
    // keeps its default.
    m_bColorGiven = true;
    Colour(s, "COLOR", m_crColor);
  } else if (key == "HI_COLOR") {
    m_bColorGiven = true;
    Colour(s, "HI_COLOR", m_crHiColor);
  } else if (key == "DIS_COLOR") {
    m_bColorGiven = true;
    Colour(s, "DIS_COLOR", m_crDisColor);
  } else if (key == "TRANS_COLOR") {
    m_bTransColorGiven = true;
    Colour(s, "TRANS_COLOR", m_crTransColor);
  } else if (key == "BACK_COLOR") {
    m_bBackColorGiven = true;
    Colour(s, "BACK_COLOR", m_crBackColor);
  } else if (key == "TOOLTIP") {
    Text(s, "TOOLTIP", m_cstrTooltip);
  } else if (key == "CMD_TYPE") {
    CommandText(s, "CMD_TYPE", m_pCommand->szCmdType);
  } else if (key.rfind("CMD_PARAM", 0) == 0) {
    // CMD_PARAMn, and on 64-bit Windows CMD_PARAMn.64, fill parameter n.
    char* fields[] = {m_pCommand->szParam1, m_pCommand->szParam2, m_pCommand->szParam3, m_pCommand->szParam4,
                      m_pCommand->szParam5};
    for (int n = 1; n <= 5; ++n) {
      std::string plain = "CMD_PARAM" + std::to_string(n);
      // On 64-bit Windows both CMD_PARAM2 and CMD_PARAM2.64 fill parameter 2, so whichever comes
      // later in the section wins. A key such as CMD_PARAM6 matches none of the five and is
      // ignored.
      if (key == plain || (wide && key == plain + ".64")) CommandText(s, key.c_str(), fields[n - 1]);
    }
  } else if (key == "USE_BITMAP_ICON") {
    Flag(s, "USE_BITMAP_ICON", m_bUseBitmapIcon);
  } else if (key == "ON_BITMAP") {
    Text(s, "ON_BITMAP", m_cstrOnBitmap);
  } else if (key == "OFF_BITMAP") {
    Text(s, "OFF_BITMAP", m_cstrOffBitmap);
  } else if (key == "CLICKED_BITMAP") {
    Text(s, "CLICKED_BITMAP", m_cstrClickedBitmap);
  } else if (key == "SCRIPT") {
    Text(s, "SCRIPT", m_cstrScript);
  } else if (key == "UNSUPPORTED_OS") {
    Text(s, "UNSUPPORTED_OS", m_cstrUnsupportedOS);
  } else if (key == "DATA_SECTION") {
    Text(s, "DATA_SECTION", m_cstrDataSection);
  } else if (key == "DEFAULT_BUTTON") {
    Flag(s, "DEFAULT_BUTTON", m_bDefaultButton);
  } else if (key == "TEXT_FILE") {
    Text(s, "TEXT_FILE", m_cstrTextFile);
  } else if (key == "TEXT_ALIGN_CENTER") {
    Flag(s, "TEXT_ALIGN_CENTER", m_bTextAlignCenter);
  } else if (key == "AVI_FILE") {
    Text(s, "AVI_FILE", m_cstrAviFile);
  }
}

// The argument is the FONT value, used as the name of the section holding the LF_* keys.
bool CObjectInfo::GetFont(const char* section) {
  CInstallProfile& profile = GetConfigureProfile();
  CString face;
  if (profile.GetString(section, "LF_FACENAME", face)) {
    std::u16string wide = AfxWide(face.c_str());
    // The face name is cut to LF_FACESIZE - 1 characters so the terminating zero always fits.
    size_t n = std::min<size_t>(wide.size(), LF_FACESIZE - 1);
    std::memcpy(m_LogFont.lfFaceName, wide.data(), n * sizeof(char16_t));
    m_LogFont.lfFaceName[n] = 0;
  }
  DWORD value = 0;
  if (profile.GetDword(section, "LF_HEIGHT", &value)) m_LogFont.lfHeight = LONG(value);
  if (profile.GetDword(section, "LF_WIDTH", &value)) m_LogFont.lfWidth = LONG(value);
  // Only nonzero values turn on bold (weight 700), italic or underline; zero leaves Init's
  // settings.
  if (profile.GetDword(section, "LF_BOLD", &value) && value) m_LogFont.lfWeight = 700;
  if (profile.GetDword(section, "LF_ITALIC", &value) && value) m_LogFont.lfItalic = 1;
  if (profile.GetDword(section, "LF_UNDERLINE", &value) && value) m_LogFont.lfUnderline = 1;
  return true;
}

bool IsCommandTargetPresent(const COMMAND_INFO& command) {
  // A command with no type or no first parameter has nothing to check and counts as present.
  if (!command.szCmdType[0] || !command.szParam1[0]) return true;
  static const char* const kRunsAFile[] = {"CT_EXE_FILE_NOWAIT",   "CT_EXE_FILE_ACTIVE",     "CT_EXE_FILE_WAIT",
                                           "CT_EXE_AND_TERMINATE", "CT_RUNDLL",              "CT_RUNDLL_AND_TERMINATE",
                                           "CT_OPEN_FILE_NOWAIT",  "CT_OPEN_FILE_WAIT",      "CT_OPEN_MANUAL"};
  std::string type = ToUpperAnsi(command.szCmdType);
  for (const char* kind : kRunsAFile)
    if (type == kind) return !GetInstallEnv().GetFullPath(command.szParam1, true).IsEmpty();
  return true;
}
