// Actor sequences, stretched entities and camera controllers.
#include "game/play/EntityHelpers.h"

#include <cmath>
#include <cstring>

#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/Properties/PropertyTypes.h"

// A null service, the invalid entity or kNoSequence makes the call a no-op, so callers may stop a
// sequence they never started.
void TQStopActorSequence(tun::IAnimationService* animation, tun::EntityID actor,
                         uint32_t sequence) {
    if (animation == nullptr || actor == tun::kInvalidEntityID || sequence == tun::kNoSequence)
        return;
    animation->DeactivateSequence(actor, sequence, 0.0f);
}

bool TQStartActorSequence(tun::IAnimationService* animation, tun::EntityID actor, uint32_t sequence,
                          float frequency, bool watchEnd, bool restart) {
    if (animation == nullptr || actor == tun::kInvalidEntityID || sequence == tun::kNoSequence)
        return false;
    // Stops the old run before the activation below; in the reverse order the stop would hit the
    // run just started.
    if (restart) animation->DeactivateSequence(actor, sequence, 0.0f);
    // The end flag makes the service listen for the sequence's end.
    animation->ActivateSequence(actor, sequence, watchEnd, 0, 1.0f, 0.0f, 0.0f, tun::kNoSequence,
                                frequency, 0.0f, false, 0.0f);
    // True means the request was handed to the service, whose outcome is not checked.
    return true;
}

namespace {

// Takes the pointer by reference so that the reset at the end releases the wrapper's own copy.
// With a.y = -10 and b.y = -30 the depths are 10 and 30, giving a depth scale of 20 and a depth
// offset of 20, the midpoint.
void Stretch(tun::EntityPtr& entity, float width, float offsetX, const tov::Point3& a,
             const tov::Point3& b) {
    if (entity == nullptr) return;
    const float nearDepth = -a.y;
    const float farDepth = -b.y;
    // The absolute value lets the two points come in either order; points at equal depth give a
    // depth scale of 0.
    const tov::Point3 scale{width, 1.0f, std::fabs(farDepth - nearDepth)};
    const tov::Point3 offset{offsetX, 0.0f, (nearDepth + farDepth) / 2.0f};
    entity->SetPropertyValue(kStretchScaleProperty, &scale, tun::Point3Type::kDataType);
    entity->SetPropertyValue(kStretchOffsetProperty, &offset, tun::Point3Type::kDataType);
    entity = nullptr;
}

}  // namespace

void TQStretchEntityBetween(tun::EntityPtr entity, float width, const tov::Point3& a,
                            const tov::Point3& b) {
    // A width of 4 gives a sideways offset of -2.
    Stretch(entity, width, -width / 2.0f, a, b);
}

void TQStretchEntityAlong(tun::EntityPtr entity, const tov::Point3& a, const tov::Point3& b) {
    Stretch(entity, 1.0f, 0.0f, a, b);
}

std::unique_ptr<TQCameraController> TQMakeCameraController(const char* name,
                                                           ITQCameraDirector* owner) {
    // Must come before the comparisons, since strcmp may not be given null. The names are matched
    // exactly, case included.
    if (name == nullptr) return nullptr;
    if (std::strcmp(name, "ScriptedCamera") == 0)
        return std::make_unique<TQCameraController>(TQCameraController::Kind::kScripted, owner);
    if (std::strcmp(name, "BotCamera") == 0)
        return std::make_unique<TQCameraController>(TQCameraController::Kind::kBot, owner);
    return nullptr;
}
