// CEffectsPage: construction and destruction.
#include "CEffectsPage.h"

CEffectsPage::CEffectsPage() = default;
CEffectsPage::~CEffectsPage() = default;
