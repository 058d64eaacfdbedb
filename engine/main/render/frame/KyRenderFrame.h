// How a frame is described rather than hard-coded:
//
//   KyRenderFrame   ordered render steps, drawn once per displayed frame
//   KyRenderStep    one stage of it; a click render step holds render clicks
//   KyRenderClick   one pass into one render-target group (render/frame/
//                   KyRenderClick.h); a view click draws what its render
//                   views deliver, after a render-list processor
//   KyRenderView    produces a visible set (KyRenderView.h)
//
// The render service builds frames from these pieces; game code and the
// shadow system add their own. Everything runs on the drawing thread inside
// one Draw, under the renderer lock that the bound group holds.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTCountedList.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "tov/Strings/InternedString.h"

class KyRenderFrame : public KySharedObject {
public:
    // A false answer skips the whole frame (and its post callback).
    using PreCallback = bool (*)(KyRenderFrame* frame, void* data);
    using PostCallback = void (*)(KyRenderFrame* frame, void* data);

    // With useRendererFrame the frame begins, ends and displays the
    // renderer's frame itself.
    explicit KyRenderFrame(bool useRendererFrame = true);
    ~KyRenderFrame() override;

    // Active steps in order, each skipped when its pre callback answers
    // false; a group still bound at the end is unbound.
    void Draw();
    // DisplayFrame, when the frame uses the renderer's frame.
    void Display();
    void ReleaseCaches();

    void AppendRenderStep(KyRenderStep* step) { m_kSteps.Append(step); }
    KyTCountedList<KyRenderStep>& GetRenderSteps() { return m_kSteps; }

    void SetPreProcessingCallback(PreCallback callback, void* data) {
        m_pfnPre = callback;
        m_pvPreData = data;
    }
    void SetPostProcessingCallback(PostCallback callback, void* data) {
        m_pfnPost = callback;
        m_pvPostData = data;
    }
    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }

private:
    KyTCountedList<KyRenderStep> m_kSteps;
    PreCallback m_pfnPre = nullptr;
    PostCallback m_pfnPost = nullptr;
    void* m_pvPreData = nullptr;
    void* m_pvPostData = nullptr;
    KyFixedString m_kName;
    bool m_bUseRendererFrame;
    KyRenderStep* m_pkCurrentStep = nullptr;
};
