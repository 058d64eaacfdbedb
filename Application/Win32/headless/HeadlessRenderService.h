// The render service of a headless build: a renderer that draws nothing but
// counts its frames, and the slot in which the session keeps its game render
// frame. Its display keeps the headless display's pace (HeadlessDisplayPace).
// Main thread.
#pragma once

#include <vector>

#include "Application/Win32/headless/HeadlessDisplayPace.h"
#include "Application/Win32/session/music/SessionNeighbours.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "runtime/tiv/render/IRenderStepHost.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ISystemService.h"

class HeadlessRenderService : public tov::ISystemService, public ISessionRender, public IRenderStepHost {
    TOV_DECLARE_CLASS(HeadlessRenderService, 0x07002001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 1000;
    static constexpr int32_t kDefaultFrameRate = HeadlessDisplayPace::kDefaultFrameRate;

    HeadlessRenderService() { m_priority = kPriority; }

    // The renderer exists from initialisation to shutdown.
    int32_t OnInit() override;
    // One begin, end and display of the renderer per frame.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "RenderService"; }

    bool HasRenderer() const override { return m_hasRenderer; }
    uint32_t GetDisplayedFrameCount() const { return m_displayedFrames; }
    // Displays a second; 0 when frames are not paced.
    int32_t GetFrameRate() const { return m_pace.GetFrameRate(); }

    // ---- IRenderStepHost: no renderer that draws.
    KyRenderer* GetHostRenderer() const override { return nullptr; }
    win32::WindowHandle GetMainRenderWindow() const override;
    void AddRenderDelegate(IRenderServiceDelegate* delegate) override;
    void RemoveRenderDelegate(IRenderServiceDelegate* delegate) override;
    KyRenderFrame* GetMainRenderFrame() const override { return m_spMainFrame; }
    uint32_t GetRenderDelegateCount() const { return static_cast<uint32_t>(m_delegates.size()); }

    // The session's render frame; null until the session makes one.
    void SetGameRenderFrame(tov::IBase* frame) { m_gameRenderFrame = frame; }

private:
    bool m_hasRenderer = false;
    HeadlessDisplayPace m_pace;
    uint32_t m_displayedFrames = 0;
    tov::SmartPointer<tov::IBase> m_gameRenderFrame;
    KyPointer<KyRenderFrame> m_spMainFrame;
    std::vector<IRenderServiceDelegate*> m_delegates;
};
