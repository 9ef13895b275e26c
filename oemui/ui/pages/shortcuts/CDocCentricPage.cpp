// CDocCentricPage: construction and destruction.
#include "CDocCentricPage.h"

CDocCentricPage::CDocCentricPage() = default;
CDocCentricPage::~CDocCentricPage() = default;

void CDocCentricPage::InitTaskSelection(TabPageContext*) {}
