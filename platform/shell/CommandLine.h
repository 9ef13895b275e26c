// The platform's command-line rules: which program a command line names, and the arguments the
// program's run-time splits it into.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

// One way of reading the program name at the start of a command line.
struct ProgramCandidate {
  std::u16string name;  // as written, quotes removed, ".exe" added when it has no extension
  size_t end = 0;       // where the name ends in the command line (the arguments follow)
};

// The program names CreateProcessW tries for a command line without an application name, in
// order: the quoted first token alone; or, unquoted, the text before each blank or tab in turn and
// finally the whole line (so "C:\Program Files\x.exe" is tried as C:\Program.exe first). Leading
// blanks are skipped. Empty when the line names no program.
std::vector<ProgramCandidate> ProgramCandidates(std::u16string_view commandLine);

// The arguments a program's run-time makes of its command line: the program name up to the next
// blank (quotes group, no escapes), then arguments separated by blanks and tabs, where quotes group,
// 2n backslashes before a quote give n backslashes and a quoting quote, 2n+1 give n and a literal
// quote, "" inside quotes is a literal quote, and other backslashes stand as they are.
std::vector<std::u16string> SplitArguments(std::u16string_view commandLine);

// The file-name part of a program name has an extension (a dot after its last separator).
bool HasExtension(std::u16string_view name);

}  // namespace platform::shell
