// The scene-graph library ("KyMain", after "KySystem"): its start-up
// creates the engine-wide tables of the core classes and registers the
// create function of every core class with the file stream; its shutdown
// undoes both. The static data manager runs them; tests may call them
// directly. Main thread.
#pragma once

// Once: later calls answer at once until KyMainShutdown.
void KyMainInit();
void KyMainShutdown();
bool KyMainIsInitialised();
