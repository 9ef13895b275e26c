// CInstallProfile: messages, variables and most specific sections over a text profile.
#include "CInstallProfile.h"

#include <cstring>
#include <memory>

#include "AnsiText.h"
#include "CInstallEnv.h"

namespace {

constexpr DWORD kWork = 16384;


bool RemoteInstall() {
  CInstallEnv* env = GetInstallEnvPtr();
  // Without an environment, remote-install mode counts as off.
  return env && env->m_OptionInfo.m_bRemoteInstall;
}

}  // namespace

CInstallProfile::CInstallProfile() : m_bCreated(false), m_bMessage(false), m_bConvertEscapes(false) {}

CInstallProfile::~CInstallProfile() {}

bool CInstallProfile::Create(const char* mainFile, const char* stringFile, const char* messageFile,
                             bool convertEscapes) {
  // The string file is kept so that SetMessageFile and ReloadMain can reload with it later.
  m_cstrStringFile = stringFile ? stringFile : "";
  m_bConvertEscapes = convertEscapes;
  // Only a non-empty main file sets m_bCreated; a later Create without a main file keeps the
  // earlier flag.
  if (!IsEmptyText(mainFile)) {
    m_cstrMainFile = mainFile;
    m_MainProfile.Reload(mainFile, stringFile);
    m_bCreated = true;
  }
  if (!IsEmptyText(messageFile)) {
    m_cstrMessageFile = messageFile;
    m_MessageProfile.Reload(messageFile, stringFile);
    m_bMessage = true;
  }
  return m_bCreated;
}

void CInstallProfile::ConvertMessage(CString& text) {
  size_t first = text.find('@');
  if (first == std::string::npos) return;
  // The lookup writes a terminated text before it is read: the room needs no clearing.
  std::unique_ptr<char[]> buffer(new char[kWork]);
  char* message = buffer.get();
  // Example: "Press @OK@ now" with OK=Yes replaces the four characters "@OK@" with "Yes", and the
  // search resumes three characters past the first '@'.
  while (first != std::string::npos) {
    size_t second = text.find('@', first + 1);
    // A lone '@' with no partner is left in the text.
    if (second == std::string::npos) break;
    std::string name = text.substr(first + 1, second - first - 1);
    if (!name.empty() &&
        m_MessageProfile.GetString("MESSAGES", name.c_str(), message, kWork, true) == PROFILE_OK) {
      size_t length = std::strlen(message);
      text.replace(first, second - first + 1, message, length);
      // The search goes on after the inserted message: a message is not searched for names.
      first = text.find('@', first + length);
    } else {
      // After an empty or unknown name the closing '@' is not reused as an opener, so in "a@@b@c@"
      // the first pair is skipped and "@c@" is tried next.
      first = text.find('@', second + 1);
    }
  }
}

bool CInstallProfile::GetString(const char* section, const char* key, CString& out, bool applyVariables,
                                WORD langId, const char* langAbbr, const char* langDir) {
  if (!m_bCreated) return false;
  // A found value is written terminated before it is read: the room needs no clearing.
  std::unique_ptr<char[]> work(new char[kWork]);
  if (m_MainProfile.GetString(section, key, work.get(), kWork, m_bConvertEscapes) != PROFILE_OK) return false;
  CString text(work.get());
  if (m_bMessage) ConvertMessage(text);
  // Messages are inserted before variables are resolved, so $VAR$ names inside a message are
  // resolved too.
  if (applyVariables && !RemoteInstall()) text = GetInstallEnv().ConvertVariable(text, langId, langAbbr, langDir);
  // Results are held in buffers of 16384 characters.
  if (text.size() >= kWork) text.resize(kWork - 1);
  out = text;
  return true;
}

bool CInstallProfile::GetDword(const char* section, const char* key, DWORD* value) {
  // Like the other typed getters, this gives false both before Create has read a main file and
  // when the profile lookup reports anything but PROFILE_OK.
  return m_bCreated && m_MainProfile.GetDword(section, key, value) == PROFILE_OK;
}

bool CInstallProfile::GetSize(const char* section, const char* key, SIZE* size) {
  return m_bCreated && m_MainProfile.GetControl(section, key, size) == PROFILE_OK;
}

bool CInstallProfile::GetPoint(const char* section, const char* key, POINT* point) {
  return m_bCreated && m_MainProfile.GetControl(section, key, point) == PROFILE_OK;
}

bool CInstallProfile::GetDwordList(const char* section, const char* key, COLORREF* colour) {
  // The COLORREF overload reads a three-field "red,green,blue" value.
  return m_bCreated && m_MainProfile.GetControl(section, key, colour) == PROFILE_OK;
}

