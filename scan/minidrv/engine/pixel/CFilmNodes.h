// Film in optical density: the shared density tables, the negative-film node (cross-density
// terms and the POST matrix) and the density balancer of slides.
#pragma once

#include <cstdint>
#include <memory>

#include "CFilterNode.h"
#include "CToneMap.h"

// A handle on the process's density and transmittance tables (65536 entries each; density 0..4
// spans 0..65535). The tables are freed with the last handle.
class CDensityTables {
 public:
  CDensityTables();
  ~CDensityTables();
  CDensityTables(const CDensityTables&) = delete;
  CDensityTables& operator=(const CDensityTables&) = delete;

  // Builds the tables that do not exist yet; true when both exist.
  bool Build();
  uint16_t ToDensity(int32_t i) const;
  uint16_t FromDensity(int32_t i) const;
  // The tables themselves (65536 entries each) once built.
  const uint16_t* DensityTable() const;
  const uint16_t* TransmittanceTable() const;
  static int32_t Users();
  static bool Built();
};

class CFilmProfile : public CFilterNode {
 public:
  explicit CFilmProfile(AttributeBus* bus);
  bool Prepare();
  void Convert(uint16_t& red, uint16_t& green, uint16_t& blue) const;

  int32_t k[18] = {};
  int32_t p[9] = {};

 private:
  CDensityTables m_tables;
};

class CNegativeFilmNode : public CFilterNode {
 public:
  explicit CNegativeFilmNode(AttributeBus* bus);
  ~CNegativeFilmNode() override;
  PipelineStatus TransformColor(ColorRecord* record) override;
  PipelineStatus PreOpen() override;
  PipelineStatus ProcessLines(int32_t& count, CLineBand* band) override;

  const CFilmProfile* Profile() const { return m_pProfile.get(); }

 private:
  std::unique_ptr<CFilmProfile> m_pProfile;
};

class CDensityBalance {
 public:
  bool Prepare();
  void SetReference(uint16_t red, uint16_t green, uint16_t blue);
  void Apply(const CToneMap& curve, uint16_t& red, uint16_t& green, uint16_t& blue) const;

  int32_t reference[3] = {65535, 65535, 65535};

 private:
  CDensityTables m_tables;
};
