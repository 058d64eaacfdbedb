// Older clips name interpolators, not evaluators: one interpolator becomes
// one evaluator of its value kind (sharing its key data, or a constant
// evaluator of its pose), tagged with the item's five names. Transform
// (keyed, B-spline, path, look-at), quaternion, point3, float, bool and
// colour interpolators, plain and B-spline, convert; anything else answers
// null, and the item is skipped. Loading thread, inside the load.
#pragma once

#include "engine/main/object/KyObject.h"
#include "tov/Strings/InternedString.h"

class KyEvaluator;
class KyInterpolator;

// An older item's names: object, property type, controller type,
// controller id, interpolator id.
struct KyLegacyItemNames {
    KyFixedString names[5];
};

// A new evaluator, or null when the interpolator cannot be converted.
// `collapse` reduces the interpolator's constant channels first.
KyEvaluator* ConvertInterpolatorToEvaluator(KyInterpolator* interpolator, const KyLegacyItemNames& record,
                                           bool collapse);
// Older controller class names by their present ones; others unchanged.
KyFixedString RenameLegacyCtlrType(const KyFixedString& controllerType);
