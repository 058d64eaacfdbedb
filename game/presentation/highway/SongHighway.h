// The song game's note highway: the game's highway, note-highway and
// string-effect ports answered by one frame, its lanes, the items that
// travel down it (one for each gem the song game attaches, and the beat
// lines) and the host through which the frame's parts reach the song (its
// chart's phrase iterations, its time and its active items).
//
// Main thread only: the song game calls it from its frame.
#pragma once

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "game/play/NoteSpawner.h"
#include "game/play/PlayPorts.h"
#include "game/play/SongGamePorts.h"
#include "game/presentation/highway/BeatItem.h"
#include "game/presentation/highway/FretHandMarkers.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/NotewayLanes.h"
#include "game/presentation/highway/NotewayLayout.h"
#include "game/presentation/highway/NotewayVisuals.h"
#include "game/presentation/highway/ResultLooks.h"

class ITQHighwayWorld;
class TQPhraseLevels;
class TQSongData;

class TQSongHighway : public ITQHighway,
                      public ITQStringEffectsPort,
                      public ITQHighwayPort,
                      public TQNotewayHost,
                      public ITQFretHandGame {
public:
    TQSongHighway(ITQHighwayWorld& world, tun::EntityID game);
    ~TQSongHighway() override;

    // The chart whose phrase iterations the strings' dimming follows; null
    // for none.
    void SetChart(const TQSongData* chart);
    // The camera that films the highway; once the markers are out, a new
    // camera gets them at once.
    void SetCamera(tun::EntityID camera);
    // The chart whose hand shapes the fret-hand markers show, with the
    // levels chosen for its phrase iterations (null: level 0); null for none.
    void SetHandShapeChart(TQSongData* chart, const TQPhraseLevels* levels) {
        m_handChart = chart;
        m_handLevels = levels;
    }

    // ---- ITQHighway.
    void Init() override;
    void Start() override;
    bool StepLoading() override;
    bool IsBusy() override;
    void ShowGameplayParts(uint32_t mask, float time, bool shown) override;
    void ShowLanes() override;
    void ResetStrings() override;
    void ResetMarkers() override;
    void FollowSongTime(float songTime) override { m_songTime = songTime; }
    void UpdateLayers(float songTime) override;
    void Unload() override;
    TQInstrumentRecord GetInstrument() override;
    int32_t GetStringCount() override;
    bool IsLeftHanded() override;
    bool IsMirrored() override;
    void GetFretPosition(int32_t fret, bool farSide, float (&position)[3]) override;
    void SetStringHighlight(int32_t string, bool on) override;
    void PluckString(int32_t string, uint32_t first, uint32_t second) override;
    void PlayPegAction(int32_t peg, const char* action) override;
    bool HasPegArrow(int32_t peg) override;
    void PlayPegArrowAction(int32_t peg, const char* action, float speed) override;
    void HidePegArrow(int32_t peg) override;
    bool ReadStringMarker(int32_t string, TQStringMarkerState& state) override;
    int32_t PlayStringMarkerAnimation(int32_t string, const char* name, int32_t replacing) override;
    bool HasStrings() override { return true; }
    void PrepareStringLayer() override;
    void ResetStringLayerForPlay() override;
    void StepStrings() override;
    void ClearLanes() override { m_lanes.state = 1; }
    bool SpawnBeatMarker(uint32_t modelId, const TQChartBeat& beat) override;
    // A game mode's span: a fret-span shape over frets from `value` and the
    // song times [first, second]; the gem joins the judge as an other gem.
    bool AttachMarkerGem(TQGem& gem, uint32_t modelId, int32_t value, const TQChartNote* record, float first,
                         float second) override;

    // ---- ITQHighwayPort: the gems' items.
    bool AttachGem(TQGem& gem, uint32_t modelId) override;
    void OnGemJudged(TQGem& gem, bool hit) override;
    void UpdateItems(float songTime, float displayTime, float averageBeat) override;
    void SetFrozen(bool frozen) override { m_frozen = frozen; }
    void OnFretEvent(int32_t kind, int32_t fret, int32_t string, float value) override;
    void SuccessSpan(int32_t firstFret, int32_t lastFret) override;
    void AllEffectsOff() override;
    bool IsGemRecyclable(const TQGem& gem, float t) override;
    void ReleaseGem(const TQGem& gem) override;
    void GetGemShape(const TQGem& gem, std::vector<std::pair<int32_t, int32_t>>& cells) override;
    void ShowNextNote(TQGem& gem, int32_t string, int32_t fret) override;
    void SetGemHeld(const TQGem& gem, bool held) override;
    // The item of a gem; null when none was built.
    TQBeatItem* FindItem(const TQGem& gem);
    size_t GetItemCount() const { return m_gemItems.size() + m_beatLines.size() + m_spans.size(); }

    // ---- Fret zones: span shapes on entities the anchors' zone markers own.
    // A pooled, shown entity of the model, as every item's entity is made;
    // invalid when the pool has none.
    tun::EntityID SpawnItemEntity(uint32_t modelId);
    // The span over frets from `fret` and [start, end] on the entity, built
    // again when asked again; false when nothing could be built (no lanes
    // yet, bad times), the entity then stays bare until it is released.
    bool BuildSpan(tun::EntityID entity, int32_t fret, float start, float end);
    // The entity's span and the entity itself go.
    void ReleaseSpan(tun::EntityID entity);
    TQBeatItem* FindSpan(tun::EntityID entity);
    // What the items read of the game; the host may change the values.
    TQBeatGame& GetItemGame() { return m_itemGame; }
    // The game around the items' looks.
    ITQBeatLookHost& GetLookHost() { return m_lookHost; }
    // The sound engine the items' synth sounds go to; null for none.
    void SetAudio(ITQSongAudio* audio) { m_audio = audio; }
    // The live result looks under a model, oldest first.
    size_t GetResultLookCount(uint32_t model) const;

    // ---- ITQStringEffectsPort.
    void StartSustainEffect(int32_t string, float intensity) override;
    void ResetSustainEffect(int32_t string) override;
    void ShowBend(int32_t string, int32_t fret, float value, int32_t mode, float time) override;
    bool IsBendDisplayActive(int32_t string) override;
    void SetBendDisplay(int32_t string, float value, float time) override;

    // ---- ITQHighwayPort: the anchor lights its window of frets.
    void OnAnchorChanged(int32_t previous, int32_t current) override;
    void FadeAnchor(int32_t fret, float seconds) override;

    // ---- ITQFretHandGame.
    TQSongData* GetSongChart() override { return m_handChart; }
    int32_t GetIterationLevel(int32_t iteration) override;
    tun::EntityID GetSettingsEntity() override { return m_world.GetRootEntity(); }

    // ---- TQNotewayHost.
    TQNotewayVisuals* GetVisuals() override { return &m_visuals; }
    const TQHighwayChart* GetChart() override { return m_hasChart ? &m_chart : nullptr; }
    const std::vector<TQHighwayItem>* GetActiveItems() override { return &m_items; }
    float GetSongTime() override { return m_songTime; }
    tun::EntityID GetGameEntity() override { return m_game; }

    TQNotewayLanes& GetLanes() { return m_lanes; }
    TQFretHandMarkers& GetHandMarkers() { return m_handMarkers; }

private:
    // The peg of a command, turned round for the left hand; -1 outside.
    int32_t PegIndex(int32_t peg) const;
    // The item context follows the built frame.
    void BindItemGame();
    // An item on a new entity of the model: the entity's own beat component's
    // when it has one, else one the highway keeps.
    struct ItemSlot {
        TQBeatItem* item = nullptr;
        std::unique_ptr<TQBeatItem> owned;
    };
    ItemSlot NewItem(uint32_t modelId);
    ItemSlot ItemOn(tun::EntityID entity);
    void ReleaseItem(TQBeatItem& item);

    // The game around the items' looks: the built frame, the chart and a
    // limit of six live looks a model; a seventh gives back the looks of an
    // older item.
    class LookHost : public ITQBeatLookHost {
    public:
        explicit LookHost(TQSongHighway& highway) : m_highway(highway) {}
        ITQHighwayWorld& GetWorld() override { return m_highway.m_world; }
        TQStringSet* GetFrets() override;
        TQNotewayLanes* GetLanes() override;
        const TQNotewayLayout& GetLayout() override { return m_highway.m_visuals.GetLayout(); }
        void RegisterResultLook(uint32_t model, TQBeatLooks& owner) override;
        void UnregisterResultLook(uint32_t model, TQBeatLooks& owner) override;
        uint32_t GetStringEffectModel(int32_t string, bool bend, bool slide, bool sustain) override {
            return TQStringEffectModel(string, bend, slide, sustain);
        }
        bool IsFrozen() override { return m_highway.m_frozen; }
        float GetHighwaySpan() override { return m_highway.m_itemGame.highwaySpan; }
        float GetSongEndTime() override;
        void RigOverSpan(tun::EntityID entity, int32_t fromFret, int32_t toFret) override;
        void PostAudioEvent(const std::string& name) override;
        void PostSoundEvent(const std::string& name) override { PostAudioEvent(name); }
        // A new update: the limit's entries are stamped with it.
        void NextUpdate() { ++m_update; }
        size_t Count(uint32_t model) const;

    private:
        struct Entry {
            TQBeatLooks* owner;
            uint64_t update;
        };
        TQSongHighway& m_highway;
        std::unordered_map<uint32_t, std::deque<Entry>> m_limit;
        uint64_t m_update = 0;
    };

    ITQHighwayWorld& m_world;
    tun::EntityID m_game;
    tun::EntityID m_camera = tun::kInvalidEntityID;
    TQNotewayVisuals m_visuals;
    TQNotewayLanes m_lanes;
    TQHighwayChart m_chart;
    bool m_hasChart = false;
    std::vector<TQHighwayItem> m_items;
    float m_songTime = 0.0f;
    bool m_frozen = false;
    bool m_markersSent = false;
    TQFretHandMarkers m_handMarkers{*this};
    TQSongData* m_handChart = nullptr;
    const TQPhraseLevels* m_handLevels = nullptr;
    const TQSongData* m_songChart = nullptr;
    TQBeatGame m_itemGame;
    ITQSongAudio* m_audio = nullptr;
    LookHost m_lookHost{*this};
    std::unordered_map<const TQGem*, ItemSlot> m_gemItems;
    std::vector<ItemSlot> m_beatLines;
    std::unordered_map<tun::EntityID, ItemSlot> m_spans;
};
