// The null world and the installed world.
#include "Application/Win32/script/ScriptWorld.h"

#include "Application/Win32/script/ProgramScriptWorld.h"
#include "Application/Win32/script/ScriptPresentation.h"
#include "Application/Win32/script/ScriptProgression.h"

// Builds a world whose neighbours are all null objects, and keeps the one global pointer that
// decides which world TQGetScriptWorld hands out.
TQScriptWorld::TQScriptWorld()
    : m_session(new ITQScriptSession()),
      m_scene(new ITQScriptSceneServices()),
      m_detection(new ITQScriptDetection()),
      m_sound(new ITQScriptSound()),
      m_tones(new ITQScriptTones()),
      m_options(new ITQScriptOptions()),
      m_presentation(new ITQScriptPresentation()),
      m_progression(new ITQScriptProgression()),
      m_application(new ITQScriptApplication()) {}

// Defined here because the header only forward-declares the presentation and progression
// interfaces, and their unique_ptrs need the complete types to delete them.
TQScriptWorld::~TQScriptWorld() = default;

namespace {

TQScriptWorld* g_installedWorld = nullptr;  // main thread

}  // namespace

TQScriptWorld& TQGetScriptWorld() {
    if (g_installedWorld != nullptr) return *g_installedWorld;
    // Built on the first call that finds nothing installed, then kept until the program exits.
    static TQProgramScriptWorld program;
    return program;
}

// Takes no ownership: the caller keeps the world alive while installed, and can reinstall the
// returned one afterwards.
TQScriptWorld* TQInstallScriptWorld(TQScriptWorld* world) {
    TQScriptWorld* previous = g_installedWorld;
    g_installedWorld = world;
    return previous;
}
