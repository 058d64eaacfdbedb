// Render clicks: one pass into one render-target group. Render binds the
// click's group (or keeps it when it is the one bound, clearing only the
// click's viewport), then lets the subclass draw (Perform). The click leaves
// its group bound, so the next click into the same target draws on without
// binding again.
//
// Background colour, by flag bits 1 and 2: bit 1 (the default) clears with
// the renderer's colour as it is; bit 2 sets the click's colour on the
// renderer and leaves it there; neither sets the click's colour for its
// clear and restores the previous one after.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyFrustum.h"
#include "tov/Strings/InternedString.h"

class KyRenderClick;

// Decides whether a click is drawn this frame (the shadow system's clicks).
class KyRenderClickValidator : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }
    virtual bool ValidateClick(KyRenderClick* click, uint32_t frameID) = 0;
};

class KyRenderClick : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    // Flag bits.
    static constexpr uint16_t kActive = 0x0001;
    static constexpr uint16_t kUseRendererBackground = 0x0002;
    static constexpr uint16_t kPersistBackground = 0x0004;
    // A false answer ends the click before it binds (no post callback).
    using PreCallback = bool (*)(KyRenderClick* click, void* data);
    using PostCallback = void (*)(KyRenderClick* click, void* data);

    KyRenderClick();
    ~KyRenderClick() override;
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }

    // Statistics of the last Perform.
    virtual uint32_t GetNumObjectsDrawn() const = 0;
    virtual float GetCullTime() const = 0;
    virtual float GetRenderTime() const = 0;
    virtual void ReleaseCaches() {}
    virtual void Perform(uint32_t frameID) = 0;

    // Binds or keeps the target, clears, Perform, post callback.
    void Render(uint32_t frameID);

    bool GetActive() const { return (m_uFlags & kActive) != 0; }
    void SetActive(bool active);
    uint16_t GetFlags() const { return m_uFlags; }
    void SetFlags(uint16_t flags) { m_uFlags = flags; }
    KyRenderClickValidator* GetValidator() const { return m_spValidator; }
    void SetValidator(KyRenderClickValidator* validator) { m_spValidator = validator; }
    // Null: the renderer's default group. Counted: the click keeps drawing
    // into its group after whoever made it lets it go (a window's surface
    // destroyed while the click still names it).
    KyRenderTargetGroup* GetRenderTargetGroup() const { return m_spRenderTargetGroup; }
    void SetRenderTargetGroup(KyRenderTargetGroup* group) { m_spRenderTargetGroup = group; }
    // In 0..1 units of the target, y upward.
    const KyRect& GetViewport() const { return m_kViewport; }
    void SetViewport(const KyRect& viewport) { m_kViewport = viewport; }
    const KyRect& GetScissorRect() const { return m_kScissor; }
    void SetScissorRect(const KyRect& rect) { m_kScissor = rect; }
    void SetPreProcessingCallback(PreCallback callback, void* data) {
        m_pfnPre = callback;
        m_pvPreData = data;
    }
    void SetPostProcessingCallback(PostCallback callback, void* data) {
        m_pfnPost = callback;
        m_pvPostData = data;
    }
    // Clear-mode bits of KyRenderer (1 colour, 2 stencil, 4 depth).
    void SetClearMode(uint32_t mode) { m_uiClearMode = mode; }
    uint32_t GetClearMode() const { return m_uiClearMode; }
    void SetClearAllBuffers(bool clear) { m_uiClearMode = clear ? 7 : 0; }
    // Added to the clear mode of the next Render only.
    void SetOneShotClearMode(uint32_t mode) { m_uiOneShotClearMode = mode; }
    const KyColorA& GetBackgroundColor() const { return m_kBackground; }
    void SetBackgroundColor(const KyColorA& color) { m_kBackground = color; }
    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }

private:
    uint16_t m_uFlags = kActive | kUseRendererBackground;
    KyPointer<KyRenderClickValidator> m_spValidator;
    KyPointer<KyRenderTargetGroup> m_spRenderTargetGroup;
    KyRect m_kViewport{0.0f, 1.0f, 1.0f, 0.0f};
    KyRect m_kScissor{0.0f, 1.0f, 1.0f, 0.0f};
    PreCallback m_pfnPre = nullptr;
    PostCallback m_pfnPost = nullptr;
    void* m_pvPreData = nullptr;
    void* m_pvPostData = nullptr;
    uint32_t m_uiClearMode = 0;
    uint32_t m_uiOneShotClearMode = 0;
    KyColorA m_kBackground;
    KyFixedString m_kName;
};
