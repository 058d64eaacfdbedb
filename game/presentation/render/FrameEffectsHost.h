// What the game render frame gives its objects special effects and its
// lyrics line: the split screen of the frame, no scene for the effects'
// screen quads (the foreground view would cull a quad of the screen's
// units by its camera; the apply click draws them), and the hooks the session fills (the unplugged switch,
// the clip-fade settings' floats, the device's colour write mask), each of
// which answers "nothing" while unset.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "game/presentation/render/LyricsRenderer.h"
#include "game/presentation/render/ObjectsSpecialEffects.h"

class TQRenderFrame;

class TQFrameEffectsHost : public ITQObjectsEffectsHost, public ITQLyricsHost {
public:
    explicit TQFrameEffectsHost(TQRenderFrame& frame) : m_frame(frame) {}

    bool IsSplitScreen() override;
    bool IsUnplugged() override { return unplugged ? unplugged() : false; }
    bool ReadClipFadeFloat(uint32_t property, float& value) override {
        return clipFadeFloat ? clipFadeFloat(property, value) : false;
    }
    bool AddScene(KyAVObject* root) override;
    void RemoveScene(KyAVObject* root) override;
    // The main view's camera, as the frame aimed it this frame.
    KyCamera* GetCurrentCamera() override;
    void SetColorWriteMask(uint32_t mask) override {
        if (colorWriteMask) colorWriteMask(mask);
    }

    std::function<bool()> unplugged;
    std::function<bool(uint32_t, float&)> clipFadeFloat;
    std::function<void(uint32_t)> colorWriteMask;

private:
    TQRenderFrame& m_frame;
};
