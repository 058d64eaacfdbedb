// KyScreenFillingRenderViewImpl: the screen-filling view every full-screen
// pass (post effects, copies) draws through: one quad over the whole target,
// a screen-elements mesh with one texture set whose coordinates run (0, 0)
// to (1, 1), drawn with the properties and effects attached to the view.
// The mesh library installs its creator in the view's creation slot.
//
// Collecting the view's geometry rebuilds what changed since the last time:
// the quad's property state once after properties changed, and its effect
// state from the attached effects alone (a state made afresh, so a detached
// effect never lingers; none when the list is empty).
//
// Threads: the render thread, one view at a time.
#pragma once

#include "engine/main/render/frame/KyRenderView.h"

class KyMeshScreenElements;

class KyScreenFillingRenderViewImpl : public KyScreenFillingRenderView {
public:
    static const KyRTTI ms_RTTI;
    KyScreenFillingRenderViewImpl();
    ~KyScreenFillingRenderViewImpl() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // The slot's function: a new view, or null when memory is out.
    static KyScreenFillingRenderView* Create();

    // The quad's property list; each change marks the properties changed.
    void AttachProperty(KyProperty* property) override;
    void DetachProperty(KyProperty* property) override;
    void DetachAllProperties() override;
    KyProperty* GetProperty(int32_t type) const override;
    void DetachPropertyOfType(int32_t type) override;

    // The view's geometry: the quad, with its states brought up to date.
    void CollectVisibleGeometry() override;

    KyMeshScreenElements* GetScreenMesh() const;
};
