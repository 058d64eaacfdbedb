// The frame's host of its effects.
#include "game/presentation/render/FrameEffectsHost.h"

#include "game/presentation/render/RenderFrame.h"

// Answers from the render frame it refers to: the split flag and the main view's camera, null
// without a main view; scenes are refused.
bool TQFrameEffectsHost::IsSplitScreen() { return m_frame.IsSplitScreen(); }

bool TQFrameEffectsHost::AddScene(KyAVObject*) { return false; }

void TQFrameEffectsHost::RemoveScene(KyAVObject*) {}

KyCamera* TQFrameEffectsHost::GetCurrentCamera() {
    Ky3DRenderView* view = m_frame.GetMainView();
    return view != nullptr ? view->GetCamera() : nullptr;
}
