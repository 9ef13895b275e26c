// CFeatureModel: construction and destruction.
#include "CFeatureModel.h"

CFeatureModel::CFeatureModel() = default;
CFeatureModel::~CFeatureModel() = default;
