// KyShadowClickValidator: decides, as a shadow render click is about to
// render, whether its map needs it: only while something its light affects
// is visible from the scene camera. The shadow manager makes one (through
// its creator hook), hands it the scene camera and the culling process, and
// shares it among every shadow click. Main thread; it borrows the shared
// culling process for the length of one test and leaves it as it found it.
#pragma once

#include <cstdint>

#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyVisibleArray.h"
#include "engine/main/render/frame/KyRenderClick.h"
#include "engine/main/render/processors/KyCullingProcess.h"

class KyShadowClickValidator : public KyRenderClickValidator {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    KyShadowClickValidator();
    ~KyShadowClickValidator() override;
    // The manager's creator hook.
    static KyRenderClickValidator* Create();

    // True for anything but a shadow click, and for a shadow click that
    // asks to render always or that cannot be tested (no camera or culling
    // process); otherwise true (with the click's render request set) once
    // one affected node shows something, false when none does.
    bool ValidateClick(KyRenderClick* click, uint32_t frameID) override;

    KyCamera* GetCamera() const { return m_spCamera; }
    void SetCamera(KyCamera* camera) { m_spCamera = camera; }
    KyCullingProcess* GetCullingProcess() const { return m_spCullingProcess; }
    void SetCullingProcess(KyCullingProcess* process) { m_spCullingProcess = process; }

private:
    KyPointer<KyCamera> m_spCamera;
    KyPointer<KyCullingProcess> m_spCullingProcess;
    KyVisibleArray m_kVisible{1024, 1024};  // what the test culling finds
};
