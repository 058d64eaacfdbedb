// One text of the world text manager: where its quad stands, how it moves
// and how its colour fades in, holds and fades out over its life. The
// manager owns 64 of them; this record and its step carry no render
// resources, so the fading can be followed without a renderer.
//
// Threads: main thread.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"

// Colours of world texts: four 8-bit channels in one value, red in the low
// byte, then green, blue and alpha.
constexpr uint32_t TQMakeColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | (a & 0xFF) << 24;
}
constexpr uint32_t TQColorChannel(uint32_t color, int channel) {
    return (color >> (8 * channel)) & 0xFF;
}

// t >= 1 gives b, t <= 0 gives a; between, each channel is
// min(255, a(1-t)) + min(255, b t), saturated at 255.
uint32_t TQColorLerp(uint32_t a, uint32_t b, float t);

struct TQWorldTextSlot {
    // A progress value meaning "this phase does not run (or is over)".
    static constexpr float kPhaseDone = 2.0f;

    bool built = false;                    // the quad's vertex streams exist
    float remainingLife = -1.0f;           // seconds; negative = free
    KyPoint3 position;                     // centre of the quad, world units
    KyPoint3 direction{0.0f, 0.0f, 1.0f};  // the quad faces away from this
    KyPoint3 up{0.0f, 1.0f, 0.0f};
    float scale = 1.0f;                  // world units per texture width
    uint32_t currentColor = 0;           // what the quad shows now
    uint32_t startColor = 0;             // at the start of the fade-in
    uint32_t holdColor = 0;              // between the fades
    uint32_t endColor = 0;               // at the end of the fade-out
    float fadeInTime = 0.0f;             // seconds
    float fadeOutTime = 0.0f;            // seconds
    float fadeInProgress = kPhaseDone;   // 0..1 while running
    float fadeOutProgress = kPhaseDone;  // 0..1 while running
    float holdTime = 0.0f;               // life - fade-in - fade-out; none when not above 0
    float holdProgress = kPhaseDone;
    KyPoint3 velocity;  // units per second
    bool updateWhilePaused = false;

    bool IsLive() const { return remainingLife >= 0.0f; }
    bool IsDrawn() const { return remainingLife > 0.0f; }

    // Makes the slot a new text with these timings and colours. Life and
    // times are the caller's (scripts'): a time that is not a finite number
    // above 0 counts as 0, a life that is not finite as 0.
    void Start(const KyPoint3& position, const KyPoint3& direction, const KyPoint3& up, float scale,
               uint32_t startColor, uint32_t holdColor, uint32_t endColor, float fadeIn,
               float fadeOut, float life, const KyPoint3& velocity, bool updateWhilePaused);
    // Ends the text now: 0.5 s of fade-out from its hold colour.
    void FadeOut();
    // Ages the text by `delta` seconds: moves it and advances the phase it
    // is in.
    void Step(float delta);
};
