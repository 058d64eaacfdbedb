// The animation library ("KyAnimation", after "KyMesh", "KySluiceway" and
// "KyMain"): its start-up registers the file loaders of the 81 class names
// (four older ones load as newer classes), the three post-load conversions,
// and sets the name constants and the "end" match below; its
// shutdown removes them. The key function tables are filled
// during static initialisation, before either runs. A second start-up or
// shutdown in the same state does nothing. Main thread.
#pragma once

#include <cstdint>

#include "tov/Strings/InternedString.h"

class KyTextKeyMatch;

namespace KyAnimationLibrary {

void Init();
void Shutdown();
bool IsInitialised();

}  // namespace KyAnimationLibrary

// Names every part of the library agrees on, set by the start-up (empty
// before it and after the shutdown).
namespace KyAnimation {

const KyFixedString& FlipControllerName();          // "KyFlipController"
const KyFixedString& GeomMorpherControllerName();   // "KyGeomMorpherController"
const KyFixedString& MorphWeightsControllerName();  // "KyMorphWeightsController"
const KyFixedString& EmitParticlesControllerName(); // "KyPSEmitParticlesCtlr"
const KyFixedString& TransformControllerName();     // "KyTransformController"
const KyFixedString& BirthRateName();               // "BirthRate"
const KyFixedString& EmitterActiveName();           // "EmitterActive"
const KyFixedString& NonAccumSuffix();  // " NonAccum"
uint32_t NonAccumSuffixLength();        // 9
const KyFixedString& StartKey();        // "start"
const KyFixedString& EndKey();          // "end"
const KyFixedString& MorphPrefix();     // "morph:"
uint32_t MorphPrefixLength();           // 6
// The one match object for the key "end" (counted; it outlives the
// shutdown while others hold it). Null outside start-up and shutdown.
KyTextKeyMatch* EndKeyMatch();

}  // namespace KyAnimation
