// The position-path manager.
#include "audio/engine/core/PathMgr.h"

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/Path.h"

// Owns the position paths in one array of limited capacity and drives the playing ones frame by
// frame. A path is kept while it has references or users; dropping either kind ends in the same
// check, which deletes the path once both are gone. Init supplies the pool, capacity and frame
// length that adding a path relies on.
CAuPathMgr* g_pPathMgr = nullptr;

AURESULT CAuPathMgr::Init(uint32_t capacity, uint32_t frameLengthMs, AuFrameSource frames) {
    m_capacity = capacity == 0 ? 255 : capacity;
    m_frameLengthMs = frameLengthMs;
    m_frames = frames;
    m_paths.SetPool(g_DefaultPoolId);
    return m_paths.Reserve(m_capacity) ? AU_Success : AU_InsufficientMemory;
}

// Deletes every path, whatever references or users it still has.
void CAuPathMgr::Term() {
    while (m_paths.Length() != 0) RemoveAt(m_paths.Length() - 1);
    m_paths.Term();
}

// Fills the gap with the last path instead of shifting: removing index 1 of 4 moves the path at
// index 3 to 1. Order and stored indices do not survive this, and the index must be below the
// length.
void CAuPathMgr::RemoveAt(uint32_t index) {
    AuDelete(g_DefaultPoolId, m_paths[index]);
    const uint32_t last = m_paths.Length() - 1;
    m_paths[index] = m_paths[last];
    m_paths.RemoveAt(last);
}

CAuPath* CAuPathMgr::AddPath() {
    if (m_paths.Length() >= m_capacity) return nullptr;
    CAuPath* path = AuNew<CAuPath>(g_DefaultPoolId, m_frameLengthMs);
    if (path == nullptr) return nullptr;
    CAuPath** slot = m_paths.AddLast();
    if (slot == nullptr) {
        AuDelete(g_DefaultPoolId, path);
        return nullptr;
    }
    *slot = path;
    return path;
}

// May delete the path, so neither this function's callers nor theirs can use the pointer
// afterwards unless they hold a reference or a user remains.
void CAuPathMgr::RemoveIfUnused(CAuPath* path) {
    if (path->RefCount() != 0 || path->Users().Length() != 0) return;
    (void)RemovePath(path);
}

void CAuPathMgr::AddPathRef(CAuPath* path) {
    ++path->RefCount();
}

void CAuPathMgr::ReleasePath(CAuPath* path) {
    // A count of zero is left alone so that it cannot wrap, but the check below still runs and can
    // delete a path without users.
    if (path->RefCount() != 0) --path->RefCount();
    RemoveIfUnused(path);
}

AURESULT CAuPathMgr::AddPathUser(CAuPath* path, IAuPathUser* user) {
    AuArray<IAuPathUser*>& users = path->Users();
    for (IAuPathUser* present : users) {
        if (present == user) return AU_PathNodeAlreadyInList;
    }
    if (users.Length() >= CAuPath::kMaxUsers) return AU_Fail;
    IAuPathUser** slot = users.AddLast(2);
    if (slot == nullptr) return AU_PathNodeAlreadyInList;
    *slot = user;
    return AU_Success;
}

AURESULT CAuPathMgr::RemovePathUser(CAuPath* path, IAuPathUser* user) {
    AuArray<IAuPathUser*>& users = path->Users();
    for (uint32_t i = 0; i < users.Length(); ++i) {
        if (users[i] != user) continue;
        users.RemoveAt(i);
        // This has to follow the removal from the list, as the last user would otherwise keep the
        // path alive.
        RemoveIfUnused(path);
        return AU_Success;
    }
    return AU_PathNodeNotInList;
}

AURESULT CAuPathMgr::SetPathPlayList(CAuPath* path, const AuPathListItem* items, uint16_t count,
                                     uint32_t mode, bool loop, AuPathState* saved) {
    if (items == nullptr || count == 0) return AU_InvalidParameter;
    return path->SetPlayList(items, count, mode, loop, saved);
}

AURESULT CAuPathMgr::StartPath(CAuPath* path, AuPathState* saved) {
    if (!path->IsIdle()) return AU_Fail;
    if (path->WasStarted()) {
        // A path that ran to its end stays there: its users only hear where.
        path->ApplyPositionToUsers();
        return AU_Fail;
    }
    // The saved state is taken over before the start so that this play begins from it.
    if (saved != nullptr) path->TakeSavedState(*saved);
    const AURESULT result = path->Start(CurrentFrame());
    // Advancing comes after the start, so this play keeps the current path and the state handed
    // back already reflects the step.
    if ((path->Mode() & AuPathMode_Continuous) == 0) {
        // Step mode: the node's next play takes the next path.
        (void)path->NextPath();
        if (saved != nullptr) path->HandOverState(*saved);
    }
    return result;
}

AURESULT CAuPathMgr::PausePath(CAuPath* path) {
    if (path->GetState() != CAuPath::Playing) return AU_PathNotRunning;
    path->Pause(CurrentFrame());
    return AU_Success;
}

AURESULT CAuPathMgr::ResumePath(CAuPath* path) {
    if (path->GetState() != CAuPath::Paused) return AU_PathNotPaused;
    path->Resume(CurrentFrame());
    return AU_Success;
}

// Searches by address and deletes on a match without looking at references or users.
AURESULT CAuPathMgr::RemovePath(CAuPath* path) {
    for (uint32_t i = 0; i < m_paths.Length(); ++i) {
        if (m_paths[i] == path) {
            RemoveAt(i);
            return AU_Success;
        }
    }
    return AU_PathNotFound;
}

void CAuPathMgr::ProcessPaths(uint32_t frame) {
    for (CAuPath* path : m_paths) {
        // Idle and paused paths stay in the array but are not updated.
        if (path->GetState() == CAuPath::Playing) path->Update(frame);
    }
}
