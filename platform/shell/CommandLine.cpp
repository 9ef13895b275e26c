// The platform's command-line rules (program name and argument splitting).
#include "CommandLine.h"

namespace platform::shell {

namespace {

// Only space and tab separate; other whitespace is part of a name.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

// The dot must come after the last \, / or : and must not be the last character, so "dir.v1\tool"
// and "tool." have no extension and get ".exe" added.
bool HasExtension(std::u16string_view name) {
  size_t separator = name.find_last_of(u"\\/:");
  size_t dot = name.rfind(u'.');
  return dot != std::u16string_view::npos && (separator == std::u16string_view::npos || dot > separator) &&
         dot + 1 < name.size();
}

// Unquoted, a candidate ends at each blank that follows a non-blank, and once more at the end of
// the line. "a b  c" gives "a.exe" (end 1), "a b.exe" (end 3) and "a b  c.exe" (end 6). A quoted
// name ends at its closing quote, or at the end of the line when the quote is never closed.
std::vector<ProgramCandidate> ProgramCandidates(std::u16string_view line) {
  std::vector<ProgramCandidate> out;
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  if (start == line.size()) return out;
  auto add = [&](std::u16string_view name, size_t end) {
    // An empty name, as from "" at the start of the line, adds no candidate.
    if (name.empty()) return;
    ProgramCandidate c{std::u16string(name), end};
    if (!HasExtension(c.name)) c.name += u".exe";
    out.push_back(std::move(c));
  };
  if (line[start] == u'"') {
    size_t close = line.find(u'"', start + 1);
    size_t end = close == std::u16string_view::npos ? line.size() : close + 1;
    size_t nameEnd = close == std::u16string_view::npos ? line.size() : close;
    add(line.substr(start + 1, nameEnd - start - 1), end);
    return out;
  }
  for (size_t i = start; i <= line.size(); ++i) {
    if (i == line.size() || IsBlank(line[i])) {
      // A blank right after another adds nothing new.
      if (i > start && !IsBlank(line[i - 1])) add(line.substr(start, i - start), i);
    }
  }
  return out;
}

std::vector<std::u16string> SplitArguments(std::u16string_view line) {
  std::vector<std::u16string> args;
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size()) return args;
  // The program name: quotes group, backslashes are plain characters.
  std::u16string program;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    char16_t c = line[i];
    if (c == u'"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsBlank(c)) break;
    program.push_back(c);
  }
  args.push_back(std::move(program));
  // Each pass skips blanks, then collects one argument until an unquoted blank or the end of the
  // line; trailing blanks therefore add no empty argument.
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    quoted = false;
    while (i < line.size()) {
      char16_t c = line[i];
      if (!quoted && IsBlank(c)) break;
      if (c == u'\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == u'\\') ++n, ++i;
        if (i < line.size() && line[i] == u'"') {
          arg.append(n / 2, u'\\');
          if (n % 2) {
            arg.push_back(u'"');
            ++i;
          }
          // An even count leaves the quote to the loop, which toggles quoting.
        } else {
          arg.append(n, u'\\');
        }
        continue;
      }
      if (c == u'"') {
        // A doubled quote inside quotes gives one literal quote and keeps quoting on.
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg.push_back(u'"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg.push_back(c);
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace platform::shell
