// COutputPage: construction and destruction.
#include "COutputPage.h"

COutputPage::COutputPage() = default;
COutputPage::~COutputPage() = default;
