// Colour matrices in 10-bit fixed point.
#include "CMatrixNodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AttributeIds.h"
#include "CPixelTransformNode.h"

// A default Matrix3 is the identity through its member initializer.
void Matrix3::SetIdentity() { *this = Matrix3{}; }

// Every row gets the same weights, so all three outputs become one mix: 0.30, 0.59, 0.11 turns
// colour to gray, and 1, 0, 0 copies red into each channel.
void Matrix3::SetRows(double a, double b, double c) {
  for (auto& row : m) {
    row[0] = a;
    row[1] = b;
    row[2] = c;
  }
}

bool Matrix3::IsIdentity() const {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const double v = r == c ? m[r][c] - 1.0 : m[r][c];
      // The negated test also rejects NaN.
      if (!(v > -0.01 && v < 0.01)) return false;
    }
  return true;
}

void Matrix3::SetSaturation(double s) {
  s = std::clamp(s, 0.0, 2.0);
  // Each row sums to 1 on both branches: s 0 gives 1/3 everywhere, s 0.5 gives 2/3 on the diagonal
  // and 1/6 elsewhere, s 2 gives 1.5 and -0.25.
  const double diagonal = s < 1 ? 1 + (s - 1) * 2 / 3 : 1 + (s - 1) * 0.5;
  const double other = s < 1 ? 0.3333333 - s / 3 : -(s - 1) * 0.25;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = r == c ? diagonal : other;
}

void Matrix3::LimitedProduct(const Matrix3& factor) {
  Matrix3 product;
  double largest = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      // Row of factor times column of this, so pixels go through this first and factor second.
      for (int k = 0; k < 3; ++k) sum += factor.m[r][k] * m[k][c];
      product.m[r][c] = sum;
      largest = std::max(largest, std::fabs(sum));
    }
  // The whole matrix is scaled, keeping ratios: a largest element of 2.2 multiplies every element
  // by 0.9.
  if (largest > 1.98)
    for (auto& row : product.m)
      for (double& v : row) v *= 1.98 / largest;
  *this = product;
}

void ApplyMatrix(const Matrix3& matrix, uint16_t* p, int64_t count) {
  // Three 16-bit samples times elements held to this bound sum within 32 bits (3 × 65535 × 10922
  // < 2^31); a larger element drives every channel it touches to a clamp anyway.
  constexpr int32_t kElementLimit = 10922;
  int32_t k[9];
  for (int i = 0; i < 9; ++i) k[i] = ToFixed10(matrix.m[i / 3][i % 3], kElementLimit);
  for (int64_t i = 0; i < count; ++i, p += 3) {
    // Samples are copied before the channel loop writes p, so each output uses the three original
    // inputs.
    const int32_t r = p[0], g = p[1], b = p[2];
    for (int c = 0; c < 3; ++c) {
      // An element of 1024 passes its sample through, since 1024 times r shifted by 10 is r.
      const int32_t s = (k[3 * c] * r + k[3 * c + 1] * g + k[3 * c + 2] * b) >> 10;
      p[c] = static_cast<uint16_t>(std::clamp(s, 0, 65535));
    }
  }
}

// ---------------------------------------------------------------------------------------------

PipelineStatus CMatrixNode::QueryFormat(void*) { return kStatusOutOfMemory; }

PipelineStatus CMatrixNode::PreOpen() {
  skip = IsIdentity();
  return kStatusOk;
}

PipelineStatus CMatrixNode::OnOpen() {
  // Input that is not deep RGB, and format codes 24 and 26, also skip, whatever PreOpen decided.
  if (!IsDeepRgb(inputFormat) || inputFormat.formatCode == 24 || inputFormat.formatCode == 26) skip = true;
  return kStatusOk;
}

PipelineStatus CMatrixNode::ProcessLines(int32_t& count, CLineBand* band) {
  if (skip || !band || !band->data || count <= 0) return kStatusOk;
  // The band is taken as packed pixels: its byte count from BandBytes over 6 bytes per pixel.
  ApplyMatrix(matrix, reinterpret_cast<uint16_t*>(band->data), BandBytes(count, *band, inputFormat) / 6);
  return kStatusOk;
}

