// The C-style preprocessor of resource scripts: #include, #define, conditionals, macro expansion.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RcToken.h"

namespace qxrc {

// Runs the directives of a script and returns the tokens of its active lines with object-like
// macros expanded. Supported: #include "file" and <file> (searched beside the including file,
// then in the include folders; the platform's own headers such as <windows.h> are built in),
// #define (object-like; function-like ones may be defined but not used), #undef, #if, #ifdef,
// #ifndef, #elif, #else, #endif, #error, #pragma once (other pragmas are ignored). Files included
// with a C extension (.h, .c, .hpp, .cpp) contribute their directives only, as the platform's
// compiler does. Scripts are UTF-8 (a UTF-8 or UTF-16LE byte-order mark is accepted).
class RcPreprocessor {
 public:
  struct Options {
    std::vector<std::filesystem::path> includeDirs;
    std::vector<std::pair<std::string, std::string>> defines;  // -D name=value
  };

  explicit RcPreprocessor(Options options);

  // Preprocesses the script file. Throws RcError.
  std::vector<RcToken> Run(const std::filesystem::path& script);
  // Preprocesses script text held in memory; `name` stands for its file (relative files and
  // quoted includes are searched beside that name).
  std::vector<RcToken> RunText(const std::string& text, const std::string& name);

  // Every file read so far (included headers and the main script), for the build's depfile.
  const std::set<std::filesystem::path>& Dependencies() const { return m_dependencies; }

 private:
  struct Macro {
    std::vector<RcToken> body;
    bool functionLike = false;
    std::string invalid;  // why the body is not script syntax (a C-only definition), or empty
  };
  struct Conditional {
    bool parentActive = true;
    bool active = false;     // the current branch is being compiled
    bool anyTaken = false;   // some branch of this group was taken
    bool sawElse = false;
    RcLocation where;
  };

  void ProcessText(const std::string& text, const std::string& fileName, bool directivesOnly, int depth);
  void Directive(const std::string& line, const RcLocation& where, const std::string& fileName, int depth);
  void Include(const std::string& rest, const RcLocation& where, const std::string& fileName, int depth);
  bool EvaluateCondition(const std::string& rest, const RcLocation& where);
  void Expand(const std::vector<RcToken>& in, std::vector<RcToken>& out, std::vector<std::string>& active,
              const RcLocation& useSite);
  bool Active() const { return m_conditionals.empty() || m_conditionals.back().active; }
  std::string ReadFile(const std::filesystem::path& path, const RcLocation& where);

  Options m_options;
  std::map<std::string, Macro> m_macros;
  std::vector<Conditional> m_conditionals;
  std::vector<RcToken> m_output;
  std::set<std::filesystem::path> m_dependencies;
  std::set<std::string> m_onceFiles;
  bool m_builtinsLoaded = false;
};

}  // namespace qxrc
