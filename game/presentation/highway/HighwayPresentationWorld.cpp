// The presentation steps' world over the highway's.
#include "game/presentation/highway/HighwayPresentationWorld.h"

#include <string>

#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/PresentationHelpers.h"
#include "game/presentation/render/ClipFadeEffect.h"

namespace {

// Building a std::string from a null pointer is undefined, so a null name becomes an empty one
// here before it reaches the helpers that take a string.
std::string Text(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

bool TQHighwayPresentationWorld::HasGameRoot() {
    return TQGetGameRootEntity(m_world) != tun::kInvalidEntityID;
}

tun::EntityID TQHighwayPresentationWorld::GetGameRootEntity() {
    return TQGetGameRootEntity(m_world);
}

tun::EntityID TQHighwayPresentationWorld::FindRootEntityByName(const char* name) {
    return TQGetRootKeyedEntity(m_world, Text(name));
}

// The steps' "root-linked" entity is the one the game root names directly;
// the helper of that name reaches the root's scene, which the steps call
// the presentation scene.
tun::EntityID TQHighwayPresentationWorld::GetRootLinkedEntity() {
    // The names cross over: this answers the root's direct reference, while the helper called
    // TQGetRootLinkedEntity serves GetPresentationSceneEntity. Swapping them to match by name
    // would hand the steps the wrong entity.
    return TQGetGameRootReference(m_world);
}

tun::EntityID TQHighwayPresentationWorld::GetPresentationSceneEntity() {
    return TQGetRootLinkedEntity(m_world);
}

tun::EntityID TQHighwayPresentationWorld::FindGameEntityKeyed(const char* key) {
    const tun::EntityID game = GetGameEntity();
    tun::EntityID found = tun::kInvalidEntityID;
    // The order of the tests matters: key must be known to be non-null before the read turns it
    // into a std::string. No game entity, an empty key and a failed read all end in the invalid
    // id.
    if (game == tun::kInvalidEntityID || key == nullptr || key[0] == '\0' ||
        !m_world.ReadKeyedEntityRef(game, kGameEntityMapProperty, key, found)) {
        return tun::kInvalidEntityID;
    }
    return found;
}

// The id is asked for anew on each call and never stored here, so a change of game is picked up at
// once. An empty callback counts as no game, since calling an empty std::function throws. An id
// whose entity has left the world also becomes the invalid id.
tun::EntityID TQHighwayPresentationWorld::GetGameEntity() {
    const tun::EntityID game = m_gameEntity ? m_gameEntity() : tun::kInvalidEntityID;
    return game != tun::kInvalidEntityID && m_world.Exists(game) ? game : tun::kInvalidEntityID;
}

// With an invalid entity the world is not asked and value keeps what the caller put in it, so
// callers should set it beforehand or test the result.
bool TQHighwayPresentationWorld::ReadBool(tun::EntityID entity, uint32_t property, bool& value) {
    return entity != tun::kInvalidEntityID && m_world.ReadBool(entity, property, value);
}

void TQHighwayPresentationWorld::WriteBool(tun::EntityID entity, uint32_t property, bool value) {
    if (entity != tun::kInvalidEntityID) m_world.WriteBool(entity, property, value);
}

void TQHighwayPresentationWorld::ResetProperty(tun::EntityID entity, uint32_t property) {
    if (entity != tun::kInvalidEntityID) m_world.ResetProperty(entity, property);
}

void TQHighwayPresentationWorld::CallImmediateBehavior(tun::EntityID entity, uint32_t behavior) {
    // The empty braces are the argument bytes: behaviours called this way get none.
    if (entity != tun::kInvalidEntityID) m_world.CallImmediateBehavior(entity, behavior, {});
}

bool TQHighwayPresentationWorld::HasAnimationSequence(tun::EntityID entity, const char* sequence) {
    return TQGetEntitySequenceID(m_world, entity, Text(sequence)) != kTQNoSequence;
}

int32_t TQHighwayPresentationWorld::PlayAnimation(tun::EntityID entity, const char* sequence,
                                                  float speed, bool endCallback) {
    return TQPlayEntitySequence(m_world, entity, Text(sequence), speed, endCallback);
}

bool TQHighwayPresentationWorld::IsAnimationDone(tun::EntityID entity, int32_t sequence) {
    return TQIsSequenceFinished(m_world, entity, sequence);
}

void TQHighwayPresentationWorld::ResetAnimation(tun::EntityID entity) {
    TQResetEntityAnimation(m_world, entity);
}

bool TQHighwayPresentationWorld::InvokeActionscript(tun::EntityID entity, const char* function,
                                                    const char* argument) {
    // A null function is refused with false, but a null argument still makes the call, with an
    // empty text in its place.
    return entity != tun::kInvalidEntityID && function != nullptr &&
           m_world.InvokeActionscript(entity, function, argument != nullptr ? argument : "");
}

void TQHighwayPresentationWorld::FadeInLoadingScreen() {
    TQFadeInLoadingScreen(m_world);
}

void TQHighwayPresentationWorld::FadeOutLoadingScreen() {
    TQFadeOutLoadingScreen(m_world);
}

void TQHighwayPresentationWorld::FadeClipEffects(float seconds) {
    ITQClipFadeEffect* fade = m_world.GetClipFade();
    if (fade == nullptr) return;
    for (uint32_t slot = 0; slot < TQClipFadeEffect::kSlotCount; ++slot) {
        // Both calls are needed for each slot: the first takes down what is showing, the second
        // drops a fade-in still waiting, which could otherwise bring the slot back after the fade.
        fade->FadeOutSlot(slot, seconds);
        fade->CancelSlotFadeIn(slot);
    }
}