PipelineStatus CMatrixNode::TransformColor(ColorRecord* record) {
  const PipelineStatus result = upstream ? upstream->TransformColor(record) : 0;
  if (result == 0 || !record) return result;
  if (IsDeepRgb(inputFormat) && !skip) ApplyMatrix(matrix, record->second, 1);
  return result;
}

// ---------------------------------------------------------------------------------------------

CSaturationMatrixNode::CSaturationMatrixNode(AttributeBus* bus) : CMatrixNode(bus) {
  RegisterAttribute(this, DV_ATTR_SATURATION);
  RegisterAttribute(this, DV_ATTR_MATRIX_MODE);
  Subscribe(this, DV_EVT_RESET_SATURATION);
  SubscribeAndFire(this, DV_ATTR_SATURATION_BOOST);
}

CSaturationMatrixNode::~CSaturationMatrixNode() { DetachAttributes(); }

void CSaturationMatrixNode::AttachAttributes() {
  RegisterAttribute(this, DV_ATTR_SATURATION);
  RegisterAttribute(this, DV_ATTR_MATRIX_MODE);
  Subscribe(this, DV_EVT_RESET_SATURATION);
  Subscribe(this, DV_ATTR_SATURATION_BOOST);
}

void CSaturationMatrixNode::DetachAttributes() {
  UnregisterAttribute(this, DV_ATTR_SATURATION);
  UnregisterAttribute(this, DV_ATTR_MATRIX_MODE);
  Unsubscribe(this, DV_EVT_RESET_SATURATION);
  Unsubscribe(this, DV_ATTR_SATURATION_BOOST);
}

int64_t CSaturationMatrixNode::GetAttribute(int32_t id) {
  if (id == DV_ATTR_SATURATION) return RealToFixed(saturation);
  if (id == DV_ATTR_MATRIX_MODE) return mode;
  return 0;
}

void CSaturationMatrixNode::SetAttribute(int32_t id, int64_t value) {
  if (id == DV_ATTR_SATURATION) SetSaturation(FixedToReal(value));
  if (id == DV_ATTR_MATRIX_MODE) SetMode(static_cast<int32_t>(value));
}

void CSaturationMatrixNode::OnAttributeChanged(int32_t id) {
  // Reset acts, and notifies, only when saturation is not already 1.
  if (id == DV_EVT_RESET_SATURATION && saturation != 1.0) {
    SetSaturation(1.0);
    NotifyAttribute(this, DV_ATTR_SATURATION);
  } else if (id == DV_ATTR_SATURATION_BOOST) {
    // The boost is 0.15 only for a value of exactly 1; any other value clears it.
    boost = GetAttributeLong(this, DV_ATTR_SATURATION_BOOST) == 1 ? 0.15 : 0;
    // Reapplies the stored saturation so the new boost takes effect; the call is virtual, so
    // derived nodes rebuild their combined matrix.
    SetSaturation(saturation);
  }
}

double CSaturationMatrixNode::CleanSaturation(double x, double upper) {
  x = std::clamp(x, 0.0, 1.5);
  // With upper 1.005, both 0.997 and 1.003 become 1, while 1.006 stays.
  if (x > 0.995 && x < upper) x = 1.0;
  return x;
}

double CSaturationMatrixNode::SetSaturation(double x) {
  saturation = CleanSaturation(x, 1.005);
  // The boost goes into the matrix with the sum held at 1.5, but the stored saturation excludes
  // it.
  matrix.SetSaturation(std::min(saturation + boost, 1.5));
  return saturation;
}

void CSaturationMatrixNode::SetMode(int32_t m) {
  if (m == mode) return;
  mode = m;
  RebuildMatrix();
}

bool CSaturationMatrixNode::SetFixedMode(const Matrix3* grayMatrix) {
  switch (mode) {
    case 1:
      // Mode 1 uses the given gray weights, or 0.30, 0.59, 0.11 when none are given.
      if (grayMatrix) matrix = *grayMatrix;
      else matrix.SetRows(0.30, 0.59, 0.11);
      return true;
    // Modes 2 to 4 copy one channel into all three.
    case 2: matrix.SetRows(1, 0, 0); return true;
    case 3: matrix.SetRows(0, 1, 0); return true;
    case 4: matrix.SetRows(0, 0, 1); return true;
    case 5: matrix.SetIdentity(); return true;
    default: return false;
  }
}

