// Reading GPD-style and PPD-style feature files into a FeatureSet, within fixed limits.
#include "FeatureFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/Text.h"

namespace platform::printdriver {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  // Lengths are compared first; the rest is a byte-by-byte tolower comparison, so "a4" matches
  // "A4" but not "A4 ".
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Returns a narrower view into the same text without copying, so the view is only valid while that
// text lives.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool ValidKeyword(std::string_view k) {
  // A keyword is 1 to kMaxKeywordLength characters of letters, digits, '_', '-', '.' or '+'. "A4"
  // passes, "Letter Small" fails on its space, and "" fails on length.
  if (k.empty() || k.size() > kMaxKeywordLength) return false;
  return std::all_of(k.begin(), k.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '+';
  });
}

// The public devmode field a feature keyword stands for (both description styles).
BYTE PublicIdOf(std::string_view keyword) {
  struct Row {
    const char* keyword;
    BYTE id;
  };
  static const Row rows[] = {{"Orientation", 1},  {"PaperSize", 9},   {"PageSize", 9},   {"InputBin", 4},
                             {"InputSlot", 4},    {"Resolution", 5},  {"ColorMode", 6},  {"ColorModel", 6},
                             {"Duplex", 7},       {"MediaType", 12},  {"OutputBin", 14}, {"Collate", 0},
                             {"PagesPerSheet", 16}};
  // The lookup is an exact, case-sensitive match against the table; a keyword not listed yields 0.
  for (const auto& r : rows) {
    if (keyword == r.keyword) return r.id;
  }
  return 0;
}

long Number(std::string_view s) {
  // At most 32 characters of the trimmed text are copied so that strtol gets a terminated string.
  // "300dpi" reads as 300, and text without a leading number reads as 0.
  std::string t(Trim(s).substr(0, 32));
  return std::strtol(t.c_str(), nullptr, 10);
}

// "PAIR(a, b)".
bool ParsePair(std::string_view v, long* a, long* b) {
  v = Trim(v);
  // The shortest accepted form is "PAIR(,)", 7 characters.
  if (v.size() < 7 || v.substr(0, 5) != "PAIR(" || v.back() != ')') return false;
  // Only the first comma splits the pair. "PAIR(2100, 2970)" gives a=2100 and b=2970, and an empty
  // side reads as 0.
  v = v.substr(5, v.size() - 6);
  size_t comma = v.find(',');
  if (comma == std::string_view::npos) return false;
  *a = Number(v.substr(0, comma));
  *b = Number(v.substr(comma + 1));
  return true;
}

