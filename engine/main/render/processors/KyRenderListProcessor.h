// Render-list processors: what a view render click does with a view's
// visible set between culling and drawing. A processor either draws the
// objects itself or fills the click's output array, which the click then
// draws in order.
//
//   KyRenderListProcessor       draws everything at once, in visible order
//                               (the engine's default processor)
//   KyBackToFrontSortProcessor  orders everything far to near along the
//                               camera's view direction
//   KyAlphaSortProcessor        draws opaque objects at once and orders only
//                               the blended ones far to near
//   KyShaderSortProcessor       (KyShaderSortProcessor.h) batches opaque
//                               objects by shader and material
//
// Depths come from the renderer's current camera direction (zero outside a
// frame with a group bound); only their order matters. Processors run on the
// drawing thread. The array data of sorters grows to the largest frame seen
// and is freed by ReleaseCaches.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/main/render/KyVisibleArray.h"

class KyRenderObject;

class KyRenderListProcessor : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }

    // The base draws every visible object at once and leaves the output
    // empty. `data` is the click's processor data, or a view's flag byte.
    virtual void BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray& output, void* data);
    virtual void AfterProcessList(KyVisibleArray& output, void* data) {}
    virtual void ReleaseCaches() {}

    // The processor of view clicks without their own: made by the module
    // start-up, released by its shutdown.
    static KyRenderListProcessor* GetDefault();
    static bool CreateDefault();
    static void ReleaseDefault();

protected:
    // The object's immediate draw with the current renderer.
    static void DrawAtOnce(KyRenderObject* object);
    // Whether the object blends (its alpha property's blending bit) and is
    // to be depth sorted: not flagged 0x40 and, when the no-sorter hint is
    // observed, without it.
    static bool IsBlendedAndSortable(const KyRenderObject* object, bool observeNoSorter);
};

class KyBackToFrontSortProcessor : public KyRenderListProcessor {
public:
    static const KyRTTI ms_RTTI;
    ~KyBackToFrontSortProcessor() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // Every visible object goes to the output, far to near.
    void BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray& output, void* data) override;
    void ReleaseCaches() override;

    // Depth of an object: its bound centre's, less its radius when set.
    void SetSortByClosestPoint(bool closest) { m_bSortByClosestPoint = closest; }

protected:
    // The renderer's current view direction.
    static KyPoint3 GetViewDirection();
    float DepthOf(const KyRenderObject* object, const KyPoint3& direction) const;
    // Room for `count` depths; false when none can be had.
    bool ReserveDepths(uint32_t count);
    // Appends to the output with its depth (room reserved before).
    void AppendWithDepth(KyVisibleArray& output, KyRenderObject* object, const KyPoint3& direction);
    // Sorts the output from `first` on (ascending depth) and reverses that
    // range: far to near.
    void SortFarToNear(KyVisibleArray& output, uint32_t first);

    float* m_pfDepths = nullptr;
    uint32_t m_uiDepthCapacity = 0;
    bool m_bSortByClosestPoint = false;
};

class KyAlphaSortProcessor : public KyBackToFrontSortProcessor {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // Objects that do not blend, or are not to be sorted, are drawn at once;
    // the blended ones go to the output far to near.
    void BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray& output, void* data) override;

    // When set (the default), a blended object whose alpha property has the
    // no-sorter hint is treated as opaque.
    void SetObserveNoSortHint(bool observe) { m_bObserveNoSortHint = observe; }

protected:
    bool m_bObserveNoSortHint = true;
};
