// CEffectsPage: construction and the watermark-list entry points of the plug-in core.
#include "CEffectsPage.h"

CEffectsPage::CEffectsPage() = default;
CEffectsPage::~CEffectsPage() = default;

void CEffectsPage::InitWatermarks(BYTE*, POEMCUIPPARAM, DWORD) {}
void CEffectsPage::CheckWatermarkSelection(TabPageContext*) {}
void CEffectsPage::FreeWatermarkLists() {}
