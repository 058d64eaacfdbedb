// The presentation steps around a song: small state machines a song game
// runs once per frame while it is in its intro presentation (state 5), song
// intro (8) or outro presentation (10). A step answers true while it runs
// and false once finished, after which the game leaves the state. Steps
// choreograph the camera background's entities and animations, the note
// highway's fades, sounds and movie pages over time; a missing entity never
// fails a step, it only leaves the visual out or waits for the background.
//
// Steps: the career event's intro, song intro and outro; the free flow's
// song intro and outro; the chord teacher's intro, song intro and outro.
// The event steps go back to a later state when they finish, so a replayed
// song skips the one-time parts; the others stay finished.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/SongFlowPorts.h"

// What a step reads and asks of the game that runs it. The ports answer
// "absent" by default; a game installs its own.
class ITQPresentationHost {
public:
    virtual ~ITQPresentationHost() = default;
    virtual ITQPresentationWorld& World() = 0;
    virtual ITQNotewayVisuals& Noteway() = 0;
    virtual ITQCrowd& Crowd() = 0;
    virtual ITQCareer& Career() = 0;
    // Seconds since the last frame; the world's by default.
    virtual double GetFrameTime() { return World().GetFrameTime(); }
    // Played without an instrument: the highway is not faded in.
    virtual bool IsUnplugged() { return false; }
    virtual bool HasChart() { return true; }
    virtual int32_t GetPlayerIndex() { return 0; }
    // 1 standard, 2 bass.
    virtual int32_t GetGuitarClass() { return 1; }
    // The game's song popup: the event form, and the once-only form.
    virtual void ShowEventSongPopup() {}
    virtual void ShowSongPopupOnce() {}
    virtual void ClearNoteEntities() {}
};

// Entity properties and behaviours the steps use (ids of the content's
// flat models and scripts).
namespace presentationids {
constexpr uint32_t kBehaviorActive = 0x2683E9EC;      // Boolean, camera-background behaviour
constexpr uint32_t kCameraFollows = 0x4853FB20;       // Boolean, "ScriptedCamera"
constexpr uint32_t kCrowdKeptForEvent = 0x480E3C81;   // Boolean, root-linked and game entity
constexpr uint32_t kEnterEventBehavior = 0x5EA89425;  // immediate, root-linked
constexpr uint32_t kEventStartBehavior = 0xB00AC9CF;  // immediate, root-linked
constexpr uint32_t kSceneStartBehavior = 0x108CCDA1;  // immediate, scene
constexpr uint32_t kSceneEndBehavior = 0x849FD69C;    // immediate, scene
}  // namespace presentationids

class TQGamePresentation {
public:
    explicit TQGamePresentation(const char* name) : m_name(name) {}
    // Resets the behaviour's active flag and the animation; lets go of the
    // entities.
    virtual ~TQGamePresentation();
    TQGamePresentation(const TQGamePresentation&) = delete;
    TQGamePresentation& operator=(const TQGamePresentation&) = delete;

    // Once per frame while the game is in the step's state; true while the
    // step runs. The base only waits.
    virtual bool Execute(ITQPresentationHost& host);

    // Stores the state and stamps its time with the session time.
    void SetState(ITQPresentationHost& host, int32_t state);
    // 0 every entity held, 1 still looking (or no game root), 2 a name is
    // empty.
    int32_t AcquireCameraBackground(ITQPresentationHost& host, const char* behaviorName,
                                    const char* animationName);
    // True (busy) until the event background is held or has no names.
    bool AcquireEventBackground(ITQPresentationHost& host);

    int32_t GetState() const { return m_state; }
    double GetWait() const { return m_wait; }
    const char* GetName() const { return m_name; }
    tun::EntityID GetSceneEntity() const { return m_sceneEntity; }

protected:
    // The frame time off the wait; true while there is still some left.
    bool Waiting(ITQPresentationHost& host);
    void Wait(double seconds) { m_wait = seconds; }
    // The destructor's resets need the world the step last ran in.
    ITQPresentationWorld* m_world = nullptr;
    tun::EntityID m_behaviorEntity = 0;   // the camera-background behaviour entity
    tun::EntityID m_animationEntity = 0;  // the camera-background animation entity
    tun::EntityID m_sceneEntity = 0;      // the presentation scene of the game root
    int32_t m_state = 0;
    double m_stateTime = 0.0;  // session time the state was entered
    double m_wait = 0.0;       // seconds still to wait before the machine runs again
    const char* m_name;

private:
    tun::EntityID FindNamed(ITQPresentationHost& host, tun::EntityID& field, const char* name);
};

