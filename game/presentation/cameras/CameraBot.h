// TQCameraBot: the automatic camera that films the player's instrument
// during a song. The note highway tells it where the instrument is
// (SetupFraming); every frame the game sends the span of the coming notes
// (FrameNotes), which the bot turns into a focus point on the neck; while
// active it flies toward that point with two acceleration-limited
// controllers (across and along the neck), zooming out as the notes spread
// and as the camera lags behind. The framing comes from one of four preset
// rows chosen by the preset property.
//
// Axes: the neck runs along world y; x and z place the camera in front of
// and above it.
//
// Outside input: a record shorter than its fields, or with non-finite
// points, changes nothing; a span count beyond the bytes reads the spans
// there are; a preset index of 4 or more, or none at all, is row 0; the
// divisions the framing makes fall back to their neutral values (k = 1,
// r = 0, f = 1) when their divisor is zero.
//
// Main thread only.
#pragma once

#include <array>
#include <vector>

#include "game/presentation/cameras/Camera.h"

class TQCameraBot final : public ITQCameraImpl {
    TOV_DECLARE_CLASS(TQCameraBot, 0x07011004)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0xF72B4110;
    static constexpr uint32_t kPresetCount = 4;
    static constexpr uint32_t kPresetWidth = 21;
    using PresetRow = std::array<float, kPresetWidth>;
    static const std::array<PresetRow, kPresetCount> kPresets;

    // Properties.
    static constexpr tun::PropertyID kSideAccelerationNear = 0x9EBAC96B;
    static constexpr tun::PropertyID kSideAccelerationFar = 0xFD4340A4;
    static constexpr tun::PropertyID kSideDecelerationNear = 0x5E12C664;
    static constexpr tun::PropertyID kSideDecelerationFar = 0xC34BF3FF;
    static constexpr tun::PropertyID kSideReverseNear = 0xB0BDC4F9;
    static constexpr tun::PropertyID kSideReverseFar = 0x1DA6B414;
    static constexpr tun::PropertyID kSideReferenceDistance = 0x0BD3B61C;
    static constexpr tun::PropertyID kNeckAccelerationNear = 0x0290F577;
    static constexpr tun::PropertyID kNeckAccelerationFar = 0xE53BF82C;
    static constexpr tun::PropertyID kNeckDecelerationNear = 0x682A4ECC;
    static constexpr tun::PropertyID kNeckDecelerationFar = 0xCE051E9B;
    static constexpr tun::PropertyID kNeckReverseNear = 0x844C9A56;
    static constexpr tun::PropertyID kNeckReverseFar = 0x95048581;
    static constexpr tun::PropertyID kLookAhead = 0xA26CB968;
    static constexpr tun::PropertyID kFarAnchor = 0xB79519EC;
    static constexpr tun::PropertyID kNearAnchor = 0x9CEFEC4F;
    static constexpr tun::PropertyID kNeckEnd1 = 0xFB9721FB;
    static constexpr tun::PropertyID kNeckEnd2 = 0x1666C181;
    static constexpr tun::PropertyID kPresetIndex = 0xA4759CFF;
    // The twelve rates in the order of their fields.
    static const std::array<tun::PropertyID, 12> kRateProperties;

    // Behaviours.
    static constexpr tun::BehaviorID kStart = 0x6CE0D0DF;
    static constexpr tun::BehaviorID kResume = 0x498F383F;
    static constexpr tun::BehaviorID kPause = 0xFFB61AA3;
    static constexpr tun::BehaviorID kHoldFocus = 0xB2237F0F;
    static constexpr tun::BehaviorID kSnapToFocus = 0x011E53E8;
    static constexpr tun::BehaviorID kResetMotionState = 0x532CB36E;
    static constexpr tun::BehaviorID kRestoreTuning = 0xAF798EF1;
    static constexpr tun::BehaviorID kFixedTuning = 0x6F7958EB;
    static constexpr tun::BehaviorID kSetupFraming = 0xBFF74458;
    static constexpr tun::BehaviorID kFrameNotes = 0x9AA64653;

    // One acceleration-limited controller's working state.
    struct Controller {
        tov::Point3 direction;           // last heading (unit, or zero)
        float acceleration = 0.0f;       // of the last step
        float deceleration = 0.0f;
        float reverseDeceleration = 0.0f;
        bool coasting = false;           // moving on along the old heading
        float speed = 0.0f;              // units per second
    };
    // Near/far rate pairs and the reference distance that blends them.
    struct Tuning {
        float accelerationNear, accelerationFar;
        float decelerationNear, decelerationFar;
        float reverseNear, reverseFar;
        float referenceDistance;
    };
    // One note span of the frame record.
    struct NoteSpan {
        float low = 0.0f;
        float high = 0.0f;
        float value3 = 0.0f;
        float value4 = 0.0f;
        bool operator<(const NoteSpan& other) const {
            return low != other.low ? low < other.low : high < other.high;
        }
    };

