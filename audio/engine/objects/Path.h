// A position path: moves the sounds of its users along a playlist of vertex
// paths, one straight segment per vertex, each vertex shifted by a random
// amount in the horizontal plane. Made, stepped and released by the path
// manager (core/PathMgr.h).
//
// Thread safety: audio thread only, under the engine's global lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuArray.h"
#include "audio/engine/core/AuTypes.h"

// A vertex, as banks hold it: the time to travel to the next vertex.
struct AuPathVertex {
    float x;
    float y;
    float z;
    int32_t durationMs;
};
static_assert(sizeof(AuPathVertex) == 16);

// One path of a playlist: its vertices (not owned) and the largest random
// shift of each of them along x and along z.
struct AuPathListItem {
    const AuPathVertex* vertices;
    int32_t vertexCount;
    float rangeX;
    float rangeY;
};

// Bits of a path mode.
enum AuPathMode : uint32_t {
    AuPathMode_Random = 1,          // else the playlist's order
    AuPathMode_Continuous = 2,      // one path object runs the playlist; else one path per play
    AuPathMode_PathPerInstance = 4,  // every playing instance gets its own path object
};

// What a node keeps between plays in step mode: the next path to take and the
// played flags (one byte per path, owned by this record; null until the
// first play).
struct AuPathState {
    uint16_t index = 0;
    uint8_t* playedFlags = nullptr;
};

// A playing instance whose position the path writes.
class IAuPathUser {
public:
    virtual void SetPathPosition(float x, float y, float z) = 0;

protected:
    ~IAuPathUser() = default;
};

class CAuPath {
public:
    enum State : uint8_t { Idle = 0, Playing = 1, Paused = 2 };
    static constexpr uint32_t kMaxUsers = 8;

    // `frameLengthMs`: the whole milliseconds of one audio frame.
    explicit CAuPath(uint32_t frameLengthMs);
    ~CAuPath() { Term(); }
    CAuPath(const CAuPath&) = delete;
    CAuPath& operator=(const CAuPath&) = delete;

    // AU_Fail while not idle, or when the played flags cannot be allocated.
    AURESULT SetPlayList(const AuPathListItem* items, uint16_t count, uint32_t mode, bool loop,
                         AuPathState* saved);
    // AU_Fail without a current path; AU_PathNoVertices.
    AURESULT Start(uint32_t frame);
    // AU_Success: the next path starts at its vertex 0; AU_NoMoreData.
    AURESULT NextPath();
    void Update(uint32_t frame);
    void Pause(uint32_t frame);
    void Resume(uint32_t frame);
    void ApplyPositionToUsers();
    // Idle; the users and (in continuous mode) the played flags go.
    void Term();

    State GetState() const { return m_state; }
    bool IsIdle() const { return m_state == Idle; }
    bool WasStarted() const { return m_started; }
    void SetLoop(bool loop) { m_loop = loop; }
    void SetIds(AuUniqueID node, AuPlayingID playingId) {
        m_nodeId = node;
        m_playingId = playingId;
    }
    uint16_t Index() const { return m_index; }
    uint32_t Mode() const { return m_mode; }
    // Takes the flags and the index a node kept.
    void TakeSavedState(const AuPathState& saved);
    // Step mode: the flags go into the node's saved state, which owns them
    // from now on.
    void HandOverState(AuPathState& saved);
    // The playlist (its vertices included) becomes the path's own, so that
    // the path outlives the positioning copy it was made from. False
    // without memory.
    bool OwnPlayList();
    // The node whose positioning the playlist is (0: not known).
    AuUniqueID PlaylistOwner() const { return m_playlistOwner; }
    // The position last given to the users.
    const float* LastPosition() const { return m_lastWritten; }
    void SetPlaylistOwner(AuUniqueID node) { m_playlistOwner = node; }

    AuArray<IAuPathUser*>& Users() { return m_users; }
    uint8_t& RefCount() { return m_refCount; }

private:
    // Whether the played flags were all set and cleared (the playlist wrapped).
    bool PickRandomPath();
    void Shift(float point[3]) const;
    uint32_t SegmentFrames(int32_t durationMs) const;
    void WritePosition(const float position[3]);
    void NextVertex();

    const AuPathListItem* m_items = nullptr;  // not owned, or m_ownItems
    AuArray<AuPathListItem> m_ownItems;       // after OwnPlayList
    AuArray<AuPathVertex> m_ownVertices;
    const AuPathListItem* m_current = nullptr;
    // Owned in continuous mode, and in step mode until handed to a node.
    uint8_t* m_played = nullptr;
    bool m_ownsPlayed = false;
    AuArray<IAuPathUser*> m_users;
    uint32_t m_mode = 0;
    uint32_t m_frameLengthMs;
    uint32_t m_segmentStart = 0;
    uint32_t m_segmentEnd = 0;
    uint32_t m_duration = 1;
    uint32_t m_pauseFrame = 0;
    float m_slope = 0.0f;  // 1 / duration: Update needs no division
    float m_offset = 0.0f;
    float m_position[3] = {};  // the current segment's start
    float m_delta[3] = {};     // its end minus its start
    float m_lastWritten[3] = {};
    AuUniqueID m_nodeId = 0;
    AuUniqueID m_playlistOwner = 0;
    AuPlayingID m_playingId = 0;
    uint16_t m_count = 0;
    uint16_t m_index = 0;
    uint16_t m_vertexIndex = 0;  // the vertex the segment moves towards
    State m_state = Idle;
    uint8_t m_refCount = 0;
    bool m_started = false;
    bool m_loop = false;
};
