// The frame of one player's note highway: the highway model, its strings,
// the fret set and the instrument with its second piece and pegs. It builds
// them stage by stage over frames, reads the highway's layout from its
// model, finds the camera markers, and shows and hides its parts as groups
// named by the bits of a part mask, with fades through the clip-fade effect.
//
// Main thread only. Built by the game: constructor, SetHost, BindGameEntity,
// StartBuild, Build once a frame until it answers 0, then the camera markers,
// then Show/HideParts as the game's states ask; Destroy at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/presentation/highway/NotewayLayout.h"
#include "tov/Math/Point3.h"

class ITQHighwayWorld;
class KyAVObject;
class TQNotewayPart;
class TQNotewayStrings;
class TQStringSet;
struct TQPegRecord;

// Part masks.
constexpr uint32_t kTQPartInstrument = 0x001;
constexpr uint32_t kTQPartHighway = 0x002;
constexpr uint32_t kTQPartPegs = 0x010;
constexpr uint32_t kTQPartSlot4 = 0x020;
constexpr uint32_t kTQPartSlot15 = 0x040;
constexpr uint32_t kTQPartSecondPiece = 0x080;
constexpr uint32_t kTQPartStrings = 0x300;
constexpr uint32_t kTQPartsAll = 0x3F3;

struct TQCameraMarkers {
    bool found = false;
    tov::Point3 first, second, third;
};

class TQNotewayVisuals {
public:
    explicit TQNotewayVisuals(ITQHighwayWorld& world);
    ~TQNotewayVisuals();
    TQNotewayVisuals(const TQNotewayVisuals&) = delete;
    TQNotewayVisuals& operator=(const TQNotewayVisuals&) = delete;

    void SetHost(TQNotewayHost* host);
    void BindGameEntity(tun::EntityID game);
    void StartBuild();
    // 1 pending, 0 built.
    uint16_t Build();
    // True when a fade was started.
    bool ShowParts(uint32_t mask, float seconds);
    bool HideParts(uint32_t mask, float seconds);
    void PrepareForPlay();
    void FindCameraMarkers(KyAVObject* sceneRoot, TQCameraMarkers& record) const;
    void SendCameraMarkers(const TQCameraMarkers& record, tun::EntityID camera);
    bool GetCameraMarkerPoint(int index, tov::Point3& out) const;
    // Changes nothing shown: the peg keeps its presentation.
    void ApplyPegAction(const std::string& action, const TQPegRecord* peg);
    void ToggleSimulatedGuitar();
    void SetSceneGroup(uint32_t group);
    void SetVisible(bool visible);
    void ResetStrings();
    void ResetFretMarkers();
    uint16_t LoadHighwayModel(TQNotewayModelSlot& slot);
    uint16_t LoadSecondPiece(TQNotewayModelSlot& slot);
    void Destroy();

    ITQHighwayWorld& GetWorld() const { return m_world; }
    TQNotewayLayout& GetLayout() { return m_layout; }
    const TQNotewayLayout& GetLayout() const { return m_layout; }
    tun::EntityID GetHighwayEntity() const { return m_highway.entity; }
    tun::EntityID GetGameEntity() const { return m_gameEntity; }
    int32_t GetPlayerIndex() const { return m_playerIndex; }
    // The options' player: the first when the game names none.
    int32_t GetOptionsPlayer() const { return m_playerIndex < 0 ? 0 : m_playerIndex; }
    TQNotewayStrings& GetStrings() { return *m_strings; }
    TQStringSet& GetFrets() { return *m_frets; }
    TQNotewayPart& GetInstrument() { return *m_instrument; }
    TQCameraMarkers& GetCameraMarkers() { return m_cameraMarkers; }
    uint32_t GetStage() const { return m_stage; }
    // Whether this build has read the layout from the highway's model yet.
    bool HasReadLayout() const { return m_stage >= 5; }
    uint32_t GetShownMask() const { return m_shownMask; }
    uint32_t GetHiddenMask() const { return m_hiddenMask; }

private:
    template <typename Visit>
    void ForEachPartEntity(uint32_t part, Visit visit);
    bool FadeParts(uint32_t mask, float seconds, bool show);

    ITQHighwayWorld& m_world;
    uint32_t m_stage = 0;
    TQNotewayModelSlot m_highway;
    std::unique_ptr<TQNotewayStrings> m_strings;
    std::unique_ptr<TQStringSet> m_frets;
    std::unique_ptr<TQNotewayPart> m_instrument;
    TQCameraMarkers m_cameraMarkers;
    TQNotewayLayout m_layout;
    tun::EntityID m_gameEntity = tun::kInvalidEntityID;
    int32_t m_playerIndex = -1;
    uint32_t m_hiddenMask = 0;
    uint32_t m_shownMask = 0;
};
