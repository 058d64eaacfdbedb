// What services that care about scene-graph clicks hear from the render
// service (the camera and light services, the game's light and UI services).
// Every operation's base does nothing. Main thread; the render service calls
// them synchronously and copes with delegates that remove themselves (or
// others) during a call.
#pragma once

#include "tov/Object/ClassInfo.h"

class RenderService;
class SceneGraphClick;

class IRenderServiceDelegate {
public:
    static constexpr tov::ClassID kClassID = 0xE0020002;

    virtual ~IRenderServiceDelegate() = default;
    // A render context took the click.
    virtual void OnSceneGraphClickAdded(RenderService* service, SceneGraphClick* click) {}
    // The click's surface was made again after a device reset.
    virtual void OnSceneGraphClickRecreated(RenderService* service, SceneGraphClick* click) {}
    // A render context gave the click up.
    virtual void OnSceneGraphClickRemoved(RenderService* service, SceneGraphClick* click) {}
    virtual void OnSceneGraphClickPreDraw(RenderService* service, SceneGraphClick* click) {}
    virtual void OnSceneGraphClickPostDraw(RenderService* service, SceneGraphClick* click) {}
    // Also when both are the same.
    virtual void OnActiveSceneGraphClickChanged(RenderService* service, SceneGraphClick* previous,
                                                SceneGraphClick* next) {}
    virtual void OnRenderServiceShutdown(RenderService* service) {}
};
