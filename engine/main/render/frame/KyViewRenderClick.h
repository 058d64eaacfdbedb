// KyViewRenderClick: a click that draws what its render views deliver. For
// each view in order: the view's camera for the click's viewport, the
// click's scissor, the view's visible set of this frame, the render-list
// processor (the click's or the engine's default), then the objects the
// processor left in the output array, in order.
//
// KyShadowRenderClick: a view click that renders a shadow map for a shadow
// generator. Its views cull every time, choosing levels of detail with the
// shadow manager's camera; it clears to white and keeps a needs-rendering
// bit until it has rendered once.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTCountedList.h"
#include "engine/main/render/KyVisibleArray.h"
#include "engine/main/render/frame/KyRenderClick.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/render/processors/KyRenderListProcessor.h"

class KyShadowGenerator;

class KyViewRenderClick : public KyRenderClick {
public:
    static const KyRTTI ms_RTTI;
    KyViewRenderClick();
    ~KyViewRenderClick() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    uint32_t GetNumObjectsDrawn() const override { return m_uiObjectsDrawn; }
    float GetCullTime() const override { return m_fCullTime; }
    float GetRenderTime() const override { return m_fRenderTime; }
    // Its own and the default processor's caches, and the output array.
    void ReleaseCaches() override;
    void Perform(uint32_t frameID) override;

    void AppendRenderView(KyRenderView* view) { m_kViews.Append(view); }
    bool RemoveRenderView(KyRenderView* view) { return m_kViews.Remove(view); }
    KyTCountedList<KyRenderView>& GetRenderViews() { return m_kViews; }
    // Null: the engine's default processor. The data goes to the processor
    // with every list (pointer-sized).
    void SetProcessor(KyRenderListProcessor* processor, void* data = nullptr) {
        m_spProcessor = processor;
        m_pvProcessorData = data;
    }
    KyRenderListProcessor* GetProcessor() const { return m_spProcessor; }
    void* GetProcessorData() const { return m_pvProcessorData; }

protected:
    // One view: its camera, scissor (unless a shadow click), visible set at
    // `frameID` and the processor with `data`.
    void DrawView(KyRenderView& view, KyRenderListProcessor& processor, uint32_t frameID, void* data,
                  bool setScissor);
    void ResetStatistics();

private:
    KyTCountedList<KyRenderView> m_kViews;
    KyPointer<KyRenderListProcessor> m_spProcessor;
    void* m_pvProcessorData = nullptr;
    KyVisibleArray m_kOutput{0, 4};
    uint32_t m_uiObjectsDrawn = 0;
    float m_fCullTime = 0.0f;
    float m_fRenderTime = 0.0f;
};

class KyShadowRenderClick : public KyViewRenderClick {
public:
    static const KyRTTI ms_RTTI;
    // Flag byte: kRenderAlways skips the validator's visibility test;
    // kNeedsRendering is set until the click has rendered once.
    static constexpr uint8_t kRenderAlways = 0x08;
    static constexpr uint8_t kNeedsRendering = 0x10;

    KyShadowRenderClick();
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    void Perform(uint32_t frameID) override;

    // The generator the click renders for (not counted: it owns the click).
    void SetGenerator(KyShadowGenerator* generator) { m_pkGenerator = generator; }
    KyShadowGenerator* GetGenerator() const { return m_pkGenerator; }
    bool GetRenderAlways() const { return (m_ucFlags & kRenderAlways) != 0; }
    void SetRenderAlways(bool always) {
        m_ucFlags = static_cast<uint8_t>(always ? (m_ucFlags | kRenderAlways) : (m_ucFlags & ~kRenderAlways));
    }
    void SetNeedsRendering(bool needs);
    bool GetNeedsRendering() const { return (m_ucFlags & kNeedsRendering) != 0; }
    uint32_t GetLastRenderedFrameID() const { return m_uiLastRenderedFrameID; }

private:
    KyShadowGenerator* m_pkGenerator = nullptr;
    uint8_t m_ucFlags = kNeedsRendering;
    uint32_t m_uiLastRenderedFrameID = 0;
};
