// The position path: playlist order, segments and their random shifts.
#include "audio/engine/objects/Path.h"

#include <cstring>

#include "audio/engine/core/AuMath.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"

// Moves a position along straight segments between vertices and hands it to the registered users.
// SetPlayList chooses the paths, Start sets up the first segment, and Update, called with the
// current frame, interpolates and writes the position. When a segment's end frame is reached,
// Update calls NextVertex, which asks NextPath for another path once the vertices run out, and the
// path goes idle if there is none. Times are counted in audio frames, so a frame length of 0 is
// raised to 1 to keep the division in SegmentFrames valid.
CAuPath::CAuPath(uint32_t frameLengthMs) : m_frameLengthMs(frameLengthMs == 0 ? 1 : frameLengthMs) {
    m_users.SetPool(g_DefaultPoolId);
    m_ownItems.SetPool(g_DefaultPoolId);
    m_ownVertices.SetPool(g_DefaultPoolId);
}

void CAuPath::Term() {
    m_state = Idle;
    m_users.Term();
    // Compared before m_ownItems is released, while its begin() still tells whether the playlist
    // is the path's own copy.
    if (m_items == m_ownItems.begin()) {
        m_items = nullptr;
        m_current = nullptr;
    }
    m_ownItems.Term();
    m_ownVertices.Term();
    if (m_played != nullptr && ((m_mode & AuPathMode_Continuous) != 0 || m_ownsPlayed))
        AU::MemoryMgr::Free(g_DefaultPoolId, m_played);
    m_played = nullptr;
    m_ownsPlayed = false;
}

// Rounds up to whole frames, with negative times taken as 0: at 21 ms a frame, 50 ms gives (50 +
// 20) / 21 = 3. The least result is 1, since the slope is 1 divided by it.
uint32_t CAuPath::SegmentFrames(int32_t durationMs) const {
    const uint32_t duration = durationMs > 0 ? static_cast<uint32_t>(durationMs) : 0;
    const uint32_t frames = (duration + m_frameLengthMs - 1) / m_frameLengthMs;
    return frames == 0 ? 1 : frames;
}

void CAuPath::Shift(float point[3]) const {
    // The f32 nearest 2 / 32766: a draw of 0..32767 maps onto [-1, 1].
    constexpr float kScale = 0.000061038882f;
    // The ranges come from m_current, so it must already be the path the point belongs to. The
    // second range moves z; the height is never shifted.
    point[0] += (static_cast<float>(AuMath::Rand()) * kScale - 1.0f) * m_current->rangeX;
    point[2] += (static_cast<float>(AuMath::Rand()) * kScale - 1.0f) * m_current->rangeY;
}

void CAuPath::WritePosition(const float position[3]) {
    for (uint32_t i = 0; i < 3; ++i) m_lastWritten[i] = position[i];
    for (IAuPathUser* user : m_users) user->SetPathPosition(position[0], position[1], position[2]);
}

void CAuPath::ApplyPositionToUsers() {
    WritePosition(m_position);
}

bool CAuPath::PickRandomPath() {
    bool wrapped = true;
    for (uint16_t i = 0; i < m_count; ++i) {
        if (m_played[i] == 0) {
            wrapped = false;
            break;
        }
    }
    // With three paths flagged 1,1,1 the flags are cleared and the call returns true; drawing
    // index 1 then leaves 0,1,0, so the new round already counts this pick.
    if (wrapped && m_count != 0) std::memset(m_played, 0, m_count);
    if (m_count == 0) return true;
    // Played paths may come again; the flags only tell when all have played.
    m_index = static_cast<uint16_t>(AuMath::Rand() % m_count);
    // In step mode the running path stays current and only the index moves, ready for
    // HandOverState.
    if ((m_mode & AuPathMode_Continuous) != 0) m_current = &m_items[m_index];
    m_played[m_index] = 1;
    return wrapped;
}

void CAuPath::TakeSavedState(const AuPathState& saved) {
    if (saved.playedFlags == nullptr || m_count == 0) return;
    if (m_ownsPlayed && m_played != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, m_played);
    m_played = saved.playedFlags;
    m_ownsPlayed = false;
    // The saved index may come from a longer playlist: 5 with three paths becomes 0.
    m_index = saved.index < m_count ? saved.index : 0;
    m_current = &m_items[m_index];
}

