/*
 * Finds an entity's actor, a node in its scene or an entity linked from the root, then does one
 * small thing with it and reports a miss through its return value, often also through a warning
 * bit. Sequence calls go through ActorOf; play, blend and start share Activate, which turns the
 * name into an id before asking the animation service. Node calls start from TQFindNode, and root
 * lookups chain Follow from link to link. The only state kept here is the set of warning bits;
 * everything else lives in the world, the actors and the scene.
 */
#include "game/presentation/highway/PresentationHelpers.h"

#include <cmath>

#include "engine/main/render/KyCamera.h"
#include "engine/main/scene/KyNode.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "tov/Strings/InternedString.h"

namespace {

// Bits are only ever added by Warn, so a repeated miss changes nothing and the record stays until
// TQClearPresentationWarnings empties it.
uint32_t s_warnings = 0;

void Warn(TQPresentationWarning warning) { s_warnings |= warning; }

// The id space of the animation service: -2 is its kNoSequence.
uint32_t ToService(int32_t sequence) { return static_cast<uint32_t>(sequence); }
// The two casts keep the bits, so ids survive the round trip: -2 becomes 0xFFFFFFFE and comes back
// as -2. That lets kTQNoSequence and the service's own value stand for each other.
int32_t FromService(uint32_t sequence) { return static_cast<int32_t>(sequence); }

// Null covers three cases: no animation service, an invalid entity, or an entity without an actor.
// A non-null answer also proves the service exists, which is why callers then use
// world.GetAnimation() without testing it again.
tun::IActorAnimation* ActorOf(ITQHighwayWorld& world, tun::EntityID entity) {
    tun::IAnimationService* animation = world.GetAnimation();
    if (animation == nullptr || entity == tun::kInvalidEntityID) return nullptr;
    return animation->GetActorAnimation(entity);
}

// Returns the id that was started, or kTQNoSequence. A missing actor, an empty name and an unknown
// name set the play warning; an activation the service refuses does not.
int32_t Activate(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name, bool deactivateFirst,
                 bool notifyEnd, float weight, float frequency, float startOffset) {
    tun::IActorAnimation* actor = ActorOf(world, entity);
    if (actor == nullptr || name.empty()) {
        Warn(kTQWarnPlaySequence);
        return kTQNoSequence;
    }
    const uint32_t sequence = actor->GetSequenceID(tov::utf8string(name.c_str()));
    if (sequence == tun::kNoSequence) {
        Warn(kTQWarnPlaySequence);
        return kTQNoSequence;
    }
    tun::IAnimationService* animation = world.GetAnimation();
    // Stops a running instance with a zero time first, so the activation below begins afresh.
    // Blend and start skip this and leave a running instance as it is.
    if (deactivateFirst) animation->DeactivateSequence(entity, sequence, 0.0f);
    if (!animation->ActivateSequence(entity, sequence, notifyEnd, 0, weight, 0.0f, 0.0f, tun::kNoSequence,
                                     frequency, startOffset, false, 0.0f)) {
        return kTQNoSequence;
    }
    return FromService(sequence);
}

}  // namespace

uint32_t TQPresentationWarnings() { return s_warnings; }
void TQClearPresentationWarnings() { s_warnings = 0; }

bool TQEntityHasActor(ITQHighwayWorld& world, tun::EntityID entity) { return ActorOf(world, entity) != nullptr; }

// An invalid entity is never passed to the world; it ends in the same null and warning as an
// entity without a root.
KyNode* TQGetEntityActorRoot(ITQHighwayWorld& world, tun::EntityID entity) {
    KyNode* root = entity == tun::kInvalidEntityID ? nullptr : world.GetActorRoot(entity);
    if (root == nullptr) Warn(kTQWarnActorRoot);
    return root;
}

void TQResetEntityAnimation(ITQHighwayWorld& world, tun::EntityID entity) {
    tun::IActorAnimation* actor = ActorOf(world, entity);
    if (actor == nullptr) {
        Warn(kTQWarnResetAnimation);
        return;
    }
    actor->Reset();
}

// For callers that already hold the actor. Null is an accepted input here and sets no warning,
// unlike in TQResetEntityAnimation.
void TQResetActor(tun::IActorAnimation* actor) {
    if (actor != nullptr) actor->Reset();
}

// A pure query: a miss is silent, so it can be used to probe whether an actor has a sequence.
int32_t TQGetEntitySequenceID(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name) {
    tun::IActorAnimation* actor = ActorOf(world, entity);
    if (actor == nullptr || name.empty()) return kTQNoSequence;
    return FromService(actor->GetSequenceID(tov::utf8string(name.c_str())));
}

// Plays at full weight from offset 0, stopping the sequence first if it is already running.
int32_t TQPlayEntitySequence(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name,
                             float frequency, bool notifyEnd) {
    return Activate(world, entity, name, true, notifyEnd, 1.0f, frequency, 0.0f);
}

