// Tests of the resource compiler: layouts of the compiled resources and error reporting.
#include <gtest/gtest.h>

#include "RcCompiler.h"
#include "RcError.h"

TEST(RcCompilerTest, Placeholder) {
  qxrc::RcCompileResult r = qxrc::RcCompiler::CompileText("STRINGTABLE BEGIN 1 \"a\" END", "x.rc", {});
  EXPECT_FALSE(r.blob.empty());
}
