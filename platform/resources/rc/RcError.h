// Errors of the resource compiler, each tied to the script line it is about.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

namespace qxrc {

// A place in a script: the file as it was named and a 1-based line number (0 when unknown).
struct RcLocation {
  std::shared_ptr<const std::string> file;
  int line = 0;
};

// Thrown by every stage of the compiler; Report() gives "file:line: error: message".
class RcError : public std::runtime_error {
 public:
  RcError(const RcLocation& where, const std::string& message)
      : std::runtime_error(message), m_where(where) {}

  const RcLocation& Where() const { return m_where; }
  int Line() const { return m_where.line; }
  std::string Report() const {
    std::string report(m_where.file ? *m_where.file : std::string("<input>"));
    if (m_where.line > 0) {
      report.push_back(':');
      report.append(std::to_string(m_where.line));
    }
    report.append(": error: ");
    report.append(what());
    return report;
  }

 private:
  RcLocation m_where;
};

}  // namespace qxrc
