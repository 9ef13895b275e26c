// Test fixtures: a fresh temporary machine per test and child processes that share it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Machine.h"

namespace platform::testing {

// Creates a new machine in a fresh temporary folder and makes it the process's current machine.
// The folder is removed on destruction unless QX_KEEP_MACHINES is set in the environment.
class TempMachine {
 public:
  TempMachine();
  explicit TempMachine(const MachineProfile& profile);
  ~TempMachine();
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;

  Machine& operator*() const { return *m_machine; }
  Machine* operator->() const { return m_machine.get(); }
  const std::shared_ptr<Machine>& Get() const { return m_machine; }
  // Changes the profile of the machine (for example to a restricted user or another version).
  void SetProfile(const MachineProfile& profile) { m_machine->SetProfile(profile); }

 private:
  std::shared_ptr<Machine> m_machine;
};

// Runs `body` in a forked child process on the same machine and returns its exit status
// (the value `body` returned, 128 + signal number when it was killed).
int RunInChild(const std::function<int()>& body);

// Starts `body` in a forked child and returns its process id at once; WaitChild collects it.
int StartChild(const std::function<int()>& body);
int WaitChild(int pid);

}  // namespace platform::testing
