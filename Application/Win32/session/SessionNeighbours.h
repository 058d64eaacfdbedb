// What the music service needs of neighbours that a headless build
// replaces: the animation and render services as the session pauses and
// waits for them.
// Main thread only.
#pragma once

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
