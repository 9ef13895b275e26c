// Test support of the wizard.
#include "WizardTestSupport.h"

#include <filesystem>

#include "AfxGdi.h"
#include "CInstallEnv.h"
#include "CRegistry.h"
#include "SkinBitmaps.h"
#include "WizardTestIds.h"
#include "platform/Text.h"
#include "platform/testing/BuiltModules.h"
#include "platform/testing/Snapshot.h"
#include "platform/testing/UiScript.h"

namespace wizardtest {

namespace {

// Builds the test data folder from QX_SOURCE_DIR, or from the current directory when it is unset;
// for example "/src" gives /src/setup/wizard/tests/data.
std::filesystem::path SourceDir() {
  const char* source = std::getenv("QX_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "setup" / "wizard" / "tests" / "data";
}

// Texts of the skin tests in each language (Windows-1252).
const char* kEnglish =
    "\r\nSKIN_CAPTION = Skin test page\r\nSKIN_HEADING = Installing the ZX-410 software\r\n"
    "SKIN_INSTALL = Install the software\r\nSKIN_INSTALL_DESC = Installs the drivers and the toolbox.\r\n"
    "SKIN_MANUAL = Read the manual\r\nSKIN_NEXT = Next\r\nSKIN_TWO_LINES = Two\r\nSKIN_LANGUAGE = Language\r\n"
    "SKIN_OPTIONS = Options\r\nLANG_ENGLISH = English\r\nLANG_GERMAN = German\r\n"
    "BUTTON.OK = OK\r\nBUTTON.CANCEL = Cancel\r\nBUTTON.YES = Yes\r\nBUTTON.NO = No\r\n"
    "BUTTON.RESUME = Resume\r\nBUTTON.EXIT = Exit\r\nBROWSE_TITLE = Choose the destination folder.\r\n"
    "BROWSE_NOT_FOUND = The folder %s does not exist. Create it?\r\n"
    "BROWSE_CANNOT_CREATE = The folder %s cannot be created.\r\nBROWSE_NOT_VALID = The path %s is too long.\r\n";
// The literal is split after "\xe4" because a hex escape takes every hex digit that follows it,
// and "c" and "e" would otherwise join the escape.
const char* kGerman =
    "\r\nSKIN_CAPTION = Testseite der Oberfl\xe4" "che\r\nSKIN_HEADING = Die ZX-410-Software wird installiert\r\n"
    "SKIN_INSTALL = Software installieren\r\nSKIN_INSTALL_DESC = Installiert die Treiber und die Toolbox.\r\n"
    "SKIN_MANUAL = Handbuch lesen\r\nSKIN_NEXT = Weiter\r\nSKIN_TWO_LINES = Zwei\r\nSKIN_LANGUAGE = Sprache\r\n"
    "SKIN_OPTIONS = Optionen\r\nLANG_ENGLISH = Englisch\r\nLANG_GERMAN = Deutsch\r\n"
    "BUTTON.OK = OK\r\nBUTTON.CANCEL = Abbrechen\r\nBUTTON.YES = Ja\r\nBUTTON.NO = Nein\r\n"
    "BUTTON.RESUME = Fortsetzen\r\nBUTTON.EXIT = Beenden\r\nBROWSE_TITLE = W\xe4hlen Sie den Zielordner.\r\n"
    "BROWSE_NOT_FOUND = Der Ordner %s existiert nicht. Anlegen?\r\n"
    "BROWSE_CANNOT_CREATE = Der Ordner %s kann nicht angelegt werden.\r\n"
    "BROWSE_NOT_VALID = Der Pfad %s ist zu lang.\r\n";

// Rewrites the whole file with `text` added at its end.
void Append(const std::filesystem::path& file, const std::string& text) {
  setuptest::WriteFile(file, setuptest::ReadFile(file) + text);
}

}  // namespace

// The media is copied and patched before the built module is installed and before the log, API and
// application objects are created and bound, so that InstallEnv.Init reads the patched files.
WizardFixture::WizardFixture(platform::MachineProfile profile) : m_machine(profile) {
  setuptest::CopyMediaTo(*m_machine, "Media");
  std::filesystem::path data = m_machine->DriveRoot('C') / "Media" / "data";
  std::string skin = setuptest::ReadFile(SourceDir() / "skin.plq");
  // DLG_COMMON gains the caption and size that the windows fall back to.
  for (const char* file : {"plinth.plq", "plinth_gr.plq"}) {
    std::string text = setuptest::ReadFile(data / file);
    // When a file has no [DLG_COMMON] section, it only gets the skin appended.
    size_t at = text.find("[DLG_COMMON]");
    if (at != std::string::npos)
      text.insert(at + 12, "\r\nCAPTION = Common caption\r\nDLG_RECT = 0, 0, 500, 360\r\n");
    // The skin's sections are appended after the patch, so each configure file ends with them.
    setuptest::WriteFile(data / file, text + skin);
  }
  // Both texts start with "\r\n", so the first key starts on its own line even when the file lacks
  // a final line break.
  Append(data / "String" / "Lang_EN.str", kEnglish);
  Append(data / "String" / "Lang_GR.str", kGerman);
  setuptest::WriteFile(data / "licence.txt",
                       "LICENCE AGREEMENT\r\n\r\nThe ZX-410 software may be used with Velmora devices only.\r\n");
  platform::testing::InstallBuiltModule(u"Jembrin.dll", u"C:\\Media");
  m_log = std::make_unique<CLog>();
  BindLog(m_log.get());
  m_api = std::make_unique<CAPIFunction>();
  // The functions are loaded before the object is bound, so code reached through the binding finds
  // them ready.
  m_api->LoadFunctions();
  BindAPIFunction(m_api.get());
  m_app = std::make_unique<CSetupApp>();
  BindSetupApp(m_app.get());
  m_app->m_InstallEnv.Init();
  // The recording window stores each message it receives in m_posted; as the main window, it
  // receives the commands the code under test posts to the wizard.
  m_hWizard = setuptest::CreateRecordingWindow(&m_posted, WM_USER_COMMAND);
  m_app->m_hMainWnd = m_hWizard;
}

// Bindings are cleared before the bound objects go away, so no global pointer outlives them. The
// log and API objects are destroyed after this body, once they are unbound.
WizardFixture::~WizardFixture() {
  platform::testing::ResetUiScript();
  // Temporary CWnd wrappers are dropped before the window they may wrap is destroyed.
  CWnd::DeleteTempMap();
  if (m_hWizard) DestroyWindow(m_hWizard);
  BindSetupApp(nullptr);
  m_app.reset();
  BindAPIFunction(nullptr);
  BindLog(nullptr);
  SetRegistryOwner(nullptr);
}

std::vector<std::string> WizardFixture::PostedCommands() {
  // Pumping first lets posted messages reach the recording window before they are read.
  setuptest::PumpMessages();
  std::vector<std::string> out;
  for (auto& m : m_posted) {
    if (m.message != WM_USER_COMMAND) continue;
    COMMAND_INFO command;
    // Each recorded lParam is decoded into a command; for example, a command of type "RUN" with
    // first parameter "setup.exe" becomes "RUN setup.exe".
    TakePostedCommand(m.lParam, command);
    out.push_back(std::string(command.szCmdType) + " " + command.szParam1);
  }
  // Clearing means the next call returns only commands posted after this one.
  m_posted.clear();
  return out;
}

// The log names its file as the test machine sees it, so the name is mapped to the host path
// before it is read.
std::string WizardFixture::LogText() { return setuptest::ReadFile(setuptest::HostPath(*m_machine, m_log->FileName())); }

std::string WizardFixture::Picture(const std::string& name) {
  return platform::testing::PictureFolder() + "/" + name;
}

CSkinHost::CSkinHost() : CDialog(IDD_SKIN_HOST) {}
CSkinHost::~CSkinHost() {
  // The skin is cleared before the dialog window is destroyed, and the window is destroyed only if
  // it still exists.
  m_Skin.Clear();
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

BEGIN_MESSAGE_MAP(CSkinHost, CDialog)
  ON_WM_PAINT()
  ON_MESSAGE(WM_USER_SET_DESC, OnSetDesc)
END_MESSAGE_MAP()

bool CSkinHost::Open(const char* section) {
  // Stops at the first step that fails, so a false return can come from creating the dialog,
  // configuring the skin or creating its windows.
  if (!Create(IDD_SKIN_HOST)) return false;
  if (!m_Skin.SetConfig(this, section, true)) return false;
  SetWindowText(m_Skin.GetCaption().c_str());
  return m_Skin.CreateWindows(true, false);
}

void CSkinHost::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  CBitmap back;
  // The background is loaded from the extension module's resources and drawn at its own size at
  // the top left, not stretched. Without it, the client area is filled with the button face
  // colour. The skin's shapes are drawn over either one.
  if (LoadSkinBitmap(back, m_Skin.GetBackBitmap().c_str(), GetExtDll().m_hResource)) {
    BITMAP info{};
    back.GetBitmap(&info);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, back.m_hObject);
    BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    // The previous object is selected back before DeleteDC, so the bitmap is no longer held by the
    // memory DC when CBitmap deletes it.
    SelectObject(memory, old);
    DeleteDC(memory);
  } else {
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  }
  m_Skin.Draw(dc);
}

LRESULT CSkinHost::OnSetDesc(WPARAM, LPARAM lParam) {
  // The text is copied into a std::string, so the sender's buffer need not outlive the message. A
  // null lParam is recorded as an empty string.
  m_Descriptions.push_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
  return 0;
}

}  // namespace wizardtest