void CSaturationMatrixNode::RebuildMatrix() {
  // Mode 0 builds from saturation alone, without the boost.
  if (mode == 0) matrix.SetSaturation(saturation);
  else SetFixedMode(nullptr);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Copies a 3 x 3 record of reals (row by row) from the id's owner; false when there is none.
bool ReadMatrixRecord(CAttributeClient* self, int32_t id, Matrix3* out) {
  // The attribute value is the record's address; zero means no record.
  const auto* from = reinterpret_cast<const uint8_t*>(GetAttributeLong(self, id));
  if (!from) return false;
  // Profile records are packed: the reals are copied out, never read in place.
  double values[9];
  std::memcpy(values, from, sizeof values);
  for (int i = 0; i < 9; ++i) out->m[i / 3][i % 3] = values[i];
  return true;
}

}  // namespace

CColorMatrixNode::CColorMatrixNode(AttributeBus* bus) : CSaturationMatrixNode(bus) {
  // These gray weights hold until the gray-weights attribute supplies others.
  gray.SetRows(0.30, 0.59, 0.11);
  SubscribeAndFire(this, DV_ATTR_COLOR_MATRIX);
  SubscribeAndFire(this, DV_ATTR_GRAY_WEIGHTS);
}

CColorMatrixNode::~CColorMatrixNode() {
  Unsubscribe(this, DV_ATTR_COLOR_MATRIX);
  Unsubscribe(this, DV_ATTR_GRAY_WEIGHTS);
}

void CColorMatrixNode::OnAttributeChanged(int32_t id) {
  if (id == DV_ATTR_COLOR_MATRIX) {
    // A missing record keeps the previous colour matrix.
    if (ReadMatrixRecord(this, id, &colour)) RebuildMatrix();
  } else if (id == DV_ATTR_GRAY_WEIGHTS) {
    if (const auto* from = reinterpret_cast<const uint8_t*>(GetAttributeLong(this, id))) {
      // The weights are part of a packed profile record: copied out, never read in place.
      double w[3];
      std::memcpy(w, from, sizeof w);
      gray.SetRows(w[0], w[1], w[2]);
      RebuildMatrix();
    }
  } else {
    CSaturationMatrixNode::OnAttributeChanged(id);
  }
}

double CColorMatrixNode::SetSaturation(double x) {
  // The snap window to 1 reaches up to 1.0099 here.
  saturation = CleanSaturation(x, 1.0099);
  saturationPart.SetSaturation(std::min(saturation + boost, 1.5));
  RebuildMatrix();
  return saturation;
}

void CColorMatrixNode::RebuildMatrix() {
  if (mode == 0) {
    // Colour correction is applied first and saturation second, combined under the 1.98 limit.
    matrix = colour;
    matrix.LimitedProduct(saturationPart);
  } else {
    // Fixed modes use this node's gray weights.
    SetFixedMode(&gray);
  }
}

CSlideMatrixNode::CSlideMatrixNode(AttributeBus* bus) : CSaturationMatrixNode(bus) {
  SubscribeAndFire(this, DV_ATTR_SLIDE_MATRIX);
}

CSlideMatrixNode::~CSlideMatrixNode() { Unsubscribe(this, DV_ATTR_SLIDE_MATRIX); }

void CSlideMatrixNode::OnAttributeChanged(int32_t id) {
  if (id == DV_ATTR_SLIDE_MATRIX) {
    if (ReadMatrixRecord(this, id, &colour)) RebuildMatrix();
  } else {
    CSaturationMatrixNode::OnAttributeChanged(id);
  }
}

double CSlideMatrixNode::SetSaturation(double x) {
  saturation = CleanSaturation(x, 1.005);
  saturationPart.SetSaturation(std::min(saturation + boost, 1.5));
  RebuildMatrix();
  return saturation;
}

void CSlideMatrixNode::RebuildMatrix() {
  if (mode == 0) {
    matrix = colour;
    matrix.LimitedProduct(saturationPart);
  } else {
    // Fixed modes use the default gray weights.
    SetFixedMode(nullptr);
  }
}
