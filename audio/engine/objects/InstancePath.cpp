// A playing instance's position path, through the path manager.
#include "audio/engine/objects/InstancePath.h"

#include "audio/engine/core/PathMgr.h"
#include "audio/engine/objects/ActorNode.h"

// Ties one playing instance to a path object of the path manager and writes the positions it
// receives into the positioning copy's emitter. A path is either made from the copy's playlist or
// adopted from the item before, and adoption compares the playlist owner recorded when the path
// was made. Starting, pausing and resuming pass through to the manager and do nothing without a
// path. Release must come before the copy goes away, because the emitter pointer leads into it.
void CAuInstancePath::Attach(CAuPositioningRecord& copy, AuPathState* saved, AuUniqueID nodeId,
                             AuPlayingID playingId) {
    Release();
    if (g_pPathMgr == nullptr || copy.kind != CAuPositioningRecord::Path ||
        copy.playlist.Length() == 0) {
        return;
    }
    CAuPath* path = g_pPathMgr->AddPath();
    if (path == nullptr) return;
    // Playlists of more entries than a path can index play their first ones.
    const uint32_t length = copy.playlist.Length();
    // Clamped before the cast, which would otherwise wrap: 70000 entries give 65535, not 4464.
    const uint16_t count = static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length);
    const bool loop = (copy.flags & CAuPositioningRecord::PathLoop) != 0;
    if (g_pPathMgr->SetPathPlayList(path, copy.playlist.begin(), count, copy.pathMode, loop,
                                    saved) != AU_Success ||
        g_pPathMgr->AddPathUser(path, this) != AU_Success) {
        (void)g_pPathMgr->RemovePath(path);
        return;
    }
    path->SetIds(nodeId, playingId);
    path->SetPlaylistOwner(copy.nodeId);
    m_path = path;
    m_emitter = copy.emitter;
}

CAuPath* CAuInstancePath::HandOver() {
    // The path must own its playlist before it is handed on, since the entries set in `Attach`
    // belong to this instance's copy. This instance stays a user of the path; the caller gets a
    // bare pointer.
    if (m_path == nullptr || !m_path->OwnPlayList()) return nullptr;
    return m_path;
}

bool CAuInstancePath::Adopt(CAuPath* path, CAuPositioningRecord& copy) {
    if (path == nullptr || path == m_path || g_pPathMgr == nullptr) return false;
    if (copy.kind != CAuPositioningRecord::Path || copy.playlist.Length() == 0) return false;
    if ((copy.pathMode & AuPathMode_PathPerInstance) != 0) return false;
    if (path->PlaylistOwner() == 0 || path->PlaylistOwner() != copy.nodeId) return false;
    // Joins the new path before leaving the old one, so a refusal here leaves the instance with
    // its own path intact.
    if (g_pPathMgr->AddPathUser(path, this) != AU_Success) return false;
    Release();
    m_path = path;
    m_emitter = copy.emitter;
    // Where the path stands now, before its next step.
    const float* position = m_path->LastPosition();
    // Needs `m_emitter` set already, as `SetPathPosition` ignores calls without one. A path that
    // never started has no position worth copying, so the emitter keeps its own.
    if (m_path->WasStarted()) SetPathPosition(position[0], position[1], position[2]);
    return true;
}

void CAuInstancePath::Start(AuPathState* saved) {
    // A path that cannot start stays idle: the emitter keeps its place.
    if (m_path != nullptr && g_pPathMgr != nullptr) (void)g_pPathMgr->StartPath(m_path, saved);
}

void CAuInstancePath::Pause() {
    if (m_path != nullptr && g_pPathMgr != nullptr) (void)g_pPathMgr->PausePath(m_path);
}

void CAuInstancePath::Resume() {
    if (m_path != nullptr && g_pPathMgr != nullptr) (void)g_pPathMgr->ResumePath(m_path);
}

void CAuInstancePath::FollowLoop(bool loop, AuPathState* saved) {
    if (m_path == nullptr || g_pPathMgr == nullptr) return;
    m_path->SetLoop(loop);
    if (loop && (m_path->Mode() & AuPathMode_Continuous) != 0 && m_path->IsIdle())
        (void)g_pPathMgr->StartPath(m_path, saved);
}

void CAuInstancePath::Release() {
    if (m_path != nullptr && g_pPathMgr != nullptr) (void)g_pPathMgr->RemovePathUser(m_path, this);
    // Both pointers are cleared even when the manager is gone, so a late position update writes
    // nothing.
    m_path = nullptr;
    m_emitter = nullptr;
}

void CAuInstancePath::SetPathPosition(float x, float y, float z) {
    if (m_emitter == nullptr) return;
    m_emitter[0] = x;
    m_emitter[1] = y;
    m_emitter[2] = z;
}
