// CFinishingPage: construction and destruction.
#include "CFinishingPage.h"

CFinishingPage::CFinishingPage() = default;
CFinishingPage::~CFinishingPage() = default;
