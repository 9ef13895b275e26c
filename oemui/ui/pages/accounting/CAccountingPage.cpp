// CAccountingPage: construction and destruction.
#include "CAccountingPage.h"

CAccountingPage::CAccountingPage() = default;
CAccountingPage::~CAccountingPage() = default;