// A step of the game-control background with its video screen.
class TQGamePresentationWithScreen : public TQGamePresentation {
public:
    using TQGamePresentation::TQGamePresentation;
    // True (busy) until the game-control background and the video screen
    // are held, or the background has no names.
    bool AcquireGameControlBackground(ITQPresentationHost& host);

protected:
    tun::EntityID m_videoScreen = 0;
    int32_t m_sequence = -2;  // the animation sequence playing; -2 none
};

// ---- The career event's steps.

class TQGamePresentationFlowEventIntro : public TQGamePresentation {
public:
    TQGamePresentationFlowEventIntro() : TQGamePresentation("TQGamePresentationFlowEventIntro") {}
    bool Execute(ITQPresentationHost& host) override;
    bool IsRepeat() const { return m_repeat; }

private:
    int32_t m_sequence = -2;
    bool m_repeat = false;       // the step has run to its end once
    int32_t m_introCounter = 1;  // the next "intro_%02d" sequence
};

class TQGamePresentationFlowEventSongIntro : public TQGamePresentation {
public:
    TQGamePresentationFlowEventSongIntro()
        : TQGamePresentation("TQGamePresentationFlowEventSongIntro") {}
    bool Execute(ITQPresentationHost& host) override;
    bool IsRepeat() const { return m_repeat; }

private:
    bool m_repeat = false;
};

class TQGamePresentationFlowEventOutro : public TQGamePresentation {
public:
    TQGamePresentationFlowEventOutro() : TQGamePresentation("TQGamePresentationFlowEventOutro") {}
    bool Execute(ITQPresentationHost& host) override;
    bool IsRepeat() const { return m_repeat; }

private:
    // State 2: the next state, 6 (the event goes on) or 7 (it is over).
    int32_t DecideEncore(ITQPresentationHost& host);
    bool m_repeat = false;
};

// ---- The free flow's steps: one action, then finished (the outro 1.5 s
// after its action, the song intro on its next update).

class TQGamePresentationFlowSongIntro : public TQGamePresentation {
public:
    TQGamePresentationFlowSongIntro() : TQGamePresentation("TQGamePresentationFlowSongIntro") {}
    bool Execute(ITQPresentationHost& host) override;

private:
    double m_finishTime = 0.0;  // session time the action or the end was reached
};

class TQGamePresentationFlowOutro : public TQGamePresentation {
public:
    TQGamePresentationFlowOutro() : TQGamePresentation("TQGamePresentationFlowOutro") {}
    bool Execute(ITQPresentationHost& host) override;

private:
    double m_finishTime = 0.0;
};

// The replay's outro: the highway and the clip effects fade out over a
// second, then the step is finished.
class TQGamePresentationReplayOutro : public TQGamePresentation {
public:
    TQGamePresentationReplayOutro() : TQGamePresentation("TQGamePresentationReplayOutro") {}
    bool Execute(ITQPresentationHost& host) override;
};

// ---- The chord teacher's steps (also the riff modes'); no repeat.

class TQGamePresentationChordTeacherIntro : public TQGamePresentationWithScreen {
public:
    TQGamePresentationChordTeacherIntro()
        : TQGamePresentationWithScreen("TQGamePresentationChordTeacherIntro") {}
    bool Execute(ITQPresentationHost& host) override;
};

class TQGamePresentationChordTeacherSongIntro : public TQGamePresentationWithScreen {
public:
    TQGamePresentationChordTeacherSongIntro()
        : TQGamePresentationWithScreen("TQGamePresentationChordTeacherSongIntro") {}
    bool Execute(ITQPresentationHost& host) override;
};

class TQGamePresentationChordTeacherOutro : public TQGamePresentationWithScreen {
public:
    TQGamePresentationChordTeacherOutro()
        : TQGamePresentationWithScreen("TQGamePresentationChordTeacherOutro") {}
    bool Execute(ITQPresentationHost& host) override;
};

// Announces the tone the player starts with: "Emulated_Bass" for a bass in
// bass emulation, else the song's starting tone; its preset's name (the key
// itself without one) stands for the song's own tone.
void TQAnnounceStartingTone(ITQPresentationHost& host);
