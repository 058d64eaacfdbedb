// What the block slider reaches of the scene and the program: entities by
// model name or flat-model id, their properties (position, direction,
// scale, visibility, held entity ids and keyed lists), the named objects of
// their scene graphs (colour and ratio extra data, materials), their
// animation actors, sound, the HUD movie, the game camera and the post
// effects' overlays. The session's adapter fills it with the engine's
// services; the tests and the minigame kit use the recording world.
//
// Entity 0 is no entity: every operation on it does nothing and reads
// answer false or 0. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/minigames/framework/MinigameServices.h"

struct SliderPoint {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct SliderColour {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

namespace slider {
// Entity property ids the slider writes and reads.
constexpr uint32_t kVisibleProperty = 0xA0B6B179;
constexpr uint32_t kPositionProperty = 0xFD95CA52;
constexpr uint32_t kDirectionProperty = 0x68C7C29D;
constexpr uint32_t kScaleProperty = 0x2D7CAD2D;
constexpr uint32_t kIndexProperty = 0xEFC04AB2;
constexpr uint32_t kSequenceNameProperty = 0x3FF293C8;
}  // namespace slider

class ISuperSliderWorld {
public:
    virtual ~ISuperSliderWorld() = default;

    // ---- Entities from the music service's pool.
    virtual MinigameEntityId SpawnFlatModel(uint32_t flatModel) = 0;
    // An unknown name gives the pool's fallback entity (never 0 while the
    // pool runs).
    virtual MinigameEntityId SpawnModel(const char* model) = 0;
    virtual void Despawn(MinigameEntityId entity) = 0;

    // ---- Properties.
    virtual MinigameEntityId EntityProperty(MinigameEntityId entity, uint32_t property) = 0;
    // The entity ids of a keyed list property, in key order.
    virtual std::vector<MinigameEntityId> EntityList(MinigameEntityId entity,
                                                     uint32_t property) = 0;
    virtual bool UIntProperty(MinigameEntityId entity, uint32_t property, uint32_t& value) = 0;
    virtual bool BoolProperty(MinigameEntityId entity, uint32_t property, bool& value) = 0;
    virtual bool StringProperty(MinigameEntityId entity, uint32_t property,
                                std::string& value) = 0;
    // The visibility property with the scene root's hidden flag.
    virtual void SetVisible(MinigameEntityId entity, bool shown) = 0;
    virtual void SetPosition(MinigameEntityId entity, const SliderPoint& at) = 0;
    virtual bool Position(MinigameEntityId entity, SliderPoint& at) = 0;
    virtual void SetDirection(MinigameEntityId entity, const SliderPoint& direction) = 0;
    virtual bool Direction(MinigameEntityId entity, SliderPoint& direction) = 0;
    virtual void SetScale(MinigameEntityId entity, float scale) = 0;
    // Any Point3 property of the entity.
    virtual bool PointProperty(MinigameEntityId entity, uint32_t property, SliderPoint& at) = 0;

    // ---- Named objects of the entity's scene graph.
    virtual bool HasNode(MinigameEntityId entity, const char* node) = 0;
    // "SelectedColor"; a node without one gets one only when asked.
    virtual void SetNodeColour(MinigameEntityId entity, const char* node,
                               const SliderColour& colour, bool create) = 0;
    // A float extra datum of the node ("disappearRatio").
    virtual void SetNodeRatio(MinigameEntityId entity, const char* node, const char* name,
                              float value) = 0;
    // The game material library's material made active on the node.
    virtual void ApplyMaterial(MinigameEntityId entity, const char* node,
                               const char* material) = 0;
    // The texture file made the base texture of the node's texturing.
    virtual void SetNodeTexture(MinigameEntityId entity, const char* node,
                                const std::string& path) = 0;
    // The node's scale across and along (the drop guide's column).
    virtual void SetNodeScale(MinigameEntityId entity, float across, float along) = 0;
    // Shows or hides the named node (the background's numbered planes).
    virtual void SetNodeShown(MinigameEntityId entity, const char* node, bool shown) = 0;
    // The game's alpha-sorting property with its value attached to the node.
    virtual void AttachAlphaSorting(MinigameEntityId entity, const char* node, uint16_t value) = 0;

    // ---- The entity's animation actor.
    // Reset, then the named sequence as its target.
    virtual void PlaySequence(MinigameEntityId entity, const char* sequence) = 0;
    // Stops (true) or runs (false) the actor's controllers.
    virtual void StopActor(MinigameEntityId entity, bool stopped) = 0;
    // Seconds of sequence 0; 0 without the actor or the sequence.
    virtual float FirstSequenceLength(MinigameEntityId entity) = 0;

