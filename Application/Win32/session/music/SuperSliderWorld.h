// The session's block slider world: the slider's entities through the
// music service's pools and entity manager, their properties, HUD calls,
// sounds, music parameters and animation through the minigame port, their
// scene nodes through the scene-graph service, and the game camera through
// the render frame's main camera. The post effects it would drive (focus,
// fade colour, string-map overlay), the camera's shake actor, node
// textures and a node's non-uniform scale have no side in this build: each
// is said once in the log and otherwise left alone. Main thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/minigames/slider/SuperSliderWorld.h"

class TQMusicService;
class ITQMinigameServices;

class TQSessionSuperSliderWorld : public ISuperSliderWorld {
public:
    TQSessionSuperSliderWorld(TQMusicService& music, ITQMinigameServices& services)
        : m_music(music), m_services(services) {}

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
    float FocusStrength() override { return m_focusStrength; }
    void SetFocusEffect(bool on, float centreX, float centreY) override;
    void SetFocusStrength(float strength) override;
    void SetFadeColour(const SliderColour& colour) override;
    void SetFadeValues(float first, float second) override;
    void SetFadeOverlay(bool on) override;
    void SetStringMapOverlay(bool on) override;

    // What was said missing, once each (the tests read it).
    const std::set<std::string>& SaidMissing() const { return m_saidMissing; }

private:
    void SayMissing(const char* what);

    TQMusicService& m_music;
    ITQMinigameServices& m_services;
    // The focus effect has no side here; its strength is kept so that the
    // slider's fades read back what they wrote.
    float m_focusStrength = 1.0f;
    std::set<std::string> m_saidMissing;
};
