// What the bomb reaches of the scene beyond the minigame port: entities by
// model or flat-model id, the named scene nodes below an entity's scene
// root (positions, the drawn flag, "SelectedColor", attaching another
// entity's root), the entity's animation actor by sequence name, and sound.
// The session's adapter fills it with the scene-graph, animation and
// entity services; the tests and the minigame kit use the recording world.
//
// Sequence name null means the actor's sequence 0. Entity 0 is no entity:
// every operation on it does nothing and reads answer false or 0. The world
// tells the bomb of a sequence's end, for the sequences it listens to,
// through BombDefuser_Bomb::OnSequenceEnd. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/minigames/framework/MinigameServices.h"

class BombDefuser_Bomb;

struct BombPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct BombColour {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

class IBombDefuserWorld {
public:
    virtual ~IBombDefuserWorld() = default;

    // ---- Entities (from the music service's pool, or held by properties).
    virtual MinigameEntityId SpawnFlatModel(uint32_t flatModel) = 0;
    virtual MinigameEntityId SpawnModel(const char* model) = 0;
    virtual void Despawn(MinigameEntityId entity) = 0;
    // The entity whose id the named (or numbered) property of the entity holds.
    virtual MinigameEntityId NamedEntityProperty(MinigameEntityId entity, const char* name) = 0;
    virtual MinigameEntityId EntityProperty(MinigameEntityId entity, uint32_t property) = 0;
    // The visibility property together with the scene root's hidden flag.
    virtual void SetVisible(MinigameEntityId entity, bool shown) = 0;
    virtual bool IsVisible(MinigameEntityId entity) = 0;
    virtual void SetPosition(MinigameEntityId entity, const BombPoint& position) = 0;
    virtual void SetDirection(MinigameEntityId entity, const BombPoint& direction) = 0;

    // ---- Scene nodes below the entity's scene root.
    virtual bool NodeWorldPosition(MinigameEntityId entity, const char* node, BombPoint& at) = 0;
    virtual bool NodeLocalPosition(MinigameEntityId entity, const char* node, BombPoint& at) = 0;
    virtual void SetNodeLocalPosition(MinigameEntityId entity, const char* node,
                                      const BombPoint& at) = 0;
    // The radius of the node's world bound; 0 without the node.
    virtual float NodeBoundRadius(MinigameEntityId entity, const char* node) = 0;
    virtual bool HasNode(MinigameEntityId entity, const char* node) = 0;
    // Bit 0 of the node's flag word: a node not drawn.
    virtual void SetNodeDrawn(MinigameEntityId entity, const char* node, bool drawn) = 0;
    // The node's "SelectedColor"; a node without one gets one only when asked.
    virtual void SetNodeColour(MinigameEntityId entity, const char* node, const BombColour& colour,
                               bool create) = 0;
    // The switch of the node's object effect that draws the selected colour.
    virtual void SetNodeColourEffect(MinigameEntityId entity, const char* node, bool on) = 0;
    // The colourize material made active on the node.
    virtual void ApplyColourizeMaterial(MinigameEntityId entity, const char* node) = 0;
    // The child's scene root under the parent's node (false without either).
    virtual bool Attach(MinigameEntityId parent, const char* node, MinigameEntityId child) = 0;
    virtual void Detach(MinigameEntityId parent, const char* node, MinigameEntityId child) = 0;

    // ---- The entity's animation actor.
    virtual void ResetActor(MinigameEntityId entity) = 0;
    virtual void SetTargetSequence(MinigameEntityId entity, const char* sequence) = 0;
    // Started explicitly: priority 0, weight 1, no ease-in, own frequency, at 0.
    virtual void ActivateSequence(MinigameEntityId entity, const char* sequence) = 0;
    virtual void DeactivateSequence(MinigameEntityId entity, const char* sequence) = 0;
    virtual void SetSequenceFrequency(MinigameEntityId entity, const char* sequence,
                                      float frequency) = 0;
    // Seconds; 0 without the actor or the sequence.
    virtual float SequenceDuration(MinigameEntityId entity, const char* sequence) = 0;
    // The bomb told, or no longer told, of the sequence's end (an unknown
    // sequence is not listened to).
    virtual void ListenForEnd(MinigameEntityId entity, const char* sequence, bool listen) = 0;

    // ---- Sound.
    virtual void PostSound(const char* event) = 0;
};

// The world of the tests and the kit: entities with a model, visibility,
// position and held properties; nodes per entity with their positions,
// flags and colours; actors that record their calls. Each call that reaches
// the scene, the actors or the sound is one log line.
class RecordingBombDefuserWorld : public IBombDefuserWorld {
public:
    struct Node {
        BombPoint world;
        BombPoint local;
        float radius = 0.0f;
        bool drawn = true;
        bool hasColour = false;
        BombColour colour;
        bool colourEffect = false;
        bool colourized = false;
        std::vector<MinigameEntityId> children;
    };
    struct Entity {
        std::string model;
        bool visible = true;
        bool spawned = false;
        bool despawned = false;
        BombPoint position;
        BombPoint direction;
        std::map<std::string, MinigameEntityId> namedRefs;
        std::map<uint32_t, MinigameEntityId> refs;
        std::map<std::string, Node> nodes;
        // Actor.
        int32_t resets = 0;
        std::string target = "-";  // "" is sequence 0
        std::set<std::string> active;
        std::map<std::string, float> frequencies;
        std::map<std::string, float> durations;  // the actor's sequences
        std::set<std::string> listened;
        // Seconds each listened sequence has run (the recording actor clock).
        std::map<std::string, float> running;
        MinigameEntityId parent = kNoMinigameEntity;
        std::string parentNode;
    };

    // Entities and the models a spawn makes ("flat:%08X" for flat models):
    // each spawn copies the model's template (nodes, sequences).
    MinigameEntityId AddEntity(const std::string& model);
    std::map<std::string, Entity> templates;
    Entity* Find(MinigameEntityId entity);
    Node* FindNode(MinigameEntityId entity, const char* node);
    size_t CountLog(const std::string& line) const;
    // The actor clock: every listened sequence runs for dt (scaled by its
    // frequency); those past their duration (sequence 0: its "" entry, else
    // 0.5 s) end, and the bomb is told, while it still listens.
    void Tick(float dt, BombDefuser_Bomb& bomb);
    std::vector<std::string> log;
    std::map<MinigameEntityId, Entity> entities;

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
    MinigameEntityId m_next = 1;
};
