// KyShaderSortDirectionProcessor: the render-list processor of the game
// frame's 3D clicks, on the engine's shader sort. A render-list hook can
// watch a click's list or suppress it: its mode is 0 off, 1 notify,
// 2 collect and 3 suppress (the click draws nothing). The hook acts only
// when the list's user data (a view's flag byte or the click's data) has a
// non-zero first byte. The drawing thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/render/processors/KyShaderSortProcessor.h"

class KyRenderObject;

// Counted; every notification does nothing here. Collect keeps each child
// of an object whose primitive kind is 4 once.
class TQRenderListHook : public KySharedObject {
public:
    enum Mode : uint32_t { kOff = 0, kNotify = 1, kCollect = 2, kSuppress = 3 };

    virtual void SetCollectMode() { m_mode = kCollect; }
    virtual void OnNotify() {}
    virtual void OnCollectStart() {}
    // What the processor answers for a suppressed list.
    virtual bool OnSuppress() { return true; }
    virtual void OnCollectEnd() {}
    virtual void Collect(KyRenderObject* object);

    uint32_t GetMode() const { return m_mode; }
    void SetMode(uint32_t mode) { m_mode = mode; }
    const std::vector<KyRenderObject*>& GetCollected() const { return m_collected; }

private:
    uint32_t m_mode = kOff;
    std::vector<KyRenderObject*> m_collected;
};

class KyShaderSortDirectionProcessor : public KyShaderSortProcessor {
public:
    static const KyRTTI ms_RTTI;
    KyShaderSortDirectionProcessor();
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    void BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray& output, void* data) override;

    void SetHook(TQRenderListHook* hook) { m_spHook = hook; }
    TQRenderListHook* GetHook() const { return m_spHook; }
    // Lists suppressed by the hook since creation.
    uint32_t GetSuppressedCount() const { return m_suppressed; }

private:
    KyPointer<TQRenderListHook> m_spHook;
    uint32_t m_suppressed = 0;
};
