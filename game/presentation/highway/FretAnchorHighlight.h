// The lit window of four frets that shows where the fretting hand is (the
// anchor). One light state a fret; when the anchor moves, a staggered plan
// of switch-on and switch-off steps a fret sweeps the light from the old
// window to the new one, and each step that changes a fret's light raises
// the fret's anchor-preview event on the highway's fret set.
//
// Main thread only. The lanes own one; the song game sets the anchor,
// initialises, updates and clears it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

class TQNotewayHost;

struct TQFretLightStep {
    static constexpr int32_t kWait = -1;
    enum Kind : int32_t { kSwitchOn = 0, kSwitchOff = 1, kSilent = 2 };
    int32_t state = kWait;  // the fret's light after the step; kWait holds only
    double delay = 0.0;     // seconds the step holds
    bool started = false;
    int32_t kind = kSilent;
};

struct TQFretLightRecord {
    static constexpr int32_t kOff = 0, kLit = 4;
    int32_t state = kOff;
    int32_t kind = TQFretLightStep::kSilent;  // of the last applied step
    int32_t stepCount = 0;                    // 0..4; run from index stepCount - 1 down
    TQFretLightStep steps[4];
};

class TQFretAnchorHighlight {
public:
    static constexpr int kFretCount = 24;
    static constexpr int kWindow = 4;
    static constexpr uint32_t kEnabledProperty = 0x466EFB43;  // Boolean of the root entity
    static constexpr int32_t kMaxAnchor = 64;

    TQFretAnchorHighlight() = default;
    virtual ~TQFretAnchorHighlight() = default;

    void Init();
    // -1 for none; anchors outside -1..kMaxAnchor are refused (flagged once).
    void SetAnchor(int32_t anchor);
    void ClearAnchor();
    // The song time; once a frame.
    void Update(double songTime);
    void SwitchOffNow();
    void SwitchOffWithHold(double hold);

    TQNotewayHost* host = nullptr;
    // Written by the song game; the second is offHold, how long the off
    // steps of a removed anchor hold.
    float settings[3] = {2.0f, 0.5f, 3.0f};
    bool changed = false;
    double lastTime = 0.0;
    std::vector<TQFretLightRecord> records;  // fret f at f - 1
    int32_t previousAnchor = -1;
    int32_t currentAnchor = -1;
    bool refusedAnchor = false;

protected:
    // Kind 0 adds and kind 1 releases the fret's anchor preview.
    virtual void RaiseFretEvent(int32_t kind, int32_t fret);

private:
    struct PlannedStep {
        int32_t state;
        double delay;
        int32_t kind;
    };
    bool Enabled() const;
    // The steps in the order they run; frets without a record are dropped.
    void Plan(int32_t fret, std::initializer_list<PlannedStep> steps);
    void ShowFirstWindow(int32_t anchor);
    void MoveWindow(int32_t from, int32_t to);
    void StepQueues(double dt);
};
