// Tests that the constants the resource compiler predefines for scripts (styles, ids, menu flags,
// languages, resource types, control class names) have the values of the platform's headers that
// the components' code compiles against, so that a script and its dialog procedure never disagree.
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

struct Predefined {
  const char* name;
  bool inHeaders;
  HeaderValue value;
};

#define QX_IN_HEADERS(name, constant) Predefined{#name, true, ValueOf(constant)},
#define QX_RC_ONLY(name) Predefined{#name, false, {}},
const std::vector<Predefined> kPredefined = {
#include "RcPredefinedNames.inc"
};
#undef QX_IN_HEADERS
#undef QX_RC_ONLY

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

TEST(RcPredefinedTest, ConstantsHaveTheHeadersValues) {
  qxrc::RcPreprocessor pre({});
  size_t compared = 0;
  for (const Predefined& p : kPredefined) {
    if (!p.inHeaders) continue;
    ++compared;
    const HeaderValue script = ScriptValue(pre, p.name);
    EXPECT_EQ(script.isText, p.value.isText) << p.name;
    if (p.value.isText) {
      EXPECT_TRUE(script.text == p.value.text) << p.name;
    } else {
      EXPECT_EQ(script.number, p.value.number) << p.name << std::hex << ": script 0x" << script.number
                                               << ", headers 0x" << p.value.number;
    }
  }
  // The list is read from the compiler's own source: most of its names are the headers' too.
  EXPECT_GT(compared, kPredefined.size() / 2) << compared << " of " << kPredefined.size();
  for (const char* name : {"WS_OVERLAPPEDWINDOW", "DS_MODALFRAME", "BS_AUTOCHECKBOX", "IDC_STATIC", "RT_DIALOG",
                           "MF_POPUP", "LANG_GERMAN", "TRACKBAR_CLASS"}) {
    bool found = false;
    for (const Predefined& p : kPredefined) found = found || (p.inHeaders && std::string(p.name) == name);
    EXPECT_TRUE(found) << name << " is not compared";
  }
}

}  // namespace
