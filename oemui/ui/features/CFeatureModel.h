// CFeatureModel: the plug-in's model of the core driver's features. The plug-in object embeds one;
// it holds the current OEMCUIPPARAM, the PDL and the start-on-standard-page flag (the model's rules
// come with the feature model).
#pragma once

#include "CTabData.h"

class CFeatureModel : public CTabData {
 public:
  CFeatureModel();
  ~CFeatureModel();
  CFeatureModel(const CFeatureModel&) = delete;
  CFeatureModel& operator=(const CFeatureModel&) = delete;

  POEMCUIPPARAM m_param = nullptr;
  DWORD m_pdl = 0;
  DWORD m_startOnStandardPage = 0;
  // The highest page position activated in the open sheet (-1 none); the page at that position
  // commits the tabs at Apply.
  int m_pagePosition = -1;
  DWORD m_rightToLeft = 0;
};