int32_t TQBlendEntitySequence(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name,
                              float frequency, float weight) {
    return Activate(world, entity, name, false, false, weight, frequency, 0.0f);
}

int32_t TQStartEntitySequence(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name,
                              float weight, float frequency, float startOffset) {
    return Activate(world, entity, name, false, false, weight, frequency, startOffset);
}

// Makes the sequence the actor's target instead of activating it through the service. Misses are
// silent and answer kTQNoSequence.
int32_t TQSetEntityTargetSequence(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name,
                                  float frequency, bool notifyEnd) {
    tun::IActorAnimation* actor = ActorOf(world, entity);
    if (actor == nullptr || name.empty()) return kTQNoSequence;
    const uint32_t sequence = actor->GetSequenceID(tov::utf8string(name.c_str()));
    if (sequence == tun::kNoSequence) return kTQNoSequence;
    // A missing record skips only the frequency and the target is still set, whereas
    // TQSetEntityTargetSequenceById gives up in that case.
    if (tun::IAnimationSequence* record = actor->GetSequence(sequence)) record->SetFrequency(frequency);
    actor->SetTargetAnimation(sequence);
    (void)notifyEnd;  // the headless actors raise no end events
    return FromService(sequence);
}

void TQSetEntityTargetSequenceById(ITQHighwayWorld& world, tun::EntityID entity, int32_t sequence,
                                   float frequency) {
    tun::IActorAnimation* actor = ActorOf(world, entity);
    if (actor == nullptr || sequence == kTQNoSequence) return;
    tun::IAnimationSequence* record = actor->GetSequence(ToService(sequence));
    if (record == nullptr) return;
    record->SetFrequency(frequency);
    actor->SetTargetAnimation(ToService(sequence));
}

void TQSetEntitySequenceWeight(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name,
                               float weight) {
    TQSetEntitySequenceWeightByKey(world, entity, tov::utf8string(name.c_str()), weight);
}

void TQSetEntitySequenceWeightByKey(ITQHighwayWorld& world, tun::EntityID entity, const tov::utf8string& name,
                                    float weight) {
    tun::IActorAnimation* actor = ActorOf(world, entity);
    if (actor == nullptr) {
        Warn(kTQWarnSequenceWeight);
        return;
    }
    const uint32_t sequence = actor->GetSequenceID(name);
    if (sequence == tun::kNoSequence) return;
    // The weight reaches only a sequence that is active now; for an inactive one the call does
    // nothing and nothing is stored for later. Negative weights become 0 while large ones pass
    // through: -0.25 gives 0, 1.5 stays 1.5.
    if (tun::IAnimationSequence* active = actor->GetActiveSequence(sequence)) {
        active->SetWeight(weight < 0.0f ? 0.0f : weight);
    }
}

void TQStopEntitySequence(ITQHighwayWorld& world, tun::EntityID entity, int32_t sequence) {
    if (sequence == kTQNoSequence || ActorOf(world, entity) == nullptr) return;
    world.GetAnimation()->DeactivateSequence(entity, ToService(sequence), 0.0f);
}

void TQStopEntitySequenceByName(ITQHighwayWorld& world, tun::EntityID entity, const std::string& name) {
    tun::IActorAnimation* actor = ActorOf(world, entity);
    if (actor == nullptr) {
        Warn(kTQWarnStopByName);
        return;
    }
    const uint32_t sequence = actor->GetSequenceID(tov::utf8string(name.c_str()));
    if (sequence != tun::kNoSequence) world.GetAnimation()->DeactivateSequence(entity, sequence, 0.0f);
}

// No sequence, no actor and a failed read all count as finished, so a caller waiting for the end
// is not left waiting on something that cannot play.
bool TQIsSequenceFinished(ITQHighwayWorld& world, tun::EntityID entity, int32_t sequence) {
    if (sequence == kTQNoSequence || ActorOf(world, entity) == nullptr) return true;
    double endTime = 0.0, actorTime = 0.0;
    if (!world.GetSequenceEnd(entity, ToService(sequence), endTime, actorTime)) return true;
    // The tolerance ends the wait slightly early: with an end of 2.0, an actor time of 1.995 is
    // finished and 1.98 is not. A time past the end gives a negative difference, which also
    // counts.
    return endTime - actorTime < 0.01;
}

bool TQIsCurrentSequence(ITQHighwayWorld& world, tun::EntityID entity, int32_t sequence) {
    tun::IActorAnimation* actor = ActorOf(world, entity);
    // kTQNoSequence is ruled out before the comparison, since an actor without a target could
    // otherwise match it.
    return actor != nullptr && sequence != kTQNoSequence && actor->GetTargetSequenceID() == ToService(sequence);
}

