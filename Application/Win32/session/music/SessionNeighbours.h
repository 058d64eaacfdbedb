// What the music service needs of neighbours that a headless build
// replaces: the animation and render services as the session pauses and
// waits for them.
// Main thread only.
#pragma once

#include <cstdint>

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
    // The query of the title step: whether the renderer still builds what
    // the first screen needs.
    static constexpr int32_t kTitleQuery = 10;

    virtual ~ISessionRender() = default;
    virtual bool HasRenderer() const = 0;
    // Whether the renderer is still busy with the query's work.
    virtual bool IsRendererBusy(int32_t /*query*/) const { return false; }
};
