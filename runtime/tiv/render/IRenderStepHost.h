// What a render service offers the services that add render steps of their
// own to the main window's frame (the Flash UI service's overlay step): its
// renderer, the main window, its delegates and the frame that the main
// window's click draws. Both the render service and the headless stand-in
// offer it, so the adding service does not know which one runs.
//
// Main thread.
#pragma once

#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "platform/window/WindowTypes.h"
#include "runtime/tiv/render/IRenderServiceDelegate.h"

class IRenderStepHost {
public:
    virtual ~IRenderStepHost() = default;
    // Null while there is none (or none that draws).
    virtual KyRenderer* GetHostRenderer() const = 0;
    // kNoWindow until the main window exists.
    virtual win32::WindowHandle GetMainRenderWindow() const = 0;
    virtual void AddRenderDelegate(IRenderServiceDelegate* delegate) = 0;
    virtual void RemoveRenderDelegate(IRenderServiceDelegate* delegate) = 0;
    // The render-step sequence of the main window's click; null until it
    // exists (delegates hear of it in OnSceneGraphClickAdded then).
    virtual KyRenderFrame* GetMainRenderFrame() const = 0;
};
