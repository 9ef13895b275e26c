// Work the platform does as the system itself (the spooler's own store), not as the user.
#pragma once

namespace platform {

// While an instance lives on a thread, the registry checks that thread's writes as the system's:
// the user's restrictions do not apply. The spooler opens one around its own registry work and
// closes it before it calls into drivers or plug-ins, which run as the user.
class SystemScope {
 public:
  SystemScope();
  ~SystemScope();
  SystemScope(const SystemScope&) = delete;
  SystemScope& operator=(const SystemScope&) = delete;
  // True on a thread inside a scope.
  static bool Active();

 private:
  bool m_previous;
};

}  // namespace platform