void CAuPath::HandOverState(AuPathState& saved) {
    saved.index = m_index;
    saved.playedFlags = m_played;
    // m_played still points at the flags, but in step mode Term no longer frees them.
    m_ownsPlayed = false;
}

bool CAuPath::OwnPlayList() {
    if (m_items == nullptr || (m_ownItems.Length() != 0 && m_items == m_ownItems.begin()))
        return true;
    // Vertices are counted first so that one Reserve covers them all. The copied items point into
    // m_ownVertices, and growth during the copy would leave those pointers stale.
    uint32_t vertexCount = 0;
    for (uint16_t i = 0; i < m_count; ++i) {
        if (m_items[i].vertices != nullptr && m_items[i].vertexCount > 0)
            vertexCount += static_cast<uint32_t>(m_items[i].vertexCount);
    }
    if (!m_ownItems.Reserve(m_count) || !m_ownVertices.Reserve(vertexCount)) return false;
    for (uint16_t i = 0; i < m_count; ++i) {
        AuPathListItem* item = m_ownItems.AddLast();
        *item = m_items[i];
        if (item->vertices == nullptr || item->vertexCount <= 0) continue;
        item->vertices = m_ownVertices.begin() + m_ownVertices.Length();
        for (int32_t v = 0; v < m_items[i].vertexCount; ++v)
            *m_ownVertices.AddLast() = m_items[i].vertices[v];
    }
    // Moved over by its index, which needs the old m_items, so this comes before m_items changes.
    if (m_current != nullptr) m_current = m_ownItems.begin() + (m_current - m_items);
    m_items = m_ownItems.begin();
    return true;
}

AURESULT CAuPath::SetPlayList(const AuPathListItem* items, uint16_t count, uint32_t mode,
                              bool loop, AuPathState* saved) {
    // A playing or paused path still reads its current list, so the list changes only when idle.
    if (m_state != Idle || items == nullptr || count == 0) return AU_Fail;
    if (m_ownsPlayed && m_played != nullptr) AU::MemoryMgr::Free(g_DefaultPoolId, m_played);
    m_played = nullptr;
    m_ownsPlayed = false;
    m_items = items;
    m_count = count;
    m_mode = mode;
    m_loop = loop;
    if (saved != nullptr && saved->playedFlags != nullptr) {
        TakeSavedState(*saved);
        return AU_Success;
    }
    m_index = 0;
    m_current = &m_items[0];
    m_played = static_cast<uint8_t*>(AU::MemoryMgr::Malloc(g_DefaultPoolId, count));
    if (m_played == nullptr) return AU_Fail;
    m_ownsPlayed = true;
    std::memset(m_played, 0, count);
    if ((m_mode & AuPathMode_Random) != 0) (void)PickRandomPath();
    return AU_Success;
}

AURESULT CAuPath::NextPath() {
    if (m_current == nullptr) return AU_NoMoreData;
    const bool continuous = (m_mode & AuPathMode_Continuous) != 0;
    bool wrapped = false;
    if ((m_mode & AuPathMode_Random) != 0) {
        wrapped = PickRandomPath();
    } else if (++m_index >= m_count) {
        m_index = 0;
        wrapped = true;
        if (continuous) m_current = &m_items[0];
    } else if (continuous) {
        m_current = &m_items[m_index];
    }
    // Only continuous mode goes on here, and after a wrap only when looping. Step mode has moved
    // the index on but still reports the end.
    if (continuous && (!wrapped || m_loop)) {
        m_vertexIndex = 0;
        return AU_Success;
    }
    return AU_NoMoreData;
}