float TQSequenceDuration(ITQHighwayWorld& world, tun::EntityID entity, int32_t sequence, float frequency) {
    tun::IActorAnimation* actor = ActorOf(world, entity);
    // Written as a negated comparison so that NaN is rejected along with zero and negative values.
    // A sequence of duration 3 at frequency 1.5 lasts 2.
    if (actor == nullptr || sequence == kTQNoSequence || !(frequency > 0.0f)) return 0.0f;
    tun::IAnimationSequence* record = actor->GetSequence(ToService(sequence));
    return record == nullptr ? 0.0f : record->GetDuration() / frequency;
}

float TQReadEntityRate(ITQHighwayWorld& world, tun::EntityID entity, uint32_t property, float fallback) {
    float value = fallback;
    // The finite test is needed as well as the sign test, because NaN is not <= 0 and would slip
    // through.
    if (!world.ReadFloat32(entity, property, value) || !std::isfinite(value) || value <= 0.0f) return fallback;
    return value;
}

KyAVObject* TQFindNode(KyAVObject* scene, const std::string& name) {
    if (scene == nullptr || name.empty()) return nullptr;
    return scene->GetObjectByName(KyFixedString(name.c_str()));
}

bool TQGetNodeWorldPosition(KyAVObject* scene, const std::string& name, tov::Point3& out) {
    KyAVObject* node = TQFindNode(scene, name);
    if (node == nullptr) {
        Warn(kTQWarnNodePosition);
        return false;
    }
    // Written only on success; after a miss the caller's point keeps its old value.
    out = node->GetWorldTransform().translate;
    return true;
}

bool TQGetBoneTailPosition(KyAVObject* scene, tov::Point3& out) {
    KyAVObject* node = TQFindNode(scene, "bone_tail");
    if (node == nullptr) {
        Warn(kTQWarnBoneTail);
        return false;
    }
    // This is the translation relative to the bone's parent, not a world position as in
    // TQGetNodeWorldPosition.
    out = node->GetTranslate();
    return true;
}

// Moves the node to a world point while keeping its world rotation and scale, by working out the
// local transform that yields them under the current parent. Without a parent, the world transform
// is used as the local one.
bool TQSetNodeWorldPosition(KyAVObject* scene, const std::string& name, const tov::Point3& point) {
    KyAVObject* node = TQFindNode(scene, name);
    if (node == nullptr) {
        Warn(kTQWarnSetNodePosition);
        return false;
    }
    KyTransform world = node->GetWorldTransform();
    world.translate = point;
    KyTransform local = world;
    if (KyNode* parent = node->GetParent()) {
        // local = parent⁻¹ ∘ world, for rotations with uniform scale.
        const KyTransform& up = parent->GetWorldTransform();
        // A parent scale of 0 has no inverse; using 0 avoids the division and leaves the node with
        // zero local scale and translation.
        const float inverseScale = up.scale != 0.0f ? 1.0f / up.scale : 0.0f;
        // For a pure rotation the transpose is the inverse, so no general matrix inversion is
        // needed.
        local.rotate = up.rotate.TransposeTimes(world.rotate);
        local.scale = world.scale * inverseScale;
        // The offset is turned into the parent's axes, then divided by its scale. With an
        // unrotated parent at (10, 0, 0) and scale 2, the point (14, 0, 0) gives offset 4 and
        // local x 2.
        const tov::Point3 offset{point.x - up.translate.x, point.y - up.translate.y, point.z - up.translate.z};
        const tov::Point3 turned = up.rotate.Transpose() * offset;
        local.translate = {turned.x * inverseScale, turned.y * inverseScale, turned.z * inverseScale};
    }
    node->SetLocalTransform(local);
    // Must follow the local change, so that the world transforms are brought up to date with it.
    node->Update(0.0f, false);
    return true;
}

// The point is in the parent's space and is stored as given. A miss shares its warning bit with
// TQSetNodeWorldPosition.
bool TQSetNodeLocalPosition(KyAVObject* scene, const std::string& name, const tov::Point3& point) {
    KyAVObject* node = TQFindNode(scene, name);
    if (node == nullptr) {
        Warn(kTQWarnSetNodePosition);
        return false;
    }
    node->SetTranslate(point);
    node->Update(0.0f, false);
    return true;
}

KyCamera* TQFindSceneCamera(KyAVObject* scene) {
    if (scene == nullptr) return nullptr;
    if (KyCamera* camera = KyDynamicCast<KyCamera>(scene)) return camera;
    KyNode* node = KyDynamicCast<KyNode>(scene);
    if (node == nullptr) return nullptr;
    for (uint32_t index = 0; index < node->GetChildCount(); ++index) {
        // Recursion handles null children through the test at the top, and the first hit ends the
        // search, so child order decides between several cameras.
        if (KyCamera* camera = TQFindSceneCamera(node->GetAt(index))) return camera;
    }
    return nullptr;
}

