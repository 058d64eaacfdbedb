// The Direct3D 9 setup's options view: made here, beside the dialog it
// belongs to, so that the renderer's folder knows nothing of dialogs.
#include "engine/dx9/renderer/KyDX9RendererSetup.h"
#include "engine/dx9/settings/KyRendererOptionsView.h"

KyDX9RendererSetup::~KyDX9RendererSetup() { DeleteOptionsView(); }

KyBaseRendererOptionsView* KyDX9RendererSetup::CreateOptionsView(KyRendererSettings& settings) {
    DeleteOptionsView();
    m_pkOptionsView = new KyDX9RendererOptionsView(new KyDX9RendererOptions(&settings));
    return m_pkOptionsView;
}

void KyDX9RendererSetup::DeleteOptionsView() {
    delete m_pkOptionsView;
    m_pkOptionsView = nullptr;
}
