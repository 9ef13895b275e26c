// CPaperMediaPage: construction and destruction.
#include "CPaperMediaPage.h"

CPaperMediaPage::CPaperMediaPage() = default;
CPaperMediaPage::~CPaperMediaPage() = default;

void CPaperMediaPage::ApplyRollPaperSize(TabPageContext*) {}
