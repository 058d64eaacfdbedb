// Render steps: the stages of a frame. A click render step draws its render
// clicks in order and sums their statistics; the default click step owns
// its list of clicks.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTCountedList.h"
#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/main/render/frame/KyRenderClick.h"
#include "tov/Strings/InternedString.h"

class KyRenderTargetGroup;

class KyRenderStep : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    // A false answer skips the step (and its post callback).
    using PreCallback = bool (*)(KyRenderStep* step, void* data);
    using PostCallback = void (*)(KyRenderStep* step, void* data);

    KyRenderStep();
    ~KyRenderStep() override;
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }

    // Where the step's output goes (for click steps: its last click's).
    virtual bool SetOutputRenderTargetGroup(KyRenderTargetGroup* group) = 0;
    virtual KyRenderTargetGroup* GetOutputRenderTargetGroup() = 0;
    // Statistics of the last Perform.
    virtual uint32_t GetNumObjectsDrawn() const = 0;
    virtual float GetCullTime() const = 0;
    virtual float GetRenderTime() const = 0;
    virtual void ReleaseCaches() {}
    virtual void Perform() = 0;
    // The renderer's frame counter (0 without a renderer).
    virtual uint32_t GetFrameID() const;

    bool GetActive() const { return m_bActive; }
    void SetActive(bool active) { m_bActive = active; }
    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }
    void SetPreProcessingCallback(PreCallback callback, void* data) {
        m_pfnPre = callback;
        m_pvPreData = data;
    }
    void SetPostProcessingCallback(PostCallback callback, void* data) {
        m_pfnPost = callback;
        m_pvPostData = data;
    }
    PreCallback GetPreProcessingCallback() const { return m_pfnPre; }
    void* GetPreProcessingData() const { return m_pvPreData; }
    PostCallback GetPostProcessingCallback() const { return m_pfnPost; }
    void* GetPostProcessingData() const { return m_pvPostData; }

private:
    PreCallback m_pfnPre = nullptr;
    PostCallback m_pfnPost = nullptr;
    void* m_pvPreData = nullptr;
    void* m_pvPostData = nullptr;
    KyFixedString m_kName;
    bool m_bActive = true;
};

using KyRenderClickList = KyTCountedList<KyRenderClick>;

class KyClickRenderStep : public KyRenderStep {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    virtual KyRenderClickList& GetRenderClicks() = 0;
    // Active clicks that their validator accepts, in order.
    virtual void RenderClicks(KyRenderClickList& clicks);

    // The last click's target (the renderer's default group when it has
    // none); false and null for an empty list.
    bool SetOutputRenderTargetGroup(KyRenderTargetGroup* group) override;
    KyRenderTargetGroup* GetOutputRenderTargetGroup() override;
    uint32_t GetNumObjectsDrawn() const override { return m_uiObjectsDrawn; }
    float GetCullTime() const override { return m_fCullTime; }
    float GetRenderTime() const override { return m_fRenderTime; }
    void ReleaseCaches() override;
    void Perform() override { RenderClicks(GetRenderClicks()); }

private:
    uint32_t m_uiObjectsDrawn = 0;
    float m_fCullTime = 0.0f;
    float m_fRenderTime = 0.0f;
};

class KyDefaultClickRenderStep : public KyClickRenderStep {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    KyRenderClickList& GetRenderClicks() override { return m_kClicks; }
    void AppendRenderClick(KyRenderClick* click) { m_kClicks.Append(click); }

private:
    KyRenderClickList m_kClicks;
};
