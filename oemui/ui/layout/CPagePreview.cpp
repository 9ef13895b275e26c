// CPagePreview: construction and destruction.
#include "CPagePreview.h"

CPagePreview::CPagePreview() = default;
CPagePreview::~CPagePreview() = default;
