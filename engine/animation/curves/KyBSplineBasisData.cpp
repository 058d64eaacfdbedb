#include "engine/animation/curves/KyBSplineBasisData.h"

KY_IMPLEMENT_RTTI(KyBSplineBasisData, KyObject)
