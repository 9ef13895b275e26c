// CQuickSetManager: construction and destruction.
#include "CQuickSetManager.h"

CQuickSetManager::CQuickSetManager() = default;
CQuickSetManager::~CQuickSetManager() = default;
