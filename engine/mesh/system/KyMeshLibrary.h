// The mesh library ("KyMesh", after "KySluiceway" and "KyMain"): its
// start-up registers the file loaders of the mesh classes and installs the
// library's engine-wide hooks; its shutdown removes the loaders and the
// shared update process. A second start-up or shutdown in the same state
// does nothing. Main thread.
#pragma once

namespace KyMeshLibrary {

void Init();
void Shutdown();
bool IsInitialised();

}  // namespace KyMeshLibrary
