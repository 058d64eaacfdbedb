// The show-light classes' builtin-model registration.
#include "game/presentation/showlights/ShowLightModels.h"

#include "game/presentation/showlights/ShowLightBehaviors.h"
#include "game/presentation/showlights/ShowLightSets.h"
#include "runtime/tun/Models/FlatModelManager.h"

// Hands the flat-model manager a name, an id and a Create function for the sequence, the section
// set and the four behaviours. The &= evaluates its right side even when all is already false, so
// one refused registration does not keep the later ones from being tried; the result tells that
// something failed, not which.
bool TQRegisterShowLightModels(tun::FlatModelManager& models) {
    bool all = true;
    all &= models.RegisterBuiltinModel("TQSLSequence", TQSLSequence::kModelID, &TQSLSequence::Create);
    all &= models.RegisterBuiltinModel("TQSLSectionSet", TQSLSectionSet::kModelID, &TQSLSectionSet::Create);
    all &= models.RegisterBuiltinModel("TQSLBehaviorColor", TQSLBehaviorColor::kModelID, &TQSLBehaviorColor::Create);
    all &= models.RegisterBuiltinModel("TQSLBehaviorFading", TQSLBehaviorFading::kModelID,
                                       &TQSLBehaviorFading::Create);
    all &= models.RegisterBuiltinModel("TQSLBehaviorRotation", TQSLBehaviorRotation::kModelID,
                                       &TQSLBehaviorRotation::Create);
    all &= models.RegisterBuiltinModel("TQSLBehaviorAnimation", TQSLBehaviorAnimation::kModelID,
                                       &TQSLBehaviorAnimation::Create);
    return all;
}
