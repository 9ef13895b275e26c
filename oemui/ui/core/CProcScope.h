// CProcScope: the scope object every tab dialog procedure opens on entry and closes on exit.
#pragma once

class CProcScope {
 public:
  CProcScope() = default;
  ~CProcScope() = default;
  CProcScope(const CProcScope&) = delete;
  CProcScope& operator=(const CProcScope&) = delete;
};
