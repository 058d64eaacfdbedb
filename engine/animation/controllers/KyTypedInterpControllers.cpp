// The type records of the value-kind controller bases.
#include "engine/animation/controllers/KyTypedInterpControllers.h"

KY_IMPLEMENT_RTTI(KyFloatInterpController, KySingleInterpController)
KY_IMPLEMENT_RTTI(KyPoint3InterpController, KySingleInterpController)
KY_IMPLEMENT_RTTI(KyBoolInterpController, KySingleInterpController)
