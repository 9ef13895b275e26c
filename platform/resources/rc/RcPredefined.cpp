// Text of the definitions built into the resource compiler: the platform headers' constants
// (generated at build time) and the ones only resource scripts use.
#include "RcPredefined.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace qxrc {

namespace {

// kFromHeaders: styles, dialog ids, menu flags, languages, resource types and common-control class
// names as the public headers (platform/include) define them (RcPredefinedFromHeaders.cmake).
#include "RcPredefinedHeaders.inc"

// The constants of resource scripts that the headers do not define: the generator refuses a name
// defined both here and there, and tests/RcPredefinedTest.cpp that one here is in any header.
const char kScriptOnly[] = R"RC(
#define RC_INVOKED 1

#define MF_BITMAP 0x0004L
#define MF_MENUBARBREAK 0x0020L
#define MF_MENUBREAK 0x0040L
#define MF_END 0x0080L
#define MF_OWNERDRAW 0x0100L
#define MF_HELP 0x4000L
#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200L
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000L
#define MFT_RIGHTJUSTIFY MF_HELP
#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE 0x00000080L
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE 0x00000000L
#define MFS_DEFAULT 0x00001000L

#define VS_USER_DEFINED 100
#define VS_FFI_STRUCVERSION 0x00010000L
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VS_FF_DEBUG 0x00000001L
#define VS_FF_PRERELEASE 0x00000002L
#define VS_FF_PATCHED 0x00000004L
#define VS_FF_PRIVATEBUILD 0x00000008L
#define VS_FF_INFOINFERRED 0x00000010L
#define VS_FF_SPECIALBUILD 0x00000020L
#define VOS_UNKNOWN 0x00000000L
#define VOS_DOS 0x00010000L
#define VOS_OS216 0x00020000L
#define VOS_OS232 0x00030000L
#define VOS_NT 0x00040000L
#define VOS__BASE 0x00000000L
#define VOS__WINDOWS16 0x00000001L
#define VOS__PM16 0x00000002L
#define VOS__PM32 0x00000003L
#define VOS__WINDOWS32 0x00000004L
#define VOS_DOS_WINDOWS16 0x00010001L
#define VOS_DOS_WINDOWS32 0x00010004L
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_UNKNOWN 0x00000000L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L
#define VFT_DRV 0x00000003L
#define VFT_FONT 0x00000004L
#define VFT_VXD 0x00000005L
#define VFT_STATIC_LIB 0x00000007L
#define VFT2_UNKNOWN 0x00000000L
#define VFT2_DRV_PRINTER 0x00000001L
#define VFT2_DRV_KEYBOARD 0x00000002L
#define VFT2_DRV_LANGUAGE 0x00000003L
#define VFT2_DRV_DISPLAY 0x00000004L
#define VFT2_DRV_MOUSE 0x00000005L
#define VFT2_DRV_NETWORK 0x00000006L
#define VFT2_DRV_SYSTEM 0x00000007L
#define VFT2_DRV_INSTALLABLE 0x00000008L
#define VFT2_DRV_SOUND 0x00000009L
#define VFT2_DRV_COMM 0x0000000AL
#define VFT2_DRV_VERSIONED_PRINTER 0x0000000CL

#define LANG_BULGARIAN 0x02
#define LANG_CATALAN 0x03
#define LANG_ICELANDIC 0x0f
#define LANG_ROMANIAN 0x18
#define LANG_CROATIAN 0x1a
#define LANG_SERBIAN 0x1a
#define LANG_SLOVAK 0x1b
#define LANG_THAI 0x1e
#define LANG_INDONESIAN 0x21
#define LANG_UKRAINIAN 0x22
#define LANG_SLOVENIAN 0x24
#define LANG_ESTONIAN 0x25
#define LANG_LATVIAN 0x26
#define LANG_LITHUANIAN 0x27
#define LANG_VIETNAMESE 0x2a
#define SUBLANG_ARABIC_SAUDI_ARABIA 0x01
#define SUBLANG_DUTCH 0x01
#define SUBLANG_FRENCH 0x01
#define SUBLANG_FRENCH_BELGIAN 0x02
#define SUBLANG_FRENCH_CANADIAN 0x03
#define SUBLANG_FRENCH_SWISS 0x04
#define SUBLANG_ITALIAN 0x01
#define SUBLANG_KOREAN 0x01
#define SUBLANG_NORWEGIAN_BOKMAL 0x01
#define SUBLANG_SPANISH 0x01
#define SUBLANG_SPANISH_MODERN 0x03

#define CREATEPROCESS_MANIFEST_RESOURCE_ID 1
#define ISOLATIONAWARE_MANIFEST_RESOURCE_ID 2

#define FW_EXTRALIGHT 200
#define FW_EXTRABOLD 800

#define WC_BUTTON "Button"
#define WC_STATIC "Static"
#define WC_EDIT "Edit"
#define WC_LISTBOX "ListBox"
#define WC_COMBOBOX "ComboBox"
#define WC_SCROLLBAR "ScrollBar"
#define WC_LINK "SysLink"
#define WC_PAGESCROLLER "SysPager"
#define HOTKEY_CLASS "msctls_hotkey32"
#define DATETIMEPICK_CLASS "SysDateTimePick32"
#define MONTHCAL_CLASS "SysMonthCal32"
)RC";

}  // namespace

// The concatenated text is built once, on the first call, through a function-local static, whose
// initialisation C++ makes thread-safe. The returned view refers to that static string and stays
// valid for the rest of the program. The script-only definitions come after the ones taken from
// the headers, so the preprocessor sees them as one continuous block of #define lines. Callers
// that need their own copy must build a std::string from the view.
std::string_view PredefinedHeaderText() {
  static const std::string text = std::string(kFromHeaders) + kScriptOnly;
  return text;
}

// The whole name is compared with each entry exactly but case-insensitively. So "WINDOWS.H"
// matches, while a name with a folder, such as "sdk/windows.h", or with surrounding spaces does
// not. An empty name matches nothing.
bool IsPlatformHeader(std::string_view name) {
  static const char* const kHeaders[] = {
      "windows.h", "winres.h",  "winresrc.h", "afxres.h",  "commctrl.h", "winver.h", "winuser.h",
      "winuser.rh", "winnt.h",  "winnt.rh",   "dlgs.h",    "richedit.h", "prsht.h",
  };
  std::string lower(name);
  // The character is widened to unsigned char before std::tolower, because passing a negative char
  // value to tolower is undefined behaviour. Bytes outside ASCII are left as they are in the
  // default C locale.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // A linear scan over the fixed list is enough at this size. It returns on the first match, and
  // false when no entry equals the lowered name.
  for (const char* h : kHeaders) {
    if (lower == h) return true;
  }
  return false;
}

}  // namespace qxrc
