// Look-up tables of unsigned 16-bit entries indexed by a sample: every curve of the engine.
#pragma once

#include <cstdint>

// Maps v linearly from [x0, x1] onto [y0, y1], clamped, rounded with 0.499.
int32_t MapLinear(int32_t v, int32_t x0, int32_t x1, int32_t y0, int32_t y1);

class CToneMap {
 public:
  // Allocates count entries (count 0 when that fails) and makes the map the identity.
  // type 1 is the general curve; type 2 samples SetGamma more finely (two entries per segment).
  explicit CToneMap(int32_t count = 65536, int32_t type = 1);
  virtual ~CToneMap();
  CToneMap(const CToneMap&) = delete;
  CToneMap& operator=(const CToneMap&) = delete;

  // The dark end rises no faster than maximumSlope; type becomes 1.
  virtual void SetGammaSlopeLimited(double gamma, double maximumSlope);
  // y = x^(1/gamma) exact at every (count / 256)-th entry, linear in between. A gamma at or below
  // 0.01 is taken as 1.
  virtual void SetGamma(double gamma);
  // Raises the present curve to the power 1/gamma.
  virtual void ApplyGamma(double gamma);
  // Straight segments through n (x, y) points in order of x, flat before the first and after the last.
  virtual void SetCurvePoints(const uint16_t* points, int32_t n);

  void SetIdentity();
  uint16_t GetEntry(int32_t i) const { return m_pEntries[i]; }
  void SetEntry(int32_t i, uint16_t v);
  // A straight line between two points in 15-bit fixed point, clamped to the table.
  void SetSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void SetLevels(int32_t black, int32_t white);
  void Remap(int32_t x0, int32_t x1, int32_t y0, int32_t y1);
  void Scale(double factor);
  void Resample(const CToneMap& source);
  void Assign(const CToneMap& source);
  // This map followed by other: entry i := other[this[i]].
  void Compose(const CToneMap& other);
  // entry i := source.InverseLookup(i); source may be this map.
  void Invert(const CToneMap& source);
  int32_t InverseLookup(int32_t v) const;
  void SetSrgbCurve();

  int32_t Count() const { return m_count; }
  const uint16_t* Entries() const { return m_pEntries; }
  int32_t Type() const { return m_type; }
  bool IsIdentity() const { return m_identity; }
  bool IsGammaValid() const { return m_gammaValid; }
  double Gamma() const { return m_gamma; }

 protected:
  int32_t Last() const { return m_count - 1; }

  int32_t m_count;
  uint16_t* m_pEntries;
  int32_t m_type;
  bool m_gammaValid;
  bool m_identity;
  double m_gamma;
  mutable bool m_monotonic;
  mutable bool m_monotonicStale;
};

// Single entries of a curve that CToneMap builds on 65536 entries, worked out without the table:
// each equals the entry a table built the same way holds at that index. For searches that read a
// few entries of many curves. Setting the curve it last had again costs nothing.
class CCurvePoints {
 public:
  // Makes At answer for SetLevels (black, white).
  void SetLevels(int32_t black, int32_t white);
  // Makes At answer for SetGammaSlopeLimited (gamma, maximumSlope).
  void SetGammaSlopeLimited(double gamma, double maximumSlope);
  // The entry at x (0..65535) of the curve set last; -1 when its build leaves that entry as it was.
  int32_t At(int32_t x) {
    if (m_kind != Kind::kGamma) return LevelsAt(x);
    if (x <= m_limit) return m_limitLine.At(x);
    return Unlimited(x);
  }

  // What SetSegment (x0, y0, x1, y1) writes into a table of last + 1 entries.
  struct Line {
    int64_t from = 1, to = 0;  // the run of entries on the line
    int64_t start = 0, slope = 0;
    int32_t endX = -1, endValue = 0;  // the end point, written last
    int32_t last = 65535;
    static Line Of(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t last);
    // The entry at x, or -1 when the segment does not write it.
    int32_t At(int64_t x) const {
      if (x == endX) return endValue;
      if (x < from || x > to) return -1;
      const int64_t v = (start + slope * (x - from)) >> 15;
      return static_cast<int32_t>(v < 0 ? 0 : v > last ? last : v);
    }
  };

 private:
  enum class Kind { kNone, kLevels, kGamma };
  int32_t LevelsAt(int32_t x) const;
  // SetGamma's entry, before the dark end is limited: segments of 256 entries between exact values,
  // each segment's first entry overwriting the end of the one before.
  int32_t Unlimited(int32_t x) {
    if (m_identity) return x;
    const int32_t k = x >> 8 < 255 ? x >> 8 : 255;
    if (!m_known[k]) MakeSegment(k);
    return m_segments[k].At(x);
  }
  // SetGamma's segment k (entries 256 k to 256 k + 256).
  void MakeSegment(int32_t k);
  // The exact value at the start of segment k (k = 256: at the last entry).
  int32_t Node(int32_t k);

  Kind m_kind = Kind::kNone;
  Line m_levels[3];  // SetLevels' segments, the last written last
  int32_t m_black = 0, m_white = 0;
  double m_gamma = 0, m_slopeLimit = 0;
  bool m_identity = true;
  double m_power = 1.0;
  Line m_limitLine;  // the straight dark end
  int32_t m_limit = 1;
  Line m_segments[256];
  bool m_known[256] = {};
  int32_t m_nodes[257] = {};
  bool m_nodeKnown[257] = {};
};

// Film characteristic curves from a table of density rows (d0, d1, d2).
class CGammaToneMap : public CToneMap {
 public:
  CGammaToneMap(int32_t count, const double (*table)[3], double step, uint16_t rows, uint16_t splitRow);
  ~CGammaToneMap() override;

  // As SetFilmCurve, every input coordinate first passed through the inverse of the gamma curve.
  virtual bool SetFilmCurveGamma(double shift, double shoulder, double toe, double gamma);
  // Returns whether the table was rebuilt (false when the parameters are those of the last build).
  virtual bool SetFilmCurve(double shift, double shoulder, double toe);

  int32_t DensityToIndex(double d) const;
  double FilmCurveValue(int32_t row, double shoulder, double toe) const;

 private:
  bool Build(double shift, double shoulder, double toe, const CToneMap* inputMap);

  const double (*m_pTable)[3];
  double m_step;
  uint16_t m_rows;
  uint16_t m_splitRow;
  double m_shoulder = -2.0;
  double m_toe = 0.0;
  double m_shift = 0.0;
  double m_lastGamma = 0.0;
  CToneMap* m_pAux = nullptr;
};
