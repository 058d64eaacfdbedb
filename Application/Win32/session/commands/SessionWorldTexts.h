// The session's world texts: the music service's TQWorldTextManager, its
// quads shown through the scene-graph service, aged every frame with the
// frame time and drawn by the render step of the scene-graph click (the
// headless render driver's pre-draw). Main thread only.
#pragma once

#include <memory>

#include "game/presentation/texts/WorldTextManager.h"

namespace tov {
class ServiceManager;
}

class TQSessionWorldTexts : public ITQWorldTextScenes {
public:
    // The scene-graph service's first render option: the render frame's
    // main view (and not its background view) shows the quads.
    static constexpr bool kForeground = true;

    explicit TQSessionWorldTexts(tov::ServiceManager* services);
    ~TQSessionWorldTexts() override;

    TQWorldTextManager& GetManager() const { return *m_spManager; }

    // ---- ITQWorldTextScenes, over the scene-graph service (none: no quad shown).
    uint32_t CreateSceneGraph(KyMesh* quad) override;
    void RemoveSceneGraph(uint32_t handle) override;

private:
    tov::ServiceManager* m_pkServices;
    tov::SmartPointer<TQWorldTextManager> m_spManager;
};
