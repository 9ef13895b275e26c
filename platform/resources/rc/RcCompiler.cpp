// Runs preprocessor and parser over a script and writes the generated source.
#include "RcCompiler.h"

#include "RcParser.h"
#include "RcPreprocessor.h"
#include "platform/internal/ResourceFormat.h"

namespace qxrc {

namespace {

RcCompileResult Finish(RcPreprocessor& preprocessor, std::vector<RcToken> tokens, const RcCompiler::Options& options) {
  RcResourceSet resources;
  RcParser parser(std::move(tokens), resources, options.includeDirs);
  parser.Parse();
  RcCompileResult result;
  result.blob = resources.BuildBlob();
  result.dependencies = preprocessor.Dependencies();
  result.dependencies.insert(parser.Dependencies().begin(), parser.Dependencies().end());
  return result;
}

// Make-file syntax: spaces in names are escaped with a backslash.
std::string Escape(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == ' ' || c == '#') out.push_back('\\');
    if (c == '$') out.push_back('$');
    out.push_back(c);
  }
  return out;
}

}  // namespace

RcCompileResult RcCompiler::CompileFile(const std::filesystem::path& script, const Options& options) {
  RcPreprocessor preprocessor({options.includeDirs, options.defines});
  std::vector<RcToken> tokens = preprocessor.Run(script);
  return Finish(preprocessor, std::move(tokens), options);
}

RcCompileResult RcCompiler::CompileText(const std::string& text, const std::string& name, const Options& options) {
  RcPreprocessor preprocessor({options.includeDirs, options.defines});
  std::vector<RcToken> tokens = preprocessor.RunText(text, name);
  return Finish(preprocessor, std::move(tokens), options);
}

std::string RcCompiler::EmitSource(const std::vector<uint8_t>& blob, const std::string& scriptName) {
  std::string out;
  out += "// Resources compiled by qxrc from " + scriptName + "; generated, do not edit.\n";
  // One array in the resource section; the loader finds it through the section header, so the
  // symbol stays local. The string literal form keeps large bitmaps quick to compile.
  out += "alignas(16) __attribute__((section(\"";
  out += platform::kResourceSectionName;
  out += "\"), used)) static const char qx_resources[" + std::to_string(blob.size() + 1) + "] =\n";
  static const char kOctal[] = "01234567";
  std::string line = "    \"";
  for (size_t i = 0; i < blob.size(); ++i) {
    uint8_t b = blob[i];
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
      line.push_back(static_cast<char>(b));
    } else {
      line.push_back('\\');
      line.push_back(kOctal[(b >> 6) & 7]);
      line.push_back(kOctal[(b >> 3) & 7]);
      line.push_back(kOctal[b & 7]);
    }
    if (line.size() >= 100 || i + 1 == blob.size()) {
      out += line + "\"\n";
      line = "    \"";
    }
  }
  if (blob.empty()) out += "    \"\"\n";
  out += "    ;\n";
  return out;
}

std::string RcCompiler::EmitDepFile(const std::string& target, const std::set<std::filesystem::path>& dependencies) {
  std::string out = Escape(target) + ":";
  for (const auto& dep : dependencies) out += " \\\n  " + Escape(dep.string());
  out += "\n";
  return out;
}

}  // namespace qxrc