    // ---- Sound, HUD, camera and screen effects.
    virtual void PostSound(const char* event) = 0;
    // For all game objects, then on the service's own one.
    virtual void SetGlobalParameter(const char* name, float value) = 0;
    virtual void InvokeHud(MinigameEntityId movie, const char* function,
                           const std::vector<std::string>& arguments) = 0;
    // The game camera: false without one.
    virtual bool CameraPosition(SliderPoint& at) = 0;
    virtual void SetCameraPosition(const SliderPoint& at) = 0;
    virtual bool WorldToScreen(const SliderPoint& at, float& x, float& y) = 0;
    // The camera follows the named sequence of its shake actor.
    virtual void ShakeCamera(const char* sequence) = 0;
    // The focus screen effect: on (with its centre on the screen) or off,
    // and its strength.
    virtual float FocusStrength() = 0;
    virtual void SetFocusEffect(bool on, float centreX, float centreY) = 0;
    virtual void SetFocusStrength(float strength) = 0;
    // The fade overlay's colour (the combo flash) and its two fade values.
    virtual void SetFadeColour(const SliderColour& colour) = 0;
    virtual void SetFadeValues(float first, float second) = 0;
    // Switches the fade overlay on (with its flags cleared) or off.
    virtual void SetFadeOverlay(bool on) = 0;
    virtual void SetStringMapOverlay(bool on) = 0;
};

// The world of the tests and the kit: entities with a model, visibility,
// position, direction, scale and held properties; node colours and ratios;
// actors that record their sequences. Each call that reaches the scene, the
// sound or the HUD is one log line; property writes are not logged.
class RecordingSuperSliderWorld : public ISuperSliderWorld {
public:
    struct Entity {
        std::string model;
        bool visible = true;
        bool despawned = false;
        SliderPoint position;
        SliderPoint direction;
        float scale = 1.0f;
        std::map<uint32_t, MinigameEntityId> refs;
        std::map<uint32_t, std::vector<MinigameEntityId>> lists;
        std::map<uint32_t, uint32_t> uints;
        std::map<uint32_t, bool> bools;
        std::map<uint32_t, std::string> strings;
        std::set<std::string> nodes;
        std::map<std::string, SliderColour> nodeColours;
        std::map<std::string, float> nodeRatios;  // "node/name"
        std::map<std::string, std::string> materials;
        std::map<std::string, std::string> textures;
        std::map<uint32_t, SliderPoint> points;
        std::map<std::string, bool> nodeShown;
        std::map<std::string, uint16_t> alphaSorting;
        std::string sequence;  // the last one played
        int32_t sequencesPlayed = 0;
        bool stopped = false;
        float firstSequence = 0.0f;
    };

    MinigameEntityId AddEntity(const std::string& model);
    // The block slider's game entity as its scene holds it: 40 markers, the
    // landing markers, highlights, wall pieces and colour effects by index,
    // the twelve catch entities, the score marker, drop guide, board plane,
    // sweep and block-spawn entities; the cube model's nodes.
    MinigameEntityId AddGameEntity();
    Entity* Find(MinigameEntityId entity);
    size_t CountLog(const std::string& line) const;
    size_t CountLogPrefix(const std::string& prefix) const;

    std::vector<std::string> log;
    std::map<MinigameEntityId, Entity> entities;
    // Nodes every spawned entity of a model carries.
    std::map<std::string, std::set<std::string>> modelNodes;
    bool camera = true;
    SliderPoint cameraAt{-40.0f, 0.0f, 0.0f};
    // The screen point every world point projects to.
    float screenX = 0.5f, screenY = 0.5f;
    float focusStrength = 1.0f;
    SliderColour fadeColour;
    float fadeFirst = 1.0f, fadeSecond = 1.0f;
    std::map<std::string, float> parameters;

    MinigameEntityId SpawnFlatModel(uint32_t flatModel) override;
    MinigameEntityId SpawnModel(const char* model) override;
    void Despawn(MinigameEntityId entity) override;
    MinigameEntityId EntityProperty(MinigameEntityId entity, uint32_t property) override;
    std::vector<MinigameEntityId> EntityList(MinigameEntityId entity, uint32_t property) override;
    bool UIntProperty(MinigameEntityId entity, uint32_t property, uint32_t& value) override;
    bool BoolProperty(MinigameEntityId entity, uint32_t property, bool& value) override;
    bool StringProperty(MinigameEntityId entity, uint32_t property, std::string& value) override;
    void SetVisible(MinigameEntityId entity, bool shown) override;
    void SetPosition(MinigameEntityId entity, const SliderPoint& at) override;
    bool Position(MinigameEntityId entity, SliderPoint& at) override;
    void SetDirection(MinigameEntityId entity, const SliderPoint& direction) override;
    bool Direction(MinigameEntityId entity, SliderPoint& direction) override;
    void SetScale(MinigameEntityId entity, float scale) override;
    bool PointProperty(MinigameEntityId entity, uint32_t property, SliderPoint& at) override;
    bool HasNode(MinigameEntityId entity, const char* node) override;
    void SetNodeColour(MinigameEntityId entity, const char* node, const SliderColour& colour,
                       bool create) override;
    void SetNodeRatio(MinigameEntityId entity, const char* node, const char* name,
                      float value) override;
    void ApplyMaterial(MinigameEntityId entity, const char* node, const char* material) override;
    void SetNodeTexture(MinigameEntityId entity, const char* node,
                        const std::string& path) override;
    void SetNodeScale(MinigameEntityId entity, float across, float along) override;
    void SetNodeShown(MinigameEntityId entity, const char* node, bool shown) override;
    void AttachAlphaSorting(MinigameEntityId entity, const char* node, uint16_t value) override;
    void PlaySequence(MinigameEntityId entity, const char* sequence) override;
    void StopActor(MinigameEntityId entity, bool stopped) override;
    float FirstSequenceLength(MinigameEntityId entity) override;
    void PostSound(const char* event) override;
    void SetGlobalParameter(const char* name, float value) override;
    void InvokeHud(MinigameEntityId movie, const char* function,
                   const std::vector<std::string>& arguments) override;
    bool CameraPosition(SliderPoint& at) override;
    void SetCameraPosition(const SliderPoint& at) override;
    bool WorldToScreen(const SliderPoint& at, float& x, float& y) override;
    void ShakeCamera(const char* sequence) override;
    float FocusStrength() override { return focusStrength; }
    void SetFocusEffect(bool on, float centreX, float centreY) override;
    void SetFocusStrength(float strength) override { focusStrength = strength; }
    void SetFadeColour(const SliderColour& colour) override { fadeColour = colour; }
    void SetFadeValues(float first, float second) override;
    void SetFadeOverlay(bool on) override;
    void SetStringMapOverlay(bool on) override;

private:
    MinigameEntityId m_next = 1;
};
