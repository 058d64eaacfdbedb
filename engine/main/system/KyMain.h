// The scene-graph library ("KyMain", after "KySystem"): its start-up
// creates the engine-wide tables of the core classes and registers the
// create function of every core class with the file stream; its shutdown
// undoes both. The static data manager runs them; tests may call them
// directly. Main thread.
#pragma once

#include <cstdint>

#include "tov/Strings/InternedString.h"

// Once: later calls answer at once until KyMainShutdown.
void KyMainInit();
void KyMainShutdown();
bool KyMainIsInitialised();

// The class names the library registers with the file stream, in
// registration order (null past the end).
inline constexpr uint32_t kKyMainLoaderCount = 70;
const char* KyMainGetLoaderName(uint32_t index);

// Names the library holds from start-up to shutdown for other modules: the
// render-statistics categories, the shadow types, the noise texture and the
// shadow classes the shadow manager makes by name.
enum KyMainName : uint32_t {
    kNameRenderClick,
    kNameRenderFrame,
    kNameRenderStep,
    kNameRenderView,
    kNameDirShadow,
    kNamePointShadow,
    kNameSpotShadow,
    kNameShadowCubeMap,
    kNameGreyscaleNoise,
    kNamePCFShadowTechnique,
    kNamePSSMShadowClickGenerator,
    kKyMainNameCount
};
// Null (an empty fixed string) outside start-up and shutdown.
const KyFixedString& KyMainGetName(KyMainName name);
