// The renderer adapter: joins the kit's Direct3D 9 renderer to the engine's
// and keeps the engine's device state safe around kit drawing with a state
// block of every state.
//
// Thread: the device thread (the main thread).
#pragma once

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/object/KySharedObject.h"
#include "platform/gpu/D3D9Device.h"
#include "platform/uikit/Kit.h"

class KyGFxRenderer final : public KySharedObject {
public:
    // A ready adapter or null. With a kit renderer given it is only wrapped
    // with the engine renderer; otherwise the kit's renderer is made and
    // joined to the engine's device.
    static KyGFxRenderer* Create(KyDX9Renderer* engineRenderer, uikit::D3D9Renderer* kitRenderer);
    ~KyGFxRenderer() override;

    // lost true: device loss (answers true when there was no state block);
    // false: device reset (a new state block and video mode; answers the
    // video mode's answer).
    bool Reset(bool lost);
    // Captures the device state and clears the texture stages; EndKitDraw
    // applies the captured state. Both do nothing without a state block.
    void BeginKitDraw();
    void EndKitDraw();
    void BeginKitDisplay();
    void EndKitDisplay();
    void SetWireframe(bool on);

    uikit::D3D9Renderer* GetKitRenderer() const { return m_kitRenderer.Get(); }
    KyDX9Renderer* GetEngineRenderer() const { return m_spEngineRenderer; }
    bool HasStateBlock() const { return m_stateBlock.Get() != nullptr; }
    gpu::IDirect3DStateBlock9* GetStateBlock() const { return m_stateBlock.Get(); }

private:
    KyGFxRenderer() = default;
    bool Initialize();

    KyPointer<KyDX9Renderer> m_spEngineRenderer;
    uikit::Ptr<uikit::D3D9Renderer> m_kitRenderer;
    void* m_window = nullptr;
    gpu::Ref<gpu::IDirect3DStateBlock9> m_stateBlock;
};
