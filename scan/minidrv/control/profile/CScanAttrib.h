// The parsed scanner profile of one model: every section checked against its range, with
// built-in values for sections that are missing or out of range.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SpfRecords.h"

class CScannerProfile;
class CTraceLog;

class CScanAttrib {
 public:
  // Reads every section from the profile "qx" + profileName (device text as CScannerProfile takes
  // it). ccdType "Sony", "NEC" or "Toshiba" looks sections up with the suffix SN, NC or TS.
  CScanAttrib(const char* profileName, const char* ccdType, const char* deviceText, uint32_t deviceTextSize);
  virtual ~CScanAttrib();
  CScanAttrib(const CScanAttrib&) = delete;
  CScanAttrib& operator=(const CScanAttrib&) = delete;

  // Record getters copy the whole record into the caller's buffer.
  virtual void GetNegCoeffs(SpfCoefficients* out);
  virtual void GetSlideCoeffs(SpfCoefficients* out);
  virtual void GetSlideCoeffs2(SpfCoefficients* out);
  virtual void GetSlideMatrix(SpfMatrix3x3* out);
  virtual void GetFBMatrix(SpfMatrix3x3* out);
  virtual void GetADFMatrix(SpfMatrix3x3* out);
  virtual void GetPostMatrix(SpfMatrix3x3* out);
  virtual void GetNeg6x3(SpfNegMatrix6x3* out);
  virtual void GetSharpSmooth(SpfSharpSmooth* out);
  virtual void GetSharpSmooth2(SpfSharpSmooth2* out);
  virtual void GetSlideSharpSmooth(SpfSharpSmooth* out);
  virtual void GetSlideSharpSmooth2(SpfSharpSmooth2* out);
  virtual void GetNegSharpSmooth(SpfSharpSmooth* out);
  virtual void GetNegSharpSmooth2(SpfSharpSmooth2* out);
  virtual void GetDarkValues(SpfDarkValues* out);
  virtual void GetDarkValues2(SpfDarkValues2* out);
  virtual void GetDefaults(SpfDefaults* out);
  virtual void GetFBCoeffs(SpfCoefficients* out);
  virtual void GetADFCoeffs(SpfCoefficients* out);
  // List getters: a copy in task memory (CoTaskMemFree) and its count; 0 and null without a list.
  virtual void GetExclusionAreas(uint32_t* count, SpfExclusionArea** entries);
  virtual void hasMaxPixSections(uint8_t* out);
  virtual void GetFBMaxPix(SpfMatrix3x3* out);
  virtual void GetADFMaxPix(SpfMatrix3x3* out);
  virtual void GetFBCoeffsMaxPix(SpfCoefficients* out);
  virtual void GetSharpSmoothMaxPix(SpfSharpSmooth* out);
  virtual void GetJpegQFactor24(uint32_t* count, SpfJpegQFactorEntry** entries);
  virtual void GetJpegQFactor8(uint32_t* count, SpfJpegQFactorEntry** entries);
  virtual void GetJpegQFactor1(uint32_t* count, SpfJpegQFactorEntry** entries);
  virtual void GetGray(SpfGrayWeights* out);
  virtual void GetSlideDefaultSelection(SpfDefaultSelection* out);
  virtual void GetNegDefaultSelection(SpfDefaultSelection* out);
  virtual void GetSoftenCenter(SpfSoftenCenter* out);
  virtual void GetFBDestreak(uint32_t* count, SpfDestreakEntry** entries);
  virtual void GetSlideDestreak(uint32_t* count, SpfDestreakEntry** entries);
  virtual void GetNegDestreak(uint32_t* count, SpfDestreakEntry** entries);
  virtual void GetFBDustNScratch(uint32_t* count, SpfDustScratchEntry** entries);
  virtual void GetSlideDustNScratch(uint32_t* count, SpfDustScratchEntry** entries);
  virtual void GetNegDustNScratch(uint32_t* count, SpfDustScratchEntry** entries);
  virtual void GetLargeFormatDustNScratch(uint32_t* count, SpfDustScratchEntry** entries);
  // Writes the eleven DEFAULTS values to the trace log, one line each at level 0x40.
  virtual void DumpDefaults();

  static bool InRange(const double* values, uint32_t count, double low, double high);

 private:
  // Looks the section up for n values; true when found in full and every value lies in [low, high].
  bool Parse(const char* keyword, uint16_t n, double low, double high, std::vector<double>& values) const;
  void ParseMatrix(const char* keyword, SpfMatrix3x3& record, bool maxPix);
  void ParseSections();
  void LoadDefaults();
  template <class Entry>
  void ParseList(const char* keyword, uint32_t k, double limit, std::vector<Entry>& list);

  void Trace(uint32_t level, const char* format, ...) const;

  std::unique_ptr<CTraceLog> m_pTraceLog;
  const CScannerProfile* m_pProfile = nullptr;
  std::string m_suffix;

  SpfMatrix3x3 m_slide{}, m_fb{}, m_adf{}, m_post{}, m_fbMaxPix{}, m_adfMaxPix{};
  SpfNegMatrix6x3 m_neg6x3{};
  SpfCoefficients m_negCoeffs{}, m_slideCoeffs{}, m_fbCoeffs{}, m_adfCoeffs{}, m_fbCoeffsMaxPix{};
  SpfSharpSmooth m_sharpSmooth{}, m_slideSharpSmooth{}, m_negSharpSmooth{}, m_sharpSmoothMaxPix{};
  SpfSharpSmooth2 m_sharpSmooth2{}, m_slideSharpSmooth2{}, m_negSharpSmooth2{};
  SpfDarkValues2 m_dark{};
  SpfDefaults m_defaults{};
  SpfGrayWeights m_gray{};
  SpfDefaultSelection m_slideSelection{}, m_negSelection{};
  SpfSoftenCenter m_softenCenter{};
  uint8_t m_hasMaxPix = 0;
  std::vector<SpfExclusionArea> m_exclusionAreas;
  std::vector<SpfJpegQFactorEntry> m_jpeg24, m_jpeg8, m_jpeg1;
  std::vector<SpfDestreakEntry> m_fbDestreak, m_slideDestreak, m_negDestreak;
  std::vector<SpfDustScratchEntry> m_fbDust, m_slideDust, m_negDust, m_largeFormatDust;
};
