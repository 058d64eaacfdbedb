// The installed session.
#include "game/play/PlaySession.h"

namespace {

// Not owned here: installing another session or null deletes nothing.
IPlaySession* g_playSession = nullptr;

}  // namespace

void SetPlaySession(IPlaySession* session) {
    g_playSession = session;
}

IPlaySession* GetPlaySession() {
    return g_playSession;
}
