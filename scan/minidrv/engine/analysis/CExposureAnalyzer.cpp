// Brightness, contrast, presets and the gray curve of the reflective-scan analyser.
#include "CExposureAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "AttributeIds.h"

namespace {

// Values set by a mapping: truncated after adding 0.5.
int32_t Rounded(double v) { return static_cast<int32_t>(v + 0.5); }

// Levels read back for the user: rounded to the nearest integer.
int32_t Nearest(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

// A level derived from a bus value, held to the 16-bit range of a sample.
int32_t SampleLevel(double v) { return std::clamp(Rounded(v), 0, 65535); }

}  // namespace

// Outside the range the nearer end's y is answered, also when x0 > x1, and equal ends answer y1.
// For example, (1500, 0, 2000, 131070, 0) gives 32767.5.
double MapLinearReal(double v, double x0, double x1, double y0, double y1) {
  if (x0 == x1) return y1;
  const double lo = std::min(x0, x1), hi = std::max(x0, x1);
  if (v <= lo) return x0 < x1 ? y0 : y1;
  if (v >= hi) return x0 < x1 ? y1 : y0;
  return (v - x0) / (x1 - x0) * (y1 - y0) + y0;
}

CExposureAnalyzer::CExposureAnalyzer(AttributeBus* bus) : CHistogramAnalyzer(bus) {
  // The gray curve is kept only at full size; otherwise it stays null and BuildCurves leaves it
  // out.
  std::unique_ptr<CToneMap> gray(new (std::nothrow) CToneMap(65536, 1));
  if (gray && gray->Count() == 65536) m_pGrayCurve = std::move(gray);
  m_weights[0] = 0.45;
  SetHighlight(WhiteToHighlight(52428));
  SetShadow(BlackToShadow(0));
  RegisterAttribute(this, DV_ATTR_EXPOSURE_PRESET);
  RegisterAttribute(this, DV_ATTR_BRIGHTNESS);
  RegisterAttribute(this, DV_ATTR_CONTRAST);
  SubscribeAndFire(this, DV_ATTR_FEEDER);
  SubscribeAndFire(this, DV_ATTR_DEFAULT_WHITE_LEVEL);
  SubscribeAndFire(this, DV_ATTR_FEEDER_BLACK_LEVEL);
}

CExposureAnalyzer::~CExposureAnalyzer() = default;

CToneMap* CExposureAnalyzer::GetGrayCurve() const { return m_pGrayCurve.get(); }

int64_t CExposureAnalyzer::GetAttribute(int32_t id) {
  if (id == DV_ATTR_BRIGHTNESS) return GetBrightness();
  if (id == DV_ATTR_CONTRAST) return GetContrast();
  return 0;
}

void CExposureAnalyzer::SetAttribute(int32_t id, int64_t value) {
  // Brightness and contrast take the value held to int32; a preset receives it unclamped.
  const auto v = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  if (id == DV_ATTR_BRIGHTNESS)
    SetBrightness(v);
  else if (id == DV_ATTR_CONTRAST)
    SetContrast(v);
  else if (id == DV_ATTR_EXPOSURE_PRESET)
    ApplyPreset(value);
}

void CExposureAnalyzer::OnAttributeChanged(int32_t id) {
  if (id == DV_ATTR_FEEDER) {
    const bool feeder = GetAttributeLong(this, DV_ATTR_FEEDER) != 0;
    // A repeated feeder value changes nothing; the shadow moves only when the new feeder state
    // gives a different one.
    if (feeder == m_feeder) return;
    m_feeder = feeder;
    const int32_t shadow = BlackToShadow(m_feeder ? m_feederBlack : 0);
    if (shadow != m_shadow) SetShadow(shadow);
  } else if (id == DV_ATTR_DEFAULT_WHITE_LEVEL) {
    // 1000 is full scale, 2000 black; below 1000 the level stays at full scale.
    const double v = static_cast<double>(GetAttributeLong(this, DV_ATTR_DEFAULT_WHITE_LEVEL));
    // Example: 1500 maps to 32767.5, stored as 32768.
    m_defaultWhite = SampleLevel(MapLinearReal(v, 0, 2000, 131070, 0));
    // The highlight follows a new default only while it still sits at the built-in 52428, so a
    // level set since then is kept.
    if (m_highlight == WhiteToHighlight(52428) && m_defaultWhite != 52428) SetHighlight(WhiteToHighlight(m_defaultWhite));
  } else if (id == DV_ATTR_FEEDER_BLACK_LEVEL) {
    // 1000 is black level 0; the level stays inside the sample range on both sides.
    const double v = static_cast<double>(GetAttributeLong(this, DV_ATTR_FEEDER_BLACK_LEVEL));
    // Example: 500 maps to 32767.5, stored as 32768; values above 1000 map below zero and are held
    // at 0.
    m_feederBlack = SampleLevel(MapLinearReal(v, 0, 2000, 65535, -65535));
    // Only a shadow still at black 0 takes the feeder level, and only while the feeder is on.
    if (m_feeder && m_shadow == BlackToShadow(0) && m_feederBlack != 0) SetShadow(BlackToShadow(m_feederBlack));
  }
}

void CExposureAnalyzer::ResetLevels() {
  SetHighlight(WhiteToHighlight(m_defaultWhite));
  SetMidtone(0);
  SetShadow(BlackToShadow(m_feeder ? m_feederBlack : 0));
  BuildCurves();
}

void CExposureAnalyzer::BuildCurves() {
  if (!m_dirty) return;
  CHistogramAnalyzer::BuildCurves();
  if (!m_pGrayCurve) return;
  m_pGrayCurve->SetLevels(m_blackLevel, m_whiteLevel);
  if (m_outputLow != 0 || m_outputHigh != 65535) m_pGrayCurve->Remap(0, 65535, m_outputLow, m_outputHigh);
  double v = m_midtone / 100.0;
  // Negative midtones are halved, so −100 gives gamma 0.5 and +100 gives 2.0; midtone 0 leaves the
  // curve alone.
  if (v < 0) v /= 2;
  if (v + 1.0 != 1.0 && m_pTemp) {
    m_pTemp->SetGammaSlopeLimited(v + 1.0, 4);
    m_pGrayCurve->Compose(*m_pTemp);
  }
}

void CExposureAnalyzer::SetBrightness(int32_t b) {
  // Three bands. Above 0 the white level falls from the default to 16383.75 at 128 (64 takes 52428
  // to 34406). Down to −25.4 it rises toward 65535; below that white stays 65535 and output high
  // drops to 49151.25 at −127.
  b = std::clamp(b, -127, 128);
  if (b >= 1) {
    m_whiteLevel = Rounded(MapLinearReal(b, 0, 128, m_defaultWhite, 16383.75));
    m_outputHigh = 65535;
    SetHighlight(WhiteToHighlight(m_whiteLevel));
  } else if (b > -127 * 0.2) {
    m_whiteLevel = Rounded(MapLinearReal(b, 0, -25.4, m_defaultWhite, 65535));
    m_outputHigh = 65535;
    SetHighlight(WhiteToHighlight(m_whiteLevel));
  } else {
    m_outputHigh = static_cast<uint16_t>(Rounded(MapLinearReal(b, -25.4, -127, 65535, 49151.25)));
    m_whiteLevel = 65535;
    SetHighlight(OutputHighToHighlight(m_outputHigh));
  }
}

int32_t CExposureAnalyzer::GetBrightness() {
  // The levels are first derived from the current highlight, then each branch reverses its band of
  // SetBrightness.
  HighlightToWhite();
  if (m_whiteLevel == 65535) return static_cast<int32_t>(MapLinearReal(m_outputHigh, 65535, 49151.25, -25.4, -127));
  if (m_whiteLevel < m_defaultWhite) return Nearest(MapLinearReal(m_whiteLevel, m_defaultWhite, 16383.75, 0, 128));
  return static_cast<int32_t>(MapLinearReal(m_whiteLevel, m_defaultWhite, 65535, 0, -25.4));
}

void CExposureAnalyzer::SetContrast(int32_t c) {
  c = std::clamp(c, -127, 128);
  const double d = m_blackDivisor;
  // Negative contrast lifts the output low, to 2/d of full scale at −127; positive contrast raises
  // the black level, to 1/d at 128.
  if (c <= 0) {
    m_outputLow = static_cast<uint16_t>(Rounded(MapLinearReal(c, 0, -127, 0, 2 / d * 65535)));
    m_blackLevel = 0;
    SetShadow(OutputLowToShadow(m_outputLow));
  } else {
    m_blackLevel = Rounded(MapLinearReal(c, 0, 128, 0, 1 / d * 65535));
    m_outputLow = 0;
    SetShadow(BlackToShadow(m_blackLevel));
  }
}

int32_t CExposureAnalyzer::GetContrast() {
  ShadowToBlack();
  const double d = m_blackDivisor;
  if (m_blackLevel == 0) return Nearest(MapLinearReal(m_outputLow, 0, 2 / d * 65535, 0, -127));
  return Nearest(MapLinearReal(m_blackLevel, 0, 1 / d * 65535, 0, 128));
}

void CExposureAnalyzer::ApplyPreset(int64_t preset) {
  // Every preset first resets the exposure and sets the shadow to the feeder black level; presets
  // other than 1, 2, 4 and 5 do no more.
  NotifyAttribute(this, DV_EVT_RESET_EXPOSURE);
  SetShadow(BlackToShadow(m_feederBlack));
  NotifyAttribute(this, DV_ATTR_AUTO_SHADOW);
  if (preset == 1 || preset == 2) {
    const double factor = preset == 1 ? 1.2 : 1.1;
    // Presets 1 and 2 raise the white level by 20 % and 10 % with midtones −67 and −33; 52428 ×
    // 1.2 = 62913.6 becomes 62913.
    SetHighlight(WhiteToHighlight(static_cast<int32_t>(m_whiteLevel * factor)));
    SetMidtone(preset == 1 ? -67 : -33);
    NotifyAttribute(this, DV_ATTR_AUTO_HIGHLIGHT);
    NotifyAttribute(this, DV_ATTR_AUTO_MIDTONE);
  } else if (preset == 4 || preset == 5) {
    SetMidtone(preset == 4 ? 33 : 67);
    NotifyAttribute(this, DV_ATTR_AUTO_MIDTONE);
  }
}
