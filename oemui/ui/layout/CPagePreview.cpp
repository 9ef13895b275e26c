// CPagePreview: construction, destruction and the roll limits.
#include "CPagePreview.h"

#include "FeatureModelUtil.h"

// Each text is parsed on its own by featuremodel::TextToDouble and kept in inches; nothing is
// converted to device units here.
CPagePreview::CPagePreview() = default;
CPagePreview::~CPagePreview() = default;

void CPagePreview::SetRollSizes(LPCWSTR minWidth, LPCWSTR maxWidth, LPCWSTR rollWidth, LPCWSTR minLength,
                                LPCWSTR maxLength) {
  dMinPageWidth = featuremodel::TextToDouble(minWidth);
  dMaxPageWidth = featuremodel::TextToDouble(maxWidth);
  dRollWidth = featuremodel::TextToDouble(rollWidth);
  // The shown roll width starts equal to the parsed roll width, so the benches' call with u"36"
  // sets both to 36 inches.
  dRollWidthShown = dRollWidth;
  dMinPageLength = featuremodel::TextToDouble(minLength);
  dMaxPageLength = featuremodel::TextToDouble(maxLength);
}
