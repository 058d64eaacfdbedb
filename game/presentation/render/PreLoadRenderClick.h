// TQPreLoadRenderClick ("PreLoading click"): the loading indicator in the
// corner of the screen while the game prepares a song. One screen quad with
// the two loading textures, drawn through the material "BasicBlendNew",
// whose "BlendFactor" (1 - x, x, 0, 0) crosses from the white picture to
// the black one and back: x rises by 1/190 a frame to 1 and falls again, a
// triangle of 380 frames shared by every indicator of the process. Nothing
// is drawn while no shader library knows the material.
//
// Main thread (the render step's).
#pragma once

#include <cstdint>

#include "engine/main/render/frame/KyRenderClick.h"

class KyMeshScreenElements;
class KyVectorExtraData;

class TQPreLoadRenderClick : public KyRenderClick {
public:
    static const KyRTTI ms_RTTI;
    static constexpr const char* kName = "PreLoading click";
    static constexpr const char* kMaterialName = "BasicBlendNew";
    static constexpr const char* kBlendFactorName = "BlendFactor";
    static constexpr const char* kWhiteTexture = "Data\\GFxAssets\\LoadingScreen\\loading_W.dds";
    static constexpr const char* kBlackTexture = "Data\\GFxAssets\\LoadingScreen\\loading_B.dds";
    static constexpr int32_t kPulseTop = 190;

    TQPreLoadRenderClick();
    ~TQPreLoadRenderClick() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    uint32_t GetNumObjectsDrawn() const override { return m_drawn; }
    float GetCullTime() const override { return 0.0f; }
    float GetRenderTime() const override { return 0.0f; }
    // One pulse step, the blend factor, the quad drawn with the screen
    // camera.
    void Perform(uint32_t frameID) override;

    KyMeshScreenElements* GetQuad() const { return m_spQuad; }
    // The factor's four values as last written.
    const float* GetBlendFactor() const;

    // The process-wide pulse: the counter 0..190 and its direction.
    static int32_t GetPulse();
    static void ResetPulse();
    // Advances the pulse one frame and answers x = counter / 190.
    static float StepPulse();

private:
    static bool ShaderKnown(bool ask);

    KyPointer<KyMeshScreenElements> m_spQuad;
    bool m_shaderKnown = false;
    KyVectorExtraData* m_pkBlend = nullptr;  // held by the quad
    uint32_t m_drawn = 0;
};
