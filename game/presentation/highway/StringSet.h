// The fret-side geometry of a note highway: where a string lies at a fret,
// where each fret bar and fret frame lies, and the noteway locators of each
// fret position, all read from locator nodes of the artists' models (the
// highway's, each string's and each fret marker's), found by name once while
// the highway is built and followed afterwards. It also owns one marker
// entity a fret position.
//
// Main thread only. The frame sets setupStage to 1 and calls Setup once a
// frame until it answers 0.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyAVObject.h"
#include "game/presentation/highway/HighwayModelIds.h"
#include "game/presentation/highway/NotewayLayout.h"
#include "tov/Math/Point3.h"

class ITQHighwayWorld;
class TQNotewayVisuals;

struct TQFretStringLocators {
    bool valid = false;
    KyPointer<KyAVObject> p1, m, p2;
};

struct TQStringSetFret {
    bool valid = false;
    TQFretStringLocators strings[kTQMaxStrings];
};

struct TQFretLocators {
    enum Node { kNearBar, kFarBar, kSpawn, kP1, kP2, kEnd, kRightEdge, kLeftEdge, kNodeCount };
    bool valid = false;
    KyPointer<KyAVObject> nodes[kNodeCount];
};

struct TQAnimationChannel {
    bool active = false;
    bool started = false;
    uint32_t startCount = 0;
    int32_t sequence = -2;
    float speed = 1.0f;
};

// A string error mark or a wrong-fret mark: requested on with a side, and
// off again three seconds later.
struct TQEffectSlot {
    static constexpr int32_t kOn = 0, kOff = 2;
    bool pending = false;  // the slot has work to do
    int32_t requested = kOff, applied = kOff;
    double endTime = 0.0;  // master-clock seconds
    int32_t requestedSide = 2, appliedSide = 2;  // 0 or 1 while on
    tun::EntityID entities[2] = {tun::kInvalidEntityID, tun::kInvalidEntityID};

    void Trigger(int32_t side, double now);
    void RequestOff();
};

struct TQFretMarker {
    // One-shot flashes and the anchor preview.
    enum OneShot : int32_t { kNoOneShot = 0, kSuccess = 1, kFail = 2 };
    static constexpr int32_t kPreviewOn = 0, kPreviewOff = 2, kPreviewNone = -1;

    bool active = false;
    uint32_t state = 0;  // 0 idle, 1 running, 2 and 3 waiting for a channel
    tun::EntityID entity = tun::kInvalidEntityID;
    uint8_t idleGlow = 0;
    TQAnimationChannel shape;
    TQAnimationChannel neutralLoop;
    bool shapeNeedsApply = false;
    int32_t oneShotRequested = kNoOneShot;
    int32_t oneShotApplied = kNoOneShot;
    double oneShotStart = 0.0;  // real seconds
    TQAnimationChannel oneShot;
    int32_t previewRequested = kPreviewOff;
    uint8_t previewCount = 0;  // anchor windows asking for the preview
    int32_t previewApplied = kPreviewOff;
    double previewStart = 0.0;  // real seconds
    TQAnimationChannel preview;

    void SetVisible(ITQHighwayWorld& world, bool visible);
};

struct TQFretFrame {
    bool valid = false;
    tov::Point3 sideA, sideB;
};

class TQStringSet {
public:
    enum Warning : uint32_t {
        kWarnFret = 1u << 0,
        kWarnString = 1u << 1,
        kWarnNode = 1u << 2,
        kWarnBar = 1u << 3,
        kWarnPreviewTwice = 1u << 4,
        kWarnPreviewUnderflow = 1u << 5,
        kWarnSpanFirst = 1u << 6,
        kWarnSpanLast = 1u << 7,
    };
    // Fret events: anchor preview added and released, success and fail
    // flashes, the wrong-fret mark and a string error.
    enum FretEvent : int32_t {
        kPreviewAdd = 0, kPreviewRelease = 1, kSuccess = 2, kSuccessSpan = 3, kFail = 4, kSuccessAlso = 5,
        kWrongFret = 8, kStringError = 9,
    };
    static constexpr uint32_t kStringErrorModel = kTQStringErrorModel;
    static constexpr uint32_t kMarkerModel = 0x472D909F;
    static constexpr uint32_t kNotewayProperty = 0x816838A8;

    explicit TQStringSet(TQNotewayVisuals& owner);

    uint16_t Setup();
    void SetHost(TQNotewayHost* host) { m_host = host; }
    // fret 1..26, string 1..6, which 0 = P1, 1 = M, 2 = P2.
    bool GetStringFretPosition(int fret, int string, int which, tov::Point3& out);
    // n from 1 to the fret-position count.
    bool GetFretBarPosition(int position, bool upper, tov::Point3& out);
    bool GetNearFretBarPosition(int position, tov::Point3& out);
    KyAVObject* GetFretLocatorNode(int position, int node);
    void SetVisible(bool visible);
    void SetSceneGroup(uint32_t group);
    void ResetMarkers();
    void Destroy();
    void SpawnMarker(TQFretMarker& marker);

    // ---- Feedback effects: requests are only noted; UpdateEffects, once a
    // frame, spawns and animates.
    void OnFretEvent(int32_t kind, int32_t fret, int32_t string, float value);
    void SuccessSpan(int32_t firstFret, int32_t lastFret);
    void AllEffectsOff();
    void ClearEffectsByKind(int32_t kind);
    void UpdateEffects();
    // Which fret events were refused for their fret once, a bit a kind.
    uint32_t GetEventWarnings() const { return m_eventWarnings; }
    const TQEffectSlot& GetStringError(int fret, int string) const { return m_stringErrors[fret - 1][string - 1]; }
    const TQEffectSlot& GetWrongFret(int frame) const { return m_wrongFrets[frame - 1]; }

    uint32_t setupStage = 0;
    const TQFretFrame& GetFrame(int index) const { return m_frames[index]; }
    const TQFretMarker& GetMarker(int position) const { return m_markers[position]; }
    const TQFretLocators& GetLocators(int position) const { return m_locators[position]; }
    uint32_t GetWarnings() const { return m_warnings; }

private:
    int FretCount() const;
    int PositionCount() const;
    void FindStringLocators();
    void FindFretBars();
    void FindFretFrames();
    bool FindNotewayLocators();
    void StepMarker(int position);
    int EffectFretCount() const;
    void OneShot(int position, int32_t kind);
    void AddPreview(int position);
    void ReleasePreview(int position);
    void StepFeedbackMarker(int position);
    template <typename Apply>
    void StepSlot(TQEffectSlot& slot, Apply apply);
    void ApplyMark(TQEffectSlot& slot, const tov::Point3* points, bool wrongFret);
    tun::EntityID GameEntity() const;

    TQNotewayVisuals& m_owner;
    ITQHighwayWorld& m_world;
    TQStringSetFret m_frets[kTQMaxFretPositions];
    TQFretLocators m_locators[kTQMaxFretPositions];
    TQFretMarker m_markers[kTQMaxFretPositions];
    TQFretFrame m_frames[kTQMaxFretPositions];
    TQEffectSlot m_stringErrors[kTQMaxFretPositions][kTQMaxStrings];
    TQEffectSlot m_wrongFrets[kTQMaxFretPositions];
    TQNotewayHost* m_host = nullptr;
    uint32_t m_warnings = 0;
    uint32_t m_eventWarnings = 0;
};