AURESULT CAuPath::Start(uint32_t frame) {
    if (m_current == nullptr) return AU_Fail;
    m_started = true;
    const int32_t count = m_current->vertexCount;
    if (count < 1 || m_current->vertices == nullptr) return AU_PathNoVertices;
    const AuPathVertex* vertices = m_current->vertices;
    m_position[0] = vertices[0].x;
    m_position[1] = vertices[0].y;
    m_position[2] = vertices[0].z;
    m_vertexIndex = 1;
    m_duration = SegmentFrames(vertices[0].durationMs);
    if (count >= 2) {
        float target[3] = {vertices[1].x, vertices[1].y, vertices[1].z};
        // Two vertices at the same place mean a still sound. Its target then copies the shifted
        // start, as a second random draw would make it drift.
        const bool moves = target[0] != m_position[0] || target[1] != m_position[1] ||
                           target[2] != m_position[2] || count > 2;
        Shift(m_position);
        if (moves) {
            Shift(target);
        } else {
            std::memcpy(target, m_position, sizeof(target));
        }
        for (int i = 0; i < 3; ++i) m_delta[i] = target[i] - m_position[i];
    } else {
        // One vertex: it stays where the bank put it.
        m_delta[0] = m_delta[1] = m_delta[2] = 0.0f;
    }
    ApplyPositionToUsers();
    m_segmentStart = frame;
    m_segmentEnd = frame + m_duration;
    m_slope = 1.0f / static_cast<float>(m_duration);
    // Slope and offset give t = (frame - start) / duration: starting at frame 100 for 4 frames
    // gives 0.25 and -25, so frame 102 yields 0.5.
    m_offset = -m_slope * static_cast<float>(frame);
    m_state = Playing;
    return AU_Success;
}

void CAuPath::Update(uint32_t frame) {
    float t = m_offset + m_slope * static_cast<float>(frame);
    if (t >= 1.0f) t = 1.0f;
    // Frames before the segment's start hold its first point.
    if (!(t > 0.0f)) t = 0.0f;
    const float position[3] = {m_position[0] + m_delta[0] * t, m_position[1] + m_delta[1] * t,
                               m_position[2] + m_delta[2] * t};
    WritePosition(position);
    // Runs after the write, so users receive the segment's end point before the next segment is
    // set up.
    if (frame >= m_segmentEnd) NextVertex();
}

void CAuPath::NextVertex() {
    if (m_vertexIndex < m_current->vertexCount) {
        // The segment's start is drawn anew, apart from the end drawn before.
        const AuPathVertex& vertex = m_current->vertices[m_vertexIndex];
        m_position[0] = vertex.x;
        m_position[1] = vertex.y;
        m_position[2] = vertex.z;
        Shift(m_position);
        ++m_vertexIndex;
        m_duration = SegmentFrames(vertex.durationMs);
    }
    // After the last vertex a continuous playlist travels on to vertex 0 of the next path, taking
    // the last vertex's duration.
    if (m_vertexIndex >= m_current->vertexCount) {
        // Users keep the last position written.
        if (NextPath() != AU_Success) {
            m_state = Idle;
            return;
        }
        if (m_current->vertexCount < 1 || m_current->vertices == nullptr) {
            m_state = Idle;
            return;
        }
    }
    const AuPathVertex& next = m_current->vertices[m_vertexIndex];
    float target[3] = {next.x, next.y, next.z};
    Shift(target);
    for (int i = 0; i < 3; ++i) m_delta[i] = target[i] - m_position[i];
    // Starts at the planned end, not at the current frame, so a late update does not delay later
    // segments.
    m_segmentStart = m_segmentEnd;
    m_segmentEnd = m_segmentStart + m_duration;
    m_slope = 1.0f / static_cast<float>(m_duration);
    m_offset = -m_slope * static_cast<float>(m_segmentStart);
}

void CAuPath::Pause(uint32_t frame) {
    m_pauseFrame = frame;
    m_state = Paused;
}

void CAuPath::Resume(uint32_t frame) {
    // Shifting both ends keeps the progress: a segment 100 to 104 paused at 102 and resumed at 110
    // becomes 108 to 112, still halfway. The duration, and so the slope, is unchanged.
    const uint32_t paused = frame - m_pauseFrame;
    m_segmentStart += paused;
    m_segmentEnd += paused;
    m_offset = -m_slope * static_cast<float>(m_segmentStart);
    m_state = Playing;
}
