// CJobStoragePage: construction and destruction.
#include "CJobStoragePage.h"

CJobStoragePage::CJobStoragePage() = default;
CJobStoragePage::~CJobStoragePage() = default;
