// Transitions: every gradual change of the engine (fades, game-parameter
// moves, state changes) is a value going from a start to a target over a
// number of audio frames along an interpolation shape, reporting each step to
// its users. The manager owns them, steps them once per audio frame and, when
// full, finishes the most advanced one early to make room.
//
// Thread safety: audio thread (commands and the per-frame step) or the bank
// thread, always under the engine's global lock. The manager has no lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/Curves.h"

// What a transition moves; users read it back in TransUpdate. Other users of
// the object layer add bits of their own.
enum AuTransitionKind : uint32_t {
    AuTransitionKind_Volume = 0x10000,
    AuTransitionKind_Pitch = 0x20000,
    AuTransitionKind_LowPass = 0x40000,
    AuTransitionKind_LFE = 0x80000,
    AuTransitionKind_Mute = 0x800000,
    AuTransitionKind_FadePlay = 0x1000000,
    AuTransitionKind_FadeStop = 0x2000000,
    AuTransitionKind_FadePause = 0x4000000,
    AuTransitionKind_FadeResume = 0x8000000,
    AuTransitionKind_RTPC = 0x10000000,
    AuTransitionKind_FeedbackVolume = 0x20000000,
};
// The fade kinds of playback instances and music contexts: retargeting one
// with the same kind never lengthens what is left of it.
constexpr uint32_t AuTransitionKind_Fades = 0x0F000000;

// How a value given to a setter combines with what is there.
enum AuValueMeaning : uint32_t {
    AuValueMeaning_Default = 0,      // the offset returns to 0
    AuValueMeaning_Independent = 1,  // absolute
    AuValueMeaning_Offset = 2,       // added (multiplied for gains)
};

// A change over time: 0 ms or less applies at once.
struct TransParams {
    int32_t transitionTime = 0;  // milliseconds
    AuCurveInterpolation curve = AuCurveInterpolation_Linear;
};

// Receives every step of the transitions it is attached to. After a call with
// `done` set, or after removing itself, a user must forget the transition.
class IAuTransitionUser {
public:
    virtual void TransUpdate(uint32_t kind, float value, bool done) = 0;

protected:
    ~IAuTransitionUser() = default;
};

struct AuTransitionParams {
    IAuTransitionUser* user = nullptr;
    uint32_t kind = 0;  // AuTransitionKind bits
    float start = 0.0f;
    float target = 0.0f;
    int32_t timeMs = 0;
    AuCurveInterpolation shape = AuCurveInterpolation_Linear;
    bool decibels = false;  // start and target in dB; the fade runs on gains
    bool mirror = false;    // a downward run takes the mirrored shape (fades, states)
};

enum AuTransitionState : uint8_t {
    AuTransitionState_Created = 0,
    AuTransitionState_Running = 1,
    AuTransitionState_PauseRequested = 2,
    AuTransitionState_Paused = 3,
    AuTransitionState_ResumeRequested = 4,
    AuTransitionState_Finished = 5,
    AuTransitionState_ToRemove = 6,
};

class CAuTransition {
public:
    static constexpr uint32_t kMaxUsers = 255;

    CAuTransition();
    ~CAuTransition();
    CAuTransition(const CAuTransition&) = delete;
    CAuTransition& operator=(const CAuTransition&) = delete;

    uint32_t Kind() const { return m_kind; }
    AuTransitionState State() const { return m_state; }
    AuCurveInterpolation Shape() const { return m_shape; }
    // In dB for decibel transitions once stepped.
    float CurrentValue() const { return m_current; }
    // Where a decibel transition stands, in dB, also before its first step.
    float CurrentDecibels() const {
        return (m_flags & kFlagStepped) != 0 ? m_current : AuCurves::GainToDecibels(m_current);
    }
    // Gains for decibel transitions.
    float StartValue() const { return m_start; }
    float TargetValue() const { return m_target; }
    float Duration() const { return m_duration; }
    float Progress() const { return m_progress; }
    bool IsDecibels() const { return (m_flags & kFlagDecibels) != 0; }
    uint32_t NumUsers() const { return m_users.Length(); }
    // Delays the run by `frames` (negative: earlier).
    void ShiftStart(float frames) { m_startFrame += frames; }

private:
    friend class CAuTransitionMgr;
    static constexpr uint8_t kFlagDecibels = 1;
    static constexpr uint8_t kFlagStepped = 2;

