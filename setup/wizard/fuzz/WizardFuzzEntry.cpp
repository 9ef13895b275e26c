// Fuzzing entry of the wizard's reader of configure profiles: dialog sections and object sections.
#include "WizardFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "CDlgSkin.h"
#include "CInstallEnv.h"
#include "CLicenseDlg.h"
#include "platform/Base.h"
#include "platform/Files.h"
#include "CWnd.h"
#include "platform/testing/TempMachine.h"

namespace {

// Prints which reader bound was broken and aborts, so libFuzzer records the current input as a
// crash.
[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "skin reader contract broken: %s\n", what);
  abort();
}

// Holds the temporary machine and the install environment that every input reuses; the machine is
// made first, and then the environment is bound.
struct Scratch {
  Scratch() {
    machine = std::make_unique<platform::testing::TempMachine>();
    BindInstallEnv(&env);
  }
  std::unique_ptr<platform::testing::TempMachine> machine;
  CInstallEnv env;
};

// The object is built on the first call and never deleted, and the atexit registration also runs
// only once because it initialises a function-local static.
Scratch& TheScratch() {
  static auto* scratch = new Scratch();
  // The temporary machine goes with the process (libFuzzer ends with exit).
  [[maybe_unused]] static const int removed = std::atexit([] { scratch->machine.reset(); });
  return *scratch;
}

// strnlen returns `size` when no terminator lies within the buffer; for example, size 4 holding
// "abcd" gives 4, and 4 >= 4 fails.
void CheckText(const char* text, size_t size, const char* what) {
  if (strnlen(text, size) >= size) Fail(what);
}

// Each record's command is dereferenced, so every record must carry one; its six text fields must
// end within kCommandText.
void CheckObjects(const CObjectList& list) {
  for (auto& record : list.m_Records) {
    const COMMAND_INFO& c = *record->m_pCommand;
    for (const char* field : {c.szCmdType, c.szParam1, c.szParam2, c.szParam3, c.szParam4, c.szParam5})
      CheckText(field, kCommandText, "command field not terminated");
    size_t face = 0;
    while (face < LF_FACESIZE && record->m_LogFont.lfFaceName[face]) ++face;
    if (face >= LF_FACESIZE) Fail("font face not terminated");
    // Without CreateWindows no record may own a control.
    if (record->m_pControl) Fail("a control was made without windows");
  }
}

}  // namespace

// Inputs over 1 MiB (1 << 20 = 1048576 bytes) are skipped and still answer 0.
int SkinProfileFuzzOne(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Scratch& scratch = TheScratch();
  // The input goes to the temporary machine's C: root; trunc ensures a shorter input leaves no
  // tail of the previous file behind.
  std::ofstream((*scratch.machine)->DriveRoot('C') / "fuzz.plq", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  CInstallProfile& profile = GetConfigureProfile();
  // The shared configure profile is re-read from the file just written.
  profile.Create("C:\\fuzz.plq", nullptr, nullptr, false);
  CWnd owner;  // no window: the skin reads and builds, CreateWindows is not called
  int pages = 0;
  // FindSection(nullptr) starts at the first section; at most 8 sections are built, however many
  // the file has.
  for (const SECTION_LIST* s = profile.MainProfile().Sections().FindSection(nullptr); s && pages < 8; s = s->pNext) {
    ++pages;
    CDlgSkin skin;
    // With an owner given, SetConfig must succeed for any section content.
    if (!skin.SetConfig(&owner, s->szSection, true)) Fail("a skin with an owner was refused");
    // All eight object lists are expected to exist after SetConfig, because each is dereferenced.
    for (CObjectList* list : {skin.m_pLinkList.get(), skin.m_pStaticList.get(), skin.m_pButtonList.get(),
                              skin.m_pBitmapList.get(), skin.m_pLangList.get(), skin.m_pEditList.get(),
                              skin.m_pAviList.get(), skin.m_pResultList.get()})
      CheckObjects(*list);
    for (const SHAPE_INFO& shape : skin.m_Shapes) CheckText(shape.szTitle, sizeof shape.szTitle, "shape title not terminated");
    // The section name is also handed to GetObjectKind; its answer is not checked.
    GetObjectKind(s->szSection);
  }
  return 0;
}

int LicenseFileFuzzOne(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Scratch& scratch = TheScratch();
  std::ofstream((*scratch.machine)->DriveRoot('C') / "licence.rtf", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // One read-only rich-edit control for every input, as the licence page has.
  static HWND edit = CreateWindowExW(0, u"RICHEDIT", u"", WS_POPUP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                                     0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  // The control is created once for the process; if that failed, every input aborts here.
  if (!edit) Fail("no rich-edit control");
  HANDLE file = CreateFileA("C:\\licence.rtf", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("the licence file cannot be opened");
  // Uses the licence page's own rich-text decision on the opened handle.
  bool rtf = CLicenseDlg::IsRtfFile(file);
  // A file judged rich text must hold at least 6 bytes and begin with '{'.
  if (rtf && (size < 6 || data[0] != '{')) Fail("rich text without its header");
  // Rewinds to byte 0 so streaming reads the whole file wherever the rich-text check left the
  // pointer.
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  // Clears the previous input's text so the length check below counts only this file.
  SetWindowTextW(edit, u"");
  bool streamed = CLicenseDlg::StreamLicenseFile(edit, file, rtf);
  CloseHandle(file);
  if (!streamed) Fail("a readable file did not stream");
  // Every character shown comes from at least one byte of the file.
  if (size_t(GetWindowTextLengthW(edit)) > size) Fail("more text than the file holds");
  return 0;
}
