// CColorPage: construction and destruction.
#include "CColorPage.h"

CColorPage::CColorPage() = default;
CColorPage::~CColorPage() = default;