    // One step at `frame`; true when the target was delivered.
    bool Step(float frame);
    void Reset();

    AuCurveInterpolation m_shape = AuCurveInterpolation_Linear;
    float m_start = 0.0f;
    float m_target = 0.0f;
    float m_current = 0.0f;
    uint32_t m_kind = 0;
    float m_startFrame = 0.0f;
    float m_duration = 0.0f;  // frames; 0: the target at the next step
    float m_progress = 0.0f;  // 0..1 at the last step
    float m_pauseFrame = 0.0f;
    AuTransitionState m_state = AuTransitionState_Created;
    uint8_t m_flags = 0;
    AuArray<IAuTransitionUser*> m_users;
};

// The audio frame count transitions are timed against.
using AuFrameSource = uint32_t (*)();

class CAuTransitionMgr {
public:
    CAuTransitionMgr() = default;
    ~CAuTransitionMgr() { Term(); }
    CAuTransitionMgr(const CAuTransitionMgr&) = delete;
    CAuTransitionMgr& operator=(const CAuTransitionMgr&) = delete;

    // `capacity` transitions per list (0: 255); `frameLengthMs` from the
    // output rate (AuFrameLengthMs). AU_InsufficientMemory when the lists
    // cannot be reserved.
    AURESULT Init(uint32_t capacity, uint32_t frameLengthMs, AuFrameSource frames);
    // Every transition jumps to its target (its users hear it) and goes.
    void Term();

    // Null when no room can be made (nothing has progressed yet) or memory
    // runs out; the caller then applies the target at once. State-driven
    // transitions have a list of their own.
    CAuTransition* AddTransition(const AuTransitionParams& params, bool startNow,
                                 bool stateList = false);
    // Redirects a transition; answers its new duration in frames.
    float ChangeTransitionTarget(CAuTransition* transition, uint32_t kind, float target,
                                 int32_t timeMs, AuCurveInterpolation shape,
                                 AuValueMeaning meaning);
    // AU_TransitionUserAlreadyAttached, AU_TransitionUserListFull.
    AURESULT AddTransitionUser(CAuTransition* transition, IAuTransitionUser* user);
    // AU_TransitionUserUnknown. The last user leaving removes the transition
    // at the next frame without a further step.
    AURESULT RemoveTransitionUser(CAuTransition* transition, IAuTransitionUser* user);
    // Both answer the previous state.
    AuTransitionState PauseTransition(CAuTransition* transition);
    AuTransitionState ResumeTransition(CAuTransition* transition);

    // Once per audio frame: the other transitions first, then the states'.
    void ProcessTransitions(uint32_t frame);

    uint32_t Capacity() const { return m_capacity; }
    uint32_t FrameLengthMs() const { return m_frameLengthMs; }
    uint32_t NumTransitions() const { return m_others.Length() + m_states.Length(); }
    uint32_t CurrentFrame() const { return m_frames != nullptr ? m_frames() : 0; }
    // Frames a time of `timeMs` lasts: ceil(time / frame length), 0 for none.
    float FramesFor(int32_t timeMs) const;

private:
    // Frees the transition at `index` (the last one takes its place).
    void RemoveAt(AuArray<CAuTransition*>& list, uint32_t index);
    void Process(AuArray<CAuTransition*>& list, float frame);
    CAuTransition* StealMostAdvanced(AuArray<CAuTransition*>& list);
    // Steps one transition, which no steal takes while its users hear it.
    bool StepGuarded(CAuTransition& transition, float frame);

    AuArray<CAuTransition*> m_others;
    AuArray<CAuTransition*> m_states;
    uint32_t m_capacity = 255;
    uint32_t m_frameLengthMs = 5;
    AuFrameSource m_frames = nullptr;
    CAuTransition* m_pStepping = nullptr;  // whose users are being told, on the audio thread
};

// Whole milliseconds of one 256-frame buffer: 5 at 48000 Hz, 10 at 24000 Hz.
uint32_t AuFrameLengthMs(uint32_t sampleRate);

// The engine's transition manager; null outside Init and Term.
extern CAuTransitionMgr* g_pTransitionMgr;