    TQCameraBot();
    static tun::IBuiltinModel* Create() { return new TQCameraBot(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;

    void OnLifecycleStep(int32_t step) override;
    bool InvokeBehavior(tun::BehaviorID id, tov::DataStream* arguments) override;
    void Update() override;
    tov::Point3& GetFocusPoint(tov::Point3& out) const override;
    void BindToRenderFrame() override;
    void UnbindFromRenderFrame() override;

    // ---- Operations.
    void SetPresetIndex(uint32_t index);
    const PresetRow& Preset() const { return *m_preset; }
    void ResetMotion();
    void CaptureBasis();
    void ClearMotionState();
    // One motion step of dt seconds.
    void Step(float dt);
    // Moves `position` toward `target` by the controller's rules on `delta`
    // (the part of the way to the focus that the controller works on);
    // answers the moved position. The points come by value: made just before
    // the call, they stay in registers instead of being stored and loaded
    // back at once.
    static tov::Point3 StepController(Controller& controller, const Tuning& tuning, tov::Point3 delta,
                                      tov::Point3 position, tov::Point3 target, float dt);

    // ---- Behaviour handlers.
    void OnStart(tov::DataStream*) { m_tracking = true; }
    void OnResume(tov::DataStream*);
    void OnPause(tov::DataStream*) { m_paused = true; }
    void OnHoldFocus(tov::DataStream*);
    void OnSnapToFocus(tov::DataStream*);
    void OnResetMotionState(tov::DataStream*);
    void OnRestoreTuning(tov::DataStream*);
    void OnFixedTuning(tov::DataStream*);
    void OnSetupFraming(tov::DataStream* arguments);
    void OnFrameNotes(tov::DataStream* arguments);
    void OnIgnored(tov::DataStream*) {}

    // ---- Fields (properties in the table).
    tov::Point3 m_sparePoint;
    float m_spareValue = 0.0f;
    float m_sideAccelerationNear = 0.0f, m_sideAccelerationFar = 0.0f;
    float m_sideDecelerationNear = 0.0f, m_sideDecelerationFar = 0.0f;
    float m_sideReverseNear = 0.0f, m_sideReverseFar = 0.0f;
    float m_sideReferenceDistance = 0.0f;
    float m_neckAccelerationNear = 0.0f, m_neckAccelerationFar = 0.0f;
    float m_neckDecelerationNear = 0.0f, m_neckDecelerationFar = 0.0f;
    float m_neckReverseNear = 0.0f, m_neckReverseFar = 0.0f;
    float m_storedValue1 = 0.0f, m_lookAhead = 0.0f, m_storedValue3 = 0.0f;
    tov::Point3 m_instrumentReference;
    tov::Point3 m_farAnchor;
    tov::Point3 m_nearAnchor;
    tov::Point3 m_anchorSpan;
    tov::Point3 m_neckEnd1;
    tov::Point3 m_neckEnd2;
    bool m_tracking = false;
    tov::Point3 m_basisPosition;
    tov::Point3 m_basisDirection;
    tov::Point3 m_basisDirectionCopy;
    tov::Point3 m_neckLow;
    tov::Point3 m_neckHigh;
    tov::Point3 m_neckMiddlePoint;
    float m_neckMiddle = 0.0f;
    float m_neckHalfWidth = 0.0f;
    std::vector<NoteSpan> m_noteSpans;
    float m_neckOffsetZoom0 = 0.0f;
    float m_neckOffsetZoom1 = 0.0f;
    bool m_paused = false;
    uint32_t m_presetIndex = 0xFFFFFFFFu;
    const PresetRow* m_preset = &kPresets[0];
    tov::Point3 m_focusPoint;
    float m_focusHeight = -1000000.0f;
    Controller m_side;
    Controller m_neck;
    // The turn from the direction at its start to the basis direction.
    float m_turnLength = 0.0f;
    tov::Point3 m_turnStart;
    bool m_turnStarted = false;
    bool m_turnActive = true;
    float m_turnProgress = 0.0f;
    float m_turnRate = 0.0f;

private:
    // The behaviours other than the one of every frame, through the
    // table (kept out of line: see InvokeBehavior).
    [[gnu::noinline]] bool InvokeFromTable(tun::BehaviorID id, tov::DataStream* arguments);
    Tuning SideTuning() const;
    Tuning NeckTuning() const;
    // The running turn's step (Step makes it only while the turn is
    // active). Out of line: after its first half second the turn is done,
    // and the step writes the basis direction without a call.
    [[gnu::noinline]] void StepTurn(const tov::Point3& delta, float dt);
};
