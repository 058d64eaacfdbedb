// The scene-graph click and its render step.
#include "runtime/tiv/render/SceneGraphClick.h"

#include <vector>

#include "engine/main/render/KyRenderer.h"
#include "runtime/tiv/render/RenderService.h"

// Wraps a window's view click in a step and the step in a sequence, so that drawing the click
// means running the sequence between two delegate notifications. The target group lives on the
// view click and is read back through the step, which is why SetViewClick must carry it over when
// it swaps the view click.
const KyRTTI RenderSurfaceStep::ms_RTTI("RenderSurfaceStep", &KyDefaultClickRenderStep::ms_RTTI);

SceneGraphClick::SceneGraphClick(win32::WindowHandle window, RenderService* service)
    : m_window(window), m_pkRenderService(service) {
    m_spCamera = new KyCamera();
    m_spViewClick = new KyViewRenderClick();
    m_spViewClick->SetName(KyFixedString(kViewClickName));
    m_spStep = new RenderSurfaceStep();
    m_spStep->AppendRenderClick(m_spViewClick);
    m_spSequence = new KyRenderFrame(false);
    m_spSequence->AppendRenderStep(m_spStep);
}

// The members go in the order camera, sequence, step, view click.
SceneGraphClick::~SceneGraphClick() {
    // Written out because the compiler's order, the reverse of declaration, would release the view
    // click before the step and sequence.
    m_spCamera = nullptr;
    m_spSequence = nullptr;
    m_spStep = nullptr;
    m_spViewClick = nullptr;
}

void SceneGraphClick::Draw(float) {
    if (m_pkRenderService != nullptr) m_pkRenderService->NotifyClickPreDraw(this);
    m_spSequence->Draw();
    m_spSequence->Display();
    if (m_pkRenderService != nullptr) m_pkRenderService->NotifyClickPostDraw(this);
}

KyRenderTargetGroup* SceneGraphClick::GetRenderTargetGroup() const {
    return m_spStep->GetOutputRenderTargetGroup();
}

void SceneGraphClick::SetViewClick(KyViewRenderClick* click) {
    if (click == nullptr || !m_spStep->GetRTTI()->IsKindOf(&KyDefaultClickRenderStep::ms_RTTI))
        return;
    // Counted from here on, so the new click survives the list being emptied below.
    KyPointer<KyViewRenderClick> next = click;
    if (m_spViewClick) {
        next->SetRenderTargetGroup(m_spViewClick->GetRenderTargetGroup());
        next->SetBackgroundColor(m_spViewClick->GetBackgroundColor());
        KyTCountedList<KyRenderView>& views = m_spViewClick->GetRenderViews();
        for (uint32_t i = 0; i < views.GetCount(); ++i) next->AppendRenderView(views.GetAt(i));
    }
    next->SetName(KyFixedString(kViewClickName));
    KyRenderClickList& clicks = m_spStep->GetRenderClicks();
    // Rebuilt in order, the first click of the name replaced; a list that
    // lost it gets the new click at its end.
    std::vector<KyPointer<KyRenderClick>> kept;
    bool replaced = false;
    for (uint32_t i = 0; i < clicks.GetCount(); ++i) {
        KyRenderClick* existing = clicks.GetAt(i);
        if (!replaced && existing->GetName() == KyFixedString(kViewClickName)) {
            kept.push_back(next.Get());
            replaced = true;
        } else {
            kept.push_back(existing);
        }
    }
    if (!replaced) kept.push_back(next.Get());
    clicks.RemoveAll();
    for (const KyPointer<KyRenderClick>& entry : kept) clicks.Append(entry);
    m_spViewClick = next;
}
