// Density tables, negative film conversion and density balance.
#include "CFilmNodes.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "AttributeIds.h"
#include "CPixelTransformNode.h"
#include "SpfRecords.h"

namespace {

// Guards the user count and both table pointers, which every handle shares.
std::mutex g_tablesLock;
int32_t g_users = 0;
uint16_t* g_density = nullptr;
uint16_t* g_transmittance = nullptr;

// Products of the coefficients are taken in 64 bits (Convert), so the whole 32-bit range is kept.
int32_t Fixed10(double x) { return ToFixed10(x); }

}  // namespace

CDensityTables::CDensityTables() {
  std::lock_guard<std::mutex> lock(g_tablesLock);
  // Only counts the handle; the tables appear on the first Build.
  ++g_users;
}

CDensityTables::~CDensityTables() {
  std::lock_guard<std::mutex> lock(g_tablesLock);
  // The last handle frees both tables, so a handle created later must call Build again.
  if (--g_users == 0) {
    delete[] g_density;
    delete[] g_transmittance;
    g_density = g_transmittance = nullptr;
  }
}

bool CDensityTables::Build() {
  std::lock_guard<std::mutex> lock(g_tablesLock);
  if (!g_density) {
    g_density = new (std::nothrow) uint16_t[65536];
    if (g_density) {
      for (int32_t i = 1; i < 65536; ++i)
        g_density[i] = static_cast<uint16_t>(std::min(-std::log10(i / 65535.0), 4.0) * 65535 / 4);
      // Index 0 has no logarithm and takes the entry of index 1.
      g_density[0] = g_density[1];
    }
  }
  if (!g_transmittance) {
    g_transmittance = new (std::nothrow) uint16_t[65536];
    if (g_transmittance)
      for (int32_t i = 0; i < 65536; ++i)
        g_transmittance[i] = static_cast<uint16_t>(std::pow(10.0, -4.0 * i / 65535) * 65535);
  }
  // A later Build after a failed allocation retries only the missing table.
  return g_density && g_transmittance;
}

// Indices are clamped into range, but the tables must already be built.
uint16_t CDensityTables::ToDensity(int32_t i) const { return g_density[std::clamp(i, 0, 65535)]; }
uint16_t CDensityTables::FromDensity(int32_t i) const { return g_transmittance[std::clamp(i, 0, 65535)]; }

const uint16_t* CDensityTables::DensityTable() const { return g_density; }
const uint16_t* CDensityTables::TransmittanceTable() const { return g_transmittance; }

int32_t CDensityTables::Users() {
  std::lock_guard<std::mutex> lock(g_tablesLock);
  return g_users;
}

bool CDensityTables::Built() {
  std::lock_guard<std::mutex> lock(g_tablesLock);
  return g_density && g_transmittance;
}

// ---------------------------------------------------------------------------------------------

CFilmProfile::CFilmProfile(AttributeBus* bus) : CFilterNode(bus) {
  // Each record is copied at its own size (the POST matrix is 72 bytes, not a 144-byte record).
  if (const auto* neg = reinterpret_cast<const SpfNegMatrix6x3*>(GetAttributeLong(this, DV_ATTR_FILM_PROFILE)))
    for (int i = 0; i < 18; ++i) k[i] = Fixed10(neg->s[i]);
  // A zero attribute value leaves the matching coefficients at 0.
  if (const auto* post = reinterpret_cast<const SpfMatrix3x3*>(GetAttributeLong(this, DV_ATTR_FILM_MATRIX)))
    for (int i = 0; i < 9; ++i) p[i] = Fixed10(post->s[i]);
}

// Must succeed before Convert, which indexes the table pointers without a check.
bool CFilmProfile::Prepare() { return m_tables.Build(); }

void CFilmProfile::Convert(uint16_t& red, uint16_t& green, uint16_t& blue) const {
  const uint16_t* density = m_tables.DensityTable();
  const uint16_t* transmittance = m_tables.TransmittanceTable();
  const int32_t d[3] = {density[red], density[green], density[blue]};
  int32_t t[3];
  // Products in 64 bits: the coefficients come from the profile and are not bounded here. Both
  // sides of each term are computed and one is chosen, which keeps the loop free of branches.
  auto term = [](int64_t difference, int32_t up, int32_t down) {
    const int64_t raise = (difference * up) >> 10;
    // The magnitude is shifted and then negated, so rounding is toward zero on both sides: -3 with
    // down 512 gives -1, where shifting -1536 directly gives -2.
    const int64_t lower = -((-difference * down) >> 10);
    return difference > 0 ? raise : lower;
  };
  for (int x = 0; x < 3; ++x) {
    // y and z are the other two channels: red pairs with green and blue, green with red and blue,
    // blue with red and green.
    const int32_t y = x == 0 ? 1 : 0;
    const int32_t z = x == 2 ? 1 : 2;
    // Each channel owns six coefficients: an up and down pair for its difference to y, to z, and
    // to both together.
    const int32_t* c = k + 6 * x;
    const int64_t n = d[x] + term(d[x] - d[y], c[0], c[1]) + term(d[x] - d[z], c[2], c[3]) +
                      term(2 * int64_t{d[x]} - d[y] - d[z], c[4], c[5]);
    t[x] = transmittance[std::clamp<int64_t>(n, 0, 65535)];
  }
  // With the shift by 10, a POST element of 1024 passes a transmittance through unchanged.
  uint16_t* out[3] = {&red, &green, &blue};
  for (int i = 0; i < 3; ++i) {
    // Transmittances below 65536 times elements below 2^15 stay within 64 bits here.
    const int64_t s = (static_cast<int64_t>(t[0]) * p[3 * i] + static_cast<int64_t>(t[1]) * p[3 * i + 1] +
                       static_cast<int64_t>(t[2]) * p[3 * i + 2]) >> 10;
    *out[i] = static_cast<uint16_t>(std::clamp<int64_t>(s, 0, 65535));
  }
}

