// The automatic-colour node of the negative-film chains.
#include "CAutoColorNode.h"

#include <cmath>
#include <new>

#include "AttributeIds.h"
#include "CAutoAnalysisNode.h"

namespace {

// Registered by the constructor and unregistered by the destructor, so the two lists always match.
constexpr int32_t kOwnedIds[] = {DV_ATTR_AUTO_HIGHLIGHT, DV_ATTR_AUTO_SHADOW,  DV_ATTR_AUTO_MIDTONE,
                                 DV_ATTR_HUE_X,          DV_ATTR_HUE_Y,        DV_ATTR_NEG_SEARCH_1,
                                 DV_ATTR_NEG_SEARCH_2,   DV_ATTR_NEG_SEARCH_3, DV_ATTR_NEG_SEARCH_4};

// Rounds to 16.16 fixed point: 1.25 gives 81920, and -0.5 gives -32767 because trunc moves toward
// zero after the 0.5 is added.
int64_t Fixed(double v) { return static_cast<int64_t>(std::trunc(v * 65536 + 0.5)); }

// Both bounds inclusive.
bool Inside(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

}  // namespace

// When the search cannot be allocated it stays null. Every accessor then does nothing or returns
// 0, and PreOpen reports out of memory.
CAutoColorNode::CAutoColorNode(AttributeBus* bus) : CPixelTransformNode(bus) {
  m_mode = kChannelCurves;
  active = false;
  try {
    search.reset(new CColorBalanceSearch(GetAttributeReal(this, DV_ATTR_NEG_COEFF_9)));
  } catch (const std::bad_alloc&) {
    search.reset();
  }
  for (int32_t id : kOwnedIds) RegisterAttribute(this, id);
  Subscribe(this, DV_EVT_RESET_EXPOSURE);
  Subscribe(this, DV_EVT_RESET_COLOR);
  for (int32_t id : {DV_EVT_ANALYZE_EXPOSURE, DV_EVT_ANALYZE_COLOR, DV_ATTR_ANALYSIS_RECT, DV_ATTR_INVERT})
    SubscribeAndFire(this, id);
}

CAutoColorNode::~CAutoColorNode() {
  for (int32_t id : kOwnedIds) UnregisterAttribute(this, id);
}

// Levels use the same inverted swap as the exposure node: inverted highlight reads as -shadow. The
// three channel-shift ids select channel 0, 1 or 2 by their offset from DV_ATTR_NEG_SEARCH_2.
int64_t CAutoColorNode::GetAttribute(int32_t id) {
  if (!search) return 0;
  const int32_t h = search->GetHighlight(), s = search->GetShadow(), m = search->GetMidtone();
  switch (id) {
    case DV_ATTR_AUTO_HIGHLIGHT: return inverted ? -s : h;
    case DV_ATTR_AUTO_SHADOW: return inverted ? -h : s;
    case DV_ATTR_AUTO_MIDTONE: return inverted ? -m : m;
    case DV_ATTR_HUE_X: return Fixed(search->GetCast(CAnalysisBase::kMidtoneCast).x);
    case DV_ATTR_HUE_Y: return Fixed(search->GetCast(CAnalysisBase::kMidtoneCast).y);
    case DV_ATTR_NEG_SEARCH_1: return Fixed(search->GetDensityShift());
    case DV_ATTR_NEG_SEARCH_2:
    case DV_ATTR_NEG_SEARCH_3:
    case DV_ATTR_NEG_SEARCH_4: return Fixed(search->GetChannelShift(id - DV_ATTR_NEG_SEARCH_2));
    default: return 0;
  }
}

// The shift values pass through float: 98304 becomes 1.5. The hue components use the double
// quotient directly.
void CAutoColorNode::SetAttribute(int32_t id, int64_t value) {
  if (!search) return;
  const int16_t level = static_cast<int16_t>(value);
  const double real = static_cast<float>(static_cast<double>(value) / 65536);
  switch (id) {
    case DV_ATTR_AUTO_HIGHLIGHT:
      if (inverted) search->SetShadow(-level);
      else search->SetHighlight(level);
      break;
    case DV_ATTR_AUTO_SHADOW:
      if (inverted) search->SetHighlight(-level);
      else search->SetShadow(level);
      break;
    case DV_ATTR_AUTO_MIDTONE: search->SetMidtone(inverted ? -level : level); break;
    case DV_ATTR_HUE_X:
    case DV_ATTR_HUE_Y: {
      CastVector cast = search->GetCast(CAnalysisBase::kMidtoneCast);
      (id == DV_ATTR_HUE_X ? cast.x : cast.y) = static_cast<double>(value) / 65536;
      search->SetCast(CAnalysisBase::kMidtoneCast, cast);
      break;
    }
    case DV_ATTR_NEG_SEARCH_1: search->SetDensityShift(real); break;
    case DV_ATTR_NEG_SEARCH_2:
    case DV_ATTR_NEG_SEARCH_3:
    case DV_ATTR_NEG_SEARCH_4: search->SetChannelShift(id - DV_ATTR_NEG_SEARCH_2, real); break;
    default: break;
  }
}

void CAutoColorNode::NotifyLevels() {
  NotifyAttribute(this, DV_ATTR_AUTO_HIGHLIGHT);
  NotifyAttribute(this, DV_ATTR_AUTO_MIDTONE);
  NotifyAttribute(this, DV_ATTR_AUTO_SHADOW);
}

// An absent or empty rectangle only clears rectangleGiven; outerRect keeps its old value. The
// inner rectangle is derived later, in OnOpen.
void CAutoColorNode::OnAttributeChanged(int32_t id) {
  switch (id) {
    case DV_ATTR_ANALYSIS_RECT: {
      ScanRect r{};
      const bool present = GetAttributeLong(this, id) != 0;
      if (present) GetAttributeRect(this, id, &r);
      const int64_t width = int64_t{r.right} - r.left, height = int64_t{r.bottom} - r.top;
      if (!present || height <= 0 || width < 1) {
        rectangleGiven = false;
        break;
      }
      outerRect = CAutoAnalysisNode::Deflate(r);
      rectangleGiven = true;
      break;
    }
    case DV_EVT_ANALYZE_EXPOSURE: exposurePending = GetAttributeLong(this, id) != 0; break;
    case DV_EVT_ANALYZE_COLOR: colorPending = GetAttributeLong(this, id) != 0; break;
    // A pending alternative request forces the reset to zero levels, and only this event clears
    // that request. A colour reset reads it but leaves it set.
    case DV_EVT_RESET_EXPOSURE:
      if (search) search->RestoreLevels(alternativeSet);
      NotifyLevels();
      alternativeSet = false;
      break;
    case DV_EVT_RESET_COLOR:
      if (search) search->RestoreCasts(alternativeSet);
      NotifyAttribute(this, DV_ATTR_HUE_X);
      NotifyAttribute(this, DV_ATTR_HUE_Y);
      break;
    // Inversion changes which search level each id reads, so the levels are announced again. The
    // hue is not affected.
    case DV_ATTR_INVERT:
      inverted = GetAttributeLong(this, id) != 0;
      NotifyLevels();
      break;
    default: break;
  }
}

// Passing false leaves alternativeSet as it was.
void CAutoColorNode::SetAlternativeAnalysis(bool flag) {
  if (search) search->SetAlternative(flag);
  if (flag) alternativeSet = true;
}

bool CAutoColorNode::FetchCurves() {
  if (!search) return false;
  search->BuildCurves();
  std::unique_ptr<CToneMap>* maps[3] = {&m_pRed, &m_pGreen, &m_pBlue};
  for (int32_t c = 0; c < 3; ++c) {
    const CGammaToneMap* curve = search->GetCurve(c);
    if (!curve || !EnsureCurve(*maps[c])) return false;
    (*maps[c])->Assign(*curve);
  }
  return true;
}

// Counters and statistics start fresh for each page. The film class follows grayPage: single curve
// for gray, per-channel otherwise.
PipelineStatus CAutoColorNode::PreOpen() {
  active = true;
  bypass = false;
  linesSeen = 0;
  lineIndex = 0;
  if (!search) return kStatusOutOfMemory;
  search->SetFilmClass(grayPage ? CColorBalanceSearch::kFilmSingleCurve : CColorBalanceSearch::kFilmPerChannel);
  search->ResetStatistics();
  return FetchCurves() ? kStatusOk : kStatusOutOfMemory;
}

// The inner rectangle is about the middle two thirds of the outer one. Example: outer top 100 and
// height 600 give inner top 200 and bottom 200 + trunc(600 × 0.667 + 0.5) = 600. Without a
// rectangle, innerRect is left unchanged and not used by CountBand.
PipelineStatus CAutoColorNode::OnOpen() {
  if (rectangleGiven) {
    const int32_t w = outerRect.right - outerRect.left, h = outerRect.bottom - outerRect.top;
    const double f = static_cast<double>(0.667f);
    innerRect.top = outerRect.top + h / 6;
    innerRect.left = outerRect.left + w / 6;
    innerRect.bottom = innerRect.top + static_cast<int32_t>(h * f + 0.5);
    innerRect.right = innerRect.left + static_cast<int32_t>(w * f + 0.5);
  }
  return kStatusOk;
}

// Without a rectangle every pixel counts fully. With one, a gray page counts only the inner
// rectangle, fully. An RGB page counts the inner rectangle fully, samples the ring between inner
// and outer, and ignores everything outside the outer rectangle.
void CAutoColorNode::CountBand(int32_t count, const CLineBand& band) {
  if (!search || !band.data || count <= 0) return;
  const bool rgb = IsDeepRgb(inputFormat);
  const bool gray = inputFormat.channels == 1 && inputFormat.bytesPerSample == 2;
  if (!rgb && !gray) return;
  const int32_t width = inputFormat.width;
  // Only the lines the band really holds.
  const int64_t lines = BandBytes(count, band, inputFormat) / (inputFormat.bytesPerLine > 0 ? inputFormat.bytesPerLine : 1);
  // The ring counter restarts for each band, so the sampling pattern does not carry over between
  // bands.
  int32_t ring = 0;
  for (int64_t l = 0; l < lines; ++l, ++lineIndex) {
    const auto* s = reinterpret_cast<const uint16_t*>(band.data + l * band.stride);
    const int32_t y = lineIndex;
    const bool innerRow = Inside(y, innerRect.top, innerRect.bottom);
    if (gray) {
      if (rectangleGiven && !innerRow) continue;
      for (int32_t x = 0; x < width; ++x)
        if (!rectangleGiven || Inside(x, innerRect.left, innerRect.right)) search->AddSample(s[x], s[x], s[x], true);
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      const uint16_t* p = s + 3 * static_cast<int64_t>(x);
      if (!rectangleGiven || (innerRow && Inside(x, innerRect.left, innerRect.right))) {
        search->AddSample(p[0], p[1], p[2], true);
        continue;
      }
      if (!Inside(y, outerRect.top, outerRect.bottom) || !Inside(x, outerRect.left, outerRect.right)) continue;
      // The ring: every fifth of its pixels in the band counts fully, the others only as bright samples.
      if (++ring > 4) {
        search->AddSample(p[0], p[1], p[2], true);
        ring = 0;
      } else {
        search->AddSample(p[0], p[1], p[2], false);
      }
    }
  }
}

// Example: red 1000, green 2000, blue 3000 give (1000 + 4000 + 3000) >> 2 = 2000 in all three. The
// sum is done in int, so 4 × 65535 does not overflow. Dividing the bytes by 6 gives whole 16-bit
// triples.
void CAutoColorNode::MixToGray(int32_t count, CLineBand& band) {
  if (!band.data || !IsDeepRgb(inputFormat)) return;
  auto* s = reinterpret_cast<uint16_t*>(band.data);
  const int64_t triples = BandBytes(count, band, inputFormat) / 6;
  for (int64_t i = 0; i < triples; ++i, s += 3) {
    const auto v = static_cast<uint16_t>((s[0] + 2 * s[1] + s[2]) >> 2);
    s[0] = s[1] = s[2] = v;
  }
}

// An inactive node passes bands through without counting lines. Gray mixing happens before
// counting, so the statistics see the mixed values. Counting happens before the base processing,
// so they see the band as it arrived.
PipelineStatus CAutoColorNode::ProcessLines(int32_t& count, CLineBand* band) {
  if (!active) return kStatusOk;
  if (count < 0 || !band) return kStatusBadArgument;
  if (grayPage) MixToGray(count, *band);
  if (exposurePending || colorPending) CountBand(count, *band);
  const PipelineStatus status = CPixelTransformNode::ProcessLines(count, band);
  // Added after the base call, which may change count through the reference.
  linesSeen += count;
  return status;
}

// Analyses only after a non-empty page whose lines all passed; otherwise the pending flags survive
// for the next page. The modes are 0 for both requests, 1 for exposure only and 2 for colour only.
PipelineStatus CAutoColorNode::OnClose() {
  const bool exposure = exposurePending, colour = colorPending;
  if ((exposure || colour) && linesSeen > 0 && linesSeen == inputFormat.lines && search) {
    search->Analyse(exposure && colour ? 0 : exposure ? 1 : 2);
    if (exposure) {
      exposurePending = false;
      NotifyAttribute(this, DV_ATTR_AUTO_HIGHLIGHT);
      NotifyAttribute(this, DV_ATTR_AUTO_SHADOW);
      NotifyAttribute(this, DV_ATTR_AUTO_MIDTONE);
    }
    if (colour) {
      colorPending = false;
      NotifyAttribute(this, DV_ATTR_HUE_X);
      NotifyAttribute(this, DV_ATTR_HUE_Y);
    }
  }
  linesSeen = 0;
  return kStatusOk;
}