namespace {
// An invalid start passes straight through as invalid, so calls can be nested without checking
// each link. A failed read also answers invalid, whatever was put in next.
tun::EntityID Follow(ITQHighwayWorld& world, tun::EntityID from, uint32_t property) {
    tun::EntityID next = tun::kInvalidEntityID;
    if (from == tun::kInvalidEntityID || !world.ReadEntityRef(from, property, next)) return tun::kInvalidEntityID;
    return next;
}
}  // namespace

tun::EntityID TQGetGameRootEntity(ITQHighwayWorld& world) {
    return Follow(world, Follow(world, world.GetRootEntity(), 0xCA3B7DBB), 0xF7CA15D4);
}
tun::EntityID TQGetDialogRootEntity(ITQHighwayWorld& world) {
    return Follow(world, Follow(world, world.GetRootEntity(), 0xCA3B7DBB), 0xB1E4E947);
}
tun::EntityID TQGetRootLinkedEntity(ITQHighwayWorld& world) {
    // Two links further on from the game root, so a break in any of the four links gives the
    // invalid id.
    return Follow(world, Follow(world, TQGetGameRootEntity(world), 0x10F66433), 0xC56D50BA);
}
tun::EntityID TQGetGameRootReference(ITQHighwayWorld& world) {
    return Follow(world, TQGetGameRootEntity(world), 0xE5B6F215);
}
tun::EntityID TQGetRootKeyedEntity(ITQHighwayWorld& world, const std::string& key) {
    const tun::EntityID root = TQGetGameRootEntity(world);
    tun::EntityID found = tun::kInvalidEntityID;
    if (key.empty() || root == tun::kInvalidEntityID) return tun::kInvalidEntityID;
    return world.ReadKeyedEntityRef(root, 0xEF6CDD8D, key, found) ? found : tun::kInvalidEntityID;
}
bool TQHasRootKeyedEntity(ITQHighwayWorld& world, const std::string& key) {
    const tun::EntityID root = TQGetGameRootEntity(world);
    tun::EntityID found = tun::kInvalidEntityID;
    // Reports only that the keyed read succeeded; the entity it found is not examined.
    return !key.empty() && root != tun::kInvalidEntityID && world.ReadKeyedEntityRef(root, 0xEF6CDD8D, key, found);
}

namespace {
constexpr uint32_t kLoadingScreenHolderLink = 0x69FF6F94;
constexpr uint32_t kLoadingScreenLink = 0xCE75EE67;
constexpr uint32_t kMovieReadyProperty = 0x17AEBA8E;
constexpr uint32_t kActiveProperty = 0xF0E8DC8B;

bool ReadsTrue(ITQHighwayWorld& world, tun::EntityID entity, uint32_t property) {
    bool value = false;
    // A property that cannot be read counts as false.
    return world.ReadBool(entity, property, value) && value;
}
}  // namespace

tun::EntityID TQGetLoadingScreenEntity(ITQHighwayWorld& world) {
    const tun::EntityID screen = Follow(
        world, Follow(world, world.GetRootEntity(), kLoadingScreenHolderLink), kLoadingScreenLink);
    // The validity test comes first, so the two properties are read only from a valid entity.
    if (screen == tun::kInvalidEntityID || !ReadsTrue(world, screen, kMovieReadyProperty) ||
        !ReadsTrue(world, screen, kActiveProperty)) {
        return tun::kInvalidEntityID;
    }
    return screen;
}

bool TQGetEntityFloat(ITQHighwayWorld& world, tun::EntityID entity, uint32_t property,
                      float& value) {
    if (entity == tun::kInvalidEntityID || !world.Exists(entity)) return false;
    // Reads into a copy, so a failed read cannot disturb the caller's value even if it wrote
    // something.
    float read = value;
    if (!world.ReadFloat32(entity, property, read)) return false;
    value = read;
    return true;
}

// Nothing is queued when the screen is not ready or not active: the answer is false and a caller
// that still wants the fade has to ask again.
bool TQFadeOutLoadingScreen(ITQHighwayWorld& world) {
    const tun::EntityID screen = TQGetLoadingScreenEntity(world);
    return screen != tun::kInvalidEntityID &&
           world.InvokeActionscript(screen, "FadeOutLoadingScreen", "");
}

// Passes the same gate as the fade out, so the screen must already be active before it can be
// faded in.
bool TQFadeInLoadingScreen(ITQHighwayWorld& world) {
    const tun::EntityID screen = TQGetLoadingScreenEntity(world);
    // The movie's function takes one argument it does not read.
    return screen != tun::kInvalidEntityID &&
           world.InvokeActionscript(screen, "FadeInLoadingScreen", "DUMMY");
}