// "LIST(F.O, F.O)" or a single "F.O".
std::vector<std::pair<std::string, std::string>> ParseRefs(std::string_view v) {
  std::vector<std::pair<std::string, std::string>> out;
  v = Trim(v);
  // The LIST( wrapper is optional, so a single "F.O" goes through the same loop as one item.
  if (v.size() >= 6 && v.substr(0, 5) == "LIST(" && v.back() == ')') v = v.substr(5, v.size() - 6);
  while (!v.empty() && out.size() < kMaxRuleMembers) {
    size_t comma = v.find(',');
    std::string_view item = Trim(v.substr(0, comma));
    size_t dot = item.find('.');
    // Items with no dot, or with either half failing ValidKeyword, are skipped silently. Items
    // beyond kMaxRuleMembers are never read.
    if (dot != std::string_view::npos && ValidKeyword(item.substr(0, dot)) && ValidKeyword(item.substr(dot + 1))) {
      out.emplace_back(std::string(item.substr(0, dot)), std::string(item.substr(dot + 1)));
    }
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  return out;
}

std::u16string QuotedText(std::string_view v) {
  v = Trim(v);
  // One pair of surrounding quotes is removed. The cut to kMaxNameLength counts UTF-8 bytes,
  // before conversion.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  if (v.size() > kMaxNameLength) v = v.substr(0, kMaxNameLength);
  return Utf8ToUtf16(v);
}

struct PendingRule {
  // Members are kept as keyword pairs because a rule can name features declared later in the file.
  // Finish turns them into indices.
  std::vector<std::pair<std::string, std::string>> members;
  bool combination;  // an invalid combination (all together), else a pair of constraints
};

class Parser {
 public:
  // One Parser serves one file. The features land in *m_out, rules wait in m_rules, and Finish
  // must run only after a successful parse.
  Parser(FeatureSet* out, std::string* error) : m_out(out), m_error(error) {}

  bool Fail(const std::string& why) {
    *m_error = "line " + std::to_string(m_line) + ": " + why;
    return false;
  }

  bool AddRule(PendingRule rule) {
    // The cap counts every pending rule; one rule too many fails the whole file.
    if (m_rules.size() >= kMaxRules) return Fail("too many constraints");
    m_rules.push_back(std::move(rule));
    return true;
  }

  // Resolves defaults and rule references once every feature is known.
  void Finish() {
    for (auto& f : m_out->features) {
      int d = -1;
      // The loop does not break, so the last option matching defaultOption wins. No match, or no
      // DefaultOption at all, gives index 0.
      for (size_t i = 0; i < f.options.size(); ++i) {
        if (EqualNoCase(f.options[i].keyword, f.defaultOption)) d = static_cast<int>(i);
      }
      f.defaultIndex = d < 0 ? 0 : static_cast<size_t>(d);
    }
    // Features without options answer nothing: drop them.
    m_out->features.erase(std::remove_if(m_out->features.begin(), m_out->features.end(),
                                         [](const FeatureDef& f) { return f.options.empty(); }),
                          m_out->features.end());
    // Rules are resolved after empty features are dropped, so their indices refer to the compacted
    // feature list.
    for (const auto& rule : m_rules) {
      std::vector<FeatureOptionRef> refs;
      for (const auto& m : rule.members) {
        int f = m_out->FindFeature(m.first);
        int o = f < 0 ? -1 : m_out->FindOption(f, m.second);
        if (o >= 0) refs.push_back(FeatureOptionRef{f, o});
      }
      // A rule is dropped whole if any member names an unknown feature or option, or if fewer than
      // two members remain.
      if (refs.size() != rule.members.size() || refs.size() < 2) continue;
      if (rule.combination) {
        m_out->invalidCombinations.push_back(refs);
      } else {
        // A constraint pairs its first member with each of the others. Members (A, B, C) give the
        // constraints (A, B) and (A, C).
        for (size_t i = 1; i < refs.size(); ++i) m_out->constraints.emplace_back(refs[0], refs[i]);
      }
    }
  }

  // ---- GPD style ----
  bool ParseGpd(std::string_view text) {
    // Lines are split on '\n'. Braces count only when alone on their line, because the trimmed
    // line is compared whole to "{" and "}".
    enum class Scope { Top, Feature, Option };
    Scope scope = Scope::Top;
    bool pendingOpen = false;  // a *Feature or *Option line waits for its "{"
    Scope pendingScope = Scope::Top;
    int depth = 0;
    // Blocks opened by anything other than *Feature or *Option are counted here, and everything
    // inside them is ignored.
    int skipDepth = 0;  // braces of constructs we do not read
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      ++m_line;
      // A single line over kMaxLineLength fails the whole file.
      if (line.size() > kMaxLineLength) return Fail("line too long");
      size_t comment = line.find("*%");
      // "*%" starts a comment that runs to the end of the line.
      if (comment != std::string_view::npos) line = line.substr(0, comment);
      line = Trim(line);
      if (line.empty()) continue;
      if (line == "{") {
        if (++depth > 8) return Fail("nesting too deep");
        // A brace right after *Feature or *Option enters that scope. Any other brace opens a
        // skipped block.
        if (pendingOpen) {
          scope = pendingScope;
          pendingOpen = false;
        } else {
          ++skipDepth;
        }
        continue;
      }
      if (line == "}") {
        if (--depth < 0) return Fail("unbalanced braces");
        // A closing brace first closes skipped blocks, then an option, then a feature.
        if (skipDepth > 0) {
          --skipDepth;
        } else if (scope == Scope::Option) {
          scope = Scope::Feature;
        } else if (scope == Scope::Feature) {
          scope = Scope::Top;
        }
        continue;
      }
      // Between *Feature or *Option and its "{", only blank or comment lines are allowed.
      if (pendingOpen) return Fail("expected {");
      // Lines that do not start with '*', or that have no colon, are ignored.
      if (line.front() != '*') continue;
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view key = Trim(line.substr(1, colon - 1));
      std::string_view value = Trim(line.substr(colon + 1));
      // This check comes after the brace and pending tests, so even *Feature and *Option inside a
      // skipped block are dropped.
      if (skipDepth > 0) continue;
      if (key == "Feature") {
        if (scope != Scope::Top) return Fail("*Feature inside a feature");
        if (!ValidKeyword(value)) return Fail("bad feature keyword");
        if (m_out->features.size() >= kMaxFeatures) return Fail("too many features");
        FeatureDef f;
        f.keyword = std::string(value);
        f.dmPubId = PublicIdOf(value);
        // The feature is pushed at once, and features.back() stays the target for its attributes
        // until the next *Feature.
        m_out->features.push_back(std::move(f));
        pendingOpen = true;
        pendingScope = Scope::Feature;
        continue;
      }
      if (key == "Option") {
        if (scope != Scope::Feature) return Fail("*Option outside a feature");
        if (!ValidKeyword(value)) return Fail("bad option keyword");
        auto& options = m_out->features.back().options;
        if (options.size() >= kMaxOptions) return Fail("too many options");
        OptionDef o;
        o.keyword = std::string(value);
        options.push_back(std::move(o));
        pendingOpen = true;
        pendingScope = Scope::Option;
        continue;
      }
      if (scope == Scope::Top) {
        if (key == "ModelName") m_out->modelName = QuotedText(value);
        if (key == "ResourceDLL") m_out->resourceDll = QuotedText(value);
        if (key == "InvalidCombination" && !AddRule({ParseRefs(value), true})) return false;
        continue;
      }
      // Feature and Option scopes are entered only after a push, so back() exists here. Likewise
      // options.back() exists in Option scope.
      FeatureDef& f = m_out->features.back();
      if (scope == Scope::Feature) {
        if (key == "Name") f.name = QuotedText(value);
        if (key == "rcNameID") f.nameId = static_cast<DWORD>(std::max(0L, Number(value)));
        if (key == "DefaultOption" && ValidKeyword(value)) f.defaultOption = std::string(value);
        if (key == "FeatureType") f.printerProperty = value == "PRINTER_PROPERTY";
        if (key == "ConcealFromUI?") f.concealed = value == "TRUE";
        continue;
      }
      OptionDef& o = f.options.back();
      long a = 0, b = 0;
      if (key == "Name") o.name = QuotedText(value);
      if (key == "rcNameID") o.nameId = static_cast<DWORD>(std::max(0L, Number(value)));
      // Out-of-range IDs are clamped rather than rejected: -5 becomes 0 and 40000 becomes 32767.
      if (key == "PaperSizeID") o.paperId = static_cast<int>(std::clamp(Number(value), 0L, 32767L));
      if (key == "PageDimensions" && ParsePair(value, &a, &b)) {
        o.width = std::clamp(a, 0L, 10000000L);
        o.height = std::clamp(b, 0L, 10000000L);
      }
      if (key == "BinID") o.binId = static_cast<int>(std::clamp(Number(value), 0L, 32767L));
      if (key == "MediaTypeID") o.mediaId = static_cast<int>(std::clamp(Number(value), 0L, 1000000L));
      if (key == "DPI" && ParsePair(value, &a, &b)) {
        o.dpiX = static_cast<int>(std::clamp(a, 0L, 9600L));
        o.dpiY = static_cast<int>(std::clamp(b, 0L, 9600L));
      }
      if (key == "Constraints") {
        auto refs = ParseRefs(value);
        for (auto& r : refs) {
          // Each reference becomes a two-member rule led by the current option. Inside option A4
          // of PaperSize, "LIST(Duplex.Vertical, MediaType.Film)" gives (PaperSize.A4,
          // Duplex.Vertical) and (PaperSize.A4, MediaType.Film).
          if (!AddRule({{{f.keyword, o.keyword}, r}, false})) return false;
        }
      }
    }
    // Reaching the end with open braces, or with a *Feature or *Option still waiting for "{",
    // fails.
    if (depth != 0 || pendingOpen) return Fail("unterminated construct");
    return true;
  }

  // ---- PPD style ----
  bool ParsePpd(std::string_view text) {
    // The format is flat: options belong to the feature opened by the last OpenUI until CloseUI
    // resets current to -1.
    int current = -1;         // feature between *OpenUI and *CloseUI
    bool installable = false;  // inside the InstallableOptions group
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      pos = end + 1;
      ++m_line;
      if (line.size() > kMaxLineLength) return Fail("line too long");
      line = Trim(line);
      // Lines shorter than 2 characters, lines not starting with '*' and "*%" comment lines are
      // skipped.
      if (line.size() < 2 || line.front() != '*' || line.substr(0, 2) == "*%") continue;
      // A value that opens a quote and does not close it continues on the following lines.
      size_t quotes = std::count(line.begin(), line.end(), '"');
      // An odd count of quote characters means the value runs on. Parsing resumes on the line
      // after the closing quote, m_line counts the skipped newlines, and only the first line's
      // text is parsed.
      if (quotes % 2 == 1) {
        size_t close = text.find('"', pos);
        if (close == std::string_view::npos) return Fail("unterminated string");
        m_line += static_cast<size_t>(std::count(text.begin() + static_cast<long>(pos), text.begin() + static_cast<long>(close), '\n'));
        size_t next = text.find('\n', close);
        pos = next == std::string_view::npos ? text.size() : next + 1;
      }
      size_t colon = line.find(':');
      // head is the text between '*' and the first colon, or the whole remainder when there is no
      // colon.
      std::string_view head = colon == std::string_view::npos ? line.substr(1) : line.substr(1, colon - 1);
      std::string_view value = colon == std::string_view::npos ? std::string_view() : Trim(line.substr(colon + 1));
      head = Trim(head);
      if (head == "ModelName") {
        m_out->modelName = QuotedText(value);
      } else if (head == "ResourceDLL") {
        m_out->resourceDll = QuotedText(value);
      } else if (head.substr(0, 9) == "rcNameID ") {
        // *rcNameID Feature Option: id -- the option's display name comes from the resources.
        std::string_view spec = Trim(head.substr(9));
        size_t sp = spec.find(' ');
        if (sp == std::string_view::npos) continue;
        int f = m_out->FindFeature(spec.substr(0, sp));
        int o = m_out->FindOption(f, Trim(spec.substr(sp + 1)));
        long id = Number(value);
        // The entry is ignored when the feature or option is unknown, or when the id falls outside
        // 1..0xFFFF.
        if (o < 0 || id <= 0 || id >= 0x10000) continue;
        OptionDef& option = m_out->features[static_cast<size_t>(f)].options[static_cast<size_t>(o)];
        option.nameId = static_cast<DWORD>(id);
        // The literal name is cleared so that the display name comes from nameId.
        option.name.clear();
      } else if (head == "OpenGroup") {
        // Only the group name before any slash counts. "InstallableOptions/Installed" sets the
        // flag, so features opened inside the group become printer properties.
        installable = value.substr(0, value.find('/')) == "InstallableOptions";
      } else if (head == "CloseGroup") {
        installable = false;
      } else if (head.substr(0, 6) == "OpenUI" || head.substr(0, 9) == "JCLOpenUI") {
        // spec is everything after the first space in head. "OpenUI *Duplex/2-Sided" gives spec
        // "*Duplex/2-Sided", keyword "Duplex" and display name "2-Sided".
        std::string_view spec = Trim(head.substr(head.find(' ') == std::string_view::npos ? head.size() : head.find(' ')));
        if (spec.empty() || spec.front() != '*') return Fail("bad OpenUI");
        spec.remove_prefix(1);
        size_t slash = spec.find('/');
        std::string_view keyword = spec.substr(0, slash);
        if (!ValidKeyword(keyword)) return Fail("bad feature keyword");
        if (m_out->features.size() >= kMaxFeatures) return Fail("too many features");
        FeatureDef f;
        f.keyword = std::string(keyword);
        f.name = slash == std::string_view::npos ? Utf8ToUtf16(keyword) : QuotedText(spec.substr(slash + 1));
        f.dmPubId = PublicIdOf(keyword);
        f.printerProperty = installable;
        m_out->features.push_back(std::move(f));
        // The new feature's index becomes current, and later option lines attach to it.
        current = static_cast<int>(m_out->features.size()) - 1;
      } else if (head.substr(0, 7) == "CloseUI" || head.substr(0, 10) == "JCLCloseUI") {
        current = -1;
      } else if (head == "UIConstraints") {
        // *UIConstraints: *F1 O1 *F2 O2
        std::vector<std::string_view> parts;
        std::string_view rest = value;
        // The value is split on spaces or tabs into at most 5 tokens. The fifth token exists only
        // so that lines with more than four tokens fail the size check below.
        while (!rest.empty() && parts.size() < 5) {
          rest = Trim(rest);
          size_t sp = rest.find_first_of(" \t");
          parts.push_back(rest.substr(0, sp));
          if (sp == std::string_view::npos) break;
          rest.remove_prefix(sp);
        }
        // Only the exact form "*F1 O1 *F2 O2" is kept. Feature names are checked later in Finish,
        // not here.
        if (parts.size() == 4 && parts[0].size() > 1 && parts[2].size() > 1 && parts[0][0] == '*' && parts[2][0] == '*' &&
            ValidKeyword(parts[1]) && ValidKeyword(parts[3])) {
          if (!AddRule({{{std::string(parts[0].substr(1)), std::string(parts[1])},
                         {std::string(parts[2].substr(1)), std::string(parts[3])}},
                        false})) {
            return false;
          }
        }
      } else if (head.substr(0, 7) == "Default") {
        // "DefaultDuplex" looks up "Duplex" immediately, so a Default line placed before that
        // feature's OpenUI finds nothing and is dropped.
        int f = m_out->FindFeature(head.substr(7));
        if (f >= 0 && ValidKeyword(value)) m_out->features[static_cast<size_t>(f)].defaultOption = std::string(value);
      } else if (current >= 0) {
        // *Keyword Option/Text: "invocation"
        FeatureDef& f = m_out->features[static_cast<size_t>(current)];
        size_t space = head.find(' ');
        // An option line counts only if its main keyword equals the current feature's. Inside
        // Duplex, "*Duplex None/Off: ..." adds option None.
        if (space == std::string_view::npos || head.substr(0, space) != f.keyword) continue;
        std::string_view spec = Trim(head.substr(space + 1));
        size_t slash = spec.find('/');
        std::string_view keyword = spec.substr(0, slash);
        if (!ValidKeyword(keyword)) return Fail("bad option keyword");
        if (f.options.size() >= kMaxOptions) return Fail("too many options");
        OptionDef o;
        o.keyword = std::string(keyword);
        o.name = slash == std::string_view::npos ? Utf8ToUtf16(keyword) : QuotedText(spec.substr(slash + 1));
        f.options.push_back(std::move(o));
      }
    }
    // Reaching the end of the text with an OpenUI still open is not an error here.
    return true;
  }

 private:
  FeatureSet* m_out;
  std::string* m_error;
  size_t m_line = 0;
  std::vector<PendingRule> m_rules;
};

}  // namespace

