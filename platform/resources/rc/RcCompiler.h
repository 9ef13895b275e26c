// The resource compiler as a library: script in, resource blob and generated C++ source out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qxrc {

struct RcCompileResult {
  std::vector<uint8_t> blob;                      // the module's resource section
  std::set<std::filesystem::path> dependencies;   // every file read
};

class RcCompiler {
 public:
  struct Options {
    std::vector<std::filesystem::path> includeDirs;
    std::vector<std::pair<std::string, std::string>> defines;
  };

  // Compiles a script file. Throws RcError with the file and line of the first error.
  static RcCompileResult CompileFile(const std::filesystem::path& script, const Options& options);
  // Compiles script text; `name` stands for its file name (relative files are found beside it).
  static RcCompileResult CompileText(const std::string& text, const std::string& name, const Options& options);

  // A C++ source that places `blob` into the module's resource section.
  static std::string EmitSource(const std::vector<uint8_t>& blob, const std::string& scriptName);
  // A make-style dependency file naming `target` and the files it was built from.
  static std::string EmitDepFile(const std::string& target, const std::set<std::filesystem::path>& dependencies);
};

}  // namespace qxrc
