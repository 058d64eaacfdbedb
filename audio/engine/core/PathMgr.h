// The position-path manager: owns the paths of playing instances (at most
// `pathCapacity`), counts their references and users, and steps the playing
// ones once per audio frame.
//
// Thread safety: audio thread only, under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"
#include "audio/engine/core/TransitionMgr.h"

class CAuPath;
class IAuPathUser;
struct AuPathListItem;
struct AuPathState;

class CAuPathMgr {
public:
    CAuPathMgr() = default;
    ~CAuPathMgr() { Term(); }
    CAuPathMgr(const CAuPathMgr&) = delete;
    CAuPathMgr& operator=(const CAuPathMgr&) = delete;

    // `capacity` paths (0: 255); frames as for transitions.
    AURESULT Init(uint32_t capacity, uint32_t frameLengthMs, AuFrameSource frames);
    void Term();

    // A new idle path without references or users; null when the capacity is
    // reached or memory runs out.
    CAuPath* AddPath();
    void AddPathRef(CAuPath* path);
    // The path goes once it has neither references nor users.
    void ReleasePath(CAuPath* path);
    // AU_Fail at 8 users; AU_PathNodeAlreadyInList when present or not storable.
    AURESULT AddPathUser(CAuPath* path, IAuPathUser* user);
    // AU_PathNodeNotInList. The last user of a path without references
    // removes it.
    AURESULT RemovePathUser(CAuPath* path, IAuPathUser* user);
    // AU_InvalidParameter without a playlist; else the path's answer.
    AURESULT SetPathPlayList(CAuPath* path, const AuPathListItem* items, uint16_t count,
                             uint32_t mode, bool loop, AuPathState* saved);
    // AU_Fail while playing or paused, and for a path that has run to its end
    // (its users then get its position again). In step mode the node's saved
    // state moves on to the next path.
    AURESULT StartPath(CAuPath* path, AuPathState* saved);
    AURESULT PausePath(CAuPath* path);   // AU_PathNotRunning
    AURESULT ResumePath(CAuPath* path);  // AU_PathNotPaused
    AURESULT RemovePath(CAuPath* path);  // AU_PathNotFound

    void ProcessPaths(uint32_t frame);

    uint32_t NumPaths() const { return m_paths.Length(); }
    uint32_t CurrentFrame() const { return m_frames != nullptr ? m_frames() : 0; }

private:
    void RemoveAt(uint32_t index);
    void RemoveIfUnused(CAuPath* path);

    AuArray<CAuPath*> m_paths;
    uint32_t m_capacity = 255;
    uint32_t m_frameLengthMs = 5;
    AuFrameSource m_frames = nullptr;
};

// The engine's path manager; null outside Init and Term.
extern CAuPathMgr* g_pPathMgr;
