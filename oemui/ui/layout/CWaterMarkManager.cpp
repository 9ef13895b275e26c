// CWaterMarkManager: construction and destruction.
#include "CWaterMarkManager.h"

CWaterMarkManager::CWaterMarkManager() = default;
CWaterMarkManager::~CWaterMarkManager() = default;
