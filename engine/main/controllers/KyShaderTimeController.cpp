// The shader time controller's type record and key range.
#include "engine/main/controllers/KyShaderTimeController.h"

#include <cfloat>

KY_IMPLEMENT_RTTI(KyShaderTimeController, KyTimeController)

KyShaderTimeController::KyShaderTimeController() { SetKeyRange(-FLT_MAX, FLT_MAX); }
