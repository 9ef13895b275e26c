// The engine's side of the WIA item properties: settings in, tone settings out, the document source
// and the scanner-profile records the front end publishes as byte vectors.
#include <cmath>
#include <cstdint>

#include "AttributeIds.h"
#include "CImageEngine.h"
#include "WiaPropertyIds.h"

namespace {

// ReadRecord asks for sizeof(Record) bytes, so these sizes fix the byte count read from each
// property.
static_assert(sizeof(SpfDefaults) == 40 && sizeof(SpfMatrix3x3) == 72 && sizeof(SpfNegMatrix6x3) == 144 &&
                  sizeof(SpfCoefficients) == 88 && sizeof(SpfGrayWeights) == 56 && sizeof(SpfSharpSmooth) == 36 &&
                  sizeof(SpfSharpSmooth2) == 128,
              "the profile records have the sizes of their item properties");

// Integer results keep the 32-bit range of the item's values; the products are formed in 64 bits
// so that no item value can overflow them.
int32_t To32(int64_t v) { return static_cast<int32_t>(v); }

// A real scaled and truncated toward zero, held to the 32-bit range.
int32_t Truncated(double x) {
  // NaN gives 0, and values past the 32-bit range saturate: a real of 3e6 times 1000 becomes
  // INT32_MAX.
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

template <class Record>
void ReadRecord(IWiaItemProps* props, DWORD id, Record* record) {
  // Unchecked: a vector that cannot be read leaves its record as it was.
  props->ReadBinary(id, sizeof(Record), reinterpret_cast<BYTE*>(record));
}

}  // namespace

// Both flags go onto the bus. The engine's own SetAttribute keeps the feeder flag, which chooses
// between the ADF and flatbed matrix and coefficients.
HRESULT CImageEngine::SetDocumentSource(BOOL feeder, BOOL transparency) {
  SetAttributeLong(this, DV_ATTR_FEEDER, feeder);
  SetAttributeLong(this, DV_ATTR_TRANSPARENCY, transparency);
  return S_OK;
}

// Order matters here. The data type is stored before the line-art branch reads it back from the
// bus. The profile records are taken only while none are loaded and the defaults record marks them
// present.
HRESULT CImageEngine::ReadWiaProperties(IWiaItemProps* props) {
  if (!props) return E_POINTER;
  LONG v = 0;

  // The scan rectangle, each value only while the previous ones were read; stored silently.
  LONG place[4] = {};  // XPOS, YPOS, XEXTENT, YEXTENT
  // A failed read stops the loop and leaves the remaining values 0. XPOS 100, YPOS 50, XEXTENT 800
  // and YEXTENT 600 give left 100, top 50, right 900 and bottom 650, with the sums formed in 64
  // bits.
  const DWORD placeIds[4] = {WIA_IPS_XPOS, WIA_IPS_YPOS, WIA_IPS_XEXTENT, WIA_IPS_YEXTENT};
  for (int i = 0; i < 4; ++i) {
    if (FAILED(props->ReadLong(placeIds[i], &v))) break;
    place[i] = v;
  }
  m_scanRect.top = place[1];
  m_scanRect.left = place[0];
  m_scanRect.bottom = To32(int64_t{place[1]} + place[3]);
  m_scanRect.right = To32(int64_t{place[0]} + place[2]);

  HRESULT hr = props->ReadLong(WIA_IPA_DATATYPE, &v);
  if (FAILED(hr)) return hr;
  // Other data type values are read but not passed on.
  if (v == 0 || v == 2 || v == 3) SetAttributeLong(this, DV_ATTR_DATA_TYPE, v);

  LONG method = 0;
  hr = props->ReadLong(WIA_IPS_PRIV_EXPOSURE_METHOD, &method);
  if (FAILED(hr)) return hr;
  // A non-zero method takes highlight, shadow and midtone as they are. Method 0 scales brightness
  // and contrast from the item's thousandths to 128ths: 500 becomes 64, -1000 becomes -128.
  if (method != 0) {
    if (SUCCEEDED(props->ReadLong(WIA_IPS_PRIV_HIGHLIGHT, &v))) SetAttributeLong(this, DV_ATTR_HIGHLIGHT, v);
    if (SUCCEEDED(props->ReadLong(WIA_IPS_PRIV_SHADOW, &v))) SetAttributeLong(this, DV_ATTR_SHADOW, v);
    if (SUCCEEDED(props->ReadLong(WIA_IPS_PRIV_MIDTONE, &v))) SetAttributeLong(this, DV_ATTR_MIDTONE, v);
  } else {
    if (SUCCEEDED(props->ReadLong(WIA_IPS_BRIGHTNESS, &v))) SetAttributeLong(this, DV_ATTR_BRIGHTNESS, To32(int64_t{v} * 128 / 1000));
    if (SUCCEEDED(props->ReadLong(WIA_IPS_CONTRAST, &v))) SetAttributeLong(this, DV_ATTR_CONTRAST, To32(int64_t{v} * 128 / 1000));
  }

  // Gamma and saturation arrive in thousandths and the hues in hundredths: gamma 2200 becomes 2.2.
  if (SUCCEEDED(props->ReadLong(WIA_IPS_PRIV_GAMMA, &v))) SetAttributeReal(this, DV_ATTR_GAMMA, v / 1000.0);
  if (SUCCEEDED(props->ReadLong(WIA_IPS_PRIV_HUE_X, &v))) SetAttributeReal(this, DV_ATTR_HUE_X, v / 100.0);
  if (SUCCEEDED(props->ReadLong(WIA_IPS_PRIV_HUE_Y, &v))) SetAttributeReal(this, DV_ATTR_HUE_Y, v / 100.0);
  if (SUCCEEDED(props->ReadLong(WIA_IPS_PRIV_SATURATION, &v))) SetAttributeReal(this, DV_ATTR_SATURATION, v / 1000.0);
  if (SUCCEEDED(props->ReadLong(WIA_IPS_PRIV_SHARPEN, &v))) SetAttributeLong(this, DV_ATTR_SHARPEN_LEVEL, v);
  if (SUCCEEDED(props->ReadLong(WIA_IPS_PRIV_SMOOTHING, &v))) SetAttributeLong(this, DV_ATTR_SMOOTHING, v);

  // Line art: the threshold follows the brightness, or the WIA threshold at brightness 0. A failing
  // brightness read counts as brightness 0; a failing threshold read leaves the threshold as it was.
  if (GetAttributeLong(this, DV_ATTR_DATA_TYPE) == 0) {
    LONG b = 0;
    if (FAILED(props->ReadLong(WIA_IPS_BRIGHTNESS, &b))) b = 0;
    if (b != 0) {
      // Brightness b maps to (1000 - b) * 65536 / 2000. For example, b = 500 gives 16384, and b =
      // -1000 gives 65536.
      SetAttributeLong(this, DV_ATTR_THRESHOLD, To32((1000 - int64_t{b}) * 65536 / 2000));
    } else if (SUCCEEDED(props->ReadLong(WIA_IPS_THRESHOLD, &v))) {
      // Threshold t becomes t * 512 + 511, so 128 gives 66047. WriteWiaProperties undoes this with
      // (x + 1) / 512 - 1, which gives back 128.
      SetAttributeLong(this, DV_ATTR_THRESHOLD, To32(int64_t{v} * 512 + 511));
    }
  }

  // Only TMA method 1 counts as negative film.
  if (SUCCEEDED(props->ReadLong(WIA_IPS_PRIV_TMA_METHOD, &v))) SetAttributeLong(this, DV_ATTR_NEGATIVE_FILM, v == 1 ? 1 : 0);
  // Padding with white is enabled only for the callback transfer medium.
  if (SUCCEEDED(props->ReadLong(WIA_IPA_TYMED, &v))) m_pad = v == kTymedCallback;

  // The defaults record is reread on every call, even once the profile is loaded.
  ReadRecord(props, WIA_IPS_PRIV_SPF_DEFAULTS, &m_defaults);
  if (m_profileLoaded || m_defaults.present != 1) return S_OK;
  ReadProfileRecords(props);
  AnnounceProfileRecords();
  m_profileLoaded = true;
  return S_OK;
}

void CImageEngine::ReadProfileRecords(IWiaItemProps* props) {
  ReadRecord(props, WIA_IPS_PRIV_SPF_FB_MATRIX, &m_fbMatrix);
  ReadRecord(props, WIA_IPS_PRIV_SPF_SLIDE_MATRIX, &m_slideMatrix);
  ReadRecord(props, WIA_IPS_PRIV_SPF_ADF_MATRIX, &m_adfMatrix);
  ReadRecord(props, WIA_IPS_PRIV_SPF_NEG6X3, &m_neg6x3);
  ReadRecord(props, WIA_IPS_PRIV_SPF_POST, &m_post);
  ReadRecord(props, WIA_IPS_PRIV_SPF_FB_COEFFS, &m_fbCoeffs);
  ReadRecord(props, WIA_IPS_PRIV_SPF_ADF_COEFFS, &m_adfCoeffs);
  ReadRecord(props, WIA_IPS_PRIV_SPF_SLIDE_COEFFS, &m_slideCoeffs);
  ReadRecord(props, WIA_IPS_PRIV_SPF_NEG_COEFFS, &m_negCoeffs);
  ReadRecord(props, WIA_IPS_PRIV_SPF_GRAY, &m_gray);
  ReadRecord(props, WIA_IPS_PRIV_SPF_SHARP_SMOOTH, &m_sharpSmooth);
  ReadRecord(props, WIA_IPS_PRIV_SPF_SHARP_SMOOTH_2, &m_sharpSmooth2);
}

// Notifies every profile-derived id once the records are loaded. The ranges 20259-20267 and
// 20268-20276 are the nine negative and the nine slide coefficients, read back through
// GetAttribute.
void CImageEngine::AnnounceProfileRecords() {
  NotifyAttribute(this, DV_ATTR_COLOR_MATRIX);
  for (int32_t id = 20259; id <= 20267; ++id) NotifyAttribute(this, id);  // negative coefficients
  NotifyAttribute(this, DV_ATTR_NEG_COEFF_9);
  NotifyAttribute(this, DV_ATTR_FILM_PROFILE);
  NotifyAttribute(this, DV_ATTR_FILM_MATRIX);
  for (int32_t id = 20268; id <= 20276; ++id) NotifyAttribute(this, id);  // slide coefficients
  for (int32_t id : {DV_ATTR_COEFF_GAMMA_R, DV_ATTR_COEFF_GAMMA_G, DV_ATTR_COEFF_GAMMA_B, DV_ATTR_COEFF_OFFSET_R,
                     DV_ATTR_COEFF_OFFSET_G, DV_ATTR_COEFF_OFFSET_B, DV_ATTR_COEFF_GAIN_R, DV_ATTR_COEFF_GAIN_G,
                     DV_ATTR_COEFF_GAIN_B, DV_ATTR_GRAY_OFFSET, DV_ATTR_GRAY_GAIN, DV_ATTR_GRAY_GAMMA,
                     DV_ATTR_GRAY_WEIGHTS, DV_ATTR_SHARP_SMOOTH_6, DV_ATTR_SHARP_SMOOTH_5})
    NotifyAttribute(this, id);
}

// Each bus long is narrowed to 32 bits before it is scaled back to item units: brightness 64
// becomes 64 * 1000 / 128 = 500. Reals are multiplied and then truncated, so gamma 2.2 gives 2200.
HRESULT CImageEngine::WriteWiaProperties(IWiaItemProps* props) {
  if (!props) return E_POINTER;
  auto longOf = [this](int32_t id) { return int64_t{To32(GetAttributeLong(this, id))}; };
  props->WriteLong(WIA_IPS_BRIGHTNESS, To32(longOf(DV_ATTR_BRIGHTNESS) * 1000 / 128));
  props->WriteLong(WIA_IPS_CONTRAST, To32(longOf(DV_ATTR_CONTRAST) * 1000 / 128));
  props->WriteLong(WIA_IPS_PRIV_HIGHLIGHT, To32(longOf(DV_ATTR_HIGHLIGHT)));
  props->WriteLong(WIA_IPS_PRIV_MIDTONE, To32(longOf(DV_ATTR_MIDTONE)));
  props->WriteLong(WIA_IPS_PRIV_SHADOW, To32(longOf(DV_ATTR_SHADOW)));
  props->WriteLong(WIA_IPS_PRIV_GAMMA, Truncated(GetAttributeReal(this, DV_ATTR_GAMMA) * 1000));
  props->WriteLong(WIA_IPS_PRIV_SATURATION, Truncated(GetAttributeReal(this, DV_ATTR_SATURATION) * 1000));
  props->WriteLong(WIA_IPS_PRIV_HUE_X, Truncated(GetAttributeReal(this, DV_ATTR_HUE_X) * 100));
  props->WriteLong(WIA_IPS_PRIV_HUE_Y, Truncated(GetAttributeReal(this, DV_ATTR_HUE_Y) * 100));
  props->WriteLong(WIA_IPS_PRIV_SHARPEN, To32(longOf(DV_ATTR_SHARPEN_LEVEL)));
  props->WriteLong(WIA_IPS_THRESHOLD, To32((longOf(DV_ATTR_THRESHOLD) + 1) / 512 - 1));
  return S_OK;
}