int FeatureSet::FindFeature(std::string_view keyword) const {
  for (size_t i = 0; i < features.size(); ++i) {
    // Returns the first case-insensitive match, or -1 when nothing matches.
    if (EqualNoCase(features[i].keyword, keyword)) return static_cast<int>(i);
  }
  return -1;
}

int FeatureSet::FindOption(int feature, std::string_view keyword) const {
  // Any out-of-range index, including -1, gives -1, so FindFeature's result can be passed in
  // without a check.
  if (feature < 0 || static_cast<size_t>(feature) >= features.size()) return -1;
  const auto& options = features[static_cast<size_t>(feature)].options;
  for (size_t i = 0; i < options.size(); ++i) {
    if (EqualNoCase(options[i].keyword, keyword)) return static_cast<int>(i);
  }
  return -1;
}

bool ParseFeatureFile(std::string_view text, FeatureSet* out, std::string* error) {
  *out = FeatureSet();
  // out is reset first, and again on failure, so a caller never sees a partial set; the reason is
  // left in error.
  error->clear();
  if (text.size() > kMaxFeatureFileBytes) {
    *error = "file too large";
    return false;
  }
  Parser parser(out, error);
  // Only text starting with "*PPD-Adobe:" is read in the PPD style. Everything else, including
  // empty text, goes to the GPD reader.
  out->postScript = text.substr(0, 11) == "*PPD-Adobe:";
  bool ok = out->postScript ? parser.ParsePpd(text) : parser.ParseGpd(text);
  if (!ok) {
    *out = FeatureSet();
    return false;
  }
  // Finish runs only after a successful parse, so defaults and rules are resolved against complete
  // features.
  parser.Finish();
  return true;
}

}  // namespace platform::printdriver
