// What the music service needs of neighbours that are not part of this
// build yet, or that a headless build replaces: the player inputs, and the
// animation and render services as the session pauses and waits for them.
// Main thread only.
#pragma once

// What the music service needs of the player inputs (the capture slots and
// the pause they ask for). The input handling installs itself; without it
// nothing is refreshed or polled.
class ISessionInputs {
public:
    virtual ~ISessionInputs() = default;
    // The capture slots may have changed (start-up, device changes).
    virtual void RefreshInputSlots() = 0;
    // Once per frame of running play: turns the players' pause and resume
    // requests into Pause and Resume of the session.
    virtual void PollPauseRequests() = 0;
};

// The animation service as the session pauses it (class id 0x0700200E).
class ISessionAnimation {
public:
    virtual ~ISessionAnimation() = default;
    virtual void PauseAllAnimations() = 0;
    virtual void ResumeAllAnimations() = 0;
};

// The render service as the session waits for it (class id 0x07002001).
class ISessionRender {
public:
    virtual ~ISessionRender() = default;
    virtual bool HasRenderer() const = 0;
};
