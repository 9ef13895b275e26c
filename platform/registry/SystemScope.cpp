// The thread-wide mark of work done as the system (platform/internal/SystemScope.h).
#include "platform/internal/SystemScope.h"

namespace platform {

namespace {
thread_local bool t_asSystem = false;
}

SystemScope::SystemScope() : m_previous(t_asSystem) { t_asSystem = true; }
SystemScope::~SystemScope() { t_asSystem = m_previous; }
bool SystemScope::Active() { return t_asSystem; }

}  // namespace platform
