// qxrc: compiles a resource script into a C++ source that places the resources into a module.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "RcCompiler.h"
#include "RcError.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: qxrc [-I folder]... [-D name[=value]]... -o output.cpp [--depfile file.d] script.rc\n");
  // Wrong usage exits with 2, which keeps it apart from 1, the code for compile and write
  // failures.
  return 2;
}

bool WriteText(const std::string& path, const std::string& text) {
  // The text is written to path + ".tmp" first and then renamed over the target. The target path
  // therefore holds either the earlier file or the complete new text.
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  qxrc::RcCompiler::Options options;
  std::string output, depfile, script;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // The value may be attached ("-Iinc") or be the next argument ("-I inc"), which is then
    // consumed. At the end of argv it is empty. "-o" and "--depfile" must match exactly, so they
    // only reach the separate form.
    auto value = [&](const std::string& flag) -> std::string {
      if (arg.size() > flag.size()) return arg.substr(flag.size());
      if (i + 1 < argc) return argv[++i];
      return {};
    };
    if (arg.rfind("-I", 0) == 0) {
      options.includeDirs.emplace_back(value("-I"));
    } else if (arg.rfind("-D", 0) == 0) {
      std::string def = value("-D");
      size_t eq = def.find('=');
      // Without '=', the macro gets "1": -DDEBUG defines DEBUG as 1.
      options.defines.emplace_back(def.substr(0, eq), eq == std::string::npos ? "1" : def.substr(eq + 1));
    } else if (arg == "-o") {
      output = value("-o");
    } else if (arg == "--depfile") {
      depfile = value("--depfile");
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else if (script.empty()) {
      script = arg;
    } else {
      return Usage();
    }
  }
  if (script.empty() || output.empty()) return Usage();
  try {
    qxrc::RcCompileResult result = qxrc::RcCompiler::CompileFile(script, options);
    if (!WriteText(output, qxrc::RcCompiler::EmitSource(result.blob, script))) {
      std::fprintf(stderr, "qxrc: cannot write %s\n", output.c_str());
      return 1;
    }
    if (!depfile.empty() && !WriteText(depfile, qxrc::RcCompiler::EmitDepFile(output, result.dependencies))) {
      std::fprintf(stderr, "qxrc: cannot write %s\n", depfile.c_str());
      return 1;
    }
  } catch (const qxrc::RcError& e) {
    std::cerr << e.Report() << "\n";
    // Any earlier output is deleted on error, so an older result does not survive a failed run;
    // the tool test checks that bad.cpp is absent.
    std::remove(output.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "qxrc: " << e.what() << "\n";
    std::remove(output.c_str());
    return 1;
  }
  return 0;
}
