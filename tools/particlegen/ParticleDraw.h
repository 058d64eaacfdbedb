// A particle scene's frames drawn on the GL device: the facing quads of
// each system from its own mesh streams (positions, colours, texture
// coordinates and indices), textured with a generated soft dot and added
// onto a one-colour background, seen through the scene's camera as the
// Direct3D 9 renderer sets its view. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/particlegen/ParticleScenes.h"

namespace particlegen {

inline constexpr uint32_t kPictureWidth = 320;
inline constexpr uint32_t kPictureHeight = 240;
// The background (X8R8G8B8).
inline constexpr uint32_t kBackground = 0xFF101820;

class FrameDrawer {
public:
    FrameDrawer();
    ~FrameDrawer();
    FrameDrawer(const FrameDrawer&) = delete;
    FrameDrawer& operator=(const FrameDrawer&) = delete;

    // Opens the device (headless, or in a window); false with the reason.
    bool Open(bool window, std::string* error);
    // Draws the scene's quads as they stand; `present` shows the window.
    bool Draw(const Scene& scene, bool present, std::string* error);
    bool Save(const std::string& path, std::string* error);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace particlegen
