// Tests of the constants the resource compiler predefines for scripts: the part read from the
// platform's headers has the values the components' code compiles against (so a script and its
// dialog procedure never disagree), and the part the compiler defines itself restates no header.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "RcExpression.h"
#include "RcPreprocessor.h"
#include "platform/CommonControls.h"
#include "platform/CommonDialogs.h"
#include "platform/Drawing.h"
#include "platform/Platform.h"
#include "platform/PropertySheets.h"
#include "platform/Windowing.h"

namespace {

// A constant as the headers give it: a number (styles, ids, MAKEINTRESOURCE types) or a text.
struct HeaderValue {
  bool isText = false;
  uint32_t number = 0;
  std::u16string text;
};

template <class T>
  requires std::is_integral_v<T>
HeaderValue ValueOf(T v) {
  return {false, static_cast<uint32_t>(v), {}};
}

HeaderValue ValueOf(const char16_t* v) {
  if (IS_INTRESOURCE(v)) return {false, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v)), {}};
  return {true, 0, v};
}

// A name the generator took from the headers, with the value the headers give it.
struct FromHeaders {
  const char* name;
  HeaderValue value;
};

#define QX_FROM_HEADERS(name, constant) FromHeaders{#name, ValueOf(constant)},
const std::vector<FromHeaders> kFromHeaders = {
#include "RcPredefinedHeaderNames.inc"
};
#undef QX_FROM_HEADERS

// The names the compiler defines itself, and whether the headers define them too.
struct ScriptOnly {
  const char* name;
  bool inHeaders;
};

#define QX_ALSO_IN_HEADERS(name) ScriptOnly{#name, true},
#define QX_SCRIPT_ONLY(name) ScriptOnly{#name, false},
const std::vector<ScriptOnly> kScriptOnly = {
#include "RcPredefinedNames.inc"
};
#undef QX_ALSO_IN_HEADERS
#undef QX_SCRIPT_ONLY

// What a script sees for `name`: the value of its expansion as the compiler evaluates it.
HeaderValue ScriptValue(qxrc::RcPreprocessor& pre, const std::string& name) {
  std::vector<qxrc::RcToken> tokens = pre.RunText(name + "\n", "probe.rc");
  HeaderValue v;
  if (tokens.size() == 1 && tokens[0].kind == qxrc::RcTokenKind::String) {
    v.isText = true;
    v.text = tokens[0].WideText();
    return v;
  }
  size_t pos = 0;
  v.number = static_cast<uint32_t>(qxrc::RcExpression::Parse(tokens, pos, qxrc::RcExpression::Mode::Statement).value);
  EXPECT_EQ(pos, tokens.size()) << name << " is more than one expression";
  return v;
}

TEST(RcPredefinedTest, ConstantsReadFromTheHeadersHaveTheHeadersValues) {
  qxrc::RcPreprocessor pre({});
  for (const FromHeaders& p : kFromHeaders) {
    const HeaderValue script = ScriptValue(pre, p.name);
    EXPECT_EQ(script.isText, p.value.isText) << p.name;
    if (p.value.isText) {
      EXPECT_TRUE(script.text == p.value.text) << p.name;
    } else {
      EXPECT_EQ(script.number, p.value.number) << p.name << std::hex << ": script 0x" << script.number
                                               << ", headers 0x" << p.value.number;
    }
  }
  // Each family a script uses is read: a text's W dropped, MAKEINTRESOURCEW and the unsigned
  // suffix turned into what a script reads.
  for (const char* name : {"WS_OVERLAPPEDWINDOW", "DS_MODALFRAME", "BS_AUTOCHECKBOX", "IDOK", "IDC_STATIC", "RT_DIALOG",
                           "MF_POPUP", "LANG_GERMAN", "SUBLANG_ENGLISH_US", "FW_BOLD", "LVS_REPORT",
                           "TRACKBAR_CLASS", "WC_TABCONTROL", "VS_FFI_SIGNATURE"}) {
    bool found = false;
    for (const FromHeaders& p : kFromHeaders) found = found || std::string(p.name) == name;
    EXPECT_TRUE(found) << name << " is not read from the headers";
  }
}

TEST(RcPredefinedTest, TheCompilersOwnConstantsAreNotInTheHeaders) {
  ASSERT_FALSE(kScriptOnly.empty());
  for (const ScriptOnly& p : kScriptOnly)
    EXPECT_FALSE(p.inHeaders) << p.name << " is defined by the headers: read it from there (RcPredefinedFromHeaders.cmake)";
}

}  // namespace
