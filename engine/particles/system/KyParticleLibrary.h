// The particle library ("KyParticle", after "KyAnimation", "KyMesh",
// "KySluiceway" and "KyMain"): its start-up registers the file loaders of
// the particle classes built so far, fills the particle semantic table and
// installs the particle-system test as the shadow visitor's exclude test;
// its shutdown removes the loaders and empties the table (the shadow test
// stays). A second start-up or shutdown in the same state does nothing.
// Main thread.
#pragma once

#include <cstdint>

namespace KyParticleLibrary {

void Init();
void Shutdown();
bool IsInitialised();
// The class names the start-up registers, in order; `count` receives how
// many.
const char* const* GetClassNames(uint32_t& count);
// The older classes the start-up registers too (read to be converted).
const char* const* GetLegacyClassNames(uint32_t& count);

}  // namespace KyParticleLibrary
