// CAboutPage: construction and destruction.
#include "CAboutPage.h"

CAboutPage::CAboutPage() = default;
CAboutPage::~CAboutPage() = default;
