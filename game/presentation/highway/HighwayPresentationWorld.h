// The presentation steps' world over the highway's: the game root and its
// named entities, the game entity's keyed entities, their properties and
// immediate behaviours, actors' sequences through the animation service,
// the loading screen's movie and the venue's clip fades. A step that asks
// for an animation gets the service's sequence id and hears "done" only
// once the actor has finished it; a fade reaches the loading screen's movie
// or the clip-fade effect, or nothing when the world has none.
//
// The session's times, sounds, tones and texts are not the highway's: those
// calls answer the base's, and the session's ports that own this world
// answer them.
//
// Main thread only.
#pragma once

#include <functional>

#include "game/play/SongFlowPorts.h"

class ITQHighwayWorld;

class TQHighwayPresentationWorld : public ITQPresentationWorld {
public:
    // The game entity's property that keys its cameras ("ScriptedCamera").
    static constexpr uint32_t kGameEntityMapProperty = 0xAAD2819D;

    // The world outlives this; gameEntity answers the id of the game whose
    // steps run (0 while there is none).
    TQHighwayPresentationWorld(ITQHighwayWorld& world, std::function<tun::EntityID()> gameEntity)
        : m_world(world), m_gameEntity(std::move(gameEntity)) {}

    // ---- Entities of the game root.
    bool HasGameRoot() override;
    tun::EntityID GetGameRootEntity() override;
    tun::EntityID FindRootEntityByName(const char* name) override;
    // The entity the game root names (its EntityRef 0xE5B6F215).
    tun::EntityID GetRootLinkedEntity() override;
    // The root's scene (EntityRef 0x10F66433, then that one's 0xC56D50BA).
    tun::EntityID GetPresentationSceneEntity() override;
    tun::EntityID FindGameEntityKeyed(const char* key) override;
    tun::EntityID GetGameEntity() override;
    bool ReadBool(tun::EntityID entity, uint32_t property, bool& value) override;
    void WriteBool(tun::EntityID entity, uint32_t property, bool value) override;
    void ResetProperty(tun::EntityID entity, uint32_t property) override;
    void CallImmediateBehavior(tun::EntityID entity, uint32_t behavior) override;
    // ---- Animations: the actor's sequences; -2 without actor or sequence.
    bool HasAnimationSequence(tun::EntityID entity, const char* sequence) override;
    int32_t PlayAnimation(tun::EntityID entity, const char* sequence, float speed,
                          bool endCallback) override;
    bool IsAnimationDone(tun::EntityID entity, int32_t sequence) override;
    void ResetAnimation(tun::EntityID entity) override;
    // ---- Movies, the loading screen and the clip fade.
    bool InvokeActionscript(tun::EntityID entity, const char* function,
                            const char* argument) override;
    void FadeInLoadingScreen() override;
    void FadeOutLoadingScreen() override;
    // Every slot of the venue's clip-fade effect fades out over the time
    // (its pending fade-ins cancelled): the song's clip effects leave with
    // the highway at the end of a presentation.
    void FadeClipEffects(float seconds) override;

private:
    ITQHighwayWorld& m_world;
    std::function<tun::EntityID()> m_gameEntity;
};
