// The animation library ("KyAnimation", after "KyMesh", "KySluiceway" and
// "KyMain"): its start-up registers the file loaders of the animation
// classes; its shutdown removes them. The key function tables are filled
// during static initialisation, before either runs. A second start-up or
// shutdown in the same state does nothing. Main thread.
#pragma once

namespace KyAnimationLibrary {

void Init();
void Shutdown();
bool IsInitialised();

}  // namespace KyAnimationLibrary
