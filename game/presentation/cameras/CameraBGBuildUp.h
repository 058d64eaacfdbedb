// TQCameraBGBehavior_BuildUp: while the player keeps up a high rate of
// counted events, the background camera turns from where it is toward the
// orientation of the behaviour's own entity, as far as the player's mastery
// of the phrase allows; it turns back when the rate falls, when its drawn
// run time is over or after holding its furthest turn for a while. All
// timing is song time.
//
// The event windows and the speed laws are free (tqbuildup::) so each rule
// can be checked alone. Zero divisors in the laws give speed 0, and an
// event window of 0 or less keeps the behaviour from being offered.
//
// Main thread only.
#pragma once

#include <functional>
#include <queue>
#include <vector>

#include "game/presentation/cameras/CameraBGBehavior.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Point2.h"

namespace tqbuildup {

constexpr float kLongestStep = 0.06f;   // seconds
constexpr float kSlackMargin = 1.1f;    // events per second below the peak
constexpr float kPullBackMargin = 2.2f;
constexpr float kResumeExtension = 5.0f;  // seconds added to the run

// Events of the last window length seconds and their rate.
class EventWindow {
public:
    void Push(float songTime) { m_times.push(songTime); }
    void Clear() { m_times = {}; m_rate = 0.0f; }
    // Drops events at or before songTime − length; the rate of the rest
    // (0 for a length of 0 or less) and the peak.
    void Refresh(double songTime, float length);
    size_t Count() const { return m_times.size(); }
    float GetRate() const { return m_rate; }
    float GetPeak() const { return m_peak; }
    void SetPeak(float peak) { m_peak = peak; }

private:
    std::priority_queue<float, std::vector<float>, std::greater<float>> m_times;
    float m_rate = 0.0f;
    float m_peak = 0.0f;
};

// The phrase's level over its maximum, at least 0.1; 0.1 for a maximum of 0
// or less.
float MasteryOf(int32_t level, int32_t maximum);
// The end of a span drawn from two ranges: the nearer draw plus mastery of
// the distance to the farther.
double SpanEnd(double now, const tov::Point2& a, const tov::Point2& b, float mastery, float ra, float rb);
// The speed laws (e the speed before the step).
float ReturnLaw(float e, float progress, float drive, float speedFactor, float easeTime, float acceleration, float dt);
float BuildLaw(float e, float progress, float limit, float rate, float rateOffset, float drive, float gain,
               float easeTime, float acceleration, float dt);

}  // namespace tqbuildup

class TQCameraBGBehavior_BuildUp : public TQCameraBGBehavior {
    TOV_DECLARE_CLASS(TQCameraBGBehavior_BuildUp, 0x07011022)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr tun::FlatModelID kModelID = 0x31E1E055;
    static constexpr tun::BehaviorID kCountOtherEvent = 0x9FCAA530;
    static constexpr tun::BehaviorID kCountRateEvent = 0x81F8E759;
    // The background camera's performance events: the entity's model names
    // which events count, by behaviours of the events' names.
    static constexpr tun::BehaviorID kOnGameEvent = 0x21D76A17;
    // The game entity's level of the current phrase and its maximum.
    static constexpr tun::PropertyID kPhraseLevel = 0x6DB542CD;
    static constexpr tun::PropertyID kPhraseMaxLevel = 0xCAEDE5EF;

    static tun::IBuiltinModel* Create() { return new TQCameraBGBehavior_BuildUp(); }
    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    void OnLifecycleEnd(int32_t step) override;
    bool InvokeOwnBehavior(tun::BehaviorID id, tov::DataStream* arguments) override;

    bool IsReady() const override { return GetCameraEntity() != nullptr; }
    bool IsAvailable() const override;
    bool IsRunning() const override;
    uint32_t ReadState(bool withRunning) const override { return StateOf(*this, withRunning); }
    void Reset() override;
    void StartWork() override;
    void StopWork() override;
    void ActiveUpdate() override;

    void CountRateEvent();
    void CountOtherEvent();
    // Two strings, the event's group (passed over) and its name; an event
    // whose name the entity's model defines is posted to the entity itself
    // with the arguments after the two (a "NoteHit" behaviour of the
    // counting call's id counts the note). Nothing while disabled, for a
    // short record or a name the model lacks.
    void OnGameEvent(tov::DataStream* arguments);
    void Step(float frameTime);

    float m_driveLow = 0.0f, m_driveHigh = 0.0f, m_arrivalAngle = 0.0f, m_eventWindow = 0.0f;
    tov::Point2 m_restartDelayA, m_restartDelayB, m_runTimeA, m_runTimeB;
    float m_holdTime = 0.0f, m_modeCooldown = 0.0f, m_startRate = 0.0f, m_rateOffset = 0.0f;
    float m_minimumRate = 0.0f, m_buildAcceleration = 0.0f, m_buildGain = 0.0f, m_buildEaseTime = 0.0f;
    float m_slackAcceleration = 0.0f, m_slackSpeed = 0.0f, m_slackEaseTime = 0.0f;
    float m_returnAcceleration = 0.0f, m_returnSpeed = 0.0f, m_returnEaseTime = 0.0f;

    // ---- What the tests read.
    const tqbuildup::EventWindow& GetWindowA() const { return m_windowA; }
    float GetMastery() const { return m_mastery; }
    float GetProgress() const { return m_progress; }
    float GetSpeed() const { return m_speed; }
    double GetEndTime() const { return m_endTime; }
    double GetNextActivation() const { return m_nextActivation; }
    bool IsPullingBack() const { return m_pullingBack; }
    bool IsFinished() const { return m_finished; }
    bool IsDone() const { return m_done; }
    bool IsAtLimit() const { return m_atLimit; }

private:
    static double SongTime();
    void RefreshWindows();
    void ClearMotion();

    tov::Matrix3 m_targetRotation = Identity();
    tqbuildup::EventWindow m_windowA, m_windowB;
    bool m_done = false, m_pullingBack = false, m_finished = false;
    double m_nextActivation = 0.0, m_endTime = 0.0;
    float m_mastery = 0.0f, m_drive = 0.0f;
    bool m_atLimit = false;
    double m_holdUntil = 0.0;
    bool m_startPending = false, m_latch = false;
    tov::Matrix3 m_start = Identity(), m_end = Identity(), m_activeStart = Identity(), m_activeEnd = Identity();
    float m_speed = 0.0f, m_progress = 0.0f, m_progressLimit = 0.0f;

    static tov::Matrix3 Identity() {
        tov::Matrix3 m;
        m.MakeIdentity();
        return m;
    }
};
