// The session's bomb world: the bomb defuser's entities through the music
// service's pools and entity manager, its scene nodes through the
// scene-graph service, its actors through the animation service (the
// actor manager tells this world of the ends of the sequences the bomb
// listens to, which it hands on to the bomb of the current game), its
// sounds through the audio events. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "Application/Win32/session/animation/SequenceEndCallback.h"
#include "engine/animation/actors/KyActorManager.h"
#include "game/minigames/bomb/BombDefuserWorld.h"

class TQMusicService;

class TQSessionBombDefuserWorld : public IBombDefuserWorld, private TQSequenceEndCallback {
public:
    explicit TQSessionBombDefuserWorld(TQMusicService& music) : m_music(music) {}
    ~TQSessionBombDefuserWorld() override;

    MinigameEntityId SpawnFlatModel(uint32_t flatModel) override;
    MinigameEntityId SpawnModel(const char* model) override;
    void Despawn(MinigameEntityId entity) override;
    MinigameEntityId NamedEntityProperty(MinigameEntityId entity, const char* name) override;
    MinigameEntityId EntityProperty(MinigameEntityId entity, uint32_t property) override;
    void SetVisible(MinigameEntityId entity, bool shown) override;
    bool IsVisible(MinigameEntityId entity) override;
    void SetPosition(MinigameEntityId entity, const BombPoint& position) override;
    void SetDirection(MinigameEntityId entity, const BombPoint& direction) override;
    bool NodeWorldPosition(MinigameEntityId entity, const char* node, BombPoint& at) override;
    bool NodeLocalPosition(MinigameEntityId entity, const char* node, BombPoint& at) override;
    void SetNodeLocalPosition(MinigameEntityId entity, const char* node,
                              const BombPoint& at) override;
    float NodeBoundRadius(MinigameEntityId entity, const char* node) override;
    bool HasNode(MinigameEntityId entity, const char* node) override;
    void SetNodeDrawn(MinigameEntityId entity, const char* node, bool drawn) override;
    void SetNodeColour(MinigameEntityId entity, const char* node, const BombColour& colour,
                       bool create) override;
    void SetNodeColourEffect(MinigameEntityId entity, const char* node, bool on) override;
    void ApplyColourizeMaterial(MinigameEntityId entity, const char* node) override;
    bool Attach(MinigameEntityId parent, const char* node, MinigameEntityId child) override;
    void Detach(MinigameEntityId parent, const char* node, MinigameEntityId child) override;
    void ResetActor(MinigameEntityId entity) override;
    void SetTargetSequence(MinigameEntityId entity, const char* sequence) override;
    void ActivateSequence(MinigameEntityId entity, const char* sequence) override;
    void DeactivateSequence(MinigameEntityId entity, const char* sequence) override;
    void SetSequenceFrequency(MinigameEntityId entity, const char* sequence,
                              float frequency) override;
    float SequenceDuration(MinigameEntityId entity, const char* sequence) override;
    void ListenForEnd(MinigameEntityId entity, const char* sequence, bool listen) override;
    void PostSound(const char* event) override;

private:
    void EndOfSequence(KyActorManager* manager, uint32_t id, KyControllerSequence* sequence,
                       float time) override;

    TQMusicService& m_music;
    // The actors this world listens to, with the entity and the sequence
    // ids of each.
    std::map<KyActorManager*, std::pair<MinigameEntityId, std::set<uint32_t>>> m_listened;
};