// ---------------------------------------------------------------------------------------------

CNegativeFilmNode::CNegativeFilmNode(AttributeBus* bus) : CFilterNode(bus) {}

CNegativeFilmNode::~CNegativeFilmNode() = default;

PipelineStatus CNegativeFilmNode::PreOpen() {
  if (!m_pProfile) {
    // The profile is created once, so its coefficients are the attribute records present at the
    // first open.
    m_pProfile.reset(new (std::nothrow) CFilmProfile(Bus()));
    if (!m_pProfile) return kStatusOutOfMemory;
  }
  if (!m_pProfile->Prepare()) return kStatusOutOfMemory;
  active = true;
  bypass = false;
  return kStatusOk;
}

PipelineStatus CNegativeFilmNode::ProcessLines(int32_t& count, CLineBand* band) {
  if (!active || !band || !band->data || count <= 0 || !IsDeepRgb(inputFormat) || !m_pProfile) return kStatusOk;
  const int32_t lines = std::min(count, band->capacity);
  // A line must hold width times 6 bytes of 16-bit RGB.
  if (static_cast<int64_t>(inputFormat.width) * 6 > band->stride) return kStatusOk;
  for (int32_t y = 0; y < lines; ++y) {
    uint16_t* px = reinterpret_cast<uint16_t*>(band->data + static_cast<int64_t>(y) * band->stride);
    for (int32_t x = 0; x < inputFormat.width; ++x, px += 3) m_pProfile->Convert(px[0], px[1], px[2]);
  }
  return kStatusOk;
}

PipelineStatus CNegativeFilmNode::TransformColor(ColorRecord* record) {
  const PipelineStatus result = upstream ? upstream->TransformColor(record) : 0;
  // A zero result, or no record, is passed back without conversion.
  if (result == 0 || !record) return result;
  if (IsDeepRgb(inputFormat) && !bypass && m_pProfile)
    m_pProfile->Convert(record->second[0], record->second[1], record->second[2]);
  return result;
}

// ---------------------------------------------------------------------------------------------

bool CDensityBalance::Prepare() { return m_tables.Build(); }

void CDensityBalance::SetReference(uint16_t red, uint16_t green, uint16_t blue) {
  const uint16_t v[3] = {red, green, blue};
  for (int c = 0; c < 3; ++c)
    if (v[c] >= 1) reference[c] = static_cast<int32_t>(-std::log10(v[c] / 65535.0) * 65535 / 4);
}

void CDensityBalance::Apply(const CToneMap& curve, uint16_t& red, uint16_t& green, uint16_t& blue) const {
  const int32_t f = std::clamp(m_tables.ToDensity(red) - reference[0], 0, 65535);
  const int32_t g = std::clamp(m_tables.ToDensity(green) - reference[1], 0, 65535);
  const int32_t h = std::clamp(m_tables.ToDensity(blue) - reference[2], 0, 65535);
  auto at = [&](int32_t i) { return static_cast<int32_t>(curve.GetEntry(std::clamp(i, 0, curve.Count() - 1))); };
  int32_t l, m, o;
  // The channel with the least density goes through the curve and the other two keep their density
  // distance from it: f 1000, g 3000, h 5000 with at(1000) 1200 give l 1200, m 3200, o 5200.
  if (f <= g && f <= h) {
    l = at(f);
    m = l - f + g;
    o = l - f + h;
  } else if (g <= f && g <= h) {
    m = at(g);
    l = m - g + f;
    o = m - g + h;
  } else {
    o = at(h);
    l = o - h + f;
    m = o - h + g;
  }
  // FromDensity clamps any result outside 0 to 65535.
  red = m_tables.FromDensity(l);
  green = m_tables.FromDensity(m);
  blue = m_tables.FromDensity(o);
}
