// What the song game's highway hands the frame's objects special effects:
// once the highway is built, its player with the records of its strings
// (each string's entity scene, shown while it matters, a sustain making it
// the played string) and its instrument; every frame the records again and
// the fade points of the visible stretch (the noteway's end to its P2
// point at the first fret position, in the highway's own axes, whose y is
// its depth: the band's quad is turned to them); at the end the effects are
// cleared, before the records go. The display-ratio adjuster's venue
// correction is switched on with the player and off with the clearing.
//
// Main thread only.
#pragma once

#include <vector>

#include "game/presentation/render/ObjectsSpecialEffects.h"
#include "runtime/tun/Ids.h"

class SceneGraphService;
class TQNotewayVisuals;

// The frame's fade mask on the meshes of a highway part's entity as the
// part is set up; nothing without the frame's effects or the entity's scene
// (false without the scene).
bool TQPrepareHighwayFadeMeshes(SceneGraphService* scenes, tun::EntityID entity);

// The highway's parts on their way to the fade mask: a part spawned from a
// pool that had to make a new entity gets its scene from the asset loader
// some frames later, so a part without its scene yet waits here and is
// prepared once its scene is in (given up after kPatience frames: an entity
// gone before its scene came).
class TQHighwayFadeParts {
public:
    static constexpr uint32_t kPatience = 600;
    void Prepare(SceneGraphService* scenes, tun::EntityID entity);
    // Once a frame.
    void Retry(SceneGraphService* scenes);
    size_t GetWaitingCount() const { return m_waiting.size(); }

private:
    struct Waiting {
        tun::EntityID entity = tun::kInvalidEntityID;
        uint32_t frames = 0;  // frames waited so far
    };
    std::vector<Waiting> m_waiting;
};

class TQHighwayEffectsFeed {
public:
    TQHighwayEffectsFeed() = default;
    ~TQHighwayEffectsFeed() { Stop(); }
    TQHighwayEffectsFeed(const TQHighwayEffectsFeed&) = delete;
    TQHighwayEffectsFeed& operator=(const TQHighwayEffectsFeed&) = delete;

    // Registers the player on the first call (the frame's effects must
    // exist), then refreshes the records and the fades.
    void Update(TQNotewayVisuals& visuals, SceneGraphService* scenes);
    // Clears the frame's effects when this feed registered a player.
    void Stop();
    bool IsRegistered() const { return m_registered; }

private:
    void Refresh(TQNotewayVisuals& visuals, SceneGraphService* scenes);

    TQStringStateRecords m_states;
    TQHighwayPlayerRecord m_highway;
    TQEffectInstrumentData m_instrument;
    bool m_registered = false;
};