bool CInstallProfile::GetRect(const char* section, const char* key, RECT* rect) {
  return m_bCreated && m_MainProfile.GetControl(section, key, rect) == PROFILE_OK;
}

bool CInstallProfile::GetAllKey(const char* section, std::vector<CString>& lines, bool applyVariables, WORD langId,
                                const char* langAbbr, const char* langDir) {
  if (!m_bCreated) return false;
  // Entries come back separated by single zeros; the zero-filled buffer supplies the empty entry
  // that ends the list.
  std::vector<char> work(kWork, 0);
  if (m_MainProfile.GetAllKey(section, work.data(), kWork, false) != PROFILE_OK) return false;
  lines.clear();
  // Remote-install mode delivers the lines with their variable names, as GetString does.
  bool variables = applyVariables && !RemoteInstall();
  // The walk stops at the first empty entry or at the end of the buffer, whichever comes first.
  for (const char* entry = work.data(); entry < work.data() + kWork && *entry; entry += std::strlen(entry) + 1) {
    CString text(entry);
    if (m_bMessage) ConvertMessage(text);
    if (variables) text = GetInstallEnv().ConvertVariable(text, langId, langAbbr, langDir);
    lines.push_back(text);
  }
  return true;
}

bool CInstallProfile::SetMessageFile(const char* file) {
  m_cstrMessageFile = file ? file : "";
  // The message flag is set even when the file is null or empty.
  m_MessageProfile.Reload(file, m_cstrStringFile.c_str());
  m_bMessage = true;
  return true;
}

bool CInstallProfile::ReloadMain(const char* file) {
  // m_bCreated and the stored main file name are left as they were.
  m_MainProfile.Reload(file, m_cstrStringFile.c_str());
  return true;
}

bool CInstallProfile::GetSectionNames(char* buffer, DWORD size) {
  return m_MainProfile.GetSectionName(buffer, size, false) == PROFILE_OK;
}

bool CInstallProfile::HasSection(const char* name) const {
  return !IsEmptyText(name) && m_MainProfile.Sections().FindSection(name) != nullptr;
}

bool CInstallProfile::FindSpecificSection(const char* name, CString& out) const {
  // A profile with no sections cannot hold any variant, so the answer is false at once.
  if (IsEmptyText(name) || !m_MainProfile.Sections().m_pSectionHead) return false;
  CInstallEnv* env = GetInstallEnvPtr();
  CString os = env ? env->m_InstallInfo.GetOSName() : CString();
  CString lang = env ? env->m_LangInfo.m_cstrLangAbbr : CString("EN");
  bool network = env && env->m_OptionInfo.m_bNetwork;
  bool usb = env && env->m_OptionInfo.m_bUsbOnly;
  // Candidates count down like a binary number: OS, language, NETWORK, USB from the highest weight.
  struct Part {
    bool present;
    CString text;
  } parts[] = {{true, os}, {true, lang}, {network, "NETWORK"}, {usb, "USB"}};
  // Example: with OS WIN10, language EN, NETWORK on and USB off, mask 15 is skipped, then
  // NAME.WIN10.EN.NETWORK is tried, 13 is skipped, then NAME.WIN10.EN, and so on down to mask 0,
  // which is the plain NAME.
  for (int mask = 15; mask >= 0; --mask) {
    CString candidate(name);
    bool valid = true;
    for (int bit = 0; bit < 4; ++bit) {
      // Bit 0 (the OS part) reads mask bit 3, so the OS part carries weight 8 and USB weight 1.
      bool wanted = (mask >> (3 - bit)) & 1;
      if (!wanted) continue;
      if (!parts[bit].present) {
        valid = false;
        break;
      }
      candidate += "." + parts[bit].text;
    }
    if (!valid) continue;
    candidate.MakeUpper();
    if (m_MainProfile.Sections().FindSection(candidate.c_str())) {
      out = candidate;
      return true;
    }
  }
  return false;
}

bool CInstallProfile::IsSectionInList(const char* list, const char* name) {
  if (IsEmptyText(list) || IsEmptyText(name)) return false;
  std::string_view l(list);
  size_t pos = 0;
  // Words are separated by spaces, and a run of spaces counts as one, so "SETUP  MAIN" contains
  // "main" because the match ignores case.
  while (pos < l.size()) {
    while (pos < l.size() && l[pos] == ' ') ++pos;
    size_t end = l.find(' ', pos);
    if (end == std::string_view::npos) end = l.size();
    if (end > pos && EqualNoCaseAnsi(l.substr(pos, end - pos), name)) return true;
    pos = end;
  }
  return false;
}
